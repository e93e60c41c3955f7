/*
 * Holds the table of all 40 encodings, indexed by EncodingId, and the public entry points over it.
 * for_label maps a label to an entry; the four decode and count functions each build a Sink in a
 * different mode, sized to the input, run detail::decode, and read the text or the error counts
 * back from the sink.
 */
#include "encoding/encoding.hpp"

#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "encoding/decoders.hpp"
#include "encoding/generated/tables.hpp"

namespace lyrnox::encoding {

namespace {

// Each entry pairs an id with its name; get and for_label hand out references and pointers into
// this array, which lives for the whole program.
constexpr std::array<Encoding, 40> all_encodings{{
    {EncodingId::Utf8, "UTF-8"},
    {EncodingId::Ibm866, "IBM866"},
    {EncodingId::Iso8859_2, "ISO-8859-2"},
    {EncodingId::Iso8859_3, "ISO-8859-3"},
    {EncodingId::Iso8859_4, "ISO-8859-4"},
    {EncodingId::Iso8859_5, "ISO-8859-5"},
    {EncodingId::Iso8859_6, "ISO-8859-6"},
    {EncodingId::Iso8859_7, "ISO-8859-7"},
    {EncodingId::Iso8859_8, "ISO-8859-8"},
    {EncodingId::Iso8859_8I, "ISO-8859-8-I"},
    {EncodingId::Iso8859_10, "ISO-8859-10"},
    {EncodingId::Iso8859_13, "ISO-8859-13"},
    {EncodingId::Iso8859_14, "ISO-8859-14"},
    {EncodingId::Iso8859_15, "ISO-8859-15"},
    {EncodingId::Iso8859_16, "ISO-8859-16"},
    {EncodingId::Koi8R, "KOI8-R"},
    {EncodingId::Koi8U, "KOI8-U"},
    {EncodingId::Macintosh, "macintosh"},
    {EncodingId::Windows874, "windows-874"},
    {EncodingId::Windows1250, "windows-1250"},
    {EncodingId::Windows1251, "windows-1251"},
    {EncodingId::Windows1252, "windows-1252"},
    {EncodingId::Windows1253, "windows-1253"},
    {EncodingId::Windows1254, "windows-1254"},
    {EncodingId::Windows1255, "windows-1255"},
    {EncodingId::Windows1256, "windows-1256"},
    {EncodingId::Windows1257, "windows-1257"},
    {EncodingId::Windows1258, "windows-1258"},
    {EncodingId::XMacCyrillic, "x-mac-cyrillic"},
    {EncodingId::Gbk, "GBK"},
    {EncodingId::Gb18030, "gb18030"},
    {EncodingId::Big5, "Big5"},
    {EncodingId::EucJp, "EUC-JP"},
    {EncodingId::Iso2022Jp, "ISO-2022-JP"},
    {EncodingId::ShiftJis, "Shift_JIS"},
    {EncodingId::EucKr, "EUC-KR"},
    {EncodingId::Replacement, "replacement"},
    {EncodingId::Utf16Be, "UTF-16BE"},
    {EncodingId::Utf16Le, "UTF-16LE"},
    {EncodingId::XUserDefined, "x-user-defined"},
}};

// Makes the static_assert below fail if any entry sits at an index other than its id's value,
// which get relies on to index by id.
constexpr bool ids_in_order() {
    for (std::size_t i = 0; i < all_encodings.size(); ++i) {
        if (static_cast<std::size_t>(all_encodings[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(ids_in_order());

// No label is longer, so longer input is rejected before the lowercase copy into the fixed buffer.
constexpr std::size_t longest_label = 19;  // "cseucpkdfmtjapanese"

constexpr bool is_ascii_white_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

const Encoding& get(EncodingId id) {
    return all_encodings.at(static_cast<std::size_t>(id));
}

const Encoding* for_label(std::string_view label) {
    // Whitespace is trimmed from both ends before the length check, so a padded label still fits.
    while (!label.empty() && is_ascii_white_space(label.front())) {
        label.remove_prefix(1);
    }
    while (!label.empty() && is_ascii_white_space(label.back())) {
        label.remove_suffix(1);
    }
    if (label.empty() || label.size() > longest_label) {
        return nullptr;
    }
    // The copy holds at most 19 bytes, which the length check above guarantees.
    std::array<char, longest_label> buffer{};
    std::ranges::transform(label, buffer.begin(), [](char c) { return base::ascii_lower(c); });
    const std::string_view lower(buffer.data(), label.size());
    // Binary search needs tables::labels sorted by label; the hit is checked for equality because
    // lower_bound returns the first label not less than the input.
    const auto it = std::ranges::lower_bound(tables::labels, lower, {}, &tables::Label::label);
    if (it == tables::labels.end() || it->label != lower) {
        return nullptr;
    }
    return &get(it->id);
}

std::span<const Encoding> all() {
    return all_encodings;
}

Decoded decode_without_bom_handling(const Encoding& encoding, std::span<const std::uint8_t> bytes) {
    // The sink starts sized to the input; decode's result is not needed, since errors() tells
    // whether any error occurred.
    detail::Sink<detail::Mode::Replace> sink(bytes.size());
    (void)detail::decode(encoding.id, sink, bytes.data(), bytes.size());
    const bool had_errors = sink.errors() != 0;
    return Decoded{sink.take_text(), had_errors};
}

base::Result<std::string> decode_without_bom_handling_strict(const Encoding& encoding,
                                                             std::span<const std::uint8_t> bytes) {
    detail::Sink<detail::Mode::Strict> sink(bytes.size());
    // False means the sink stopped at the first error; the message names the encoding.
    if (!detail::decode(encoding.id, sink, bytes.data(), bytes.size())) {
        return std::unexpected(
            base::Error("the bytes are not well-formed " + std::string(encoding.name)));
    }
    return sink.take_text();
}

std::uint64_t count_replacements(const Encoding& encoding, std::span<const std::uint8_t> bytes) {
    detail::Sink<detail::Mode::Count> sink(bytes.size());
    (void)detail::decode(encoding.id, sink, bytes.data(), bytes.size());
    return sink.errors();
}

std::uint64_t count_replacement_characters(const Encoding& encoding,
                                           std::span<const std::uint8_t> bytes) {
    detail::Sink<detail::Mode::CountFffd> sink(bytes.size());
    (void)detail::decode(encoding.id, sink, bytes.data(), bytes.size());
    // Encoded U+FFFD bytes count only when there is at least one error: 2 errors and 1 encoded
    // U+FFFD give 3, but no errors give 0 however many are present.
    return sink.errors() == 0 ? 0 : sink.errors() + sink.encoded_fffd();
}

}  // namespace lyrnox::encoding
