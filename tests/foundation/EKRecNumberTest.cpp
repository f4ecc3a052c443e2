/*
 * Checks how a signed 64-bit record number is shown as number/year. The low ten decimal digits are
 * the number, and the rest, cut to four digits, is the year. Text is shown only when the whole of
 * it parses as an int64.
 */
#include "EKRecNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(RecNumberTest, ShowsTheNumberThenTheYear)
{
    const struct
    {
        std::int64_t value;
        const char *shown;
    } cases[] = {
        {0, "0/0"},
        {2012LL * 10000000000LL + 123, "123/2012"},
        {9999999999LL, "9999999999/0"},
        {10000000000LL, "0/1"},
        // Only four digits of the year are shown.
        {12345LL * 10000000000LL + 1, "1/2345"},
        {-5, "-5/0"},
        {std::numeric_limits<std::int64_t>::max(), "6854775807/7203"},
        {std::numeric_limits<std::int64_t>::min(), "-6854775808/-7203"},
    };
    // The signs follow C++ truncating division. For the minimum, the remainder is -6854775808 and
    // the quotient -922337203 keeps -7203 as its year.
    for (const auto &c : cases)
        EXPECT_EQ(FormatRecNumber(c.value), c.shown) << c.value;
}

TEST(RecNumberTest, TextThatIsNoInt64HasNoShownForm)
{
    EXPECT_EQ(FormatRecNumberText("20120000000123"), "123/2012");
    EXPECT_EQ(FormatRecNumberText("-7"), "-7/0");
    for (const char *bad : {"", "x", " 1", "1 ", "1.5", "99999999999999999999"})
        EXPECT_FALSE(FormatRecNumberText(bad)) << '"' << bad << '"';
}
