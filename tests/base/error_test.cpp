/*
 * Checks the error type and the TRY macro that the rest of the code returns failures with. The
 * helpers below give TRY a Result whose error is an Error, and a std::expected whose error is a
 * plain string. Both must pass their first failure out of the calling function unchanged. The
 * tests also pin the exact message text built from plain text, from errno values and from added
 * context.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "base/error.hpp"

namespace lyrnox::base {
namespace {

// Returning c - '0' builds the success side of Result<int>, while a non-digit gives an Error that
// holds only its text.
Result<int> parse_digit(char c) {
    if (c < '0' || c > '9')
        return std::unexpected(Error("not a digit"));
    return c - '0';
}

Result<int> sum_of(const char* text) {
    int sum = 0;
    // TRY leaves sum_of at the first bad character, so "1x3" gives the error from 'x' and never
    // reaches '3'.
    for (; *text; ++text)
        sum += TRY(parse_digit(*text));
    return sum;
}

std::expected<void, std::string> step(bool ok) {
    if (!ok)
        return std::unexpected(std::string("step failed"));
    return {};
}

// TRY also accepts a std::expected<void, std::string>, so its string error has to turn into an
// Error for Result<int>; test 88 checks that the text survives.
Result<int> two_steps(bool first, bool second) {
    TRY(step(first));
    TRY(step(second));
    return 2;
}

// Context goes in front with ": " as separator, and errno texts end in the errno number in
// brackets, so ENOENT gives "... (os error 2)".
TEST(Error, MessagesOfTextsAndSystemErrors) {
    struct Case {
        Error error;
        std::string message;
    } cases[] = {
        {Error("plain text"), "plain text"},
        {Error::from_errno(ENOENT), "No such file or directory (os error 2)"},
        {Error::from_errno(EACCES, "open a.txt"), "open a.txt: Permission denied (os error 13)"},
        {Error("inner").with_context("outer"), "outer: inner"},
        {Error::from_errno(ENOENT).with_context("read"),
         "read: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(Error::from_errno(EISDIR).os_error(), EISDIR);
    EXPECT_FALSE(Error("x").is_os_error());
}

TEST(Error, TryPassesTheFirstFailureOnAndGivesValuesOtherwise) {
    EXPECT_EQ(sum_of("123").value(), 6);
    EXPECT_EQ(sum_of("1x3").error().message(), "not a digit");
    EXPECT_EQ(two_steps(true, true).value(), 2);
    EXPECT_EQ(two_steps(true, false).error().message(), "step failed");
}

TEST(Error, OsErrorTextHasTheNumber) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(std::make_error_code(std::errc::permission_denied)),
              "Permission denied (os error 13)");
}

}  // namespace
}  // namespace lyrnox::base
