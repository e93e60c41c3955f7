#include "office/cell_format.hpp"

#include "office/number_format.hpp"

#include <array>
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
    if (value == 0)
        return "0";
    char digits[64];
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
        default:
            return {};
    }
}

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ci(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != lower(word[i]))
            return false;
    return true;
}

// The sections of a format code, split at unquoted ';'.
std::vector<std::string_view> sections(std::string_view code) {
    std::vector<std::string_view> out;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '\\') {
            ++i;
        } else if (!quoted && c == ';') {
            out.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(code.substr(start));
    return out;
}

std::string_view first_section(std::string_view code) {
    return sections(code).front();
}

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

std::vector<Token> tokenize(std::string_view code) {
    std::vector<Token> tokens;
    auto literal = [&](std::string_view text) {
        if (!tokens.empty() && tokens.back().kind == Tok::Literal && tokens.back().width == 0)
            tokens.back().text.append(text);
        else
            tokens.push_back(Token{Tok::Literal, 0, std::string(text)});
    };
    std::size_t i = 0;
    while (i < code.size()) {
        char c = code[i];
        char l = lower(c);
        if (c == '"') {
            std::size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos)
                end = code.size();
            literal(code.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\\') {
            if (i + 1 < code.size())
                literal(code.substr(i + 1, 1));
            i += 2;
        } else if (c == '_' || c == '*') {
            if (c == '_')
                literal(" ");
            i += 1 + (i + 1 < code.size() ? char_length(code, i + 1) : 0);
        } else if (c == '[') {
            std::size_t end = code.find(']', i);
            if (end == std::string_view::npos)
                end = code.size();
            std::string_view inner = code.substr(i + 1, end - i - 1);
            if (std::string_view shown = bracket_text(inner); !shown.empty()) {
                literal(shown);
            } else if (!inner.empty()) {
                char k = lower(inner[0]);
                bool same = true;
                for (char x : inner)
                    same = same && lower(x) == k;
                if (same && k == 'h')
                    tokens.push_back(Token{Tok::ElapsedHour, inner.size(), {}});
                else if (same && k == 'm')
                    tokens.push_back(Token{Tok::ElapsedMinute, inner.size(), {}});
                else if (same && k == 's')
                    tokens.push_back(Token{Tok::ElapsedSecond, inner.size(), {}});
            }
            i = end + 1;
        } else if (starts_with_ci(code, i, "am/pm")) {
            tokens.push_back(Token{Tok::AmPm, 5, {}});
            i += 5;
        } else if (starts_with_ci(code, i, "a/p")) {
            tokens.push_back(Token{Tok::AmPm, 3, {}});
            i += 3;
        } else if (starts_with_ci(code, i, "general")) {
            tokens.push_back(Token{Tok::Literal, 1, {}});
            i += 7;
        } else if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
            std::size_t n = 0;
            while (i + n < code.size() && lower(code[i + n]) == l)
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
        if (kind == Tok::Month && last_date >= 0 &&
            (tokens[static_cast<std::size_t>(last_date)].kind == Tok::Hour ||
             tokens[static_cast<std::size_t>(last_date)].kind == Tok::ElapsedHour))
            tokens[k].kind = Tok::Minute;
        if ((kind == Tok::Second || kind == Tok::ElapsedSecond) && last_date >= 0 &&
            tokens[static_cast<std::size_t>(last_date)].kind == Tok::Month)
            tokens[static_cast<std::size_t>(last_date)].kind = Tok::Minute;
        last_date = static_cast<int>(k);
    }
    return tokens;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civil_from_days(std::int64_t z) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{y + (m <= 2), m, d};
}

void append_padded(std::string& out, std::int64_t value, std::size_t width) {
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

// Serial 1 is 1900-01-01; serial 60 is the 1900-02-29 that spreadsheets keep for
// compatibility; the 1904 system counts from 1904-01-01.
std::string format_date(double value, const std::vector<Token>& tokens, bool date1904) {
    std::size_t fraction_digits = 0;
    bool ampm = false;
    for (const Token& t : tokens) {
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
        weekday = ((days % 7) + 11) % 7;
    } else if (serial == 60) {
        date = Civil{1900, 2, 29};
        weekday = 3;
    } else {
        std::int64_t days = serial < 60 ? serial - 25568 : serial - 25569;
        date = civil_from_days(days);
        weekday = ((days % 7) + 11) % 7;
    }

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
                append_padded(digits, fraction, fraction_digits);
                out.append(digits.substr(0, t.width));
                break;
            }
            case Tok::AmPm: {
                bool pm = hour >= 12;
                if (t.width == 5)
                    out.append(pm ? "PM" : "AM");
                else
                    out.append(pm ? "P" : "A");
                break;
            }
            case Tok::ElapsedHour:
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

}  // namespace

bool is_date_format(std::string_view code) {
    for (const Token& t : tokenize(first_section(code)))
        if (t.kind != Tok::Literal && t.kind != Tok::Fraction && t.kind != Tok::AmPm)
            return true;
    return false;
}

struct CellFormat::Section {
    bool date = false;
    std::vector<Token> tokens;  // a date or time section
    NumberSection number;       // any other

    explicit Section(std::string_view code) : number(code) {
        tokens = tokenize(code);
        for (const Token& t : tokens)
            date =
                date || (t.kind != Tok::Literal && t.kind != Tok::Fraction && t.kind != Tok::AmPm);
        if (!date)
            tokens.clear();
    }
};

CellFormat::CellFormat(std::string_view code) {
    if (code.empty() || (code.size() == 7 && starts_with_ci(code, 0, "general")))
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
    const std::size_t count = std::min<std::size_t>(sections_.size(), 3);
    const Section* section = &sections_[0];
    double magnitude = value;
    bool minus = false;
    if (value < 0 && count >= 2) {
        section = &sections_[1];
        magnitude = -value;
    } else if (value == 0 && count >= 3) {
        section = &sections_[2];
    } else if (value < 0) {
        minus = true;
        magnitude = -value;
    }
    if (section->date) {
        if (value >= 0 && value < 2958466.0)
            return format_date(value, section->tokens, date1904);
        return shortest_number(value);
    }
    // A lone section puts the minus sign in front, unless the number it shows reads as zero.
    bool shown_zero = false;
    std::string text = section->number.format(magnitude, shown_zero);
    if (minus && !shown_zero && section->number.shows_number())
        text.insert(text.begin(), '-');
    return text;
}

std::string display_number(double value, std::string_view code, bool date1904) {
    return CellFormat(code).display(value, date1904);
}

bool parse_cell_reference(std::string_view ref, std::uint32_t& column, std::uint32_t& row) {
    std::size_t i = 0;
    std::uint64_t col = 0;
    while (i < ref.size() && i < 4) {
        char c = lower(ref[i]);
        if (c == '$' && i == 0) {
            ref.remove_prefix(1);
            continue;
        }
        if (c < 'a' || c > 'z')
            break;
        col = col * 26 + static_cast<std::uint64_t>(c - 'a' + 1);
        ++i;
    }
    if (i == 0 || col > 16384)
        return false;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    std::uint64_t r = 0;
    std::size_t digits = 0;
    for (; i < ref.size(); ++i, ++digits) {
        char c = ref[i];
        if (c < '0' || c > '9' || digits >= 8)
            return false;
        r = r * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits == 0 || r == 0 || r > 1048576)
        return false;
    column = static_cast<std::uint32_t>(col - 1);
    row = static_cast<std::uint32_t>(r - 1);
    return true;
}

}  // namespace lyrnox::office
