#pragma once

// Builds ZIP archives byte by byte for tests, including archives that lie: headers that
// declare other sizes than the data holds, encrypted flags, unknown methods, split disks.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lyrnox::testing {

struct ZipItem {
    std::string name;
    std::string data;                        // uncompressed bytes
    bool deflate = false;                    // method 8 instead of stored
    bool encrypted = false;                  // general-purpose bit 0
    std::uint16_t method_override = 0xFFFF;  // a method number to write instead
    // Sizes to declare instead of the true ones (~0 = true size).
    std::uint64_t declared_size = ~std::uint64_t{0};
};

// The data compressed as a raw deflate stream (no zlib header).
std::string raw_deflate(std::string_view data);

class ZipBuilder {
  public:
    ZipBuilder& add(ZipItem item) {
        items_.push_back(std::move(item));
        return *this;
    }
    ZipBuilder& add(std::string name, std::string data, bool deflate = true) {
        return add(ZipItem{std::move(name), std::move(data), deflate});
    }
    // Disk numbers to write into the end record (non-zero: a split archive).
    ZipBuilder& disks(std::uint16_t this_disk, std::uint16_t directory_disk) {
        this_disk_ = this_disk;
        directory_disk_ = directory_disk;
        return *this;
    }
    // A central-directory size to declare instead of the true one.
    ZipBuilder& declared_directory_size(std::uint32_t size) {
        directory_size_override_ = size;
        return *this;
    }

    std::string build() const;

  private:
    std::vector<ZipItem> items_;
    std::uint16_t this_disk_ = 0;
    std::uint16_t directory_disk_ = 0;
    std::uint32_t directory_size_override_ = 0;
};

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

struct ZipOptions {
    bool deflate = true;
    bool encrypt = false;  // every entry flagged as encrypted (its data stays readable)
};

// An archive of (name, content) entries in this order, as bytes.
std::vector<std::uint8_t> make_zip(const ZipEntries& entries, ZipOptions options = {});

}  // namespace lyrnox::testing
