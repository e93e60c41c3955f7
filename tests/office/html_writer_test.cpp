/*
 * Tests for the HTML writer. Each test builds a Document by hand with the Block and Inline
 * factories and compares the whole to_html result with one expected string. Because the whole
 * string is compared, any change in separators, tag nesting or escaping shows up. Between them the
 * tests cover escaping, headings, section titles and the joins between sections, run wrappers, the
 * merging of runs by append_text, tables with spans, and nested lists.
 */
#include <gtest/gtest.h>

#include "office/html_writer.hpp"

namespace lyrnox::office {
namespace {

// Builds a Text inline. The style defaults to an empty RunStyle, which the expected strings show
// produces no wrapper tags.
Inline text(std::string t, RunStyle style = {}) {
    return Inline{Inline::Kind::Text, std::move(t), std::move(style)};
}

// Escaping does no decoding: an existing "&amp;" is escaped again to "&amp;amp;", and the
// apostrophe is left as it is.
TEST(HtmlWriter, EscapesAmpersandAnglesAndQuoteButNotApostrophe) {
    std::string out;
    append_escaped(out, "a & b < c > d \"e\" it's &amp;");
    EXPECT_EQ(out, "a &amp; b &lt; c &gt; d &quot;e&quot; it's &amp;amp;");
}

// The expected output shows several rules. Heading levels are clamped, so 0 gives h1 and 9 gives
// h6. A section title comes first as an h2. An Other block writes nothing and adds no separator.
// An empty paragraph still writes <p></p>.
TEST(HtmlWriter, SectionsTitlesAndBlocks) {
    Document doc;
    Section first;
    first.title = "Sheet <1>";
    first.blocks.push_back(Block::heading(0, {text("Zero")}));
    first.blocks.push_back(Block::of_kind(Block::Kind::Other));  // gives nothing, no blank line
    first.blocks.push_back(Block::heading(9, {text("Nine")}));
    first.blocks.push_back(Block::paragraph());
    Section second;  // no title
    second.blocks.push_back(Block::of_kind(Block::Kind::Rule));
    Block code = Block::of_kind(Block::Kind::Code);
    code.text = "if (a < b) {}";
    second.blocks.push_back(code);
    second.blocks.push_back(Block::image("Logo \"big\""));
    Block group = Block::of_kind(Block::Kind::Group);
    group.children.push_back(Block::plain("g1"));
    group.children.push_back(Block::of_kind(Block::Kind::Other));
    group.children.push_back(Block::plain("g2"));
    second.blocks.push_back(group);
    doc.sections = {first, second};
    // Blocks are joined by "\n" with none at the end. Sections are joined by "\n<hr />\n", so the
    // Rule that opens the untitled second section shows as a second <hr />. Group children are
    // written inline as if they were top-level blocks.
    EXPECT_EQ(
        to_html(doc),
        "<h2>Sheet &lt;1&gt;</h2>\n<h1>Zero</h1>\n<h6>Nine</h6>\n<p></p>"
        "\n<hr />\n"
        "<hr />\n<pre><code>if (a &lt; b) {}</code></pre>\n<img alt=\"Logo &quot;big&quot;\" />"
        "\n<p>g1</p>\n<p>g2</p>");
}

// The wrappers nest with strong innermost, then em, then del, with the link outermost. The href is
// escaped like text. A line break gives <br />, and an Other inline is dropped.
TEST(HtmlWriter, RunWrappersFromTheInsideOut) {
    RunStyle all{true, true, true, std::string("https://x.test/?a=1&b=\"2\"")};
    Block p = Block::paragraph({text("all", all), Inline::line_break(),
                                text("b", RunStyle{true, false, false, {}}),
                                Inline{Inline::Kind::Other, "hidden", {}}});
    Document doc;
    doc.sections.push_back(Section{"", {p}});
    EXPECT_EQ(to_html(doc),
              "<p><a href=\"https://x.test/?a=1&amp;b=&quot;2&quot;\"><del><em><strong>all</strong>"
              "</em></del></a><br /><strong>b</strong></p>");
}

// Runs of equal style merge, so "a" and "b" become "ab". The bold "c" differs in style from that
// run and ends up as a second run.
TEST(HtmlWriter, AppendTextMergesRunsOfOneStyle) {
    std::vector<Inline> runs;
    append_text(runs, "a", {});
    append_text(runs, "b", {});
    append_text(runs, "", RunStyle{true, false, false, {}});
    append_text(runs, "c", RunStyle{true, false, false, {}});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "ab");
    EXPECT_EQ(runs[1].text, "c");
}

// The TableCell numbers are colspan and then rowspan. A value of 1 omits its attribute. A header
// row uses th. An empty cell still gives its open and close tags. A ListItem's nested lists follow
// its blocks inside the same li, each after a "\n".
TEST(HtmlWriter, TablesWithSpansAndHeaderRowsAndNestedLists) {
    Block table = Block::of_kind(Block::Kind::Table);
    TableRow head;
    head.header = true;
    head.cells.push_back(TableCell{{Block::plain("H")}, 2, 1});
    TableRow body;
    body.cells.push_back(TableCell{{Block::plain("a"), Block::plain("b")}, 1, 2});
    body.cells.push_back(TableCell{{}, 3, 4});
    table.rows = {head, body};

    Block inner = Block::of_kind(Block::Kind::List);
    inner.ordered = true;
    inner.items.push_back(ListItem{{Block::plain("inner")}, {}});
    Block list = Block::of_kind(Block::Kind::List);
    list.items.push_back(ListItem{{Block::plain("one")}, {inner}});
    list.items.push_back(ListItem{{Block::plain("two")}, {}});

    Document doc;
    doc.sections.push_back(Section{"", {table, list}});
    EXPECT_EQ(
        to_html(doc),
        "<table>\n<tr><th colspan=\"2\"><p>H</p></th></tr>\n"
        "<tr><td rowspan=\"2\"><p>a</p><p>b</p></td><td colspan=\"3\" rowspan=\"4\"></td></tr>\n"
        "</table>\n"
        "<ul>\n<li><p>one</p>\n<ol>\n<li><p>inner</p></li>\n</ol></li>\n<li><p>two</p></li>\n</"
        "ul>");
}

}  // namespace
}  // namespace lyrnox::office
