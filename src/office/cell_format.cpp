/*
 * Turns numeric and boolean cell values into the text a spreadsheet shows, and parses cell
 * references. A format code is split once into its ';' sections, and each section is parsed both
 * as a date/time section and as a number section. At display time the value's sign and zero-ness
 * choose the section, and the date parser is used only when that section shows a date. The module
 * also maps built-in format ids to their codes, builds the row-cut notice and gives the shortest
 * round-trip text of a double.
 */
#include "office/cell_format.hpp"

#include "base/ascii.hpp"
#include "office/date_format.hpp"
#include "office/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace lyrnox::office {

std::string sheet_cut_notice(std::size_t left_out, std::size_t total, std::size_t shown) {
    std::string out = "[";
    out.append(std::to_string(left_out));
    out.append(" of ");
    out.append(std::to_string(total));
    out.append(" rows not shown \xE2\x80\x94 worksheet truncated at ");
    out.append(std::to_string(shown));
    out.append(" rows]");
    return out;
}

std::string shortest_number(double value) {
    if (!std::isfinite(value))
        return "#NUM!";
    // The comparison is also true for -0.0, so negative zero reads "0", never "-0".
    if (value == 0)
        return "0";
    char digits[64];
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // double, e.g. 0.1 + 0.2 gives "0.30000000000000004"; 64 chars is more than any double needs.
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::string_view builtin_number_format(std::uint32_t id) {
    switch (id) {
        case 0:
            return "General";
        case 1:
            return "0";
        case 2:
            return "0.00";
        case 3:
            return "#,##0";
        case 4:
            return "#,##0.00";
        case 5:
            return "\"$\"#,##0_);(\"$\"#,##0)";
        case 6:
            return "\"$\"#,##0_);[Red](\"$\"#,##0)";
        case 7:
            return "\"$\"#,##0.00_);(\"$\"#,##0.00)";
        case 8:
            return "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)";
        case 9:
            return "0%";
        case 10:
            return "0.00%";
        case 11:
            return "0.00E+00";
        case 12:
            return "# ?/?";
        case 13:
            return "# ?\?/??";
        case 14:
            return "m/d/yyyy";
        case 15:
            return "d-mmm-yy";
        case 16:
            return "d-mmm";
        case 17:
            return "mmm-yy";
        case 18:
            return "h:mm AM/PM";
        case 19:
            return "h:mm:ss AM/PM";
        case 20:
            return "h:mm";
        case 21:
            return "h:mm:ss";
        case 22:
            return "m/d/yyyy h:mm";
        case 37:
            return "#,##0_);(#,##0)";
        case 38:
            return "#,##0_);[Red](#,##0)";
        case 39:
            return "#,##0.00_);(#,##0.00)";
        case 40:
            return "#,##0.00_);[Red](#,##0.00)";
        case 41:
            return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
        case 42:
            return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
        case 43:
            return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
        case 44:
            return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
        case 45:
            return "mm:ss";
        case 46:
            return "[h]:mm:ss";
        case 47:
            return "mm:ss.0";
        case 48:
            return "##0.0E+0";
        case 49:
            return "@";
        // Ids 23 to 36 and anything above 49 have no built-in code and give an empty view.
        default:
            return {};
    }
}

namespace {

// The sections of a format code, split at unquoted ';'.
std::vector<std::string_view> sections(std::string_view code) {
    std::vector<std::string_view> out;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        // Inside double quotes neither ';' nor a backslash is special; a quote toggles the state.
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '\\') {
            ++i;
        } else if (!quoted && c == ';') {
            out.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last section is always pushed, so the result is never empty, even for an empty code;
    // first_section relies on this for front(). Example: "0;(0);\"-\"" gives "0", "(0)" and
    // "\"-\"".
    out.push_back(code.substr(start));
    return out;
}

std::string_view first_section(std::string_view code) {
    return sections(code).front();
}

}  // namespace

bool is_date_format(std::string_view code) {
    // Only the first section decides, so a code whose date parts sit in a later section is not a
    // date format.
    return DateSection(first_section(code)).shows_date();
}

struct CellFormat::Section {
    DateSection date;      // a date or time section
    NumberSection number;  // any other

    // Both parsers are built from the same text; display picks the date one only when it reports
    // shows_date.
    explicit Section(std::string_view code) : date(code), number(code) {}
};

CellFormat::CellFormat(std::string_view code) {
    // Only the whole code is matched against "general", in any ASCII case; the empty sections_
    // then make display fall back to shortest_number.
    if (code.empty() || base::equals_ascii_ci(code, "general"))
        return;
    for (std::string_view part : sections(code))
        sections_.emplace_back(part);
}

CellFormat::CellFormat(const CellFormat&) = default;
CellFormat::CellFormat(CellFormat&&) noexcept = default;
CellFormat& CellFormat::operator=(const CellFormat&) = default;
CellFormat& CellFormat::operator=(CellFormat&&) noexcept = default;
CellFormat::~CellFormat() = default;

std::string CellFormat::display(double value, bool date1904) const {
    if (sections_.empty() || !std::isfinite(value))
        return shortest_number(value);
    // A fourth (text) section and any beyond it are never chosen for numbers.
    const std::size_t count = std::min<std::size_t>(sections_.size(), 3);
    const Section* section = &sections_[0];
    double magnitude = value;
    bool minus = false;
    // Example with "0;(0)": -5 takes section 1 with magnitude 5, giving "(5)". With the lone
    // section "0": -5 takes section 0, sets minus and gives "-5". With "0;(0);\"zero\"": 0 takes
    // section 2; with only two sections, 0 stays in section 0.
    if (value < 0 && count >= 2) {
        section = &sections_[1];
        magnitude = -value;
    } else if (value == 0 && count >= 3) {
        section = &sections_[2];
    } else if (value < 0) {
        minus = true;
        magnitude = -value;
    }
    if (section->date.shows_date()) {
        // A negative or too-large serial is not formatted as a date; it falls back to the shortest
        // number of the signed value.
        if (value >= 0 && value < 2958466.0)
            return section->date.format(value, date1904);
        return shortest_number(value);
    }
    // A lone section puts the minus sign in front, unless the number it shows reads as zero.
    bool shown_zero = false;
    std::string text = section->number.format(magnitude, shown_zero);
    // Example: -0.001 with the code "0" rounds to "0", so shown_zero suppresses the sign and the
    // text is "0", not "-0".
    if (minus && !shown_zero && section->number.shows_number())
        text.insert(text.begin(), '-');
    return text;
}

std::string display_number(double value, std::string_view code, bool date1904) {
    // Parses the code on every call; callers that format many cells with one code should keep a
    // CellFormat instead.
    return CellFormat(code).display(value, date1904);
}

// Outputs are written only on success. Letters fold to lower case and count base 26 from 1.
// Example: "AB12" gives col = 1*26 + 2 = 28 and r = 12, so column 27 and row 11.
bool parse_cell_reference(std::string_view ref, std::uint32_t& column, std::uint32_t& row) {
    std::size_t i = 0;
    std::uint64_t col = 0;
    while (i < ref.size() && i < 4) {
        char c = base::ascii_lower(ref[i]);
        // A '$' at the front is dropped from the view without advancing i, so the letter count
        // starts again from zero.
        if (c == '$' && i == 0) {
            ref.remove_prefix(1);
            continue;
        }
        if (c < 'a' || c > 'z')
            break;
        col = col * 26 + static_cast<std::uint64_t>(c - 'a' + 1);
        ++i;
    }
    // At most four letters are read, and the value must not exceed 16384, so "XFD" (24*676 + 6*26
    // + 4 = 16384) is the last column that passes.
    if (i == 0 || col > 16384)
        return false;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    std::uint64_t r = 0;
    std::size_t digits = 0;
    for (; i < ref.size(); ++i, ++digits) {
        char c = ref[i];
        // At most eight digits are taken (leading zeros count), so r cannot overflow; a letter
        // after the digits also fails here.
        if (c < '0' || c > '9' || digits >= 8)
            return false;
        r = r * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Rows are one-based in the text, from 1 to 1048576, and become zero-based below.
    if (digits == 0 || r == 0 || r > 1048576)
        return false;
    column = static_cast<std::uint32_t>(col - 1);
    row = static_cast<std::uint32_t>(r - 1);
    return true;
}

}  // namespace lyrnox::office
