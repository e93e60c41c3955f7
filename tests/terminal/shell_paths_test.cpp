/*
 * Tests the helpers that find shells on PATH: counting path components, splitting a PATH value,
 * joining a directory and a name, and finding a program, then the shell list built on top of them.
 * Each case sets PATH for one scope with ScopedEnv and fills temporary folders with files, folders
 * and links, so results depend only on what the test made. A name with more than one component
 * that exists is used as given. Otherwise PATH is searched in order, and folders never count as
 * programs.
 */
#include "platform/shell_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "terminal/shells.hpp"
#include "test_support.hpp"

namespace lyrnox::terminal {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A leading "." or ".." counts as a component. Repeated or trailing slashes add nothing, and
// neither does an inner ".". "/" alone is one component and the empty string is none.
TEST(ShellPaths, CountsPathComponents) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"bash", 1},  {"./bash", 2},  {"bin/bash", 2}, {"/usr/bin/bash", 4}, {"/", 1}, {"a//b/", 2},
        {"a/./b", 2}, {"../bash", 2}, {"", 0},
    };
    for (const auto& [path, count] : cases)
        EXPECT_EQ(platform::path_component_count(path), count) << path;
}

// An empty entry, and an empty list as a whole, stands for "." and is kept in place. Quotes are
// ordinary characters.
TEST(ShellPaths, SplitsPathListAtColons) {
    using List = std::vector<std::string>;
    EXPECT_EQ(platform::split_path_list("/a:/b"), (List{"/a", "/b"}));
    EXPECT_EQ(platform::split_path_list(""), (List{"."}));
    EXPECT_EQ(platform::split_path_list("/a::/b:"), (List{"/a", ".", "/b", "."}));
    EXPECT_EQ(platform::split_path_list("\"/a\""), (List{"\"/a\""}));
}

// A trailing slash on the directory is not doubled when the name is appended.
TEST(ShellPaths, JoinsDirectoryAndName) {
    EXPECT_EQ(platform::join_path("/usr/bin", "bash"), "/usr/bin/bash");
    EXPECT_EQ(platform::join_path("/usr/bin/", "bash"), "/usr/bin/bash");
    EXPECT_EQ(platform::join_path(".", "bash"), "./bash");
}

TEST(ShellPaths, FindsFirstDirectoryHoldingTheProgram) {
    TempDir first, second;
    // The file in second is made first, so the result shows that PATH order decides and creation
    // order does not.
    second.write("tool");
    const std::string in_first = first.write("tool");
    {
        ScopedEnv path("PATH", first.str() + ":" + second.str());
        EXPECT_EQ(platform::find_in_path("tool"), in_first);
    }
    {
        // A PATH entry that does not exist is skipped, and the search goes on to the next one.
        ScopedEnv path("PATH", "/nonexistent:" + second.str());
        EXPECT_EQ(platform::find_in_path("tool"), second.str() + "/tool");
        EXPECT_EQ(platform::find_in_path("missing"), std::nullopt);
    }
    {
        // With PATH unset, a bare name is never found.
        ScopedEnv path("PATH", std::nullopt);
        EXPECT_EQ(platform::find_in_path("tool"), std::nullopt);
        // A path of two components that exists needs no PATH.
        EXPECT_EQ(platform::find_in_path(in_first), in_first);
    }
    {
        // A path of two components that does not exist is looked for along PATH.
        second.write("sub/tool");
        // sub/tool does not exist relative to the working directory, so each PATH entry is joined
        // with the whole relative name.
        ScopedEnv path("PATH", second.str());
        EXPECT_EQ(platform::find_in_path("sub/tool"), second.str() + "/sub/tool");
        EXPECT_EQ(platform::find_in_path("nosub/tool"), std::nullopt);
    }
}

// Reduces a shell list to its ids, in the list's order.
std::vector<std::string> ids_of(const std::vector<ShellInfo>& shells) {
    std::vector<std::string> ids;
    for (const auto& shell : shells)
        ids.push_back(shell.id);
    return ids;
}

TEST(ShellPaths, FoldersAreNotPrograms) {
    TempDir early, late;
    // A folder bearing the name, and a link to a folder, come first on PATH; the file behind
    // them is the program. A link to a file counts as that file.
    std::filesystem::create_directory(early.path() / "tool");
    std::filesystem::create_directory(early.path() / "target");
    std::filesystem::create_directory_symlink(early.path() / "target", early.path() / "linked");
    const std::string file = late.write("tool");
    late.write("linked");
    std::filesystem::create_symlink(file, late.path() / "alias");
    ScopedEnv path("PATH", early.str() + ":" + late.str());
    EXPECT_EQ(platform::find_in_path("tool"), file);
    EXPECT_EQ(platform::find_in_path("linked"), late.str() + "/linked");
    EXPECT_EQ(platform::find_in_path("alias"), late.str() + "/alias");
    // A path of two components naming a folder is not taken as given either.
    EXPECT_EQ(platform::find_in_path(early.str() + "/tool"), std::nullopt);

    // The shell list skips a folder named after a shell.
    std::filesystem::create_directory(early.path() / "bash");
    // The only real shell file is late's sh; the folder early/bash is skipped.
    late.write("sh");
    EXPECT_EQ(ids_of(list_shells()), std::vector<std::string>{"sh"});
}

// The order in which the files were written differs from the expected ids, so the order comes from
// the shell table and not from the directory.
TEST(ShellDiscovery, ListsFoundShellsInTableOrderFirstIsDefault) {
    TempDir all, some, other;
    for (const char* name : {"sh", "pwsh", "fish", "zsh", "bash"})
        all.write(name);
    some.write("sh");
    some.write("zsh");
    other.write("zsh");
    using Ids = std::vector<std::string>;
    {
        ScopedEnv path("PATH", all.str());
        const auto shells = list_shells();
        EXPECT_EQ(ids_of(shells), (Ids{"bash", "zsh", "fish", "pwsh", "sh"}));
        ASSERT_EQ(shells.size(), 5u);
        EXPECT_EQ(shells[3].label, "PowerShell 7");
        for (std::size_t i = 0; i < shells.size(); ++i)
            EXPECT_EQ(shells[i].is_default, i == 0);
        // available_shells lists the commands to run in the same order, with the full path and any
        // fixed arguments.
        const auto candidates = available_shells();
        EXPECT_EQ(candidates[3].program, all.str() + "/pwsh");
        EXPECT_EQ(candidates[3].args, std::vector<std::string>{"-NoLogo"});
        EXPECT_TRUE(candidates[0].args.empty());
    }
    {
        // Without bash, the first found shell is the default; the first PATH entry wins.
        ScopedEnv path("PATH", "/nonexistent:" + some.str() + ":" + other.str());
        const auto shells = list_shells();
        EXPECT_EQ(ids_of(shells), (Ids{"zsh", "sh"}));
        EXPECT_TRUE(shells[0].is_default);
        EXPECT_FALSE(shells[1].is_default);
        EXPECT_EQ(available_shells()[0].program, some.str() + "/zsh");
    }
    {
        TempDir empty;
        ScopedEnv path("PATH", empty.str());
        // An empty PATH folder and an unset PATH both give an empty list rather than an error.
        EXPECT_TRUE(list_shells().empty());
    }
    {
        ScopedEnv path("PATH", std::nullopt);
        EXPECT_TRUE(list_shells().empty());
    }
}

// A shell written after the first call appears on the second, so results are not cached between
// calls.
TEST(ShellDiscovery, SearchesAfreshOnEveryCall) {
    TempDir dir;
    ScopedEnv path("PATH", dir.str());
    EXPECT_TRUE(list_shells().empty());
    dir.write("fish");
    EXPECT_EQ(ids_of(list_shells()), std::vector<std::string>{"fish"});
}

}  // namespace
}  // namespace lyrnox::terminal
