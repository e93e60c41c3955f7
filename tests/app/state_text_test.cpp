/*
 * Tests the state file's text and the save request. write_app_state must produce one compact
 * layout, and read_app_state must accept object and array forms while refusing bad text with line
 * and column positions. read_save_state_request must take the page's camelCase request built by
 * request_json, or a 12-element array, and refuse it without positions. No file is touched; every
 * case works on strings and parsed JSON values.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/state_store.hpp"
#include "state_request.hpp"

// The state file's text and the save request: writing, reading with positions, refusals.
namespace lyrnox::app {
namespace {

// Default AppState as text: compact snake_case keys in declaration order, so one byte comparison
// checks order and every default.
constexpr std::string_view kDefaultJson =
    R"({"current_dir":"","selected_file":"","zoom":100,"reading_theme":"light",)"
    R"("reading_width":"standard","reading_wrap":false,"document_view":"rendered",)"
    R"("sidebar_collapsed":false,"sidebar_width":240,"text_encoding":"auto",)"
    R"("terminal_height":260,"terminal_shell":"default"})";

TEST(AppStateWriter, CompactInDeclarationOrderWithExactEscaping) {
    EXPECT_EQ(write_app_state(AppState{}), kDefaultJson);
    AppState state;
    state.current_dir = "C:\\a/b \"q\" \xC3\xA9\n\x01";
    state.zoom = 4294967295u;
    state.reading_wrap = true;
    const std::string text = write_app_state(state);
    EXPECT_TRUE(text.starts_with(R"({"current_dir":"C:\\a/b \"q\" )"
                                 "\xC3\xA9"
                                 R"(\n\u0001","selected_file":"","zoom":4294967295,)"))
        << text;
    EXPECT_NE(text.find(R"("reading_wrap":true)"), std::string::npos);
    // A round trip must give an equal state, including the largest u32.
    auto back = read_app_state(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, state);
}

TEST(AppStateReader, AcceptsTheFileForms) {
    // The three required members alone are enough; every other member keeps its default.
    auto minimal = read_app_state(R"({"current_dir":"/w","selected_file":"/w/a.md","zoom":115})");
    ASSERT_TRUE(minimal) << minimal.error();
    AppState expected;
    expected.current_dir = "/w";
    expected.selected_file = "/w/a.md";
    expected.zoom = 115;
    EXPECT_EQ(*minimal, expected);

    // Whitespace, keys out of order and a nested unknown member are all accepted; the escaped
    // quotes read back as "x", and the surrogate pair as four UTF-8 bytes.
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
    EXPECT_EQ(spaced->reading_theme, "light");

    // Array form by position: three elements set current_dir, selected_file and zoom, while twelve
    // set every member.
    auto three = read_app_state(R"(["/w","/w/a.md",130])");
    ASSERT_TRUE(three) << three.error();
    expected.zoom = 130;
    EXPECT_EQ(*three, expected);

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
    // Alternates [ and {"k": for depth levels and closes them in reverse order, so odd depths end
    // inside an object.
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
    // Skipping must survive 100000 levels. Cutting 300 levels at byte 450 lands inside their 900
    // opening bytes, giving EOF. Errors inside a skipped value keep exact columns, starting at
    // byte 55 after "{", known and ,"x":.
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
        if (c.error.empty()) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->current_dir, "/w");
        } else {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
        }
    }
}

TEST(SaveStateRequestReader, ObjectAndArrayForms) {
    // Every camelCase request value must reach the matching snake_case file key.
    auto request = read_save_state_request(request_json());
    ASSERT_TRUE(request) << request.error();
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
    // Each case starts from the full request and changes one member, so only that member can cause
    // the refusal.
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
    // Swaps the 10 characters of "zoom":115 for a 20-digit value past the 64-bit range; it is
    // still expected to be reported as an integer.
    std::string big_zoom = request_json().dump();
    big_zoom.replace(big_zoom.find("\"zoom\":115"), 10, "\"zoom\":99999999999999999999");
    // Request refusals carry no line or column. snake_case keys are refused with the first missing
    // camelCase key. 11 or 0 elements name the expected twelve, and 13 elements ask for fewer.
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

}  // namespace
}  // namespace lyrnox::app
