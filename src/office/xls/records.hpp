#pragma once

// BIFF8 records: walking the records of a stream, reading across CONTINUE records, and the
// string forms the workbook uses.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "office/cfb/bytes.hpp"

namespace lyrnox::office::xls {

// Record types.
inline constexpr std::uint16_t BOF = 0x0809;
inline constexpr std::uint16_t EOF_ = 0x000A;
inline constexpr std::uint16_t FILEPASS = 0x002F;
inline constexpr std::uint16_t DATEMODE = 0x0022;
inline constexpr std::uint16_t FORMAT = 0x041E;
inline constexpr std::uint16_t XF = 0x00E0;
inline constexpr std::uint16_t SST = 0x00FC;
inline constexpr std::uint16_t CONTINUE = 0x003C;
inline constexpr std::uint16_t BOUNDSHEET = 0x0085;
inline constexpr std::uint16_t LABELSST = 0x00FD;
inline constexpr std::uint16_t LABEL = 0x0204;
inline constexpr std::uint16_t RSTRING = 0x00D6;
inline constexpr std::uint16_t NUMBER = 0x0203;
inline constexpr std::uint16_t RK = 0x027E;
inline constexpr std::uint16_t MULRK = 0x00BD;
inline constexpr std::uint16_t BOOLERR = 0x0205;
inline constexpr std::uint16_t FORMULA = 0x0006;
inline constexpr std::uint16_t STRING = 0x0207;
inline constexpr std::uint16_t MERGEDCELLS = 0x00E5;
inline constexpr std::uint16_t SHRFMLA = 0x04BC;
inline constexpr std::uint16_t ARRAY = 0x0221;
inline constexpr std::uint16_t TABLE = 0x0236;

struct Record {
    std::uint16_t type;
    Bytes data;
    std::size_t offset;
};

// Walks the records of the stream from `at`; a record running past the end is an error.
class Records {
  public:
    Records(Bytes stream, std::size_t at) : stream_(stream), at_(at) {}

    bool done() const { return at_ + 4 > stream_.size(); }

    std::expected<Record, std::string> next() {
        const std::uint16_t type = le16(stream_, at_);
        const std::size_t size = le16(stream_, at_ + 2);
        auto data = slice(stream_, at_ + 4, size);
        if (!data) {
            return std::unexpected(
                fmt("invalid BIFF record: record {} at offset {} runs past the end of the stream "
                    "({} bytes)",
                    hex(type, 4), at_, stream_.size()));
        }
        Record r{type, *data, at_};
        at_ += 4 + size;
        return r;
    }

    // The type of the next record, or 0 at the end.
    std::uint16_t peek() const { return done() ? 0 : le16(stream_, at_); }

  private:
    Bytes stream_;
    std::size_t at_;
};

// Reads across a record and the CONTINUE records after it. Unicode characters that cross
// into a CONTINUE record restart with a new option byte there.
class Continued {
  public:
    explicit Continued(std::vector<Bytes> segments) : segments_(std::move(segments)) {}

    bool at_end() {
        skip_empty();
        return seg_ >= segments_.size();
    }

    bool bytes(std::size_t n, std::vector<std::uint8_t>* out) {
        while (n > 0) {
            skip_empty();
            if (seg_ >= segments_.size()) {
                return false;
            }
            const std::size_t take = std::min(n, segments_[seg_].size() - off_);
            if (out) {
                out->insert(out->end(), segments_[seg_].begin() + static_cast<std::ptrdiff_t>(off_),
                            segments_[seg_].begin() + static_cast<std::ptrdiff_t>(off_ + take));
            }
            off_ += take;
            n -= take;
        }
        return true;
    }

    bool skip(std::uint64_t n) {
        while (n > 0) {
            skip_empty();
            if (seg_ >= segments_.size()) {
                return false;
            }
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, segments_[seg_].size() - off_));
            off_ += take;
            n -= take;
        }
        return true;
    }

    std::optional<std::uint32_t> u8() {
        std::vector<std::uint8_t> b;
        if (!bytes(1, &b)) {
            return std::nullopt;
        }
        return b[0];
    }
    std::optional<std::uint32_t> u16() {
        std::vector<std::uint8_t> b;
        if (!bytes(2, &b)) {
            return std::nullopt;
        }
        return le16(b, 0);
    }
    std::optional<std::uint32_t> u32() {
        std::vector<std::uint8_t> b;
        if (!bytes(4, &b)) {
            return std::nullopt;
        }
        return le32(b, 0);
    }

    // `count` characters, 8-bit or 16-bit as `high` says, switching width at record ends.
    bool chars(std::size_t count, bool high, std::string& out);

  private:
    void skip_empty() {
        while (seg_ < segments_.size() && off_ >= segments_[seg_].size()) {
            ++seg_;
            off_ = 0;
        }
    }

    std::vector<Bytes> segments_;
    std::size_t seg_ = 0;
    std::size_t off_ = 0;
};

// An XLUnicodeRichExtendedString as it appears in the SST (and the STRING record).
std::optional<std::string> rich_string(Continued& in);

// An XLUnicodeString inside one record (LABEL): cch (2 bytes, or 1 with `short_count`),
// option byte, characters.
std::string unicode_string(Bytes b, std::size_t at, bool short_count);

// Checks that a substream starts with a BIFF8 BOF record; `where` names it in the error
// ("unsupported BIFF version: ...", "invalid BIFF record: ...").
std::expected<void, std::string> check_bof(const Record& r, const std::string& where);

}  // namespace lyrnox::office::xls
