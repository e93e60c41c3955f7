#pragma once

// What the binary Office fuzzers run, shared with the test that replays
// fuzz/office_binary/regressions/. The first byte of an input says what the rest is:
//   0  a whole file, given to the compound-file layer and to all three readers;
//   1  the "WordDocument" stream of tests/office_binary/data/document.doc;
//   2  its "1Table" stream;
//   3  the "Workbook" stream of workbook.xls;
//   4  the "PowerPoint Document" stream of presentation.ppt;
//   5  its "Current User" stream.
// A replaced stream is put back into a well-formed compound file, so that mutations reach
// the readers instead of dying at the container's structure.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "../../tests/office_binary/cfb_writer.hpp"
#include "office/binary_readers.hpp"
#include "office/cfb/compound_file.hpp"
#include "office/html_writer.hpp"

namespace lyrnox::office::fuzzing {

struct Sample {
    const char* file;
    const char* stream;
    std::expected<Document, std::string> (*read)(std::span<const std::uint8_t>);
};

inline const Sample samples[] = {
    {"document.doc", "WordDocument", read_doc},
    {"document.doc", "1Table", read_doc},
    {"workbook.xls", "Workbook", read_xls},
    {"presentation.ppt", "PowerPoint Document", read_ppt},
    {"presentation.ppt", "Current User", read_ppt},
};

inline std::vector<testing::CfbStream> load_streams(const std::string& data_dir, const char* file) {
    std::ifstream in(data_dir + "/" + file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    std::vector<testing::CfbStream> out;
    auto cf = cfb::CompoundFile::open(bytes);
    if (!cf) {
        return out;
    }
    for (std::uint32_t i = 1; i < cf->entries().size(); ++i) {
        const auto& e = cf->entries()[i];
        if (e.parent == 0 && e.type == cfb::EntryType::stream) {
            if (auto content = cf->read_entry(i)) {
                out.push_back({cfb::name_to_utf8(e.name), std::move(*content)});
            }
        }
    }
    return out;
}

inline void convert(std::expected<Document, std::string> (*read)(std::span<const std::uint8_t>),
                    std::span<const std::uint8_t> file) {
    if (auto doc = read(file)) {
        (void)to_html(*doc);
    } else if (doc.error().empty()) {
        __builtin_trap();  // every failure carries a text
    }
}

inline void run(const std::string& data_dir, const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (mode == 0 || mode > std::size(samples)) {
        if (auto cf = cfb::CompoundFile::open(rest)) {
            for (std::uint32_t i = 0; i < cf->entries().size(); ++i) {
                (void)cf->read_entry(i);
            }
        }
        convert(read_doc, rest);
        convert(read_xls, rest);
        convert(read_ppt, rest);
        return;
    }
    const Sample& sample = samples[mode - 1];
    static std::vector<std::vector<testing::CfbStream>> cache(std::size(samples));
    auto& streams = cache[mode - 1];
    if (streams.empty()) {
        streams = load_streams(data_dir, sample.file);
    }
    std::vector<testing::CfbStream> changed = streams;
    for (auto& s : changed) {
        if (s.name == sample.stream) {
            s.data.assign(rest.begin(), rest.end());
        }
    }
    convert(sample.read, testing::write_cfb(changed));
}

}  // namespace lyrnox::office::fuzzing
