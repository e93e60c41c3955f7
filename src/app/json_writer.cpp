/*
 * Produces compact JSON in a string owned by the caller. JsonWriter keeps only one flag, whether a
 * comma is due: every value writer calls separate first, opening a container or writing a key
 * clears the flag, and closing a container sets it. Strings go through append_json_string, which
 * copies runs of plain bytes with one append each and escapes only quotes, backslashes and control
 * bytes. bytes writes a byte array from a table of number texts built at compile time.
 */
#include "app/json_writer.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace lyrnox::app {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// "0," "1," ... "255," ready to copy: the text in the low four bytes (in memory order),
// its length in the fifth, so a byte of the array costs one table load and one store.
struct ByteTexts {
    std::array<std::uint64_t, 256> entry{};
    // For 42 the text is "42," with a length of 3. For 255 it is "255," with a length of 4, so
    // each text fits the four low bytes.
    constexpr ByteTexts() {
        for (int value = 0; value < 256; ++value) {
            char text[4] = {0, 0, 0, 0};
            int n = 0;
            if (value >= 100)
                text[n++] = static_cast<char>('0' + value / 100);
            if (value >= 10)
                text[n++] = static_cast<char>('0' + value / 10 % 10);
            text[n++] = static_cast<char>('0' + value % 10);
            text[n++] = ',';
            std::uint64_t packed = static_cast<std::uint64_t>(n) << 32;
            for (int i = 0; i < 4; ++i) {
                const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(text[i]));
                packed |= std::endian::native == std::endian::little ? byte << (8 * i)
                                                                     : byte << (8 * (3 - i));
            }
            entry[static_cast<std::size_t>(value)] = packed;
        }
    }
};
constexpr ByteTexts kByteTexts;

}  // namespace

// Bytes from 0x20 up, other than '"' and '\', stay in the pending run, DEL and non-ASCII bytes
// included. Each escaped byte first flushes the run before it.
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

// The first value in a container, and the value after a key, find the flag cleared and get no
// comma. Every later value does get one.
void JsonWriter::separate() {
    if (need_comma_)
        out_.push_back(',');
    need_comma_ = true;
}

void JsonWriter::open(char bracket) {
    separate();
    out_.push_back(bracket);
    // Cleared after the bracket, so the container's first value is not preceded by a comma.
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
    // 24 bytes hold the 20 digits of the largest uint64 or the sign and 19 digits of the lowest
    // int64.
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

void JsonWriter::json(std::string_view text) {
    separate();
    out_ += text;
}

void JsonWriter::bytes(std::span<const std::uint8_t> data) {
    separate();
    // The exact length first, so that the text is allocated once and never zero-filled.
    std::size_t length = 2;
    for (std::uint8_t byte : data)
        length += kByteTexts.entry[byte] >> 32;
    if (!data.empty())
        --length;  // no comma after the last number
    const std::size_t start = out_.size();
    // The three spare bytes take the four-byte store of a short last text. The size returned by
    // the lambda then trims the string to the exact length.
    out_.resize_and_overwrite(start + length + 3, [&](char* buffer, std::size_t) {
        char* at = buffer + start;
        *at++ = '[';
        for (std::uint8_t byte : data) {
            const std::uint64_t packed = kByteTexts.entry[byte];
            // Always store four characters; the next number overwrites the unused ones.
            const auto text = static_cast<std::uint32_t>(packed);
            std::memcpy(at, &text, 4);
            at += packed >> 32;
        }
        // Steps back onto the final comma, so the ']' written next replaces it.
        if (!data.empty())
            --at;  // the last comma
        *at++ = ']';
        return static_cast<std::size_t>(at - buffer);
    });
}

}  // namespace lyrnox::app
