/*
 * Answers the page's dialog commands with GTK dialogs: a native file chooser for open and save,
 * and a message dialog for message, ask and confirm. Each runner reads its settings from the
 * call's arguments or their "options" object and shows a modal dialog over the calling window. It
 * then moves the call's reply into a heap record tied to the dialog's "response" signal. The
 * response handler takes ownership of that record, destroys the dialog and then answers. Chooser
 * answers are null, one path or an array of paths; message answers are null, true or false.
 */
#include "desktop/dialog_plugin.hpp"

#include <memory>
#include <string>
#include <vector>

#include "app/json_writer.hpp"
#include "desktop/framework.hpp"
#include "desktop/glib_holders.hpp"

namespace lyrnox::desktop {

namespace {

// Settings come from args["options"] when that is an object, else from args itself when it is an
// object; any other args give a shared empty object. For example {"title":"x"} gives itself, and
// {"options":{"title":"y"}} gives the inner object.
const nlohmann::json& options_of(const nlohmann::json& args) {
    static const nlohmann::json empty = nlohmann::json::object();
    if (args.is_object())
        if (auto found = args.find("options"); found != args.end() && found->is_object())
            return *found;
    return args.is_object() ? args : empty;
}

// A missing or non-string value gives an empty string, which callers treat as unset.
std::string text_option(const nlohmann::json& options, const char* key) {
    auto found = options.find(key);
    return found != options.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON true counts; a missing key, false, or the string "true" all give false.
bool flag_option(const nlohmann::json& options, const char* key) {
    auto found = options.find(key);
    return found != options.end() && found->is_boolean() && found->get<bool>();
}

// Each object in "filters" becomes one GTK filter; items that are not objects, and extensions that
// are not strings, are skipped.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
    auto filters = options.find("filters");
    if (filters == options.end() || !filters->is_array())
        return;
    for (const nlohmann::json& item : *filters) {
        if (!item.is_object())
            continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        std::string name = text_option(item, "name");
        std::string patterns;
        if (auto extensions = item.find("extensions");
            extensions != item.end() && extensions->is_array()) {
            for (const nlohmann::json& extension : *extensions) {
                if (!extension.is_string())
                    continue;
                // The extension "png" becomes "*.png"; the extension "*" becomes "*" on its own,
                // so that filter matches every name.
                std::string pattern = "*." + extension.get<std::string>();
                if (extension.get<std::string>() == "*")
                    pattern = "*";
                gtk_file_filter_add_pattern(filter, pattern.c_str());
                // The patterns joined with ", " label a filter with no name: extensions
                // ["jpg","png"] give "*.jpg, *.png".
                patterns += (patterns.empty() ? "" : ", ") + pattern;
            }
        }
        gtk_file_filter_set_name(filter, name.empty() ? patterns.c_str() : name.c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// No path (cancel, or nothing chosen) answers null. A multiple chooser answers an array, even of
// one path. Otherwise the answer is the first path as a string.
std::string path_list_json(const std::vector<std::string>& paths, bool multiple) {
    std::string out;
    app::JsonWriter writer(out);
    if (paths.empty()) {
        writer.null();
    } else if (multiple) {
        writer.begin_array();
        for (const std::string& path : paths)
            writer.string(path);
        writer.end_array();
    } else {
        writer.string(paths.front());
    }
    return out;
}

// Bytes that are not valid UTF-8 are replaced, so the path can travel as a JSON string.
std::string utf8_path(const char* path) {
    return take_gstring(g_utf8_make_valid(path, -1));
}

// A file chooser on screen and the call waiting for it.
struct ChooserCall {
    Reply reply;
    bool multiple = false;
    // Holds the dialog while it is on screen; it is released when the record is deleted in the
    // response handler.
    GObjectPtr<GtkFileChooserNative> dialog;
};

// The unique_ptr adopts the record made in run_chooser, so it is freed on every response. Paths
// are read only on accept; any other response answers null.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<ChooserCall> call(as<ChooserCall>(data));
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(as<GtkFileChooser>(dialog));
        for (GSList* item = files; item; item = item->next) {
            // Each name in the list belongs to the caller and is freed here after conversion;
            // g_slist_free frees only the list nodes.
            const GCharPtr name(as<gchar>(item->data));
            paths.push_back(utf8_path(name.get()));
        }
        g_slist_free(files);
    }
    // The reply and flag are taken out first because the record is deleted and the dialog
    // destroyed before the answer is sent.
    Reply reply = std::move(call->reply);
    const bool multiple = call->multiple;
    gtk_native_dialog_destroy(dialog);
    call.reset();
    reply(json_answer(path_list_json(paths, multiple)));
}

// `save` picks the save dialog, which ignores "directory" and "multiple"; otherwise the dialog
// opens files or folders.
void run_chooser(PluginCall& call, bool save) {
    const nlohmann::json& options = options_of(call.args);
    const bool directory = !save && flag_option(options, "directory");
    const bool multiple = !save && flag_option(options, "multiple");
    const std::string title = text_option(options, "title");
    const std::string default_path = text_option(options, "defaultPath");
    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    // An empty title passes null rather than an empty string.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), call.window.gtk_window(), action,
        save        ? "_Save"
        : directory ? "_Select"
                    : "_Open",
        "_Cancel");
    auto* chooser = as<GtkFileChooser>(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // An existing folder opens there. Any other path is split, e.g. "/home/a/notes.txt" into
    // "/home/a" and "notes.txt". The folder is used only if the path is absolute and the folder
    // exists. Save puts the name in the name field; open selects the path only if it exists.
    if (!default_path.empty()) {
        if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
        } else {
            GCharPtr folder(g_path_get_dirname(default_path.c_str()));
            GCharPtr name(g_path_get_basename(default_path.c_str()));
            if (g_path_is_absolute(default_path.c_str()) &&
                g_file_test(folder.get(), G_FILE_TEST_IS_DIR))
                gtk_file_chooser_set_current_folder(chooser, folder.get());
            if (save)
                gtk_file_chooser_set_current_name(chooser, name.get());
            else if (g_file_test(default_path.c_str(), G_FILE_TEST_EXISTS))
                gtk_file_chooser_set_filename(chooser, default_path.c_str());
        }
    }
    add_filters(chooser, options);
    gtk_native_dialog_set_modal(as<GtkNativeDialog>(dialog), TRUE);
    // The record takes the reply and the dialog reference; on_chooser_response deletes it.
    connect(
        dialog, "response", &on_chooser_response,
        new ChooserCall{std::move(call.reply), multiple, GObjectPtr<GtkFileChooserNative>(dialog)});
    // Showing does not wait for the user, so run_chooser returns with the reply still pending.
    gtk_native_dialog_show(as<GtkNativeDialog>(dialog));
}

enum class MessageKind { Message, Ask, Confirm };

struct MessageCall {
    Reply reply;
    MessageKind kind;
};

// Message answers null whatever is pressed. Ask and Confirm answer true only for Yes or OK, so No,
// Cancel or closing the dialog give false.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<MessageCall> call(as<MessageCall>(data));
    Reply reply = std::move(call->reply);
    const MessageKind kind = call->kind;
    call.reset();
    gtk_widget_destroy(as<GtkWidget>(dialog));
    if (kind == MessageKind::Message)
        reply(json_answer("null"));
    else
        reply(json_answer(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK ? "true"
                                                                                      : "false"));
}

void run_message(PluginCall& call, MessageKind kind) {
    const nlohmann::json& options = options_of(call.args);
    // The message is read from the top-level args whenever they are an object, while the title and
    // level come from the options. For example {"message":"Hi","options":{"title":"T"}} gives
    // message "Hi" and title "T".
    std::string message = text_option(call.args.is_object() ? call.args : options, "message");
    std::string title = text_option(options, "title");
    if (title.empty())
        title = call.window.context().package.product_name;
    const std::string level = text_option(options, "kind");
    // A "kind" of "error" or "warning" sets the icon for every command; otherwise message shows
    // info and ask or confirm show a question.
    const GtkMessageType type = level == "error"               ? GTK_MESSAGE_ERROR
                                : level == "warning"           ? GTK_MESSAGE_WARNING
                                : kind == MessageKind::Message ? GTK_MESSAGE_INFO
                                                               : GTK_MESSAGE_QUESTION;
    const GtkButtonsType buttons = kind == MessageKind::Ask       ? GTK_BUTTONS_YES_NO
                                   : kind == MessageKind::Confirm ? GTK_BUTTONS_OK_CANCEL
                                                                  : GTK_BUTTONS_OK;
    // Passing the message through "%s" keeps percent signs in it from being read as format
    // directives.
    GtkWidget* dialog = gtk_message_dialog_new(
        call.window.gtk_window(),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        buttons, "%s", message.c_str());
    gtk_window_set_title(as<GtkWindow>(dialog), title.c_str());
    connect(dialog, "response", &on_message_response, new MessageCall{std::move(call.reply), kind});
    gtk_widget_show(dialog);
}

}  // namespace

// The five commands share two runners, which differ only by the save flag or the message kind.
void install_dialog_plugin(PluginTable& table) {
    table.add("dialog", "open", [](PluginCall& call) { run_chooser(call, false); });
    table.add("dialog", "save", [](PluginCall& call) { run_chooser(call, true); });
    table.add("dialog", "message",
              [](PluginCall& call) { run_message(call, MessageKind::Message); });
    table.add("dialog", "ask", [](PluginCall& call) { run_message(call, MessageKind::Ask); });
    table.add("dialog", "confirm",
              [](PluginCall& call) { run_message(call, MessageKind::Confirm); });
}

}  // namespace lyrnox::desktop
