/*
 * Tests resolve_local_resource_path and write_export_file. A resource reference is resolved
 * against the folder of an existing base file to one canonical path, and refusals name the base or
 * the unresolved joined path. An export overwrites or creates exactly the given bytes but never
 * creates folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "documents/export.hpp"
#include "documents/resources.hpp"
#include "support/temp_dir_test.hpp"

namespace lyrnox::documents {
namespace {

namespace fs = std::filesystem;
using Resources = lyrnox::testing::TempDirTest;
using Export = lyrnox::testing::TempDirTest;

TEST_F(Resources, RelativeAbsoluteAndLinkedReferencesResolveCanonically) {
    const std::string base = write("docs/page.html");
    const std::string image = write("assets/img.png");
    const std::string canonical = fs::canonical(image).string();
    fs::create_directory_symlink(dir / "assets", dir / "docs" / "linked");

    for (const std::string& reference : std::vector<std::string>{
             "../assets/img.png", "./../assets/./img.png", "linked/img.png", image}) {
        auto resolved = resolve_local_resource_path(base, reference);
        ASSERT_TRUE(resolved) << reference << ": " << resolved.error();
        EXPECT_EQ(*resolved, canonical) << reference;
    }
}

TEST_F(Resources, RefusalsInOrder) {
    const std::string base = write("docs/page.html");
    const std::string image = write("img.png");
    fs::create_directories(dir / "docs" / "folder");

    // The base is checked first. A folder, a missing file or an empty string are all refused
    // before the reference is looked at.
    for (const std::string& bad_base : {path("docs"), path("missing.html"), std::string()}) {
        auto resolved = resolve_local_resource_path(bad_base, image);
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error(), "Resource base is not a file: " + bad_base);
    }
    auto folder = resolve_local_resource_path(base, "./folder");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Resource is not a file: " + path("docs") + "/./folder");
    auto missing = resolve_local_resource_path(base, "../nothing/../x.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Resource is not a file: " + path("docs") + "/../nothing/../x.png");
    auto backslash = resolve_local_resource_path(base, "..\\img.png");
    ASSERT_FALSE(backslash);
    // A backslash is not a separator, so this is one odd name inside docs, and it is not found.
    EXPECT_EQ(backslash.error(), "Resource is not a file: " + path("docs") + "/..\\img.png");
}

TEST_F(Resources, BaseGivenAsABareNameIsRelativeToTheCurrentFolder) {
    write("page.html");
    const std::string image = write("img.png");
    const auto cwd = fs::current_path();
    // A bare base name is resolved from the current folder. The old folder is restored before any
    // assertion.
    fs::current_path(dir);
    auto resolved = resolve_local_resource_path("page.html", "img.png");
    fs::current_path(cwd);
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(*resolved, fs::canonical(image).string());
}

TEST_F(Export, WritesExactlyTheContent) {
    const std::string file = write("out.doc", std::string(1000, 'x'));
    const std::string content = "<html>\xE4\xB8\xAD\r\n</html>";
    // The 1000-byte file is truncated to the new content, and CRLF and multi-byte text arrive
    // unchanged.
    ASSERT_TRUE(write_export_file(file, content));
    EXPECT_EQ(read(file), content);
    ASSERT_TRUE(write_export_file(file, ""));
    EXPECT_EQ(read(file), "");
    ASSERT_TRUE(write_export_file(path("new.doc"), "a"));
    EXPECT_EQ(read(path("new.doc")), "a");
}

TEST_F(Export, MissingFolderIsNotCreated) {
    const std::string file = path("missing/out.doc");
    auto written = write_export_file(file, "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              "Failed to write " + file + ": No such file or directory (os error 2)");
    // The failed write leaves no folder behind.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    auto folder = write_export_file(dir.string(), "x");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Failed to write " + dir.string() + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace lyrnox::documents
