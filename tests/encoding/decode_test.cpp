/*
 * Tests the decoders in their three forms: replacing decode, replacement counting and strict
 * decode. check runs all three on one case: the text must match, had_errors must be true exactly
 * when replacements is nonzero, count_replacements must give that number, and strict decoding must
 * succeed with the same text exactly when it is zero. Expected texts are written as code point
 * lists turned into UTF-8 by utf8. Hand-written cases per encoding family come first, then long
 * inputs and random bytes checked across every encoding. count_replacement_characters, which
 * counts U+FFFD in the output, is checked on its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "encoding/encoding.hpp"

namespace lyrnox::encoding {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Code points as UTF-8, so expectations can be written as lists of code points.
std::string utf8(std::initializer_list<char32_t> cps) {
    // Uses the UTF-8 bit layout, one to four bytes by range, without checking for surrogates or
    // values above U+10FFFF; for example 0x4E2D gives E4 B8 AD.
    std::string s;
    for (const char32_t cp : cps) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return s;
}

// The replacement character U+FFFD, written into expected texts wherever a decoder must replace
// input.
constexpr char32_t R = 0xFFFD;

struct Case {
    const char* label;
    Bytes bytes;
    std::string text;
    // How many replacements count_replacements must report; zero also means no error and a
    // successful strict decode.
    std::uint64_t replacements;
};

// Each case: the replacing decode, its replacement count, and strict decoding (fails exactly
// when something was replaced, else gives the same text).
void check(const Case& c) {
    // Cases have no names, so the trace names the label and the input length.
    SCOPED_TRACE(std::string(c.label) + " case with " + std::to_string(c.bytes.size()) + " bytes");
    const Encoding* encoding = for_label(c.label);
    ASSERT_NE(encoding, nullptr);
    const Decoded decoded = decode_without_bom_handling(*encoding, c.bytes);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.had_errors, c.replacements != 0);
    EXPECT_EQ(count_replacements(*encoding, c.bytes), c.replacements);
    const auto strict = decode_without_bom_handling_strict(*encoding, c.bytes);
    if (c.replacements == 0) {
        ASSERT_TRUE(strict.has_value());
        EXPECT_EQ(*strict, c.text);
    } else {
        EXPECT_FALSE(strict.has_value());
    }
}

TEST(Decode, Utf8) {
    // An invalid lead and each byte that cannot follow it get one R apiece, while a valid but
    // cut-off prefix gets a single R; the byte that breaks a sequence is decoded again, so F0 9F
    // 98 E4 B8 AD gives R then U+4E2D with one replacement.
    const Case cases[] = {
        {"utf-8", {}, "", 0},
        {"utf-8", {'a', 'b', 'c'}, "abc", 0},
        {"utf-8", {0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80}, utf8({0x4E2D, 0x1F600}), 0},
        {"utf-8", {0xEF, 0xBB, 0xBF, 'x'}, utf8({0xFEFF, 'x'}), 0},  // no BOM handling here
        {"utf-8", {0xEF, 0xBF, 0xBD}, utf8({R}), 0},  // an encoded U+FFFD is no error
        {"utf-8", {0x80}, utf8({R}), 1},
        {"utf-8", {0xC0, 0x80}, utf8({R, R}), 2},  // overlong lead
        {"utf-8", {0xC2}, utf8({R}), 1},           // cut off at the end
        {"utf-8", {0xE4, 0xB8}, utf8({R}), 1},     // one U+FFFD for the cut-off
        {"utf-8", {0xF0, 0x9F, 0x98}, utf8({R}), 1},
        {"utf-8", {0xE4, 0xB8, 'a'}, utf8({R, 'a'}), 1},             // broken: the byte is kept
        {"utf-8", {0xE0, 0x80, 0x80}, utf8({R, R, R}), 3},           // E0 needs A0..BF next
        {"utf-8", {0xED, 0xA0, 0x80}, utf8({R, R, R}), 3},           // surrogates
        {"utf-8", {0xF4, 0x90, 0x80, 0x80}, utf8({R, R, R, R}), 4},  // above U+10FFFF
        {"utf-8", {0xF5, 0xFF, 0xFE}, utf8({R, R, R}), 3},
        {"utf-8", {0xF0, 0x9F, 0x98, 0xE4, 0xB8, 0xAD}, utf8({R, 0x4E2D}), 1},
        {"utf-8",
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xFF, 'j'},
         utf8({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', R, 'j'}),
         1},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(Decode, Utf16) {
    // An odd trailing byte makes one R, and a lone lead followed by that odd byte still makes only
    // one; an encoded U+FFFD (FF FD in big endian) is no error.
    const Case cases[] = {
        {"utf-16le", {'h', 0, 'i', 0}, "hi", 0},
        {"utf-16be", {0, 'h', 0, 'i'}, "hi", 0},
        {"utf-16le", {0xFF, 0xFE, 'h', 0}, utf8({0xFEFF, 'h'}), 0},  // the caller handles marks
        {"utf-16le", {0x3D, 0xD8, 0x00, 0xDE}, utf8({0x1F600}), 0},
        {"utf-16be", {0xD8, 0x3D, 0xDE, 0x00}, utf8({0x1F600}), 0},
        {"utf-16le", {'a'}, utf8({R}), 1},  // odd length
        {"utf-16le", {'a', 0, 'b'}, utf8({'a', R}), 1},
        {"utf-16le", {0x3D, 0xD8}, utf8({R}), 1},               // lone lead at the end
        {"utf-16le", {0x3D, 0xD8, 'x'}, utf8({R}), 1},          // lead + odd byte: one
        {"utf-16le", {0x3D, 0xD8, 'a', 0}, utf8({R, 'a'}), 1},  // lead, then a unit
        {"utf-16le", {0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, utf8({R, 0x1F600}), 1},
        {"utf-16le", {0x00, 0xDE, 'a', 0}, utf8({R, 'a'}), 1},  // lone trail
        {"utf-16be", {0xFF, 0xFD}, utf8({R}), 0},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(Decode, Gb18030AndGbk) {
    // The same cases run under both labels, so gbk must decode four-byte sequences as gb18030
    // does. They run from 81 30 81 30 for U+0080 to E3 32 9A 35 for U+10FFFF. When a third or
    // fourth byte is wrong, the bytes after the lead are decoded again.
    for (const char* label : {"gb18030", "gbk"}) {
        const Case cases[] = {
            {label, {0x80}, utf8({0x20AC}), 0},
            {label, {0xD6, 0xD0, 0xCE, 0xC4}, utf8({0x4E2D, 0x6587}), 0},
            {label, {0xA3, 0xA0}, utf8({0x3000}), 0},
            {label, {0xA6, 0xD9}, utf8({0xFE10}), 0},  // a GB18030-2022 pointer (7182)
            {label, {0xFE, 0x59}, utf8({0x9FB4}), 0},  // 23775
            {label, {0x81, 0x30, 0x81, 0x30}, utf8({0x80}), 0},
            {label, {0x81, 0x35, 0xF4, 0x37}, utf8({0xE7C7}), 0},
            {label, {0x84, 0x31, 0xA4, 0x39}, utf8({0xFFFF}), 0},
            {label, {0x90, 0x30, 0x81, 0x30}, utf8({0x10000}), 0},
            {label, {0xE3, 0x32, 0x9A, 0x35}, utf8({0x10FFFF}), 0},
            {label, {0x84, 0x31, 0xA5, 0x30}, utf8({R}), 1},  // pointer 39420: none
            {label, {0xE3, 0x32, 0x9A, 0x36}, utf8({R}), 1},  // past U+10FFFF
            {label, {0xFF}, utf8({R}), 1},
            {label, {0x81}, utf8({R}), 1},  // cut off
            {label, {0x81, 0x30}, utf8({R}), 1},
            {label, {0x81, 0x30, 0x81}, utf8({R}), 1},
            {label, {0x81, 0x30, 0x41}, utf8({R, '0', 'A'}), 1},  // second and third decoded again
            {label, {0x81, 0x30, 0x81, 0xFF}, utf8({R, '0', R}), 2},
            {label, {0x81, 0x41}, utf8({0x4E04}), 0},
            {label, {0x81, 0x7F}, utf8({R, 0x7F}), 1},  // ASCII trail is kept
            {label, {0x81, 0xFF}, utf8({R}), 1},
            {label, {0xD6, 0xD0, 0x81}, utf8({0x4E2D, R}), 1},
        };
        for (const Case& c : cases) {
            check(c);
        }
    }
}

TEST(Decode, Big5) {
    // Some pointers decode to two code points, such as 88 62 giving U+00CA U+0304; an ASCII trail
    // after a lead is kept, while a trail of 0x80 is absorbed into the one R.
    const Case cases[] = {
        {"big5", {0xA4, 0xA4, 0xA4, 0xE5}, utf8({0x4E2D, 0x6587}), 0},
        {"big5", {0x88, 0x62, 0x88, 0x64}, utf8({0xCA, 0x304, 0xCA, 0x30C}), 0},  // two code points
        {"big5", {0x88, 0xA3, 0x88, 0xA5}, utf8({0xEA, 0x304, 0xEA, 0x30C}), 0},
        {"big5", {0x87, 0x40}, utf8({0x43F0}), 0},   // Hong Kong characters
        {"big5", {0x88, 0x45}, utf8({0x2010C}), 0},  // outside the BMP
        {"big5", {0x80}, utf8({R}), 1},
        {"big5", {0xFF, 'a'}, utf8({R, 'a'}), 1},
        {"big5", {0xA4}, utf8({R}), 1},
        {"big5", {0xA4, 0x41}, utf8({0x4E59}), 0},
        {"big5", {0xA4, 0x7F}, utf8({R, 0x7F}), 1},
        {"big5", {0xA4, 0x80}, utf8({R}), 1},
        {"big5", {0x81, 0x40}, utf8({R, '@'}), 1},  // no code point at the pointer: ASCII kept
        {"big5", {0xA3, 0xE1}, utf8({0x20AC}), 0},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(Decode, Japanese) {
    // Shift_JIS keeps 5C, 7E and 80 as themselves. Cut-off EUC-JP sequences give one R. For
    // ISO-2022-JP, an escape that switches twice with nothing between is an error, and a broken
    // escape keeps its second byte as ASCII.
    const Case cases[] = {
        {"shift_jis", {0x82, 0xA0, 0x93, 0xFA}, utf8({0x3042, 0x65E5}), 0},
        {"shift_jis", {0x5C, 0x7E, 0x80, 0xA1, 0xDF}, utf8({0x5C, 0x7E, 0x80, 0xFF61, 0xFF9F}), 0},
        {"shift_jis", {0xF0, 0x40}, utf8({0xE000}), 0},  // user-defined area
        {"shift_jis", {0xA0}, utf8({R}), 1},
        {"shift_jis", {0x82}, utf8({R}), 1},
        {"shift_jis", {0x82, 0x20}, utf8({R, ' '}), 1},
        {"shift_jis", {0xFC, 0xFC}, utf8({R}), 1},
        {"euc-jp", {0xA4, 0xA2, 0x8E, 0xA1}, utf8({0x3042, 0xFF61}), 0},
        {"euc-jp", {0x8F, 0xB0, 0xA1}, utf8({0x4E02}), 0},  // JIS X 0212
        {"euc-jp", {0x8F, 0xA1}, utf8({R}), 1},
        {"euc-jp", {0x8F, 0xA1, 0x8E}, utf8({R}), 1},
        {"euc-jp", {0x8E, 0x41}, utf8({R, 'A'}), 1},
        {"euc-jp", {0x8E, 0x8E}, utf8({R}), 1},
        {"iso-2022-jp",
         {'a', 0x1B, '$', 'B', 0x30, 0x21, 0x1B, '(', 'B', 'b'},
         utf8({'a', 0x4E9C, 'b'}),
         0},
        {"iso-2022-jp", {0x1B, '(', 'J', 0x5C, 0x7E}, utf8({0xA5, 0x203E}), 0},
        {"iso-2022-jp", {0x1B, '(', 'I', 0x21}, utf8({0xFF61}), 0},
        {"iso-2022-jp", {0x1B, '(', 'B', 0x1B, '(', 'B', 'a'}, utf8({R, 'a'}), 1},  // empty switch
        {"iso-2022-jp", {0x1B, '$'}, utf8({R, '$'}), 1},
        {"iso-2022-jp", {0x1B, 'x'}, utf8({R, 'x'}), 1},
        {"iso-2022-jp", {0x1B, '$', 'B', 0x30}, utf8({R}), 1},
        {"iso-2022-jp", {0x1B, '$', 'B', 0x30, 0x1B, '(', 'B'}, utf8({R}), 1},
        {"iso-2022-jp", {0x0E, 0x80}, utf8({R, R}), 2},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(Decode, KoreanSingleByteAndOthers) {
    // The replacement encoding gives nothing for empty input, and for non-empty input it gives a
    // single R however long the input is.
    const Case cases[] = {
        {"euc-kr", {0xB0, 0xA1}, utf8({0xAC00}), 0},
        {"euc-kr", {0x81, 0x41}, utf8({0xAC02}), 0},
        {"euc-kr", {0xB0}, utf8({R}), 1},
        {"euc-kr", {0xB0, 0x30}, utf8({R, '0'}), 1},
        {"windows-1252", {0x80, 0x81, 0xE9}, utf8({0x20AC, 0x81, 0xE9}), 0},
        {"latin1", {0x9F}, utf8({0x178}), 0},  // the label table reads Latin-1 as windows-1252
        {"windows-874", {0xDB}, utf8({R}), 1},
        {"koi8-r", {0xC1}, utf8({0x430}), 0},
        {"iso-8859-8-i", {0xE0}, utf8({0x5D0}), 0},
        {"macintosh", {0xF0}, utf8({0xF8FF}), 0},
        {"x-user-defined", {'a', 0x80, 0xFF}, utf8({'a', 0xF780, 0xF7FF}), 0},
        {"replacement", {}, "", 0},
        {"iso-2022-kr", {'a', 'b', 'c'}, utf8({R}), 1},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(Decode, CountReplacementCharactersAddsEncodedOnesOnlyAfterAnError) {
    // Encoded U+FFFD alone counts 0, but once a real error occurs every U+FFFD is counted: two
    // encoded plus one replaced makes 3. For gb18030, 84 31 A4 37 (two below U+FFFF's 84 31 A4 39)
    // plus the error makes 2.
    const Encoding& utf8_encoding = get(EncodingId::Utf8);
    const Bytes encoded_only{0xEF, 0xBF, 0xBD, 'a'};
    EXPECT_EQ(count_replacement_characters(utf8_encoding, encoded_only), 0U);
    const Bytes mixed{0xEF, 0xBF, 0xBD, 0xFF, 0xEF, 0xBF, 0xBD};
    EXPECT_EQ(count_replacements(utf8_encoding, mixed), 1U);
    EXPECT_EQ(count_replacement_characters(utf8_encoding, mixed), 3U);
    const Bytes gb{0x84, 0x31, 0xA4, 0x37, 0xFF};  // gb18030's four-byte U+FFFD, then an error
    EXPECT_EQ(count_replacement_characters(get(EncodingId::Gb18030), gb), 2U);
}

// Long inputs cross the decoders' internal blocks: sequences that straddle a block boundary
// and output that grows past the first estimate must come out whole.
TEST(Decode, LongInputsAcrossBlocks) {
    // 40000 units, about two thirds of them four-byte sequences, with single 'a' bytes between
    // them so the four-byte ones fall at every alignment against any block size.
    Bytes bytes;
    std::string expected;
    std::mt19937 rng(7);
    for (int i = 0; i < 40000; ++i) {
        if (rng() % 3 == 0) {
            bytes.push_back('a');
            expected += 'a';
        } else {
            bytes.insert(bytes.end(), {0x90, 0x30, 0x81, 0x30});  // U+10000: 4 bytes of UTF-8
            expected += utf8({0x10000});
        }
    }
    check({"gb18030", bytes, expected, 0});
    // Each 0xFF becomes a three-byte R, so 100000 input bytes must give 300000 output bytes and
    // 100000 replacements.
    Bytes invalid(100000, 0xFF);
    std::string replaced;
    for (std::size_t i = 0; i < invalid.size(); ++i) {
        replaced += utf8({R});
    }
    check({"utf-8", invalid, replaced, invalid.size()});
    check({"big5", invalid, replaced, invalid.size()});
}

// Every encoding, random bytes: the three forms of decoding agree with each other.
TEST(Decode, ModesAgreeOnRandomInput) {
    // A fixed seed keeps the random inputs the same on every run.
    std::mt19937 rng(42);
    for (const Encoding& encoding : all()) {
        for (int round = 0; round < 200; ++round) {
            Bytes bytes(rng() % 64);
            for (auto& b : bytes) {
                // About a third of the bytes are ASCII and the rest come from the full range, so
                // inputs mix valid and broken sequences.
                b = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() % 0x80 : rng());
            }
            const Decoded decoded = decode_without_bom_handling(encoding, bytes);
            const std::uint64_t count = count_replacements(encoding, bytes);
            const auto strict = decode_without_bom_handling_strict(encoding, bytes);
            EXPECT_EQ(decoded.had_errors, count != 0) << encoding.name;
            EXPECT_EQ(strict.has_value(), count == 0) << encoding.name;
            if (strict) {
                EXPECT_EQ(*strict, decoded.text) << encoding.name;
            }
            std::uint64_t fffd = 0;
            // Counts EF BF BD at every offset; writing i + 2 < size, not i < size - 2, keeps the
            // unsigned bound right for texts shorter than three bytes.
            for (std::size_t i = 0; i + 2 < decoded.text.size() + 0; ++i) {
                fffd += decoded.text.compare(i, 3, "\xEF\xBF\xBD") == 0 ? 1 : 0;
            }
            // Output replacement characters count only when some error occurred; fffd is at least
            // count because each replacement writes at least one U+FFFD, and encoded ones in the
            // input add to it.
            EXPECT_EQ(count_replacement_characters(encoding, bytes), count == 0 ? 0 : fffd)
                << encoding.name;
            EXPECT_GE(fffd, count) << encoding.name;
        }
    }
}

}  // namespace
}  // namespace lyrnox::encoding
