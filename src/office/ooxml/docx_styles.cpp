/*
 * Builds the style and numbering tables that paragraph_info and run consult, and reads rPr
 * elements into RunProps. read_styles loads the document defaults and each paragraph and character
 * style, then resolve flattens every basedOn chain once, so later lookups need no walking. Run
 * properties layer base first, and the heading level and numbering carry down unless a style sets
 * its own. read_numbering maps each num id to a copy of its abstract list's per-level ordered
 * flags. paragraph_info merges defaults, the paragraph's style and its direct outline level and
 * numbering into a ParagraphInfo.
 */
#include <algorithm>
#include <cstdlib>

#include "base/ascii.hpp"
#include "office/ooxml/docx_reader.hpp"

namespace lyrnox::office::docx {
namespace {

bool is_symbol_font(std::string_view font) {
    // Any font whose name starts with Wingdings counts, not only the bare name.
    return font == "Symbol" || font.starts_with("Wingdings") || font == "Webdings" ||
           font == "OpenSymbol";
}

Toggle toggle(pugi::xml_node element) {
    // An absent element leaves the property unset, which differs from off: a later layer can then
    // keep an earlier value.
    if (!element)
        return std::nullopt;
    return on_off(attr(element, "val"));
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
        // The level is clamped so it can index AbstractList::ordered: 12 becomes 8, -1 becomes 0,
        // and non-numeric text reads as 0.
        ref.level = std::clamp(std::atoi(attr(lvl, "val")), 0, 8);
        ref.has_level = true;
    }
    return ref;
}

std::optional<int> heading_from_name(std::string_view name) {
    const std::string lower = base::ascii_lower(name);
    if (lower == "title")
        return 1;
    // Matching is case-insensitive, with digits 1..9 and levels above 6 capped: Heading 8 gives 6,
    // Title gives 1.
    if (lower.starts_with("heading ") && lower.size() == 9 && lower[8] >= '1' && lower[8] <= '9')
        return std::min(lower[8] - '0', 6);
    return std::nullopt;
}

}  // namespace

RunProps read_run_props(pugi::xml_node rpr) {
    RunProps p;
    if (!rpr)
        return p;
    p.bold = toggle(child(rpr, "b"));
    p.italic = toggle(child(rpr, "i"));
    Toggle strike = toggle(child(rpr, "strike"));
    Toggle dstrike = toggle(child(rpr, "dstrike"));
    // strike and dstrike merge into one toggle: set if either element is present, on if either is
    // on, so strike off with dstrike on gives on.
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

std::string DocxReader::read_styles() {
    const ooxml::Relationship* rel = rels_.first_of_type("styles");
    // Without a styles relationship the default part name is tried; a missing part is not an error
    // and leaves the tables empty.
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
        // A style is the default only when its default attribute is present and reads as on; with
        // several defaults the last one read wins.
        bool is_default = on_off(attr(s, "default")) && attr(s, "default");
        if (type == "paragraph") {
            if (is_default)
                default_paragraph_style_ = id;
            // emplace keeps the first style of a repeated id and ignores later ones.
            paragraph_styles_.emplace(id, std::move(style));
        } else if (type == "character") {
            character_styles_.emplace(id, std::move(style));
        }
    }
    // Resolving one style also resolves its bases, so later iterations often find them already
    // resolved.
    for (auto& [id, style] : paragraph_styles_)
        if (auto error = resolve(paragraph_styles_, id, 0); !error.empty())
            return error;
    for (auto& [id, style] : character_styles_)
        if (auto error = resolve(character_styles_, id, 0); !error.empty())
            return error;
    return {};
}

std::string DocxReader::resolve(std::unordered_map<std::string, Style>& styles,
                                const std::string& id, int depth) {
    Style& style = styles.at(id);
    if (style.resolved)
        return {};
    // A style met again while it is still being resolved closes a basedOn cycle. A chain deeper
    // than 64 fails with the same message, and the whole style read fails.
    if (style.resolving || depth > 64)
        return "invalid style reference: style " + id + " is based on itself";
    style.resolving = true;
    RunProps run;
    std::optional<int> heading;
    NumberingRef numbering;
    if (!style.based_on.empty()) {
        auto base = styles.find(style.based_on);
        // An unknown basedOn id is ignored, and the style resolves as if it had no base.
        if (base != styles.end()) {
            if (auto error = resolve(styles, style.based_on, depth + 1); !error.empty())
                return error;
            run = base->second.run_resolved;
            heading = base->second.heading;
            numbering = base->second.numbering_resolved;
        }
    }
    run.apply(style.run);
    // Precedence: inherited heading, then a heading name, then this style's own outline level.
    // Outline 2 gives heading 3, and 7 is capped to 6.
    if (auto by_name = heading_from_name(style.name))
        heading = by_name;
    if (style.outline) {
        if (*style.outline >= 0 && *style.outline <= 8)
            heading = std::min(*style.outline + 1, 6);
        else
            heading.reset();  // 9: body text
    }
    // Numbering id and level are inherited separately, so a style can set only the level and keep
    // its base's list.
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

std::string DocxReader::read_numbering() {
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
                // Levels outside 0..8 are skipped; a level without numFmt counts as ordered, as
                // decimal does.
                int level = std::atoi(attr(lvl, "ilvl"));
                if (level < 0 || level > 8)
                    continue;
                pugi::xml_node fmt = child(lvl, "numFmt");
                const char* value = fmt ? attr(fmt, "val") : nullptr;
                std::string_view format = value ? value : "decimal";
                list.ordered[level] = format != "bullet" && format != "none";
            }
            // A repeated abstractNumId replaces the earlier definition.
            abstracts[list.id] = list;
        }
    }
    // A second pass lets a num refer to an abstractNum placed after it. list.id stays the abstract
    // id, so ListBuilder treats paragraphs of two nums sharing one abstract as one list.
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

DocxReader::ParagraphInfo DocxReader::paragraph_info(pugi::xml_node p) {
    ParagraphInfo info;
    info.run = default_run_;
    pugi::xml_node ppr = child(p, "pPr");
    // The default paragraph style applies when the paragraph names none; an unknown style id
    // leaves heading and numbering unset.
    std::string style_id = default_paragraph_style_;
    if (pugi::xml_node ps = child(ppr, "pStyle"); ps && attr(ps, "val"))
        style_id = attr(ps, "val");
    NumberingRef numbering;
    if (auto it = paragraph_styles_.find(style_id); it != paragraph_styles_.end()) {
        info.heading = it->second.heading;
        info.run.apply(it->second.run_resolved);
        numbering = it->second.numbering_resolved;
    }
    // A direct outline level overrides the style's heading, and a value outside 0..8 removes it.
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
    // numId 0 turns numbering off even when the style sets a list; an id missing from lists_ also
    // leaves the paragraph outside any list.
    if (numbering.has_id && numbering.num_id != "0") {
        if (auto it = lists_.find(numbering.num_id); it != lists_.end()) {
            info.list = &it->second;
            info.list_level = numbering.level;
        }
    }
    return info;
}

}  // namespace lyrnox::office::docx
