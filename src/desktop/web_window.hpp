#pragma once

// One window of the application with its web view: made from its configuration, showing the
// application's own page, passing the page's calls, its window events and the files dragged
// onto it to the application.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/drag_drop.hpp"
#include "desktop/framework.hpp"
#include "desktop/glib_holders.hpp"

namespace lyrnox::desktop {

class WebWindow;

// What a window needs of the application it belongs to.
class WindowHost {
  public:
    virtual const AppContext& context() const = 0;
    virtual void window_event(std::string_view label, app::WindowEventKind kind) = 0;
    // The window is gone (after its Destroyed event).
    virtual void window_destroyed() = 0;
    // Sends an event with its JSON payload to every window.
    virtual void emit(std::string_view event, std::string_view payload) = 0;
    // Serves a page call of the window: "<command>" with its JSON arguments.
    virtual void call(WebWindow& window, std::string_view command, std::string_view args,
                      Reply reply) = 0;

  protected:
    ~WindowHost() = default;
};

class WebWindow final : public Window {
  public:
    WebWindow(WindowHost& host, WindowConfig config) : host_(host), config_(std::move(config)) {}
    ~WebWindow() override;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    std::string_view label() const override { return config_.label; }
    GtkWindow* gtk_window() const override { return as<GtkWindow>(window_); }
    const AppContext& context() const override { return host_.context(); }
    WebKitWebView* view() const { return view_; }
    bool alive() const { return window_ != nullptr; }

    // Makes the window and its view in the web context (controlled by automation or not),
    // hands the view to `view_created` when set, loads the page and shows the window.
    std::expected<void, std::string> open(WebKitWebContext* web_context, bool automation,
                                          const Hooks& hooks);

    // Hands a batch of channel messages (JSON: [[id, message], ...]) to the page's channel
    // entry; `taken_up` (when not empty) runs once the page has taken the batch up, or at once
    // when there is no page.
    void deliver_channels(std::string batch, std::function<void()> taken_up);
    // Runs a script in the page's main frame; nothing once the window is gone.
    void evaluate(const std::string& script);

  private:
    void connect_window_signals();
    void connect_drag_signals();

    static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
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

    void event(app::WindowEventKind kind) { host_.window_event(label(), kind); }
    // A drag event for the page, after the window's DragDrop event.
    void drag_event(std::string_view name, const std::string& payload);
    void cancel_pending_leave();
    std::int64_t physical(gint value) const {
        return static_cast<std::int64_t>(value) * gtk_widget_get_scale_factor(as<GtkWidget>(view_));
    }

    WindowHost& host_;
    WindowConfig config_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    int last_x_ = 0;
    int last_y_ = 0;
    int last_width_ = 0;
    int last_height_ = 0;
    DragState drag_;
    // The leave waiting for the main loop to be idle (see DragState).
    guint leave_source_ = 0;
};

}  // namespace lyrnox::desktop
