#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lyrnox::terminal {

// Standard Base64 (RFC 4648 alphabet) with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Appends the encoding to out, reusing its capacity.
void base64_encode_into(std::span<const std::uint8_t> bytes, std::string& out);

// Strict decoding: the length is a multiple of four, padding is present and canonical (at
// most two "=" at the very end), the bits left over after the last whole byte are zero,
// and no other character (white space included) appears. Nothing when the text breaks a
// rule.
std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text);

}  // namespace lyrnox::terminal
