#pragma once

// The test build's start-up probe, for bench/desktop: with LYRNOX_E2E_BENCH set, the window
// is not handed to WebDriver; once the page has painted, the probe times command round trips
// and a byte answer from the page's own world through the page's carrier (the road of the
// interface's calls), then the same calls as bare messages to the native handler, prints one
// line "bench <JSON>" with the process's and its children's resident memory, and closes the
// window.

#include <webkit2/webkit2.h>

namespace lyrnox::desktop::testing {

// Whether this run is a probe run: LYRNOX_E2E_BENCH is set and not empty.
bool bench_probe_requested();

// Starts the probe on the view: it runs once the page has finished loading.
void attach_bench_probe(WebKitWebView* view, GtkWidget* window);

}  // namespace lyrnox::desktop::testing
