/*
 * Turns one worksheet substream into a Section holding a table. read walks the records from the
 * sheet's offset, collecting text for each cell record through add and number, along with the
 * merged ranges. table then sorts and deduplicates the cells and fixes the row and column extent.
 * It clips that extent to the row limit and to a cell budget shared by all sheets read through the
 * same SheetReader, then lays out the grid with row and column spans. compiled_ and used_cells_
 * persist between calls, so later sheets see the earlier ones' format cache and budget use.
 */
#include "office/xls/sheet_reader.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

#include "base/error.hpp"
#include "office/cell_format.hpp"
#include "office/xls/records.hpp"
#include "office/xls/xls_reader.hpp"

namespace lyrnox::office::xls {
namespace {

constexpr std::size_t kCellBudget = 2'000'000;

}  // namespace

std::expected<Section, std::string> SheetReader::read(const SheetInfo& info) {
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
        // BOF and EOF pairs count nesting, so records of an embedded substream such as a chart are
        // skipped and only the sheet's own EOF ends the loop.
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
        // Cell records share the layout row, column, XF index in their first 6 bytes; only the
        // cases below use these values.
        const std::uint32_t row = le16(d, 0);
        const std::uint32_t col = le16(d, 2);
        const std::uint16_t xf = le16(d, 4);
        switch (r.type) {
            case LABELSST:
                if (d.size() >= 10) {
                    const std::uint32_t index = le32(d, 6);
                    // A shared string index past the SST still records an empty cell, which blanks
                    // any earlier value at the same position.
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
                    // After the row and first column come 6-byte entries of XF index and RK value,
                    // then a 2-byte last column; (size - 6) / 6 counts the entries, which take
                    // consecutive columns.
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
                    // A result whose top two bytes are 0xFFFF is not a number; byte 6 then gives
                    // its kind and byte 8 its boolean or error value.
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
                // The text goes to the cell of the formula that announced it; if the characters
                // are cut short, whatever was read is kept.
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
                // Each range takes 8 bytes: first row, last row, first column, last column. The
                // count is followed only as far as whole entries fit, and inverted ranges are
                // dropped.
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

void SheetReader::add(std::vector<Cell>& cells, std::uint32_t row, std::uint32_t col,
                      std::string text) {
    // BIFF8 sheets hold at most 65,536 rows and 256 columns.
    if (row <= 0xFFFF && col <= 0xFF) {
        // The current size records the arrival order, which later breaks ties so that the last
        // record for a cell wins.
        cells.push_back({row, col, std::move(text), cells.size()});
    }
}

std::string SheetReader::number(double value, std::uint16_t xf) {
    // An XF index outside the XF table falls back to the General format.
    if (xf >= g_.xf_formats.size()) {
        return general_.display(value, g_.date1904);
    }
    // Each format code is parsed once, when a cell first uses it.
    const std::uint16_t id = g_.xf_formats[xf];
    auto it = compiled_.find(id);
    if (it == compiled_.end()) {
        std::string_view code = builtin_number_format(id);
        // A FORMAT record with the same id overrides the built-in code.
        if (auto custom = g_.formats.find(id); custom != g_.formats.end()) {
            code = custom->second;
        }
        it = compiled_.emplace(id, CellFormat(code)).first;
    }
    return it->second.display(value, g_.date1904);
}

std::vector<Block> SheetReader::table(std::vector<Cell>& cells, const std::vector<Merge>& merges) {
    std::vector<Block> blocks;
    // Later records for the same cell win; cells without text take no room.
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.col != b.col ? a.col < b.col : a.order < b.order;
    });
    std::vector<Cell> kept;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // After sorting, the last entry of each run of equal positions is the latest record, so a
        // later empty text hides an earlier value rather than leaving it.
        if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row &&
            cells[i + 1].col == cells[i].col) {
            continue;
        }
        if (!cells[i].text.empty()) {
            kept.push_back(std::move(cells[i]));
        }
    }
    cells = std::move(kept);
    // Only cells that show something make the table: formatting alone, merged or not, does
    // not.
    if (cells.empty()) {
        return blocks;
    }
    auto shows = [&](std::uint32_t row, std::uint32_t col) {
        return std::binary_search(cells.begin(), cells.end(), Cell{row, col, {}},
                                  [](const Cell& a, const Cell& b) {
                                      return a.row != b.row ? a.row < b.row : a.col < b.col;
                                  });
    };
    // cells is sorted by row, so its ends give the row extent; the columns need a scan.
    std::uint32_t first_row = cells.front().row;
    std::uint32_t last_row = cells.back().row;
    std::uint32_t first_col = 0xFFFFFFFF;
    std::uint32_t last_col = 0;
    for (const Cell& c : cells) {
        first_col = std::min(first_col, c.col);
        last_col = std::max(last_col, c.col);
    }
    // Merged ranges around a shown cell widen the extent where they start inside the shown rows.
    const std::uint64_t window_end = static_cast<std::uint64_t>(first_row) + kMaxSheetRows;
    for (const Merge& m : merges) {
        // A merge counts only when its top-left cell shows text and it starts within kMaxSheetRows
        // of the first shown row, so a far-off merge cannot stretch the table.
        if (m.first_row < first_row || m.first_row >= window_end ||
            !shows(m.first_row, m.first_col)) {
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
    // Counts the rows actually laid out, so the next sheet's budget shrinks by this table's size.
    used_cells_ += shown_rows * columns;

    // Cells covered by a merge (other than its top-left cell) are left out.
    std::vector<std::uint8_t> covered(shown_rows * columns, 0);
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::uint32_t, std::uint32_t>>
        spans;
    // Merges are taken in record order, and spans are clipped to the shown grid. Example: a merge
    // over rows 5-9, with 7 shown rows and first_row 0, gets r0 5, r1 6 and rowspan 2.
    for (const Merge& m : merges) {
        if (m.first_row < first_row || m.first_col < first_col ||
            m.first_row - first_row >= shown_rows) {
            continue;
        }
        const std::uint32_t r0 = m.first_row - first_row;
        const std::uint32_t c0 = m.first_col - first_col;
        const std::uint32_t r1 = std::min<std::uint32_t>(
            m.last_row - first_row, static_cast<std::uint32_t>(shown_rows - 1));
        const std::uint32_t c1 = std::min<std::uint32_t>(m.last_col - first_col,
                                                         static_cast<std::uint32_t>(columns - 1));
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
    // next walks the sorted cells in step with the grid, so the layout is a single pass over both.
    std::size_t next = 0;
    for (std::uint32_t r = 0; r < shown_rows; ++r) {
        TableRow& row = t.rows[r];
        row.cells.reserve(columns);
        for (std::uint32_t c = 0; c < columns; ++c) {
            const Cell* value = nullptr;
            // The pointer advances before the covered check, so a value lying under a merge is
            // passed over and dropped rather than shifting later cells.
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
            // Only the top-left cell of a merge carries its span; covered cells were skipped
            // above, so rows crossing a merge hold fewer entries than there are columns.
            if (auto it = spans.find({r, c}); it != spans.end()) {
                cell.rowspan = it->second.first;
                cell.colspan = it->second.second;
            }
            row.cells.push_back(std::move(cell));
        }
    }
    blocks.push_back(std::move(t));
    // When the row limit or the budget cut rows, a notice built from the hidden, total and shown
    // row counts follows the table.
    if (shown_rows < total_rows) {
        blocks.push_back(
            Block::plain(sheet_cut_notice(total_rows - shown_rows, total_rows, shown_rows)));
    }
    return blocks;
}

}  // namespace lyrnox::office::xls
