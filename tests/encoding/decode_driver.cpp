// Decodes byte strings for the differential test (differential_test.mjs). Each input line is
// "<label> <hex bytes>"; each output line is "<hex text> <had_errors 0|1> <hex strict text or ->"
// where every hex field starts with "x" so that empty texts stay visible.

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "encoding/encoding.hpp"

namespace {

std::string to_hex(const std::string& text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "x";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

}  // namespace

int main() {
    using namespace lyrnox::encoding;
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t space = line.find(' ');
        const Encoding* encoding = for_label(line.substr(0, space));
        if (space == std::string::npos || encoding == nullptr) {
            std::cout << "unknown-label\n";
            continue;
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = space + 1; i + 1 < line.size(); i += 2) {
            const int high = lyrnox::base::hex_digit(line[i]);
            const int low = lyrnox::base::hex_digit(line[i + 1]);
            if (high < 0 || low < 0) {
                std::cerr << "bad hex\n";
                return 2;
            }
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        const Decoded decoded = decode_without_bom_handling(*encoding, bytes);
        const auto strict = decode_without_bom_handling_strict(*encoding, bytes);
        std::cout << to_hex(decoded.text) << ' ' << (decoded.had_errors ? 1 : 0) << ' '
                  << (strict ? to_hex(*strict) : std::string("-")) << '\n';
    }
    return 0;
}
