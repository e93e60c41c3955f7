/*
 * Tests the command dispatcher. SetUp registers commands with argument descriptors, and each test
 * invokes them by name with JSON text or a byte payload, then checks the InvokeAnswer's status,
 * text and JSON form. Refusals are compared word for word, and body_calls staying at zero shows
 * that a refused call never reached its body. Channel references route what a body sends to the
 * RecordingSink. The free helpers describe_string, json_string, JsonWriter, shortest_float_text
 * and parse_arguments are checked on their own.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "base/error.hpp"

namespace lyrnox::app {
namespace {

// Stands in for state that arg::Managed hands to a body. calls counts the bodies that reached it,
// so tests can show that a refused call left it at zero.
struct FakeManager {
    int calls = 0;
};

// A user type answered by load_state and list_things. The JsonAnswer specialization below is what
// lets the dispatcher write it as a JSON object.
struct Record {
    std::string name;
    std::uint32_t size;
};

}  // namespace

// Hooks Record into the dispatcher's answer writing. Members go out as name, then size, and the
// expected strings in AnswerForms and CommandsWithoutArgumentsIgnoreWhatIsSent depend on that
// order.
template <>
struct JsonAnswer<Record> {
    static void write(JsonWriter& out, const Record& record) {
        out.begin_object();
        out.member("name", std::string_view(record.name));
        out.member("size", record.size);
        out.end_object();
    }
};

namespace {

// Stores each channel message as "id message", so a test can compare everything sent as one list.
class RecordingSink : public ChannelSink {
  public:
    void send(std::uint32_t id, std::string message) override {
        sent.emplace_back(std::to_string(id) + " " + message);
    }
    std::vector<std::string> sent;
};

// A dispatcher with commands shaped like the product's, whose bodies record what they got.
class DispatcherTest : public ::testing::Test {
  protected:
    // The sink and the manager are installed before any command is added, because terminal_create
    // takes its FakeManager from managed() and sends on a channel. Each descriptor's string is the
    // JSON key it reads. Descriptors are listed in the same order as the body's parameters.
    void SetUp() override {
        dispatcher.set_channel_sink(sink);
        dispatcher.managed().manage(manager);
        dispatcher.add(
            "read_text_segment",
            [this](std::string path, std::uint64_t offset, std::uint64_t segment_bytes,
                   std::optional<std::string> encoding) {
                // body_calls only rises once every argument has parsed. last joins the values with
                // "|", so one comparison checks them all, and "none" versus "some:" tells an
                // absent encoding from an empty one.
                ++body_calls;
                last = path + "|" + std::to_string(offset) + "|" + std::to_string(segment_bytes) +
                       "|" + (encoding ? "some:" + *encoding : std::string("none"));
                return std::string("ok");
            },
            arg::Text{"path"}, arg::U64{"offset"}, arg::Usize{"segmentBytes"},
            arg::OptionalText{"encoding"});
        // arg::Managed has no key and supplies the FakeManager&. ChannelRef turns the onEvent
        // string into a Channel whose id and send are checked in ChannelReferences.
        dispatcher.add(
            "terminal_create",
            [this](FakeManager& state, std::string shell, std::string cwd, std::uint16_t cols,
                   std::uint16_t rows, Channel channel) {
                ++state.calls;
                ++body_calls;
                // Sent before the answer is built. ChannelReferences expects it in the sink as "9
                // {\"type\":\"hello\"}".
                channel.send("{\"type\":\"hello\"}");
                last = shell + "|" + cwd + "|" + std::to_string(cols) + "x" + std::to_string(rows) +
                       "|" + std::to_string(channel.id());
                // Answers 7 so that answer.json() can be compared with "7".
                return std::uint64_t{7};
            },
            arg::Managed<FakeManager>{}, arg::Text{"shellId"}, arg::Text{"cwd"}, arg::U16{"cols"},
            arg::U16{"rows"}, arg::ChannelRef{"onEvent"});
        dispatcher.add("load_state", [this] {
            ++body_calls;
            return Record{"a\"b", 5};
        });
        dispatcher.add("list_things", [] { return std::vector<Record>{{"x", 1}, {"y", 2}}; });
        dispatcher.add("names", [] { return std::vector<std::string>{"a", "\n"}; });
        dispatcher.add("flag", [] { return true; });
        // A successful std::expected<void, ...> answers JSON null, as AnswerForms checks.
        dispatcher.add("nothing", []() -> std::expected<void, std::string> { return {}; });
        dispatcher.add("fails", []() -> std::expected<std::string, std::string> {
            return std::unexpected("Failed to read metadata x: boom");
        });
        // A byte vector answers both as raw bytes and as a JSON array of numbers.
        dispatcher.add("bytes", [] { return std::vector<std::uint8_t>{0, 9, 10, 99, 100, 255}; });
        // The errno-based error is expected to answer "open x: No such file or directory (os error
        // 2)".
        dispatcher.add("os_fails", []() -> base::Result<std::string> {
            return std::unexpected(base::Error::from_errno(ENOENT, "open x"));
        });
        dispatcher.add("text_fails", []() -> base::Result<void> {
            return std::unexpected(base::Error("Failed to write x: boom"));
        });
        dispatcher.add("result_ok", []() -> base::Result<std::uint64_t> { return 7u; });
    }

    // Sends JSON text only; tests that need a byte payload call dispatcher.invoke themselves.
    InvokeAnswer call(std::string_view name, std::string_view json) {
        return dispatcher.invoke({name, json});
    }

    // Read back after calls. ChannelReferences sees manager->calls and sink->sent change, so the
    // dispatcher works on these same objects.
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<FakeManager> manager = std::make_shared<FakeManager>();
    Dispatcher dispatcher;
    int body_calls = 0;
    std::string last;
};

// Each case breaks exactly one argument of read_text_segment. 115.0 and 1e2 are refused as
// floating point even though their value is whole, and 1e2 is echoed as 100.0. Integers beyond u64
// are an invalid value rather than a type error. "segment_bytes" does not match the camelCase key,
// so that key counts as missing.
TEST_F(DispatcherTest, RefusalsOfOneArgumentNameTheKeyAndTheReason) {
    struct Case {
        std::string args;
        std::string reason;
    };
    const std::string good_rest = R"("segmentBytes":10)";
    const std::vector<Case> cases = {
        {R"({"offset":0,"segmentBytes":1})", "command read_text_segment missing required key path"},
        {R"({"path":null,"offset":0,"segmentBytes":1})", "invalid type: null, expected a string"},
        {R"({"path":true,"offset":0,"segmentBytes":1})",
         "invalid type: boolean `true`, expected a string"},
        {R"({"path":false,"offset":0,"segmentBytes":1})",
         "invalid type: boolean `false`, expected a string"},
        {R"({"path":-3,"offset":0,"segmentBytes":1})",
         "invalid type: integer `-3`, expected a string"},
        {R"({"path":18446744073709551615,"offset":0,"segmentBytes":1})",
         "invalid type: integer `18446744073709551615`, expected a string"},
        {R"({"path":2.5,"offset":0,"segmentBytes":1})",
         "invalid type: floating point `2.5`, expected a string"},
        {R"({"path":[1],"offset":0,"segmentBytes":1})",
         "invalid type: sequence, expected a string"},
        {R"({"path":{},"offset":0,"segmentBytes":1})", "invalid type: map, expected a string"},
        {R"({"path":"p","offset":-1,"segmentBytes":1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"path":"p","offset":1.5,"segmentBytes":1})",
         "invalid type: floating point `1.5`, expected u64"},
        {R"({"path":"p","offset":115.0,"segmentBytes":1})",
         "invalid type: floating point `115.0`, expected u64"},
        {R"({"path":"p","offset":1e2,"segmentBytes":1})",
         "invalid type: floating point `100.0`, expected u64"},
        {R"({"path":"p","offset":"12","segmentBytes":1})",
         "invalid type: string \"12\", expected u64"},
        {R"({"path":"p","offset":18446744073709551616,"segmentBytes":1})",
         "invalid value: integer `18446744073709551616`, expected u64"},
        {R"({"path":"p","offset":-99999999999999999999,"segmentBytes":1})",
         "invalid value: integer `-99999999999999999999`, expected u64"},
        {R"({"path":"p","offset":0})",
         "command read_text_segment missing required key segmentBytes"},
        {R"({"path":"p","offset":0,"segment_bytes":1})",
         "command read_text_segment missing required key segmentBytes"},
        {R"({"path":"p","offset":0,"segmentBytes":-1})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"path":"p","offset":0,"segmentBytes":1,"encoding":5})",
         "invalid type: integer `5`, expected a string"},
        {R"({"path":"p","offset":0,"segmentBytes":1,"encoding":false})",
         "invalid type: boolean `false`, expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto answer = call("read_text_segment", c.args);
        ASSERT_EQ(answer.status, InvokeAnswer::Status::Rejected);
        // The key is cut from between the first pair of backticks, so each case only states its
        // reason. This checks the prefix's shape, not which key it names.
        const auto key_start = answer.text.find('`') + 1;
        const std::string key =
            answer.text.substr(key_start, answer.text.find('`', key_start) - key_start);
        EXPECT_EQ(answer.text,
                  "invalid args `" + key + "` for command `read_text_segment`: " + c.reason);
    }
    // Every case is refused during parsing, so no case reaches the body.
    EXPECT_EQ(body_calls, 0);
}

TEST(DescribeString, InvisibleCharactersByNumber) {
    EXPECT_EQ(describe_string("a\x7f\xC2\x85\xE2\x80\x8B\xEF\xBB\xBF\xC3\xA9\xE4\xB8\xAD"),
              "string \"a\\u{7f}\\u{85}\\u{200b}\\u{feff}\xC3\xA9\xE4\xB8\xAD\"");
    EXPECT_EQ(describe_string(""), "string \"\"");
}

// A four-byte UTF-8 sequence must come out as the same four bytes, neither split nor escaped.
TEST(DescribeString, FourByteCharactersStayWhole) {
    EXPECT_EQ(describe_string("x\xF0\x9F\x98\x80y"), "string \"x\xF0\x9F\x98\x80y\"");
}

TEST_F(DispatcherTest, StringFoundTextEscapesLikeTheDebugForm) {
    const auto answer = call("read_text_segment", R"({"path":"p","offset":"a\"b\\c\n\t\u0001"})");
    EXPECT_EQ(answer.text,
              "invalid args `offset` for command `read_text_segment`: invalid type: string "
              "\"a\\\"b\\\\c\\n\\t\\u{1}\", expected u64");
}

// An absent encoding and an explicit null both give nullopt, while "" gives an empty value. An
// empty path and zero sizes are accepted, the largest u64 offset is accepted, and the unknown key
// "x" is ignored.
TEST_F(DispatcherTest, OptionalTextAbsentNullAndEmpty) {
    ASSERT_TRUE(call("read_text_segment", R"({"path":"p","offset":3,"segmentBytes":4})").ok());
    EXPECT_EQ(last, "p|3|4|none");
    ASSERT_TRUE(
        call("read_text_segment", R"({"path":"p","offset":3,"segmentBytes":4,"encoding":null})")
            .ok());
    EXPECT_EQ(last, "p|3|4|none");
    ASSERT_TRUE(
        call("read_text_segment", R"({"path":"","offset":0,"segmentBytes":0,"encoding":""})").ok());
    EXPECT_EQ(last, "|0|0|some:");
    ASSERT_TRUE(call("read_text_segment",
                     R"({"path":"p","offset":18446744073709551615,"segmentBytes":1,"x":[]})")
                    .ok());
    EXPECT_EQ(last, "p|18446744073709551615|1|none");
}

// Arguments are read in descriptor order, not in the order of the JSON keys, and reading stops at
// the first failure. In the first call cols is also out of range, but shellId comes first. A bad
// channel value has its own message, without the "invalid args" prefix.
TEST_F(DispatcherTest, ArgumentsAreTakenInTableOrderAndOnlyTheFirstFailureIsReported) {
    auto answer = call("terminal_create", R"({"cols":65536,"shellId":null})");
    EXPECT_EQ(answer.text,
              "invalid args `shellId` for command `terminal_create`: invalid type: null, "
              "expected a string");
    answer = call("terminal_create", R"({"shellId":"bash","cols":65536,"rows":-1})");
    EXPECT_EQ(answer.text,
              "invalid args `cwd` for command `terminal_create`: command terminal_create "
              "missing required key cwd");
    answer = call("terminal_create", R"({"shellId":"bash","cwd":"","cols":65536,"rows":-1})");
    EXPECT_EQ(answer.text,
              "invalid args `cols` for command `terminal_create`: invalid value: integer "
              "`65536`, expected u16");
    answer = call("terminal_create",
                  R"({"shellId":"bash","cwd":"","cols":1,"rows":2,"onEvent":"__CHANNEL__:x"})");
    EXPECT_EQ(answer.text,
              "invalid channel value `__CHANNEL__:x`, expected a string in the `__CHANNEL__:ID` "
              "format");
    EXPECT_EQ(body_calls, 0);
    EXPECT_EQ(manager->calls, 0);
}

// Only the exact, case-sensitive prefix followed by an optional "+" and decimal digits is
// accepted, and the number must fit in 32 bits. Empty digits, "-", spaces, trailing letters or
// leading text all give nullopt.
TEST_F(DispatcherTest, ChannelReferences) {
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
        {"__CHANNEL__:0", 0},
        {"__CHANNEL__:42", 42},
        {"__CHANNEL__:+42", 42},
        {"__CHANNEL__:4294967295", 4294967295u},
        {"__CHANNEL__:4294967296", std::nullopt},
        {"__CHANNEL__:", std::nullopt},
        {"__CHANNEL__:+", std::nullopt},
        {"__CHANNEL__:-1", std::nullopt},
        {"__CHANNEL__: 1", std::nullopt},
        {"__CHANNEL__:1a", std::nullopt},
        {"__channel__:1", std::nullopt},
        {"x__CHANNEL__:1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_channel_reference(text), id);
    }
    // "+9" reaches the body as channel 9. The managed state is touched once, and the body's
    // message lands in the sink under that id.
    const auto answer =
        call("terminal_create",
             R"({"shellId":"bash","cwd":"/","cols":80,"rows":24,"onEvent":"__CHANNEL__:+9"})");
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(answer.json(), "7");
    EXPECT_EQ(last, "bash|/|80x24|9");
    EXPECT_EQ(manager->calls, 1);
    EXPECT_EQ(sink->sent, std::vector<std::string>{"9 {\"type\":\"hello\"}"});
    // A non-string onEvent is refused by the ordinary string check, so the message carries the
    // usual "invalid args" prefix.
    const auto wrong_type =
        call("terminal_create", R"({"shellId":"bash","cwd":"/","cols":80,"rows":24,"onEvent":9})");
    EXPECT_EQ(wrong_type.text,
              "invalid args `onEvent` for command `terminal_create`: invalid type: integer `9`, "
              "expected a string");
}

// Names must match exactly: case, surrounding spaces and shortened names all miss. The NotFound
// text is also the JSON answer, as a JSON string.
TEST_F(DispatcherTest, UnknownNamesAreNotFoundAsSent) {
    for (const std::string name : {"Read_text_segment", "read_text_segment ", " read_text_segment",
                                   "read_text_segmen", "", "load_stat", "x"}) {
        const auto answer = call(name, "{}");
        EXPECT_EQ(answer.status, InvokeAnswer::Status::NotFound);
        EXPECT_EQ(answer.text, "Command " + name + " not found");
        EXPECT_EQ(answer.json(), json_string("Command " + name + " not found"));
    }
    EXPECT_EQ(body_calls, 0);
}

// load_state has no descriptors, so its argument text is never parsed: an array, null, broken JSON
// and a byte payload all succeed. The quote inside the name comes out escaped.
TEST_F(DispatcherTest, CommandsWithoutArgumentsIgnoreWhatIsSent) {
    for (const std::string args : {"{}", "[1,2]", "null", "not json", R"({"state":5})"}) {
        const auto answer = call("load_state", args);
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(answer.json(), R"({"name":"a\"b","size":5})");
    }
    const std::vector<std::uint8_t> payload = {1, 2};
    EXPECT_TRUE(dispatcher.invoke({"load_state", std::span<const std::uint8_t>(payload)}).ok());
}

// A byte payload carries no keys, so the refusal names the first descriptor's key and stops there.
TEST_F(DispatcherTest, RawBytePayloadIsRefusedForTheFirstArgument) {
    const std::vector<std::uint8_t> payload = {1, 2, 3};
    auto answer = dispatcher.invoke({"read_text_segment", std::span<const std::uint8_t>(payload)});
    EXPECT_EQ(answer.text,
              "invalid args `path` for command `read_text_segment`: command read_text_segment "
              "expected a value for key path but the IPC call used a bytes payload");
    answer = dispatcher.invoke({"terminal_create", std::span<const std::uint8_t>(payload)});
    EXPECT_EQ(answer.text,
              "invalid args `shellId` for command `terminal_create`: command terminal_create "
              "expected a value for key shellId but the IPC call used a bytes payload");
}

// Anything other than a JSON object, including broken text and "", is treated as having no keys,
// so the first required key is reported missing.
TEST_F(DispatcherTest, ArgumentsThatAreNotAnObjectLackEveryKey) {
    for (const std::string args : {"[]", "null", "\"path\"", "{", ""}) {
        const auto answer = call("read_text_segment", args);
        EXPECT_EQ(answer.text,
                  "invalid args `path` for command `read_text_segment`: command "
                  "read_text_segment missing required key path");
    }
}

// Record vectors become arrays, strings are escaped, and void success answers null. An unexpected
// string is Rejected and answers its message both as text and as a JSON string. Byte vectors fill
// answer.bytes as well as the JSON form.
TEST_F(DispatcherTest, AnswerForms) {
    EXPECT_EQ(call("list_things", "{}").json(), R"([{"name":"x","size":1},{"name":"y","size":2}])");
    EXPECT_EQ(call("names", "{}").json(), R"(["a","\n"])");
    EXPECT_EQ(call("flag", "{}").json(), "true");
    EXPECT_EQ(call("nothing", "{}").json(), "null");
    const auto failed = call("fails", "{}");
    EXPECT_EQ(failed.status, InvokeAnswer::Status::Rejected);
    EXPECT_EQ(failed.text, "Failed to read metadata x: boom");
    EXPECT_EQ(failed.json(), "\"Failed to read metadata x: boom\"");
    const auto bytes = call("bytes", "{}");
    ASSERT_TRUE(bytes.bytes.has_value());
    EXPECT_EQ(*bytes.bytes, (std::vector<std::uint8_t>{0, 9, 10, 99, 100, 255}));
    EXPECT_EQ(bytes.json(), "[0,9,10,99,100,255]");
}

// An errno-based error ends in the system text and "(os error N)". A plain base::Error answers
// just its message. A successful Result answers its value like any other return.
TEST_F(DispatcherTest, BodiesReturningTheCommonErrorAnswerItsMessage) {
    struct Case {
        std::string_view command;
        InvokeAnswer::Status status;
        std::string_view json;
    };
    const Case cases[] = {
        {"os_fails", InvokeAnswer::Status::Rejected,
         R"j("open x: No such file or directory (os error 2)")j"},
        {"text_fails", InvokeAnswer::Status::Rejected, R"("Failed to write x: boom")"},
        {"result_ok", InvokeAnswer::Status::Ok, "7"},
    };
    for (const Case& c : cases) {
        const auto answer = call(c.command, "{}");
        EXPECT_EQ(answer.status, c.status) << c.command;
        EXPECT_EQ(answer.json(), c.json) << c.command;
    }
}

TEST(JsonWriter, EscapesOnlyWhatJsonNeeds) {
    EXPECT_EQ(json_string(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\xC3\xA9", 16)),
              "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9\"");
    // An empty byte vector is still written as a valid empty array.
    std::string out;
    JsonWriter writer(out);
    writer.bytes(std::vector<std::uint8_t>{});
    EXPECT_EQ(out, "[]");
    // JSON text goes in as it stands, separated like any other value.
    out.clear();
    JsonWriter nested(out);
    nested.begin_array();
    nested.json("{\"a\":\"\\n\"}");
    nested.json("2");
    nested.end_array();
    EXPECT_EQ(out, "[{\"a\":\"\\n\"},2]");
}

// Whole values keep ".0". Magnitudes from 1e-5 up to below 1e16 print as plain decimals; outside
// that range the exponent form has no plus sign and no padding, and the digits are as few as still
// give back the same double.
TEST(ShortestFloat, LikeTheReferenceFormatter) {
    const std::vector<std::pair<double, std::string>> cases = {
        {115.0, "115.0"},
        {1.5, "1.5"},
        {240.5, "240.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e16"},
        {1.2345e300, "1.2345e300"},
        {18446744073709551616.0, "1.8446744073709552e19"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(shortest_float_text(value), text) << value;
}

}  // namespace
}  // namespace lyrnox::app

namespace lyrnox::app {
namespace {

// Text cut inside a surrogate pair on the page arrives as a lone surrogate escape; it reads
// as U+FFFD instead of costing the whole call.
TEST_F(DispatcherTest, LoneSurrogateEscapesReadAsReplacementCharacters) {
    struct Case {
        std::string_view path_json;
        std::string_view path;
    };
    // A lone high or low surrogate, in either hex case, becomes one replacement character. A
    // proper pair becomes one four-byte character, and a high surrogate before a pair gives a
    // replacement followed by the character. A doubled backslash makes the text literal, so it is
    // not an escape.
    const Case cases[] = {
        {R"("a\uD83Db")",
         "a\xEF\xBF\xBD"
         "b"},
        {R"("\uDE00")", "\xEF\xBF\xBD"},
        {R"("\ud83d")", "\xEF\xBF\xBD"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uD83D\uD83D\uDE00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"("\uDE00\uD83D")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\\uD83D")", "\\uD83D"},
        {R"("\"\uD800\"")", "\"\xEF\xBF\xBD\""},
        {R"("\u00e9")", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path_json);
        const auto answer = call("read_text_segment", R"({"path":)" + std::string(c.path_json) +
                                                          R"(,"offset":1,"segmentBytes":2})");
        ASSERT_TRUE(answer.ok()) << answer.text;
        EXPECT_EQ(last, std::string(c.path) + "|1|2|none");
    }
    // Outside strings nothing is touched: this stays no JSON.
    EXPECT_TRUE(parse_arguments(R"({"a":1} \uD800)").is_discarded());
}

}  // namespace
}  // namespace lyrnox::app
