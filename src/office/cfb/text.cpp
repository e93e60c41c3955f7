/*
 * Decodes UTF-16LE and Windows-1252 bytes to UTF-8, one code point at a time through
 * base::append_utf8.
 */
#include "office/cfb/text.hpp"

#include "base/utf8.hpp"

namespace lyrnox::office {

std::uint32_t cp1252_to_unicode(std::uint8_t b) {
    static constexpr std::uint16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Only bytes 0x80 to 0x9F differ from their Latin-1 code point, so the table is indexed from
    // 0x80 and every other byte is returned unchanged.
    if (b >= 0x80 && b <= 0x9F) {
        return high[b - 0x80];
    }
    return b;
}

std::string utf16le_to_utf8(Bytes b) {
    std::string out;
    out.reserve(b.size() / 2);
    const std::size_t n = b.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t cp = le16(b, 2 * i);
        // A high surrogate followed by a low one makes one code point: D83D then DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
            const std::uint32_t low = le16(b, 2 * i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        base::append_utf8(out, cp);
    }
    return out;
}

std::string cp1252_to_utf8(Bytes b) {
    std::string out;
    out.reserve(b.size());
    for (std::uint8_t c : b) {
        base::append_utf8(out, cp1252_to_unicode(c));
    }
    return out;
}

}  // namespace lyrnox::office
