#pragma once

// What the module window decides without any widget: which form window each
// tab stands for, where window switching goes, and what the shortcut bar
// shows and where. TEKCWindowTabs and TEKCShortcutBar carry these out.

#include "EKList.h"
#include "EKShortCut.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TEKFormActions;

// --- Opening form windows ---------------------------------------------------------

// The reason shown below error code 9: the form whose description did not
// load.
std::string OpenFormReason(std::int32_t formId, std::int32_t entityId);

// --- Window tabs -------------------------------------------------------------------

// One tab of the module window's tab strip: the instance number of the form
// window it stands for.
class TEKCModuleWinListItem : public TEKCollectionItem
{
public:
    std::int32_t Instance = 0;
};
// The tabs in strip order: item i stands for the tab at index i.
using TEKCModuleWinList = TEKCollectionOf<TEKCModuleWinListItem>;

// The tab of the first item with the instance; none when no item has it.
std::optional<int> TabOfInstance(const TEKCModuleWinList &list, std::int32_t instance);

// The tab that window switching goes to from the selected one among count
// tabs: the next (forward) or the previous, wrapping at both ends. -1 without
// tabs; a selection outside the tabs starts from the first (forward) or the
// last tab.
int SwitchTabIndex(int selected, int count, bool forward);

// --- Window menu and window titles -----------------------------------------------

// The Window menu's entry of the open window at the ordinal (1 for the first
// opened): "&1 " to "&9 " and the title, so that the digit picks it, and from
// 10 on the number without a mnemonic. An ampersand of the title shows as
// itself; a title longer than 60 characters is cut with "...".
std::string WindowMenuEntry(int ordinal, const std::string &title);

// The title of a document window: the document's own title, its white space
// runs made single spaces and cut to 60 characters, or the form's name when
// the document has no title.
std::string DocumentWindowTitle(const std::string &formName, const std::string &documentTitle);

// --- Shortcut bar ------------------------------------------------------------------

// The text of the shortcut bar's modifier label for the keys being held:
// empty (no label) for none and for Alt alone, "Shift", "Ctrl", "Ctrl+Shift",
// "Ctrl+Alt", and "??" for Shift+Alt and for all three.
std::string ShortcutStateLabel(TEKShiftState state);

// One button of the shortcut bar: its caption and the command it runs.
struct TEKShortcutButton
{
    std::string Caption;
    std::int32_t CommandId = 0;
};

// The buttons of the shortcut bar for the modifier state: the module
// window's actions whose shortcut has exactly those modifiers (an action
// without a shortcut has none), then the active child's, in the shortcut
// order of the actions (function keys by number, other keys by name, keyless
// actions last). The caption is the shortcut text, " - " and the name, or the
// name alone without a shortcut. Either list may be none.
std::vector<TEKShortcutButton> PlanShortcutBar(const TEKFormActions *moduleActions,
                                               const TEKFormActions *childActions,
                                               TEKShiftState state);

// Where the shortcut bar's controls stand, in pixels from its left edge.
struct TEKShortcutPlacement
{
    // The label's left edge, when there is a label.
    std::optional<int> LabelLeft;
    // The buttons' left edges, in the order of their widths.
    std::vector<int> ButtonLefts;
};
// The label (of labelWidth, none without a label) at 5, then the buttons
// left to right 3 apart, the first at 1 when there is no label.
TEKShortcutPlacement PlaceShortcutControls(std::optional<int> labelWidth,
                                           const std::vector<int> &buttonWidths);

// --- Edit actions ------------------------------------------------------------------

// What the edit actions need to know of the editor that has the focus.
struct TEKFocusedEditorState
{
    // The focus is on a text editor at all; without one nothing applies.
    bool IsEditor = false;
    bool ReadOnly = false;
    // The text is hidden (a password): none of it may reach the clipboard.
    bool Concealed = false;
    bool HasText = false;
    bool HasSelection = false;
    bool CanUndo = false;
    bool ClipboardHasText = false;
};

// Which of the module window's edit actions are enabled.
struct TEKEditActionsEnabled
{
    bool Cut = false;
    bool Copy = false;
    bool Paste = false;
    bool Delete = false;
    bool SelectAll = false;
    bool Undo = false;

    bool operator==(const TEKEditActionsEnabled &) const = default;
};

// Copy needs a selection the user may see; cut and delete a selection they
// may change; paste text on the clipboard and an editor that takes it; select
// all some text; undo something to undo in an editor that may change. All are
// off without a focused editor.
TEKEditActionsEnabled EditActionsEnabled(const TEKFocusedEditorState &editor);

// --- Bounds on what the server can make the module window open -------------------

// Forms that the post-actions of one answer open: more than a person works
// with at once, while an answer that opens thousands keeps the window busy
// for minutes with no way to stop it.
constexpr int kMaxFormsPerAnswer = 20;
// Form windows open at once in one module window: far more than fit the
// screen; each holds its controls and data.
constexpr int kMaxOpenWindows = 100;
// The message when one answer would open more forms than kMaxFormsPerAnswer.
std::string TooManyFormsText(int opened);
// The message when a form is refused because kMaxOpenWindows are open.
std::string TooManyWindowsText();

// --- Captions ----------------------------------------------------------------------

// The caption of a standard item: text, the locale library's text of id, when
// it has one; fallback when the library has none (text is then "!" and the
// id, or empty).
std::string StandardCaption(std::int32_t id, const std::string &text, std::string_view fallback);

// The captions of a menu bar in its order (UTF-8, "&" before the Alt letter,
// "&&" a literal "&"), each with an Alt letter no other one has: the first
// caption that has a letter keeps it, and so does every caption whose letter
// is still free; each later one with a taken letter gets a letter of its own
// caption that no caption has, a word's first letter before any other, and
// loses its "&" when none is left. Letters compare without case. A caption
// without an Alt letter stays as it is.
std::vector<std::string> UniqueMnemonics(const std::vector<std::string> &captions);
