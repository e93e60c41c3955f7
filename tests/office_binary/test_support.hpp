#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cfb_writer.hpp"
#include "office/cfb/compound_file.hpp"
#include "office/html_writer.hpp"

namespace lyrnox::office::testing {

inline std::vector<std::uint8_t> load(const std::string& name) {
    std::ifstream in(std::string(OFFICE_BINARY_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The root-level streams of a compound file, to be changed and written again with write_cfb.
inline std::vector<CfbStream> streams_of(const std::vector<std::uint8_t>& bytes) {
    std::vector<CfbStream> out;
    auto file = cfb::CompoundFile::open(bytes);
    EXPECT_TRUE(file.has_value());
    if (!file) {
        return out;
    }
    for (std::uint32_t i = 1; i < file->entries().size(); ++i) {
        const auto& e = file->entries()[i];
        if (e.parent == 0 && e.type == cfb::EntryType::stream) {
            auto data = file->read_entry(i);
            EXPECT_TRUE(data.has_value());
            out.push_back({cfb::name_to_utf8(e.name), data.value_or(std::vector<std::uint8_t>{})});
        }
    }
    return out;
}

inline std::vector<std::uint8_t>& stream(std::vector<CfbStream>& streams, const std::string& name) {
    for (auto& s : streams) {
        if (s.name == name) {
            return s.data;
        }
    }
    ADD_FAILURE() << "no stream " << name;
    static std::vector<std::uint8_t> none;
    return none;
}

inline const std::vector<std::uint8_t>& stream(const std::vector<CfbStream>& streams,
                                               const std::string& name) {
    return stream(const_cast<std::vector<CfbStream>&>(streams), name);
}

// The HTML of a reader's result that must succeed ("" after recording the failure).
template <class Result>
std::string html_of(const Result& doc) {
    EXPECT_TRUE(doc.has_value()) << doc.error();
    return doc ? to_html(*doc) : std::string();
}

// The message of a reader's result that must fail ("" after recording the success).
template <class Result>
std::string error_of(const Result& doc) {
    EXPECT_FALSE(doc.has_value());
    return doc ? std::string() : doc.error();
}

// A reader's result for damaged input: it converts, or it fails with a message.
template <class Result>
void expect_converts_or_fails(const Result& doc) {
    if (doc) {
        (void)to_html(*doc);
    } else {
        EXPECT_FALSE(doc.error().empty());
    }
}

}  // namespace lyrnox::office::testing
