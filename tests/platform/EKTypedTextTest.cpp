/*
 * Checks the typing model behind date and time pickers. TEKPickerText holds a format, a shown
 * value and a current part, and turns typed keys, backspaces and spins into text. It reports
 * whether that text reads as a value, and gives a fault message when it does not. The free
 * functions ReadTypedDate, ReadTypedTime, ReadTypedNumber and TypedNumberFault read finished text
 * on their own. Most cases run as tables, with the row printed on failure.
 */
#include "EKTypedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A date picker's text showing 31.05.1980 with the part chosen, then the keys
// typed into it.
std::string TypedInto(int part, const std::string &keys, const char *format = "dd.MM.yyyy",
                      TEKDateTime shown = EncodeDate(1980, 5, 31))
{
    // The value is set before the part is chosen, so the keys work on a text that already shows
    // 31.05.1980, which the one-part rows rely on.
    TEKPickerText text(format);
    text.SetValue(shown);
    text.SetCurrentPart(part);
    for (char key : keys)
        text.Type(key);
    return text.Text();
}

TEST(EKTypedText, AWholeDateTypedFromAnyPartFillsTheWholeDate)
{
    struct Row
    {
        int Part;
        const char *Keys;
        const char *Text;
    } rows[] = {
        // After Tab (day), a click into the month, Shift+Tab (year).
        {0, "31.02.2021", "31.02.2021"},
        {1, "31.02.2021", "31.02.2021"},
        {2, "31.02.2021", "31.02.2021"},
        {0, "31122021", "31.12.2021"},
        {1, "31122021", "31.12.2021"},
        {2, "31122021", "31.12.2021"},
        {2, "1.2.2021", "1.2.2021"},
        {0, "1/2/2021", "1.2.2021"},
        // One part retyped keeps the others.
        {0, "7", "7.05.1980"},
        {1, "12", "31.12.1980"},
        {2, "2021", "31.05.2021"},
        {1, ".", "31.05.1980"},
    };
    // The first eight rows reach the same full date from the day, month and year parts alike. A
    // typed slash comes out as the format's dot, and single-digit day and month stay unpadded, as
    // in 1.2.2021. The last four rows replace one part only: 12 from the month gives 31.12.1980,
    // and a lone dot changes nothing.
    for (const Row &row : rows)
        EXPECT_EQ(TypedInto(row.Part, row.Keys), row.Text) << row.Part << " " << row.Keys;
}

TEST(EKTypedText, NoPartOverflowsAndLettersAreNotTyped)
{
    TEKPickerText text;
    text.SetValue(EncodeDate(1980, 5, 31));
    text.SetCurrentPart(2);
    // Eight digits typed from the year part still fill the day, month and year, each to its full
    // width.
    for (char key : std::string("31122021"))
        ASSERT_TRUE(text.Type(key)) << key;
    // A ninth digit fits nowhere: refused, nothing changes.
    EXPECT_FALSE(text.Type('5'));
    // After the last year digit, one dot is still taken and a second is refused; a letter is
    // refused too.
    EXPECT_TRUE(text.Type('.')) << "confirms the full year";
    EXPECT_FALSE(text.Type('.'));
    EXPECT_FALSE(text.Type('x'));
    EXPECT_EQ(text.Text(), "31.12.2021");
    // The day and month hold at most 2 digits, and the year (part 2) at most 4.
    for (int part = 0; part < text.PartCount(); ++part)
        EXPECT_LE(text.Part(part).size(), part == 2 ? 4u : 2u);
}

TEST(EKTypedText, AnImpossibleDateStaysAsTyped)
{
    TEKPickerText text;
    text.SetValue(EncodeDate(1980, 5, 31));
    text.SetCurrentPart(0);
    for (char key : std::string("31.02.2021"))
        text.Type(key);
    EXPECT_EQ(text.Text(), "31.02.2021");
    // February has no 31st, yet the text is kept as typed. Value() is empty, and Fault() quotes
    // the text and shows the format in lower case.
    EXPECT_FALSE(text.Value());
    EXPECT_EQ(text.Fault(), "\"31.02.2021\" is not a valid date (dd.mm.yyyy)");
    for (char key : std::string("29.02.2020")) {
        // The part is set to the day only before the first 2, while the text is still the old one.
        // Once typing has changed the text, later 2s go in place. 2020 is a leap year, so 29.02
        // reads.
        if (key == '2' && text.Text() == "31.02.2021")
            text.SetCurrentPart(0);
        text.Type(key);
    }
    ASSERT_TRUE(text.Value());
    EXPECT_EQ(*text.Value(), EncodeDate(2020, 2, 29));
    EXPECT_EQ(text.Fault(), "");
}

TEST(EKTypedText, ThePartBeingTypedSettlesAtTheDigitsItsFormatAsksFor)
{
    struct Row
    {
        const char *Format;
        int Part;
        const char *Keys;
        bool Settled;
        int Current;
    } rows[] = {
        {"HH:mm", 0, "1", false, 0},        {"HH:mm", 0, "15", true, 1},
        {"H:mm", 0, "1", true, 0},          {"H:mm", 0, "1:", true, 1},
        {"dd.MM.yyyy", 2, "202", false, 2}, {"dd.MM.yyyy", 2, "2021", true, 2},
    };
    // HH needs two digits: "1" leaves the part open, and "15" settles it and moves on to the
    // minutes. H settles at one digit but stays current until a colon. The year settles at four
    // digits and stays on part 2, the last part.
    for (const Row &row : rows) {
        TEKPickerText text(row.Format);
        text.SetValue(0);
        text.SetCurrentPart(row.Part);
        for (const char *key = row.Keys; *key; ++key)
            text.Type(*key);
        EXPECT_EQ(text.Settled(), row.Settled) << row.Format << " " << row.Keys;
        EXPECT_EQ(text.CurrentPart(), row.Current) << row.Format << " " << row.Keys;
    }
}

TEST(EKTypedText, TimesAreTypedAndReadAsTyped)
{
    EXPECT_EQ(TypedInto(0, "1542", "HH:mm", 0), "15:42");
    EXPECT_EQ(TypedInto(0, "25:70", "HH:mm", 0), "25:70");
    TEKPickerText text("HH:mm");
    text.SetValue(EncodeTime(8, 5, 0));
    EXPECT_EQ(text.Text(), "08:05");
    EXPECT_EQ(*text.Value(), EncodeTime(8, 5, 0));
    text.SetCurrentPart(0);
    text.Type('2');
    text.Type('5');
    EXPECT_EQ(text.Text(), "25:05");
    // Hour 25 cannot be read, so Value() is empty and the fault names the hh:mm form; a new format
    // still leaves the text alone.
    EXPECT_FALSE(text.Value());
    EXPECT_EQ(text.Fault(), "\"25:05\" is not a valid time (hh:mm)");
    text.SetFormat("H:mm");
    EXPECT_EQ(text.Text(), "25:05") << "a new format keeps a text it cannot read";
}

TEST(EKTypedText, BackspaceTakesTheLastDigitAndTypingGoesOnAfterIt)
{
    TEKPickerText text;
    text.SetValue(EncodeDate(2021, 12, 31));
    text.SetCurrentPart(2);
    // Backspace drops the last year digit, and the next key goes after the remaining 202.
    EXPECT_TRUE(text.Backspace());
    EXPECT_EQ(text.Text(), "31.12.202");
    text.Type('2');
    EXPECT_EQ(text.Text(), "31.12.2022");
    text.SetCurrentPart(0);
    // "01" is typed into the day; two backspaces then leave the day empty, and the result is a
    // fault.
    text.Type('0');
    text.Type('1');
    text.Backspace();
    EXPECT_EQ(text.Text(), "0.12.2022");
    text.Backspace();
    EXPECT_EQ(text.Text(), ".12.2022");
    EXPECT_EQ(text.Fault(), "\".12.2022\" is not a valid date (dd.mm.yyyy)");
}

TEST(EKTypedText, SpinningStepsOnePartAndWraps)
{
    struct Row
    {
        const char *Format;
        TEKDateTime Shown;
        int Part;
        int Step;
        const char *Text;
    } rows[] = {
        {"dd.MM.yyyy", EncodeDate(2021, 2, 28), 0, 1, "01.02.2021"},
        {"dd.MM.yyyy", EncodeDate(2020, 2, 28), 0, 1, "29.02.2020"},
        {"dd.MM.yyyy", EncodeDate(2021, 12, 5), 1, 1, "05.01.2021"},
        {"dd.MM.yyyy", EncodeDate(2021, 1, 5), 1, -1, "05.12.2021"},
        {"dd.MM.yyyy", EncodeDate(9999, 1, 5), 2, 1, "05.01.9999"},
        {"HH:mm", EncodeTime(23, 59, 0), 0, 1, "00:59"},
        {"H:mm", EncodeTime(0, 0, 0), 1, -1, "0:59"},
    };
    // Day 28 +1 wraps to 01 in February 2021 but reaches 29 in 2020. Month 12 +1 gives 01 with the
    // year unchanged, and year 9999 +1 stays 9999. Hour 23 +1 gives 00, and minute 0 -1 gives 59.
    for (const Row &row : rows) {
        TEKPickerText text(row.Format);
        text.SetValue(row.Shown);
        text.SetCurrentPart(row.Part);
        text.Spin(row.Step);
        EXPECT_EQ(text.Text(), row.Text) << row.Format << " " << row.Part << " " << row.Step;
    }
}

TEST(EKTypedText, PartsArePlacedInTheText)
{
    TEKPickerText text;
    text.SetValue(EncodeDate(2021, 12, 31));
    EXPECT_EQ(text.PartStart(1), 3);
    EXPECT_EQ(text.PartLength(2), 4);
    // In 31.12.2021, positions 0 to 2 belong to the day, including the dot after it. Positions 3
    // to 5 belong to the month, and 6 to 10 to the year, including the end of the text.
    const int parts[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2};
    for (int position = 0; position <= 10; ++position)
        EXPECT_EQ(text.PartAt(position), parts[position]) << position;
}

TEST(EKTypedText, TypedValuesAreReadOnlyWhenValid)
{
    struct Row
    {
        const char *Text;
        bool Date, Time;
    } rows[] = {
        {"31.12.2021", true, false}, {"31.02.2021", false, false}, {"32.13.2015", false, false},
        {"9:05", false, true},       {"23:59:59", false, true},    {"24:00", false, false},
        {"10:60", false, false},     {"9:5x", false, false},       {"", false, false},
        {"12", false, false},        {"1:2:3:4", false, false},
    };
    // A date must exist, so 31.02 and 32.13 fail. A time may carry seconds, but hour 24, minute
    // 60, a letter, a bare number or four fields fail. The last check shows that surrounding
    // spaces are ignored.
    for (const Row &row : rows) {
        EXPECT_EQ(ReadTypedDate(row.Text).has_value(), row.Date) << row.Text;
        EXPECT_EQ(ReadTypedTime(row.Text).has_value(), row.Time) << row.Text;
    }
    EXPECT_EQ(*ReadTypedTime(" 9:05 "), EncodeTime(9, 5, 0));
}

TEST(EKTypedText, NumbersAreReadWithTheirDecimals)
{
    struct Row
    {
        const char *Text;
        int Decimals;
        std::optional<double> Value;
        const char *Fault;
    } rows[] = {
        {"2.5", 2, 2.5, ""},
        {" -12.25 ", 2, -12.25, ""},
        {"5.", 2, 5.0, ""},
        {".5", 2, 0.5, ""},
        {"2.567", 2, std::nullopt, "\"2.567\" has more than 2 decimals"},
        {"2.567", -1, 2.567, ""},
        {"abc", 2, std::nullopt, "\"abc\" is not a number"},
        {"1e5", 2, std::nullopt, "\"1e5\" is not a number"},
        {"1,5", 2, std::nullopt, "\"1,5\" is not a number"},
        {"", 2, std::nullopt, "\"\" is not a number"},
        {"-", 2, std::nullopt, "\"-\" is not a number"},
        {"12a", 0, std::nullopt, "\"12a\" is not a number"},
    };
    // Decimals caps the digits after the point, and -1 sets no cap. A point with digits on only
    // one side is accepted. Exponents, commas, a lone minus and empty text are not numbers, and
    // the fault is empty exactly when a value is read.
    for (const Row &row : rows) {
        EXPECT_EQ(ReadTypedNumber(row.Text, row.Decimals), row.Value) << row.Text;
        EXPECT_EQ(TypedNumberFault(row.Text, row.Decimals), row.Fault) << row.Text;
    }
}

} // namespace
