/*
 * Drives the text commands through a Dispatcher the way the page would. Each test writes a file
 * into a temporary folder, invokes a command by name with a JSON argument string, and compares
 * either the answer text, with the record's keys in their fixed order, or the rejection status and
 * message.
 */
#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "test_support.hpp"

namespace lyrnox::app {
namespace {

using testing::TempDir;

class TextCommands : public ::testing::Test {
  protected:
    TextCommands() { register_text_commands(dispatcher_); }
    // invoke receives a view of args, which stays valid because the caller's string lives until
    // the call returns.
    InvokeAnswer call(std::string_view name, const std::string& args) {
        return dispatcher_.invoke({name, std::string_view(args)});
    }
    Dispatcher dispatcher_;
    TempDir dir_;
};

TEST_F(TextCommands, SegmentAnswerKeysInOrder) {
    const std::string path = dir_.write("a.txt", "say \"hi\"\n");
    // A segmentBytes of 0 answers with the 65536-byte default; the 9-byte file fits in one
    // segment, so next_offset and total_bytes are both 9.
    const auto answer =
        call("read_text_segment", R"({"path":")" + path + R"(","offset":0,"segmentBytes":0})");
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(answer.text,
              R"({"content":"say \"hi\"\n","offset":0,"previous_offset":0,"next_offset":9,)"
              R"("total_bytes":9,"segment_bytes":65536,"segment_index":1,"total_segments":1,)"
              R"("is_large":false,"eof":true,"encoding":"utf-8","detected_encoding":"utf-8",)"
              R"("had_errors":false})");
}

TEST_F(TextCommands, DocumentAndFileAnswers) {
    const std::string path = dir_.write("a.txt", "\xD6\xD0\xCE\xC4");
    auto answer = call("read_text_document", R"({"path":")" + path + R"(","encoding":null})");
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(answer.text,
              R"({"content":"中文","offset":0,"previous_offset":0,"next_offset":4,)"
              R"("total_bytes":4,"segment_bytes":4,"segment_index":1,"total_segments":1,)"
              R"("is_large":false,"eof":true,"encoding":"gbk","detected_encoding":"gbk",)"
              R"("had_errors":false})");
    // read_file accepts the encoding name in upper case and answers only the decoded text, as a
    // JSON string.
    answer = call("read_file", R"({"path":")" + path + R"(","encoding":"GBK"})");
    ASSERT_TRUE(answer.ok()) << answer.text;
    EXPECT_EQ(answer.text, R"("中文")");
}

TEST_F(TextCommands, EncodingArgumentForms) {
    const std::string path = dir_.write("a.txt", "plain");
    const std::string base = R"({"path":")" + path + R"(","offset":0,"segmentBytes":0)";
    // For a segment, an absent, null or empty encoding all read without errors.
    for (const std::string tail : {"}", R"(,"encoding":null})", R"(,"encoding":""})"}) {
        const auto answer = call("read_text_segment", base + tail);
        ASSERT_TRUE(answer.ok()) << answer.text;
        EXPECT_NE(answer.text.find(R"("had_errors":false)"), std::string::npos) << tail;
    }
    // A whole document treats the empty name differently: it is echoed back as the encoding, utf-8
    // is still detected, and had_errors is set.
    const auto document = call("read_text_document", R"({"path":")" + path + R"(","encoding":""})");
    ASSERT_TRUE(document.ok()) << document.text;
    EXPECT_NE(document.text.find(R"("encoding":"","detected_encoding":"utf-8","had_errors":true)"),
              std::string::npos)
        << document.text;
}

TEST_F(TextCommands, ErrorsAreRejections) {
    // read_file fails while reading metadata and read_text_segment fails while opening; both
    // reject with the OS message and code.
    const std::string missing = dir_.path("none.txt");
    auto answer = call("read_file", R"({"path":")" + missing + R"("})");
    EXPECT_EQ(answer.status, InvokeAnswer::Status::Rejected);
    EXPECT_EQ(answer.text,
              "Failed to read metadata " + missing + ": No such file or directory (os error 2)");
    answer = call("read_text_segment",
                  R"({"path":")" + missing + R"(","offset":0,"segmentBytes":65536})");
    EXPECT_EQ(answer.status, InvokeAnswer::Status::Rejected);
    EXPECT_EQ(answer.text,
              "Failed to open " + missing + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace lyrnox::app
