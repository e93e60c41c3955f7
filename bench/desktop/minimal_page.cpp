// The floors of the window's benchmark: the least a WebKitGTK window does for the same work.
// A window with a web view showing a one-line page served from a URI scheme of its own; once
// the page has painted, the page times 1,000 and then 1,000 more round trips through a bare
// script message with a reply (answered at once with a short text) and one fetch of the file
// named by LYRNOX_E2E_BENCH_FILE from the scheme. Prints
// "bench {"page":{"paint":<epoch ms>,"roundTrips":[...],...}}" and exits.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

// Casts each typed handler to GCallback, so handlers keep their real parameter lists. No destroy
// notifier is passed, so the data pointer is never freed by the signal.
template <class Callback>
void connect(gpointer instance, const char* signal, Callback* callback, gpointer data) {
    g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(callback), data, nullptr,
                          G_CONNECT_DEFAULT);
}

// Served for every path of the scheme other than /bytes. It has static storage, so serve can wrap
// it with g_bytes_new_static without copying.
constexpr const char* kPage = "<!doctype html><title>floor</title><p>floor</p>";

// The same figures as the window's probe, measured on the bare roads.
constexpr const char* kProbe = R"js(
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const paint = performance.timeOrigin + performance.now();
// The calls wait a second after the paint, as the window's probe does.
await new Promise((resolve) => setTimeout(resolve, 1000));
const handler = window.webkit.messageHandlers.floor;
const roundTrips = [];
const tripsStart = performance.now();
for (let i = 0; i < 1000; i++) {
  const start = performance.now();
  const text = await handler.postMessage('get_file_name\n{"path":"/bench/a.txt"}');
  if (text.charAt(0) !== 'o') throw new Error(text);
  JSON.parse(text.slice(1));
  roundTrips.push(performance.now() - start);
}
const roundTripTotal = performance.now() - tripsStart;
// And the next 1,000, once both sides have run the road for a while.
const steadyStart = performance.now();
for (let i = 0; i < 1000; i++) {
  const text = await handler.postMessage('get_file_name\n{"path":"/bench/a.txt"}');
  JSON.parse(text.slice(1));
}
const steadyTotal = performance.now() - steadyStart;
let binaryMs = null;
let binaryLength = null;
let binaryError = null;
if (file) {
  try {
    const start = performance.now();
    const response = await fetch('floor://localhost/bytes');
    const bytes = new Uint8Array(await response.arrayBuffer());
    binaryMs = performance.now() - start;
    binaryLength = bytes.length;
  } catch (error) {
    binaryError = String(error);
  }
}
return JSON.stringify({ paint, roundTrips, roundTripTotal, steadyTotal, binaryMs, binaryLength, binaryError });
)js";

void serve(WebKitURISchemeRequest* request, gpointer /*data*/) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    GBytes* body = nullptr;
    const char* type = "text/html";
    // The path can be null, so it is checked before strcmp.
    if (path && std::strcmp(path, "/bytes") == 0) {
        gchar* contents = nullptr;
        gsize length = 0;
        const char* file = g_getenv("LYRNOX_E2E_BENCH_FILE");
        if (!file || !g_file_get_contents(file, &contents, &length, nullptr)) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no file");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // Takes ownership of contents, so the file's buffer is freed when the last reference to
        // body goes.
        body = g_bytes_new_take(contents, length);
        type = "application/octet-stream";
    } else {
        body = g_bytes_new_static(kPage, std::strlen(kPage));
    }
    // The memory stream keeps its own reference to body, so both local references can be dropped
    // right after finish.
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(body)),
                                     type);
    g_object_unref(stream);
    g_bytes_unref(body);
}

// Gives every message the same reply, whatever it asks: the letter 'o' followed by a JSON string.
// The probe checks for that first letter and then parses the rest.
gboolean on_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer /*data*/) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "o\"a.txt\"");
    // This value resolves the page's awaited postMessage promise.
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

// Prints the probe's result wrapped as bench {"page":...}, or a bench-error line. Destroying the
// window emits destroy, which ends gtk_main, so the process exits after the first result.
void on_done(GObject* source, GAsyncResult* result, gpointer window) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
        reinterpret_cast<WebKitWebView*>(source), result, &error);
    if (value) {
        gchar* text = jsc_value_to_string(value);
        std::printf("bench {\"page\":%s}\n", text);
        g_free(text);
        g_object_unref(value);
    } else {
        std::printf("bench-error %s\n", error ? error->message : "unknown");
        g_clear_error(&error);
    }
    // Flushes before the window goes, so the line reaches a pipe before the process ends.
    std::fflush(stdout);
    gtk_widget_destroy(static_cast<GtkWidget*>(window));
}

// Runs the probe only once loading has finished; every other load event is ignored.
void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    // The dictionary's keys become the parameters of the probe's function body, so "file" in
    // kProbe is this value. An unset variable becomes an empty string, which is falsy in the
    // probe, so no fetch is made.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    const char* file = g_getenv("LYRNOX_E2E_BENCH_FILE");
    g_variant_dict_insert(&arguments, "file", "s", file ? file : "");
    // A length of -1 means kProbe is NUL-terminated. The window is passed through to on_done,
    // which destroys it.
    webkit_web_view_call_async_javascript_function(view, kProbe, -1, g_variant_dict_end(&arguments),
                                                   nullptr, nullptr, nullptr, &on_done, window);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // A context of its own, so the floor scheme and its settings apply only to this view.
    WebKitWebContext* context = webkit_web_context_new();
    // The document-viewer model turns off WebKit's cache, so no response is served from cache.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");
    webkit_web_context_register_uri_scheme(context, "floor", &serve, nullptr, nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Makes the handler visible to the page as window.webkit.messageHandlers.floor. The "::floor"
    // detail on the signal below must match this name.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor",
                                                                           nullptr);
    connect(content, "script-message-with-reply-received::floor", &on_message, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(reinterpret_cast<GtkWindow*>(window), 1100, 700);
    auto* view = static_cast<WebKitWebView*>(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    // The view holds the content manager from here on, so this reference is no longer needed.
    g_object_unref(content);
    gtk_container_add(reinterpret_cast<GtkContainer*>(window), reinterpret_cast<GtkWidget*>(view));
    connect(view, "load-changed", &on_load, window);
    // Closing or destroying the window ends the main loop, and main returns 0.
    connect(window, "destroy", &gtk_main_quit, nullptr);
    webkit_web_view_load_uri(view, "floor://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
