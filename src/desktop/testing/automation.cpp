// GCC 12 sees the dispatcher's optional<Channel> argument slot as possibly uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "desktop/testing/automation.hpp"

#include <string>
#include <thread>

#include "app/json_writer.hpp"
#include "desktop/glib_holders.hpp"
#include "desktop/scheme_responder.hpp"

namespace lyrnox::desktop::testing {

namespace {

// Every automation session is given the main window's existing view, not a new one.
WebKitWebView* on_create_view(WebKitAutomationSession* /*session*/, gpointer app) {
    return as<Application>(app)->main_view();
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer data) {
    // data is the Application passed to allow_automation; it is connected without a release, so it
    // must outlive the web context's sessions.
    auto* app = as<Application>(data);
    const PackageInfo& package = app->context().package;
    // Tells WebDriver which application and version it drives, from the package's name and
    // version.
    Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), package.package_name.c_str());
    webkit_application_info_set_version(info.get(), static_cast<guint64>(package.version.major),
                                        static_cast<guint64>(package.version.minor),
                                        static_cast<guint64>(package.version.patch));
    webkit_automation_session_set_application_info(session, info.get());
    connect(session, "create-web-view", &on_create_view, app);
}

}  // namespace

bool allow_automation(WebKitWebContext* web_context, Application& app) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    connect(web_context, "automation-started", &on_automation_started, &app);
    return true;
}

void offer_test_hook(WebKitWebView* view, GtkWidget* /*window*/) {
    static constexpr const char* kHook =
        "window.__lyrnoxTestHook = (carrier) => { window.__lyrnoxTestCarrier = carrier; };";
    const std::string allowed_origin = std::string(kOrigin) + "/*";
    const gchar* allow_list[] = {allowed_origin.c_str(), nullptr};
    // Injected into the top frame at document start, so window.__lyrnoxTestHook exists before the
    // page's own script looks for it.
    Owned<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(kHook, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                           script.get());
}

void register_test_commands(app::Dispatcher& dispatcher) {
    dispatcher.add(
        "e2e_channel_burst",
        [](std::uint64_t count, app::Channel channel) {
            // The messages go out from a detached thread, so the command answers at once and the
            // messages arrive afterwards. The thread owns its moved copy of the channel.
            std::thread([count, channel = std::move(channel)] {
                for (std::uint64_t i = 0; i < count; ++i) {
                    std::string message;
                    app::JsonWriter out(message);
                    out.begin_object();
                    // Each message is one JSON object such as {"index":0}, counting from zero to
                    // count minus one.
                    out.member("index", i);
                    out.end_object();
                    channel.send(std::move(message));
                }
            }).detach();
            // The answer itself is empty; the messages are the result.
            return app::Nothing{};
        },
        app::arg::U64{"count"}, app::arg::ChannelRef{"onEvent"});
}

base::Result<void> fail_context_if_asked() {
    // An empty value counts as unset.
    if (const char* fail = g_getenv("LYRNOX_E2E_FAIL_CONTEXT"); fail && *fail)
        return std::unexpected(base::Error("building the context failed as the test asked"));
    return {};
}

}  // namespace lyrnox::desktop::testing
