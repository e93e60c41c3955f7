// XLSX: one section per sheet in workbook order, each holding one table of cell texts.
#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/error.hpp"
#include "base/utf8.hpp"
#include "office/cell_format.hpp"
#include "office/model.hpp"
#include "office/ooxml/package.hpp"
#include "office/ooxml_readers.hpp"

namespace lyrnox::office {

namespace {

using ooxml::attr;
using ooxml::child;
using ooxml::local_name;

// Grid cells a workbook's tables may hold in all; a sheet wider than this allows shows fewer
// rows (with the cut notice) rather than exhausting memory.
constexpr std::size_t kCellBudget = 2'000'000;

// Builds the A1-style name of a zero-based column and row for error messages, with column letters
// in bijective base 26 built right to left: column 27, row 4 gives c = 28, so 'B', then c = 1, so
// 'A', and the name "AB5".
std::string cell_name(std::uint32_t column, std::uint32_t row) {
    std::string letters;
    std::uint32_t c = column + 1;
    while (c > 0) {
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
        c = (c - 1) / 26;
    }
    return letters + std::to_string(row + 1);
}

// Spreadsheet strings carry characters XML cannot hold as "_xHHHH_".
void append_unescaped(std::string& out, std::string_view text) {
    // Text without "_x" anywhere is copied whole; otherwise each position is tested for the
    // seven-character "_xHHHH_" form.
    std::size_t at = text.find("_x");
    if (at == std::string_view::npos) {
        out.append(text);
        return;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        // Only a full seven-character match with four hex digits is decoded, so "_x000D_" becomes
        // U+000D; a run such as "_x00G1_" keeps its underscore and is copied one character at a
        // time.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            int v = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                int h = base::hex_digit(text[i + k]);
                ok = ok && h >= 0;
                v = v * 16 + h;
            }
            if (ok) {
                base::append_utf8(out, static_cast<char32_t>(v));  // a surrogate gives U+FFFD
                // Skips the whole escape, both underscores included.
                i += 7;
                continue;
            }
        }
        out.push_back(text[i]);
        ++i;
    }
}

// The text of a string item: its t, or its rich-text runs' t concatenated (phonetic runs left out).
std::string string_item(pugi::xml_node si) {
    std::string out;
    // Only direct t and r children count, in document order.
    for (pugi::xml_node n = si.first_child(); n; n = n.next_sibling()) {
        std::string_view name = local_name(n);
        if (name == "t")
            append_unescaped(out, n.text().get());
        else if (name == "r")
            append_unescaped(out, child(n, "t").text().get());
    }
    return out;
}

// Accepts the whole text as a non-negative decimal of type T: empty text, signs, spaces, trailing
// characters and values too large for T all return false.
template <class T>
bool parse_unsigned(std::string_view text, T& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// One non-empty cell text at its zero-based sheet position.
struct CellText {
    std::uint32_t row;
    std::uint32_t column;
    std::string text;
};

// A merged range: its zero-based top-left corner and its inclusive size in rows and columns;
// single-cell ranges are never stored.
struct Merge {
    std::uint32_t row, column, rows, columns;
};

// read() loads the shared strings and cell styles before any sheet, because cell_text consults
// shared_, style_formats_ and formats_ while each sheet is read. used_cells_ carries over between
// sheets, so the cell budget is shared by the whole workbook. read() appends to shared_ and the
// style tables, so one reader serves one call.
class XlsxReader {
  public:
    explicit XlsxReader(const ooxml::Package& package) : package_(package) {}

    std::expected<Document, std::string> read() {
        // The workbook part must exist, carry a spreadsheet content type and have a workbook root;
        // any of these failing ends the read.
        auto main = TRY(package_.main_part("xl/workbook.xml"));
        if (!package_.has_part(main))
            return std::unexpected(std::string("missing workbook"));
        TRY(package_.expect_content_type(main, "spreadsheetml", "ms-excel"));
        auto rels = TRY(package_.relationships(main));
        auto workbook = TRY(package_.xml(main));
        pugi::xml_node root = workbook.root();
        if (local_name(root) != "workbook")
            return std::unexpected(std::string("missing workbook"));
        // date1904_ stays false without workbookPr or its attribute, and is passed to every number
        // format.
        if (pugi::xml_node pr = child(root, "workbookPr")) {
            const char* value = attr(pr, "date1904");
            date1904_ = value && ooxml::on_off(value);
        }
        // Only the first relationship of each type is read; a missing target part is not an error
        // and just leaves no shared strings or styles.
        if (const ooxml::Relationship* rel = rels.first_of_type("sharedStrings"))
            if (auto error = read_shared_strings(rel->target); !error.empty())
                return std::unexpected(error);
        if (const ooxml::Relationship* rel = rels.first_of_type("styles"))
            if (auto error = read_styles(rel->target); !error.empty())
                return std::unexpected(error);

        Document doc;
        for (pugi::xml_node sheet = child(child(root, "sheets"), "sheet"); sheet;
             sheet = sheet.next_sibling()) {
            // Siblings other than sheet elements are passed over.
            if (local_name(sheet) != "sheet")
                continue;
            const char* name = attr(sheet, "name");
            if (!name)
                return std::unexpected(
                    std::string("missing required attribute 'name' on element <") + sheet.name() +
                    ">");
            const char* id = ooxml::rel_attr(sheet, "id");
            if (!id)
                return std::unexpected(
                    std::string("missing required attribute 'r:id' on element <") + sheet.name() +
                    ">");
            // A sheet whose relationship is missing has nothing to show; the others still do.
            const ooxml::Relationship* rel = rels.find(id);
            if (!rel)
                continue;
            Section section;
            section.title = name;
            std::string_view rel_type(rel->type);
            // Relationships of any other type still give a section, titled but without content.
            if (rel_type.ends_with("/worksheet")) {
                if (rel->target.empty())
                    return std::unexpected("invalid part name: sheet " + std::string(name));
                if (auto error = read_sheet(rel->target, section); !error.empty())
                    return std::unexpected(error);
            }
            // Sections follow the order of the sheet elements.
            doc.sections.push_back(std::move(section));
        }
        return doc;
    }

  private:
    // The position of each si among the root's element children is its shared string index, so
    // other elements must not advance it; cells whose index falls past the end show nothing.
    std::string read_shared_strings(const std::string& name) {
        if (name.empty() || !package_.has_part(name))
            return {};
        auto part = package_.xml(name);
        if (!part)
            return part.error();
        for (pugi::xml_node si = part->root().first_child(); si; si = si.next_sibling())
            if (si.type() == pugi::node_element && local_name(si) == "si")
                shared_.push_back(string_item(si));
        return {};
    }

    // Custom numFmt codes are collected first, then each cellXfs xf becomes the style whose index
    // is its position. An xf without numFmtId uses id 0 and an unreadable one fails the read,
    // while an unreadable numFmt entry is just skipped.
    std::string read_styles(const std::string& name) {
        if (name.empty() || !package_.has_part(name))
            return {};
        auto part = package_.xml(name);
        if (!part)
            return part.error();
        std::unordered_map<std::uint32_t, std::string> custom;
        std::unordered_map<std::uint32_t, std::size_t> format_of_id;
        for (pugi::xml_node f = child(child(part->root(), "numFmts"), "numFmt"); f;
             f = f.next_sibling()) {
            const char* id = attr(f, "numFmtId");
            const char* code = attr(f, "formatCode");
            std::uint32_t value = 0;
            // A later numFmt with the same id replaces an earlier one.
            if (id && code && parse_unsigned(id, value))
                custom[value] = code;
        }
        for (pugi::xml_node xf = child(child(part->root(), "cellXfs"), "xf"); xf;
             xf = xf.next_sibling()) {
            if (local_name(xf) != "xf")
                continue;
            const char* id = attr(xf, "numFmtId");
            std::uint32_t value = 0;
            if (id && !parse_unsigned(id, value))
                return "integer parse error: numFmtId \"" + std::string(id) + "\" in " + name;
            // Cell styles far outnumber the format codes they use: each code is parsed once.
            auto [at, added] = format_of_id.try_emplace(value, formats_.size());
            // A custom code overrides the built-in one for the same id. Example: xfs with ids 0,
            // 164, 0 add two formats and give style_formats_ {0, 1, 0}.
            if (added) {
                auto it = custom.find(value);
                formats_.emplace_back(it != custom.end() ? std::string_view(it->second)
                                                         : builtin_number_format(value));
            }
            style_formats_.push_back(at->second);
        }
        return {};
    }

    // Collects the non-empty cells and merges of a sheet, then sizes a grid from the extent of the
    // shown cells, the row limit and the workbook's remaining cell budget. It fills section with
    // one table plus, when rows were cut, a notice. A worksheet with no shown cell adds nothing.
    std::string read_sheet(const std::string& part_name, Section& section) {
        auto part = package_.xml(part_name);
        if (!part)
            return part.error();
        pugi::xml_node root = part->root();
        // A part of another kind adds nothing rather than failing.
        if (local_name(root) != "worksheet")
            return {};

        std::vector<CellText> cells;
        cells.reserve(4096);
        bool any = false;
        std::uint32_t min_row = 0, max_row = 0;
        std::uint32_t next_row = 0;
        for (pugi::xml_node row = child(child(root, "sheetData"), "row"); row;
             row = row.next_sibling()) {
            if (local_name(row) != "row")
                continue;
            // A row without r follows the previous row, so a row with r="5" and then an unnumbered
            // row are zero-based rows 4 and 5; a first unnumbered row is 0.
            std::uint32_t row_index = next_row;
            if (const char* r = attr(row, "r")) {
                std::uint32_t value = 0;
                if (!parse_unsigned(r, value))
                    return "integer parse error: row \"" + std::string(r) + "\" in " + part_name;
                // Rows outside 1 to 1048576 are rejected before being made zero-based.
                if (value == 0 || value > 1048576)
                    return "invalid cell reference: row " + std::string(r) + " in " + part_name;
                row_index = value - 1;
            }
            next_row = row_index + 1;
            std::uint32_t next_column = 0;
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element || local_name(c) != "c")
                    continue;
                // A cell without r takes the next column of its row, starting at 0; a cell's own r
                // overrides both its column and the row it lands in.
                std::uint32_t column = next_column, cell_row = row_index;
                if (const char* ref = attr(c, "r")) {
                    if (!parse_cell_reference(ref, column, cell_row))
                        return "invalid cell reference: " + std::string(ref) + " in " + part_name;
                }
                next_column = column + 1;
                std::string text;
                if (auto error = cell_text(c, cell_row, column, part_name, text); !error.empty())
                    return error;
                // Cells with no text neither enter the table nor widen its extent.
                if (text.empty())
                    continue;
                // Only cells within kMaxSheetRows of the lowest row seen so far are kept. When a
                // lower row appears, the window moves up and kept cells that fall outside it are
                // dropped: with kMaxSheetRows N, a cell at row 10 followed by one at row 3 leaves
                // only cells below row 3 + N.
                if (!any) {
                    min_row = max_row = cell_row;
                    any = true;
                } else if (cell_row < min_row) {
                    min_row = cell_row;
                    std::erase_if(cells, [&](const CellText& kept) {
                        return kept.row >= min_row + kMaxSheetRows;
                    });
                }
                // max_row counts every shown cell, including those past the window, so total_rows
                // covers the whole sheet for the cut notice.
                max_row = std::max(max_row, cell_row);
                if (cell_row < min_row + kMaxSheetRows)
                    cells.push_back(CellText{cell_row, column, std::move(text)});
            }
        }

        std::vector<Merge> merges;
        for (pugi::xml_node m = child(child(root, "mergeCells"), "mergeCell"); m;
             m = m.next_sibling()) {
            const char* ref = attr(m, "ref");
            if (!ref)
                continue;
            std::string_view range(ref);
            std::size_t colon = range.find(':');
            std::uint32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            if (colon == std::string_view::npos ||
                !parse_cell_reference(range.substr(0, colon), c1, r1) ||
                !parse_cell_reference(range.substr(colon + 1), c2, r2))
                return "invalid cell reference: " + std::string(range) + " in " + part_name;
            // Reversed ranges such as "C3:A1" are normalised to A1:C3.
            if (c2 < c1)
                std::swap(c1, c2);
            if (r2 < r1)
                std::swap(r1, r2);
            // A single-cell range merges nothing.
            if (r1 == r2 && c1 == c2)
                continue;
            // Sizes are inclusive: A1:B3 gives 3 rows and 2 columns.
            merges.push_back(Merge{r1, c1, r2 - r1 + 1, c2 - c1 + 1});
        }
        // Only cells that show something make the table: formatting alone, merged or not,
        // does not.
        if (!any)
            return {};
        // Row-major order is needed both by the binary search in shows and by the single forward
        // walk that fills the table.
        std::sort(cells.begin(), cells.end(), [](const CellText& a, const CellText& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        // True only where a non-empty cell was kept, so a merge anchored on an empty cell does not
        // widen the grid.
        auto shows = [&](std::uint32_t row, std::uint32_t column) {
            return std::binary_search(cells.begin(), cells.end(), CellText{row, column, {}},
                                      [](const CellText& a, const CellText& b) {
                                          return a.row != b.row ? a.row < b.row
                                                                : a.column < b.column;
                                      });
        };
        // Merged ranges around a shown cell widen the extent where they start inside the
        // shown rows.
        std::uint32_t window_end = min_row + static_cast<std::uint32_t>(kMaxSheetRows);
        // UINT32_MAX marks that no column has been seen yet.
        std::uint32_t min_col = UINT32_MAX, max_col = 0;
        for (const CellText& c : cells)
            min_col = std::min(min_col, c.column), max_col = std::max(max_col, c.column);
        for (const Merge& m : merges) {
            // Merges anchored outside the row window or on an empty cell leave the extent alone;
            // the others may push max_row and max_col past the last shown cell.
            if (m.row < min_row || m.row >= window_end || !shows(m.row, m.column))
                continue;
            max_row = std::max(max_row, m.row + m.rows - 1);
            min_col = std::min(min_col, m.column);
            max_col = std::max(max_col, m.column + m.columns - 1);
        }
        if (min_col == UINT32_MAX)
            return {};

        std::size_t total_rows = static_cast<std::size_t>(max_row - min_row) + 1;
        std::size_t columns = static_cast<std::size_t>(max_col - min_col) + 1;
        // The rows left under the workbook budget at this width, never fewer than one: with
        // 1,500,000 cells already used and 1000 columns, 500,000 / 1000 gives 500 rows.
        std::size_t budget_rows =
            std::max<std::size_t>(1, (kCellBudget - std::min(kCellBudget, used_cells_)) / columns);
        std::size_t shown = std::min({total_rows, kMaxSheetRows, budget_rows});
        // Later sheets see what this one used, so they may get fewer rows.
        used_cells_ += shown * columns;

        // covered marks each grid cell inside a merge except its top-left; origins maps a top-left
        // grid index to its merge.
        std::vector<std::uint8_t> covered(shown * columns, 0);
        std::unordered_map<std::size_t, const Merge*> origins;
        for (const Merge& m : merges) {
            // Merges that begin above or left of the grid, or below its shown rows, are skipped;
            // m.row < min_row is tested first so the unsigned subtraction after it cannot wrap.
            if (m.row < min_row || m.column < min_col || m.row - min_row >= shown)
                continue;
            std::size_t r0 = m.row - min_row, c0 = m.column - min_col;
            std::size_t key = r0 * columns + c0;
            // A merge whose top-left lies inside an earlier merge is dropped, so in overlaps the
            // earlier range wins.
            if (covered[key])
                continue;
            origins.emplace(key, &m);
            // Coverage is clipped to the shown rows and the grid's columns.
            for (std::size_t r = r0; r < std::min<std::size_t>(shown, r0 + m.rows); ++r)
                for (std::size_t c = c0; c < std::min<std::size_t>(columns, c0 + m.columns); ++c)
                    if (r != r0 || c != c0)
                        covered[r * columns + c] = 1;
        }

        Block table = Block::of_kind(Block::Kind::Table);
        table.rows.resize(shown);
        std::size_t next = 0;
        // next only moves forward through the sorted cells, so filling the whole grid takes one
        // pass over them.
        for (std::size_t r = 0; r < shown; ++r) {
            TableRow& row = table.rows[r];
            row.cells.reserve(columns);
            for (std::size_t c = 0; c < columns; ++c) {
                std::uint32_t sheet_row = min_row + static_cast<std::uint32_t>(r);
                std::uint32_t sheet_col = min_col + static_cast<std::uint32_t>(c);
                const std::string* text = nullptr;
                // The walk advances before the covered check, so the text of a cell hidden under a
                // merge is passed over instead of stalling the walk.
                while (next < cells.size() &&
                       (cells[next].row < sheet_row ||
                        (cells[next].row == sheet_row && cells[next].column < sheet_col)))
                    ++next;
                if (next < cells.size() && cells[next].row == sheet_row &&
                    cells[next].column == sheet_col)
                    text = &cells[next].text;
                // Covered positions emit no cell at all, so a row holds fewer cells than columns
                // wherever a span reaches into it.
                if (covered[r * columns + c])
                    continue;
                TableCell cell;
                if (auto it = origins.find(r * columns + c); it != origins.end()) {
                    const Merge& m = *it->second;
                    // Spans are clipped to the grid: a 5-row merge starting on the last shown row
                    // gets rowspan 1.
                    cell.rowspan =
                        static_cast<std::uint32_t>(std::min<std::size_t>(m.rows, shown - r));
                    cell.colspan =
                        static_cast<std::uint32_t>(std::min<std::size_t>(m.columns, columns - c));
                }
                // Positions without text still get an empty cell, which keeps the columns aligned.
                if (text)
                    cell.blocks.push_back(Block::plain(*text));
                row.cells.push_back(std::move(cell));
            }
        }
        section.blocks.push_back(std::move(table));
        // With 120 rows in the extent and 100 shown, the notice gets 20, 120 and 100.
        if (shown < total_rows)
            section.blocks.push_back(
                Block::plain(sheet_cut_notice(total_rows - shown, total_rows, shown)));
        return {};
    }

    // Writes the display text of one cell into out and returns an error message, or an empty
    // string on success; an empty out means the cell shows nothing. The t attribute chooses the
    // path, "n" when it is absent, and any unrecognised t is read as a number.
    std::string cell_text(pugi::xml_node c, std::uint32_t row, std::uint32_t column,
                          const std::string& part_name, std::string& out) {
        const char* type_attr = attr(c, "t");
        std::string_view type = type_attr ? type_attr : "n";
        if (type == "inlineStr") {
            out = string_item(child(c, "is"));
            return {};
        }
        pugi::xml_node v = child(c, "v");
        // Apart from inline strings, a cell without v shows nothing.
        if (!v)
            return {};
        std::string_view value = v.text().get();
        if (type == "s") {
            std::size_t index = 0;
            if (value.empty())
                return {};
            if (!parse_unsigned(value, index))
                return "integer parse error: shared string index \"" + std::string(value) +
                       "\" in cell " + cell_name(column, row) + " of " + part_name;
            // An index past the shared strings shows nothing rather than failing.
            if (index < shared_.size())
                out = shared_[index];
        } else if (type == "b") {
            // Only "1" and "true" count as true; any other value shows as false.
            out = display_bool(value == "1" || value == "true");
        } else if (type == "str" || type == "e" || type == "d") {
            // Formula strings, errors and dates are shown as written, with escapes decoded.
            append_unescaped(out, value);
        } else {
            // Leading spaces and '+' and trailing spaces are stripped because from_chars accepts
            // neither: " +1.5 " parses as 1.5.
            std::string_view trimmed = value;
            while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '+'))
                trimmed.remove_prefix(1);
            while (!trimmed.empty() && trimmed.back() == ' ')
                trimmed.remove_suffix(1);
            if (trimmed.empty())
                return {};
            double number = 0;
            auto [end, error] =
                std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
            // Characters left after the number make the cell an error.
            if (error != std::errc() || end != trimmed.data() + trimmed.size())
                return "float parse error: \"" + std::string(value) + "\" in cell " +
                       cell_name(column, row) + " of " + part_name;
            // A cell without s, or whose s lies past the styles read, uses general_.
            const CellFormat* format = &general_;
            if (const char* s = attr(c, "s")) {
                std::size_t style = 0;
                if (!parse_unsigned(std::string_view(s), style))
                    return "integer parse error: style index \"" + std::string(s) + "\" in cell " +
                           cell_name(column, row) + " of " + part_name;
                if (style < style_formats_.size())
                    format = &formats_[style_formats_[style]];
            }
            out = format->display(number, date1904_);
        }
        return {};
    }

    // Held by reference: the package must outlive the reader.
    const ooxml::Package& package_;
    bool date1904_ = false;
    std::vector<std::string> shared_;
    std::vector<CellFormat> formats_;         // each number format code in use, parsed
    std::vector<std::size_t> style_formats_;  // cell style -> its entry in formats_
    // Default-constructed format for cells without a usable style.
    const CellFormat general_;
    // Grid cells already given to the tables of earlier sheets, compared against kCellBudget.
    std::size_t used_cells_ = 0;
};

}  // namespace

// Opens the ZIP package and reads it with a fresh reader, so the cell budget and the shared tables
// start empty on each call.
std::expected<Document, std::string> read_xlsx(std::span<const std::uint8_t> data) {
    auto package = TRY(ooxml::Package::open(data));
    return XlsxReader(package).read();
}

}  // namespace lyrnox::office
