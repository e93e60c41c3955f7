/*
 * Builds small DOCX packages from XML fragments and checks the exact HTML the converter writes for
 * them, alongside a few stored sample files. DocxParts holds the body, styles, numbering and
 * document relationships, and docx_entries wraps them into package entries. make_zip zips those
 * entries, html_of converts them, and docx_html chains the three. The cases cover run formatting
 * through style inheritance, headings from outline levels, lists from numbering definitions,
 * merged table cells, links and fields, drawings and text boxes, wrapper elements that add no
 * output, ruby text, and package errors.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace lyrnox::office {
namespace {

using testing::docx_entries;
using testing::DocxParts;
using testing::html_of;
using testing::html_of_data;
using testing::make_zip;

// Zips the package that docx_entries builds from parts and converts it under a .docx name,
// returning HTML or an ERROR string.
std::string docx_html(const DocxParts& parts) {
    return html_of("test.docx", make_zip(docx_entries(parts)));
}

// Checks fragments of a stored sample rather than the whole output. It covers escaping of &, <, >
// and double quotes but not the apostrophe, links escaped inside href, internal anchors as #name,
// nested lists placed inside their parent item, header rows as th, merged cells as colspan and
// rowspan, and the notice for a nested table.
TEST(Docx, WriterDocumentFromLibreOffice) {
    std::string html = html_of_data("writer.docx");
    EXPECT_NE(html.find("<h2><strong>Heading Two</strong></h2>"), std::string::npos) << html;
    EXPECT_NE(html.find("<p>Plain &amp; simple &lt;text&gt; with &quot;quotes&quot; and it's "
                        "fine.</p>"),
              std::string::npos);
    EXPECT_NE(html.find("<p><strong>Bold</strong> <em>Italic</em> <del>Struck</del> "
                        "<em><strong>Both</strong></em></p>"),
              std::string::npos);
    EXPECT_NE(html.find("<a href=\"https://example.com/a?b=1&amp;c=2\">example</a>"),
              std::string::npos);
    EXPECT_NE(html.find("<a href=\"#target\">an anchor</a>"), std::string::npos);
    EXPECT_NE(html.find("<p>First line<br />Second line</p>"), std::string::npos);
    EXPECT_NE(html.find("<li><p>Bullet two </p>\n<ul>\n<li><p>Nested bullet</p></li>\n</ul></li>"),
              std::string::npos);
    EXPECT_NE(html.find("<ol>\n<li><p>Number one </p></li>"), std::string::npos);
    EXPECT_NE(html.find("<tr><th><p><strong>Head A</strong></p></th>"), std::string::npos);
    EXPECT_NE(html.find("<tr><td colspan=\"2\"><p>Wide</p></td><td rowspan=\"2\"><p>Tall</p></td>"
                        "</tr>\n<tr><td><p>Left</p></td><td><p>Middle</p></td></tr>"),
              std::string::npos);
    EXPECT_NE(html.find("<td><p>Outer</p><p>[nested table detected \xE2\x80\x94 not yet "
                        "supported, flattened into the outer table]</p><p>Inner 1</p><p>Inner "
                        "2</p>"),
              std::string::npos);
}

// The whole output is pinned, down to the final empty paragraph.
TEST(Docx, StylesFromLibreOffice) {
    EXPECT_EQ(html_of_data("styles.docx"),
              "<h1>Document Title</h1>\n<h1>Chapter</h1>\n<h4>Deep heading</h4>\n"
              "<p><strong>Inherited </strong>not bold<strong> end</strong></p>\n"
              "<p>Char <em>styled</em> and <del>double struck</del> symbol</p>\n"
              "<p>After page break</p>\n<p></p>");
}

TEST(Docx, PandocDocumentWithTitleImageAndLists) {
    std::string html = html_of_data("pandoc.docx");
    EXPECT_TRUE(html.starts_with("<h1><strong>Pandoc Sample</strong></h1>")) << html;
    EXPECT_NE(html.find("<img alt=\"A tiny picture\" />"), std::string::npos);
    EXPECT_NE(html.find("<li><p>Second step</p>\n<ol>\n<li><p>Sub step a</p></li>\n<li><p>Sub "
                        "step b</p></li>\n</ol></li>\n<li><p>Third step</p></li>"),
              std::string::npos);
    EXPECT_NE(html.find("<ul>\n<li><p>Green apple</p>\n<ul>\n<li><p>Granny Smith</p></li>"),
              std::string::npos);
    EXPECT_NE(html.find("<tr><th><p>Name</p></th><th><p>Count</p></th></tr>"), std::string::npos);
}

// The defaults switch italic off. Loud adds bold, and Louder adds strike on top of it. Sub and
// SubSub carry outline level 1 through basedOn, while Body9 is named heading 3 but has outline
// level 9 and Ttl is named Title. Em is a character style that turns italic on, and Bulleted
// attaches numbering id 1 through its paragraph properties.
constexpr const char* kStyles =
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:i w:val="0"/></w:rPr></w:rPrDefault></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Loud"><w:name w:val="Loud"/><w:basedOn w:val="Normal"/><w:rPr><w:b/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Louder"><w:name w:val="Louder"/><w:basedOn w:val="Loud"/><w:rPr><w:strike/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Sub"><w:name w:val="Section Title"/><w:basedOn w:val="Normal"/><w:pPr><w:outlineLvl w:val="1"/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="SubSub"><w:name w:val="Sub sub"/><w:basedOn w:val="Sub"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Body9"><w:name w:val="heading 3"/><w:pPr><w:outlineLvl w:val="9"/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Ttl"><w:name w:val="Title"/></w:style>)"
    R"(<w:style w:type="character" w:styleId="Em"><w:name w:val="Emphasis"/><w:rPr><w:i/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Bulleted"><w:name w:val="Bulleted"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>)";

// Louder yields bold and strike through two basedOn steps. In the second run w:b="0" switches the
// inherited bold off, the Em style turns italic on against the defaults, and the paragraph's
// strike remains. SubSub's inherited level 1 gives h2, Body9's level 9 gives a paragraph despite
// its heading name, and Title gives h1. An unknown style is ignored, dstrike shows as del although
// strike is false, a paragraph holding only a page break produces nothing, and a preserved space
// survives.
TEST(Docx, StyleInheritanceToggleOffAndHeadingsFromOutlineLevels) {
    DocxParts parts;
    parts.styles = kStyles;
    parts.body =
        R"(<w:p><w:pPr><w:pStyle w:val="Louder"/></w:pPr><w:r><w:t>bold struck </w:t></w:r>)"
        R"(<w:r><w:rPr><w:b w:val="0"/><w:rStyle w:val="Em"/></w:rPr><w:t>plain italic</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="SubSub"/></w:pPr><w:r><w:t>level two</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Body9"/></w:pPr><w:r><w:t>body text</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Ttl"/></w:pPr><w:r><w:t>title</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Unknown"/></w:pPr><w:r><w:rPr><w:strike w:val="false"/><w:dstrike/></w:rPr><w:t>double</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)"
        R"(<w:p><w:r><w:t xml:space="preserve"> </w:t></w:r></w:p>)";
    EXPECT_EQ(docx_html(parts),
              "<p><del><strong>bold struck </strong></del><del><em>plain italic</em></del></p>\n"
              "<h2>level two</h2>\n<p>body text</p>\n<h1>title</h1>\n<p><del>double</del></p>\n"
              "<p> </p>");
}

// A and B are based on each other, and the converter reports this basedOn cycle as an invalid
// style reference.
TEST(Docx, StyleCycleIsAnInvalidStyleReference) {
    DocxParts parts;
    parts.styles = R"(<w:style w:type="paragraph" w:styleId="A"><w:basedOn w:val="B"/></w:style>)"
                   R"(<w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/></w:style>)";
    parts.body = "<w:p/>";
    std::string html = docx_html(parts);
    EXPECT_TRUE(html.starts_with("ERROR: invalid style reference: ")) << html;
}

// numId 1 and numId 2 both point at abstract definition 10, which is bullet at level 0 and decimal
// at level 1. numId 3 points at definition 20, lowerRoman at level 0.
constexpr const char* kNumbering =
    R"(<w:abstractNum w:abstractNumId="10"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val=""/></w:lvl>)"
    R"(<w:lvl w:ilvl="1"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)"
    R"(<w:abstractNum w:abstractNumId="20"><w:lvl w:ilvl="0"><w:numFmt w:val="lowerRoman"/></w:lvl></w:abstractNum>)"
    R"(<w:num w:numId="1"><w:abstractNumId w:val="10"/></w:num>)"
    R"(<w:num w:numId="2"><w:abstractNumId w:val="10"/></w:num>)"
    R"(<w:num w:numId="3"><w:abstractNumId w:val="20"/></w:num>)";

// Builds a paragraph that holds text and sits in list num at indent level level.
std::string item(int num, int level, const std::string& text) {
    return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
           "\"/><w:numId w:val=\"" + std::to_string(num) + "\"/></w:numPr></w:pPr><w:r><w:t>" +
           text + "</w:t></w:r></w:p>";
}

// numIds 1 and 2 share definition 10, so the level-1 items under numId 2 nest as a decimal ol
// inside bullet item a, and b continues the same ul. numId 3 uses another definition, so roman
// opens a new ol. A plain paragraph closes every open list, the Bulleted style reaches numbering
// through its paragraph style alone, and numId 0 leaves the paragraph outside any list.
TEST(Docx, ListsFromNumberingNestedByLevelAcrossNumIdsOfOneList) {
    DocxParts parts;
    parts.styles = kStyles;
    parts.numbering = kNumbering;
    parts.body =
        item(1, 0, "a") + item(2, 1, "a.1") + item(2, 1, "a.2") + item(1, 0, "b") +
        item(3, 0, "roman") + "<w:p><w:r><w:t>after</w:t></w:r></w:p>" +
        R"(<w:p><w:pPr><w:pStyle w:val="Bulleted"/></w:pPr><w:r><w:t>by style</w:t></w:r></w:p>)" +
        item(0, 0, "numId zero is no list");
    EXPECT_EQ(docx_html(parts),
              "<ul>\n<li><p>a</p>\n<ol>\n<li><p>a.1</p></li>\n<li><p>a.2</p></li>\n</ol></li>\n"
              "<li><p>b</p></li>\n</ul>\n"
              "<ol>\n<li><p>roman</p></li>\n</ol>\n<p>after</p>\n"
              "<ul>\n<li><p>by style</p></li>\n</ul>\n<p>numId zero is no list</p>");
}

TEST(Docx, TablesWithGridSpanVerticalMergeAndHeaderRows) {
    auto cell = [](const std::string& props, const std::string& text) {
        return "<w:tc><w:tcPr>" + props + "</w:tcPr><w:p><w:r><w:t>" + text +
               "</w:t></w:r></w:p></w:tc>";
    };
    DocxParts parts;
    parts.body = "<w:tbl><w:tr><w:trPr><w:tblHeader/></w:trPr>" + cell("", "H1") + cell("", "H2") +
                 cell("", "H3") + "</w:tr><w:tr>" +
                 cell(R"(<w:gridSpan w:val="2"/><w:vMerge w:val="restart"/>)", "big") +
                 cell("", "r1") + "</w:tr><w:tr>" +
                 cell(R"(<w:gridSpan w:val="2"/><w:vMerge/>)", "") + cell("", "r2") +
                 "</w:tr><w:tr>" + cell("", "x") + cell(R"(<w:vMerge w:val="restart"/>)", "y") +
                 cell("", "z") + "</w:tr><w:tr>" + cell("", "p") + cell("<w:vMerge/>", "") +
                 cell("", "q") + "</w:tr></w:tbl>";
    // A tblHeader row becomes th cells. A vMerge restart cell gets a rowspan that counts the
    // continuation cells below it, and each continuation cell (vMerge with no value) is left out
    // of its row. The third row therefore keeps only r2 and the last row only p and q, while
    // gridSpan 2 becomes colspan on the same cell.
    EXPECT_EQ(docx_html(parts),
              "<table>\n<tr><th><p>H1</p></th><th><p>H2</p></th><th><p>H3</p></th></tr>\n"
              "<tr><td colspan=\"2\" rowspan=\"2\"><p>big</p></td><td><p>r1</p></td></tr>\n"
              "<tr><td><p>r2</p></td></tr>\n"
              "<tr><td><p>x</p></td><td rowspan=\"2\"><p>y</p></td><td><p>z</p></td></tr>\n"
              "<tr><td><p>p</p></td><td><p>q</p></td></tr>\n</table>");
}

TEST(Docx, HyperlinksFieldsImagesSymbolsAndBreaks) {
    DocxParts parts;
    // rL is the hyperlink relationship that the first hyperlink reaches through r:id.
    parts.document_rels = testing::rel("rL", "hyperlink", "https://example.com/?q=1&amp;r=2", true);
    parts.body =
        R"(<w:p><w:hyperlink r:id="rL"><w:r><w:t>ext</w:t></w:r></w:hyperlink> )"
        R"(<w:hyperlink w:anchor="sec"><w:r><w:t>inner</w:t></w:r></w:hyperlink>)"
        R"(<w:fldSimple w:instr=" HYPERLINK &quot;https://simple.test/&quot; "><w:r><w:t>simple</w:t></w:r></w:fldSimple>)"
        R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK "https://complex.test/" \l "part" </w:instrText></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>complex</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
        R"(</w:p>)"
        R"(<w:p><w:r><w:t>before</w:t></w:r><w:r><w:drawing><wp:inline><wp:docPr id="1" name="Picture 1" descr="Chart &lt;Q1&gt;"/></wp:inline></w:drawing></w:r><w:r><w:t>after</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:drawing><wp:anchor><wp:docPr id="2" name="Picture 2" title="Only a title"/></wp:anchor></w:drawing></w:r></w:p>)"
        R"(<w:p><w:r><w:sym w:font="Symbol" w:char="F0B7"/><w:rPr><w:rFonts w:ascii="Wingdings"/></w:rPr><w:t>)"
        "\xEF\x82\xA7"
        R"(</w:t></w:r><w:r><w:t>item</w:t><w:cr/><w:t>next</w:t><w:br/><w:t>last</w:t><w:br w:type="column"/></w:r></w:p>)"
        R"(<w:sdt><w:sdtContent><w:p><w:ins><w:r><w:t>inserted</w:t></w:r></w:ins><w:del><w:r><w:delText>deleted</w:delText></w:r></w:del></w:p></w:sdtContent></w:sdt>)";
    // The space between the first two hyperlinks lies outside any w:t and is dropped. The simple
    // and complex HYPERLINK fields become links, with the \l argument added as the fragment, while
    // the PAGE field shows only its result 7. A drawing splits its paragraph and becomes an img
    // whose alt comes from descr, or from title when descr is absent. The symbol-font characters
    // add no text, cr and a plain br become <br />, the column break adds nothing, and inserted
    // text stays while deleted text is dropped.
    EXPECT_EQ(docx_html(parts),
              "<p><a href=\"https://example.com/?q=1&amp;r=2\">ext</a><a href=\"#sec\">inner</a>"
              "<a href=\"https://simple.test/\">simple</a>"
              "<a href=\"https://complex.test/#part\">complex</a>7</p>\n"
              "<p>before</p>\n<img alt=\"Chart &lt;Q1&gt;\" />\n<p>after</p>\n"
              "<img alt=\"Only a title\" />\n"
              "<p>item<br />next<br />last</p>\n<p>inserted</p>");
}

TEST(Docx, SymbolCharactersAreWellFormedUtf8) {
    DocxParts parts;
    parts.body = R"(<w:p><w:r><w:t>a</w:t><w:sym w:font="Symbol" w:char="00E9"/><w:t>b</w:t>)"
                 R"(<w:sym w:font="Symbol" w:char="D800"/><w:t>c</w:t></w:r></w:p>)";
    // 00E9 comes out as its UTF-8 bytes. D800 is a lone surrogate with no UTF-8 form, so the fixed
    // three-byte sequence between b and c replaces it.
    EXPECT_EQ(docx_html(parts),
              "<p>a\xC3\xA9"
              "b\xEF\xBF\xBD"
              "c</p>");
}

TEST(Docx, NestedTableFlattenedWithNotice) {
    DocxParts parts;
    parts.body =
        R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>outer</w:t></w:r></w:p>)"
        R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>i1</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>i2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
        R"(<w:p/></w:tc></w:tr></w:tbl>)";
    // The inner table's cells become paragraphs of the outer cell after the notice. The empty
    // paragraph that closes the cell still shows as <p></p>.
    EXPECT_EQ(docx_html(parts),
              "<table>\n<tr><td><p>outer</p><p>[nested table detected \xE2\x80\x94 not yet "
              "supported, flattened into the outer table]</p><p>i1</p><p>i2</p><p></p></td></tr>\n"
              "</table>");
}

TEST(Docx, TextBoxesShowTheirBlocksOnceWhereTheyAreAnchored) {
    // The DrawingML box of the choice and its VML copy in the fallback hold the same content.
    const std::string box_content =
        R"(<w:txbxContent><w:p><w:r><w:t>In the box</w:t></w:r></w:p>)"
        R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>boxed cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
        R"(</w:txbxContent>)";
    DocxParts parts;
    parts.body =
        R"(<w:p><w:r><w:t>before</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires="wps">)"
        R"(<w:drawing><wp:anchor><wp:docPr id="1" name="Text Box 1"/><a:graphic><a:graphicData>)"
        R"(<wps:wsp><wps:txbx>)" +
        box_content +
        R"(</wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>)"
        R"(</mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox>)" +
        box_content +
        R"(</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>)"
        R"(<w:r><w:t>after</w:t></w:r></w:p>)"
        // A group of shapes: each box in order, a box with a fallback copy once.
        R"(<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData><wpg:wgp>)"
        R"(<wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>first</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp>)"
        R"(<mc:AlternateContent><mc:Choice Requires="wps">)"
        R"(<wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>second</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp>)"
        R"(</mc:Choice><mc:Fallback><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>second</w:t>)"
        R"(</w:r></w:p></w:txbxContent></v:textbox></v:shape></mc:Fallback></mc:AlternateContent>)"
        R"(</wpg:wgp></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)"
        // The VML form alone, and a VML picture without a box, which shows nothing.
        R"(<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>vml only</w:t>)"
        R"(</w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)"
        R"(<w:p><w:r><w:t>text</w:t><w:pict><v:shape><v:imagedata r:id="x"/></v:shape></w:pict></w:r></w:p>)";
    // A box's paragraphs and tables come out as blocks of their own and split the anchoring
    // paragraph into before and after. Boxes inside a group follow in document order.
    EXPECT_EQ(docx_html(parts),
              "<p>before</p>\n<p>In the box</p>\n<table>\n<tr><td><p>boxed cell</p></td></tr>\n"
              "</table>\n<p>after</p>\n<p>first</p>\n<p>second</p>\n<p>vml only</p>\n"
              "<p>text</p>");
}

TEST(Docx, ContentControlsCustomXmlAndSmartTagsAreTransparentEverywhere) {
    auto cell = [](const std::string& text) {
        return "<w:tc><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
    };
    auto sdt = [](const std::string& content) {
        return "<w:sdt><w:sdtPr><w:alias w:val=\"c\"/></w:sdtPr><w:sdtContent>" + content +
               "</w:sdtContent></w:sdt>";
    };
    DocxParts parts;
    parts.body =
        sdt(sdt("<w:p><w:r><w:t>body</w:t></w:r></w:p>")) + "<w:tbl>" +
        sdt("<w:tr>" + cell("row in control") + sdt(cell("cell in control")) + "</w:tr>") +
        sdt(sdt("<w:tr>" + cell("nested") + "</w:tr>")) + "<w:customXml w:element=\"x\"><w:tr>" +
        cell("custom row") + "<w:customXml w:element=\"y\">" + cell("custom cell") +
        "</w:customXml></w:tr></w:customXml>" + "<w:tr><w:tc>" +
        sdt("<w:p><w:r><w:t>in cell</w:t></w:r></w:p>") +
        "<w:smartTag "
        "w:element=\"z\"><w:p><w:r><w:t>tagged</w:t></w:r></w:p></w:smartTag></w:tc></w:tr>" +
        "</w:tbl>" + "<w:p><w:r><w:t>a </w:t></w:r>" + sdt("<w:r><w:t>b </w:t></w:r>") +
        "<w:smartTag w:element=\"place\"><w:r><w:t>c </w:t></w:r></w:smartTag>"
        "<w:customXml w:element=\"d\"><w:r><w:t>d</w:t></w:r></w:customXml></w:p>";
    // Content controls, customXml and smartTag wrappers add no element at body, row, cell or run
    // level, even when nested. Their children are placed as if unwrapped, so runs a, b, c and d
    // join into one paragraph.
    EXPECT_EQ(docx_html(parts),
              "<p>body</p>\n<table>\n"
              "<tr><td><p>row in control</p></td><td><p>cell in control</p></td></tr>\n"
              "<tr><td><p>nested</p></td></tr>\n"
              "<tr><td><p>custom row</p></td><td><p>custom cell</p></td></tr>\n"
              "<tr><td><p>in cell</p><p>tagged</p></td></tr>\n</table>\n"
              "<p>a b c d</p>");
}

TEST(Docx, RubyShowsTheBaseTextWithItsReading) {
    auto ruby = [](const std::string& base, const std::string& reading) {
        return "<w:r><w:ruby><w:rubyPr><w:rubyAlign w:val=\"center\"/></w:rubyPr><w:rt>" + reading +
               "</w:rt><w:rubyBase><w:r><w:t>" + base + "</w:t></w:r></w:rubyBase></w:ruby></w:r>";
    };
    DocxParts parts;
    parts.body = "<w:p>" +
                 ruby("\xE6\xBC\xA2\xE5\xAD\x97",
                      "<w:r><w:t>\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98</w:t></w:r>") +
                 "<w:r><w:t>!</w:t></w:r></w:p><w:p>" + ruby("base", "") + "</w:p>";
    // The reading follows the base text in parentheses, and an empty reading leaves the base
    // alone, with no empty parentheses.
    EXPECT_EQ(docx_html(parts),
              "<p>\xE6\xBC\xA2\xE5\xAD\x97(\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98)!</p>\n"
              "<p>base</p>");
}

// A document element without a body and a package without word/document.xml fail with two
// different errors.
TEST(Docx, PackageErrors) {
    DocxParts no_body;
    auto entries = docx_entries(no_body);
    for (auto& [name, content] : entries)
        if (name == "word/document.xml")
            content = std::string("<w:document ") + testing::kWordNs + "/>";
    EXPECT_EQ(html_of("a.docx", make_zip(entries)), "ERROR: missing document body");

    auto no_part = docx_entries(no_body);
    std::erase_if(no_part, [](const auto& e) { return e.first == "word/document.xml"; });
    EXPECT_EQ(html_of("a.docx", make_zip(no_part)),
              "ERROR: missing required part: word/document.xml");
}

}  // namespace
}  // namespace lyrnox::office
