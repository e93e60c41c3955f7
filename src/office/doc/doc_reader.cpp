#include "office/doc/doc_reader.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "office/cfb/compound_file.hpp"
#include "office/cfb/text.hpp"

namespace lyrnox::office::doc {
namespace {

// FibRgFcLcb97 indexes of the (fc, lcb) pairs that the reader uses.
constexpr std::size_t kStshf = 1;
constexpr std::size_t kPlcfBteChpx = 12;
constexpr std::size_t kPlcfBtePapx = 13;
constexpr std::size_t kClx = 33;
constexpr std::size_t kPlfLst = 73;
constexpr std::size_t kPlfLfo = 74;

constexpr std::uint16_t kWordIdent = 0xA5EC;
constexpr std::uint16_t kWord97Version = 0x00C1;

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

constexpr std::size_t kMaxFieldDepth = 64;
constexpr std::size_t kMaxFieldCode = 4096;

// Calls f(sprm, operand) for each property modifier of a grpprl; stops at a truncated one.
template <class F>
void for_each_sprm(Bytes grpprl, F&& f) {
    std::size_t at = 0;
    while (at + 2 <= grpprl.size()) {
        const std::uint16_t sprm = le16(grpprl, at);
        at += 2;
        std::size_t size = 0;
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
                    size = static_cast<std::size_t>(le16(grpprl, at)) + 1;
                } else if (sprm == sprmPChgTabs) {
                    size = static_cast<std::size_t>(le8(grpprl, at)) + 1;
                } else {
                    size = static_cast<std::size_t>(le8(grpprl, at)) + 1;
                }
                break;
        }
        if (!fits(grpprl, at, size)) {
            return;
        }
        f(sprm, grpprl.subspan(at, size));
        at += size;
    }
}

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
                p.itap = static_cast<int>(std::min<std::uint32_t>(le32(op, 0), 64));
                break;
            case sprmPFInnerTableCell:
                p.inner_cell = op[0] != 0;
                break;
            case sprmPFInnerTtp:
                p.inner_ttp = op[0] != 0;
                break;
            case sprmPIlfo:
                p.ilfo = static_cast<std::int16_t>(le16(op, 0));
                break;
            case sprmPIlvl:
                p.ilvl = std::min<int>(op[0], 8);
                break;
            case sprmTTableHeader:
                if (!p.table) {
                    p.table.emplace();
                }
                p.table->header = op[0] != 0;
                break;
            case sprmTDefTable: {
                // cb (2 bytes), itcMac, rgdxaCenter[itcMac + 1], rgTc80[itcMac] (20 bytes each)
                const std::size_t count = le8(op, 2);
                TableDef def;
                if (p.table) {
                    def.header = p.table->header;
                }
                std::size_t at = 3;
                for (std::size_t i = 0; i <= count && fits(op, at, 2); ++i, at += 2) {
                    def.centers.push_back(static_cast<std::int16_t>(le16(op, at)));
                }
                for (std::size_t i = 0; i < count; ++i, at += 20) {
                    def.flags.push_back(fits(op, at, 2) ? le16(op, at) : 0);
                }
                p.table = std::move(def);
                break;
            }
            case sprmTVertMerge: {
                // cb, itc, vertMerge
                if (p.table && op.size() >= 3 && op[1] < p.table->flags.size()) {
                    auto& f = p.table->flags[op[1]];
                    f = static_cast<std::uint16_t>((f & ~0x60U) | ((op[2] & 3U) << 5));
                }
                break;
            }
            default:
                break;
        }
    });
    if (p.itap > 0) {
        p.in_table = true;
    } else if (p.in_table) {
        p.itap = 1;
    }
}

struct CharProps {
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool deleted = false;
    bool special = false;
};

bool toggle(std::uint8_t v) {
    return v == 1 || v == 0x81;
}

CharProps char_props(Bytes grpprl) {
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

// One run of a property FKP: the file positions it covers and its modifiers.
struct FcRun {
    std::uint32_t start;
    std::uint32_t end;
    Bytes grpprl;
    std::uint16_t istd = 0;
};

// Reads the FKP pages that a PlcBteChpx or PlcBtePapx points to.
std::vector<FcRun> read_fkps(Bytes word, Bytes table, std::uint32_t fc, std::uint32_t lcb,
                             bool paragraphs) {
    std::vector<FcRun> runs;
    auto plc = slice(table, fc, lcb);
    if (!plc || lcb < 12) {
        return runs;
    }
    const std::size_t n = (lcb - 4) / 8;
    std::set<std::uint32_t> pages_seen;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t pn = le32(*plc, 4 * (n + 1) + 4 * i) & 0x3FFFFF;
        if (!pages_seen.insert(pn).second) {
            continue;
        }
        auto page = slice(word, static_cast<std::size_t>(pn) * 512, 512);
        if (!page) {
            continue;
        }
        const std::size_t crun = le8(*page, 511);
        if (4 * (crun + 1) + crun * (paragraphs ? 13 : 1) > 511) {
            continue;
        }
        for (std::size_t r = 0; r < crun; ++r) {
            FcRun run{le32(*page, 4 * r), le32(*page, 4 * (r + 1)), {}, 0};
            const std::size_t offset = 2 * static_cast<std::size_t>(le8(
                                               *page, 4 * (crun + 1) + r * (paragraphs ? 13 : 1)));
            if (offset != 0 && offset < 511) {
                if (paragraphs) {
                    std::size_t cb = le8(*page, offset);
                    std::size_t at = offset + 1;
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

// The run that covers the file position, if any.
const FcRun* find_run(const std::vector<FcRun>& runs, std::uint32_t fc) {
    auto it = std::upper_bound(runs.begin(), runs.end(), fc,
                               [](std::uint32_t v, const FcRun& r) { return v < r.start; });
    if (it == runs.begin()) {
        return nullptr;
    }
    --it;
    return fc < it->end ? &*it : nullptr;
}

struct Style {
    int heading = 0;  // 1..9 for the built-in heading styles
    int ilfo = -1;
    int ilvl = 0;
    std::uint16_t base = 0x0FFF;
};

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

std::vector<Style> read_styles(Bytes table, std::uint32_t fc, std::uint32_t lcb) {
    std::vector<Style> styles;
    auto stsh = slice(table, fc, lcb);
    if (!stsh || lcb < 4) {
        return styles;
    }
    const std::size_t cb_stshi = le16(*stsh, 0);
    const std::size_t count = le16(*stsh, 2);
    const std::size_t cb_base = le16(*stsh, 4);
    std::size_t at = 2 + cb_stshi;
    for (std::size_t i = 0; i < count && at + 2 <= stsh->size(); ++i) {
        const std::size_t cb = le16(*stsh, at);
        at += 2;
        Style style;
        auto std_bytes = slice(*stsh, at, cb);
        at += cb;
        if (!std_bytes || cb == 0 || cb_base < 10) {
            styles.push_back(style);
            continue;
        }
        const Bytes s = *std_bytes;
        const std::uint16_t sti = le16(s, 0) & 0x0FFF;
        const std::uint16_t stk = le16(s, 2) & 0x000F;
        style.base = static_cast<std::uint16_t>(le16(s, 2) >> 4);
        const std::size_t cupx = le16(s, 4) & 0x000F;
        if (sti >= 1 && sti <= 9) {
            style.heading = sti;
        }
        std::size_t p = cb_base;
        const std::size_t name_len = le16(s, p);
        std::u16string name;
        for (std::size_t c = 0; c < name_len && fits(s, p + 2 + 2 * c, 2); ++c) {
            name.push_back(static_cast<char16_t>(le16(s, p + 2 + 2 * c)));
        }
        int level = 0;
        if (style.heading == 0 && is_heading_name(name, level)) {
            style.heading = level;
        }
        p += 2 + 2 * (name_len + 1);
        if (stk == 1 && cupx >= 1) {
            // The paragraph UPX: cbUpx, istd, grpprl.
            if (p % 2) {
                ++p;
            }
            const std::size_t cb_upx = le16(s, p);
            if (auto upx = slice(s, p + 2, cb_upx); upx && cb_upx >= 2) {
                ParaProps props;
                apply_para_sprms(upx->subspan(2), props);
                style.ilfo = props.ilfo;
                style.ilvl = props.ilvl;
            }
        }
        styles.push_back(style);
    }
    return styles;
}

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
                      std::uint32_t lfo_fc, std::uint32_t lfo_lcb) {
    ListTables lists;
    if (lst_lcb >= 2 && fits(table, lst_fc, lst_lcb)) {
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
            const int n = l.simple ? 1 : 9;
            for (int k = 0; k < n; ++k) {
                if (!fits(table, at, 28)) {
                    break;
                }
                const std::uint8_t nfc = le8(table, at + 4);
                const std::size_t cb_chpx = le8(table, at + 24);
                const std::size_t cb_papx = le8(table, at + 25);
                levels.push_back(nfc != 23 && nfc != 0xFF);
                at += 28 + cb_chpx + cb_papx;
                const std::size_t cch = le16(table, at);
                at += 2 + 2 * cch;
            }
            lists.ordered_by_lsid[l.lsid] = std::move(levels);
        }
    }
    if (lfo_lcb >= 4 && fits(table, lfo_fc, lfo_lcb)) {
        const std::size_t count = le32(table, lfo_fc);
        std::size_t at = lfo_fc + 4;
        for (std::size_t i = 0; i < count && fits(table, at, 16); ++i, at += 16) {
            lists.lfo_lsid.push_back(static_cast<std::int32_t>(le32(table, at)));
        }
    }
    return lists;
}

struct Piece {
    std::uint32_t cp_start;
    std::uint32_t cp_end;
    std::uint32_t fc;  // byte position of the first character in the WordDocument stream
    bool compressed;
};

std::expected<std::vector<Piece>, std::string> read_pieces(Bytes word, Bytes table,
                                                           std::uint32_t fc, std::uint32_t lcb) {
    auto clx = slice(table, fc, lcb);
    if (!clx || lcb == 0) {
        return std::unexpected(
            fmt("invalid piece table: the CLX ({} bytes at {}) lies outside the table stream", lcb,
                fc));
    }
    std::size_t at = 0;
    // Skip the Prc blocks (0x01, cbGrpprl, grpprl).
    while (at < clx->size() && (*clx)[at] == 0x01) {
        const std::size_t cb =
            static_cast<std::int16_t>(le16(*clx, at + 1)) < 0 ? 0 : le16(*clx, at + 1);
        at += 3 + cb;
    }
    if (at >= clx->size() || (*clx)[at] != 0x02) {
        return std::unexpected("invalid piece table: no piece descriptor table in the CLX");
    }
    const std::size_t plc_size = le32(*clx, at + 1);
    auto plc = slice(*clx, at + 5, plc_size);
    if (!plc || plc_size < 16 || (plc_size - 4) % 12 != 0) {
        return std::unexpected(fmt("invalid piece table: a piece table of {} bytes", plc_size));
    }
    const std::size_t n = (plc_size - 4) / 12;
    std::vector<Piece> pieces;
    pieces.reserve(n);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = le32(*plc, 4 * i);
        const std::uint32_t b = le32(*plc, 4 * (i + 1));
        if (b < a) {
            return std::unexpected(fmt(
                "invalid piece table: piece {} ends (CP {}) before it starts (CP {})", i, b, a));
        }
        const std::size_t pcd = 4 * (n + 1) + 8 * i;
        const std::uint32_t raw = le32(*plc, pcd + 2);
        Piece p{a, b, raw & 0x3FFFFFFF, (raw & 0x40000000) != 0};
        if (p.compressed) {
            p.fc /= 2;
        }
        const std::uint64_t bytes = static_cast<std::uint64_t>(b - a) * (p.compressed ? 1 : 2);
        if (p.fc > word.size() || bytes > word.size() - p.fc) {
            return std::unexpected(
                fmt("invalid piece table: piece {} ({} bytes at {}) lies outside the WordDocument "
                    "stream",
                    i, bytes, p.fc));
        }
        total += b - a;
        if (total > word.size()) {
            return std::unexpected(
                "invalid piece table: the pieces hold more text than the WordDocument stream");
        }
        pieces.push_back(p);
    }
    return pieces;
}

struct Field {
    bool separated = false;
    std::u16string code;
    std::string link;
};

struct Para {
    std::vector<Inline> runs;
    ParaProps props;
    char16_t terminator = 0x0D;
};

// Turns the main text into paragraphs with their properties.
class TextWalker {
  public:
    TextWalker(Bytes word, const std::vector<Piece>& pieces, const std::vector<FcRun>& chpx,
               const std::vector<FcRun>& papx)
        : word_(word), pieces_(pieces), chpx_(chpx), papx_(papx) {}

    std::vector<Para> walk(std::uint32_t ccp_text) {
        for (const Piece& p : pieces_) {
            if (p.cp_start >= ccp_text) {
                break;
            }
            const std::uint32_t end = std::min(p.cp_end, ccp_text);
            const std::uint32_t width = p.compressed ? 1 : 2;
            for (std::uint32_t cp = p.cp_start; cp < end; ++cp) {
                const std::uint32_t fc = p.fc + (cp - p.cp_start) * width;
                const char16_t ch = p.compressed
                                        ? static_cast<char16_t>(cp1252_to_unicode(word_[fc]))
                                        : static_cast<char16_t>(le16(word_, fc));
                take(ch, fc, width);
            }
        }
        flush();
        if (!paragraph_.empty()) {
            end_paragraph(0, 0);
        }
        return std::move(paras_);
    }

  private:
    bool hidden() const {
        return std::any_of(fields_.begin(), fields_.end(),
                           [](const Field& f) { return !f.separated; });
    }

    RunStyle style_for(const CharProps& c) const {
        RunStyle s{c.bold, c.italic, c.strike, std::nullopt};
        for (auto it = fields_.rbegin(); it != fields_.rend(); ++it) {
            if (!it->link.empty()) {
                s.link = it->link;
                break;
            }
        }
        return s;
    }

    CharProps props_at(std::uint32_t fc) {
        if (!chpx_run_ || fc < chpx_run_->start || fc >= chpx_run_->end) {
            chpx_run_ = find_run(chpx_, fc);
            current_chars_ = chpx_run_ ? char_props(chpx_run_->grpprl) : CharProps{};
        }
        return current_chars_;
    }

    void take(char16_t ch, std::uint32_t fc, std::uint32_t width) {
        switch (ch) {
            case 0x13:
                if (fields_.size() < kMaxFieldDepth) {
                    fields_.push_back({});
                } else {
                    ++overflow_fields_;
                }
                return;
            case 0x14:
                if (overflow_fields_ == 0 && !fields_.empty() && !fields_.back().separated) {
                    fields_.back().separated = true;
                    fields_.back().link = hyperlink_target(fields_.back().code);
                }
                return;
            case 0x15:
                if (overflow_fields_ > 0) {
                    --overflow_fields_;
                } else if (!fields_.empty()) {
                    flush();
                    fields_.pop_back();
                }
                return;
            case 0x0D:
            case 0x07:
                end_paragraph(ch, fc);
                return;
            case 0x0C: {
                // A section break ends its paragraph; a page break inside one does not.
                const FcRun* run = find_run(papx_, fc);
                if (run && run->end == fc + width) {
                    end_paragraph(0x0D, fc);
                }
                return;
            }
            default:
                break;
        }
        if (overflow_fields_ > 0) {
            return;
        }
        if (!fields_.empty() && !fields_.back().separated) {
            if (fields_.back().code.size() < kMaxFieldCode) {
                fields_.back().code.push_back(ch);
            }
            return;
        }
        if (hidden()) {
            return;
        }
        const CharProps c = props_at(fc);
        if (c.deleted) {
            return;
        }
        if (ch == 0x0B) {
            flush();
            paragraph_.push_back(Inline::line_break());
            return;
        }
        if (ch < 0x20 && ch != 0x09) {
            if (ch == 0x1E) {
                ch = u'-';
            } else {
                return;
            }
        }
        if (c.special) {
            return;  // pictures, drawn objects, footnote marks and symbols
        }
        const RunStyle style = style_for(c);
        if (!pending_.empty() && !(style == pending_style_)) {
            flush();
        }
        pending_style_ = style;
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            high_surrogate_ = ch;
            return;
        }
        std::uint32_t cp = ch;
        if (ch >= 0xDC00 && ch <= 0xDFFF && high_surrogate_ != 0) {
            cp = 0x10000 + ((static_cast<std::uint32_t>(high_surrogate_) - 0xD800) << 10) +
                 (ch - 0xDC00U);
        }
        high_surrogate_ = 0;
        append_utf8(pending_, cp);
    }

    void flush() {
        if (!pending_.empty()) {
            append_text(paragraph_, pending_, pending_style_);
            pending_.clear();
        }
    }

    void end_paragraph(char16_t terminator, std::uint32_t fc) {
        flush();
        Para para;
        para.runs = std::move(paragraph_);
        paragraph_.clear();
        para.terminator = terminator;
        if (terminator != 0) {
            if (const FcRun* run = find_run(papx_, fc)) {
                para.props.istd = run->istd;
                apply_para_sprms(run->grpprl, para.props);
            }
        }
        paras_.push_back(std::move(para));
    }

    Bytes word_;
    const std::vector<Piece>& pieces_;
    const std::vector<FcRun>& chpx_;
    const std::vector<FcRun>& papx_;
    const FcRun* chpx_run_ = nullptr;
    CharProps current_chars_;
    std::vector<Field> fields_;
    std::size_t overflow_fields_ = 0;
    std::vector<Inline> paragraph_;
    std::string pending_;
    RunStyle pending_style_;
    char16_t high_surrogate_ = 0;
    std::vector<Para> paras_;
};

// Builds the blocks of the section from the paragraphs.
class BlockBuilder {
  public:
    BlockBuilder(std::vector<Para>& paras, const std::vector<Style>& styles,
                 const ListTables& lists)
        : paras_(paras), styles_(styles), lists_(lists) {}

    std::vector<Block> build() {
        std::vector<Block> blocks;
        std::size_t i = 0;
        while (i < paras_.size()) {
            if (paras_[i].props.in_table) {
                blocks.push_back(table(i));
            } else if (list_level(paras_[i])) {
                std::size_t start = i;
                std::size_t end = i;
                // One list per run of paragraphs of the same list; a top-level item of
                // another list starts a new one.
                const int ilfo = list_of(paras_[start]);
                while (end < paras_.size() && !paras_[end].props.in_table &&
                       list_level(paras_[end]) &&
                       (end == start || *list_level(paras_[end]) > 0 ||
                        list_of(paras_[end]) == ilfo)) {
                    ++end;
                }
                i = start;
                blocks.push_back(list(i, end, *list_level(paras_[start]), 0));
                i = end;
            } else {
                blocks.push_back(plain_block(paras_[i]));
                ++i;
            }
        }
        return blocks;
    }

  private:
    const Style* style_of(const Para& p) const {
        return p.props.istd < styles_.size() ? &styles_[p.props.istd] : nullptr;
    }

    // The list level of a list paragraph, or nullopt for other paragraphs.
    std::optional<int> list_level(const Para& p) const {
        int ilfo = p.props.ilfo;
        int ilvl = p.props.ilvl;
        const Style* s = style_of(p);
        if (ilfo < 0 && s) {
            ilfo = s->ilfo;
            ilvl = s->ilvl;
        }
        if (ilfo <= 0 || !lists_.ordered(ilfo, ilvl)) {
            return std::nullopt;
        }
        return ilvl;
    }

    int list_of(const Para& p) const {
        const Style* s = style_of(p);
        return p.props.ilfo < 0 && s ? s->ilfo : p.props.ilfo;
    }

    bool ordered(const Para& p) const {
        int ilfo = p.props.ilfo;
        int ilvl = p.props.ilvl;
        const Style* s = style_of(p);
        if (ilfo < 0 && s) {
            ilfo = s->ilfo;
            ilvl = s->ilvl;
        }
        return lists_.ordered(ilfo, ilvl).value_or(false);
    }

    Block plain_block(Para& p) const {
        const Style* s = style_of(p);
        if (s && s->heading > 0) {
            return Block::heading(s->heading, std::move(p.runs));
        }
        return Block::paragraph(std::move(p.runs));
    }

    // Items from i while their level is at least `level`; deeper items nest into the last one.
    Block list(std::size_t& i, std::size_t end, int level, int depth) {
        Block b = Block::of_kind(Block::Kind::List);
        b.ordered = ordered(paras_[i]);
        while (i < end) {
            const int l = *list_level(paras_[i]);
            if (l < level) {
                break;
            }
            if (l > level && depth + 1 < kMaxNesting) {
                if (b.items.empty()) {
                    b.items.emplace_back();
                }
                b.items.back().nested.push_back(list(i, end, l, depth + 1));
                continue;
            }
            ListItem item;
            item.blocks.push_back(Block::paragraph(std::move(paras_[i].runs)));
            b.items.push_back(std::move(item));
            ++i;
        }
        return b;
    }

    struct RawRow {
        std::vector<std::vector<Block>> cells;
        std::optional<TableDef> def;
    };

    Block table(std::size_t& i) {
        std::vector<RawRow> rows;
        RawRow row;
        std::vector<Block> cell;
        bool in_nested = false;
        while (i < paras_.size() && paras_[i].props.in_table) {
            Para& p = paras_[i];
            ++i;
            if (p.props.itap >= 2) {
                // A table inside a cell: its text joins the outer cell.
                if (!in_nested) {
                    cell.push_back(Block::plain(kNestedTableNotice));
                    in_nested = true;
                }
                if (!p.props.inner_ttp) {
                    cell.push_back(plain_block(p));
                }
                continue;
            }
            in_nested = false;
            if (p.props.ttp) {
                if (!cell.empty()) {
                    row.cells.push_back(std::move(cell));
                    cell.clear();
                }
                row.def = std::move(p.props.table);
                rows.push_back(std::move(row));
                row = RawRow{};
                continue;
            }
            cell.push_back(plain_block(p));
            if (p.terminator == 0x07) {
                row.cells.push_back(std::move(cell));
                cell.clear();
            }
        }
        if (!cell.empty()) {
            row.cells.push_back(std::move(cell));
        }
        if (!row.cells.empty()) {
            rows.push_back(std::move(row));
        }
        return assemble(rows);
    }

    static Block assemble(std::vector<RawRow>& raw) {
        // The column grid: every cell boundary of every row.
        std::vector<std::int16_t> grid;
        for (const RawRow& r : raw) {
            if (r.def && r.def->centers.size() == r.cells.size() + 1) {
                grid.insert(grid.end(), r.def->centers.begin(), r.def->centers.end());
            }
        }
        std::sort(grid.begin(), grid.end());
        grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
        auto grid_index = [&](std::int16_t x) {
            return static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.end(), x) -
                                            grid.begin());
        };

        Block table = Block::of_kind(Block::Kind::Table);
        // For each grid column, the (row, cell) that started a vertical merge there.
        std::map<std::size_t, std::pair<std::size_t, std::size_t>> open_merges;
        for (RawRow& r : raw) {
            TableRow out;
            const bool has_grid = r.def && r.def->centers.size() == r.cells.size() + 1;
            out.header = r.def && r.def->header;
            std::size_t column = 0;
            for (std::size_t c = 0; c < r.cells.size(); ++c) {
                std::uint32_t span = 1;
                std::uint16_t flags = 0;
                if (has_grid) {
                    column = grid_index(r.def->centers[c]);
                    const std::size_t last = grid_index(r.def->centers[c + 1]);
                    span = last > column ? static_cast<std::uint32_t>(last - column) : 1;
                    flags = c < r.def->flags.size() ? r.def->flags[c] : 0;
                }
                const unsigned horizontal = flags & 3U;
                const unsigned vertical = (flags >> 5) & 3U;
                if (horizontal >= 2 && !out.cells.empty()) {
                    // Merged into the cell before it.
                    out.cells.back().colspan += span;
                    column += span;
                    continue;
                }
                if (vertical == 1) {
                    auto it = open_merges.find(column);
                    if (it != open_merges.end()) {
                        auto [row_index, cell_index] = it->second;
                        table.rows[row_index].cells[cell_index].rowspan += 1;
                        column += span;
                        continue;
                    }
                }
                if (vertical == 3) {
                    open_merges[column] = {table.rows.size(), out.cells.size()};
                } else {
                    open_merges.erase(column);
                }
                TableCell cell;
                cell.blocks = std::move(r.cells[c]);
                cell.colspan = span;
                out.cells.push_back(std::move(cell));
                column += span;
            }
            table.rows.push_back(std::move(out));
        }
        return table;
    }

    std::vector<Para>& paras_;
    const std::vector<Style>& styles_;
    const ListTables& lists_;
};

}  // namespace

std::string hyperlink_target(std::u16string_view code) {
    // Tokens: quoted texts or words separated by spaces.
    std::vector<std::u16string> tokens;
    std::size_t i = 0;
    while (i < code.size()) {
        if (code[i] == u' ' || code[i] == u'\t') {
            ++i;
            continue;
        }
        std::u16string token;
        if (code[i] == u'"') {
            ++i;
            while (i < code.size() && code[i] != u'"') {
                token.push_back(code[i++]);
            }
            ++i;
        } else {
            while (i < code.size() && code[i] != u' ' && code[i] != u'\t') {
                token.push_back(code[i++]);
            }
        }
        tokens.push_back(std::move(token));
    }
    auto text = [](const std::u16string& t) {
        std::string out;
        for (char16_t c : t) {
            append_utf8(out, c);
        }
        return out;
    };
    if (tokens.empty()) {
        return {};
    }
    std::string keyword = text(tokens[0]);
    std::transform(keyword.begin(), keyword.end(), keyword.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (keyword != "HYPERLINK") {
        return {};
    }
    std::string url;
    std::string anchor;
    for (std::size_t t = 1; t < tokens.size(); ++t) {
        const std::u16string& tok = tokens[t];
        if (tok.size() == 2 && tok[0] == u'\\') {
            const char16_t sw = tok[1];
            if ((sw == u'l' || sw == u'L') && t + 1 < tokens.size()) {
                anchor = text(tokens[++t]);
            } else if ((sw == u'o' || sw == u't' || sw == u'O' || sw == u'T') &&
                       t + 1 < tokens.size()) {
                ++t;
            }
            continue;
        }
        if (url.empty()) {
            url = text(tok);
        }
    }
    if (!anchor.empty()) {
        url += "#" + anchor;
    }
    return url;
}

std::expected<Document, std::string> read(Bytes data) {
    auto file = cfb::CompoundFile::open(data);
    if (!file) {
        return std::unexpected(cfb::reader_error(file.error()));
    }
    auto word_stream = cfb::required_stream(*file, "WordDocument");
    if (!word_stream) {
        return std::unexpected(std::move(word_stream.error()));
    }
    const Bytes word(*word_stream);
    if (word.size() < 34) {
        return std::unexpected(fmt(
            "invalid FIB: the WordDocument stream is {} bytes, too short for a FIB", word.size()));
    }
    if (le16(word, 0) != kWordIdent) {
        return std::unexpected(
            fmt("invalid FIB: identifier {} is not {}", hex(le16(word, 0), 4), hex(kWordIdent, 4)));
    }
    const std::uint16_t nfib = le16(word, 2);
    if (nfib < kWord97Version) {
        return std::unexpected(
            fmt("invalid FIB: version {} is older than Word 97 ({}) and cannot be read",
                hex(nfib, 4), hex(kWord97Version, 4)));
    }
    const std::uint16_t flags = le16(word, 10);
    if (flags & 0x0100) {
        return std::unexpected("invalid FIB: the document is encrypted, which is not supported");
    }
    if (flags & 0x8000) {
        return std::unexpected("invalid FIB: the document is obfuscated, which is not supported");
    }
    // FibBase (32 bytes), csw + FibRgW97, cslw + FibRgLw97, cbRgFcLcb + FibRgFcLcb.
    const std::size_t csw = le16(word, 32);
    const std::size_t lw_at = 34 + 2 * csw;
    const std::size_t cslw = le16(word, lw_at);
    const std::size_t fclcb_count_at = lw_at + 2 + 4 * cslw;
    if (!fits(word, fclcb_count_at, 2) || cslw < 4) {
        return std::unexpected("invalid FIB: the FIB is cut short");
    }
    const std::uint32_t ccp_text = le32(word, lw_at + 2 + 12);
    const std::size_t fclcb_count = le16(word, fclcb_count_at);
    const std::size_t fclcb_at = fclcb_count_at + 2;
    if (fclcb_count <= kClx || !fits(word, fclcb_at, 8 * (kClx + 1))) {
        return std::unexpected(
            fmt("invalid FIB: {} file-position pairs are too few to locate the piece table",
                fclcb_count));
    }
    auto fc = [&](std::size_t index) {
        return index < fclcb_count ? le32(word, fclcb_at + 8 * index) : 0U;
    };
    auto lcb = [&](std::size_t index) {
        return index < fclcb_count ? le32(word, fclcb_at + 8 * index + 4) : 0U;
    };

    const char* table_name = (flags & 0x0200) ? "1Table" : "0Table";
    auto table_stream = cfb::required_stream(*file, table_name);
    if (!table_stream) {
        return std::unexpected(std::move(table_stream.error()));
    }
    const Bytes table(*table_stream);

    auto pieces = read_pieces(word, table, fc(kClx), lcb(kClx));
    if (!pieces) {
        return std::unexpected(pieces.error());
    }
    const auto chpx = read_fkps(word, table, fc(kPlcfBteChpx), lcb(kPlcfBteChpx), false);
    const auto papx = read_fkps(word, table, fc(kPlcfBtePapx), lcb(kPlcfBtePapx), true);
    const auto styles = read_styles(table, fc(kStshf), lcb(kStshf));
    const auto lists = read_lists(table, fc(kPlfLst), lcb(kPlfLst), fc(kPlfLfo), lcb(kPlfLfo));

    TextWalker walker(word, *pieces, chpx, papx);
    std::vector<Para> paras = walker.walk(ccp_text);
    BlockBuilder builder(paras, styles, lists);
    Document doc;
    doc.sections.push_back(Section{{}, builder.build()});
    return doc;
}

}  // namespace lyrnox::office::doc
