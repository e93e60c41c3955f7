/*
 * Tests the text-only helpers for parent directory and file name. It also tests is_directory and
 * get_file_size against real files and links in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "documents/workspace.hpp"
#include "support/temp_dir_test.hpp"

namespace lyrnox::documents {
namespace {

namespace fs = std::filesystem;
using Facts = lyrnox::testing::TempDirTest;

TEST(PathText, ParentDirectory) {
    // The parent is found lexically. Repeated slashes, trailing slashes and a trailing "." are
    // ignored. ".." is kept as a name rather than resolved, so "/a/.." gives "/a". A bare name has
    // parent "". Backslash is not a separator.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/", std::nullopt}, {"//", std::nullopt}, {"", std::nullopt}, {"notes.md", ""},
        {"/a", "/"},         {"//a", "/"},         {"/a/b", "/a"},     {"/a/b/", "/a"},
        {"/a//b", "/a"},     {"a//b", "a"},        {"a/./b", "a"},     {"/a/b/.", "/a"},
        {".", ""},           {"./a", "."},         {"..", ""},         {"/a/..", "/a"},
        {"a\\b", ""},
    };
    for (const auto& [path, parent] : cases) {
        auto answer = get_parent_dir(path);
        if (parent) {
            ASSERT_TRUE(answer) << path;
            EXPECT_EQ(*answer, *parent) << path;
        } else {
            ASSERT_FALSE(answer) << path;
            EXPECT_EQ(answer.error(), "No parent directory");
        }
    }
}

TEST(PathText, FileName) {
    // As with the parent, trailing slashes and a trailing "." are dropped. A last part of "." or
    // ".." counts as no name, while a name with a leading dot is ordinary.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/a/b.md", "b.md"},       {"b.md", "b.md"},       {"/a/folder/", "folder"},
        {"/a/folder//", "folder"}, {"/a/b/.", "b"},        {"/", std::nullopt},
        {"", std::nullopt},        {".", std::nullopt},    {"a/..", std::nullopt},
        {"..", std::nullopt},      {".hidden", ".hidden"},
    };
    for (const auto& [path, name] : cases) {
        auto answer = get_file_name(path);
        if (name) {
            ASSERT_TRUE(answer) << path;
            EXPECT_EQ(*answer, *name) << path;
        } else {
            ASSERT_FALSE(answer) << path;
            EXPECT_EQ(answer.error(), "No file name");
        }
    }
}

// A link to a folder counts as a folder. A missing or empty path answers false instead of an
// error.
TEST_F(Facts, IsDirectoryFollowsLinksAndNeverFails) {
    const std::string file = write("a.md");
    fs::create_directories(dir / "sub");
    fs::create_directory_symlink(dir / "sub", dir / "link");
    EXPECT_TRUE(is_directory(dir.string()));
    EXPECT_TRUE(is_directory(path("sub")));
    EXPECT_TRUE(is_directory(path("link")));
    EXPECT_FALSE(is_directory(file));
    EXPECT_FALSE(is_directory(path("missing")));
    EXPECT_FALSE(is_directory(""));
}

TEST_F(Facts, FileSize) {
    const std::string file = write("a.md", "12345");
    // The size follows the link to the target's 5 bytes. A missing file fails with the same
    // metadata message as the binary reader.
    fs::create_symlink(file, dir / "link.md");
    EXPECT_EQ(get_file_size(file), 5u);
    EXPECT_EQ(get_file_size(path("link.md")), 5u);
    EXPECT_EQ(get_file_size(write("empty")), 0u);
    const std::string missing = path("missing.md");
    auto answer = get_file_size(missing);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "Failed to read metadata " + missing + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace lyrnox::documents
