/*
 * Decodes BIFF8 string forms and checks substream headers. Continued keeps a segment index and an
 * offset over a record and its CONTINUE records. rich_string reads an SST entry from it field by
 * field, and chars handles the option byte that restarts a character run in each new record.
 * unicode_string reads a string held wholly in one record, and check_bof turns a bad first record
 * into the format's error text.
 */
#include "office/xls/records.hpp"

#include "office/cfb/text.hpp"

namespace lyrnox::office::xls {
namespace {

constexpr std::uint16_t kBiff8 = 0x0600;

}  // namespace

bool Continued::chars(std::size_t count, bool high, std::string& out) {
    while (count > 0) {
        // Only when the current segment is used up and another follows: that segment's first byte
        // sets the width for the rest. Example: 5 16-bit characters with 6 bytes left take 3, then
        // an option byte of 0 reads the last 2 as single bytes.
        if (seg_ < segments_.size() && off_ >= segments_[seg_].size()) {
            // The characters go on in the next record, which starts with an option byte.
            ++seg_;
            off_ = 0;
            if (seg_ >= segments_.size() || segments_[seg_].empty()) {
                return false;
            }
            high = (segments_[seg_][0] & 1) != 0;
            off_ = 1;
        }
        if (seg_ >= segments_.size()) {
            return false;
        }
        const Bytes seg = segments_[seg_];
        const std::size_t width = high ? 2 : 1;
        const std::size_t available = (seg.size() - off_) / width;
        // A 16-bit character split across the record end, with one byte left, makes the read fail.
        if (available == 0) {
            return false;
        }
        const std::size_t take = std::min(count, available);
        const Bytes part = seg.subspan(off_, take * width);
        out += high ? utf16le_to_utf8(part) : cp1252_to_utf8(part);
        off_ += take * width;
        count -= take;
    }
    return true;
}

std::optional<std::string> rich_string(Continued& in) {
    auto cch = in.u16();
    auto flags = in.u8();
    if (!cch || !flags) {
        return std::nullopt;
    }
    std::uint32_t runs = 0;
    std::uint32_t ext = 0;
    // The run count comes before the extension size, and both come before the characters; their
    // data follows the characters and is skipped in the same order.
    if (*flags & 0x08) {
        auto r = in.u16();
        if (!r) {
            return std::nullopt;
        }
        runs = *r;
    }
    if (*flags & 0x04) {
        auto e = in.u32();
        if (!e) {
            return std::nullopt;
        }
        ext = *e;
    }
    std::string text;
    if (!in.chars(*cch, (*flags & 1) != 0, text)) {
        return std::nullopt;
    }
    // Formatting runs and phonetic data carry nothing the preview shows.
    if (!in.skip(4ULL * runs) || !in.skip(ext)) {
        return std::nullopt;
    }
    return text;
}

std::string unicode_string(Bytes b, std::size_t at, bool short_count) {
    const std::size_t cch = short_count ? le8(b, at) : le16(b, at);
    at += short_count ? 1 : 2;
    const bool high = (le8(b, at) & 1) != 0;
    ++at;
    const std::size_t avail = at <= b.size() ? b.size() - at : 0;
    // The count is clamped to the bytes present: cch 10 with 16-bit characters and 7 bytes left
    // yields 3 characters.
    const std::size_t n = std::min(cch, avail / (high ? 2 : 1));
    const Bytes chars = b.subspan(std::min(at, b.size()), n * (high ? 2 : 1));
    return high ? utf16le_to_utf8(chars) : cp1252_to_utf8(chars);
}

std::expected<void, std::string> check_bof(const Record& r, const std::string& where) {
    if (r.type != BOF) {
        // BOF record types of BIFF2, 3 and 4 get their version named in the error.
        if (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409) {
            return std::unexpected(fmt("unsupported BIFF version: BIFF{} {}",
                                       r.type == 0x0009   ? 2
                                       : r.type == 0x0209 ? 3
                                                          : 4,
                                       where));
        }
        return std::unexpected(
            fmt("invalid BIFF record: {} starts with record {}, not BOF", where, hex(r.type, 4)));
    }
    const std::uint16_t version = le16(r.data, 0);
    if (version != kBiff8) {
        const char* name = version == 0x0500 ? " (BIFF5)" : version == 0x0400 ? " (BIFF4)" : "";
        return std::unexpected(fmt("unsupported BIFF version: {}{}", hex(version, 4), name));
    }
    return {};
}

}  // namespace lyrnox::office::xls
