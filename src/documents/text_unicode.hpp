#pragma once

// The plain Unicode facilities that text reading needs: full lower-casing (independent of the
// process locale), the White_Space property, trimming and stepping through code points.

#include <cstddef>
#include <string>
#include <string_view>

namespace lyrnox::documents {

// The text lower-cased by the Unicode lower-case mapping (full mapping, no locale tailoring).
std::string unicode_lower(std::string_view utf8);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// The text without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view utf8);

// Decodes one code point of well-formed UTF-8 starting at `at` and advances it; ill-formed
// bytes yield U+FFFD one byte at a time.
char32_t next_code_point(std::string_view utf8, std::size_t& at);

}  // namespace lyrnox::documents
