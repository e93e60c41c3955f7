// Decodes the per-pointer test vectors that Debian ships with the encoding_rs crate (CC0):
// each *_in.txt holds one byte sequence per line for every pointer of an index (and invalid
// ones), each *_in_ref.txt the text it must decode to.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "encoding/encoding.hpp"

namespace lyrnox::encoding {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(std::filesystem::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::filesystem::path data_folder() {
    return LYRNOX_ENCODING_RS_TEST_DATA;
}

struct Vector {
    const char* file;   // without _in.txt
    const char* label;  // the decoder encoding_rs uses for it
};

// The vectors predate the standard's GB18030-2022 update: at these lines (one pointer each) our
// decoder gives the current code points instead.
const std::map<std::string, std::string> gb18030_2022_lines = {
    {"\xA6\xD9", "\uFE10"}, {"\xA6\xDA", "\uFE12"}, {"\xA6\xDB", "\uFE11"}, {"\xA6\xDC", "\uFE13"},
    {"\xA6\xDD", "\uFE14"}, {"\xA6\xDE", "\uFE15"}, {"\xA6\xDF", "\uFE16"}, {"\xA6\xEC", "\uFE17"},
    {"\xA6\xED", "\uFE18"}, {"\xA6\xF3", "\uFE19"}, {"\xFE\x59", "\u9FB4"}, {"\xFE\x61", "\u9FB5"},
    {"\xFE\x66", "\u9FB6"}, {"\xFE\x67", "\u9FB7"}, {"\xFE\x6D", "\u9FB8"}, {"\xFE\x7E", "\u9FB9"},
    {"\xFE\x90", "\u9FBA"}, {"\xFE\xA0", "\u9FBB"},
};

TEST(Conformance, PerPointerVectors) {
    ASSERT_TRUE(std::filesystem::is_directory(data_folder()))
        << "install librust-encoding-rs-dev (tools/deps.sh encoding)";
    const Vector vectors[] = {
        {"big5", "big5"},           {"euc_kr", "euc-kr"},
        {"gb18030", "gb18030"},     {"iso_2022_jp", "iso-2022-jp"},
        {"jis0208", "euc-jp"},      {"jis0212", "euc-jp"},
        {"shift_jis", "shift_jis"},
    };
    for (const Vector& vector : vectors) {
        SCOPED_TRACE(vector.file);
        const std::string input = read_file(data_folder() / (std::string(vector.file) + "_in.txt"));
        const std::string expected =
            read_file(data_folder() / (std::string(vector.file) + "_in_ref.txt"));
        ASSERT_FALSE(input.empty());
        const Encoding* encoding = for_label(vector.label);
        ASSERT_NE(encoding, nullptr);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
        const Decoded decoded = decode_without_bom_handling(*encoding, {bytes, input.size()});
        // Every index but gb18030's has pointers without a code point.
        EXPECT_EQ(decoded.had_errors, std::string(vector.file) != "gb18030");
        const auto in_lines = split_lines(input);
        const auto got = split_lines(decoded.text);
        const auto want = split_lines(expected);
        ASSERT_EQ(got.size(), want.size());
        ASSERT_EQ(in_lines.size(), want.size());
        std::set<std::string> updated;
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (got[i] == want[i]) {
                continue;
            }
            const auto it = gb18030_2022_lines.find(in_lines[i]);
            if (std::string(vector.file) == "gb18030" && it != gb18030_2022_lines.end() &&
                got[i] == it->second) {
                updated.insert(in_lines[i]);
                continue;
            }
            ADD_FAILURE() << "line " << i + 1 << ": got \"" << got[i] << "\", want \"" << want[i]
                          << '"';
        }
        if (std::string(vector.file) == "gb18030") {
            EXPECT_EQ(updated.size(), gb18030_2022_lines.size());
        }
    }
}

}  // namespace
}  // namespace lyrnox::encoding
