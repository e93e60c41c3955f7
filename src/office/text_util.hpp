#pragma once

// Small text helpers shared across the office readers.

#include <cstddef>
#include <string>
#include <string_view>

namespace lyrnox::office {

// The text with A-Z lower-cased and every other byte kept.
std::string lower_ascii(std::string_view text);

// The character with A-Z lower-cased.
inline char lower_ascii_char(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `word` stands in `text` at `at`, A-Z matching a-z.
bool starts_with_ascii_ci(std::string_view text, std::size_t at, std::string_view word);

}  // namespace lyrnox::office
