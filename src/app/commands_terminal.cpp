/*
 * Exposes terminal sessions as commands: listing shells, creating a session, and writing to,
 * resizing or closing one by its session number. Every session command takes the TerminalManager
 * from the dispatcher's managed objects, so manage_terminal_objects must run before use; otherwise
 * the call is rejected with the state-not-managed text. terminal_create turns the page's channel
 * reference into a Channel. It then gives the manager a callback that writes each session event as
 * JSON and sends it paced on that channel.
 */
#include <memory>
#include <string>

#include "app/commands.hpp"
#include "terminal/shells.hpp"
#include "terminal/terminal_manager.hpp"

namespace lyrnox::app {

template <>
struct JsonAnswer<terminal::ShellInfo> {
    static void write(JsonWriter& out, const terminal::ShellInfo& shell) {
        out.begin_object();
        out.member("id", shell.id);
        out.member("label", shell.label);
        out.member("is_default", shell.is_default);
        out.end_object();
    }
};

namespace {

// A session event as the page's channel handler receives it.
std::string terminal_event_json(const terminal::TerminalEvent& event) {
    std::string json;
    // Room for the output data plus the other members, so one allocation usually suffices.
    json.reserve(event.data.size() + 64);
    JsonWriter out(json);
    out.begin_object();
    // Every event carries type and session_id; output adds data, exit adds code, and error adds
    // message.
    switch (event.type) {
        case terminal::TerminalEvent::Type::Output:
            out.member("type", "output");
            out.member("session_id", event.session_id);
            out.member("data", event.data);
            break;
        case terminal::TerminalEvent::Type::Exit:
            out.member("type", "exit");
            out.member("session_id", event.session_id);
            out.member("code", event.code);
            break;
        case terminal::TerminalEvent::Type::Error:
            out.member("type", "error");
            out.member("session_id", event.session_id);
            out.member("message", event.message);
            break;
    }
    out.end_object();
    return json;
}

// Drops the manager call's success value so the command answers null on success.
template <class T>
std::expected<Nothing, std::string> as_nothing(std::expected<T, std::string> result) {
    TRY(std::move(result));
    return Nothing{};
}

}  // namespace

void register_terminal_commands(Dispatcher& dispatcher) {
    dispatcher.add("terminal_list_shells", [] { return terminal::list_shells(); });

    // The kinds must follow the body's parameter order: the manager, then shellId, cwd, cols, rows
    // and the onEvent reference, taken in that order.
    dispatcher.add(
        "terminal_create",
        [](terminal::TerminalManager& manager, std::string shell_id, std::string cwd,
           std::uint16_t cols, std::uint16_t rows, Channel channel) {
            // The channel offers no delivery outcome: a page that went away simply stops
            // receiving, and the session runs on until it is stopped or its shell ends. The
            // page's handler tells when it has taken up an output message, which paces the
            // session's output.
            auto events = [channel = std::move(channel)](const terminal::TerminalEvent& event,
                                                         terminal::OutputTakenUp taken_up) {
                // Passing taken_up along lets the session hold back output until the page has
                // taken this message up. A Channel without a sink calls it at once.
                channel.send_paced(terminal_event_json(event), std::move(taken_up));
                return true;
            };
            // cols and rows have already been limited to 0–65535 by the U16 kind; shell_id and cwd
            // reach the manager as given.
            return manager.create(shell_id, cwd, cols, rows, std::move(events));
        },
        arg::Managed<terminal::TerminalManager>{}, arg::Text{"shellId"}, arg::Text{"cwd"},
        arg::U16{"cols"}, arg::U16{"rows"}, arg::ChannelRef{"onEvent"});

    dispatcher.add(
        "terminal_write",
        [](terminal::TerminalManager& manager, std::uint64_t session_id, std::string data) {
            return as_nothing(manager.write(session_id, data));
        },
        arg::Managed<terminal::TerminalManager>{}, arg::U64{"sessionId"}, arg::Text{"data"});

    dispatcher.add(
        "terminal_resize",
        [](terminal::TerminalManager& manager, std::uint64_t session_id, std::uint16_t cols,
           std::uint16_t rows) { return as_nothing(manager.resize(session_id, cols, rows)); },
        arg::Managed<terminal::TerminalManager>{}, arg::U64{"sessionId"}, arg::U16{"cols"},
        arg::U16{"rows"});

    dispatcher.add(
        "terminal_close",
        [](terminal::TerminalManager& manager, std::uint64_t session_id) {
            return as_nothing(manager.close(session_id));
        },
        arg::Managed<terminal::TerminalManager>{}, arg::U64{"sessionId"});
}

void manage_terminal_objects(ManagedObjects& objects) {
    objects.manage(std::make_shared<terminal::TerminalManager>());
}

}  // namespace lyrnox::app
