#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include <random>

#include "base/whole_file.hpp"
#include "documents/text_decoding.hpp"
#include "test_support.hpp"

namespace lyrnox::documents {
namespace {

using testing::bytes_of;

TEST(NormalizeEncodingLabel, AliasesAndUnchangedInputs) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {" GBK ", "gbk"},
        {"Latin_1", "iso-8859-1"},
        {"UTF-8", "UTF-8"},  // canonical forms have no row: back unchanged
        {"utf_8", "utf_8"},
        {"utf-8", "utf-8"},
        {"utf-16le", "utf-16le"},
        {"", ""},
        {"  ", "  "},
        {"utf8", "utf-8"},
        {"UTF-8-BOM", "utf-8"},
        {"Unicode", "utf-16le"},
        {"utf_16_be", "utf-16be"},
        {"ANSI", "gbk"},
        {"Windows-936", "gbk"},
        {"EUC_CN", "gb2312"},
        {"hz-gb-2312", "gb2312"},
        {"GB18030", "gb18030"},
        {"Big-5", "big5"},
        {"BIG5-H\u212ASCS", "big5"},   // Kelvin sign lower-cases to k
        {"\u00A0cp936\u3000", "gbk"},  // Unicode white space trimmed
        {"\u00A0x-unknown ", "\u00A0x-unknown "},
        {"CP819", "iso-8859-1"},
        {"iso8859_1", "iso-8859-1"},
        {"shift_jis", "shift_jis"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_encoding_label(c.input), c.expected) << c.input;
}

TEST(RequestedEncoding, DetectionRequestsAndLowerCasedLabels) {
    EXPECT_EQ(requested_encoding(std::nullopt), std::nullopt);
    for (const char* detect : {"", "   ", "auto", " AUTO ", "Auto"})
        EXPECT_EQ(requested_encoding(std::string(detect)), std::nullopt) << detect;
    EXPECT_EQ(requested_encoding(std::string(" UTF-8 ")), "utf-8");
    EXPECT_EQ(requested_encoding(std::string("Latin_1")), "iso-8859-1");
    EXPECT_EQ(requested_encoding(std::string("Shift_JIS")), "shift_jis");
    EXPECT_EQ(requested_encoding(std::string(" \u00C4\u00D6 ")), "\u00E4\u00F6");
}

TEST(EncodingLabels, CjkFlagAndLibraryEncodings) {
    using encoding::EncodingId;
    const struct {
        const char* label;
        bool cjk;
        std::optional<EncodingId> id;
    } cases[] = {
        {"gbk", true, EncodingId::Gbk},           {"GB2312", true, EncodingId::Gbk},
        {"ansi", true, EncodingId::Gbk},          {"gb18030", true, EncodingId::Gb18030},
        {"big5", true, EncodingId::Big5},         {"utf-8", false, EncodingId::Utf8},
        {"utf8", false, EncodingId::Utf8},        {"unicode", false, EncodingId::Utf16Le},
        {"utf-16be", false, EncodingId::Utf16Be}, {"iso-8859-1", false, std::nullopt},
        {"UTF-8", false, std::nullopt},           {"shift_jis", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_cjk_encoding(c.label), c.cjk) << c.label;
        const auto* found = encoding_for_label(c.label);
        ASSERT_EQ(found != nullptr, c.id.has_value()) << c.label;
        if (found) {
            EXPECT_EQ(found->id, *c.id) << c.label;
        }
    }
}

TEST(DetectEncoding, RulesInOrder) {
    const struct {
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"", "utf-8"},
        {"\xE9", "iso-8859-1"},
        {"caf\xE9 au lait", "iso-8859-1"},
        {"\xEF\xBB\xBF\xD6\xD0", "utf-8"},
        {std::string("\xFF\xFEh\0i\0", 6), "utf-16le"},
        {std::string("\xFE\xFF\0h\0i", 6), "utf-16be"},
        {std::string("h\0e\0l\0l\0o\0", 10), "utf-16le"},
        {std::string("\0h\0e\0l\0l\0o", 10), "utf-16be"},
        {std::string("h\0e", 3), "utf-8"},  // under 4 bytes: never UTF-16 without a mark
        {"plain ascii", "utf-8"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "utf-8"},
        {"# -*- encoding='gbk' -*-\nprint('\xE4\xB8\xAD')", "gbk"},
        {"<meta charset=\"Big5\">", "big5"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><meta charset=GB2312>", "gb2312"},
        {"encoding=utf-8\nx=1", "utf-8\nx=1"},
        {"charset=; encoding=latin1", "iso-8859-1"},  // empty value: next needle
        {"charset=; charset=gbk text", "utf-8"},      // later occurrences not examined
        {"charset=\"\" gbk", "gbk"},                  // quotes and blanks skipped
        {"Content-Type: text/html; charset=Shift_JIS", "shift_jis"},
        {"\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4", "gbk"},  // 中文测试 in GBK
        {"\xA4\xA4\xA4\xE5", "gbk"},  // 中文 in Big5: two pairs without a trail byte below 0x7F
        {"abcdefgh\xD6\xD0", "gbk"},  // one pair in 10 bytes: n / 8 = 1
        {"abcdefghijklmnop\xD6\xD0", "iso-8859-1"},  // one pair in 18 bytes: below n / 8 = 2
    };
    for (const auto& c : cases)
        EXPECT_EQ(detect_encoding(bytes_of(c.bytes)), c.expected) << c.bytes;
}

std::string fixture(const char* name) {
    std::string bytes =
        base::read_whole_file(std::string(LYRNOX_TEXT_DATA) + "/" + name).value_or(std::string());
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

// Real text from the message catalogues (tests/text/data): Traditional Chinese in Big5,
// Simplified Chinese in GBK, and the Traditional Chinese text in GBK, where most characters
// are GBK extension characters. Each comes out right whole, as its first kilobyte, and line by
// line for every line of at least 16 pairs (a message of a dozen characters or more); much
// shorter Big5 texts may hold too few trail bytes below 0x7F to tell them from GBK.
TEST(DetectEncoding, ChineseDoubleByteTextOfRealMessages) {
    const struct {
        const char* name;
        const char* expected;
    } fixtures[] = {
        {"zh_tw.big5", "big5"},
        {"zh_cn.gbk", "gbk"},
        {"zh_tw.gbk", "gbk"},
    };
    for (const auto& f : fixtures) {
        const std::string whole = fixture(f.name);
        std::vector<std::string> texts{whole, whole.substr(0, whole.find('\n', 1024) + 1)};
        std::size_t start = 0;
        for (std::size_t end; (end = whole.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = whole.substr(start, end - start);
            std::size_t high = 0;
            for (const char c : line)
                high += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;
            if (high >= 32)
                texts.push_back(line);
        }
        EXPECT_GT(texts.size(), 10u) << f.name;
        for (const std::string& text : texts) {
            EXPECT_EQ(detect_encoding(bytes_of(text)), f.expected) << f.name << ": " << text;
            const auto decoded = decode_text_bytes(bytes_of(text), std::nullopt);
            EXPECT_FALSE(decoded.had_errors) << f.name << ": " << text;
        }
    }
}

TEST(DetectEncoding, DeclarationOnlyInTheFirst4096Bytes) {
    std::string text(4090, 'a');
    text += " charset=gbk";
    EXPECT_EQ(detect_encoding(bytes_of(text)), "utf-8");
    text.erase(0, 20);
    EXPECT_EQ(detect_encoding(bytes_of(text)), "gbk");
}

TEST(DecodeTextBytes, PartEdgeCases) {
    {
        const auto d = decode_text_bytes(bytes_of(""), std::nullopt);
        EXPECT_EQ(d.text, "");
        EXPECT_EQ(d.encoding, "utf-8");
        EXPECT_EQ(d.detected_encoding, "utf-8");
        EXPECT_FALSE(d.had_errors);
    }
    {
        const auto d = decode_text_bytes(bytes_of("\xE9"), std::nullopt);
        EXPECT_EQ(d.text, "\u00E9");
        EXPECT_EQ(d.encoding, "iso-8859-1");
        EXPECT_FALSE(d.had_errors);
    }
    {  // a mark overrides the requested label for decoding
        const auto d = decode_text_bytes(bytes_of("\xEF\xBB\xBF"
                                                  "A"),
                                         std::string("gbk"));
        EXPECT_EQ(d.text, "A");
        EXPECT_EQ(d.encoding, "gbk");
        EXPECT_EQ(d.detected_encoding, "utf-8");
    }
    {
        const auto d = decode_text_bytes(bytes_of(std::string("\xFF\xFEh\0i\0", 6)), std::nullopt);
        EXPECT_EQ(d.text, "hi");
        EXPECT_EQ(d.detected_encoding, "utf-16le");
    }
    {  // declared GBK in a UTF-8 file: decoded as GBK
        const std::string source = "# encoding='gbk'\ns = '\xD6\xD0'\n";
        const auto d = decode_text_bytes(bytes_of(source), std::nullopt);
        EXPECT_EQ(d.encoding, "gbk");
        EXPECT_EQ(d.text, "# encoding='gbk'\ns = '\u4E2D'\n");
    }
    {  // a declared value that is no label falls back to UTF-8 with errors
        const auto d = decode_text_bytes(bytes_of("encoding=utf-8\nx=1"), std::nullopt);
        EXPECT_EQ(d.text, "encoding=utf-8\nx=1");
        EXPECT_EQ(d.encoding, "utf-8\nx=1");
        EXPECT_EQ(d.detected_encoding, "utf-8\nx=1");
        EXPECT_TRUE(d.had_errors);
    }
    {  // capitals reach the WHATWG lookup unchanged
        const auto d = decode_text_bytes(bytes_of("\xE4\xB8\xAD"), std::string("UTF-8"));
        EXPECT_EQ(d.text, "\u4E2D");
        EXPECT_EQ(d.encoding, "UTF-8");
        EXPECT_FALSE(d.had_errors);
    }
    {
        const auto d = decode_text_bytes(bytes_of("\x80\xFF"), std::string("latin1"));
        EXPECT_EQ(d.text, "\u0080\u00FF");
        EXPECT_EQ(d.encoding, "iso-8859-1");
        EXPECT_FALSE(d.had_errors);
    }
    {
        const auto d = decode_text_bytes(bytes_of("\x82\xA0"), std::string("shift_jis"));
        EXPECT_EQ(d.text, "\u3042");
        EXPECT_EQ(d.encoding, "shift_jis");
        EXPECT_FALSE(d.had_errors);
    }
    {  // no table knows the label: UTF-8 with replacement, errors even for ASCII
        const auto d = decode_text_bytes(bytes_of("plain\xFF"), std::string("klingon"));
        EXPECT_EQ(d.text, "plain\uFFFD");
        EXPECT_EQ(d.encoding, "klingon");
        EXPECT_TRUE(d.had_errors);
        EXPECT_TRUE(decode_text_bytes(bytes_of("plain"), std::string("klingon")).had_errors);
        // only exactly "auto" asks for detection here
        EXPECT_TRUE(decode_text_bytes(bytes_of("plain"), std::string("AUTO")).had_errors);
        EXPECT_TRUE(decode_text_bytes(bytes_of("plain"), std::string("")).had_errors);
        EXPECT_FALSE(decode_text_bytes(bytes_of("plain"), std::string("auto")).had_errors);
    }
    {  // the replacement encoding: one U+FFFD for any non-empty input
        const auto d = decode_text_bytes(bytes_of("abc"), std::string("iso-2022-kr"));
        EXPECT_EQ(d.text, "\uFFFD");
        EXPECT_TRUE(d.had_errors);
    }
    {  // malformed UTF-8 under a UTF-8 request
        const auto d = decode_text_bytes(bytes_of("a\xE4\xB8z"), std::string("utf-8"));
        EXPECT_EQ(d.text, "a\uFFFDz");
        EXPECT_TRUE(d.had_errors);
    }
    {  // the owning overload gives the same answer
        const auto d = decode_text_bytes(std::string("\xEF\xBB\xBFok"), std::nullopt);
        EXPECT_EQ(d.text, "ok");
        EXPECT_FALSE(d.had_errors);
    }
}

TEST(CountReplacementChars, CountsReplacedAndLiteralReplacementCharacters) {
    const auto& gb18030 = encoding::get(encoding::EncodingId::Gb18030);
    const auto& utf8 = encoding::get(encoding::EncodingId::Utf8);
    EXPECT_EQ(count_replacement_chars(bytes_of("\xD6\xD0"), gb18030), 0u);
    EXPECT_EQ(count_replacement_chars(bytes_of("\xD6\xD0\xFF"), gb18030), 1u);
    // U+FFFD encoded in the bytes: counted only when something was replaced too
    EXPECT_EQ(count_replacement_chars(bytes_of("\x84\x31\xA4\x37"), gb18030), 0u);
    EXPECT_EQ(count_replacement_chars(bytes_of("\x84\x31\xA4\x37\xFF"), gb18030), 2u);
    EXPECT_EQ(count_replacement_chars(bytes_of("\xEF\xBF\xBD\xFF"), utf8), 2u);
    // a mark switches the decoder: D6 D0 is two broken UTF-8 sequences
    EXPECT_EQ(count_replacement_chars(bytes_of("\xEF\xBB\xBF\xD6\xD0"), gb18030), 2u);
}

// Detection skips the replacement counts because the GBK and gb18030 decoders are one; this
// holds the library to that.
TEST(CountReplacementChars, GbkAndGb18030CountsAgree) {
    std::mt19937 random(42);
    const auto& gbk = encoding::get(encoding::EncodingId::Gbk);
    const auto& gb18030 = encoding::get(encoding::EncodingId::Gb18030);
    for (int round = 0; round < 500; ++round) {
        std::string bytes(random() % 64, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 3 == 0 ? 0x30 + random() % 10 : 0x80 + random() % 128);
        EXPECT_EQ(count_replacement_chars(bytes_of(bytes), gbk),
                  count_replacement_chars(bytes_of(bytes), gb18030));
    }
}

}  // namespace
}  // namespace lyrnox::documents
