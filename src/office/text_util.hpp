#pragma once

// Small text checks shared by the package, archive and converter code.

#include <cstddef>
#include <string>
#include <string_view>

namespace lyrnox::office {

// The text with A-Z lower-cased and every other byte kept.
std::string lower_ascii(std::string_view text);

// The offset of the first byte that does not start well-formed UTF-8, or npos.
std::size_t invalid_utf8_at(std::string_view text);

}  // namespace lyrnox::office
