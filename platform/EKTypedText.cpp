/*
 * Checks typed date, time and number texts and words the messages for refused ones, and keeps a
 * date or time picker's text as parts filled by keystrokes. The ReadTyped functions give a value
 * or nothing, and the Fault functions call them to decide whether and why a text is refused.
 * TEKPickerText splits its format into parts with their separators. Type and Backspace replay the
 * whole run of keys through Distribute, starting from the snapshot of the parts taken when the run
 * began. SetCurrentPart, SetFormat, SetValue and Spin end the run through EndRun, and Value and
 * Fault read the parts back through the ReadTyped functions.
 */
#include "EKTypedText.h"

#include <algorithm>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsSeparatorKey(char c)
{
    return c == '.' || c == ',' || c == '/' || c == '-' || c == ':' || c == ' ';
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

bool HasDigit(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), IsDigit);
}

// One or two digits.
bool ReadSmall(std::string_view text, int &value)
{
    if (text.empty() || text.size() > 2 || !AllDigits(text))
        return false;
    value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return true;
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

} // namespace

std::optional<TEKDateTime> ReadTypedDate(std::string_view text)
{
    try {
        // Only EConvertError from TextToDate is turned into nothing; any other exception passes on
        // to the caller.
        return TextToDate(text);
    } catch (const EConvertError &) {
        return std::nullopt;
    }
}

std::optional<TEKDateTime> ReadTypedTime(std::string_view text)
{
    const std::string_view s = TrimText(text);
    int values[3] = {0, 0, 0};
    std::size_t from = 0;
    int count = 0;
    // Splits at every colon. An empty piece, as in "9:" or "9::00", fails ReadSmall, so the text
    // is refused.
    for (;;) {
        const std::size_t colon = s.find(':', from);
        const std::string_view piece =
            s.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from);
        // A fourth piece is refused before it is read, so "1:2:3:4" gives nothing.
        if (count == 3 || !ReadSmall(piece, values[count]))
            return std::nullopt;
        ++count;
        if (colon == std::string_view::npos)
            break;
        from = colon + 1;
    }
    TEKDateTime time = 0;
    // A lone hour such as "9" gives count 1 and is refused; a missing seconds part stays 0.
    if (count < 2 || !TryEncodeTime(values[0], values[1], values[2], 0, time))
        return std::nullopt;
    return time;
}

std::optional<double> ReadTypedNumber(std::string_view text, int decimals)
{
    const std::string_view s = TrimText(text);
    // The minus is skipped for the digit checks, but the whole trimmed text, minus included, goes
    // to ReadDecimal.
    std::size_t at = s.empty() || s[0] != '-' ? 0 : 1;
    const std::size_t point = s.find('.');
    const std::string_view whole =
        s.substr(at, point == std::string_view::npos ? s.npos : point - at);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    // "5." and ".5" pass because one side holds digits. "-" and "." fail because both sides are
    // empty. "1.2.3" fails because its fraction "2.3" is not all digits.
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !AllDigits(whole)) ||
        (!fraction.empty() && !AllDigits(fraction)))
        return std::nullopt;
    if (decimals >= 0 && fraction.size() > static_cast<std::size_t>(decimals))
        return std::nullopt;
    return ReadDecimal(s);
}

std::string TypedDateFault(std::string_view text)
{
    if (!HasDigit(text))
        return "the date is missing";
    if (ReadTypedDate(text))
        return {};
    return Quoted(text) + " is not a valid date (dd.mm.yyyy)";
}

std::string TypedTimeFault(std::string_view text)
{
    if (!HasDigit(text))
        return "the time is missing";
    if (ReadTypedTime(text))
        return {};
    return Quoted(text) + " is not a valid time (hh:mm)";
}

std::string TypedNumberFault(std::string_view text, int decimals)
{
    if (ReadTypedNumber(text, decimals))
        return {};
    // Telling the two faults apart: with decimals 2, "1.234" is refused under the limit but read
    // without one, so the message names the decimals.
    if (decimals >= 0 && ReadTypedNumber(text, -1))
        return Quoted(text) + " has more than " + std::to_string(decimals) + " decimals";
    return Quoted(text) + " is not a number";
}

// --- The picker's text -----------------------------------------------------------

TEKPickerText::TEKPickerText(std::string_view format)
{
    SetFormat(format);
}

void TEKPickerText::SetFormat(std::string_view format)
{
    // The value is taken before the parts are rebuilt, so a valid date or time survives a change
    // of format.
    const std::optional<TEKDateTime> shown = FParts.empty() ? std::nullopt : Value();
    const std::vector<TPart> before = FParts;
    FFormat = std::string(format);
    FParts.clear();
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        // Characters that are not part letters join the separator of the part before them.
        // Characters before the first part are dropped.
        if (std::string_view("dMyHhms").find(c) == std::string_view::npos) {
            if (!FParts.empty())
                FParts.back().Separator += c;
            ++i;
            continue;
        }
        std::size_t n = 1;
        while (i + n < format.size() && format[i + n] == c)
            ++n;
        TPart part;
        part.Letter = c;
        // "yy" gives digits 2..2, "yyyy" or "yyy" 4..4, "y" 1..4, "dd" 2..2 and "d" 1..2.
        const int width = c == 'y' && n >= 3 ? 4 : (n >= 2 ? 2 : 1);
        part.MinDigits = width;
        part.MaxDigits = c == 'y' && n == 1 ? 4 : std::max(width, 2);
        FParts.push_back(part);
        i += n;
    }
    // Text shows nothing after the last part, whatever trails the format.
    if (!FParts.empty())
        FParts.back().Separator.clear();
    FCurrent = 0;
    EndRun();
    if (shown) {
        SetValue(*shown);
        return;
    }
    // A text that is no value is kept as typed, part by part.
    const auto kind = [](char letter) { return letter == 'h' ? 'H' : letter; };
    // H and h count as the same letter, so hours typed under "HH:mm" stay under "H:mm".
    for (TPart &part : FParts)
        for (const TPart &old : before)
            if (kind(old.Letter) == kind(part.Letter))
                part.Digits = old.Digits;
}

bool TEKPickerText::IsDate() const
{
    return PartOf('y') >= 0;
}

int TEKPickerText::PartOf(char letter) const
{
    for (int i = 0; i < PartCount(); ++i)
        if (FParts[i].Letter == letter)
            return i;
    return -1;
}

std::string TEKPickerText::Text() const
{
    std::string text;
    for (const TPart &part : FParts)
        text += part.Digits + part.Separator;
    return text;
}

int TEKPickerText::PartStart(int part) const
{
    int start = 0;
    for (int i = 0; i < part && i < PartCount(); ++i)
        start += static_cast<int>(FParts[i].Digits.size() + FParts[i].Separator.size());
    return start;
}

int TEKPickerText::PartLength(int part) const
{
    return part >= 0 && part < PartCount() ? static_cast<int>(FParts[part].Digits.size()) : 0;
}

int TEKPickerText::PartAt(int position) const
{
    // For "31.12.2021" the parts start at 0, 3 and 6. Position 2, the dot, is below 3 and so
    // belongs to part 0; any position past the end goes to the last part.
    for (int i = 0; i + 1 < PartCount(); ++i)
        if (position < PartStart(i + 1))
            return i;
    return std::max(0, PartCount() - 1);
}

void TEKPickerText::SetCurrentPart(int part)
{
    if (part < 0 || part >= PartCount())
        return;
    FCurrent = part;
    EndRun();
}

void TEKPickerText::EndRun()
{
    FRunKeys.clear();
    FRunBefore.clear();
    FRunStart = FCurrent;
    FSettled = true;
}

std::string TEKPickerText::Padded(int value, int part) const
{
    // Pads only up to MinDigits: 5 becomes "05" for "dd", "5" for "d" and "0005" for "yyyy".
    std::string digits = std::to_string(value);
    const std::size_t width = static_cast<std::size_t>(FParts[part].MinDigits);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

void TEKPickerText::SetValue(TEKDateTime value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    for (int i = 0; i < PartCount(); ++i) {
        int v = 0;
        switch (FParts[i].Letter) {
        case 'd':
            v = day;
            break;
        case 'M':
            v = month;
            break;
        case 'y':
            // Only a two-digit year part shows the year modulo 100, so 2021 shows as "21".
            v = FParts[i].MaxDigits == 2 ? year % 100 : year;
            break;
        case 'H':
        case 'h':
            v = hour;
            break;
        case 'm':
            v = minute;
            break;
        // The only letter left here is 's', the seconds.
        default:
            v = second;
            break;
        }
        FParts[i].Digits = Padded(v, i);
    }
    EndRun();
}

std::optional<TEKDateTime> TEKPickerText::Value() const
{
    const auto digits = [this](char letter, const char *absent) {
        const int part = PartOf(letter);
        return part >= 0 ? FParts[part].Digits : std::string(absent);
    };
    // A missing or empty part leaves its place between the dots empty, and the date is judged by
    // ReadTypedDate as it stands.
    if (IsDate())
        return ReadTypedDate(digits('d', "") + "." + digits('M', "") + "." + digits('y', ""));
    const std::string hour = PartOf('H') >= 0 ? digits('H', "") : digits('h', "");
    // Without minute or second parts those count as "0", so "HH" alone reads 9 as "9:0:0". Without
    // an hour part the empty hour is refused.
    return ReadTypedTime(hour + ":" + digits('m', "0") + ":" + digits('s', "0"));
}

std::string TEKPickerText::Fault() const
{
    bool any = false;
    for (const TPart &part : FParts)
        any = any || !part.Digits.empty();
    // With every part empty the empty text gives "the date is missing"; otherwise the text as
    // shown is judged.
    if (IsDate())
        return any && Value() ? std::string() : TypedDateFault(any ? Text() : std::string());
    if (Value())
        return {};
    return any ? Quoted(Text()) + " is not a valid time (hh:mm)" : TypedTimeFault({});
}

// Replays keys on the parts as they were when the run began. The first digit a part gets replaces
// its old digits. A part that reaches MaxDigits passes on to the next part, and a separator moves
// on unless the part has just filled. Example for "dd.MM.yyyy" from part 0: "3112" leaves day
// "31", month "12" and current part 2. "3.1" leaves day "3", month "1" and is not settled. False
// when a digit would go past the last part or a separator past the last part.
bool TEKPickerText::Distribute(int start, std::string_view keys, TFill &fill) const
{
    const int count = PartCount();
    fill.Digits = FRunBefore;
    int part = start;
    int filled = 0;
    bool movedOn = false;
    for (char c : keys) {
        if (IsDigit(c)) {
            if (part >= count)
                return false;
            if (filled == 0)
                fill.Digits[part].clear();
            fill.Digits[part] += c;
            ++filled;
            movedOn = false;
            if (filled == FParts[part].MaxDigits) {
                ++part;
                filled = 0;
                movedOn = true;
            }
        } else if (movedOn) {
            // The part filled up and moved on already.
            movedOn = false;
        } else {
            if (part + 1 >= count)
                return false;
            ++part;
            filled = 0;
        }
    }
    fill.Current = std::min(part, count - 1);
    // part equals count only right after a fill, when filled is 0, so FParts is never read out of
    // range here.
    fill.Settled = filled == 0 || filled >= FParts[part].MinDigits;
    return true;
}

bool TEKPickerText::Type(char key)
{
    if (PartCount() == 0 || !(IsDigit(key) || IsSeparatorKey(key)))
        return false;
    // The first key of a run takes a snapshot of all parts; every later key of the run is replayed
    // against that snapshot.
    if (FRunKeys.empty()) {
        FRunStart = FCurrent;
        FRunBefore.clear();
        for (const TPart &part : FParts)
            FRunBefore.push_back(part.Digits);
    }
    const std::string keys = FRunKeys + key;
    TFill fill;
    bool fits = Distribute(FRunStart, keys, fill);
    // A whole value typed from a later part: it is read from the first one.
    if (!fits && FRunStart > 0 && IsDigit(keys[0]) && Distribute(0, keys, fill)) {
        FRunStart = 0;
        fits = true;
    }
    if (!fits)
        return false;
    FRunKeys = keys;
    for (int i = 0; i < PartCount(); ++i)
        FParts[i].Digits = fill.Digits[i];
    FCurrent = fill.Current;
    FSettled = fill.Settled;
    return true;
}

bool TEKPickerText::Backspace()
{
    if (PartCount() == 0)
        return false;
    // No run yet: the shortened digits become the run's keys. The next digit therefore clears the
    // part, replays these digits and then adds the new one.
    if (FRunKeys.empty()) {
        // The rest of the part becomes a run, so that digits typed next go
        // on after it instead of replacing it.
        std::string rest = FParts[FCurrent].Digits;
        if (rest.empty())
            return false;
        rest.pop_back();
        FRunStart = FCurrent;
        FRunBefore.clear();
        for (const TPart &part : FParts)
            FRunBefore.push_back(part.Digits);
        FRunBefore[FCurrent] = rest;
        FParts[FCurrent].Digits = rest;
        FRunKeys = rest;
        FSettled = rest.empty() || static_cast<int>(rest.size()) >= FParts[FCurrent].MinDigits;
        return true;
    }
    // The run is shortened by one key and replayed from its start.
    FRunKeys.pop_back();
    TFill fill;
    if (!FRunKeys.empty() && Distribute(FRunStart, FRunKeys, fill)) {
        for (int i = 0; i < PartCount(); ++i)
            FParts[i].Digits = fill.Digits[i];
        FCurrent = fill.Current;
        FSettled = fill.Settled;
        return true;
    }
    // When no keys remain, or the rest no longer fits, the snapshot comes back with the run's
    // first part left empty rather than as it was before the run.
    for (int i = 0; i < PartCount(); ++i)
        FParts[i].Digits = FRunBefore[i];
    FParts[FRunStart].Digits.clear();
    FCurrent = FRunStart;
    FSettled = true;
    return true;
}

bool TEKPickerText::Spin(int step)
{
    if (PartCount() == 0 || step == 0)
        return false;
    TPart &part = FParts[FCurrent];
    int low = 0, high = 59;
    bool wraps = true;
    switch (part.Letter) {
    case 'd': {
        low = 1;
        high = 31;
        const int month = PartOf('M'), year = PartOf('y');
        int m = 0, y = 0;
        // The day's top follows the month only when the month reads 1..12 and the year has four
        // digits at or above kMinYear; otherwise it is 31. Example: month "02", year "2023" gives
        // 28, so day "28" plus 1 wraps to 1.
        if (month >= 0 && year >= 0 && ReadSmall(FParts[month].Digits, m) && m >= 1 && m <= 12 &&
            AllDigits(FParts[year].Digits) && FParts[year].Digits.size() == 4 &&
            TryStrToInt(FParts[year].Digits, y) && y >= kMinYear)
            high = DaysInMonth(y, m);
        break;
    }
    case 'M':
        low = 1;
        high = 12;
        break;
    case 'y':
        low = kMinYear;
        high = kMaxYear;
        wraps = false;
        break;
    case 'H':
    case 'h':
        high = 23;
        break;
    default:
        break;
    }
    int value = 0;
    // An empty or non-numeric part takes the bottom of its range without applying the step: an
    // empty "MM" becomes "01".
    if (!AllDigits(part.Digits) || part.Digits.size() > 4 || !TryStrToInt(part.Digits, value)) {
        value = low;
    } else {
        value += step;
        // Past either end a wrapping part jumps to the other end, whatever the step's size; the
        // year stays at the end it reached.
        if (value > high)
            value = wraps ? low : high;
        else if (value < low)
            value = wraps ? high : low;
    }
    const std::string digits = Padded(value, FCurrent);
    EndRun();
    // The run has ended even when nothing changes, for example a year stepped up at kMaxYear.
    if (digits == part.Digits)
        return false;
    part.Digits = digits;
    return true;
}

bool TEKPickerText::Settled() const
{
    return FSettled;
}
