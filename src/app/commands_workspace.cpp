/*
 * Registers the file and directory commands, each a thin lambda over a documents or terminal
 * function. Path arguments holding a NUL are refused before the body runs, each with its own
 * failure message, while is_directory answers false instead. A directory entry is written as an
 * object of name, path, is_dir and readable.
 */
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands.hpp"
#include "documents/binary_files.hpp"
#include "documents/export.hpp"
#include "documents/resources.hpp"
#include "documents/workspace.hpp"
#include "terminal/context_file.hpp"

namespace lyrnox::app {

template <>
struct JsonAnswer<documents::DirectoryEntry> {
    static void write(JsonWriter& out, const documents::DirectoryEntry& entry) {
        out.begin_object();
        out.member("name", std::string_view(entry.name));
        out.member("path", std::string_view(entry.path));
        out.member("is_dir", entry.is_dir);
        out.member("readable", entry.readable);
        out.end_object();
    }
};

void register_workspace_commands(Dispatcher& dispatcher) {
    using namespace documents;
    // Two names of one command.
    for (const char* name : {"list_md_files", "list_readable_files"}) {
        dispatcher.add(
            name, [](std::string dir) { return list_readable_files(dir); }, arg::Path{"dir", ""});
    }
    dispatcher.add(
        "list_directory_entries", [](std::string dir) { return list_directory_entries(dir); },
        arg::Path{"dir", ""});
    dispatcher.add(
        "is_directory", [](std::string path) { return is_directory(path); },
        arg::Path{"path", {}, /*answers_false=*/true});
    dispatcher.add(
        "get_parent_dir", [](std::string path) { return get_parent_dir(path); }, arg::Text{"path"});
    dispatcher.add(
        "get_file_name", [](std::string path) { return get_file_name(path); }, arg::Text{"path"});
    dispatcher.add(
        "get_file_size", [](std::string path) { return get_file_size(path); },
        arg::Path{"path", "Failed to read metadata {}"});
    dispatcher.add(
        "reveal_in_file_manager", [](std::string path) { return reveal_in_file_manager(path); },
        arg::Path{"path", "Failed to open File Explorer"});
    dispatcher.add(
        "open_with_system", [](std::string path) { return open_with_system(path); },
        arg::Path{"path", "Failed to open file with system"});
    dispatcher.add(
        "read_binary_file", [](std::string path) { return read_binary_file(path); },
        arg::Path{"path", "Failed to read {}"});
    dispatcher.add(
        "resolve_local_resource_path",
        [](std::string base_path, std::string resource_path) {
            return resolve_local_resource_path(base_path, resource_path);
        },
        arg::Path{"basePath", "Failed to resolve {}"},
        arg::Path{"resourcePath", "Failed to resolve {}"});
    dispatcher.add(
        "write_export_file",
        [](std::string path, std::string content) { return write_export_file(path, content); },
        arg::Path{"path", "Failed to write {}"}, arg::Text{"content"});
    dispatcher.add(
        "write_codex_context",
        [](std::string workspace, std::string content) {
            return terminal::write_codex_context(workspace, content);
        },
        arg::Path{"workspace", "Failed to create context directory"}, arg::Text{"content"});
}

}  // namespace lyrnox::app
