// The floor for the start-up benchmark: the least a WebKitGTK window can do, a window with a
// web view showing a one-line page. Prints "bench {"page":{"paint":<epoch ms>}}" once the page
// has painted, then exits.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

template <class Callback>
void connect(gpointer instance, const char* signal, Callback* callback, gpointer data) {
    g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(callback), data, nullptr,
                          G_CONNECT_DEFAULT);
}

void on_done(GObject* source, GAsyncResult* result, gpointer window) {
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
        reinterpret_cast<WebKitWebView*>(source), result, nullptr);
    if (value) {
        gchar* text = jsc_value_to_string(value);
        std::printf("bench {\"page\":%s}\n", text);
        g_free(text);
        g_object_unref(value);
    }
    std::fflush(stdout);
    gtk_widget_destroy(static_cast<GtkWidget*>(window));
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    webkit_web_view_call_async_javascript_function(
        view,
        "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
        "return JSON.stringify({paint: performance.timeOrigin + performance.now()});",
        -1, nullptr, nullptr, nullptr, nullptr, &on_done, window);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(reinterpret_cast<GtkWindow*>(window), 1100, 700);
    auto* view = static_cast<WebKitWebView*>(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    gtk_container_add(reinterpret_cast<GtkContainer*>(window), reinterpret_cast<GtkWidget*>(view));
    connect(view, "load-changed", &on_load, window);
    connect(window, "destroy", &gtk_main_quit, nullptr);
    webkit_web_view_load_html(view, "<!doctype html><title>floor</title><p>floor</p>", nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
