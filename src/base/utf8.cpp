/*
 * Checks and repairs UTF-8 by walking it sequence by sequence. utf8_sequence_length decides, from
 * the lead byte and tight bounds on the second byte, whether a sequence is well formed and how
 * long a bad part is. first_invalid_utf8 finds where that first fails, skipping ASCII eight bytes
 * at a time, and lossy_utf8 copies good sequences and puts U+FFFD in place of each bad part.
 * append_utf8 encodes one code point in one to four bytes.
 */
#include "base/utf8.hpp"

#include <cstring>

namespace lyrnox::base {

int utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    int length = 0;
    // The second-byte bounds default to any continuation byte; some lead bytes narrow them below.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong two-byte forms and are refused, as are 80..BF and
    // F5..FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs A0..BF so no overlong form passes; ED needs 80..9F so no surrogate is encoded.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs 90..BF so no overlong form passes; F4 needs 80..8F so nothing past U+10FFFF
        // passes.
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        const std::size_t index = at + static_cast<std::size_t>(i);
        // Minus the bytes seen so far: E2 82 then the end gives -2, while E2 41 gives -1 so that
        // 41 is read again as its own sequence.
        if (index >= text.size())
            return -i;
        const std::uint8_t next = byte(index);
        const std::uint8_t min = i == 1 ? low : 0x80;
        const std::uint8_t max = i == 1 ? high : 0xBF;
        if (next < min || next > max)
            return -i;
    }
    return length;
}

std::size_t first_invalid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // ASCII runs eight bytes at a time.
        if (bytes.size() - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at, 8);
            // The mask is zero only when no byte of the word has its high bit set, whatever the
            // byte order.
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const int length = utf8_sequence_length(bytes, at);
        if (length < 0)
            return at;
        at += static_cast<std::size_t>(length);
    }
    return std::string_view::npos;
}

bool is_well_formed_utf8(std::string_view bytes) {
    return first_invalid_utf8(bytes) == std::string_view::npos;
}

std::string lossy_utf8(std::string_view bytes) {
    const std::size_t bad = first_invalid_utf8(bytes);
    // The common case: well-formed text is copied once.
    if (bad == std::string_view::npos)
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    out.append(bytes.substr(0, bad));
    std::size_t at = bad;
    while (at < bytes.size()) {
        const int length = utf8_sequence_length(bytes, at);
        if (length > 0) {
            out.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            out += "\xEF\xBF\xBD";
            // Skips the whole ill-formed part, so E2 82 41 becomes U+FFFD followed by A.
            at += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    std::uint32_t cp = code_point;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // E.g. U+00E9: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace lyrnox::base
