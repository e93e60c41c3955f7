#include <gtest/gtest.h>

#include <limits>
#include <span>

#include "office/cell_format.hpp"

// The expected texts are what a desktop spreadsheet shows for the same cells in an en-US locale
// (exported "as shown"), so spaces from "_x" and '?' placeholders are part of them.
namespace lyrnox::office {
namespace {

struct Case {
    std::string_view code;
    double value;
    std::string_view expected;
};

void expect_all(std::span<const Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(display_number(c.value, c.code, false), c.expected)
            << "code " << c.code << " with " << c.value;
}

TEST(NumberFormat, DigitsDecimalsAndRounding) {
    const Case cases[] = {
        // Half away from zero, on the decimal value the cell holds (2.675 and 0.285 lie just
        // below in binary).
        {"0", 1.5, "2"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.00", 2.675, "2.68"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 0.285, "0.29"},
        {"0.00", 0.135, "0.14"},
        {"0.0", 0.45, "0.5"},
        {"0.000", 0.0005, "0.001"},
        {"0.00", 1234567.8949999998, "1234567.89"},
        {"0.00", 9.995, "10.00"},
        {"#,##0", 999.5, "1,000"},
        {"0.00", 1.0000000000000002, "1.00"},
        // Placeholders: '0' pads with zeros, '#' shows nothing, '?' a space; the point goes
        // when no decimal place shows anything.
        {"00000", 123, "00123"},
        {"#.##", 5, "5"},
        {"#.##", 0.5, ".5"},
        {"#.##", 0, ""},
        {"#", 0.4, ""},
        {".0", 0.5, ".5"},
        {"0.", 5, "5"},
        {"0.##", 1, "1"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1, "1.0"},
        {"0.?", 1, "1. "},
        {"0.0?", 1, "1.0 "},
        {"?.??", 1.5, "1.5 "},
        {"#?", 0, " "},
        {"0.000000000000000000", 0.1, "0.100000000000000000"},
        // At most 15 significant digits show; the rest read as zeros.
        {"0", 123456789012345678.0, "123456789012346000"},
        {"0.00", 1e+20, "100000000000000000000.00"},
        {"0.0", 1e-300, "0.0"},
    };
    expect_all(cases);
    EXPECT_EQ(display_number(1.7976931348623157e+308, "0", false),
              "179769313486232" + std::string(294, '0'));
}

TEST(NumberFormat, GroupingScalingPercentCurrencyAndLiterals) {
    const Case cases[] = {
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", -1234567, "-1,234,567"},
        {"#,##0", 0, "0"},
        {"#,###", 0, ""},
        {"#,##0.###", 1234.5, "1,234.5"},
        {"#,##0.##", 1000, "1,000"},
        {"0,000", 5, "0,005"},
        {"0,0", 1234, "1,234"},
        {"#,#", 1234567, "1,234,567"},
        {"#,##0.00", 1e15, "1,000,000,000,000,000.00"},
        // Commas after the last placeholder divide by a thousand each.
        {"#,##0,", 1234567, "1,235"},
        {"0.0,,\"M\"", 1234567, "1.2M"},
        {"0.0,", 999, "1.0"},
        {"0.000,", 1, "0.001"},
        {"0.0%", 0.16943, "16.9%"},
        {"0%", -0.005, "-1%"},
        {"#%", 0, "%"},
        {"0%%", 0.5, "50%%"},
        {"0.00\"%\"", 0.5, "0.50%"},
        {"0.00\\%", 0.5, "0.50%"},
        // Literal text, escapes, "_x" spaces and "*x" fills (a preview has no column to fill).
        {"0\" units\"", 3, "3 units"},
        {"\"Total: \"0", 3, "Total: 3"},
        {"\\$#", 7, "$7"},
        {"000-00-0000", 123456789, "123-45-6789"},
        {"000-0000", 12, "000-0012"},
        {"###-####", 12, "-12"},
        {"+0", 5, "+5"},
        {"-0", 5, "-5"},
        {"0_)", 5, "5 "},
        {"0*-", 5, "5"},
        {"*x0", 5, "5"},
        {"\"$\"General", 1.25, "$1.25"},
        {"@", 5, "5"},
        // Currency brackets show their symbol; a locale alone shows nothing.
        {"[$$-409]#,##0.00", 12.3, "$12.30"},
        {"[$\xE2\x82\xAC-407] #,##0.00", 5, "\xE2\x82\xAC 5.00"},
        {"#,##0.00 [$EUR]", 5, "5.00 EUR"},
        {"[$-409]#,##0", 1234, "1,234"},
        {"#,##0.00\\ \"\xE2\x82\xAC\"", 1234.5, "1,234.50 \xE2\x82\xAC"},
        {"[$\xC2\xA3-809]#,##0.00;-[$\xC2\xA3-809]#,##0.00", -3.5,
         "-\xC2\xA3"
         "3.50"},
    };
    expect_all(cases);
}

TEST(NumberFormat, SectionsAndSigns) {
    const Case cases[] = {
        // A lone section puts the minus first, and leaves it out when the shown number is zero.
        {"(0)", -5, "-(5)"},
        {"0", -0.4, "0"},
        {"0.00", -0.004, "0.00"},
        {"0.0%", -0.0004, "0.0%"},
        {"\"x\"", -1, "x"},
        // The second section shows negatives without their sign, even those that round to zero;
        // the third shows zero itself.
        {"0;(0)", -3, "(3)"},
        {"0;-0", -0.4, "-0"},
        {"#,##0.00;(#,##0.00)", -0.001, "(0.00)"},
        {"0.00;-0.00;\"z\"", -0.001, "-0.00"},
        {"0.00;-0.00;\"z\"", 0.001, "0.00"},
        {"0;-0;\"zero\"", 0, "zero"},
        {"0;;", -3, ""},
        {";-0", 5, ""},
        {"\"pos\";\"neg\"", -1, "neg"},
        {"General;\"neg \"General", -2.5, "neg 2.5"},
        {"0.00_);(0.00)", -0.5, "(0.50)"},
        // Colours and conditions are read past.
        {"0;[Red]-0", -2, "-2"},
        {"[Color10]0", 3, "3"},
        {"[>=100][Red]0;[<0]0;0", -5, "5"},
        {"[Red][>100]0.0;[Blue]0.00", 5, "5.0"},
    };
    expect_all(cases);
}

TEST(NumberFormat, Scientific) {
    const Case cases[] = {
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", -12345, "-1.23E+04"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E-00", 0.000123, "1.23E-04"},
        {"0.00E-00", 12345, "1.23E04"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", 9.996, "1.00E+01"},
        {"0.00E+00", 1e+100, "1.00E+100"},
        {"0.00E+00", 1.5e-300, "1.50E-300"},
        {"0.0E+000", 1e+100, "1.0E+100"},
        {"0.0E+0", 0.5, "5.0E-1"},
        {"0E+0", 12345, "1E+4"},
        {"#E+0", 0, "0E+0"},
        // The exponent is a multiple of the integer places.
        {"##0.0E+0", 12345, "12.3E+3"},
        {"##0.0E+0", 0.001234, "1.2E-3"},
        {"###.0E+0", 0.5, "500.0E-3"},
        {"###.0E+0", 1234567, "1.2E+6"},
        {"##0.00E+00", 0.0123, "12.30E-03"},
        {"#0.0E+0", 12345, "1.2E+4"},
        {"00.00E+00", 12345, "01.23E+04"},
    };
    expect_all(cases);
}

TEST(NumberFormat, Fractions) {
    const Case cases[] = {
        {"# ?/?", 1.5, "1 1/2"},
        {"# ?/?", 0.5, " 1/2"},
        {"# ?/?", -0.5, "- 1/2"},
        {"0 ?/?", 0.25, "0 1/4"},
        {"# ?\?/??", 3.14159, "3 14/99"},
        {"# ?\?/??", -2.25, "-2  1/4 "},
        {"# ??\?/???", 3.14159265, "3  16/113"},
        // A whole number hides the fraction ('?' keeps its width); zero shows "0".
        {"# ?/?", 1, "1    "},
        {"# ?/?", 0.99, "1    "},
        {"# ?/?", 2.96, "3    "},
        {"# ?/?", 1.05, "1    "},
        {"# ?/?", 0, "0    "},
        {"0 ?/?", 0, "0    "},
        {"# ?\?/??", 3, "3      "},
        {"# ?\?/??", 0.001, "0      "},
        {"# #/#", 1, "1"},
        {"# 0/0", 1, "1 0/1"},
        // Without a whole part the fraction is improper.
        {"?/?", 1.5, "3/2"},
        {"?/?", -1.5, "-3/2"},
        {"?/?", 0.99, "1/1"},
        {"?/?", 0, "0/1"},
        {"?/?", 0.05, "0/1"},
        {"?/??", 2.5, "5/2 "},
        {"00/00", 0.25, "01/04"},
        // A written denominator is kept.
        {"# ?/8", 0.3, " 2/8"},
        {"# ?/100", 0.257, " 26/100"},
    };
    expect_all(cases);
}

TEST(NumberFormat, BuiltinAndAccountingFormats) {
    const std::string_view euro =
        "_-* #,##0.00 [$\xE2\x82\xAC-407]_-;-* #,##0.00 [$\xE2\x82\xAC-407]_-;"
        "_-* \"-\"?? [$\xE2\x82\xAC-407]_-;_-@_-";
    const Case cases[] = {
        {builtin_number_format(1), 2.5, "3"},
        {builtin_number_format(3), 12345.6, "12,346"},
        {builtin_number_format(10), 0.123456, "12.35%"},
        {builtin_number_format(11), 1234, "1.23E+03"},
        {builtin_number_format(12), 0.75, " 3/4"},
        {builtin_number_format(13), 0.3, "  3/10"},
        {builtin_number_format(48), 12345, "12.3E+3"},
        {builtin_number_format(5), -1234.5, "($1,235)"},
        {builtin_number_format(6), 1234.5, "$1,235 "},
        {builtin_number_format(7), -1234.5, "($1,234.50)"},
        {builtin_number_format(8), 1234.5, "$1,234.50 "},
        {builtin_number_format(37), -1234.5, "(1,235)"},
        {builtin_number_format(39), 1234.5, "1,234.50 "},
        {builtin_number_format(41), -1234.5, " (1,235)"},
        {builtin_number_format(42), 0, " $- "},
        {builtin_number_format(43), 1234.5, " 1,234.50 "},
        {builtin_number_format(44), -1234.5, " $(1,234.50)"},
        {builtin_number_format(44), 0, " $-   "},
        {euro, 1234.5, " 1,234.50 \xE2\x82\xAC "},
        {euro, -1234.5, "-1,234.50 \xE2\x82\xAC "},
        {euro, 0, " -   \xE2\x82\xAC "},
        {"\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)", 12.3, "$12.30 "},
        {"\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)", -12.3, "($12.30)"},
    };
    expect_all(cases);
    // A compiled format gives the same text for every cell that shares it.
    const CellFormat percent("0.0%");
    EXPECT_EQ(percent.display(0.5, false), "50.0%");
    EXPECT_EQ(percent.display(-0.25, false), "-25.0%");
    EXPECT_EQ(CellFormat().display(0.1, false), "0.1");
    EXPECT_EQ(CellFormat("0.00").display(std::numeric_limits<double>::infinity(), false), "#NUM!");
}

}  // namespace
}  // namespace lyrnox::office
