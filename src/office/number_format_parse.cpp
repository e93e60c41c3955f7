// Reading a number section's code: the lexer turns the code into raw tokens (placeholders,
// point, commas, exponent, slash, literal text with its quotes, escapes and brackets resolved),
// and the constructor sorts them into the items a format run walks, deciding once whether the
// section is General, scientific or a fraction and what its commas mean.

#include "office/number_format.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"

namespace lyrnox::office {

// The result is a view into the caller's code, so it lives only as long as that text. Without a
// "-" the whole rest shows: "[$USD]" gives "USD".
std::string_view bracket_text(std::string_view inner) {
    if (inner.empty() || inner.front() != '$')
        return {};
    inner.remove_prefix(1);
    return inner.substr(0, inner.find('-'));
}

// Counts the lead byte plus each following byte of the form 10xxxxxx; a continuation byte found at
// `at` itself still counts as one, so callers always move forward.
std::size_t char_length(std::string_view text, std::size_t at) {
    std::size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

namespace {

enum class Raw : unsigned char { Literal, Digit, Point, Comma, Percent, Exponent, Slash, General };

// `c` holds the placeholder character, the exponent's sign, or the first byte of an unquoted
// literal, which the fraction test reads to spot a written denominator digit; `text` views the
// code itself or `kSpace`.
struct RawToken {
    Raw kind;
    char c = 0;
    std::string_view text;
};

std::vector<RawToken> lex(std::string_view s) {
    std::vector<RawToken> out;
    // Static, so the views pushed for "_x" point at storage that outlives this call.
    static constexpr std::string_view kSpace = " ";
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') {
            // An unclosed quote runs to the end of the code; `i` then passes the end and the loop
            // stops.
            std::size_t end = s.find('"', i + 1);
            if (end == std::string_view::npos)
                end = s.size();
            out.push_back({Raw::Literal, 0, s.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == '\\') {
            // A backslash takes the whole next character as literal text, even a placeholder such
            // as "0"; a trailing backslash is dropped.
            if (i + 1 < s.size()) {
                std::size_t n = char_length(s, i + 1);
                out.push_back({Raw::Literal, 0, s.substr(i + 1, n)});
                i += 1 + n;
            } else {
                ++i;
            }
        } else if (c == '_' || c == '*') {
            // "_x" leaves the room of x, shown as one space; "*x" fills a column, which a
            // preview has not.
            if (c == '_')
                out.push_back({Raw::Literal, 0, kSpace});
            // Skips the marker and the whole character after it, which may be several UTF-8 bytes.
            i += 1 + (i + 1 < s.size() ? char_length(s, i + 1) : 0);
        } else if (c == '[') {
            std::size_t end = s.find(']', i);
            if (end == std::string_view::npos)
                end = s.size();
            std::string_view shown = bracket_text(s.substr(i + 1, end - i - 1));
            if (!shown.empty())
                out.push_back({Raw::Literal, 0, shown});
            i = end + 1;
        } else if (base::equals_ascii_ci(s.substr(i, 7), "general")) {
            out.push_back({Raw::General, 0, {}});
            i += 7;
        } else if (c == '@') {
            out.push_back({Raw::General, 0, {}});
            ++i;
        } else if (c == '0' || c == '#' || c == '?') {
            out.push_back({Raw::Digit, c, {}});
            ++i;
        } else if (c == '.') {
            out.push_back({Raw::Point, 0, {}});
            ++i;
        } else if (c == ',') {
            out.push_back({Raw::Comma, 0, {}});
            ++i;
        } else if (c == '%') {
            out.push_back({Raw::Percent, 0, s.substr(i, 1)});
            ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-')) {
            out.push_back({Raw::Exponent, s[i + 1], {}});
            i += 2;
        } else if (c == '/') {
            out.push_back({Raw::Slash, 0, s.substr(i, 1)});
            ++i;
        } else {
            std::size_t n = char_length(s, i);
            out.push_back({Raw::Literal, c, s.substr(i, n)});
            i += n;
        }
    }
    return out;
}

}  // namespace

// Joins consecutive literal pieces, so a format run appends one string per gap between
// placeholders.
void NumberSection::add_literal(std::string_view text) {
    if (!items_.empty() && items_.back().kind == Kind::Literal)
        items_.back().text.append(text);
    else
        items_.push_back(Item{Kind::Literal, 0, std::string(text)});
}

NumberSection::NumberSection(std::string_view section) {
    std::vector<RawToken> raw = lex(section);
    const std::size_t n = raw.size();
    auto is_digit = [&](std::size_t k) { return k < n && raw[k].kind == Raw::Digit; };

    // Only the first exponent, slash and point count as structural; later ones end up as literal
    // text.
    std::size_t exponent_at = n, slash_at = n, point_at = n;
    for (std::size_t k = 0; k < n; ++k) {
        general_ = general_ || raw[k].kind == Raw::General;
        percent_ = percent_ || raw[k].kind == Raw::Percent;
        if (raw[k].kind == Raw::Exponent && exponent_at == n)
            exponent_at = k;
        if (raw[k].kind == Raw::Slash && slash_at == n)
            slash_at = k;
        if (raw[k].kind == Raw::Point && point_at == n)
            point_at = k;
    }
    // "E+0" with no placeholder before the exponent is not scientific; clearing `exponent_at` then
    // lets every later check treat that exponent as literal text.
    bool digits_before_exponent = false;
    for (std::size_t k = 0; k < exponent_at; ++k)
        digits_before_exponent = digits_before_exponent || is_digit(k);
    scientific_ = !general_ && exponent_at < n && digits_before_exponent;
    if (!scientific_)
        exponent_at = n;
    // "# ?/?", "?/8": placeholders right before the slash, placeholders or a number right after.
    fraction_ =
        !general_ && !scientific_ && point_at == n && slash_at < n && slash_at > 0 &&
        is_digit(slash_at - 1) && slash_at + 1 < n &&
        (is_digit(slash_at + 1) || (raw[slash_at + 1].kind == Raw::Literal &&
                                    raw[slash_at + 1].c >= '1' && raw[slash_at + 1].c <= '9'));
    // General sections keep only General tokens and literal text; digit placeholders and exponent
    // tokens add no item, so "General" followed by text shows the number and then the text.
    if (general_) {
        shows_number_ = true;
        for (const RawToken& t : raw) {
            if (t.kind == Raw::General)
                items_.push_back(Item{Kind::General, 0, {}});
            else if (t.kind == Raw::Literal || t.kind == Raw::Percent || t.kind == Raw::Slash)
                add_literal(t.text);
            else if (t.kind == Raw::Point)
                add_literal(".");
            else if (t.kind == Raw::Comma)
                add_literal(",");
        }
        return;
    }

    if (fraction_) {
        // The numerator is the run of placeholders directly before the slash; placeholders further
        // left, even across a literal such as the space in "# ?/?", form the integer part.
        std::size_t numerator_start = slash_at;
        while (numerator_start > 0 && is_digit(numerator_start - 1))
            --numerator_start;
        // Stops after the placeholder run that follows the slash; when the slash is followed by a
        // written digit it stays at slash_at + 1, which marks a fixed denominator.
        std::size_t denominator_end = slash_at + 1;
        while (is_digit(denominator_end))
            ++denominator_end;
        for (std::size_t k = 0; k < n; ++k) {
            const RawToken& t = raw[k];
            if (k == slash_at) {
                add_literal("/");
                if (denominator_end == slash_at + 1) {
                    // A fixed denominator ("?/8", "?/100"): its digits, '0' placeholders too.
                    std::size_t m = k + 1;
                    std::string text;
                    // Reads at most nine digits, which keeps the value small; "?/100" lexes as a
                    // literal "1" and two '0' placeholders and gives 100.
                    while (m < n && text.size() < 9 &&
                           ((raw[m].kind == Raw::Literal && raw[m].c >= '0' && raw[m].c <= '9') ||
                            (raw[m].kind == Raw::Digit && raw[m].c == '0'))) {
                        fixed_denominator_ = fixed_denominator_ * 10 + (raw[m].c - '0');
                        text.push_back(raw[m].c);
                        ++m;
                    }
                    items_.push_back(Item{Kind::Denominator, 0, std::move(text)});
                    hide_end_ = items_.size();
                    // Resumes after the last digit consumed; the loop's increment moves k to m.
                    k = m - 1;
                }
                continue;
            }
            // Traced for "# ?/?": items become Integer '#', literal " ", Numerator '?', literal
            // "/", Denominator '?', with hide_begin_ 1 and hide_end_ 5, so a whole number hides "
            // ?/?".
            if (t.kind == Raw::Digit && k < denominator_end) {
                shows_number_ = true;
                Kind kind = k < numerator_start ? Kind::Integer
                            : k < slash_at      ? Kind::Numerator
                                                : Kind::Denominator;
                items_.push_back(Item{kind, t.c, {}});
                if (kind == Kind::Integer) {
                    ++integer_places_;
                    // Set after each integer placeholder, so the hidden range starts right after
                    // the last one.
                    hide_begin_ = items_.size();
                } else if (kind == Kind::Numerator) {
                    ++numerator_places_;
                    numerator_blank_ = numerator_blank_ && t.c != '0';
                    numerator_spaces_ = numerator_spaces_ || t.c == '?';
                } else {
                    ++denominator_places_;
                    hide_end_ = items_.size();
                }
            } else if (t.kind == Raw::Digit) {
                add_literal(std::string_view(&t.c, 1));
            } else if (t.kind == Raw::Point) {
                add_literal(".");
            } else if (t.kind == Raw::Comma) {
                add_literal(",");
            } else if (t.kind == Raw::Exponent) {
                add_literal(t.c == '+' ? "E+" : "E-");
            } else {
                add_literal(t.text);
            }
        }
        return;
    }

    bool past_point = false;
    bool past_exponent = false;
    // A comma that groups or scales adds no item here; it acts only through `grouping_` and
    // `scale_thousands_`.
    for (std::size_t k = 0; k < n; ++k) {
        const RawToken& t = raw[k];
        switch (t.kind) {
            case Raw::Digit:
                shows_number_ = true;
                // Exponent placeholders add no item; only '0' widens `exponent_places_`, so "E+00"
                // pads to two digits and "E+##" pads to none.
                if (past_exponent) {
                    exponent_places_ += t.c == '0';
                } else if (past_point) {
                    items_.push_back(Item{Kind::Decimal, t.c, {}});
                    ++decimal_places_;
                } else {
                    items_.push_back(Item{Kind::Integer, t.c, {}});
                    ++integer_places_;
                }
                break;
            case Raw::Point:
                // Only the first point, and only before the exponent, is the decimal point; any
                // other point is literal.
                if (k == point_at && k < exponent_at) {
                    items_.push_back(Item{Kind::Point, 0, {}});
                    past_point = true;
                } else {
                    add_literal(".");
                }
                break;
            case Raw::Comma: {
                // Between integer placeholders it groups thousands; right after the last
                // placeholder it divides by a thousand; anywhere else it is a comma.
                std::size_t before = k;
                while (before > 0 && raw[before - 1].kind == Raw::Comma)
                    --before;
                bool after_digit = before > 0 && is_digit(before - 1);
                bool integer_follows = false;
                for (std::size_t m = k + 1; m < std::min({n, point_at, exponent_at}); ++m)
                    integer_follows = integer_follows || is_digit(m);
                if (after_digit && integer_follows && !past_point && !past_exponent)
                    grouping_ = true;
                else if (after_digit && !past_exponent)
                    ++scale_thousands_;
                else
                    add_literal(",");
                break;
            }
            case Raw::Exponent:
                // When the section is not scientific, exponent_at equals n, so every exponent
                // token reaches the literal branch.
                if (k == exponent_at) {
                    items_.push_back(Item{Kind::Exponent, t.c, {}});
                    past_exponent = true;
                } else {
                    add_literal(t.c == '+' ? "E+" : "E-");
                }
                break;
            case Raw::Slash:
            case Raw::Percent:
            case Raw::Literal:
                add_literal(t.text);
                break;
            // Never reached with a General token, since General sections returned above.
            case Raw::General:
                break;
        }
    }
}

}  // namespace lyrnox::office
