/*
 * Exercises the text readers on files written to a temporary directory. read_text_segment is asked
 * for a window at a byte offset with a part size, and the tests pin how it clamps that size, moves
 * start and end onto character boundaries, prefers a line feed for the end, and numbers parts and
 * finds the offset of the part before. adjust_segment_end is checked on its own for each label.
 * read_text_document and read_file read a whole file up to 64 MiB, pass the label on as received,
 * stay bounded on endless or blocking files, and send any .epub name to the book reader.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "documents/text_document.hpp"
#include "test_support.hpp"

namespace lyrnox::documents {
namespace {

using testing::bytes_of;
using testing::TempDir;

// resize_file pads with zero bytes, so a file of any size is made without writing content; the
// tests that use it look only at sizes and flags.
std::string sized_file(const TempDir& dir, std::string_view name, std::uint64_t size) {
    const std::string path = dir.write(name, "");
    std::filesystem::resize_file(path, size);
    return path;
}

TEST(ReadTextSegment, EmptyFile) {
    TempDir dir;
    const auto part = read_text_segment(dir.write("empty.txt", ""), 0, 393'216, std::nullopt);
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->content, "");
    EXPECT_EQ(part->offset, 0u);
    EXPECT_EQ(part->previous_offset, 0u);
    EXPECT_EQ(part->next_offset, 0u);
    EXPECT_EQ(part->total_bytes, 0u);
    // An empty file still reports one segment numbered 1, not zero segments.
    EXPECT_EQ(part->segment_index, 1u);
    EXPECT_EQ(part->total_segments, 1u);
    EXPECT_FALSE(part->is_large);
    EXPECT_TRUE(part->eof);
    EXPECT_EQ(part->detected_encoding, "utf-8");
    EXPECT_EQ(part->encoding, "utf-8");
    EXPECT_FALSE(part->had_errors);
}

TEST(ReadTextSegment, PartSizeClampedAndSegmentsCounted) {
    TempDir dir;
    const std::string path = dir.write("a.txt", std::string(200'000, 'a'));
    const struct {
        // Sizes below 65,536 (0 and 1,000 here) are raised to 65,536 and sizes above 2,097,152
        // lowered to it; the count rounds up, so 200,000 bytes in parts of 65,536 give 3.05, hence
        // 4, while one part of 2,097,152 covers everything.
        std::uint64_t requested, used, segments;
    } cases[] = {{0, 65'536, 4},
                 {1'000, 65'536, 4},
                 {10'000'000, 2'097'152, 1},
                 {100'000, 100'000, 2},
                 {200'000, 200'000, 1}};
    for (const auto& c : cases) {
        const auto part = read_text_segment(path, 0, c.requested, std::nullopt);
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->segment_bytes, c.used) << c.requested;
        EXPECT_EQ(part->total_segments, c.segments) << c.requested;
    }
}

TEST(ReadTextSegment, OffsetPastTheEnd) {
    TempDir dir;
    const std::string path = dir.write("a.txt", "hello");
    for (const auto& label : {std::optional<std::string>(), std::optional<std::string>("utf-8"),
                              std::optional<std::string>("gbk")}) {
        // An offset of 1,000 in a 5-byte file is clamped to the file size, giving an empty part at
        // the end whatever the label.
        const auto part = read_text_segment(path, 1'000, 0, label);
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->offset, 5u);
        EXPECT_EQ(part->content, "");
        EXPECT_EQ(part->next_offset, 5u);
        EXPECT_TRUE(part->eof);
    }
    // UTF-16 clears the lowest bit wherever the offset lies
    const auto part = read_text_segment(path, 1'000, 0, std::string("utf-16le"));
    ASSERT_TRUE(part) << part.error();
    // The clamped 5 is odd, so UTF-16 takes it down to 4.
    EXPECT_EQ(part->offset, 4u);
}

TEST(ReadTextSegment, LargeFlagAtOneMebibyte) {
    TempDir dir;
    // The limit is inclusive: exactly 1,048,576 bytes is not large, one byte more is.
    const auto at_limit = read_text_segment(sized_file(dir, "a", 1'048'576), 0, 0, std::nullopt);
    const auto above = read_text_segment(sized_file(dir, "b", 1'048'577), 0, 0, std::nullopt);
    ASSERT_TRUE(at_limit && above);
    EXPECT_FALSE(at_limit->is_large);
    EXPECT_TRUE(above->is_large);
}

TEST(ReadTextSegment, StartMovesToCharacterBoundaries) {
    TempDir dir;
    // "a" then 中 (E4 B8 AD) then a declaration
    const std::string path = dir.write("u.txt", "a\xE4\xB8\xAD charset=utf-8");
    // Offset 2 falls on B8, a continuation byte of 中; with a UTF-8 request the start skips B8 and
    // AD and lands on the space at 4.
    auto part = read_text_segment(path, 2, 0, std::string("utf-8"));
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->offset, 4u);
    EXPECT_EQ(part->content, " charset=utf-8");
    EXPECT_FALSE(part->had_errors);

    part = read_text_segment(path, 2, 0, std::nullopt);  // no request: exactly at the offset
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->offset, 2u);
    EXPECT_TRUE(part->had_errors);
    // B8 and AD, decoded without their lead byte, each become U+FFFD, which is why had_errors is
    // set.
    EXPECT_EQ(part->content, "\uFFFD\uFFFD charset=utf-8");

    // continuation bytes up to the end: start becomes the end
    const std::string tail = dir.write("t.txt", "a\xE4\xB8");
    part = read_text_segment(tail, 2, 0, std::string("utf-8"));
    ASSERT_TRUE(part) << part.error();
    // From offset 2 the 3-byte file holds only B8, so the start moves to 3, the file size, and the
    // part is at the end.
    EXPECT_EQ(part->offset, 3u);
    EXPECT_TRUE(part->eof);

    const std::string utf16 = dir.write("w.txt", std::string("a\0b\0c\0", 6));
    part = read_text_segment(utf16, 3, 0, std::string("utf-16le"));
    ASSERT_TRUE(part) << part.error();
    // Offset 3 is odd, so UTF-16 clears the low bit to 2, where b starts.
    EXPECT_EQ(part->offset, 2u);
    EXPECT_EQ(part->content, "bc");

    // GBK: 中文 (D6 D0 CE C4), offset 1 lands in the first character. The probe from 1
    // reads D0 CE C4, whose last byte is cut off; from 2 it reads CE C4, which decodes.
    const std::string gbk = dir.write("g.txt", "\xD6\xD0\xCE\xC4");
    part = read_text_segment(gbk, 1, 0, std::string("gbk"));
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->offset, 2u);
    EXPECT_EQ(part->content, "\u6587");
}

// A requested offset that already starts a character stays where it is, also when the 8-byte
// probe there ends inside a character; one inside a character at the end of the file still
// moves on.
TEST(ReadTextSegment, CjkStartThatStartsACharacterIsKept) {
    TempDir dir;
    const struct {
        const char* label;
        std::string bytes;
        std::uint64_t offset;
        std::uint64_t start;
        const char* content;
    } cases[] = {
        // "x" then 中 a 文测试 in GBK: from 1 the probe D6 D0 61 CE C4 B2 E2 CA ends in a lead
        // byte; from 2 it would read D0 61 as one character.
        {"gbk",
         "x\xD6\xD0"
         "a\xCE\xC4\xB2\xE2\xCA\xD4",
         1, 1,
         "\u4E2D"
         "a\u6587\u6D4B\u8BD5"},
        // the same in Big5: 中 a 文測試 (A4 A4 61 A4 E5 B4 FA B8 D5)
        {"big5",
         "x\xA4\xA4"
         "a\xA4\xE5\xB4\xFA\xB8\xD5",
         1, 1,
         "\u4E2D"
         "a\u6587\u6E2C\u8A66"},
        // gb18030: a four-byte sequence (U+00C0 is 81 30 86 38) across the probe's end
        {"gb18030",
         "x\xD6\xD0"
         "abcd\x81\x30\x86\x38",
         1, 1, "\u4E2Dabcd\u00C0"},
        // inside the last character of the file: on to the next start
        {"gbk", "\xD6\xD0\xCE\xC4", 1, 2, "\u6587"},
    };
    for (const auto& c : cases) {
        // Every case writes the same name, so each one replaces the file of the case before.
        const std::string path = dir.write("cjk.txt", c.bytes);
        const auto part = read_text_segment(path, c.offset, 0, std::string(c.label));
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->offset, c.start) << c.label << " " << c.bytes;
        EXPECT_EQ(part->content, c.content) << c.label << " " << c.bytes;
        EXPECT_FALSE(part->had_errors) << c.label << " " << c.bytes;
    }
}

// Fills size bytes with x and puts a line feed at each given index; every index must be below
// size.
std::string lines_with_feeds_at(std::size_t size, std::initializer_list<std::size_t> feeds) {
    std::string text(size, 'x');
    for (const std::size_t at : feeds)
        text[at] = '\n';
    return text;
}

TEST(ReadTextSegment, EndPrefersALineFeed) {
    TempDir dir;
    const struct {
        std::initializer_list<std::size_t> feeds;
        std::uint64_t expected_end;
    } cases[] = {
        {{40'000}, 40'001},
        {{10'000, 40'000}, 40'001},  // only the last line feed below the part counts
        {{20'000, 70'000}, 70'001},  // too early: the first one after the part
        {{20'000}, 65'536},          // none in the look-ahead: the part size
        {{20'000, 81'920}, 65'536},  // just beyond the 81,920 bytes read
        {{20'000, 81'919}, 81'920},
        {{32'768}, 32'769},  // exactly half the part size is enough
    };
    // With a part of 65,536 the look-ahead reaches 81,920 bytes, 16,384 more. The end goes just
    // past the last feed before 65,536 when that feed is at 32,768 or later, otherwise just past
    // the first feed up to 81,919, otherwise to 65,536; a feed at 20,000 is too early, so the one
    // at 70,000 gives 70,001.
    for (const auto& c : cases) {
        const std::string path = dir.write("lines.txt", lines_with_feeds_at(200'000, c.feeds));
        const auto part = read_text_segment(path, 0, 65'536, std::nullopt);
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->next_offset, c.expected_end) << *c.feeds.begin();
        // All bytes are ASCII, so the decoded content is exactly as long as the bytes up to the
        // end.
        EXPECT_EQ(part->content.size(), c.expected_end);
        // At 200,000 bytes the file runs well beyond every end tried here, so no part reaches end
        // of file.
        EXPECT_FALSE(part->eof);
    }
}

TEST(ReadTextSegment, PartsReachedByNextAreNumberedInTurn) {
    TempDir dir;
    // Lines of 100 bytes: every part ends at a line feed a little before the part size.
    std::string text;
    // Each line is its number padded with dots to 99 bytes plus a line feed, so the text is 13,000
    // lines, exactly 1,300,000 bytes, and a line starts at every hundredth offset.
    for (int i = 0; text.size() < 1'300'000; ++i) {
        std::string line = std::to_string(i);
        line.resize(99, '.');
        text += line + '\n';
    }
    const std::string path = dir.write("lines.log", text);
    std::uint64_t offset = 0;
    std::uint64_t expected = 1;
    for (;;) {
        // Parts of 393,216 end at the last feed below their limit: 393,200, then 786,400, then
        // 1,179,600, after which the remaining 120,400 bytes fit into a fourth part that reaches
        // the end.
        const auto part = read_text_segment(path, offset, 393'216, std::nullopt);
        ASSERT_TRUE(part) << part.error();
        // The second part starts at 393,200, just below 393,216, yet is still index 2, so the
        // numbering makes room for parts that end a little before the part size.
        EXPECT_EQ(part->segment_index, expected) << offset;
        // 1,300,000 / 393,216 is about 3.3, rounded up to 4.
        EXPECT_EQ(part->total_segments, 4u);
        if (part->eof)
            break;
        EXPECT_LT(part->next_offset, offset + 393'216);  // the part ended at a line feed
        offset = part->next_offset;
        ++expected;
    }
    EXPECT_EQ(expected, 4u);
}

TEST(ReadTextSegment, PreviousOffsetAndIndex) {
    TempDir dir;
    const std::string path = dir.write("a.txt", std::string(1'200'000, 'a'));
    const struct {
        std::uint64_t start, previous, index;
    } cases[] = {
        {0, 0, 1}, {393'216, 0, 2}, {409'600, 0, 2}, {409'601, 16'385, 2}, {800'000, 406'784, 3}};
    for (const auto& c : cases) {
        const auto part = read_text_segment(path, c.start, 393'216, std::nullopt);
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->offset, c.start);
        EXPECT_EQ(part->previous_offset, c.previous) << c.start;
        EXPECT_EQ(part->segment_index, c.index) << c.start;
        EXPECT_EQ(part->total_segments, 4u);
        EXPECT_TRUE(part->is_large);
    }
    const auto middle = read_text_segment(path, 409'601, 393'216, std::nullopt);
    // With no line feeds the end is the start plus the part size: 409,601 + 393,216.
    EXPECT_EQ(middle->next_offset, 802'817u);
    EXPECT_FALSE(middle->eof);
    const auto tail = read_text_segment(path, middle->next_offset, 393'216, std::nullopt);
    // From 802,817 a full part would end at 1,196,033 and leave 3,967 bytes; the expectation has
    // those bytes taken into this last part, which ends at the file size.
    EXPECT_EQ(tail->next_offset, 1'200'000u);
    EXPECT_TRUE(tail->eof);
}

TEST(ReadTextSegment, Utf16FileOfOddLength) {
    TempDir dir;
    // Five bytes: h and i as UTF-16LE pairs and one ! with no partner.
    const std::string path = dir.write("odd.txt", std::string("h\0i\0!", 5));
    auto part = read_text_segment(path, 0, 0, std::string("utf-16le"));
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->content, "hi");
    // The unpaired last byte is never decoded, so the part ends at 4 and eof stays false.
    EXPECT_EQ(part->next_offset, 4u);
    EXPECT_FALSE(part->eof);
    part = read_text_segment(path, 4, 0, std::string("utf-16le"));
    ASSERT_TRUE(part) << part.error();
    // From 4 only that byte remains: the content is empty and the part is still not at the end.
    EXPECT_EQ(part->content, "");
    EXPECT_FALSE(part->eof);
}

TEST(ReadTextSegment, CjkEndStaysOnCharacterBoundary) {
    TempDir dir;
    // "a" then GBK characters: the part size 65,536 falls between a character's two bytes
    std::string text = "a";
    // After the leading a, every GBK pair starts at an odd offset, so 65,536 falls on a trail
    // byte.
    while (text.size() < 100'000)
        text += "\xD6\xD0";
    const std::string path = dir.write("gbk.txt", text);
    const auto part = read_text_segment(path, 0, 65'536, std::string("gbk"));
    ASSERT_TRUE(part) << part.error();
    // The end moves back one byte to 65,535, where a pair starts, so no character is split.
    EXPECT_EQ(part->next_offset, 65'535u);
    EXPECT_FALSE(part->had_errors);
    // without a request detection places the end the same way
    const auto detected = read_text_segment(path, 0, 65'536, std::nullopt);
    ASSERT_TRUE(detected) << detected.error();
    EXPECT_EQ(detected->next_offset, 65'535u);
    EXPECT_EQ(detected->detected_encoding, "gbk");
}

TEST(ReadTextSegment, EncodingArgumentIsTrimmedAndLowerCased) {
    TempDir dir;
    const std::string path = dir.write("a.txt", "plain");
    // read_text_segment trims and lower-cases its label, so all three ask for detection, unlike
    // read_text_document further down.
    for (const char* detect : {"AUTO", "", " auto "}) {
        const auto part = read_text_segment(path, 0, 0, std::string(detect));
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->encoding, "utf-8") << detect;
        EXPECT_FALSE(part->had_errors) << detect;
    }
    const auto part = read_text_segment(path, 0, 0, std::string(" UTF8 "));
    // Trimmed and lower-cased, UTF8 then maps by alias to utf-8.
    EXPECT_EQ(part->encoding, "utf-8");
}

TEST(AdjustSegmentEnd, ByLabel) {
    const std::string utf8 =
        "ab\xE4\xB8\xAD"
        "cd";
    // Byte 3 is inside 中, which starts at 2, so the end moves back to 2; 5 is just after the
    // character and stays.
    EXPECT_EQ(adjust_segment_end(bytes_of(utf8), 3, true, "utf-8"), 2u);
    EXPECT_EQ(adjust_segment_end(bytes_of(utf8), 5, true, "utf-8"), 5u);
    EXPECT_EQ(adjust_segment_end(bytes_of(utf8), 7, true, "utf-8"), 7u);
    // A position past the data is clamped to its size, 7.
    EXPECT_EQ(adjust_segment_end(bytes_of(utf8), 100, true, "utf-8"), 7u);
    EXPECT_EQ(adjust_segment_end(bytes_of(utf8), 3, false, "iso-8859-1"), 3u);
    // UTF-16 ends go to an even position: 5 becomes 4.
    EXPECT_EQ(adjust_segment_end(bytes_of(utf8), 5, false, "utf-16be"), 4u);
    const std::string gbk = "a\xD6\xD0\xCE\xC4";
    // In a D6 D0 CE C4, offsets 2 and 4 hold trail bytes and move back to 1 and 3; the label
    // matches whatever its case.
    EXPECT_EQ(adjust_segment_end(bytes_of(gbk), 2, false, "gbk"), 1u);
    EXPECT_EQ(adjust_segment_end(bytes_of(gbk), 4, false, "GB2312"), 3u);
    // nothing decodes within four bytes back: the position stays
    const std::string broken = "\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
    EXPECT_EQ(adjust_segment_end(bytes_of(broken), 6, false, "big5"), 6u);
    // On empty data every position clamps to 0.
    EXPECT_EQ(adjust_segment_end(bytes_of(""), 6, true, "utf-8"), 0u);
}

TEST(ReadTextSegment, Failures) {
    TempDir dir;
    const std::string missing = dir.path("missing.txt");
    // A missing file fails at the open, and the message carries the system text and error number.
    auto part = read_text_segment(missing, 0, 0, std::nullopt);
    ASSERT_FALSE(part);
    EXPECT_EQ(part.error(),
              "Failed to open " + missing + ": No such file or directory (os error 2)");
    part = read_text_segment(dir.path(""), 0, 0, std::nullopt);
    ASSERT_FALSE(part);
    // dir.path("") names the directory itself, which gives a failure whose message begins with
    // Failed to read; rfind from 0 returns 0 only for that prefix.
    EXPECT_EQ(part.error().rfind("Failed to read ", 0), 0u) << part.error();
}

TEST(ReadTextDocument, WholeDocumentFields) {
    TempDir dir;
    const std::string path = dir.write("doc.txt", "line one\nline \xE4\xB8\xAD\n");
    const auto doc = read_text_document(path, std::nullopt);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->content, "line one\nline \u4E2D\n");
    EXPECT_EQ(doc->offset, 0u);
    EXPECT_EQ(doc->previous_offset, 0u);
    // The file is 18 bytes, 9 per line with 中 taking three, and the whole document is one segment
    // of that size.
    EXPECT_EQ(doc->next_offset, 18u);
    EXPECT_EQ(doc->total_bytes, 18u);
    EXPECT_EQ(doc->segment_bytes, 18u);
    EXPECT_EQ(doc->segment_index, 1u);
    EXPECT_EQ(doc->total_segments, 1u);
    EXPECT_FALSE(doc->is_large);
    EXPECT_TRUE(doc->eof);
    EXPECT_EQ(doc->encoding, "utf-8");
    // read_file gives the same text as the document's content.
    EXPECT_EQ(read_file(path, std::nullopt).value(), doc->content);
}

TEST(ReadTextDocument, EncodingArgumentPassedAsReceived) {
    TempDir dir;
    const std::string path = dir.write("doc.txt", "plain");
    for (const char* label : {"AUTO", "", " auto"}) {
        // Labels reach the decoder as received: AUTO, an empty label and one with a leading space
        // name no encoding, so the text comes back as UTF-8 with had_errors set and the label
        // echoed.
        const auto doc = read_text_document(path, std::string(label));
        ASSERT_TRUE(doc) << doc.error();
        EXPECT_EQ(doc->encoding, label);
        EXPECT_TRUE(doc->had_errors) << label;
        EXPECT_EQ(doc->content, "plain");
    }
    // Here only the exact auto asks for detection.
    const auto doc = read_text_document(path, std::string("auto"));
    EXPECT_FALSE(doc->had_errors);
}

TEST(ReadTextDocument, SixtyFourMebibyteLimit) {
    TempDir dir;
    // The limit of 67,108,864 bytes (64 MiB) is inclusive: a file of exactly that size is read
    // whole.
    const auto at_limit = read_text_document(sized_file(dir, "a", 67'108'864), std::nullopt);
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(at_limit->total_bytes, 67'108'864u);
    EXPECT_EQ(at_limit->content.size(), 67'108'864u);
    const auto above = read_text_document(sized_file(dir, "b", 67'108'865), std::nullopt);
    ASSERT_FALSE(above);
    EXPECT_EQ(above.error(),
              "Text file is too large for direct reading (67108865 bytes; limit is 67108864 "
              "bytes)");
}

TEST(ReadTextDocument, EndlessAndBlockingFilesAreBounded) {
    if (::access("/dev/zero", R_OK) == 0) {
        // /dev/zero never ends, yet the expected message names 67,108,865 bytes, one past the
        // limit, so the read stops instead of running on.
        const auto zero = read_text_document("/dev/zero", std::nullopt);
        ASSERT_FALSE(zero);
        EXPECT_EQ(zero.error(),
                  "Text file is too large for direct reading (67108865 bytes; limit is 67108864 "
                  "bytes)");
    }
    TempDir dir;
    const std::string fifo = dir.path("pipe.txt");
    // mkfifo makes a named pipe that no one writes to; the test requires an empty document rather
    // than a wait for a writer.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto doc = read_text_document(fifo, std::nullopt);  // no writer: must not block
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->content, "");
}

TEST(ReadTextDocument, Failures) {
    TempDir dir;
    const std::string missing = dir.path("missing.txt");
    auto doc = read_text_document(missing, std::nullopt);
    ASSERT_FALSE(doc);
    // A missing file fails already at the metadata step, with a different prefix from
    // read_text_segment's open failure.
    EXPECT_EQ(doc.error(),
              "Failed to read metadata " + missing + ": No such file or directory (os error 2)");
    const std::string folder = dir.path("");
    doc = read_text_document(folder, std::nullopt);
    ASSERT_FALSE(doc);
    // A directory gets past the metadata step and fails at the read with error 21.
    EXPECT_EQ(doc.error(), "Failed to read " + folder + ": Is a directory (os error 21)");
    // read_file fails wherever read_text_document does.
    EXPECT_FALSE(read_file(missing, std::nullopt));
}

TEST(ReadTextDocument, EpubExtensionInAnyCaseGoesToTheBookReader) {
    TempDir dir;
    // Names ending in .epub in any case are taken as books, so bytes that are no zip fail with the
    // archive error.
    for (const char* name : {"book.EPUB", "book.epub", "book.ePub"}) {
        const std::string path = dir.write(name, "not a zip");
        const auto doc = read_text_document(path, std::nullopt);
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error(), "Failed to read EPUB archive " + path +
                                   ": invalid Zip archive: Could not find EOCD");
    }
    // Only the last extension counts: .epub.txt is read as plain text.
    const auto plain = read_text_document(dir.write("book.epub.txt", "text"), std::nullopt);
    ASSERT_TRUE(plain);
}

}  // namespace
}  // namespace lyrnox::documents
