#pragma once

// Text files for the preview: read whole (up to 64 MiB, EPUB books handed to the EPUB
// reader) or one part of a file of any size, decoded and answered as a TextSegment.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lyrnox::documents {

struct TextSegment {
    std::string content;
    std::uint64_t offset = 0;
    std::uint64_t previous_offset = 0;
    std::uint64_t next_offset = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t segment_bytes = 0;
    std::uint64_t segment_index = 1;
    std::uint64_t total_segments = 1;
    bool is_large = false;
    bool eof = true;
    std::string encoding;
    std::string detected_encoding;
    bool had_errors = false;
};

inline constexpr std::uint64_t kWholeTextLimit = 67'108'864;
inline constexpr std::uint64_t kMinSegmentBytes = 65'536;
inline constexpr std::uint64_t kMaxSegmentBytes = 2'097'152;
inline constexpr std::uint64_t kSegmentLookAhead = 16'384;
inline constexpr std::uint64_t kPreviousOffsetFloor = 16'385;
inline constexpr std::uint64_t kLargeTextBytes = 1'048'576;

// The whole file decoded (the encoding argument passed on as received), or an EPUB book's
// text for a path ending in ".epub" in any case.
std::expected<TextSegment, std::string> read_text_document(
    const std::string& path, const std::optional<std::string>& encoding);

// read_text_document's content alone.
std::expected<std::string, std::string> read_file(const std::string& path,
                                                  const std::optional<std::string>& encoding);

// One part of the file from about `offset`, about `segment_bytes` long (clamped to 64 KiB ..
// 2 MiB), ending at a character boundary and preferably after a line feed.
std::expected<TextSegment, std::string> read_text_segment(
    const std::string& path, std::uint64_t offset, std::uint64_t segment_bytes,
    const std::optional<std::string>& encoding);

// The position moved back so that the first bytes of the buffer up to it end on a character
// boundary in the boundary label's encoding.
std::size_t adjust_segment_end(std::span<const std::uint8_t> buffer, std::size_t position,
                               bool utf8, std::string_view boundary_label);

}  // namespace lyrnox::documents
