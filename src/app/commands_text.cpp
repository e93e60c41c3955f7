/*
 * Registers the three text-reading commands. read_file and read_text_document share their
 * arguments and metadata failure message, while read_text_segment also takes an offset and a
 * segment size and uses the open failure message. A segment is answered as one object carrying its
 * content, its position and neighbouring offsets, byte and segment counts, and encoding details.
 */
#include "app/commands.hpp"
#include "documents/text_document.hpp"

namespace lyrnox::app {

template <>
struct JsonAnswer<documents::TextSegment> {
    static void write(JsonWriter& out, const documents::TextSegment& segment) {
        out.begin_object();
        out.member("content", segment.content);
        out.member("offset", segment.offset);
        out.member("previous_offset", segment.previous_offset);
        out.member("next_offset", segment.next_offset);
        out.member("total_bytes", segment.total_bytes);
        out.member("segment_bytes", segment.segment_bytes);
        out.member("segment_index", segment.segment_index);
        out.member("total_segments", segment.total_segments);
        out.member("is_large", segment.is_large);
        out.member("eof", segment.eof);
        out.member("encoding", segment.encoding);
        out.member("detected_encoding", segment.detected_encoding);
        out.member("had_errors", segment.had_errors);
        out.end_object();
    }
};

void register_text_commands(Dispatcher& dispatcher) {
    dispatcher.add(
        "read_file",
        [](const std::string& path, const std::optional<std::string>& encoding) {
            // encoding is an empty optional when the page leaves it out or sends null; what that
            // means is left to documents::read_file.
            return documents::read_file(path, encoding);
        },
        arg::Path{"path", "Failed to read metadata {}"}, arg::OptionalText{"encoding"});
    dispatcher.add(
        "read_text_document",
        [](const std::string& path, const std::optional<std::string>& encoding) {
            return documents::read_text_document(path, encoding);
        },
        arg::Path{"path", "Failed to read metadata {}"}, arg::OptionalText{"encoding"});
    dispatcher.add(
        "read_text_segment",
        [](const std::string& path, std::uint64_t offset, std::uint64_t segment_bytes,
           const std::optional<std::string>& encoding) {
            return documents::read_text_segment(path, offset, segment_bytes, encoding);
        },
        arg::Path{"path", "Failed to open {}"}, arg::U64{"offset"}, arg::Usize{"segmentBytes"},
        arg::OptionalText{"encoding"});
}

}  // namespace lyrnox::app
