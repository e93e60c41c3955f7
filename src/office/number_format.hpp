#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The numeric sections of spreadsheet number formats: digit placeholders, decimals, grouping,
// percent and thousands scaling, scientific and fraction forms, literal text. Dates and the
// choice of section live in cell_format.
namespace lyrnox::office {

// The text a bracket of a format code shows, given what stands between "[" and "]": a currency
// "[$€-407]" shows its symbol ("€"), "[$-409]" nothing; colours, conditions and elapsed-time
// brackets show nothing here.
std::string_view bracket_text(std::string_view inner);

// The byte length of the character that starts at `at` (a UTF-8 lead byte and its
// continuation bytes), at least 1 and never past the end.
std::size_t char_length(std::string_view text, std::size_t at);

// One section of a format code that shows a number ("#,##0.00", "0.0%", "0.00E+00", "# ?/?",
// "\"$\"General", "\"n/a\""), parsed once and applied to many cells.
class NumberSection {
  public:
    explicit NumberSection(std::string_view section);

    // The section's text for a magnitude (not negative, finite). `shown_zero` tells whether the
    // number reads as zero once rounded, so that a caller adding a minus sign leaves it out.
    std::string format(double magnitude, bool& shown_zero) const;

    // True when the section shows the number at all (digit placeholders or General), false for
    // sections of literal text only.
    bool shows_number() const { return shows_number_; }

  private:
    enum class Kind : unsigned char {
        Literal,
        Integer,
        Decimal,
        Point,
        Exponent,
        Numerator,
        Denominator,
        General
    };
    struct Item {
        Kind kind;
        char placeholder = 0;  // '0', '#' or '?' for digit items; '+' or '-' for the exponent
        std::string text;      // literal text
    };

    void add_literal(std::string_view text);
    std::string format_decimal(double magnitude, bool& shown_zero) const;
    std::string format_fraction(double magnitude, bool& shown_zero) const;

    std::vector<Item> items_;
    bool shows_number_ = false;
    bool general_ = false;
    bool grouping_ = false;
    bool percent_ = false;
    bool scientific_ = false;
    bool fraction_ = false;
    int scale_thousands_ = 0;          // commas after the last digit placeholder
    int integer_places_ = 0;           // digit placeholders before the point (or the numerator)
    int decimal_places_ = 0;           // digit placeholders after the point
    int exponent_places_ = 0;          // '0' placeholders of the exponent
    int numerator_places_ = 0;         // digit placeholders of a fraction's numerator
    int denominator_places_ = 0;       // digit placeholders of a fraction's denominator
    long long fixed_denominator_ = 0;  // "# ?/8": the denominator as written
    bool numerator_blank_ = true;      // no '0' in the numerator: a whole number hides it
    bool numerator_spaces_ = false;    // '?' in the numerator: the hidden part keeps its width
    std::size_t hide_begin_ = 0;       // items_ that a whole number hides: [begin, end)
    std::size_t hide_end_ = 0;
};

}  // namespace lyrnox::office
