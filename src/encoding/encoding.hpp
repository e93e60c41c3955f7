#pragma once

// Our implementation of the WHATWG Encoding Standard: every encoding and label of the
// standard, with decoders that follow its algorithms to the letter (the position and
// number of every U+FFFD matter to the callers).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace lyrnox::encoding {

enum class EncodingId : std::uint8_t {
    Utf8,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Replacement,
    Utf16Be,
    Utf16Le,
    XUserDefined,
};

// One encoding of the standard. Instances are static; compare them by address or id.
struct Encoding {
    EncodingId id;
    std::string_view name;  // the standard's name, e.g. "UTF-8", "GBK", "gb18030", "Big5"
};

// The encoding a WHATWG label names (ASCII white space trimmed, ASCII case ignored), or null.
const Encoding* for_label(std::string_view label);

// The encoding with the given id.
const Encoding& get(EncodingId id);

// Every encoding of the standard, in EncodingId order.
std::span<const Encoding> all();

struct Decoded {
    std::string text;  // UTF-8
    bool had_errors = false;
};

// Decodes without any byte-order-mark handling; malformed input becomes U+FFFD exactly
// where the standard's decoder emits it.
Decoded decode_without_bom_handling(const Encoding& encoding, std::span<const std::uint8_t> bytes);

// Decodes without byte-order-mark handling and without replacement; fails at the first
// malformed or incomplete sequence.
base::Result<std::string> decode_without_bom_handling_strict(const Encoding& encoding,
                                                             std::span<const std::uint8_t> bytes);

// How many U+FFFD a replacing decode of the bytes would emit for malformed input
// (without producing the text).
std::uint64_t count_replacements(const Encoding& encoding, std::span<const std::uint8_t> bytes);

// How many U+FFFD the text of a replacing decode would hold when that decode replaced any
// malformed input: the replacements plus every U+FFFD that the bytes themselves encode; 0 when
// nothing was replaced. Produces no text.
std::uint64_t count_replacement_characters(const Encoding& encoding,
                                           std::span<const std::uint8_t> bytes);

}  // namespace lyrnox::encoding
