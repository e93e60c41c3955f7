/*
 * Tests the BIFF8 workbook reader with workbooks built record by record, plus fixture files loaded
 * from disk. workbook_stream lays out the globals BOF, the given global records, one 0x0085 sheet
 * record per worksheet holding that sheet's offset, and an end record, then each worksheet's BOF,
 * cells and end record. cell gives the row, column and XF prefix that cell records share. xls_file
 * wraps the stream in a compound file. Each test compares the HTML, the error message or the block
 * shape, and damaged input only has to convert or fail with a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "byte_writer.hpp"
#include "office/binary_readers.hpp"
#include "office/html_writer.hpp"
#include "office/xls/xls_reader.hpp"
#include "test_support.hpp"

namespace lyrnox::office {
namespace {

using testing::ByteWriter;
using testing::load;
using testing::write_cfb;

// A hand-made BIFF8 workbook: the globals' records and each worksheet's records.
struct Rec {
    // Record type, written first in the 4-byte record header.
    std::uint16_t type;
    std::vector<std::uint8_t> body;
};

// Header first (type, then body length as a 16-bit field), then the body, so each body here must
// stay under 65,536 bytes.
void put(ByteWriter& w, const Rec& r) {
    w.u16(r.type).u16(static_cast<std::uint32_t>(r.body.size())).bytes(r.body);
}

// The version goes in first, then the substream kind: 0x0005 for the globals and 0x0010 for a
// worksheet, as used below. Twelve zero bytes follow.
Rec bof(std::uint16_t version, std::uint16_t kind) {
    return {0x0809, ByteWriter{}.u16(version).u16(kind).u32(0).u32(0).u32(0).out};
}

// Every BOF carries the version, so passing 0x0500 gives a stream that the reader must refuse as
// BIFF5.
std::vector<std::uint8_t> workbook_stream(
    const std::vector<Rec>& globals,
    const std::vector<std::pair<std::string, std::vector<Rec>>>& sheets,
    std::uint16_t version = 0x0600) {
    // Writes the stream with the given sheet offsets and returns the bytes together with the
    // offsets where each worksheet's BOF actually landed.
    auto build = [&](const std::vector<std::uint32_t>& positions) {
        ByteWriter w;
        put(w, bof(version, 0x0005));
        for (const Rec& r : globals) {
            put(w, r);
        }
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            ByteWriter b;
            // The sheet record body holds the 32-bit offset of the sheet's BOF and two zero bytes.
            // Then come the name's length in one byte, a zero byte, and the name in 8-bit
            // characters.
            b.u32(positions[i])
                .u8(0)
                .u8(0)
                .u8(static_cast<std::uint32_t>(sheets[i].first.size()))
                .u8(0)
                .latin1(sheets[i].first);
            put(w, {0x0085, b.out});
        }
        put(w, {0x000A, {}});
        std::vector<std::uint32_t> starts;
        for (const auto& sheet : sheets) {
            // The offset is counted from the start of the stream, where the globals BOF sits.
            starts.push_back(static_cast<std::uint32_t>(w.out.size()));
            put(w, bof(version, 0x0010));
            for (const Rec& r : sheet.second) {
                put(w, r);
            }
            put(w, {0x000A, {}});
        }
        return std::make_pair(w.out, starts);
    };
    // A sheet record's size depends only on the name's length, not on the offset value. So the
    // first pass, with zero offsets, already puts every BOF where the second pass will, and its
    // recorded offsets are exact.
    auto first = build(std::vector<std::uint32_t>(sheets.size(), 0));
    return build(first.second).first;
}

// The reader requires a stream named Workbook, as the "missing stream" case below shows.
std::vector<std::uint8_t> xls_file(const std::vector<std::uint8_t>& stream) {
    // Padded past the mini-stream cutoff so the stream also takes the regular-sector path.
    return write_cfb({{"Workbook", stream}});
}

// Body: row, column, XF index, then the type's own data, e.g. an f64 for 0x0203, an RK for 0x027E,
// a shared-string index for 0x00FD.
Rec cell(std::uint16_t type, std::uint16_t row, std::uint16_t col, std::uint16_t xf,
         const std::vector<std::uint8_t>& rest) {
    return {type, ByteWriter{}.u16(row).u16(col).u16(xf).bytes(rest).out};
}

std::string html(const std::vector<std::uint8_t>& file) {
    return testing::html_of(read_xls(file));
}

std::string error_of(const std::vector<std::uint8_t>& file) {
    return testing::error_of(read_xls(file));
}

// Every row is padded to five cells, the width of the widest row (Formulas). Text is HTML-escaped,
// Latin text comes out as UTF-8, and a 2x2 merge becomes colspan and rowspan with the covered
// cells left out. Sheets are separated by <hr />.
TEST(Xls, ConvertsSheetsWithValuesDatesFormulasAndMerges) {
    const std::string expected =
        "<h2>Sales</h2>\n<table>\n"
        "<tr><td><p>Item</p></td><td><p>Amount</p></td><td><p>Date</p></td><td><p>Paid</p></td>"
        "<td></td></tr>\n"
        "<tr><td><p>Apples &lt;red&gt; &amp; &quot;green&quot;</p></td><td><p>3</p></td>"
        "<td><p>2024-03-15</p></td><td><p>1</p></td><td></td></tr>\n"
        "<tr><td><p>Caf\xC3\xA9 cr\xC3\xA8me</p></td><td><p>0.25</p></td><td></td><td><p>0</p></td>"
        "<td></td></tr>\n"
        "<tr><td><p>Big</p></td><td><p>1234567.5</p></td><td><p>-42</p></td><td><p>2.50</p></td>"
        "<td></td></tr>\n"
        "<tr><td><p>Formulas</p></td><td><p>3.25</p></td><td><p>0</p></td><td><p>TRUE</p></td>"
        "<td><p>#DIV/0!</p></td></tr>\n"
        "<tr><td colspan=\"2\" rowspan=\"2\"><p>Merged block</p></td><td><p>Right of merge</p></td>"
        "<td></td><td></td></tr>\n"
        "<tr><td><p>99</p></td><td></td><td></td></tr>\n"
        "</table>\n<hr />\n"
        "<h2>Second Sheet</h2>\n<table>\n<tr><td><p>Only B1</p></td></tr>\n</table>";
    EXPECT_EQ(html(load("workbook.xls")), expected);
}

// The fixture has 12,001 rows. 10,000 are kept, and the 2,001 dropped rows are reported in a
// separate paragraph block after the table.
TEST(Xls, CutsWorksheetsAfterTenThousandRows) {
    auto doc = read_xls(load("rows.xls"));
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_EQ(doc->sections.size(), 1u);
    const auto& blocks = doc->sections[0].blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].rows.size(), 10000u);
    EXPECT_EQ(
        to_html(Document{{Section{"", {blocks[1]}}}}),
        "<p>[2001 of 12001 rows not shown \xE2\x80\x94 worksheet truncated at 10000 rows]</p>");
    const std::string page = to_html(*doc);
    EXPECT_NE(
        page.find("<tr><td><p>9999</p></td><td><p>Name 9999</p></td><td><p>993.5</p></td></tr>"),
        std::string::npos);
    EXPECT_EQ(page.find("Name 10000"), std::string::npos);
}

TEST(Xls, ReadsSharedStringsAcrossContinueRecords) {
    // Three strings: a rich one (runs skipped), one whose characters cross into a CONTINUE
    // record switching from 8-bit to 16-bit, and one with phonetic data (skipped).
    ByteWriter sst;
    // The total and unique string counts, both 3.
    sst.u32(3).u32(3);
    // Length 4 and option 0x08 (rich text), then one formatting run; the run's 4 bytes follow the
    // characters and must be skipped.
    sst.u16(4).u8(0x08).u16(1).latin1("Rich").u32(0x00010002);
    // Declares 6 characters but holds only 3, so the other 3 must be read from the CONTINUE
    // record.
    sst.u16(6).u8(0x00).latin1("abc");
    ByteWriter cont;
    // The CONTINUE record opens with its own option byte; 0x01 switches the rest of the string to
    // 16-bit characters: d, é, 中.
    cont.u8(0x01).utf16(u"d\u00e9\u4e2d");
    // Option 0x04 marks phonetic data; its size, 3, follows the length, and its bytes come after
    // "Phone".
    cont.u16(5).u8(0x04).u32(3).latin1("Phone").latin1("xyz");
    const auto stream = workbook_stream(
        {{0x00FC, sst.out}, {0x003C, cont.out}},
        {{"Strings",
          {cell(0x00FD, 0, 0, 0, ByteWriter{}.u32(0).out),
           cell(0x00FD, 0, 1, 0, ByteWriter{}.u32(1).out),
           cell(0x00FD, 0, 2, 0, ByteWriter{}.u32(2).out),
           cell(0x00FD, 1, 0, 0, ByteWriter{}.u32(99).out),  // no such string: empty
           cell(0x0204, 1, 1, 0, ByteWriter{}.u16(5).u8(0).latin1("Label").out)}}});
    // Row 1 gets a third, empty cell because row 0 is three wide.
    EXPECT_EQ(html(xls_file(stream)),
              "<h2>Strings</h2>\n<table>\n"
              "<tr><td><p>Rich</p></td><td><p>abcd\xC3\xA9\xE4\xB8\xAD</p></td><td><p>Phone</p></"
              "td></tr>\n"
              "<tr><td></td><td><p>Label</p></td><td></td></tr>\n</table>");
}

TEST(Xls, ShowsNumbersBooleansErrorsAndFormulaResults) {
    // A formula's result field: kind in byte 0 and value in byte 2, with 0xFFFF in the last two
    // bytes marking a non-number. As used below, 0 means a string that follows, 1 a boolean, 2 an
    // error and 3 empty text.
    auto special = [](std::uint8_t kind, std::uint8_t value) {
        return ByteWriter{}.u8(kind).u8(0).u8(value).u8(0).u16(0).u16(0xFFFF).u16(0).u32(0).out;
    };
    // With the 1904 date system, serial 1 is 1904-01-02, as the MULRK cell below shows.
    const std::vector<Rec> globals = {
        {0x0022, ByteWriter{}.u16(1).out},                                       // 1904 dates
        {0x041E, ByteWriter{}.u16(164).u16(10).u8(0).latin1("yyyy-mm-dd").out},  // custom format
        {0x00E0, ByteWriter{}.u16(0).u16(0).out},                                // XF 0: General
        {0x00E0, ByteWriter{}.u16(0).u16(164).out},                              // XF 1: the date
        {0x00E0, ByteWriter{}.u16(0).u16(10).out},                               // XF 2: 0.00%
    };
    // MULRK at row 0, column 2: its first pair is XF 0 with RK (-7<<2)|3 = -7/100 = -0.07. Its
    // second pair is XF 1 (the date) with RK integer 1 = 1904-01-02. The last column is 3.
    const auto stream = workbook_stream(
        globals,
        {{"Values",
          {cell(0x0203, 0, 0, 0, ByteWriter{}.f64(1.5).out),
           cell(0x027E, 0, 1, 0, ByteWriter{}.u32((123 << 2) | 2).out),
           cell(0x00BD, 0, 2, 0,
                ByteWriter{}.u32((-7 << 2) | 3).u16(1).u32((1 << 2) | 2).u16(3).out),
           cell(0x0205, 1, 0, 0, ByteWriter{}.u8(1).u8(0).out),
           cell(0x0205, 1, 1, 0, ByteWriter{}.u8(0x2A).u8(1).out),
           cell(0x0006, 1, 2, 0, special(1, 0)),
           cell(0x0006, 1, 3, 0, special(2, 0x07)),
           cell(0x0006, 2, 0, 0, special(0, 0)),
           {0x04BC, std::vector<std::uint8_t>(10, 0)},  // a shared formula between the two
           {0x0207, ByteWriter{}.u16(6).u8(0).latin1("result").out},
           cell(0x0006, 2, 1, 0, special(3, 0)),  // empty text
           cell(0x0006, 2, 2, 2, ByteWriter{}.f64(0.5).u16(0).u32(0).out)}}},
        0x0600);
    // The formula at (2,0) takes its text from the 0x0207 record even with the 0x04BC record in
    // between. 0.5 under XF 2 (0.00%) shows as 50.00%.
    EXPECT_EQ(html(xls_file(stream)),
              "<h2>Values</h2>\n<table>\n"
              "<tr><td><p>1.5</p></td><td><p>123</p></td><td><p>-0.07</p></td>"
              "<td><p>1904-01-02</p></td></tr>\n"
              "<tr><td><p>TRUE</p></td><td><p>#N/A</p></td><td><p>FALSE</p></td>"
              "<td><p>#DIV/0!</p></td></tr>\n"
              "<tr><td><p>result</p></td><td></td><td><p>50.00%</p></td><td></td></tr>\n"
              "</table>");
}

// Bit 1 marks a 30-bit signed integer and bit 0 a division by 100. Without bit 1, the top 30 bits
// are the high bits of a double.
TEST(Xls, RkValuesDecode) {
    // 0xFFFFFFFE has bit 1 set and bit 0 clear, and its top 30 bits, shifted right with sign, give
    // -1.
    const std::pair<std::uint32_t, double> cases[] = {
        {(5U << 2) | 2, 5.0},    {(5U << 2) | 3, 0.05}, {0x3FF00000U, 1.0},  // the high half of 1.0
        {0x3FF00000U | 1, 0.01},                                             // 1.0 / 100
        {0xFFFFFFFEU, -1.0},                                                 // integer -1
    };
    for (const auto& [rk, value] : cases) {
        EXPECT_DOUBLE_EQ(xls::rk_value(rk), value) << rk;
    }
}

TEST(Xls, AnswersTheFormatErrors) {
    EXPECT_EQ(
        error_of({}),
        "CFB error: invalid CFB header: the file is 0 bytes, shorter than the 512-byte header");
    EXPECT_EQ(error_of(write_cfb({{"Other", std::vector<std::uint8_t>(10, 0)}})),
              "missing stream: Workbook");
    // A stream named Book instead of Workbook is reported as a BIFF5-or-older file.
    EXPECT_EQ(error_of(write_cfb({{"Book", std::vector<std::uint8_t>(10, 0)}})),
              "unsupported BIFF version: a BIFF5 or older workbook (\"Book\" stream)");
    EXPECT_EQ(error_of(xls_file(workbook_stream({}, {}, 0x0500))),
              "unsupported BIFF version: 0x0500 (BIFF5)");
    EXPECT_EQ(error_of(xls_file({})), "invalid BIFF record: the Workbook stream is empty");
    // A 0x002F record in the globals ends the read with the encryption message.
    EXPECT_EQ(error_of(xls_file(workbook_stream({{0x002F, std::vector<std::uint8_t>(6, 0)}}, {}))),
              "invalid BIFF record: FILEPASS, the workbook is encrypted, which is not supported");
    auto stream = workbook_stream({}, {{"S", {}}});
    // Bytes 2 and 3 are the BOF's length field; 0x7FFF is far beyond this short stream.
    stream[2] = 0xFF;  // the BOF record's length runs past the end
    stream[3] = 0x7F;
    EXPECT_EQ(error_of(xls_file(stream)),
              "invalid BIFF record: record 0x0809 at offset 0 runs past the end of the stream (" +
                  std::to_string(stream.size()) + " bytes)");
    ByteWriter not_bof;
    // A 0x0203 record with an empty body as the very first record.
    not_bof.u16(0x0203).u16(0);
    EXPECT_EQ(error_of(xls_file(not_bof.out)),
              "invalid BIFF record: the workbook globals starts with record 0x0203, not BOF");
}

TEST(Xls, HostileSizesStayBounded) {
    // A merge over the whole sheet and a cell in the last row: the table keeps to the cut and
    // the cell budget instead of building 65,536 x 256 cells.
    ByteWriter merge;
    // One range: rows 0 to 0xFFFF and columns 0 to 0xFFFF, so each row would be 65,536 cells wide.
    merge.u16(1).u16(0).u16(0xFFFF).u16(0).u16(0xFFFF);
    const auto stream =
        workbook_stream({}, {{"Huge",
                              {cell(0x0203, 0, 0, 0, ByteWriter{}.f64(1).out),
                               cell(0x0203, 0xFFFF, 0xFF, 0, ByteWriter{}.f64(2).out),
                               {0x00E5, merge.out}}}});
    auto doc = read_xls(xls_file(stream));
    ASSERT_TRUE(doc) << doc.error();
    std::size_t cells = 0;
    for (const auto& row : doc->sections[0].blocks[0].rows) {
        cells += row.cells.size();
    }
    EXPECT_LE(cells, 2'000'000u);
    // The merge reaches column 65,536: 30 rows fit the budget, and the notice says so.
    ASSERT_EQ(doc->sections[0].blocks.size(), 2u);
    // 30 rows of 65,536 cells make 1,966,080, within the 2,000,000 budget; a 31st row would make
    // 2,031,616. The cell at row 0xFFFF makes 65,536 rows, so 65,506 are not shown.
    EXPECT_EQ(doc->sections[0].blocks[0].rows.size(), 30u);
    EXPECT_EQ(doc->sections[0].blocks[1].inlines.at(0).text,
              "[65506 of 65536 rows not shown \xE2\x80\x94 worksheet truncated at 30 rows]");
    // The declared count of shared strings is no promise: four billion declared, one present.
    ByteWriter sst;
    // Both counts are 0xFFFFFFFF, but only one string is present: length 1, 8-bit, "x".
    sst.u32(0xFFFFFFFF).u32(0xFFFFFFFF).u16(1).u8(0).latin1("x");
    auto small = read_xls(xls_file(workbook_stream(
        {{0x00FC, sst.out}}, {{"S", {cell(0x00FD, 0, 0, 0, ByteWriter{}.u32(0).out)}}})));
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(to_html(*small), "<h2>S</h2>\n<table>\n<tr><td><p>x</p></td></tr>\n</table>");
}

TEST(Xls, FormattedBlankCellsAreNotContent) {
    // Blank formatted cells (BLANK, MULBLANK) at the corners of a 65,536 x 256 sheet and a merge
    // around a blank cell, starting among the values: the table holds the four values only.
    ByteWriter merge;
    // One range from row 1 to 0xFFFF over columns 3 to 255: it starts on the value rows but covers
    // only blank columns.
    merge.u16(1).u16(1).u16(0xFFFF).u16(3).u16(0xFF);
    ByteWriter blanks;
    // MULBLANK: row 0 and first column 0, then 256 XF indices and last column 255.
    blanks.u16(0).u16(0);
    for (int i = 0; i < 256; ++i) {
        blanks.u16(0);
    }
    blanks.u16(255);
    const auto stream = workbook_stream({}, {{"Formatted",
                                              {{0x00BE, blanks.out},
                                               cell(0x0203, 1, 1, 0, ByteWriter{}.f64(1).out),
                                               cell(0x0203, 1, 2, 0, ByteWriter{}.f64(2).out),
                                               cell(0x0203, 2, 1, 0, ByteWriter{}.f64(3).out),
                                               cell(0x0203, 2, 2, 0, ByteWriter{}.f64(4).out),
                                               cell(0x0201, 0xFFFF, 0xFF, 0, {}),
                                               {0x00E5, merge.out}}}});
    // The values sit in rows 1-2 and columns 1-2, and the table holds exactly that 2x2 block. So
    // the all-blank row 0 and column 0 are dropped as well as the far corner.
    EXPECT_EQ(html(xls_file(stream)),
              "<h2>Formatted</h2>\n<table>\n<tr><td><p>1</p></td><td><p>2</p></td></tr>\n"
              "<tr><td><p>3</p></td><td><p>4</p></td></tr>\n</table>");
}

TEST(Xls, CorruptedStreamsNeverCrash) {
    const auto original = testing::streams_of(load("workbook.xls"));
    const auto& book = testing::stream(original, "Workbook");
    // Every third byte of the fixture's Workbook stream is set to 0, 0x7F and 0xFF in turn. Each
    // variant is rebuilt into a compound file with the other streams unchanged.
    for (std::size_t at = 0; at < book.size(); at += 3) {
        for (std::uint8_t v : {std::uint8_t{0}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
            auto streams = original;
            testing::stream(streams, "Workbook")[at] = v;
            testing::expect_converts_or_fails(read_xls(write_cfb(streams)));
        }
    }
}

}  // namespace
}  // namespace lyrnox::office
