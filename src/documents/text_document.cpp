/*
 * Reads text files for the preview, either whole or one part at a time. read_text_document sends
 * ".epub" paths to the EPUB reader. Otherwise it reads up to kWholeTextLimit bytes and decodes
 * them in one go, handing over the buffer so valid UTF-8 needs no copy. read_text_segment opens
 * the file and, when an encoding was named, moves the start off the middle of a character. It then
 * reads one part plus look-ahead with a single read call, picks an end on a character boundary
 * (preferably just after a line feed), decodes only that slice and fills the navigation fields.
 */
#include "documents/text_document.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/error.hpp"
#include "base/unique_fd.hpp"
#include "base/whole_file.hpp"
#include "documents/epub_reader.hpp"
#include "documents/text_decoding.hpp"

namespace lyrnox::documents {

namespace {

using base::last_os_error_text;

bool seek(const base::UniqueFd& fd, std::uint64_t position) {
    return ::lseek(fd.get(), static_cast<off_t>(position), SEEK_SET) >= 0;
}

// One read call (repeated only when a signal interrupted it); -1 on failure.
ssize_t read_once(const base::UniqueFd& fd, void* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd.get(), buffer, size);
    } while (got < 0 && errno == EINTR);
    // A short count is returned as is, so a caller gets at most one read's worth and must cope
    // with fewer bytes than asked for.
    return got;
}

bool has_epub_extension(std::string_view path) {
    // Trailing slashes are dropped first (never the whole path), so "Book.EPUB/" still counts.
    // Only the text after the last dot of the last name is compared, without regard to case.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    return base::equals_ascii_ci(name.substr(dot + 1), "epub");
}

std::string too_large_message(std::uint64_t length) {
    return "Text file is too large for direct reading (" + std::to_string(length) +
           " bytes; limit is " + std::to_string(kWholeTextLimit) + " bytes)";
}

// UTF-8 continuation bytes (10xxxxxx); a part boundary placed before one would split a character.
bool is_continuation(std::uint8_t byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

// Success is taken to mean the bytes hold only whole characters in that encoding.
bool decodes_strictly(const encoding::Encoding& encoding, std::span<const std::uint8_t> bytes) {
    return encoding::decode_without_bom_handling_strict(encoding, bytes).has_value();
}

// Whether a probe window read at a candidate start decodes strictly. A full window has more
// bytes after it, so it may end inside a character: up to the longest sequence less one byte
// (gb18030, and so GBK, has four-byte sequences; Big5 only pairs) may be left over at its end.
// A window cut short by the end of the file must decode whole.
bool probe_decodes(const encoding::Encoding& encoding, std::span<const std::uint8_t> window,
                   bool full) {
    // Example: a full 8-byte gb18030 window is tried whole, then with 1, 2 and 3 bytes dropped; a
    // full Big5 window is tried whole and with 1 byte dropped; a window cut short by the end of
    // the file is tried only whole.
    const std::size_t spare = !full ? 0 : encoding.id == encoding::EncodingId::Big5 ? 1 : 3;
    for (std::size_t cut = 0; cut <= spare && cut < window.size(); ++cut) {
        if (decodes_strictly(encoding, window.first(window.size() - cut)))
            return true;
    }
    return false;
}

bool is_utf16_label(std::string_view label) {
    return label == "utf-16le" || label == "utf-16be";
}

// Moves a part's start off the middle of a character: forward to the next character start
// (at most four bytes on), probing the file a few bytes at a time.
std::expected<std::uint64_t, std::string> adjust_segment_start(const base::UniqueFd& file,
                                                               std::uint64_t start,
                                                               std::uint64_t offset,
                                                               std::uint64_t total,
                                                               const std::string& label) {
    // UTF-16 code units are two bytes, so an odd start is rounded down: 4097 becomes 4096. Only
    // UTF-8 and the Chinese labels are probed further; a start at 0 or at the file end is already
    // a boundary.
    if (is_utf16_label(label))
        return start & ~std::uint64_t{1};
    const bool utf8 = label == "utf-8";
    const bool cjk = is_cjk_encoding(label);
    if ((!utf8 && !cjk) || start == 0 || offset >= total)
        return start;
    const encoding::Encoding* cjk_encoding = cjk ? encoding_for_label(label) : nullptr;
    // Takes the first of start .. start+3 that begins a character. For UTF-8 one byte is enough
    // (it must not be a continuation byte); the Chinese encodings need a short window that
    // decodes.
    for (std::uint64_t candidate = start; candidate < start + 4; ++candidate) {
        if (candidate != start && candidate == total)
            return total;
        if (!seek(file, candidate))
            return std::unexpected("Failed to seek text segment: " + last_os_error_text());
        std::uint8_t probe[8];
        const ssize_t got = read_once(file, probe, utf8 ? 1 : sizeof probe);
        if (got < 0) {
            if (utf8)
                return std::unexpected(last_os_error_text());
            return std::unexpected("Failed to read text segment: " + last_os_error_text());
        }
        if (got == 0)
            return candidate;
        // The last argument is true when bytes remain after the window, which lets probe_decodes
        // forgive a character cut at the window's end.
        if (utf8 ? !is_continuation(probe[0])
                 : probe_decodes(*cjk_encoding, std::span(probe, static_cast<std::size_t>(got)),
                                 candidate + static_cast<std::uint64_t>(got) < total))
            return candidate;
    }
    // No candidate passed within four bytes; the start still moves on by four, so the search is
    // bounded.
    return start + 4;
}

}  // namespace

std::size_t adjust_segment_end(std::span<const std::uint8_t> buffer, std::size_t position,
                               bool utf8, std::string_view boundary_label) {
    const std::size_t n = buffer.size();
    const std::size_t m = std::min(position, n);
    if (is_utf16_label(boundary_label))
        return m & ~std::size_t{1};
    if (is_cjk_encoding(boundary_label)) {
        const encoding::Encoding* cjk = encoding_for_label(boundary_label);
        // Tries prefix lengths m down to m-4 (not below 0), longest first. Each try decodes the
        // whole prefix from the buffer's start, so the cost grows with the part size.
        const std::size_t lowest = m >= 4 ? m - 4 : 0;
        for (std::size_t c = m + 1; c-- > lowest;) {
            if (decodes_strictly(*cjk, buffer.first(c)))
                return c;
        }
        return m;
    }
    // The byte at the cut is examined; while it is a continuation byte the cut moves back onto the
    // lead byte, leaving the character whole for the next part. Example: "a" then a three-byte
    // character at 1..3, position 2: byte 2 is a continuation, and the result is 1.
    if (utf8 && position > 0 && position < n) {
        std::size_t at = m;
        while (at > 0 && is_continuation(buffer[at]))
            --at;
        return at;
    }
    // Other labels, such as iso-8859-1, get m back unchanged.
    return m;
}

std::expected<TextSegment, std::string> read_text_document(
    const std::string& path, const std::optional<std::string>& encoding) {
    if (has_epub_extension(path))
        return read_epub_document(path, encoding);

    struct stat metadata;
    if (::stat(path.c_str(), &metadata) != 0)
        return std::unexpected("Failed to read metadata " + path + ": " + last_os_error_text());
    // A negative size from stat counts as 0.
    const auto length = static_cast<std::uint64_t>(std::max<off_t>(metadata.st_size, 0));
    if (length > kWholeTextLimit)
        return std::unexpected(too_large_message(length));

    // Read to the end, but never past the limit: the file may have grown since its metadata
    // was taken, or be a device that never ends.
    auto read = base::read_whole_file(path, {.limit = kWholeTextLimit});
    if (!read) {
        // EFBIG means the read passed the limit; the message then reports a size above the limit
        // even when stat saw a smaller file that has since grown.
        if (read.error().os_error() == EFBIG)
            return std::unexpected(too_large_message(std::max(length, kWholeTextLimit + 1)));
        return std::unexpected("Failed to read " + path + ": " + read.error().message());
    }
    std::string bytes = std::move(*read);
    const std::uint64_t read_bytes = bytes.size();

    TextSegment segment;
    DecodedText decoded = decode_text_bytes(std::move(bytes), encoding);
    segment.content = std::move(decoded.text);
    // The whole file is one part. The offset stays 0, eof stays true and the index stays 1 of 1
    // from the TextSegment defaults, and the sizes come from the bytes actually read, not from
    // stat.
    segment.next_offset = segment.total_bytes = segment.segment_bytes = read_bytes;
    segment.encoding = std::move(decoded.encoding);
    segment.detected_encoding = std::move(decoded.detected_encoding);
    segment.had_errors = decoded.had_errors;
    return segment;
}

std::expected<std::string, std::string> read_file(const std::string& path,
                                                  const std::optional<std::string>& encoding) {
    return TRY(read_text_document(path, encoding)).content;
}

std::expected<TextSegment, std::string> read_text_segment(
    const std::string& path, std::uint64_t offset, std::uint64_t segment_bytes,
    const std::optional<std::string>& encoding) {
    auto opened = base::open_for_reading(path);
    if (!opened)
        return std::unexpected("Failed to open " + path + ": " + opened.error().message());
    const base::UniqueFd file = std::move(*opened);
    struct stat metadata;
    if (::fstat(file.get(), &metadata) != 0)
        return std::unexpected("Failed to read metadata " + path + ": " + last_os_error_text());
    const auto total = static_cast<std::uint64_t>(std::max<off_t>(metadata.st_size, 0));

    // Example: a request of 1000 bytes becomes 65536, and one of 8 MiB becomes 2 MiB.
    const std::uint64_t segment = std::clamp(segment_bytes, kMinSegmentBytes, kMaxSegmentBytes);
    // An absent, blank or "auto" encoding leaves label empty. The start is then not adjusted, and
    // the boundary encoding is detected from this part's bytes alone.
    const std::optional<std::string> label = requested_encoding(encoding);
    // Ceiling division with at least one part: 200000 bytes in 65536-byte parts give 4.
    const std::uint64_t total_segments =
        total == 0 ? 1 : total / segment + (total % segment != 0 ? 1 : 0);

    std::uint64_t start = std::min(offset, total);
    if (label)
        start = TRY(adjust_segment_start(file, start, offset, total, *label));

    // One part plus look-ahead, so a line feed shortly after the part size can still end the part;
    // never past the end of the file.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min(total - start, segment + kSegmentLookAhead));
    if (!seek(file, start))
        return std::unexpected("Failed to seek " + path + ": " + last_os_error_text());
    std::vector<std::uint8_t> buffer(wanted);
    const ssize_t read_result = read_once(file, buffer.data(), wanted);
    if (read_result < 0)
        return std::unexpected("Failed to read " + path + ": " + last_os_error_text());
    const auto got = static_cast<std::uint64_t>(read_result);
    const std::size_t n = std::min<std::size_t>(wanted, static_cast<std::size_t>(got));
    const std::span<const std::uint8_t> bytes(buffer.data(), n);

    const std::string boundary = label ? *label : detect_encoding(bytes);
    const bool utf8 = boundary == "utf-8";
    const auto seg = static_cast<std::size_t>(segment);
    std::size_t end = 0;
    if (n == 0) {
        end = 0;
    } else if (start + got >= total || n <= seg) {
        end = adjust_segment_end(bytes, n, utf8, boundary);
    } else {
        // e is the character boundary at the part size. The part ends after the last line feed
        // before e when that lies in its second half; else after the first line feed in the
        // look-ahead; else at e. With seg 65536, a line feed at 40000 gives end 40001.
        const std::size_t e = adjust_segment_end(bytes, seg, utf8, boundary);
        const auto* data = bytes.data();
        std::optional<std::size_t> last_line_feed;
        for (std::size_t i = e; i-- > 0;) {
            if (data[i] == 0x0A) {
                last_line_feed = i;
                break;
            }
        }
        const bool has_last = last_line_feed.has_value();
        const std::size_t last_index = last_line_feed.value_or(0);
        if (has_last && last_index >= seg / 2) {
            end = adjust_segment_end(bytes, last_index + 1, utf8, boundary);
        } else {
            const auto* next = std::find(data + e, data + n, std::uint8_t{0x0A});
            end = next != data + n
                      ? adjust_segment_end(bytes, static_cast<std::size_t>(next - data) + 1, utf8,
                                           boundary)
                      : e;
        }
    }

    // Only the chosen bytes are decoded, under the normalized label, or by detection when none was
    // asked for.
    DecodedText decoded = decode_text_bytes(bytes.first(end), label);
    TextSegment part;
    part.content = std::move(decoded.text);
    part.offset = start;
    // One part size back, but a start that would fall fewer than kPreviousOffsetFloor bytes into
    // the file becomes 0: from start 70000 with 65536-byte parts, 4464 gives 0.
    part.previous_offset =
        start >= segment && start - segment >= kPreviousOffsetFloor ? start - segment : 0;
    part.next_offset = std::min(total, start + end);
    part.total_bytes = total;
    part.segment_bytes = segment;
    // A part ends at a line feed, so the part after it starts a little before the next
    // multiple of the part size; counting from the nearest multiple keeps Next from showing
    // the same part number twice. Go to part k starts at (k - 1) x segment and stays k.
    part.segment_index = std::min(total_segments, (start + segment / 2) / segment + 1);
    part.total_segments = total_segments;
    part.is_large = total > kLargeTextBytes;
    // next_offset equals total exactly when eof is set.
    part.eof = start + end >= total;
    part.encoding = std::move(decoded.encoding);
    part.detected_encoding = std::move(decoded.detected_encoding);
    part.had_errors = decoded.had_errors;
    return part;
}

}  // namespace lyrnox::documents
