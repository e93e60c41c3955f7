/*
 * Decodes property modifiers (sprms) in grpprls into paragraph and character properties, and reads
 * the FKP pages that map WordDocument byte ranges to those grpprls. for_each_sprm walks a grpprl,
 * sizing each operand from the top three bits of its sprm; variable-length operands are sized from
 * a one-byte count, or a two-byte count for sprmTDefTable. apply_para_sprms and char_props switch
 * on the sprms they know and ignore the rest. read_fkps returns its runs sorted by start, which
 * find_run's binary search relies on.
 */
#include "office/doc/properties.hpp"

#include <algorithm>
#include <set>

namespace lyrnox::office::doc {
namespace {

// Sprms read by the reader.
constexpr std::uint16_t sprmCFRMarkDel = 0x0800;
constexpr std::uint16_t sprmCFBold = 0x0835;
constexpr std::uint16_t sprmCFItalic = 0x0836;
constexpr std::uint16_t sprmCFStrike = 0x0837;
constexpr std::uint16_t sprmCFDStrike = 0x2A53;
constexpr std::uint16_t sprmCFSpec = 0x0855;
constexpr std::uint16_t sprmPIlvl = 0x260A;
constexpr std::uint16_t sprmPIlfo = 0x460B;
constexpr std::uint16_t sprmPFInTable = 0x2416;
constexpr std::uint16_t sprmPFTtp = 0x2417;
constexpr std::uint16_t sprmPItap = 0x6649;
constexpr std::uint16_t sprmPFInnerTableCell = 0x244B;
constexpr std::uint16_t sprmPFInnerTtp = 0x244C;
constexpr std::uint16_t sprmPChgTabs = 0xC615;
constexpr std::uint16_t sprmTDefTable = 0xD608;
constexpr std::uint16_t sprmTTableHeader = 0x3404;
constexpr std::uint16_t sprmTVertMerge = 0xD62B;

// Calls f(sprm, operand) for each property modifier of a grpprl; stops at a truncated one.
template <class F>
void for_each_sprm(Bytes grpprl, F&& f) {
    std::size_t at = 0;
    while (at + 2 <= grpprl.size()) {
        const std::uint16_t sprm = le16(grpprl, at);
        at += 2;
        std::size_t size = 0;
        // The top three bits pick the operand size. sprmPIlfo 0x460B gives 2, so 2 bytes;
        // sprmPItap 0x6649 gives 3, so 4 bytes; sprmTDefTable 0xD608 gives 6, a variable length.
        switch (sprm >> 13) {
            case 0:
            case 1:
                size = 1;
                break;
            case 2:
            case 4:
            case 5:
                size = 2;
                break;
            case 3:
                size = 4;
                break;
            case 7:
                size = 3;
                break;
            default:  // variable length
                if (sprm == sprmTDefTable) {
                    // For variable lengths the count field is part of the span handed to f, which
                    // is why the table parser reads itcMac at operand offset 2.
                    size = static_cast<std::size_t>(le16(grpprl, at)) + 1;
                } else if (sprm == sprmPChgTabs) {
                    size = static_cast<std::size_t>(le8(grpprl, at)) + 1;
                } else {
                    size = static_cast<std::size_t>(le8(grpprl, at)) + 1;
                }
                break;
        }
        // Sprms before the truncated one have already been applied.
        if (!fits(grpprl, at, size)) {
            return;
        }
        f(sprm, grpprl.subspan(at, size));
        at += size;
    }
}

// Only 1 and 0x81 count as on; any other value turns the property off.
bool toggle(std::uint8_t v) {
    return v == 1 || v == 0x81;
}

}  // namespace

void apply_para_sprms(Bytes grpprl, ParaProps& p) {
    for_each_sprm(grpprl, [&](std::uint16_t sprm, Bytes op) {
        switch (sprm) {
            case sprmPFInTable:
                p.in_table = op[0] != 0;
                break;
            case sprmPFTtp:
                p.ttp = op[0] != 0;
                break;
            case sprmPItap:
                // The 4-byte depth is capped at 64.
                p.itap = static_cast<int>(std::min<std::uint32_t>(le32(op, 0), 64));
                break;
            case sprmPFInnerTableCell:
                p.inner_cell = op[0] != 0;
                break;
            case sprmPFInnerTtp:
                p.inner_ttp = op[0] != 0;
                break;
            case sprmPIlfo:
                // ilfo is kept signed, so negative values stay negative and mean the paragraph
                // names no list.
                p.ilfo = static_cast<std::int16_t>(le16(op, 0));
                break;
            case sprmPIlvl:
                // The level is capped at 8.
                p.ilvl = std::min<int>(op[0], 8);
                break;
            case sprmTTableHeader:
                // The header flag can come before the table definition, so a TableDef is created
                // just to hold it.
                if (!p.table) {
                    p.table.emplace();
                }
                p.table->header = op[0] != 0;
                break;
            case sprmTDefTable: {
                // cb (2 bytes), itcMac, rgdxaCenter[itcMac + 1], rgTc80[itcMac] (20 bytes each)
                const std::size_t count = le8(op, 2);
                // A new definition keeps an earlier header flag and replaces everything else.
                TableDef def;
                if (p.table) {
                    def.header = p.table->header;
                }
                std::size_t at = 3;
                // itcMac + 1 signed boundaries are read for as long as they fit in the operand.
                for (std::size_t i = 0; i <= count && fits(op, at, 2); ++i, at += 2) {
                    def.centers.push_back(static_cast<std::int16_t>(le16(op, at)));
                }
                // Each cell's flags are the first 2 bytes of its 20-byte TC80, or 0 when they lie
                // past the operand.
                for (std::size_t i = 0; i < count; ++i, at += 20) {
                    def.flags.push_back(fits(op, at, 2) ? le16(op, at) : 0);
                }
                p.table = std::move(def);
                break;
            }
            case sprmTVertMerge: {
                // cb, itc, vertMerge
                if (p.table && op.size() >= 3 && op[1] < p.table->flags.size()) {
                    // Writes the low two bits of the merge value into bits 5 and 6 of that cell's
                    // flags, where assemble() reads them; this only applies once a definition has
                    // made the flags.
                    auto& f = p.table->flags[op[1]];
                    f = static_cast<std::uint16_t>((f & ~0x60U) | ((op[2] & 3U) << 5));
                }
                break;
            }
            default:
                break;
        }
    });
    // A positive depth marks the paragraph as in a table, and a table paragraph without a depth
    // gets depth 1.
    if (p.itap > 0) {
        p.in_table = true;
    } else if (p.in_table) {
        p.itap = 1;
    }
}

CharProps char_props(Bytes grpprl) {
    // Later sprms overwrite earlier ones, except strike, where single and double strike are
    // combined so that either one sets it.
    CharProps c;
    for_each_sprm(grpprl, [&](std::uint16_t sprm, Bytes op) {
        switch (sprm) {
            case sprmCFBold:
                c.bold = toggle(op[0]);
                break;
            case sprmCFItalic:
                c.italic = toggle(op[0]);
                break;
            case sprmCFStrike:
            case sprmCFDStrike:
                c.strike = c.strike || toggle(op[0]);
                break;
            case sprmCFRMarkDel:
                c.deleted = op[0] != 0;
                break;
            case sprmCFSpec:
                c.special = op[0] != 0;
                break;
            default:
                break;
        }
    });
    return c;
}

// Reads the FKP pages that a PlcBteChpx or PlcBtePapx points to.
std::vector<FcRun> read_fkps(Bytes word, Bytes table, std::uint32_t fc, std::uint32_t lcb,
                             bool paragraphs) {
    // A PlcBte holds n+1 four-byte FCs and n four-byte page numbers, so n = (lcb - 4) / 8; under
    // 12 bytes there is no entry.
    std::vector<FcRun> runs;
    auto plc = slice(table, fc, lcb);
    if (!plc || lcb < 12) {
        return runs;
    }
    const std::size_t n = (lcb - 4) / 8;
    std::set<std::uint32_t> pages_seen;
    for (std::size_t i = 0; i < n; ++i) {
        // The page number is the low 22 bits; a page that appears more than once is read only
        // once.
        const std::uint32_t pn = le32(*plc, 4 * (n + 1) + 4 * i) & 0x3FFFFF;
        if (!pages_seen.insert(pn).second) {
            continue;
        }
        // Each FKP is 512 bytes at pn × 512, and pages that lie outside the stream are skipped.
        auto page = slice(word, static_cast<std::size_t>(pn) * 512, 512);
        if (!page) {
            continue;
        }
        // The run count is in the page's last byte.
        const std::size_t crun = le8(*page, 511);
        // The crun+1 FCs and crun entries (13 bytes each for paragraphs, 1 byte for characters)
        // must fit before byte 511, or the page is skipped.
        if (4 * (crun + 1) + crun * (paragraphs ? 13 : 1) > 511) {
            continue;
        }
        for (std::size_t r = 0; r < crun; ++r) {
            FcRun run{le32(*page, 4 * r), le32(*page, 4 * (r + 1)), {}, 0};
            // Property offsets are stored in 2-byte units, and 0 means the run has no properties.
            const std::size_t offset = 2 * static_cast<std::size_t>(le8(
                                               *page, 4 * (crun + 1) + r * (paragraphs ? 13 : 1)));
            if (offset != 0 && offset < 511) {
                if (paragraphs) {
                    std::size_t cb = le8(*page, offset);
                    std::size_t at = offset + 1;
                    // A PAPX count of 0 takes a word count from the next byte (cb = 2 × that);
                    // otherwise cb = 2 × count − 1. The body starts with the 2-byte istd, followed
                    // by the grpprl.
                    if (cb == 0) {
                        cb = 2 * static_cast<std::size_t>(le8(*page, at));
                        ++at;
                    } else {
                        cb = 2 * cb - 1;
                    }
                    if (auto body = slice(page->first(511), at, cb); body && cb >= 2) {
                        run.istd = le16(*body, 0);
                        run.grpprl = body->subspan(2);
                    }
                } else {
                    const std::size_t cb = le8(*page, offset);
                    if (auto body = slice(page->first(511), offset + 1, cb)) {
                        run.grpprl = *body;
                    }
                }
            }
            // Runs whose range is empty are dropped.
            if (run.end > run.start) {
                runs.push_back(run);
            }
        }
    }
    // Runs of the same start keep their page order.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // The index tiebreak keeps runs with equal starts in page order.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return runs[a].start != runs[b].start ? runs[a].start < runs[b].start : a < b;
    });
    std::vector<FcRun> sorted;
    sorted.reserve(runs.size());
    for (std::size_t i : order) {
        sorted.push_back(runs[i]);
    }
    return sorted;
}

const FcRun* find_run(const std::vector<FcRun>& runs, std::uint32_t fc) {
    // Finds the last run starting at or before fc, then checks that fc is before its end. With
    // runs [0,100) and [100,300), fc 150 gives the second run and fc 300 gives null.
    auto it = std::upper_bound(runs.begin(), runs.end(), fc,
                               [](std::uint32_t v, const FcRun& r) { return v < r.start; });
    if (it == runs.begin()) {
        return nullptr;
    }
    --it;
    return fc < it->end ? &*it : nullptr;
}

}  // namespace lyrnox::office::doc
