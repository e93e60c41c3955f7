/*
 * Reads a paragraph's inline content into a Paragraph state. runs_of walks hyperlinks, simple
 * fields and wrapper elements down to runs, and run turns each run's children into text, tabs,
 * breaks and markers. The state carries the current link and a stack of complex fields from run to
 * run, because a field's begin, separate and end marks sit in different runs. style_for reads both
 * when it styles each piece. Drawings and VML pictures push an Embedded entry and an Other inline
 * in step, which paragraph later pairs by order. Ruby readings go into a separate state and are
 * appended in parentheses.
 */
#include <algorithm>
#include <cstdlib>

#include "base/utf8.hpp"
#include "office/ooxml/docx_reader.hpp"

namespace lyrnox::office::docx {
namespace {

// The deepest a text box's content is looked for inside a drawing (groups of shapes nest).
constexpr int kMaxDrawingDepth = 24;

// The text box contents (w:txbxContent) inside a drawing or VML picture, in document order;
// text boxes inside those are read with their content.
void collect_text_boxes(pugi::xml_node node, std::vector<pugi::xml_node>& out, int depth) {
    // Stops at kMaxDrawingDepth so deeply nested shape groups cannot recurse without bound.
    if (depth > kMaxDrawingDepth)
        return;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const std::string_view name = local_name(n);
        // txbxContent is collected whole and not searched further; any text box inside it is
        // reached later when its content is read as blocks.
        if (name == "txbxContent")
            out.push_back(n);
        else if (name == "AlternateContent")
            collect_text_boxes(child(n, "Choice"), out, depth + 1);
        else
            collect_text_boxes(n, out, depth + 1);
    }
}

}  // namespace

std::optional<std::string> DocxReader::hyperlink_field_target(std::string_view instr) {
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
            // An unterminated quote takes the rest of the instruction as the token.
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

// Unset toggles count as off. A hyperlink's link applies unless a complex field in its result part
// carries one, and the last such field in the stack (the innermost) wins.
RunStyle DocxReader::style_for(const Paragraph& state, const RunProps& props) const {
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

void DocxReader::runs_of(pugi::xml_node node, Paragraph& state, int depth) {
    if (depth > 16)
        return;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        std::string_view name = local_name(n);
        if (name == "r") {
            run(n, state, depth);
        } else if (name == "hyperlink") {
            // The link is saved and restored so it applies only to runs inside this element, and
            // an enclosing hyperlink's link comes back afterwards.
            std::optional<std::string> saved = state.link;
            const char* id = ooxml::rel_attr(n, "id");
            const char* anchor = attr(n, "anchor");
            std::optional<std::string> target;
            if (id) {
                if (const ooxml::Relationship* rel = rels_.find(id))
                    target = rel->target;
            }
            // With no relationship target, an anchor alone gives a link of the form #anchor.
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
        } else if (name == "ins" || name == "moveTo" || name == "smartTag" || name == "customXml" ||
                   name == "sdt" || name == "sdtContent" || name == "dir" || name == "bdo") {
            runs_of(n, state, depth + 1);
        } else if (name == "AlternateContent") {
            runs_of(child(n, "Choice"), state, depth + 1);
        }
    }
}

void DocxReader::run(pugi::xml_node r, Paragraph& state, int depth) {
    // Properties layer in order: defaults and paragraph style (state.base), then the character
    // style, then the run's own rPr; each later set value overrides an earlier one.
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
            // begin pushes a field; separate marks its result and parses the instruction collected
            // so far; end pops it. A separate or end with no open field is ignored.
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
        // Between begin and separate only instrText is kept, as the field's instruction.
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
            // A br without a type is a text-wrapping break and becomes a line break inline.
            std::string_view t = type ? type : "textWrapping";
            // Page and column breaks only set a flag and add nothing inline; paragraph uses the
            // flag to drop break-only paragraphs.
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
                // The char attribute is hexadecimal: 2013 gives U+2013, while F0B7 reaches 0xE000
                // or above and is dropped, as is anything below 0x20.
                unsigned long value = std::strtoul(code, nullptr, 16);
                if (value >= 0x20 && value < 0xE000) {
                    std::string symbol;
                    base::append_utf8(symbol, static_cast<char32_t>(value));
                    text(state, symbol, props);
                }
            }
        } else if (name == "drawing") {
            drawing(n, state);
        } else if (name == "pict") {
            picture(n, state);
        } else if (name == "AlternateContent") {
            // The choice only: the fallback holds the same content in an older form.
            pugi::xml_node choice = child(n, "Choice");
            for (pugi::xml_node d = choice.first_child(); d; d = d.next_sibling()) {
                if (local_name(d) == "drawing")
                    drawing(d, state);
                else if (local_name(d) == "pict")
                    picture(d, state);
            }
        } else if (name == "ruby") {
            ruby(n, state, props, depth);
        }
    }
}

void DocxReader::text(Paragraph& state, std::string_view value, const RunProps& props) {
    RunStyle style = style_for(state, props);
    if (!props.symbol_font) {
        append_text(state.runs, value, style);
        return;
    }
    // Drop private-use characters U+F000..U+F0FF (EF 80 80 .. EF 83 BF) of symbol fonts.
    std::string kept;
    kept.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // EF followed by 80..83 is the three-byte form of U+F000..U+F0FF; i += 2 plus the loop's
        // ++ skips all three bytes. The test needs two bytes after EF, so a truncated sequence at
        // the end is kept.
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

// Each inline or anchor child adds exactly one Embedded entry and one Other marker, keeping both
// sequences aligned for paragraph.
void DocxReader::drawing(pugi::xml_node d, Paragraph& state) {
    for (pugi::xml_node holder = d.first_child(); holder; holder = holder.next_sibling()) {
        std::string_view name = local_name(holder);
        if (name != "inline" && name != "anchor")
            continue;
        Paragraph::Embedded embedded;
        collect_text_boxes(holder, embedded.text_boxes, 0);
        if (embedded.text_boxes.empty()) {
            pugi::xml_node pr = child(holder, "docPr");
            const char* descr = attr(pr, "descr");
            const char* title = attr(pr, "title");
            // descr is preferred when non-empty, then title, else empty; alt is left empty when
            // text boxes were found, because paragraph then reads the boxes instead.
            embedded.alt = descr && *descr ? descr : title ? title : "";
        }
        state.embedded.push_back(std::move(embedded));
        state.runs.push_back(Inline{Inline::Kind::Other, {}, {}});
    }
}

void DocxReader::picture(pugi::xml_node pict, Paragraph& state) {
    Paragraph::Embedded embedded;
    collect_text_boxes(pict, embedded.text_boxes, 0);
    // A picture without text boxes adds neither an entry nor a marker.
    if (embedded.text_boxes.empty())
        return;
    state.embedded.push_back(std::move(embedded));
    state.runs.push_back(Inline{Inline::Kind::Other, {}, {}});
}

void DocxReader::ruby(pugi::xml_node ruby, Paragraph& state, const RunProps& props, int depth) {
    runs_of(child(ruby, "rubyBase"), state, depth + 1);
    // The reading follows the base text in parentheses.
    Paragraph reading;
    // The reading starts from copies of base, link and fields, so its text gets the same defaults
    // and link as the base text.
    reading.base = state.base;
    reading.link = state.link;
    reading.fields = state.fields;
    runs_of(child(ruby, "rt"), reading, depth + 1);
    // A reading with no text adds nothing, so no empty parentheses appear.
    if (std::none_of(reading.runs.begin(), reading.runs.end(),
                     [](const Inline& i) { return i.kind == Inline::Kind::Text; }))
        return;
    append_text(state.runs, "(", style_for(state, props));
    // Reading text keeps its own style and anything else in the reading, such as breaks, is
    // dropped; the parentheses take the ruby run's style.
    for (Inline& i : reading.runs)
        if (i.kind == Inline::Kind::Text)
            append_text(state.runs, i.text, i.style);
    append_text(state.runs, ")", style_for(state, props));
}

}  // namespace lyrnox::office::docx
