/*
 * Checks how a file's format is chosen. The extension comes first, the data's first bytes can then
 * correct it, and open and open_bytes run the whole path, their errors showing which reader ran.
 * Errors are plain strings, so the tests compare the text or its prefix.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "office/converter.hpp"
#include "test_support.hpp"

namespace lyrnox::office {
namespace {

TEST(Converter, FormatFromExtension) {
    struct Case {
        std::string_view name;
        std::string_view expected;  // format name or the error
    };
    // The extension after the last dot is matched without regard to case, while the error repeats
    // it as written. A name with no dot reports (none), a trailing dot gives an empty extension,
    // and the 0xFF byte makes a .docx name report (none).
    const Case cases[] = {
        {"report.docx", "Docx"},
        {"BOOK.XLSX", "Xlsx"},
        {"deck.Pptx", "Pptx"},
        {"old.doc", "Doc"},
        {"old.xls", "Xls"},
        {"a.b.ppt", "Ppt"},
        {"macro.docm", "unsupported format: docm"},
        {"Macro.DocM", "unsupported format: DocM"},
        {"README", "unsupported format: (none)"},
        {"trailing.", "unsupported format: "},
        {"bad\xFF.docx", "unsupported format: (none)"},
    };
    for (const Case& c : cases) {
        auto format = format_from_file_name(c.name);
        EXPECT_EQ(format ? std::string(format_name(*format)) : format.error(), c.expected)
            << c.name;
    }
}

TEST(Converter, FirstBytesCorrectTheExtension) {
    const std::uint8_t cfb[] = {0xD0, 0xCF, 0x11, 0xE0};
    const std::uint8_t zip[] = {0x50, 0x4B, 0x03, 0x04};
    const std::uint8_t other[] = {'a', 'b', 'c', 'd'};
    struct Case {
        Format by_extension;
        std::span<const std::uint8_t> head;
        Format expected;
    };
    // The four cfb bytes turn each OOXML format into its binary counterpart, and the zip bytes do
    // the reverse. A format that already matches its bytes, other bytes, only three of the cfb
    // bytes, or no bytes at all keep the format from the extension.
    const Case cases[] = {
        {Format::Docx, cfb, Format::Doc},  {Format::Xlsx, cfb, Format::Xls},
        {Format::Pptx, cfb, Format::Ppt},  {Format::Doc, cfb, Format::Doc},
        {Format::Doc, zip, Format::Docx},  {Format::Xls, zip, Format::Xlsx},
        {Format::Ppt, zip, Format::Pptx},  {Format::Docx, zip, Format::Docx},
        {Format::Doc, other, Format::Doc}, {Format::Docx, std::span(cfb, 3), Format::Docx},
        {Format::Xls, {}, Format::Xls},
    };
    for (const Case& c : cases)
        EXPECT_EQ(correct_format(c.by_extension, c.head), c.expected);
}

TEST(Converter, DocxUnderDocNameIsReadAsDocx) {
    auto opened = open(std::string(LYRNOX_OFFICE_DATA) + "/docx-named.doc");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->format, Format::Docx);
    EXPECT_NE(to_html(opened->document).find("<h1>"), std::string::npos);
}

TEST(Converter, CompoundFileUnderDocxNameGoesToTheBinaryReader) {
    // Eight header bytes followed by zeros up to 600 bytes pass the first-byte check. The Word
    // binary reader therefore gets the data and fails inside it.
    std::vector<std::uint8_t> data = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    data.resize(600, 0);
    auto opened = open_bytes("letter.docx", data);
    ASSERT_FALSE(opened);
    // One of the errors of the Word binary reader, never a ZIP error.
    EXPECT_EQ(opened.error().find("ZIP error"), std::string::npos) << opened.error();
    bool doc_error = false;
    for (std::string_view family : {"CFB error: ", "corrupted data: ", "invalid piece table: ",
                                    "missing stream: ", "invalid FIB: ", "I/O error: "})
        doc_error = doc_error || opened.error().starts_with(family);
    EXPECT_TRUE(doc_error) << opened.error();
}

TEST(Converter, UnsupportedExtensionReadsNothing) {
    // The extension is refused before the path is touched, because this folder does not exist. The
    // .docx path below is read and fails with the operating system's error.
    auto opened = open("/nonexistent/folder/notes.docm");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "unsupported format: docm");
    auto missing = open("/nonexistent/folder/notes.docx");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "I/O error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace lyrnox::office
