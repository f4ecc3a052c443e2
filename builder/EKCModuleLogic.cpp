// The module window's rules without a widget: window tabs, the shortcut bar
// and opening forms.

#include "EKCModuleLogic.h"

#include "EKBActions.h"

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
