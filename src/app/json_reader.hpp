#pragma once

// A strict reader of JSON text, one step at a time, for readers that build their own values
// and report every error with the line and column where it was found:
//
//   JsonTextReader reader(text);
//   reader.skip_white_space();
//   if (reader.at_end() || reader.peek() != '"')
//       return std::unexpected(reader.peek_error("key must be a string"));
//   std::string key = TRY(reader.read_string());
//
// Error texts end with " at line <L> column <C>": errors found at the character about to be
// read ("peek" errors) name its column, the others the column of the last character read.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace lyrnox::app {

// A number as written in the text.
struct JsonNumber {
    bool integer = true;
    bool negative = false;
    std::string digits;  // integers: the digits without sign
    double value = 0;    // fractions and exponents

    // "integer `<n>`" or "floating point `<x>`", as in a rejection reason.
    std::string describe() const;
};

class JsonTextReader {
  public:
    explicit JsonTextReader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    // The character about to be read; only when not at the end.
    char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }
    void skip_white_space();

    // An error at the character about to be read.
    std::string peek_error(std::string_view message) const;
    // An error after the characters read so far.
    std::string error(std::string_view message) const;

    // A string, the opening quote about to be read. The text is well-formed UTF-8.
    std::expected<std::string, std::string> read_string();
    // A number, its first character ('-' or a digit) about to be read.
    std::expected<JsonNumber, std::string> read_number();
    // "null", "true" or "false", its first letter about to be read.
    std::expected<void, std::string> read_literal();
    // Describes the value about to be read for a type error ("null", "boolean `true`",
    // "integer `1`", "string \"a\"", "sequence", "map"); arrays and objects are not read.
    std::expected<std::string, std::string> describe_value();
    // Reads and discards one value of any kind, nested to any depth.
    std::expected<void, std::string> skip_value();

  private:
    bool digit_next() const { return !at_end() && peek() >= '0' && peek() <= '9'; }
    // The digits of a fraction or an exponent: one at least.
    std::expected<void, std::string> skip_required_digits();
    std::string position_text(std::size_t index) const;
    std::expected<std::uint16_t, std::string> read_hex4();
    // An object member's key and colon, the key's quote about to be read.
    std::expected<void, std::string> read_member_key();

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace lyrnox::app
