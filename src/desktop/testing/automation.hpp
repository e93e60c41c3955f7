#pragma once

// The test build's additions for the end-to-end tests: WebDriver automation of the window,
// a command of its own, and a start-up failure on request.

#include <webkit2/webkit2.h>

#include "app/dispatcher.hpp"
#include "base/error.hpp"
#include "desktop/framework.hpp"

namespace lyrnox::desktop::testing {

// Lets WebDriver start an automation session on the web context, whose browsing context is
// the main window's view; answers true: the views are made for automation.
bool allow_automation(WebKitWebContext* web_context, Application& app);

// Lets the application's page hand its own carrier (what it calls commands and opens
// channels through) to the end-to-end harness: a page-world script defines
// window.__lyrnoxTestHook, which the page calls with the carrier once it has made it; the
// harness finds the carrier as window.__lyrnoxTestCarrier.
void offer_test_hook(WebKitWebView* view, GtkWidget* window);

// `e2e_channel_burst` sends `count` messages {"index": i} over the channel `onEvent` from a
// thread of its own.
void register_test_commands(app::Dispatcher& dispatcher);

// With LYRNOX_E2E_FAIL_CONTEXT set, building the context fails, to test how that is reported.
base::Result<void> fail_context_if_asked();

}  // namespace lyrnox::desktop::testing
