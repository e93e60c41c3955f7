/*
 * Implements the package layer. It opens the ZIP archive and reads [Content_Types].xml into
 * extension defaults and per-part overrides. It parses parts as XML after checking the declared
 * encoding, UTF-8 validity and, after parsing, element depth. It reads _rels parts into
 * relationships whose internal targets are resolved to package part names. Package::open builds
 * the object the other methods use, and main_part follows the package-level officeDocument
 * relationship.
 */
#include "office/ooxml/package.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/ascii.hpp"
#include "base/error.hpp"
#include "base/utf8.hpp"

namespace lyrnox::office::ooxml {

namespace {

// These are the two namespace URIs, transitional and strict, that rel_attr accepts as the
// relationships namespace for an attribute's prefix.
constexpr std::string_view kRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kStrictRelationshipsNs =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";

// Walks the subtree iteratively and depth first, counting levels below root, and answers true as
// soon as a descent passes limit, so the check itself never recurses. Every node type counts, so a
// text node under an element already at depth limit exceeds it. Example with limit 1: root, child,
// grandchild give depths 1 then 2, and 2 > 1 returns true.
bool deeper_than(pugi::xml_node root, int limit) {
    int depth = 0;
    pugi::xml_node node = root;
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            if (++depth > limit)
                return true;
            continue;
        }
        // With no further sibling, the walk climbs to the nearest ancestor that has one. Reaching
        // root means the whole subtree has been seen.
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (node == root || depth < 0)
                return false;
        }
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
    return false;
}

// The encoding named by the XML declaration, lower-cased; empty when there is none.
std::string declared_encoding(std::string_view text) {
    // A UTF-8 byte order mark before the declaration is skipped so that the declaration is still
    // found.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (!text.starts_with("<?xml"))
        return {};
    // Without "?>", find returns npos and the declaration runs to the end of the text.
    std::string_view declaration = text.substr(0, text.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    std::size_t quote = declaration.find_first_of("\"'", at);
    if (quote == std::string_view::npos)
        return {};
    // The closing quote must match the opening one. For encoding='UTF-8' the result is "utf-8".
    std::size_t end = declaration.find(declaration[quote], quote + 1);
    if (end == std::string_view::npos)
        return {};
    return base::ascii_lower(declaration.substr(quote + 1, end - quote - 1));
}

// A part name as parts are matched: ASCII case ignored, '\' taken as '/'.
std::string folded_part_name(std::string_view name) {
    // The override keys stored by Package::open and the lookups in content_type both go through
    // this, so they match however the part name's case is written.
    std::string key = base::ascii_lower(name);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

}  // namespace

zip::Options zip_options(std::uint64_t entry_limit) {
    return zip::Options{.names = zip::NameMatch::package_part, .entry_limit = entry_limit};
}

std::string zip_error_text(const zip::Error& error) {
    switch (error.kind) {
        case zip::Error::Kind::encrypted:
            return "ZIP error: entry " + error.entry + " is encrypted";
        case zip::Error::Kind::entry_too_large:
            return "ZIP error: entry " + error.entry + " inflates past " +
                   std::to_string(error.limit) + " bytes";
        case zip::Error::Kind::total_too_large:
            return "ZIP error: entries read inflate past " + std::to_string(error.limit) +
                   " bytes in all";
        case zip::Error::Kind::entry:
            return "ZIP error: " + error.entry + ": " + error.text;
        default:
            return "ZIP error: " + error.text;
    }
}

// Only the first colon splits the name. The result is a view into the caller's name storage.
std::string_view local_name(const char* name) {
    std::string_view text(name);
    std::size_t colon = text.find(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// The prefix is ignored, so "p" matches w:p and a:p alike. An empty node has no children, so calls
// can be chained through missing elements and end in an empty node.
pugi::xml_node child(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c) == local)
            return c;
    return {};
}

// Attributes are checked in document order, and the first whose local name matches wins, whatever
// its prefix.
const char* attr(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (local_name(a.name()) == local)
            return a.value();
    return nullptr;
}

// Only prefixed attributes qualify. The prefix is looked up as an xmlns declaration on the node,
// then on each ancestor. The nearest declaration decides: if it names any other namespace, this
// attribute is passed over and the next one is tried.
const char* rel_attr(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        std::string_view name(a.name());
        std::size_t colon = name.find(':');
        if (colon == std::string_view::npos || name.substr(colon + 1) != local)
            continue;
        std::string declaration = "xmlns:" + std::string(name.substr(0, colon));
        for (pugi::xml_node up = node; up; up = up.parent()) {
            pugi::xml_attribute ns = up.attribute(declaration.c_str());
            if (ns) {
                std::string_view uri(ns.value());
                if (uri == kRelationshipsNs || uri == kStrictRelationshipsNs)
                    return a.value();
                break;
            }
        }
    }
    return nullptr;
}

// A missing value counts as on, because an element such as <w:b/> with no val switches its
// property on. Any string other than the four off words, including an empty one, is also on.
bool on_off(const char* value) {
    if (!value)
        return true;
    std::string_view v(value);
    return !(v == "0" || v == "false" || v == "off" || v == "none");
}

const Relationship* Relationships::find(std::string_view id) const {
    auto it = by_id.find(std::string(id));
    return it == by_id.end() ? nullptr : &it->second;
}

// The type must end with '/' followed by the suffix, so "officeDocument" does not match a type
// ending in "xofficeDocument". by_id has no set order, hence the smallest id is chosen, compared
// as strings: "rId10" wins over "rId2".
const Relationship* Relationships::first_of_type(std::string_view type_suffix) const {
    const Relationship* found = nullptr;
    std::string_view found_id;
    for (const auto& [id, rel] : by_id) {
        std::string_view type(rel.type);
        if (type.size() > type_suffix.size() &&
            type.substr(type.size() - type_suffix.size()) == type_suffix &&
            type[type.size() - type_suffix.size() - 1] == '/') {
            // Deterministic choice among several: the smallest id.
            if (!found || id < found_id) {
                found = &rel;
                found_id = id;
            }
        }
    }
    return found;
}

// A UTF-16 byte order mark leaves encoding detection to pugixml. Otherwise the declared encoding
// picks Latin-1 (also used for us-ascii) or UTF-8, and any other declared name is refused. Only
// UTF-8 input is byte-checked before parsing, and the depth limit is applied only after a
// successful parse.
std::expected<XmlPart, std::string> parse_xml(std::string name, std::string text) {
    XmlPart part;
    part.name = std::move(name);
    part.text = std::move(text);
    bool utf16 = part.text.size() >= 2 && ((part.text[0] == '\xFF' && part.text[1] == '\xFE') ||
                                           (part.text[0] == '\xFE' && part.text[1] == '\xFF'));
    pugi::xml_encoding encoding = utf16 ? pugi::encoding_auto : pugi::encoding_utf8;
    if (!utf16) {
        std::string declared = declared_encoding(part.text);
        if (declared == "iso-8859-1" || declared == "latin1" || declared == "us-ascii") {
            encoding = pugi::encoding_latin1;
        } else if (!declared.empty() && declared != "utf-8" && declared != "utf8") {
            return std::unexpected("unsupported feature: XML encoding " + declared + " in " +
                                   part.name);
        }
    }
    if (encoding == pugi::encoding_utf8) {
        std::size_t bad = base::first_invalid_utf8(part.text);
        if (bad != std::string_view::npos)
            return std::unexpected("UTF-8 error: invalid byte sequence at offset " +
                                   std::to_string(bad) + " in " + part.name);
    }
    part.document = std::make_unique<pugi::xml_document>();
    // parse_ws_pcdata keeps text nodes made only of whitespace, so a run holding just spaces is
    // not lost.
    unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
    pugi::xml_parse_result result =
        part.document->load_buffer_inplace(part.text.data(), part.text.size(), options, encoding);
    if (!result) {
        // The offset is the one pugixml reports for the failure. Attribute failures and
        // tag-structure failures get their own prefixes; every other status becomes a plain XML
        // error.
        std::string where = " at offset " + std::to_string(result.offset) + " in " + part.name;
        switch (result.status) {
            case pugi::status_bad_attribute:
                return std::unexpected("XML attribute error: " + std::string(result.description()) +
                                       where);
            case pugi::status_end_element_mismatch:
            case pugi::status_unrecognized_tag:
            case pugi::status_bad_start_element:
            case pugi::status_bad_end_element:
                return std::unexpected("malformed XML: " + std::string(result.description()) +
                                       where);
            default:
                return std::unexpected("XML error: " + std::string(result.description()) + where);
        }
    }
    if (!part.document->document_element())
        return std::unexpected("XML error: no document element in " + part.name);
    if (deeper_than(part.document->document_element(), kMaxXmlDepth))
        return std::unexpected("malformed XML: elements nested deeper than " +
                               std::to_string(kMaxXmlDepth) + " levels in " + part.name);
    return part;
}

// Example: from "word/document.xml", "media/image1.png" gives "word/media/image1.png" and
// "../customXml/item1.xml" gives "customXml/item1.xml". "/ppt/slides/slide1.xml" is taken from the
// package root. Empty and "." segments are dropped. A ".." with nothing left to remove, or a
// result with no segments, is an error.
std::expected<std::string, std::string> resolve_target(std::string_view source_part,
                                                       std::string_view target) {
    std::vector<std::string> segments;
    // Some writers separate the segments of a target with '\'.
    std::string slashed(target);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string_view rest = slashed;
    if (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    } else {
        // The source part's folder seeds the segments. A part at the root, or the package itself
        // named "", contributes none.
        std::size_t slash = source_part.rfind('/');
        std::string_view folder =
            slash == std::string_view::npos ? std::string_view() : source_part.substr(0, slash);
        while (!folder.empty()) {
            std::size_t next = folder.find('/');
            segments.emplace_back(folder.substr(0, next));
            folder = next == std::string_view::npos ? std::string_view() : folder.substr(next + 1);
        }
    }
    while (!rest.empty()) {
        std::size_t next = rest.find('/');
        std::string_view segment = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (segments.empty())
                return std::unexpected("invalid part name: " + std::string(target));
            segments.pop_back();
            continue;
        }
        segments.emplace_back(segment);
    }
    if (segments.empty())
        return std::unexpected("invalid part name: " + std::string(target));
    std::string out;
    for (const std::string& s : segments) {
        if (!out.empty())
            out.push_back('/');
        out.append(s);
    }
    return out;
}

// Opens the archive with package name matching, then reads [Content_Types].xml. An entry without
// ContentType is skipped. A Default without Extension or an Override without PartName fails the
// whole open. Other element kinds are ignored.
std::expected<Package, std::string> Package::open(std::span<const std::uint8_t> data) {
    auto zip = zip::Archive::open_memory(data, zip_options());
    if (!zip)
        return std::unexpected(zip_error_text(zip.error()));
    Package package(std::move(*zip));
    auto index = package.zip_.find("[Content_Types].xml");
    if (!index)
        return std::unexpected(std::string("missing required part: [Content_Types].xml"));
    auto text = package.zip_.read(*index);
    if (!text)
        return std::unexpected(zip_error_text(text.error()));
    auto types = TRY(parse_xml("[Content_Types].xml", std::move(*text)));
    for (pugi::xml_node n = types.root().first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        std::string_view kind = local_name(n);
        const char* type = attr(n, "ContentType");
        if (kind == "Default") {
            const char* extension = attr(n, "Extension");
            if (!extension)
                return std::unexpected(
                    std::string("missing required attribute 'Extension' on element <") + n.name() +
                    ">");
            if (type)
                package.defaults_[base::ascii_lower(extension)] = type;
        } else if (kind == "Override") {
            const char* part = attr(n, "PartName");
            if (!part)
                return std::unexpected(
                    std::string("missing required attribute 'PartName' on element <") + n.name() +
                    ">");
            std::string_view name(part);
            // Override names are written with a leading '/', but parts are looked up without it.
            if (!name.empty() && name.front() == '/')
                name.remove_prefix(1);
            if (type)
                package.overrides_[folded_part_name(name)] = type;
        }
    }
    return package;
}

std::expected<std::string, std::string> Package::read(std::string_view name) const {
    auto index = zip_.find(name);
    if (!index)
        return std::unexpected("missing required part: " + std::string(name));
    auto bytes = zip_.read(*index);
    if (!bytes)
        return std::unexpected(zip_error_text(bytes.error()));
    return std::move(*bytes);
}

std::expected<XmlPart, std::string> Package::xml(std::string_view name) const {
    auto text = TRY(read(name));
    return parse_xml(std::string(name), std::move(text));
}

// An unknown (empty) type is accepted, and a known one only needs to contain either word. Example:
// "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml" passes with
// "wordprocessingml".
std::expected<void, std::string> Package::expect_content_type(std::string_view name,
                                                              std::string_view standard,
                                                              std::string_view legacy) const {
    const std::string type = content_type(name);
    if (!type.empty() && type.find(standard) == std::string::npos &&
        type.find(legacy) == std::string::npos)
        return std::unexpected("unknown content type for part: /" + std::string(name) + " (" +
                               type + ")");
    return {};
}

// An override for the exact folded name wins over an extension default. The extension is what
// follows the last dot, but only when that dot comes after the last slash: "Word/Document.XML"
// looks up "xml", while "word.d/file" has no extension.
std::string Package::content_type(std::string_view name) const {
    std::string key = folded_part_name(name);
    if (auto it = overrides_.find(key); it != overrides_.end())
        return it->second;
    std::size_t dot = key.rfind('.');
    std::size_t slash = key.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        if (auto it = defaults_.find(key.substr(dot + 1)); it != defaults_.end())
            return it->second;
    return {};
}

// The rels part sits in a _rels folder beside the part: "word/document.xml" gives
// "word/_rels/document.xml.rels", "x.xml" gives "_rels/x.xml.rels", and "" gives "_rels/.rels". A
// missing rels part yields empty relationships, not an error.
std::expected<Relationships, std::string> Package::relationships(std::string_view part) const {
    std::string rels_name;
    std::size_t slash = part.rfind('/');
    if (part.empty())
        rels_name = "_rels/.rels";
    else if (slash == std::string_view::npos)
        rels_name = "_rels/" + std::string(part) + ".rels";
    else
        rels_name = std::string(part.substr(0, slash)) + "/_rels/" +
                    std::string(part.substr(slash + 1)) + ".rels";
    Relationships out;
    if (!zip_.contains(rels_name))
        return out;
    auto rels = TRY(xml(rels_name));
    for (pugi::xml_node n = rels.root().first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || local_name(n) != "Relationship")
            continue;
        const char* id = attr(n, "Id");
        const char* type = attr(n, "Type");
        const char* target = attr(n, "Target");
        // Each Relationship needs Id, Type and Target. The message names the first missing one, in
        // that order.
        if (!id || !type || !target) {
            const char* missing = !id ? "Id" : !type ? "Type" : "Target";
            return std::unexpected(std::string("missing required attribute '") + missing +
                                   "' on element <" + n.name() + ">");
        }
        Relationship rel;
        rel.type = type;
        const char* mode = attr(n, "TargetMode");
        // Only the exact value "External" marks an external target, which is kept as written
        // rather than resolved.
        rel.external = mode && std::string_view(mode) == "External";
        if (rel.external) {
            rel.target = target;
        } else {
            // A broken internal target only matters when a reader follows it.
            auto resolved = resolve_target(part, target);
            rel.target = resolved ? *resolved : std::string();
        }
        // emplace keeps the first relationship when an Id repeats.
        out.by_id.emplace(id, std::move(rel));
    }
    return out;
}

// An officeDocument relationship whose target failed to resolve is an error here. When there is no
// such relationship, the fallback is returned without being checked.
std::expected<std::string, std::string> Package::main_part(std::string_view fallback) const {
    auto rels = TRY(relationships(""));
    if (const Relationship* rel = rels.first_of_type("officeDocument")) {
        if (rel->target.empty())
            return std::unexpected(std::string("invalid part name: main document target"));
        return rel->target;
    }
    return std::string(fallback);
}

}  // namespace lyrnox::office::ooxml
