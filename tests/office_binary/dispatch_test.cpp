#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "office/converter.hpp"
#include "office/html_writer.hpp"
#include "test_support.hpp"

namespace lyrnox::office {
namespace {

// Compound files reach the binary readers whatever their extension says.
TEST(OfficeBinaryDispatch, CompoundFilesReachTheBinaryReaders) {
    struct Case {
        const char* sample;
        const char* name;
        Format format;
        const char* first_html;
    };
    const Case cases[] = {
        {"document.doc", "report.doc", Format::Doc, "<h1>Quarterly Report</h1>"},
        {"document.doc", "report.docx", Format::Doc, "<h1>Quarterly Report</h1>"},
        {"workbook.xls", "SALES.XLS", Format::Xls, "<h2>Sales</h2>"},
        {"workbook.xls", "sales.xlsx", Format::Xls, "<h2>Sales</h2>"},
        {"presentation.ppt", "deck.pptx", Format::Ppt, "<h2>Slide 1</h2>"},
    };
    for (const auto& c : cases) {
        auto opened = open_bytes(c.name, testing::load(c.sample));
        ASSERT_TRUE(opened) << c.name << ": " << opened.error();
        EXPECT_EQ(opened->format, c.format) << c.name;
        EXPECT_EQ(to_html(opened->document).rfind(c.first_html, 0), 0u) << c.name;
    }
    // A Word file read as a workbook answers the workbook reader's error.
    auto wrong = open_bytes("report.xls", testing::load("document.doc"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "missing stream: Workbook");
}

// An encrypted Office Open XML file is a compound file holding the encrypted package; it
// answers that it is encrypted, in the terms of the format its extension names.
TEST(OfficeBinaryDispatch, EncryptedPackagesSayTheyAreEncrypted) {
    const auto encrypted =
        testing::write_cfb({{"EncryptionInfo", std::vector<std::uint8_t>(64, 4)},
                            {"EncryptedPackage", std::vector<std::uint8_t>(600, 7)}});
    const std::pair<const char*, const char*> cases[] = {
        {"secret.docx", "unsupported feature: the document is encrypted, which is not supported"},
        {"secret.xlsx", "unsupported feature: the workbook is encrypted, which is not supported"},
        {"secret.pptx",
         "unsupported feature: the presentation is encrypted, which is not supported"},
        {"secret.doc", "invalid FIB: the document is encrypted, which is not supported"},
        {"secret.xls", "invalid BIFF record: the workbook is encrypted, which is not supported"},
        {"secret.ppt", "corrupted data: the presentation is encrypted, which is not supported"},
    };
    for (const auto& [name, message] : cases) {
        auto opened = open_bytes(name, encrypted);
        ASSERT_FALSE(opened) << name;
        EXPECT_EQ(opened.error(), message) << name;
    }
    // A compound file without the package keeps the reader's own answer.
    auto plain = open_bytes("plain.docx", testing::write_cfb({{"Other", {1, 2, 3}}}));
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), "missing stream: WordDocument");
}

}  // namespace
}  // namespace lyrnox::office
