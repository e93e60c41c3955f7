#pragma once

// Small text helpers shared across the office readers.

#include <string>
#include <string_view>

namespace lyrnox::office {

// The text with A-Z lower-cased and every other byte kept.
std::string lower_ascii(std::string_view text);

}  // namespace lyrnox::office
