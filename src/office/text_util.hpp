#pragma once

// Small text helpers shared across the office readers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lyrnox::office {

// The text with A-Z lower-cased and every other byte kept.
std::string lower_ascii(std::string_view text);

// The offset of the first byte that does not start well-formed UTF-8, or npos.
std::size_t invalid_utf8_at(std::string_view text);

// Appends the code point as UTF-8 (surrogates and values above U+10FFFF become U+FFFD).
void append_utf8(std::string& out, std::uint32_t cp);

}  // namespace lyrnox::office
