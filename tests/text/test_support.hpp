/*
 * Gives tests a view of a string's bytes as unsigned 8-bit values, plus the temporary directory
 * helper.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "support/temp_dir.hpp"

namespace lyrnox::testing {

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace lyrnox::testing
