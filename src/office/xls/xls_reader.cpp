#include "office/xls/xls_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "base/error.hpp"
#include "office/cell_format.hpp"
#include "office/cfb/compound_file.hpp"
#include "office/cfb/text.hpp"

namespace lyrnox::office::xls {
namespace {

constexpr std::uint16_t BOF = 0x0809;
constexpr std::uint16_t EOF_ = 0x000A;
constexpr std::uint16_t FILEPASS = 0x002F;
constexpr std::uint16_t DATEMODE = 0x0022;
constexpr std::uint16_t FORMAT = 0x041E;
constexpr std::uint16_t XF = 0x00E0;
constexpr std::uint16_t SST = 0x00FC;
constexpr std::uint16_t CONTINUE = 0x003C;
constexpr std::uint16_t BOUNDSHEET = 0x0085;
constexpr std::uint16_t LABELSST = 0x00FD;
constexpr std::uint16_t LABEL = 0x0204;
constexpr std::uint16_t RSTRING = 0x00D6;
constexpr std::uint16_t NUMBER = 0x0203;
constexpr std::uint16_t RK = 0x027E;
constexpr std::uint16_t MULRK = 0x00BD;
constexpr std::uint16_t BOOLERR = 0x0205;
constexpr std::uint16_t FORMULA = 0x0006;
constexpr std::uint16_t STRING = 0x0207;
constexpr std::uint16_t MERGEDCELLS = 0x00E5;
constexpr std::uint16_t SHRFMLA = 0x04BC;
constexpr std::uint16_t ARRAY = 0x0221;
constexpr std::uint16_t TABLE = 0x0236;

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::size_t kCellBudget = 2'000'000;

struct Record {
    std::uint16_t type;
    Bytes data;
    std::size_t offset;
};

// Walks the records of the stream from `at`; a record running past the end is an error.
class Records {
  public:
    Records(Bytes stream, std::size_t at) : stream_(stream), at_(at) {}

    bool done() const { return at_ + 4 > stream_.size(); }

    std::expected<Record, std::string> next() {
        const std::uint16_t type = le16(stream_, at_);
        const std::size_t size = le16(stream_, at_ + 2);
        auto data = slice(stream_, at_ + 4, size);
        if (!data) {
            return std::unexpected(
                fmt("invalid BIFF record: record {} at offset {} runs past the end of the stream "
                    "({} bytes)",
                    hex(type, 4), at_, stream_.size()));
        }
        Record r{type, *data, at_};
        at_ += 4 + size;
        return r;
    }

    // The type of the next record, or 0 at the end.
    std::uint16_t peek() const { return done() ? 0 : le16(stream_, at_); }

  private:
    Bytes stream_;
    std::size_t at_;
};

// Reads across a record and the CONTINUE records after it. Unicode characters that cross
// into a CONTINUE record restart with a new option byte there.
class Continued {
  public:
    explicit Continued(std::vector<Bytes> segments) : segments_(std::move(segments)) {}

    bool at_end() {
        skip_empty();
        return seg_ >= segments_.size();
    }

    bool bytes(std::size_t n, std::vector<std::uint8_t>* out) {
        while (n > 0) {
            skip_empty();
            if (seg_ >= segments_.size()) {
                return false;
            }
            const std::size_t take = std::min(n, segments_[seg_].size() - off_);
            if (out) {
                out->insert(out->end(), segments_[seg_].begin() + static_cast<std::ptrdiff_t>(off_),
                            segments_[seg_].begin() + static_cast<std::ptrdiff_t>(off_ + take));
            }
            off_ += take;
            n -= take;
        }
        return true;
    }

    bool skip(std::uint64_t n) {
        while (n > 0) {
            skip_empty();
            if (seg_ >= segments_.size()) {
                return false;
            }
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, segments_[seg_].size() - off_));
            off_ += take;
            n -= take;
        }
        return true;
    }

    std::optional<std::uint32_t> u8() {
        std::vector<std::uint8_t> b;
        if (!bytes(1, &b)) {
            return std::nullopt;
        }
        return b[0];
    }
    std::optional<std::uint32_t> u16() {
        std::vector<std::uint8_t> b;
        if (!bytes(2, &b)) {
            return std::nullopt;
        }
        return le16(b, 0);
    }
    std::optional<std::uint32_t> u32() {
        std::vector<std::uint8_t> b;
        if (!bytes(4, &b)) {
            return std::nullopt;
        }
        return le32(b, 0);
    }

    // `count` characters, 8-bit or 16-bit as `high` says, switching width at record ends.
    bool chars(std::size_t count, bool high, std::string& out) {
        while (count > 0) {
            if (seg_ < segments_.size() && off_ >= segments_[seg_].size()) {
                // The characters go on in the next record, which starts with an option byte.
                ++seg_;
                off_ = 0;
                if (seg_ >= segments_.size() || segments_[seg_].empty()) {
                    return false;
                }
                high = (segments_[seg_][0] & 1) != 0;
                off_ = 1;
            }
            if (seg_ >= segments_.size()) {
                return false;
            }
            const Bytes seg = segments_[seg_];
            const std::size_t width = high ? 2 : 1;
            const std::size_t available = (seg.size() - off_) / width;
            if (available == 0) {
                return false;
            }
            const std::size_t take = std::min(count, available);
            const Bytes part = seg.subspan(off_, take * width);
            out += high ? utf16le_to_utf8(part) : cp1252_to_utf8(part);
            off_ += take * width;
            count -= take;
        }
        return true;
    }

  private:
    void skip_empty() {
        while (seg_ < segments_.size() && off_ >= segments_[seg_].size()) {
            ++seg_;
            off_ = 0;
        }
    }

    std::vector<Bytes> segments_;
    std::size_t seg_ = 0;
    std::size_t off_ = 0;
};

// An XLUnicodeRichExtendedString as it appears in the SST (and the STRING record).
std::optional<std::string> rich_string(Continued& in) {
    auto cch = in.u16();
    auto flags = in.u8();
    if (!cch || !flags) {
        return std::nullopt;
    }
    std::uint32_t runs = 0;
    std::uint32_t ext = 0;
    if (*flags & 0x08) {
        auto r = in.u16();
        if (!r) {
            return std::nullopt;
        }
        runs = *r;
    }
    if (*flags & 0x04) {
        auto e = in.u32();
        if (!e) {
            return std::nullopt;
        }
        ext = *e;
    }
    std::string text;
    if (!in.chars(*cch, (*flags & 1) != 0, text)) {
        return std::nullopt;
    }
    // Formatting runs and phonetic data carry nothing the preview shows.
    if (!in.skip(4ULL * runs) || !in.skip(ext)) {
        return std::nullopt;
    }
    return text;
}

// An XLUnicodeString inside one record (LABEL): cch (2 bytes), option byte, characters.
std::string unicode_string(Bytes b, std::size_t at, bool short_count) {
    const std::size_t cch = short_count ? le8(b, at) : le16(b, at);
    at += short_count ? 1 : 2;
    const bool high = (le8(b, at) & 1) != 0;
    ++at;
    const std::size_t avail = at <= b.size() ? b.size() - at : 0;
    const std::size_t n = std::min(cch, avail / (high ? 2 : 1));
    const Bytes chars = b.subspan(std::min(at, b.size()), n * (high ? 2 : 1));
    return high ? utf16le_to_utf8(chars) : cp1252_to_utf8(chars);
}

struct SheetInfo {
    std::string name;
    std::uint32_t position;
};

struct Globals {
    bool date1904 = false;
    std::map<std::uint16_t, std::string> formats;
    std::vector<std::uint16_t> xf_formats;
    std::vector<std::string> strings;
    std::vector<SheetInfo> sheets;
};

std::expected<void, std::string> check_bof(const Record& r, const std::string& where) {
    if (r.type != BOF) {
        if (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409) {
            return std::unexpected(fmt("unsupported BIFF version: BIFF{} {}",
                                       r.type == 0x0009   ? 2
                                       : r.type == 0x0209 ? 3
                                                          : 4,
                                       where));
        }
        return std::unexpected(
            fmt("invalid BIFF record: {} starts with record {}, not BOF", where, hex(r.type, 4)));
    }
    const std::uint16_t version = le16(r.data, 0);
    if (version != kBiff8) {
        const char* name = version == 0x0500 ? " (BIFF5)" : version == 0x0400 ? " (BIFF4)" : "";
        return std::unexpected(fmt("unsupported BIFF version: {}{}", hex(version, 4), name));
    }
    return {};
}

std::expected<Globals, std::string> read_globals(Bytes stream) {
    Globals g;
    Records records(stream, 0);
    if (records.done()) {
        return std::unexpected("invalid BIFF record: the Workbook stream is empty");
    }
    auto bof = TRY(records.next());
    TRY(check_bof(bof, "the workbook globals"));
    while (!records.done()) {
        auto r = TRY(records.next());
        switch (r.type) {
            case EOF_:
                return g;
            case FILEPASS:
                return std::unexpected(
                    "invalid BIFF record: FILEPASS, the workbook is encrypted, which is not "
                    "supported");
            case DATEMODE:
                g.date1904 = le16(r.data, 0) == 1;
                break;
            case FORMAT:
                if (r.data.size() >= 5) {
                    g.formats[le16(r.data, 0)] = unicode_string(r.data, 2, false);
                }
                break;
            case XF:
                g.xf_formats.push_back(le16(r.data, 2));
                break;
            case BOUNDSHEET:
                // Worksheets only: charts, macro sheets and modules hold no cells to show.
                if (r.data.size() >= 8 && le8(r.data, 5) == 0) {
                    g.sheets.push_back({unicode_string(r.data, 6, true), le32(r.data, 0)});
                }
                break;
            case SST: {
                std::vector<Bytes> segments{r.data.size() >= 8 ? r.data.subspan(8) : Bytes{}};
                while (records.peek() == CONTINUE) {
                    auto c = TRY(records.next());
                    segments.push_back(c.data);
                }
                const std::uint32_t unique = le32(r.data, 4);
                Continued in(std::move(segments));
                while (g.strings.size() < unique && !in.at_end()) {
                    auto s = rich_string(in);
                    if (!s) {
                        return std::unexpected(
                            fmt("corrupted data: shared string {} of {} is cut short",
                                g.strings.size(), unique));
                    }
                    g.strings.push_back(std::move(*s));
                }
                break;
            }
            default:
                break;
        }
    }
    return g;
}

struct Cell {
    std::uint32_t row;
    std::uint32_t col;
    std::string text;
    std::size_t order = 0;  // the record's place in the sheet: later records win
};

struct Merge {
    std::uint32_t first_row, last_row, first_col, last_col;
};

class SheetReader {
  public:
    SheetReader(const Globals& g, Bytes stream) : g_(g), stream_(stream) {}

    std::expected<Section, std::string> read(const SheetInfo& info) {
        if (info.position >= stream_.size()) {
            return std::unexpected(
                fmt("corrupted data: sheet '{}' starts at offset {}, beyond the "
                    "Workbook stream ({} bytes)",
                    info.name, info.position, stream_.size()));
        }
        Records records(stream_, info.position);
        auto bof = TRY(records.next());
        TRY(check_bof(bof, "sheet '" + info.name + "'"));
        std::vector<Cell> cells;
        std::vector<Merge> merges;
        bool expect_string = false;
        std::uint32_t string_row = 0;
        std::uint32_t string_col = 0;
        int depth = 0;  // embedded substreams (charts inside the sheet)
        while (!records.done()) {
            auto r = TRY(records.next());
            const Bytes d = r.data;
            if (r.type == BOF) {
                ++depth;
                continue;
            }
            if (r.type == EOF_) {
                if (depth == 0) {
                    break;
                }
                --depth;
                continue;
            }
            if (depth > 0) {
                continue;
            }
            const std::uint32_t row = le16(d, 0);
            const std::uint32_t col = le16(d, 2);
            const std::uint16_t xf = le16(d, 4);
            switch (r.type) {
                case LABELSST:
                    if (d.size() >= 10) {
                        const std::uint32_t index = le32(d, 6);
                        add(cells, row, col, index < g_.strings.size() ? g_.strings[index] : "");
                    }
                    break;
                case LABEL:
                case RSTRING:
                    if (d.size() >= 9) {
                        add(cells, row, col, unicode_string(d, 6, false));
                    }
                    break;
                case NUMBER:
                    if (d.size() >= 14) {
                        add(cells, row, col, number(std::bit_cast<double>(le64(d, 6)), xf));
                    }
                    break;
                case RK:
                    if (d.size() >= 10) {
                        add(cells, row, col, number(rk_value(le32(d, 6)), xf));
                    }
                    break;
                case MULRK:
                    if (d.size() >= 6) {
                        const std::size_t n = (d.size() - 6) / 6;
                        for (std::size_t i = 0; i < n; ++i) {
                            const std::size_t at = 4 + 6 * i;
                            add(cells, row, static_cast<std::uint32_t>(col + i),
                                number(rk_value(le32(d, at + 2)), le16(d, at)));
                        }
                    }
                    break;
                case BOOLERR:
                    if (d.size() >= 8) {
                        add(cells, row, col,
                            le8(d, 7) ? error_text(le8(d, 6))
                                      : std::string(display_bool(le8(d, 6) != 0)));
                    }
                    break;
                case FORMULA:
                    if (d.size() >= 14) {
                        if (le16(d, 12) != 0xFFFF) {
                            add(cells, row, col, number(std::bit_cast<double>(le64(d, 6)), xf));
                        } else {
                            switch (le8(d, 6)) {
                                case 0:  // the text follows in a STRING record
                                    expect_string = true;
                                    string_row = row;
                                    string_col = col;
                                    break;
                                case 1:
                                    add(cells, row, col, std::string(display_bool(le8(d, 8) != 0)));
                                    break;
                                case 2:
                                    add(cells, row, col, error_text(le8(d, 8)));
                                    break;
                                default:  // an empty text
                                    break;
                            }
                        }
                    }
                    break;
                case STRING:
                    if (expect_string) {
                        std::vector<Bytes> segments{d};
                        while (records.peek() == CONTINUE) {
                            auto c = TRY(records.next());
                            segments.push_back(c.data);
                        }
                        Continued in(std::move(segments));
                        auto cch = in.u16();
                        auto flags = in.u8();
                        std::string text;
                        if (cch && flags) {
                            in.chars(*cch, (*flags & 1) != 0, text);
                        }
                        add(cells, string_row, string_col, std::move(text));
                        expect_string = false;
                    }
                    break;
                case MERGEDCELLS: {
                    const std::size_t n = le16(d, 0);
                    for (std::size_t i = 0; i < n && fits(d, 2 + 8 * i, 8); ++i) {
                        const std::size_t at = 2 + 8 * i;
                        Merge m{le16(d, at), le16(d, at + 2), le16(d, at + 4), le16(d, at + 6)};
                        if (m.last_row >= m.first_row && m.last_col >= m.first_col) {
                            merges.push_back(m);
                        }
                    }
                    break;
                }
                default:
                    break;
            }
            // Shared-formula, array and table records may come between a formula and its text.
            if (r.type != FORMULA && r.type != STRING && r.type != CONTINUE && r.type != SHRFMLA &&
                r.type != ARRAY && r.type != TABLE) {
                expect_string = false;
            }
        }
        return Section{info.name, table(cells, merges)};
    }

  private:
    static void add(std::vector<Cell>& cells, std::uint32_t row, std::uint32_t col,
                    std::string text) {
        // BIFF8 sheets hold at most 65,536 rows and 256 columns.
        if (row <= 0xFFFF && col <= 0xFF) {
            cells.push_back({row, col, std::move(text), cells.size()});
        }
    }

    std::string number(double value, std::uint16_t xf) const {
        std::string_view code = "General";
        if (xf < g_.xf_formats.size()) {
            const std::uint16_t id = g_.xf_formats[xf];
            if (auto it = g_.formats.find(id); it != g_.formats.end()) {
                code = it->second;
            } else if (auto builtin = builtin_number_format(id); !builtin.empty()) {
                code = builtin;
            }
        }
        return display_number(value, code, g_.date1904);
    }

    std::vector<Block> table(std::vector<Cell>& cells, const std::vector<Merge>& merges) {
        std::vector<Block> blocks;
        // Later records for the same cell win; cells without text take no room.
        std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row   ? a.row < b.row
                   : a.col != b.col ? a.col < b.col
                                    : a.order < b.order;
        });
        std::vector<Cell> kept;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row &&
                cells[i + 1].col == cells[i].col) {
                continue;
            }
            if (!cells[i].text.empty()) {
                kept.push_back(std::move(cells[i]));
            }
        }
        cells = std::move(kept);
        if (cells.empty() && merges.empty()) {
            return blocks;
        }
        std::uint32_t first_row = cells.empty() ? merges.front().first_row : cells.front().row;
        std::uint32_t last_row = cells.empty() ? merges.front().last_row : cells.back().row;
        std::uint32_t first_col = 0xFFFFFFFF;
        std::uint32_t last_col = 0;
        for (const Cell& c : cells) {
            first_col = std::min(first_col, c.col);
            last_col = std::max(last_col, c.col);
        }
        // Merged ranges widen the extent where they start inside the shown rows.
        const std::uint64_t window_end = static_cast<std::uint64_t>(first_row) + kMaxSheetRows;
        for (const Merge& m : merges) {
            if (m.first_row < first_row || m.first_row >= window_end) {
                continue;
            }
            last_row = std::max(last_row, m.last_row);
            first_col = std::min(first_col, m.first_col);
            last_col = std::max(last_col, m.last_col);
        }
        if (first_col == 0xFFFFFFFF) {
            return blocks;
        }
        const std::size_t total_rows = last_row - first_row + 1;
        const std::size_t columns = last_col - first_col + 1;
        // A workbook-wide budget of cells keeps many wide sheets from flooding the preview.
        const std::size_t budget_rows =
            std::max<std::size_t>(1, (kCellBudget - std::min(kCellBudget, used_cells_)) / columns);
        const std::size_t shown_rows = std::min({total_rows, kMaxSheetRows, budget_rows});
        used_cells_ += shown_rows * columns;

        // Cells covered by a merge (other than its top-left cell) are left out.
        std::vector<std::uint8_t> covered(shown_rows * columns, 0);
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::uint32_t, std::uint32_t>>
            spans;
        for (const Merge& m : merges) {
            if (m.first_row < first_row || m.first_col < first_col ||
                m.first_row - first_row >= shown_rows) {
                continue;
            }
            const std::uint32_t r0 = m.first_row - first_row;
            const std::uint32_t c0 = m.first_col - first_col;
            const std::uint32_t r1 = std::min<std::uint32_t>(
                m.last_row - first_row, static_cast<std::uint32_t>(shown_rows - 1));
            const std::uint32_t c1 = std::min<std::uint32_t>(
                m.last_col - first_col, static_cast<std::uint32_t>(columns - 1));
            if (covered[r0 * columns + c0]) {
                continue;  // overlaps an earlier merge
            }
            spans[{r0, c0}] = {r1 - r0 + 1, c1 - c0 + 1};
            for (std::uint32_t r = r0; r <= r1; ++r) {
                for (std::uint32_t c = c0; c <= c1; ++c) {
                    if (r != r0 || c != c0) {
                        covered[r * columns + c] = 1;
                    }
                }
            }
        }

        Block t = Block::of_kind(Block::Kind::Table);
        t.rows.resize(shown_rows);
        std::size_t next = 0;
        for (std::uint32_t r = 0; r < shown_rows; ++r) {
            TableRow& row = t.rows[r];
            row.cells.reserve(columns);
            for (std::uint32_t c = 0; c < columns; ++c) {
                const Cell* value = nullptr;
                while (next < cells.size() &&
                       (cells[next].row - first_row < r ||
                        (cells[next].row - first_row == r && cells[next].col - first_col < c))) {
                    ++next;
                }
                if (next < cells.size() && cells[next].row - first_row == r &&
                    cells[next].col - first_col == c) {
                    value = &cells[next];
                }
                if (covered[r * columns + c]) {
                    continue;
                }
                TableCell cell;
                if (value && !value->text.empty()) {
                    cell.blocks.push_back(Block::plain(value->text));
                }
                if (auto it = spans.find({r, c}); it != spans.end()) {
                    cell.rowspan = it->second.first;
                    cell.colspan = it->second.second;
                }
                row.cells.push_back(std::move(cell));
            }
        }
        blocks.push_back(std::move(t));
        if (shown_rows < total_rows) {
            blocks.push_back(
                Block::plain(sheet_cut_notice(total_rows - shown_rows, total_rows, shown_rows)));
        }
        return blocks;
    }

    const Globals& g_;
    Bytes stream_;
    std::size_t used_cells_ = 0;
};

}  // namespace

double rk_value(std::uint32_t rk) {
    double v = 0;
    if (rk & 0x02) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        v = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCU) << 32);
    }
    return (rk & 0x01) ? v / 100 : v;
}

std::string error_text(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        case 0x2B:
            return "#GETTING_DATA";
        default:
            return "#ERR!";
    }
}

std::expected<Document, std::string> read(Bytes data) {
    auto file = cfb::CompoundFile::open(data);
    if (!file) {
        return std::unexpected(cfb::reader_error(file.error()));
    }
    if (!file->has_stream("Workbook") && file->has_stream("Book")) {
        return std::unexpected(
            "unsupported BIFF version: a BIFF5 or older workbook (\"Book\" stream)");
    }
    auto stream = TRY(cfb::required_stream(*file, "Workbook"));
    auto globals = TRY(read_globals(stream));
    Document doc;
    SheetReader reader(globals, stream);
    for (const SheetInfo& info : globals.sheets) {
        auto section = TRY(reader.read(info));
        doc.sections.push_back(std::move(section));
    }
    return doc;
}

}  // namespace lyrnox::office::xls
