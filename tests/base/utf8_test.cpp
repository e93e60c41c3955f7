/*
 * Checks UTF-8 validation, lossy repair and encoding of single code points. first_invalid_utf8
 * returns the byte offset where the first ill-formed sequence starts, or npos. is_well_formed_utf8
 * must agree with it on every case. lossy_utf8 and append_utf8 put the same replacement bytes
 * wherever the input cannot be carried.
 */
#include <gtest/gtest.h>

#include "base/utf8.hpp"

namespace lyrnox::base {
namespace {

// The offsets point at the lead byte of the bad sequence, so "ab" followed by a cut-short sequence
// gives 2, not the offset of its last byte.
TEST(Utf8, WellFormedAndFirstInvalid) {
    struct Case {
        std::string bytes;
        std::size_t first_invalid;
    } cases[] = {
        {"", std::string_view::npos},
        {"plain ascii text, longer than eight bytes", std::string_view::npos},
        {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", std::string_view::npos},
        {"abc\xC0\xAF", 3},           // overlong
        {"abcdefgh\xED\xA0\x80", 8},  // surrogate
        {"\xF4\x90\x80\x80", 0},      // past U+10FFFF
        {"ab\xE4\xB8", 2},            // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_invalid) << c.bytes;
        EXPECT_EQ(is_well_formed_utf8(c.bytes), c.first_invalid == std::string_view::npos);
    }
}

// A cut-short sequence becomes one replacement as a whole, while the two bytes of the last case
// become two replacements.
TEST(Utf8, LossyReplacesEachMaximalIllFormedPart) {
    EXPECT_EQ(lossy_utf8("ok"), "ok");
    EXPECT_EQ(lossy_utf8("a\xE4\xB8z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(lossy_utf8("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Surrogates and values past the top of the range are not encoded; each one becomes the three
// replacement bytes.
TEST(Utf8, AppendEncodesAndReplacesWhatUtf8CannotCarry) {
    struct Case {
        char32_t code_point;
        std::string bytes;
    } cases[] = {
        {U'A', "A"},
        {0xE9, "\xC3\xA9"},
        {0x4E2D, "\xE4\xB8\xAD"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_utf8(out, c.code_point);
        EXPECT_EQ(out, c.bytes) << static_cast<unsigned>(c.code_point);
    }
}

}  // namespace
}  // namespace lyrnox::base
