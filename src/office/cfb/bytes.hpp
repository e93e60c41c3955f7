#pragma once

// Little-endian reads over byte spans, shared by the compound-file layer and the binary readers.
// Every read is checked against the span; out-of-range reads give zero or std::nullopt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace lyrnox::office {

using Bytes = std::span<const std::uint8_t>;

inline std::uint8_t le8(Bytes b, std::size_t at) {
    return at < b.size() ? b[at] : 0;
}

inline std::uint16_t le16(Bytes b, std::size_t at) {
    if (at > b.size() || b.size() - at < 2) {
        return 0;
    }
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t le32(Bytes b, std::size_t at) {
    if (at > b.size() || b.size() - at < 4) {
        return 0;
    }
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::uint64_t le64(Bytes b, std::size_t at) {
    if (at > b.size() || b.size() - at < 8) {
        return 0;
    }
    return static_cast<std::uint64_t>(le32(b, at)) |
           (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

// True when [at, at + len) lies inside b (without overflow).
inline bool fits(Bytes b, std::size_t at, std::size_t len) {
    return at <= b.size() && len <= b.size() - at;
}

// The sub-span [at, at + len), or nullopt when it does not lie inside b.
inline std::optional<Bytes> slice(Bytes b, std::size_t at, std::size_t len) {
    if (!fits(b, at, len)) {
        return std::nullopt;
    }
    return b.subspan(at, len);
}

namespace detail {

inline std::string to_text(std::string_view s) {
    return std::string(s);
}
inline std::string to_text(const std::string& s) {
    return s;
}
inline std::string to_text(const char* s) {
    return s;
}
template <class T>
requires std::is_integral_v<T> std::string to_text(T v) {
    return std::to_string(v);
}

}  // namespace detail

// "0x" followed by `v` in upper-case hexadecimal, at least `digits` digits.
inline std::string hex(std::uint64_t v, int digits) {
    static constexpr char digit_chars[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digit_chars[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    while (static_cast<int>(s.size()) < digits) {
        s.insert(s.begin(), '0');
    }
    return "0x" + s;
}

// Replaces each "{}" of `pattern` with the next argument's text (a small stand-in for
// std::format, which this compiler's library lacks).
template <class... Args>
std::string fmt(std::string_view pattern, const Args&... args) {
    const std::string texts[] = {detail::to_text(args)..., std::string()};
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' &&
            next < sizeof...(Args)) {
            out += texts[next++];
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

}  // namespace lyrnox::office
