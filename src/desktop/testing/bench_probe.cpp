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

namespace lyrnox::desktop::testing {

namespace {

// Runs in the bridge's script world after the load. The first paint is the one after the
// interface has mounted (its layout is in the page): the load ends before the interface's
// script has built anything. The round trips then take the page's own road, the call and
// answer events through this bridge, as the interface's calls do.
constexpr const char* kProbe = R"js(
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
while (!document.querySelector('#app > .app-layout')) await frame();
await frame();
await frame();
const paint = performance.timeOrigin + performance.now();
// The calls are timed once the start-up work that follows the first paint has settled; the
// floor waits as long.
await new Promise((resolve) => setTimeout(resolve, 1000));
let next = 1;
const call = (command, args) => new Promise((resolve, reject) => {
  const id = 'bench' + next++;
  const onAnswer = (event) => {
    const text = event.detail;
    const split = text.indexOf('\n');
    if (text.slice(0, split) !== id) return;
    document.removeEventListener('lyrnox-ipc-answer', onAnswer);
    const kind = text.charAt(split + 1);
    const body = text.slice(split + 2);
    if (kind === 'o') resolve(JSON.parse(body));
    else if (kind === 'b')
      fetch('lyrnox-ipc://localhost/bytes/' + body).then((r) => r.arrayBuffer())
        .then((b) => resolve(new Uint8Array(b)), reject);
    else reject(new Error(body));
  };
  document.addEventListener('lyrnox-ipc-answer', onAnswer);
  document.dispatchEvent(new CustomEvent('lyrnox-ipc-call',
    { detail: id + '\n' + command + '\n' + JSON.stringify(args) }));
});
const roundTrips = [];
const tripsStart = performance.now();
for (let i = 0; i < 1000; i++) {
  const start = performance.now();
  await call('get_file_name', { path: '/bench/a.txt' });
  roundTrips.push(performance.now() - start);
}
const roundTripTotal = performance.now() - tripsStart;
// The same calls straight through the bridge, without the events: where the time goes.
const directStart = performance.now();
for (let i = 0; i < 1000; i++) await lyrnoxBridge.invoke('get_file_name', { path: '/bench/a.txt' });
const directTotal = performance.now() - directStart;
let binaryMs = null;
let binaryLength = null;
let binaryError = null;
if (file) {
  try {
    const start = performance.now();
    const bytes = await call('read_binary_file', { path: file });
    binaryMs = performance.now() - start;
    binaryLength = bytes.length;
  } catch (error) {
    binaryError = String(error);
  }
}
return JSON.stringify({ paint, roundTrips, roundTripTotal, directTotal, binaryMs, binaryLength, binaryError });
)js";

struct Probe {
    GtkWidget* window;
    bool started = false;
};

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
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const std::string pid = entry->d_name;
            if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat("/proc/" + pid + "/stat");
            std::string text;
            std::getline(stat, text);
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

void on_probe_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    GError* error = nullptr;
    GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        as<WebKitWebView>(source), result, &error));
    if (value) {
        const std::string text = take_gstring(jsc_value_to_string(value.get()));
        std::printf("bench {\"page\":%s,\"memory_kib\":%s}\n", text.c_str(), memory_json().c_str());
    } else {
        std::printf("bench-error %s\n", error ? error->message : "unknown");
        g_clear_error(&error);
    }
    std::fflush(stdout);
    gtk_widget_destroy(probe->window);
    delete probe;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    if (event != WEBKIT_LOAD_FINISHED || probe->started)
        return;
    probe->started = true;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    const char* file = g_getenv("LYRNOX_E2E_BENCH_FILE");
    g_variant_dict_insert(&arguments, "file", "s", file ? file : "");
    webkit_web_view_call_async_javascript_function(view, kProbe, -1, g_variant_dict_end(&arguments),
                                                   kBridgeWorld, nullptr, nullptr, &on_probe_done,
                                                   probe);
}

}  // namespace

bool bench_probe_requested() {
    const char* value = g_getenv("LYRNOX_E2E_BENCH");
    return value && *value;
}

void attach_bench_probe(WebKitWebView* view, GtkWidget* window) {
    connect(view, "load-changed", &on_load_changed, new Probe{window});
}

}  // namespace lyrnox::desktop::testing
