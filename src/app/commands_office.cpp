/*
 * Registers read_office_document. Its path is refused with the metadata failure message when it
 * holds a NUL, and the preview is answered as an object of content, format and truncated.
 */
#include "app/commands.hpp"
#include "documents/office_preview.hpp"

namespace lyrnox::app {

template <>
struct JsonAnswer<documents::OfficePreview> {
    static void write(JsonWriter& out, const documents::OfficePreview& value) {
        out.begin_object();
        out.member("content", value.content);
        out.member("format", value.format);
        out.member("truncated", value.truncated);
        out.end_object();
    }
};

void register_office_commands(Dispatcher& dispatcher) {
    dispatcher.add(
        "read_office_document",
        [](const std::string& path) { return documents::read_office_document(path); },
        arg::Path{"path", "Failed to read metadata {}"});
}

}  // namespace lyrnox::app
