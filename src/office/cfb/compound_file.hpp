#pragma once

// A read-only reader of Compound File Binary containers (the storage of DOC, XLS and PPT).
//
// The container is parsed from bytes held by the caller, which must outlive the CompoundFile.
// Every chain walk is bounded: sector indexes are checked against the file's size and each
// chain may visit a sector at most once, so a hostile file can neither loop nor read outside
// the buffer, and no allocation exceeds what the file itself can back.
//
// Error texts are the layer's own ("invalid FAT: ..."); the readers quote them after
// "CFB error: ".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/cfb/bytes.hpp"

namespace lyrnox::office::cfb {

enum class EntryType : std::uint8_t { empty = 0, storage = 1, stream = 2, root = 5 };

inline constexpr std::uint32_t no_stream = 0xFFFFFFFF;

struct DirectoryEntry {
    std::u16string name;
    EntryType type = EntryType::empty;
    std::uint32_t left = no_stream;
    std::uint32_t right = no_stream;
    std::uint32_t child = no_stream;
    std::uint32_t start_sector = 0;
    std::uint64_t size = 0;
    // Index of the storage that holds this entry in the tree, or no_stream for the root and
    // for entries not reachable from it.
    std::uint32_t parent = no_stream;
};

class CompoundFile {
  public:
    // Validates the header and reads the DIFAT, FAT, mini FAT and directory.
    static std::expected<CompoundFile, std::string> open(Bytes data);

    const std::vector<DirectoryEntry>& entries() const { return entries_; }

    // The entry named `name` (compared case-insensitively) directly inside the storage
    // `storage` (0 is the root), if any.
    std::optional<std::uint32_t> find(std::string_view name, std::uint32_t storage = 0) const;

    // True when the storage (0 is the root) holds a stream of that name.
    bool has_stream(std::string_view name, std::uint32_t storage = 0) const;

    // The whole content of the stream `name` in the storage (0 is the root).
    std::expected<std::vector<std::uint8_t>, std::string> read_stream(
        std::string_view name, std::uint32_t storage = 0) const;

    // The whole content of the stream entry `index`.
    std::expected<std::vector<std::uint8_t>, std::string> read_entry(std::uint32_t index) const;

    std::uint32_t sector_size() const { return sector_size_; }

  private:
    CompoundFile() = default;

    std::expected<void, std::string> read_header();
    std::expected<void, std::string> read_fat();
    std::expected<void, std::string> read_directory();
    std::expected<void, std::string> read_mini_fat();
    std::expected<void, std::string> link_tree();

    // The sectors of the regular (or mini) chain starting at `start`; each sector at most once.
    std::expected<std::vector<std::uint32_t>, std::string> chain(std::uint32_t start,
                                                                 std::string_view what) const;
    std::expected<std::vector<std::uint32_t>, std::string> mini_chain(std::uint32_t start,
                                                                      std::string_view what) const;
    std::expected<std::vector<std::uint8_t>, std::string> read_chain_bytes(
        const std::vector<std::uint32_t>& sectors, std::uint64_t size, std::string_view what) const;

    Bytes data_;
    std::uint32_t sector_size_ = 512;
    std::uint32_t mini_sector_size_ = 64;
    std::uint16_t major_version_ = 3;
    std::uint32_t first_directory_sector_ = 0;
    std::uint32_t fat_sector_count_ = 0;
    std::uint32_t first_mini_fat_sector_ = 0;
    std::uint32_t mini_fat_sector_count_ = 0;
    std::uint32_t first_difat_sector_ = 0;
    std::uint32_t difat_sector_count_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<DirectoryEntry> entries_;
    std::vector<std::uint8_t> mini_stream_;
};

// A directory entry's name as UTF-8 (unpaired surrogates become U+FFFD).
std::string name_to_utf8(const std::u16string& name);

// A container error as the readers report it: "CFB error: <error>".
std::string reader_error(std::string_view error);

// The whole stream `name` of the storage (0 is the root) for a reader: "missing stream: <name>"
// when there is none, the reader_error when it cannot be read.
std::expected<std::vector<std::uint8_t>, std::string> required_stream(const CompoundFile& file,
                                                                      std::string_view name,
                                                                      std::uint32_t storage = 0);

}  // namespace lyrnox::office::cfb
