/*
 * Builds one application window with its web view and carries traffic both ways between the native
 * side and the page. open sets up the GTK window and the view, connects every signal with this
 * object as user data and only then loads the page, so GTK and WebKit callbacks drive everything
 * after it. Page calls come in as call messages, are parsed and handed to the host, and are
 * answered at most once by a reply closure that may run long after the handler returns. Channel
 * batches travel the other way through deliver_channels. on_destroy clears window_ and view_,
 * after which evaluate does nothing and deliver_channels runs its callback at once.
 */
#include "desktop/web_window.hpp"

#include <gio/gunixfdlist.h>

#include <memory>
#include <optional>

#include "base/utf8.hpp"
#include "desktop/page_call.hpp"
#include "desktop/scheme_responder.hpp"
#include "desktop/sealed_bytes.hpp"

namespace lyrnox::desktop {

namespace {

// A text for the page as a string variant, which holds only UTF-8: anything else is shown
// with replacement characters rather than lost.
GVariant* utf8_variant(std::string text) {
    // A string variant must hold valid UTF-8, so invalid text goes through lossy_utf8 before the
    // variant is built.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        text = base::lossy_utf8(text);
    // g_strndup makes a fresh NUL-terminated copy of exactly text.size() bytes, and the take
    // variant frees that copy when the variant goes.
    return g_variant_new_take_string(g_strndup(text.data(), text.size()));
}

}  // namespace

WebWindow::~WebWindow() {
    // Removing a still-queued idle leave keeps that callback from running later with a pointer to
    // this destroyed window.
    cancel_pending_leave();
}

void WebWindow::evaluate(const std::string& script) {
    // view_ is null before open and after on_destroy; the script's result and any error are not
    // collected.
    if (view_)
        webkit_web_view_evaluate_javascript(view_, script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
}

void WebWindow::deliver_channels(std::string batch, std::function<void()> taken_up) {
    // Without a view the callback still runs, so a caller waiting for the batch to be taken up is
    // never left waiting.
    if (!view_) {
        if (taken_up)
            taken_up();
        return;
    }
    // The callback crosses WebKit's async call as a raw heap pointer; the finish lambda takes it
    // back into a unique_ptr, which frees it whatever the outcome.
    auto* pending = new std::function<void()>(std::move(taken_up));
    webkit_web_view_send_message_to_page(
        view_, webkit_user_message_new(kChannelMessage, utf8_variant(std::move(batch))), nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
            GError* error = nullptr;
            GObjectPtr<WebKitUserMessage> reply(
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error));
            // The reply and any error are discarded: a failed send also counts as taken up, so the
            // callback runs either way.
            g_clear_error(&error);
            if (*done)
                (*done)();
        },
        pending);
}

std::expected<void, std::string> WebWindow::open(WebKitWebContext* web_context, bool automation,
                                                 const Hooks& hooks) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window_)
        return std::unexpected("cannot create the window " + config_.label);
    GtkWindow* window = gtk_window();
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
    const std::span<const std::uint8_t> icon_pixels = context().default_window_icon;
    // The icon is used only when the byte count is a square of side kWindowIconSize at 4 bytes per
    // pixel (RGB plus alpha); with a side of 64 that is 64 * 64 * 4 = 16384 bytes, and any other
    // size leaves the window without this icon.
    if (icon_pixels.size() == static_cast<std::size_t>(kWindowIconSize * kWindowIconSize * 4)) {
        // GdkPixbuf only reads the pixels, which live as long as the program.
        GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
            icon_pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize, kWindowIconSize,
            kWindowIconSize * 4, nullptr, nullptr));
        gtk_window_set_icon(window, icon.get());
    }

    // The web context and the automation flag are passed as construction properties here rather
    // than set on the view later.
    view_ = as<WebKitWebView>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                           "is-controlled-by-automation", automation ? TRUE : FALSE,
                                           nullptr));
    if (!view_)
        return std::unexpected("cannot create the web view of " + config_.label);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    // The page's calls: the web process gives the door to our own page's main frame only.
    connect(view_, "user-message-received", &WebWindow::on_user_message, this);
    // Every view handler is connected before the page loads, so the first navigation and the first
    // call already pass through them.
    connect(view_, "decide-policy", &WebWindow::on_decide_policy, this);
    connect(view_, "close", &WebWindow::on_view_close, this);
    if (config_.drag_drop_enabled)
        connect_drag_signals();
    connect_window_signals();

    gtk_container_add(as<GtkContainer>(window_), as<GtkWidget>(view_));
    // The hook gets the view before its first load starts, so a hook that waits for loading sees
    // that first load.
    if (hooks.view_created)
        hooks.view_created(view_, window_);
#ifdef LYRNOX_DEV_SERVER
    webkit_web_view_load_uri(view_, context().dev_url.c_str());
#else
    // With config_.url "index.html" the view loads kOrigin followed by "/index.html".
    const std::string address = std::string(kOrigin) + "/" + config_.url;
    webkit_web_view_load_uri(view_, address.c_str());
#endif
    gtk_widget_show_all(window_);
    gtk_window_present(window);
    return {};
}

void WebWindow::connect_window_signals() {
    connect(window_, "delete-event", &WebWindow::on_delete, this);
    connect(window_, "destroy", &WebWindow::on_destroy, this);
    connect(window_, "configure-event", &WebWindow::on_configure, this);
    connect(window_, "focus-in-event", &WebWindow::on_focus_in, this);
    connect(window_, "focus-out-event", &WebWindow::on_focus_out, this);
    connect(window_, "notify::scale-factor", &WebWindow::on_scale, this);
}

gboolean WebWindow::on_user_message(WebKitWebView* /*view*/, WebKitUserMessage* message,
                                    gpointer self) {
    // Returning FALSE leaves messages of any other name to other handlers.
    if (std::string_view(webkit_user_message_get_name(message)) != kCallMessage)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    const char* text = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)
                           ? g_variant_get_string(parameters, nullptr)
                           : nullptr;
    const std::optional<PageCall> call = text ? parse_page_call(text) : std::optional<PageCall>();
    if (!call) {
        // The text keeps the "<id>\n<kind><body>" shape with an empty id, so the page's door
        // splits at the newline, sees kind 'e' and rejects with "invalid call".
        webkit_user_message_send_reply(
            message,
            webkit_user_message_new(kAnswerMessage, g_variant_new_string("\neinvalid call")));
        return TRUE;
    }
    // The message is kept until the answer comes, which may be after this handler returns.
    struct Pending {
        std::string id;
        GObjectPtr<WebKitUserMessage> message;
    };
    // The id is copied into a std::string, and the message gets its own reference, because both
    // must outlive this handler while the host may answer later.
    auto pending = std::make_shared<Pending>(
        Pending{std::string(call->id),
                GObjectPtr<WebKitUserMessage>(as<WebKitUserMessage>(g_object_ref(message)))});
    Reply answer_once = [pending](app::InvokeAnswer answer) {
        // The message is reset after the first reply, so calling the same Reply again does
        // nothing.
        if (!pending->message)
            return;
        WebKitUserMessage* reply = nullptr;
        // A successful byte answer travels as one sealed memory file, with its size as a uint64
        // the page uses to size its array.
        if (answer.ok() && answer.bytes) {
            if (auto file = sealed_memory_file(*answer.bytes)) {
                GObjectPtr<GUnixFDList> files(g_unix_fd_list_new_from_array(&*file, 1));
                reply = webkit_user_message_new_with_fd_list(
                    kBytesMessage, g_variant_new_uint64(answer.bytes->size()), files.get());
            } else {
                // When the sealed file cannot be made, the answer becomes a rejection and falls
                // through to the text path below, so the page receives the error text.
                answer.status = app::InvokeAnswer::Status::Rejected;
                answer.text = "Failed to pass the bytes to the page: " + file.error();
            }
        }
        if (!reply) {
            reply = webkit_user_message_new(
                kAnswerMessage,
                utf8_variant(page_answer(pending->id,
                                         answer.ok() ? AnswerKind::Json : AnswerKind::Rejection,
                                         answer.text)));
        }
        webkit_user_message_send_reply(pending->message.get(), reply);
        pending->message.reset();
    };
    // The host may call answer_once before returning or at any later time; either way the message
    // has already been claimed by returning TRUE.
    as<WebWindow>(self)->host_.call(*as<WebWindow>(self), call->command, call->args,
                                    std::move(answer_once));
    return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type,
                                     [[maybe_unused]] gpointer self) {
    // Requests for a new window are always refused.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Other decision types keep WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        as<WebKitNavigationPolicyDecision>(decision));
    const std::string uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Every frame stays on the application's own pages, their object URLs and inline frames:
    // no remote page, no file dropped onto the view, no other scheme.
    const std::string own = std::string(kOrigin) + "/";
    // Allowed: addresses under kOrigin plus "/", object URLs created under that prefix, and the
    // empty and srcdoc inline frames; kOrigin without the trailing slash does not match.
    bool allowed = uri.starts_with(own) || uri.starts_with("blob:" + own) || uri == "about:blank" ||
                   uri == "about:srcdoc";
#ifdef LYRNOX_DEV_SERVER
    allowed = allowed || uri.starts_with(as<WebWindow>(self)->context().dev_url);
#endif
    if (!allowed) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // FALSE lets WebKit's default decision proceed with the navigation.
    return FALSE;
}

gboolean WebWindow::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    as<WebWindow>(self)->event(app::WindowEventKind::CloseRequested);
    return FALSE;  // go on and destroy the window
}

void WebWindow::on_view_close(WebKitWebView* /*view*/, gpointer self) {
    auto* window = as<WebWindow>(self);
    // After on_destroy window_ is null, so a close request from the page arriving later does
    // nothing.
    if (window->window_)
        gtk_widget_destroy(window->window_);
}

void WebWindow::on_destroy(GtkWidget* /*widget*/, gpointer self) {
    auto* window = as<WebWindow>(self);
    // The pointers are cleared before the Destroyed event, so anything reacting to it sees alive()
    // as false; window_destroyed comes last, after that event, and nothing here touches the object
    // after it.
    window->cancel_pending_leave();
    window->window_ = nullptr;
    window->view_ = nullptr;
    window->event(app::WindowEventKind::Destroyed);
    window->host_.window_destroyed();
}

gboolean WebWindow::on_configure(GtkWidget* /*widget*/, GdkEventConfigure* event, gpointer self) {
    auto* window = as<WebWindow>(self);
    // The last values start at 0, so the first configure event reports Resized, and also Moved
    // unless the window sits at 0,0.
    if (event->width != window->last_width_ || event->height != window->last_height_) {
        window->last_width_ = event->width;
        window->last_height_ = event->height;
        window->event(app::WindowEventKind::Resized);
    }
    if (event->x != window->last_x_ || event->y != window->last_y_) {
        window->last_x_ = event->x;
        window->last_y_ = event->y;
        window->event(app::WindowEventKind::Moved);
    }
    // FALSE leaves the event to GTK's own handling as well.
    return FALSE;
}

gboolean WebWindow::on_focus_in(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    as<WebWindow>(self)->event(app::WindowEventKind::Focused);
    return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    as<WebWindow>(self)->event(app::WindowEventKind::Unfocused);
    return FALSE;
}

void WebWindow::on_scale(GObject* /*object*/, GParamSpec* /*spec*/, gpointer self) {
    as<WebWindow>(self)->event(app::WindowEventKind::ScaleFactorChanged);
}

}  // namespace lyrnox::desktop
