#include <gtest/gtest.h>

#include "base/ascii.hpp"

namespace lyrnox::base {
namespace {

TEST(Ascii, LowerCasesOnlyAsciiLetters) {
    EXPECT_EQ(ascii_lower(std::string_view("AZaz09@[`{_")), "azaz09@[`{_");
    // Bytes of other scripts stay as they are, whatever the locale would fold.
    EXPECT_EQ(ascii_lower(std::string_view("\xC3\x89T\xC3\xA9")), "\xC3\x89t\xC3\xA9");
    EXPECT_TRUE(equals_ascii_ci("GeNeRaL", "general"));
    EXPECT_TRUE(equals_ascii_ci("", ""));
    EXPECT_FALSE(equals_ascii_ci("general", "genera"));
    EXPECT_FALSE(equals_ascii_ci("\xC3\x89", "\xC3\xA9"));
    EXPECT_FALSE(equals_ascii_ci("@", "`"));  // one apart like 'A' and 'a', but no letters
}

TEST(Ascii, HexDigits) {
    const std::pair<char, int> cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'g', -1},    {'G', -1},
        {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xC3', -1},
    };
    for (const auto& [c, value] : cases)
        EXPECT_EQ(hex_digit(c), value) << static_cast<int>(c);
}

}  // namespace
}  // namespace lyrnox::base
