#include "app/json_writer.hpp"

#include <array>
#include <charconv>

namespace lyrnox::app {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// "0," "1," ... "255," ready to copy, so a byte array costs one memcpy per byte.
struct ByteTexts {
    std::array<char, 256 * 4> text{};
    std::array<std::uint8_t, 256> length{};
    constexpr ByteTexts() {
        for (int value = 0; value < 256; ++value) {
            char* at = &text[static_cast<std::size_t>(value) * 4];
            int n = 0;
            if (value >= 100)
                at[n++] = static_cast<char>('0' + value / 100);
            if (value >= 10)
                at[n++] = static_cast<char>('0' + value / 10 % 10);
            at[n++] = static_cast<char>('0' + value % 10);
            at[n++] = ',';
            length[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(n);
        }
    }
};
constexpr ByteTexts kByteTexts;

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + run_start, i - run_start);
        run_start = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(text.data() + run_start, text.size() - run_start);
    out.push_back('"');
}

std::string json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_json_string(out, text);
    return out;
}

void JsonWriter::separate() {
    if (need_comma_)
        out_.push_back(',');
    need_comma_ = true;
}

void JsonWriter::open(char bracket) {
    separate();
    out_.push_back(bracket);
    need_comma_ = false;
}

void JsonWriter::close(char bracket) {
    out_.push_back(bracket);
    need_comma_ = true;
}

void JsonWriter::key(std::string_view name) {
    separate();
    append_json_string(out_, name);
    out_.push_back(':');
    need_comma_ = false;
}

void JsonWriter::string(std::string_view text) {
    separate();
    append_json_string(out_, text);
}

void JsonWriter::number(std::uint64_t value) {
    separate();
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, end);
}

void JsonWriter::signed_number(std::int64_t value) {
    separate();
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, end);
}

void JsonWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    separate();
    out_ += "null";
}

void JsonWriter::bytes(std::span<const std::uint8_t> data) {
    separate();
    const std::size_t start = out_.size();
    // At most four characters per byte, plus the brackets; the string is not zero-filled
    // first, and only the characters written are kept.
    out_.resize_and_overwrite(start + data.size() * 4 + 2, [&](char* buffer, std::size_t) {
        char* at = buffer + start;
        *at++ = '[';
        for (std::uint8_t byte : data) {
            const char* text = &kByteTexts.text[static_cast<std::size_t>(byte) * 4];
            // Always copy four bytes; only the meaningful ones are kept.
            at[0] = text[0], at[1] = text[1], at[2] = text[2], at[3] = text[3];
            at += kByteTexts.length[byte];
        }
        if (!data.empty())
            --at;  // the last comma
        *at++ = ']';
        return static_cast<std::size_t>(at - buffer);
    });
}

}  // namespace lyrnox::app
