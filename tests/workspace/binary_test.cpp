/*
 * Tests reading a whole file as bytes. Content comes back byte for byte. Size is capped at
 * 268435456 bytes. Metadata and read failures give distinct messages. The dispatcher command
 * answers with both a JSON integer array and the raw bytes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "documents/binary_files.hpp"
#include "support/temp_dir_test.hpp"

namespace lyrnox::documents {
namespace {

namespace fs = std::filesystem;
using BinaryFiles = lyrnox::testing::TempDirTest;

// A file of the given length that takes no space on the disk.
std::string sparse_file(const std::string& path, off_t length) {
    // ftruncate on the new file extends it with a hole, so even the 256 MiB case allocates no
    // blocks. EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in
    // functions returning void.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, length), 0);
    close(fd);
    return path;
}

TEST_F(BinaryFiles, BytesUnchanged) {
    // The explicit length of 7 keeps the embedded NUL. The BOM and CRLF must come back as written,
    // so nothing is stripped or converted.
    const std::string content("\xEF\xBB\xBF\x00\xFF\r\nx", 7);
    auto bytes = read_binary_file(write("a.bin", content));
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);

    auto empty = read_binary_file(write("empty.bin"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(BinaryFiles, LimitIsCheckedOnTheMetadata) {
    auto at_limit = read_binary_file(sparse_file(path("limit.bin"), 268'435'456));
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(at_limit->size(), 268'435'456u);
    // Resetting drops the 256 MiB buffer before the second read allocates its own.
    at_limit = {};

    // One byte over the limit fails, and the message quotes both the file's size (268435457) and
    // the limit.
    auto over = read_binary_file(sparse_file(path("over.bin"), 268'435'457));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(),
              "Binary file is too large to load (268435457 bytes; limit is 268435456 bytes)");
}

TEST_F(BinaryFiles, Failures) {
    const std::string missing = path("missing.png");
    auto answer = read_binary_file(missing);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "Failed to read metadata " + missing + ": No such file or directory (os error 2)");
    // A directory passes the metadata step and fails at the read with errno 21, while the missing
    // file above fails earlier with errno 2.
    answer = read_binary_file(dir.string());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Failed to read " + dir.string() + ": Is a directory (os error 21)");
}

TEST_F(BinaryFiles, AnswerIsAnArrayOfIntegersOrRawBytes) {
    const std::string file = write("a.bin", std::string("\x00\x7F\x80\xFF", 4));
    app::Dispatcher dispatcher;
    app::register_all_commands(dispatcher);
    auto answer =
        dispatcher.invoke({"read_binary_file", R"({"path":)" + app::json_string(file) + "}"});
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(answer.json(), "[0,127,128,255]");
    ASSERT_TRUE(answer.bytes);
    EXPECT_EQ(*answer.bytes, (std::vector<std::uint8_t>{0, 127, 128, 255}));
}

}  // namespace
}  // namespace lyrnox::documents
