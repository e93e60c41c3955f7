/*
 * Reads the style sheet and the list tables from the table stream. read_styles walks the
 * length-prefixed style entries in order and yields one Style per entry, so a style's index is its
 * istd; it takes the heading level from the built-in identifier or from a "heading N" name, and
 * the list numbering (ilfo, ilvl) by running the paragraph modifiers of a paragraph style through
 * apply_para_sprms. read_lists builds, per lsid, whether each level is numbered, plus the
 * ilfo-to-lsid array that ListTables::ordered joins with it.
 */
#include "office/doc/styles.hpp"

#include <string>

#include "office/doc/properties.hpp"

namespace lyrnox::office::doc {
namespace {

// Needs exactly one character after the prefix, so "heading 10" is rejected; only ASCII capitals
// are folded, so "Heading 3" gives level 3.
bool is_heading_name(const std::u16string& name, int& level) {
    // "heading 1" .. "heading 9", any case.
    static constexpr std::u16string_view prefix = u"heading ";
    if (name.size() != prefix.size() + 1) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = name[i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    const char16_t d = name.back();
    if (d < u'1' || d > u'9') {
        return false;
    }
    level = d - u'0';
    return true;
}

}  // namespace

std::vector<Style> read_styles(Bytes table, std::uint32_t fc, std::uint32_t lcb) {
    std::vector<Style> styles;
    auto stsh = slice(table, fc, lcb);
    // Fewer than four bytes cannot hold both the header size and the style count, so the result
    // stays empty.
    if (!stsh || lcb < 4) {
        return styles;
    }
    const std::size_t cb_stshi = le16(*stsh, 0);
    const std::size_t count = le16(*stsh, 2);
    // Read from inside the header that follows the first word; it is the size of each entry's
    // fixed part, and the name starts right after it.
    const std::size_t cb_base = le16(*stsh, 4);
    // Entries start after the 2-byte header size and the header itself; each is a 2-byte length
    // followed by that many bytes.
    std::size_t at = 2 + cb_stshi;
    for (std::size_t i = 0; i < count && at + 2 <= stsh->size(); ++i) {
        const std::size_t cb = le16(*stsh, at);
        at += 2;
        Style style;
        auto std_bytes = slice(*stsh, at, cb);
        at += cb;
        // A default Style is still pushed so that later entries keep their istd as their index.
        if (!std_bytes || cb == 0 || cb_base < 10) {
            styles.push_back(style);
            continue;
        }
        const Bytes s = *std_bytes;
        const std::uint16_t sti = le16(s, 0) & 0x0FFF;
        const std::uint16_t stk = le16(s, 2) & 0x000F;
        // The upper 12 bits of the second word; for a word of 0x0012, stk is 2 and base is 1.
        style.base = static_cast<std::uint16_t>(le16(s, 2) >> 4);
        const std::size_t cupx = le16(s, 4) & 0x000F;
        if (sti >= 1 && sti <= 9) {
            style.heading = sti;
        }
        std::size_t p = cb_base;
        const std::size_t name_len = le16(s, p);
        std::u16string name;
        // Each UTF-16 unit is read only while it lies inside the entry, so a length that overruns
        // yields a shorter name.
        for (std::size_t c = 0; c < name_len && fits(s, p + 2 + 2 * c, 2); ++c) {
            name.push_back(static_cast<char16_t>(le16(s, p + 2 + 2 * c)));
        }
        int level = 0;
        if (style.heading == 0 && is_heading_name(name, level)) {
            style.heading = level;
        }
        // Skips the length word, the name and its terminating unit: a 5-unit name moves p forward
        // by 14 bytes.
        p += 2 + 2 * (name_len + 1);
        if (stk == 1 && cupx >= 1) {
            // The paragraph UPX: cbUpx, istd, grpprl.
            if (p % 2) {
                ++p;
            }
            const std::size_t cb_upx = le16(s, p);
            if (auto upx = slice(s, p + 2, cb_upx); upx && cb_upx >= 2) {
                ParaProps props;
                // The record starts with a 2-byte istd, skipped here so that only the modifiers
                // are applied to a fresh ParaProps.
                apply_para_sprms(upx->subspan(2), props);
                style.ilfo = props.ilfo;
                style.ilvl = props.ilvl;
            }
        }
        styles.push_back(style);
    }
    return styles;
}

ListTables read_lists(Bytes table, std::uint32_t lst_fc, std::uint32_t lst_lcb,
                      std::uint32_t lfo_fc, std::uint32_t lfo_lcb) {
    ListTables lists;
    if (lst_lcb >= 2 && fits(table, lst_fc, lst_lcb)) {
        // A 16-bit count, then that many 28-byte list structures whose first four bytes are the
        // lsid and whose byte 26 holds the simple flag in its low bit.
        const std::size_t count = le16(table, lst_fc);
        struct Lst {
            std::int32_t lsid;
            bool simple;
        };
        std::vector<Lst> lsts;
        std::size_t at = lst_fc + 2;
        for (std::size_t i = 0; i < count && fits(table, at, 28); ++i, at += 28) {
            lsts.push_back(
                {static_cast<std::int32_t>(le32(table, at)), (le8(table, at + 26) & 1) != 0});
        }
        // The levels follow the list structures.
        for (const Lst& l : lsts) {
            std::vector<bool> levels;
            // A simple list has one level record, any other has nine.
            const int n = l.simple ? 1 : 9;
            for (int k = 0; k < n; ++k) {
                if (!fits(table, at, 28)) {
                    break;
                }
                const std::uint8_t nfc = le8(table, at + 4);
                const std::size_t cb_chpx = le8(table, at + 24);
                const std::size_t cb_papx = le8(table, at + 25);
                // A level whose nfc is 23 or 0xFF counts as not numbered; every other value counts
                // as numbered.
                levels.push_back(nfc != 23 && nfc != 0xFF);
                // Each level record is 28 fixed bytes plus its two property groups, then a 16-bit
                // length and that many UTF-16 units of number text.
                at += 28 + cb_chpx + cb_papx;
                const std::size_t cch = le16(table, at);
                at += 2 + 2 * cch;
            }
            // A later list with the same lsid replaces the earlier one's levels.
            lists.ordered_by_lsid[l.lsid] = std::move(levels);
        }
    }
    if (lfo_lcb >= 4 && fits(table, lfo_fc, lfo_lcb)) {
        // A 32-bit count, then 16-byte entries whose first four bytes are the lsid; entry k is
        // ilfo k + 1.
        const std::size_t count = le32(table, lfo_fc);
        std::size_t at = lfo_fc + 4;
        for (std::size_t i = 0; i < count && fits(table, at, 16); ++i, at += 16) {
            lists.lfo_lsid.push_back(static_cast<std::int32_t>(le32(table, at)));
        }
    }
    return lists;
}

}  // namespace lyrnox::office::doc
