/*
 * Checks read_ppt on a PowerPoint stream assembled record by record and on a sample file. rec
 * writes one record header and body, box nests records into a container, and the small builders
 * wrap the atoms and containers a slide needs. make_deck joins them into a document stream and a
 * Current User stream that leads through a user edit to a persist directory. The tests read that
 * deck in normal, scanned and dual-storage form, patch the sample to turn text into a title, check
 * the error texts and alter each byte of the deck in turn.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "office/binary_readers.hpp"
#include "office/html_writer.hpp"
#include "test_support.hpp"

namespace lyrnox::office {
namespace {

using testing::ByteWriter;
using testing::load;
using testing::put32;
using testing::stream;
using testing::streams_of;
using testing::write_cfb;

std::vector<std::uint8_t> rec(std::uint16_t type, std::uint16_t instance,
                              const std::vector<std::uint8_t>& body, bool container = false) {
    ByteWriter w;
    // The first 16-bit word keeps the instance in its upper 12 bits and 0xF in its low 4 bits for
    // a container; instance 2 in a container gives 0x002F. The length counts the body only, not
    // the 8-byte header.
    w.u16(static_cast<std::uint32_t>((instance << 4) | (container ? 0xF : 0)))
        .u16(type)
        .u32(static_cast<std::uint32_t>(body.size()))
        .bytes(body);
    return w.out;
}
std::vector<std::uint8_t> box(std::uint16_t type, std::vector<std::vector<std::uint8_t>> children,
                              std::uint16_t instance = 0) {
    ByteWriter w;
    for (const auto& c : children) {
        w.bytes(c);
    }
    // The container's length is the summed size of its children, headers included.
    return rec(type, instance, w.out, true);
}
std::vector<std::uint8_t> header_atom(std::uint32_t type) {
    return rec(0x0F9F, 0, ByteWriter{}.u32(type).out);
}
std::vector<std::uint8_t> chars(const std::u16string& s) {
    return rec(0x0FA0, 0, ByteWriter{}.utf16(s).out);
}
std::vector<std::uint8_t> bytes_atom(const std::string& s) {
    return rec(0x0FA8, 0, ByteWriter{}.latin1(s).out);
}
std::vector<std::uint8_t> slide_persist(std::uint32_t id) {
    return rec(0x03F3, 0, ByteWriter{}.u32(id).u32(0).u32(0).u32(256 + id).u32(0).out);
}
std::vector<std::uint8_t> shape(std::vector<std::vector<std::uint8_t>> parts) {
    return box(0xF004, parts);
}
std::vector<std::uint8_t> textbox(std::vector<std::vector<std::uint8_t>> atoms) {
    return box(0xF00D, atoms);
}
std::vector<std::uint8_t> slide(std::vector<std::vector<std::uint8_t>> shapes) {
    // Each slide nests its shapes four containers deep, and the innermost container holds the
    // shape list.
    return box(0x03EE, {box(0x040C, {box(0xF002, {box(0xF003, shapes)})})});
}

// A presentation as PowerPoint writes one: placeholder texts in the slide list, referenced
// from the slide's shapes; notes and master texts that must not show; slides stored out of
// their order.
struct Deck {
    std::vector<std::uint8_t> document;
    std::vector<std::uint8_t> current_user;
};

Deck make_deck(std::uint32_t token = 0xE391C05F, bool loop_edits = false) {
    ByteWriter s;
    // The instance-0 slide list carries placeholder texts after slide_persist 2 and 3. The
    // instance-2 list holds notes text that must not reach the output.
    s.bytes(box(0x03E8,
                {box(0x0FF0,
                     {slide_persist(2), header_atom(0), chars(u"Deck title"), header_atom(1),
                      bytes_atom("Body one\rBody\x0btwo\r"), slide_persist(3)},
                     0),
                 box(0x0FF0, {slide_persist(4), header_atom(2), chars(u"Notes never shown")}, 2)}));
    s.bytes(box(0x03F8, {textbox({header_atom(0), chars(u"Master text")})}));
    const auto second_at = static_cast<std::uint32_t>(s.out.size());
    // The second slide is stored before the first, yet the output still lists the first slide
    // first.
    s.bytes(slide({shape({textbox({header_atom(4), chars(u"Second slide \u4e2d")})})}));
    const auto first_at = static_cast<std::uint32_t>(s.out.size());
    s.bytes(
        slide({shape({box(0xF011, {rec(0x0BC3, 0, ByteWriter{}.u32(0).u8(0x0D).u8(0).u16(0).out)}),
                      textbox({rec(0x0F9E, 0, ByteWriter{}.u32(0).out)})}),
               shape({textbox({rec(0x0F9E, 0, ByteWriter{}.u32(1).out)})}),
               shape({textbox({header_atom(4), chars(u"Free box & <more>")})})}));
    const auto directory_at = static_cast<std::uint32_t>(s.out.size());
    // The entry's first word packs a count of 3 from bit 20 up and a starting id of 1 below. Three
    // offsets follow: persist 1 at 0, persist 2 at the first slide and persist 3 at the second.
    s.bytes(
        rec(0x1772, 0, ByteWriter{}.u32((3U << 20) | 1).u32(0).u32(first_at).u32(second_at).out));
    const auto edit_at = static_cast<std::uint32_t>(s.out.size());
    // With loop_edits, one offset field of the user edit holds the edit's own offset, so following
    // the chain would never end.
    s.bytes(rec(0x0FF5, 0,
                ByteWriter{}
                    .u32(256)
                    .u16(0)
                    .u8(0)
                    .u8(3)
                    .u32(loop_edits ? edit_at : 0)
                    .u32(directory_at)
                    .u32(1)
                    .u32(4)
                    .u16(1)
                    .u16(0)
                    .out));
    ByteWriter user;
    // The Current User record carries the token passed in and the user edit's offset.
    // AnswersTheFormatErrors shows that a token of 0xF3D1C4DF is answered as encrypted.
    user.bytes(rec(0x0FF6, 0,
                   ByteWriter{}
                       .u32(0x14)
                       .u32(token)
                       .u32(edit_at)
                       .u16(0)
                       .u16(0x03F4)
                       .u8(3)
                       .u8(0)
                       .u16(0)
                       .u32(8)
                       .out));
    return {s.out, user.out};
}

std::vector<std::uint8_t> file_of(const Deck& d, bool with_user = true) {
    std::vector<testing::CfbStream> streams{{"PowerPoint Document", d.document}};
    if (with_user) {
        streams.push_back({"Current User", d.current_user});
    }
    return write_cfb(streams);
}

std::string html(const std::vector<std::uint8_t>& file) {
    return testing::html_of(read_ppt(file));
}

std::string error_of(const std::vector<std::uint8_t>& file) {
    return testing::error_of(read_ppt(file));
}

// Slides are parted by <hr />, the type-0 placeholder text becomes an h3, and &, < and > are
// escaped.
const std::string deck_html =
    "<h2>Slide 1</h2>\n<h3>Deck title</h3>\n<p>Body one</p>\n<p>Body<br />two</p>\n"
    "<p>Free box &amp; &lt;more&gt;</p>\n<hr />\n"
    "<h2>Slide 2</h2>\n<p>Second slide \xE4\xB8\xAD</p>";

TEST(Ppt, ReadsSlidesInOrderThroughThePersistDirectory) {
    const std::string out = html(file_of(make_deck()));
    EXPECT_EQ(out, deck_html);
    EXPECT_EQ(out.find("Notes"), std::string::npos);
    EXPECT_EQ(out.find("Master"), std::string::npos);
}

TEST(Ppt, FallsBackToScanningTheRecords) {
    // Without "Current User", or with an edit chain that loops, the stream is scanned.
    EXPECT_EQ(html(file_of(make_deck(), false)), deck_html);
    EXPECT_EQ(html(file_of(make_deck(0xE391C05F, true))), deck_html);
}

TEST(Ppt, DualStorageDeckIsReadFromItsPowerPoint97Copy) {
    // Saved for PowerPoint 95 and 97 at once: the root's stream is the 95 form, which this
    // reader does not know; the 97 copy lives in the PP97_DUALSTORAGE storage.
    const Deck deck = make_deck();
    // 300 bytes of 0x5A, which the reader cannot parse as records, as the last case shows.
    const std::vector<std::uint8_t> older(300, 0x5A);
    EXPECT_EQ(html(write_cfb({{"PowerPoint Document", older},
                              {"Current User", deck.current_user},
                              {"PP97_DUALSTORAGE/PowerPoint Document", deck.document},
                              {"PP97_DUALSTORAGE/Current User", deck.current_user}})),
              deck_html);
    // Without a "Current User" of its own, the root's is tried and the stream scanned.
    EXPECT_EQ(html(write_cfb({{"PowerPoint Document", older},
                              {"Current User", deck.current_user},
                              {"PP97_DUALSTORAGE/PowerPoint Document", deck.document}})),
              deck_html);
    // The 95 stream alone stays unreadable.
    EXPECT_TRUE(error_of(write_cfb({{"PowerPoint Document", older}})).starts_with("invalid record"))
        << error_of(write_cfb({{"PowerPoint Document", older}}));
}

TEST(Ppt, ConvertsLibreOfficeSlidesWithoutNotesOrMasterTexts) {
    const std::string expected =
        "<h2>Slide 1</h2>\n<p>Welcome &amp; &quot;Hello&quot;</p>\n<p>First point</p>\n"
        "<p>Second point with caf\xC3\xA9</p>\n<hr />\n"
        "<h2>Slide 2</h2>\n<p>Second slide</p>\n<p>Free text box line one</p>\n"
        "<p>Line two &lt;tag&gt;</p>\n<hr />\n"
        "<h2>Slide 3</h2>\n<p>Third slide \xE4\xB8\xAD\xE6\x96\x87</p>";
    const auto bytes = load("presentation.ppt");
    EXPECT_EQ(html(bytes), expected);

    // The same text marked as a title (TextHeaderAtom type 0) becomes a heading.
    auto streams = streams_of(bytes);
    auto& doc = stream(streams, "PowerPoint Document");
    const std::u16string welcome = u"Welcome";
    // Builds the UTF-16LE bytes of the word; low byte then zero is enough because every character
    // is ASCII.
    std::vector<std::uint8_t> needle;
    for (char16_t c : welcome) {
        needle.push_back(static_cast<std::uint8_t>(c));
        needle.push_back(0);
    }
    auto it = std::search(doc.begin(), doc.end(), needle.begin(), needle.end());
    ASSERT_NE(it, doc.end());
    const auto at = static_cast<std::size_t>(it - doc.begin());
    // The chars record's 8-byte header comes just before the text. Before that lies the header
    // atom's 12 bytes, 8 of header and 4 of body, and its type field sits 2 bytes into its header.
    ASSERT_EQ(le16(doc, at - 8 - 12 + 2), 0x0F9F);  // the TextHeaderAtom before the chars
    // Overwrites the header atom's 4-byte body, the text type, with 0.
    put32(doc, at - 8 - 4, 0);
    EXPECT_EQ(html(write_cfb(streams))
                  .rfind("<h2>Slide 1</h2>\n<h3>Welcome &amp; &quot;Hello&quot;</h3>\n", 0),
              0u);
}

TEST(Ppt, AnswersTheFormatErrors) {
    EXPECT_EQ(error_of(write_cfb({{"Current User", std::vector<std::uint8_t>(20, 0)}})),
              "missing stream: PowerPoint Document");
    EXPECT_EQ(error_of(file_of(make_deck(0xF3D1C4DF))),
              "corrupted data: the presentation is encrypted, which is not supported");
    auto deck = make_deck();
    put32(deck.document, 4, 0x7FFFFFF0);  // the Document container's length
    EXPECT_EQ(
        error_of(file_of(deck)),
        "invalid record: record 0x03E8 at offset 0 claims 2147483632 bytes, beyond its container");
    EXPECT_EQ(
        error_of(std::vector<std::uint8_t>(100, 0)),
        "CFB error: invalid CFB header: the file is 100 bytes, shorter than the 512-byte header");
}

TEST(Ppt, CorruptedStreamsNeverCrash) {
    const Deck deck = make_deck();
    for (std::size_t at = 0; at < deck.document.size(); ++at) {
        // 0x0F in a header's first byte sets the container nibble, so records can flip between
        // atom and container. Each case starts from a fresh copy of the deck.
        for (std::uint8_t v : {std::uint8_t{0}, std::uint8_t{0x0F}, std::uint8_t{0xFF}}) {
            Deck d = deck;
            d.document[at] = v;
            testing::expect_converts_or_fails(read_ppt(file_of(d)));
        }
    }
}

}  // namespace
}  // namespace lyrnox::office
