// The module window's rules: which window a tab stands for, window
// switching, and what the shortcut bar shows and where.
#include "EKCModuleLogic.h"

#include "EKBActions.h"
#include "EKCFormCommands.h"
#include "EKCFormHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

// These tests run without a QApplication: the module window's rules need no
// widget.

namespace {

TEST(ShortcutStateLabel, EveryModifierState)
{
    struct TRow
    {
        TEKShiftState State;
        const char *Label;
    };
    const TRow rows[] = {
        {0, ""},
        {ekssShift, "Shift"},
        {ekssAlt, ""},
        {ekssShift | ekssAlt, "??"},
        {ekssCtrl, "Ctrl"},
        {ekssCtrl | ekssShift, "Ctrl+Shift"},
        {ekssCtrl | ekssAlt, "Ctrl+Alt"},
        {ekssCtrl | ekssAlt | ekssShift, "??"},
    };
    // The state is printed as an int, so a failing row shows which flags it had.
    for (const TRow &row : rows)
        EXPECT_EQ(ShortcutStateLabel(row.State), row.Label) << int(row.State);
}

// "caption=id" per button.
std::vector<std::string> Lines(const std::vector<TEKShortcutButton> &buttons)
{
    std::vector<std::string> lines;
    for (const TEKShortcutButton &button : buttons)
        lines.push_back(button.Caption + "=" + std::to_string(button.CommandId));
    return lines;
}

// Module stands for the module window's actions and Child for those of the window in the active
// tab. Each test gets both lists fresh.
class ShortcutBarPlanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The built-in commands take their names when they are added.
        SetFormTextSource([](int id) { return "t" + std::to_string(id); });
        // The module window has a function key, a keyless settings action, one Alt shortcut and
        // one Ctrl shortcut.
        Module.AddAction(ekacMain, 101, "F7", "Orders");
        Module.AddAction(ekacSettings, 102, "", "Printers");
        Module.AddAction(ekacMain, 103, "Alt+X", "Extras");
        Module.AddAction(ekacMain, 104, "Ctrl+F10", "Report");
        // The child's record actions cover every modifier combination except Ctrl+Shift+Alt, so
        // that row of the plan must come out empty.
        Child.AddAction(ekacRecord, 201, "Ctrl+N", "New");
        Child.AddAction(ekacRecord, 202, "F8", "Check");
        Child.AddAction(ekacMain, 203, "", "Export");
        Child.AddAction(ekacRecord, 204, "F10", "Totals");
        Child.AddAction(ekacRecord, 205, "Ins", "Insert");
        Child.AddAction(ekacRecord, 206, "Shift+Alt+D", "Dump");
        Child.AddAction(ekacRecord, 207, "Ctrl+Alt+D", "Debug");
        Child.AddAction(ekacRecord, 208, "Ctrl+Shift+F6", "Back");
        Child.AddAction(ekacRecord, 209, "Shift+F2", "Shifted");
        // This must come after the text source is set, because the built-in names are fixed here.
        // With the source, id 28 is named "t28". The expected rows show the built-ins on Ctrl+F4
        // (-2), Ctrl+F6 and Ctrl+Tab (both -5), and Ctrl+Shift+F6 and Ctrl+Shift+Tab (both -6).
        // One command with two keys gets two buttons.
        AddBuiltInCommands(Child);
    }
    // Resetting the source to null keeps the "t" names out of tests that run later.
    void TearDown() override { SetFormTextSource(nullptr); }

    TEKFormActions Module;
    TEKFormActions Child;
};

TEST_F(ShortcutBarPlanTest, ButtonsOfEachModifierStateInShortcutOrder)
{
    struct TRow
    {
        TEKShiftState State;
        std::vector<std::string> Buttons;
    };
    // F10 comes after F8, so keys are ordered by number: by text, "F10" would sort before "F7".
    // Ins follows the function keys. In the Ctrl row, Ctrl+N and Ctrl+Tab come after every Ctrl+F
    // key.
    const std::vector<TRow> rows = {
        // Function keys by number before other keys; the keyless actions last,
        // the one collected last first.
        {0,
         {"F7 - Orders=101", "F8 - Check=202", "F10 - Totals=204", "Ins - Insert=205", "Export=203",
          "Printers=102"}},
        // Module window's and child's actions of one state come together.
        {ekssCtrl,
         {"Ctrl+F4 - t28=-2", "Ctrl+F6 - t29=-5", "Ctrl+F10 - Report=104", "Ctrl+N - New=201",
          "Ctrl+Tab - t29=-5"}},
        {ekssAlt, {"Alt+X - Extras=103"}},
        {ekssShift, {"Shift+F2 - Shifted=209"}},
        {ekssShift | ekssAlt, {"Shift+Alt+D - Dump=206"}},
        {ekssCtrl | ekssAlt, {"Ctrl+Alt+D - Debug=207"}},
        {ekssCtrl | ekssShift,
         {"Ctrl+Shift+F6 - Back=208", "Ctrl+Shift+F6 - t30=-6", "Ctrl+Shift+Tab - t30=-6"}},
        {ekssCtrl | ekssShift | ekssAlt, {}},
    };
    for (const TRow &row : rows) {
        std::vector<std::string> lines = Lines(PlanShortcutBar(&Module, &Child, row.State));
        // Back (208) and the built-in t30 (-6) share Ctrl+Shift+F6. Sorting the first two lines
        // puts "Back" before "t30", since 'B' < 't', so either plan order passes.
        if (row.State == (ekssCtrl | ekssShift)) {
            // Two actions on one key compare equal: their order is open.
            ASSERT_EQ(lines.size(), 3u);
            // Only the first two lines are sorted, so Ctrl+Shift+Tab is still checked to come
            // after both.
            std::sort(lines.begin(), lines.begin() + 2);
        }
        EXPECT_EQ(lines, row.Buttons) << int(row.State);
    }
}

TEST_F(ShortcutBarPlanTest, WithoutAChildOnlyTheModuleWindowsActions)
{
    // With no child, only the module window's no-modifier actions remain: the F7 key and the
    // keyless Printers.
    EXPECT_EQ(Lines(PlanShortcutBar(&Module, nullptr, 0)),
              (std::vector<std::string>{"F7 - Orders=101", "Printers=102"}));
    // The only Alt action is Module's Extras, so with no module window the Alt bar is empty.
    EXPECT_EQ(Lines(PlanShortcutBar(nullptr, &Child, ekssAlt)), std::vector<std::string>{});
    EXPECT_TRUE(PlanShortcutBar(nullptr, nullptr, 0).empty());
}

TEST_F(ShortcutBarPlanTest, LeavesTheActionListsAsTheyWere)
{
    PlanShortcutBar(&Module, &Child, 0);
    ASSERT_EQ(Module.Actions.Count(), 4);
    EXPECT_EQ(Module.Actions.Items(0)->Name, "Orders");
    EXPECT_EQ(Module.Actions.Items(1)->Name, "Printers");
    // Printers and Export are the keyless items. Their SortPos is still 0 after planning.
    EXPECT_EQ(Module.Actions.Items(1)->SortPos, 0);
    EXPECT_EQ(Child.Actions.Items(2)->SortPos, 0);
}

TEST_F(ShortcutBarPlanTest, ShortcutTextThatIsNoShortcutCountsAsWithoutModifiers)
{
    TEKFormActions odd;
    // "Ctrl+" has no key and "Hyper+Q" has an unknown modifier. Neither is read as a Ctrl
    // shortcut, so both land among the no-modifier buttons.
    odd.AddAction(ekacMain, 1, "Ctrl+", "Broken");
    odd.AddAction(ekacMain, 2, "Hyper+Q", "Unknown");
    EXPECT_EQ(Lines(PlanShortcutBar(&odd, nullptr, 0)).size(), 2u);
    EXPECT_TRUE(PlanShortcutBar(&odd, nullptr, ekssCtrl).empty());
}

TEST(SwitchTabIndex, WrapsAtBothEnds)
{
    struct TRow
    {
        int Selected;
        int Count;
        bool Forward;
        int Expected;
    };
    // A step past either end wraps to the other end. With no selection (-1), or with an index past
    // the end (5 of 3), forward gives 0 and backward gives the last tab. A single tab always gives
    // 0. A zero or negative count gives -1.
    const TRow rows[] = {
        {0, 3, true, 1},  {1, 3, true, 2},  {2, 3, true, 0},  {0, 3, false, 2},   {2, 3, false, 1},
        {1, 3, false, 0}, {0, 1, true, 0},  {0, 1, false, 0}, {-1, 3, true, 0},   {-1, 3, false, 2},
        {5, 3, true, 0},  {5, 3, false, 2}, {0, 0, true, -1}, {-1, 0, false, -1}, {0, -2, true, -1},
    };
    for (const TRow &row : rows)
        EXPECT_EQ(SwitchTabIndex(row.Selected, row.Count, row.Forward), row.Expected)
            << row.Selected << "/" << row.Count << (row.Forward ? " forward" : " backward");
}

TEST(TabOfInstance, TheFirstItemWithTheInstance)
{
    TEKCModuleWinList list;
    // Instance 7 is given twice, at positions 0 and 2, to show that the first match wins.
    for (std::int32_t instance : {7, 8, 7, 9})
        list.Add()->Instance = instance;
    EXPECT_EQ(TabOfInstance(list, 7), 0);
    EXPECT_EQ(TabOfInstance(list, 8), 1);
    EXPECT_EQ(TabOfInstance(list, 9), 3);
    EXPECT_EQ(TabOfInstance(list, 77), std::nullopt);
    EXPECT_EQ(TabOfInstance(TEKCModuleWinList(), 7), std::nullopt);
}

TEST(PlaceShortcutControls, LabelAtFiveButtonsThreeApart)
{
    struct TRow
    {
        const char *Name;
        std::optional<int> LabelWidth;
        std::vector<int> ButtonWidths;
        std::optional<int> LabelLeft;
        std::vector<int> ButtonLefts;
    };
    // With a label 30 wide at 5, the first button starts at 5 + 30 + 3 = 38 and the next at 38 +
    // 40 + 3 = 81. Without a label, the buttons start at 1, so they sit at 1, 44 (1 + 40 + 3) and
    // 97 (44 + 50 + 3).
    const TRow rows[] = {
        {"label and buttons", 30, {40, 50}, 5, {38, 81}},
        {"buttons alone start at 1", std::nullopt, {40, 50, 20}, std::nullopt, {1, 44, 97}},
        {"label alone", 30, {}, 5, {}},
        {"nothing", std::nullopt, {}, std::nullopt, {}},
    };
    for (const TRow &row : rows) {
        const TEKShortcutPlacement placement =
            PlaceShortcutControls(row.LabelWidth, row.ButtonWidths);
        EXPECT_EQ(placement.LabelLeft, row.LabelLeft) << row.Name;
        EXPECT_EQ(placement.ButtonLefts, row.ButtonLefts) << row.Name;
    }
}

// A row gives the editor's state and the enabled actions as letters: Cut,
// cOpy, Paste, Delete, select All, Undo.
TEST(EditActionsEnabled, FollowTheFocusedEditor)
{
    struct TRow
    {
        const char *Case;
        TEKFocusedEditorState Editor;
        const char *Enabled;
    };
    // IsEditor stays false while every other flag is set. The empty expectation shows that the
    // flags count only inside an editor.
    TEKFocusedEditorState none;
    none.HasText = none.HasSelection = none.CanUndo = none.ClipboardHasText = true;
    // Builds an editor state. ReadOnly and Concealed keep their defaults.
    const auto editor = [](bool text, bool selection, bool undo, bool clipboard) {
        TEKFocusedEditorState state;
        state.IsEditor = true;
        state.HasText = text;
        state.HasSelection = selection;
        state.CanUndo = undo;
        state.ClipboardHasText = clipboard;
        return state;
    };
    // A read-only editor with everything available still allows only Copy and select All.
    TEKFocusedEditorState readOnly = editor(true, true, true, true);
    readOnly.ReadOnly = true;
    // A concealed editor loses Cut and Copy but keeps Paste, Delete, select All and Undo.
    TEKFocusedEditorState password = editor(true, true, true, true);
    password.Concealed = true;
    // A selection enables Cut, Copy and Delete. Any text enables select All. Undo needs CanUndo,
    // and Paste needs clipboard text.
    const TRow rows[] = {
        {"no editor", none, ""},
        {"empty editor, empty clipboard", editor(false, false, false, false), ""},
        {"text without a selection", editor(true, false, false, false), "A"},
        {"selected text", editor(true, true, false, false), "CODA"},
        {"text on the clipboard", editor(false, false, false, true), "P"},
        {"after an edit", editor(true, false, true, false), "AU"},
        {"everything", editor(true, true, true, true), "COPDAU"},
        {"read-only", readOnly, "OA"},
        {"password", password, "PDAU"},
    };
    for (const TRow &row : rows) {
        const TEKEditActionsEnabled enabled = EditActionsEnabled(row.Editor);
        std::string letters;
        // Letters are appended in the fixed order C, O, P, D, A, U, so each expected string must
        // follow that order.
        for (const auto &[on, letter] : {std::pair{enabled.Cut, 'C'},
                                         {enabled.Copy, 'O'},
                                         {enabled.Paste, 'P'},
                                         {enabled.Delete, 'D'},
                                         {enabled.SelectAll, 'A'},
                                         {enabled.Undo, 'U'}})
            if (on)
                letters += letter;
        EXPECT_EQ(letters, row.Enabled) << row.Case;
    }
}

TEST(StandardCaption, TheLibrarysTextElseTheFallback)
{
    EXPECT_EQ(StandardCaption(19, "&Ausschneiden", "Cu&t"), "&Ausschneiden");
    // "!19" is the placeholder for id 19, so the fallback is used. An empty text falls back too.
    EXPECT_EQ(StandardCaption(19, "!19", "Cu&t"), "Cu&t");
    EXPECT_EQ(StandardCaption(19, "", "Cu&t"), "Cu&t");
    // Only the placeholder of the id itself stands for a missing text.
    EXPECT_EQ(StandardCaption(19, "!20", "Cu&t"), "!20");
}

TEST(UniqueMnemonics, LaterClashesMoveToAFreeLetter)
{
    struct TRow
    {
        const char *Name;
        std::vector<std::string> Captions;
        std::vector<std::string> Expected;
    };
    // A later clash takes its first free letter. "&Datensatz" loses D to "&Datei" and takes a.
    // "&Datei sichern" prefers the next word's first letter, s. "&Abe" finds A and b taken, so it
    // takes e. In "&Datensatz" before "&Ablage" and "&Tools", a and t are kept for those captions,
    // so it lands on e. With A and b both gone, "&Ab" drops its mark. In "&A && C", the literal
    // "&&" is skipped and C is chosen.
    const TRow rows[] = {
        {"distinct letters stay", {"&File", "&Edit", "&Record"}, {"&File", "&Edit", "&Record"}},
        {"the later one of a clash moves, ahead of its first free letter",
         {"&Datei", "&Bearbeiten", "&Datensatz"},
         {"&Datei", "&Bearbeiten", "D&atensatz"}},
        {"a word's first letter before any other",
         {"&Datei", "&Datei sichern"},
         {"&Datei", "Datei &sichern"}},
        {"case does not matter", {"&datei", "&Datensatz"}, {"&datei", "D&atensatz"}},
        {"three clashes, each finds its own", {"&Abc", "&Abd", "&Abe"}, {"&Abc", "A&bd", "Ab&e"}},
        {"a moved letter never takes the letter of a caption further on",
         {"&Datei", "&Datensatz", "&Ablage", "&Tools"},
         {"&Datei", "Dat&ensatz", "&Ablage", "&Tools"}},
        {"no letter left: the caption loses its mark", {"&Ab", "&Ba", "&Ab"}, {"&Ab", "&Ba", "Ab"}},
        {"a literal ampersand is kept and never chosen",
         {"&A && B", "A && &B", "&A && C"},
         {"&A && B", "A && &B", "A && &C"}},
        {"a caption without a letter stays and takes none",
         {"Orders", "&Orders"},
         {"Orders", "&Orders"}},
        {"national letters compare without case and may be chosen",
         {"&\xC3\x9C"
          "bersicht",
          "&\xC3\xBC"
          "ber",
          "\xC3\xBC&\xC3\xBC"},
         {"&\xC3\x9C"
          "bersicht",
          "\xC3\xBC&ber", "\xC3\xBC\xC3\xBC"}},
        {"digits count as letters, punctuation does not",
         {"&1 Eins", "&1 - 2"},
         {"&1 Eins", "1 - &2"}},
    };
    // Captions are handled in list order, so each expected list assumes the earlier captions keep
    // their letters.
    for (const TRow &row : rows)
        EXPECT_EQ(UniqueMnemonics(row.Captions), row.Expected) << row.Name;
}

TEST(UniqueMnemonics, GermanMenuBarGetsDistinctLetters)
{
    // The German locale library's menu captions in menu-bar order: "Datei"
    // and "Datensatz" both asked for Alt+D.
    const std::vector<std::string> bar = {"&Datei",  "&Bearbeiten", "&Datensatz",
                                          "E&xtras", "&Fenster",    "&Hilfe"};
    const std::vector<std::string> unique = UniqueMnemonics(bar);
    std::vector<char> letters;
    // Every caption must still carry a mark. The letter after it is upper-cased so that d and D
    // count as one.
    for (const std::string &caption : unique) {
        const std::size_t at = caption.find('&');
        ASSERT_NE(at, std::string::npos) << caption;
        letters.push_back(static_cast<char>(std::toupper(caption[at + 1])));
    }
    std::sort(letters.begin(), letters.end());
    // After sorting, adjacent_find finds no equal neighbours only when all six letters differ.
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end());
    EXPECT_EQ(unique[0], "&Datei");
    EXPECT_EQ(unique[2], "D&atensatz");
}

} // namespace

namespace {

struct TMenuEntryCase
{
    int Ordinal;
    const char *Title;
    const char *Entry;
};

class WindowMenuEntryTest : public ::testing::TestWithParam<TMenuEntryCase>
{
};

TEST_P(WindowMenuEntryTest, NumberedForTheKeyboardWithTheTitleAsItIs)
{
    const TMenuEntryCase &c = GetParam();
    EXPECT_EQ(WindowMenuEntry(c.Ordinal, c.Title), c.Entry);
}

// Ordinals 1 to 9 get a keyboard mark and 10 gets none. A '&' in the title is doubled so it shows
// as itself. An empty title leaves "&3 ". A long title is cut and ends in "...".
INSTANTIATE_TEST_SUITE_P(Cases, WindowMenuEntryTest,
                         ::testing::Values(TMenuEntryCase{1, "Items", "&1 Items"},
                                           TMenuEntryCase{9, "Items", "&9 Items"},
                                           TMenuEntryCase{10, "Items", "10 Items"},
                                           TMenuEntryCase{2, "Tom & Jerry", "&2 Tom && Jerry"},
                                           TMenuEntryCase{3, "", "&3 "},
                                           TMenuEntryCase{
                                               4,
                                               "\xC4\x8C"
                                               "eská republika, Slovensko, Polska, Magyarország, "
                                               "Österreich, Deutschland",
                                               "&4 \xC4\x8C"
                                               "eská republika, Slovensko, Polska, Magyarország, "
                                               "Österreich..."}));

struct TDocumentTitleCase
{
    const char *DocumentTitle;
    const char *Expected;
};

class DocumentWindowTitleTest : public ::testing::TestWithParam<TDocumentTitleCase>
{
};

TEST_P(DocumentWindowTitleTest, TheDocumentsTitleOnOneLineOrTheFormsName)
{
    // "Document" is the form's name, used when the document's title has nothing to show.
    EXPECT_EQ(DocumentWindowTitle("Document", GetParam().DocumentTitle), GetParam().Expected);
}

// Runs of spaces, tabs and line breaks become one space and the ends are trimmed. The control
// character becomes a space. A title of 61 characters is cut to 60 followed by "...".
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentWindowTitleTest,
    ::testing::Values(TDocumentTitleCase{"Items", "Items"}, TDocumentTitleCase{"", "Document"},
                      TDocumentTitleCase{" \t\r\n ", "Document"},
                      TDocumentTitleCase{"  Server\r\n\treport  ", "Server report"},
                      TDocumentTitleCase{"a\x01"
                                         "b",
                                         "a b"},
                      TDocumentTitleCase{
                          "0123456789012345678901234567890123456789012345678901234567890",
                          "012345678901234567890123456789012345678901234567890123456789..."}));

} // namespace
