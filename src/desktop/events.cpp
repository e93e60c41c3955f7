/*
 * Keeps which page handler listens to which event in which window, and answers the four event
 * commands. listen and unlisten fill and empty the listener map. emit and emit_to pass the event,
 * its payload as JSON text and an optional target label to the Emit function given at install.
 * delivery_script builds, for one window, the script that calls that window's handlers.
 */
#include "desktop/events.hpp"

#include "app/json_writer.hpp"
#include "desktop/framework.hpp"

namespace lyrnox::desktop {

// Handler ids are keyed per event, so listening again with the same id only replaces its window
// label.
void EventListeners::listen(const std::string& event, std::uint64_t handler,
                            std::string_view window_label) {
    listeners_[event][handler] = std::string(window_label);
}

// An event left with no handlers is erased, so delivery_script finds nothing for it.
void EventListeners::unlisten(std::string_view event, std::uint64_t handler) {
    auto found = listeners_.find(event);
    if (found == listeners_.end())
        return;
    found->second.erase(handler);
    if (found->second.empty())
        listeners_.erase(found);
}

// Only handlers registered from this window are listed. With handler 3 in "main" and 5 in "other"
// on event "x", the script for "main" is
// window.__lyrnoxIpc&&window.__lyrnoxIpc.event([3],"x",payload). The payload is inserted as raw
// JSON.
std::string EventListeners::delivery_script(std::string_view event, std::string_view window_label,
                                            std::string_view payload) const {
    auto found = listeners_.find(event);
    if (found == listeners_.end())
        return {};
    std::string handlers;
    app::JsonWriter ids(handlers);
    ids.begin_array();
    bool any = false;
    for (const auto& [id, label] : found->second) {
        if (label != window_label)
            continue;
        ids.number(id);
        any = true;
    }
    ids.end_array();
    if (!any)
        return {};
    std::string script = "window.__lyrnoxIpc&&window.__lyrnoxIpc.event(" + handlers + ",";
    app::append_json_string(script, event);
    script += ",";
    script += payload;
    script += ")";
    return script;
}

namespace {

// Points into args, so it is valid only while args lives; null for non-object args, a missing key
// or a non-string value.
const std::string* text_arg(const nlohmann::json& args, const char* key) {
    if (!args.is_object())
        return nullptr;
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return nullptr;
    return found->get_ptr<const std::string*>();
}

app::InvokeAnswer invalid_args(std::string_view command) {
    return rejected("invalid args for command " + std::string(command));
}

// listen {event, handler} and unlisten {event, eventId}.
void listen_or_unlisten(PluginCall& call, EventListeners& listeners, bool listen) {
    // listen reads the id from "handler" and unlisten from "eventId"; it must be an unsigned
    // integer, so negative or fractional ids are rejected.
    const std::string* event = text_arg(call.args, "event");
    auto id =
        call.args.is_object() ? call.args.find(listen ? "handler" : "eventId") : call.args.end();
    if (!event || id == call.args.end() || !id->is_number_unsigned())
        return call.reply(invalid_args(call.command));
    const auto handler = id->get<std::uint64_t>();
    if (listen) {
        listeners.listen(*event, handler, call.window.label());
        // listen answers with the id as a JSON number; unlisten answers null even when nothing was
        // registered.
        return call.reply(json_answer(std::to_string(handler)));
    }
    listeners.unlisten(*event, handler);
    call.reply(json_answer("null"));
}

// emit {event, payload?} to every window, emit_to {target, event, payload?} to one, named
// by its label or by an object holding it.
void emit_event(PluginCall& call, const Emit& emit, bool to_one) {
    const std::string* event = text_arg(call.args, "event");
    if (!event)
        return call.reply(invalid_args(call.command));
    // A missing payload is sent as null; a present one is serialised again with dump.
    std::string payload = "null";
    if (auto found = call.args.find("payload"); found != call.args.end())
        payload = found->dump();
    std::string target;
    // The target is either a label string or an object with a string "label", e.g.
    // {"label":"main"} gives "main".
    if (to_one) {
        auto found = call.args.find("target");
        if (found != call.args.end() && found->is_string())
            target = found->get<std::string>();
        else if (found != call.args.end() && found->is_object() && found->contains("label") &&
                 (*found)["label"].is_string())
            target = (*found)["label"].get<std::string>();
        else
            return call.reply(rejected("invalid args for command emit_to"));
    }
    // A null target means every window.
    emit(*event, payload, to_one ? &target : nullptr);
    call.reply(json_answer("null"));
}

}  // namespace

// The listeners are captured by reference and must outlive the table; emit is copied into each
// handler.
void install_event_plugin(PluginTable& table, EventListeners& listeners, Emit emit) {
    table.add("event", "listen",
              [&listeners](PluginCall& call) { listen_or_unlisten(call, listeners, true); });
    table.add("event", "unlisten",
              [&listeners](PluginCall& call) { listen_or_unlisten(call, listeners, false); });
    table.add("event", "emit", [emit](PluginCall& call) { emit_event(call, emit, false); });
    table.add("event", "emit_to", [emit](PluginCall& call) { emit_event(call, emit, true); });
}

}  // namespace lyrnox::desktop
