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
#include <webkit2/webkit2.h>

#include "app/dispatcher.hpp"
#include "app/run.hpp"
#include "desktop/context.hpp"
#include "desktop/plugin_table.hpp"

namespace lyrnox::desktop {

// The window a plugin call comes from.
class Window {
  public:
    virtual ~Window() = default;
    virtual std::string_view label() const = 0;
    virtual GtkWindow* gtk_window() const = 0;
    virtual const AppContext& context() const = 0;
};

// The running application, as the hooks see it.
class Application {
  public:
    virtual ~Application() = default;
    virtual const AppContext& context() const = 0;
    // The web view of the first window; null once it is gone.
    virtual WebKitWebView* main_view() const = 0;
};

// Where a build of the window adds to the framework (the test build's WebDriver automation
// and start-up probe); the product sets none.
struct Hooks {
    // Once the web context exists, before the first window opens; answers whether the web
    // views are made to be controlled by automation.
    std::function<bool(WebKitWebContext* web_context, Application& app)> web_context_created;
    // Each web view, once it sits in its window and before its page loads.
    std::function<void(WebKitWebView* view, GtkWidget* window)> view_created;
};

class Builder {
  public:
    Builder();
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // Adds the built-in commands that `install` registers in the plugin table.
    Builder& plugin(void (*install)(PluginTable& table));
    // The managed state: objects the commands and the listeners find by their type.
    app::ManagedObjects& state();
    Builder& on_window_event(app::WindowEventListener listener);
    // Adds the commands that `install` registers to the command table that page calls
    // without the "plugin:" prefix go to; without any, the table knows no command.
    Builder& invoke_handler(void (*install)(app::Dispatcher& dispatcher));
    Builder& hooks(Hooks hooks);

    // Opens the windows of the context and runs the main loop until the last window is
    // gone. Fails when GTK cannot start or a window cannot be made.
    std::expected<void, std::string> run(AppContext context);

    // The running application (defined with the framework's sources).
    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace lyrnox::desktop
