/*
 * Tests that the context writer follows neither links planted on its temporary names nor a linked
 * .lyrnox folder. Every path-taking command must reject a path with an embedded NUL instead of
 * acting on the real file named before it. Binary reads must refuse a FIFO and character devices
 * at once.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/json_writer.hpp"
#include "documents/binary_files.hpp"
#include "support/temp_dir_test.hpp"
#include "terminal/context_file.hpp"

// What a workspace, a document or an argument prepared by someone else must not achieve:
// writing through planted links, naming another file than the one shown, or blocking and
// exhausting the process.
namespace lyrnox::app {
namespace {

namespace fs = std::filesystem;
using HostileInputs = lyrnox::testing::TempDirTest;

TEST_F(HostileInputs, PlantedLinksDoNotRedirectTheContextFile) {
    // The victim lies outside the workspace, so any change to it would show a write through a
    // link.
    const std::string victim = write("outside/victim.txt", "keep");
    fs::create_directories(dir / "ws/.lyrnox");
    // Links under the temporary names of the next writes of this process.
    for (int counter = 0; counter < 100; ++counter) {
        // Each link carries a name that a later temporary file of this process would use, counters
        // 0 to 99, and all point at the victim.
        fs::create_symlink(victim, dir / "ws/.lyrnox" /
                                       (".codex-context-" + std::to_string(getpid()) + "-" +
                                        std::to_string(counter) + ".tmp"));
    }
    for (int round = 0; round < 3; ++round) {
        auto written =
            terminal::write_codex_context(path("ws"), "context " + std::to_string(round));
        if (!written) {
            // The tries are bounded (fewer than the links): the last round always gets through.
            ASSERT_LT(round, 2);
            // Every name of the bounded tries was taken: the write fails, nothing is followed.
            EXPECT_EQ(written.error(), "Failed to write Codex context: File exists (os error 17)");
            continue;
        }
        // When a round succeeds, the target holds that round's text.
        EXPECT_EQ(read(*written), "context " + std::to_string(round));
        EXPECT_FALSE(fs::is_symlink(*written));
    }
    // The victim still holds "keep", so no link was followed in any round.
    EXPECT_EQ(read(victim), "keep");
    EXPECT_TRUE(fs::exists(dir / "ws/.lyrnox/codex-context.md"));
}

TEST_F(HostileInputs, ContextFolderThatIsALinkIsRefused) {
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "ws");
    // .lyrnox is a link to a real folder. The writer refuses it by name rather than writing
    // through it, and the linked folder stays empty.
    fs::create_directory_symlink(dir / "elsewhere", dir / "ws/.lyrnox");
    auto written = terminal::write_codex_context(path("ws"), "text");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Failed to create context directory: " + path("ws/.lyrnox") +
                                   " is a symbolic link, not a folder");
    EXPECT_TRUE(names_in(dir / "elsewhere").empty());
}

// Every command that takes a path, with a path that holds a NUL character after the name of
// a real file or folder.
TEST_F(HostileInputs, PathsHoldingNulNameNoFile) {
    write("a.doc", "old");
    write("a.md", "# a");
    const std::string folder = dir.string();
    const std::string file = path("a.md");
    // The explicit lengths keep the NUL. A C call given this text would stop at the NUL and reach
    // the real a.md, a.doc or folder, and the expected answers show each command refuses instead.
    const std::string with_nul_file = file + std::string("\0.sh", 4);
    const std::string with_nul_folder = folder + std::string("\0junk", 5);
    const std::string export_path = path("a.doc") + std::string("\0.sh", 4);
    const std::string reason = ": the path contains a NUL character";
    struct Case {
        std::string command;
        std::string args;
        std::string answer;  // JSON answer, or the rejection text
        bool ok;
    };
    // Builds one "key":value member, with the value quoted by json_string.
    const auto arg = [](std::string_view key, std::string_view value) {
        return std::string("\"") + std::string(key) + "\":" + json_string(value);
    };
    // Only is_directory answers normally, with false as for a missing path. The listing commands
    // give the bare reason, and the others prefix their usual failure text. Both arguments of
    // resolve_local_resource_path are checked, and each message quotes the one holding the NUL.
    const Case cases[] = {
        {"is_directory", "{" + arg("path", with_nul_folder) + "}", "false", true},
        {"list_md_files", "{" + arg("dir", with_nul_folder) + "}",
         "the path contains a NUL character", false},
        {"list_readable_files", "{" + arg("dir", with_nul_folder) + "}",
         "the path contains a NUL character", false},
        {"list_directory_entries", "{" + arg("dir", with_nul_folder) + "}",
         "the path contains a NUL character", false},
        {"get_file_size", "{" + arg("path", with_nul_file) + "}",
         "Failed to read metadata " + with_nul_file + reason, false},
        {"reveal_in_file_manager", "{" + arg("path", with_nul_file) + "}",
         "Failed to open File Explorer" + reason, false},
        {"open_with_system", "{" + arg("path", with_nul_file) + "}",
         "Failed to open file with system" + reason, false},
        {"read_binary_file", "{" + arg("path", with_nul_file) + "}",
         "Failed to read " + with_nul_file + reason, false},
        {"resolve_local_resource_path",
         "{" + arg("basePath", with_nul_file) + "," + arg("resourcePath", "a.md") + "}",
         "Failed to resolve " + with_nul_file + reason, false},
        {"resolve_local_resource_path",
         "{" + arg("basePath", file) + "," + arg("resourcePath", with_nul_file) + "}",
         "Failed to resolve " + with_nul_file + reason, false},
        {"write_export_file", "{" + arg("path", export_path) + "," + arg("content", "x") + "}",
         "Failed to write " + export_path + reason, false},
        {"write_codex_context",
         "{" + arg("workspace", with_nul_folder) + "," + arg("content", "x") + "}",
         "Failed to create context directory" + reason, false},
        {"read_file", "{" + arg("path", with_nul_file) + "}",
         "Failed to read metadata " + with_nul_file + reason, false},
        {"read_text_document", "{" + arg("path", with_nul_file) + "}",
         "Failed to read metadata " + with_nul_file + reason, false},
        {"read_text_segment",
         "{" + arg("path", with_nul_file) + R"(,"offset":0,"segmentBytes":1024})",
         "Failed to open " + with_nul_file + reason, false},
        {"read_office_document", "{" + arg("path", with_nul_file) + "}",
         "Failed to read metadata " + with_nul_file + reason, false},
    };
    Dispatcher dispatcher;
    register_all_commands(dispatcher);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        // A success is compared by its JSON and a failure by its text.
        const InvokeAnswer answer = dispatcher.invoke({c.command, c.args});
        EXPECT_EQ(answer.ok(), c.ok);
        EXPECT_EQ(c.ok ? answer.json() : answer.text, c.answer);
    }
    // a.doc still says "old", so the export wrote nothing, and the context command created no
    // .lyrnox folder.
    EXPECT_EQ(read(path("a.doc")), "old");
    EXPECT_FALSE(fs::exists(dir / ".lyrnox"));
    // The real names still work.
    EXPECT_EQ(dispatcher.invoke({"is_directory", "{" + arg("path", folder) + "}"}).json(), "true");
}

// Opening a FIFO with no writer for reading blocks, and /dev/zero never reaches end of file. The
// expected messages show the file type is checked and refused before any reading.
TEST_F(HostileInputs, BinaryReadsOfWhatIsNoRegularFileEndAtOnce) {
    const std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {fifo, "Failed to read " + fifo + ": the path is a FIFO, not a regular file"},
        {"/dev/zero",
         "Failed to read /dev/zero: the path is a character device, not a regular file"},
        {"/dev/null",
         "Failed to read /dev/null: the path is a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        auto bytes = documents::read_binary_file(c.path);
        ASSERT_FALSE(bytes) << c.path;
        EXPECT_EQ(bytes.error(), c.error);
    }
}

}  // namespace
}  // namespace lyrnox::app
