/*
 * Reads JSON text one step at a time over a borrowed string_view, with a single cursor `pos_` that
 * every read method moves forward. Each read method expects the caller to have peeked its first
 * character and to have checked that the cursor is not at the end. Each returns either what it
 * read or an error text ending in a line and column. `describe_value` reads a scalar only to name
 * it in a type error. `skip_value` walks nesting of any depth with its own stack. `read_string`
 * decodes escapes, surrogate pairs included, into UTF-8.
 */
#include "app/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "app/arguments.hpp"
#include "base/ascii.hpp"
#include "base/error.hpp"
#include "base/utf8.hpp"

namespace lyrnox::app {

std::string JsonNumber::describe() const {
    if (!integer)
        return "floating point `" + shortest_float_text(value) + "`";
    // A zero written with a sign loses it, so `-0` is described as "integer `0`".
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    return "integer `" + std::string(negative && !zero ? "-" : "") + digits + "`";
}

// Only the four JSON white-space bytes are skipped; any other byte, a form feed included, stops
// here.
void JsonTextReader::skip_white_space() {
    while (!at_end()) {
        const char c = peek();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        ++pos_;
    }
}

std::string JsonTextReader::position_text(std::size_t index) const {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string JsonTextReader::peek_error(std::string_view message) const {
    // Adding one names the column of the byte at pos_ itself rather than the one before it. The
    // clamp makes an error at the end name the last byte, the same as error().
    return std::string(message) + position_text(std::min(pos_ + 1, text_.size()));
}
std::string JsonTextReader::error(std::string_view message) const {
    return std::string(message) + position_text(pos_);
}

// Scalars are read through, so the cursor ends after them. For '[' or '{' nothing is read and the
// cursor stays on the bracket. The first letter alone picks the literal, so "nul" fails inside
// read_literal with its own error.
std::expected<std::string, std::string> JsonTextReader::describe_value() {
    if (at_end())
        return std::unexpected(peek_error("EOF while parsing a value"));
    const char c = peek();
    if (c == 'n' || c == 't' || c == 'f') {
        TRY(read_literal());
        if (c == 'n')
            return std::string("null");
        return std::string(c == 't' ? "boolean `true`" : "boolean `false`");
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        return TRY(read_number()).describe();
    }
    if (c == '"') {
        return describe_string(TRY(read_string()));
    }
    if (c == '[')
        return std::string("sequence");
    if (c == '{')
        return std::string("map");
    return std::unexpected(peek_error("expected value"));
}

// The caller must have skipped white space and checked for the end. On success the cursor is just
// past the colon, and the white space before the value is left for the caller.
std::expected<void, std::string> JsonTextReader::read_member_key() {
    if (peek() != '"')
        return std::unexpected(peek_error("key must be a string"));
    TRY(read_string());
    skip_white_space();
    if (at_end())
        return std::unexpected(peek_error("EOF while parsing an object"));
    if (peek() != ':')
        return std::unexpected(peek_error("expected `:`"));
    ++pos_;
    return {};
}

// For "[1,{}]": '[' pushes false, and 1 is read by describe_value. The closing loop then takes the
// ',' and breaks. '{' pushes true and, being followed by '}', is popped at once. The closing loop
// then meets ']' and pops the last entry, and with no containers left the value is done.
std::expected<void, std::string> JsonTextReader::skip_value() {
    // The containers entered and not yet closed, the innermost last (true for an object):
    // kept here rather than on the call stack, so that nesting of any depth is skipped.
    std::vector<bool> open;
    const auto end_of_container = [&] {
        return peek_error(open.back() ? "EOF while parsing an object" : "EOF while parsing a list");
    };
    while (true) {
        // A value starts here.
        skip_white_space();
        if (at_end())
            return std::unexpected(peek_error("EOF while parsing a value"));
        const char c = peek();
        if (c == '[' || c == '{') {
            open.push_back(c == '{');
            ++pos_;
            skip_white_space();
            if (at_end())
                return std::unexpected(end_of_container());
            // A container that is not closed right away goes back to the top, to read its first
            // value, with an object's key and colon consumed first.
            if (peek() != (open.back() ? '}' : ']')) {
                if (open.back())
                    TRY(read_member_key());
                continue;
            }
            ++pos_;
            open.pop_back();
        } else {
            TRY(describe_value());
        }
        // A value ended: close the containers it ends, or go on to the next member.
        while (!open.empty()) {
            const char close = open.back() ? '}' : ']';
            skip_white_space();
            if (at_end())
                return std::unexpected(end_of_container());
            if (peek() == close) {
                ++pos_;
                open.pop_back();
                continue;
            }
            if (peek() != ',')
                return std::unexpected(
                    peek_error(open.back() ? "expected `,` or `}`" : "expected `,` or `]`"));
            ++pos_;
            skip_white_space();
            if (at_end())
                return std::unexpected(peek_error("EOF while parsing a value"));
            // A comma directly before the closing bracket, as in "[1,]", is refused here rather
            // than being read as a missing value.
            if (peek() == close)
                return std::unexpected(peek_error("trailing comma"));
            if (open.back())
                TRY(read_member_key());
            break;
        }
        if (open.empty())
            return {};
    }
}

// The first letter is taken as matched, so callers call this only on 'n', 't' or 'f'. Letters
// after the word, as in "trueX", are not checked here and are left for the caller's next step.
std::expected<void, std::string> JsonTextReader::read_literal() {
    const std::string_view word = peek() == 'n' ? "null" : peek() == 't' ? "true" : "false";
    ++pos_;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (at_end())
            return std::unexpected(peek_error("EOF while parsing a value"));
        const char c = text_[pos_++];
        if (c != word[i])
            return std::unexpected(error("expected ident"));
    }
    return {};
}

// Follows the JSON number grammar: an optional '-', then either a lone '0' or a run of digits,
// then an optional fraction and an optional exponent, each needing at least one digit.
std::expected<JsonNumber, std::string> JsonTextReader::read_number() {
    JsonNumber number;
    const std::size_t start = pos_;
    if (peek() == '-') {
        number.negative = true;
        ++pos_;
    }
    if (at_end())
        return std::unexpected(peek_error("EOF while parsing a value"));
    if (!digit_next())
        return std::unexpected(peek_error("invalid number"));
    const std::size_t digits_start = pos_;
    // A leading zero may not be followed by another digit, so "01" is refused while "0.5" and
    // "0e3" are accepted.
    if (peek() == '0') {
        ++pos_;
        if (digit_next())
            return std::unexpected(peek_error("invalid number"));
    } else {
        while (digit_next())
            ++pos_;
    }
    number.digits = std::string(text_.substr(digits_start, pos_ - digits_start));
    if (!at_end() && peek() == '.') {
        number.integer = false;
        ++pos_;
        TRY(skip_required_digits());
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
        number.integer = false;
        ++pos_;
        if (!at_end() && (peek() == '+' || peek() == '-'))
            ++pos_;
        TRY(skip_required_digits());
    }
    // Integers are never converted; callers parse `digits` themselves. `value` is filled only for
    // fractions and exponents, and from_chars parses the whole literal, sign included.
    if (!number.integer) {
        const std::string_view literal = text_.substr(start, pos_ - start);
        auto [end, ec] =
            std::from_chars(literal.data(), literal.data() + literal.size(), number.value);
        if (ec == std::errc::result_out_of_range) {
            // Too small to hold is zero; too large is refused.
            const auto e = literal.find_first_of("eE");
            // skip_required_digits left at least one character after the 'e', so front() has
            // something to read. "1e400" is refused, while "1e-400" becomes 0.0 and "-1e-400"
            // becomes -0.0.
            if (e == std::string_view::npos || literal.substr(e + 1).front() != '-')
                return std::unexpected(error("number out of range"));
            number.value = number.negative ? -0.0 : 0.0;
        }
    }
    return number;
}

namespace {

// The character a one-letter escape stands for, or 0 when it is no such escape.
char escaped_character(char escape) {
    // No entry maps to 0, so a 0 result can only mean that the escape is not in the table.
    static constexpr std::pair<char, char> kEscapes[] = {
        {'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
        {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
    };
    for (const auto& [written, meant] : kEscapes)
        if (escape == written)
            return meant;
    return 0;
}

}  // namespace

std::expected<void, std::string> JsonTextReader::skip_required_digits() {
    if (!digit_next()) {
        return std::unexpected(at_end() ? peek_error("EOF while parsing a value")
                                        : peek_error("invalid number"));
    }
    while (digit_next())
        ++pos_;
    return {};
}

// Reads exactly four hex digits, most significant first, so "00e9" gives 0xE9. A negative result
// from base::hex_digit counts as a non-hex character.
std::expected<std::uint16_t, std::string> JsonTextReader::read_hex4() {
    std::uint16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_end())
            return std::unexpected(error("EOF while parsing a string"));
        const char c = text_[pos_++];
        const int digit = base::hex_digit(c);
        if (digit < 0)
            return std::unexpected(error("invalid escape"));
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return value;
}

// The cursor must be on the opening quote. Bytes other than quotes, backslashes and control bytes
// are copied unchanged, so the result is UTF-8 only as far as the input is.
std::expected<std::string, std::string> JsonTextReader::read_string() {
    ++pos_;  // '"'
    std::string out;
    while (true) {
        if (at_end())
            return std::unexpected(error("EOF while parsing a string"));
        const char c = text_[pos_++];
        if (c == '"')
            return out;
        // The unsigned cast keeps bytes 0x80 and above, the parts of multi-byte UTF-8 sequences,
        // from being taken as control bytes.
        if (static_cast<unsigned char>(c) < 0x20) {
            return std::unexpected(
                error("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (at_end())
            return std::unexpected(error("EOF while parsing a string"));
        const char escape = text_[pos_++];
        if (const char meant = escaped_character(escape)) {
            out.push_back(meant);
            continue;
        }
        if (escape != 'u')
            return std::unexpected(error("invalid escape"));
        char32_t code = TRY(read_hex4());
        if (code >= 0xDC00 && code <= 0xDFFF)
            return std::unexpected(error("lone leading surrogate in hex escape"));
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (at_end())
                return std::unexpected(error("EOF while parsing a string"));
            if (text_[pos_] != '\\' || pos_ + 1 >= text_.size() || text_[pos_ + 1] != 'u') {
                // Moves past the byte that broke the pair, or past a backslash and the byte after
                // it, so that error() names the column of the unexpected byte.
                if (text_[pos_] == '\\')
                    ++pos_;
                ++pos_;
                return std::unexpected(error("unexpected end of hex escape"));
            }
            pos_ += 2;
            auto low = TRY(read_hex4());
            if (low < 0xDC00 || low > 0xDFFF)
                return std::unexpected(error("lone leading surrogate in hex escape"));
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        base::append_utf8(out, code);
    }
}

}  // namespace lyrnox::app
