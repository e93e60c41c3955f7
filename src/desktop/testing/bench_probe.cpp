/*
 * Measures the window for the end-to-end benchmark and prints one line with the results.
 * attach_bench_probe hands the page the test hook and waits for the first finished load. Then it
 * runs kProbe in the page, then kHandlerProbe, and finally reads resident memory from /proc. The
 * Probe record is made on attach and carried through each asynchronous step as callback data.
 * finish prints either "bench {...}" or "bench-error <reason>", closes the window and deletes the
 * Probe; each step starts only after the previous script's result has come back.
 */
#include "desktop/testing/bench_probe.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/json_writer.hpp"
#include "desktop/framework.hpp"
#include "desktop/glib_holders.hpp"
#include "desktop/testing/automation.hpp"

namespace lyrnox::desktop::testing {

namespace {

// Runs in the page's own script world after the load, where the interface's calls come from,
// and calls through the page's own carrier, which the page hands over to
// window.__lyrnoxTestHook (see offer_test_hook). The first paint is the one after the
// interface has mounted (its layout is in the page): the load ends before the interface's
// script has built anything.
constexpr const char* kProbe = R"js(
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
while (!document.querySelector('#app > .app-layout')) await frame();
await frame();
await frame();
const paint = performance.timeOrigin + performance.now();
// The calls are timed once the start-up work that follows the first paint has settled; the
// floor waits as long.
await new Promise((resolve) => setTimeout(resolve, 1000));
const carrier = window.__lyrnoxTestCarrier;
if (!carrier) throw new Error('the page has not handed over its carrier');
const roundTrips = [];
const tripsStart = performance.now();
for (let i = 0; i < 1000; i++) {
  const start = performance.now();
  await carrier.invoke('get_file_name', { path: '/bench/a.txt' });
  roundTrips.push(performance.now() - start);
}
const roundTripTotal = performance.now() - tripsStart;
// And the next 1,000, once both sides have run the road for a while.
const steadyStart = performance.now();
for (let i = 0; i < 1000; i++) await carrier.invoke('get_file_name', { path: '/bench/a.txt' });
const steadyTotal = performance.now() - steadyStart;
let binaryMs = null;
let binaryLength = null;
let binaryError = null;
if (file) {
  try {
    const start = performance.now();
    const bytes = await carrier.invoke('read_binary_file', { path: file });
    binaryMs = performance.now() - start;
    binaryLength = bytes.length;
  } catch (error) {
    binaryError = String(error);
  }
}
return JSON.stringify({ paint, roundTrips, roundTripTotal, steadyTotal, binaryMs, binaryLength, binaryError });
)js";

// Then, for where the time goes: the same calls straight through the page's door, without the
// page's carrier.
constexpr const char* kHandlerProbe = R"js(
const door = window.__lyrnoxNative;
const start = performance.now();
for (let i = 0; i < 1000; i++) {
  await door.call('1\nget_file_name\n{"path":"/bench/a.txt"}');
}
return (performance.now() - start) / 1000;
)js";

// window is destroyed by finish; started keeps a later finished load from starting the probe
// again; page holds kProbe's JSON until the handler timing joins it.
struct Probe {
    GtkWidget* window;
    bool started = false;
    std::string page;
};

// Reads a process's name and resident size from /proc/<pid>/status. VmRSS is in kiB: "VmRSS:
// 123456 kB" gives 123456, since stol skips the spaces and stops at the unit. A process without
// those lines leaves name unchanged and gives 0.
long resident_kib(const std::string& pid, std::string* name) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    long rss = 0;
    while (std::getline(status, line)) {
        if (line.starts_with("Name:"))
            *name = line.substr(line.find_first_not_of(" \t", 5));
        if (line.starts_with("VmRSS:"))
            rss = std::stol(line.substr(6));
    }
    return rss;
}

// {"lyrnox-e2e": kib, "WebKitWebProcess": kib, ...}: this process and its children.
std::string memory_json() {
    std::string out;
    app::JsonWriter json(out);
    json.begin_object();
    const std::string self = std::to_string(getpid());
    std::string name;
    const long own = resident_kib(self, &name);
    json.key(name);
    json.number(static_cast<std::uint64_t>(own));
    // Only direct children are listed, found by scanning every numeric entry of /proc for a parent
    // id equal to this process's.
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const std::string pid = entry->d_name;
            if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat("/proc/" + pid + "/stat");
            std::string text;
            std::getline(stat, text);
            // The command name in parentheses may hold spaces or parentheses, so the fields are
            // read after the last ')'. For "42 (Web Content) S 17 ..." that gives state S and
            // parent 17.
            const std::size_t close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(text.substr(close + 2));
            std::string state;
            std::string parent;
            fields >> state >> parent;
            if (parent != self)
                continue;
            const long rss = resident_kib(pid, &name);
            json.key(name);
            json.number(static_cast<std::uint64_t>(rss));
        }
        closedir(proc);
    }
    json.end_object();
    return out;
}

// Gives the script's result as text, or empty with error_text set when the call failed; callers
// take any empty result as a failure.
std::string finish_script(GObject* view, GAsyncResult* result, std::string* error_text) {
    GError* error = nullptr;
    GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        as<WebKitWebView>(view), result, &error));
    if (!value) {
        *error_text = error ? error->message : "unknown";
        g_clear_error(&error);
        return {};
    }
    // jsc_value_to_string gives a newly allocated string, which take_gstring copies and frees.
    return take_gstring(jsc_value_to_string(value.get()));
}

void finish(Probe* probe, const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    // Destroying the window ends the run; the Probe is deleted last, after its window pointer has
    // been used.
    gtk_widget_destroy(probe->window);
    delete probe;
}

void on_handler_probe_done(GObject* view, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    std::string error;
    // kHandlerProbe returns the mean of 1000 door calls in milliseconds: 85 ms in total gives
    // 0.085.
    const std::string handler_ms = finish_script(view, result, &error);
    if (handler_ms.empty())
        return finish(probe, "bench-error " + error);
    // page is already JSON text from JSON.stringify and memory_json builds an object, so both are
    // spliced in raw, giving one JSON object after the word bench.
    finish(probe, "bench {\"page\":" + probe->page + ",\"handler_ms\":" + handler_ms +
                      ",\"memory_kib\":" + memory_json() + "}");
}

void on_probe_done(GObject* view, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    std::string error;
    probe->page = finish_script(view, result, &error);
    if (probe->page.empty())
        return finish(probe, "bench-error " + error);
    // The second script starts only after the first has answered, so its calls do not overlap
    // kProbe's timings; the same Probe is passed on.
    webkit_web_view_call_async_javascript_function(as<WebKitWebView>(view), kHandlerProbe, -1,
                                                   nullptr, nullptr, nullptr, nullptr,
                                                   &on_handler_probe_done, probe);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    // Only the first finished load starts the probe; later finished loads, such as a reload, are
    // ignored.
    if (event != WEBKIT_LOAD_FINISHED || probe->started)
        return;
    probe->started = true;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    const char* file = g_getenv("LYRNOX_E2E_BENCH_FILE");
    // The file path comes from LYRNOX_E2E_BENCH_FILE; when it is unset, "" is passed, which
    // kProbe's if (file) treats as no file, skipping the binary read.
    g_variant_dict_insert(&arguments, "file", "s", file ? file : "");
    webkit_web_view_call_async_javascript_function(view, kProbe, -1, g_variant_dict_end(&arguments),
                                                   nullptr, nullptr, nullptr, &on_probe_done,
                                                   probe);
}

}  // namespace

bool bench_probe_requested() {
    // The probe runs only when the variable is set and not empty.
    const char* value = g_getenv("LYRNOX_E2E_BENCH");
    return value && *value;
}

void attach_bench_probe(WebKitWebView* view, GtkWidget* window) {
    offer_test_hook(view, window);
    // From here the Probe belongs to this chain of callbacks and is deleted by finish.
    connect(view, "load-changed", &on_load_changed, new Probe{window, false, {}});
}

}  // namespace lyrnox::desktop::testing
