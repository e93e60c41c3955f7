/*
 * Formats spreadsheet serial date-times with one section of a number format code. The constructor
 * tokenizes the section once, and format walks those tokens for each value. tokenize counts runs
 * of repeated letters as token widths, merges quoted, escaped and plain text into literal tokens,
 * and keeps number placeholders as width-1 literals that print nothing. A section without any date
 * or time token keeps no tokens, so format returns an empty string for it.
 */
#include "office/date_format.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "base/ascii.hpp"
#include "office/number_format.hpp"

namespace lyrnox::office {

namespace {

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civil_from_days(std::int64_t z) {
    // Shifting the count makes years start in March, so the leap day ends a year; an era is 400
    // years of 146097 days, and the negative branch makes the division round down. For z = 0: era
    // 4, doe 135080, yoe 369, y 1969, doy 306, mp 10, d 1.
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so mp 10 and 11 are January and February of the next calendar
    // year; the return adds that year back: 1969 becomes 1970 for z = 0.
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{y + (m <= 2), m, d};
}

void append_padded(std::string& out, std::int64_t value, std::size_t width) {
    // Pads with zeros up to width and never cuts: 12345 at width 2 stays "12345".
    std::string digits = std::to_string(value);
    if (digits.size() < width)
        out.append(width - digits.size(), '0');
    out.append(digits);
}

constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};

}  // namespace

DateSection::DateSection(std::string_view section) : tokens_(tokenize(section)) {
    // One token that is not a literal, fraction or AM/PM marker sets shows_date_; "0.00" yields
    // only literals, so its tokens are cleared.
    for (const Token& t : tokens_)
        shows_date_ = shows_date_ ||
                      (t.kind != Tok::Literal && t.kind != Tok::Fraction && t.kind != Tok::AmPm);
    if (!shows_date_)
        tokens_.clear();
}

std::vector<DateSection::Token> DateSection::tokenize(std::string_view code) {
    std::vector<Token> tokens;
    auto literal = [&](std::string_view text) {
        // Text joins the previous literal only when that one has width 0, so width-1 placeholders
        // stay separate and never print.
        if (!tokens.empty() && tokens.back().kind == Tok::Literal && tokens.back().width == 0)
            tokens.back().text.append(text);
        else
            tokens.push_back(Token{Tok::Literal, 0, std::string(text)});
    };
    std::size_t i = 0;
    while (i < code.size()) {
        char c = code[i];
        char l = base::ascii_lower(c);
        if (c == '"') {
            std::size_t end = code.find('"', i + 1);
            // An unclosed quote runs to the end; i then passes the size and the loop stops.
            if (end == std::string_view::npos)
                end = code.size();
            literal(code.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\\') {
            // A trailing backslash escapes nothing and is dropped.
            if (i + 1 < code.size())
                literal(code.substr(i + 1, 1));
            i += 2;
        } else if (c == '_' || c == '*') {
            if (c == '_')
                literal(" ");
            // Both consume the following character, whose byte length comes from char_length; only
            // '_' leaves a space behind.
            i += 1 + (i + 1 < code.size() ? char_length(code, i + 1) : 0);
        } else if (c == '[') {
            std::size_t end = code.find(']', i);
            if (end == std::string_view::npos)
                end = code.size();
            std::string_view inner = code.substr(i + 1, end - i - 1);
            // Text that bracket_text returns becomes a literal; otherwise only a run of one letter
            // gives an elapsed token, e.g. "[hh]" is ElapsedHour of width 2, and any other
            // bracket, such as "[h:mm]", adds nothing.
            if (std::string_view shown = bracket_text(inner); !shown.empty()) {
                literal(shown);
            } else if (!inner.empty()) {
                char k = base::ascii_lower(inner[0]);
                bool same = true;
                for (char x : inner)
                    same = same && base::ascii_lower(x) == k;
                if (same && k == 'h')
                    tokens.push_back(Token{Tok::ElapsedHour, inner.size(), {}});
                else if (same && k == 'm')
                    tokens.push_back(Token{Tok::ElapsedMinute, inner.size(), {}});
                else if (same && k == 's')
                    tokens.push_back(Token{Tok::ElapsedSecond, inner.size(), {}});
            }
            i = end + 1;
        } else if (base::equals_ascii_ci(code.substr(i, 5), "am/pm")) {
            tokens.push_back(Token{Tok::AmPm, 5, {}});
            i += 5;
        } else if (base::equals_ascii_ci(code.substr(i, 3), "a/p")) {
            tokens.push_back(Token{Tok::AmPm, 3, {}});
            i += 3;
        } else if (base::equals_ascii_ci(code.substr(i, 7), "general")) {
            // General adds no text in a date section; it stays a width-1 placeholder.
            tokens.push_back(Token{Tok::Literal, 1, {}});
            i += 7;
        } else if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
            std::size_t n = 0;
            // Runs count case-insensitively: "MMM" gives MonthName of width 3, "dd" gives Day of
            // width 2, "yyyy" gives Year of width 4.
            while (i + n < code.size() && base::ascii_lower(code[i + n]) == l)
                ++n;
            Tok kind = Tok::Year;
            if (l == 'm')
                kind = n >= 3 ? Tok::MonthName : Tok::Month;
            else if (l == 'd')
                kind = n >= 3 ? Tok::DayName : Tok::Day;
            else if (l == 'h')
                kind = Tok::Hour;
            else if (l == 's')
                kind = Tok::Second;
            tokens.push_back(Token{kind, n, {}});
            i += n;
        } else if (c == '.' && i + 1 < code.size() && code[i + 1] == '0' && !tokens.empty() &&
                   (tokens.back().kind == Tok::Second ||
                    tokens.back().kind == Tok::ElapsedSecond)) {
            std::size_t n = 0;
            while (i + 1 + n < code.size() && code[i + 1 + n] == '0')
                ++n;
            tokens.push_back(Token{Tok::Fraction, std::min<std::size_t>(n, 3), {}});
            i += 1 + n;
        } else if (c == '@' || c == '#' || c == '0' || c == '?' ||
                   (l == 'e' && i + 1 < code.size() &&
                    (code[i + 1] == '+' || code[i + 1] == '-'))) {
            // Only the e is consumed here, so the sign after it is read next as literal text.
            tokens.push_back(Token{Tok::Literal, 1, {}});
            ++i;
        } else {
            literal(code.substr(i, 1));
            ++i;
        }
    }
    // m and mm right after an hour or right before a second are minutes.
    int last_date = -1;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        Tok kind = tokens[k].kind;
        if (kind == Tok::Literal || kind == Tok::Fraction || kind == Tok::AmPm)
            continue;
        // last_date skips literals, so "h:mm" links the month token to the hour across the colon.
        if (kind == Tok::Month && last_date >= 0 &&
            (tokens[static_cast<std::size_t>(last_date)].kind == Tok::Hour ||
             tokens[static_cast<std::size_t>(last_date)].kind == Tok::ElapsedHour))
            tokens[k].kind = Tok::Minute;
        // The token's original kind is tested, so in "mm:ss" the month before the seconds becomes
        // a minute.
        if ((kind == Tok::Second || kind == Tok::ElapsedSecond) && last_date >= 0 &&
            tokens[static_cast<std::size_t>(last_date)].kind == Tok::Month)
            tokens[static_cast<std::size_t>(last_date)].kind = Tok::Minute;
        last_date = static_cast<int>(k);
    }
    return tokens;
}

// Serial 1 is 1900-01-01; serial 60 is the 1900-02-29 that spreadsheets keep for
// compatibility; the 1904 system counts from 1904-01-01.
std::string DateSection::format(double value, bool date1904) const {
    const std::vector<Token>& tokens = tokens_;
    std::size_t fraction_digits = 0;
    bool ampm = false;
    for (const Token& t : tokens) {
        // All fraction tokens share the widest fraction's digits; scale is ten to that count.
        if (t.kind == Tok::Fraction)
            fraction_digits = std::max(fraction_digits, t.width);
        if (t.kind == Tok::AmPm)
            ampm = true;
    }
    std::int64_t scale = 1;
    for (std::size_t i = 0; i < fraction_digits; ++i)
        scale *= 10;
    const std::int64_t units_per_day = 86400 * scale;
    auto units =
        static_cast<std::int64_t>(std::llround(value * static_cast<double>(units_per_day)));
    std::int64_t serial = units / units_per_day;
    std::int64_t in_day = units % units_per_day;
    std::int64_t fraction = in_day % scale;
    std::int64_t seconds = in_day / scale;

    Civil date{};
    std::int64_t weekday = 0;
    if (date1904) {
        std::int64_t days = serial - 24107;  // 1904-01-01 is 24107 days before 1970-01-01
        date = civil_from_days(days);
        // days 0 gives (0 + 11) % 7 = 4, kDays[4], Thursday; adding 11 lifts the negative
        // remainders of earlier dates to a valid index.
        weekday = ((days % 7) + 11) % 7;
    } else if (serial == 60) {
        // Serial 60 matches no real day, so its date and weekday (3, Wednesday) are fixed here.
        date = Civil{1900, 2, 29};
        weekday = 3;
    } else {
        // Serials below 60 shift by one day less, so 59 and 61 land on consecutive real days with
        // the kept 60 between them; serial 25569 gives days 0, 1970-01-01.
        std::int64_t days = serial < 60 ? serial - 25568 : serial - 25569;
        date = civil_from_days(days);
        weekday = ((days % 7) + 11) % 7;
    }

    // hour is the hour of the day, 0 to 23; elapsed tokens add the whole days back.
    std::int64_t hour = seconds / 3600;
    std::int64_t minute = seconds / 60 % 60;
    std::int64_t second = seconds % 60;
    std::string out;
    for (const Token& t : tokens) {
        switch (t.kind) {
            case Tok::Literal:
                if (t.width == 0)
                    out.append(t.text);
                break;
            case Tok::Year:
                // Two or fewer y give the last two digits, so 2024 prints "24"; longer runs print
                // four.
                if (t.width <= 2)
                    append_padded(out, date.year % 100, 2);
                else
                    append_padded(out, date.year, 4);
                break;
            case Tok::Month:
                append_padded(out, date.month, t.width);
                break;
            case Tok::MonthName: {
                std::string_view name = kMonths[date.month - 1];
                // Three letters give "Jan", five give "J", and four or six and more give the full
                // name.
                out.append(t.width == 3   ? name.substr(0, 3)
                           : t.width == 5 ? name.substr(0, 1)
                                          : name);
                break;
            }
            case Tok::Day:
                append_padded(out, date.day, t.width);
                break;
            case Tok::DayName: {
                std::string_view name = kDays[static_cast<std::size_t>(weekday)];
                out.append(t.width == 3 ? name.substr(0, 3) : name);
                break;
            }
            case Tok::Hour: {
                std::int64_t h = hour;
                // With an AM/PM marker anywhere in the section, hour 0 prints as 12 and 13 as 1;
                // widths beyond 2 still pad to 2.
                if (ampm) {
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                append_padded(out, h, std::min<std::size_t>(t.width, 2));
                break;
            }
            case Tok::Minute:
                append_padded(out, minute, std::min<std::size_t>(t.width, 2));
                break;
            case Tok::Second:
                append_padded(out, second, std::min<std::size_t>(t.width, 2));
                break;
            case Tok::Fraction: {
                out.push_back('.');
                std::string digits;
                // Pads to the widest fraction, then keeps the first width digits: fraction 5 with
                // two digits prints ".05", and a one-digit token beside it prints ".0".
                append_padded(digits, fraction, fraction_digits);
                out.append(digits.substr(0, t.width));
                break;
            }
            case Tok::AmPm: {
                // The marker follows the 24-hour value, so noon and later are PM whichever hour
                // format is shown.
                bool pm = hour >= 12;
                if (t.width == 5)
                    out.append(pm ? "PM" : "AM");
                else
                    out.append(pm ? "P" : "A");
                break;
            }
            case Tok::ElapsedHour:
                // Elapsed counts include whole days and are not capped: 1.5 gives serial 1 and
                // hour 12, so "[h]" prints 36.
                append_padded(out, serial * 24 + hour, t.width);
                break;
            case Tok::ElapsedMinute:
                append_padded(out, (serial * 24 + hour) * 60 + minute, t.width);
                break;
            case Tok::ElapsedSecond:
                append_padded(out, ((serial * 24 + hour) * 60 + minute) * 60 + second, t.width);
                break;
        }
    }
    return out;
}

}  // namespace lyrnox::office
