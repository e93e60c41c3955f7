/*
 * Turns bytes in one of the supported encodings into UTF-8 written to a Sink, with one template
 * per algorithm instantiated for each Sink mode. decode picks the template by EncodingId. Most
 * templates run their loop through for_blocks, which sizes each block to the room the sink has,
 * and a body that copies ASCII runs whole through copy_ascii and handles other bytes one character
 * at a time. gb18030 and Big5 first try a 64K table keyed by the two bytes, built on first use,
 * before falling back to the index lookups. Every malformed step calls out.error(), and a false
 * result from it ends decoding at once.
 */
#pragma once

// Internal to the encoding library: the decoders of the standard, one template per algorithm,
// written for a whole input at once. Where the standard's streaming algorithm "prepends" bytes
// to the input again, these simply do not consume them, which gives the same results.
// Each returns false when the sink asked to stop (strict mode), else true.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "encoding/encoding.hpp"
#include "encoding/generated/tables.hpp"
#include "encoding/sink.hpp"

namespace lyrnox::encoding::detail {

// Inputs are decoded in blocks of this many bytes; before each block the sink makes room for
// three bytes of UTF-8 per input byte (no decoder writes more), plus slack for a sequence that
// runs past the block's end.
inline constexpr std::size_t block_size = 16384;
// With these values a full block reserves 3 * 16384 + 16 = 49168 bytes before it is decoded.
inline constexpr std::size_t block_slack = 16;

inline bool is_ascii(std::uint8_t b) {
    return b < 0x80;
}

// Tests eight bytes at once: the mask keeps each byte's top bit, so the word is all ASCII exactly
// when no bit survives. memcpy avoids an unaligned load; callers must leave eight readable bytes
// from s.
inline bool ascii_word(const std::uint8_t* s) {
    std::uint64_t word = 0;
    std::memcpy(&word, s, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

template <std::size_t N, typename T>
char32_t index_code_point(const T (&table)[N], std::size_t pointer) {
    // A pointer past the table gives 0, the same as an unmapped entry, so callers treat both as an
    // error.
    return pointer < N ? static_cast<char32_t>(table[pointer]) : 0;
}

// A code point's UTF-8 packed into one word, first byte lowest (0 stays 0).
constexpr std::uint32_t pack_utf8(char32_t cp) {
    if (cp == 0) {
        return 0;
    }
    if (cp < 0x80) {
        return cp;
    }
    // For example U+00E9 gives first byte 0xC0 | 3 = 0xC3 and second byte 0x80 | 0x29 = 0xA9,
    // packed as 0xA9C3.
    if (cp < 0x800) {
        return (0xC0 | (cp >> 6)) | ((0x80 | (cp & 0x3F)) << 8);
    }
    if (cp < 0x10000) {
        return (0xE0 | (cp >> 12)) | ((0x80 | ((cp >> 6) & 0x3F)) << 8) |
               ((0x80 | (cp & 0x3F)) << 16);
    }
    return (0xF0 | (cp >> 18)) | ((0x80 | ((cp >> 12) & 0x3F)) << 8) |
           ((0x80 | ((cp >> 6) & 0x3F)) << 16) | ((0x80 | (cp & 0x3F)) << 24);
}

// Two-byte sequences of gb18030 and Big5 looked up by the pair of bytes itself: the UTF-8 of the
// code point (at most 3 bytes, first byte lowest) with its length in the top byte, or 0 for a
// pair that needs the full algorithm (invalid, unmapped, outside the BMP, two code points, or
// gb18030's four-byte form). Made once on first use; this keeps the hot path to one load and one
// store per character.
using PairTable = std::array<std::uint32_t, 0x10000>;

template <typename PointerOf>
std::unique_ptr<PairTable> make_pair_table(PointerOf pointer_of) {
    // make_unique value-initializes the array, so every pair not set below stays 0 and takes the
    // full algorithm, including all pairs whose first byte is below 0x81 or is 0xFF.
    auto table = std::make_unique<PairTable>();
    for (std::uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
        for (std::uint32_t trail = 0; trail <= 0xFF; ++trail) {
            const char32_t cp = pointer_of(lead, trail);
            // Only code points 0x80..0xFFFF, which take two or three UTF-8 bytes, are stored,
            // leaving the top byte free for the length; 0 stays the mark for the full algorithm.
            // U+00E9 is stored as 0x0200A9C3.
            if (cp >= 0x80 && cp <= 0xFFFF) {
                (*table)[(lead << 8) | trail] = pack_utf8(cp) | ((cp < 0x800 ? 2U : 3U) << 24);
            }
        }
    }
    return table;
}

inline const PairTable& gb18030_pairs() {
    // A function-local static is built once, on the first call, even with several threads; later
    // calls only return it.
    static const auto table =
        make_pair_table([](std::uint32_t lead, std::uint32_t trail) -> char32_t {
            if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)) {
                // Trails 0x40..0x7E and 0x80..0xFE give 63 + 127 = 190 pointers per first byte
                // with 0x7F skipped, so bytes 81 80 give pointer 0x80 - 0x41 = 63.
                return tables::gb18030[(lead - 0x81) * 190 + trail - (trail < 0x7F ? 0x40 : 0x41)];
            }
            return 0;
        });
    return *table;
}

inline const PairTable& big5_pairs() {
    static const auto table =
        make_pair_table([](std::uint32_t lead, std::uint32_t trail) -> char32_t {
            if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE)) {
                // Trails 0x40..0x7E and 0xA1..0xFE give 63 + 94 = 157 pointers per first byte;
                // subtracting 0x62 makes 0xA1 follow 0x7E, so bytes A1 A1 give 32 * 157 + 63 =
                // 5087.
                return tables::big5[(lead - 0x81) * 157 + trail - (trail < 0x7F ? 0x40 : 0x62)];
            }
            return 0;
        });
    return *table;
}

// Runs body(i, block_end) for consecutive blocks; body advances i and returns false to stop.
// A block shrinks to the room the sink has left before the sink grows, so that the text only
// grows when it is really full.
template <Mode M, typename Body>
bool for_blocks(Sink<M>& out, std::size_t n, Body&& body) {
    // The sink is grown only when it cannot hold even a small block: with a full block wanted,
    // room below 3 * 256 + 16 = 784 bytes triggers the reserve.
    constexpr std::size_t smallest_block = 256;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t wanted = std::min(block_size, n - i);
        std::size_t room = out.room();
        if (room < 3 * std::min(wanted, smallest_block) + block_slack) {
            out.reserve(3 * wanted + block_slack);
            room = out.room();
        }
        // The block is cut to what the room holds: with 1000 bytes of room and no reserve, the
        // block is min(16384, (1000 - 16) / 3) = 328 bytes.
        const std::size_t block_end = i + std::min(wanted, (room - block_slack) / 3);
        // body must move i forward or this loop never ends; a body that sets i to n ends it after
        // returning.
        if (!body(i, block_end)) {
            return false;
        }
    }
    return true;
}

// Copies a run of ASCII bytes starting at i (at least one byte when s[i] is ASCII).
template <Mode M>
inline void copy_ascii(Sink<M>& out, const std::uint8_t* s, std::size_t& i, std::size_t block_end) {
    // Whole words are skipped while eight bytes remain before block_end, then single bytes finish
    // the run; nothing past block_end is taken, and one call to copy writes the whole run.
    std::size_t j = i;
    while (j + 8 <= block_end && ascii_word(s + j)) {
        j += 8;
    }
    while (j < block_end && is_ascii(s[j])) {
        ++j;
    }
    out.copy(s + i, j - i);
    i = j;
}

// The length of the well-formed UTF-8 sequence that starts with the non-ASCII byte at i, or 0
// when it is malformed or cut off.
inline std::size_t valid_sequence(const std::uint8_t* s, std::size_t i, std::size_t n) {
    const std::uint8_t b = s[i];
    const auto continuation = [&](std::size_t k) { return (s[i + k] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF) {
        return i + 1 < n && continuation(1) ? 2 : 0;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        // Fewer than three bytes left in the whole input counts as malformed here; decode_utf8's
        // error path then consumes a cut-off sequence.
        if (i + 2 >= n) {
            return 0;
        }
        const std::uint8_t c = s[i + 1];
        // Only the second byte has narrowed bounds: after 0xE0 it must be at least 0xA0 to exclude
        // overlong forms, and after 0xED at most 0x9F to exclude surrogates.
        const bool first_ok = b == 0xE0   ? (c >= 0xA0 && c <= 0xBF)
                              : b == 0xED ? (c >= 0x80 && c <= 0x9F)
                                          : continuation(1);
        return first_ok && continuation(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (i + 3 >= n) {
            return 0;
        }
        const std::uint8_t c = s[i + 1];
        // After 0xF0 the second byte must be at least 0x90 to exclude overlong forms, and after
        // 0xF4 at most 0x8F to stay at or below U+10FFFF.
        const bool first_ok = b == 0xF0   ? (c >= 0x90 && c <= 0xBF)
                              : b == 0xF4 ? (c >= 0x80 && c <= 0x8F)
                                          : continuation(1);
        return first_ok && continuation(2) && continuation(3) ? 4 : 0;
    }
    // 0x80..0xC1 and 0xF5..0xFF never start a sequence; 0xC0 and 0xC1 could only encode code
    // points below 0x80.
    return 0;
}

// Well-formed runs are validated first and then copied whole; only a malformed sequence takes
// the step-by-step path of the standard's decoder.
template <Mode M>
bool decode_utf8(Sink<M>& out, const std::uint8_t* s, std::size_t n) {
    return for_blocks(out, n, [&](std::size_t& i, std::size_t block_end) {
        while (i < block_end) {
            const std::size_t run_start = i;
            // A run ends at block_end or at the first malformed sequence, whichever comes first.
            while (i < block_end) {
                if (i + 8 <= block_end && ascii_word(s + i)) {
                    i += 8;
                    continue;
                }
                if (is_ascii(s[i])) {
                    ++i;
                    continue;
                }
                // Checked against n rather than block_end, so a valid sequence that starts near
                // the block's end is accepted whole.
                const std::size_t length = valid_sequence(s, i, n);
                if (length == 0) {
                    break;
                }
                if constexpr (M == Mode::CountFffd) {
                    // Well-formed input that already holds the encoded U+FFFD bytes EF BF BD is
                    // reported to the sink with put, while the bytes themselves still go out in
                    // the run's copy.
                    if (length == 3 && s[i] == 0xEF && s[i + 1] == 0xBF && s[i + 2] == 0xBD) {
                        out.put(replacement_character);
                    }
                }
                i += length;  // may end a little past the block; the sink's slack covers it
            }
            out.copy(s + run_start, i - run_start);
            // Past this point the inner loop broke on a malformed sequence at i < block_end.
            if (i >= block_end) {
                break;
            }
            // A malformed sequence at i: one U+FFFD for the lead byte and the continuation bytes
            // that fit it; the byte that broke the sequence is decoded afresh (a sequence cut off
            // by the end of the input is all consumed).
            const std::uint8_t b = s[i];
            std::size_t need = 0;
            std::uint8_t lower = 0x80;
            std::uint8_t upper = 0xBF;
            // need counts the continuation bytes a lead byte calls for; any other lead byte keeps
            // need 0 and is an error by itself.
            if (b >= 0xC2 && b <= 0xDF) {
                need = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                need = 2;
                // Only the first continuation byte has narrowed bounds, as in valid_sequence; the
                // loop widens them back to 0x80..0xBF after it.
                lower = b == 0xE0 ? 0xA0 : 0x80;
                upper = b == 0xED ? 0x9F : 0xBF;
            } else if (b >= 0xF0 && b <= 0xF4) {
                need = 3;
                lower = b == 0xF0 ? 0x90 : 0x80;
                upper = b == 0xF4 ? 0x8F : 0xBF;
            }
            std::size_t k = 1;
            // k counts the lead byte plus the continuation bytes accepted. E2 82 41 accepts 82 and
            // stops at 41, so k = 2 and 41 is decoded next; E2 82 at the end of input stops on the
            // bound with k = 2, consuming both; a lone 80 has need 0 and k = 1.
            for (; k <= need; ++k) {
                if (i + k >= n) {
                    break;
                }
                const std::uint8_t c = s[i + k];
                if (c < lower || c > upper) {
                    break;
                }
                lower = 0x80;
                upper = 0xBF;
            }
            i += k;
            // Each malformed sequence is one error, whatever k is.
            if (!out.error()) {
                return false;
            }
        }
        return true;
    });
}

template <Mode M>
bool decode_utf16(Sink<M>& out, const std::uint8_t* s, std::size_t n, bool big_endian) {
    // Captured by reference, so a lead surrogate at a block's end pairs with the first unit of the
    // next block.
    char32_t lead_surrogate = 0;
    // A trailing odd byte is left out of the blocks and handled after them.
    const std::size_t even = n & ~std::size_t{1};
    const bool ok = for_blocks(out, even, [&](std::size_t& i, std::size_t block_end) {
        while (i < block_end) {
            const char32_t unit = big_endian ? static_cast<char32_t>((s[i] << 8) | s[i + 1])
                                             : static_cast<char32_t>(s[i] | (s[i + 1] << 8));
            i += 2;
            if (lead_surrogate != 0) {
                // The pending lead is cleared first, so a unit that is not a trail surrogate
                // reports one error for the lead and is then decoded afresh below.
                const char32_t lead = lead_surrogate;
                lead_surrogate = 0;
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    // For D83D DE00, 0x10000 + (0x3D << 10) + 0x200 gives U+1F600.
                    out.put(0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
                    continue;
                }
                if (!out.error()) {
                    return false;
                }
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                lead_surrogate = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (!out.error()) {
                    return false;
                }
            } else {
                out.put(unit);
            }
        }
        return true;
    });
    if (!ok) {
        return false;
    }
    // A lone byte or lead surrogate at the end is one error together.
    if (even != n || lead_surrogate != 0) {
        // for_blocks made room only for its blocks, so room is made here before the error that
        // ends the input.
        out.reserve(3);
        return out.error();
    }
    return true;
}

template <Mode M>
bool decode_single_byte(Sink<M>& out, const std::uint8_t* s, std::size_t n,
                        const std::uint16_t* table) {
    return for_blocks(out, n, [&](std::size_t& i, std::size_t block_end) {
        while (i < block_end) {
            const std::uint8_t b = s[i];
            if (is_ascii(b)) {
                copy_ascii(out, s, i, block_end);
                continue;
            }
            ++i;
            // table holds the 128 code points for bytes 0x80..0xFF, with 0 for a byte that has
            // none, which is an error.
            const char32_t cp = table[b - 0x80];
            if (cp != 0) {
                out.put(cp);
            } else if (!out.error()) {
                return false;
            }
        }
        return true;
    });
}

template <Mode M>
bool decode_x_user_defined(Sink<M>& out, const std::uint8_t* s, std::size_t n) {
    return for_blocks(out, n, [&](std::size_t& i, std::size_t block_end) {
        while (i < block_end) {
            const std::uint8_t b = s[i];
            if (is_ascii(b)) {
                copy_ascii(out, s, i, block_end);
                continue;
            }
            ++i;
            // Never fails: 0x80 maps to U+F780 and 0xFF to U+F7FF.
            out.put(0xF780 + b - 0x80);
        }
        return true;
    });
}

inline char32_t gb18030_ranges_code_point(std::uint32_t pointer) {
    // Pointers between 39419 and 189000, or above 1237575, have no code point; the 0 makes the
    // caller report an error.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) {
        return 0;
    }
    if (pointer == 7457) {
        return 0xE7C7;
    }
    const auto* first = std::begin(tables::gb18030_ranges);
    const auto* last = std::end(tables::gb18030_ranges);
    // upper_bound finds the first row starting after pointer; the row before it is the last
    // starting at or below it, and the result is that row's code point plus the distance from its
    // start. tables::gb18030_ranges must stay sorted by pointer.
    const auto* it =
        std::upper_bound(first, last, pointer,
                         [](std::uint32_t p, const std::uint32_t(&row)[2]) { return p < row[0]; });
    --it;  // the first row has pointer 0
    return static_cast<char32_t>((*it)[1] + pointer - (*it)[0]);
}

// The gb18030 decoder, which is GBK's decoder too.
template <Mode M>
bool decode_gb18030(Sink<M>& out, const std::uint8_t* s, std::size_t n) {
    // The index must hold 125 * 190 + 190 = 23940 entries, so pointer 23939 from FE FE is in
    // range.
    static_assert(std::size(tables::gb18030) == (0xFE - 0x81) * 190 + (0xFE - 0x41) + 1);
    const PairTable& pairs_utf8 = gb18030_pairs();
    return for_blocks(out, n, [&](std::size_t& i, std::size_t block_end) {
        while (i < block_end) {
            const std::uint8_t b = s[i];
            if (is_ascii(b)) {
                copy_ascii(out, s, i, block_end);
                continue;
            }
            // The fast path reads the next byte even past block_end, since only n bounds the
            // input; a zero word falls through to the full algorithm.
            if (i + 1 < n) {
                const std::uint32_t word = pairs_utf8[(b << 8) | s[i + 1]];
                if (word != 0) {
                    out.put_pair(word);
                    i += 2;
                    continue;
                }
            }
            if (b == 0x80) {
                out.put(0x20AC);
                ++i;
                continue;
            }
            // 0xFF never starts a sequence: one byte, one error.
            if (b == 0xFF) {
                ++i;
                if (!out.error()) {
                    return false;
                }
                continue;
            }
            // b is a first byte, 0x81..0xFE.
            if (i + 1 >= n) {
                i = n;
                return out.error();
            }
            const std::uint8_t b2 = s[i + 1];
            // A second byte 0x30..0x39 starts the four-byte form, whose third byte must be
            // 0x81..0xFE and fourth 0x30..0x39.
            if (b2 >= 0x30 && b2 <= 0x39) {
                // A four-byte form cut off by the end of the input is one error for all its bytes.
                if (i + 2 >= n) {
                    i = n;
                    return out.error();
                }
                const std::uint8_t b3 = s[i + 2];
                if (b3 < 0x81 || b3 > 0xFE) {
                    ++i;  // the second and third bytes are decoded afresh
                    if (!out.error()) {
                        return false;
                    }
                    continue;
                }
                if (i + 3 >= n) {
                    i = n;
                    return out.error();
                }
                const std::uint8_t b4 = s[i + 3];
                if (b4 < 0x30 || b4 > 0x39) {
                    ++i;  // the second, third and fourth bytes are decoded afresh
                    if (!out.error()) {
                        return false;
                    }
                    continue;
                }
                i += 4;
                // Each second byte spans 126 * 10 = 1260 pointers and each first byte 10 * 1260 =
                // 12600; for example 82 35 8F 33 gives 12600 + 5 * 1260 + 14 * 10 + 3 = 19043.
                const std::uint32_t pointer =
                    (b - 0x81) * 12600U + (b2 - 0x30) * 1260U + (b3 - 0x81) * 10U + (b4 - 0x30);
                const char32_t cp = gb18030_ranges_code_point(pointer);
                if (cp != 0) {
                    out.put(cp);
                } else if (!out.error()) {
                    return false;
                }
                continue;
            }
            // Reached only when the pair table held 0 for this pair, so a mapped pointer here has
            // a code point below 0x80 or above 0xFFFF.
            if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE)) {
                // At most pointer 23939, the last of the index.
                const std::size_t pointer = (b - 0x81) * 190U + (b2 - (b2 < 0x7F ? 0x40 : 0x41));
                const char32_t cp = tables::gb18030[pointer];
                if (cp != 0) {
                    out.put(cp);
                    i += 2;
                    continue;
                }
            }
            // An ASCII second byte is not consumed: 81 20 takes only 81 as the error, and the
            // space is then copied as ASCII.
            i += is_ascii(b2) ? 1 : 2;
            if (!out.error()) {
                return false;
            }
        }
        return true;
    });
}

template <Mode M>
bool decode_big5(Sink<M>& out, const std::uint8_t* s, std::size_t n) {
    // Values above 0x10FFFF in tables::big5 index this array from 0x110000, and each stands for
    // the two code points of its row.
    static constexpr char32_t pairs[4][2] = {
        {0xCA, 0x304}, {0xCA, 0x30C}, {0xEA, 0x304}, {0xEA, 0x30C}};
    // 125 * 157 + 157 = 19782 entries, so pointer 19781 from FE FE is in range.
    static_assert(std::size(tables::big5) == (0xFE - 0x81) * 157 + (0xFE - 0x62) + 1);
    const PairTable& pairs_utf8 = big5_pairs();
    return for_blocks(out, n, [&](std::size_t& i, std::size_t block_end) {
        while (i < block_end) {
            const std::uint8_t b = s[i];
            if (is_ascii(b)) {
                copy_ascii(out, s, i, block_end);
                continue;
            }
            if (i + 1 < n) {
                const std::uint32_t word = pairs_utf8[(b << 8) | s[i + 1]];
                if (word != 0) {
                    out.put_pair(word);
                    i += 2;
                    continue;
                }
            }
            // 0x80 and 0xFF never start a sequence; every other non-ASCII byte is a first byte.
            if (b == 0x80 || b == 0xFF) {
                ++i;
                if (!out.error()) {
                    return false;
                }
                continue;
            }
            if (i + 1 >= n) {
                i = n;
                return out.error();
            }
            const std::uint8_t b2 = s[i + 1];
            if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0xA1 && b2 <= 0xFE)) {
                // At most pointer 19781, the last of the index.
                const std::size_t pointer = (b - 0x81) * 157U + (b2 - (b2 < 0x7F ? 0x40 : 0x62));
                const char32_t cp = tables::big5[pointer];
                if (cp != 0) {
                    i += 2;
                    // Values 0x110000..0x110003 select a row of pairs; its first code point is
                    // written, then its second.
                    if (cp > 0x10FFFF) {
                        out.put(pairs[cp - 0x110000][0]);
                        out.put(pairs[cp - 0x110000][1]);
                    } else {
                        out.put(cp);
                    }
                    continue;
                }
            }
            i += is_ascii(b2) ? 1 : 2;
            if (!out.error()) {
                return false;
            }
        }
        return true;
    });
}

template <Mode M>
bool decode_euc_kr(Sink<M>& out, const std::uint8_t* s, std::size_t n) {
    return for_blocks(out, n, [&](std::size_t& i, std::size_t block_end) {
        while (i < block_end) {
            const std::uint8_t b = s[i];
            if (is_ascii(b)) {
                copy_ascii(out, s, i, block_end);
                continue;
            }
            if (b == 0x80 || b == 0xFF) {
                ++i;
                if (!out.error()) {
                    return false;
                }
                continue;
            }
            if (i + 1 >= n) {
                i = n;
                return out.error();
            }
            const std::uint8_t b2 = s[i + 1];
            // Trails 0x41..0xFE give 190 pointers per first byte, so B0 A1 gives 47 * 190 + 96 =
            // 9026; index_code_point gives 0, an error, for a pointer past tables::euc_kr.
            if (b2 >= 0x41 && b2 <= 0xFE) {
                const char32_t cp =
                    index_code_point(tables::euc_kr, (b - 0x81) * 190U + (b2 - 0x41));
                if (cp != 0) {
                    i += 2;
                    out.put(cp);
                    continue;
                }
            }
            i += is_ascii(b2) ? 1 : 2;
            if (!out.error()) {
                return false;
            }
        }
        return true;
    });
}

template <Mode M>
bool decode_euc_jp(Sink<M>& out, const std::uint8_t* s, std::size_t n) {
    return for_blocks(out, n, [&](std::size_t& i, std::size_t block_end) {
        while (i < block_end) {
            const std::uint8_t b = s[i];
            if (is_ascii(b)) {
                copy_ascii(out, s, i, block_end);
                continue;
            }
            // Bytes 0x80..0xA0 other than 0x8E and 0x8F, and 0xFF, are an error on their own.
            if (b != 0x8E && b != 0x8F && (b < 0xA1 || b == 0xFF)) {
                ++i;
                if (!out.error()) {
                    return false;
                }
                continue;
            }
            if (i + 1 >= n) {
                i = n;
                return out.error();
            }
            std::uint8_t lead = b;
            std::uint8_t byte = s[i + 1];
            std::size_t used = 2;
            // 8E followed by A1..DF is one character: 8E A1 gives U+FF61 and 8E DF gives U+FF9F.
            if (lead == 0x8E && byte >= 0xA1 && byte <= 0xDF) {
                i += 2;
                out.put(0xFF61 - 0xA1 + byte);
                continue;
            }
            bool jis0212 = false;
            // 8F starts a three-byte form whose second and third bytes are looked up in
            // tables::jis0212 just as two-byte forms use tables::jis0208.
            if (lead == 0x8F && byte >= 0xA1 && byte <= 0xFE) {
                if (i + 2 >= n) {
                    i = n;
                    return out.error();
                }
                jis0212 = true;
                lead = byte;
                byte = s[i + 2];
                used = 3;
            }
            // Both bytes must be A1..FE, 94 values each; for example B0 A1 gives pointer 15 * 94 =
            // 1410.
            if (lead >= 0xA1 && lead <= 0xFE && byte >= 0xA1 && byte <= 0xFE) {
                const std::size_t pointer = (lead - 0xA1) * 94U + (byte - 0xA1);
                const char32_t cp = jis0212 ? index_code_point(tables::jis0212, pointer)
                                            : index_code_point(tables::jis0208, pointer);
                if (cp != 0) {
                    i += used;
                    out.put(cp);
                    continue;
                }
            }
            // On error the last byte is left for the next step when it is ASCII, so a two-byte
            // form consumes 1 byte and a three-byte form 2.
            i += is_ascii(byte) ? used - 1 : used;
            if (!out.error()) {
                return false;
            }
        }
        return true;
    });
}

template <Mode M>
bool decode_shift_jis(Sink<M>& out, const std::uint8_t* s, std::size_t n) {
    return for_blocks(out, n, [&](std::size_t& i, std::size_t block_end) {
        while (i < block_end) {
            const std::uint8_t b = s[i];
            // 0x80 is a character of its own, U+0080, and never starts a sequence.
            if (is_ascii(b) || b == 0x80) {
                if (b == 0x80) {
                    out.put(0x80);
                    ++i;
                } else {
                    copy_ascii(out, s, i, block_end);
                }
                continue;
            }
            // A1..DF are single bytes: A1 gives U+FF61 and DF gives U+FF9F.
            if (b >= 0xA1 && b <= 0xDF) {
                out.put(0xFF61 - 0xA1 + b);
                ++i;
                continue;
            }
            // A0 and FD..FF are errors on their own; the rest, 81..9F and E0..FC, are first bytes.
            if (b == 0xA0 || b >= 0xFD) {
                ++i;
                if (!out.error()) {
                    return false;
                }
                continue;
            }
            if (i + 1 >= n) {
                i = n;
                return out.error();
            }
            const std::uint8_t b2 = s[i + 1];
            if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFC)) {
                // First bytes 81..9F give rows 0..30 and E0..FC rows 31..59, each of 63 + 125 =
                // 188 trails.
                const std::size_t pointer =
                    (b - (b < 0xA0 ? 0x81 : 0xC1)) * 188U + (b2 - (b2 < 0x7F ? 0x40 : 0x41));
                char32_t cp = 0;
                // These pointers map straight onto U+E000..U+E757 without the index: F0 40 gives
                // 47 * 188 = 8836, so U+E000.
                if (pointer >= 8836 && pointer <= 10715) {
                    cp = static_cast<char32_t>(0xE000 - 8836 + pointer);
                } else {
                    cp = index_code_point(tables::jis0208, pointer);
                }
                if (cp != 0) {
                    i += 2;
                    out.put(cp);
                    continue;
                }
            }
            i += is_ascii(b2) ? 1 : 2;
            if (!out.error()) {
                return false;
            }
        }
        return true;
    });
}

template <Mode M>
bool decode_iso_2022_jp(Sink<M>& out, const std::uint8_t* s, std::size_t n) {
    // Ascii, Roman, Katakana and LeadByte decode text; TrailByte waits for the second byte of a
    // tables::jis0208 pair; EscapeStart and Escape read the two bytes after 0x1B.
    enum class State : std::uint8_t {
        Ascii,
        Roman,
        Katakana,
        LeadByte,
        TrailByte,
        EscapeStart,
        Escape
    };
    State state = State::Ascii;
    // The text state the last valid escape chose; a failed escape goes back to it.
    State output_state = State::Ascii;
    std::uint8_t lead = 0;
    // Set by a valid escape and cleared by any byte read in a text state, so two valid escapes
    // with nothing between them report an error.
    bool output_flag = false;
    std::size_t i = 0;
    constexpr int end_of_input = -1;
    for (;;) {
        // Unlike the blocked decoders, each step makes its own room before it may write.
        out.reserve(8);
        // -1 marks the end of the input so every state can handle it like a byte.
        const int b = i < n ? s[i] : end_of_input;
        bool failed = false;  // this step is an error
        switch (state) {
            case State::Ascii:
            case State::Roman:
            case State::Katakana:
            case State::LeadByte:
                if (b == 0x1B) {
                    state = State::EscapeStart;
                    ++i;
                    break;
                }
                // The end of input in a text state ends decoding without error.
                if (b == end_of_input) {
                    return true;
                }
                ++i;
                output_flag = false;
                if (state == State::Ascii) {
                    if (b <= 0x7F && b != 0x0E && b != 0x0F) {
                        out.ascii(static_cast<std::uint8_t>(b));
                    } else {
                        failed = true;
                    }
                } else if (state == State::Roman) {
                    if (b == 0x5C) {
                        out.put(0xA5);
                    } else if (b == 0x7E) {
                        out.put(0x203E);
                    } else if (b <= 0x7F && b != 0x0E && b != 0x0F) {
                        out.ascii(static_cast<std::uint8_t>(b));
                    } else {
                        failed = true;
                    }
                } else if (state == State::Katakana) {
                    if (b >= 0x21 && b <= 0x5F) {
                        out.put(static_cast<char32_t>(0xFF61 - 0x21 + b));
                    } else {
                        failed = true;
                    }
                } else if (b >= 0x21 && b <= 0x7E) {
                    lead = static_cast<std::uint8_t>(b);
                    state = State::TrailByte;
                } else {
                    failed = true;
                }
                break;
            case State::TrailByte:
                // An escape in the middle of a pair is an error, and the escape is still taken.
                if (b == 0x1B) {
                    state = State::EscapeStart;
                    ++i;
                    failed = true;
                    break;
                }
                // The state returns to LeadByte whether or not the pair is valid; failed is
                // cleared only when the pair maps.
                state = State::LeadByte;
                failed = true;
                if (b == end_of_input) {
                    break;  // the end of input is seen again in the lead byte state
                }
                ++i;
                if (b >= 0x21 && b <= 0x7E) {
                    const char32_t cp =
                        index_code_point(tables::jis0208, (lead - 0x21) * 94U + (b - 0x21));
                    if (cp != 0) {
                        out.put(cp);
                        failed = false;
                    }
                }
                break;
            case State::EscapeStart:
                // 0x24 and 0x28 are the only second bytes of an escape; lead remembers which one
                // came.
                if (b == 0x24 || b == 0x28) {
                    lead = static_cast<std::uint8_t>(b);
                    state = State::Escape;
                    ++i;
                    break;
                }
                // The byte is decoded afresh in the output state.
                output_flag = false;
                state = output_state;
                failed = true;
                break;
            case State::Escape: {
                const std::uint8_t escape_lead = lead;
                lead = 0;
                bool matched = true;
                State next = State::Ascii;
                // Escapes 1B 28 42, 1B 28 4A, 1B 28 49 and 1B 24 40 or 1B 24 42 select Ascii,
                // Roman, Katakana and LeadByte in that order.
                if (escape_lead == 0x28 && b == 0x42) {
                    next = State::Ascii;
                } else if (escape_lead == 0x28 && b == 0x4A) {
                    next = State::Roman;
                } else if (escape_lead == 0x28 && b == 0x49) {
                    next = State::Katakana;
                } else if (escape_lead == 0x24 && (b == 0x40 || b == 0x42)) {
                    next = State::LeadByte;
                } else {
                    matched = false;
                }
                if (matched) {
                    ++i;
                    state = next;
                    output_state = next;
                    // A valid escape right after another, with no byte read between, is an error
                    // yet still switches state.
                    failed = output_flag;
                    output_flag = true;
                    break;
                }
                // The escape's lead byte and this byte are decoded afresh in the output state.
                --i;
                output_flag = false;
                state = output_state;
                failed = true;
                break;
            }
        }
        // error() returning false means the sink wants decoding stopped.
        if (failed && !out.error()) {
            return false;
        }
    }
}

template <Mode M>
bool decode_replacement(Sink<M>& out, std::size_t n) {
    // Empty input decodes to nothing; any other input is exactly one error however long.
    if (n == 0) {
        return true;
    }
    out.reserve(3);
    return out.error();
}

template <Mode M>
bool decode(EncodingId id, Sink<M>& out, const std::uint8_t* s, std::size_t n) {
    switch (id) {
        case EncodingId::Utf8:
            return decode_utf8(out, s, n);
        case EncodingId::Utf16Le:
            return decode_utf16(out, s, n, false);
        case EncodingId::Utf16Be:
            return decode_utf16(out, s, n, true);
        // Gbk and Gb18030 share one decoder.
        case EncodingId::Gbk:
        case EncodingId::Gb18030:
            return decode_gb18030(out, s, n);
        case EncodingId::Big5:
            return decode_big5(out, s, n);
        case EncodingId::EucJp:
            return decode_euc_jp(out, s, n);
        case EncodingId::Iso2022Jp:
            return decode_iso_2022_jp(out, s, n);
        case EncodingId::ShiftJis:
            return decode_shift_jis(out, s, n);
        case EncodingId::EucKr:
            return decode_euc_kr(out, s, n);
        case EncodingId::Replacement:
            return decode_replacement(out, n);
        case EncodingId::XUserDefined:
            return decode_x_user_defined(out, s, n);
        default:
            // The single-byte encodings, Ibm866 to XMacCyrillic, in table order.
            return decode_single_byte(out, s, n, tables::single_byte[static_cast<int>(id) - 1]);
    }
}

}  // namespace lyrnox::encoding::detail
