#pragma once

// UTF-8 for every module: checking, repairing and encoding.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lyrnox::base {

// Whether the bytes are well-formed UTF-8.
bool is_well_formed_utf8(std::string_view bytes);
inline bool is_well_formed_utf8(std::span<const std::uint8_t> bytes) {
    return is_well_formed_utf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The offset of the first byte that starts no well-formed sequence, or npos when every
// byte is part of one.
std::size_t first_invalid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal ill-formed part replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Appends the code point's UTF-8 form; a surrogate (U+D800..U+DFFF) or a value past
// U+10FFFF, which UTF-8 cannot carry, becomes U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// The length of the well-formed sequence at `at` (1..4), or minus the length of the
// maximal ill-formed part there (a lone bad byte gives -1).
int utf8_sequence_length(std::string_view text, std::size_t at);

}  // namespace lyrnox::base
