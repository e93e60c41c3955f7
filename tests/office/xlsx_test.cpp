/*
 * Checks how .xlsx workbooks render to HTML. Each test builds or loads a workbook, converts it
 * with html_of, and then either compares the whole HTML string or searches it. Built workbooks
 * start as XlsxParts (workbook properties, shared strings, styles and named sheet XML), which
 * xlsx_entries turns into zip entries and make_zip packs. Some tests edit those entries before
 * zipping to change the workbook or relationship parts. Each sheet renders as an h2 heading plus a
 * table when it has content, with <hr /> between sheets, and a failure comes back as the whole
 * result: one line starting with ERROR:.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace lyrnox::office {
namespace {

using testing::html_of;
using testing::html_of_data;
using testing::make_zip;
using testing::xlsx_entries;
using testing::XlsxParts;

// Packs the parts into a zip and renders it under an .xlsx name, so the tests below only need to
// spell out sheet XML, shared strings and styles.
std::string xlsx_html(const XlsxParts& parts) {
    return html_of("test.xlsx", make_zip(xlsx_entries(parts)));
}

// The expected HTML shows text escaped (& and <), error and boolean values printed as text, and
// dates and times printed through their number formats.
TEST(Xlsx, WorkbookFromLibreOffice) {
    // In the merged block the 2x2 cell gets colspan and rowspan, and the row below it prints only
    // the two cells the merge does not cover.
    EXPECT_EQ(html_of_data("workbook.xlsx"),
              "<h2>Values &amp; Types</h2>\n<table>\n"
              "<tr><td><p>Text &lt;b&gt;</p></td><td><p>0.25</p></td><td><p>3</p></td>"
              "<td><p>TRUE</p></td></tr>\n"
              "<tr><td><p>#DIV/0!</p></td><td><p>1</p></td><td><p>concat</p></td>"
              "<td><p>FALSE</p></td></tr>\n"
              "<tr><td><p>2024-02-29</p></td><td><p>13:45:30</p></td>"
              "<td><p>31 Dec 1999 23:59</p></td><td><p>0.3</p></td></tr>\n"
              "<tr><td><p>Rich bold text</p></td><td></td><td></td><td></td></tr>\n"
              "<tr><td></td><td></td><td></td><td></td></tr>\n"
              "<tr><td colspan=\"2\" rowspan=\"2\"><p>Merged</p></td><td><p>-1.5e-07</p></td>"
              "<td></td></tr>\n"
              "<tr><td></td><td><p>End</p></td></tr>\n</table>"
              "\n<hr />\n"
              "<h2>Second</h2>\n<table>\n<tr><td><p>B1 only</p></td></tr>\n</table>");
}

TEST(Xlsx, RowCutAfterTenThousandRows) {
    // The data file has 10001 one-cell rows; only the first 10000 are rendered, and a note after
    // the table counts the one dropped row.
    std::string html = html_of_data("rows.xlsx");
    EXPECT_NE(html.find("<tr><td><p>Row 10000</p></td></tr>\n</table>\n<p>[1 of 10001 rows not "
                        "shown \xE2\x80\x94 worksheet truncated at 10000 rows]</p>"),
              std::string::npos);
    // The cut is exact: the text of the 10001st row must not appear anywhere.
    EXPECT_EQ(html.find("Row 10001"), std::string::npos);
}

TEST(Xlsx, CellKindsFormatsAnd1904Dates) {
    XlsxParts parts;
    // With the 1904 date system, serial 0 is 1 January 1904, so A3 prints 1/1/1904; the .5 in B3's
    // 43889.5 gives the 12:00 time.
    parts.workbook_pr = R"(date1904="1")";
    // Index 1 joins the runs "ri" and "ch" into "rich" and drops the phonetic rPh text; index 2
    // shows the _x000D_ escape turned into a carriage return.
    parts.shared_strings =
        R"(<si><t>plain</t></si><si><r><t>ri</t></r><r><rPr><b/></rPr><t>ch</t></r><rPh><t>ignored</t></rPh></si><si><t>a_x000D_b</t></si>)";
    // A cell's s attribute indexes cellXfs: s=1 uses built-in 14 (a date), s=2 the custom id 170,
    // and s=3 built-in 2, which prints 0.1 as 0.10.
    parts.styles =
        R"(<numFmts><numFmt numFmtId="170" formatCode="yyyy/mm/dd hh:mm"/></numFmts>)"
        R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="170"/><xf numFmtId="2"/></cellXfs>)";
    // C3's t="str" prints its cached string, not the formula; B4, unstyled, prints its cached
    // value as 0.3333333333333333, and C4, a formula with no cached <v>, gives an empty cell.
    parts.sheets.emplace_back(
        "Kinds",
        R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)"
        R"(<row r="2"><c r="A2" t="inlineStr"><is><t>inline</t></is></c><c r="B2" t="b"><v>0</v></c><c r="C2" t="e"><v>#N/A</v></c></row>)"
        R"(<row r="3"><c r="A3" s="1"><v>0</v></c><c r="B3" s="2"><v>43889.5</v></c><c r="C3" t="str"><f>A1&amp;"x"</f><v>plainx</v></c></row>)"
        R"(<row r="4"><c r="A4" s="3"><v>0.1</v></c><c r="B4"><f>1/3</f><v>0.33333333333333331</v></c><c r="C4"><f>SUM(A1)</f></c></row></sheetData>)");
    EXPECT_EQ(xlsx_html(parts),
              "<h2>Kinds</h2>\n<table>\n"
              "<tr><td><p>plain</p></td><td><p>rich</p></td><td><p>a\rb</p></td></tr>\n"
              "<tr><td><p>inline</p></td><td><p>FALSE</p></td><td><p>#N/A</p></td></tr>\n"
              "<tr><td><p>1/1/1904</p></td><td><p>2024/02/29 12:00</p></td>"
              "<td><p>plainx</p></td></tr>\n"
              "<tr><td><p>0.10</p></td><td><p>0.3333333333333333</p></td><td></td></tr>\n</table>");
}

TEST(Xlsx, ExtentGapsAndMergesKeepPositions) {
    XlsxParts parts;
    // Cells are placed by their r references and rows are sorted by number, so row 3, written
    // after row 5, still renders second.
    parts.sheets.emplace_back(
        "Gaps",
        R"(<sheetData><row r="2"><c r="B2"><v>1</v></c><c r="D2"><v>2</v></c></row>)"
        R"(<row r="5"><c r="C5"><v>3</v></c></row><row r="3"><c r="B3"><v>9</v></c></row></sheetData>)"
        R"(<mergeCells><mergeCell ref="C3:D4"/></mergeCells>)");
    // The table spans B2 to D5, the bounding box of the values. In row 4, B4 is empty and C4:D4
    // lie under the C3:D4 merge, which leaves a single td.
    EXPECT_EQ(xlsx_html(parts),
              "<h2>Gaps</h2>\n<table>\n"
              "<tr><td><p>1</p></td><td></td><td><p>2</p></td></tr>\n"
              "<tr><td><p>9</p></td><td colspan=\"2\" rowspan=\"2\"></td></tr>\n"
              "<tr><td></td></tr>\n"
              "<tr><td></td><td><p>3</p></td><td></td></tr>\n</table>");
}

TEST(Xlsx, FormattedBlankCellsAreNotContent) {
    XlsxParts parts;
    // Style 2 uses the ";;;" format, which shows nothing, so D3's 5 counts as blank; E3's empty
    // inline string counts as blank too.
    parts.styles = R"(<numFmts><numFmt numFmtId="164" formatCode="0.0%"/>)"
                   R"(<numFmt numFmtId="165" formatCode=";;;"/></numFmts>)"
                   R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/>)"
                   R"(<xf numFmtId="4"/></cellXfs>)";
    // Formatting over 65,536 x 256 cells (columns, rows, blank styled cells, a merge around a
    // blank, a value hidden by ";;;") around four values.
    parts.sheets.emplace_back(
        "Formatted",
        R"(<dimension ref="A1:IV65536"/><cols><col min="1" max="256" style="1"/></cols>)"
        R"(<sheetData><row r="1" s="1" customFormat="1"><c r="A1" s="1"/><c r="IV1" s="3"/></row>)"
        R"(<row r="2"><c r="B2" s="1"><v>0.16943</v></c><c r="C2" s="3"><v>1234.5</v></c></row>)"
        R"(<row r="3"><c r="B3"><v>7</v></c><c r="C3" t="inlineStr"><is><t>x</t></is></c>)"
        R"(<c r="D3" s="2"><v>5</v></c><c r="E3" t="inlineStr" s="1"><is><t></t></is></c></row>)"
        R"(<row r="65536" s="1" customFormat="1"><c r="IV65536" s="1"/></row></sheetData>)"
        R"(<mergeCells><mergeCell ref="A1:IV65536"/><mergeCell ref="F4:H9"/></mergeCells>)");
    // A merge around a value widens the table; one around a blank does not.
    parts.sheets.emplace_back(
        "Merges", R"(<sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)"
                  R"(</sheetData><mergeCells><mergeCell ref="B1:C2"/><mergeCell ref="A3:A9"/>)"
                  R"(</mergeCells>)");
    // The table shrinks to B2:C3, where the four visible values are; the huge dimension, the
    // styled columns and rows and both blank merges add nothing. 0.16943 in 0.0% prints 16.9%, and
    // 1234.5 in built-in 4 prints 1,234.50. In Merges, B1:C2 holds the 2 and so pulls in column C
    // and row 2, while A3:A9 holds nothing and is dropped.
    EXPECT_EQ(xlsx_html(parts),
              "<h2>Formatted</h2>\n<table>\n"
              "<tr><td><p>16.9%</p></td><td><p>1,234.50</p></td></tr>\n"
              "<tr><td><p>7</p></td><td><p>x</p></td></tr>\n</table>\n<hr />\n"
              "<h2>Merges</h2>\n<table>\n"
              "<tr><td><p>1</p></td><td colspan=\"2\" rowspan=\"2\"><p>2</p></td></tr>\n"
              "<tr><td></td></tr>\n</table>");
}

TEST(Xlsx, EmptySheetGivesTitleOnly) {
    XlsxParts parts;
    // A sheet with no cells renders only its heading and no table; a row and cell without r
    // attributes land at A1.
    parts.sheets.emplace_back("Empty", "<sheetData/>");
    parts.sheets.emplace_back("One", R"(<sheetData><row><c><v>5</v></c></row></sheetData>)");
    EXPECT_EQ(
        xlsx_html(parts),
        "<h2>Empty</h2>\n<hr />\n<h2>One</h2>\n<table>\n<tr><td><p>5</p></td></tr>\n</table>");
}

TEST(Xlsx, OneBadCellOrSheetLeavesTheRestReadable) {
    XlsxParts parts;
    parts.shared_strings = "<si><t>x</t></si>";
    // Empty shared-string indexes (<v></v> and <v/>) render as empty cells instead of failing the
    // whole document.
    parts.sheets.emplace_back(
        "Good", R"(<sheetData><row><c t="s"><v>0</v></c><c t="s"><v></v></c><c t="s"><v/></c>)"
                R"(<c><v>3</v></c></row></sheetData>)");
    parts.sheets.emplace_back("Second", R"(<sheetData><row><c><v>2</v></c></row></sheetData>)");
    auto entries = xlsx_entries(parts);
    // Sheets (and macro sheets) whose relationship id is empty or names nothing are left out.
    for (auto& [name, content] : entries)
        if (name == "xl/workbook.xml")
            content = "<workbook " + std::string(testing::kSheetNs) +
                      R"(><sheets><sheet name="Good" sheetId="1" r:id="rS1"/>)"
                      R"(<sheet name="Empty id" sheetId="2" r:id=""/>)"
                      R"(<sheet name="Macro" sheetId="3" r:id="rMacro"/>)"
                      R"(<sheet name="Second" sheetId="4" r:id="rS2"/></sheets></workbook>)";
    // Only Good and Second appear: the two sheets without a usable relationship leave no heading
    // and no extra <hr />.
    EXPECT_EQ(
        html_of("t.xlsx", make_zip(entries)),
        "<h2>Good</h2>\n<table>\n<tr><td><p>x</p></td><td></td><td></td><td><p>3</p></td></tr>\n"
        "</table>\n"
        "<hr />\n<h2>Second</h2>\n<table>\n<tr><td><p>2</p></td></tr>\n</table>");
}

TEST(Xlsx, PartNamesIgnoreCaseAndBackslashes) {
    XlsxParts parts;
    parts.sheets.emplace_back("One", R"(<sheetData><row><c><v>1</v></c></row></sheetData>)");
    parts.sheets.emplace_back("Two", R"(<sheetData><row><c><v>2</v></c></row></sheetData>)");
    auto entries = xlsx_entries(parts);
    for (auto& [name, content] : entries) {
        // The zip entry name differs from the relationship target in case and uses backslashes,
        // yet the entry must still be found.
        if (name == "xl/worksheets/sheet1.xml")
            name = "XL\\Worksheets\\Sheet1.xml";
        // Sheet 2's target is written with an uppercase W and a backslash, and it still resolves
        // to the second sheet's part.
        if (name == "xl/_rels/workbook.xml.rels")
            content = testing::rels(testing::rel("rS1", "worksheet", "worksheets/sheet1.xml") +
                                    testing::rel("rS2", "worksheet", "Worksheets\\Sheet2.xml"));
    }
    EXPECT_EQ(html_of("t.xlsx", make_zip(entries)),
              "<h2>One</h2>\n<table>\n<tr><td><p>1</p></td></tr>\n</table>\n<hr />\n"
              "<h2>Two</h2>\n<table>\n<tr><td><p>2</p></td></tr>\n</table>");
}

// Each failure below turns the whole result into one ERROR line naming the problem, the part and,
// when known, the cell. Row numbers start at 1, so A0 is rejected.
TEST(Xlsx, Errors) {
    struct Case {
        std::string sheet;
        std::string expected;
    };
    const Case cases[] = {
        {R"(<sheetData><row><c r="A0"><v>1</v></c></row></sheetData>)",
         "ERROR: invalid cell reference: A0 in xl/worksheets/sheet1.xml"},
        {R"(<sheetData><row><c t="s"><v>x</v></c></row></sheetData>)",
         "ERROR: integer parse error: shared string index \"x\" in cell A1 of "
         "xl/worksheets/sheet1.xml"},
        {R"(<sheetData><row><c><v>1.2.3</v></c></row></sheetData>)",
         "ERROR: float parse error: \"1.2.3\" in cell A1 of xl/worksheets/sheet1.xml"},
        {R"(<sheetData><row r="x"/></sheetData>)",
         "ERROR: integer parse error: row \"x\" in xl/worksheets/sheet1.xml"},
        {R"(<sheetData></sheetData><mergeCells><mergeCell ref="A1-B2"/></mergeCells>)",
         "ERROR: invalid cell reference: A1-B2 in xl/worksheets/sheet1.xml"},
    };
    for (const Case& c : cases) {
        XlsxParts parts;
        parts.sheets.emplace_back("S", c.sheet);
        EXPECT_EQ(xlsx_html(parts), c.expected);
    }

    XlsxParts parts;
    parts.sheets.emplace_back("S", "<sheetData/>");
    auto entries = xlsx_entries(parts);
    // Works on a copy of the entries, so one replacement never leaks into the next case.
    auto replace = [&](const std::string& name, const std::string& content) {
        auto copy = entries;
        for (auto& [n, text] : copy)
            if (n == name)
                text = content;
        return html_of("t.xlsx", make_zip(copy));
    };
    std::string ns = testing::kSheetNs;
    EXPECT_EQ(replace("xl/workbook.xml",
                      "<workbook " + ns + R"(><sheets><sheet name="S"/></sheets></workbook>)"),
              "ERROR: missing required attribute 'r:id' on element <sheet>");
    // A root element other than workbook is reported the same way as a missing workbook part.
    EXPECT_EQ(replace("xl/workbook.xml", "<other " + ns + "/>"), "ERROR: missing workbook");
    auto no_workbook = entries;
    std::erase_if(no_workbook, [](const auto& e) { return e.first == "xl/workbook.xml"; });
    EXPECT_EQ(html_of("t.xlsx", make_zip(no_workbook)), "ERROR: missing workbook");
}

}  // namespace
}  // namespace lyrnox::office
