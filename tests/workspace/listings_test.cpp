/*
 * Tests the workspace listing rules. These cover which names count as readable, the case-folded
 * name order, and how list_directory_entries and list_readable_files treat folders, links,
 * non-UTF-8 names and unlistable or missing targets. The listings are also checked through the
 * dispatcher commands, which must give the same data as JSON.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "documents/workspace.hpp"
#include "support/temp_dir_test.hpp"

namespace lyrnox::documents {
namespace {

namespace fs = std::filesystem;
using Listings = lyrnox::testing::TempDirTest;

// Only the last component is judged. Its extension or its whole name is matched without case.
// Examples: ".md" alone is a bare hidden name, but "..md" has the extension md. "archive.tar.gz"
// is judged by gz only, and "file." has an empty extension.
TEST(ReadableRule, ByExtensionOrWholeName) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Makefile", true},
        {"Dockerfile", true},
        {"/w/src/makefile", true},
        {"DOCKERFILE", true},
        {"makefile.bak", false},
        {"x.dockerfile", true},
        {"notes.MARKDOWN", true},
        {"a.Md", true},
        {"c.c", true},
        {"x.H", true},
        {"run.PS1", true},
        {"data.jsonl", true},
        {"b.gradle", true},
        {".md", false},
        {"..md", true},
        {"/w/.md", false},
        {"page.htm", false},
        {"page.html", true},
        {"slides.pptx", false},
        {"slides.ppt", false},
        {"archive.tar.gz", false},
        {"file.", false},
        {"README", false},
        {"", false},
        {"/", false},
        {"notes.md/", true},
        {"/w/notes.md/..", false},
        {"/w/notes.md/.", true},
        // U+212A KELVIN SIGN lower-cases to an ASCII k.
        {"build.\xE2\x84\xAAts", true},
        {"\xC3\xA9t\xC3\xA9.txt", true},
        {"x.t\xC3\xA9xt", false},
    };
    for (const auto& [path, readable] : cases)
        EXPECT_EQ(is_readable_path(path), readable) << path;
}

TEST(NameOrder, LowerCaseThenBytes) {
    std::vector<std::string> names = {"b", "a2", "\xC3\xA9", "Zeta", "a10", "A"};
    // "abc" and "ABC" compare as neither less, so the sort must be stable to keep such names in
    // input order.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return compare_names_ignore_case(a, b);
    });
    // Bytes are compared after ASCII lower-casing, with no number order: in "a10" against "a2",
    // '1' (0x31) comes before '2' (0x32). "A" precedes "a10" as its prefix, and bytes of 0x80 or
    // more follow all ASCII.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a10", "a2", "b", "Zeta", "\xC3\xA9"}));
    EXPECT_FALSE(compare_names_ignore_case("abc", "ABC"));
    EXPECT_FALSE(compare_names_ignore_case("ABC", "abc"));
    EXPECT_TRUE(compare_names_ignore_case("\xC3\x89", "\xC3\xAA"));  // É as é, before ê
    EXPECT_TRUE(compare_names_ignore_case("Z", "\xC3\xA9"));
    EXPECT_TRUE(compare_names_ignore_case("_", "a"));  // '_' is 0x5F, 'a' is 0x61
    EXPECT_TRUE(compare_names_ignore_case("_", "B"));  // 'B' (0x42) counts as 'b' (0x62)
    EXPECT_FALSE(compare_names_ignore_case("B", "_"));

    DirectoryEntry folder{"zeta", "/zeta", true, true};
    DirectoryEntry file{"alpha", "/alpha", false, true};
    // A folder comes first even when its name sorts later.
    EXPECT_TRUE(compare_entries_dirs_first(folder, file));
    EXPECT_FALSE(compare_entries_dirs_first(file, folder));
}

TEST_F(Listings, EntriesFolderFirstInNameOrderWithoutLinks) {
    for (const char* name : {"b", "a2", "\xC3\xA9", "Zeta", "a10", "A.md"})
        write(name);
    fs::create_directories(dir / "zeta");
    fs::create_directories(dir / "Alpha.md");
    write("target.md", "x");
    fs::create_symlink(dir / "target.md", dir / "link.md");
    fs::create_directory_symlink(dir / "zeta", dir / "linked-folder");
    fs::create_symlink(dir / "missing", dir / "dangling.md");

    auto entries = list_directory_entries(dir.string());
    ASSERT_TRUE(entries) << entries.error();
    std::vector<std::string> order;
    for (const auto& entry : *entries)
        order.push_back(entry.name);
    // None of the three links appear, not even the one to a folder or the dangling one. Folders
    // come first, so the folder "Alpha.md" leads, and the folder "zeta" and the file "Zeta" both
    // stay.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha.md", "zeta", "A.md", "a10", "a2", "b",
                                               "target.md", "Zeta", "\xC3\xA9"}));
    const auto& first = (*entries)[0];
    EXPECT_EQ(first.path, (dir / "Alpha.md").string());
    EXPECT_TRUE(first.is_dir);
    // readable is decided by name alone, so a folder named .md counts too.
    EXPECT_TRUE(first.readable);
    EXPECT_TRUE((*entries)[2].readable);   // A.md
    EXPECT_FALSE((*entries)[3].readable);  // a10

    // A trailing separator is not doubled.
    auto again = list_directory_entries(dir.string() + "/");
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)[0].path, (dir / "Alpha.md").string());
}

TEST_F(Listings, EntriesThroughTheCommand) {
    write("alpha.txt");
    fs::create_directories(dir / "zeta");
    app::Dispatcher dispatcher;
    app::register_all_commands(dispatcher);
    const std::string quoted = app::json_string(dir.string());
    // A command is invoked by its name with its arguments as a JSON object text.
    auto answer = dispatcher.invoke({"list_directory_entries", R"({"dir":)" + quoted + "}"});
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(answer.json(), R"([{"name":"zeta","path":)" + app::json_string(path("zeta")) +
                                 R"(,"is_dir":true,"readable":true},{"name":"alpha.txt","path":)" +
                                 app::json_string(path("alpha.txt")) +
                                 R"(,"is_dir":false,"readable":true}])");
    // Both commands give only the file, leaving the folder out, and alpha.txt counts even for
    // list_md_files.
    for (const char* name : {"list_md_files", "list_readable_files"}) {
        auto names = dispatcher.invoke({name, R"({"dir":)" + quoted + "}"});
        ASSERT_TRUE(names.ok()) << names.text;
        EXPECT_EQ(names.json(), R"(["alpha.txt"])");
    }
}

TEST_F(Listings, NamesThatAreNoUtf8AreShownWithReplacementCharacters) {
    write("bad\xFF\xFEname.md");
    auto entries = list_directory_entries(dir.string());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    // Each of the two invalid bytes becomes its own replacement character, and path is built from
    // the converted name.
    EXPECT_EQ((*entries)[0].name, "bad\xEF\xBF\xBD\xEF\xBF\xBDname.md");
    EXPECT_EQ((*entries)[0].path, dir.string() + "/bad\xEF\xBF\xBD\xEF\xBF\xBDname.md");
    auto names = list_readable_files(dir.string());
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::string>{"bad\xEF\xBF\xBD\xEF\xBF\xBDname.md"});
}

TEST_F(Listings, ReadableFilesFollowLinksAndSkipFolders) {
    write("b.md");
    write("A.TXT");
    write("notes");
    write("Makefile");
    fs::create_directories(dir / "folder.md");
    write("sub/target.md");
    fs::create_symlink(dir / "sub" / "target.md", dir / "link.md");
    fs::create_symlink(dir / "missing.md", dir / "dangling.md");
    fs::create_directory_symlink(dir / "sub", dir / "dirlink.md");
    auto names = list_readable_files(dir.string());
    ASSERT_TRUE(names) << names.error();
    // Only link.md's target is a regular file. The dangling link, the folder link and folder.md
    // are skipped, and "notes" has no readable name.
    EXPECT_EQ(*names, (std::vector<std::string>{"A.TXT", "b.md", "link.md", "Makefile"}));
}

TEST_F(Listings, NotADirectory) {
    const std::string file = write("file.md");
    // The message repeats the argument verbatim, giving "Not a directory: " alone for the empty
    // string.
    for (const std::string& target : {file, path("missing"), std::string()}) {
        auto listed = list_readable_files(target);
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error(), "Not a directory: " + target);
        auto entries = list_directory_entries(target);
        ASSERT_FALSE(entries);
        EXPECT_EQ(entries.error(), "Not a directory: " + target);
    }
    // A link to a folder is followed.
    fs::create_directories(dir / "real");
    write("real/x.md");
    fs::create_directory_symlink(dir / "real", dir / "link");
    auto linked = list_readable_files(path("link"));
    ASSERT_TRUE(linked);
    EXPECT_EQ(*linked, std::vector<std::string>{"x.md"});
}

TEST_F(Listings, UnlistableFolderGivesTheSystemTextAlone) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    fs::create_directories(dir / "closed");
    fs::permissions(dir / "closed", fs::perms::none);
    auto entries = list_directory_entries(path("closed"));
    // Access is restored before asserting so that TearDown can remove the folder even if the check
    // fails.
    fs::permissions(dir / "closed", fs::perms::owner_all);
    ASSERT_FALSE(entries);
    // The system text comes without any prefix.
    EXPECT_EQ(entries.error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace lyrnox::documents
