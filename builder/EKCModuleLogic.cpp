// The module window's rules without a widget: window tabs, the shortcut bar
// and opening forms.

#include "EKCModuleLogic.h"

#include "EKBActions.h"

#include <algorithm>

// --- Window tabs -------------------------------------------------------------------

std::string OpenFormReason(std::int32_t formId, std::int32_t entityId)
{
    return "the description of form " + std::to_string(formId) + " (entity " +
           std::to_string(entityId) + ") did not load";
}

std::optional<int> TabOfInstance(const TEKCModuleWinList &list, std::int32_t instance)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->Instance == instance)
            return i;
    return std::nullopt;
}

int SwitchTabIndex(int selected, int count, bool forward)
{
    if (count <= 0)
        return -1;
    if (selected < 0 || selected >= count)
        return forward ? 0 : count - 1;
    if (forward)
        return selected + 1 < count ? selected + 1 : 0;
    return selected > 0 ? selected - 1 : count - 1;
}

// --- Shortcut bar ------------------------------------------------------------------

std::string ShortcutStateLabel(TEKShiftState state)
{
    switch (state & kAllShiftFlags) {
    case 0:
    case ekssAlt:
        return std::string();
    case ekssShift:
        return "Shift";
    case ekssCtrl:
        return "Ctrl";
    case ekssCtrl | ekssShift:
        return "Ctrl+Shift";
    case ekssCtrl | ekssAlt:
        return "Ctrl+Alt";
    default:
        return "??";
    }
}

std::vector<TEKShortcutButton> PlanShortcutBar(const TEKFormActions *moduleActions,
                                               const TEKFormActions *childActions,
                                               TEKShiftState state)
{
    TEKActionList collected;
    auto collect = [&collected, state](const TEKFormActions *actions) {
        if (!actions)
            return;
        for (int i = 0; i < actions->Actions.Count(); ++i) {
            const TEKActionListItem *action = actions->Actions.Items(i);
            if (action->GetShortCutShift() == state)
                action->CopyAction(collected);
        }
    };
    collect(moduleActions);
    collect(childActions);
    // The collection order is the last sort key: it tells keyless actions apart.
    for (int i = 0; i < collected.Count(); ++i)
        collected.Items(i)->SortPos = i + 1;
    collected.SortItems(TEKActionListItem::CompareActions);

    std::vector<TEKShortcutButton> buttons;
    buttons.reserve(static_cast<std::size_t>(collected.Count()));
    for (int i = 0; i < collected.Count(); ++i) {
        const TEKActionListItem *action = collected.Items(i);
        buttons.push_back(
            {action->ShortCut.empty() ? action->Name : action->ShortCut + " - " + action->Name,
             action->Id});
    }
    return buttons;
}

TEKShortcutPlacement PlaceShortcutControls(std::optional<int> labelWidth,
                                           const std::vector<int> &buttonWidths)
{
    constexpr int kLabelLeft = 5;
    constexpr int kFirstLeft = 1;
    constexpr int kGap = 3;
    TEKShortcutPlacement placement;
    // The right edge of the last control placed; none yet.
    std::optional<int> lastRight;
    if (labelWidth) {
        placement.LabelLeft = kLabelLeft;
        lastRight = kLabelLeft + *labelWidth;
    }
    placement.ButtonLefts.reserve(buttonWidths.size());
    for (int width : buttonWidths) {
        const int left = lastRight ? *lastRight + kGap : kFirstLeft;
        placement.ButtonLefts.push_back(left);
        lastRight = left + width;
    }
    return placement;
}

std::string TooManyFormsText(int opened)
{
    return "The server's answer opens more forms than the " + std::to_string(kMaxFormsPerAnswer) +
           " one answer may open; " + std::to_string(opened) + " were opened, the rest were not.";
}

std::string TooManyWindowsText()
{
    return std::to_string(kMaxOpenWindows) +
           " windows are open, as many as the client keeps: close some before opening another.";
}

TEKEditActionsEnabled EditActionsEnabled(const TEKFocusedEditorState &editor)
{
    TEKEditActionsEnabled enabled;
    if (!editor.IsEditor)
        return enabled;
    const bool changeable = !editor.ReadOnly;
    enabled.Copy = editor.HasSelection && !editor.Concealed;
    enabled.Cut = enabled.Copy && changeable;
    enabled.Delete = editor.HasSelection && changeable;
    enabled.Paste = editor.ClipboardHasText && changeable;
    enabled.SelectAll = editor.HasText;
    enabled.Undo = editor.CanUndo && changeable;
    return enabled;
}

namespace {

constexpr std::size_t kMaxTitleChars = 60;

// The text cut to the number of characters (not bytes: the text is UTF-8).
std::string CutTitle(const std::string &text)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (chars == kMaxTitleChars)
            return text.substr(0, i) + "...";
        ++chars;
    }
    return text;
}

} // namespace

std::string WindowMenuEntry(int ordinal, const std::string &title)
{
    std::string escaped;
    for (const char c : CutTitle(title)) {
        escaped += c;
        if (c == '&')
            escaped += '&';
    }
    const std::string number = std::to_string(ordinal);
    return (ordinal >= 1 && ordinal <= 9 ? "&" + number : number) + " " + escaped;
}

std::string DocumentWindowTitle(const std::string &formName, const std::string &documentTitle)
{
    std::string single;
    bool space = false;
    for (const char c : documentTitle) {
        // Control characters count as white space: a title is one line.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
            space = !single.empty();
            continue;
        }
        if (space)
            single += ' ';
        space = false;
        single += c;
    }
    return single.empty() ? formName : CutTitle(single);
}

// --- Captions ----------------------------------------------------------------------

std::string StandardCaption(std::int32_t id, const std::string &text, std::string_view fallback)
{
    if (text.empty() || text == "!" + std::to_string(id))
        return std::string(fallback);
    return text;
}

namespace {

// One character a caption shows (a literal "&" of "&&" included, the "&"
// that marks the Alt letter not).
struct TShownChar
{
    std::size_t Begin = 0;
    char32_t Code = 0;
    bool WordStart = false;
};

struct TParsedCaption
{
    std::vector<TShownChar> Chars;
    // The byte of the "&" that marks the Alt letter, and the letter's index
    // in Chars; none without one.
    std::optional<std::size_t> Marker;
    std::optional<std::size_t> Mnemonic;
};

// One UTF-8 character at text[at] and its length; a malformed byte stands
// alone for U+FFFD.
char32_t DecodeAt(std::string_view text, std::size_t at, std::size_t &length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    length = 1;
    if (first < 0x80)
        return first;
    const std::size_t more = first >= 0xF8   ? 0
                             : first >= 0xF0 ? 3
                             : first >= 0xE0 ? 2
                             : first >= 0xC0 ? 1
                                             : 0;
    if (more == 0 || at + more >= text.size())
        return U'\uFFFD';
    char32_t code = first & (0x3F >> more);
    for (std::size_t i = 1; i <= more; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return U'\uFFFD';
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    length = more + 1;
    return code;
}

// Letters and digits that may become an Alt letter: the ASCII ones and the
// Latin letters of the client's code page (U+00C0 to U+017F).
bool IsMnemonicLetter(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7);
}

// A key equal for the upper and the lower case of a letter.
char32_t FoldCase(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A pairs its cases as even-odd, except in the two runs
    // where the upper case is odd.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c & ~char32_t(1);
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1) == 0)
        return c - 1;
    return c;
}

TParsedCaption ParseCaption(std::string_view caption)
{
    TParsedCaption parsed;
    bool afterLetter = false;
    bool markNext = false;
    for (std::size_t at = 0; at < caption.size();) {
        if (caption[at] == '&' && at + 1 < caption.size() && caption[at + 1] == '&') {
            parsed.Chars.push_back({at, U'&', false});
            afterLetter = false;
            at += 2;
            continue;
        }
        if (caption[at] == '&') {
            // A further single "&" marks nothing; the toolkit takes the first.
            if (!parsed.Marker && at + 1 < caption.size()) {
                parsed.Marker = at;
                markNext = true;
            }
            ++at;
            continue;
        }
        std::size_t length = 1;
        const char32_t code = DecodeAt(caption, at, length);
        const bool letter = IsMnemonicLetter(code) || code > 0x17F;
        if (markNext)
            parsed.Mnemonic = parsed.Chars.size();
        markNext = false;
        parsed.Chars.push_back({at, code, letter && !afterLetter});
        afterLetter = letter;
        at += length;
    }
    return parsed;
}

// The caption with its Alt letter moved to the character that starts at
// byte newAt, or without one (none).
std::string MoveMnemonic(std::string_view caption, std::size_t marker,
                         std::optional<std::size_t> newAt)
{
    std::string out(caption.substr(0, marker));
    out.append(caption.substr(marker + 1));
    if (newAt)
        out.insert(*newAt > marker ? *newAt - 1 : *newAt, 1, '&');
    return out;
}

} // namespace

std::vector<std::string> UniqueMnemonics(const std::vector<std::string> &captions)
{
    std::vector<TParsedCaption> parsed;
    parsed.reserve(captions.size());
    std::vector<char32_t> taken;
    const auto isTaken = [&taken](char32_t key) {
        return std::find(taken.begin(), taken.end(), key) != taken.end();
    };
    // First every letter that is still free is kept, so that a caption that
    // moves never takes the letter of one further on.
    std::vector<std::size_t> moving;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        parsed.push_back(ParseCaption(captions[i]));
        const TParsedCaption &caption = parsed.back();
        if (!caption.Mnemonic)
            continue;
        const char32_t key = FoldCase(caption.Chars[*caption.Mnemonic].Code);
        if (isTaken(key))
            moving.push_back(i);
        else
            taken.push_back(key);
    }
    std::vector<std::string> result(captions);
    for (const std::size_t i : moving) {
        const TParsedCaption &caption = parsed[i];
        std::optional<std::size_t> chosen;
        for (const bool wordStartsOnly : {true, false}) {
            for (const TShownChar &c : caption.Chars)
                if (!chosen && IsMnemonicLetter(c.Code) && (c.WordStart || !wordStartsOnly) &&
                    !isTaken(FoldCase(c.Code))) {
                    chosen = c.Begin;
                    taken.push_back(FoldCase(c.Code));
                }
        }
        result[i] = MoveMnemonic(captions[i], *caption.Marker, chosen);
    }
    return result;
}
