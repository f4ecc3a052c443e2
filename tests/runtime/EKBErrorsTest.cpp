#include "EKBErrors.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(EKBErrors, FormatErrorCode)
{
    // The code field keeps the last five characters of the zero-padded decimal text: 123456 gives
    // "23456", -5 pads to "000-5", -12345 loses its sign, and INT32_MIN's "-2147483648" ends in
    // "83648". Only codes 1 to 7 have a text of their own.
    const std::vector<std::pair<std::int32_t, std::string>> rows = {
        {0, "WEK.00000: ??"},
        {1, "WEK.00001: no http object"},
        {2, "WEK.00002: http exception"},
        {3, "WEK.00003: cannot read XML from stream"},
        {4, "WEK.00004: invalid settings"},
        {5, "WEK.00005: common call error"},
        {6, "WEK.00006: request processing error"},
        {7, "WEK.00007: cannot load form definition from XML"},
        {8, "WEK.00008: ??"},
        {13, "WEK.00013: ??"},
        {99999, "WEK.99999: ??"},
        {123456, "WEK.23456: ??"},
        {-5, "WEK.000-5: ??"},
        {-1234, "WEK.-1234: ??"},
        {-12345, "WEK.12345: ??"},
        {INT32_MAX, "WEK.83647: ??"},
        {INT32_MIN, "WEK.83648: ??"},
    };
    for (const auto &[code, text] : rows)
        EXPECT_EQ(FormatErrorCode(code), text) << code;
}

TEST(EKBErrors, NewStackIsEmpty)
{
    TEKBErrorStack stack;
    EXPECT_EQ(stack.CurrentError(), 0);
    EXPECT_EQ(stack.ErrString(), "");
    EXPECT_EQ(stack.Count(), 0);
    // Ordinals start at 1, so on an empty stack even the first ordinal is out of range and throws.
    EXPECT_THROW(stack.ErrorByOrd(1), EListError);
}

TEST(EKBErrors, MostRecentPushComesFirst)
{
    struct Row
    {
        std::vector<std::int32_t> pushes;
        std::int32_t current;
        std::string text;
    };
    // A zero push leaves the stack as it was: {0} stays empty, and in {0, 4, 0, 0} only 4 is kept.
    // A repeated code is kept each time.
    const std::vector<Row> rows = {
        {{13, 7}, 7, FormatErrorCode(7) + "; " + FormatErrorCode(13)},
        {{0}, 0, ""},
        {{4, 0}, 4, FormatErrorCode(4)},
        {{0, 4, 0, 0}, 4, FormatErrorCode(4)},
        {{5, 5}, 5, FormatErrorCode(5) + "; " + FormatErrorCode(5)},
        {{1, 2, 3}, 3, FormatErrorCode(3) + "; " + FormatErrorCode(2) + "; " + FormatErrorCode(1)},
        {{-5}, -5, "WEK.000-5: ??"},
    };
    for (const auto &r : rows) {
        TEKBErrorStack stack;
        for (std::int32_t code : r.pushes)
            stack.Push(code);
        EXPECT_EQ(stack.CurrentError(), r.current);
        EXPECT_EQ(stack.ErrString(), r.text);
    }
}

TEST(EKBErrors, EntriesByOrdinalAndClear)
{
    TEKBErrorStack stack;
    stack.Push(13);
    stack.Push(7);
    ASSERT_EQ(stack.Count(), 2);
    // Ordinal 1 is the most recent push, 7, and ordinal 2 the one before it.
    EXPECT_EQ(stack.ErrorByOrd(1), 7);
    EXPECT_EQ(stack.ErrorByOrd(2), 13);
    stack.Clear();
    EXPECT_EQ(stack.CurrentError(), 0);
    stack.Push(9);
    EXPECT_EQ(stack.CurrentError(), 9);
}

TEST(EKBErrors, AReasonIsASecondLineBelowTheCodesOwn)
{
    EXPECT_EQ(FormatErrorReport(13, ""), "WEK.00013: ??");
    EXPECT_EQ(FormatErrorReport(13, "Country: \"x\" is not a code"),
              "WEK.00013: ??\nCountry: \"x\" is not a code");
    // A reason cannot add lines of its own.
    EXPECT_EQ(FormatErrorReport(9, "a\nb\rc"), "WEK.00009: ??\na b c");

    TEKBErrorStack stack;
    EXPECT_EQ(stack.CurrentReason(), "");
    stack.Push(13, "first");
    // A push without a reason gives a report of the code line alone, even though an older entry
    // has a reason.
    stack.Push(9);
    EXPECT_EQ(stack.CurrentReport(), "WEK.00009: ??");
    stack.Push(10, "form 40 holds no data");
    EXPECT_EQ(stack.CurrentReason(), "form 40 holds no data");
    EXPECT_EQ(stack.CurrentReport(), "WEK.00010: ??\nform 40 holds no data");
    EXPECT_EQ(stack.ErrString(), "WEK.00010: ??; WEK.00009: ??; WEK.00013: ??");
}

} // namespace
