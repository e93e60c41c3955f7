/*
 * Reads a compound file held in memory: open checks the header, builds the FAT from the header's
 * list and the DIFAT chain, reads the directory's chain, then the mini FAT and the mini stream,
 * and finally walks the directory tree to give each entry its parent storage. Each step needs the
 * state of the one before it: chain needs fat_, the mini stream needs the root entry, mini_chain
 * needs mini_fat_ and mini_stream_. Streams are found by ASCII case-folded name within a storage
 * and read either from the mini stream, when smaller than the cutoff, or from regular sectors.
 * Every chain walk rejects out-of-range sectors and loops, reporting them as error text.
 */
#include "office/cfb/compound_file.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/error.hpp"
#include "base/utf8.hpp"

namespace lyrnox::office::cfb {
namespace {

constexpr std::array<std::uint8_t, 8> signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t header_size = 512;
constexpr std::size_t directory_entry_size = 128;
// Sector numbers above this are special markers (end of chain, free, FAT, DIFAT), which
// sector_text names in errors.
constexpr std::uint32_t max_regular_sector = 0xFFFFFFFA;
constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;
constexpr std::uint32_t free_sector = 0xFFFFFFFF;
// Streams shorter than this many bytes are stored in mini sectors inside the mini stream.
constexpr std::uint32_t mini_stream_cutoff = 4096;

// ASCII-only case folding; every other code unit is compared exactly.
char16_t fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Each byte of wanted is widened to one code unit, so a UTF-8 name beyond ASCII is compared byte
// by byte against UTF-16 units rather than decoded.
bool same_name(const std::u16string& stored, std::string_view wanted) {
    if (stored.size() != wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < stored.size(); ++i) {
        auto w = static_cast<char16_t>(static_cast<unsigned char>(wanted[i]));
        if (fold(stored[i]) != fold(w)) {
            return false;
        }
    }
    return true;
}

std::string sector_text(std::uint32_t s) {
    switch (s) {
        case end_of_chain:
            return "ENDOFCHAIN";
        case free_sector:
            return "FREESECT";
        case 0xFFFFFFFD:
            return "FATSECT";
        case 0xFFFFFFFC:
            return "DIFSECT";
        default:
            return std::to_string(s);
    }
}

}  // namespace

// Joins valid surrogate pairs; a lone surrogate is passed on as its own value. Example: D83D DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string name_to_utf8(const std::u16string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint32_t cp = name[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        base::append_utf8(out, cp);
    }
    return out;
}

std::string reader_error(std::string_view error) {
    return "CFB error: " + std::string(error);
}

// A stream that is absent, or whose name belongs to a storage, gives "missing stream: …" without
// the CFB prefix; a stream that exists but fails to read gives the prefixed reader error.
std::expected<std::vector<std::uint8_t>, std::string> required_stream(const CompoundFile& file,
                                                                      std::string_view name,
                                                                      std::uint32_t storage) {
    if (!file.has_stream(name, storage))
        return std::unexpected("missing stream: " + std::string(name));
    auto stream = file.read_stream(name, storage);
    if (!stream)
        return std::unexpected(reader_error(stream.error()));
    return stream;
}

// data_ is a span that does not own the bytes, so they must outlive the returned file. The steps
// run in this order because each uses members the earlier ones set.
std::expected<CompoundFile, std::string> CompoundFile::open(Bytes data) {
    CompoundFile file;
    file.data_ = data;
    TRY(file.read_header());
    TRY(file.read_fat());
    TRY(file.read_directory());
    TRY(file.read_mini_fat());
    TRY(file.link_tree());
    return file;
}

std::expected<void, std::string> CompoundFile::read_header() {
    if (data_.size() < header_size) {
        return std::unexpected(
            fmt("invalid CFB header: the file is {} bytes, shorter than the 512-byte header",
                data_.size()));
    }
    // Safe to read eight bytes from the start because the size check above guarantees at least
    // 512.
    if (!std::equal(signature.begin(), signature.end(), data_.begin())) {
        return std::unexpected("invalid CFB header: bad signature");
    }
    if (auto bom = le16(data_, 28); bom != 0xFFFE) {
        return std::unexpected(fmt("invalid CFB header: byte order {} is not 0xFFFE", hex(bom, 4)));
    }
    // The major version is stored but not validated; the sector shift alone decides the layout.
    major_version_ = le16(data_, 26);
    auto shift = le16(data_, 30);
    if (shift != 9 && shift != 12) {
        return std::unexpected(
            fmt("invalid CFB header: sector shift {} is neither 9 nor 12", shift));
    }
    if (auto mini_shift = le16(data_, 32); mini_shift != 6) {
        return std::unexpected(
            fmt("invalid CFB header: mini sector shift {} is not 6", mini_shift));
    }
    // Shift 9 gives 512-byte sectors and shift 12 gives 4096-byte ones.
    sector_size_ = 1U << shift;
    fat_sector_count_ = le32(data_, 44);
    first_directory_sector_ = le32(data_, 48);
    first_mini_fat_sector_ = le32(data_, 60);
    mini_fat_sector_count_ = le32(data_, 64);
    first_difat_sector_ = le32(data_, 68);
    difat_sector_count_ = le32(data_, 72);
    return {};
}

namespace {

// Number of sectors that start inside the file (the last one may be cut short).
std::uint64_t sectors_in_file(Bytes data, std::uint32_t sector_size) {
    // The header takes the first sector_size bytes, and sector n starts at (n + 1) * sector_size.
    // Example: 512-byte sectors and a 1500-byte file give (1500 - 512 + 511) / 512 = 2 sectors,
    // the second cut short.
    if (data.size() <= sector_size) {
        return 0;
    }
    return (data.size() - sector_size + sector_size - 1) / sector_size;
}

}  // namespace

std::expected<void, std::string> CompoundFile::read_fat() {
    const std::uint64_t sector_count = sectors_in_file(data_, sector_size_);
    // Rejecting the count here also bounds the reserve below by the file's size.
    if (fat_sector_count_ > sector_count) {
        return std::unexpected(
            fmt("invalid FAT: {} FAT sectors declared but the file holds only {} sectors",
                fat_sector_count_, sector_count));
    }
    // Collect the FAT's sector numbers: 109 in the header, the rest in the DIFAT chain.
    std::vector<std::uint32_t> fat_sectors;
    fat_sectors.reserve(fat_sector_count_);
    // The header holds up to 109 FAT sector numbers, four bytes each, from offset 76.
    for (std::size_t i = 0; i < 109 && fat_sectors.size() < fat_sector_count_; ++i) {
        fat_sectors.push_back(le32(data_, 76 + 4 * i));
    }
    // The last four bytes of each DIFAT sector hold the next DIFAT sector's number, so a 512-byte
    // sector lists 127 FAT sectors.
    const std::uint32_t per_difat = sector_size_ / 4 - 1;
    std::vector<bool> seen_difat(sector_count, false);
    std::uint32_t difat = first_difat_sector_;
    while (fat_sectors.size() < fat_sector_count_) {
        if (difat == end_of_chain || difat == free_sector) {
            return std::unexpected(
                fmt("invalid FAT: the DIFAT lists {} of the {} FAT sectors the header declares",
                    fat_sectors.size(), fat_sector_count_));
        }
        if (difat >= sector_count) {
            return std::unexpected(fmt("invalid FAT: DIFAT sector {} is beyond the end of the file",
                                       sector_text(difat)));
        }
        // Each DIFAT sector may be visited once; a revisit means the chain loops.
        if (seen_difat[difat]) {
            return std::unexpected(
                fmt("invalid FAT: the DIFAT chain loops at sector {}", sector_text(difat)));
        }
        seen_difat[difat] = true;
        const std::size_t base = (static_cast<std::size_t>(difat) + 1) * sector_size_;
        for (std::uint32_t i = 0; i < per_difat && fat_sectors.size() < fat_sector_count_; ++i) {
            if (!fits(data_, base + 4 * i, 4)) {
                return std::unexpected(
                    fmt("I/O error: DIFAT sector {} is cut short by the end of the file", difat));
            }
            fat_sectors.push_back(le32(data_, base + 4 * i));
        }
        difat = le32(data_, base + 4 * per_difat);
    }
    fat_.reserve(static_cast<std::size_t>(fat_sector_count_) * (sector_size_ / 4));
    for (std::uint32_t s : fat_sectors) {
        if (s >= sector_count) {
            return std::unexpected(
                fmt("invalid FAT: FAT sector {} is beyond the end of the file", sector_text(s)));
        }
        const std::size_t base = (static_cast<std::size_t>(s) + 1) * sector_size_;
        for (std::uint32_t i = 0; i < sector_size_ / 4; ++i) {
            // A FAT sector cut short by the end of the file describes nothing beyond it.
            fat_.push_back(fits(data_, base + 4 * i, 4) ? le32(data_, base + 4 * i) : free_sector);
        }
    }
    // Trimming the FAT to the sectors in the file makes chain reject any sector number past the
    // end through its s >= fat_.size() test.
    if (fat_.size() > sector_count) {
        fat_.resize(sector_count);
    }
    return {};
}

// A start of ENDOFCHAIN gives an empty list. Each sector is visited once; a free or other marker
// value inside the chain is an error.
std::expected<std::vector<std::uint32_t>, std::string> CompoundFile::chain(
    std::uint32_t start, std::string_view what) const {
    std::vector<std::uint32_t> sectors;
    std::vector<bool> seen(fat_.size(), false);
    std::uint32_t s = start;
    while (s != end_of_chain) {
        if (s > max_regular_sector) {
            return std::unexpected(
                fmt("invalid FAT: the chain of {} reaches {}", what, sector_text(s)));
        }
        if (s >= fat_.size()) {
            return std::unexpected(
                fmt("invalid FAT: sector {} of the chain of {} is beyond the end of the file", s,
                    what));
        }
        if (seen[s]) {
            return std::unexpected(fmt("invalid FAT: the chain of {} loops at sector {}", what, s));
        }
        seen[s] = true;
        sectors.push_back(s);
        s = fat_[s];
    }
    return sectors;
}

// Besides the mini FAT's bounds, each mini sector must lie wholly inside mini_stream_, which is
// what lets read_entry copy from it without further checks; with an empty mini FAT every mini
// sector is rejected.
std::expected<std::vector<std::uint32_t>, std::string> CompoundFile::mini_chain(
    std::uint32_t start, std::string_view what) const {
    std::vector<std::uint32_t> sectors;
    std::vector<bool> seen(mini_fat_.size(), false);
    std::uint32_t s = start;
    while (s != end_of_chain) {
        if (s > max_regular_sector) {
            return std::unexpected(
                fmt("invalid FAT: the mini chain of {} reaches {}", what, sector_text(s)));
        }
        if (s >= mini_fat_.size() ||
            (static_cast<std::uint64_t>(s) + 1) * mini_sector_size_ > mini_stream_.size()) {
            return std::unexpected(fmt(
                "invalid FAT: mini sector {} of {} is beyond the end of the mini stream", s, what));
        }
        if (seen[s]) {
            return std::unexpected(
                fmt("invalid FAT: the mini chain of {} loops at sector {}", what, s));
        }
        seen[s] = true;
        sectors.push_back(s);
        s = mini_fat_[s];
    }
    return sectors;
}

std::expected<std::vector<std::uint8_t>, std::string> CompoundFile::read_chain_bytes(
    const std::vector<std::uint32_t>& sectors, std::uint64_t size, std::string_view what) const {
    // Sectors beyond what size needs are allowed and ignored; too few sectors is an error.
    const std::uint64_t capacity = static_cast<std::uint64_t>(sectors.size()) * sector_size_;
    if (size > capacity) {
        return std::unexpected(
            fmt("corrupted stream: {} declares {} bytes but its sectors hold only {}", what, size,
                capacity));
    }
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(size));
    for (std::uint32_t s : sectors) {
        if (out.size() >= size) {
            break;
        }
        // Only the bytes size needs are copied, so the last sector may be partial. Example: size
        // 1000 with 512-byte sectors copies 512 and then 488.
        const std::size_t want =
            std::min<std::size_t>(sector_size_, static_cast<std::size_t>(size) - out.size());
        const std::size_t base = (static_cast<std::size_t>(s) + 1) * sector_size_;
        // A sector cut short by the end of the file fails only when the bytes needed from it reach
        // past the end.
        auto part = slice(data_, base, want);
        if (!part) {
            return std::unexpected(fmt("I/O error: {} is cut short by the end of the file", what));
        }
        out.insert(out.end(), part->begin(), part->end());
    }
    return out;
}

std::expected<void, std::string> CompoundFile::read_directory() {
    auto sectors = TRY(chain(first_directory_sector_, "the directory"));
    if (sectors.empty()) {
        return std::unexpected("invalid directory: the directory has no sectors");
    }
    // The whole chain is read, so the entry count is the sectors' capacity divided by 128: four
    // entries per 512-byte sector, thirty-two per 4096-byte one.
    auto bytes = TRY(read_chain_bytes(
        sectors, static_cast<std::uint64_t>(sectors.size()) * sector_size_, "the directory"));
    Bytes dir(bytes);
    const std::size_t count = dir.size() / directory_entry_size;
    entries_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Bytes raw = dir.subspan(i * directory_entry_size, directory_entry_size);
        DirectoryEntry e;
        std::size_t name_len = le16(raw, 64);
        // The stored length is in bytes and includes the terminating NUL, so 12 gives five units;
        // a length outside 2..64 leaves the name empty.
        name_len = name_len >= 2 && name_len <= 64 ? name_len / 2 - 1 : 0;
        for (std::size_t c = 0; c < name_len; ++c) {
            auto ch = static_cast<char16_t>(le16(raw, 2 * c));
            if (ch == 0) {
                break;
            }
            e.name.push_back(ch);
        }
        // Any type byte other than 1, 2 or 5 marks the entry empty, and link_tree rejects empty
        // entries that the tree reaches.
        switch (le8(raw, 66)) {
            case 1:
                e.type = EntryType::storage;
                break;
            case 2:
                e.type = EntryType::stream;
                break;
            case 5:
                e.type = EntryType::root;
                break;
            default:
                e.type = EntryType::empty;
                break;
        }
        e.left = le32(raw, 68);
        e.right = le32(raw, 72);
        e.child = le32(raw, 76);
        e.start_sector = le32(raw, 116);
        e.size = le64(raw, 120);
        if (sector_size_ == 512) {
            // Version 3 files may leave garbage in the size's high half.
            e.size &= 0xFFFFFFFFULL;
        }
        entries_.push_back(std::move(e));
    }
    // Entry 0 must be the root; later steps read its child, start sector and size without checking
    // again.
    if (entries_.empty() || entries_[0].type != EntryType::root) {
        return std::unexpected("invalid directory: the first entry is not the root storage");
    }
    return {};
}

std::expected<void, std::string> CompoundFile::read_mini_fat() {
    // Without a mini FAT, mini_fat_ and mini_stream_ stay empty, and every small non-empty stream
    // then fails in mini_chain.
    if (mini_fat_sector_count_ == 0 || first_mini_fat_sector_ == end_of_chain) {
        return {};
    }
    auto sectors = TRY(chain(first_mini_fat_sector_, "the mini FAT"));
    auto bytes = TRY(read_chain_bytes(
        sectors, static_cast<std::uint64_t>(sectors.size()) * sector_size_, "the mini FAT"));
    mini_fat_.reserve(bytes.size() / 4);
    // The whole chain is read and split into four-byte entries; the declared sector count only
    // decides whether there is a mini FAT at all.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        mini_fat_.push_back(le32(bytes, i));
    }
    // The mini stream lives in the root entry's regular chain.
    const DirectoryEntry& root = entries_[0];
    // A zero root size leaves the mini stream empty.
    if (root.size > 0) {
        auto root_sectors = TRY(chain(root.start_sector, "the mini stream"));
        auto stream = TRY(read_chain_bytes(root_sectors, root.size, "the mini stream"));
        mini_stream_ = std::move(stream);
    }
    return {};
}

std::expected<void, std::string> CompoundFile::link_tree() {
    // The red-black tree of each storage is walked as a plain binary tree; only which entries
    // belong to which storage matters here.
    std::vector<bool> seen(entries_.size(), false);
    // The root is marked in advance, so any link back to entry 0 is reported as a loop.
    seen[0] = true;
    struct Pending {
        std::uint32_t index;
        std::uint32_t parent;
        std::uint32_t from;
    };
    std::vector<Pending> stack;
    if (entries_[0].child != no_stream) {
        stack.push_back({entries_[0].child, 0, 0});
    }
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (p.index >= entries_.size()) {
            return std::unexpected(
                fmt("invalid directory: entry {} links to entry {}, which does not exist", p.from,
                    p.index));
        }
        if (seen[p.index]) {
            return std::unexpected(
                fmt("invalid directory: entry {} is linked more than once (loop in the tree)",
                    p.index));
        }
        seen[p.index] = true;
        DirectoryEntry& e = entries_[p.index];
        if (e.type == EntryType::empty || e.type == EntryType::root) {
            return std::unexpected(
                fmt("invalid directory: entry {} in the tree is not a stream or storage", p.index));
        }
        // Left and right siblings share the storage that holds the current entry; only a storage's
        // child is given the storage's own index as parent. Entries the walk never reaches get no
        // parent here, so find does not see them under any storage.
        e.parent = p.parent;
        if (e.left != no_stream) {
            stack.push_back({e.left, p.parent, p.index});
        }
        if (e.right != no_stream) {
            stack.push_back({e.right, p.parent, p.index});
        }
        if (e.type == EntryType::storage && e.child != no_stream) {
            stack.push_back({e.child, p.index, p.index});
        }
    }
    return {};
}

std::optional<std::uint32_t> CompoundFile::find(std::string_view name,
                                                std::uint32_t storage) const {
    // A linear scan from entry 1; with duplicate names in one storage the lowest index wins, and
    // storages match as well as streams.
    for (std::uint32_t i = 1; i < entries_.size(); ++i) {
        if (entries_[i].parent == storage && same_name(entries_[i].name, name)) {
            return i;
        }
    }
    return std::nullopt;
}

bool CompoundFile::has_stream(std::string_view name, std::uint32_t storage) const {
    auto i = find(name, storage);
    // A name that belongs to a storage counts as absent.
    return i && entries_[*i].type == EntryType::stream;
}

std::expected<std::vector<std::uint8_t>, std::string> CompoundFile::read_stream(
    std::string_view name, std::uint32_t storage) const {
    auto i = find(name, storage);
    if (!i || entries_[*i].type != EntryType::stream) {
        return std::unexpected(fmt("stream not found: {}", name));
    }
    return read_entry(*i);
}

std::expected<std::vector<std::uint8_t>, std::string> CompoundFile::read_entry(
    std::uint32_t index) const {
    if (index >= entries_.size() || entries_[index].type != EntryType::stream) {
        return std::unexpected(fmt("stream not found: entry {}", index));
    }
    const DirectoryEntry& e = entries_[index];
    const std::string what = fmt("stream {}", name_to_utf8(e.name));
    // An empty stream returns at once without walking any chain, whatever its start sector holds.
    if (e.size == 0) {
        return std::vector<std::uint8_t>{};
    }
    // The declared size alone chooses between the mini stream and regular sectors.
    if (e.size < mini_stream_cutoff) {
        auto sectors = TRY(mini_chain(e.start_sector, what));
        const std::uint64_t capacity =
            static_cast<std::uint64_t>(sectors.size()) * mini_sector_size_;
        if (e.size > capacity) {
            return std::unexpected(
                fmt("corrupted stream: {} declares {} bytes but its mini sectors hold only {}",
                    what, e.size, capacity));
        }
        std::vector<std::uint8_t> out;
        out.reserve(static_cast<std::size_t>(e.size));
        for (std::uint32_t s : sectors) {
            // mini_chain has already checked that each mini sector lies inside mini_stream_, so
            // this copy stays in bounds; the last mini sector is copied only up to the declared
            // size.
            const std::size_t want = std::min<std::size_t>(
                mini_sector_size_, static_cast<std::size_t>(e.size) - out.size());
            const auto* from =
                mini_stream_.data() + static_cast<std::size_t>(s) * mini_sector_size_;
            out.insert(out.end(), from, from + want);
            if (out.size() >= e.size) {
                break;
            }
        }
        return out;
    }
    // Streams at or above the cutoff are read from regular sectors, with the same size and
    // cut-short checks as the directory.
    auto sectors = TRY(chain(e.start_sector, what));
    return read_chain_bytes(sectors, e.size, what);
}

}  // namespace lyrnox::office::cfb
