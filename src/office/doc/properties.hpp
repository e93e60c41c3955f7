#pragma once

// Character and paragraph properties: the property modifiers (sprms) the reader applies, and
// the formatted-disk pages (FKPs) that give each stretch of text its modifiers.

#include <cstdint>
#include <optional>
#include <vector>

#include "office/cfb/bytes.hpp"

namespace lyrnox::office::doc {

struct TableDef {
    std::vector<std::int16_t> centers;  // itcMac + 1 cell boundaries
    std::vector<std::uint16_t> flags;   // each cell's TC flags
    bool header = false;
};

struct ParaProps {
    std::uint16_t istd = 0;
    bool in_table = false;
    bool ttp = false;
    int itap = 0;
    bool inner_cell = false;
    bool inner_ttp = false;
    int ilfo = -1;  // -1: not set
    int ilvl = 0;
    std::optional<TableDef> table;
};

// Applies the paragraph (and table) modifiers of a grpprl to the properties.
void apply_para_sprms(Bytes grpprl, ParaProps& p);

struct CharProps {
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool deleted = false;
    bool special = false;
};

// The character properties that the modifiers of a grpprl set.
CharProps char_props(Bytes grpprl);

// One run of a property FKP: the file positions it covers and its modifiers.
struct FcRun {
    std::uint32_t start;
    std::uint32_t end;
    Bytes grpprl;
    std::uint16_t istd = 0;
};

// Reads the FKP pages that a PlcBteChpx (paragraphs false) or PlcBtePapx points to, sorted by
// their start.
std::vector<FcRun> read_fkps(Bytes word, Bytes table, std::uint32_t fc, std::uint32_t lcb,
                             bool paragraphs);

// The run that covers the file position, if any.
const FcRun* find_run(const std::vector<FcRun>& runs, std::uint32_t fc);

}  // namespace lyrnox::office::doc
