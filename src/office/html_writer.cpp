/*
 * Renders a Document model as HTML into one string. Sections are joined by a rule and may open
 * with an h2 title; each block kind maps to its element, tables and lists recurse into their
 * cells' and items' blocks, and runs are wrapped in link, strike, italic and bold tags opened in
 * that order and closed in reverse. All text and attribute values go through append_escaped.
 * joined drops the separator of any block that writes nothing, so empty blocks leave no blank
 * lines.
 */
#include "office/html_writer.hpp"

#include <algorithm>
#include <charconv>

namespace lyrnox::office {

// Copies each unescaped stretch with one append and replaces the four characters with entities;
// "a<b" becomes "a&lt;b".
void append_escaped(std::string& out, std::string_view text) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            default:
                continue;
        }
        out.append(text.substr(plain, i - plain));
        out.append(entity);
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

namespace {

void append_number(std::string& out, std::uint64_t value) {
    // 24 bytes hold the 20 digits of the largest 64-bit value, so to_chars always has room.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}

    void document(const Document& doc) {
        bool first = true;
        for (const Section& section : doc.sections) {
            if (!first)
                out_.append("\n<hr />\n");
            first = false;
            this->section(section);
        }
    }

  private:
    // Appends "\n"-joined blocks, leaving out those that give no text.
    void joined(const std::vector<Block>& blocks, bool need_separator) {
        for (const Block& b : blocks) {
            // Remembers the size before the separator so that both it and an empty block can be
            // removed together.
            std::size_t mark = out_.size();
            if (need_separator)
                out_.push_back('\n');
            std::size_t start = out_.size();
            block(b);
            // The first block that writes text makes later blocks get a separator, even when the
            // caller passed false.
            if (out_.size() == start)
                out_.resize(mark);
            else
                need_separator = true;
        }
    }

    void section(const Section& s) {
        bool titled = !s.title.empty();
        if (titled) {
            out_.append("<h2>");
            append_escaped(out_, s.title);
            out_.append("</h2>");
        }
        // A title means the first block needs a separator after the h2.
        joined(s.blocks, titled);
    }

    void concatenated(const std::vector<Block>& blocks) {
        for (const Block& b : blocks)
            block(b);
    }

    void block(const Block& b) {
        switch (b.kind) {
            case Block::Kind::Heading: {
                // Levels outside 1..6 are clamped: 0 gives h1 and 8 gives h6.
                int level = std::clamp(b.level, 1, 6);
                out_.append("<h");
                append_number(out_, static_cast<std::uint64_t>(level));
                out_.push_back('>');
                inlines(b.inlines);
                out_.append("</h");
                append_number(out_, static_cast<std::uint64_t>(level));
                out_.push_back('>');
                break;
            }
            case Block::Kind::Paragraph:
                out_.append("<p>");
                inlines(b.inlines);
                out_.append("</p>");
                break;
            case Block::Kind::Table:
                table(b);
                break;
            case Block::Kind::List:
                list(b);
                break;
            case Block::Kind::Image:
                out_.append("<img alt=\"");
                append_escaped(out_, b.text);
                out_.append("\" />");
                break;
            case Block::Kind::Rule:
                out_.append("<hr />");
                break;
            case Block::Kind::Code:
                out_.append("<pre><code>");
                append_escaped(out_, b.text);
                out_.append("</code></pre>");
                break;
            case Block::Kind::Group:
                // The group's children start without a separator, so an empty group writes nothing
                // and joined drops it.
                joined(b.children, false);
                break;
            // Writes nothing, so joined leaves no separator for it.
            case Block::Kind::Other:
                break;
        }
    }

    void table(const Block& b) {
        out_.append("<table>\n");
        for (const TableRow& row : b.rows) {
            // A header row uses th for every cell.
            std::string_view tag = row.header ? "th" : "td";
            out_.append("<tr>");
            for (const TableCell& cell : row.cells) {
                out_.push_back('<');
                out_.append(tag);
                // Spans of 1 or 0 add no attribute.
                if (cell.colspan > 1) {
                    out_.append(" colspan=\"");
                    append_number(out_, cell.colspan);
                    out_.push_back('"');
                }
                if (cell.rowspan > 1) {
                    out_.append(" rowspan=\"");
                    append_number(out_, cell.rowspan);
                    out_.push_back('"');
                }
                out_.push_back('>');
                // A cell's blocks are written back to back with no separator.
                concatenated(cell.blocks);
                out_.append("</");
                out_.append(tag);
                out_.push_back('>');
            }
            out_.append("</tr>\n");
        }
        out_.append("</table>");
    }

    void list(const Block& b) {
        out_.append(b.ordered ? "<ol>\n" : "<ul>\n");
        for (const ListItem& item : b.items) {
            out_.append("<li>");
            concatenated(item.blocks);
            // Each nested block goes on its own line after the item's own blocks.
            for (const Block& nested : item.nested) {
                out_.push_back('\n');
                block(nested);
            }
            out_.append("</li>\n");
        }
        out_.append(b.ordered ? "</ol>" : "</ul>");
    }

    void inlines(const std::vector<Inline>& runs) {
        for (const Inline& run : runs) {
            if (run.kind == Inline::Kind::LineBreak) {
                out_.append("<br />");
                continue;
            }
            // Only text and line-break runs are written; any other kind is skipped.
            if (run.kind != Inline::Kind::Text)
                continue;
            const RunStyle& s = run.style;
            if (s.link) {
                out_.append("<a href=\"");
                append_escaped(out_, *s.link);
                out_.append("\">");
            }
            if (s.strike)
                out_.append("<del>");
            if (s.italic)
                out_.append("<em>");
            if (s.bold)
                out_.append("<strong>");
            append_escaped(out_, run.text);
            if (s.bold)
                out_.append("</strong>");
            if (s.italic)
                out_.append("</em>");
            if (s.strike)
                out_.append("</del>");
            if (s.link)
                out_.append("</a>");
        }
    }

    std::string& out_;
};

}  // namespace

// Each call writes into a fresh string.
std::string to_html(const Document& document) {
    std::string out;
    Writer(out).document(document);
    return out;
}

}  // namespace lyrnox::office
