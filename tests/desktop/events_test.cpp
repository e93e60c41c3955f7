/*
 * Tests the event plugin through its command table. The fixture installs the plugin with a
 * callback that records every emit, then looks up each handler by plugin name "event" and command
 * and runs it with parsed JSON arguments from a fake window labelled per call. Answers are
 * flattened to "o" plus JSON text or "e" plus rejection text, so each case compares plain strings.
 * Listening is checked through delivery_script, which builds a page script naming the handler ids
 * registered for one event in one window. Emits are checked against the recorded list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/events.hpp"
#include "desktop/framework.hpp"

namespace lyrnox::desktop {
namespace {

// A window that carries only a label: it has no GTK window and a default-constructed context,
// which is all that handlers reading the caller's label need.
class FakeWindow final : public Window {
  public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}
    std::string_view label() const override { return label_; }
    GtkWindow* gtk_window() const override { return nullptr; }
    const AppContext& context() const override { return context_; }

  private:
    std::string label_;
    AppContext context_;
};

// One recorded emit; the defaulted equality lets a whole vector of them be compared in one
// expectation.
struct Emitted {
    std::string event;
    std::string payload;
    std::string target;  // "*" for every window
    bool operator==(const Emitted&) const = default;
};

// The event plugin in a table, with what it emits recorded.
struct EventPlugin {
    PluginTable table;
    // Shared with the plugin: listen and unlisten change it, and the tests query it directly
    // through delivery_script.
    EventListeners listeners;
    std::vector<Emitted> emitted;

    // The callback captures this, so a copy or move of the fixture would leave the table recording
    // into the old object; a null target is stored as "*".
    EventPlugin() {
        install_event_plugin(
            table, listeners,
            [this](std::string_view event, std::string_view payload, const std::string* target) {
                emitted.push_back(
                    {std::string(event), std::string(payload), target ? *target : "*"});
            });
    }

    // "o<JSON>" or "e<rejection>".
    std::string call(std::string_view command, const char* args, const char* window = "main") {
        // A command the table does not have gives "not found" instead of a rejection, which the
        // listen_all case relies on.
        const PluginTable::Handler* handler = table.find("event", command);
        if (!handler)
            return "not found";
        // A fresh fake window for each call, labelled by the window argument, "main" unless given.
        FakeWindow from(window);
        const nlohmann::json parsed = nlohmann::json::parse(args);
        std::string answer;
        // The answer is captured by reference and read as soon as the handler returns, so a
        // handler that has not answered by then leaves it empty.
        PluginCall plugin_call{command, parsed, from, [&](app::InvokeAnswer a) {
                                   answer = (a.ok() ? "o" : "e") + a.text;
                               }};
        (*handler)(plugin_call);
        return answer;
    }
};

// Ids are registered as 3 then 1 but listed as [1,3]; an event listened to only in another window,
// or by nobody, gives an empty script, as does a name with quotes in it. Unlisten removes one id
// by eventId and answers null even for an event that was never listened to.
TEST(Events, ListenersGetTheEventInTheirOwnWindowOnly) {
    EventPlugin plugin;
    EXPECT_EQ(plugin.call("listen", R"({"event":"lyrnox://drag-drop","handler":3})"), "o3");
    EXPECT_EQ(plugin.call("listen", R"({"event":"lyrnox://drag-drop","handler":1})"), "o1");
    EXPECT_EQ(plugin.call("listen", R"({"event":"other","handler":2})", "second"), "o2");
    const char* prefix = "window.__lyrnoxIpc&&window.__lyrnoxIpc.event(";
    EXPECT_EQ(plugin.listeners.delivery_script("lyrnox://drag-drop", "main", R"({"a":1})"),
              std::string(prefix) + R"([1,3],"lyrnox://drag-drop",{"a":1}))");
    EXPECT_EQ(plugin.listeners.delivery_script("other", "second", "null"),
              std::string(prefix) + R"([2],"other",null))");
    EXPECT_EQ(plugin.listeners.delivery_script("other", "main", "null"), "");
    EXPECT_EQ(plugin.listeners.delivery_script("nobody \"listens\"", "main", "null"), "");

    EXPECT_EQ(plugin.call("unlisten", R"({"event":"lyrnox://drag-drop","eventId":3})"), "onull");
    EXPECT_EQ(plugin.listeners.delivery_script("lyrnox://drag-drop", "main", "1"),
              std::string(prefix) + R"([1],"lyrnox://drag-drop",1))");
    EXPECT_EQ(plugin.call("unlisten", R"({"event":"lyrnox://drag-drop","eventId":1})"), "onull");
    EXPECT_EQ(plugin.call("unlisten", R"({"event":"never","eventId":9})"), "onull");
    EXPECT_EQ(plugin.listeners.delivery_script("lyrnox://drag-drop", "main", "1"), "");
}

// Without a payload the emit carries "null"; emit_to accepts the target either as a label string
// or as an object with a label field.
TEST(Events, EmitSendsThePayloadToAllOrToTheTargetWindow) {
    EventPlugin plugin;
    EXPECT_EQ(plugin.call("emit", R"({"event":"e","payload":{"k":[1,"x"]}})"), "onull");
    EXPECT_EQ(plugin.call("emit", R"({"event":"e"})"), "onull");
    EXPECT_EQ(plugin.call("emit_to", R"({"event":"e","target":"main","payload":2})"), "onull");
    EXPECT_EQ(plugin.call("emit_to", R"({"event":"e","target":{"label":"side"}})"), "onull");
    EXPECT_EQ(plugin.emitted, (std::vector<Emitted>{{"e", R"({"k":[1,"x"]})", "*"},
                                                    {"e", "null", "*"},
                                                    {"e", "2", "main"},
                                                    {"e", "null", "side"}}));
}

// Rejected here: no event, a negative or string handler, an array instead of an object, unlisten
// given handler instead of eventId, a non-string event, emit_to without a target or with a target
// object lacking label.
TEST(Events, CallsWithoutTheirArgumentsAreRejected) {
    EventPlugin plugin;
    struct Case {
        const char* command;
        const char* args;
        const char* answer;
    };
    for (const Case& c : {
             Case{"listen", R"({"handler":1})", "einvalid args for command listen"},
             Case{"listen", R"({"event":"e","handler":-1})", "einvalid args for command listen"},
             Case{"listen", R"({"event":"e","handler":"1"})", "einvalid args for command listen"},
             Case{"listen", R"([])", "einvalid args for command listen"},
             Case{"unlisten", R"({"event":"e","handler":1})", "einvalid args for command unlisten"},
             Case{"emit", R"({"event":1})", "einvalid args for command emit"},
             Case{"emit_to", R"({"event":"e"})", "einvalid args for command emit_to"},
             Case{"emit_to", R"({"event":"e","target":{"name":"main"}})",
                  "einvalid args for command emit_to"},
             Case{"emit_to", R"({"target":"main"})", "einvalid args for command emit_to"},
             Case{"listen_all", R"({})", "not found"},
         })
        EXPECT_EQ(plugin.call(c.command, c.args), c.answer) << c.command << " " << c.args;
    // No rejected call may reach the emit callback.
    EXPECT_TRUE(plugin.emitted.empty());
}

}  // namespace
}  // namespace lyrnox::desktop
