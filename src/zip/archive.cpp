/*
 * Wraps libzip for read-only access. open_descriptor and open_memory may first run check_directory
 * over the raw bytes, then open the archive through open_source. They hand the result to adopt,
 * which fixes the entry limit and, for package_part matching, builds the folded name index. find
 * uses that index or libzip's exact lookup. open gives an Entry to stream with read_up_to, while
 * read inflates a whole entry under the per-entry limit and under a running total shared by every
 * read of one Archive. Failures become Error values whose kind callers map to their own texts.
 */
#include "zip/archive.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <zip.h>

#include "base/error.hpp"
#include "zip/directory_check.hpp"

namespace lyrnox::zip {

namespace {

constexpr std::uint64_t kMinEntryLimit = 256ull * 1024 * 1024;

// Folds only ASCII A–Z and the backslash; other bytes, UTF-8 included, pass unchanged. Example:
// "Word\Document.XML" becomes "word/document.xml".
std::string folded_part_name(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    return out;
}

Error not_zip() {
    return archive_failure(Error::Kind::not_zip, "Not a zip archive");
}

// The checks run in order: the no-zip and multi-disk codes come first, then any system error
// becomes io with its errno, and a memory error is reported as oversized_directory. Anything else
// stays invalid, with libzip's text.
Error archive_error(zip_error_t* error) {
    const char* description = zip_error_strerror(error);
    Error out = archive_failure(Error::Kind::invalid,
                                description ? std::string(description) : "unknown error");
    const int code = zip_error_code_zip(error);
    if (code == ZIP_ER_NOZIP)
        out.kind = Error::Kind::not_zip;
    else if (code == ZIP_ER_MULTIDISK)
        out.kind = Error::Kind::multi_disk;
    else if (zip_error_system_type(error) == ZIP_ET_SYS) {
        out.kind = Error::Kind::io;
        out.os_error = zip_error_code_system(error);
    } else if (code == ZIP_ER_MEMORY)
        out.kind = Error::Kind::oversized_directory;
    return out;
}

Error os_error(int number) {
    return archive_failure(Error::Kind::io, std::strerror(number), number);
}

// limit stays 0 for kinds that carry no bound.
Error entry_failure(Error::Kind kind, std::string text, std::string name, std::uint64_t limit = 0) {
    Error error = archive_failure(kind, std::move(text));
    error.entry = std::move(name);
    error.limit = limit;
    return error;
}

// Opens an archive read-only over the source that `make_source` creates (given the error to
// fill when it cannot); a source the archive does not open over is freed.
template <class MakeSource>
std::expected<zip_t*, Error> open_source(MakeSource make_source) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = nullptr;
    // When make_source fails it has already filled error, and no open is tried. When the open
    // fails, the source is still owned here and is freed.
    if (zip_source_t* source = make_source(&error)) {
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!archive)
            zip_source_free(source);
    }
    // The Error is built before zip_error_fini releases the error's contents.
    std::expected<zip_t*, Error> opened = archive;
    if (!archive)
        opened = std::unexpected(archive_error(&error));
    zip_error_fini(&error);
    return opened;
}

// Retries on EINTR and loops until size bytes are in. Hitting end of file sets errno to EIO, so
// the caller's errno-based report still has a number.
bool read_fully_at(int fd, std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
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
}

}  // namespace

// Owns the zip_t; zip_discard frees it without writing anything back.
struct Archive::Handle {
    zip_t* archive = nullptr;
    ~Handle() {
        if (archive)
            zip_discard(archive);
    }
};

// Example: a 10,000,000-byte archive gives 1,000,000,000 bytes, above the 268,435,456-byte floor.
std::uint64_t Archive::default_entry_limit(std::size_t archive_size) {
    return std::max<std::uint64_t>(kMinEntryLimit, static_cast<std::uint64_t>(archive_size) * 100);
}

// These are defined here, where Handle is complete, because unique_ptr<Handle> needs the full type
// to destroy it.
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

std::expected<Archive, Error> Archive::adopt(zip_t* archive, Options options,
                                             std::uint64_t archive_size) {
    Archive result;
    // The handle takes the archive first, so the early return below still discards it.
    result.handle_ = std::make_unique<Handle>();
    result.handle_->archive = archive;
    if (options.entry_limit == 0)
        options.entry_limit = default_entry_limit(static_cast<std::size_t>(archive_size));
    result.options_ = options;
    // Names are read raw, matching what name() answers outside exact mode. A name libzip cannot
    // give is skipped. When two names fold alike, emplace keeps the first, lower index.
    if (options.names == NameMatch::package_part) {
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        if (count < 0)
            return std::unexpected(
                archive_failure(Error::Kind::invalid, "cannot count the entries"));
        for (zip_int64_t i = 0; i < count; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            if (const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW))
                result.folded_names_.emplace(folded_part_name(name), index);
        }
    }
    return result;
}

std::expected<Archive, Error> Archive::open_descriptor(int fd, Options options) {
    struct stat metadata;
    // errno is saved before close can change it. The descriptor is closed on every failure up to
    // fdopen, as the header promises.
    if (::fstat(fd, &metadata) != 0) {
        const int saved = errno;
        ::close(fd);
        return std::unexpected(os_error(saved));
    }
    // A negative st_size counts as 0, and an empty file is refused as not_zip before any read.
    const auto file_size = static_cast<std::uint64_t>(std::max<off_t>(metadata.st_size, 0));
    if (file_size == 0) {
        ::close(fd);
        return std::unexpected(not_zip());
    }
    if (options.check_directory) {
        auto refusal = check_directory(
            file_size, [fd](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
                return read_fully_at(fd, offset, buffer, size);
            });
        if (refusal) {
            ::close(fd);
            return std::unexpected(std::move(*refusal));
        }
    }
    // Once fdopen succeeds, the stream holds fd, so later failures are handled through the stream
    // rather than the descriptor.
    FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        const int saved = errno;
        ::close(fd);
        return std::unexpected(os_error(saved));
    }
    // A length of -1 makes the source cover the file from offset 0 to its end. If the source
    // cannot be created, the stream is closed here; TRY passes an open failure back to the caller.
    zip_t* archive = TRY(open_source([stream](zip_error_t* error) {
        zip_source_t* source = zip_source_filep_create(stream, 0, -1, error);
        if (!source)
            std::fclose(stream);
        return source;
    }));
    return adopt(archive, options, file_size);
}

std::expected<Archive, Error> Archive::open_memory(std::span<const std::uint8_t> bytes,
                                                   Options options) {
    // libzip takes no bytes at all for a new, empty archive.
    if (bytes.empty())
        return std::unexpected(not_zip());
    if (options.check_directory) {
        auto refusal = check_directory(
            bytes.size(), [bytes](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
                std::memcpy(buffer, bytes.data() + offset, size);
                return true;
            });
        if (refusal)
            return std::unexpected(std::move(*refusal));
    }
    // With a freep of 0, the buffer source does not own the bytes, which is why the span must
    // outlive the archive.
    zip_t* archive = TRY(open_source([bytes](zip_error_t* error) {
        return zip_source_buffer_create(bytes.data(), bytes.size(), 0, error);
    }));
    return adopt(archive, options, bytes.size());
}

std::uint64_t Archive::size() const {
    // A negative count from libzip reads as zero entries.
    const zip_int64_t entries = zip_get_num_entries(handle_->archive, 0);
    return entries > 0 ? static_cast<std::uint64_t>(entries) : 0;
}

std::optional<std::string> Archive::name(std::uint64_t index) const {
    // Exact mode lets libzip decode names to UTF-8. The other mode answers the stored bytes, the
    // ones folded_names_ was built from.
    const zip_flags_t flags = options_.names == NameMatch::exact ? 0 : ZIP_FL_ENC_RAW;
    const char* text = zip_get_name(handle_->archive, index, flags);
    if (!text)
        return std::nullopt;
    return std::string(text);
}

std::optional<std::uint64_t> Archive::find(std::string_view name) const {
    if (options_.names == NameMatch::package_part) {
        auto it = folded_names_.find(folded_part_name(name));
        if (it == folded_names_.end())
            return std::nullopt;
        return it->second;
    }
    // libzip takes C strings: a name with a NUL in it can name no entry.
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Flags 0 make the lookup compare case-sensitively against the decoded names.
    const std::string key(name);
    const zip_int64_t index = zip_name_locate(handle_->archive, key.c_str(), 0);
    if (index < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

std::expected<Entry, Error> Archive::open(std::uint64_t index) const {
    zip_t* archive = handle_->archive;
    // A name that cannot be read becomes empty instead of failing the open.
    std::string stored = name(index).value_or(std::string());
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        return std::unexpected(
            entry_failure(Error::Kind::entry, zip_strerror(archive), std::move(stored)));
    zip_file* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return std::unexpected(
            entry_failure(Error::Kind::entry, zip_strerror(archive), std::move(stored)));
    // A size libzip does not report becomes 0, and read_up_to then starts small and grows.
    const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    return Entry(file, declared, std::move(stored));
}

std::expected<std::string, Error> Archive::read(std::uint64_t index) const {
    zip_t* archive = handle_->archive;
    std::string stored;
    // An index past the end has no name, so the error carries the index as text, e.g. "42".
    if (index < size()) {
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        stored = raw ? raw : "";
    } else {
        stored = std::to_string(index);
    }
    auto failed = [&](Error::Kind kind, std::string text, std::uint64_t limit) {
        return std::unexpected(entry_failure(kind, std::move(text), stored, limit));
    };
    const std::uint64_t limit = options_.entry_limit;
    // Example: an entry_limit of 256 MiB gives 1 GiB across every read on this Archive.
    const std::uint64_t total_limit = limit * 4;

    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(archive, index, 0, &info) != 0)
        return failed(Error::Kind::entry, zip_strerror(archive), 0);
    // Both refusals rest on the central directory and come before any inflating. The declared size
    // is checked again below against the real output, which can differ from it.
    if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) && info.encryption_method != ZIP_EM_NONE)
        return failed(Error::Kind::encrypted, "encrypted", 0);
    if ((info.valid & ZIP_STAT_SIZE) && info.size > limit)
        return failed(Error::Kind::entry_too_large, "too large", limit);

    zip_file* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return failed(Error::Kind::entry, zip_strerror(archive), 0);
    std::string out;
    // The reservation is at most limit, since a larger declared size was refused above.
    if (info.valid & ZIP_STAT_SIZE)
        out.reserve(static_cast<std::size_t>(info.size));
    char buffer[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            std::string text = zip_file_strerror(file);
            zip_fclose(file);
            return failed(Error::Kind::entry, std::move(text), 0);
        }
        if (got == 0)
            break;
        // The check runs before appending, so out never passes limit. The entry check comes first,
        // so an oversized entry reports entry_too_large rather than total_too_large.
        if (out.size() + static_cast<std::uint64_t>(got) > limit) {
            zip_fclose(file);
            return failed(Error::Kind::entry_too_large, "too large", limit);
        }
        // total_read_ is mutable, so the const read can count across calls. Bytes from a read that
        // later fails stay counted.
        total_read_ += static_cast<std::uint64_t>(got);
        if (total_read_ > total_limit) {
            zip_fclose(file);
            return failed(Error::Kind::total_too_large, "too much", total_limit);
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    // A failure reported at close still fails the read, and the gathered bytes are dropped.
    if (zip_fclose(file) != 0)
        return failed(Error::Kind::entry, zip_strerror(archive), 0);
    return out;
}

// The moved-from Entry keeps a null file, so its destructor closes nothing.
Entry::Entry(Entry&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      declared_size_(other.declared_size_),
      name_(std::move(other.name_)) {}

Entry& Entry::operator=(Entry&& other) noexcept {
    if (this != &other) {
        // The held file is closed before the other's is taken, so it is not lost.
        if (file_)
            zip_fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        declared_size_ = other.declared_size_;
        name_ = std::move(other.name_);
    }
    return *this;
}

Entry::~Entry() {
    if (file_)
        zip_fclose(file_);
}

std::expected<std::string, Error> Entry::read_up_to(std::size_t limit) {
    // The buffer starts at the declared size (never above the limit) and grows only when the
    // data holds more than declared.
    std::string bytes;
    // Example: declared 0 and limit 10000 give capacities 0, 4096, 8192 and then 10000.
    std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(declared_size_, limit));
    std::size_t used = 0;
    while (used < limit) {
        if (used == capacity)
            capacity = std::min(limit, std::max<std::size_t>(capacity * 2, 4096));
        zip_int64_t got = 0;
        // The first used bytes are kept, and zip_fread fills the rest in place. The callback's
        // answer sets the length to the bytes actually read, so a short read leaves no unread
        // tail.
        bytes.resize_and_overwrite(capacity, [&](char* data, std::size_t) {
            got = zip_fread(file_, data + used, capacity - used);
            return used + static_cast<std::size_t>(std::max<zip_int64_t>(got, 0));
        });
        if (got < 0)
            return std::unexpected(
                entry_failure(Error::Kind::entry, zip_file_strerror(file_), name_));
        // Zero bytes means the entry's data has ended, so fewer than limit bytes are answered.
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace lyrnox::zip
