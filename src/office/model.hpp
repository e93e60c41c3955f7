#pragma once

// The converted document: sections of blocks, blocks of inline runs.
//
// How a reader builds it
// - A reader turns one file (its bytes) into a `Document` or an error text; it never throws
//   past its entry point and never writes HTML itself. `html_writer.hpp` renders the model.
// - Word formats give one section without title; a workbook gives one section per sheet,
//   titled with the sheet's name, holding one `Table`; a presentation gives one section per
//   slide titled "Slide <n>".
// - Paragraph text goes through `append_text`, which merges runs of equal style, so readers
//   may feed the text piece by piece as the file stores it. A line break is
//   `Inline::line_break()`. Keep every text valid UTF-8: decode legacy code pages and UTF-16
//   first, and drop what does not decode (use U+FFFD).
// - Tables: one `TableRow` per row, `header` for header rows. A cell that spans others
//   carries `colspan`/`rowspan`; the cells it covers are left out of the rows below/beside it.
//   A table nested in a cell is flattened: its cells' blocks join the outer cell and the
//   `kNestedTableNotice` paragraph marks the place once.
// - Lists: one `Block` of kind `List` per run of consecutive items; an item's nested list
//   goes into `ListItem::nested` (a `List` block), never beside the item.
// - Readers bound their own recursion by `kMaxNesting` (deeper content is dropped or flattened)
//   and the size of anything they allocate from a count read from the file.
// - Page breaks and other content without a preview give a block of kind `Other` or nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lyrnox::office {

// The deepest nesting of blocks (tables in cells, lists in items, groups) a reader builds.
inline constexpr int kMaxNesting = 32;

// Added in place of a table found inside a cell of a Word table.
inline constexpr std::string_view kNestedTableNotice =
    "[nested table detected \xE2\x80\x94 not yet supported, flattened into the outer table]";

struct RunStyle {
    bool bold = false;
    bool italic = false;
    bool strike = false;
    // The hyperlink target; none when the run is no link.
    std::optional<std::string> link;

    bool operator==(const RunStyle&) const = default;
};

struct Inline {
    enum class Kind { Text, LineBreak, Other };
    Kind kind = Kind::Text;
    std::string text;
    RunStyle style;

    static Inline line_break() { return Inline{Kind::LineBreak, {}, {}}; }
};

// Appends text with the style, merging it into the last run when that has the same style.
inline void append_text(std::vector<Inline>& runs, std::string_view text, const RunStyle& style) {
    if (text.empty())
        return;
    if (!runs.empty() && runs.back().kind == Inline::Kind::Text && runs.back().style == style) {
        runs.back().text.append(text);
        return;
    }
    runs.push_back(Inline{Inline::Kind::Text, std::string(text), style});
}

struct Block;

struct TableCell {
    std::vector<Block> blocks;
    std::uint32_t colspan = 1;
    std::uint32_t rowspan = 1;
};

struct TableRow {
    std::vector<TableCell> cells;
    bool header = false;
};

struct ListItem {
    std::vector<Block> blocks;
    // A nested list (blocks of kind List), shown inside the item after its own blocks.
    std::vector<Block> nested;
};

struct Block {
    enum class Kind { Heading, Paragraph, Table, List, Image, Rule, Code, Group, Other };
    Kind kind = Kind::Paragraph;
    int level = 0;                // Heading: 1..6 (0 shows as 1, above 6 as 6)
    std::vector<Inline> inlines;  // Heading, Paragraph
    std::string text;             // Image: alternative text; Code: the code
    std::vector<TableRow> rows;   // Table
    bool ordered = false;         // List: numbered (ol) or bulleted (ul)
    std::vector<ListItem> items;  // List
    std::vector<Block> children;  // Group

    static Block paragraph(std::vector<Inline> runs = {}) {
        Block b;
        b.kind = Kind::Paragraph;
        b.inlines = std::move(runs);
        return b;
    }
    static Block heading(int heading_level, std::vector<Inline> runs) {
        Block b;
        b.kind = Kind::Heading;
        b.level = heading_level;
        b.inlines = std::move(runs);
        return b;
    }
    static Block plain(std::string_view content) {
        Block b;
        append_text(b.inlines, content, {});
        return b;
    }
    static Block image(std::string alt) {
        Block b;
        b.kind = Kind::Image;
        b.text = std::move(alt);
        return b;
    }
    static Block of_kind(Kind k) {
        Block b;
        b.kind = k;
        return b;
    }
};

struct Section {
    std::string title;
    std::vector<Block> blocks;
};

struct Document {
    std::vector<Section> sections;
};

}  // namespace lyrnox::office
