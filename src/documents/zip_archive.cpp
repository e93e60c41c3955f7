/*
 * Opens ZIP archives through libzip, either from a file descriptor or from a memory buffer, and
 * reads their entries up to a bound the caller sets. Both openers first run check_directory on the
 * end-of-central-directory record through a ReadAt callback and refuse a declared directory that
 * cannot fit in the data. They then hand a libzip source to open_source. archive_error_text turns
 * libzip errors into texts prefixed "i/o error", "invalid Zip archive" or "unsupported Zip
 * archive". ZipArchive owns the zip handle and ZipEntry owns one opened entry; both can only be
 * moved, and each releases its handle when destroyed.
 */
#include "documents/zip_archive.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include <zip.h>

#include "base/error.hpp"

namespace lyrnox::documents {

namespace {

// Fixed sizes from the ZIP format: the EOCD record without its comment, the longest comment its
// 16-bit length allows, the Zip64 locator, the Zip64 end record, and a central directory entry
// without its variable fields.
constexpr std::uint64_t kEocdSize = 22;
constexpr std::uint64_t kMaxCommentSize = 65'535;
constexpr std::uint64_t kZip64LocatorSize = 20;
constexpr std::uint64_t kZip64EocdSize = 56;
constexpr std::uint64_t kCentralEntryMinSize = 46;

// Shared with archive_error_text, so the pre-check and libzip report the same cases in the same
// words.
const std::string kNoEocd = "invalid Zip archive: Could not find EOCD";
const std::string kMultiDisk =
    "unsupported Zip archive: Support for multi-disk files is not implemented";
const std::string kOversized = "unsupported Zip archive: Oversized central directory";

// Reads `size` bytes at `offset` into the buffer; false with errno set on failure.
using ReadAt = std::function<bool(std::uint64_t offset, std::uint8_t* buffer, std::size_t size)>;

// Example: the bytes 0x34 0x12 with width 2 give 0x1234; width may go up to 8.
std::uint64_t little_endian(const std::uint8_t* bytes, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

bool has_signature(const std::uint8_t* bytes, std::uint8_t third, std::uint8_t fourth) {
    return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == third && bytes[3] == fourth;
}

// Looks at the end-of-central-directory record before libzip does, so that a directory
// whose declared size or entry count cannot fit in the file is refused before anything
// is allocated for it. Returns the refusal, or nothing when libzip may go ahead.
std::optional<std::string> check_directory(std::uint64_t file_size, const ReadAt& read_at) {
    // A non-empty file too short for the record is left for libzip to reject; only an empty file
    // is refused here.
    if (file_size < kEocdSize)
        return file_size == 0 ? std::optional(kNoEocd) : std::nullopt;
    // Large enough for the record with the longest comment plus a Zip64 locator just before it; a
    // smaller file is read whole.
    const std::uint64_t tail_size =
        std::min(file_size, kEocdSize + kMaxCommentSize + kZip64LocatorSize);
    const std::uint64_t tail_start = file_size - tail_size;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
    if (!read_at(tail_start, tail.data(), tail.size()))
        return "i/o error: " + base::os_error_text(errno);

    std::optional<std::size_t> eocd;
    // Scans backward from the last offset where a whole 22-byte record fits, tail.size() - 22,
    // down to 0, so the signature nearest the end wins. Because of the post-decrement, the first
    // index checked is one below the starting value.
    for (std::size_t at = tail.size() - kEocdSize + 1; at-- > 0;) {
        if (has_signature(&tail[at], 5, 6)) {
            eocd = at;
            break;
        }
    }
    if (!eocd)
        return std::nullopt;  // libzip gives the same verdict in its own words
    const std::uint8_t* record = &tail[*eocd];
    // The total entry count sits at offset 10 and the directory's byte size at offset 12.
    std::uint64_t entries = little_endian(record + 10, 2);
    std::uint64_t directory_size = little_endian(record + 12, 4);
    // The central directory has to end where the EOCD starts, so its size cannot exceed this
    // position.
    std::uint64_t directory_end = tail_start + *eocd;
    bool zip64 = false;

    // The Zip64 locator sits immediately before the EOCD and holds the Zip64 end record's offset
    // at its byte 8.
    if (*eocd >= kZip64LocatorSize && has_signature(&tail[*eocd - kZip64LocatorSize], 6, 7)) {
        const std::uint64_t eocd64_offset = little_endian(&tail[*eocd - kZip64LocatorSize + 8], 8);
        std::uint8_t eocd64[kZip64EocdSize];
        // The Zip64 values replace the plain ones only when that record lies inside the file and
        // carries its signature; otherwise the plain record's values stand.
        if (eocd64_offset <= file_size - kZip64EocdSize &&
            read_at(eocd64_offset, eocd64, sizeof eocd64) && has_signature(eocd64, 6, 6)) {
            zip64 = true;
            entries = little_endian(eocd64 + 32, 8);
            directory_size = little_endian(eocd64 + 40, 8);
            directory_end = eocd64_offset;
        }
    }
    // Example: a Zip64 directory of 460 bytes holds at most 10 entries of 46 bytes, so a declared
    // count of 11 is refused. The count check applies only to Zip64, whose count is 64-bit.
    if (directory_size > directory_end ||
        (zip64 && entries > directory_size / kCentralEntryMinSize))
        return kOversized;
    return std::nullopt;
}

std::string archive_error_text(zip_error_t* error) {
    // Order matters: the two format verdicts come first, then any error with a system code is
    // shown as an i/o error, and a memory failure is reported as an oversized directory.
    const int code = zip_error_code_zip(error);
    if (code == ZIP_ER_NOZIP)
        return kNoEocd;
    if (code == ZIP_ER_MULTIDISK)
        return kMultiDisk;
    if (zip_error_system_type(error) == ZIP_ET_SYS)
        return "i/o error: " + base::os_error_text(zip_error_code_system(error));
    if (code == ZIP_ER_MEMORY)
        return kOversized;
    std::string reason = zip_error_strerror(error);
    return "invalid Zip archive: " + reason;
}

zip* open_source(zip_source_t* source, std::string& error_text) {
    zip_error_t error;
    zip_error_init(&error);
    zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        error_text = archive_error_text(&error);
        // On failure the source is freed here, so callers never free it after this call.
        zip_source_free(source);
    }
    zip_error_fini(&error);
    return archive;
}

}  // namespace

// Owns fd from the start: each failure before fdopen closes it, and after that the stream, and
// then the libzip source, holds it.
std::expected<ZipArchive, std::string> ZipArchive::open_descriptor(int fd) {
    struct stat metadata;
    if (::fstat(fd, &metadata) != 0) {
        const int saved = errno;
        ::close(fd);
        return std::unexpected("i/o error: " + base::os_error_text(saved));
    }
    // A negative reported size is taken as 0, which check_directory refuses as having no EOCD.
    const auto file_size = static_cast<std::uint64_t>(std::max<off_t>(metadata.st_size, 0));
    auto refusal = check_directory(
        file_size, [fd](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
            std::size_t done = 0;
            while (done < size) {
                // pread leaves the descriptor's file position untouched for the stream opened
                // later. Short reads loop, EINTR retries, and reaching the end of the file before
                // `size` bytes fails with EIO.
                const ssize_t got =
                    ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return false;
                if (got == 0) {
                    errno = EIO;
                    return false;
                }
                done += static_cast<std::size_t>(got);
            }
            return true;
        });
    if (refusal) {
        ::close(fd);
        return std::unexpected(std::move(*refusal));
    }
    FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        const int saved = errno;
        ::close(fd);
        return std::unexpected("i/o error: " + base::os_error_text(saved));
    }
    zip_error_t error;
    zip_error_init(&error);
    // A length of -1 makes the source span from offset 0 to the end of the file.
    zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
    if (!source) {
        std::string text = archive_error_text(&error);
        zip_error_fini(&error);
        // No source was created, so the stream still holds the descriptor, and closing the stream
        // closes fd.
        std::fclose(stream);
        return std::unexpected(std::move(text));
    }
    zip_error_fini(&error);
    std::string text;
    // From here on the source holds the stream; open_source frees it on failure.
    zip* archive = open_source(source, text);
    if (!archive)
        return std::unexpected(std::move(text));
    return ZipArchive(archive);
}

std::expected<ZipArchive, std::string> ZipArchive::open_memory(
    std::span<const std::uint8_t> bytes) {
    auto refusal = check_directory(
        bytes.size(), [bytes](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
            // This reader never fails, so with a memory archive a refusal comes only from the
            // record checks.
            std::memcpy(buffer, bytes.data() + offset, size);
            return true;
        });
    if (refusal)
        return std::unexpected(std::move(*refusal));
    zip_error_t error;
    zip_error_init(&error);
    // freep 0: libzip does not free the bytes and reads them in place, which is why they must
    // outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        std::string text = archive_error_text(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(text));
    }
    zip_error_fini(&error);
    std::string text;
    zip* archive = open_source(source, text);
    if (!archive)
        return std::unexpected(std::move(text));
    return ZipArchive(archive);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    // The guard keeps a self-move from discarding the handle it retains.
    if (this != &other) {
        if (archive_)
            zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
    }
    return *this;
}

ZipArchive::~ZipArchive() {
    if (archive_)
        zip_discard(archive_);
}

std::uint64_t ZipArchive::size() const {
    const zip_int64_t entries = zip_get_num_entries(archive_, 0);
    // libzip reports an error as a negative count, which becomes 0 here.
    return entries > 0 ? static_cast<std::uint64_t>(entries) : 0;
}

std::optional<std::string> ZipArchive::name(std::uint64_t index) const {
    const char* text = zip_get_name(archive_, index, 0);
    if (!text)
        return std::nullopt;
    return std::string(text);
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
    // libzip takes C strings: a name with a NUL in it can name no entry.
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string key(name);
    const zip_int64_t index = zip_name_locate(archive_, key.c_str(), 0);
    if (index < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

std::expected<ZipEntry, std::string> ZipArchive::open(std::uint64_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, index, 0, &stat) != 0)
        return std::unexpected(std::string(zip_strerror(archive_)));
    zip_file* file = zip_fopen_index(archive_, index, 0);
    if (!file)
        return std::unexpected(std::string(zip_strerror(archive_)));
    // An entry whose size is not marked valid gets 0, so read_up_to starts from a small buffer and
    // grows it.
    const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    return ZipEntry(file, declared);
}

ZipEntry::ZipEntry(ZipEntry&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), declared_size_(other.declared_size_) {}

ZipEntry& ZipEntry::operator=(ZipEntry&& other) noexcept {
    if (this != &other) {
        if (file_)
            zip_fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        declared_size_ = other.declared_size_;
    }
    return *this;
}

ZipEntry::~ZipEntry() {
    if (file_)
        zip_fclose(file_);
}

std::expected<std::string, std::string> ZipEntry::read_up_to(std::size_t limit) {
    // The buffer starts at the declared size (never above the limit) and grows only when the
    // data holds more than declared.
    std::string bytes;
    // Example: with a declared size of 100 and a limit of 1000, the buffer starts at 100. Once it
    // is full, capacity becomes max(200, 4096) capped at 1000, so 1000. A declared size of 0
    // starts at 0 and grows to 4096 on the first pass; a limit of 0 reads nothing.
    std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(declared_size_, limit));
    std::size_t used = 0;
    while (used < limit) {
        if (used == capacity)
            capacity = std::min(limit, std::max<std::size_t>(capacity * 2, 4096));
        zip_int64_t got = 0;
        // The callback's return value sets the string's length to the bytes actually held, so
        // after an error or the end of the data nothing unread is kept.
        bytes.resize_and_overwrite(capacity, [&](char* data, std::size_t) {
            got = zip_fread(file_, data + used, capacity - used);
            return used + static_cast<std::size_t>(std::max<zip_int64_t>(got, 0));
        });
        if (got < 0)
            return std::unexpected(std::string(zip_file_strerror(file_)));
        // A zero read means the entry's data ended before the limit was reached.
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace lyrnox::documents
