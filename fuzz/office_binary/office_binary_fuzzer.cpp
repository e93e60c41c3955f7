// libFuzzer target over the compound-file layer and the DOC, XLS and PPT readers (see
// harness.hpp for the input's layout).
#include <cstddef>
#include <cstdint>

#include "harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lyrnox::office::fuzzing::run(OFFICE_BINARY_DATA, data, size);
    return 0;
}
