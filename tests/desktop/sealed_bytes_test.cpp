/*
 * Tests handing bytes over in a sealed memfd. sealed_memory_file creates a file holding the bytes,
 * and read_sealed_memory_file fills a buffer whose size must match the file exactly, refusing a
 * file with no seals. The tests also check with pwrite and ftruncate that the seals block writing
 * and growing.
 */
#include "desktop/sealed_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace lyrnox::desktop {
namespace {

// The i / 251 term shifts the i * 7 sequence, which alone would repeat every 256 bytes, so a block
// read at the wrong offset is unlikely to match.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(SealedBytes, CrossWholeAndInOrder) {
    // Empty, one byte, and 3 MiB plus 17 bytes, a size that is not a whole number of pages.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3 << 20} + 17}) {
        const std::vector<std::uint8_t> bytes = pattern(size);
        auto fd = sealed_memory_file(bytes);
        ASSERT_TRUE(fd) << fd.error();
        // Filled with 0xAA first so any byte the read leaves untouched shows as a mismatch (except
        // where the pattern happens to be 0xAA).
        std::vector<std::uint8_t> read(size, 0xAA);
        auto done = read_sealed_memory_file(*fd, read);
        EXPECT_TRUE(done) << size << ": " << done.error();
        EXPECT_EQ(read, bytes) << size;
        // Sealed: the file can be neither written nor resized.
        const std::uint8_t byte = 1;
        // With the seals in place, writing fails and growing the file by one byte fails.
        EXPECT_EQ(pwrite(*fd, &byte, 1, 0), -1);
        EXPECT_NE(ftruncate(*fd, static_cast<off_t>(size) + 1), 0);
        close(*fd);
    }
}

TEST(SealedBytes, RefusesAFileThatIsNotSealedOrHasAnotherSize) {
    const std::vector<std::uint8_t> bytes = pattern(64);
    auto sealed = sealed_memory_file(bytes);
    ASSERT_TRUE(sealed);
    std::vector<std::uint8_t> shorter(63);
    std::vector<std::uint8_t> longer(65);
    EXPECT_EQ(read_sealed_memory_file(*sealed, shorter).error(),
              "the memory file has another size");
    EXPECT_EQ(read_sealed_memory_file(*sealed, longer).error(), "the memory file has another size");
    close(*sealed);

    // A memfd that allows sealing but has no seal applied, holding the right 64 bytes.
    const int open = memfd_create("open", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_GE(open, 0);
    ASSERT_EQ(write(open, bytes.data(), bytes.size()), 64);
    std::vector<std::uint8_t> into(64);
    EXPECT_EQ(read_sealed_memory_file(open, into).error(), "the memory file is not sealed");
    close(open);
}

}  // namespace
}  // namespace lyrnox::desktop
