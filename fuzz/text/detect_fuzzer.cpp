// Detection and decoding of arbitrary bytes, checked against the rules' own invariants.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "documents/text_decoding.hpp"
#include "documents/text_document.hpp"

namespace {

using namespace lyrnox;

// Requested labels: selector % 16 picks one of these fifteen, and the sixteenth residue leaves the
// request empty. The list mixes exact names, an upper-case spelling, "auto", an empty label and
// other names.
const char* const kLabels[] = {"utf-8",   "utf-16le", "utf-16be",   "gbk",       "gb2312",
                               "gb18030", "big5",     "iso-8859-1", "shift_jis", "euc-kr",
                               "UTF-8",   "auto",     "",           "klingon",   "iso-2022-kr"};

// Scans left to right. A lead byte 0x81–0xFE followed by a trail the table accepts counts as one
// pair and skips both bytes; otherwise it skips one byte. GBK trails are 0x40–0xFE except 0x7F,
// Big5 trails are 0x40–0x7E or 0xA1–0xFE. Example: 81 41 81 gives one pair, since the final 81 has
// no trail.
std::size_t count_pairs(std::span<const std::uint8_t> bytes, bool big5) {
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < bytes.size();) {
        const std::uint8_t b = bytes[i + 1];
        const bool second = big5 ? (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE)
                                 : b >= 0x40 && b <= 0xFE && b != 0x7F;
        if (bytes[i] >= 0x81 && bytes[i] <= 0xFE && second) {
            ++pairs;
            i += 2;
        } else {
            ++i;
        }
    }
    return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);

    const std::string detected = documents::detect_encoding(bytes);
    // The Chinese rule in full, with the three replacement counts that detection skips.
    if (detected == "gbk" || detected == "big5" || detected == "gb18030") {
        // Replays the rule only when Big5 finds no more pairs than GBK and there is at least one
        // pair per eight bytes (and at least one in all). gb18030 is then expected only when it
        // gives fewer replacements than GBK and no more than Big5.
        const std::size_t p_gbk = count_pairs(bytes, false), p_big5 = count_pairs(bytes, true);
        if (p_big5 <= p_gbk &&
            std::max(p_gbk, p_big5) >= std::max<std::size_t>(1, bytes.size() / 8)) {
            using encoding::EncodingId;
            const auto e_gbk =
                documents::count_replacement_chars(bytes, encoding::get(EncodingId::Gbk));
            const auto e_gb18030 =
                documents::count_replacement_chars(bytes, encoding::get(EncodingId::Gb18030));
            const auto e_big5 =
                documents::count_replacement_chars(bytes, encoding::get(EncodingId::Big5));
            const char* full = (e_gb18030 >= e_gbk || e_gb18030 > e_big5) ? "gbk" : "gb18030";
            if (detected != full)
                std::abort();
        }
    }

    std::optional<std::string> request;
    if (selector % 16 < 15)
        request = kLabels[selector % 16];
    const auto decoded = documents::decode_text_bytes(bytes, request);
    // Decoding must report the same detection as detect_encoding on the same bytes, whatever label
    // was requested.
    if (decoded.detected_encoding != detected)
        std::abort();

    // End positions stay within the buffer and never move forward.
    const std::size_t position = bytes.empty() ? 0 : (selector * 7919u) % (bytes.size() + 1);
    // A nonempty request names the encoding whose boundaries are kept, otherwise the detected one
    // is used. The position lies in 0..size, and the adjusted end may only stay where it is or
    // move back.
    const std::string boundary = request && !request->empty() ? *request : detected;
    const std::size_t end =
        documents::adjust_segment_end(bytes, position, boundary == "utf-8", boundary);
    if (end > std::min(position, bytes.size()))
        std::abort();
    return 0;
}
