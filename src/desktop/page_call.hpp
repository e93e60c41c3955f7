#pragma once

// The texts a page call and its answer travel as between the bridge and the native handler.
// A call is "<call id>\n<command>\n<JSON arguments>" (the arguments may be left out with
// their line break: no arguments); the answer is "<call id>\n" followed by "o" and the JSON
// answer, "e" and the rejection text, or "b" and the token of a byte answer. The call id is
// the page's own and comes back unchanged, so that the bridge passes both texts on as they
// stand.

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

enum class AnswerKind : char { Json = 'o', Rejection = 'e', Bytes = 'b' };

std::string page_answer(std::string_view id, AnswerKind kind, std::string_view body);

}  // namespace lyrnox::desktop
