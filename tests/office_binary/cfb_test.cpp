/*
 * Checks the compound-file reader against files made by write_cfb, many of them patched with put16
 * and put32 at fixed header, FAT or directory offsets. The helpers here find those offsets by
 * reading header fields with le32, and they assume 512-byte sectors placed right after the
 * 512-byte header. A well-formed file must give back its exact stream bytes. A damaged one must
 * give an error value, either from CompoundFile::open or from a later read_stream or read_entry.
 * The last two tests open every truncation and single-byte change and require only that an answer
 * comes back.
 */
#include "office/cfb/compound_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfb_writer.hpp"

namespace lyrnox::office {
namespace {

using testing::CfbStream;
using testing::put32;
using testing::write_cfb;

// Wraps to a byte: with seed 1, i = 300 gives 1 + 2100 + 1 = 2102, stored as 54. The i / 251 term
// keeps the sequence from repeating every 256 bytes.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    }
    return v;
}

// Offsets inside a file made by write_cfb.
std::size_t sector_offset(std::uint32_t s) {
    // The header takes the first 512 bytes, so sector 0 starts at byte 512 and sector 20 at 10752.
    return (static_cast<std::size_t>(s) + 1) * 512;
}
// Header offset 76 holds the first FAT sector slot, and offset 48 holds the first directory
// sector.
std::size_t fat_offset(const std::vector<std::uint8_t>& f) {
    return sector_offset(le32(f, 76));
}
std::size_t dir_offset(const std::vector<std::uint8_t>& f) {
    return sector_offset(le32(f, 48));
}
// Entries are 128 bytes each, so sample()'s four entries fill exactly one directory sector.
std::size_t entry_offset(const std::vector<std::uint8_t>& f, std::size_t i) {
    return dir_offset(f) + i * 128;
}

// Entry 0 is the root, then Small (1), Large (2) and Empty (3). Small is under 4096 bytes and
// lives in the mini stream. Large takes 18 sectors (9000 / 512 rounded up) and, being laid out
// first, starts at sector 0. Empty has no sectors.
std::vector<std::uint8_t> sample() {
    return write_cfb({{"Small", pattern(300, 1)}, {"Large", pattern(9000, 2)}, {"Empty", {}}});
}

TEST(Cfb, ReadsMiniAndRegularStreamsByCaseInsensitiveName) {
    auto bytes = sample();
    auto file = cfb::CompoundFile::open(bytes);
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(file->has_stream("small"));
    EXPECT_TRUE(file->has_stream("LARGE"));
    EXPECT_FALSE(file->has_stream("Missing"));
    auto small = file->read_stream("SMALL");
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(*small, pattern(300, 1));
    auto large = file->read_stream("large");
    ASSERT_TRUE(large) << large.error();
    EXPECT_EQ(*large, pattern(9000, 2));
    auto empty = file->read_stream("Empty");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->empty());
    // A missing name gives an error value with its own message, not an empty stream.
    auto missing = file->read_stream("WordDocument");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "stream not found: WordDocument");
}

TEST(Cfb, RejectsBadHeaders) {
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        int width;
        const char* error;
    };
    const Case cases[] = {
        {"signature", 0, 0x41424344, 4, "invalid CFB header: bad signature"},
        {"byte order", 28, 0xFEFF, 2, "invalid CFB header: byte order 0xFEFF is not 0xFFFE"},
        {"sector shift", 30, 10, 2, "invalid CFB header: sector shift 10 is neither 9 nor 12"},
        {"mini shift", 32, 7, 2, "invalid CFB header: mini sector shift 7 is not 6"},
    };
    // Each case starts from a fresh sample and overwrites one header field with 2 or 4
    // little-endian bytes.
    for (const auto& c : cases) {
        auto bytes = sample();
        if (c.width == 2) {
            testing::put16(bytes, c.at, c.value);
        } else {
            put32(bytes, c.at, c.value);
        }
        auto file = cfb::CompoundFile::open(bytes);
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.error(), c.error) << c.name;
    }
    std::vector<std::uint8_t> empty;
    auto none = cfb::CompoundFile::open(empty);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(),
              "invalid CFB header: the file is 0 bytes, shorter than the 512-byte header");
}

TEST(Cfb, FatChainCycleIsReported) {
    auto bytes = sample();
    // Offset 116 of an entry is its starting sector, as write_cfb lays it out.
    const std::uint32_t start = le32(bytes, entry_offset(bytes, 2) + 116);
    // The large stream's second sector points back to its first.
    put32(bytes, fat_offset(bytes) + 4 * (start + 1), start);
    auto file = cfb::CompoundFile::open(bytes);
    ASSERT_TRUE(file) << file.error();
    auto large = file->read_stream("Large");
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error(),
              "invalid FAT: the chain of stream Large loops at sector " + std::to_string(start));
}

TEST(Cfb, SelfLoopInDirectoryChainIsReported) {
    auto bytes = sample();
    const std::uint32_t dir = le32(bytes, 48);
    // The directory's own FAT entry points at itself, so following its chain would revisit the
    // first sector.
    put32(bytes, fat_offset(bytes) + 4 * dir, dir);
    auto file = cfb::CompoundFile::open(bytes);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(),
              "invalid FAT: the chain of the directory loops at sector " + std::to_string(dir));
}

TEST(Cfb, SectorsBeyondTheFileAreReported) {
    {
        auto bytes = sample();
        const std::uint32_t start = le32(bytes, entry_offset(bytes, 2) + 116);
        // Large's first sector now links far past the file's 22 sectors; open still succeeds
        // because only the read follows that chain.
        put32(bytes, fat_offset(bytes) + 4 * start, 5000000);
        auto file = cfb::CompoundFile::open(bytes);
        ASSERT_TRUE(file);
        auto large = file->read_stream("Large");
        ASSERT_FALSE(large);
        EXPECT_EQ(large.error(),
                  "invalid FAT: sector 5000000 of the chain of stream Large is beyond the end of "
                  "the file");
    }
    {
        auto bytes = sample();
        put32(bytes, 48, 0x7FFFFFF0);  // first directory sector
        auto file = cfb::CompoundFile::open(bytes);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(),
                  "invalid FAT: sector 2147483632 of the chain of the directory is beyond the end "
                  "of the file");
    }
    {
        auto bytes = sample();
        put32(bytes, 44, 0x10000000);  // FAT sector count
        auto file = cfb::CompoundFile::open(bytes);
        ASSERT_FALSE(file);
        // rfind with position 0 can only match at the start, so this checks that the message
        // begins with that text.
        EXPECT_EQ(file.error().rfind("invalid FAT: 268435456 FAT sectors declared", 0), 0u)
            << file.error();
    }
    {
        auto bytes = sample();
        put32(bytes, 76, 0xFFFFFF00);  // first FAT sector
        auto file = cfb::CompoundFile::open(bytes);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), "invalid FAT: FAT sector 4294967040 is beyond the end of the file");
    }
}

TEST(Cfb, DifatChainIsBounded) {
    // A file of more than 300 sectors declaring 300 FAT sectors: 109 listed in the header, the
    // rest in DIFAT sectors whose chain loops or leaves the file.
    const auto base = write_cfb({{"Big", pattern(160000, 3)}});
    struct Case {
        std::uint32_t next;  // the DIFAT sector's pointer to the next one
        std::string error;
    };
    const std::uint32_t difat = 5;  // any sector of the stream serves as a DIFAT sector here
    const Case cases[] = {
        {difat, "invalid FAT: the DIFAT chain loops at sector 5"},
        {900000, "invalid FAT: DIFAT sector 900000 is beyond the end of the file"},
        {0xFFFFFFFE, "invalid FAT: the DIFAT lists 236 of the 300 FAT sectors the header declares"},
    };
    for (const auto& c : cases) {
        auto bytes = base;
        // Header field 44 declares 300 FAT sectors, 68 starts the DIFAT chain at sector 5, and 72
        // declares 3 DIFAT sectors.
        put32(bytes, 44, 300);
        put32(bytes, 68, difat);
        put32(bytes, 72, 3);
        // The last 4 bytes of a DIFAT sector link to the next one and the other 127 slots list FAT
        // sectors, so a chain that ends after one sector lists 109 + 127 = 236.
        put32(bytes, sector_offset(difat) + 508, c.next);
        auto file = cfb::CompoundFile::open(bytes);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), c.error);
    }
}

TEST(Cfb, HugeDeclaredSizesAreRefusedWithoutAllocating) {
    // Entry 1 (Small, in the mini stream) and entry 2 (Large, in regular sectors) each get a
    // declared size of 0xFFFFFFF0 at offset 120. The read must fail on that size and return a
    // message.
    for (std::size_t entry : {1u, 2u}) {
        auto bytes = sample();
        put32(bytes, entry_offset(bytes, entry) + 120, 0xFFFFFFF0);
        auto file = cfb::CompoundFile::open(bytes);
        ASSERT_TRUE(file);
        auto s = file->read_entry(static_cast<std::uint32_t>(entry));
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().rfind("corrupted stream: stream ", 0), 0u) << s.error();
        EXPECT_NE(s.error().find("declares 4294967280 bytes"), std::string::npos) << s.error();
    }
}

TEST(Cfb, DirectoryLoopsAndDanglingLinksAreReported) {
    {
        auto bytes = sample();
        put32(bytes, entry_offset(bytes, 3) + 72, 1);  // last sibling points back to the first
        auto file = cfb::CompoundFile::open(bytes);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(),
                  "invalid directory: entry 1 is linked more than once (loop in the tree)");
    }
    {
        auto bytes = sample();
        // The directory has only 4 entries, so 77 is out of range.
        put32(bytes, entry_offset(bytes, 1) + 72, 77);
        auto file = cfb::CompoundFile::open(bytes);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(),
                  "invalid directory: entry 1 links to entry 77, which does not exist");
    }
    {
        auto bytes = sample();
        bytes[entry_offset(bytes, 0) + 66] = 1;  // root entry turned into a plain storage
        auto file = cfb::CompoundFile::open(bytes);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), "invalid directory: the first entry is not the root storage");
    }
}

TEST(Cfb, TruncatedFilesNeverReadOutOfBounds) {
    const auto whole = sample();
    // Tries every 97th length from 0 upward. A cut file may fail to open or fail to read, but any
    // stream it does return must equal the original bytes.
    for (std::size_t len = 0; len < whole.size(); len += 97) {
        std::vector<std::uint8_t> cut(whole.begin(),
                                      whole.begin() + static_cast<std::ptrdiff_t>(len));
        auto file = cfb::CompoundFile::open(cut);
        if (!file) {
            continue;
        }
        for (const char* name : {"Small", "Large"}) {
            auto s = file->read_stream(name);
            if (s) {
                EXPECT_TRUE(*s == pattern(std::string(name) == "Small" ? 300 : 9000,
                                          std::string(name) == "Small" ? 1 : 2));
            }
        }
    }
}

TEST(Cfb, SingleByteCorruptionsStayWithinBounds) {
    // Every byte of the header, FAT and directory set to a few hostile values: the reader must
    // answer a value or an error, never crash (the sanitizer build checks the reads).
    const auto whole = sample();
    // The spots are all 512 header bytes plus the 512 bytes of sample()'s single FAT sector and
    // single directory sector; with 5 values each, that makes 7680 opens.
    std::vector<std::size_t> spots;
    for (std::size_t i = 0; i < 512; ++i) {
        spots.push_back(i);
    }
    for (std::size_t i = 0; i < 512; ++i) {
        spots.push_back(fat_offset(whole) + i);
        spots.push_back(dir_offset(whole) + i);
    }
    for (std::size_t at : spots) {
        for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0x01}, std::uint8_t{0x7F},
                               std::uint8_t{0xFE}, std::uint8_t{0xFF}}) {
            auto bytes = whole;
            bytes[at] = v;
            auto file = cfb::CompoundFile::open(bytes);
            if (!file) {
                EXPECT_FALSE(file.error().empty());
                continue;
            }
            // Every entry, including the root and Empty, is read and the result discarded; only
            // finishing the reads matters here.
            for (std::uint32_t i = 0; i < file->entries().size(); ++i) {
                (void)file->read_entry(i);
            }
        }
    }
}

}  // namespace
}  // namespace lyrnox::office
