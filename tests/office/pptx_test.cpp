/*
 * Tests the PPTX reader through html_of. Each slide becomes a section headed "Slide n", and
 * sections are separated by <hr />. Two tests use real decks from the data folder. The others
 * build packages with pptx_entries, using the small sp, para and run helpers to write shape,
 * paragraph and run XML. The expected strings fix how placeholders, bullets and levels, run
 * styles, links, pictures and merged table cells are written, and which presentation-level faults
 * make the whole file fail.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace lyrnox::office {
namespace {

using testing::html_of;
using testing::html_of_data;
using testing::make_zip;
using testing::pptx_entries;

// In this deck each slide title shows as an h3 after the "Slide n" heading. Bulleted body text
// becomes nested ul lists, a hyperlink becomes an anchor, and the table's first row uses th cells.
TEST(Pptx, PandocSlides) {
    EXPECT_EQ(
        html_of_data("slides.pptx"),
        "<h2>Slide 1</h2>\n<h3>Deck Title</h3>"
        "\n<hr />\n"
        "<h2>Slide 2</h2>\n<h3>First Slide</h3>\n"
        "<ul>\n<li><p>Point one</p>\n<ul>\n<li><p>Sub point</p></li>\n</ul></li>\n"
        "<li><p>Point <strong>two</strong></p></li>\n</ul>"
        "\n<hr />\n"
        "<h2>Slide 3</h2>\n<h3>Second Slide</h3>\n"
        "<p>Plain paragraph on a slide with a <a href=\"https://example.net/\">link</a>.</p>\n"
        "<table>\n<tr><th><p>Col A</p></th><th><p>Col B</p></th></tr>\n"
        "<tr><td><p>1</p></td><td><p>2</p></td></tr>\n</table>"
        "\n<hr />\n"
        "<h2>Slide 4</h2>\n<h3>Third Slide</h3>\n<img alt=\"fig:  pixel.png\" />\n"
        "<p>Slide picture</p>");
}

// Speaker notes and master texts do not appear in the output. In this deck the title shows as a
// plain paragraph, not an h3.
TEST(Pptx, ImpressSlidesWithoutNotesOrMasterTexts) {
    std::string html = html_of_data("impress.pptx");
    EXPECT_EQ(html,
              "<h2>Slide 1</h2>\n<p>Impress Title</p>\n"
              "<ul>\n<li><p>Outline one</p>\n<ul>\n<li><p>Outline <em>nested</em></p></li>\n"
              "</ul></li>\n<li><p>Outline two</p></li>\n</ul>"
              "\n<hr />\n<h2>Slide 2</h2>\n<p>Loose text box</p>");
}

// Builds a shape. ph is the content of p:nvPr, either a placeholder element or empty for a free
// shape, and paragraphs is the content of txBody after an empty bodyPr.
std::string sp(const std::string& ph, const std::string& paragraphs) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + ph +
           "</p:nvPr></p:nvSpPr><p:txBody><a:bodyPr/>" + paragraphs + "</p:txBody></p:sp>";
}

// Builds a paragraph. ppr is an optional a:pPr element, and runs is written after it as given.
std::string para(const std::string& ppr, const std::string& runs) {
    return "<a:p>" + ppr + runs + "</a:p>";
}

// Builds a run. rpr is an optional a:rPr element placed before the a:t text, which is inserted
// unescaped.
std::string run(const std::string& rpr, const std::string& text) {
    return "<a:r>" + rpr + "<a:t>" + text + "</a:t></a:r>";
}

// The expectations cover each construct. The ctrTitle's two paragraphs join into one h3 with <br
// />. A paragraph in the idx="1" placeholder is bulleted by default, and lvl="1" nests one level
// deeper. buNone ends the list with a plain paragraph, and the empty paragraph writes nothing. A
// free shape lists only with an explicit buAutoNum, which gives ol. The picture inside the group
// uses descr as its alt text. gridSpan and rowSpan give the spans, while hMerge and vMerge cells
// are dropped.
TEST(Pptx, PlaceholdersBulletsRunsAndTables) {
    std::string slide =
        sp(R"(<p:ph type="ctrTitle"/>)", para("", run("", "Big")) + para("", run("", "Title"))) +
        sp(R"(<p:ph idx="1"/>)",
           para("", run(R"(<a:rPr b="1" i="1" strike="sngStrike"/>)", "styled")) +
               para(R"(<a:pPr lvl="1"/>)", run("", "deeper")) +
               para(R"(<a:pPr><a:buNone/></a:pPr>)", run("", "no bullet")) + para("", "")) +
        sp("", para(R"(<a:pPr><a:buAutoNum type="arabicPeriod"/></a:pPr>)", run("", "one")) +
                   para(R"(<a:pPr><a:buAutoNum type="arabicPeriod"/></a:pPr>)",
                        run(R"(<a:rPr><a:hlinkClick r:id="rH"/></a:rPr>)", "two")) +
                   para("", run("", "a") + "<a:br/>" + run("", "b"))) +
        R"(<p:grpSp><p:pic><p:nvPicPr><p:cNvPr id="5" name="p" descr="Photo &amp; more"/></p:nvPicPr></p:pic></p:grpSp>)"
        R"(<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tblPr firstRow="1"/>)"
        R"(<a:tr><a:tc gridSpan="2"><a:txBody><a:p><a:r><a:t>wide</a:t></a:r></a:p></a:txBody></a:tc><a:tc hMerge="1"/></a:tr>)"
        R"(<a:tr><a:tc rowSpan="2"><a:txBody><a:p><a:r><a:t>tall</a:t></a:r></a:p></a:txBody></a:tc><a:tc><a:txBody><a:p/></a:txBody></a:tc></a:tr>)"
        R"(<a:tr><a:tc vMerge="1"/><a:tc><a:txBody><a:p><a:r><a:t>c</a:t></a:r></a:p></a:txBody></a:tc></a:tr>)"
        R"(</a:tbl></a:graphicData></a:graphic></p:graphicFrame>)";
    // An external hyperlink relationship whose id rH matches the hlinkClick in slide 1. Only the
    // first slide gets a rels part, so the empty second slide shows only its heading.
    std::string rels = testing::rel("rH", "hyperlink", "https://link.test/", true);
    EXPECT_EQ(html_of("deck.pptx", make_zip(pptx_entries({slide, ""}, {rels}))),
              "<h2>Slide 1</h2>\n<h3>Big<br />Title</h3>\n"
              "<ul>\n<li><p><del><em><strong>styled</strong></em></del></p>\n"
              "<ul>\n<li><p>deeper</p></li>\n</ul></li>\n</ul>\n<p>no bullet</p>\n"
              "<ol>\n<li><p>one</p></li>\n<li><p><a href=\"https://link.test/\">two</a></p></li>\n"
              "</ol>\n<p>a<br />b</p>\n"
              "<img alt=\"Photo &amp; more\" />\n"
              "<table>\n<tr><th colspan=\"2\"><p>wide</p></th></tr>\n"
              "<tr><td rowspan=\"2\"><p>tall</p></td><td></td></tr>\n"
              "<tr><td><p>c</p></td></tr>\n</table>"
              "\n<hr />\n<h2>Slide 2</h2>");
}

// Each variant changes one part of a one-slide package. Bad slide ids only drop slides, but a
// missing or wrong presentation part fails the whole file with an error text.
TEST(Pptx, Errors) {
    auto entries = pptx_entries({""});
    // Works on a copy of the entries, so every call starts from the untouched package. Only the
    // entry with a matching name has its content replaced.
    auto replace = [&](const std::string& name, const std::string& content) {
        auto copy = entries;
        for (auto& [n, text] : copy)
            if (n == name)
                text = content;
        return html_of("t.pptx", make_zip(copy));
    };
    std::string ns = testing::kSlideNs;
    // A slide whose relationship id is empty or names nothing is left out.
    EXPECT_EQ(
        replace("ppt/presentation.xml",
                "<p:presentation " + ns +
                    R"(><p:sldIdLst><p:sldId id="256" r:id="rNo"/><p:sldId id="257" r:id=""/>)"
                    R"(<p:sldId id="258" r:id="rP1"/></p:sldIdLst></p:presentation>)"),
        "<h2>Slide 1</h2>");
    // A presentation part whose root element is not p:presentation gives the same error as having
    // no presentation part at all.
    EXPECT_EQ(replace("ppt/presentation.xml", "<p:other " + ns + "/>"),
              "ERROR: missing presentation");
    auto none = entries;
    std::erase_if(none, [](const auto& e) { return e.first == "ppt/presentation.xml"; });
    EXPECT_EQ(html_of("t.pptx", make_zip(none)), "ERROR: missing presentation");
}

}  // namespace
}  // namespace lyrnox::office
