// The OOXML readers on arbitrary files and on arbitrary XML parts inside valid packages: any
// answer is fine; a crash, a hang or unbounded memory is not.
#include <cstdint>
#include <span>

#include "harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lyrnox::office::fuzzing::run_one(LYRNOX_OFFICE_DATA, std::span(data, size));
    return 0;
}
