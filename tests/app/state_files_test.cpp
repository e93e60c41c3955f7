/*
 * Each test points XDG_CONFIG_HOME at its own temporary folder, then calls load_state and
 * save_state directly, or through a Dispatcher with every command registered. request_json gives a
 * valid save request, and write_app_state of its state is the file text a save must produce. Tests
 * that change permissions put them back before asserting, so later cases and the folder's removal
 * still work.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/state_store.hpp"
#include "state_request.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir_test.hpp"

// The state files on disk: where they are, the older file, damaged and unreadable ones, and
// saving that replaces the whole file without following planted links.
namespace lyrnox::app {
namespace {

namespace fs = std::filesystem;
using lyrnox::testing::read_file;
using lyrnox::testing::write_file;

// Each test gets a config folder of its own.
class StateFiles : public lyrnox::testing::TempDirTest {
  protected:
    // current and older are the two state file paths under the test's config root. The loader is
    // expected to use both.
    void SetUp() override {
        config_home.emplace("XDG_CONFIG_HOME", root.string());
        current = root / "com.lyrnox.desktop" / "state.json";
        older = root / "com.lyrnox.app" / "state.json";
    }
    // Ends the ScopedEnv before the fixture's folder is torn down.
    void TearDown() override { config_home.reset(); }

    // Builds a fresh, fully registered dispatcher, so saves go through the same argument parsing
    // as real calls.
    InvokeAnswer invoke(std::string_view name, std::string_view args) {
        Dispatcher dispatcher;
        register_all_commands(dispatcher);
        return dispatcher.invoke({name, args});
    }

    const fs::path root = dir;
    fs::path current, older;
    std::optional<lyrnox::testing::ScopedEnv> config_home;
};

// With no files, loading answers the default AppState and creates both folders, but writes no
// file.
TEST_F(StateFiles, NoFileAnswersDefaultsAndCreatesBothFolders) {
    auto state = load_state();
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(*state, AppState{});
    EXPECT_TRUE(fs::is_directory(current.parent_path()));
    EXPECT_TRUE(fs::is_directory(older.parent_path()));
    EXPECT_FALSE(fs::exists(current));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_EQ(state_file_path("com.lyrnox.desktop"), current.string());
}

// The older file is only read. The first save writes the current file and leaves the older one
// byte for byte, and later loads see "/w" from the current one.
TEST_F(StateFiles, OlderFileIsReadUntilTheFirstSave) {
    const std::string old_text = R"({"current_dir":"/old","selected_file":"","zoom":85})";
    write_file(older, old_text);
    auto state = load_state();
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->current_dir, "/old");
    EXPECT_FALSE(fs::exists(current));

    auto request = read_save_state_request(request_json());
    ASSERT_TRUE(request);
    ASSERT_TRUE(save_state(*request));
    EXPECT_EQ(read_file(current), write_app_state(request->state));
    EXPECT_EQ(read_file(older), old_text);
    EXPECT_EQ(load_state()->current_dir, "/w");
}

// Once the current file exists, its errors are reported and the older file is not used. Parse
// errors give line and column, invalid UTF-8 has its own text, and a trailing newline is accepted.
TEST_F(StateFiles, DamagedCurrentFileIsReportedEvenWithAGoodOlderOne) {
    write_file(older, R"({"current_dir":"/old","selected_file":"","zoom":85})");
    write_file(current, R"({"current_dir":"/new")");
    auto state = load_state();
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), "EOF while parsing an object at line 1 column 21");

    write_file(current, "{\"current_dir\":\"\xFF\",\"selected_file\":\"\",\"zoom\":1}");
    EXPECT_EQ(load_state().error(), "stream did not contain valid UTF-8");

    write_file(current, std::string(R"({"current_dir":"","selected_file":"","zoom":1})") + "\n");
    EXPECT_TRUE(load_state());
}

// Reading a folder fails with the system text for EISDIR.
TEST_F(StateFiles, UnreadableFileGivesTheSystemText) {
    fs::create_directories(current);  // a folder where the file should be
    auto state = load_state();
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), "Is a directory (os error 21)");
}

// The old file is longer than the new text, so a leftover tail would show. Only state.json may
// remain afterwards. The JSON that load_state answers equals the file text.
TEST_F(StateFiles, SaveThroughTheCommandReplacesTheWholeFileAndLeavesNoTemporary) {
    write_file(current, std::string(4096, 'x'));
    auto answer = invoke("save_state", R"({"state":)" + request_json().dump() + "}");
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(answer.json(), "null");
    EXPECT_EQ(read_file(current), write_app_state(read_save_state_request(request_json())->state));
    EXPECT_EQ(lyrnox::testing::TempDir::names_in(current.parent_path()),
              std::vector<std::string>{"state.json"});

    auto loaded = invoke("load_state", "{}");
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.json(), read_file(current));
}

// Each refusal comes from argument parsing, so nothing is written. Errors from inside the state
// object are reported under the state key.
TEST_F(StateFiles, RefusedRequestLeavesTheFileAlone) {
    const std::string before = R"({"current_dir":"/keep","selected_file":"","zoom":100})";
    write_file(current, before);
    auto bad = request_json();
    bad["sidebarWidth"] = 240.5;
    auto answer = invoke("save_state", R"({"state":)" + bad.dump() + "}");
    EXPECT_EQ(answer.text,
              "invalid args `state` for command `save_state`: invalid type: floating point "
              "`240.5`, expected u32");
    answer = invoke("save_state", R"({"state":[1]})");
    EXPECT_EQ(answer.text,
              "invalid args `state` for command `save_state`: invalid type: integer `1`, "
              "expected a string");
    answer = invoke("save_state", R"({})");
    EXPECT_EQ(answer.text,
              "invalid args `state` for command `save_state`: command save_state missing "
              "required key state");
    EXPECT_EQ(read_file(current), before);
}

// Root is skipped because permission bits do not stop it. With the folder read-only, no new file
// can be created there, so a writable file is overwritten where it is. A read-only file fails with
// EACCES and keeps its text. Modes are restored before checking so the next case can write.
TEST_F(StateFiles, FolderThatTakesNoNewFileIsWrittenInPlace) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const std::string before = R"({"current_dir":"/keep","selected_file":"","zoom":100})";
    const std::string expected = write_app_state(read_save_state_request(request_json())->state);
    struct Case {
        fs::perms file_mode;
        std::string error;  // empty: written in place
    };
    const Case cases[] = {
        {fs::perms::owner_read | fs::perms::owner_write, ""},
        {fs::perms::owner_read, "Permission denied (os error 13)"},
    };
    for (const Case& c : cases) {
        write_file(current, before);
        fs::permissions(current, c.file_mode);
        chmod(current.parent_path().c_str(), 0555);
        auto saved_state = save_state(*read_save_state_request(request_json()));
        chmod(current.parent_path().c_str(), 0755);
        fs::permissions(current, fs::perms::owner_read | fs::perms::owner_write);
        if (c.error.empty()) {
            EXPECT_TRUE(saved_state) << saved_state.error();
            EXPECT_EQ(read_file(current), expected);
        } else {
            ASSERT_FALSE(saved_state);
            EXPECT_EQ(saved_state.error(), c.error);
            EXPECT_EQ(read_file(current), before);
        }
    }
}

// A link at the state path stays a link, and the file it points to gets the text and keeps its
// mode. A stale temporary is overwritten and removed, and no temporary is left in either folder.
TEST_F(StateFiles, SavingKeepsLinksAndPermissionsAndOneTemporaryName) {
    const std::string expected = write_app_state(read_save_state_request(request_json())->state);
    const fs::path elsewhere = root / "dotfiles";
    fs::create_directories(elsewhere);
    fs::create_directories(current.parent_path());
    struct Case {
        std::string name;
        bool linked;
        bool relative_link;
        fs::perms mode;
        bool stale_temporary;
    };
    const Case cases[] = {
        {"plain file, mode 600", false, false, fs::perms::owner_read | fs::perms::owner_write,
         false},
        {"absolute link", true, false, fs::perms::owner_read | fs::perms::owner_write, false},
        {"relative link, mode 640", true, true,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, false},
        {"stale temporary file", false, false, fs::perms::owner_read | fs::perms::owner_write,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(current);
        // For linked cases, the content must land in the link's target, not at the state path.
        const fs::path file = c.linked ? elsewhere / "state.json" : current;
        write_file(file, "{}");
        fs::permissions(file, c.mode);
        if (c.linked) {
            fs::create_symlink(c.relative_link ? fs::path("../dotfiles/state.json") : file,
                               current);
        }
        // The temporary name is expected beside the file actually being replaced.
        const fs::path temporary = file.parent_path() / ".state.json.tmp";
        if (c.stale_temporary)
            write_file(temporary, "half");
        ASSERT_TRUE(save_state(*read_save_state_request(request_json())));
        EXPECT_EQ(fs::is_symlink(current), c.linked);
        EXPECT_EQ(read_file(file), expected);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, c.mode);
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_FALSE(fs::exists(current.parent_path() / ".state.json.tmp"));
        fs::remove(file);
    }
}

// Saving must replace a link at the temporary name, so the file that link points to keeps its
// content.
TEST_F(StateFiles, APlantedTemporaryLinkIsReplacedNotFollowed) {
    const fs::path victim = root / "victim.txt";
    write_file(victim, "keep");
    fs::create_directories(current.parent_path());
    fs::create_symlink(victim, current.parent_path() / ".state.json.tmp");
    ASSERT_TRUE(save_state(*read_save_state_request(request_json())));
    EXPECT_EQ(read_file(victim), "keep");
    EXPECT_EQ(read_file(current), write_app_state(read_save_state_request(request_json())->state));
}

// With a plain file where the config root should be, creating the folder fails with ENOTDIR, while
// loading still answers defaults.
TEST_F(StateFiles, FolderThatCannotBeMadeFailsTheWrite) {
    // A file where the config folder should be.
    fs::remove_all(root);
    write_file(root, "");
    auto request = read_save_state_request(request_json());
    auto saved_state = save_state(*request);
    ASSERT_FALSE(saved_state);
    EXPECT_EQ(saved_state.error(), "Not a directory (os error 20)");
    auto loaded = load_state();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, AppState{});
    // Removes the plain file that took the test folder's place.
    fs::remove(root);
}

// Renaming onto a folder fails, and the temporary file made for that save must be removed
// afterwards.
TEST_F(StateFiles, FailedReplacementLeavesNoTemporaryFile) {
    fs::create_directories(current);  // a folder where the file should be
    auto request = read_save_state_request(request_json());
    auto saved_state = save_state(*request);
    ASSERT_FALSE(saved_state);
    EXPECT_EQ(saved_state.error(), "Is a directory (os error 21)");
    EXPECT_EQ(lyrnox::testing::TempDir::names_in(current.parent_path()),
              std::vector<std::string>{"state.json"});
}

}  // namespace
}  // namespace lyrnox::app
