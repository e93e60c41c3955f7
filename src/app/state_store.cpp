/*
 * Loads and saves the application's settings as JSON. All twelve settings are described once, in
 * kFields, which ties each setting's file key and request key to an AppState member through a
 * pointer to member and a Kind. write_app_state walks that table in order to write an object.
 * StateReader reads the file back with JsonTextReader, accepting an object keyed by file key or an
 * array in table order. read_save_state_request reads the same fields from an already parsed
 * nlohmann::json request keyed by request key. load_state tries the current identifier's path,
 * then the old one's, and gives a default AppState when neither exists.
 */
#include "app/state_store.hpp"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "app/dispatcher.hpp"
#include "app/json_reader.hpp"
#include "app/json_writer.hpp"
#include "base/error.hpp"
#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "platform/file_system.hpp"
#include "platform/known_folders.hpp"

namespace lyrnox::app {

namespace {

// Twelve short values take a few hundred bytes; a file past this is no settings file, and
// it is not read further (EFBIG).
constexpr std::uint64_t kStateFileLimit = 16u << 20;

enum class Kind { Text, Flag, U32 };

// Only the pointer that matches `kind` is set; the other two stay null, so any code using a Field
// must switch on `kind` first.
struct Field {
    std::string_view file_key;
    std::string_view request_key;
    Kind kind;
    std::string AppState::*text = nullptr;
    bool AppState::*flag = nullptr;
    std::uint32_t AppState::*number = nullptr;
};

constexpr Field text_field(std::string_view file_key, std::string_view request_key,
                           std::string AppState::*member) {
    return {file_key, request_key, Kind::Text, member, nullptr, nullptr};
}
constexpr Field flag_field(std::string_view file_key, std::string_view request_key,
                           bool AppState::*member) {
    return {file_key, request_key, Kind::Flag, nullptr, member, nullptr};
}
constexpr Field number_field(std::string_view file_key, std::string_view request_key,
                             std::uint32_t AppState::*member) {
    return {file_key, request_key, Kind::U32, nullptr, nullptr, member};
}

// The twelve fields in declaration order; the first three are required in the file.
const std::array<Field, 12> kFields = {
    text_field("current_dir", "currentDir", &AppState::current_dir),
    text_field("selected_file", "selectedFile", &AppState::selected_file),
    number_field("zoom", "zoom", &AppState::zoom),
    text_field("reading_theme", "readingTheme", &AppState::reading_theme),
    text_field("reading_width", "readingWidth", &AppState::reading_width),
    flag_field("reading_wrap", "readingWrap", &AppState::reading_wrap),
    text_field("document_view", "documentView", &AppState::document_view),
    flag_field("sidebar_collapsed", "sidebarCollapsed", &AppState::sidebar_collapsed),
    number_field("sidebar_width", "sidebarWidth", &AppState::sidebar_width),
    text_field("text_encoding", "textEncoding", &AppState::text_encoding),
    number_field("terminal_height", "terminalHeight", &AppState::terminal_height),
    text_field("terminal_shell", "terminalShell", &AppState::terminal_shell),
};
// The first three entries of kFields, current_dir, selected_file and zoom, are the fields the file
// must hold when written as an object. When written as an array, it must hold at least these
// three.
constexpr std::size_t kRequiredInFile = 3;

// The words used after "expected" in type errors, as in "invalid type: null, expected a boolean".
std::string_view expected_kind(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return "a string";
        case Kind::Flag:
            return "a boolean";
        case Kind::U32:
            return "u32";
    }
    return "";
}

std::string invalid_type(std::string_view found, Kind kind) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected_kind(kind));
}

// The strict reader of the state file.
class StateReader {
  public:
    explicit StateReader(std::string_view text) : in_(text) {}

    // After the state value only white space may follow. Anything else is reported at its own
    // column.
    std::expected<AppState, std::string> read() {
        auto result = TRY(read_state());
        in_.skip_white_space();
        if (!in_.at_end())
            return std::unexpected(in_.peek_error("trailing characters"));
        return result;
    }

  private:
    // The file must be an object or an array. Any other value is read only to name it, so "42"
    // gives "invalid type: integer `42`, expected struct AppState".
    std::expected<AppState, std::string> read_state() {
        in_.skip_white_space();
        if (in_.at_end())
            return std::unexpected(in_.peek_error("EOF while parsing a value"));
        if (in_.peek() == '{')
            return read_object();
        if (in_.peek() == '[')
            return read_array();
        auto found = TRY(in_.describe_value());
        return std::unexpected(in_.error("invalid type: " + found + ", expected struct AppState"));
    }

    // Fields absent from the file keep the values of a default-constructed AppState. `seen`
    // records the known fields read, both for refusing duplicates and for checking the required
    // ones.
    std::expected<AppState, std::string> read_object() {
        in_.advance();  // '{'
        AppState state;
        std::array<bool, kFields.size()> seen{};
        bool first = true;
        while (true) {
            in_.skip_white_space();
            if (in_.at_end())
                return std::unexpected(in_.peek_error("EOF while parsing an object"));
            if (in_.peek() == '}')
                break;
            // A comma is required between members and refused before the first one. A leading ','
            // therefore ends as "key must be a string".
            if (in_.peek() == ',' && !first) {
                in_.advance();
                in_.skip_white_space();
            } else if (!first) {
                return std::unexpected(in_.peek_error("expected `,` or `}`"));
            }
            first = false;
            if (in_.at_end())
                return std::unexpected(in_.peek_error("EOF while parsing a value"));
            if (in_.peek() == '}')
                return std::unexpected(in_.peek_error("trailing comma"));
            if (in_.peek() != '"')
                return std::unexpected(in_.peek_error("key must be a string"));
            auto key = TRY(in_.read_string());
            const Field* field = nullptr;
            std::size_t index = 0;
            for (; index < kFields.size(); ++index) {
                if (kFields[index].file_key == key) {
                    field = &kFields[index];
                    break;
                }
            }
            // A known key given twice is refused, with the position after any white space that
            // follows the second key.
            if (field != nullptr && seen[index]) {
                in_.skip_white_space();
                return std::unexpected(in_.error("duplicate field `" + key + "`"));
            }
            in_.skip_white_space();
            if (in_.at_end())
                return std::unexpected(in_.peek_error("EOF while parsing an object"));
            if (in_.peek() != ':')
                return std::unexpected(in_.peek_error("expected `:`"));
            in_.advance();
            if (field != nullptr) {
                TRY(read_field(*field, state));
                seen[index] = true;
            } else {
                // Unknown keys have their value skipped whole, nested values included, and may
                // appear any number of times.
                TRY(in_.skip_value());
            }
        }
        in_.advance();  // '}'
        // Checked only after the closing brace, so the error names the column of the '}'.
        for (std::size_t index = 0; index < kRequiredInFile; ++index) {
            if (!seen[index]) {
                return std::unexpected(
                    in_.error("missing field `" + std::string(kFields[index].file_key) + "`"));
            }
        }
        return state;
    }

    // Values are taken in kFields order, up to twelve. A shorter array leaves the remaining fields
    // at their defaults, as long as it reaches kRequiredInFile.
    std::expected<AppState, std::string> read_array() {
        in_.advance();  // '['
        AppState state;
        std::size_t count = 0;
        for (; count < kFields.size(); ++count) {
            in_.skip_white_space();
            if (in_.at_end())
                return std::unexpected(in_.peek_error("EOF while parsing a list"));
            if (in_.peek() == ']')
                break;
            if (count > 0) {
                if (in_.peek() != ',')
                    return std::unexpected(in_.peek_error("expected `,` or `]`"));
                in_.advance();
                in_.skip_white_space();
                if (in_.at_end())
                    return std::unexpected(in_.peek_error("EOF while parsing a value"));
                if (in_.peek() == ']')
                    return std::unexpected(in_.peek_error("trailing comma"));
            }
            TRY(read_field(kFields[count], state));
        }
        // For ["a","b"], the count of 2 gives "invalid length 2, expected struct AppState with 12
        // elements". The closing ']' is consumed first so that the error names its column.
        if (count < kRequiredInFile) {
            in_.skip_white_space();
            if (!in_.at_end() && in_.peek() == ']')
                in_.advance();
            return std::unexpected(in_.error("invalid length " + std::to_string(count) +
                                             ", expected struct AppState with 12 elements"));
        }
        in_.skip_white_space();
        if (in_.at_end())
            return std::unexpected(in_.peek_error("EOF while parsing a list"));
        if (in_.peek() == ']') {
            in_.advance();
            return state;
        }
        // A thirteenth element is reported as trailing characters at its first byte. A comma
        // followed directly by ']' is reported as a trailing comma instead.
        if (in_.peek() == ',') {
            in_.advance();
            in_.skip_white_space();
            if (!in_.at_end() && in_.peek() == ']')
                return std::unexpected(in_.peek_error("trailing comma"));
        }
        return std::unexpected(in_.peek_error("trailing characters"));
    }

    // Each kind accepts only a value that starts with its own first character. Anything else falls
    // through to a type error that names the value found.
    std::expected<void, std::string> read_field(const Field& field, AppState& state) {
        in_.skip_white_space();
        if (in_.at_end())
            return std::unexpected(in_.peek_error("EOF while parsing a value"));
        const char c = in_.peek();
        switch (field.kind) {
            case Kind::Text:
                if (c == '"') {
                    auto text = TRY(in_.read_string());
                    state.*field.text = std::move(text);
                    return {};
                }
                break;
            case Kind::Flag:
                if (c == 't' || c == 'f') {
                    TRY(in_.read_literal());
                    state.*field.flag = c == 't';
                    return {};
                }
                break;
            case Kind::U32:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    auto number = TRY(in_.read_number());
                    if (!number.integer)
                        return std::unexpected(
                            in_.error(invalid_type(number.describe(), Kind::U32)));
                    std::uint32_t value = 0;
                    // "-0" is accepted as 0, while "-5" gives "invalid value: integer `-5`,
                    // expected u32". Digits beyond 4294967295 make from_chars report an error and
                    // are refused the same way.
                    const bool zero = number.digits.find_first_not_of('0') == std::string::npos;
                    auto [end, ec] = std::from_chars(
                        number.digits.data(), number.digits.data() + number.digits.size(), value);
                    if ((number.negative && !zero) || ec != std::errc()) {
                        return std::unexpected(
                            in_.error("invalid value: " + number.describe() + ", expected u32"));
                    }
                    state.*field.number = value;
                    return {};
                }
                break;
        }
        // describe_value reads the offending value before the error is built, so for reading_wrap
        // set to 1 the message is "invalid type: integer `1`, expected a boolean", placed after
        // the 1.
        return std::unexpected(in_.error(invalid_type(TRY(in_.describe_value()), field.kind)));
    }

    JsonTextReader in_;
};

// Uses the types that nlohmann::json has already parsed. u32 values go through unsigned_value with
// the u32 maximum and the name used in its error texts.
std::expected<void, std::string> read_request_field(const Field& field, const nlohmann::json& value,
                                                    AppState& state) {
    switch (field.kind) {
        case Kind::Text:
            if (!value.is_string())
                return std::unexpected(invalid_type(describe_json_value(value), field.kind));
            state.*field.text = value.get<std::string>();
            return {};
        case Kind::Flag:
            if (!value.is_boolean())
                return std::unexpected(invalid_type(describe_json_value(value), field.kind));
            state.*field.flag = value.get<bool>();
            return {};
        case Kind::U32: {
            state.*field.number = static_cast<std::uint32_t>(
                TRY(unsigned_value(value, std::numeric_limits<std::uint32_t>::max(), "u32")));
            return {};
        }
    }
    return {};
}

}  // namespace

std::string write_app_state(const AppState& state) {
    std::string out;
    out.reserve(128);
    JsonWriter writer(out);
    write_app_state(writer, state);
    return out;
}

// Writes every field in kFields order, under its file key. This is the same order read_array
// expects.
void write_app_state(JsonWriter& writer, const AppState& state) {
    writer.begin_object();
    for (const Field& field : kFields) {
        switch (field.kind) {
            case Kind::Text:
                writer.member(field.file_key, std::string_view(state.*field.text));
                break;
            case Kind::Flag:
                writer.member(field.file_key, state.*field.flag);
                break;
            case Kind::U32:
                writer.member(field.file_key, state.*field.number);
                break;
        }
    }
    writer.end_object();
}

std::expected<AppState, std::string> read_app_state(std::string_view text) {
    return StateReader(text).read();
}

// Unlike the file, a request must supply all twelve fields, whether as an array or as an object.
// Unknown object keys are ignored.
std::expected<SaveStateRequest, std::string> read_save_state_request(const nlohmann::json& value) {
    SaveStateRequest request;
    if (value.is_array()) {
        const std::size_t count = value.size();
        // Elements are read before the length is checked, so a type error in an early element is
        // reported even when the array is also too short.
        for (std::size_t index = 0; index < count && index < kFields.size(); ++index) {
            TRY(read_request_field(kFields[index], value[index], request.state));
        }
        if (count < kFields.size()) {
            return std::unexpected("invalid length " + std::to_string(count) +
                                   ", expected struct SaveStateRequest with 12 elements");
        }
        if (count > kFields.size()) {
            return std::unexpected("invalid length " + std::to_string(count) +
                                   ", expected fewer elements in array");
        }
        return request;
    }
    if (!value.is_object()) {
        return std::unexpected("invalid type: " + describe_json_value(value) +
                               ", expected struct SaveStateRequest");
    }
    // The parsed object holds its members in the byte order of their keys.
    std::array<bool, kFields.size()> seen{};
    // Each key is compared with every request key. The first type error reported is therefore for
    // the matching key that comes first in the object's key order.
    for (const auto& [key, member] : value.items()) {
        for (std::size_t index = 0; index < kFields.size(); ++index) {
            if (kFields[index].request_key != key)
                continue;
            TRY(read_request_field(kFields[index], member, request.state));
            seen[index] = true;
        }
    }
    for (std::size_t index = 0; index < kFields.size(); ++index) {
        if (!seen[index]) {
            return std::unexpected("missing field `" + std::string(kFields[index].request_key) +
                                   "`");
        }
    }
    return request;
}

// Builds "<config folder>/<identifier>/state.json", using "." when no config folder is known. A
// trailing slash is added only when the folder lacks one.
std::string state_file_path(std::string_view identifier) {
    std::string folder = platform::config_home_folder().value_or(".");
    if (!folder.ends_with('/'))
        folder.push_back('/');
    folder.append(identifier);
    // A folder that cannot be made shows up as the error of the read or write that follows.
    (void)platform::create_directories(folder);
    return folder + "/state.json";
}

// The old identifier's file is read only when stat fails on the current path. When stat fails on
// both paths, a default AppState is returned rather than an error.
std::expected<AppState, std::string> load_state() {
    struct stat info {};
    std::string path = state_file_path(kStateIdentifier);
    if (stat(path.c_str(), &info) != 0) {
        path = state_file_path(kOldStateIdentifier);
        if (stat(path.c_str(), &info) != 0)
            return AppState{};
    }
    auto text = base::read_whole_file(path, {.limit = kStateFileLimit});
    if (!text)
        return std::unexpected(text.error().message());
    // Checked here because JsonTextReader copies the bytes of strings unchanged and expects its
    // text to be well-formed UTF-8.
    if (!base::is_well_formed_utf8(*text))
        return std::unexpected("stream did not contain valid UTF-8");
    return read_app_state(*text);
}

// The whole text is built first and handed to platform::replace_file in one call. Its failure is
// returned as the error's message.
std::expected<void, std::string> save_state(const SaveStateRequest& request) {
    if (auto saved = platform::replace_file(state_file_path(kStateIdentifier),
                                            write_app_state(request.state));
        !saved)
        return std::unexpected(saved.error().message());
    return {};
}

}  // namespace lyrnox::app
