// Writes the fuzzer's seed inputs: each sample stream behind its selector byte, and the
// sample files whole behind a 0. Usage: office_binary_seeds <output folder>
#include <fstream>
#include <iterator>
#include <string>

#include "harness.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const std::string out = argv[1];
    namespace f = lyrnox::office::fuzzing;
    for (std::size_t i = 0; i < std::size(f::samples); ++i) {
        for (const auto& s : f::load_streams(OFFICE_BINARY_DATA, f::samples[i].file)) {
            if (s.name == f::samples[i].stream) {
                std::ofstream o(out + "/stream-" + std::to_string(i + 1), std::ios::binary);
                o.put(static_cast<char>(i + 1));
                o.write(reinterpret_cast<const char*>(s.data.data()),
                        static_cast<std::streamsize>(s.data.size()));
            }
        }
    }
    for (const char* name : {"document.doc", "workbook.xls", "presentation.ppt"}) {
        std::ifstream in(std::string(OFFICE_BINARY_DATA) + "/" + name, std::ios::binary);
        std::ofstream o(out + "/file-" + name, std::ios::binary);
        o.put('\0');
        o << in.rdbuf();
    }
    return 0;
}
