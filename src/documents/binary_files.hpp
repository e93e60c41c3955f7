#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace lyrnox::documents {

// The largest file that read_binary_file hands over whole: 256 MiB.
inline constexpr std::uint64_t kBinaryFileLimit = 268'435'456;

// The whole file's bytes, unchanged. Its length from the metadata is checked against the
// limit before anything is read.
std::expected<std::vector<std::uint8_t>, std::string> read_binary_file(const std::string& path);

}  // namespace lyrnox::documents
