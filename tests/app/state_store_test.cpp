/*
 * Tests the app-state store end to end. write_app_state turns an AppState into compact JSON, and
 * read_app_state parses a file's text back, giving line and column positions when it refuses.
 * read_save_state_request takes an already parsed request in camelCase object form or as a
 * 12-element array. load_state and save_state handle the file under XDG_CONFIG_HOME. The
 * StateFiles fixture points that variable at a temporary folder of its own, so each file test sees
 * only what it planted. File checks compare the saved bytes with write_app_state of the same
 * request's state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/state_store.hpp"

namespace lyrnox::app {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so comparisons see exactly what the store wrote, trailing
// newline included.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates parent folders first, so a test can plant a file in a config folder the store has not
// made yet; binary and trunc make the file hold exactly text.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Expected text of a default AppState: no spaces and snake_case keys in declaration order, so one
// byte comparison checks member order and every default value at once.
constexpr std::string_view kDefaultJson =
    R"({"current_dir":"","selected_file":"","zoom":100,"reading_theme":"light",)"
    R"("reading_width":"standard","reading_wrap":false,"document_view":"rendered",)"
    R"("sidebar_collapsed":false,"sidebar_width":240,"text_encoding":"auto",)"
    R"("terminal_height":260,"terminal_shell":"default"})";

TEST(AppStateWriter, CompactInDeclarationOrderWithExactEscaping) {
    EXPECT_EQ(write_app_state(AppState{}), kDefaultJson);
    AppState state;
    state.current_dir = "C:\\a/b \"q\" \xC3\xA9\n\x01";
    // The largest u32, 4294967295, must be written in full and read back equal.
    state.zoom = 4294967295u;
    state.reading_wrap = true;
    const std::string text = write_app_state(state);
    EXPECT_TRUE(text.starts_with(R"({"current_dir":"C:\\a/b \"q\" )"
                                 "\xC3\xA9"
                                 R"(\n\u0001","selected_file":"","zoom":4294967295,)"))
        << text;
    EXPECT_NE(text.find(R"("reading_wrap":true)"), std::string::npos);
    // Reading the written text back must give an equal state, so writer and reader agree on every
    // escape.
    auto back = read_app_state(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, state);
}

TEST(AppStateReader, AcceptsTheFileForms) {
    // Only current_dir, selected_file and zoom are required; every other member keeps its AppState
    // default.
    auto minimal = read_app_state(R"({"current_dir":"/w","selected_file":"/w/a.md","zoom":115})");
    ASSERT_TRUE(minimal) << minimal.error();
    AppState expected;
    expected.current_dir = "/w";
    expected.selected_file = "/w/a.md";
    expected.zoom = 115;
    EXPECT_EQ(*minimal, expected);

    auto spaced = read_app_state(
        " \t\r\n{ \"zoom\" : 85 , \"unknown\" : {\"a\":[1,2.5e3,null,true,{\"b\":\"\\u00e9\"}]},"
        " \"selected_file\":\"\\\"x\\\"\", \"current_dir\":\"\\ud83d\\ude00\","
        " \"reading_wrap\":true, \"sidebar_width\":0, \"terminal_shell\":\"fish\" }\n");
    ASSERT_TRUE(spaced) << spaced.error();
    EXPECT_EQ(spaced->zoom, 85u);
    EXPECT_EQ(spaced->selected_file, "\"x\"");
    EXPECT_EQ(spaced->current_dir, "\xF0\x9F\x98\x80");
    EXPECT_TRUE(spaced->reading_wrap);
    EXPECT_EQ(spaced->sidebar_width, 0u);
    EXPECT_EQ(spaced->terminal_shell, "fish");
    // reading_theme was absent, so it stays at its default, light.
    EXPECT_EQ(spaced->reading_theme, "light");

    // A three-element array is read by position as current_dir, selected_file and zoom, so it
    // equals the object form once zoom is 130.
    auto three = read_app_state(R"(["/w","/w/a.md",130])");
    ASSERT_TRUE(three) << three.error();
    expected.zoom = 130;
    EXPECT_EQ(*three, expected);

    // Twelve elements fill every member in declaration order: the eighth is sidebar_collapsed, the
    // tenth text_encoding and the last terminal_shell.
    auto twelve =
        read_app_state(R"(["a","b",1,"dark","wide",true,"source",true,300,"gbk",100,"bash"])");
    ASSERT_TRUE(twelve) << twelve.error();
    EXPECT_EQ(twelve->terminal_shell, "bash");
    EXPECT_EQ(twelve->text_encoding, "gbk");
    EXPECT_TRUE(twelve->sidebar_collapsed);
}

TEST(AppStateReader, RefusalsWithTheirPositions) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count bytes from 1 and point at the last byte read when the fault showed. In the
    // zoom cases the value starts at column 45, so -5 ends at 46, 4294967296 at 54 and 115.0 at
    // 49. A missing field is reported at the closing brace, 37 in the first such case. camelCase
    // keys are unknown here and skipped, so current_dir is missing. Empty input gives column 0,
    // and a byte-order mark is refused at its first byte.
    const std::vector<Case> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"x", "expected value at line 1 column 1"},
        {"5", "invalid type: integer `5`, expected struct AppState at line 1 column 1"},
        {"null", "invalid type: null, expected struct AppState at line 1 column 4"},
        {"\"s\"", "invalid type: string \"s\", expected struct AppState at line 1 column 3"},
        {R"({"current_dir":"","selected_file":""})", "missing field `zoom` at line 1 column 37"},
        {R"({"currentDir":"","selectedFile":"","zoom":100})",
         "missing field `current_dir` at line 1 column 46"},
        {R"({"current_dir":"","selected_file":"","zoom":null})",
         "invalid type: null, expected u32 at line 1 column 48"},
        {R"({"current_dir":"","selected_file":"","zoom":-5})",
         "invalid value: integer `-5`, expected u32 at line 1 column 46"},
        {R"({"current_dir":"","selected_file":"","zoom":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 54"},
        {R"({"current_dir":"","selected_file":"","zoom":115.0})",
         "invalid type: floating point `115.0`, expected u32 at line 1 column 49"},
        {R"({"current_dir":"","selected_file":"","zoom":"100"})",
         "invalid type: string \"100\", expected u32 at line 1 column 49"},
        {R"({"current_dir":null})", "invalid type: null, expected a string at line 1 column 19"},
        {R"({"reading_wrap":1})",
         "invalid type: integer `1`, expected a boolean at line 1 column 17"},
        {"{\"reading_theme\":\"a\",\n\"reading_theme\":\"b\"}",
         "duplicate field `reading_theme` at line 2 column 15"},
        {R"({"current_dir":"","selected_file":"","zoom":100}{})",
         "trailing characters at line 1 column 49"},
        {R"({"current_dir":"","selected_file":"","zoom":100,})",
         "trailing comma at line 1 column 49"},
        {R"({"current_dir":"" "zoom":1})", "expected `,` or `}` at line 1 column 19"},
        {R"({"current_dir" "")", "expected `:` at line 1 column 16"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"current_dir":"a)", "EOF while parsing a string at line 1 column 17"},
        {R"({"current_dir":"a\q"})", "invalid escape at line 1 column 19"},
        {"{\"current_dir\":\"a\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 18"},
        {R"({"x":tru})", "expected ident at line 1 column 9"},
        {R"({"x":01})", "invalid number at line 1 column 7"},
        {R"({"x":1e999})", "number out of range at line 1 column 10"},
        {R"({"current_dir")", "EOF while parsing an object at line 1 column 14"},
        {R"(["a"])",
         "invalid length 1, expected struct AppState with 12 elements at line 1 column 5"},
        {R"(["a","b"])",
         "invalid length 2, expected struct AppState with 12 elements at line 1 column 9"},
        {R"(["a","b",1,"l","s",false,"r",false,1,"a",1,"d","extra"])",
         "trailing characters at line 1 column 48"},
        {R"(["a","b",1,])", "trailing comma at line 1 column 12"},
        {R"([1,"b",1])", "invalid type: integer `1`, expected a string at line 1 column 2"},
        {R"(["a" "b"])", "expected `,` or `]` at line 1 column 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = read_app_state(c.text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST(AppStateReader, UnknownMembersNestedToAnyDepthAreSkipped) {
    const std::string known = R"("current_dir":"/w","selected_file":"","zoom":100)";
    // Opens depth levels, alternating [ and {"k":, then closes them in reverse; depth 4 around 1
    // gives [{"k":[{"k":1}]}].
    const auto nested = [](int depth, std::string_view inner) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += i % 2 == 0 ? "[" : R"({"k":)";
        text += inner;
        for (int i = depth - 1; i >= 0; --i)
            text += i % 2 == 0 ? "]" : "}";
        return text;
    };
    struct Case {
        std::string text;
        std::string error;  // empty: read
    };
    // Depth 100000 must still be skipped. The 450-byte cut ends inside the openings, since 300
    // levels take 150 × 6 = 900 bytes, so the result is EOF. "{" plus known is 49 bytes and ,"x":
    // adds 5, so in [1,] the ] falls at column 58.
    const Case cases[] = {
        {"{" + known + R"(,"x":)" + nested(300, "1") + "}", ""},
        {"{" + known + R"(,"x":)" + nested(100000, "[]") + "}", ""},
        {R"({"x":)" + nested(300, "{}") + "," + known + "}", ""},
        {"{" + known + R"(,"x":)" + nested(300, "1").substr(0, 450), "EOF while parsing"},
        {"{" + known + R"(,"x":)" + nested(300, "tru") + "}", "expected ident"},
        {"{" + known + R"(,"x":[1,]})", "trailing comma at line 1 column 58"},
        {"{" + known + R"(,"x":{"a" 1}})", "expected `:` at line 1 column 60"},
        {"{" + known + R"(,"x":{1:2}})", "key must be a string at line 1 column 56"},
        {"{" + known + R"(,"x":[1 2]})", "expected `,` or `]` at line 1 column 58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        auto result = read_app_state(c.text);
        // An empty error marks a case that must read; the others compare only the message prefix,
        // so the deep cases need no computed column.
        if (c.error.empty()) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->current_dir, "/w");
        } else {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
        }
    }
}

// A save request with all twelve members set, each value differing from its default, so a dropped
// member would show in the written text.
nlohmann::json request_json() {
    return nlohmann::json::parse(
        R"({"currentDir":"/w","selectedFile":"/w/a.md","zoom":115,"readingTheme":"dark",)"
        R"("readingWidth":"wide","readingWrap":true,"documentView":"source",)"
        R"("sidebarCollapsed":true,"sidebarWidth":300,"textEncoding":"gbk",)"
        R"("terminalHeight":200,"terminalShell":"zsh"})");
}

TEST(SaveStateRequestReader, ObjectAndArrayForms) {
    auto request = read_save_state_request(request_json());
    ASSERT_TRUE(request) << request.error();
    // The request's camelCase keys land on the snake_case file keys, and every value carries over.
    EXPECT_EQ(write_app_state(request->state),
              R"({"current_dir":"/w","selected_file":"/w/a.md","zoom":115,"reading_theme":"dark",)"
              R"("reading_width":"wide","reading_wrap":true,"document_view":"source",)"
              R"("sidebar_collapsed":true,"sidebar_width":300,"text_encoding":"gbk",)"
              R"("terminal_height":200,"terminal_shell":"zsh"})");

    // The last of two equal keys wins, as in the parsed request.
    auto twice = read_save_state_request(parse_arguments(
        R"({"readingTheme":"light","currentDir":"","selectedFile":"","zoom":1,"readingTheme":"sepia",)"
        R"("readingWidth":"","readingWrap":false,"documentView":"","sidebarCollapsed":false,)"
        R"("sidebarWidth":1,"textEncoding":"","terminalHeight":1,"terminalShell":"","other":[]})"));
    ASSERT_TRUE(twice) << twice.error();
    EXPECT_EQ(twice->state.reading_theme, "sepia");

    // The array form uses the same twelve positions as the file's array form.
    auto array = read_save_state_request(nlohmann::json::parse(
        R"(["a","b",1,"dark","wide",true,"source",true,300,"gbk",100,"bash"])"));
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->state.terminal_shell, "bash");
}

TEST(SaveStateRequestReader, Refusals) {
    struct Case {
        std::string json;
        std::string error;
    };
    // with sets one member to a parsed value and without drops one; both start from the full
    // request, so exactly one thing is wrong per case.
    auto with = [](std::string_view key, std::string_view value) {
        auto request = request_json();
        request[std::string(key)] = parse_arguments(value);
        return request.dump();
    };
    auto without = [](std::string_view key) {
        auto request = request_json();
        request.erase(std::string(key));
        return request.dump();
    };
    // The replaced span is the 10 characters of "zoom":115; the 20-digit value spliced in is past
    // the 64-bit range, yet the test expects it reported as an integer.
    std::string big_zoom = request_json().dump();
    big_zoom.replace(big_zoom.find("\"zoom\":115"), 10, "\"zoom\":99999999999999999999");
    // These messages carry no position because the request is already parsed. snake_case keys are
    // refused with the first missing camelCase key. Too few elements (11 or 0) name the expected
    // 12, while 13 asks for fewer elements.
    const std::vector<Case> cases = {
        {"5", "invalid type: integer `5`, expected struct SaveStateRequest"},
        {"null", "invalid type: null, expected struct SaveStateRequest"},
        {"\"x\"", "invalid type: string \"x\", expected struct SaveStateRequest"},
        {with("sidebarWidth", "240.5"), "invalid type: floating point `240.5`, expected u32"},
        {with("zoom", "-1"), "invalid value: integer `-1`, expected u32"},
        {with("zoom", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
        {big_zoom, "invalid value: integer `99999999999999999999`, expected u32"},
        {with("readingWrap", "\"yes\""), "invalid type: string \"yes\", expected a boolean"},
        {with("currentDir", "null"), "invalid type: null, expected a string"},
        {without("terminalShell"), "missing field `terminalShell`"},
        {without("zoom"), "missing field `zoom`"},
        {R"({"current_dir":"","selected_file":"","zoom":1})", "missing field `currentDir`"},
        {R"(["a","b",1,"l","s",false,"r",false,1,"a",1])",
         "invalid length 11, expected struct SaveStateRequest with 12 elements"},
        {R"(["a","b",1,"l","s",false,"r",false,1,"a",1,"d",null])",
         "invalid length 13, expected fewer elements in array"},
        {R"(["a",2])", "invalid type: integer `2`, expected a string"},
        {R"([])", "invalid length 0, expected struct SaveStateRequest with 12 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto result = read_save_state_request(parse_arguments(c.json));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    // Members are checked in the byte order of their keys: currentDir before zoom.
    auto both_bad = request_json();
    both_bad["zoom"] = nullptr;
    both_bad["currentDir"] = 1;
    auto result = read_save_state_request(both_bad);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "invalid type: integer `1`, expected a string");
}

// Each test gets a config folder of its own.
class StateFiles : public ::testing::Test {
  protected:
    // The folder name joins the process id and the test name, so concurrent processes and tests
    // never share one; leftovers from an earlier run are removed first.
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("lyrnox-state-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // Keeps the previous XDG_CONFIG_HOME so TearDown can restore it, or unset it when there
        // was none.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved = old;
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        // Saves go to current; older belongs to the other app id and is read only while current is
        // absent.
        current = root / "com.lyrnox.desktop" / "state.json";
        older = root / "com.lyrnox.app" / "state.json";
    }
    void TearDown() override {
        if (saved)
            setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root);
    }

    // Each call registers the commands on a new Dispatcher, so invocations share nothing but the
    // files.
    InvokeAnswer invoke(std::string_view name, std::string_view args) {
        Dispatcher dispatcher;
        register_all_commands(dispatcher);
        return dispatcher.invoke({name, args});
    }

    fs::path root, current, older;
    std::optional<std::string> saved;
};

// With no file, loading answers defaults and creates both config folders but writes no file.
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

TEST_F(StateFiles, OlderFileIsReadUntilTheFirstSave) {
    const std::string old_text = R"({"current_dir":"/old","selected_file":"","zoom":85})";
    write_file(older, old_text);
    auto state = load_state();
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->current_dir, "/old");
    EXPECT_FALSE(fs::exists(current));

    auto request = read_save_state_request(request_json());
    ASSERT_TRUE(request);
    // The first save writes only the current file; the older one stays byte for byte, and later
    // loads read the current one.
    ASSERT_TRUE(save_state(*request));
    EXPECT_EQ(read_file(current), write_app_state(request->state));
    EXPECT_EQ(read_file(older), old_text);
    EXPECT_EQ(load_state()->current_dir, "/w");
}

TEST_F(StateFiles, DamagedCurrentFileIsReportedEvenWithAGoodOlderOne) {
    write_file(older, R"({"current_dir":"/old","selected_file":"","zoom":85})");
    // A damaged current file is an error even though the older file is good; column 21 is the last
    // byte of the truncated text.
    write_file(current, R"({"current_dir":"/new")");
    auto state = load_state();
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), "EOF while parsing an object at line 1 column 21");

    // A 0xFF byte inside a string is refused as invalid UTF-8 with no position.
    write_file(current, "{\"current_dir\":\"\xFF\",\"selected_file\":\"\",\"zoom\":1}");
    EXPECT_EQ(load_state().error(), "stream did not contain valid UTF-8");

    // A trailing newline is accepted as whitespace.
    write_file(current, std::string(R"({"current_dir":"","selected_file":"","zoom":1})") + "\n");
    EXPECT_TRUE(load_state());
}

TEST_F(StateFiles, UnreadableFileGivesTheSystemText) {
    fs::create_directories(current);  // a folder where the file should be
    auto state = load_state();
    ASSERT_FALSE(state);
    // The error is the system message followed by the errno, 21 for a directory.
    EXPECT_EQ(state.error(), "Is a directory (os error 21)");
}

TEST_F(StateFiles, SaveThroughTheCommandReplacesTheWholeFileAndLeavesNoTemporary) {
    // The 4096-byte file is longer than the new text, so an equal read proves the old tail is
    // gone.
    write_file(current, std::string(4096, 'x'));
    auto answer = invoke("save_state", R"({"state":)" + request_json().dump() + "}");
    ASSERT_TRUE(answer.ok()) << answer.text;
    // A successful save answers JSON null.
    EXPECT_EQ(answer.json(), "null");
    EXPECT_EQ(read_file(current), write_app_state(read_save_state_request(request_json())->state));
    // Only state.json may remain; the save's temporary file must be gone.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(current.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"state.json"});

    // load_state through the command answers exactly the file's text, as written by
    // write_app_state.
    auto loaded = invoke("load_state", "{}");
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.json(), read_file(current));
}

TEST_F(StateFiles, RefusedRequestLeavesTheFileAlone) {
    const std::string before = R"({"current_dir":"/keep","selected_file":"","zoom":100})";
    write_file(current, before);
    auto bad = request_json();
    // A float width fails the request before the file is touched.
    bad["sidebarWidth"] = 240.5;
    auto answer = invoke("save_state", R"({"state":)" + bad.dump() + "}");
    EXPECT_EQ(answer.text,
              "invalid args `state` for command `save_state`: invalid type: floating point "
              "`240.5`, expected u32");
    // A number in the first position, currentDir, fails the string check.
    answer = invoke("save_state", R"({"state":[1]})");
    EXPECT_EQ(answer.text,
              "invalid args `state` for command `save_state`: invalid type: integer `1`, "
              "expected a string");
    // A missing state key is refused with the dispatcher's own message, wrapped in the same
    // prefix.
    answer = invoke("save_state", R"({})");
    EXPECT_EQ(answer.text,
              "invalid args `state` for command `save_state`: command save_state missing "
              "required key state");
    EXPECT_EQ(read_file(current), before);
}

TEST_F(StateFiles, FolderThatTakesNoNewFileIsWrittenInPlace) {
    // Permission bits do not bind root, so the refusals could not happen.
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
        // With the folder at 0555 no temporary can be created beside the file, so the save must
        // write into the existing file; a read-only file then fails with errno 13 and keeps its
        // text.
        chmod(current.parent_path().c_str(), 0555);
        auto saved_state = save_state(*read_save_state_request(request_json()));
        // Modes are restored before checking, so a failed assertion still leaves a folder TearDown
        // can remove.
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
        // Removes the link or file left by the previous case.
        fs::remove(current);
        const fs::path file = c.linked ? elsewhere / "state.json" : current;
        write_file(file, "{}");
        fs::permissions(file, c.mode);
        if (c.linked) {
            // The relative target resolves from root/com.lyrnox.desktop up one level to
            // root/dotfiles/state.json.
            fs::create_symlink(c.relative_link ? fs::path("../dotfiles/state.json") : file,
                               current);
        }
        // The temporary sits beside the real file, which for a link is in the target's folder.
        const fs::path temporary = file.parent_path() / ".state.json.tmp";
        if (c.stale_temporary)
            write_file(temporary, "half");
        // Saving must keep current a link when it was one, write the target, keep its permission
        // bits, remove the temporary in both folders, and replace a stale temporary rather than
        // add to it.
        ASSERT_TRUE(save_state(*read_save_state_request(request_json())));
        EXPECT_EQ(fs::is_symlink(current), c.linked);
        EXPECT_EQ(read_file(file), expected);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, c.mode);
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_FALSE(fs::exists(current.parent_path() / ".state.json.tmp"));
        fs::remove(file);
    }
}

TEST_F(StateFiles, APlantedTemporaryLinkIsReplacedNotFollowed) {
    const fs::path victim = root / "victim.txt";
    write_file(victim, "keep");
    fs::create_directories(current.parent_path());
    // A link at the temporary name points at an unrelated file; saving must replace the link and
    // leave victim's text as it was.
    fs::create_symlink(victim, current.parent_path() / ".state.json.tmp");
    ASSERT_TRUE(save_state(*read_save_state_request(request_json())));
    EXPECT_EQ(read_file(victim), "keep");
    EXPECT_EQ(read_file(current), write_app_state(read_save_state_request(request_json())->state));
}

TEST_F(StateFiles, FolderThatCannotBeMadeFailsTheWrite) {
    // A file where the config folder should be.
    fs::remove_all(root);
    // With root a plain file, the config folder cannot be made: saving fails with errno 20, yet
    // loading still answers defaults.
    write_file(root, "");
    auto request = read_save_state_request(request_json());
    auto saved_state = save_state(*request);
    ASSERT_FALSE(saved_state);
    EXPECT_EQ(saved_state.error(), "Not a directory (os error 20)");
    auto loaded = load_state();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, AppState{});
    fs::remove(root);
}

}  // namespace
}  // namespace lyrnox::app

namespace lyrnox::app {
namespace {

TEST_F(StateFiles, FailedReplacementLeavesNoTemporaryFile) {
    // The folder in the file's place makes the final replacement fail with errno 21.
    fs::create_directories(current);  // a folder where the file should be
    auto request = read_save_state_request(request_json());
    auto saved_state = save_state(*request);
    ASSERT_FALSE(saved_state);
    EXPECT_EQ(saved_state.error(), "Is a directory (os error 21)");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(current.parent_path()))
        names.push_back(entry.path().filename().string());
    // The only entry is the folder named state.json, so the temporary was removed on failure.
    EXPECT_EQ(names, std::vector<std::string>{"state.json"});
}

}  // namespace
}  // namespace lyrnox::app
