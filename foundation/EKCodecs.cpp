/*
 * Converts between text and the values the program works with. It wraps and unwraps free text in
 * CDATA sections and replaces text, with or without regard to case. Date-times are doubles: the
 * integer part counts days, so 1 January 1970 is 25569, and the fraction is the time of day,
 * subtracted from a negative day count. SplitDateTime is the single place that rounds such a value
 * to whole milliseconds, and every decoder, truncation and TEKDatePattern formatting goes through
 * it. The rest reads and writes decimal numbers, integers, booleans, hex bytes and "c<id>" field
 * names.
 */
#include "EKCodecs.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <system_error>

namespace {

// 24 * 60 * 60 * 1000 milliseconds.
constexpr std::int64_t kMSecsPerDay = 86400000;
// Day counts of 1 January 0001 and 31 December 9999.
constexpr std::int64_t kMinDay = -693593;
// SplitDateTime clamps any value past these bounds to the last millisecond of the bounding day.
constexpr std::int64_t kMaxDay = 2958465;
// Day count of 1 January 1970 in our epoch.
constexpr std::int64_t kUnixEpochDay = 25569;

constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
// The text between two adjacent sections. ToCDATA splits a "]]>" in the text across two sections,
// and FromCDATA removes each join to merge them again.
constexpr std::string_view kCDataJoin = "]]><![CDATA[";

// Days since 1 January 1970 of a proleptic Gregorian date of years 1..9999
// (32 bits are plenty there).
int DaysFromCivil(int y, int m, int d)
{
    // Years are counted from 1 March, so a leap day is the last day of its year; January and
    // February belong to the previous year. Trace for 1 January 1970: y 1969, era 4, yoe 369, doy
    // 306, doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // After the decrement y is at least 0 for years 1..9999, so this division needs no rounding
    // toward minus infinity.
    const int era = y / 400;
    const int yoe = y - era * 400;
    // Day of the year counted from 1 March; (153 * n + 2) / 5 sums the month lengths, which follow
    // a 31, 30, 31, 30, 31 pattern.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The date of a day count of years 1..9999.
void CivilFromDays(int days, int &year, int &month, int &day)
{
    // Days since 1 March of year 0: positive for every representable day.
    const int z = days - static_cast<int>(kUnixEpochDay) + 719468;
    // Trace for day count 25569: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, giving day
    // 1, month 1 and year 369 + 1600 + 1 = 1970.
    const int era = z / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March: 0..9 are March..December, and 10 and 11 are January and
    // February.
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year of the March-based one.
    year = yoe + era * 400 + (month <= 2);
}

// A date-time as a day count and the milliseconds of that day. Rounding to
// the millisecond happens here, once, so that every decoder agrees: a time of
// day that rounds to 24:00:00 belongs to the next day.
struct Split
{
    std::int64_t Day = 0;
    // Always in 0..kMSecsPerDay-1: the time of day as a magnitude, whatever the sign of Day.
    std::int64_t MSec = 0;
};

Split SplitDateTime(TEKDateTime value)
{
    Split s;
    // NaN decodes as day 0 at midnight.
    if (std::isnan(value))
        return s;
    if (value >= static_cast<double>(kMaxDay + 1))
        return {kMaxDay, kMSecsPerDay - 1};
    // With a negative day a larger MSec lies further from zero, so this is the earliest moment
    // that can be shown.
    if (value <= static_cast<double>(kMinDay - 1))
        return {kMinDay, kMSecsPerDay - 1};
    // Truncation toward zero keeps a negative value's own day number, with its fraction as the
    // time of day.
    const double day = std::trunc(value);
    s.Day = static_cast<std::int64_t>(day);
    // Half away from zero, as llround, for a non-negative value whose
    // fraction is exact (it is below 2^27).
    const double scaled = std::fabs(value - day) * static_cast<double>(kMSecsPerDay);
    s.MSec = static_cast<std::int64_t>(scaled);
    if (scaled - static_cast<double>(s.MSec) >= 0.5)
        ++s.MSec;
    // Example: 0.99999999999 of a day scales to about 86399999.9991, which rounds to 86400000, so
    // the time becomes 00:00:00.000 and the day count grows by one.
    if (s.MSec >= kMSecsPerDay) {
        s.MSec -= kMSecsPerDay;
        ++s.Day;
        if (s.Day > kMaxDay)
            return {kMaxDay, kMSecsPerDay - 1};
    }
    return s;
}

// DecodeDateTime, the civil date only withDate (a time needs none).
TEKDateTimeParts DecodeParts(TEKDateTime value, bool withDate)
{
    const Split s = SplitDateTime(value);
    TEKDateTimeParts p;
    const int msec = static_cast<int>(s.MSec);
    // MSec is below 86400000, so Hour stays in 0..23; 0.75 of a day is 64800000 ms, hour 18.
    p.Hour = msec / 3600000;
    p.Minute = msec / 60000 % 60;
    p.Second = msec / 1000 % 60;
    p.MSec = msec % 1000;
    // Leaving out the civil conversion saves work when only the time is shown.
    if (withDate)
        CivilFromDays(static_cast<int>(s.Day), p.Year, p.Month, p.Day);
    return p;
}

TEKDateTime Compose(std::int64_t day, std::int64_t msec)
{
    const double time = static_cast<double>(msec) / static_cast<double>(kMSecsPerDay);
    // The inverse of SplitDateTime's sign rule: day -2 at 06:00 composes to -2.25.
    return day < 0 ? static_cast<double>(day) - time : static_cast<double>(day) + time;
}

// Digits only, at least one: the parts of the compact date form and of typed
// dates carry neither signs nor spaces.
bool ReadDigits(std::string_view text, int &value)
{
    // At most 9 digits cannot overflow an int; an empty part is no number.
    if (text.empty() || text.size() > 9)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// The decimal value of the len digits at pos; false when any is not a digit.
bool CompactDigits(std::string_view text, std::size_t pos, std::size_t len, int &value)
{
    // The caller checks the text's length, so pos + len lies within it.
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// A strict decimal integer of type T: an optional sign and digits.
template <class T> std::optional<T> ReadSigned(std::string_view text)
{
    // std::from_chars takes a leading '-' but not a '+', so a '+' is skipped here; " 5" and "" are
    // rejected, and an out-of-range value fails through ec.
    const char *first = text.data();
    const char *last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
        // "+-5" is no number.
        if (first != last && *first == '-')
            return std::nullopt;
    }
    if (first == last)
        return std::nullopt;
    T v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return v;
}

// Lower-case form of the letters that have one, keeping every byte count so
// that positions in the folded text are positions in the original.
char32_t FoldLatin(char32_t cp)
{
    // Latin-1 capitals À..Þ become à..þ, except the multiplication sign.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 0x20;
    // Latin Extended-A ranges where each capital is even and its small letter the next odd code
    // point.
    if ((cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) ||
        (cp >= 0x14A && cp <= 0x177))
        return cp | 1;
    // Ranges where the capital is odd and its small letter follows it.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E))
        return (cp & 1) ? cp + 1 : cp;
    // Ÿ, whose small letter ÿ lies in Latin-1. Every result stays within two UTF-8 bytes.
    if (cp == 0x178)
        return 0xFF;
    return cp;
}

// Folds ASCII letters and the two-byte UTF-8 letters with lead bytes C3..C5 (code points
// 0xC0..0x17F); every other byte is kept, so the folded text has the original's byte offsets.
std::string FoldCase(std::string_view text)
{
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && i + 1 < out.size() &&
                   (static_cast<unsigned char>(out[i + 1]) & 0xC0) == 0x80) {
            char32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(out[i + 1]) & 0x3Fu);
            cp = FoldLatin(cp);
            out[i] = static_cast<char>(0xC0 | (cp >> 6));
            out[i + 1] = static_cast<char>(0x80 | (cp & 0x3F));
            // Skips the continuation byte just rewritten.
            ++i;
        }
    }
    return out;
}

// Adds one to a string of decimal digits.
void IncrementDigits(std::string &digits)
{
    // "199" becomes "200"; an all-nines "99" carries into a new leading digit, "100".
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

int CurrentYear()
{
    // The year of the local clock, the base for two-digit years in TextToDate.
    return DecodeDateTime(Now()).Year;
}

} // namespace

// --- Free text ----------------------------------------------------------------

std::string ToCDATA(std::string_view text)
{
    // An empty text gives no section at all, not an empty one.
    if (text.empty())
        return {};
    std::string out(kCDataOpen);
    // "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>": no section end remains inside the data, and
    // FromCDATA turns it back into "a]]>b".
    out += ReplaceAllText(text, kCDataClose, "]]]]><![CDATA[>", true);
    out += kCDataClose;
    return out;
}

std::string_view TrimText(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    // Every byte up to a space counts as white space, tabs and line breaks included; UTF-8 bytes
    // are never trimmed.
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

// Returns a view into the text when nothing has to be removed, so no copy is made; nullopt tells
// the caller to use FromCDATA. A text without markers comes back trimmed.
std::optional<std::string_view> FromCDATAView(std::string_view text)
{
    const std::string_view content = TrimText(text);
    if (content.size() >= kCDataOpen.size() + kCDataClose.size() &&
        content.starts_with(kCDataOpen) && content.ends_with(kCDataClose)) {
        const std::string_view inner = content.substr(
            kCDataOpen.size(), content.size() - kCDataOpen.size() - kCDataClose.size());
        // A section end inside means split sections (or a text FromCDATA
        // treats its own way): FromCDATA decides.
        if (inner.find(kCDataClose) != std::string_view::npos)
            return std::nullopt;
        return inner;
    }
    // A join also needs removal when the whole does not start and end with markers.
    if (content.find(kCDataJoin) != std::string_view::npos)
        return std::nullopt;
    return content;
}

std::string FromCDATA(std::string_view text)
{
    if (text.empty())
        return {};
    // Removing every join first merges split sections into one, then the outer markers are cut:
    // "<![CDATA[a]]]]><![CDATA[>b]]>" becomes "<![CDATA[a]]>b]]>", then "a]]>b".
    std::string s = ReplaceAllText(TrimText(text), kCDataJoin, "", true);
    // The markers must not overlap: "<![CDATA[>" is no section.
    if (s.size() >= kCDataOpen.size() + kCDataClose.size() && s.starts_with(kCDataOpen) &&
        s.ends_with(kCDataClose))
        return s.substr(kCDataOpen.size(), s.size() - kCDataOpen.size() - kCDataClose.size());
    return s;
}

std::string ReplaceAllText(std::string_view text, std::string_view oldText,
                           std::string_view newText, bool caseSensitive)
{
    // An empty search text would match at every position; the text is returned as it is.
    if (oldText.empty())
        return std::string(text);
    std::string foldedText;
    std::string foldedOld;
    std::string_view hay = text;
    std::string_view needle = oldText;
    // Without case the search runs in folded copies, whose offsets equal the original's, while the
    // pieces copied out come from the original, so unmatched text keeps its case.
    if (!caseSensitive) {
        foldedText = FoldCase(text);
        foldedOld = FoldCase(oldText);
        hay = foldedText;
        needle = foldedOld;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = hay.find(needle, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(newText);
        // The search resumes after each match, so matches never overlap: "aaa" with "aa" replaced
        // has one replacement.
        pos = hit + needle.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string CutFirstPart(std::string &text, char separator)
{
    // "a;b;c" with ';' returns "a" and leaves "b;c"; without a separator the whole text is
    // returned and the text left empty.
    const std::size_t p = text.find(separator);
    std::string part;
    if (p == std::string::npos) {
        part.swap(text);
    } else {
        part = text.substr(0, p);
        text.erase(0, p + 1);
    }
    return part;
}

// --- Dates and times ----------------------------------------------------------

bool IsLeapYear(int year)
{
    // 2000 is a leap year, 1900 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // 0 for a month outside 1..12, which makes any day invalid in TryEncodeDate.
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TEKDateTime &result)
{
    if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // 1 January 1970 gives 0 + 25569.
    result = static_cast<double>(DaysFromCivil(year, month, day) + static_cast<int>(kUnixEpochDay));
    return true;
}

TEKDateTime EncodeDate(int year, int month, int day)
{
    TEKDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TEKDateTime &result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    // 12:00:00.000 is 43200000 ms, which encodes as 0.5.
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    result = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
    return true;
}

TEKDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TEKDateTime result = 0;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

TEKDateTime ComposeDateTime(TEKDateTime date, TEKDateTime time)
{
    // Truncates the date to its day and takes the time's fraction as a magnitude; the time's own
    // day part is dropped.
    const double day = std::trunc(date);
    const double t = std::fabs(time - std::trunc(time));
    // A negative date subtracts the time, as Compose does.
    return day < 0 ? day - t : day + t;
}

TEKDateTimeParts DecodeDateTime(TEKDateTime value)
{
    return DecodeParts(value, true);
}

void DecodeDate(TEKDateTime value, int &year, int &month, int &day)
{
    const TEKDateTimeParts p = DecodeDateTime(value);
    year = p.Year;
    month = p.Month;
    day = p.Day;
}

void DecodeTime(TEKDateTime value, int &hour, int &minute, int &second, int &msec)
{
    const TEKDateTimeParts p = DecodeDateTime(value);
    hour = p.Hour;
    minute = p.Minute;
    second = p.Second;
    msec = p.MSec;
}

TEKDateTime EncodeDateTime(const TEKDateTimeParts &parts)
{
    return ComposeDateTime(EncodeDate(parts.Year, parts.Month, parts.Day),
                           EncodeTime(parts.Hour, parts.Minute, parts.Second, parts.MSec));
}

TEKDateTime UnixTimeToDateTime(std::time_t seconds, int msec)
{
    std::tm local{};
    // A time localtime_r cannot convert yields 0.
    if (localtime_r(&seconds, &local) == nullptr)
        return 0;
    TEKDateTimeParts p;
    p.Year = local.tm_year + 1900;
    p.Month = local.tm_mon + 1;
    p.Day = local.tm_mday;
    p.Hour = local.tm_hour;
    p.Minute = local.tm_min;
    // A leap second's 60 becomes 59, which EncodeTime accepts; msec is clamped to 0..999 for the
    // same reason.
    p.Second = std::min(local.tm_sec, 59);
    p.MSec = std::clamp(msec, 0, 999);
    return EncodeDateTime(p);
}

TEKDateTime Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    // The milliseconds within the current second, added to the second-based local time.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return UnixTimeToDateTime(system_clock::to_time_t(now), static_cast<int>(ms));
}

TEKDateTime Today()
{
    // Midnight of the local day; through SplitDateTime a time that rounds up to 24:00 counts to
    // the next day.
    return DateOnly(Now());
}

std::string FormatDateValue(std::string_view pattern, TEKDateTime value)
{
    return TEKDatePattern(pattern).Format(value);
}

TEKDatePattern::TEKDatePattern(std::string_view pattern)
{
    // Longer tokens first: "yyyy" before anything, "zzz" before the pairs.
    static constexpr struct
    {
        std::string_view Text;
        char Kind;
    } kTokens[] = {{"yyyy", 'y'}, {"zzz", 'z'}, {"mm", 'm'}, {"dd", 'd'},
                   {"hh", 'h'},   {"nn", 'n'},  {"ss", 's'}};
    // FPlan holds one entry per output byte: a token's first entry carries its kind, the others
    // '\x01', and a literal byte carries Kind 0 and the byte.
    FPlan.reserve(pattern.size());
    std::size_t i = 0;
    while (i < pattern.size()) {
        const std::string_view rest = pattern.substr(i);
        bool matched = false;
        // "mm" is always the month; minutes are written "nn", so "hh:mm" would show the month.
        for (const auto &token : kTokens)
            if (rest.starts_with(token.Text)) {
                for (std::size_t k = 0; k < token.Text.size(); ++k)
                    FPlan.push_back(Token{k == 0 ? token.Kind : '\x01', 0});
                i += token.Text.size();
                matched = true;
                break;
            }
        if (!matched) {
            if (static_cast<unsigned char>(pattern[i]) >= 0x80)
                FAscii = false;
            FPlan.push_back(Token{0, pattern[i++]});
        }
    }
    // These four exact patterns take the hand-written paths in Write; every other pattern walks
    // FPlan.
    if (pattern == "dd.mm.yyyy")
        FShape = edsDate;
    else if (pattern == "hh:nn:ss")
        FShape = edsTime;
    else if (pattern == "dd.mm.yyyy hh:nn:ss")
        FShape = edsDateTime;
    else if (pattern == "dd.mm.yyyy hh:nn")
        FShape = edsDateMinutes;
}

void TEKDatePattern::Write(TEKDateTime value, char *out) const
{
    // Every decoded part fits its width (years 1..9999 and so on), so each
    // token writes exactly as many bytes as it has entries.
    const TEKDateTimeParts p = DecodeParts(value, FShape != edsTime);
    const auto pair = [&out](int v) {
        out[0] = static_cast<char>('0' + v / 10);
        out[1] = static_cast<char>('0' + v % 10);
        out += 2;
    };
    const auto date = [&] {
        pair(p.Day);
        *out++ = '.';
        pair(p.Month);
        *out++ = '.';
        // The year as two pairs: 2015 writes "20" and "15".
        pair(p.Year / 100);
        pair(p.Year % 100);
    };
    const auto minutes = [&] {
        pair(p.Hour);
        *out++ = ':';
        pair(p.Minute);
    };
    switch (FShape) {
    case edsDate:
        date();
        return;
    case edsTime:
        minutes();
        *out++ = ':';
        pair(p.Second);
        return;
    case edsDateTime:
        date();
        *out++ = ' ';
        minutes();
        *out++ = ':';
        pair(p.Second);
        return;
    case edsDateMinutes:
        date();
        *out++ = ' ';
        minutes();
        return;
    case edsTokens:
        break;
    }
    for (std::size_t i = 0; i < FPlan.size();) {
        switch (FPlan[i].Kind) {
        case 'y':
            pair(p.Year / 100);
            pair(p.Year % 100);
            i += 4;
            break;
        case 'z':
            *out++ = static_cast<char>('0' + p.MSec / 100);
            pair(p.MSec % 100);
            i += 3;
            break;
        case 'm':
            pair(p.Month);
            i += 2;
            break;
        case 'd':
            pair(p.Day);
            i += 2;
            break;
        case 'h':
            pair(p.Hour);
            i += 2;
            break;
        case 'n':
            pair(p.Minute);
            i += 2;
            break;
        case 's':
            pair(p.Second);
            i += 2;
            break;
        // A literal byte; the '\x01' entries of a token are skipped by the token's step.
        default:
            *out++ = FPlan[i].Byte;
            ++i;
            break;
        }
    }
}

void TEKDatePattern::AppendTo(std::string &out, TEKDateTime value) const
{
    const std::size_t at = out.size();
    // The bytes are sized first and then written in place.
    out.resize(at + Size());
    Write(value, out.data() + at);
}

std::string TEKDatePattern::Format(TEKDateTime value) const
{
    std::string out;
    AppendTo(out, value);
    return out;
}

std::optional<TEKDateTime> ReadCompactDateTime(std::string_view text)
{
    // Length 8 is a date; length 14 or more a date and time, of which only the first 14 characters
    // are read. Lengths 9..13 are rejected.
    if (text.size() != 8 && text.size() < 14)
        return std::nullopt;
    int year = 0, month = 0, day = 0;
    if (!CompactDigits(text, 0, 4, year) || !CompactDigits(text, 4, 2, month) ||
        !CompactDigits(text, 6, 2, day))
        return std::nullopt;
    TEKDateTime date = 0;
    // An all-zero date in front of a time means a time alone: "00000000123000" gives 12:30:00 on
    // day 0.
    const bool timeOnly = text.size() >= 14 && year == 0 && month == 0 && day == 0;
    if (!timeOnly && !TryEncodeDate(year, month, day, date))
        return std::nullopt;
    if (text.size() == 8)
        return date;
    int hour = 0, minute = 0, second = 0;
    TEKDateTime time = 0;
    // The compact form carries no milliseconds.
    if (!CompactDigits(text, 8, 2, hour) || !CompactDigits(text, 10, 2, minute) ||
        !CompactDigits(text, 12, 2, second) || !TryEncodeTime(hour, minute, second, 0, time))
        return std::nullopt;
    // ComposeDateTime of a whole day count and a time of day.
    return date < 0 ? date - time : date + time;
}

TEKDateTime CompactToDateTime(std::string_view text)
{
    const std::optional<TEKDateTime> value = ReadCompactDateTime(text);
    if (!value)
        throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    return *value;
}

TEKDateTime TextToDate(std::string_view text)
{
    const auto fail = [&]() -> EConvertError {
        return EConvertError("'" + std::string(text) + "' is not a valid date");
    };
    std::string_view s = text;
    // Only spaces and tabs are trimmed.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    const std::size_t p1 = s.find('.');
    const std::size_t p2 = p1 == std::string_view::npos ? p1 : s.find('.', p1 + 1);
    if (p2 == std::string_view::npos || s.find('.', p2 + 1) != std::string_view::npos)
        throw fail();
    const std::string_view ds = s.substr(0, p1);
    const std::string_view ms = s.substr(p1 + 1, p2 - p1 - 1);
    const std::string_view ys = s.substr(p2 + 1);
    int day = 0;
    int month = 0;
    int year = 0;
    // Day and month take one or two digits, the year one to four.
    if (ds.size() > 2 || ms.size() > 2 || ys.size() > 4 || !ReadDigits(ds, day) ||
        !ReadDigits(ms, month) || !ReadDigits(ys, year))
        throw fail();
    // A year of up to two digits falls in the hundred years starting 50 years before the clock's
    // year. With a clock year of 2030 the base is 1980: "15" gives 1915, below the base, so 2015;
    // "95" gives 1995.
    if (ys.size() <= 2) {
        const int base = CurrentYear() - 50;
        year += base / 100 * 100;
        if (year < base)
            year += 100;
    }
    TEKDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw fail();
    return result;
}

TEKDateTime TruncToMinute(TEKDateTime value)
{
    const Split s = SplitDateTime(value);
    // The time is rounded to the millisecond first, then cut down: 10:15:42.500 becomes
    // 10:15:00.000.
    return Compose(s.Day, s.MSec - s.MSec % 60000);
}

TEKDateTime TruncToHour(TEKDateTime value)
{
    const Split s = SplitDateTime(value);
    return Compose(s.Day, s.MSec - s.MSec % 3600000);
}

TEKDateTime DateOnly(TEKDateTime value)
{
    return Compose(SplitDateTime(value).Day, 0);
}

// --- Numbers, booleans, bytes, field names --------------------------------------

std::string FloatToText(double value, int decimals)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // More than 18 decimals are not written; a negative count writes none.
    decimals = std::clamp(decimals, 0, 18);

    // The shortest form that reads back as the same double, as digits and the
    // count of digits before the point. Rounding works on these digits, so a
    // number written as 1.005 rounds like 1.005 and not like the binary
    // 1.00499999999999989...
    char buf[64];
    // Example 1.005 with 2 decimals: "1.005e+00" gives digits "1005" and one integer digit, so
    // keep is 3 and kept "100"; the dropped '5' rounds it to "101", written "1.01".
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    (void)ec;
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    std::string_view exp = sci.substr(e + 1);
    if (!exp.empty() && exp.front() == '+')
        exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    const long long intDigits = exponent + 1;

    // Keep the digits down to the last decimal place, then round half away
    // from zero on the first digit dropped.
    const long long keep = intDigits + decimals;
    std::string kept;
    if (keep > 0) {
        kept = digits.substr(0, static_cast<std::size_t>(std::min<long long>(
                                    keep, static_cast<long long>(digits.size()))));
        // Zeros fill the places the shortest form leaves out: 1200 is "1.2e+03", digits "12" and
        // keep 4, so "1200".
        kept.append(static_cast<std::size_t>(keep) - kept.size(), '0');
        if (static_cast<std::size_t>(keep) < digits.size() &&
            digits[static_cast<std::size_t>(keep)] >= '5')
            IncrementDigits(kept);
    } else if (keep == 0 && digits[0] >= '5') {
        kept = "1";
    }
    // Leading zeros keep at least one digit before the point: "1" with 2 decimals becomes "001".
    if (kept.size() < static_cast<std::size_t>(decimals) + 1)
        kept.insert(0, static_cast<std::size_t>(decimals) + 1 - kept.size(), '0');

    std::string intPart = kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
    const std::size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    const std::string fracPart = kept.substr(kept.size() - static_cast<std::size_t>(decimals));

    std::string out;
    // A value that rounds to zero is written without a sign, so "-0.00" never appears.
    const bool isZero = kept.find_first_not_of('0') == std::string::npos;
    if (std::signbit(value) && !isZero)
        out.push_back('-');
    out += intPart;
    if (decimals > 0) {
        out.push_back('.');
        out += fracPart;
    }
    return out;
}

double TextToFloat(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    // Only leading spaces are skipped; a text that is no number reads as 0.
    return ReadDecimal(text.substr(i)).value_or(0.0);
}

std::optional<double> ReadDecimal(std::string_view text)
{
    // With at most 15 digits the digits and the power of ten are exact
    // doubles, so one division rounds exactly as from_chars does.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    {
        long long digits = 0;
        int count = 0;
        // -1 while no point was seen, then the count of digits after it.
        int decimals = -1;
        bool plain = true;
        for (const char c : text) {
            if (c >= '0' && c <= '9') {
                digits = digits * 10 + (c - '0');
                if (decimals >= 0)
                    ++decimals;
                if (++count > 15) {
                    plain = false;
                    break;
                }
            } else if (c == '.' && decimals < 0 && count > 0) {
                decimals = 0;
            } else {
                plain = false;
                break;
            }
        }
        // "12.34" gives 1234 / 100. A text ending in the point (decimals 0) goes to the full check
        // below.
        if (plain && count > 0 && decimals != 0)
            return decimals < 0 ? static_cast<double>(digits)
                                : static_cast<double>(digits) / kPow10[decimals];
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    // Check the form first: from_chars would also accept "inf", "nan" and
    // hexadecimal-looking input.
    std::size_t mantissaDigits = 0;
    // Digits before and after the point count together: "5." and ".5" are numbers, "." is not.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++expDigits;
        }
        // An exponent needs a digit: "1e" and "1e+" fail.
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    // from_chars reads from after the sign, and the sign is applied afterwards.
    const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

std::string BoolToText(bool value)
{
    return value ? "1" : "0";
}

bool TextToBool(std::string_view text)
{
    // Only "1" is true; "true", "0" and the empty text are false.
    return text == "1";
}

std::string ByteToHex(std::uint8_t byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {kHex[byte >> 4], kHex[byte & 0x0F]};
}

std::string BytesToHex(const void *bytes, std::size_t count)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Null bytes or a zero count give the empty text.
    if (count == 0 || bytes == nullptr)
        return out;
    out.reserve(count * 2);
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(kHex[p[i] >> 4]);
        out.push_back(kHex[p[i] & 0x0F]);
    }
    return out;
}

std::string BytesToHex(std::string_view bytes)
{
    return BytesToHex(bytes.data(), bytes.size());
}

std::string FieldIdToName(int fieldId)
{
    // 12 gives "c12".
    return "c" + std::to_string(fieldId);
}

int FieldNameToId(std::string_view name)
{
    int id = 0;
    // The first character is dropped whatever it is, so "x12" also gives 12; "c" alone or a name
    // with no number throws.
    if (name.empty() || !TryStrToInt(name.substr(1), id))
        throw EConvertError("'" + std::string(name) + "' is not a field name");
    return id;
}

bool TryStrToInt(std::string_view text, int &value)
{
    const std::optional<int> v = ReadInteger(text);
    if (!v)
        return false;
    value = *v;
    return true;
}

std::optional<int> ReadInteger(std::string_view text)
{
    // Up to 9 plain digits cannot overflow.
    if (!text.empty() && text.size() <= 9) {
        int v = 0;
        bool plain = true;
        for (const char c : text) {
            if (c < '0' || c > '9') {
                plain = false;
                break;
            }
            v = v * 10 + (c - '0');
        }
        if (plain)
            return v;
    }
    return ReadSigned<int>(text);
}

std::optional<std::int64_t> ReadInt64(std::string_view text)
{
    return ReadSigned<std::int64_t>(text);
}

int StrToInt(std::string_view text)
{
    int value = 0;
    // A text TryStrToInt rejects throws EConvertError.
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}
