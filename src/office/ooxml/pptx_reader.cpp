// PPTX: one section per slide in presentation order with the slide's own shapes; masters,
// layouts and notes are not read.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "office/model.hpp"
#include "office/ooxml/package.hpp"
#include "office/ooxml_readers.hpp"

namespace lyrnox::office {

namespace {

using ooxml::attr;
using ooxml::child;
using ooxml::local_name;

// Stricter than on_off: a missing value is off, and only "1" or "true" count as on.
bool flag(const char* value) {
    if (!value)
        return false;
    std::string_view v(value);
    return v == "1" || v == "true";
}

// Reads slides through one package. rels_ holds the relationships of the slide being read;
// read_slide replaces it before walking that slide's shapes, and paragraph_runs resolves
// hyperlinks through it.
class PptxReader {
  public:
    explicit PptxReader(const ooxml::Package& package) : package_(package) {}

    // The main part comes from the package relationships or the fallback name. It must exist, must
    // not have a known non-presentation content type, and must have a presentation root. Slides
    // follow sldIdLst order. A missing r:id or an unresolvable target fails the whole read, while
    // a sldId whose relationship is absent is skipped. Numbers count only slides that are read, so
    // if the second sldId is skipped, the third becomes "Slide 2".
    std::expected<Document, std::string> read() {
        auto main = TRY(package_.main_part("ppt/presentation.xml"));
        if (!package_.has_part(main))
            return std::unexpected(std::string("missing presentation"));
        TRY(package_.expect_content_type(main, "presentationml", "ms-powerpoint"));
        auto rels = TRY(package_.relationships(main));
        auto presentation = TRY(package_.xml(main));
        pugi::xml_node root = presentation.root();
        if (local_name(root) != "presentation")
            return std::unexpected(std::string("missing presentation"));

        Document doc;
        std::size_t number = 0;
        // Starts at the first sldId and walks its siblings, skipping any other element.
        for (pugi::xml_node id = child(child(root, "sldIdLst"), "sldId"); id;
             id = id.next_sibling()) {
            if (local_name(id) != "sldId")
                continue;
            const char* rid = ooxml::rel_attr(id, "id");
            if (!rid)
                return std::unexpected(
                    std::string("missing required attribute 'r:id' on element <") + id.name() +
                    ">");
            // A slide whose relationship is missing has nothing to show; the others still do.
            const ooxml::Relationship* rel = rels.find(rid);
            if (!rel)
                continue;
            if (rel->target.empty())
                return std::unexpected("invalid part name: slide " + std::string(rid));
            Section section;
            section.title = "Slide " + std::to_string(++number);
            if (auto error = read_slide(rel->target, section); !error.empty())
                return std::unexpected(error);
            doc.sections.push_back(std::move(section));
        }
        return doc;
    }

  private:
    // Returns an empty string on success and the error text otherwise. A slide without cSld or
    // spTree gives empty nodes and so no blocks.
    std::string read_slide(const std::string& name, Section& section) {
        auto part = package_.xml(name);
        if (!part)
            return part.error();
        auto rels = package_.relationships(name);
        if (!rels)
            return rels.error();
        rels_ = std::move(*rels);
        pugi::xml_node tree = child(child(part->root(), "cSld"), "spTree");
        shapes(tree, section.blocks, 0);
        return {};
    }

    // Group shapes and AlternateContent each add one level of depth, and past kMaxNesting nothing
    // more is read. Only the first Choice branch of AlternateContent is read. A picture becomes an
    // image labelled with its descr, or with its title when descr is missing or empty, or with "".
    void shapes(pugi::xml_node tree, std::vector<Block>& out, int depth) {
        if (depth > kMaxNesting)
            return;
        for (pugi::xml_node n = tree.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            std::string_view name = local_name(n);
            if (name == "sp") {
                shape(n, out);
            } else if (name == "grpSp") {
                shapes(n, out, depth + 1);
            } else if (name == "graphicFrame") {
                pugi::xml_node data = child(child(n, "graphic"), "graphicData");
                if (pugi::xml_node tbl = child(data, "tbl"))
                    out.push_back(table(tbl));
            } else if (name == "pic") {
                pugi::xml_node pr = child(child(n, "nvPicPr"), "cNvPr");
                const char* descr = attr(pr, "descr");
                const char* title = attr(pr, "title");
                out.push_back(Block::image(descr && *descr ? descr : title ? title : ""));
            } else if (name == "AlternateContent") {
                shapes(child(n, "Choice"), out, depth + 1);
            }
        }
    }

    // A shape without a placeholder has type "", and a placeholder with no type counts as "body".
    // A title placeholder gives one level-3 heading whose paragraphs are joined with line breaks,
    // skipping paragraphs without text. A shape without txBody adds nothing.
    void shape(pugi::xml_node sp, std::vector<Block>& out) {
        pugi::xml_node ph = child(child(child(sp, "nvSpPr"), "nvPr"), "ph");
        const char* ph_type = ph ? attr(ph, "type") : nullptr;
        std::string_view type = ph ? (ph_type ? ph_type : "body") : "";
        pugi::xml_node body = child(sp, "txBody");
        if (!body)
            return;
        if (type == "title" || type == "ctrTitle") {
            std::vector<Inline> runs;
            for (pugi::xml_node p = child(body, "p"); p; p = p.next_sibling()) {
                if (local_name(p) != "p")
                    continue;
                std::vector<Inline> line = paragraph_runs(p);
                if (line.empty())
                    continue;
                if (!runs.empty())
                    runs.push_back(Inline::line_break());
                for (Inline& i : line)
                    runs.push_back(std::move(i));
            }
            if (!runs.empty())
                out.push_back(Block::heading(3, std::move(runs)));
            return;
        }
        // Body and object placeholders are bulleted unless a paragraph says otherwise.
        bool bulleted_by_default = type == "body" || type == "obj";
        text_body(body, out, bulleted_by_default);
    }

    // Paragraphs of a text body; bulleted paragraphs become lists nested by level.
    void text_body(pugi::xml_node body, std::vector<Block>& out, bool bulleted_by_default) {
        std::optional<Block> top;
        std::vector<Block*> stack;
        std::vector<int> levels;
        auto finish = [&] {
            if (top)
                out.push_back(std::move(*top));
            top.reset();
            stack.clear();
            levels.clear();
        };
        for (pugi::xml_node p = child(body, "p"); p; p = p.next_sibling()) {
            if (local_name(p) != "p")
                continue;
            std::vector<Inline> runs = paragraph_runs(p);
            if (runs.empty())
                continue;
            pugi::xml_node ppr = child(p, "pPr");
            int level = 0;
            if (const char* l = attr(ppr, "lvl"))
                level = std::clamp(std::atoi(l), 0, 8);
            bool bullet = bulleted_by_default;
            bool ordered = false;
            // Later marks win: buNone clears the default, buChar or buBlip set a bullet, and
            // buAutoNum makes the bullet numbered.
            if (child(ppr, "buNone"))
                bullet = false;
            if (child(ppr, "buChar") || child(ppr, "buBlip"))
                bullet = true;
            if (child(ppr, "buAutoNum"))
                bullet = ordered = true;
            if (!bullet) {
                // A plain paragraph ends the whole list tree, so bullets after it start a new
                // list.
                finish();
                out.push_back(Block::paragraph(std::move(runs)));
                continue;
            }
            if (!top) {
                top.emplace(Block::of_kind(Block::Kind::List));
                top->ordered = ordered;
                stack.assign(1, &*top);
                levels.assign(1, level);
            }
            while (stack.size() > 1 && levels.back() > level) {
                stack.pop_back();
                levels.pop_back();
            }
            // A deeper level nests only under an existing item of the current list.
            if (levels.back() < level && !stack.back()->items.empty()) {
                ListItem& parent = stack.back()->items.back();
                Block nested = Block::of_kind(Block::Kind::List);
                nested.ordered = ordered;
                parent.nested.push_back(std::move(nested));
                stack.push_back(&parent.nested.back());
                levels.push_back(level);
            }
            ListItem item;
            item.blocks.push_back(Block::paragraph(std::move(runs)));
            stack.back()->items.push_back(std::move(item));
        }
        finish();
    }

    // Runs come from r and fld children, with text from each one's first t, and br adds a line
    // break. b and i are read with flag, so b="on" is not bold. strike is on for any value except
    // "noStrike". A hyperlink is kept only when its relationship in the current slide's rels_ is
    // external.
    std::vector<Inline> paragraph_runs(pugi::xml_node p) {
        std::vector<Inline> runs;
        for (pugi::xml_node n = p.first_child(); n; n = n.next_sibling()) {
            std::string_view name = local_name(n);
            if (name == "r" || name == "fld") {
                pugi::xml_node rpr = child(n, "rPr");
                RunStyle style;
                style.bold = flag(attr(rpr, "b"));
                style.italic = flag(attr(rpr, "i"));
                const char* strike = attr(rpr, "strike");
                style.strike = strike && std::string_view(strike) != "noStrike";
                if (pugi::xml_node link = child(rpr, "hlinkClick")) {
                    if (const char* id = ooxml::rel_attr(link, "id"))
                        if (const ooxml::Relationship* rel = rels_.find(id))
                            if (rel->external)
                                style.link = rel->target;
                }
                append_text(runs, child(n, "t").text().get(), style);
            } else if (name == "br") {
                runs.push_back(Inline::line_break());
            }
        }
        // A paragraph of line breaks only is spacing, not content.
        bool text = false;
        for (const Inline& i : runs)
            text = text || i.kind == Inline::Kind::Text;
        if (!text)
            runs.clear();
        return runs;
    }

    // Only the first row can be a header, and only when tblPr sets firstRow. Cells marked hMerge
    // or vMerge are dropped, leaving the spanning cell. gridSpan and rowSpan are clamped to
    // 1..1000. Cell text keeps only paragraphs that have text, and builds no lists.
    Block table(pugi::xml_node tbl) {
        Block block = Block::of_kind(Block::Kind::Table);
        bool first_row_header = flag(attr(child(tbl, "tblPr"), "firstRow"));
        for (pugi::xml_node tr = child(tbl, "tr"); tr; tr = tr.next_sibling()) {
            if (local_name(tr) != "tr")
                continue;
            TableRow row;
            row.header = first_row_header && block.rows.empty();
            for (pugi::xml_node tc = child(tr, "tc"); tc; tc = tc.next_sibling()) {
                if (local_name(tc) != "tc")
                    continue;
                if (flag(attr(tc, "hMerge")) || flag(attr(tc, "vMerge")))
                    continue;
                TableCell cell;
                if (const char* span = attr(tc, "gridSpan"))
                    cell.colspan = static_cast<std::uint32_t>(std::clamp(std::atoi(span), 1, 1000));
                if (const char* span = attr(tc, "rowSpan"))
                    cell.rowspan = static_cast<std::uint32_t>(std::clamp(std::atoi(span), 1, 1000));
                if (pugi::xml_node body = child(tc, "txBody")) {
                    for (pugi::xml_node p = child(body, "p"); p; p = p.next_sibling()) {
                        if (local_name(p) != "p")
                            continue;
                        std::vector<Inline> runs = paragraph_runs(p);
                        if (!runs.empty())
                            cell.blocks.push_back(Block::paragraph(std::move(runs)));
                    }
                }
                row.cells.push_back(std::move(cell));
            }
            block.rows.push_back(std::move(row));
        }
        return block;
    }

    const ooxml::Package& package_;
    ooxml::Relationships rels_;
};

}  // namespace

// The package outlives the reader, which keeps only a reference to it.
std::expected<Document, std::string> read_pptx(std::span<const std::uint8_t> data) {
    auto package = TRY(ooxml::Package::open(data));
    return PptxReader(package).read();
}

}  // namespace lyrnox::office
