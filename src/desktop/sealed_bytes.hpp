#pragma once

// Byte answers cross from the window to the web process as a sealed memory file: the window
// writes the bytes once into a file that lives only in memory and seals it, so that neither its
// size nor its content can change any more; the web process reads it into the page's memory.
// One copy each way, however large the answer, instead of a message of that size.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace lyrnox::desktop {

// A new sealed memory file holding `bytes`; the caller owns the descriptor.
std::expected<int, std::string> sealed_memory_file(std::span<const std::uint8_t> bytes);

// Reads the whole of a sealed memory file into `into`, which must be exactly its size. Fails
// for a file that is not sealed against changes or not of that size.
std::expected<void, std::string> read_sealed_memory_file(int fd, std::span<std::uint8_t> into);

}  // namespace lyrnox::desktop
