#pragma once

#include "EKCodecs.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Dates, times and numbers as the user types them. An editor keeps the text
// as typed; these rules say whether a text is a valid value and which one,
// and how keys typed into a date or time picker fill its parts. Nothing here
// clamps, rounds or moves a typed value: a text that is not valid stays as it
// is and is refused when its value is needed.

// A date typed as "dd.mm.yyyy", read as TextToDate reads it; nothing for a
// text that is not a valid date.
std::optional<TEKDateTime> ReadTypedDate(std::string_view text);
// A time of day typed as "h:mm" or "h:mm:ss" (one or two digits a part);
// nothing for a text that is not a valid time (25:00, 10:60, 9:5x).
std::optional<TEKDateTime> ReadTypedTime(std::string_view text);
// A number with "." as the decimal point: an optional "-", digits and at most
// decimals digits after the point (any number of them for a negative
// decimals); surrounding blanks are ignored. Nothing for anything else.
std::optional<double> ReadTypedNumber(std::string_view text, int decimals);

// Why a typed text is refused, in words for the user; empty when the text is
// valid. An empty date or time text is refused as well.
std::string TypedDateFault(std::string_view text);
std::string TypedTimeFault(std::string_view text);
std::string TypedNumberFault(std::string_view text, int decimals);

// The text of a date or time picker, made of parts (day, month, year or
// hour, minute, second) between fixed separators, as its display format
// says: "dd.MM.yyyy", "HH:mm", "H:mm", "HH:mm:ss". A part of two letters
// takes two digits, of one letter one or two, "yyyy" four.
//
// Typing goes into the current part. The keys typed since the user last
// chose a part (a run) fill parts from where the run began: a part that is
// full, or a separator, moves on to the next part, and a separator right
// after a full part only confirms that move. A run that no longer fits from
// where it began is a whole value typed from a later part: it fills the
// parts from the first one instead, so "31.12.2021" and "31122021" give the
// same date from any part. A key that fits neither way is refused and
// changes nothing; no part takes more digits than it has room for. What is
// typed stays as typed, valid or not.
class TEKPickerText
{
public:
    explicit TEKPickerText(std::string_view format = "dd.MM.yyyy");

    // Sets the parts anew; the value shown is kept where the new format
    // can show it.
    void SetFormat(std::string_view format);
    const std::string &Format() const { return FFormat; }
    // A format with a year is a date; any other is a time of day.
    bool IsDate() const;

    int PartCount() const { return static_cast<int>(FParts.size()); }
    const std::string &Part(int part) const { return FParts[part].Digits; }
    // The text shown: the parts between the separators.
    std::string Text() const;
    // Where a part starts in Text and how long it is, and the part a
    // position of Text belongs to (a separator belongs to the part before it).
    int PartStart(int part) const;
    int PartLength(int part) const;
    int PartAt(int position) const;

    int CurrentPart() const { return FCurrent; }
    // Chooses a part; the next key typed starts a new run there.
    void SetCurrentPart(int part);

    // The value shown, written with leading zeros as the format asks.
    void SetValue(TEKDateTime value);
    // The value of the text; nothing while it is not a valid date or time.
    std::optional<TEKDateTime> Value() const;
    // Why the text is refused; empty for a valid one.
    std::string Fault() const;

    // A typed character: digits and the separators ".", ",", "/", "-", ":"
    // and the space. False, and nothing changes, for any other character and
    // for a key that does not fit.
    bool Type(char key);
    // Takes the last digit of the current part away.
    bool Backspace();
    // Up (+1) or Down (-1) on the current part: its number steps within the
    // part's range and wraps around (the year stops at its ends). A part
    // that is not a number starts from the bottom of its range. Ends the run.
    bool Spin(int step);
    // Whether the part being typed holds as many digits as its format asks
    // for (or was finished by moving on): its text is then worth reading.
    bool Settled() const;

private:
    struct TPart
    {
        char Letter = 0; // d, M, y, H, h, m, s
        int MinDigits = 1;
        int MaxDigits = 2;
        std::string Separator; // what follows the part in the text
        std::string Digits;
    };
    struct TFill
    {
        std::vector<std::string> Digits;
        int Current = 0;
        bool Settled = true;
    };

    bool Distribute(int start, std::string_view keys, TFill &fill) const;
    void EndRun();
    int PartOf(char letter) const;
    std::string Padded(int value, int part) const;

    std::string FFormat;
    std::vector<TPart> FParts;
    int FCurrent = 0;
    // The run: where it began, the parts as they were then, its keys.
    int FRunStart = 0;
    std::vector<std::string> FRunBefore;
    std::string FRunKeys;
    bool FSettled = true;
};
