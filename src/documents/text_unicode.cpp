/*
 * Lower-cases UTF-8 text and trims Unicode white space, using ICU for anything beyond ASCII.
 * next_code_point is the shared UTF-8 reader: each malformed byte becomes U+FFFD and moves it one
 * byte on, so scans with it always make progress. trim_unicode_white_space uses it forwards from
 * the front and backwards from the back. unicode_lower returns the input unchanged whenever ICU
 * fails.
 */
#include "documents/text_unicode.hpp"

#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include "base/ascii.hpp"

namespace lyrnox::documents {

namespace {

// Deleter for the unique_ptr, so the case map is closed on every return path of unicode_lower.
struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool is_continuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string unicode_lower(std::string_view utf8) {
    if (is_ascii(utf8))
        return base::ascii_lower(utf8);
    // The root locale: no Turkish or Lithuanian tailoring whatever the user's locale is.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
    if (U_FAILURE(status) || !map)
        return std::string(utf8);
    // First guess of 1.5 times the input plus 8 bytes. On overflow ICU reports the needed length
    // and the second attempt uses exactly that; a second overflow returns the input unchanged.
    std::string out(utf8.size() + utf8.size() / 2 + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        const int32_t length =
            ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                 utf8.data(), static_cast<int32_t>(utf8.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status))
            return std::string(utf8);
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::string(utf8);
}

bool is_unicode_white_space(char32_t code_point) {
    // Space, and tab through carriage return (0x09..0x0D), are handled here; other code points go
    // to ICU's White_Space property.
    if (code_point < 0x80)
        return code_point == ' ' || (code_point >= 0x09 && code_point <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0;
}

// Requires at < utf8.size(). Example: E2 82 AC gives U+20AC and moves at by 3, while E2 82 at the
// string's end gives U+FFFD and moves at by 1. Lead bytes C0, C1 and above F4 are never accepted.
char32_t next_code_point(std::string_view utf8, std::size_t& at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();
    const std::uint8_t lead = bytes[at];
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    }
    if (length == 0 || at + length > n) {
        ++at;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (!is_continuation(bytes[at + k])) {
            ++at;
            return 0xFFFD;
        }
        value = (value << 6) | (bytes[at + k] & 0x3F);
    }
    // Two-byte overlong forms are already excluded by the C2 floor. This catches the three- and
    // four-byte ones, surrogates and values past U+10FFFF.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return 0xFFFD;
    }
    at += length;
    return value;
}

std::string_view trim_unicode_white_space(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t next = begin;
        if (!is_unicode_white_space(next_code_point(utf8, next)))
            break;
        begin = next;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        // Steps back at most three bytes and never before begin. For U+3000 (E3 80 80) at the end,
        // start stops on E3.
        while (start > begin && end - start < 4 &&
               is_continuation(static_cast<std::uint8_t>(utf8[start])))
            --start;
        std::size_t next = start;
        const char32_t c = next_code_point(utf8, next);
        // A malformed tail decodes without reaching end, so trimming stops there rather than
        // cutting into it.
        if (next != end || !is_unicode_white_space(c))
            break;
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

}  // namespace lyrnox::documents
