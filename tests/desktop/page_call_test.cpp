/*
 * Tests the text format of calls from the page and of the answers sent back. A call is an id line,
 * a command line and the rest as arguments; an answer is the id, a line break, a one-letter kind
 * and the text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "desktop/page_call.hpp"

namespace lyrnox::desktop {
namespace {

// Only the first two line breaks split, so later ones stay in the arguments. With no third line
// the arguments default to "{}", while an empty third line gives empty arguments; an empty command
// is accepted, but no line break or an empty id is refused.
TEST(PageCall, SplitsTheCallIdTheCommandAndTheArguments) {
    struct Case {
        std::string text;
        std::string id, command, args;
    };
    const Case cases[] = {
        {"7\nget_file_name\n{\"path\":\"/a\\nb\"}", "7", "get_file_name", "{\"path\":\"/a\\nb\"}"},
        // A line break inside the arguments stays theirs.
        {"12\nsave_state\n{\n}", "12", "save_state", "{\n}"},
        {"3\nload_state", "3", "load_state", "{}"},
        {"3\nload_state\n", "3", "load_state", ""},
        {"9\n\n{}", "9", "", "{}"},
    };
    for (const Case& c : cases) {
        const std::optional<PageCall> call = parse_page_call(c.text);
        ASSERT_TRUE(call) << c.text;
        EXPECT_EQ(call->id, c.id);
        EXPECT_EQ(call->command, c.command);
        EXPECT_EQ(call->args, c.args);
    }
    for (const char* text : {"", "load_state", "\nload_state\n{}"})
        EXPECT_FALSE(parse_page_call(text)) << text;
}

TEST(PageCall, AnswersCarryTheCallIdAndTheKind) {
    // Json answers take "o" and rejections "e"; an empty text leaves just the id, the line break
    // and the letter.
    EXPECT_EQ(page_answer("7", AnswerKind::Json, "\"a.txt\""), "7\no\"a.txt\"");
    EXPECT_EQ(page_answer("8", AnswerKind::Rejection, "Command x not found"),
              "8\neCommand x not found");
    EXPECT_EQ(page_answer("10", AnswerKind::Json, ""), "10\no");
}

}  // namespace
}  // namespace lyrnox::desktop
