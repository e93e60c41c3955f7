/*
 * Pins the text that cell values get through the number-format helpers. It covers shortest
 * round-trip decimals, date and time formats in both the 1900 and 1904 date systems, conditional
 * and percent formats, A1-style cell references, and the notice for a cut worksheet.
 */
#include <gtest/gtest.h>

#include "office/cell_format.hpp"

namespace lyrnox::office {
namespace {

TEST(CellFormat, ShortestNumbers) {
    EXPECT_EQ(shortest_number(0.25), "0.25");
    // 0.1 + 0.2 is not exactly 0.3 as a double, so the shortest text that reads back to the same
    // value needs 17 digits.
    EXPECT_EQ(shortest_number(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(shortest_number(3), "3");
    EXPECT_EQ(shortest_number(-1234.5), "-1234.5");
    // Negative zero prints without its sign.
    EXPECT_EQ(shortest_number(-0.0), "0");
    EXPECT_EQ(shortest_number(1e20), "1e+20");
}

TEST(CellFormat, DatesAndTimesFromFormats) {
    struct Case {
        double value;
        std::string_view code;
        bool date1904;
        std::string_view expected;
    };
    // Serials 60 and 61 give 1900-02-29 and 1900-03-01, so the 1900 system keeps a day the
    // calendar lacks. In the 1904 system serial 0 is 1904-01-01, and 2024-02-29 is 43889 rather
    // than 45351, which is 1462 less. A negative serial under a date format falls back to plain
    // number text.
    const Case cases[] = {
        {45351, builtin_number_format(14), false, "2/29/2024"},
        {45351, builtin_number_format(15), false, "29-Feb-24"},
        {45351, builtin_number_format(16), false, "29-Feb"},
        {45351, builtin_number_format(17), false, "Feb-24"},
        {0.5729166666666666, builtin_number_format(18), false, "1:45 PM"},
        {0.57326388888, builtin_number_format(19), false, "1:45:30 PM"},
        {0.0, builtin_number_format(20), false, "0:00"},
        {0.99999, builtin_number_format(21), false, "23:59:59"},
        {36525.999305555555, builtin_number_format(22), false, "12/31/1999 23:59"},
        {1.5, builtin_number_format(46), false, "36:00:00"},
        {60, "yyyy-mm-dd", false, "1900-02-29"},
        {61, "yyyy-mm-dd", false, "1900-03-01"},
        {1, "yyyy-mm-dd", false, "1900-01-01"},
        {0, "yyyy-mm-dd", true, "1904-01-01"},
        {43889, "yyyy-mm-dd", true, "2024-02-29"},
        {45351.75, "dddd d mmmm yyyy \"at\" h AM/PM", false, "Thursday 29 February 2024 at 6 PM"},
        {45351, "[$-409]mmm\\ d, yyyy;@", false, "Feb 29, 2024"},
        {0.0000115740740740, "mm:ss.00", false, "00:01.00"},
        {1, "\"TRUE\";\"TRUE\";\"FALSE\"", false, "TRUE"},
        {0, "\"TRUE\";\"TRUE\";\"FALSE\"", false, "FALSE"},
        {0.25, "0.00%", false, "25.00%"},
        {0.25, "General", false, "0.25"},
        {-5, "yyyy-mm-dd", false, "-5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display_number(c.value, c.code, c.date1904), c.expected) << c.code;
    EXPECT_TRUE(is_date_format("h:mm"));
    EXPECT_FALSE(is_date_format("#,##0.00"));
    EXPECT_FALSE(is_date_format("General"));
    // A quoted literal that holds date letters does not make the format a date format.
    EXPECT_FALSE(is_date_format("\"days\" 0"));
}

// Columns are letters counted in base 26 with no zero digit, rows are 1-based, and both come back
// zero-based. For example, AB is 1*26+2 = 28, so column 27. XFD1048576 is the largest cell
// accepted, and one more in either direction fails.
TEST(CellFormat, CellReferences) {
    std::uint32_t c = 0, r = 0;
    ASSERT_TRUE(parse_cell_reference("A1", c, r));
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(r, 0u);
    ASSERT_TRUE(parse_cell_reference("AB12", c, r));
    EXPECT_EQ(c, 27u);
    EXPECT_EQ(r, 11u);
    ASSERT_TRUE(parse_cell_reference("XFD1048576", c, r));
    EXPECT_EQ(c, 16383u);
    EXPECT_EQ(r, 1048575u);
    for (std::string_view bad : {"", "A", "1", "A0", "XFE1", "A1048577", "A1B", "ÄA1"})
        EXPECT_FALSE(parse_cell_reference(bad, c, r)) << bad;
}

// 2000 hidden out of 12000 leaves 10000 shown, and the notice reports that as the cut point.
TEST(CellFormat, RowCutNotice) {
    EXPECT_EQ(sheet_cut_notice(2000, 12000),
              "[2000 of 12000 rows not shown \xE2\x80\x94 worksheet truncated at 10000 rows]");
}

}  // namespace
}  // namespace lyrnox::office
