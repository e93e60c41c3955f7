// DOCX: the body of word/document.xml with its styles, numbering and relationships.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "office/model.hpp"
#include "office/ooxml/package.hpp"
#include "office/ooxml_readers.hpp"

namespace lyrnox::office {

namespace {

using ooxml::attr;
using ooxml::child;
using ooxml::local_name;
using ooxml::on_off;

// A run property as styles and runs set it: unset, on or off.
using Toggle = std::optional<bool>;

struct RunProps {
    Toggle bold, italic, strike;
    bool symbol_font = false;
    void apply(const RunProps& over) {
        if (over.bold)
            bold = over.bold;
        if (over.italic)
            italic = over.italic;
        if (over.strike)
            strike = over.strike;
        if (over.symbol_font)
            symbol_font = true;
    }
};

struct NumberingRef {
    std::string num_id;
    int level = 0;
    bool has_id = false;
    bool has_level = false;
};

struct Style {
    std::string name;
    std::string based_on;
    std::optional<int> outline;  // 0-based outline level
    RunProps run;
    NumberingRef numbering;
    // Resolved through basedOn:
    bool resolved = false;
    bool resolving = false;
    std::optional<int> heading;  // 1..6
    RunProps run_resolved;
    NumberingRef numbering_resolved;
};

bool is_symbol_font(std::string_view font) {
    return font == "Symbol" || font.starts_with("Wingdings") || font == "Webdings" ||
           font == "OpenSymbol";
}

Toggle toggle(pugi::xml_node element) {
    if (!element)
        return std::nullopt;
    return on_off(attr(element, "val"));
}

RunProps read_run_props(pugi::xml_node rpr) {
    RunProps p;
    if (!rpr)
        return p;
    p.bold = toggle(child(rpr, "b"));
    p.italic = toggle(child(rpr, "i"));
    Toggle strike = toggle(child(rpr, "strike"));
    Toggle dstrike = toggle(child(rpr, "dstrike"));
    if (strike || dstrike)
        p.strike = strike.value_or(false) || dstrike.value_or(false);
    if (pugi::xml_node fonts = child(rpr, "rFonts")) {
        const char* ascii = attr(fonts, "ascii");
        const char* hansi = attr(fonts, "hAnsi");
        if ((ascii && is_symbol_font(ascii)) || (hansi && is_symbol_font(hansi)))
            p.symbol_font = true;
    }
    return p;
}

NumberingRef read_numbering_ref(pugi::xml_node ppr) {
    NumberingRef ref;
    pugi::xml_node num = child(ppr, "numPr");
    if (!num)
        return ref;
    if (pugi::xml_node id = child(num, "numId"); id && attr(id, "val")) {
        ref.num_id = attr(id, "val");
        ref.has_id = true;
    }
    if (pugi::xml_node lvl = child(num, "ilvl"); lvl && attr(lvl, "val")) {
        ref.level = std::clamp(std::atoi(attr(lvl, "val")), 0, 8);
        ref.has_level = true;
    }
    return ref;
}

std::optional<int> heading_from_name(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower == "title")
        return 1;
    if (lower.starts_with("heading ") && lower.size() == 9 && lower[8] >= '1' && lower[8] <= '9')
        return std::min(lower[8] - '0', 6);
    return std::nullopt;
}

struct AbstractList {
    std::string id;
    bool ordered[9] = {};
};

class DocxReader {
  public:
    explicit DocxReader(const ooxml::Package& package) : package_(package) {}

    std::expected<Document, std::string> read() {
        auto main = TRY(package_.main_part("word/document.xml"));
        main_part_ = main;
        if (!package_.has_part(main_part_))
            return std::unexpected("missing required part: " + main_part_);
        std::string type = package_.content_type(main_part_);
        if (!type.empty() && type.find("wordprocessingml") == std::string::npos &&
            type.find("ms-word") == std::string::npos)
            return std::unexpected("unknown content type for part: /" + main_part_ + " (" + type +
                                   ")");
        auto rels = TRY(package_.relationships(main_part_));
        rels_ = std::move(rels);
        if (auto error = read_styles(); !error.empty())
            return std::unexpected(error);
        if (auto error = read_numbering(); !error.empty())
            return std::unexpected(error);

        auto part = TRY(package_.xml(main_part_));
        pugi::xml_node body = child(part.root(), "body");
        if (local_name(part.root()) != "document" || !body)
            return std::unexpected(std::string("missing document body"));

        Document doc;
        doc.sections.emplace_back();
        read_blocks(body, doc.sections.back().blocks, 0);
        return doc;
    }

  private:
    // Styles ------------------------------------------------------------------------------

    std::string read_styles() {
        const ooxml::Relationship* rel = rels_.first_of_type("styles");
        std::string name = rel ? rel->target : std::string("word/styles.xml");
        if (name.empty() || !package_.has_part(name))
            return {};
        auto part = package_.xml(name);
        if (!part)
            return part.error();
        pugi::xml_node root = part->root();
        if (pugi::xml_node defaults = child(root, "docDefaults"))
            if (pugi::xml_node rpr_default = child(defaults, "rPrDefault"))
                default_run_ = read_run_props(child(rpr_default, "rPr"));
        for (pugi::xml_node s = root.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || local_name(s) != "style")
                continue;
            const char* id = attr(s, "styleId");
            if (!id)
                continue;
            const char* kind = attr(s, "type");
            std::string_view type = kind ? kind : "paragraph";
            Style style;
            if (pugi::xml_node n = child(s, "name"); n && attr(n, "val"))
                style.name = attr(n, "val");
            if (pugi::xml_node b = child(s, "basedOn"); b && attr(b, "val"))
                style.based_on = attr(b, "val");
            pugi::xml_node ppr = child(s, "pPr");
            if (pugi::xml_node o = child(ppr, "outlineLvl"); o && attr(o, "val"))
                style.outline = std::atoi(attr(o, "val"));
            style.numbering = read_numbering_ref(ppr);
            style.run = read_run_props(child(s, "rPr"));
            bool is_default = on_off(attr(s, "default")) && attr(s, "default");
            if (type == "paragraph") {
                if (is_default)
                    default_paragraph_style_ = id;
                paragraph_styles_.emplace(id, std::move(style));
            } else if (type == "character") {
                character_styles_.emplace(id, std::move(style));
            }
        }
        for (auto& [id, style] : paragraph_styles_)
            if (auto error = resolve(paragraph_styles_, id, 0); !error.empty())
                return error;
        for (auto& [id, style] : character_styles_)
            if (auto error = resolve(character_styles_, id, 0); !error.empty())
                return error;
        return {};
    }

    std::string resolve(std::unordered_map<std::string, Style>& styles, const std::string& id,
                        int depth) {
        Style& style = styles.at(id);
        if (style.resolved)
            return {};
        if (style.resolving || depth > 64)
            return "invalid style reference: style " + id + " is based on itself";
        style.resolving = true;
        RunProps run;
        std::optional<int> heading;
        NumberingRef numbering;
        if (!style.based_on.empty()) {
            auto base = styles.find(style.based_on);
            if (base != styles.end()) {
                if (auto error = resolve(styles, style.based_on, depth + 1); !error.empty())
                    return error;
                run = base->second.run_resolved;
                heading = base->second.heading;
                numbering = base->second.numbering_resolved;
            }
        }
        run.apply(style.run);
        if (auto by_name = heading_from_name(style.name))
            heading = by_name;
        if (style.outline) {
            if (*style.outline >= 0 && *style.outline <= 8)
                heading = std::min(*style.outline + 1, 6);
            else
                heading.reset();  // 9: body text
        }
        if (style.numbering.has_id)
            numbering.num_id = style.numbering.num_id, numbering.has_id = true;
        if (style.numbering.has_level)
            numbering.level = style.numbering.level, numbering.has_level = true;
        style.run_resolved = run;
        style.heading = heading;
        style.numbering_resolved = numbering;
        style.resolving = false;
        style.resolved = true;
        return {};
    }

    // Numbering ---------------------------------------------------------------------------

    std::string read_numbering() {
        const ooxml::Relationship* rel = rels_.first_of_type("numbering");
        std::string name = rel ? rel->target : std::string("word/numbering.xml");
        if (name.empty() || !package_.has_part(name))
            return {};
        auto part = package_.xml(name);
        if (!part)
            return part.error();
        std::unordered_map<std::string, AbstractList> abstracts;
        for (pugi::xml_node n = part->root().first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            if (local_name(n) == "abstractNum") {
                const char* id = attr(n, "abstractNumId");
                if (!id)
                    continue;
                AbstractList list;
                list.id = id;
                for (pugi::xml_node lvl = n.first_child(); lvl; lvl = lvl.next_sibling()) {
                    if (local_name(lvl) != "lvl" || !attr(lvl, "ilvl"))
                        continue;
                    int level = std::atoi(attr(lvl, "ilvl"));
                    if (level < 0 || level > 8)
                        continue;
                    pugi::xml_node fmt = child(lvl, "numFmt");
                    const char* value = fmt ? attr(fmt, "val") : nullptr;
                    std::string_view format = value ? value : "decimal";
                    list.ordered[level] = format != "bullet" && format != "none";
                }
                abstracts[list.id] = list;
            }
        }
        for (pugi::xml_node n = part->root().first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element || local_name(n) != "num")
                continue;
            const char* id = attr(n, "numId");
            pugi::xml_node abs = child(n, "abstractNumId");
            const char* abs_id = abs ? attr(abs, "val") : nullptr;
            if (!id || !abs_id)
                continue;
            auto it = abstracts.find(abs_id);
            if (it != abstracts.end())
                lists_[id] = it->second;
        }
        return {};
    }

    // Blocks ------------------------------------------------------------------------------

    struct ParagraphInfo {
        std::optional<int> heading;
        RunProps run;  // the paragraph style's run properties over the defaults
        const AbstractList* list = nullptr;
        int list_level = 0;
    };

    ParagraphInfo paragraph_info(pugi::xml_node p) {
        ParagraphInfo info;
        info.run = default_run_;
        pugi::xml_node ppr = child(p, "pPr");
        std::string style_id = default_paragraph_style_;
        if (pugi::xml_node ps = child(ppr, "pStyle"); ps && attr(ps, "val"))
            style_id = attr(ps, "val");
        NumberingRef numbering;
        if (auto it = paragraph_styles_.find(style_id); it != paragraph_styles_.end()) {
            info.heading = it->second.heading;
            info.run.apply(it->second.run_resolved);
            numbering = it->second.numbering_resolved;
        }
        if (pugi::xml_node o = child(ppr, "outlineLvl"); o && attr(o, "val")) {
            int level = std::atoi(attr(o, "val"));
            if (level >= 0 && level <= 8)
                info.heading = std::min(level + 1, 6);
            else
                info.heading.reset();
        }
        NumberingRef direct = read_numbering_ref(ppr);
        if (direct.has_id)
            numbering.num_id = direct.num_id, numbering.has_id = true;
        if (direct.has_level)
            numbering.level = direct.level;
        if (numbering.has_id && numbering.num_id != "0") {
            if (auto it = lists_.find(numbering.num_id); it != lists_.end()) {
                info.list = &it->second;
                info.list_level = numbering.level;
            }
        }
        return info;
    }

    // Builds consecutive list paragraphs into nested lists.
    class ListBuilder {
      public:
        explicit ListBuilder(std::vector<Block>& out) : out_(out) {}
        ~ListBuilder() { finish(); }
        ListBuilder(const ListBuilder&) = delete;
        ListBuilder& operator=(const ListBuilder&) = delete;

        void add(const AbstractList& list, int level, std::vector<Block> blocks) {
            if (top_ && (level == 0 || levels_.empty()) && list.id != list_id_)
                finish();
            if (!top_) {
                top_.emplace(Block::of_kind(Block::Kind::List));
                top_->ordered = list.ordered[level];
                list_id_ = list.id;
                stack_.assign(1, &*top_);
                levels_.assign(1, level);
            }
            while (stack_.size() > 1 && levels_.back() > level) {
                stack_.pop_back();
                levels_.pop_back();
            }
            if (levels_.back() < level && !stack_.back()->items.empty()) {
                ListItem& parent = stack_.back()->items.back();
                Block nested = Block::of_kind(Block::Kind::List);
                nested.ordered = list.ordered[level];
                parent.nested.push_back(std::move(nested));
                stack_.push_back(&parent.nested.back());
                levels_.push_back(level);
            }
            ListItem item;
            item.blocks = std::move(blocks);
            stack_.back()->items.push_back(std::move(item));
        }

        void finish() {
            if (top_)
                out_.push_back(std::move(*top_));
            top_.reset();
            stack_.clear();
            levels_.clear();
        }

      private:
        std::vector<Block>& out_;
        std::optional<Block> top_;
        std::string list_id_;
        std::vector<Block*> stack_;
        std::vector<int> levels_;
    };

    void read_blocks(pugi::xml_node container, std::vector<Block>& out, int depth) {
        ListBuilder lists(out);
        read_blocks_into(container, out, lists, depth);
        lists.finish();
    }

    void read_blocks_into(pugi::xml_node container, std::vector<Block>& out, ListBuilder& lists,
                          int depth) {
        for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            std::string_view name = local_name(n);
            if (name == "p") {
                paragraph(n, out, lists);
            } else if (name == "tbl") {
                lists.finish();
                if (depth < kMaxNesting)
                    out.push_back(table(n, depth + 1));
            } else if (name == "sdt") {
                read_blocks_into(child(n, "sdtContent"), out, lists, depth);
            } else if (name == "customXml" || name == "ins" || name == "moveTo" ||
                       name == "smartTag") {
                read_blocks_into(n, out, lists, depth);
            } else if (name == "AlternateContent") {
                read_blocks_into(child(n, "Choice"), out, lists, depth);
            }
        }
    }

    void paragraph(pugi::xml_node p, std::vector<Block>& out, ListBuilder& lists) {
        ParagraphInfo info = paragraph_info(p);
        Paragraph state;
        state.base = info.run;
        runs_of(p, state, 0);
        std::vector<Block> blocks;
        bool any_break_only = state.page_break && state.runs.empty() && state.images.empty();
        auto flush = [&](bool always) {
            if (state.runs.empty() && !always)
                return;
            if (info.heading)
                blocks.push_back(Block::heading(*info.heading, std::move(state.runs)));
            else
                blocks.push_back(Block::paragraph(std::move(state.runs)));
            state.runs.clear();
        };
        // Images split the paragraph where they stand (each marked by an inline of kind Other).
        std::vector<Inline> all = std::move(state.runs);
        state.runs.clear();
        std::size_t next_image = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].kind != Inline::Kind::Other) {
                state.runs.push_back(std::move(all[i]));
                continue;
            }
            if (next_image < state.images.size()) {
                flush(false);
                blocks.push_back(Block::image(std::move(state.images[next_image++])));
            }
        }
        flush(blocks.empty() && !any_break_only);
        if (blocks.empty())
            return;
        if (info.list && !info.heading) {
            lists.add(*info.list, info.list_level, std::move(blocks));
            return;
        }
        lists.finish();
        for (Block& b : blocks)
            out.push_back(std::move(b));
    }

    struct Field {
        std::string instruction;
        bool in_result = false;
        std::optional<std::string> link;
    };

    struct Paragraph {
        RunProps base;
        std::vector<Inline> runs;
        std::vector<std::string> images;  // alternative texts, in order
        std::optional<std::string> link;
        std::vector<Field> fields;
        bool page_break = false;
    };

    static std::optional<std::string> hyperlink_field_target(std::string_view instr) {
        std::size_t at = instr.find_first_not_of(' ');
        if (at == std::string_view::npos || instr.substr(at, 9) != "HYPERLINK")
            return std::nullopt;
        std::string_view rest = instr.substr(at + 9);
        std::string anchor;
        std::string target;
        bool next_is_anchor = false;
        while (!rest.empty()) {
            std::size_t start = rest.find_first_not_of(' ');
            if (start == std::string_view::npos)
                break;
            rest.remove_prefix(start);
            std::string token;
            if (rest.front() == '"') {
                std::size_t end = rest.find('"', 1);
                token = std::string(rest.substr(1, end == std::string_view::npos ? end : end - 1));
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            } else {
                std::size_t end = rest.find(' ');
                token = std::string(rest.substr(0, end));
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            }
            if (token == "\\l") {
                next_is_anchor = true;
            } else if (!token.empty() && token.front() == '\\') {
                next_is_anchor = false;
            } else if (next_is_anchor) {
                anchor = token;
                next_is_anchor = false;
            } else if (target.empty()) {
                target = token;
            }
        }
        if (!anchor.empty())
            target += "#" + anchor;
        if (target.empty())
            return std::nullopt;
        return target;
    }

    RunStyle style_for(const Paragraph& state, const RunProps& props) const {
        RunStyle style;
        style.bold = props.bold.value_or(false);
        style.italic = props.italic.value_or(false);
        style.strike = props.strike.value_or(false);
        if (state.link)
            style.link = state.link;
        for (const Field& f : state.fields)
            if (f.in_result && f.link)
                style.link = f.link;
        return style;
    }

    void runs_of(pugi::xml_node node, Paragraph& state, int depth) {
        if (depth > 16)
            return;
        for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            std::string_view name = local_name(n);
            if (name == "r") {
                run(n, state);
            } else if (name == "hyperlink") {
                std::optional<std::string> saved = state.link;
                const char* id = ooxml::rel_attr(n, "id");
                const char* anchor = attr(n, "anchor");
                std::optional<std::string> target;
                if (id) {
                    if (const ooxml::Relationship* rel = rels_.find(id))
                        target = rel->target;
                }
                if (anchor && *anchor)
                    target = target.value_or(std::string()) + "#" + anchor;
                if (target)
                    state.link = target;
                runs_of(n, state, depth + 1);
                state.link = saved;
            } else if (name == "fldSimple") {
                std::optional<std::string> saved = state.link;
                if (const char* instr = attr(n, "instr"))
                    if (auto target = hyperlink_field_target(instr))
                        state.link = target;
                runs_of(n, state, depth + 1);
                state.link = saved;
            } else if (name == "ins" || name == "moveTo" || name == "smartTag" ||
                       name == "customXml" || name == "sdt" || name == "sdtContent" ||
                       name == "dir" || name == "bdo") {
                runs_of(n, state, depth + 1);
            } else if (name == "AlternateContent") {
                runs_of(child(n, "Choice"), state, depth + 1);
            }
        }
    }

    void run(pugi::xml_node r, Paragraph& state) {
        RunProps props = state.base;
        pugi::xml_node rpr = child(r, "rPr");
        if (pugi::xml_node rs = child(rpr, "rStyle"); rs && attr(rs, "val")) {
            auto it = character_styles_.find(attr(rs, "val"));
            if (it != character_styles_.end())
                props.apply(it->second.run_resolved);
        }
        props.apply(read_run_props(rpr));
        for (pugi::xml_node n = r.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            std::string_view name = local_name(n);
            if (name == "fldChar") {
                const char* type = attr(n, "fldCharType");
                std::string_view t = type ? type : "";
                if (t == "begin") {
                    state.fields.emplace_back();
                } else if (t == "separate" && !state.fields.empty()) {
                    Field& f = state.fields.back();
                    f.in_result = true;
                    f.link = hyperlink_field_target(f.instruction);
                } else if (t == "end" && !state.fields.empty()) {
                    state.fields.pop_back();
                }
                continue;
            }
            if (!state.fields.empty() && !state.fields.back().in_result) {
                if (name == "instrText")
                    state.fields.back().instruction += n.text().get();
                continue;  // the field's code is not shown
            }
            if (name == "t") {
                text(state, n.text().get(), props);
            } else if (name == "tab" || name == "ptab") {
                append_text(state.runs, "\t", style_for(state, props));
            } else if (name == "br") {
                const char* type = attr(n, "type");
                std::string_view t = type ? type : "textWrapping";
                if (t == "page" || t == "column")
                    state.page_break = true;
                else
                    state.runs.push_back(Inline::line_break());
            } else if (name == "cr") {
                state.runs.push_back(Inline::line_break());
            } else if (name == "noBreakHyphen") {
                append_text(state.runs, "-", style_for(state, props));
            } else if (name == "sym") {
                // Symbol-font characters live in the private use area and show nothing here.
                const char* code = attr(n, "char");
                if (code) {
                    unsigned long value = std::strtoul(code, nullptr, 16);
                    if (value >= 0x20 && value < 0xE000) {
                        std::string symbol;
                        base::append_utf8(symbol, static_cast<char32_t>(value));
                        text(state, symbol, props);
                    }
                }
            } else if (name == "drawing") {
                drawing(n, state);
            } else if (name == "AlternateContent") {
                pugi::xml_node choice = child(n, "Choice");
                for (pugi::xml_node d = choice.first_child(); d; d = d.next_sibling())
                    if (local_name(d) == "drawing")
                        drawing(d, state);
            }
        }
    }

    void text(Paragraph& state, std::string_view value, const RunProps& props) {
        RunStyle style = style_for(state, props);
        if (!props.symbol_font) {
            append_text(state.runs, value, style);
            return;
        }
        // Drop private-use characters U+F000..U+F0FF (EF 80 80 .. EF 83 BF) of symbol fonts.
        std::string kept;
        kept.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i + 2 < value.size() && static_cast<unsigned char>(value[i]) == 0xEF &&
                static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                static_cast<unsigned char>(value[i + 1]) <= 0x83) {
                i += 2;
                continue;
            }
            kept.push_back(value[i]);
        }
        append_text(state.runs, kept, style);
    }

    void drawing(pugi::xml_node d, Paragraph& state) {
        for (pugi::xml_node holder = d.first_child(); holder; holder = holder.next_sibling()) {
            std::string_view name = local_name(holder);
            if (name != "inline" && name != "anchor")
                continue;
            pugi::xml_node pr = child(holder, "docPr");
            const char* descr = attr(pr, "descr");
            const char* title = attr(pr, "title");
            std::string alt = descr && *descr ? descr : title ? title : "";
            state.images.push_back(std::move(alt));
            state.runs.push_back(Inline{Inline::Kind::Other, {}, {}});
        }
    }

    // Tables ------------------------------------------------------------------------------

    Block table(pugi::xml_node tbl, int depth) {
        Block block = Block::of_kind(Block::Kind::Table);
        // For each grid column, the row and cell index of the vertical merge open there.
        std::unordered_map<std::uint32_t, std::pair<std::size_t, std::size_t>> open_merges;
        for (pugi::xml_node tr = tbl.first_child(); tr; tr = tr.next_sibling()) {
            if (local_name(tr) != "tr")
                continue;
            TableRow row;
            pugi::xml_node trpr = child(tr, "trPr");
            row.header = child(trpr, "tblHeader") && on_off(attr(child(trpr, "tblHeader"), "val"));
            std::uint32_t column = 0;
            if (pugi::xml_node before = child(trpr, "gridBefore"); before && attr(before, "val"))
                column =
                    static_cast<std::uint32_t>(std::clamp(std::atoi(attr(before, "val")), 0, 1000));
            std::size_t row_index = block.rows.size();
            for_each_cell(tr, [&](pugi::xml_node tc) {
                pugi::xml_node tcpr = child(tc, "tcPr");
                std::uint32_t span = 1;
                if (pugi::xml_node gs = child(tcpr, "gridSpan"); gs && attr(gs, "val"))
                    span =
                        static_cast<std::uint32_t>(std::clamp(std::atoi(attr(gs, "val")), 1, 1000));
                pugi::xml_node vmerge = child(tcpr, "vMerge");
                const char* vval = vmerge ? attr(vmerge, "val") : nullptr;
                bool restart = vmerge && vval && std::string_view(vval) == "restart";
                bool cont = vmerge && !restart;
                if (cont) {
                    auto it = open_merges.find(column);
                    if (it != open_merges.end()) {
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
        }
        return block;
    }

    template <class F>
    void for_each_cell(pugi::xml_node container, F&& f) {
        for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
            std::string_view name = local_name(n);
            if (name == "tc")
                f(n);
            else if (name == "sdt")
                for_each_cell(child(n, "sdtContent"), f);
            else if (name == "customXml")
                for_each_cell(n, f);
        }
    }

    // A cell's blocks; a nested table is flattened into the cell with the notice.
    void read_cell(pugi::xml_node tc, std::vector<Block>& out, int depth) {
        ListBuilder lists(out);
        for (pugi::xml_node n = tc.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            std::string_view name = local_name(n);
            if (name == "tbl") {
                lists.finish();
                out.push_back(Block::plain(kNestedTableNotice));
                if (depth < kMaxNesting)
                    flatten(n, out, depth + 1);
            } else if (name == "p") {
                paragraph(n, out, lists);
            } else if (name == "sdt") {
                read_blocks_into(child(n, "sdtContent"), out, lists, depth);
            } else if (name == "customXml") {
                read_blocks_into(n, out, lists, depth);
            }
        }
        lists.finish();
    }

    void flatten(pugi::xml_node tbl, std::vector<Block>& out, int depth) {
        for (pugi::xml_node tr = tbl.first_child(); tr; tr = tr.next_sibling()) {
            if (local_name(tr) != "tr")
                continue;
            for_each_cell(tr, [&](pugi::xml_node tc) {
                std::vector<Block> inner;
                read_cell(tc, inner, depth);
                for (Block& b : inner)
                    out.push_back(std::move(b));
            });
        }
    }

    const ooxml::Package& package_;
    std::string main_part_;
    ooxml::Relationships rels_;
    RunProps default_run_;
    std::string default_paragraph_style_;
    std::unordered_map<std::string, Style> paragraph_styles_;
    std::unordered_map<std::string, Style> character_styles_;
    std::unordered_map<std::string, AbstractList> lists_;
};

}  // namespace

std::expected<Document, std::string> read_docx(std::span<const std::uint8_t> data) {
    auto package = TRY(ooxml::Package::open(data));
    return DocxReader(package).read();
}

}  // namespace lyrnox::office
