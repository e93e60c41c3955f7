#pragma once

// What must hold for any input to the decoders: shared by the fuzzers and by the regression
// test that replays the inputs they found (tests/encoding).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "encoding/encoding.hpp"

namespace lyrnox::encoding::fuzzing {

// Well-formed UTF-8 without surrogates, as the decoders must always produce.
inline bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t need = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            lower = b == 0xE0 ? 0xA0 : 0x80;
            upper = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            lower = b == 0xF0 ? 0x90 : 0x80;
            upper = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= need; ++k) {
            if (i + k >= text.size()) {
                return false;
            }
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < lower || c > upper) {
                return false;
            }
            lower = 0x80;
            upper = 0xBF;
        }
        i += need + 1;
    }
    return true;
}

inline std::uint64_t count_fffd(std::string_view text) {
    std::uint64_t count = 0;
    for (std::size_t i = text.find("\xEF\xBF\xBD"); i != std::string_view::npos;
         i = text.find("\xEF\xBF\xBD", i + 3)) {
        ++count;
    }
    return count;
}

// A description of the first broken invariant, or empty when all hold. The first byte of the
// input picks the encoding, the rest is decoded.
inline std::string check_decode(std::span<const std::uint8_t> input) {
    if (input.empty()) {
        return {};
    }
    const auto encodings = all();
    const Encoding& encoding = encodings[input[0] % encodings.size()];
    const auto bytes = input.subspan(1);
    const std::string name(encoding.name);

    const Decoded decoded = decode_without_bom_handling(encoding, bytes);
    if (!is_valid_utf8(decoded.text)) {
        return name + ": the text is not well-formed UTF-8";
    }
    const std::uint64_t replacements = count_replacements(encoding, bytes);
    if (decoded.had_errors != (replacements != 0)) {
        return name + ": had_errors disagrees with count_replacements";
    }
    const std::uint64_t fffd = count_fffd(decoded.text);
    if (fffd < replacements) {
        return name + ": fewer U+FFFD in the text than replacements counted";
    }
    if (count_replacement_characters(encoding, bytes) != (replacements == 0 ? 0 : fffd)) {
        return name + ": count_replacement_characters disagrees with the text";
    }
    const auto strict = decode_without_bom_handling_strict(encoding, bytes);
    if (strict.has_value() != (replacements == 0)) {
        return name + ": strict decoding disagrees with count_replacements";
    }
    if (strict && *strict != decoded.text) {
        return name + ": strict text differs from the replacing decode";
    }
    // Three UTF-8 bytes per input byte at the very most.
    if (decoded.text.size() > 3 * bytes.size() + 3) {
        return name + ": text longer than any decoder can produce";
    }
    return {};
}

// Label lookup: a label found must give the same encoding in lower case and trimmed of ASCII
// white space. A description of the failure, or empty.
inline std::string check_label(std::string_view label) {
    const Encoding* encoding = for_label(label);
    if (encoding == nullptr) {
        return {};
    }
    std::string lower;
    for (const char c : label) {
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const auto first = lower.find_first_not_of("\t\n\f\r ");
    const auto last = lower.find_last_not_of("\t\n\f\r ");
    if (first == std::string::npos ||
        for_label(lower.substr(first, last - first + 1)) != encoding) {
        return "label lookup depends on case or white space: " + std::string(label);
    }
    return {};
}

}  // namespace lyrnox::encoding::fuzzing
