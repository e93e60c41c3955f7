/*
 * Tests base64 encoding with padding on known vectors, and a strict decoder that accepts only
 * canonical, padded text in the standard alphabet with no white space. A round trip then covers
 * every byte value and the lengths 0 to 299.
 */
#include "terminal/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lyrnox::terminal {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, EncodesWithPadding) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [plain, encoded] : cases)
        EXPECT_EQ(base64_encode(bytes_of(plain)), encoded) << plain;
}

TEST(Base64, DecodesCanonicalText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9vYmFy", "foobar"}, {"//79", "\xff\xfe\xfd"},
    };
    for (const auto& [encoded, plain] : cases) {
        auto decoded = base64_decode_strict(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, bytes_of(plain)) << encoded;
    }
}

// "Zh==": h is 33 (100001), and the four bits that 'Z' and 'h' carry past the one decoded byte are
// 0001, not zero.
TEST(Base64, RefusesAnythingNotStrict) {
    const std::string_view cases[] = {
        "Zg",        // padding missing
        "Zg=",       // padding short
        "Zm8",       // padding missing
        "Zh==",      // leftover bits not zero
        "Zm9=",      // leftover bits not zero
        "Zg==Zg==",  // padding inside
        "Z===",      // too much padding
        "====",      // padding only
        "Zm9v\n",    // line break
        "Zm9v\r\nYmFy",
        " Zm9v",  // white space
        "Zm 9v",
        "Zm9v-_==",  // URL-safe alphabet
        "Zm9v!A==",
        "Zg=A",       // '=' before a data character
        "Zm9vYmFy=",  // length not a multiple of four
    };
    for (const auto& text : cases)
        EXPECT_FALSE(base64_decode_strict(text)) << text;
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
    std::vector<std::uint8_t> bytes;
    for (int length = 0; length < 300; ++length) {
        // The bytes are checked before the next one is pushed, so length 0 is included.
        auto decoded = base64_decode_strict(base64_encode(bytes));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, bytes);
        // 37 is odd, so the first 256 pushes give every byte value exactly once.
        bytes.push_back(static_cast<std::uint8_t>(length * 37 + 11));
    }
}

}  // namespace
}  // namespace lyrnox::terminal
