#pragma once

// The style sheet (heading levels and list numbering of each style) and the list tables.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "office/cfb/bytes.hpp"

namespace lyrnox::office::doc {

struct Style {
    int heading = 0;  // 1..9 for the built-in heading styles
    int ilfo = -1;
    int ilvl = 0;
    std::uint16_t base = 0x0FFF;
};

// The styles of the STSH, by istd; a style that cannot be read is a default one.
std::vector<Style> read_styles(Bytes table, std::uint32_t fc, std::uint32_t lcb);

// Whether each list (by its 1-based LFO index) is numbered at each level.
struct ListTables {
    std::map<std::int32_t, std::vector<bool>> ordered_by_lsid;  // lsid -> per level
    std::vector<std::int32_t> lfo_lsid;                         // ilfo - 1 -> lsid

    std::optional<bool> ordered(int ilfo, int ilvl) const {
        if (ilfo < 1 || static_cast<std::size_t>(ilfo) > lfo_lsid.size()) {
            return std::nullopt;
        }
        auto it = ordered_by_lsid.find(lfo_lsid[static_cast<std::size_t>(ilfo - 1)]);
        if (it == ordered_by_lsid.end() || it->second.empty()) {
            return std::nullopt;
        }
        const auto level =
            std::min<std::size_t>(static_cast<std::size_t>(ilvl), it->second.size() - 1);
        return it->second[level];
    }
};

ListTables read_lists(Bytes table, std::uint32_t lst_fc, std::uint32_t lst_lcb,
                      std::uint32_t lfo_fc, std::uint32_t lfo_lcb);

}  // namespace lyrnox::office::doc
