/*
 * Turns each three bytes into four characters of kAlphabet, and decodes back through kValues.
 * kValues is a 256-entry reverse table built at compile time, with -1 for every byte outside the
 * alphabet. Encoding appends to an existing string after sizing it once. Decoding accepts only
 * canonical padded text, and an empty text gives an empty byte vector.
 */
#include "terminal/base64.hpp"

#include <array>

namespace lyrnox::terminal {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values() {
    std::array<std::int8_t, 256> values{};
    for (auto& value : values)
        value = -1;
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}

constexpr auto kValues = make_values();

}  // namespace

void base64_encode_into(std::span<const std::uint8_t> bytes, std::string& out) {
    const std::size_t start = out.size();
    // There are four characters for each started group of three bytes: 5 bytes give (5+2)/3*4 = 8.
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + start;
    std::size_t i = 0;
    // Each group packs 24 bits, read out as four 6-bit indexes from the highest.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // The missing low bits are zero: one byte 0xFF gives v = 0xFF0000, the indexes 63 and 48, then
    // "==".
    if (rest > 0) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2)
            v |= std::uint32_t{bytes[i + 1]} << 8;
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    base64_encode_into(bytes, out);
    return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        // Padding is accepted only in the last group; a '=' anywhere else maps to -1 and fails.
        if (last) {
            if (text[i + 3] == '=')
                padding = text[i + 2] == '=' ? 2 : 1;
        }
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            std::int8_t value = 0;
            // Padded positions contribute zero bits, so the checks below see only real characters.
            if (k < 4 - padding) {
                value = kValues[static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])];
                if (value < 0)
                    return std::nullopt;
            }
            v = (v << 6) | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<std::uint8_t>(v >> 16));
        if (padding == 2) {
            // For "QR==", the 'R' leaves nonzero bits after the single byte 0x41, so the text is
            // rejected; "QQ==" passes.
            if ((v & 0xFFFF) != 0)
                return std::nullopt;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
            if (padding == 1) {
                if ((v & 0xFF) != 0)
                    return std::nullopt;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }
    return bytes;
}

}  // namespace lyrnox::terminal
