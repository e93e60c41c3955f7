#pragma once

// Encoding labels, encoding detection and decoding of text bytes. Every function here is a
// pure function of its arguments and never fails: malformed input becomes U+FFFD and shows
// in the replacement flag.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "encoding/encoding.hpp"

namespace lyrnox::documents {

struct DecodedText {
    std::string text;               // UTF-8
    std::string encoding;           // the label the bytes were decoded under
    std::string detected_encoding;  // what detection found for the same bytes
    bool had_errors = false;        // malformed input was replaced, or the label is unknown
};

// The canonical label of a listed label or alias ("Latin_1" -> "iso-8859-1"), else the input
// unchanged.
std::string normalize_encoding_label(std::string_view label);

// The label a command's optional encoding argument asks for; none (also for "", "auto" and
// blanks) means detect.
std::optional<std::string> requested_encoding(const std::optional<std::string>& request);

// "gbk", "gb2312", "gb18030" or "big5" after normalisation.
bool is_cjk_encoding(std::string_view label);

// The library encoding of one of the seven library labels ("iso-8859-1" is not one), else null.
const encoding::Encoding* encoding_for_label(std::string_view label);

// The number of U+FFFD in the text decoded with byte-order-mark sniffing (a UTF-8 or UTF-16
// mark overrides the encoding and is dropped); 0 when nothing was replaced.
std::uint64_t count_replacement_chars(std::span<const std::uint8_t> bytes,
                                      const encoding::Encoding& encoding);

// A label for bytes that come without one: mark, declaration, UTF-16 test, UTF-8, then
// Chinese double-byte text or Latin-1.
std::string detect_encoding(std::span<const std::uint8_t> bytes);

// Detects, then decodes by the requested label (absent or exactly "auto": the detected one).
DecodedText decode_text_bytes(std::span<const std::uint8_t> bytes,
                              const std::optional<std::string>& requested);

// The same, taking over the buffer so that valid UTF-8 needs no copy.
DecodedText decode_text_bytes(std::string&& bytes, const std::optional<std::string>& requested);

}  // namespace lyrnox::documents
