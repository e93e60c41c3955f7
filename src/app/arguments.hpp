#pragma once

// What a call's arguments are before the command table takes them: the JSON text parsed with
// big integers kept as written and lone surrogates repaired, and the descriptions of values
// that rejection reasons quote ("invalid type: boolean `true`, expected a string").

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lyrnox::app {

// Parses the JSON text of a call's arguments. An integer literal outside the 64-bit range
// is kept as written (see is_big_integer) rather than rounded to a double, so that it is
// refused as an integer of the wrong value. A \u escape of a lone surrogate reads as
// U+FFFD. Text that is no JSON value gives a discarded value.
nlohmann::json parse_arguments(std::string_view text);

// Whether a parsed argument value is an integer literal outside the 64-bit range; its
// digits (with the sign) are then big_integer_text(value).
bool is_big_integer(const nlohmann::json& value);
std::string big_integer_text(const nlohmann::json& value);

// The description of a JSON value in a rejection reason: "null", "boolean `true`",
// "integer `-1`", "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

// The description of a string value: the word string and the text in double quotes, with
// quotes, backslashes and control characters escaped.
std::string describe_string(std::string_view text);

// A double in its shortest round-trip digits with ".0" added to integral values: plain
// decimal notation for values from 1e-5 to below 1e16 ("115.0", "1.5", "0.00001"), else
// exponent notation without a plus sign ("1e16", "1.5e-7", "1.2345e300").
std::string shortest_float_text(double value);

// An unsigned integer of at most `max` from a parsed value, or the reason it is refused:
// "invalid type: <found>, expected <what>" for a non-integer (fractions included),
// "invalid value: integer `<n>`, expected <what>" for a negative or too large integer.
std::expected<std::uint64_t, std::string> unsigned_value(const nlohmann::json& value,
                                                         std::uint64_t max, std::string_view what);

}  // namespace lyrnox::app
