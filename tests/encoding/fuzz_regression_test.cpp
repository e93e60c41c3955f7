// Replays the fuzzers' seed inputs and every input they found (fuzz/encoding/) through the same
// checks the fuzzers make, so that a fault once found stays fixed in ordinary test runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "invariants.hpp"

namespace lyrnox::encoding {
namespace {

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Files of a folder whose names start with prefix (all files for an empty prefix).
std::vector<std::filesystem::path> files(const std::filesystem::path& folder,
                                         const std::string& prefix = "") {
    std::vector<std::filesystem::path> found;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().filename().string().starts_with(prefix)) {
                found.push_back(entry.path());
            }
        }
    }
    return found;
}

const std::filesystem::path fuzz_folder = LYRNOX_ENCODING_FUZZ_DIR;

TEST(FuzzRegressions, DecodeInputsKeepTheirInvariants) {
    auto inputs = files(fuzz_folder / "corpus" / "decode");
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : files(fuzz_folder / "regressions", "decode-")) {
        inputs.push_back(path);
    }
    for (const auto& path : inputs) {
        const auto bytes = read_bytes(path);
        EXPECT_EQ(fuzzing::check_decode(bytes), "") << path;
        // Every encoding, not just the one the first byte picks.
        for (std::size_t id = 0; id < all().size() && !bytes.empty(); ++id) {
            auto copy = bytes;
            copy[0] = static_cast<std::uint8_t>(id);
            EXPECT_EQ(fuzzing::check_decode(copy), "") << path << " as " << all()[id].name;
        }
    }
}

TEST(FuzzRegressions, LabelInputsKeepTheirInvariants) {
    auto inputs = files(fuzz_folder / "corpus" / "label");
    ASSERT_FALSE(inputs.empty());
    for (const auto& path : files(fuzz_folder / "regressions", "label-")) {
        inputs.push_back(path);
    }
    for (const auto& path : inputs) {
        const auto bytes = read_bytes(path);
        EXPECT_EQ(fuzzing::check_label(std::string(bytes.begin(), bytes.end())), "") << path;
    }
}

}  // namespace
}  // namespace lyrnox::encoding
