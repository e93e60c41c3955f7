/*
 * Splits a page call's text into its id, command and arguments, and builds the answer text that
 * goes back. The views in a PageCall point into the caller's text, which must outlive them.
 */
#include "desktop/page_call.hpp"

namespace lyrnox::desktop {

std::optional<PageCall> parse_page_call(std::string_view text) {
    const std::size_t id_end = text.find('\n');
    if (id_end == std::string_view::npos || id_end == 0)
        return std::nullopt;
    PageCall call;
    call.id = text.substr(0, id_end);
    const std::string_view rest = text.substr(id_end + 1);
    const std::size_t command_end = rest.find('\n');
    call.command = rest.substr(0, command_end);
    // A call with no second line break, such as "7\nping", gets the arguments "{}", while
    // "7\nping\n" gets empty arguments.
    call.args = command_end == std::string_view::npos ? std::string_view("{}")
                                                      : rest.substr(command_end + 1);
    return call;
}

std::string page_answer(std::string_view id, AnswerKind kind, std::string_view body) {
    std::string text;
    text.reserve(id.size() + 2 + body.size());
    text.append(id);
    text.push_back('\n');
    text.push_back(static_cast<char>(kind));
    text.append(body);
    return text;
}

}  // namespace lyrnox::desktop
