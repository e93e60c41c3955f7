/*
 * Checks read_doc against sample Word files and against copies altered at known byte positions.
 * streams_of splits a compound file into named streams, and stream picks one by name. put16 and
 * put32 overwrite little-endian values in place, and write_cfb packs the streams back into a file
 * for html_of or error_of. fib_pair_at and piece_table_at walk the variable-length parts of the
 * FIB to find the fields being altered. Each altered case starts from a fresh copy of the original
 * streams, so one case's edits never reach the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office/binary_readers.hpp"
#include "office/doc/doc_reader.hpp"
#include "office/html_writer.hpp"
#include "test_support.hpp"

namespace lyrnox::office {
namespace {

using testing::load;
using testing::put16;
using testing::put32;
using testing::stream;
using testing::streams_of;
using testing::write_cfb;

std::string html_of(const std::vector<std::uint8_t>& bytes) {
    return testing::html_of(read_doc(bytes));
}

std::string error_of(const std::vector<std::uint8_t>& bytes) {
    return testing::error_of(read_doc(bytes));
}

TEST(Doc, ConvertsHeadingsRunsLinksTablesAndLists) {
    const std::string expected =
        "<h1>Quarterly Report</h1>\n"
        "<p>Plain text with <strong>bold</strong>, <em>italic</em>, <del>struck</del> and "
        "<em><strong>bold italic</strong></em> runs.</p>\n"
        "<p>Markup characters: a &lt; b &gt; c &amp; &quot;quoted&quot; and 'single'.</p>\n"
        "<p>Accents and symbols: caf\xC3\xA9, na\xC3\xAFve, 5 \xE2\x82\xAC and "
        "\xE2\x80\x9C"
        "curly quotes\xE2\x80\x9D; \xE4\xB8\xAD\xE6\x96\x87 text.</p>\n"
        "<p>See <a href=\"https://example.com/report?id=7&amp;view=full\">the online report</a> "
        "for details.</p>\n"
        "<h2>Figures</h2>\n"
        "<table>\n"
        "<tr><td colspan=\"2\"><p>Region and quarter</p></td><td><p>Total</p></td></tr>\n"
        "<tr><td rowspan=\"2\"><p>North</p></td><td><p>Q1</p></td><td><p>10</p></td></tr>\n"
        "<tr><td><p>Q2</p></td><td><p>12</p></td></tr>\n"
        "<tr><td><p>South</p></td><td><p>Q1</p></td><td><p>7</p></td></tr>\n"
        "</table>\n"
        "<h3>Notes</h3>\n"
        "<ul>\n"
        "<li><p>First bullet </p></li>\n"
        "<li><p>Second bullet </p>\n<ul>\n<li><p>Nested bullet</p></li>\n</ul></li>\n"
        "<li><p>Third bullet </p></li>\n"
        "</ul>\n"
        "<ol>\n<li><p>Step one </p></li>\n<li><p>Step two </p></li>\n</ol>\n"
        "<table>\n"
        "<tr><td><p>Outer cell</p><p>[nested table detected \xE2\x80\x94 not yet supported, "
        "flattened into the outer table]</p><p>Inner A</p><p>Inner B</p><p></p></td>"
        "<td><p>Outer right</p></td></tr>\n"
        "</table>\n"
        "<p>Closing paragraph.</p>";
    // The expected text fixes the whole conversion at once: paragraph and heading order, nested
    // inline marks, escaping of the markup characters, and UTF-8 output. It also covers merged
    // cells as colspan and rowspan, nested lists, and the notice added when a table sits inside
    // another.
    EXPECT_EQ(html_of(load("document.doc")), expected);
}

// The FIB's (fc, lcb) pair at `index` of the document's WordDocument stream.
std::size_t fib_pair_at(const std::vector<std::uint8_t>& word, std::size_t index) {
    // Offset 32 holds a count of 16-bit words, so the count of 32-bit words sits right after them.
    // Past those and a 2-byte pair count come the 8-byte pairs. Example: a count of 14 gives lw =
    // 62; with 22 stored there, the pairs start at 62 + 2 + 88 + 2 = 154, and pair 33 sits at 154
    // + 264 = 418.
    const std::size_t lw = 34 + 2 * le16(word, 32);
    return lw + 2 + 4 * le16(word, lw) + 2 + 8 * index;
}

TEST(Doc, TextBoxesFollowTheirAnchorAndListsGoOnAcrossEmptyParagraphs) {
    // textbox.doc (from sources/textbox.fodt): a text box anchored at the second paragraph; a
    // numbered list whose items are parted by empty paragraphs, one level-2 run starting
    // after a gap and a top-level item after it; a list of another style after a gap.
    const std::string lists =
        "<ol>\n<li><p>One</p></li>\n<li><p>Two</p>\n<ol>\n<li><p>Two a</p></li>\n"
        "<li><p>Two b</p></li>\n</ol></li>\n<li><p>Three</p></li>\n<li><p>Four</p></li>\n</ol>\n"
        "<p></p>\n<ol>\n<li><p>Other list</p></li>\n</ol>\n<p>Closing.</p>";
    const std::string box = "<p>Inside the box</p>\n<p>Second box line</p>\n";
    // The text-box story is spliced in right after the paragraph that anchors it, before the rest
    // of the body.
    EXPECT_EQ(html_of(load("textbox.doc")), "<p>Before the box.</p>\n<p>Anchor paragraph</p>\n" +
                                                box + "<p>After the box.</p>\n" + lists);

    const auto original = streams_of(load("textbox.doc"));
    const auto& word = stream(original, "WordDocument");
    // Pairs 56 and 40 give the positions of the text-box PLC and the shape PLC in the table
    // stream. Both are read from the unaltered streams and reused by every case below.
    const std::size_t txbx_fc = le32(word, fib_pair_at(word, 56));
    const std::size_t spa_fc = le32(word, fib_pair_at(word, 40));
    // The PLC holds count + 1 4-byte positions and count 22-byte entries, so its length is 4 + 26
    // * count; a length of 56 gives (56 - 4) / 26 = 2.
    const std::size_t txbx_count = (le32(word, fib_pair_at(word, 56) + 4) - 4) / 26;
    ASSERT_EQ(txbx_count, 2u);  // the box and the closing entry
    // The entries start right after the count + 1 positions, which is where the reuse flag below
    // is written.
    const std::size_t first_entry = txbx_fc + 4 * (txbx_count + 1);
    {
        // A shape id that no shape has: the box goes after the body.
        auto streams = original;
        put32(stream(streams, "1Table"), spa_fc + 8, 0x7777);
        // Blocks are joined by newlines with none at the end, so the box's trailing newline is
        // dropped when the box comes last.
        EXPECT_EQ(html_of(write_cfb(streams)),
                  "<p>Before the box.</p>\n<p>Anchor paragraph</p>\n<p>After the box.</p>\n" +
                      lists + "\n" + box.substr(0, box.size() - 1));
    }
    {
        // A reused (deleted) box shows nothing.
        auto streams = original;
        put16(stream(streams, "1Table"), first_entry + 8, 1);
        EXPECT_EQ(
            html_of(write_cfb(streams)),
            "<p>Before the box.</p>\n<p>Anchor paragraph</p>\n<p>After the box.</p>\n" + lists);
    }
    {
        // Story positions past the text-box text are cut to it.
        auto streams = original;
        // Both the start and the end position of the first story lie far past the text, so once
        // cut to it the story is empty.
        put32(stream(streams, "1Table"), txbx_fc + 4, 0xFFFFFFF0);
        put32(stream(streams, "1Table"), txbx_fc, 0xFFFFFF00);
        EXPECT_EQ(
            html_of(write_cfb(streams)),
            "<p>Before the box.</p>\n<p>Anchor paragraph</p>\n<p>After the box.</p>\n" + lists);
    }
}

TEST(Doc, LongDocumentKeepsEveryParagraph) {
    auto doc = read_doc(load("long.doc"));
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_EQ(doc->sections.size(), 1u);
    std::size_t paragraphs = 0;
    std::size_t headings = 0;
    // Only paragraphs with content are counted, so empty paragraphs do not change the total of
    // 1600.
    for (const auto& b : doc->sections[0].blocks) {
        if (b.kind == Block::Kind::Heading) {
            ++headings;
        } else if (b.kind == Block::Kind::Paragraph && !b.inlines.empty()) {
            ++paragraphs;
        }
    }
    EXPECT_EQ(paragraphs, 1600u);
    EXPECT_EQ(headings, 16u);
    const std::string html = to_html(*doc);
    // The last paragraph still has its bold run, so formatting reaches the end of a long text.
    EXPECT_NE(
        html.find("<p>Paragraph 1600: the quick brown fox jumps over the <strong>lazy</strong>"),
        std::string::npos);
}

// The offset of the CLX's piece table (the Pcdt's PlcPcd) in the table stream.
std::size_t piece_table_at(const std::vector<std::uint8_t>& word,
                           const std::vector<std::uint8_t>& table) {
    // Pair 33 holds the CLX position. Entries starting with 0x01 are skipped by their 16-bit size
    // plus 3 bytes of type and size. The first other entry is taken as the Pcdt, whose 1-byte type
    // and 4-byte length the final + 5 passes over.
    const std::size_t csw = le16(word, 32);
    const std::size_t lw = 34 + 2 * csw;
    const std::size_t pairs = lw + 2 + 4 * le16(word, lw) + 2;
    std::size_t at = le32(word, pairs + 8 * 33);
    while (table[at] == 0x01) {
        at += 3 + le16(table, at + 1);
    }
    return at + 5;
}

TEST(Doc, ReadsCompressedPiecesThroughWindows1252) {
    // The text of long.doc stored again as 8-bit characters at the end of the WordDocument
    // stream, its one piece pointing there (the formatting stays behind at the old positions).
    auto streams = streams_of(load("long.doc"));
    auto& word = stream(streams, "WordDocument");
    auto& table = stream(streams, "1Table");
    const std::size_t plc = piece_table_at(word, table);
    // The first position must be 0, so that the second position equals the character count.
    ASSERT_EQ((le32(table, plc)), 0u);
    const std::uint32_t chars = le32(table, plc + 4);
    // With one piece, the PLC holds two 4-byte positions and then one 8-byte descriptor whose file
    // position sits 2 bytes in; the top two bits are flags and are masked off.
    const std::uint32_t fc = le32(table, plc + 8 + 2) & 0x3FFFFFFF;
    std::vector<std::uint8_t> narrow;
    for (std::uint32_t i = 0; i < chars; ++i) {
        // Keeps only the low byte of each 16-bit character of the existing text.
        narrow.push_back(static_cast<std::uint8_t>(le16(word, fc + 2 * i)));
    }
    narrow[0] = 0x80;  // euro sign
    narrow[1] = 0x93;  // left double quotation mark
    const auto at = static_cast<std::uint32_t>(word.size());
    word.insert(word.end(), narrow.begin(), narrow.end());
    // An 8-bit piece carries the 0x40000000 flag and stores twice its byte position, so text
    // appended at `at` is recorded as at * 2.
    put32(table, plc + 8 + 2, (at * 2) | 0x40000000);
    const std::string html = html_of(write_cfb(streams));
    // The two replaced bytes must come out as the UTF-8 euro sign and left quote, followed by the
    // original first line from its third character on.
    EXPECT_EQ(html.rfind("<p>\xE2\x82\xAC\xE2\x80\x9C"
                         "apter 1</p>\n<p>Paragraph 1: the quick",
                         0),
              0u)
        << html.substr(0, 200);
    // The bold seen in LongDocumentKeepsEveryParagraph is gone here, because the formatting still
    // covers the old byte positions.
    EXPECT_NE(html.find("<p>Paragraph 1600: the quick brown fox jumps over the lazy dog, again and "
                        "again.</p>"),
              std::string::npos);
}

TEST(Doc, FieldCodesNeverShowAndHyperlinksKeepTheirTarget) {
    struct Case {
        std::u16string code;
        std::string target;
    };
    // The HYPERLINK keyword is matched regardless of case and leading spaces. A \l switch adds a #
    // fragment after any target, and the \o tooltip is dropped. Any other field code, or an empty
    // one, gives no target.
    const Case cases[] = {
        {u" HYPERLINK \"https://example.com/a b\" ", "https://example.com/a b"},
        {u"HYPERLINK \\l \"section2\"", "#section2"},
        {u" hyperlink \"file.doc\" \\l \"top\" \\o \"tip\" ", "file.doc#top"},
        {u" PAGE \\* MERGEFORMAT ", ""},
        {u" SHAPE  \\* MERGEFORMAT ", ""},
        {u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc::hyperlink_target(c.code), c.target);
    }
    const std::string html = html_of(load("document.doc"));
    EXPECT_EQ(html.find("HYPERLINK"), std::string::npos);
    // None of these control characters from the Word text may reach the HTML.
    for (char control : {'\x01', '\x07', '\x08', '\x13', '\x14', '\x15'}) {
        EXPECT_EQ(html.find(control), std::string::npos) << int(control);
    }
}

TEST(Doc, RefusesFilesThatAreNoWordDocuments) {
    // An empty input fails on its length before the header is read. 600 bytes pass that check and
    // fail on the signature instead. A valid compound file without a WordDocument stream fails on
    // the stream lookup.
    EXPECT_EQ(
        error_of({}),
        "CFB error: invalid CFB header: the file is 0 bytes, shorter than the 512-byte header");
    std::vector<std::uint8_t> text(600, 'x');
    EXPECT_EQ(error_of(text), "CFB error: invalid CFB header: bad signature");
    EXPECT_EQ(error_of(write_cfb({{"Workbook", std::vector<std::uint8_t>(100, 0)}})),
              "missing stream: WordDocument");
}

TEST(Doc, ChecksTheFib) {
    const auto original = streams_of(load("document.doc"));
    struct Case {
        const char* name;
        std::size_t at;
        std::uint16_t value;
        std::string error;
    };
    // The flag cases set or clear one bit of the original word at offset 10, so every other flag
    // keeps its value and only the tested check fires.
    const std::uint16_t flags = le16(stream(original, "WordDocument"), 10);
    // Offset 32 set to 0x4000 makes the counted words run past the stream's end. Clearing 0x0200
    // sends the reader to 0Table, which the sample lacks because it carries 1Table.
    const Case cases[] = {
        {"identifier", 0, 0x1234, "invalid FIB: identifier 0x1234 is not 0xA5EC"},
        {"Word 95", 2, 0x0068,
         "invalid FIB: version 0x0068 is older than Word 97 (0x00C1) and cannot be read"},
        {"encrypted", 10, static_cast<std::uint16_t>(flags | 0x0100),
         "invalid FIB: the document is encrypted, which is not supported"},
        {"obfuscated", 10, static_cast<std::uint16_t>(flags | 0x8000),
         "invalid FIB: the document is obfuscated, which is not supported"},
        {"table stream", 10, static_cast<std::uint16_t>(flags & ~0x0200), "missing stream: 0Table"},
        {"FIB cut short", 32, 0x4000, "invalid FIB: the FIB is cut short"},
    };
    for (const auto& c : cases) {
        auto streams = original;
        put16(stream(streams, "WordDocument"), c.at, c.value);
        EXPECT_EQ(error_of(write_cfb(streams)), c.error) << c.name;
    }
    auto streams = original;
    // 20 bytes is less than a FIB, so the size check fails before any field is read.
    stream(streams, "WordDocument").resize(20);
    EXPECT_EQ(error_of(write_cfb(streams)),
              "invalid FIB: the WordDocument stream is 20 bytes, too short for a FIB");
}

TEST(Doc, ChecksThePieceTable) {
    const auto original = streams_of(load("document.doc"));
    // fcClx / lcbClx are the 34th pair of the FIB's file positions.
    auto copy = original;
    // word refers to a copy that is never altered, so the CLX position read from it stays valid
    // for every case below.
    const auto& word = stream(copy, "WordDocument");
    const std::size_t csw = le16(word, 32);
    const std::size_t lw = 34 + 2 * csw;
    const std::size_t pairs = lw + 2 + 4 * le16(word, lw) + 2;
    const std::size_t clx = pairs + 8 * 33;
    {
        auto streams = original;
        // A CLX position just below 2^31 points outside the table stream.
        put32(stream(streams, "WordDocument"), clx, 0x7FFFFFF0);
        EXPECT_EQ(error_of(write_cfb(streams)).rfind("invalid piece table: the CLX (", 0), 0u);
    }
    {
        auto streams = original;
        auto& table = stream(streams, "1Table");
        const std::size_t at = le32(word, clx);
        table[at] = 0x07;  // neither a Prc nor the Pcdt
        EXPECT_EQ(error_of(write_cfb(streams)),
                  "invalid piece table: no piece descriptor table in the CLX");
    }
    {
        // The first piece's file position moved beyond the stream.
        auto streams = original;
        auto& table = stream(streams, "1Table");
        std::size_t at = le32(word, clx);
        while (table[at] == 0x01) {
            at += 3 + le16(table, at + 1);
        }
        // The Pcdt length counts n + 1 4-byte positions and n 8-byte descriptors, so n = (length -
        // 4) / 12. The first descriptor's file position sits after the positions, 2 bytes in.
        const std::size_t n = (le32(table, at + 1) - 4) / 12;
        put32(table, at + 5 + 4 * (n + 1) + 2, 0x3FFFFF00);
        EXPECT_EQ(error_of(write_cfb(streams)).rfind("invalid piece table: piece 0 (", 0), 0u);
    }
}

TEST(Doc, CorruptedStreamsNeverCrash) {
    // Byte changes all over the FIB, the start of the text and the table stream: each answers
    // a document or an error text (the sanitizer build checks every read).
    const auto original = streams_of(load("document.doc"));
    for (const char* name : {"WordDocument", "1Table"}) {
        const std::size_t size = stream(original, name).size();
        // Each position takes three values on a fresh copy. Every third byte is hit in the first
        // 1024 and every 61st after that, so the FIB and early text are altered densely while the
        // run stays short.
        for (std::size_t at = 0; at < size; at += (at < 1024 ? 3 : 61)) {
            for (std::uint8_t v : {std::uint8_t{0}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
                auto streams = original;
                stream(streams, name)[at] = v;
                testing::expect_converts_or_fails(read_doc(write_cfb(streams)));
            }
        }
    }
}

}  // namespace
}  // namespace lyrnox::office
