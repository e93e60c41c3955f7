#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lyrnox::app {

// Appends compact JSON to a string. Strings are escaped the way every answer and the
// state file need: '"' and '\' with a reverse solidus, control characters as \b \t \n \f \r
// or \u00xx (lowercase hex), everything else (non-ASCII, '/') as its UTF-8 bytes.
class JsonWriter {
  public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    // A member key; the value written next belongs to it.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(std::uint64_t value);
    void signed_number(std::int64_t value);
    void boolean(bool value);
    void null();
    // A value that is JSON text already, written as it stands.
    void json(std::string_view text);

    // A byte vector as an array of integers 0..255.
    void bytes(std::span<const std::uint8_t> data);

    // Shorthands for members.
    void member(std::string_view name, std::string_view text) { key(name), string(text); }
    void member(std::string_view name, const char* text) { key(name), string(text); }
    void member(std::string_view name, std::uint64_t value) { key(name), number(value); }
    void member(std::string_view name, std::uint32_t value) { key(name), number(value); }
    void member(std::string_view name, bool value) { key(name), boolean(value); }

  private:
    void open(char bracket);
    void close(char bracket);
    void separate();

    std::string& out_;
    bool need_comma_ = false;
};

// Appends a JSON string literal of the text to out.
void append_json_string(std::string& out, std::string_view text);

// The JSON string literal of the text.
std::string json_string(std::string_view text);

}  // namespace lyrnox::app
