/*
 * Turns the flat paragraph list into blocks: table paragraphs become one table block, runs of list
 * items become nested list blocks, and any other paragraph becomes a heading or a plain paragraph
 * according to its style. BlockBuilder walks the paragraphs once with a single index, which build,
 * list and table advance by reference, so each paragraph is consumed by one block. Each
 * paragraph's runs are moved into its block, so the paragraphs are left without runs afterwards. A
 * paragraph's list and level come from its own properties, or from its style when it names no
 * list. A paragraph is a list paragraph only when the list tables give an answer for that list and
 * level.
 */
#include "office/doc/blocks.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace lyrnox::office::doc {
namespace {

// Builds the blocks of the section from the paragraphs.
class BlockBuilder {
  public:
    // Holds references only, so the builder must not outlive its inputs; paras is changed while
    // building because runs are moved out of it.
    BlockBuilder(std::vector<Para>& paras, const std::vector<Style>& styles,
                 const ListTables& lists)
        : paras_(paras), styles_(styles), lists_(lists) {}

    std::vector<Block> build() {
        std::vector<Block> blocks;
        std::size_t i = 0;
        while (i < paras_.size()) {
            // Table paragraphs are checked first, so a table cell that also names a list still
            // goes into the table; table() advances i past the whole table.
            if (paras_[i].props.in_table) {
                blocks.push_back(table(i));
            } else if (list_level(paras_[i])) {
                // One list per run of paragraphs of the same list; a top-level item of
                // another list starts a new one. Empty paragraphs between two items of the
                // list are left out, so that its numbering goes on.
                const std::size_t start = i;
                // The list that the run belongs to at top level; top ends up as the lowest level
                // seen, so an item shallower than the first one still joins at the outermost
                // level.
                const int ilfo = list_of(paras_[start]);
                int top = *list_level(paras_[start]);
                std::size_t end = start;
                while (end < paras_.size()) {
                    // An item continues the run when it is the first one, when it is nested (level
                    // above 0, whatever list it names), or when it is a top-level item of the same
                    // list. For example, with list 3 at level 0, an item of list 5 at level 1
                    // continues the run, but a later list 5 item at level 0 stops it.
                    if (is_item(paras_[end]) && (end == start || *list_level(paras_[end]) > 0 ||
                                                 list_of(paras_[end]) == ilfo)) {
                        top = std::min(top, *list_level(paras_[end]));
                        ++end;
                        continue;
                    }
                    // The paragraph at end does not continue the run, so this looks past any empty
                    // paragraphs for an item that does.
                    std::size_t next = end;
                    while (next < paras_.size() && is_empty(paras_[next])) {
                        ++next;
                    }
                    // Stops when nothing empty was skipped, when the empties reach the end of the
                    // section, when they are followed by a non-item, or when the item after them
                    // belongs neither to the run's list nor to the last item's list. Otherwise the
                    // empties join the range and the item at next is tested again on the next
                    // pass. A level-0 item of the last item's list still fails that test, so the
                    // loop stops there with the empties already inside the range.
                    if (next == end || next == paras_.size() || !is_item(paras_[next]) ||
                        (list_of(paras_[next]) != ilfo &&
                         list_of(paras_[next]) != list_of(paras_[end - 1]))) {
                        break;
                    }
                    end = next;
                }
                // Items above the first one's level still belong to the list.
                blocks.push_back(list(i, end, top, 0));
                // list() has moved i through the range; the next block starts at end.
                i = end;
            } else {
                // Headings and plain paragraphs take one paragraph each.
                blocks.push_back(plain_block(paras_[i]));
                ++i;
            }
        }
        return blocks;
    }

  private:
    // An istd beyond the style sheet gives null, and callers treat that as having no style.
    const Style* style_of(const Para& p) const {
        return p.props.istd < styles_.size() ? &styles_[p.props.istd] : nullptr;
    }

    // The paragraph's list (ilfo) and level (ilvl): its style's when it names no list itself.
    std::pair<int, int> list_and_level(const Para& p) const {
        const Style* s = style_of(p);
        // A negative ilfo means the paragraph names no list; its own ilvl is then ignored and the
        // style's level is used as well.
        if (p.props.ilfo < 0 && s) {
            return {s->ilfo, s->ilvl};
        }
        return {p.props.ilfo, p.props.ilvl};
    }

    // The list level of a list paragraph, or nullopt for other paragraphs.
    std::optional<int> list_level(const Para& p) const {
        const auto [ilfo, ilvl] = list_and_level(p);
        // An ilfo of 0 or below, or a list and level for which the tables have no answer, means
        // the paragraph is not in a list.
        if (ilfo <= 0 || !lists_.ordered(ilfo, ilvl)) {
            return std::nullopt;
        }
        return ilvl;
    }

    // Table paragraphs are never list items, so a list run always ends at a table.
    bool is_item(const Para& p) const { return !p.props.in_table && list_level(p).has_value(); }

    // A paragraph outside tables and lists that shows nothing.
    bool is_empty(const Para& p) const {
        if (p.props.in_table || list_level(p)) {
            return false;
        }
        // Only spaces and tabs count as blank. A paragraph with no runs is empty, and any run that
        // is not text makes the paragraph non-empty.
        return std::all_of(p.runs.begin(), p.runs.end(), [](const Inline& run) {
            return run.kind == Inline::Kind::Text &&
                   run.text.find_first_not_of(" \t") == std::string::npos;
        });
    }

    int list_of(const Para& p) const { return list_and_level(p).first; }

    // The ordered flag is false when the list tables have no answer for this list and level.
    bool ordered(const Para& p) const {
        const auto [ilfo, ilvl] = list_and_level(p);
        return lists_.ordered(ilfo, ilvl).value_or(false);
    }

    // A style heading level above 0 makes the paragraph a heading of that level.
    Block plain_block(Para& p) const {
        const Style* s = style_of(p);
        if (s && s->heading > 0) {
            return Block::heading(s->heading, std::move(p.runs));
        }
        return Block::paragraph(std::move(p.runs));
    }

    // Items from i while their level is at least `level`; deeper items nest into the last one.
    // The paragraphs up to `end` are items of the list or empty ones between them.
    Block list(std::size_t& i, std::size_t end, int level, int depth) {
        // The whole list takes its ordered flag from the paragraph it starts at.
        Block b = Block::of_kind(Block::Kind::List);
        b.ordered = ordered(paras_[i]);
        while (i < end) {
            // Inside the range, any non-item is one of the empty paragraphs that build() let in.
            if (!list_level(paras_[i])) {
                ++i;  // an empty paragraph between two items
                continue;
            }
            const int l = *list_level(paras_[i]);
            // A shallower item ends this nested list; the caller one level down takes it up.
            if (l < level) {
                break;
            }
            // A deeper item opens a nested list at its own level under the last item. If the list
            // has no item yet, an empty item is created to hold it. Once depth reaches
            // kMaxNesting, deeper items are added at this level instead. Levels 0,1,1,0 give two
            // items, the first holding a nested list of two.
            if (l > level && depth + 1 < kMaxNesting) {
                if (b.items.empty()) {
                    b.items.emplace_back();
                }
                b.items.back().nested.push_back(list(i, end, l, depth + 1));
                continue;
            }
            // Each item holds one paragraph block; nested lists go into its nested field.
            ListItem item;
            item.blocks.push_back(Block::paragraph(std::move(paras_[i].runs)));
            b.items.push_back(std::move(item));
            ++i;
        }
        return b;
    }

    // A row as gathered from the paragraphs, with the definition carried by its row-end paragraph,
    // if there was one.
    struct RawRow {
        std::vector<std::vector<Block>> cells;
        std::optional<TableDef> def;
    };

    // Reads consecutive table paragraphs. A paragraph ending in a cell mark closes a cell, and a
    // ttp paragraph closes a row and supplies its TableDef. Paragraphs of nested tables (itap 2 or
    // more) are flattened into the current outer cell.
    Block table(std::size_t& i) {
        std::vector<RawRow> rows;
        RawRow row;
        std::vector<Block> cell;
        bool in_nested = false;
        while (i < paras_.size() && paras_[i].props.in_table) {
            Para& p = paras_[i];
            ++i;
            // Each stretch of nested-table paragraphs gets one notice block; the nested rows' own
            // row-end paragraphs are dropped.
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
            // Back at depth 1, so a later nested table in the same cell gets its own notice.
            in_nested = false;
            // Content still pending when the row ends becomes the row's last cell; the row-end
            // paragraph's own runs are not added to any cell.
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
            // Paragraphs without a cell mark stay in the open cell, so a cell can hold several
            // paragraphs.
            if (p.terminator == kCellMark) {
                row.cells.push_back(std::move(cell));
                cell.clear();
            }
        }
        // A table that ends without a row mark still keeps its last cell and row, with no
        // definition.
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
            // Only rows whose boundary count is one more than their cell count add to the grid;
            // other rows get one column per cell.
            if (r.def && r.def->centers.size() == r.cells.size() + 1) {
                grid.insert(grid.end(), r.def->centers.begin(), r.def->centers.end());
            }
        }
        std::sort(grid.begin(), grid.end());
        grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
        // Index of a boundary in the sorted, deduplicated grid. With row A at {0,100,200} and row
        // B at {0,200}, the grid is {0,100,200}, so B's single cell goes from index 0 to 2 and
        // gets colspan 2.
        auto grid_index = [&](std::int16_t x) {
            return static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.end(), x) -
                                            grid.begin());
        };

        Block table = Block::of_kind(Block::Kind::Table);
        // For each grid column, the (row, cell) that started a vertical merge there.
        std::map<std::size_t, std::pair<std::size_t, std::size_t>> open_merges;
        // open_merges is keyed by grid column, so a vertical merge continues only in a cell that
        // starts at the same boundary.
        for (RawRow& r : raw) {
            TableRow out;
            // Without a matching grid the cell flags are ignored, so no merges apply to this row.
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
                // The horizontal merge value sits in the low two bits and the vertical one in bits
                // 5 and 6, where apply_para_sprms stores it.
                const unsigned horizontal = flags & 3U;
                const unsigned vertical = (flags >> 5) & 3U;
                // A horizontally merged cell with no cell before it in the row is kept as an
                // ordinary cell.
                if (horizontal >= 2 && !out.cells.empty()) {
                    // Merged into the cell before it.
                    out.cells.back().colspan += span;
                    column += span;
                    continue;
                }
                // A continuing vertical merge adds one to the starting cell's rowspan, and this
                // cell's own blocks are dropped. With no open merge in that column, the cell is
                // kept as usual.
                if (vertical == 1) {
                    auto it = open_merges.find(column);
                    if (it != open_merges.end()) {
                        auto [row_index, cell_index] = it->second;
                        // row_index and cell_index refer to rows already pushed, because a merge
                        // is only recorded for a row that is then added.
                        table.rows[row_index].cells[cell_index].rowspan += 1;
                        column += span;
                        continue;
                    }
                }
                // Any cell that neither starts nor continues a merge closes the merge open at its
                // column.
                if (vertical == 3) {
                    // Records where the starting cell will be: the row being built and the cell
                    // about to be added to it.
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

    // Runs are moved out of these paragraphs while the blocks are built.
    std::vector<Para>& paras_;
    const std::vector<Style>& styles_;
    const ListTables& lists_;
};

}  // namespace

std::vector<Block> build_blocks(std::vector<Para>& paras, const std::vector<Style>& styles,
                                const ListTables& lists) {
    // A fresh builder for each call, which lives only for the call.
    return BlockBuilder(paras, styles, lists).build();
}

}  // namespace lyrnox::office::doc
