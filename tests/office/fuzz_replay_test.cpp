// Replays the inputs the Office fuzzer once broke the readers with (fuzz/office/regressions/):
// each must now give an answer, whatever it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/office/harness.hpp"

namespace lyrnox::office {
namespace {

TEST(OfficeFuzzRegressions, EveryKeptInputGivesAnAnswer) {
    std::filesystem::path folder =
        std::filesystem::path(LYRNOX_OFFICE_DATA).parent_path().parent_path().parent_path() /
        "fuzz/office/regressions";
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> input(std::istreambuf_iterator<char>(in), {});
        SCOPED_TRACE(entry.path().filename().string());
        fuzzing::run_one(LYRNOX_OFFICE_DATA, input);
        ++replayed;
    }
    // The harness itself, on a part of each kind and on whole files.
    for (std::uint8_t selector = 0; selector <= fuzzing::targets().size(); ++selector) {
        std::vector<std::uint8_t> input = {selector, '<', 'x', '/', '>'};
        fuzzing::run_one(LYRNOX_OFFICE_DATA, input);
    }
    RecordProperty("replayed", static_cast<int>(replayed));
}

}  // namespace
}  // namespace lyrnox::office
