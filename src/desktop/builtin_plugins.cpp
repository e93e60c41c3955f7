/*
 * Answers the read-only app, window and webview commands by registering into a PluginTable one
 * handler per entry of three static command tables. Each window handler first gathers a
 * WindowState from the calling window (its GtkWindow, widget, scale factor, GdkWindow once
 * realised, and state flags). Each webview handler instead gathers a ViewState from the window's
 * single child. The handler then calls the entry's query, which writes its JSON answer through the
 * JsonWriter helpers. GTK and GDK give sizes and positions in scaled units, so answers multiply
 * them by the scale factor and point lookups divide by it. A missing window or view is rejected
 * before any query runs.
 */
#include "desktop/builtin_plugins.hpp"

#include <cstdint>
#include <span>

#include "app/json_writer.hpp"
#include "desktop/framework.hpp"
#include "desktop/glib_holders.hpp"

namespace lyrnox::desktop {

namespace {

// An answer written by `write` with the JSON writer.
template <class Write>
app::InvokeAnswer written(Write write) {
    // The writer appends into `text`, which becomes the answer only after `write` returns.
    std::string text;
    app::JsonWriter out(text);
    write(out);
    return json_answer(std::move(text));
}

// Goes through the writer so the text is answered as a JSON string value, not as raw JSON.
app::InvokeAnswer string_answer(std::string_view text) {
    return written([&](app::JsonWriter& out) { out.string(text); });
}

// Booleans are already valid JSON text, so they skip the writer.
app::InvokeAnswer flag_answer(bool value) {
    return json_answer(value ? "true" : "false");
}

// Writes {first_key: first, second_key: second} in that order. The 64-bit values hold products of
// int coordinates and the scale factor.
void write_pair(app::JsonWriter& out, const char* first_key, std::int64_t first,
                const char* second_key, std::int64_t second) {
    out.begin_object();
    out.key(first_key);
    out.signed_number(first);
    out.key(second_key);
    out.signed_number(second);
    out.end_object();
}

// {"width": w, "height": h} and {"x": x, "y": y}, scaled to physical pixels.
app::InvokeAnswer size_answer(std::int64_t width, std::int64_t height, int scale) {
    // Example: width 800 and height 600 at scale 2 answer {"width":1600,"height":1200}.
    return written([&](app::JsonWriter& out) {
        write_pair(out, "width", width * scale, "height", height * scale);
    });
}

app::InvokeAnswer position_answer(std::int64_t x, std::int64_t y, int scale) {
    return written([&](app::JsonWriter& out) { write_pair(out, "x", x * scale, "y", y * scale); });
}

// {"name", "size", "position", "scaleFactor"}, or null without a monitor.
void write_monitor(app::JsonWriter& out, GdkMonitor* monitor) {
    // No monitor answers JSON null instead of an object.
    if (!monitor)
        return out.null();
    // GDK gives the geometry in scaled units. At scale 2, a 1920 by 1080 area at (1920, 0) is
    // reported as 3840 by 2160 at (3840, 0).
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    out.begin_object();
    out.key("name");
    // A monitor without a model name gets a null name.
    if (const char* model = gdk_monitor_get_model(monitor))
        out.string(model);
    else
        out.null();
    out.key("size");
    write_pair(out, "width", std::int64_t{area.width} * scale, "height",
               std::int64_t{area.height} * scale);
    out.key("position");
    write_pair(out, "x", std::int64_t{area.x} * scale, "y", std::int64_t{area.y} * scale);
    out.key("scaleFactor");
    // Written as an integer here, unlike the scale_factor command, which appends ".0" so the page
    // gets a float such as 2.0.
    out.signed_number(scale);
    out.end_object();
}

app::InvokeAnswer monitor_answer(GdkMonitor* monitor) {
    return written([&](app::JsonWriter& out) { write_monitor(out, monitor); });
}

// What every window command starts from.
struct WindowState {
    GtkWindow* window;
    GtkWidget* widget;
    // The widget's integer scale factor, the multiplier for every size and position answered.
    int scale;
    GdkWindow* gdk;  // null until the window is realised
    // Empty when gdk is null, so every state flag then reads as false.
    GdkWindowState flags;
};

using WindowQuery = app::InvokeAnswer (*)(const WindowState& w, PluginCall& call);

// Pairs a command name with a captureless query, which converts to the WindowQuery pointer.
struct WindowCommand {
    std::string_view name;
    WindowQuery query;
};

// The frame extents include the decorations. An unrealised window keeps the zeroed frame and
// answers position (0, 0).
app::InvokeAnswer outer_position(const WindowState& w, PluginCall&) {
    GdkRectangle frame{};
    if (w.gdk)
        gdk_window_get_frame_extents(w.gdk, &frame);
    return position_answer(frame.x, frame.y, w.scale);
}

app::InvokeAnswer toggle_maximize(const WindowState& w, PluginCall&) {
    // Only a resizable window is toggled, the same test is_maximizable answers with; either way
    // the answer is null.
    if (gtk_window_get_resizable(w.window)) {
        if (gtk_window_is_maximized(w.window))
            gtk_window_unmaximize(w.window);
        else
            gtk_window_maximize(w.window);
    }
    return json_answer("null");
}

// A missing or non-numeric x or y counts as 0. Physical coordinates are divided by the scale and
// truncated, so (3001, 1000) at scale 2 looks up (1500, 500).
app::InvokeAnswer monitor_from_point(const WindowState& w, PluginCall& call) {
    auto coordinate = [&](const char* key) {
        auto found = call.args.find(key);
        return found != call.args.end() && found->is_number() ? found->get<double>() : 0.0;
    };
    return monitor_answer(gdk_display_get_monitor_at_point(
        gdk_display_get_default(), static_cast<int>(coordinate("x") / w.scale),
        static_cast<int>(coordinate("y") / w.scale)));
}

app::InvokeAnswer cursor_position(const WindowState& w, PluginCall&) {
    GdkDisplay* display = gdk_display_get_default();
    // Uses the pointer of the default seat, in screen coordinates; with no pointer the answer is
    // (0, 0).
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    if (pointer)
        gdk_device_get_position(pointer, nullptr, &x, &y);
    return position_answer(x, y, w.scale);
}

const WindowCommand kWindowCommands[] = {
    {"title",
     [](const WindowState& w, PluginCall&) {
         // A window without a title answers an empty string.
         const char* title = gtk_window_get_title(w.window);
         return string_answer(title ? title : "");
     }},
    {"inner_size",
     [](const WindowState& w, PluginCall&) {
         GtkAllocation allocation;
         // Inner size is the allocation of the window's child, the web view, so decorations are
         // left out, unlike outer_size.
         gtk_widget_get_allocation(gtk_bin_get_child(as<GtkBin>(w.window)), &allocation);
         return size_answer(allocation.width, allocation.height, w.scale);
     }},
    {"outer_size",
     [](const WindowState& w, PluginCall&) {
         GdkRectangle frame{};
         // An unrealised window answers 0 by 0 from the zeroed frame.
         if (w.gdk)
             gdk_window_get_frame_extents(w.gdk, &frame);
         return size_answer(frame.width, frame.height, w.scale);
     }},
    {"inner_position",
     [](const WindowState& w, PluginCall&) {
         int x = 0;
         int y = 0;
         // Origin of the client area in root coordinates; it stays (0, 0) until the window is
         // realised.
         if (w.gdk)
             gdk_window_get_origin(w.gdk, &x, &y);
         return position_answer(x, y, w.scale);
     }},
    {"outer_position", outer_position},
    {"scale_factor",
     [](const WindowState& w, PluginCall&) { return json_answer(std::to_string(w.scale) + ".0"); }},
    {"is_maximized", [](const WindowState& w,
                        PluginCall&) { return flag_answer(gtk_window_is_maximized(w.window)); }},
    {"is_minimized",
     [](const WindowState& w, PluginCall&) {
         // Read from the flags captured for this call, so an unrealised window always answers
         // false.
         return flag_answer((w.flags & GDK_WINDOW_STATE_ICONIFIED) != 0);
     }},
    {"is_fullscreen",
     [](const WindowState& w, PluginCall&) {
         return flag_answer((w.flags & GDK_WINDOW_STATE_FULLSCREEN) != 0);
     }},
    {"is_focused",
     [](const WindowState& w, PluginCall&) { return flag_answer(gtk_window_is_active(w.window)); }},
    {"is_decorated", [](const WindowState& w,
                        PluginCall&) { return flag_answer(gtk_window_get_decorated(w.window)); }},
    {"is_resizable", [](const WindowState& w,
                        PluginCall&) { return flag_answer(gtk_window_get_resizable(w.window)); }},
    {"is_maximizable", [](const WindowState& w,
                          PluginCall&) { return flag_answer(gtk_window_get_resizable(w.window)); }},
    {"is_minimizable", [](const WindowState&, PluginCall&) { return flag_answer(true); }},
    {"is_closable", [](const WindowState& w,
                       PluginCall&) { return flag_answer(gtk_window_get_deletable(w.window)); }},
    {"is_visible", [](const WindowState& w,
                      PluginCall&) { return flag_answer(gtk_widget_get_visible(w.widget)); }},
    {"is_enabled", [](const WindowState& w,
                      PluginCall&) { return flag_answer(gtk_widget_get_sensitive(w.widget)); }},
    {"is_always_on_top",
     [](const WindowState& w, PluginCall&) {
         return flag_answer((w.flags & GDK_WINDOW_STATE_ABOVE) != 0);
     }},
    {"theme",
     [](const WindowState&, PluginCall&) {
         gboolean dark = FALSE;
         // Reads the prefer-dark setting of the default GTK settings; false answers "light".
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark,
                      nullptr);
         return string_answer(dark ? "dark" : "light");
     }},
    {"internal_toggle_maximize", toggle_maximize},
    // The page knows its own window only.
    {"get_all_windows",
     [](const WindowState&, PluginCall& call) {
         return written([&](app::JsonWriter& out) {
             out.begin_array();
             // The array holds only the calling window's label.
             out.string(call.window.label());
             out.end_array();
         });
     }},
    {"current_monitor",
     [](const WindowState& w, PluginCall&) {
         // Before the window is realised there is no GdkWindow to locate, so the answer is null.
         return w.gdk ? monitor_answer(
                            gdk_display_get_monitor_at_window(gdk_window_get_display(w.gdk), w.gdk))
                      : json_answer("null");
     }},
    {"primary_monitor",
     [](const WindowState&, PluginCall&) {
         // Answers null when the display reports no primary monitor.
         return monitor_answer(gdk_display_get_primary_monitor(gdk_display_get_default()));
     }},
    {"available_monitors",
     [](const WindowState&, PluginCall&) {
         GdkDisplay* display = gdk_display_get_default();
         return written([&](app::JsonWriter& out) {
             out.begin_array();
             // The monitor count is read on each pass, and each monitor is written as its own
             // object or null.
             for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
                 write_monitor(out, gdk_display_get_monitor(display, i));
             out.end_array();
         });
     }},
    {"monitor_from_point", monitor_from_point},
    {"cursor_position", cursor_position},
};

// The web view of the calling window, with its allocation in physical pixels.
struct ViewState {
    // Holds the allocation in the widget's scaled units; the commands multiply it by the scale
    // when answering.
    GtkAllocation allocation;
    int scale;
};

struct WebviewCommand {
    std::string_view name;
    app::InvokeAnswer (*query)(const ViewState& v, PluginCall& call);
};

const WebviewCommand kWebviewCommands[] = {
    {"get_all_webviews",
     [](const ViewState&, PluginCall& call) {
         // Answers a single web view, whose label is the calling window's label.
         return written([&](app::JsonWriter& out) {
             out.begin_array();
             out.begin_object();
             out.member("windowLabel", call.window.label());
             out.member("label", call.window.label());
             out.end_object();
             out.end_array();
         });
     }},
    {"webview_size",
     [](const ViewState& v, PluginCall&) {
         return size_answer(v.allocation.width, v.allocation.height, v.scale);
     }},
    {"webview_position",
     [](const ViewState& v, PluginCall&) {
         // The allocation's origin is relative to the view's parent, scaled to physical pixels.
         return position_answer(v.allocation.x, v.allocation.y, v.scale);
     }},
    // Developer tools are not part of the application.
    {"internal_toggle_devtools", [](const ViewState&, PluginCall&) { return json_answer("null"); }},
};

}  // namespace

// Each app command reads only the AppContext, reached through the calling window at call time.
void install_app_plugin(PluginTable& table) {
    struct AppCommand {
        std::string_view name;
        app::InvokeAnswer (*query)(const AppContext& context);
    };
    static const AppCommand commands[] = {
        {"name", [](const AppContext& c) { return string_answer(c.package.product_name); }},
        {"version", [](const AppContext& c) { return string_answer(c.package.version.text()); }},
        {"identifier", [](const AppContext& c) { return string_answer(c.identifier); }},
        {"framework_version",
         [](const AppContext&) {
             // Reports the WebKit library's runtime version as major.minor.micro.
             return string_answer(std::to_string(webkit_get_major_version()) + "." +
                                  std::to_string(webkit_get_minor_version()) + "." +
                                  std::to_string(webkit_get_micro_version()));
         }},
        {"bundle_type", [](const AppContext&) { return json_answer("null"); }},
        // The application raises no events of its own that a page could follow.
        {"register_listener", [](const AppContext&) { return json_answer("null"); }},
        {"remove_listener", [](const AppContext&) { return json_answer("null"); }},
    };
    // Captures only the function pointer, so each registered handler carries no other state.
    for (const AppCommand& command : commands)
        table.add("app", command.name, [query = command.query](PluginCall& call) {
            call.reply(query(call.window.context()));
        });
}

void install_window_plugin(PluginTable& table) {
    for (const WindowCommand& command : kWindowCommands)
        table.add("window", command.name, [query = command.query](PluginCall& call) {
            // The state is rebuilt on each call, so answers follow the window's current size,
            // position and flags.
            GtkWindow* window = call.window.gtk_window();
            // A call whose window has no GtkWindow is rejected before any query runs.
            if (!window)
                return call.reply(rejected("window not found"));
            GtkWidget* widget = as<GtkWidget>(window);
            GdkWindow* gdk = gtk_widget_get_window(widget);
            // State flags are read only from a realised GdkWindow; otherwise they stay empty.
            const WindowState state{window, widget, gtk_widget_get_scale_factor(widget), gdk,
                                    gdk ? gdk_window_get_state(gdk) : GdkWindowState{}};
            call.reply(query(state, call));
        });
}

void install_webview_plugin(PluginTable& table) {
    for (const WebviewCommand& command : kWebviewCommands)
        table.add("webview", command.name, [query = command.query](PluginCall& call) {
            GtkWindow* window = call.window.gtk_window();
            // The web view is the window's single child; with no window or no child the call is
            // rejected.
            GtkWidget* view = window ? gtk_bin_get_child(as<GtkBin>(window)) : nullptr;
            if (!view)
                return call.reply(rejected("webview not found"));
            ViewState state{{}, gtk_widget_get_scale_factor(view)};
            gtk_widget_get_allocation(view, &state.allocation);
            call.reply(query(state, call));
        });
}

}  // namespace lyrnox::desktop
