// The page's door to the native side, loaded into the web process that shows the window's page.
//
// Only the main frame's own script world of the application's page gets the door, as
// window.__lyrnoxNative, a frozen object with one function: call(text) sends the call text to
// the window and answers a promise of the answer's value (the JSON answer parsed, or a
// Uint8Array when the answer is bytes), or of its rejection text. No other frame, world or origin
// has it, and the window takes calls from nothing else. The window hands over the door's script
// (page_door.js) and the page addresses that count as the application's at start-up.

#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/glib_holders.hpp"
#include "desktop/page_call.hpp"
#include "desktop/sealed_bytes.hpp"

namespace lyrnox::desktop {

namespace {

WebKitWebExtension* the_extension = nullptr;

// The page addresses that are the application's own, as prefixes.
std::vector<std::string>& own_pages() {
    static std::vector<std::string> prefixes;
    return prefixes;
}

bool is_own_page(const char* uri) {
    if (!uri)
        return false;
    const std::string_view address(uri);
    for (const std::string& prefix : own_pages())
        if (address.starts_with(prefix))
            return true;
    return false;
}

// The main frame's own script world of each page showing our own page, where channel batches
// go; a page that shows anything else has none.
std::map<guint64, GObjectPtr<JSCContext>>& page_contexts() {
    static std::map<guint64, GObjectPtr<JSCContext>> contexts;
    return contexts;
}

std::string& door_script() {
    static std::string script;
    return script;
}

struct PendingCall {
    GObjectPtr<JSCValue> resolve;
    GObjectPtr<JSCValue> reject;
};

void settle_with_error(PendingCall& call, const char* text) {
    GObjectPtr<JSCValue> result(
        jsc_value_function_call(call.reject.get(), G_TYPE_STRING, text, G_TYPE_NONE));
}

// The answer text is "<call id>\n" then "o" and the JSON answer, whose value the call
// resolves with, or "e" and the rejection text.
void settle_with_answer(PendingCall& call, const char* text) {
    const char* split = std::strchr(text, '\n');
    if (!split || split[1] == '\0')
        return settle_with_error(call, "invalid answer");
    const char* body = split + 2;
    if (split[1] != 'o')
        return settle_with_error(call, body);
    JSCContext* js = jsc_value_get_context(call.resolve.get());
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(js, body));
    if (JSCException* failed = jsc_context_get_exception(js)) {
        const GCharPtr message(jsc_exception_to_string(failed));
        jsc_context_clear_exception(js);
        return settle_with_error(call, message.get());
    }
    GObjectPtr<JSCValue> ignored(
        jsc_value_function_call(call.resolve.get(), JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
}

// A byte answer arrives as a sealed memory file of `size` bytes, read straight into the page's
// own memory (the engine keeps array buffers in a cage of its own and takes no outside storage).
void settle_with_bytes(PendingCall& call, std::uint64_t size, GUnixFDList* files) {
    GError* error = nullptr;
    const int fd =
        files && g_unix_fd_list_get_length(files) == 1 ? g_unix_fd_list_get(files, 0, &error) : -1;
    if (fd < 0) {
        settle_with_error(call, error ? error->message : "the bytes did not arrive");
        g_clear_error(&error);
        return;
    }
    GObjectPtr<JSCValue> array(jsc_value_new_typed_array(jsc_value_get_context(call.resolve.get()),
                                                         JSC_TYPED_ARRAY_UINT8, size));
    gsize length = 0;
    auto* data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array.get(), &length));
    const auto read =
        length == size
            ? read_sealed_memory_file(fd, {data, length})
            : std::expected<void, std::string>(std::unexpected("not enough memory for the bytes"));
    close(fd);
    if (!read)
        return settle_with_error(call, read.error().c_str());
    GObjectPtr<JSCValue> ignored(
        jsc_value_function_call(call.resolve.get(), JSC_TYPE_VALUE, array.get(), G_TYPE_NONE));
}

void on_answer(GObject* page, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCall> call(as<PendingCall>(data));
    GError* error = nullptr;
    GObjectPtr<WebKitUserMessage> answer(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error));
    if (!answer) {
        settle_with_error(*call, error ? error->message : "no answer");
        g_clear_error(&error);
        return;
    }
    const std::string_view name = webkit_user_message_get_name(answer.get());
    GVariant* parameters = webkit_user_message_get_parameters(answer.get());
    if (name == kAnswerMessage && parameters &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        settle_with_answer(*call, g_variant_get_string(parameters, nullptr));
        return;
    }
    if (name == kBytesMessage && parameters &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT64)) {
        settle_with_bytes(*call, g_variant_get_uint64(parameters),
                          webkit_user_message_get_fd_list(answer.get()));
        return;
    }
    settle_with_error(*call, "invalid answer");
}

void send_call(const char* text, JSCValue* resolve, JSCValue* reject, gpointer page_id) {
    auto call = std::make_unique<PendingCall>(
        PendingCall{GObjectPtr<JSCValue>(as<JSCValue>(g_object_ref(resolve))),
                    GObjectPtr<JSCValue>(as<JSCValue>(g_object_ref(reject)))});
    WebKitWebPage* page = webkit_web_extension_get_page(
        the_extension, static_cast<guint64>(reinterpret_cast<std::uintptr_t>(page_id)));
    if (!page || !text) {
        settle_with_error(*call, "the window is gone");
        return;
    }
    WebKitUserMessage* message =
        webkit_user_message_new(kCallMessage, g_variant_new_string(text));  // floating
    webkit_web_page_send_message_to_view(page, message, nullptr, &on_answer, call.release());
}

// The page has taken a batch up: the window hears so in the reply.
void answer_taken_up(gpointer message) {
    webkit_user_message_send_reply(as<WebKitUserMessage>(message),
                                   webkit_user_message_new(kChannelMessage, nullptr));
}

// A batch of channel messages goes to the page's entry window.__lyrnoxIpc.channel(batch). When
// the entry answers a promise, the batch counts as taken up once it settles; otherwise at once,
// and also when our page or its entry is not there.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer /*data*/) {
    if (std::string_view(webkit_user_message_get_name(message)) != kChannelMessage)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    const auto page_js = page_contexts().find(webkit_web_page_get_id(page));
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) ||
        page_js == page_contexts().end()) {
        answer_taken_up(message);
        return TRUE;
    }
    JSCContext* js = page_js->second.get();
    GObjectPtr<JSCValue> global(jsc_context_get_global_object(js));
    GObjectPtr<JSCValue> entry(jsc_value_object_get_property(global.get(), "__lyrnoxIpc"));
    if (!jsc_value_is_object(entry.get())) {
        answer_taken_up(message);
        return TRUE;
    }
    GObjectPtr<JSCValue> batch(
        jsc_value_new_from_json(js, g_variant_get_string(parameters, nullptr)));
    GObjectPtr<JSCValue> taken(batch ? jsc_value_object_invoke_method(entry.get(), "channel",
                                                                      JSC_TYPE_VALUE, batch.get(),
                                                                      G_TYPE_NONE)
                                     : nullptr);
    if (jsc_context_get_exception(js))
        jsc_context_clear_exception(js);
    GObjectPtr<JSCValue> then(taken && jsc_value_is_object(taken.get())
                                  ? jsc_value_object_get_property(taken.get(), "then")
                                  : nullptr);
    if (!then || !jsc_value_is_function(then.get())) {
        answer_taken_up(message);
        return TRUE;
    }
    // Fulfilled or rejected, the batch has been taken up: one callback for both, which answers
    // the message the first time it runs.
    using Held = GObjectPtr<WebKitUserMessage>;
    GObjectPtr<JSCValue> on_settled(jsc_value_new_function(
        js, nullptr, G_CALLBACK(+[](gpointer held) {
            if (Held& waiting = *as<Held>(held)) {
                answer_taken_up(waiting.get());
                waiting.reset();
            }
        }),
        new Held(as<WebKitUserMessage>(g_object_ref(message))),
        [](gpointer held) { delete as<Held>(held); }, G_TYPE_NONE, 0));
    GObjectPtr<JSCValue> chained(jsc_value_object_invoke_method(taken.get(), "then", JSC_TYPE_VALUE,
                                                                on_settled.get(), JSC_TYPE_VALUE,
                                                                on_settled.get(), G_TYPE_NONE));
    return TRUE;
}

void on_page_created(WebKitWebExtension* /*extension*/, WebKitWebPage* page, gpointer /*data*/) {
    connect(page, "user-message-received", &on_page_message, nullptr);
    g_object_weak_ref(
        G_OBJECT(page),
        [](gpointer id, GObject* /*gone*/) {
            page_contexts().erase(static_cast<guint64>(reinterpret_cast<std::uintptr_t>(id)));
        },
        reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(webkit_web_page_get_id(page))));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer /*data*/) {
    if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame))
        return;
    page_contexts().erase(webkit_web_page_get_id(page));
    if (!is_own_page(webkit_frame_get_uri(frame)))
        return;
    GObjectPtr<JSCContext> js(webkit_frame_get_js_context_for_script_world(frame, world));
    page_contexts()[webkit_web_page_get_id(page)] =
        GObjectPtr<JSCContext>(as<JSCContext>(g_object_ref(js.get())));
    const auto page_id =
        reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(webkit_web_page_get_id(page)));
    GObjectPtr<JSCValue> send(
        jsc_value_new_function(js.get(), "send", G_CALLBACK(&send_call), page_id, nullptr,
                               G_TYPE_NONE, 3, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
    GObjectPtr<JSCValue> make_door(jsc_context_evaluate(js.get(), door_script().data(),
                                                        static_cast<gssize>(door_script().size())));
    GObjectPtr<JSCValue> door(
        jsc_value_function_call(make_door.get(), JSC_TYPE_VALUE, send.get(), G_TYPE_NONE));
    GObjectPtr<JSCValue> global(jsc_context_get_global_object(js.get()));
    jsc_value_object_define_property_data(global.get(), kDoorName, JSC_VALUE_PROPERTY_ENUMERABLE,
                                          door.get());
}

}  // namespace

}  // namespace lyrnox::desktop

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
    using namespace lyrnox::desktop;
    auto* given = const_cast<GVariant*>(user_data);
    if (!given || !g_variant_is_of_type(given, G_VARIANT_TYPE("(sas)")))
        return;
    const gchar* script = nullptr;
    GVariantIter* pages = nullptr;
    g_variant_get(given, "(&sas)", &script, &pages);
    door_script() = script;
    const gchar* page = nullptr;
    while (g_variant_iter_loop(pages, "&s", &page))
        if (page[0] != '\0')
            own_pages().emplace_back(page);
    g_variant_iter_free(pages);
    the_extension = extension;
    connect(extension, "page-created", &on_page_created, nullptr);
    connect(webkit_script_world_get_default(), "window-object-cleared", &on_window_object_cleared,
            nullptr);
}
