#pragma once

// Our small desktop web-view framework over GTK 3 and WebKitGTK: one window per configured
// window, the interface served from the embedded assets by our own URI scheme, the page's
// command calls answered by the dispatcher or a plugin after the access check, channels and
// events pushed to the page, window events handed to the application's listeners.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"
#include "app/run.hpp"
#include "desktop/context.hpp"

namespace lyrnox::desktop {

// The window a plugin call comes from.
class Window {
  public:
    virtual ~Window() = default;
    virtual std::string_view label() const = 0;
    virtual GtkWindow* gtk_window() const = 0;
    virtual const AppContext& context() const = 0;
};

// Sends the answer of one page call; may be kept and called later (once), on the main thread.
using Reply = std::function<void(app::InvokeAnswer)>;

struct PluginCall {
    std::string_view command;  // the part after "plugin:<name>|"
    const nlohmann::json& args;
    Window& window;
    Reply reply;
};

class Plugin {
  public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // Serves the call, now or later through call.reply; false when there is no such command.
    virtual bool handle(PluginCall& call) = 0;
};

// An answer of JSON text, and a rejection.
app::InvokeAnswer json_answer(std::string json);
app::InvokeAnswer rejected(std::string text);

class Builder {
  public:
    Builder();
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    Builder& plugin(std::unique_ptr<Plugin> plugin);
    // The managed state: objects the commands and the listeners find by their type.
    app::ManagedState& state();
    Builder& on_window_event(app::WindowEventListener listener);
    // Installs the command handler: `install` fills the command table that page calls
    // without the "plugin:" prefix go to. Replaces the default handler, which knows no
    // command.
    Builder& invoke_handler(void (*install)(app::Dispatcher& dispatcher));

    // Opens the windows of the context and runs the main loop until the last window is
    // gone. Fails when GTK cannot start or a window cannot be made.
    std::expected<void, std::string> run(AppContext context);

    // The running application (defined with the framework's sources).
    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace lyrnox::desktop
