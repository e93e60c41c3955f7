#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace lyrnox::office
