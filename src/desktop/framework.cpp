#include "desktop/framework.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <random>

#include "app/json_writer.hpp"
#include "desktop/bench_probe.hpp"
#include "desktop/channel_queue.hpp"
#include "desktop/drag_drop.hpp"

namespace lyrnox::desktop {

namespace {

constexpr const char* kScheme = "lyrnox";
constexpr const char* kIpcScheme = "lyrnox-ipc";
constexpr std::string_view kOrigin = "lyrnox://localhost";
constexpr std::string_view kIpcOrigin = "lyrnox-ipc://localhost";
constexpr const char* kBridgeWorld = "lyrnox-bridge";
constexpr const char* kHandlerName = "lyrnox";

// g_signal_connect without its C casts.
template <class Callback>
gulong connect(gpointer instance, const char* signal, Callback* callback, gpointer data) {
    return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(callback), data,
                                 nullptr, G_CONNECT_DEFAULT);
}

template <class T>
T* as(gpointer object) {
    return static_cast<T*>(object);
}

std::string take_gstring(gchar* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

std::string random_token() {
    static std::random_device device;
    static std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device());
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return text;
}

// Runs a function on the main loop, from any thread. Always queued, never run on the calling
// thread: once the loop has ended, a thread that could take the idle context (a shell's waiter
// after the window closed) must not run window code itself.
void run_on_main(std::function<void()> function) {
    auto* heap = new std::function<void()>(std::move(function));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*as<std::function<void()>>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete as<std::function<void()>>(data); });
}

void finish_with_text(WebKitURISchemeRequest* request, int status, std::string_view text) {
    gchar* copy = g_strndup(text.data(), text.size());
    GInputStream* stream =
        g_memory_input_stream_new_from_data(copy, static_cast<gssize>(text.size()), g_free);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

app::InvokeAnswer json_answer(std::string json) {
    app::InvokeAnswer answer;
    answer.text = std::move(json);
    return answer;
}

app::InvokeAnswer rejected(std::string text) {
    app::InvokeAnswer answer;
    answer.status = app::InvokeAnswer::Status::Rejected;
    answer.text = std::move(text);
    return answer;
}

class WebWindow;

struct Builder::Impl {
    std::shared_ptr<ChannelQueue> channels;
    app::Dispatcher dispatcher;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::vector<app::WindowEventListener> listeners;
    std::unique_ptr<AppContext> context;
    std::vector<std::unique_ptr<WebWindow>> windows;
    int open_windows = 0;
    WebKitWebContext* web_context = nullptr;
    // Byte answers waiting for the page to fetch them, by one-time token.
    std::map<std::string, std::vector<std::uint8_t>> pending_bytes;
    // Event listeners of the pages: event name -> handler id -> window label.
    std::map<std::string, std::map<std::uint64_t, std::string>, std::less<>> event_listeners;

    Impl();
    std::expected<void, std::string> run(AppContext app_context);
    void window_event(std::string_view label, app::WindowEventKind kind);
    void window_destroyed();
    void call(WebWindow& window, std::string_view command, std::string_view args, Reply reply);
    void emit(std::string_view event, const std::string& payload, const std::string* target);
    WebWindow* main_window() const { return windows.empty() ? nullptr : windows.front().get(); }
    void serve_asset(WebKitURISchemeRequest* request);
    void serve_ipc(WebKitURISchemeRequest* request);
};

// One window with its web view.
class WebWindow final : public Window {
  public:
    WebWindow(Builder::Impl& app, WindowConfig config) : app_(app), config_(std::move(config)) {}
    ~WebWindow() override = default;

    std::string_view label() const override { return config_.label; }
    GtkWindow* gtk_window() const override { return as<GtkWindow>(window_); }
    const AppContext& context() const override { return *app_.context; }
    WebKitWebView* view() const { return view_; }
    bool alive() const { return window_ != nullptr; }

    std::expected<void, std::string> open(bool automation);
    void evaluate(const std::string& script) {
        if (view_)
            webkit_web_view_evaluate_javascript(view_, script.data(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
    }

  private:
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static void on_view_close(WebKitWebView* view, gpointer self);
    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_focus_in(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_focus_out(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_scale(GObject* object, GParamSpec* spec, gpointer self);
    static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                   guint time, gpointer self);
    static void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint time,
                              gpointer self);
    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer self);
    static void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                             GtkSelectionData* data, guint info, guint time, gpointer self);

    bool is_file_drag(GdkDragContext* context) const;
    std::int64_t physical(gint value) const {
        return static_cast<std::int64_t>(value) * gtk_widget_get_scale_factor(as<GtkWidget>(view_));
    }

    Builder::Impl& app_;
    WindowConfig config_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    int last_x_ = 0;
    int last_y_ = 0;
    int last_width_ = 0;
    int last_height_ = 0;
    // The drag in progress: entered (the enter event is out), the paths once known, whether
    // the drop happened, and the pending leave (GTK reports a leave before every drop).
    bool drag_entered_ = false;
    bool drag_requested_ = false;
    bool dropping_ = false;
    gint drop_x_ = 0;
    gint drop_y_ = 0;
    guint leave_source_ = 0;
};

// The built-in plugins of the framework: events, and the read-only queries of the
// application, the window and its web view.
class EventPlugin final : public Plugin {
  public:
    explicit EventPlugin(Builder::Impl& app) : app_(app) {}
    std::string_view name() const override { return "event"; }
    bool handle(PluginCall& call) override;

  private:
    Builder::Impl& app_;
};

class AppPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "app"; }
    bool handle(PluginCall& call) override;
};

class WindowPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "window"; }
    bool handle(PluginCall& call) override;
};

class WebviewPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "webview"; }
    bool handle(PluginCall& call) override;
};

namespace {

std::string json_string(std::string_view text) {
    std::string out;
    app::append_json_string(out, text);
    return out;
}

const std::string* text_arg(const nlohmann::json& args, const char* key) {
    if (!args.is_object())
        return nullptr;
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return nullptr;
    return found->get_ptr<const std::string*>();
}

std::string size_json(std::int64_t width, std::int64_t height) {
    return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
}

std::string position_json(std::int64_t x, std::int64_t y) {
    return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
}

std::string monitor_json(GdkMonitor* monitor) {
    if (!monitor)
        return "null";
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    std::string out = "{\"name\":";
    out += model ? json_string(model) : "null";
    out += ",\"size\":" +
           size_json(std::int64_t{area.width} * scale, std::int64_t{area.height} * scale);
    out += ",\"position\":" +
           position_json(std::int64_t{area.x} * scale, std::int64_t{area.y} * scale);
    out += ",\"scaleFactor\":" + std::to_string(scale) + "}";
    return out;
}

}  // namespace

bool EventPlugin::handle(PluginCall& call) {
    const std::string* event = text_arg(call.args, "event");
    if (call.command == "listen" || call.command == "unlisten") {
        const char* id_key = call.command == "listen" ? "handler" : "eventId";
        auto id = call.args.is_object() ? call.args.find(id_key) : call.args.end();
        if (!event || id == call.args.end() || !id->is_number_unsigned()) {
            call.reply(rejected("invalid args for command " + std::string(call.command)));
            return true;
        }
        const std::uint64_t handler = id->get<std::uint64_t>();
        if (call.command == "listen") {
            app_.event_listeners[*event][handler] = std::string(call.window.label());
            call.reply(json_answer(std::to_string(handler)));
        } else {
            auto found = app_.event_listeners.find(*event);
            if (found != app_.event_listeners.end()) {
                found->second.erase(handler);
                if (found->second.empty())
                    app_.event_listeners.erase(found);
            }
            call.reply(json_answer("null"));
        }
        return true;
    }
    if (call.command == "emit" || call.command == "emit_to") {
        if (!event) {
            call.reply(rejected("invalid args for command " + std::string(call.command)));
            return true;
        }
        std::string payload = "null";
        if (auto found = call.args.find("payload"); found != call.args.end())
            payload = found->dump();
        std::string target;
        if (call.command == "emit_to") {
            // The target: a window label, or an object naming one.
            auto found = call.args.find("target");
            if (found != call.args.end() && found->is_string())
                target = found->get<std::string>();
            else if (found != call.args.end() && found->is_object() && found->contains("label") &&
                     (*found)["label"].is_string())
                target = (*found)["label"].get<std::string>();
            else {
                call.reply(rejected("invalid args for command emit_to"));
                return true;
            }
        }
        app_.emit(*event, payload, call.command == "emit_to" ? &target : nullptr);
        call.reply(json_answer("null"));
        return true;
    }
    return false;
}

bool AppPlugin::handle(PluginCall& call) {
    const AppContext& context = call.window.context();
    if (call.command == "name")
        call.reply(json_answer(json_string(context.package.product_name)));
    else if (call.command == "version")
        call.reply(json_answer(json_string(context.package.version.text())));
    else if (call.command == "identifier")
        call.reply(json_answer(json_string(context.identifier)));
    else if (call.command == "framework_version")
        call.reply(json_answer(json_string(std::to_string(webkit_get_major_version()) + "." +
                                           std::to_string(webkit_get_minor_version()) + "." +
                                           std::to_string(webkit_get_micro_version()))));
    else if (call.command == "bundle_type")
        call.reply(json_answer("null"));
    else if (call.command == "register_listener" || call.command == "remove_listener")
        // The application raises no events of its own that a page could follow.
        call.reply(json_answer("null"));
    else
        return false;
    return true;
}

bool WindowPlugin::handle(PluginCall& call) {
    GtkWindow* window = call.window.gtk_window();
    GtkWidget* widget = as<GtkWidget>(window);
    if (!window) {
        call.reply(rejected("window not found"));
        return true;
    }
    const int scale = gtk_widget_get_scale_factor(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
    auto flag = [&](bool value) { call.reply(json_answer(value ? "true" : "false")); };
    const std::string_view c = call.command;
    if (c == "title") {
        const char* title = gtk_window_get_title(window);
        call.reply(json_answer(json_string(title ? title : "")));
    } else if (c == "inner_size") {
        GtkAllocation allocation;
        gtk_widget_get_allocation(gtk_bin_get_child(as<GtkBin>(window)), &allocation);
        call.reply(json_answer(size_json(std::int64_t{allocation.width} * scale,
                                         std::int64_t{allocation.height} * scale)));
    } else if (c == "outer_size") {
        GdkRectangle frame{};
        if (gdk)
            gdk_window_get_frame_extents(gdk, &frame);
        call.reply(json_answer(
            size_json(std::int64_t{frame.width} * scale, std::int64_t{frame.height} * scale)));
    } else if (c == "inner_position" || c == "outer_position") {
        int x = 0;
        int y = 0;
        if (gdk && c == "inner_position") {
            gdk_window_get_origin(gdk, &x, &y);
        } else if (gdk) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdk, &frame);
            x = frame.x;
            y = frame.y;
        }
        call.reply(json_answer(position_json(std::int64_t{x} * scale, std::int64_t{y} * scale)));
    } else if (c == "scale_factor") {
        call.reply(json_answer(std::to_string(scale) + ".0"));
    } else if (c == "is_maximized") {
        flag(gtk_window_is_maximized(window));
    } else if (c == "is_minimized") {
        flag((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    } else if (c == "is_fullscreen") {
        flag((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    } else if (c == "is_focused") {
        flag(gtk_window_is_active(window));
    } else if (c == "is_decorated") {
        flag(gtk_window_get_decorated(window));
    } else if (c == "is_resizable" || c == "is_maximizable") {
        flag(gtk_window_get_resizable(window));
    } else if (c == "is_minimizable") {
        flag(true);
    } else if (c == "is_closable") {
        flag(gtk_window_get_deletable(window));
    } else if (c == "is_visible") {
        flag(gtk_widget_get_visible(widget));
    } else if (c == "is_enabled") {
        flag(gtk_widget_get_sensitive(widget));
    } else if (c == "is_always_on_top") {
        flag((state & GDK_WINDOW_STATE_ABOVE) != 0);
    } else if (c == "theme") {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark,
                     nullptr);
        call.reply(json_answer(dark ? "\"dark\"" : "\"light\""));
    } else if (c == "internal_toggle_maximize") {
        if (gtk_window_get_resizable(window)) {
            if (gtk_window_is_maximized(window))
                gtk_window_unmaximize(window);
            else
                gtk_window_maximize(window);
        }
        call.reply(json_answer("null"));
    } else if (c == "get_all_windows") {
        call.reply(json_answer("[" + json_string(call.window.label()) + "]"));
    } else if (c == "current_monitor") {
        call.reply(json_answer(
            gdk ? monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk))
                : std::string("null")));
    } else if (c == "primary_monitor") {
        call.reply(
            json_answer(monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default()))));
    } else if (c == "available_monitors") {
        GdkDisplay* display = gdk_display_get_default();
        std::string out = "[";
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
            out += (i ? "," : "") + monitor_json(gdk_display_get_monitor(display, i));
        call.reply(json_answer(out + "]"));
    } else if (c == "monitor_from_point") {
        auto coordinate = [&](const char* key) {
            auto found = call.args.find(key);
            return found != call.args.end() && found->is_number() ? found->get<double>() : 0.0;
        };
        call.reply(json_answer(monitor_json(gdk_display_get_monitor_at_point(
            gdk_display_get_default(), static_cast<int>(coordinate("x") / scale),
            static_cast<int>(coordinate("y") / scale)))));
    } else if (c == "cursor_position") {
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        int x = 0;
        int y = 0;
        if (pointer)
            gdk_device_get_position(pointer, nullptr, &x, &y);
        call.reply(json_answer(position_json(std::int64_t{x} * scale, std::int64_t{y} * scale)));
    } else {
        return false;
    }
    return true;
}

bool WebviewPlugin::handle(PluginCall& call) {
    GtkWindow* window = call.window.gtk_window();
    GtkWidget* view = window ? gtk_bin_get_child(as<GtkBin>(window)) : nullptr;
    if (!view) {
        call.reply(rejected("webview not found"));
        return true;
    }
    const int scale = gtk_widget_get_scale_factor(view);
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    const std::string_view c = call.command;
    if (c == "get_all_webviews") {
        const std::string label = json_string(call.window.label());
        call.reply(json_answer("[{\"windowLabel\":" + label + ",\"label\":" + label + "}]"));
    } else if (c == "webview_size") {
        call.reply(json_answer(size_json(std::int64_t{allocation.width} * scale,
                                         std::int64_t{allocation.height} * scale)));
    } else if (c == "webview_position") {
        call.reply(json_answer(
            position_json(std::int64_t{allocation.x} * scale, std::int64_t{allocation.y} * scale)));
    } else if (c == "internal_toggle_devtools") {
        // Developer tools are not part of the application.
        call.reply(json_answer("null"));
    } else {
        return false;
    }
    return true;
}

Builder::Impl::Impl()
    : channels(std::make_shared<ChannelQueue>(run_on_main,
                                              [this](std::string script) {
                                                  if (WebWindow* window = main_window())
                                                      window->evaluate(script);
                                              })),
      dispatcher(channels) {}

void Builder::Impl::window_event(std::string_view label, app::WindowEventKind kind) {
    const app::WindowRef window{label};
    const app::WindowEvent event{kind};
    for (app::WindowEventListener listener : listeners)
        listener(window, event, dispatcher.state());
}

void Builder::Impl::window_destroyed() {
    if (--open_windows <= 0)
        gtk_main_quit();
}

void Builder::Impl::emit(std::string_view event, const std::string& payload,
                         const std::string* target) {
    auto found = event_listeners.find(event);
    if (found == event_listeners.end())
        return;
    for (const auto& window : windows) {
        if (!window->alive() || (target && *target != window->label()))
            continue;
        std::string ids;
        for (const auto& [id, label] : found->second)
            if (label == window->label())
                ids += (ids.empty() ? "" : ",") + std::to_string(id);
        if (ids.empty())
            continue;
        window->evaluate("window.__lyrnoxIpc&&window.__lyrnoxIpc.event([" + ids + "]," +
                         json_string(event) + "," + payload + ")");
    }
}

void Builder::Impl::call(WebWindow& window, std::string_view command, std::string_view args,
                         Reply reply) {
    // The page is always the application's own: the bridge exists only in its main frame.
    if (auto refusal = context->authority.check(command, window.label(), true)) {
        reply(rejected(std::move(*refusal)));
        return;
    }
    if (!command.starts_with(kPluginPrefix)) {
        reply(dispatcher.invoke(app::InvokeRequest{command, args}));
        return;
    }
    std::string_view rest = command.substr(kPluginPrefix.size());
    const std::size_t bar = rest.find('|');
    const std::string_view plugin_name = rest.substr(0, bar);
    const std::string_view plugin_command =
        bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    for (const auto& plugin : plugins) {
        if (plugin->name() != plugin_name)
            continue;
        nlohmann::json parsed = nlohmann::json::parse(args, nullptr, false);
        if (parsed.is_discarded()) {
            reply(rejected("invalid args for command " + std::string(plugin_command)));
            return;
        }
        PluginCall plugin_call{plugin_command, parsed, window, reply};
        if (plugin->handle(plugin_call))
            return;
        break;
    }
    app::InvokeAnswer answer;
    answer.status = app::InvokeAnswer::Status::NotFound;
    answer.text = "Command " + std::string(command) + " not found";
    reply(std::move(answer));
}

void Builder::Impl::serve_asset(WebKitURISchemeRequest* request) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri.starts_with(std::string(kOrigin) + "/")) {
        finish_with_text(request, 404, "Not found");
        return;
    }
    if (path.empty() || path == "/")
        path = "/index.html";
    const EmbeddedFile* file = context->assets.find(path);
    if (!file) {
        finish_with_text(request, 404, "Not found");
        return;
    }
    auto content = decompress(*file);
    if (!content) {
        finish_with_text(request, 500, content.error());
        return;
    }
    auto* body = new std::string(std::move(*content));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete as<std::string>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    const std::string type = std::string(file->content_type) + "; charset=utf-8";
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                context->page_policy(path).c_str());
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                std::string(kOrigin).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void Builder::Impl::serve_ipc(WebKitURISchemeRequest* request) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const std::string_view prefix = "/bytes/";
    auto found = path.starts_with(prefix) ? pending_bytes.find(path.substr(prefix.size()))
                                          : pending_bytes.end();
    if (found == pending_bytes.end()) {
        finish_with_text(request, 404, "Not found");
        return;
    }
    auto* body = new std::vector<std::uint8_t>(std::move(found->second));
    pending_bytes.erase(found);
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer data) { delete as<std::vector<std::uint8_t>>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                std::string(kOrigin).c_str());
    soup_message_headers_append(headers, "Content-Type", "application/octet-stream");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

std::expected<void, std::string> WebWindow::open(bool automation) {
    const AppContext& context = *app_.context;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window_)
        return std::unexpected("cannot create the window " + config_.label);
    GtkWindow* window = as<GtkWindow>(window_);
    gtk_window_set_title(window, config_.title.c_str());
    gtk_window_set_default_size(window, config_.width, config_.height);
    gtk_window_set_resizable(window, config_.resizable);
    gtk_window_set_decorated(window, config_.decorations);
    if (config_.center)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (config_.min_width > 0 || config_.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = config_.min_width;
        geometry.min_height = config_.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (context.default_window_icon.size() ==
        static_cast<std::size_t>(kWindowIconSize * kWindowIconSize * 4)) {
        GdkPixbuf* icon = gdk_pixbuf_new_from_data(
            context.default_window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
            kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The bridge to the native side lives in a script world of its own, in the main frame of
    // the application's own page only: no other frame or origin can reach the handler.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                           kBridgeWorld);
    const std::string allowed_origin = std::string(kOrigin) + "/*";
#ifdef LYRNOX_DEV_SERVER
    // Development builds show the page of the development server instead.
    const std::string dev_origin = context.dev_url + "*";
    const gchar* allow_list[] = {allowed_origin.c_str(), dev_origin.c_str(), nullptr};
#else
    const gchar* allow_list[] = {allowed_origin.c_str(), nullptr};
#endif
    const std::string bridge(bridge_script());
    WebKitUserScript* script = webkit_user_script_new_for_world(
        bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    connect(content, signal.c_str(), &WebWindow::on_message, this);

    view_ = as<WebKitWebView>(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context, "user-content-manager",
                     content, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    if (!view_)
        return std::unexpected("cannot create the web view of " + config_.label);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    connect(view_, "decide-policy", &WebWindow::on_decide_policy, this);
    connect(view_, "close", &WebWindow::on_view_close, this);
    if (config_.drag_drop_enabled) {
        connect(view_, "drag-motion", &WebWindow::on_drag_motion, this);
        connect(view_, "drag-leave", &WebWindow::on_drag_leave, this);
        connect(view_, "drag-drop", &WebWindow::on_drag_drop, this);
        connect(view_, "drag-data-received", &WebWindow::on_drag_data, this);
    }
    connect(window_, "delete-event", &WebWindow::on_delete, this);
    connect(window_, "destroy", &WebWindow::on_destroy, this);
    connect(window_, "configure-event", &WebWindow::on_configure, this);
    connect(window_, "focus-in-event", &WebWindow::on_focus_in, this);
    connect(window_, "focus-out-event", &WebWindow::on_focus_out, this);
    connect(window_, "notify::scale-factor", &WebWindow::on_scale, this);

    gtk_container_add(as<GtkContainer>(window_), as<GtkWidget>(view_));
    if (bench_probe_requested())
        attach_bench_probe(view_, window_);
#ifdef LYRNOX_DEV_SERVER
    webkit_web_view_load_uri(view_, context.dev_url.c_str());
#else
    const std::string address = std::string(kOrigin) + "/" + config_.url;
    webkit_web_view_load_uri(view_, address.c_str());
#endif
    gtk_widget_show_all(window_);
    gtk_window_present(window);
    ++app_.open_windows;
    return {};
}

gboolean WebWindow::on_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
    auto* window = as<WebWindow>(self);
    if (!jsc_value_is_string(value)) {
        webkit_script_message_reply_return_error_message(reply, "invalid call");
        return TRUE;
    }
    const std::string message = take_gstring(jsc_value_to_string(value));
    // "<command>\n<JSON arguments>"
    const std::size_t split = message.find('\n');
    const std::string_view command = std::string_view(message).substr(0, split);
    const std::string_view args = split == std::string::npos
                                      ? std::string_view("{}")
                                      : std::string_view(message).substr(split + 1);
    JSCContext* js = jsc_value_get_context(value);
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    Builder::Impl& app = window->app_;
    // Answers travel as text: "o" and the JSON answer, "e" and the rejection text, or "b" and
    // the token under which the bytes wait on the IPC scheme.
    Reply answer_once = [js, reply, &app](app::InvokeAnswer answer) {
        std::string text;
        if (answer.ok() && answer.bytes) {
            std::string token = random_token();
            app.pending_bytes[token] = std::move(*answer.bytes);
            text = "b" + token;
        } else {
            text = (answer.ok() ? "o" : "e") + answer.text;
        }
        JSCValue* result = jsc_value_new_string(js, text.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    };
    app.call(*window, command, args, std::move(answer_once));
    return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type,
                                     [[maybe_unused]] gpointer self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        as<WebKitNavigationPolicyDecision>(decision));
    const std::string uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Every frame stays on the application's own pages, their object URLs and inline frames:
    // no remote page, no file dropped onto the view, no other scheme.
    const std::string own = std::string(kOrigin) + "/";
    bool allowed = uri.starts_with(own) || uri.starts_with("blob:" + own) || uri == "about:blank" ||
                   uri == "about:srcdoc";
#ifdef LYRNOX_DEV_SERVER
    allowed = allowed || uri.starts_with(as<WebWindow>(self)->context().dev_url);
#endif
    if (!allowed) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

gboolean WebWindow::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    auto* window = as<WebWindow>(self);
    window->app_.window_event(window->label(), app::WindowEventKind::CloseRequested);
    return FALSE;  // go on and destroy the window
}

void WebWindow::on_view_close(WebKitWebView* /*view*/, gpointer self) {
    auto* window = as<WebWindow>(self);
    if (window->window_)
        gtk_widget_destroy(window->window_);
}

void WebWindow::on_destroy(GtkWidget* /*widget*/, gpointer self) {
    auto* window = as<WebWindow>(self);
    if (window->leave_source_)
        g_source_remove(window->leave_source_);
    window->leave_source_ = 0;
    window->window_ = nullptr;
    window->view_ = nullptr;
    window->app_.window_event(window->label(), app::WindowEventKind::Destroyed);
    window->app_.window_destroyed();
}

gboolean WebWindow::on_configure(GtkWidget* /*widget*/, GdkEventConfigure* event, gpointer self) {
    auto* window = as<WebWindow>(self);
    if (event->width != window->last_width_ || event->height != window->last_height_) {
        window->last_width_ = event->width;
        window->last_height_ = event->height;
        window->app_.window_event(window->label(), app::WindowEventKind::Resized);
    }
    if (event->x != window->last_x_ || event->y != window->last_y_) {
        window->last_x_ = event->x;
        window->last_y_ = event->y;
        window->app_.window_event(window->label(), app::WindowEventKind::Moved);
    }
    return FALSE;
}

gboolean WebWindow::on_focus_in(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    auto* window = as<WebWindow>(self);
    window->app_.window_event(window->label(), app::WindowEventKind::Focused);
    return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    auto* window = as<WebWindow>(self);
    window->app_.window_event(window->label(), app::WindowEventKind::Unfocused);
    return FALSE;
}

void WebWindow::on_scale(GObject* /*object*/, GParamSpec* /*spec*/, gpointer self) {
    auto* window = as<WebWindow>(self);
    window->app_.window_event(window->label(), app::WindowEventKind::ScaleFactorChanged);
}

bool WebWindow::is_file_drag(GdkDragContext* context) const {
    // Drags that start in the page itself stay the page's own.
    if (gtk_drag_get_source_widget(context) != nullptr)
        return false;
    for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next) {
        gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(item->data));
        const bool uri_list = g_strcmp0(name, "text/uri-list") == 0;
        g_free(name);
        if (uri_list)
            return true;
    }
    return false;
}

gboolean WebWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                   guint time, gpointer self) {
    auto* window = as<WebWindow>(self);
    if (!window->is_file_drag(context))
        return FALSE;
    if (window->leave_source_) {
        // The pointer came back before the leave was reported: the drag goes on.
        g_source_remove(window->leave_source_);
        window->leave_source_ = 0;
    }
    window->drop_x_ = x;
    window->drop_y_ = y;
    if (!window->drag_entered_ && !window->drag_requested_) {
        // The enter event carries the paths: ask for them first.
        window->drag_requested_ = true;
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    } else if (window->drag_entered_) {
        window->app_.window_event(window->label(), app::WindowEventKind::DragDrop);
        window->app_.emit(kDragOverEvent,
                          drag_payload(nullptr, window->physical(x), window->physical(y)), nullptr);
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void WebWindow::on_drag_leave(GtkWidget* /*widget*/, GdkDragContext* context, guint /*time*/,
                              gpointer self) {
    auto* window = as<WebWindow>(self);
    if (!window->is_file_drag(context) || window->leave_source_)
        return;
    // GTK reports a leave before each drop as well; the leave counts only when no drop follows.
    window->leave_source_ = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* w = as<WebWindow>(data);
            w->leave_source_ = 0;
            if (w->dropping_)
                return G_SOURCE_REMOVE;
            const bool entered = w->drag_entered_;
            w->drag_entered_ = false;
            w->drag_requested_ = false;
            if (entered) {
                w->app_.window_event(w->label(), app::WindowEventKind::DragDrop);
                w->app_.emit(kDragLeaveEvent, "null", nullptr);
            }
            return G_SOURCE_REMOVE;
        },
        window);
}

gboolean WebWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer self) {
    auto* window = as<WebWindow>(self);
    if (!window->is_file_drag(context))
        return FALSE;
    if (window->leave_source_) {
        g_source_remove(window->leave_source_);
        window->leave_source_ = 0;
    }
    window->dropping_ = true;
    window->drop_x_ = x;
    window->drop_y_ = y;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void WebWindow::on_drag_data(GtkWidget* /*widget*/, GdkDragContext* context, gint /*x*/, gint /*y*/,
                             GtkSelectionData* data, guint /*info*/, guint time, gpointer self) {
    auto* window = as<WebWindow>(self);
    if (!window->drag_requested_ && !window->dropping_)
        return;
    std::vector<std::string> paths;
    if (data && gtk_selection_data_get_length(data) > 0) {
        const guchar* bytes = gtk_selection_data_get_data(data);
        paths = paths_from_uri_list(
            std::string_view(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(gtk_selection_data_get_length(data))));
    }
    const std::int64_t x = window->physical(window->drop_x_);
    const std::int64_t y = window->physical(window->drop_y_);
    g_signal_stop_emission_by_name(window->view_, "drag-data-received");
    if (window->dropping_) {
        window->dropping_ = false;
        window->drag_entered_ = false;
        window->drag_requested_ = false;
        gtk_drag_finish(context, TRUE, FALSE, time);
        window->app_.window_event(window->label(), app::WindowEventKind::DragDrop);
        window->app_.emit(kDragDropEvent, drag_payload(&paths, x, y), nullptr);
        return;
    }
    window->drag_entered_ = true;
    window->app_.window_event(window->label(), app::WindowEventKind::DragDrop);
    window->app_.emit(kDragEnterEvent, drag_payload(&paths, x, y), nullptr);
}

#ifdef LYRNOX_AUTOMATION
namespace {

WebKitWebView* on_automation_create_view(WebKitAutomationSession* /*session*/, gpointer data) {
    auto* app = as<Builder::Impl>(data);
    WebWindow* window = app->main_window();
    return window ? window->view() : nullptr;
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer data) {
    auto* app = as<Builder::Impl>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->context->package.package_name.c_str());
    const Version& v = app->context->package.version;
    webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                        static_cast<guint64>(v.minor),
                                        static_cast<guint64>(v.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    connect(session, "create-web-view", &on_automation_create_view, app);
}

}  // namespace
#endif

std::expected<void, std::string> Builder::Impl::run(AppContext app_context) {
    context = std::make_unique<AppContext>(std::move(app_context));
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("cannot open the display"));
    if (context->windows.empty())
        return std::unexpected(std::string("the configuration holds no window"));

    bool automation = false;
#ifdef LYRNOX_AUTOMATION
    automation = !bench_probe_requested();
#endif
    web_context = webkit_web_context_new();
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    for (const char* scheme : {kScheme, kIpcScheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(
        web_context, kScheme,
        [](WebKitURISchemeRequest* request, gpointer data) {
            as<Impl>(data)->serve_asset(request);
        },
        this, nullptr);
    webkit_web_context_register_uri_scheme(
        web_context, kIpcScheme,
        [](WebKitURISchemeRequest* request, gpointer data) { as<Impl>(data)->serve_ipc(request); },
        this, nullptr);
#ifdef LYRNOX_AUTOMATION
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    connect(web_context, "automation-started", &on_automation_started, this);
#endif

    plugins.push_back(std::make_unique<EventPlugin>(*this));
    plugins.push_back(std::make_unique<AppPlugin>());
    plugins.push_back(std::make_unique<WindowPlugin>());
    plugins.push_back(std::make_unique<WebviewPlugin>());

    for (const WindowConfig& config : context->windows) {
        windows.push_back(std::make_unique<WebWindow>(*this, config));
        if (auto opened = windows.back()->open(automation); !opened)
            return opened;
    }
    gtk_main();
    // The window is gone: channel messages from threads that outlive it go nowhere.
    channels->close();
    return {};
}

Builder::Builder() : impl_(std::make_unique<Impl>()) {}
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    impl_->plugins.push_back(std::move(plugin));
    return *this;
}

app::ManagedState& Builder::state() {
    return impl_->dispatcher.state();
}

Builder& Builder::on_window_event(app::WindowEventListener listener) {
    impl_->listeners.push_back(listener);
    return *this;
}

Builder& Builder::invoke_handler(void (*install)(app::Dispatcher& dispatcher)) {
    // A fresh table replaces the previous handler; the managed state and the channel sink
    // stay with the application.
    install(impl_->dispatcher);
    return *this;
}

std::expected<void, std::string> Builder::run(AppContext context) {
    return impl_->run(std::move(context));
}

}  // namespace lyrnox::desktop
