#pragma once

// The plain Unicode facilities that text reading needs: full lower-casing (independent of the
// process locale), the White_Space property, trimming, and UTF-8 checks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace lyrnox::documents {

// The text lower-cased by the Unicode lower-case mapping (full mapping, no locale tailoring).
std::string unicode_lower(std::string_view utf8);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// The text without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view utf8);

// Whether the bytes are well-formed UTF-8 (no bytes at all included).
inline bool is_valid_utf8(std::string_view text) {
    return base::is_well_formed_utf8(text);
}
inline bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    return base::is_well_formed_utf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Decodes one code point of well-formed UTF-8 starting at `at` and advances it; ill-formed
// bytes yield U+FFFD one byte at a time.
char32_t next_code_point(std::string_view utf8, std::size_t& at);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace lyrnox::documents
