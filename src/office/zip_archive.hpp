#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A read-only ZIP archive over bytes in memory. Every failure reads "ZIP error: <detail>".
namespace lyrnox::office {

class ZipArchive {
  public:
    // The default bound on one entry's inflated size: 256 MiB or 100 times the archive's
    // size, whichever is larger.
    static std::uint64_t default_entry_limit(std::size_t archive_size);

    // Opens the archive; the bytes must outlive it.
    static std::expected<ZipArchive, std::string> open(std::span<const std::uint8_t> data);
    static std::expected<ZipArchive, std::string> open(std::span<const std::uint8_t> data,
                                                       std::uint64_t entry_limit);

    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    // The entry's index, found by name ignoring ASCII case; none when absent.
    std::optional<std::uint64_t> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }
    const std::vector<std::string>& names() const { return names_; }

    // The entry's inflated bytes. Refuses encrypted entries before reading them, any entry
    // that inflates past the entry limit, and any read once all reads together have inflated
    // past four times that limit (a package that names one large part many times).
    std::expected<std::string, std::string> read(std::uint64_t index) const;

  private:
    struct Handle;
    ZipArchive() = default;

    std::unique_ptr<Handle> handle_;
    std::uint64_t limit_ = 0;
    mutable std::uint64_t total_read_ = 0;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint64_t> by_name_;  // lower-cased names
};

}  // namespace lyrnox::office
