// Showing a number through a parsed section: the shortest decimal digits of the value,
// rounded the way the cell shows them, laid into the integer, decimal and exponent
// placeholders with grouping and scaling, or the nearest fraction laid into the whole,
// numerator and denominator placeholders.

#include "office/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "office/cell_format.hpp"

namespace lyrnox::office {

namespace {

// A spreadsheet shows at most this many significant digits; the rest read as zeros.
constexpr int kSignificantDigits = 15;

// A positive decimal 0.d1d2...dn x 10^point, digits without leading or trailing zeros; no digits
// is zero.
struct Digits {
    // 32 places; the shortest form of a double has at most 17 digits.
    char d[32];
    int n = 0;
    int point = 0;

    // Positions outside the stored digits read as '0', so callers may index to either side of
    // them.
    char at(int index) const { return index >= 0 && index < n ? d[index] : '0'; }
};

// The shortest decimal that reads back as the same double: rounding then works on the decimal
// value the cell shows, so 2.675 rounds to 2.68 although its binary value lies below.
Digits digits_of(double magnitude) {
    Digits v;
    // Zero and NaN give no digits, which every caller reads as zero.
    if (!(magnitude > 0))
        return v;
    char text[64];
    // Without a precision to_chars gives the shortest round-trip form: 2.675 as "2.675e+00"
    // (digits 2675, point 1), 0.05 as "5e-02" (digits 5, point -1).
    auto end =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
    std::string_view s(text, static_cast<std::size_t>(end - text));
    std::size_t e = s.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            v.d[v.n++] = s[i];
    int exponent = 0;
    std::string_view exp = s.substr(e + 1);
    // from_chars for integers rejects a leading '+', so it is stripped first.
    if (!exp.empty() && exp.front() == '+')
        exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    v.point = exponent + 1;
    while (v.n > 0 && v.d[v.n - 1] == '0')
        --v.n;
    return v;
}

// Keeps the first `keep` digits, rounding half away from zero on the digit after them.
void round_digits(Digits& v, int keep) {
    if (keep >= v.n)
        return;
    // A negative keep means the value lies wholly below the last shown place, so it shows as zero;
    // 0.0006 kept to two decimals has point -3 and keep -1.
    if (keep < 0) {
        v.n = 0;
        return;
    }
    // 2675 with keep 3 sees '5' and gives 268, that is 2.68; 0.6 (digit 6, point 0) with keep 0
    // rounds up to digit 1 with point 1, that is 1.
    bool up = v.d[keep] >= '5';
    v.n = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && v.d[i] == '9')
            --i;
        // Every kept digit was 9: 0.999 kept to two digits becomes 1 with the point one place
        // further right.
        if (i < 0) {
            v.d[0] = '1';
            v.n = 1;
            ++v.point;
        } else {
            ++v.d[i];
            v.n = i + 1;
        }
    }
    while (v.n > 0 && v.d[v.n - 1] == '0')
        --v.n;
}

// 400 bytes hold the integer digits of any finite double.
std::string whole_digits(double value) {
    char text[400];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0).ptr;
    return std::string(text, end);
}

// The fraction nearest to x (>= 0) whose denominator is at most max_den, by continued fractions;
// of two equally near, the one with the smaller denominator.
void nearest_fraction(double x, double max_den, double& num, double& den) {
    // Starts from the convergents 0/1 and 1/0, so the first step takes a = floor(x).
    double p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double y = x;
    for (int step = 0; step < 64; ++step) {
        double a = std::floor(y);
        double q2 = q0 + a * q1;
        if (q2 > max_den)
            break;
        double p2 = p0 + a * p1;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        double rest = y - a;
        // Stops when the remainder vanishes or the convergent already equals x exactly.
        if (rest < 1e-12 || p1 / q1 == x)
            break;
        y = 1 / rest;
    }
    // Then tries the largest semiconvergent still within max_den and takes it only when strictly
    // nearer. For x = 1/3 and max_den 9 the loop stops at 1/3; k = 2 gives 2/7, which is farther,
    // so 1/3 stays.
    double k = std::floor((max_den - q0) / q1);
    double p = p0 + k * p1, q = q0 + k * q1;
    if (q >= 1 && std::fabs(p / q - x) < std::fabs(p1 / q1 - x)) {
        num = p, den = q;
    } else {
        num = p1, den = q1;
    }
}

// Writes one right-aligned digit placeholder: the digit at position j (counted from the right)
// of `digits`; the leftmost placeholder also takes every digit beyond the placeholders.
void put_digits(std::string& out, std::string_view digits, char placeholder, int j, bool leftmost,
                bool grouping) {
    // Digits "12345" in "#,##0" (four placeholders): the leftmost '#', j 3, writes 1, then 2 and a
    // comma after position 3; the rest write 3, 4 and 5, giving "12,345".
    const int length = static_cast<int>(digits.size());
    int from = leftmost ? std::max(j, length - 1) : j;
    for (int k = from; k >= j; --k) {
        if (k < length) {
            out.push_back(digits[static_cast<std::size_t>(length - 1 - k)]);
        } else if (placeholder == '0') {
            out.push_back('0');
        } else {
            if (placeholder == '?')
                out.push_back(' ');
            continue;
        }
        if (grouping && k > 0 && k % 3 == 0)
            out.push_back(',');
    }
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes; the width of a hidden
// literal is measured with it.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string NumberSection::format(double magnitude, bool& shown_zero) const {
    if (general_) {
        shown_zero = magnitude == 0;
        std::string out;
        for (const Item& item : items_)
            out.append(item.kind == Kind::General ? shortest_number(magnitude) : item.text);
        return out;
    }
    // Text-only sections report a shown zero, so no minus sign is added to them.
    if (!shows_number_) {
        shown_zero = true;
        std::string out;
        for (const Item& item : items_)
            out.append(item.text);
        return out;
    }
    return fraction_ ? format_fraction(magnitude, shown_zero)
                     : format_decimal(magnitude, shown_zero);
}

std::string NumberSection::format_decimal(double magnitude, bool& shown_zero) const {
    Digits v = digits_of(magnitude);
    if (v.n > 0) {
        // Percent moves the point two places right and each scaling comma three places left,
        // working on the decimal digits so no binary product enters.
        v.point += (percent_ ? 2 : 0) - 3 * scale_thousands_;
    }
    int exponent = 0;
    if (scientific_) {
        // The group is the count of integer placeholders, so "##0.0E+0" keeps exponents at
        // multiples of three.
        const int group = std::max(1, integer_places_);
        if (v.n > 0) {
            int e = v.point - 1;
            // e rounded down to a multiple of group; the second form floors negative e as well.
            int x = (e >= 0 ? e / group : -((-e + group - 1) / group)) * group;
            round_digits(v, v.point - x + decimal_places_);
            // Rounding may carry into a new leading digit. 9.999 in "0.00E+00": e 0, keep 3 yields
            // digit 1 with point 2, so x becomes 1 and the text reads "1.00E+01"; 12345 gives e 4,
            // keep 3, "1.23E+04".
            if (v.point - x > group)
                x += group;
            exponent = x;
            v.point -= x;
        }
    } else {
        // Keeps digits up to the last decimal place, then at most the significant limit.
        round_digits(v, v.point + decimal_places_);
        if (v.n > kSignificantDigits)
            round_digits(v, kSignificantDigits);
    }
    shown_zero = v.n == 0;

    std::string integer;
    // Digits left of the point, zeros past the stored ones; empty when point is 0 or below.
    for (int i = 0; i < v.point; ++i)
        integer.push_back(v.at(i));
    if (scientific_ && integer.empty())
        integer.push_back('0');
    // Decimal places up to `significant` hold digits; later ones only trailing zeros.
    const int significant = std::clamp(v.n - v.point, 0, decimal_places_);
    bool point_shown = significant > 0;
    for (const Item& item : items_)
        point_shown = point_shown || (item.kind == Kind::Decimal && item.placeholder != '#');

    std::string out;
    out.reserve(integer.size() + static_cast<std::size_t>(decimal_places_) + 16);
    int integer_index = 0, decimal_index = 0;
    for (const Item& item : items_) {
        switch (item.kind) {
            case Kind::Literal:
                out.append(item.text);
                break;
            case Kind::Integer: {
                int j = integer_places_ - 1 - integer_index;
                char placeholder = item.placeholder;
                // The ones place of a scientific mantissa always shows a digit.
                if (scientific_ && j == 0 && placeholder == '#')
                    placeholder = '0';
                put_digits(out, integer, placeholder, j, integer_index == 0, grouping_);
                ++integer_index;
                break;
            }
            case Kind::Point:
                if (point_shown)
                    out.push_back('.');
                break;
            case Kind::Decimal: {
                if (decimal_index < significant)
                    out.push_back(v.at(v.point + decimal_index));
                else if (item.placeholder == '0')
                    out.push_back('0');
                else if (item.placeholder == '?')
                    out.push_back(' ');
                ++decimal_index;
                break;
            }
            case Kind::Exponent: {
                out.push_back('E');
                // A negative exponent always gets its minus; plus shows only for "E+".
                if (exponent < 0)
                    out.push_back('-');
                else if (item.placeholder == '+')
                    out.push_back('+');
                std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
                if (static_cast<int>(digits.size()) < exponent_places_)
                    out.append(static_cast<std::size_t>(exponent_places_) - digits.size(), '0');
                out.append(digits);
                break;
            }
            default:
                break;
        }
    }
    return out;
}

std::string NumberSection::format_fraction(double magnitude, bool& shown_zero) const {
    if (percent_)
        magnitude *= 100;
    // Without integer placeholders the whole value goes into the fraction, so 1.5 in "?/?" shows
    // 3/2.
    double whole = 0, part = magnitude;
    if (integer_places_ > 0) {
        whole = std::floor(magnitude);
        part = magnitude - whole;
    }
    double num = 0, den = 1;
    if (fixed_denominator_ > 0) {
        den = static_cast<double>(fixed_denominator_);
        num = std::round(part * den);
    } else {
        const int places = std::clamp(denominator_places_, 1, 7);
        nearest_fraction(part, std::pow(10.0, places) - 1, num, den);
    }
    // Rounding can fill the fraction: 2.97 in "# ?/8" gives round(7.76) = 8, so it becomes whole 3
    // with numerator 0.
    if (integer_places_ > 0 && num >= den) {
        whole += 1;
        num = 0;
    }
    shown_zero = whole == 0 && num == 0;
    const bool hide = integer_places_ > 0 && num == 0 && numerator_blank_;

    // Empty when a fraction below one stands alone, so 0.5 in "# ?/?" gives " 1/2"; a zero value
    // still shows its "0".
    std::string integer = whole > 0 || num == 0 ? whole_digits(whole) : std::string();
    std::string numerator = whole_digits(num);
    std::string denominator = whole_digits(den);
    // The denominator stands left-aligned: '0' placeholders it leaves free pad with zeros in
    // front, '?' ones with spaces after.
    std::string denominator_text;
    if (!fixed_denominator_) {
        int free = denominator_places_ - static_cast<int>(denominator.size());
        int zeros = 0, spaces = 0, index = 0;
        for (const Item& item : items_) {
            if (item.kind != Kind::Denominator)
                continue;
            if (index++ >= free)
                break;
            zeros += item.placeholder == '0';
            spaces += item.placeholder == '?';
        }
        denominator_text.assign(static_cast<std::size_t>(zeros), '0');
        denominator_text.append(denominator);
        denominator_text.append(static_cast<std::size_t>(spaces), ' ');
    }

    std::string out;
    int integer_index = 0, numerator_index = 0, denominator_index = 0;
    for (std::size_t k = 0; k < items_.size(); ++k) {
        const Item& item = items_[k];
        // Inside the hidden range each item turns into blanks of its width when the numerator has
        // '?', and into nothing otherwise.
        if (hide && k >= hide_begin_ && k < hide_end_) {
            if (numerator_spaces_) {
                std::size_t width = item.kind == Kind::Literal ? char_count(item.text) : 1;
                out.append(width, ' ');
            }
            continue;
        }
        switch (item.kind) {
            case Kind::Literal:
                out.append(item.text);
                break;
            case Kind::Integer:
                put_digits(out, integer, item.placeholder, integer_places_ - 1 - integer_index,
                           integer_index == 0, false);
                ++integer_index;
                break;
            case Kind::Numerator:
                put_digits(out, numerator, item.placeholder,
                           numerator_places_ - 1 - numerator_index, numerator_index == 0, false);
                ++numerator_index;
                break;
            case Kind::Denominator:
                // A fixed denominator shows as written; otherwise the padded text goes out at the
                // first denominator placeholder and the others add nothing.
                if (fixed_denominator_)
                    out.append(item.text);
                else if (denominator_index++ == 0)
                    out.append(denominator_text);
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace lyrnox::office
