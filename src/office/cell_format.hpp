#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How spreadsheet cells read: numbers, dates and times, booleans, the row cut. Shared by the
// workbook readers of every format.
namespace lyrnox::office {

// The rows of a worksheet that a preview shows; the rest is cut with `sheet_cut_notice`.
inline constexpr std::size_t kMaxSheetRows = 10000;

// "[<left out> of <total> rows not shown — worksheet truncated at <shown> rows]"
std::string sheet_cut_notice(std::size_t left_out, std::size_t total,
                             std::size_t shown = kMaxSheetRows);

// The shortest decimal text that reads back as the same double ("0.25", "3", "1E+20" is
// written "1e+20"); NaN and infinities read "#NUM!".
std::string shortest_number(double value);

// The built-in number format code for a format id (ids 0-49 of the spreadsheet formats, the
// currency and accounting ones in their US form),
// empty when the id has none.
std::string_view builtin_number_format(std::uint32_t id);

// True when the format code shows a date or a time (it holds y, m, d, h or s outside quoted
// text, escapes and [colour]/[condition] brackets; [h], [m], [s] elapsed times count).
bool is_date_format(std::string_view code);

// A cell's number format code, parsed once for the many cells that share it. The first section
// shows positive numbers (and every number when it stands alone, negatives with a minus sign),
// the second negative ones without their sign, the third zero; a fourth, for text, is not used
// for numbers. Colours and conditions in brackets are read past and do not choose a section.
class CellFormat {
  public:
    // `code` is the cell's format code (custom, or `builtin_number_format(id)` for built-in
    // ids); an empty code is General.
    explicit CellFormat(std::string_view code = {});
    CellFormat(const CellFormat&);
    CellFormat(CellFormat&&) noexcept;
    CellFormat& operator=(const CellFormat&);
    CellFormat& operator=(CellFormat&&) noexcept;
    ~CellFormat();

    // The text of a numeric cell as a spreadsheet shows it: a date/time section formats the
    // serial date (1900 or 1904 date system); General gives the shortest number; NaN and
    // infinities read "#NUM!".
    std::string display(double value, bool date1904) const;

  private:
    struct Section;
    std::vector<Section> sections_;  // empty for General
};

// `CellFormat(code).display(value, date1904)`, for a single cell.
std::string display_number(double value, std::string_view code, bool date1904);

// "TRUE" / "FALSE".
inline std::string_view display_bool(bool value) {
    return value ? "TRUE" : "FALSE";
}

// A cell reference such as "AB12" split into zero-based column and row; false when it is none.
bool parse_cell_reference(std::string_view ref, std::uint32_t& column, std::uint32_t& row);

}  // namespace lyrnox::office
