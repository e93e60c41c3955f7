#pragma once

// ASCII letters and hex digits, read the same whatever the locale: names, extensions, format
// codes and escapes compare this way, never by the user's language.

#include <cstddef>
#include <string>
#include <string_view>

namespace lyrnox::base {

// The character with A-Z lower-cased; every other byte as it is.
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with A-Z lower-cased; every other byte as it is.
std::string ascii_lower(std::string_view text);

// True when the texts are equal with A-Z matching a-z.
constexpr bool equals_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

// The value of a hex digit (0-9, a-f, A-F), -1 for any other character.
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace lyrnox::base
