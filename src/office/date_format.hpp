#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The date and time sections of spreadsheet number formats: years, months and days as numbers
// or names, hours (with AM/PM or not), minutes, seconds and their fractions, elapsed [h] [m]
// [s]. The choice of section lives in cell_format.
namespace lyrnox::office {

// One section of a format code read as a date or a time ("yyyy-mm-dd", "h:mm AM/PM",
// "[h]:mm:ss.00"), parsed once and applied to many cells.
class DateSection {
  public:
    explicit DateSection(std::string_view section);

    // True when the section shows a date or a time: it holds y, m, d, h or s outside quoted
    // text, escapes and [colour]/[condition] brackets, or an elapsed [h], [m], [s].
    bool shows_date() const { return shows_date_; }

    // The text of a serial date (not negative) in the 1900 or the 1904 date system.
    std::string format(double serial, bool date1904) const;

  private:
    enum class Tok {
        Literal,
        Year,
        Month,
        MonthName,
        Day,
        DayName,
        Hour,
        Minute,
        Second,
        Fraction,
        AmPm,
        ElapsedHour,
        ElapsedMinute,
        ElapsedSecond
    };

    struct Token {
        Tok kind;               // Literal tokens with width 1 stand for digit or text placeholders
        std::size_t width = 0;  // letters in the token (yy/yyyy, mmm ...), digits of a fraction
        std::string text;       // literal text; the AM/PM form
    };

    static std::vector<Token> tokenize(std::string_view code);

    std::vector<Token> tokens_;  // empty unless the section shows a date or a time
    bool shows_date_ = false;
};

}  // namespace lyrnox::office
