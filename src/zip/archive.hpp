#pragma once

// A read-only ZIP archive over libzip, for every reader of ZIP-based files. It never reads
// an entry past a bound and reports failures as kinds, which each caller turns into the
// texts of its own messages.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct zip;
struct zip_file;

namespace lyrnox::zip {

// How `Archive::find` matches a name with the entries' names.
enum class NameMatch {
    // Byte for byte against the names as libzip decodes them (CP437 turned into UTF-8
    // unless the entry is flagged UTF-8).
    exact,
    // Against the stored bytes of the names, ASCII letter case ignored and '\' taken as '/'
    // (as Office packages name their parts).
    package_part,
};

struct Options {
    NameMatch names = NameMatch::exact;
    // Refuse, before libzip allocates anything for it, an archive whose end record declares
    // a central directory larger than the bytes in front of it.
    bool check_directory = false;
    // The most bytes `read` inflates for one entry (all reads together: four times this);
    // 0 takes `default_entry_limit` of the archive's size.
    std::uint64_t entry_limit = 0;
};

struct Error {
    enum class Kind {
        not_zip,              // no end of central directory record
        multi_disk,           // split over several files
        oversized_directory,  // the directory cannot fit in the archive
        io,                   // the system failed a read; `os_error` holds its number
        invalid,              // any other refusal of the archive
        entry,                // an entry could not be opened or inflated
        encrypted,            // the entry is encrypted
        entry_too_large,      // the entry inflates past `limit`
        total_too_large,      // all reads together inflate past `limit`
    };
    Kind kind = Kind::invalid;
    // libzip's description of the failure ("Not a zip archive", "Read error: ...").
    std::string text;
    int os_error = 0;
    // For failures of one entry: its stored name (its index when it has none).
    std::string entry;
    std::uint64_t limit = 0;
};

class Entry;

class Archive {
  public:
    // 256 MiB or 100 times the archive's size, whichever is larger.
    static std::uint64_t default_entry_limit(std::size_t archive_size);

    // Reads the central directory of the archive in an open file, taking over the descriptor
    // (closed on failure too).
    static std::expected<Archive, Error> open_descriptor(int fd, Options options);
    // The same for an archive held in memory; the bytes must outlive the archive.
    static std::expected<Archive, Error> open_memory(std::span<const std::uint8_t> bytes,
                                                     Options options);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive();

    // Number of entries, and each entry's name in stored order (none if it cannot be read).
    std::uint64_t size() const;
    std::optional<std::string> name(std::uint64_t index) const;
    // The index of the entry of that name, matched as the options say; none when absent.
    std::optional<std::uint64_t> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }

    // Opens an entry for reading (inflating); fails for an encrypted entry or an unknown
    // compression method.
    std::expected<Entry, Error> open(std::uint64_t index) const;

    // The entry's inflated bytes. Refuses an encrypted entry before reading it, an entry that
    // inflates past the entry limit, and any read once all reads together have inflated past
    // four times that limit (a package that names one large part many times).
    std::expected<std::string, Error> read(std::uint64_t index) const;

  private:
    struct Handle;
    Archive() = default;
    static std::expected<Archive, Error> adopt(::zip* archive, Options options,
                                               std::uint64_t archive_size);

    std::unique_ptr<Handle> handle_;
    Options options_;
    mutable std::uint64_t total_read_ = 0;
    std::unordered_map<std::string, std::uint64_t> folded_names_;  // package_part only
};

// One entry opened for reading.
class Entry {
  public:
    Entry(Entry&&) noexcept;
    Entry& operator=(Entry&&) noexcept;
    ~Entry();

    // The uncompressed size that the central directory declares.
    std::uint64_t declared_size() const { return declared_size_; }
    // Reads at most `limit` bytes, fewer only at the end of the entry's data.
    std::expected<std::string, Error> read_up_to(std::size_t limit);

  private:
    friend class Archive;
    Entry(zip_file* file, std::uint64_t declared_size, std::string name)
        : file_(file), declared_size_(declared_size), name_(std::move(name)) {}
    zip_file* file_ = nullptr;
    std::uint64_t declared_size_ = 0;
    std::string name_;
};

}  // namespace lyrnox::zip
