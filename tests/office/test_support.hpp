/*
 * Test helpers that build minimal OOXML packages in memory as ordered lists of name and content
 * entries. Each builder writes the content types part, the root relationships pointing at the main
 * part, the main part's own relationships, and the main part wrapped around the XML a test
 * supplies. make_zip turns the entries into bytes. html_of opens those bytes and renders them,
 * folding any failure into an "ERROR: " string, so a test can compare one string either way.
 * read_data and html_of_data do the same for files in the test data folder.
 */
#pragma once

// Small in-memory packages for the Office tests: skeletons of the three OOXML formats around
// the XML a test cares about, zipped by the shared ZIP writer.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "office/converter.hpp"
#include "office/html_writer.hpp"
#include "support/zip_writer.hpp"

namespace lyrnox::office::testing {

using Entries = lyrnox::testing::ZipEntries;
using lyrnox::testing::make_zip;

// The common prefix of relationship type URIs. rel appends "/" and the short type name given to
// it.
inline constexpr const char* kRelsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Declares default content types for the .rels and .xml extensions. overrides must supply the
// Override that names the main part of the format.
inline std::string content_types(const std::string& overrides) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>)" +
           overrides + "</Types>";
}

inline std::string rels(const std::string& relationships) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
           relationships + "</Relationships>";
}

// Writes one Relationship element. TargetMode="External" is added only when external is set. The
// id, type and target are inserted unescaped, so callers must pass XML-safe text.
inline std::string rel(const std::string& id, const std::string& type, const std::string& target,
                       bool external = false) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelsNs + "/" + type + "\" Target=\"" +
           target + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
}

// Namespace declarations pasted into the start tags of the document, styles and numbering roots,
// so body XML can use the w, r, wp, a and mc prefixes.
inline constexpr const char* kWordNs =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";

// A part left empty is omitted entirely, together with its relationship.
struct DocxParts {
    std::string body;  // the content of w:body
    std::string styles;
    std::string numbering;
    std::string document_rels;  // extra relationships of the document
};

// The styles and numbering relationships use the fixed ids rSt and rNum, so extra relationships in
// document_rels must not reuse them. Targets are relative to word/.
inline Entries docx_entries(const DocxParts& parts) {
    Entries e;
    e.emplace_back(
        "[Content_Types].xml",
        content_types(
            R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"));
    e.emplace_back("_rels/.rels", rels(rel("rId1", "officeDocument", "word/document.xml")));
    // The caller's relationships come first, followed by the styles and numbering relationships
    // when those parts are present.
    std::string doc_rels = parts.document_rels;
    if (!parts.styles.empty())
        doc_rels += rel("rSt", "styles", "styles.xml");
    if (!parts.numbering.empty())
        doc_rels += rel("rNum", "numbering", "numbering.xml");
    e.emplace_back("word/_rels/document.xml.rels", rels(doc_rels));
    e.emplace_back("word/document.xml", std::string("<w:document ") + kWordNs + "><w:body>" +
                                            parts.body + "</w:body></w:document>");
    if (!parts.styles.empty())
        e.emplace_back("word/styles.xml",
                       std::string("<w:styles ") + kWordNs + ">" + parts.styles + "</w:styles>");
    if (!parts.numbering.empty())
        e.emplace_back("word/numbering.xml", std::string("<w:numbering ") + kWordNs + ">" +
                                                 parts.numbering + "</w:numbering>");
    return e;
}

// The default SpreadsheetML namespace plus the r prefix. It is pasted into the worksheet, sst,
// styleSheet and workbook roots.
inline constexpr const char* kSheetNs =
    R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// A workbook of one or more sheets given as sheetData content (plus anything after it).
struct XlsxParts {
    // Listed in order. The sheet name is inserted into an attribute unescaped.
    std::vector<std::pair<std::string, std::string>> sheets;  // name, worksheet inner XML
    std::string shared_strings;                               // <si> items
    std::string styles;                                       // styleSheet inner XML
    // Pasted inside <workbookPr .../>. When empty, the element is written with no attributes.
    std::string workbook_pr;                                  // e.g. date1904="1"
};

// Sheets are numbered from 1. The second sheet gets relationship id rS2, sheetId 2 and part
// xl/worksheets/sheet2.xml. Shared strings and styles get a part and a relationship only when
// their text is non-empty.
inline Entries xlsx_entries(const XlsxParts& parts) {
    Entries e;
    e.emplace_back(
        "[Content_Types].xml",
        content_types(
            R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"));
    e.emplace_back("_rels/.rels", rels(rel("rId1", "officeDocument", "xl/workbook.xml")));
    std::string workbook_rels;
    std::string sheets;
    for (std::size_t i = 0; i < parts.sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        workbook_rels += rel("rS" + n, "worksheet", "worksheets/sheet" + n + ".xml");
        sheets += "<sheet name=\"" + parts.sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rS" +
                  n + "\"/>";
        e.emplace_back(
            "xl/worksheets/sheet" + n + ".xml",
            std::string("<worksheet ") + kSheetNs + ">" + parts.sheets[i].second + "</worksheet>");
    }
    if (!parts.shared_strings.empty()) {
        workbook_rels += rel("rSS", "sharedStrings", "sharedStrings.xml");
        e.emplace_back("xl/sharedStrings.xml",
                       std::string("<sst ") + kSheetNs + ">" + parts.shared_strings + "</sst>");
    }
    if (!parts.styles.empty()) {
        workbook_rels += rel("rSt", "styles", "styles.xml");
        e.emplace_back("xl/styles.xml", std::string("<styleSheet ") + kSheetNs + ">" +
                                            parts.styles + "</styleSheet>");
    }
    // The workbook relationships part is written after the loop and the optional parts, because it
    // collects the relationships from all of them.
    e.emplace_back("xl/_rels/workbook.xml.rels", rels(workbook_rels));
    e.emplace_back("xl/workbook.xml", std::string("<workbook ") + kSheetNs + "><workbookPr " +
                                          parts.workbook_pr + "/><sheets>" + sheets +
                                          "</sheets></workbook>");
    return e;
}

// Namespace declarations for the a, p and r prefixes. They are pasted into the slide and
// presentation roots.
inline constexpr const char* kSlideNs =
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// A presentation of slides given as spTree content; slide_rels per slide (may be empty).
inline Entries pptx_entries(const std::vector<std::string>& slides,
                            const std::vector<std::string>& slide_rels = {}) {
    // Slide i, counted from 1, becomes ppt/slides/slide{i}.xml with relationship id rP{i}. The
    // slide's XML is placed inside spTree.
    Entries e;
    e.emplace_back(
        "[Content_Types].xml",
        content_types(
            R"(<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>)"));
    e.emplace_back("_rels/.rels", rels(rel("rId1", "officeDocument", "ppt/presentation.xml")));
    std::string pres_rels;
    std::string ids;
    for (std::size_t i = 0; i < slides.size(); ++i) {
        std::string n = std::to_string(i + 1);
        pres_rels += rel("rP" + n, "slide", "slides/slide" + n + ".xml");
        // Slide ids start at 256. The first slide gets 256 and the second 257.
        ids += "<p:sldId id=\"" + std::to_string(255 + i + 1) + "\" r:id=\"rP" + n + "\"/>";
        e.emplace_back("ppt/slides/slide" + n + ".xml", std::string("<p:sld ") + kSlideNs +
                                                            "><p:cSld><p:spTree>" + slides[i] +
                                                            "</p:spTree></p:cSld></p:sld>");
        // A slide gets its rels part only when slide_rels has a non-empty entry for it. A shorter
        // or empty slide_rels is allowed.
        if (i < slide_rels.size() && !slide_rels[i].empty())
            e.emplace_back("ppt/slides/_rels/slide" + n + ".xml.rels", rels(slide_rels[i]));
    }
    e.emplace_back("ppt/_rels/presentation.xml.rels", rels(pres_rels));
    e.emplace_back("ppt/presentation.xml", std::string("<p:presentation ") + kSlideNs +
                                               "><p:sldIdLst>" + ids +
                                               "</p:sldIdLst></p:presentation>");
    return e;
}

// The HTML of a package given as bytes under a file name, or "ERROR: <text>".
inline std::string html_of(const std::string& file_name, const std::vector<std::uint8_t>& data) {
    // The file name is passed to open_bytes along with the bytes.
    auto opened = open_bytes(file_name, data);
    if (!opened)
        return "ERROR: " + opened.error();
    return to_html(opened->document);
}

// Throws when the file cannot be opened, so a missing fixture fails with its name rather than
// silently giving empty input.
inline std::vector<std::uint8_t> read_data(const std::string& name) {
    std::ifstream in(std::string(LYRNOX_OFFICE_DATA) + "/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing test document " + name);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string html_of_data(const std::string& name) {
    return html_of(name, read_data(name));
}

}  // namespace lyrnox::office::testing
