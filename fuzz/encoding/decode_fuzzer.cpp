// libFuzzer target: every decoder in every mode on arbitrary bytes (the first byte picks the
// encoding); aborts when an invariant of invariants.hpp breaks.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "invariants.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = lyrnox::encoding::fuzzing::check_decode(std::span(data, size));
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
