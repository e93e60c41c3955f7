#include "app/state_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <system_error>

#include "app/dispatcher.hpp"
#include "app/json_writer.hpp"
#include "base/error.hpp"
#include "base/utf8.hpp"
#include "documents/text_unicode.hpp"
#include "platform/file_system.hpp"
#include "platform/known_folders.hpp"

namespace lyrnox::app {

namespace {

enum class Kind { Text, Flag, U32 };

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
constexpr std::size_t kRequiredInFile = 3;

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

constexpr int kDepthLimit = 128;

// A number as written in the file.
struct Number {
    bool integer = true;
    bool negative = false;
    std::string digits;  // integers: the digits without sign
    double value = 0;    // fractions and exponents

    std::string describe() const {
        if (!integer)
            return "floating point `" + shortest_float_text(value) + "`";
        const bool zero = digits.find_first_not_of('0') == std::string::npos;
        return "integer `" + std::string(negative && !zero ? "-" : "") + digits + "`";
    }
};

// The strict reader of the state file. Errors carry the position where they were found:
// "peek" errors the column of the offending character, others the column of the last
// character read.
class StateReader {
  public:
    explicit StateReader(std::string_view text) : text_(text) {}

    std::expected<AppState, std::string> read() {
        auto result = read_state();
        if (!result)
            return std::unexpected(std::move(result.error()));
        skip_white_space();
        if (!at_end())
            return std::unexpected(peek_error("trailing characters"));
        return result;
    }

  private:
    using Result = std::expected<void, std::string>;

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    void skip_white_space() {
        while (!at_end()) {
            const char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++pos_;
        }
    }

    std::string position_text(std::size_t index) const {
        std::size_t line = 1, column = 0;
        for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        return " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

    // An error at the character about to be read.
    std::string peek_error(std::string_view message) const {
        return std::string(message) + position_text(std::min(pos_ + 1, text_.size()));
    }
    // An error after the characters read so far.
    std::string error(std::string_view message) const {
        return std::string(message) + position_text(pos_);
    }

    std::expected<AppState, std::string> read_state() {
        skip_white_space();
        if (at_end())
            return std::unexpected(peek_error("EOF while parsing a value"));
        if (peek() == '{')
            return read_object();
        if (peek() == '[')
            return read_array();
        auto found = describe_value();
        if (!found)
            return std::unexpected(std::move(found.error()));
        return std::unexpected(error("invalid type: " + *found + ", expected struct AppState"));
    }

    std::expected<AppState, std::string> read_object() {
        ++pos_;  // '{'
        AppState state;
        std::array<bool, kFields.size()> seen{};
        bool first = true;
        while (true) {
            skip_white_space();
            if (at_end())
                return std::unexpected(peek_error("EOF while parsing an object"));
            if (peek() == '}')
                break;
            if (peek() == ',' && !first) {
                ++pos_;
                skip_white_space();
            } else if (!first) {
                return std::unexpected(peek_error("expected `,` or `}`"));
            }
            first = false;
            if (at_end())
                return std::unexpected(peek_error("EOF while parsing a value"));
            if (peek() == '}')
                return std::unexpected(peek_error("trailing comma"));
            if (peek() != '"')
                return std::unexpected(peek_error("key must be a string"));
            auto key = read_string();
            if (!key)
                return std::unexpected(std::move(key.error()));
            const Field* field = nullptr;
            std::size_t index = 0;
            for (; index < kFields.size(); ++index) {
                if (kFields[index].file_key == *key) {
                    field = &kFields[index];
                    break;
                }
            }
            if (field != nullptr && seen[index]) {
                skip_white_space();
                return std::unexpected(error("duplicate field `" + *key + "`"));
            }
            skip_white_space();
            if (at_end())
                return std::unexpected(peek_error("EOF while parsing an object"));
            if (peek() != ':')
                return std::unexpected(peek_error("expected `:`"));
            ++pos_;
            Result value = field != nullptr ? read_field(*field, state) : skip_value(0);
            if (!value)
                return std::unexpected(std::move(value.error()));
            if (field != nullptr)
                seen[index] = true;
        }
        ++pos_;  // '}'
        for (std::size_t index = 0; index < kRequiredInFile; ++index) {
            if (!seen[index]) {
                return std::unexpected(
                    error("missing field `" + std::string(kFields[index].file_key) + "`"));
            }
        }
        return state;
    }

    std::expected<AppState, std::string> read_array() {
        ++pos_;  // '['
        AppState state;
        std::size_t count = 0;
        for (; count < kFields.size(); ++count) {
            skip_white_space();
            if (at_end())
                return std::unexpected(peek_error("EOF while parsing a list"));
            if (peek() == ']')
                break;
            if (count > 0) {
                if (peek() != ',')
                    return std::unexpected(peek_error("expected `,` or `]`"));
                ++pos_;
                skip_white_space();
                if (at_end())
                    return std::unexpected(peek_error("EOF while parsing a value"));
                if (peek() == ']')
                    return std::unexpected(peek_error("trailing comma"));
            }
            if (auto value = read_field(kFields[count], state); !value)
                return std::unexpected(std::move(value.error()));
        }
        if (count < kRequiredInFile) {
            skip_white_space();
            if (!at_end() && peek() == ']')
                ++pos_;
            return std::unexpected(error("invalid length " + std::to_string(count) +
                                         ", expected struct AppState with 12 elements"));
        }
        skip_white_space();
        if (at_end())
            return std::unexpected(peek_error("EOF while parsing a list"));
        if (peek() == ']') {
            ++pos_;
            return state;
        }
        if (peek() == ',') {
            ++pos_;
            skip_white_space();
            if (!at_end() && peek() == ']')
                return std::unexpected(peek_error("trailing comma"));
        }
        return std::unexpected(peek_error("trailing characters"));
    }

    Result read_field(const Field& field, AppState& state) {
        skip_white_space();
        if (at_end())
            return std::unexpected(peek_error("EOF while parsing a value"));
        const char c = peek();
        switch (field.kind) {
            case Kind::Text:
                if (c == '"') {
                    auto text = read_string();
                    if (!text)
                        return std::unexpected(std::move(text.error()));
                    state.*field.text = std::move(*text);
                    return {};
                }
                break;
            case Kind::Flag:
                if (c == 't' || c == 'f') {
                    auto literal = read_literal();
                    if (!literal)
                        return std::unexpected(std::move(literal.error()));
                    state.*field.flag = c == 't';
                    return {};
                }
                break;
            case Kind::U32:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    auto number = read_number();
                    if (!number)
                        return std::unexpected(std::move(number.error()));
                    if (!number->integer)
                        return std::unexpected(error(invalid_type(number->describe(), Kind::U32)));
                    std::uint32_t value = 0;
                    const bool zero = number->digits.find_first_not_of('0') == std::string::npos;
                    auto [end, ec] =
                        std::from_chars(number->digits.data(),
                                        number->digits.data() + number->digits.size(), value);
                    if ((number->negative && !zero) || ec != std::errc()) {
                        return std::unexpected(
                            error("invalid value: " + number->describe() + ", expected u32"));
                    }
                    state.*field.number = value;
                    return {};
                }
                break;
        }
        auto found = describe_value();
        if (!found)
            return std::unexpected(std::move(found.error()));
        return std::unexpected(error(invalid_type(*found, field.kind)));
    }

    // Describes the value about to be read for a type error; arrays and objects are not
    // read.
    std::expected<std::string, std::string> describe_value() {
        if (at_end())
            return std::unexpected(peek_error("EOF while parsing a value"));
        const char c = peek();
        if (c == 'n' || c == 't' || c == 'f') {
            auto literal = read_literal();
            if (!literal)
                return std::unexpected(std::move(literal.error()));
            if (c == 'n')
                return std::string("null");
            return std::string(c == 't' ? "boolean `true`" : "boolean `false`");
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            auto number = read_number();
            if (!number)
                return std::unexpected(std::move(number.error()));
            return number->describe();
        }
        if (c == '"') {
            auto text = read_string();
            if (!text)
                return std::unexpected(std::move(text.error()));
            return describe_string(*text);
        }
        if (c == '[')
            return std::string("sequence");
        if (c == '{')
            return std::string("map");
        return std::unexpected(peek_error("expected value"));
    }

    // Reads and discards one value of any kind.
    Result skip_value(int depth) {
        skip_white_space();
        if (at_end())
            return std::unexpected(peek_error("EOF while parsing a value"));
        const char c = peek();
        if (c == '[' || c == '{') {
            if (depth + 1 > kDepthLimit)
                return std::unexpected(error("recursion limit exceeded"));
            const bool object = c == '{';
            const char close = object ? '}' : ']';
            ++pos_;
            bool first = true;
            while (true) {
                skip_white_space();
                if (at_end()) {
                    return std::unexpected(peek_error(object ? "EOF while parsing an object"
                                                             : "EOF while parsing a list"));
                }
                if (peek() == close) {
                    ++pos_;
                    return {};
                }
                if (!first) {
                    if (peek() != ',') {
                        return std::unexpected(
                            peek_error(object ? "expected `,` or `}`" : "expected `,` or `]`"));
                    }
                    ++pos_;
                    skip_white_space();
                    if (at_end())
                        return std::unexpected(peek_error("EOF while parsing a value"));
                    if (peek() == close)
                        return std::unexpected(peek_error("trailing comma"));
                }
                first = false;
                if (object) {
                    if (peek() != '"')
                        return std::unexpected(peek_error("key must be a string"));
                    if (auto key = read_string(); !key)
                        return std::unexpected(std::move(key.error()));
                    skip_white_space();
                    if (at_end())
                        return std::unexpected(peek_error("EOF while parsing an object"));
                    if (peek() != ':')
                        return std::unexpected(peek_error("expected `:`"));
                    ++pos_;
                }
                if (auto value = skip_value(depth + 1); !value)
                    return value;
            }
        }
        auto found = describe_value();
        if (!found)
            return std::unexpected(std::move(found.error()));
        return {};
    }

    // "null", "true" or "false", the first letter at the current position.
    std::expected<void, std::string> read_literal() {
        const std::string_view word = peek() == 'n' ? "null" : peek() == 't' ? "true" : "false";
        ++pos_;
        for (std::size_t i = 1; i < word.size(); ++i) {
            if (at_end())
                return std::unexpected(peek_error("EOF while parsing a value"));
            const char c = text_[pos_++];
            if (c != word[i])
                return std::unexpected(error("expected ident"));
        }
        return {};
    }

    bool digit_next() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

    std::expected<Number, std::string> read_number() {
        Number number;
        const std::size_t start = pos_;
        if (peek() == '-') {
            number.negative = true;
            ++pos_;
        }
        if (at_end())
            return std::unexpected(peek_error("EOF while parsing a value"));
        if (!digit_next())
            return std::unexpected(peek_error("invalid number"));
        const std::size_t digits_start = pos_;
        if (peek() == '0') {
            ++pos_;
            if (digit_next())
                return std::unexpected(peek_error("invalid number"));
        } else {
            while (digit_next())
                ++pos_;
        }
        number.digits = std::string(text_.substr(digits_start, pos_ - digits_start));
        if (!at_end() && peek() == '.') {
            number.integer = false;
            ++pos_;
            if (!digit_next()) {
                return std::unexpected(at_end() ? peek_error("EOF while parsing a value")
                                                : peek_error("invalid number"));
            }
            while (digit_next())
                ++pos_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            number.integer = false;
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-'))
                ++pos_;
            if (!digit_next()) {
                return std::unexpected(at_end() ? peek_error("EOF while parsing a value")
                                                : peek_error("invalid number"));
            }
            while (digit_next())
                ++pos_;
        }
        if (!number.integer) {
            const std::string_view literal = text_.substr(start, pos_ - start);
            auto [end, ec] =
                std::from_chars(literal.data(), literal.data() + literal.size(), number.value);
            if (ec == std::errc::result_out_of_range) {
                // Too small to hold is zero; too large is refused.
                const auto e = literal.find_first_of("eE");
                if (e == std::string_view::npos || literal.substr(e + 1).front() != '-')
                    return std::unexpected(error("number out of range"));
                number.value = number.negative ? -0.0 : 0.0;
            }
        }
        return number;
    }

    std::expected<std::uint16_t, std::string> read_hex4() {
        std::uint16_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end())
                return std::unexpected(error("EOF while parsing a string"));
            const char c = text_[pos_++];
            int digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::unexpected(error("invalid escape"));
            value = static_cast<std::uint16_t>(value * 16 + digit);
        }
        return value;
    }

    // A string, the opening quote at the current position. The text is well-formed UTF-8.
    std::expected<std::string, std::string> read_string() {
        ++pos_;  // '"'
        std::string out;
        while (true) {
            if (at_end())
                return std::unexpected(error("EOF while parsing a string"));
            const char c = text_[pos_++];
            if (c == '"')
                return out;
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::unexpected(
                    error("control character (\\u0000-\\u001F) found while parsing a string"));
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at_end())
                return std::unexpected(error("EOF while parsing a string"));
            const char escape = text_[pos_++];
            switch (escape) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    auto unit = read_hex4();
                    if (!unit)
                        return std::unexpected(std::move(unit.error()));
                    char32_t code = *unit;
                    if (code >= 0xDC00 && code <= 0xDFFF)
                        return std::unexpected(error("lone leading surrogate in hex escape"));
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (at_end())
                            return std::unexpected(error("EOF while parsing a string"));
                        if (text_[pos_] != '\\' || pos_ + 1 >= text_.size() ||
                            text_[pos_ + 1] != 'u') {
                            if (text_[pos_] == '\\')
                                ++pos_;
                            ++pos_;
                            return std::unexpected(error("unexpected end of hex escape"));
                        }
                        pos_ += 2;
                        auto low = read_hex4();
                        if (!low)
                            return std::unexpected(std::move(low.error()));
                        if (*low < 0xDC00 || *low > 0xDFFF)
                            return std::unexpected(error("lone leading surrogate in hex escape"));
                        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    documents::append_utf8(out, code);
                    break;
                }
                default:
                    return std::unexpected(error("invalid escape"));
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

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
            auto number = unsigned_value(value, std::numeric_limits<std::uint32_t>::max(), "u32");
            if (!number)
                return std::unexpected(std::move(number.error()));
            state.*field.number = static_cast<std::uint32_t>(*number);
            return {};
        }
    }
    return {};
}

std::atomic<std::uint64_t> save_counter{0};

}  // namespace

std::string write_app_state(const AppState& state) {
    std::string out;
    out.reserve(128);
    JsonWriter writer(out);
    write_app_state(writer, state);
    return out;
}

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

std::expected<SaveStateRequest, std::string> read_save_state_request(const nlohmann::json& value) {
    SaveStateRequest request;
    if (value.is_array()) {
        const std::size_t count = value.size();
        for (std::size_t index = 0; index < count && index < kFields.size(); ++index) {
            if (auto field = read_request_field(kFields[index], value[index], request.state);
                !field) {
                return std::unexpected(std::move(field.error()));
            }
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
    for (const auto& [key, member] : value.items()) {
        for (std::size_t index = 0; index < kFields.size(); ++index) {
            if (kFields[index].request_key != key)
                continue;
            if (auto field = read_request_field(kFields[index], member, request.state); !field)
                return std::unexpected(std::move(field.error()));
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

std::string state_file_path(std::string_view identifier) {
    std::string folder = platform::config_home_folder().value_or(".");
    if (!folder.ends_with('/'))
        folder.push_back('/');
    folder.append(identifier);
    // A folder that cannot be made shows up as the error of the read or write that follows.
    (void)platform::create_directories(folder);
    return folder + "/state.json";
}

std::expected<AppState, std::string> load_state() {
    struct stat info {};
    std::string path = state_file_path(kStateIdentifier);
    if (stat(path.c_str(), &info) != 0) {
        path = state_file_path(kOldStateIdentifier);
        if (stat(path.c_str(), &info) != 0)
            return AppState{};
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(base::last_os_error_text());
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            close(fd);
            return std::unexpected(base::os_error_text(error));
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!base::is_well_formed_utf8(text))
        return std::unexpected("stream did not contain valid UTF-8");
    return read_app_state(text);
}

std::expected<void, std::string> save_state(const SaveStateRequest& request) {
    const std::string text = write_app_state(request.state);
    const std::string path = state_file_path(kStateIdentifier);
    // The new text goes to a file beside state.json that then takes its place, so that a
    // failed write never leaves a truncated settings file behind.
    const auto slash = path.rfind('/');
    const std::string temporary = path.substr(0, slash + 1) + ".state.json." +
                                  std::to_string(getpid()) + "-" +
                                  std::to_string(save_counter.fetch_add(1)) + ".tmp";
    if (auto written = platform::write_whole_file(temporary, text, /*sync=*/true); !written) {
        unlink(temporary.c_str());
        return std::unexpected(base::os_error_text(written.error()));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return std::unexpected(base::os_error_text(error));
    }
    return {};
}

}  // namespace lyrnox::app
