#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

#include "zip/archive.hpp"

// The package layer shared by the DOCX, XLSX and PPTX readers: parts in a ZIP archive, their
// content types and relationships, and XML parsing with the checks every part gets.
namespace lyrnox::office::ooxml {

// The deepest element nesting accepted in a part.
inline constexpr int kMaxXmlDepth = 256;

// The local name of an element or attribute ("w:p" -> "p").
std::string_view local_name(const char* name);
inline std::string_view local_name(pugi::xml_node node) {
    return local_name(node.name());
}

// The first child element with the local name; an empty node when there is none.
pugi::xml_node child(pugi::xml_node node, std::string_view local);
// The value of the attribute with the local name (any prefix); nullptr when absent.
const char* attr(pugi::xml_node node, std::string_view local);
// The value of the relationship-namespace attribute (r:id, r:embed ...); nullptr when absent.
const char* rel_attr(pugi::xml_node node, std::string_view local);
// An on/off value as Office writes it: absent val, "1", "true", "on" are on.
bool on_off(const char* value);

struct Relationship {
    std::string type;    // full relationship type URI
    std::string target;  // part name (resolved, without leading '/') or the external URI
    bool external = false;
};

struct Relationships {
    std::unordered_map<std::string, Relationship> by_id;
    const Relationship* find(std::string_view id) const;
    // The first relationship whose type ends with "/<type_suffix>".
    const Relationship* first_of_type(std::string_view type_suffix) const;
};

// A parsed XML part; keeps its text alive for the parsed tree.
struct XmlPart {
    std::string name;
    std::string text;
    std::unique_ptr<pugi::xml_document> document;
    pugi::xml_node root() const { return document->document_element(); }
};

// How a package reads its ZIP archive: part names ignore ASCII case and take '\' as '/', and
// each part inflates to at most `entry_limit` bytes (0: the archive's default).
zip::Options zip_options(std::uint64_t entry_limit = 0);

// A failure of the ZIP layer as the readers report it: "ZIP error: <detail>".
std::string zip_error_text(const zip::Error& error);

class Package {
  public:
    static std::expected<Package, std::string> open(std::span<const std::uint8_t> data);

    bool has_part(std::string_view name) const { return zip_.contains(name); }
    // The part's raw bytes; "missing required part: <name>" when absent.
    std::expected<std::string, std::string> read(std::string_view name) const;
    // The part parsed as XML.
    std::expected<XmlPart, std::string> xml(std::string_view name) const;
    // The part's content type from [Content_Types].xml; empty when unknown.
    std::string content_type(std::string_view name) const;
    // Refuses a part whose content type is known but names neither of the format's words
    // ("wordprocessingml", "ms-word"): "unknown content type for part: /<name> (<type>)".
    std::expected<void, std::string> expect_content_type(std::string_view name,
                                                         std::string_view standard,
                                                         std::string_view legacy) const;
    // The relationships of a part ("" for the package); empty when it has none.
    std::expected<Relationships, std::string> relationships(std::string_view part) const;
    // The main part named by the package's officeDocument relationship.
    std::expected<std::string, std::string> main_part(std::string_view fallback) const;

  private:
    explicit Package(zip::Archive zip) : zip_(std::move(zip)) {}
    zip::Archive zip_;
    std::unordered_map<std::string, std::string> defaults_;   // extension -> type
    std::unordered_map<std::string, std::string> overrides_;  // lower-cased part -> type
};

// Parses XML text (UTF-8 checked, nesting bounded) under the part's name for messages.
std::expected<XmlPart, std::string> parse_xml(std::string name, std::string text);

// Resolves a relationship target against the folder of the source part; "invalid part
// name: <target>" when it leaves the package.
std::expected<std::string, std::string> resolve_target(std::string_view source_part,
                                                       std::string_view target);

}  // namespace lyrnox::office::ooxml
