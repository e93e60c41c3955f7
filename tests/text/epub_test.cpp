/*
 * Builds EPUB archives in memory with ZipBuilder, writes each one into a temporary folder and
 * reads it through read_text_document, checking the text and the segment record. The expected path
 * runs from the container to a package file, whose manifest and spine choose the chapters in
 * order. When that chain fails or the package is too large, a fallback reads every HTML entry by
 * name instead. Further cases pin the 8 MiB chapter, 64 MiB content and 4096-chapter limits,
 * archive errors, and the helpers that turn chapter markup into text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "documents/epub_reader.hpp"
#include "documents/text_document.hpp"
#include "support/zip_writer.hpp"
#include "test_support.hpp"

namespace lyrnox::documents {
namespace {

using testing::TempDir;
using testing::ZipBuilder;
using testing::ZipItem;

// Names OEBPS/content.opf as the package, so manifest hrefs in the books below are looked up under
// OEBPS/.
const std::string kContainer =
    R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">)"
    R"(<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>)"
    R"(</rootfiles></container>)";

// Wraps a body in a full document whose head holds a title; the title text never shows in the
// expected results, so head content is dropped.
std::string chapter(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html><head><title>T</title></head><body>" +
           std::string(body) + "</body></html>";
}

// A package file with one manifest item per (id, href) and a spine of the given ids.
std::string package(const std::vector<std::pair<std::string, std::string>>& items,
                    const std::vector<std::string>& spine) {
    // Every item is given the XHTML media type, even one for a stylesheet, so the media type alone
    // cannot keep an item out.
    std::string opf = R"(<?xml version="1.0"?><package version="3.0"><manifest>)";
    for (const auto& [id, href] : items)
        opf +=
            "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"application/xhtml+xml\"/>";
    opf += "</manifest><spine>";
    for (const auto& id : spine)
        opf += "<itemref idref=\"" + id + "\"/>";
    return opf + "</spine></package>";
}

class Epub : public ::testing::Test {
  protected:
    std::expected<TextSegment, std::string> read(const ZipBuilder& book,
                                                 std::optional<std::string> encoding = {}) {
        return read_text_document(dir_.write("book.epub", book.build()), encoding);
    }
    std::string read_text(const ZipBuilder& book) {
        auto result = read(book);
        return result ? result->content : "error: " + result.error();
    }
    TempDir dir_;
};

// The manifest gives c1 twice, and the spine lists c1 twice plus css and an unknown id. The
// expected text and byte total show that the first c1 wins, a repeated chapter is read once, and
// the stylesheet and the unknown id add nothing.
TEST_F(Epub, SpineOrderAndTheAnswerRecord) {
    ZipBuilder book;
    book.add("mimetype", "application/epub+zip", false)
        .add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf", package({{"c2", "text/two.xhtml"},
                                           {"c1", "text/one.xhtml"},
                                           {"css", "style.css"},
                                           {"c1", "text/other.xhtml"},
                                           {"empty", "text/empty.html"}},
                                          {"c1", "css", "empty", "c2", "c1", "missing"}))
        .add("OEBPS/text/one.xhtml", chapter("<p>First</p>"))
        .add("OEBPS/text/two.xhtml", chapter("<p>Second</p>"))
        .add("OEBPS/text/other.xhtml", chapter("<p>Never</p>"))
        .add("OEBPS/text/empty.html", chapter("   "))
        .add("OEBPS/style.css", "p { color: red }");
    const auto result = read(book);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->content, "First\n\nSecond");
    // total_bytes counts the raw bytes of each chapter read, markup included; the blank chapter
    // counts even though it yields no text.
    const std::uint64_t total =
        chapter("<p>First</p>").size() + chapter("<p>Second</p>").size() + chapter("   ").size();
    EXPECT_EQ(result->total_bytes, total);
    EXPECT_EQ(result->next_offset, total);
    EXPECT_EQ(result->segment_bytes, total);
    EXPECT_EQ(result->offset, 0u);
    EXPECT_EQ(result->previous_offset, 0u);
    EXPECT_EQ(result->segment_index, 1u);
    EXPECT_EQ(result->total_segments, 1u);
    EXPECT_FALSE(result->is_large);
    EXPECT_TRUE(result->eof);
    EXPECT_EQ(result->encoding, "utf-8");
    EXPECT_EQ(result->detected_encoding, "utf-8");
    EXPECT_FALSE(result->had_errors);
}

// Names sort by character, so Ch1.HTM comes before ch10.xhtml, which comes before ch2.xhtml; the
// PNG and the locked entry are left out.
TEST_F(Epub, FallbackOrdersHtmlEntriesByName) {
    const auto entries = [] {
        ZipBuilder book;
        book.add("OEBPS/ch2.xhtml", chapter("two"))
            .add("OEBPS/ch10.xhtml", chapter("ten"))
            .add("OEBPS/Ch1.HTM", chapter("one"))
            .add("OEBPS/image.png", "\x89PNG")
            .add(ZipItem{"OEBPS/locked.xhtml", chapter("secret"), false, true});
        return book;
    };
    // no container, a container that is no UTF-8 or names no package, a missing package,
    // a package over 2 MiB, and a spine that yields nothing: all read by name
    std::vector<ZipBuilder> books(6, entries());
    books[1].add("META-INF/container.xml", "\xFF\xFE not utf-8");
    books[2].add("META-INF/container.xml", "<container/>");
    books[3].add("META-INF/container.xml", kContainer);
    books[4]
        .add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf",
             package({{"a", "ch2.xhtml"}}, {"a"}) + "<!--" + std::string(2'097'152, ' ') + "-->");
    books[5]
        .add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf", package({{"a", "ch2.xhtml"}}, {"b"}));
    for (std::size_t i = 0; i < books.size(); ++i)
        EXPECT_EQ(read_text(books[i]), "one\n\nten\n\ntwo") << "book " << i;
}

TEST_F(Epub, PackageFileOfExactlyTheLimitIsUsed) {
    std::string opf = package({{"a", "b.xhtml"}}, {"a"});
    // The 7 bytes are the <!-- and --> around the padding, which bring the package to exactly 2
    // MiB; that size is still used, while one more byte sends the book to the name-order fallback.
    opf += "<!--" + std::string(2'097'152 - opf.size() - 7, ' ') + "-->";
    ASSERT_EQ(opf.size(), 2'097'152u);
    ZipBuilder book;
    book.add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf", opf)
        .add("OEBPS/a.xhtml", chapter("by name"))
        .add("OEBPS/b.xhtml", chapter("by spine"));
    EXPECT_EQ(read_text(book), "by spine");
    ZipBuilder over;
    over.add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf", opf + " ")
        .add("OEBPS/a.xhtml", chapter("by name"))
        .add("OEBPS/b.xhtml", chapter("by spine"));
    EXPECT_EQ(read_text(over), "by name\n\nby spine");
}

TEST_F(Epub, HrefsAreTakenAsWritten) {
    ZipBuilder book;
    book.add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf", package({{"up", "../OEBPS/a.xhtml"},
                                           {"pct", "a%20b.xhtml"},
                                           {"frag", "a.xhtml#top"},
                                           {"fraghtml", "a b.xhtml#part.html"},
                                           {"back", "sub\\c.xhtml"}},
                                          {"up", "pct", "frag", "fraghtml", "back"}))
        .add("OEBPS/a.xhtml", chapter("plain a"))
        .add("OEBPS/a b.xhtml", chapter("spaced"))
        .add("OEBPS/sub/c.xhtml", chapter("sub c"));
    // Only two chapters are found. The .. path and %20 stay literal and match no entry, and
    // a.xhtml#top gives nothing. The fragment of a b.xhtml#part.html is dropped before lookup, and
    // the backslash reaches OEBPS/sub/c.xhtml.
    EXPECT_EQ(read_text(book), "spaced\n\nsub c");

    ZipBuilder skipped;
    skipped.add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf", package({{"up", "../a.xhtml"}}, {"up"}))
        .add("OEBPS/a.xhtml", chapter("never"));
    // Unlike a spine naming no manifest item, an href that matches no entry does not start the
    // name-order fallback, so OEBPS/a.xhtml stays unread and the book fails.
    const auto result = read(skipped);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No readable text found in EPUB");
}

TEST_F(Epub, PackageAtTheRootHasNoFolder) {
    ZipBuilder book;
    // Single quotes in the container and a package at the archive root are accepted; hrefs then
    // resolve with no folder prefix.
    book.add("META-INF/container.xml", R"(<rootfile full-path='content.opf'/>)")
        .add("content.opf", package({{"a", "a.html"}}, {"a"}))
        .add("a.html", "<p>root</p>");
    EXPECT_EQ(read_text(book), "root");
}

TEST(EpubChapterText, TagsReferencesAndParagraphs) {
    // Block tags such as p, br, div, headings, section, article, li, header and footer end a
    // paragraph, while span and td join their text. Script and style drop their content, and an
    // unclosed script drops the rest. Head is removed but headline is not. A comment is not
    // treated specially: its first > ends it like a tag.
    const struct {
        const char* xhtml;
        const char* text;
    } cases[] = {
        {"<P CLASS='x'>one</P><p>two<br/>three<br />four<BR>five<span>six</span></p>",
         "one\n\ntwo\n\nthree\n\nfour\n\nfivesix"},
        {"<div><h1>Title</h1><section>a</section><article>b</article></div>", "Title\n\na\n\nb"},
        {"<ul><li>x</li><li>y</li></ul><table><tr><td>1</td><td>2</td></tr></table>",
         "x\n\ny\n\n12"},
        {"before<script>var a = 1 < 2;</script>after<style>p{}</style>!", "beforeafter!"},
        {"kept<script type='x'>lost forever", "kept"},
        {"<header>Top</header>body<footer>End</footer>", "Top\n\nbody\n\nEnd"},
        {"<head><title>gone</title></head><headline>kept</headline>", "kept"},
        {"a<!-- x > y -->b", "a y -->b"},
        {"x &gt; y", "x > y"},
        {"&amp;lt; &amp;amp; &lt;b&gt; &quot;q&quot; &#39;s &apos;t &nbsp;",
         "&lt; &amp; <b> \"q\" 's 't"},
        {"&AMP; &eacute; &copy;", "&AMP; &eacute; &copy;"},
        {"don&#8217;t &#x4E2D;&#X6587; &#0039;", "don\u2019t \u4E2D\u6587 '"},
        {"&#xD800; &#1114112; &#x110000; &#; &#x; &#65",
         "&#xD800; &#1114112; &#x110000; &#; &#x; &#65"},
        {"&#38;lt;", "&lt;"},
        {"line one\r\n\r\nline two", "line one line two"},
        {"line one\n\nline two", "line one\n\nline two"},
        {"  spaced\u00A0\u3000out\t\n words  ", "spaced out words"},
        {"a\n\n\n\nb\n\n\n", "a\n\nb"},
        {"<p>   </p><p></p>", ""},
        {"text > arrow", "text > arrow"},
        {"unclosed <tag", "unclosed"},
        {"<  /  Blockquote  cite='x'>q</blockquote>", "q"},
        {"<div/>a<p/>b", "a\n\nb"},
    };
    // Only &amp;, &lt;, &gt;, &quot;, &apos; and &nbsp; in lower case, plus decimal or hex
    // numbers, are decoded, and each only once. Surrogates, values past U+10FFFF and references
    // without a semicolon stay as written. Whitespace, including Unicode spaces and CR LF pairs,
    // folds to single spaces, while runs of newlines fold to one blank line.
    for (const auto& c : cases)
        EXPECT_EQ(epub_chapter_text(c.xhtml), c.text) << c.xhtml;
}

// The name also matches at the end of a longer one, so id finds data-id. Case must match, the
// value must be quoted right after the =, and an unclosed quote gives nothing. Entities are not
// decoded.
TEST(EpubHelpers, AttributeValues) {
    EXPECT_EQ(xml_attribute_value(R"(<a id="x" href='y.html'>)", "href"), "y.html");
    EXPECT_EQ(xml_attribute_value(R"(<a data-id="tail">)", "id"), "tail");
    EXPECT_EQ(xml_attribute_value(R"(<a id= "x">)", "id"), std::nullopt);
    EXPECT_EQ(xml_attribute_value(R"(<a id=x>)", "id"), std::nullopt);
    EXPECT_EQ(xml_attribute_value(R"(<a id="x)", "id"), std::nullopt);
    EXPECT_EQ(xml_attribute_value(R"(<a id=)", "id"), std::nullopt);
    EXPECT_EQ(xml_attribute_value(R"(<a ID="x">)", "id"), std::nullopt);
    EXPECT_EQ(xml_attribute_value(R"(<a id=" &amp; ">)", "id"), " &amp; ");
    EXPECT_EQ(xml_attribute_value(R"(<a id="it's">)", "id"), "it's");
}

TEST(EpubHelpers, HtmlEntriesAndBlockRemoval) {
    for (const char* yes : {"a.xhtml", "A.HTML", "x/y.Htm", "z.xhtml#c.html"})
        EXPECT_TRUE(is_html_entry(yes)) << yes;
    for (const char* no : {"a.xhtml#top", "a.xml", "html", "a.html5", "a.htmlx"})
        EXPECT_FALSE(is_html_entry(no)) << no;
    // A block opens at a start tag of the exact name in any case and closes at the next plain end
    // tag. A self-closing tag opens no block, and its later end tag is then left in place.
    EXPECT_EQ(strip_element_blocks("a<HEAD>x</head>b<head/>c</HEAD>d", "head"),
              "ab<head/>c</HEAD>d");
    EXPECT_EQ(strip_element_blocks("a<header>x</header>b", "head"), "a<header>x</header>b");
    // Attributes after a tab still open the block, but </head > with a space does not close it, so
    // removal runs to the following </head>.
    EXPECT_EQ(strip_element_blocks("a<head\tid=1>x</head >y</head>z", "head"), "az");
    // A bare <head at the very end is left as text, while an open block with no end tag runs to
    // the end of the input.
    EXPECT_EQ(strip_element_blocks("a<head", "head"), "a<head");
    EXPECT_EQ(strip_element_blocks("a<head>b", "head"), "a");
}

TEST(EpubHelpers, SelfClosingStartTagsOpenNoBlock) {
    const struct {
        const char* text;
        const char* name;
        const char* expected;
    } cases[] = {
        {"<head/><p>kept</p>", "head", "<head/><p>kept</p>"},
        {"<HEAD /><p>kept</p>", "head", "<HEAD /><p>kept</p>"},
        {"a<script src=\"x.js\"/>b<script>c</script>d", "script", "a<script src=\"x.js\"/>bd"},
        {"a<style type=\"text/css\" />b", "style", "a<style type=\"text/css\" />b"},
        {"a<head>x/</head>b", "head", "ab"},  // a "/" inside the block is no self-closing tag
        {"a<head/ b", "head", "a"},           // no ">" at all: the block runs to the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(strip_element_blocks(c.text, c.name), c.expected) << c.text;
}

// Neither the self-closing head nor the self-closing script removes the text that follows it.
TEST_F(Epub, ChapterWithASelfClosingHeadIsRead) {
    const std::string xhtml =
        "<?xml version=\"1.0\"?><html><head/><body><p>Body text</p><script src=\"a.js\"/>"
        "<p>After the script</p></body></html>";
    ZipBuilder book;
    book.add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf", package({{"a", "a.xhtml"}}, {"a"}))
        .add("OEBPS/a.xhtml", xhtml);
    EXPECT_EQ(read_text(book), "Body text\n\nAfter the script");
}

// A repeated entry name is read once, from its first copy; the second copy adds neither text nor
// bytes.
TEST_F(Epub, FallbackReadsAnEntryNameOnce) {
    ZipBuilder book;
    book.add("a.xhtml", chapter("<p>first</p>"))
        .add("a.xhtml", chapter("<p>second</p>"))
        .add("b.xhtml", chapter("<p>other</p>"));
    const auto result = read(book);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->content, "first\n\nother");
    EXPECT_EQ(result->total_bytes, chapter("<p>first</p>").size() + chapter("<p>other</p>").size());
}

// The blank a.html is read first and fixes both reported encodings as utf-8. Yet b.html's bytes
// still come out as the expected characters, with a replacement mark for the stray byte that sets
// had_errors.
TEST_F(Epub, EncodingsComeFromTheFirstChapterRead) {
    ZipBuilder book;
    book.add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf", package({{"a", "a.html"}, {"b", "b.html"}}, {"a", "b"}))
        .add("OEBPS/a.html", "<p>   </p>")
        .add("OEBPS/b.html", "<p>\xD6\xD0\xCE\xC4 \xFF</p>");
    auto result = read(book);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->encoding, "utf-8");
    EXPECT_EQ(result->detected_encoding, "utf-8");
    EXPECT_EQ(result->content, "\u4E2D\u6587 \uFFFD");
    EXPECT_TRUE(result->had_errors);

    // A requested encoding is trimmed and lower-cased into encoding, while detected_encoding still
    // reports the first chapter's detection.
    result = read(book, std::string(" GBK "));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->encoding, "gbk");
    EXPECT_EQ(result->detected_encoding, "utf-8");
    EXPECT_EQ(result->content, "\u4E2D\u6587 \uFFFD");
    EXPECT_TRUE(result->had_errors);
}

TEST_F(Epub, ChapterAndContentLimits) {
    // 8'388'608 bytes is exactly 8 MiB, the largest chapter accepted; one more byte fails the
    // book.
    const std::string exact(8'388'608, 'a');
    ZipBuilder book;
    book.add("a.html", exact);
    auto result = read(book);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->total_bytes, 8'388'608u);

    ZipBuilder over;
    over.add("a.html", exact + "b");
    result = read(over);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "EPUB entry a.html exceeds 8 MiB");

    // A header that declares less than the data holds: stopped at the limit + 1 bytes.
    ZipBuilder bomb;
    ZipItem item{"bomb.html", std::string(16 * 1'048'576, ' '), true};
    // The header declares 100 bytes for 16 MiB of data, yet the read still stops just past the
    // limit and fails with the same message, so the declared size is not relied on.
    item.declared_size = 100;
    bomb.add(item);
    result = read(bomb);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "EPUB entry bomb.html exceeds 8 MiB");

    // Eight chapters of 8 MiB make exactly 64 MiB; one more byte is too much. The bytes count
    // as read whatever text they hold: most of each chapter is a script block.
    const std::string filler =
        "<p>x</p><script>" + std::string(8'388'608 - 8 - 8 - 9, 'a') + "</script>";
    ASSERT_EQ(filler.size(), 8'388'608u);
    ZipBuilder full;
    for (int i = 0; i < 8; ++i)
        full.add("c" + std::to_string(i) + ".html", filler);
    result = read(full);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->total_bytes, 67'108'864u);
    EXPECT_EQ(result->content, "x\n\nx\n\nx\n\nx\n\nx\n\nx\n\nx\n\nx");
    // A ninth, one-byte chapter puts the content one byte over 64 MiB.
    full.add("c9.html", "z");
    result = read(full);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "EPUB readable content exceeds 64 MiB");
}

TEST_F(Epub, ChapterCountLimit) {
    for (const bool with_spine : {false, true}) {
        for (const std::size_t count : {std::size_t{4'096}, std::size_t{4'097}}) {
            ZipBuilder book;
            std::vector<std::pair<std::string, std::string>> items;
            std::vector<std::string> spine;
            for (std::size_t i = 0; i < count; ++i) {
                const std::string name = "c" + std::to_string(i) + ".html";
                book.add(name, "<p>" + std::to_string(i) + "</p>", false);
                items.emplace_back("i" + std::to_string(i), name);
                spine.push_back("i" + std::to_string(i));
            }
            if (with_spine) {
                book.add("META-INF/container.xml", R"(<rootfile full-path="p.opf"/>)")
                    .add("p.opf", package(items, spine));
            }
            const auto result = read(book);
            if (count == 4'096) {
                ASSERT_TRUE(result) << result.error();
                // By name, c10 sorts between c1 and c2, so only the spine gives 0, 1, 2 in numeric
                // order; 4096 chapters pass and 4097 fail either way.
                EXPECT_TRUE(
                    result->content.starts_with(with_spine ? "0\n\n1\n\n2" : "0\n\n1\n\n10"));
            } else {
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error(), "EPUB contains more than 4096 readable chapters");
            }
        }
    }
}

TEST_F(Epub, EntriesThatCannotBeOpenedAreSkipped) {
    ZipBuilder book;
    book.add("META-INF/container.xml", kContainer)
        .add("OEBPS/content.opf",
             package({{"a", "a.html"}, {"b", "b.html"}, {"c", "c.html"}}, {"a", "b", "c"}))
        .add(ZipItem{"OEBPS/a.html", "<p>locked</p>", false, true})
        .add(ZipItem{"OEBPS/b.html", "<p>odd method</p>", false, false, 6})  // imploded
        .add("OEBPS/c.html", "<p>open</p>");
    // A locked entry and one with compression method 6 are skipped without failing the book,
    // leaving only c.html.
    EXPECT_EQ(read_text(book), "open");

    ZipBuilder none;
    none.add(ZipItem{"a.html", "<p>locked</p>", false, true}).add("b.css", "x");
    const auto result = read(none);
    ASSERT_FALSE(result);
    // When no HTML entry can be opened, the error says so; this message differs from the one for
    // entries that open but hold no text.
    EXPECT_EQ(result.error(), "No readable XHTML/HTML files found in EPUB");

    ZipBuilder empty;
    empty.add("a.html", "<p> </p>").add("b.htm", "<script>x</script>");
    EXPECT_EQ(read_text(empty), "error: No readable text found in EPUB");
}

TEST_F(Epub, DamagedChapterDataFailsTheBook) {
    std::string noise(5'000, ' ');
    std::uint32_t state = 12345;
    for (char& c : noise) {
        // A fixed-seed generator gives the same letters on every run, so the entry compresses the
        // same way each time and the damaged bytes fall inside its deflated data.
        state = state * 1103515245 + 12345;
        c = static_cast<char>('a' + (state >> 16) % 26);
    }
    std::string bytes = ZipBuilder().add("a.html", noise).build();
    // Damage the deflated data of the only entry (its local header is 30 + 6 bytes).
    for (std::size_t i = 40; i < 60; ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    const auto result = read_text_document(dir_.write("bad.epub", bytes), std::nullopt);
    ASSERT_FALSE(result);
    // Only the prefix naming the entry is compared; the rest is the reason reported for the
    // damaged data.
    EXPECT_TRUE(result.error().starts_with("Failed to read EPUB entry a.html: ")) << result.error();
}

TEST_F(Epub, ArchiveErrors) {
    const std::string missing = dir_.path("missing.epub");
    auto result = read_text_document(missing, std::nullopt);
    ASSERT_FALSE(result);
    // A file that cannot be opened gives the plain open error. Only files that open but are not
    // valid Zip archives get the EPUB archive prefix and a reason.
    EXPECT_EQ(result.error(),
              "Failed to open " + missing + ": No such file or directory (os error 2)");

    const struct {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"", "invalid Zip archive: Could not find EOCD"},
        {"PK\x03\x04 just a header", "invalid Zip archive: Could not find EOCD"},
        {ZipBuilder().add("a.html", "<p>x</p>").disks(1, 1).build(),
         "unsupported Zip archive: Support for multi-disk files is not implemented"},
        {ZipBuilder().add("a.html", "<p>x</p>").declared_directory_size(0x7FFFFFFF).build(),
         "unsupported Zip archive: Oversized central directory"},
    };
    for (const auto& c : cases) {
        const std::string path = dir_.write("case.epub", c.bytes);
        result = read_text_document(path, std::nullopt);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Failed to read EPUB archive " + path + ": " + c.reason);
    }
    const std::string folder = dir_.path("folder.epub");
    std::filesystem::create_directory(folder);
    // A folder by that name also fails as an archive, and only the message prefix is compared.
    result = read_text_document(folder, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Failed to read EPUB archive " + folder + ": "))
        << result.error();
}

}  // namespace
}  // namespace lyrnox::documents
