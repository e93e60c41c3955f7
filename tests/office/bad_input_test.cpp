/*
 * Feeds damaged packages through the converter and checks the error text each failure produces.
 * The failures run from the ZIP layer (missing, cut, encrypted or oversized entries) through XML
 * parsing and declared encodings to relationships and content types. Most cases start from the
 * default DOCX parts of docx_entries, change one entry, zip them with make_zip and read html_of,
 * which returns either HTML or a string beginning "ERROR: ". The limit test works on zip::Archive
 * directly with ooxml::zip_options, so it can read single entries and check both the per-entry cap
 * and the cumulative cap.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "office/ooxml/package.hpp"
#include "test_support.hpp"
#include "zip/archive.hpp"

namespace lyrnox::office {
namespace {

using testing::docx_entries;
using testing::DocxParts;
using testing::html_of;
using testing::make_zip;

// Starts from a package whose body is one empty paragraph, swaps in the given document.xml and
// returns the converter's output or its error.
std::string with_document(const std::string& document_xml) {
    auto entries = docx_entries(DocxParts{"<w:p/>", "", "", ""});
    for (auto& [name, content] : entries)
        if (name == "word/document.xml")
            content = document_xml;
    return html_of("bad.docx", make_zip(entries));
}

TEST(BadInput, ZipLevelFailures) {
    // An empty buffer and 100 bytes of 'x' both fail before any entry is read.
    EXPECT_EQ(html_of("empty.docx", {}), "ERROR: ZIP error: Not a zip archive");
    std::vector<std::uint8_t> garbage(100, 'x');
    EXPECT_EQ(html_of("garbage.xlsx", garbage), "ERROR: ZIP error: Not a zip archive");

    std::vector<std::uint8_t> whole = testing::read_data("writer.docx");
    // Cutting a real file after 4 bytes, halfway, or 10 bytes short of its end must fail inside
    // the ZIP layer each time, whatever the exact message.
    for (std::size_t keep : {std::size_t{4}, whole.size() / 2, whole.size() - 10}) {
        std::vector<std::uint8_t> truncated(whole.begin(), whole.begin() + static_cast<long>(keep));
        std::string html = html_of("cut.docx", truncated);
        EXPECT_TRUE(html.starts_with("ERROR: ZIP error: ")) << keep << ": " << html;
    }

    auto encrypted = make_zip(docx_entries(DocxParts{"<w:p/>", "", "", ""}), {.encrypt = true});
    EXPECT_EQ(html_of("locked.docx", encrypted),
              "ERROR: ZIP error: entry [Content_Types].xml is encrypted");

    auto no_types = docx_entries(DocxParts{"<w:p/>", "", "", ""});
    // Dropping the first entry removes [Content_Types].xml, as the expected message shows.
    no_types.erase(no_types.begin());
    EXPECT_EQ(html_of("a.docx", make_zip(no_types)),
              "ERROR: missing required part: [Content_Types].xml");
}

TEST(BadInput, EntriesAreCappedBeforeAndWhileInflating) {
    std::string big(5000, 'a');
    auto data = make_zip({{"big.xml", big}, {"small.xml", "tiny"}});
    // 4096 caps each inflated entry: the 5000-byte entry exceeds it and the 4-byte one does not.
    auto zip = zip::Archive::open_memory(data, ooxml::zip_options(4096));
    ASSERT_TRUE(zip) << zip.error().text;
    // find matches entry names without regard to case.
    auto small = zip->read(*zip->find("SMALL.XML"));
    ASSERT_TRUE(small);
    EXPECT_EQ(*small, "tiny");
    auto refused = zip->read(*zip->find("big.xml"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(ooxml::zip_error_text(refused.error()),
              "ZIP error: entry big.xml inflates past 4096 bytes");

    // An entry whose headers understate its size is still cut at the limit while inflating.
    auto lying = make_zip({{"big.xml", big}});
    for (std::size_t i = 0; i + 30 < lying.size(); ++i) {
        std::uint32_t sig;
        std::memcpy(&sig, &lying[i], 4);
        // At each offset that matches either header signature, the four bytes 22 or 24 past it are
        // set to 100, so the headers claim far less than the 5000 bytes that inflate. at stays 0
        // elsewhere, and keeping i + 30 below the size keeps both copies in bounds.
        std::size_t at = sig == 0x04034b50 ? i + 22 : sig == 0x02014b50 ? i + 24 : 0;
        if (at) {
            const std::uint8_t small_size[4] = {100, 0, 0, 0};
            std::memcpy(&lying[at], small_size, 4);
        }
    }
    auto lying_zip = zip::Archive::open_memory(lying, ooxml::zip_options(4096));
    ASSERT_TRUE(lying_zip) << lying_zip.error().text;
    auto cut = lying_zip->read(0);
    ASSERT_FALSE(cut);
    const std::string cut_text = ooxml::zip_error_text(cut.error());
    // Only the "ZIP error: " prefix is asserted for this cut.
    EXPECT_TRUE(cut_text.starts_with("ZIP error: ")) << cut_text;

    // Reads add up: the same part read again and again stops at four times the entry limit.
    auto repeated = make_zip({{"part.xml", std::string(3000, 'b')}});
    auto again = zip::Archive::open_memory(repeated, ooxml::zip_options(4096));
    ASSERT_TRUE(again);
    // Five reads of 3000 bytes add up to 15000, which is under 4 * 4096 = 16384. A sixth read
    // would reach 18000.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(again->read(0)) << i;
    auto spent = again->read(0);
    ASSERT_FALSE(spent);
    EXPECT_EQ(ooxml::zip_error_text(spent.error()),
              "ZIP error: entries read inflate past 16384 bytes in all");

    // Pins two values of the default limit: 256 MiB for an argument of 1000 and 1e9 for
    // 10,000,000.
    EXPECT_EQ(zip::Archive::default_entry_limit(1000), 256ull * 1024 * 1024);
    EXPECT_EQ(zip::Archive::default_entry_limit(10'000'000), 1'000'000'000ull);
}

TEST(BadInput, XmlFailures) {
    std::string ns = testing::kWordNs;
    struct Case {
        std::string document;
        std::string expected_prefix;
    };
    // 300 open content controls, deeper than the 256-level limit, with no closing tags, so only
    // the ERROR prefix is checked.
    std::string deep = "<w:document " + ns + "><w:body>";
    for (int i = 0; i < 300; ++i)
        deep += "<w:sdt>";
    // An empty document.xml fails with the generic XML error rather than the malformed one.
    const Case cases[] = {
        {"<w:document " + ns + "><w:body><w:p></w:body></w:document>", "ERROR: malformed XML: "},
        {"<w:document " + ns + "><w:body><w:p w:x=></w:p></w:body></w:document>",
         "ERROR: XML attribute error: "},
        {"<w:document " + ns + "><w:body><w:p>\xC3\x28</w:p></w:body></w:document>",
         "ERROR: UTF-8 error: invalid byte sequence at offset "},
        {"", "ERROR: XML error: "},
        {deep, "ERROR: "},
    };
    for (const Case& c : cases) {
        std::string html = with_document(c.document);
        EXPECT_TRUE(html.starts_with(c.expected_prefix)) << html;
    }
    // Declared single-byte encodings: Latin-1 is read, others are refused.
    EXPECT_EQ(
        with_document("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><w:document " + ns +
                      "><w:body><w:p><w:r><w:t>caf\xE9</w:t></w:r></w:p></w:body></w:document>"),
        "<p>caf\xC3\xA9</p>");
    // The refused encoding name is reported lower-cased, together with the part it came from.
    EXPECT_EQ(with_document("<?xml version='1.0' encoding='Shift_JIS'?><w:document " + ns + "/>"),
              "ERROR: unsupported feature: XML encoding shift_jis in word/document.xml");
    // Deep nesting is refused as a whole rather than walked.
    std::string closed = deep;
    for (int i = 0; i < 300; ++i)
        closed += "</w:sdt>";
    closed += "</w:body></w:document>";
    // Once every element is closed, the depth limit alone is what fails.
    EXPECT_EQ(with_document(closed),
              "ERROR: malformed XML: elements nested deeper than 256 levels in word/document.xml");
}

TEST(BadInput, PackageStructureFailures) {
    auto entries = docx_entries(DocxParts{"<w:p/>", "", "", ""});
    auto replace = [&](const std::string& name, const std::string& content) {
        auto copy = entries;
        for (auto& [n, text] : copy)
            if (n == name)
                text = content;
        return html_of("p.docx", make_zip(copy));
    };
    // A main-document target that climbs above the package root is an invalid part name.
    EXPECT_EQ(replace("_rels/.rels",
                      testing::rels(testing::rel("r1", "officeDocument", "../../outside.xml"))),
              "ERROR: invalid part name: main document target");
    EXPECT_EQ(
        replace("_rels/.rels", testing::rels(R"(<Relationship Id="r1" Type="x/officeDocument"/>)")),
        "ERROR: missing required attribute 'Target' on element <Relationship>");
    // A content type that belongs to a spreadsheet is refused for the document part.
    EXPECT_EQ(
        replace(
            "[Content_Types].xml",
            testing::content_types(
                R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)")),
        "ERROR: unknown content type for part: /word/document.xml "
        "(application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml)");
    // Targets resolve against the source part's folder, and a leading slash starts at the package
    // root. Climbing past the root is an error that names the target.
    EXPECT_EQ(ooxml::resolve_target("ppt/slides/slide1.xml", "../media/a.png").value(),
              "ppt/media/a.png");
    EXPECT_EQ(ooxml::resolve_target("word/document.xml", "/word/styles.xml").value(),
              "word/styles.xml");
    EXPECT_EQ(ooxml::resolve_target("word/document.xml", "../../x").error(),
              "invalid part name: ../../x");
}

}  // namespace
}  // namespace lyrnox::office
