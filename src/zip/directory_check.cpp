/*
 * Scans the archive's tail for the end of central directory record. When a ZIP64 locator sits
 * right before that record and leads to a ZIP64 record, the entry count and directory size come
 * from the ZIP64 record. The archive is refused when the declared directory is larger than the
 * bytes before where it ends, or when a ZIP64 count exceeds what that size can hold. All reads go
 * through the caller's read_at, so files and memory are checked alike. A file with no record is
 * left for libzip to judge.
 */
#include "zip/directory_check.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace lyrnox::zip {

namespace {

constexpr std::uint64_t kEocdSize = 22;
constexpr std::uint64_t kMaxCommentSize = 65'535;
constexpr std::uint64_t kZip64LocatorSize = 20;
constexpr std::uint64_t kZip64EocdSize = 56;
constexpr std::uint64_t kCentralEntryMinSize = 46;

// Example: bytes 34 12 with width 2 give 0x1234.
std::uint64_t little_endian(const std::uint8_t* bytes, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

bool has_signature(const std::uint8_t* bytes, std::uint8_t third, std::uint8_t fourth) {
    return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == third && bytes[3] == fourth;
}

}  // namespace

std::optional<Error> check_directory(std::uint64_t file_size, const ReadAt& read_at) {
    if (file_size < kEocdSize)
        return std::nullopt;
    // 22 + 65,535 + 20 = 65,577 bytes, which covers a record with the longest comment plus the
    // ZIP64 locator in front of it.
    const std::uint64_t tail_size =
        std::min(file_size, kEocdSize + kMaxCommentSize + kZip64LocatorSize);
    const std::uint64_t tail_start = file_size - tail_size;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
    if (!read_at(tail_start, tail.data(), tail.size())) {
        const int number = errno;
        return archive_failure(Error::Kind::io, "Read error", number);
    }

    std::optional<std::size_t> eocd;
    // The scan runs backwards from the last offset where a whole 22-byte record fits, so the
    // record nearest the end wins. Example: a 100-byte tail is scanned from 78 down to 0.
    for (std::size_t at = tail.size() - kEocdSize + 1; at-- > 0;) {
        if (has_signature(&tail[at], 5, 6)) {
            eocd = at;
            break;
        }
    }
    if (!eocd)
        return std::nullopt;  // libzip gives the same verdict
    const std::uint8_t* record = &tail[*eocd];
    std::uint64_t entries = little_endian(record + 10, 2);
    std::uint64_t directory_size = little_endian(record + 12, 4);
    // The classic directory must end where this record starts.
    std::uint64_t directory_end = tail_start + *eocd;
    bool zip64 = false;

    // The locator is the 20 bytes right before the record; its bytes 8–15 hold the ZIP64 record's
    // offset.
    if (*eocd >= kZip64LocatorSize && has_signature(&tail[*eocd - kZip64LocatorSize], 6, 7)) {
        const std::uint64_t eocd64_offset = little_endian(&tail[*eocd - kZip64LocatorSize + 8], 8);
        std::uint8_t eocd64[kZip64EocdSize];
        // When the ZIP64 record cannot be read or lacks its signature, the classic values stand.
        if (eocd64_offset <= file_size - kZip64EocdSize &&
            read_at(eocd64_offset, eocd64, sizeof eocd64) && has_signature(eocd64, 6, 6)) {
            zip64 = true;
            entries = little_endian(eocd64 + 32, 8);
            directory_size = little_endian(eocd64 + 40, 8);
            directory_end = eocd64_offset;
        }
    }
    // Example: a record at 900 declaring a 2000-byte directory is refused. Each central entry
    // takes at least 46 bytes, so a ZIP64 count above directory_size / 46 cannot fit.
    if (directory_size > directory_end ||
        (zip64 && entries > directory_size / kCentralEntryMinSize))
        return archive_failure(Error::Kind::oversized_directory, "Oversized central directory");
    return std::nullopt;
}

}  // namespace lyrnox::zip
