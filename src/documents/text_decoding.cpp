#include "documents/text_decoding.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/utf8.hpp"
#include "documents/text_unicode.hpp"

namespace lyrnox::documents {

namespace {

using encoding::EncodingId;

struct Alias {
    std::string_view input;
    std::string_view label;
};

constexpr std::array<Alias, 25> kAliases{{
    {"utf8", "utf-8"},
    {"utf-8-bom", "utf-8"},
    {"utf16", "utf-16le"},
    {"utf-16", "utf-16le"},
    {"utf16le", "utf-16le"},
    {"utf-16-le", "utf-16le"},
    {"unicode", "utf-16le"},
    {"utf16be", "utf-16be"},
    {"utf-16-be", "utf-16be"},
    {"gbk", "gbk"},
    {"ansi", "gbk"},
    {"cp936", "gbk"},
    {"windows-936", "gbk"},
    {"gb2312", "gb2312"},
    {"euc-cn", "gb2312"},
    {"hz-gb-2312", "gb2312"},
    {"gb18030", "gb18030"},
    {"big5", "big5"},
    {"big-5", "big5"},
    {"big5-hkscs", "big5"},
    {"iso-8859-1", "iso-8859-1"},
    {"iso8859-1", "iso-8859-1"},
    {"latin1", "iso-8859-1"},
    {"latin-1", "iso-8859-1"},
    {"cp819", "iso-8859-1"},
}};

constexpr std::size_t kDeclarationWindow = 4096;
constexpr std::size_t kUtf16Window = 512;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The encoding a byte-order mark selects and the mark's length; the given encoding and 0
// without a mark.
std::pair<const encoding::Encoding*, std::size_t> sniff_bom(std::span<const std::uint8_t> bytes,
                                                            const encoding::Encoding& given) {
    if (starts_with(bytes, {0xEF, 0xBB, 0xBF}))
        return {&encoding::get(EncodingId::Utf8), 3};
    if (starts_with(bytes, {0xFF, 0xFE}))
        return {&encoding::get(EncodingId::Utf16Le), 2};
    if (starts_with(bytes, {0xFE, 0xFF}))
        return {&encoding::get(EncodingId::Utf16Be), 2};
    return {&given, 0};
}

std::string_view text_of(std::span<const std::uint8_t> bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct Detection {
    std::string label;
    // True when the whole input was checked and is well-formed UTF-8.
    bool valid_utf8 = false;
};

std::optional<std::string> declared_label(std::span<const std::uint8_t> bytes) {
    const auto window = bytes.first(std::min(bytes.size(), kDeclarationWindow));
    const std::string text = unicode_lower(base::lossy_utf8(text_of(window)));
    constexpr std::string_view kSkip = "> \"'/";
    constexpr std::string_view kStop = " \"'/;>";
    for (const std::string_view needle :
         {std::string_view("charset="), std::string_view("encoding=")}) {
        const std::size_t found = text.find(needle);
        if (found == std::string::npos)
            continue;
        std::size_t begin = found + needle.size();
        while (begin < text.size() && kSkip.find(text[begin]) != std::string_view::npos)
            ++begin;
        std::size_t end = begin;
        while (end < text.size() && kStop.find(text[end]) == std::string_view::npos)
            ++end;
        if (end > begin)
            return normalize_encoding_label(std::string_view(text).substr(begin, end - begin));
    }
    return std::nullopt;
}

std::optional<std::string> utf16_without_mark(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    const std::size_t w = std::min(bytes.size(), kUtf16Window);
    std::size_t zeros_even = 0, zeros_odd = 0, text_even = 0, text_odd = 0;
    for (std::size_t i = 0; i < w; ++i) {
        const std::uint8_t b = bytes[i];
        const bool even = i % 2 == 0;
        if (b == 0)
            ++(even ? zeros_even : zeros_odd);
        if (b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E))
            ++(even ? text_even : text_odd);
    }
    if (zeros_odd > 2 * zeros_even && zeros_odd >= w / 8 && text_even > text_odd)
        return "utf-16le";
    if (zeros_even > 2 * zeros_odd && zeros_even >= w / 8 && text_odd > text_even)
        return "utf-16be";
    return std::nullopt;
}

template <class SecondByte>
std::size_t count_pairs(std::span<const std::uint8_t> bytes, SecondByte second_ok) {
    std::size_t pairs = 0;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i + 1 < n) {
        if (bytes[i] >= 0x81 && bytes[i] <= 0xFE && second_ok(bytes[i + 1])) {
            ++pairs;
            i += 2;
        } else {
            ++i;
        }
    }
    return pairs;
}

// The byte pairs that Big5 reads as characters, in one scan from the start.
struct Big5Pairs {
    std::size_t pairs = 0;
    // Pairs whose trail byte lies in 0x40..0x7E.
    std::size_t low_trail = 0;
    // Pairs whose lead byte lies below 0xA1 (the Hong Kong supplement's rows in Big5).
    std::size_t low_lead = 0;
};

Big5Pairs count_big5_pairs(std::span<const std::uint8_t> bytes) {
    Big5Pairs counts;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i + 1 < n) {
        const std::uint8_t lead = bytes[i];
        const std::uint8_t trail = bytes[i + 1];
        const bool low = trail >= 0x40 && trail <= 0x7E;
        if (lead >= 0x81 && lead <= 0xFE && (low || (trail >= 0xA1 && trail <= 0xFE))) {
            ++counts.pairs;
            counts.low_trail += low ? 1 : 0;
            counts.low_lead += lead < 0xA1 ? 1 : 0;
            i += 2;
        } else {
            ++i;
        }
    }
    return counts;
}

// Every Big5 pair is a GBK pair too, so the pair counts cannot tell the two apart. In Big5
// text about two pairs in five have a trail byte in 0x40..0x7E, where GB2312 has no
// character and GBK only its extension characters; those extension characters mostly have
// lead bytes below 0xA1 or trail bytes that Big5 does not use, which Big5 text (outside
// the Hong Kong supplement) never has. Measured on the zh_TW and zh_CN message catalogues
// of a Debian system: more than one pair in eight with a low trail byte, at most one in 32
// with a low lead byte, and a Big5 decode without replacement tell Big5 from GBK for texts
// of 32 pairs and more, and never take Simplified Chinese for Big5.
bool looks_like_big5(std::span<const std::uint8_t> bytes, const Big5Pairs& big5) {
    return big5.low_trail * 8 > big5.pairs && big5.low_lead * 32 <= big5.pairs &&
           count_replacement_chars(bytes, encoding::get(EncodingId::Big5)) == 0;
}

Detection detect(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (starts_with(bytes, {0xEF, 0xBB, 0xBF}))
        return {"utf-8"};
    if (starts_with(bytes, {0xFF, 0xFE}))
        return {"utf-16le"};
    if (starts_with(bytes, {0xFE, 0xFF}))
        return {"utf-16be"};
    if (auto declared = declared_label(bytes))
        return {std::move(*declared)};
    if (auto utf16 = utf16_without_mark(bytes))
        return {std::move(*utf16)};
    if (base::is_well_formed_utf8(bytes))
        return {"utf-8", true};

    const std::size_t p_gbk =
        count_pairs(bytes, [](std::uint8_t b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; });
    const Big5Pairs big5 = count_big5_pairs(bytes);
    if (std::max(p_gbk, big5.pairs) < std::max<std::size_t>(1, n / 8))
        return {"iso-8859-1"};
    if (looks_like_big5(bytes, big5))
        return {"big5"};
    // The rule between the Chinese encodings weighs the replacement counts: "gbk" when
    // gb18030 replaces at least as much as GBK, or more than Big5, else "gb18030". The GBK
    // decoder is the gb18030 decoder, so the first two counts are always equal and the rule
    // always gives "gbk"; the three decoding passes would change nothing and are skipped.
    return {"gbk"};
}

std::string latin1_to_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const std::uint8_t b : bytes)
        base::append_utf8(out, b);
    return out;
}

struct BomDecoded {
    std::string text;
    bool had_errors = false;
};

// Decodes with byte-order-mark sniffing: a UTF-8 or UTF-16 mark overrides the encoding and
// is dropped. Valid UTF-8 is passed through without the decoder and, when the caller hands
// over its buffer, without a copy.
BomDecoded decode_with_bom(std::span<const std::uint8_t> bytes, const encoding::Encoding& given,
                           std::string* owned, bool known_valid_utf8) {
    const auto [chosen, mark] = sniff_bom(bytes, given);
    const auto rest = bytes.subspan(mark);
    if (chosen->id == EncodingId::Utf8 &&
        ((mark == 0 && known_valid_utf8) || base::is_well_formed_utf8(rest))) {
        if (owned) {
            owned->erase(0, mark);
            return {std::move(*owned), false};
        }
        return {std::string(reinterpret_cast<const char*>(rest.data()), rest.size()), false};
    }
    auto decoded = encoding::decode_without_bom_handling(*chosen, rest);
    return {std::move(decoded.text), decoded.had_errors};
}

DecodedText decode_impl(std::span<const std::uint8_t> bytes, std::string* owned,
                        const std::optional<std::string>& requested) {
    Detection detection = detect(bytes);
    DecodedText result;
    result.encoding = (!requested || *requested == "auto") ? detection.label
                                                           : normalize_encoding_label(*requested);
    const std::string& label = result.encoding;
    const bool utf8_known = detection.valid_utf8;
    result.detected_encoding = std::move(detection.label);

    const encoding::Encoding* chosen = encoding_for_label(label);
    if (!chosen && label == "iso-8859-1") {
        result.text = latin1_to_utf8(bytes);
        return result;
    }
    if (!chosen)
        chosen = encoding::for_label(label);
    if (!chosen) {
        result.text = base::lossy_utf8(text_of(bytes));
        result.had_errors = true;
        return result;
    }
    auto decoded = decode_with_bom(bytes, *chosen, owned, utf8_known);
    result.text = std::move(decoded.text);
    result.had_errors = decoded.had_errors;
    return result;
}

}  // namespace

std::string normalize_encoding_label(std::string_view label) {
    std::string key = unicode_lower(trim_unicode_white_space(label));
    std::replace(key.begin(), key.end(), '_', '-');
    if (key.empty())
        return std::string(label);
    for (const Alias& alias : kAliases) {
        if (alias.input == key)
            return std::string(alias.label);
    }
    return std::string(label);
}

std::optional<std::string> requested_encoding(const std::optional<std::string>& request) {
    if (!request)
        return std::nullopt;
    const std::string lowered = unicode_lower(trim_unicode_white_space(*request));
    if (lowered.empty() || lowered == "auto")
        return std::nullopt;
    return normalize_encoding_label(lowered);
}

bool is_cjk_encoding(std::string_view label) {
    const std::string normalized = normalize_encoding_label(label);
    return normalized == "gbk" || normalized == "gb2312" || normalized == "gb18030" ||
           normalized == "big5";
}

const encoding::Encoding* encoding_for_label(std::string_view label) {
    const std::string normalized = normalize_encoding_label(label);
    if (normalized == "gbk" || normalized == "gb2312")
        return &encoding::get(EncodingId::Gbk);
    if (normalized == "big5")
        return &encoding::get(EncodingId::Big5);
    if (normalized == "utf-8")
        return &encoding::get(EncodingId::Utf8);
    if (normalized == "gb18030")
        return &encoding::get(EncodingId::Gb18030);
    if (normalized == "utf-16le")
        return &encoding::get(EncodingId::Utf16Le);
    if (normalized == "utf-16be")
        return &encoding::get(EncodingId::Utf16Be);
    return nullptr;
}

std::uint64_t count_replacement_chars(std::span<const std::uint8_t> bytes,
                                      const encoding::Encoding& given) {
    const auto [chosen, mark] = sniff_bom(bytes, given);
    return encoding::count_replacement_characters(*chosen, bytes.subspan(mark));
}

std::string detect_encoding(std::span<const std::uint8_t> bytes) {
    return std::move(detect(bytes).label);
}

DecodedText decode_text_bytes(std::span<const std::uint8_t> bytes,
                              const std::optional<std::string>& requested) {
    return decode_impl(bytes, nullptr, requested);
}

DecodedText decode_text_bytes(std::string&& bytes, const std::optional<std::string>& requested) {
    std::string owned = std::move(bytes);
    const auto view = bytes_of(owned);
    return decode_impl(view, &owned, requested);
}

}  // namespace lyrnox::documents
