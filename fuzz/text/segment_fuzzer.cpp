// Parts of an arbitrary file at arbitrary offsets and sizes, under every label: the answer's
// numbers must hold together.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "documents/text_document.hpp"

namespace {

const char* const kLabels[] = {
    "utf-8",    "utf-16le",   "utf-16be",    "gbk",           "gb2312", "gb18030",
    "big5",     "iso-8859-1", "shift_jis",   "auto",          "",       "latin1",
    "UTF-16BE", "euc-jp",     "replacement", "x-user-defined"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Four header bytes are needed: the selector, two offset bytes and one byte that picks the
    // part size.
    if (size < 4)
        return 0;
    const std::uint8_t selector = data[0];
    std::uint64_t offset = 0;
    // Two bytes in host byte order give 0..65535; the call multiplies this by three, so offsets
    // reach 196,605.
    std::memcpy(&offset, data + 1, 2);
    // The part size is 65,536 plus 0, 1,000, 2,000 or 3,000 bytes.
    const std::uint64_t segment = 65'536 + (data[3] % 4) * 1'000;
    // An anonymous in-memory file, reached below through its /proc/self/fd path because
    // read_text_segment takes a path.
    const int fd = memfd_create("segment", 0);
    if (fd < 0)
        return 0;
    // Repeat the bytes so that the file is longer than a part.
    const std::span<const std::uint8_t> body(data + 4, size - 4);
    std::size_t written = 0;
    // Each write adds body.size() to the count, so writing stops once the count reaches 100,000.
    // An empty body leaves the file empty.
    while (!body.empty() && written < 100'000) {
        if (::write(fd, body.data(), body.size()) < 0)
            break;
        written += body.size();
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::optional<std::string> request;
    // Residue 16 of 17 leaves the request empty; the other residues index the sixteen labels.
    if (selector % 17 < 16)
        request = kLabels[selector % 17];
    const auto part = lyrnox::documents::read_text_segment(path, offset * 3, segment, request);
    ::close(fd);
    if (!part)
        return 0;
    // A part must lie within the file and move forward. Segments are counted from one, and a part
    // spans at most the part size plus 16,384 bytes. It is the last part exactly when it ends at
    // the file's end.
    if (part->offset > part->total_bytes || part->next_offset > part->total_bytes ||
        part->next_offset < part->offset || part->previous_offset > part->offset ||
        part->segment_index == 0 || part->total_segments == 0 ||
        part->next_offset - part->offset > segment + 16'384 ||
        part->eof != (part->next_offset == part->total_bytes))
        std::abort();
    return 0;
}
