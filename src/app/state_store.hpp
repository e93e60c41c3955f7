#pragma once

// The interface's settings, kept in state.json under the user's config folder.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/json_writer.hpp"

namespace lyrnox::app {

// The persisted settings, in the order of the file and of every answer.
struct AppState {
    std::string current_dir;
    std::string selected_file;
    std::uint32_t zoom = 100;
    std::string reading_theme = "light";
    std::string reading_width = "standard";
    bool reading_wrap = false;
    std::string document_view = "rendered";
    bool sidebar_collapsed = false;
    std::uint32_t sidebar_width = 240;
    std::string text_encoding = "auto";
    std::uint32_t terminal_height = 260;
    std::string terminal_shell = "default";

    bool operator==(const AppState&) const = default;
};

// The argument "state" of save_state: the same twelve fields, all required, under camelCase
// keys.
struct SaveStateRequest {
    AppState state;
};

// The identifiers of the current and the older settings folder.
inline constexpr std::string_view kStateIdentifier = "com.lyrnox.desktop";
inline constexpr std::string_view kOldStateIdentifier = "com.lyrnox.app";

// The compact JSON text of the settings.
std::string write_app_state(const AppState& state);
void write_app_state(JsonWriter& writer, const AppState& state);

// The settings from a state file's text (strict JSON, an object or an array). Every error
// ends with " at line <L> column <C>".
std::expected<AppState, std::string> read_app_state(std::string_view text);

// The request from the parsed value of the argument; errors carry no position.
std::expected<SaveStateRequest, std::string> read_save_state_request(const nlohmann::json& value);

// "<config folder>/<identifier>/state.json" ("." when there is no config folder); the
// folder is created on the way, a failure left for the read or write that follows.
std::string state_file_path(std::string_view identifier);

// The saved settings: the current file, else the older one, else the defaults.
std::expected<AppState, std::string> load_state();

// Replaces the current file with the settings.
std::expected<void, std::string> save_state(const SaveStateRequest& request);

}  // namespace lyrnox::app
