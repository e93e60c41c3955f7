/*
 * Wraps libzip for read-only access to an archive held in memory. open creates a buffer source
 * over the caller's bytes and opens it. It then records every entry's stored name by index and, in
 * a map, by lower-cased name, which is what find uses. read stats an entry, refuses encrypted or
 * oversized ones, and inflates it in 64 KiB chunks. Each chunk is checked against the per-entry
 * limit and against a running total that spans every read on the archive.
 */
#include "office/zip_archive.hpp"

#include <zip.h>

#include <algorithm>

#include "office/text_util.hpp"

namespace lyrnox::office {

namespace {

// The floor of the default entry limit, 256 MiB.
constexpr std::uint64_t kMinEntryLimit = 256ull * 1024 * 1024;

std::string zip_error(std::string_view detail) {
    return "ZIP error: " + std::string(detail);
}

std::string error_text(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? std::string(text) : std::string("unknown error");
}

}  // namespace

// Owns the libzip archive and discards it, writing nothing back. Keeping it behind a pointer keeps
// libzip types out of the header.
struct ZipArchive::Handle {
    zip_t* archive = nullptr;
    ~Handle() {
        if (archive)
            zip_discard(archive);
    }
};

std::uint64_t ZipArchive::default_entry_limit(std::size_t archive_size) {
    // A 1 MiB archive gives max(256 MiB, 100 MiB) = 256 MiB; a 10 MiB archive gives 1000 MiB.
    return std::max<std::uint64_t>(kMinEntryLimit, static_cast<std::uint64_t>(archive_size) * 100);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::expected<ZipArchive, std::string> ZipArchive::open(std::span<const std::uint8_t> data) {
    return open(data, default_entry_limit(data.size()));
}

std::expected<ZipArchive, std::string> ZipArchive::open(std::span<const std::uint8_t> data,
                                                        std::uint64_t entry_limit) {
    // libzip takes no bytes at all for a new, empty archive.
    if (data.empty())
        return std::unexpected(zip_error("Not a zip archive"));
    // Every path after init passes through zip_error_fini, both on failure and on success.
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 leaves the buffer with the caller, so the bytes stay borrowed and must outlive
    // the archive.
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    if (!source) {
        std::string text = error_text(&error);
        zip_error_fini(&error);
        return std::unexpected(zip_error(text));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // A failed open leaves the source with the caller, so it is freed here; after a successful
        // open the archive owns it.
        zip_source_free(source);
        std::string text = error_text(&error);
        zip_error_fini(&error);
        return std::unexpected(zip_error(text));
    }
    zip_error_fini(&error);

    // The handle is set before counting, so an early return on a bad count still discards the
    // archive.
    ZipArchive result;
    result.handle_ = std::make_unique<Handle>();
    result.handle_->archive = archive;
    result.limit_ = entry_limit;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return std::unexpected(zip_error("cannot count the entries"));
    result.names_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        // A nameless entry keeps an empty slot in names_ so that positions still equal indices,
        // but find never returns it. Of two names equal apart from case, emplace keeps the first
        // index.
        result.names_.emplace_back(name ? name : "");
        if (name)
            result.by_name_.emplace(lower_ascii(name), index);
    }
    return result;
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
    auto it = by_name_.find(lower_ascii(name));
    if (it == by_name_.end())
        return std::nullopt;
    return it->second;
}

std::expected<std::string, std::string> ZipArchive::read(std::uint64_t index) const {
    zip_t* archive = handle_->archive;
    // Messages fall back to the bare number for an index outside the list.
    std::string name = index < names_.size() ? names_[index] : std::to_string(index);
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(archive, index, 0, &info) != 0)
        return std::unexpected(zip_error(name + ": " + zip_strerror(archive)));
    if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) && info.encryption_method != ZIP_EM_NONE)
        return std::unexpected(zip_error("entry " + name + " is encrypted"));
    std::string too_large = "entry " + name + " inflates past " + std::to_string(limit_) + " bytes";
    // With the default floor this is 1 GiB across all reads.
    const std::uint64_t total_limit = limit_ * 4;
    std::string too_much =
        "entries read inflate past " + std::to_string(total_limit) + " bytes in all";
    // The declared size lets an entry be refused before inflating, but it may be absent or wrong,
    // so the loop checks again.
    if ((info.valid & ZIP_STAT_SIZE) && info.size > limit_)
        return std::unexpected(zip_error(too_large));

    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return std::unexpected(zip_error(name + ": " + zip_strerror(archive)));
    std::string out;
    if (info.valid & ZIP_STAT_SIZE)
        out.reserve(static_cast<std::size_t>(info.size));
    char buffer[65536];
    for (;;) {
        zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            std::string text = zip_file_strerror(file);
            zip_fclose(file);
            return std::unexpected(zip_error(name + ": " + text));
        }
        if (got == 0)
            break;
        // The check comes before appending: with a limit of 100, 90 bytes held and 20 more read,
        // the read is refused.
        if (out.size() + static_cast<std::uint64_t>(got) > limit_) {
            zip_fclose(file);
            return std::unexpected(zip_error(too_large));
        }
        // The total is never reset, and bytes from a read that later fails stay counted.
        total_read_ += static_cast<std::uint64_t>(got);
        if (total_read_ > total_limit) {
            zip_fclose(file);
            return std::unexpected(zip_error(too_much));
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    // A failure that is reported only when the entry is closed still fails the read.
    if (zip_fclose(file) != 0)
        return std::unexpected(zip_error(name + ": " + zip_strerror(archive)));
    return out;
}

}  // namespace lyrnox::office
