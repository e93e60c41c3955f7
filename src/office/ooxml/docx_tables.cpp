/*
 * Turns a DOCX table into a Table block of rows and cells. Rows and cells are also found inside
 * wrapper elements that transparent_content unwraps. A running grid column in each row lets a
 * vertical-merge continuation add to the rowspan of the cell that opened the merge, instead of
 * producing a cell of its own. Each cell's content becomes blocks. A table nested in a cell is
 * replaced by a notice, followed, up to kMaxNesting, by its cells' blocks in row order.
 */
#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "office/ooxml/docx_reader.hpp"

namespace lyrnox::office::docx {

// Visits tr children in document order. Any other child for which transparent_content returns a
// node is searched the same way, so rows wrapped at any depth are found.
template <class F>
void DocxReader::for_each_row(pugi::xml_node container, F&& f) {
    for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
        if (local_name(n) == "tr")
            f(n);
        else if (pugi::xml_node content = transparent_content(n))
            for_each_row(content, f);
    }
}

// The same walk as for_each_row, collecting tc elements.
template <class F>
void DocxReader::for_each_cell(pugi::xml_node container, F&& f) {
    for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
        if (local_name(n) == "tc")
            f(n);
        else if (pugi::xml_node content = transparent_content(n))
            for_each_cell(content, f);
    }
}

// open_merges is keyed by the grid column where a merge started, so a continuation joins a merge
// only when it sits at that same column.
Block DocxReader::table(pugi::xml_node tbl, int depth) {
    Block block = Block::of_kind(Block::Kind::Table);
    // For each grid column, the row and cell index of the vertical merge open there.
    std::unordered_map<std::uint32_t, std::pair<std::size_t, std::size_t>> open_merges;
    for_each_row(tbl, [&](pugi::xml_node tr) {
        TableRow row;
        pugi::xml_node trpr = child(tr, "trPr");
        row.header = child(trpr, "tblHeader") && on_off(attr(child(trpr, "tblHeader"), "val"));
        std::uint32_t column = 0;
        // gridBefore moves the first cell's column past skipped grid columns. A non-numeric value
        // reads as 0 through atoi.
        if (pugi::xml_node before = child(trpr, "gridBefore"); before && attr(before, "val"))
            column =
                static_cast<std::uint32_t>(std::clamp(std::atoi(attr(before, "val")), 0, 1000));
        // This is the index the row gets when it is pushed after its cells, known now so that a
        // restart can point at it.
        std::size_t row_index = block.rows.size();
        for_each_cell(tr, [&](pugi::xml_node tc) {
            pugi::xml_node tcpr = child(tc, "tcPr");
            std::uint32_t span = 1;
            if (pugi::xml_node gs = child(tcpr, "gridSpan"); gs && attr(gs, "val"))
                span = static_cast<std::uint32_t>(std::clamp(std::atoi(attr(gs, "val")), 1, 1000));
            pugi::xml_node vmerge = child(tcpr, "vMerge");
            const char* vval = vmerge ? attr(vmerge, "val") : nullptr;
            bool restart = vmerge && vval && std::string_view(vval) == "restart";
            bool cont = vmerge && !restart;
            if (cont) {
                auto it = open_merges.find(column);
                if (it != open_merges.end()) {
                    // Example: a restart at column 2 in row 0 stores {0, i}. A bare vMerge at
                    // column 2 in row 1 then raises rows[0].cells[i].rowspan by one and adds no
                    // cell. A continuation with no open merge falls through and becomes an
                    // ordinary cell.
                    block.rows[it->second.first].cells[it->second.second].rowspan++;
                    column += span;
                    return;
                }
            }
            TableCell cell;
            cell.colspan = span;
            read_cell(tc, cell.blocks, depth);
            if (restart)
                open_merges[column] = {row_index, row.cells.size()};
            else
                open_merges.erase(column);
            row.cells.push_back(std::move(cell));
            column += span;
        });
        block.rows.push_back(std::move(row));
    });
    return block;
}

// A cell's blocks; a nested table is flattened into the cell with the notice.
void DocxReader::read_cell(pugi::xml_node tc, std::vector<Block>& out, int depth) {
    ListBuilder lists(out);
    cell_blocks_into(tc, out, lists, depth);
    lists.finish();
}

void DocxReader::cell_blocks_into(pugi::xml_node container, std::vector<Block>& out,
                                  ListBuilder& lists, int depth) {
    for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        std::string_view name = local_name(n);
        // The list in progress is ended before the notice. At kMaxNesting depth only the notice
        // remains.
        if (name == "tbl") {
            lists.finish();
            out.push_back(Block::plain(kNestedTableNotice));
            if (depth < kMaxNesting)
                flatten(n, out, depth + 1);
        } else if (name == "p") {
            paragraph(n, out, lists, depth);
        } else if (pugi::xml_node content = transparent_content(n)) {
            cell_blocks_into(content, out, lists, depth);
        }
    }
}

// Each nested cell is read on its own, then its blocks are appended. Spans, merges and row
// boundaries are not kept.
void DocxReader::flatten(pugi::xml_node tbl, std::vector<Block>& out, int depth) {
    for_each_row(tbl, [&](pugi::xml_node tr) {
        for_each_cell(tr, [&](pugi::xml_node tc) {
            std::vector<Block> inner;
            read_cell(tc, inner, depth);
            for (Block& b : inner)
                out.push_back(std::move(b));
        });
    });
}

}  // namespace lyrnox::office::docx
