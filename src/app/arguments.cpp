#include "app/arguments.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "base/ascii.hpp"

namespace lyrnox::app {

namespace {

// Marks a binary value made by the argument parser: the text of an integer literal that
// does not fit in 64 bits. The JSON text reader never makes binary values of its own.
constexpr std::uint8_t kBigIntegerSubtype = 0x49;

// The parser calls number_float both for real fractions and for integer literals too large for 64
// bits. Text with no '.', 'e' or 'E' marks the second kind.
bool is_integer_literal(std::string_view text) {
    return text.find_first_of(".eE") == std::string_view::npos;
}

// The DOM builder with one change: integer literals beyond 64 bits stay integers.
class ArgumentsParser : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
  public:
    using json_sax_dom_parser::json_sax_dom_parser;

    // Keeps the literal's text, sign included, as a tagged binary value instead of a rounded
    // double. For example, 18446744073709551616 is kept as those twenty digits.
    bool number_float(double value, const std::string& text) {
        if (!is_integer_literal(text))
            return json_sax_dom_parser::number_float(value, text);
        nlohmann::json::binary_t digits(std::vector<std::uint8_t>(text.begin(), text.end()),
                                        kBigIntegerSubtype);
        return binary(digits);
    }
};

// The code unit of the \u escape at `at` (its backslash), or -1 when it is not one.
long escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = base::hex_digit(text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The text with every \u escape of a lone surrogate (half of a pair cut apart, which a
// page's text can hold) turned into \uFFFD, so that it reads as U+FFFD instead of failing
// the whole call; nothing when there is none.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
    // repaired is created only at the first lone surrogate, so text without one yields nullopt and
    // is parsed as given.
    std::optional<std::string> repaired;
    std::size_t copied = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // Only escapes inside strings are examined; a quote outside a string starts one.
        if (!in_string) {
            in_string = c == '"';
            continue;
        }
        if (c == '"') {
            in_string = false;
            continue;
        }
        if (c != '\\')
            continue;
        const long unit = escaped_unit(text, at);
        // Any other escape, such as \" or \\, is skipped together with its character, so an
        // escaped quote does not end the string.
        if (unit < 0) {
            ++at;  // the escaped character
            continue;
        }
        // A high surrogate directly followed by a low one is a valid pair. Adding 11 here plus the
        // loop's step skips both six-character escapes.
        if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, at + 6))) {
            at += 11;
            continue;
        }
        if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            if (!repaired)
                repaired.emplace();
            repaired->append(text.substr(copied, at - copied));
            repaired->append("\\uFFFD");
            copied = at + 6;
        }
        // Together with the loop's step, this moves past the whole six-character escape.
        at += 5;
    }
    if (repaired)
        repaired->append(text.substr(copied));
    return repaired;
}

}  // namespace

nlohmann::json parse_arguments(std::string_view text) {
    const std::optional<std::string> repaired = without_lone_surrogates(text);
    if (repaired)
        text = *repaired;
    nlohmann::json result;
    // Exceptions are off, so a syntax error makes sax_parse return false instead of throwing.
    ArgumentsParser parser(result, /*allow_exceptions=*/false);
    if (!nlohmann::json::sax_parse(text, &parser))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return result;
}

bool is_big_integer(const nlohmann::json& value) {
    if (!value.is_binary())
        return false;
    const auto& binary = value.get_binary();
    // A binary value without this subtype is described as a byte array, not as an integer.
    return binary.has_subtype() && binary.subtype() == kBigIntegerSubtype;
}

std::string big_integer_text(const nlohmann::json& value) {
    const auto& binary = value.get_binary();
    return std::string(binary.begin(), binary.end());
}

std::string describe_string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "string \"";
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        // Code points of two and three bytes, for the invisible ones below; four-byte ones
        // (none of them invisible) are kept whole so that their trail bytes are not taken
        // for C1 controls.
        char32_t code = c;
        std::size_t length = 1;
        // Decodes two- and three-byte sequences from the lead byte's range without checking the
        // trail bytes. A lead too close to the end, or a stray byte, keeps its own value with
        // length 1. So a stray byte in 0x80–0x9F is shown by its number, and other stray bytes are
        // copied as they are.
        if (c >= 0xC2 && c <= 0xDF && at + 1 < text.size()) {
            code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu);
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF && at + 2 < text.size()) {
            code = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6 |
                   (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4 && at + 3 < text.size()) {
            // 0x10000 lies outside every invisible range, so the four bytes are copied whole.
            code = 0x10000;
            length = 4;
        }
        switch (code) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default: {
                // Control and invisible format characters are shown by their number.
                const bool invisible = code < 0x20 || (code >= 0x7F && code <= 0x9F) ||
                                       code == 0xAD || (code >= 0x200B && code <= 0x200F) ||
                                       (code >= 0x2028 && code <= 0x202E) ||
                                       (code >= 0x2060 && code <= 0x2064) || code == 0xFEFF;
                if (!invisible) {
                    out.append(text.substr(at, length));
                    break;
                }
                out += "\\u{";
                bool leading = true;
                for (int shift = 12; shift >= 0; shift -= 4) {
                    const auto digit = (code >> shift) & 0xFu;
                    if (leading && digit == 0 && shift > 0)
                        continue;
                    leading = false;
                    out.push_back(hex[digit]);
                }
                out += "}";
            }
        }
        at += length;
    }
    out += "\"";
    return out;
}

std::string describe_json_value(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::null:
            return "null";
        case T::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case T::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case T::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case T::number_float:
            return "floating point `" + shortest_float_text(value.get<double>()) + "`";
        case T::string:
            return describe_string(value.get_ref<const std::string&>());
        case T::array:
            return "sequence";
        case T::object:
            return "map";
        case T::binary:
            if (is_big_integer(value))
                return "integer `" + big_integer_text(value) + "`";
            return "byte array";
        case T::discarded:
            return "unit value";
    }
    return "unit value";
}

std::string shortest_float_text(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The shortest digits that read back as the same double, as d.ddde[+-]x.
    char buffer[64];
    // Scientific format without a precision gives the shortest round-trip digits; for example,
    // 115.0 gives "1.15e+02".
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (scientific.front() == '-') {
        out.push_back('-');
        scientific.remove_prefix(1);
    }
    const auto e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.')
            digits.push_back(c);
    }
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e + 1);
    if (exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    // Drops trailing zeros of the mantissa, keeping at least one digit.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // value = digits x 10^k, and 10^(kk-1) <= value < 10^kk.
    const long length = static_cast<long>(digits.size());
    // k is the power of ten of the last digit, and kk is the count of integer digits. For 115:
    // digits "115", exponent 2, k 0, kk 3.
    const long k = static_cast<long>(exponent) - (length - 1);
    const long kk = length + k;
    // Integral values below 1e16 are written in full with ".0", as in 115.0. 1e16 has kk 17, so it
    // takes the exponent form "1e16".
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        // Exponent form with exponent kk-1: 1.5e-7 has digits "15" and kk -6, giving "1.5e-7".
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

std::expected<std::uint64_t, std::string> unsigned_value(const nlohmann::json& value,
                                                         std::uint64_t max, std::string_view what) {
    auto invalid_value = [&] {
        return std::unexpected("invalid value: " + describe_json_value(value) + ", expected " +
                               std::string(what));
    };
    std::uint64_t number = 0;
    if (value.is_number_unsigned()) {
        number = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        const auto signed_number = value.get<std::int64_t>();
        if (signed_number < 0)
            return invalid_value();
        number = static_cast<std::uint64_t>(signed_number);
    } else if (is_big_integer(value)) {
        return invalid_value();
    } else {
        // Floats (fractions included), strings, booleans, null and containers are refused as the
        // wrong type.
        return std::unexpected("invalid type: " + describe_json_value(value) + ", expected " +
                               std::string(what));
    }
    // The bound applies to values of either integer kind after the sign check.
    if (number > max)
        return invalid_value();
    return number;
}

}  // namespace lyrnox::app
