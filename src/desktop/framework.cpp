/*
 * Builds and runs the application. Impl owns the dispatcher, plugin table, event listeners, web
 * context and windows, and acts both as the windows' host and as the Application the hooks see.
 * run starts GTK, gives the web processes their door module, registers the scheme, opens each
 * configured window, and runs the main loop until window_destroyed counts the last window gone.
 * Page calls go through call: the access check, then the dispatcher for plain commands or a plugin
 * handler for prefixed ones. Events leave through emit_to, and channel batches through the main
 * window.
 */
#include "desktop/framework.hpp"

#include <vector>

#include "desktop/assets.hpp"
#include "desktop/builtin_plugins.hpp"
#include "desktop/channel_queue.hpp"
#include "desktop/events.hpp"
#include "desktop/glib_holders.hpp"
#include "desktop/page_call.hpp"
#include "desktop/scheme_responder.hpp"
#include "desktop/web_window.hpp"

namespace lyrnox::desktop {

namespace {

// Runs a function on the main loop, from any thread. Always queued, never run on the calling
// thread: once the loop has ended, a thread that could take the idle context (a shell's waiter
// after the window closed) must not run window code itself.
void run_on_main(std::function<void()> function) {
    // The function lives on the heap; the destroy notify deletes it once the one-shot source is
    // removed.
    auto* heap = new std::function<void()>(std::move(function));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*as<std::function<void()>>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete as<std::function<void()>>(data); });
}

// For command "foo" the text reads "Command foo not found".
app::InvokeAnswer not_found(std::string_view command) {
    app::InvokeAnswer answer;
    answer.status = app::InvokeAnswer::Status::NotFound;
    answer.text = "Command " + std::string(command) + " not found";
    return answer;
}

// The web process's part of the window (the page's door, page_door.cpp) is a module beside
// the executable, loaded by every web process of the context. It learns the door's script and
// the addresses of the application's own pages from the window.
std::expected<void, std::string> give_pages_their_door(
    WebKitWebContext* web_context, [[maybe_unused]] const AppContext& app_context) {
    // The link names the running executable; the module folder sits beside it.
    const GCharPtr executable(g_file_read_link("/proc/self/exe", nullptr));
    if (!executable)
        return std::unexpected(std::string("cannot find the executable's folder"));
    const GCharPtr folder(g_path_get_dirname(executable.get()));
    const std::string modules = std::string(folder.get()) + "/" + kWebProcessFolder;
    const std::string door = modules + "/" + kPageDoorModule;
    // Fails before any window opens when the module file is absent.
    if (!g_file_test(door.c_str(), G_FILE_TEST_IS_REGULAR))
        return std::unexpected("the page door module is missing: " + door);
    webkit_web_context_set_web_extensions_directory(web_context, modules.c_str());
    std::vector<std::string> own_pages{std::string(kOrigin) + "/"};
#ifdef LYRNOX_DEV_SERVER
    own_pages.push_back(app_context.dev_url);
#endif
    // The initialisation data is a tuple of the door script and the list of the application's own
    // page addresses: the origin with "/", plus the dev server URL in dev builds.
    GVariantBuilder pages;
    g_variant_builder_init(&pages, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string& page : own_pages)
        g_variant_builder_add(&pages, "s", page.c_str());
    const std::string script(door_script());
    webkit_web_context_set_web_extensions_initialization_user_data(
        web_context, g_variant_new("(sas)", script.c_str(), &pages));
    return {};
}

}  // namespace

struct Builder::Impl final : WindowHost, Application {
    std::shared_ptr<ChannelQueue> channels;
    app::Dispatcher dispatcher;
    PluginTable plugins;
    EventListeners event_listeners;
    std::vector<app::WindowEventListener> listeners;
    Hooks hooks;
    std::unique_ptr<AppContext> app_context;
    std::unique_ptr<SchemeResponder> schemes;
    GObjectPtr<WebKitWebContext> web_context;
    std::vector<std::unique_ptr<WebWindow>> windows;
    // Counts the windows that opened; each destroyed window decrements it.
    int open_windows = 0;

    Impl();
    std::expected<void, std::string> run(AppContext context);
    WebWindow* main_window() const { return windows.empty() ? nullptr : windows.front().get(); }
    void emit_to(std::string_view event, std::string_view payload, const std::string* target);

    // Application
    const AppContext& context() const override { return *app_context; }
    WebKitWebView* main_view() const override {
        WebWindow* window = main_window();
        return window ? window->view() : nullptr;
    }

    // WindowHost
    void window_event(std::string_view label, app::WindowEventKind kind) override;
    void window_destroyed() override;
    void emit(std::string_view event, std::string_view payload) override {
        emit_to(event, payload, nullptr);
    }
    void call(WebWindow& window, std::string_view command, std::string_view args,
              Reply reply) override;
};

// The queue schedules its work with run_on_main and hands batches to the first window. With no
// window left, taken_up still runs so the sender's callback is not skipped.
Builder::Impl::Impl()
    : channels(std::make_shared<ChannelQueue>(
          run_on_main,
          [this](std::string batch, std::function<void()> taken_up) {
              if (WebWindow* window = main_window())
                  window->deliver_channels(std::move(batch), std::move(taken_up));
              else if (taken_up)
                  taken_up();
          })),
      dispatcher(channels) {
    install_event_plugin(plugins, event_listeners,
                         [this](std::string_view event, std::string_view payload,
                                const std::string* target) { emit_to(event, payload, target); });
    install_app_plugin(plugins);
    install_window_plugin(plugins);
    install_webview_plugin(plugins);
}

// Each listener, in the order added, gets the window label, the event and the managed objects.
void Builder::Impl::window_event(std::string_view label, app::WindowEventKind kind) {
    const app::WindowRef window{label};
    const app::WindowEvent event{kind};
    for (app::WindowEventListener listener : listeners)
        listener(window, event, dispatcher.managed());
}

// `<= 0` also quits when more windows report destruction than were counted.
void Builder::Impl::window_destroyed() {
    if (--open_windows <= 0)
        gtk_main_quit();
}

// Windows that are no longer alive, or whose label differs from a given target, are skipped; a
// window with no handlers for the event gets no script.
void Builder::Impl::emit_to(std::string_view event, std::string_view payload,
                            const std::string* target) {
    for (const auto& window : windows) {
        if (!window->alive() || (target && *target != window->label()))
            continue;
        const std::string script = event_listeners.delivery_script(event, window->label(), payload);
        if (!script.empty())
            window->evaluate(script);
    }
}

// Every command first passes the authority check for this window's label. Commands without the
// prefix go to the dispatcher with the raw args text. Otherwise the rest splits at '|':
// "dialog|open" gives plugin "dialog" and command "open", and with no bar the command is empty. An
// unknown plugin is "not found" before args are parsed. Bad JSON is rejected, naming the plugin
// command.
void Builder::Impl::call(WebWindow& window, std::string_view command, std::string_view args,
                         Reply reply) {
    // The page is always the application's own: only its main frame has the door.
    if (auto allowed = app_context->authority.check(command, window.label(), true); !allowed)
        return reply(rejected(allowed.error().message()));
    if (!command.starts_with(kPluginPrefix))
        return reply(dispatcher.invoke(app::InvokeRequest{command, args}));
    const std::string_view rest = command.substr(kPluginPrefix.size());
    const std::size_t bar = rest.find('|');
    const std::string_view plugin = rest.substr(0, bar);
    const std::string_view plugin_command =
        bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    if (!plugins.has_plugin(plugin))
        return reply(not_found(command));
    const nlohmann::json parsed = nlohmann::json::parse(args, nullptr, false);
    if (parsed.is_discarded())
        return reply(rejected("invalid args for command " + std::string(plugin_command)));
    const PluginTable::Handler* handler = plugins.find(plugin, plugin_command);
    if (!handler)
        return reply(not_found(command));
    PluginCall plugin_call{plugin_command, parsed, window, std::move(reply)};
    (*handler)(plugin_call);
}

// The context is stored first because context() dereferences it. A failed step returns its error
// before the main loop starts, including a window that cannot open.
std::expected<void, std::string> Builder::Impl::run(AppContext context) {
    app_context = std::make_unique<AppContext>(std::move(context));
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("cannot open the display"));
    if (app_context->windows.empty())
        return std::unexpected(std::string("the configuration holds no window"));

    web_context.reset(webkit_web_context_new());
    webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (auto door = give_pages_their_door(web_context.get(), *app_context); !door)
        return door;
    schemes = std::make_unique<SchemeResponder>(*app_context);
    schemes->register_on(web_context.get());
    // Automation is on only when the hook is set and answers true.
    const bool automation =
        hooks.web_context_created && hooks.web_context_created(web_context.get(), *this);

    for (const WindowConfig& config : app_context->windows) {
        windows.push_back(std::make_unique<WebWindow>(*this, config));
        if (auto opened = windows.back()->open(web_context.get(), automation, hooks); !opened)
            return opened;
        ++open_windows;
    }
    // Blocks until window_destroyed calls gtk_main_quit.
    gtk_main();
    // The window is gone: channel messages from threads that outlive it go nowhere.
    channels->close();
    return {};
}

Builder::Builder() : impl_(std::make_unique<Impl>()) {}
Builder::~Builder() = default;

// The install function runs at once on the plugin table.
Builder& Builder::plugin(void (*install)(PluginTable& table)) {
    install(impl_->plugins);
    return *this;
}

app::ManagedObjects& Builder::state() {
    return impl_->dispatcher.managed();
}

Builder& Builder::on_window_event(app::WindowEventListener listener) {
    impl_->listeners.push_back(listener);
    return *this;
}

Builder& Builder::invoke_handler(void (*install)(app::Dispatcher& dispatcher)) {
    install(impl_->dispatcher);
    return *this;
}

Builder& Builder::hooks(Hooks hooks) {
    impl_->hooks = std::move(hooks);
    return *this;
}

std::expected<void, std::string> Builder::run(AppContext context) {
    return impl_->run(std::move(context));
}

}  // namespace lyrnox::desktop
