/*
 * Tests writing the context text to the workspace's .lyrnox/codex-context.md. The folder is
 * created on first use. Later writes replace the whole file without leaving temporary files. The
 * workspace must be an existing folder. Each failing step has its own message. The last test goes
 * through the dispatcher command, with the arguments passed as JSON.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "support/temp_dir_test.hpp"
#include "terminal/context_file.hpp"

namespace lyrnox::terminal {
namespace {

namespace fs = std::filesystem;
using ContextFile = lyrnox::testing::TempDirTest;

TEST_F(ContextFile, FirstWriteCreatesTheFolderLaterWritesReplaceTheFile) {
    const std::string target = path(".lyrnox/codex-context.md");
    // The non-ASCII bytes are stored unchanged, and the answer is the path of the written file.
    auto first = write_codex_context(dir.string(), "# Context\nlong first text \xE4\xB8\xAD");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, target);
    EXPECT_EQ(read(target), "# Context\nlong first text \xE4\xB8\xAD");
    // Only the target name remains in the folder, so no temporary file is left behind.
    EXPECT_EQ(names_in(dir / ".lyrnox"), std::vector<std::string>{"codex-context.md"});

    // A trailing slash yields the same target, and the five-byte text fully replaces the longer
    // one with no tail left over.
    auto second = write_codex_context(dir.string() + "/", "short");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, target);
    EXPECT_EQ(read(target), "short");

    auto empty = write_codex_context(dir.string() + "/./", "");
    ASSERT_TRUE(empty);
    // The returned path keeps the workspace text as given, "/./" included, yet names the same
    // file. Empty content leaves an empty file rather than an error.
    EXPECT_EQ(*empty, dir.string() + "/./.lyrnox/codex-context.md");
    EXPECT_EQ(read(target), "");
    EXPECT_EQ(names_in(dir / ".lyrnox"), std::vector<std::string>{"codex-context.md"});
}

TEST_F(ContextFile, WorkspaceMustBeAFolder) {
    const std::string file = write("file.md");
    // An empty string, a regular file and a missing path all fail the same way, quoting the
    // workspace unchanged.
    for (const std::string& workspace : {std::string(), file, path("missing")}) {
        auto written = write_codex_context(workspace, "x");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "Workspace directory does not exist: " + workspace);
    }
}

TEST_F(ContextFile, AFileInThePlaceOfTheFolder) {
    // A plain file named .lyrnox blocks creating the folder, which fails with errno 17.
    write(".lyrnox");
    auto written = write_codex_context(dir.string(), "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Failed to create context directory: File exists (os error 17)");
}

TEST_F(ContextFile, AFolderInThePlaceOfTheTargetFailsTheReplacement) {
    // After the failed replacement the temporary file is gone, leaving only the blocking folder.
    fs::create_directories(dir / ".lyrnox" / "codex-context.md");
    auto written = write_codex_context(dir.string(), "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Failed to replace Codex context: Is a directory (os error 21)");
    EXPECT_EQ(names_in(dir / ".lyrnox"), std::vector<std::string>{"codex-context.md"});
}

TEST_F(ContextFile, AFailedWriteLeavesThePreviousFile) {
    ASSERT_TRUE(write_codex_context(dir.string(), "before"));
    // Folders in the place of more temporary files than a write tries.
    const fs::path folder = dir / ".lyrnox";
    // Temporary names follow .codex-context-<pid>-<counter>.tmp. With counters 0 to 99 taken by
    // folders, creating the temporary file fails with errno 17, and the earlier "before" text is
    // kept.
    for (int counter = 0; counter < 100; ++counter) {
        fs::create_directory(folder / (".codex-context-" + std::to_string(getpid()) + "-" +
                                       std::to_string(counter) + ".tmp"));
    }
    auto written = write_codex_context(dir.string(), "after");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Failed to write Codex context: File exists (os error 17)");
    EXPECT_EQ(read((folder / "codex-context.md").string()), "before");
}

TEST_F(ContextFile, ThroughTheCommand) {
    app::Dispatcher dispatcher;
    app::register_all_commands(dispatcher);
    auto answer = dispatcher.invoke(
        {"write_codex_context",
         R"({"workspace":)" + app::json_string(dir.string()) + R"(,"content":"a\nb"})"});
    ASSERT_TRUE(answer.ok()) << answer.text;
    // The command answers with the written path as a JSON string.
    EXPECT_EQ(answer.json(), app::json_string(path(".lyrnox/codex-context.md")));
    EXPECT_EQ(read(path(".lyrnox/codex-context.md")), "a\nb");
    // A missing workspace key is reported as an argument error that names both the key and the
    // command.
    answer = dispatcher.invoke({"write_codex_context", R"({"content":"x"})"});
    EXPECT_EQ(answer.text,
              "invalid args `workspace` for command `write_codex_context`: command "
              "write_codex_context missing required key workspace");
}

}  // namespace
}  // namespace lyrnox::terminal
