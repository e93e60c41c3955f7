/*
 * Checks read_whole_file and read_whole_file_bytes against real files in a fresh temporary
 * directory. The checks cover the size limit, the failures that carry an errno, the refusals of
 * non-regular paths when regular_only is set, and files that hold less than their metadata
 * reports. Each test gets its own directory from SetUp, and TearDown removes it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/whole_file.hpp"

namespace lyrnox::base {
namespace {

class WholeFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/lyrnox-base-XXXXXX";
        // mkdtemp fills in the Xs in place, so after success pattern holds the created directory's
        // path.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any test reads the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir_;
};

// The limit is inclusive: a ten-byte file reads with limit 10 and fails with EFBIG at limit 9.
TEST_F(WholeFile, ReadsUpToItsLimitAndRefusesPastIt) {
    const std::string path = write("a.txt", "0123456789");
    EXPECT_EQ(read_whole_file(path).value(), "0123456789");
    EXPECT_EQ(read_whole_file(path, {.limit = 10}).value(), "0123456789");
    EXPECT_EQ(read_whole_file(path, {.limit = 9}).error().os_error(), EFBIG);
    EXPECT_EQ(read_whole_file_bytes(path).value().size(), 10u);
}

// A missing path reports its errno, while a refusal under regular_only is a plain message that
// names the kind of path found.
TEST_F(WholeFile, FailuresCarryTheSystemErrorOrSayWhatThePathIs) {
    EXPECT_EQ(read_whole_file(dir_ + "/missing").error().os_error(), ENOENT);
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_whole_file(fifo, {.regular_only = true}).error().message(),
              "the path is a FIFO, not a regular file");
    EXPECT_EQ(read_whole_file(dir_, {.regular_only = true}).error().message(),
              "the path is a directory, not a regular file");
    // A device that never ends stops one byte past the limit.
    EXPECT_EQ(read_whole_file("/dev/zero", {.limit = 1 << 20}).error().os_error(), EFBIG);
}

TEST_F(WholeFile, AFileHoldingLessThanItsMetadataSaysIsReadAsItIs) {
    // Kernel attribute files say 4096 bytes and hold a line: the read ends at their end, with
    // no padding up to the announced length.
    const std::string attribute = "/sys/devices/system/cpu/online";
    struct stat info {};
    // A file that reports 64 bytes or fewer cannot show the gap between reported and held size, so
    // the test is skipped.
    if (stat(attribute.c_str(), &info) != 0 || info.st_size <= 64)
        GTEST_SKIP() << "no kernel attribute file to read";
    std::ifstream stream(attribute, std::ios::binary);
    std::string expected;
    // The attribute file holds no NUL, so reading up to '\0' takes its whole content as the
    // reference.
    std::getline(stream, expected, '\0');
    // The reference must be shorter than st_size, or the test would not tell a read to the real
    // end apart from a read of st_size bytes.
    ASSERT_LT(expected.size(), static_cast<std::size_t>(info.st_size));
    EXPECT_EQ(read_whole_file(attribute).value(), expected);
    EXPECT_EQ(read_whole_file_bytes(attribute, {.limit = 4096}).value().size(), expected.size());
}

}  // namespace
}  // namespace lyrnox::base
