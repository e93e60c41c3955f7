/*
 * Replays each regular, non-dot-named file in the regressions folder through fuzzing::run, and
 * skips the test when the folder is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../../fuzz/office_binary/harness.hpp"

namespace lyrnox::office {
namespace {

// Every input the fuzzer once broke on runs again (fuzz/office_binary/regressions/).
TEST(OfficeBinaryRegressions, FuzzerFindingsStayFixed) {
    const std::filesystem::path dir = OFFICE_BINARY_REGRESSIONS;
    if (!std::filesystem::exists(dir)) {
        GTEST_SKIP() << "no regressions folder";
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Entries that are not regular files, or whose names start with a dot, are passed over.
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) {
            continue;
        }
        // SCOPED_TRACE puts the file's path on any failure reported during its run.
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
        fuzzing::run(OFFICE_BINARY_DATA, input.data(), input.size());
    }
}

}  // namespace
}  // namespace lyrnox::office
