/*
 * Checks the foundation conversions against fixed tables and seeded random sweeps: data-type
 * names, CDATA protection, text helpers, day-count dates, number text, hex, field names, and the
 * fast readers against the general conversions they mirror. Dates are doubles counting days from
 * 30 Dec 1899 (day 0), with the time of day as the fraction. The tables pin exact values, and
 * round-trip loops check that encode and decode, and format and parse, agree. Every random
 * generator has a fixed seed, so a failing run prints the same input each time.
 */
#include "EKCodecs.h"
#include "EKTypes.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Each code from 1 to 11 must map to its lower-case name and back again, so the mapping is
// one-to-one in both directions.
TEST(EKTypes, NamesAndCodesRoundTrip)
{
    const std::vector<std::pair<int, std::string>> rows = {
        {1, "string"},  {2, "date"},     {3, "datetime"}, {4, "time"},
        {5, "integer"}, {6, "codelist"}, {7, "file"},     {8, "recnumber"},
        {9, "bool"},    {10, "numeric"}, {11, "setclist"}};
    for (const auto &[code, name] : rows) {
        EXPECT_EQ(DataTypeToName(code), name);
        EXPECT_EQ(NameToDataType(name), code);
    }
}

TEST(EKTypes, UnknownCodesAndNames)
{
    // Codes outside 1..11, zero and negatives included, give the placeholder name. Name lookup is
    // exact: other letter case, surrounding spaces and the placeholder itself all give
    // ekdtUnknown.
    for (int code : {0, 12, -1, 255, 1000})
        EXPECT_EQ(DataTypeToName(code), "??") << code;
    for (const char *name : {"String", "", "??", "DATE", " date", "date ", "int"})
        EXPECT_EQ(NameToDataType(name), ekdtUnknown) << name;
    // The type code must fit in one byte.
    static_assert(sizeof(TEKDataType) == 1);
}

// --- CDATA ----------------------------------------------------------------------

TEST(EKCodecs, ToCDATA)
{
    // A "]]>" inside the text is split so the closing marker never appears whole in one section:
    // the first section ends after "]]" and the next begins with ">". Text without the whole
    // marker, such as "a]]b>", stays in one section, and empty text gets no section at all.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", ""},
        {"a", "<![CDATA[a]]>"},
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
        {" x ", "<![CDATA[ x ]]>"},
        {"a]]b>", "<![CDATA[a]]b>]]>"},
    };
    for (const auto &[in, out] : rows)
        EXPECT_EQ(ToCDATA(in), out) << in;
}

TEST(EKCodecs, FromCDATA)
{
    // Whitespace around the input (spaces, tabs, CR, LF) is trimmed before sections are looked
    // for, and consecutive sections are joined. Input that is not made of whole sections comes
    // back trimmed but otherwise as given, even when it starts or ends like a marker.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", ""},
        {"<![CDATA[a]]]]><![CDATA[>b]]>", "a]]>b"},
        {"  <![CDATA[  inner  ]]>  ", "  inner  "},
        {"\r\n\t<![CDATA[x]]>\n", "x"},
        {"   plain text  ", "plain text"},
        {"<![CDATA[]]>", ""},
        // Overlapping markers are no section.
        {"<![CDATA[>", "<![CDATA[>"},
        {"<![CDATA[a", "<![CDATA[a"},
        {"a]]>", "a]]>"},
        {"    ", ""},
        // Bytes above 127 (UTF-8) are never trimmed.
        {"\xC5\xA1 ", "\xC5\xA1"},
    };
    for (const auto &[in, out] : rows)
        EXPECT_EQ(FromCDATA(in), out) << in;
}

// Every non-empty text survives protection, including texts built from the
// marker characters themselves.
TEST(EKCodecs, CDATARoundTripOverMarkerAlphabet)
{
    // The alphabet holds every character of both markers plus space and newline, so random texts
    // often form partial or whole markers.
    const std::string alphabet = "]]>[<!CDAT \n";
    std::mt19937 rng(1234);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Lengths start at 1 because the round trip is only claimed for non-empty text.
        const int len = 1 + static_cast<int>(rng() % 20);
        for (int i = 0; i < len; ++i)
            text.push_back(alphabet[rng() % alphabet.size()]);
        // Texts ending in spaces or newlines must survive, because inside a section the whitespace
        // is out of reach of the trimming. ASSERT stops at the first failure, so one broken text
        // is reported instead of thousands.
        ASSERT_EQ(FromCDATA(ToCDATA(text)), text) << "[" << text << "]";
    }
    for (const std::string text : {"]]><![CDATA[", "]]]>", "]]>]]>", "<![CDATA[x]]>", " "})
        EXPECT_EQ(FromCDATA(ToCDATA(text)), text) << text;
}

// --- Text helpers ---------------------------------------------------------------

TEST(EKCodecs, ReplaceAllText)
{
    struct Row
    {
        std::string text, oldText, newText;
        bool caseSensitive;
        std::string expected;
    };
    // Case-insensitive matching folds two-byte UTF-8 letters as well as ASCII ones, whereas
    // case-sensitive matching leaves a capital letter unmatched. Scanning goes left to right and
    // resumes after each inserted text, so "aaaa" matches at offsets 0 and 2 and ends as "aa".
    const std::vector<Row> rows = {
        {"aXbXc", "X", "--", true, "a--b--c"},
        {"aaaa", "aa", "a", true, "aa"},  // no rescan of replaced parts
        {"abc", "b", "bb", true, "abbc"}, // new text contains old
        {"AbcABCabc", "abc", "x", true, "AbcABCx"},
        {"AbcABC", "abc", "x", false, "xx"},
        {"abc", "", "x", true, "abc"}, // empty old text changes nothing
        {"", "a", "b", false, ""},
        {"\xC5\xA0koda \xC5\xA1koda", "\xC5\xA1koda", "X", false, "X X"}, // Š/š
        {"\xC4\x8C\xC4\x8D", "\xC4\x8D", "c", false, "cc"},               // Č/č
        {"\xC5\x81\xC5\x82", "\xC5\x82", "l", false, "ll"},               // Ł/ł (odd upper)
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9", "e", false, "ete"},             // É/é
        {"\xC5\xA0koda", "\xC5\xA1koda", "X", true, "\xC5\xA0koda"},
        {"x\xC5", "X\xC5", "y", false, "y"}, // a truncated sequence is compared as is
    };
    for (const auto &r : rows)
        EXPECT_EQ(ReplaceAllText(r.text, r.oldText, r.newText, r.caseSensitive), r.expected)
            << r.text << " / " << r.oldText;
}

TEST(EKCodecs, CutFirstPart)
{
    struct Row
    {
        std::string text;
        char sep;
        std::string part, rest;
    };
    // CutFirstPart returns the text before the first separator and leaves in the string what
    // follows, with the separator dropped. Without a separator, the whole text is returned and the
    // string is left empty.
    const std::vector<Row> rows = {
        {"a;b;c", ';', "a", "b;c"}, {";b", ';', "", "b"}, {"a;", ';', "a", ""},
        {"abc", ';', "abc", ""},    {"", ';', "", ""},    {"a|b", '|', "a", "b"},
    };
    for (const auto &r : rows) {
        std::string text = r.text;
        EXPECT_EQ(CutFirstPart(text, r.sep), r.part) << r.text;
        EXPECT_EQ(text, r.rest) << r.text;
    }
}

// --- Dates ----------------------------------------------------------------------

TEST(EKCodecs, EncodeDateKnownDayCounts)
{
    struct Row
    {
        int y, m, d;
        double days;
    };
    // Earlier dates count negative. 1900 is not a leap year here: 1 Jan 1900 is day 2, and adding
    // January's 31 days and February's 28 gives 61 for 1 Mar. The rows for 1 Jan of year 1 and 31
    // Dec 9999 are the ends of the valid range.
    const std::vector<Row> rows = {
        {1899, 12, 30, 0},       {1899, 12, 31, 1},   {1900, 1, 1, 2},       {1899, 12, 29, -1},
        {1970, 1, 1, 25569},     {2000, 3, 1, 36586}, {2012, 12, 31, 41274}, {1, 1, 1, -693593},
        {9999, 12, 31, 2958465}, {1900, 3, 1, 61},    {1800, 1, 1, -36522},
    };
    // Each row checks both directions, so the decoded year, month and day must match the row
    // exactly.
    for (const auto &r : rows) {
        EXPECT_EQ(EncodeDate(r.y, r.m, r.d), r.days) << r.y << "-" << r.m << "-" << r.d;
        int y = 0, m = 0, d = 0;
        DecodeDate(r.days, y, m, d);
        EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{r.y, r.m, r.d})) << r.days;
    }
}

TEST(EKCodecs, InvalidDatesAndTimesAreRefused)
{
    // Refused: month 13 or 0, day 0, day 31 in a 30-day month, 29 Feb in a non-leap year (century
    // year 1900 included), and years outside 1..9999.
    const std::vector<std::vector<int>> dates = {{2012, 13, 1}, {2012, 0, 1},  {2011, 2, 29},
                                                 {1900, 2, 29}, {2012, 4, 31}, {0, 1, 1},
                                                 {10000, 1, 1}, {2012, 1, 0}};
    for (const auto &d : dates) {
        TEKDateTime out = 0;
        // For the same inputs, the try form returns false and the plain form throws EConvertError.
        EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], out)) << d[0] << "-" << d[1] << "-" << d[2];
        EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), EConvertError);
    }
    TEKDateTime out = 0;
    // 2000 is divisible by 400, so its 29 Feb is valid, unlike 1900's.
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, out));
    // Valid ranges are hour 0..23, minute and second 0..59 and millisecond 0..999; a negative
    // field is refused too.
    const std::vector<std::vector<int>> times = {{24, 0, 0, 0}, {25, 0, 0, 0},   {0, 60, 0, 0},
                                                 {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto &t : times)
        EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError) << t[0] << ":" << t[1];
}

// Every date from year 1 to 9999 decodes to what encoded it (sampled densely
// around the epoch, sparsely elsewhere).
TEST(EKCodecs, DayCountRoundTrip)
{
    // The step is 1 between days -40000 and 80000 and 97 elsewhere, so the sparse samples keep
    // landing on different days of the month. ASSERT stops at the first mismatch.
    for (int day = -693593; day <= 2958465; day += (day > -40000 && day < 80000) ? 1 : 97) {
        int y = 0, m = 0, d = 0;
        DecodeDate(day, y, m, d);
        ASSERT_EQ(EncodeDate(y, m, d), day) << day;
    }
}

TEST(EKCodecs, NegativeDateTimesKeepTheirTimeOfDay)
{
    // Before the epoch the time of day is the absolute fraction.
    const TEKDateTime value = ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0));
    // Date -1 plus six hours is stored as -(1 + 0.25): before the epoch the fraction is added away
    // from zero. Formatting therefore takes the date from the whole part and the time from the
    // absolute fraction.
    EXPECT_DOUBLE_EQ(value, -1.25);
    EXPECT_EQ(FormatDateValue("yyyymmddhhnnss", value), "18991229060000");
    // A compact text long before the epoch, 15 Jun 1850 23:30, must format back to itself.
    EXPECT_EQ(FormatDateValue("yyyymmddhhnnss", CompactToDateTime("18500615233000")),
              "18500615233000");
    // DateOnly cuts toward zero, giving -1 (29 Dec) rather than -2. Truncating 06:45:10 to the
    // hour keeps the same sign rule and gives -1.25.
    EXPECT_DOUBLE_EQ(DateOnly(-1.25), -1.0);
    EXPECT_DOUBLE_EQ(TruncToHour(ComposeDateTime(-1, EncodeTime(6, 45, 10))), -1.25);
}

TEST(EKCodecs, FormatDateValue)
{
    const TEKDateTime dt = ComposeDateTime(EncodeDate(2012, 3, 4), EncodeTime(5, 6, 7, 89));
    // Tokens are yyyy, mm (month), dd, hh, nn (minute), ss and zzz (milliseconds), all
    // zero-padded. Any other character is copied, so the capital letters in "Date: " pass through
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"yyyymmdd", "20120304"},
        {"yyyymmddhhnnss", "20120304050607"},
        {"dd.mm.yyyy hh:nn:ss", "04.03.2012 05:06:07"},
        {"hh:nn:ss.zzz", "05:06:07.089"},
        {"Date: dd/mm", "Date: 04/03"},
        {"", ""},
    };
    for (const auto &[pattern, out] : rows)
        EXPECT_EQ(FormatDateValue(pattern, dt), out) << pattern;
    // Year 1 is padded to four digits.
    EXPECT_EQ(FormatDateValue("yyyymmdd", EncodeDate(1, 1, 1)), "00010101");
    // A pure time is written with the epoch date.
    EXPECT_EQ(FormatDateValue("yyyymmddhhnnss", EncodeTime(14, 30, 5)), "18991230143005");
}

TEST(EKCodecs, TimeThatRoundsToMidnightCarriesIntoNextDay)
{
    struct Row
    {
        TEKDateTime value;
        std::string text;
    };
    // A value 0.4 ms short of a whole day rounds to 24:00:00.000 at millisecond precision, and
    // that must carry into the next date.
    const double almost = 1.0 - 0.4 / 86400000.0; // 23:59:59.9996
    // 41274 is 31 Dec 2012, so adding almost rounds to midnight on 1 Jan 2013. For -1 - almost,
    // the date is 29 Dec with nearly a full day of time, so it rounds to 30 Dec. A bare almost
    // goes from 30 Dec to 31 Dec. The half-day row checks that nothing carries without need.
    const std::vector<Row> rows = {
        {41274 + almost, "20130101000000.000"},
        {-1 - almost, "18991230000000.000"}, // 29 Dec 23:59:59.9996
        {almost, "18991231000000.000"},
        {41274 + 0.5, "20121231120000.000"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(FormatDateValue("yyyymmddhhnnss.zzz", r.value), r.text) << r.value;
        const TEKDateTimeParts p = DecodeDateTime(r.value);
        // Decoding must carry too, so it never yields hour 24.
        EXPECT_LT(p.Hour, 24);
        // DateOnly must give the carried date, not the truncated one; for example, 41274 + almost
        // formats as 20130101.
        EXPECT_EQ(FormatDateValue("yyyymmdd", DateOnly(r.value)), r.text.substr(0, 8));
    }
}

TEST(EKCodecs, OutOfRangeValuesDecodeWithoutFailing)
{
    // Infinities, NaN, huge magnitudes and values just past either end of the day range must all
    // decode to a year within kMinYear..kMaxYear. Formatting then still yields exactly 14
    // characters instead of failing.
    const double inf = HUGE_VAL;
    for (double v : {1e300, -1e300, std::nan(""), inf, -inf, 2958466.5, -693594.5}) {
        const TEKDateTimeParts p = DecodeDateTime(v);
        EXPECT_GE(p.Year, kMinYear) << v;
        EXPECT_LE(p.Year, kMaxYear) << v;
        EXPECT_EQ(FormatDateValue("yyyymmddhhnnss", v).size(), 14u) << v;
    }
}

TEST(EKCodecs, CompactToDateTime)
{
    struct Row
    {
        std::string text;
        std::string formatted; // yyyymmddhhnnss of the result
    };
    // The text has 8 characters (a date at midnight) or 14 (date and time). An all-zero date part
    // with a time gives a pure time on the epoch date.
    const std::vector<Row> rows = {
        {"20121231", "20121231000000"},
        {"00000000143005", "18991230143005"},
        {"20121231143005", "20121231143005"},
        {"20000229235959", "20000229235959"},
        {"18991230000000", "18991230000000"},
        {"00010101000000", "00010101000000"},
        {"99991231235959", "99991231235959"},
        {"20121231143005999", "20121231143005"}, // characters after the 14th are not read
    };
    for (const auto &r : rows)
        EXPECT_EQ(FormatDateValue("yyyymmddhhnnss", CompactToDateTime(r.text)), r.formatted)
            << r.text;
    // A pure time equals the EncodeTime value, so its date part is 0.
    EXPECT_DOUBLE_EQ(CompactToDateTime("00000000143005"), EncodeTime(14, 30, 5));
    EXPECT_DOUBLE_EQ(CompactToDateTime("20121231"), EncodeDate(2012, 12, 31));
}

TEST(EKCodecs, CompactToDateTimeRefusesBadText)
{
    // Refused: lengths such as 7, 12 and 13, impossible dates or times, any non-digit (signs,
    // spaces, letters, bytes above 127) and an all-zero date without a time.
    for (const char *text :
         {"", "2012123", "201212311430", "2012123114300", "20121331", "20120230", "00000000",
          "2012x231", "20121231250000", "20121231146000", "20121231143060", "-0121231", " 2012123",
          "2012 231143005", "20121231+43005", "0000000014300x", "00000000240000",
          "\xC5\xA1\xC5\xA1\xC5\xA1\xC5\xA1"})
        EXPECT_THROW(CompactToDateTime(text), EConvertError) << text;
}

TEST(EKCodecs, CompactFormRoundTripsThroughFormat)
{
    // Days are drawn up to DaysInMonth, so every generated date is valid. Only whole seconds are
    // used, because the compact form holds no milliseconds.
    std::mt19937 rng(99);
    for (int i = 0; i < 5000; ++i) {
        TEKDateTimeParts p;
        p.Year = 1 + static_cast<int>(rng() % 9999);
        p.Month = 1 + static_cast<int>(rng() % 12);
        p.Day = 1 + static_cast<int>(rng() % DaysInMonth(p.Year, p.Month));
        p.Hour = static_cast<int>(rng() % 24);
        p.Minute = static_cast<int>(rng() % 60);
        p.Second = static_cast<int>(rng() % 60);
        const std::string text = FormatDateValue("yyyymmddhhnnss", EncodeDateTime(p));
        ASSERT_EQ(FormatDateValue("yyyymmddhhnnss", CompactToDateTime(text)), text);
    }
}

TEST(EKCodecs, TextToDate)
{
    struct Row
    {
        std::string text;
        int y, m, d;
    };
    // Day and month take one or two digits separated by dots, and surrounding spaces are allowed.
    // A two-digit year is widened into a century: 12 becomes 2012 and 99 becomes 1999. A
    // four-digit year may go down to 1.
    const std::vector<Row> rows = {
        {"31.12.2012", 2012, 12, 31},  {"1.2.2012", 2012, 2, 1},     {"01.02.2012", 2012, 2, 1},
        {" 29.02.2000 ", 2000, 2, 29}, {"5.6.12", 2012, 6, 5},       {"5.6.99", 1999, 6, 5},
        {"1.1.0001", 1, 1, 1},         {"31.12.9999", 9999, 12, 31}, {"15.3.1850", 1850, 3, 15},
    };
    for (const auto &r : rows)
        EXPECT_DOUBLE_EQ(TextToDate(r.text), EncodeDate(r.y, r.m, r.d)) << r.text;
}

TEST(EKCodecs, TextToDateRefusesBadText)
{
    // Refused: missing parts, other separators or ISO order, out-of-range fields, trailing dots or
    // times, signs, three-digit days, spaces inside the text and non-digits.
    for (const char *text :
         {"",           "  ",         "31.12",     "31.12.",     "31/12/2012",
          "32.12.2012", "29.02.2011", "0.1.2012",  "1.0.2012",   "1.13.2012",
          "1.1.10000",  "1..2012",    ".1.2012",   "1.1.2012.",  "a.1.2012",
          "1.1.20x2",   "+1.1.2012",  "-1.1.2012", "001.1.2012", "1.1.2012 12:00",
          "1 .1.2012",  "2012-12-31"})
        EXPECT_THROW(TextToDate(text), EConvertError) << text;
}

TEST(EKCodecs, Truncations)
{
    // 14:30:59.999 truncates down to 14:30:00 and to 14:00:00, with no rounding up.
    const TEKDateTime dt = ComposeDateTime(EncodeDate(2012, 12, 31), EncodeTime(14, 30, 59, 999));
    EXPECT_EQ(FormatDateValue("yyyymmddhhnnss.zzz", TruncToMinute(dt)), "20121231143000.000");
    EXPECT_EQ(FormatDateValue("yyyymmddhhnnss.zzz", TruncToHour(dt)), "20121231140000.000");
    EXPECT_DOUBLE_EQ(DateOnly(dt), EncodeDate(2012, 12, 31));
    // A binary value just below a whole minute is that minute, not the one before.
    const TEKDateTime minute = EncodeDate(2012, 12, 31) + 14.0 / 24 + 31.0 / 1440;
    EXPECT_EQ(FormatDateValue("hh:nn:ss", TruncToMinute(std::nextafter(minute, 0.0))), "14:31:00");
}

TEST(EKCodecs, NowIsAPlausibleLocalTime)
{
    // Reads the wall clock, so only plausibility is checked: Today is a whole day and is not later
    // than Now.
    const TEKDateTime now = Now();
    const TEKDateTimeParts p = DecodeDateTime(now);
    EXPECT_GE(p.Year, 2020);
    EXPECT_DOUBLE_EQ(Today(), DateOnly(Today()));
    EXPECT_LE(Today(), Now());
}

// --- Numbers --------------------------------------------------------------------

TEST(EKCodecs, FloatToText)
{
    struct Row
    {
        double value;
        int decimals;
        std::string text;
    };
    // Rounding works on the decimal text of the value, and halves go away from zero for both
    // signs: 0.125 becomes 0.13. A result that rounds to zero drops its minus sign, so -0.0 and
    // -0.001 both print 0.00. A negative decimal count acts as 0. NaN and infinities print as NAN,
    // INF and -INF.
    const std::vector<Row> rows = {
        {2.5, 4, "2.5000"},
        {-3, 2, "-3.00"},
        {1234567, 0, "1234567"},
        {0, 0, "0"},
        {0, 3, "0.000"},
        {-0.0, 2, "0.00"},
        {-0.001, 2, "0.00"}, // negative only when something is left after rounding
        {-0.005, 2, "-0.01"},
        {0.125, 2, "0.13"}, // halves away from zero
        {-0.125, 2, "-0.13"},
        {2.5, 0, "3"},
        {1.005, 2, "1.01"}, // as written, not as stored in binary
        {0.5, 0, "1"},
        {0.49, 0, "0"},
        {9.995, 2, "10.00"},
        {99.99, 1, "100.0"},
        {0.0001234, 6, "0.000123"},
        {0.0000004, 6, "0.000000"},
        {0.0000005, 6, "0.000001"},
        {123.456, -3, "123"},
        {1e20, 0, "100000000000000000000"},
        {1.5e-10, 2, "0.00"},
        {12345.678, 1, "12345.7"},
        {NAN, 2, "NAN"},
        {INFINITY, 2, "INF"},
        {-INFINITY, 2, "-INF"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(FloatToText(r.value, r.decimals), r.text) << r.value << " " << r.decimals;
    // 1e308 has 309 integer digits; adding the point and two decimals gives 312 characters, so no
    // exponent form is ever used.
    EXPECT_EQ(FloatToText(1e308, 2).size(), 309u + 3u);
    // A decimal count above 18 is limited to 18.
    EXPECT_EQ(FloatToText(0.1, 30), "0.100000000000000000");
}

TEST(EKCodecs, TextToFloat)
{
    struct Row
    {
        std::string text;
        double value;
    };
    // Any text that is not wholly a finite decimal number gives 0. That covers a comma as the
    // decimal mark, trailing spaces, tabs, embedded spaces, hex, inf, nan, broken exponents,
    // doubled signs and overflow such as 1e999. Leading spaces, leading zeros and one sign are
    // accepted.
    const std::vector<Row> rows = {
        {"1.5", 1.5},
        {"1,5", 0},
        {"  -2.25", -2.25},
        {"+3", 3},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"2.5e+1", 25},
        {".5", 0.5},
        {"5.", 5},
        {"", 0},
        {" ", 0},
        {"1.5 ", 0},
        {"abc", 0},
        {"1.5x", 0},
        {"inf", 0},
        {"nan", 0},
        {"0x10", 0},
        {"1e", 0},
        {"1e+", 0},
        {"--1", 0},
        {"+-1", 0},
        {".", 0},
        {"-.", 0},
        {"1e999", 0},
        {"-1e999", 0},
        {"1 000", 0},
        {"\t1", 0},
        {"0", 0},
        {"-0.0", 0},
        {"007", 7},
        {"123456789.125", 123456789.125},
    };
    for (const auto &r : rows)
        EXPECT_DOUBLE_EQ(TextToFloat(r.text), r.value) << "[" << r.text << "]";
}

TEST(EKCodecs, FloatTextRoundTrip)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    for (int i = 0; i < 5000; ++i) {
        // Values rounded to whole hundredths must survive printing with 2 decimals and reading
        // back.
        const double v = std::round(dist(rng) * 100) / 100;
        ASSERT_DOUBLE_EQ(TextToFloat(FloatToText(v, 2)), v) << v;
    }
}

TEST(EKCodecs, BoolText)
{
    EXPECT_EQ(BoolToText(true), "1");
    EXPECT_EQ(BoolToText(false), "0");
    // Only exactly "1" is true. Anything else, including "true", a padded 1 and "01", is false.
    const std::vector<std::pair<std::string, bool>> rows = {
        {"1", true},     {"1 ", false}, {" 1", false}, {"0", false},
        {"true", false}, {"", false},   {"01", false}, {"2", false}};
    for (const auto &[text, value] : rows)
        EXPECT_EQ(TextToBool(text), value) << "[" << text << "]";
}

TEST(EKCodecs, Hex)
{
    // Each byte is two upper-case hex digits.
    EXPECT_EQ(ByteToHex(0), "00");
    EXPECT_EQ(ByteToHex(0xAB), "AB");
    EXPECT_EQ(ByteToHex(0x0F), "0F");
    const unsigned char bytes[] = {0, 255};
    EXPECT_EQ(BytesToHex(bytes, 2), "00FF");
    EXPECT_EQ(BytesToHex(bytes, 0), "");
    // A null pointer with zero length gives an empty string.
    EXPECT_EQ(BytesToHex(nullptr, 0), "");
    EXPECT_EQ(BytesToHex(std::string_view("\x01\x7f\x80", 3)), "017F80");
    std::string all;
    // All 256 byte values are checked, including those stored as negative chars; stoi in base 16
    // reads each pair back.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string hex = BytesToHex(all);
    ASSERT_EQ(hex.size(), 512u);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(std::stoi(hex.substr(b * 2, 2), nullptr, 16), b);
}

TEST(EKCodecs, FieldNames)
{
    // The name is "c" followed by the decimal id, and a negative id keeps its minus.
    EXPECT_EQ(FieldIdToName(42), "c42");
    EXPECT_EQ(FieldIdToName(0), "c0");
    EXPECT_EQ(FieldIdToName(-7), "c-7");
    // Parsing skips the first character whatever it is, so "x17" gives 17 and "42" gives 2. The
    // rest must be a whole int in range, with no spaces, extra characters or doubled signs.
    const std::vector<std::pair<std::string, int>> good = {
        {"c42", 42}, {"c0", 0}, {"x17", 17}, {"c-7", -7}, {"c2147483647", 2147483647}, {"42", 2}};
    for (const auto &[name, id] : good)
        EXPECT_EQ(FieldNameToId(name), id) << name;
    for (const char *name : {"", "c", "c42_d", "cc42", "c 42", "c42 ", "c2147483648", "c+-1"})
        EXPECT_THROW(FieldNameToId(name), EConvertError) << name;
}

TEST(EKCodecs, StrToInt)
{
    // The full 32-bit range is accepted, with one optional sign.
    const std::vector<std::pair<std::string, int>> good = {
        {"0", 0}, {"-1", -1}, {"+5", 5}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}};
    for (const auto &[text, value] : good)
        EXPECT_EQ(StrToInt(text), value) << text;
    for (const char *text : {"", "+", "-", " 1", "1 ", "1.0", "0x1", "2147483648", "+-1", "1e3"}) {
        // v starts at 99 to show that a failed TryStrToInt leaves its output untouched.
        int v = 99;
        EXPECT_FALSE(TryStrToInt(text, v)) << text;
        EXPECT_EQ(v, 99);
        EXPECT_THROW(StrToInt(text), EConvertError) << text;
    }
}

// The fast readers against the general conversions they stand for.

TEST(EKCodecs, ReadIntegerIsStrToIntWithoutTheException)
{
    // Expected values are optional<long long> so that rows can hold nullopt for refused texts.
    // Each row also checks that TryStrToInt accepts exactly the same texts as ReadInteger.
    const std::vector<std::pair<std::string, std::optional<long long>>> rows = {
        {"0", 0},
        {"000000007", 7},
        {"123456789", 123456789},
        {"1234567890", 1234567890},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"+5", 5},
        {"-0", 0},
        {"2147483648", {}},
        {"", {}},
        {"+", {}},
        {"-", {}},
        {"+-1", {}},
        {" 1", {}},
        {"1 ", {}},
        {"1.0", {}},
        {"12345678a", {}},
        {"0x1", {}},
        {"9223372036854775807", {}},
    };
    for (const auto &[text, expected] : rows) {
        const std::optional<int> read = ReadInteger(text);
        ASSERT_EQ(read.has_value(), expected.has_value()) << text;
        if (read) {
            EXPECT_EQ(*read, *expected) << text;
        }
        int v = 99;
        EXPECT_EQ(TryStrToInt(text, v), read.has_value()) << text;
    }
    // ReadInt64 takes the full 64-bit range and refuses anything one past it.
    EXPECT_EQ(ReadInt64("9223372036854775807"), std::optional<std::int64_t>(INT64_MAX));
    EXPECT_EQ(ReadInt64("-9223372036854775808"), std::optional<std::int64_t>(INT64_MIN));
    for (const char *text : {"9223372036854775808", "+-1", " 1", "", "1e3"})
        EXPECT_FALSE(ReadInt64(text).has_value()) << text;
}

TEST(EKCodecs, ReadDecimalRoundsAsTheGeneralConversion)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 200000; ++round) {
        // Plain decimals of 1..17 digits (the fast road ends at 15), the
        // point anywhere, some negative.
        const int digits = 1 + static_cast<int>(rng() % 17);
        // About one text in five is negative.
        std::string text = rng() % 5 == 0 ? "-" : "";
        // point runs from 0 to digits. At 0 no point is written, so the text is an integer;
        // otherwise the point goes before digit number point.
        const int point = static_cast<int>(rng() % (digits + 1));
        for (int i = 0; i < digits; ++i) {
            if (i == point && i > 0)
                text.push_back('.');
            text.push_back(static_cast<char>('0' + rng() % 10));
        }
        const std::optional<double> read = ReadDecimal(text);
        ASSERT_TRUE(read.has_value()) << text;
        // strtod is the reference. The results must be bit-equal, and the signbit check catches a
        // lost minus on texts such as "-0.00".
        const double expected = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(*read, expected) << text;
        ASSERT_EQ(std::signbit(*read), std::signbit(expected)) << text;
        ASSERT_EQ(TextToFloat(text), expected) << text;
    }
    // ReadDecimal refuses all of these and TextToFloat reads them as 0, so the two agree on
    // failure.
    for (const char *text : {"", ".", "-", "+", "1e", "e5", "1 ", "inf", "nan", "0x10", "1,5",
                             "+-1", "1e400", "--1"}) {
        EXPECT_FALSE(ReadDecimal(text).has_value()) << text;
        EXPECT_EQ(TextToFloat(text), 0.0) << text;
    }
    // Leading spaces are TextToFloat's alone.
    EXPECT_FALSE(ReadDecimal(" 1").has_value());
    EXPECT_EQ(TextToFloat("  2.5"), 2.5);
    // A trailing point, a leading point, an explicit plus and an exponent are accepted.
    EXPECT_EQ(ReadDecimal("1."), std::optional<double>(1.0));
    EXPECT_EQ(ReadDecimal("+1.5e2"), std::optional<double>(150.0));
    EXPECT_EQ(ReadDecimal(".5"), std::optional<double>(0.5));
}

// Every 7th day of years 1..9999, with a time of day, read back through the
// independent decoder.
TEST(EKCodecs, ReadCompactDateTimeOverTheWholeCalendar)
{
    const TEKDateTime first = EncodeDate(1, 1, 1);
    const TEKDateTime last = EncodeDate(9999, 12, 31);
    int n = 0;
    // Steps 7 days at a time from 1 Jan of year 1 to 31 Dec 9999. The counter n varies the time:
    // hour n%24, minute n%60, second 7n%60.
    for (TEKDateTime day = first; day <= last; day += 7, ++n) {
        TEKDateTimeParts p = DecodeDateTime(day);
        p.Hour = n % 24;
        p.Minute = n % 60;
        p.Second = (n * 7) % 60;
        // 14 digits plus the terminating null.
        char text[15];
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", p.Year, p.Month, p.Day, p.Hour,
                      p.Minute, p.Second);
        const std::optional<TEKDateTime> dateTime = ReadCompactDateTime(text);
        ASSERT_TRUE(dateTime.has_value()) << text;
        const TEKDateTimeParts back = DecodeDateTime(*dateTime);
        // Date and time are each compared as one packed number: yyyymmdd and the second of the
        // day.
        ASSERT_EQ(back.Year * 10000 + back.Month * 100 + back.Day,
                  p.Year * 10000 + p.Month * 100 + p.Day)
            << text;
        ASSERT_EQ(back.Hour * 3600 + back.Minute * 60 + back.Second,
                  p.Hour * 3600 + p.Minute * 60 + p.Second)
            << text;
        // The first 8 characters alone must read as exactly the day count, at midnight.
        ASSERT_EQ(ReadCompactDateTime(std::string_view(text, 8)), std::optional<TEKDateTime>(day))
            << text;
    }
    // The fast reader and the general conversion must refuse the same texts.
    for (const char *text : {"", "2012123", "201212311", "2012123114300", "20121301", "20120230",
                             "00000000", "20121231246000", "2012123114x000", "2012-231143000",
                             "00000000250000", "99991231235960", "+0121231"}) {
        EXPECT_FALSE(ReadCompactDateTime(text).has_value()) << text;
        EXPECT_THROW(CompactToDateTime(text), EConvertError) << text;
    }
    // An all-zero date with a time reads as a pure time.
    EXPECT_EQ(ReadCompactDateTime("00000000083000"),
              std::optional<TEKDateTime>(EncodeTime(8, 30, 0)));
}

// The grid shapes are written without the tokens; the same pattern behind a
// literal byte goes through them.
TEST(EKCodecs, DatePatternShapesAgreeWithTheTokens)
{
    std::mt19937 rng(5);
    const std::vector<std::string> patterns = {"dd.mm.yyyy", "hh:nn:ss", "dd.mm.yyyy hh:nn:ss",
                                               "dd.mm.yyyy hh:nn", "yyyymmddhhnnss.zzz"};
    for (const std::string &pattern : patterns) {
        // The leading "<" is a literal byte, so the same pattern runs through the token path; the
        // outputs must differ only by that "<".
        const TEKDatePattern direct(pattern);
        const TEKDatePattern tokens("<" + pattern);
        // Size is the pattern's length in bytes.
        EXPECT_EQ(direct.Size(), pattern.size()) << pattern;
        for (int round = 0; round < 20000; ++round) {
            // rng()/2^32 lies in [0,1), so values span [-700000, 3000000). That reaches past both
            // day -693593 (year 1) and day 2958465 (9999), so clamped values are covered too.
            const double value = (static_cast<double>(rng()) / 4294967296.0) * 3.7e6 - 7.0e5;
            const std::string text = direct.Format(value);
            ASSERT_EQ("<" + text, tokens.Format(value)) << pattern << " " << value;
            std::string appended = "x";
            // AppendTo adds to the existing content without clearing it.
            direct.AppendTo(appended, value);
            ASSERT_EQ(appended, "x" + text);
        }
    }
    EXPECT_TRUE(TEKDatePattern("dd.mm.yyyy").IsAscii());
    // Bytes above 127 make IsAscii false, and Size still counts bytes, 6 here.
    EXPECT_FALSE(TEKDatePattern("dd\xC2\xB7mm").IsAscii());
    EXPECT_EQ(TEKDatePattern("dd\xC2\xB7mm").Size(), 6u);
    // A default pattern formats to an empty string.
    EXPECT_EQ(TEKDatePattern().Format(1.5), "");
}

TEST(EKCodecs, FromCDATAViewIsFromCDATAWithoutACopy)
{
    // The alphabet adds 'x', and half the texts are passed through ToCDATA first, so both plain
    // and protected inputs occur.
    const std::string alphabet = "]]>[<!CDAT \nx";
    std::mt19937 rng(99);
    int views = 0;
    for (int round = 0; round < 50000; ++round) {
        std::string text;
        const int len = static_cast<int>(rng() % 24);
        for (int i = 0; i < len; ++i)
            text.push_back(alphabet[rng() % alphabet.size()]);
        if (rng() % 2)
            text = ToCDATA(text);
        // A view is returned only when the result is one contiguous slice of the input; whenever
        // one is returned, it must equal FromCDATA.
        if (const std::optional<std::string_view> view = FromCDATAView(text)) {
            ++views;
            ASSERT_EQ(*view, FromCDATA(text)) << "[" << text << "]";
        }
    }
    // More than half the inputs must take the view path.
    EXPECT_GT(views, 25000);
    EXPECT_EQ(FromCDATAView(" <![CDATA[a b]]> "), std::optional<std::string_view>("a b"));
    // Split sections must be joined, so no view exists for them.
    EXPECT_FALSE(FromCDATAView("<![CDATA[a]]]]><![CDATA[>]]>").has_value());
}

} // namespace
