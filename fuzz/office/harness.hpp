#pragma once

// What the Office fuzzers run, shared with the test that replays fuzz/office/regressions/.
// An input is either a whole file (first byte 0: the rest goes to all three readers as is) or
// one XML part dropped into a valid package made from a sample document (first byte: which
// part, the rest: the part's text), so that mutations reach the XML readers instead of dying
// at the archive's checksums.

#include <zip.h>

#include <cstdint>
#include <expected>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "office/html_writer.hpp"
#include "office/ooxml_readers.hpp"
#include "support/zip_writer.hpp"

namespace lyrnox::office::fuzzing {

struct Target {
    const char* sample;  // a file in tests/office/data
    const char* part;    // the part the input replaces
    std::expected<Document, std::string> (*read)(std::span<const std::uint8_t>);
};

inline const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"writer.docx", "word/document.xml", read_docx},
        {"writer.docx", "word/styles.xml", read_docx},
        {"writer.docx", "word/numbering.xml", read_docx},
        {"workbook.xlsx", "xl/worksheets/sheet1.xml", read_xlsx},
        {"workbook.xlsx", "xl/sharedStrings.xml", read_xlsx},
        {"workbook.xlsx", "xl/styles.xml", read_xlsx},
        {"workbook.xlsx", "xl/workbook.xml", read_xlsx},
        {"slides.pptx", "ppt/slides/slide3.xml", read_pptx},
        {"slides.pptx", "ppt/presentation.xml", read_pptx},
        {"slides.pptx", "ppt/slides/_rels/slide3.xml.rels", read_pptx},
    };
    return all;
}

using Entries = lyrnox::testing::ZipEntries;

inline Entries load_entries(const std::string& path) {
    Entries out;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return out;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t info;
        zip_stat_index(archive, index, 0, &info);
        std::string content(static_cast<std::size_t>(info.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (!file)
            continue;
        zip_fread(file, content.data(), content.size());
        zip_fclose(file);
        out.emplace_back(zip_get_name(archive, index, 0), std::move(content));
    }
    zip_discard(archive);
    return out;
}

// Runs one input; the answer does not matter, only that it comes.
inline void run_one(const std::string& data_dir, std::span<const std::uint8_t> input) {
    if (input.empty())
        return;
    std::span<const std::uint8_t> rest = input.subspan(1);
    if (input[0] == 0) {
        for (auto read : {read_docx, read_xlsx, read_pptx})
            if (auto doc = read(rest))
                (void)to_html(*doc);
        return;
    }
    const Target& target = targets()[(input[0] - 1u) % targets().size()];
    static std::vector<Entries> samples(targets().size());
    Entries& entries = samples[static_cast<std::size_t>(&target - targets().data())];
    if (entries.empty())
        entries = load_entries(data_dir + "/" + target.sample);
    Entries changed = entries;
    for (auto& [name, content] : changed)
        if (name == target.part)
            content.assign(rest.begin(), rest.end());
    std::vector<std::uint8_t> package = lyrnox::testing::make_zip(changed, {.deflate = false});
    if (auto doc = target.read(package))
        (void)to_html(*doc);
}

}  // namespace lyrnox::office::fuzzing
