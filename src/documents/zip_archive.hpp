#pragma once

// A read-only ZIP archive: a thin layer over libzip that speaks in our texts and never reads
// an entry past a bound that the caller sets.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

namespace lyrnox::documents {

class ZipEntry;

class ZipArchive {
  public:
    // Reads the central directory of the archive in an open file, taking over the descriptor
    // (closed on failure too). The error is "i/o error: <error>", "invalid Zip archive:
    // <reason>" or "unsupported Zip archive: <reason>".
    static std::expected<ZipArchive, std::string> open_descriptor(int fd);
    // The same for an archive held in memory; the bytes must outlive the archive.
    static std::expected<ZipArchive, std::string> open_memory(std::span<const std::uint8_t> bytes);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    // Number of entries, and each entry's name in stored order (none if it cannot be read).
    std::uint64_t size() const;
    std::optional<std::string> name(std::uint64_t index) const;
    // The index of the entry with exactly this name, through the archive's name index.
    std::optional<std::uint64_t> find(std::string_view name) const;
    // Opens an entry for reading (decompressing); fails for an encrypted entry or an unknown
    // compression method.
    std::expected<ZipEntry, std::string> open(std::uint64_t index) const;

  private:
    explicit ZipArchive(zip* archive) : archive_(archive) {}
    zip* archive_ = nullptr;
};

class ZipEntry {
  public:
    ZipEntry(ZipEntry&&) noexcept;
    ZipEntry& operator=(ZipEntry&&) noexcept;
    ~ZipEntry();

    // The uncompressed size that the central directory declares.
    std::uint64_t declared_size() const { return declared_size_; }
    // Reads at most `limit` bytes, fewer only at the end of the entry's data.
    std::expected<std::string, std::string> read_up_to(std::size_t limit);

  private:
    friend class ZipArchive;
    ZipEntry(zip_file* file, std::uint64_t declared_size)
        : file_(file), declared_size_(declared_size) {}
    zip_file* file_ = nullptr;
    std::uint64_t declared_size_ = 0;
};

}  // namespace lyrnox::documents
