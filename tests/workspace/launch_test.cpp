/*
 * Tests open_with_system, reveal_in_file_manager and platform::start_detached against a fake
 * xdg-open that records its arguments. Each test launches, waits for the record, and compares it
 * with the expected text. Refused paths or a missing program are checked by their error text
 * instead. zombie_left confirms that the started child was reaped.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "documents/workspace.hpp"
#include "platform/launch.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir_test.hpp"

namespace lyrnox::documents {
namespace {

namespace fs = std::filesystem;

// Puts a fake xdg-open first on PATH that writes its arguments to a file, and hides the
// session bus so that the xdg-open way is taken.
class Launching : public lyrnox::testing::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directories(dir / "bin");
        // The script writes a temporary name and then renames it, so the args file only appears
        // once it is complete.
        const std::string script = write("bin/xdg-open",
                                         "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" "
                                         "&& mv \"$0.args.tmp\" \"$0.args\"\n");
        chmod(script.c_str(), 0755);
        args_file = script + ".args";
        const char* old_path = std::getenv("PATH");
        // bin goes first so that the fake is found before any real xdg-open.
        path_env.emplace("PATH", (dir / "bin").string() + ":" + (old_path ? old_path : ""));
        bus_env.emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        runtime_env.emplace("XDG_RUNTIME_DIR", std::nullopt);
    }
    void TearDown() override {
        // Resets run in the reverse order of SetUp, before the temporary folder is removed.
        runtime_env.reset();
        bus_env.reset();
        path_env.reset();
        TempDirTest::TearDown();
    }

    // The fake program's arguments, once it has run.
    std::string wait_for_arguments() {
        // Polls every 10 ms for up to 500 tries, about five seconds, because the child may run
        // after the launch call has returned.
        for (int i = 0; i < 500 && !fs::exists(args_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return read(args_file);
    }

    // Whether a child of ours has ended and is still waiting to be reaped.
    static bool zombie_left() {
        for (int i = 0; i < 500; ++i) {
            siginfo_t info{};
            // WNOWAIT leaves an ended child unreaped, so this probe never collects the zombie it
            // is looking for. WNOHANG keeps each call from blocking.
            if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
                return false;  // no children at all
            if (info.si_pid == 0)
                return false;  // children, none ended
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A child still unreaped after about five seconds counts as left over.
        return true;
    }

    std::string args_file;
    std::optional<lyrnox::testing::ScopedEnv> path_env, bus_env, runtime_env;
};

TEST_F(Launching, OpenWithSystemStartsXdgOpenWithThePathAndReapsIt) {
    // A shell would act on the semicolon and $(...). Getting the name back as one line shows it
    // arrived as one untouched argument.
    const std::string file = write("my notes; $(rm -rf x).md", "x");
    ASSERT_TRUE(open_with_system(file));
    EXPECT_EQ(wait_for_arguments(), file + "\n");
    EXPECT_FALSE(zombie_left());
}

TEST_F(Launching, RevealShowsTheFolderOrTheFilesFolder) {
    const std::string file = write("sub/a.md");
    ASSERT_TRUE(reveal_in_file_manager(file));
    EXPECT_EQ(wait_for_arguments(), path("sub") + "\n");
    // Removing the record makes the next wait see only the second launch.
    fs::remove(args_file);
    ASSERT_TRUE(reveal_in_file_manager(path("sub") + "/"));
    EXPECT_EQ(wait_for_arguments(), path("sub") + "\n");
    EXPECT_FALSE(zombie_left());
}

TEST_F(Launching, PathsThatLookLikeOptionsStayOperands) {
    write("-n.md");
    const auto cwd = fs::current_path();
    // The old folder is restored before any assertion, so a failure cannot leave the process
    // inside a folder that TearDown deletes.
    fs::current_path(dir);
    auto opened = open_with_system("-n.md");
    fs::current_path(cwd);
    ASSERT_TRUE(opened) << opened.error();
    // The ./ prefix keeps the name from being read as the -n option.
    EXPECT_EQ(wait_for_arguments(), "./-n.md\n");
}

TEST_F(Launching, RefusedPaths) {
    fs::create_directories(dir / "folder");
    auto folder = open_with_system(path("folder"));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Not a file: " + path("folder"));
    auto missing = open_with_system(path("missing.md"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Not a file: " + path("missing.md"));
    auto reveal = reveal_in_file_manager(path("missing.md"));
    ASSERT_FALSE(reveal);
    EXPECT_EQ(reveal.error(), "Path does not exist: " + path("missing.md"));
    // No record file means no refused path got as far as a launch.
    EXPECT_FALSE(fs::exists(args_file));
}

TEST_F(Launching, AMissingProgramIsAFailedStart) {
    setenv("PATH", (dir / "nothing").c_str(), 1);
    const std::string file = write("a.md");
    auto opened = open_with_system(file);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(),
              "Failed to open file with system: No such file or directory (os error 2)");
    auto revealed = reveal_in_file_manager(file);
    ASSERT_FALSE(revealed);
    EXPECT_EQ(revealed.error(),
              "Failed to open File Explorer: No such file or directory (os error 2)");
    auto started = platform::start_detached("no-such-program-lyrnox", {});
    ASSERT_FALSE(started);
    // start_detached gives the raw errno rather than a message.
    EXPECT_EQ(started.error().os_error(), ENOENT);
}

}  // namespace
}  // namespace lyrnox::documents
