// Terminal input: what a write accepts, and the queue that holds input for a program that reads
// late or never.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "terminal_fixture.hpp"

namespace lyrnox::terminal {
namespace {

using namespace std::chrono_literals;
using testing::base64_of;
using testing::RecordingSink;
using testing::TempDir;
using testing::TerminalCommands;

TEST_F(TerminalCommands, WriteChecksLengthThenBase64ThenDecodedSize) {
    const std::string no_session = "Terminal session is no longer available";
    const std::string too_large = "Terminal input is too large";
    const std::string invalid = "Terminal input is not valid base64";
    const std::pair<std::string, std::string> cases[] = {
        {"", no_session},
        {"Zm9v", no_session},
        {std::string(131'073, 'A'), too_large},  // too long: not even decoded
        {std::string(131'073, '!'), too_large},
        {std::string(131'072, 'A'), too_large},  // decodes to 98,304 bytes
        {base64_of(std::string(65'537, 'x')), too_large},
        {base64_of(std::string(65'536, 'x')), no_session},
        {"Zg", invalid},
        {"Zh==", invalid},
        {"Zm9v\n", invalid},
        {"Zm9v\r\nYmFy", invalid},
        {" Zm9v", invalid},
        {"Zm9v-_==", invalid},
    };
    for (const auto& [data, expected] : cases) {
        EXPECT_EQ(outcome("terminal_write", {{"sessionId", 1}, {"data", data}}), expected)
            << data.substr(0, 20) << " (" << data.size() << ")";
    }
    auto live = create("sh");
    ASSERT_TRUE(live);
    EXPECT_EQ(write(*live, ""), "ok null");
    EXPECT_EQ(outcome("terminal_write", {{"sessionId", *live}, {"data", "Zg"}}), invalid);
}

// The Base64 text of the 64 KiB piece `index` of a stream of numbered lines.
std::string input_piece(const std::string& stream, std::size_t index) {
    constexpr std::size_t kPiece = 65'536;
    return base64_of(std::string_view(stream).substr(index * kPiece, kPiece));
}

TEST_F(TerminalCommands, InputPendingWhenTheShellEndsIsDroppedAndExitArrives) {
    auto id = create("sh", "", 20);
    ASSERT_TRUE(id);
    // The shell becomes a program that never reads; the input below fills the terminal's
    // queue and waits behind it.
    EXPECT_EQ(write(*id, "exec sleep 2\r"), "ok null");
    ASSERT_TRUE(wait_output(20, "exec sleep 2"));
    const std::string stream(3 * 65'536, 'x');
    for (std::size_t piece = 0; piece < 3; ++piece) {
        EXPECT_EQ(
            outcome("terminal_write", {{"sessionId", *id}, {"data", input_piece(stream, piece)}}),
            "ok null");
    }
    // Every write answered while the program still ran.
    for (const auto& message : sink_->messages_of(20))
        EXPECT_NE(message["type"], "exit");
    EXPECT_EQ(wait_exit(20), 0u);
    EXPECT_EQ(write(*id, "x"), "Terminal process has exited");
    EXPECT_EQ(close(*id), "ok null");
}

TEST_F(TerminalCommands, NonReadingProgramHoldsUpOnlyItsOwnInput) {
    auto id = create("sh", "", 21);
    ASSERT_TRUE(id);
    EXPECT_EQ(write(*id, "sleep 60\r"), "ok null");
    ASSERT_TRUE(wait_output(21, "sleep 60"));
    // Input is taken until the pending amount reaches its bound, then refused with a reason;
    // the terminal's own queue holds a little of it. Whole lines, which the terminal keeps
    // for the program (a line without its end would be cut at the terminal's line limit).
    std::string stream;
    while (stream.size() < 65'536)
        stream += std::string(63, 'y') + "\n";
    const std::string piece = input_piece(stream, 0);
    std::size_t accepted = 0;
    std::string refusal;
    for (std::size_t i = 0; i < 300 && refusal.empty(); ++i) {
        auto answer = outcome("terminal_write", {{"sessionId", *id}, {"data", piece}});
        if (answer == "ok null")
            ++accepted;
        else
            refusal = answer;
    }
    EXPECT_GE(accepted, kMaxPendingInput / 65'536);
    EXPECT_LE(accepted, kMaxPendingInput / 65'536 + 8);
    EXPECT_TRUE(refusal.starts_with(
        "Failed to write to terminal: the program is not reading its input, and "))
        << refusal;
    // The other commands are served meanwhile, and the session stops at once.
    EXPECT_EQ(resize(*id, 100, 30), "ok null");
    EXPECT_EQ(close(*id), "ok null");
    EXPECT_EQ(wait_exit(21), 137u);
}

TEST_F(TerminalCommands, LargeInputArrivesWholeAndInOrderWhenTheProgramReadsLate) {
    TempDir work;
    auto id = create("sh", work.str(), 22);
    ASSERT_TRUE(id);
    // Raw mode, so that the line discipline passes every byte as it is; the program starts
    // reading a second after the input began to arrive.
    EXPECT_EQ(write(*id,
                    "stty raw -echo; echo READY; sleep 1; head -c 10000000 > got; "
                    "echo; echo FIN$((40+2))\r"),
              "ok null");
    ASSERT_TRUE(wait_output(22, "READY\n"));
    std::string stream;
    stream.reserve(10'000'000);
    for (int line = 0; stream.size() < 10'000'000; ++line) {
        char text[16];
        std::snprintf(text, sizeof text, "%09d\n", line);
        stream += text;
    }
    stream.resize(10'000'000);
    for (std::size_t piece = 0; piece * 65'536 < stream.size(); ++piece) {
        ASSERT_EQ(
            outcome("terminal_write", {{"sessionId", *id}, {"data", input_piece(stream, piece)}}),
            "ok null")
            << piece;
    }
    ASSERT_TRUE(sink_->wait_until(
        [](const auto& messages) {
            return RecordingSink::decoded_output(messages, 22).find("FIN42") != std::string::npos;
        },
        120s));
    std::string received(std::filesystem::file_size(work.path() / "got"), '\0');
    std::ifstream(work.path() / "got", std::ios::binary)
        .read(received.data(), static_cast<std::streamsize>(received.size()));
    ASSERT_EQ(received.size(), stream.size());
    EXPECT_TRUE(received == stream);
}

}  // namespace
}  // namespace lyrnox::terminal
