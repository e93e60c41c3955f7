#pragma once

// How the page's calls travel. The page calls through the door that the web process gives its
// main frame (window.__lyrnoxNative.call), which sends the call text to the window as a user
// message and settles with what the window's reply carries. A call is "<call id>\n<command>\n<JSON
// arguments>" (the arguments may be left out with their line break: no arguments); the reply
// is either the answer text, "<call id>\n" followed by "o" and the JSON answer or "e" and the
// rejection text, or a byte answer's bytes. The call id is the page's own and comes back
// unchanged.

#include <optional>
#include <string>
#include <string_view>

namespace lyrnox::desktop {

struct PageCall {
    std::string_view id;
    std::string_view command;
    std::string_view args;
};

// The parts of a call; none when it has no call id or no command line.
std::optional<PageCall> parse_page_call(std::string_view text);

enum class AnswerKind : char { Json = 'o', Rejection = 'e' };

// The door's name on the page's window object.
inline constexpr const char* kDoorName = "__lyrnoxNative";
// The user messages: a call (parameters: the call text), and the two replies to it (the
// answer text, or the size of a byte answer with the sealed memory file that holds it).
inline constexpr const char* kCallMessage = "lyrnox.call";
inline constexpr const char* kAnswerMessage = "lyrnox.answer";
inline constexpr const char* kBytesMessage = "lyrnox.bytes";
// A batch of channel messages for the page (parameters: its JSON), answered once the page
// has taken it up.
inline constexpr const char* kChannelMessage = "lyrnox.channel";
// Where the door's module lives: a folder beside the executable.
inline constexpr const char* kWebProcessFolder = "web-process";
inline constexpr const char* kPageDoorModule = "liblyrnox-page-door.so";

std::string page_answer(std::string_view id, AnswerKind kind, std::string_view body);

}  // namespace lyrnox::desktop
