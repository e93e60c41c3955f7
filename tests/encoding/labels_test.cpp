/*
 * Checks how for_label turns an encoding label into an Encoding: white space at both ends is
 * trimmed, ASCII case is ignored, every alias maps to one canonical name, and anything else gives
 * nullptr. The last test walks the generated label table and checks it against for_label, all()
 * and get().
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "encoding/encoding.hpp"
#include "encoding/generated/tables.hpp"

namespace lyrnox::encoding {
namespace {

TEST(Labels, LookupTrimsAsciiWhiteSpaceAndIgnoresAsciiCase) {
    struct Row {
        const char* label;
        const char* name;
    };
    const Row rows[] = {
        {"utf-8", "UTF-8"},
        {"UTF8", "UTF-8"},
        {" \t\n\f\rUnicode-1-1-UTF-8\r\n ", "UTF-8"},
        {"utf-16", "UTF-16LE"},
        {"unicodefffe", "UTF-16BE"},
        {"GB2312", "GBK"},
        {"x-gbk", "GBK"},
        {"gb18030", "gb18030"},
        {"big5-hkscs", "Big5"},
        {"latin1", "windows-1252"},
        {"iso-8859-1", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"hz-gb-2312", "replacement"},
        {"iso-2022-kr", "replacement"},
        {"replacement", "replacement"},
        {"sjis", "Shift_JIS"},
        {"cseucpkdfmtjapanese", "EUC-JP"},
        {"logical", "ISO-8859-8-I"},
        {"x-user-defined", "x-user-defined"},
        {"koi8_r", "KOI8-R"},
    };
    for (const Row& row : rows) {
        const Encoding* encoding = for_label(row.label);
        ASSERT_NE(encoding, nullptr) << row.label;
        EXPECT_EQ(encoding->name, row.name) << row.label;
    }
}

TEST(Labels, UnknownLabelsGiveNone) {
    // A non-ASCII prefix and a trailing vertical tab are not trimmed. "u\0tf-8" reaches for_label
    // as just "u" because a const char* ends at the NUL.
    for (const char* label : {"", "   ", "utf-7", "utf_8", "gbk2", "auto", "\xC2\xA0utf-8",
                              "utf-8\v", "cseucpkdfmtjapanesex", "u\0tf-8"}) {
        EXPECT_EQ(for_label(label), nullptr) << label;
    }
    // Only the ends are trimmed, so a space inside the label makes it unknown.
    EXPECT_EQ(for_label("UTF-8 x"), nullptr);
}

TEST(Labels, TheTableHasAllLabelsOfAllEncodings) {
    EXPECT_EQ(tables::labels.size(), 228U);
    std::set<EncodingId> ids;
    for (const auto& row : tables::labels) {
        const Encoding* encoding = for_label(row.label);
        ASSERT_NE(encoding, nullptr) << row.label;
        EXPECT_EQ(encoding->id, row.id);
        // Upper case finds it too.
        std::string upper(row.label);
        for (char& c : upper) {
            // Only ASCII letters are upper-cased, which keeps the check within the ASCII case
            // folding that for_label performs.
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        EXPECT_EQ(for_label(upper), encoding) << upper;
        ids.insert(row.id);
    }
    // The 228 labels collapse to 40 distinct ids, the same count all() holds, so every encoding
    // has at least one label.
    EXPECT_EQ(ids.size(), 40U);
    EXPECT_EQ(all().size(), 40U);
    for (const Encoding& encoding : all()) {
        // get must return the very object stored in all(), so the addresses are compared.
        EXPECT_EQ(&get(encoding.id), &encoding);
    }
}

}  // namespace
}  // namespace lyrnox::encoding
