/*
 * Checks the widget-free command logic of form windows. It covers planning a menu bar from a
 * module action list and a window's own list, and merging a module window's bar with a child's. It
 * also covers the built-in window commands, key lookup, what Enter runs, command routing and the
 * bounded notice queue. The FormLogicTest fixture resets run state around each test and maps every
 * form text to "t<id>", so each expected caption names a text id instead of a translated word.
 * Lines flattens a planned menu into strings that compare in one assertion. MergesByGroupIndex
 * runs once per TMergeCase row.
 */
#include "EKCFormCommands.h"
#include "EKCFormHooks.h"

#include "EKBActions.h"
#include "EKBFormDesc.h"
#include "EKPTransport.h"
#include "EKTestReset.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// These tests run without a QApplication: the form logic needs no widget.

namespace {

// Fixture for the widget-free tests; it gives every test the same cleared state and the same text
// source.
class FormLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts each test from a cleared run state.
        ResetRunState();
        // Every form text becomes "t" plus its id, so text 16 reads "t16" and the expectations
        // below compare against ids.
        SetFormTextSource([](int id) { return "t" + std::to_string(id); });
    }
    // Resets again so the replaced text source and other run state do not reach the next test.
    void TearDown() override { ResetRunState(); }
};

// One line per item: "caption|shortcut|command" for commands, "[caption]"
// for disabled items, "-" for separators, "<edit>" and "<window>".
std::vector<std::string> Lines(const TEKMenuPlan &menu)
{
    std::vector<std::string> lines;
    for (const TEKMenuItemPlan &item : menu.Items) {
        switch (item.Kind) {
        case TEKMenuItemKind::Command:
            lines.push_back(item.Caption + "|" + item.ShortCut + "|" +
                            std::to_string(item.CommandId));
            break;
        case TEKMenuItemKind::Disabled:
            lines.push_back("[" + item.Caption + "]");
            break;
        case TEKMenuItemKind::Separator:
            // A separator keeps its own caption, which every plan checked here sets to "-".
            lines.push_back(item.Caption);
            break;
        case TEKMenuItemKind::EditItems:
            lines.push_back("<edit>");
            break;
        case TEKMenuItemKind::WindowItems:
            lines.push_back("<window>");
            break;
        case TEKMenuItemKind::PrintItem:
            // A print item carries its own caption and shortcut, written in angle brackets to tell
            // it from a plain command.
            lines.push_back("<print " + item.Caption + "|" + item.ShortCut + ">");
            break;
        }
    }
    return lines;
}

using Strings = std::vector<std::string>;

// A child's bar takes the module's main and settings actions and the child's own main and record
// actions; the module's record action shows nowhere.
TEST_F(FormLogicTest, ChildMenuBarFollowsTheTable)
{
    TEKFormActions module;
    module.AddAction(ekacMain, 101, "F9", "Module main");
    module.AddAction(ekacSettings, 102, "", "Module settings");
    module.AddAction(ekacRecord, 103, "", "Module record");
    TEKFormActions own;
    own.AddAction(ekacRecord, 201, "Ctrl+N", "New");
    own.AddAction(ekacMain, 202, "", "Own main");
    own.AddAction(ekacSettings, 203, "", "Own settings");
    own.AddAction(ekacRecord, 204, "", "Delete");
    // Appends the built-in window commands after the child's own actions.
    AddBuiltInCommands(own);

    // With false the bar is planned for a child window, so it has the record menu of group 3 that
    // the module window's bar lacks.
    const std::vector<TEKMenuPlan> menus = PlanMenuBar(&module, &own, false);

    ASSERT_EQ(menus.size(), 6u);
    // Six menus in group order 1, 2, 3, 6, 7, 8; each caption is the text id the planner chose for
    // that menu.
    const int groups[] = {1, 2, 3, 6, 7, 8};
    const char *captions[] = {"t1", "t3", "t4", "t5", "t6", "t7"};
    for (std::size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(menus[i].GroupIndex, groups[i]);
        EXPECT_EQ(menus[i].Caption, captions[i]);
    }
    // Module main actions, a separator, own main actions, then the print item and two fixed items
    // with client command ids -10 and -1, the last bound to Alt+F4.
    EXPECT_EQ(Lines(menus[0]), (Strings{"Module main|F9|101", "-", "Own main||202", "-", "<print t16|Ctrl+P>",
                                        "-", "t40||-10", "t2|Alt+F4|-1"}));
    // The edit menu is one EditItems placeholder.
    EXPECT_EQ(Lines(menus[1]), (Strings{"<edit>"}));
    // Only the own record actions; the built-in commands are on no menu.
    EXPECT_EQ(Lines(menus[2]), (Strings{"New|Ctrl+N|201", "Delete||204"}));
    // Settings come from the module window only.
    EXPECT_EQ(Lines(menus[3]), (Strings{"[t9]", "-", "Module settings||102", "-", "[t10]"}));
    // The window menu is one placeholder; the last menu holds fixed items, each with a negative
    // client command id.
    EXPECT_EQ(Lines(menus[4]), (Strings{"<window>"}));
    EXPECT_EQ(Lines(menus[5]),
              (Strings{"t11|F1|-8", "t12||-9", "-", "t14||-3", "t31||-4", "t15||-7"}));
}

// The module window passes itself as both lists; true drops the record menu, and its main action
// appears once.
TEST_F(FormLogicTest, ModuleMenuBarHasNoRecordMenuAndNoOwnActions)
{
    TEKFormActions module;
    module.AddAction(ekacMain, 101, "", "Module main");
    module.AddAction(ekacRecord, 103, "", "Module record");

    const std::vector<TEKMenuPlan> menus = PlanMenuBar(&module, &module, true);

    std::vector<int> groups;
    for (const TEKMenuPlan &menu : menus)
        groups.push_back(menu.GroupIndex);
    // Five menus: the groups of a child's bar without 3.
    EXPECT_EQ(groups, (std::vector<int>{1, 2, 6, 7, 8}));
    EXPECT_EQ(Lines(menus[0]),
              (Strings{"Module main||101", "-", "<print t16|Ctrl+P>", "-", "t40||-10", "t2|Alt+F4|-1"}));
}

// With a null or an empty module list and no own list, no separator is planned before the first
// item of a menu.
TEST_F(FormLogicTest, MenusWithoutActionsHaveNoLeadingSeparators)
{
    TEKFormActions empty;
    const TEKFormActions *modules[] = {nullptr, &empty};
    for (const TEKFormActions *module : modules) {
        const std::vector<TEKMenuPlan> menus = PlanMenuBar(module, nullptr, false);
        EXPECT_EQ(Lines(menus[0]), (Strings{"<print t16|Ctrl+P>", "-", "t40||-10", "t2|Alt+F4|-1"}));
        // The record menu stays in the bar even when empty, so indexes 2 and 3 still hold groups 3
        // and 6.
        EXPECT_TRUE(menus[2].Items.empty());
        // The settings menu keeps its two disabled entries with one separator between them.
        EXPECT_EQ(Lines(menus[3]), (Strings{"[t9]", "-", "[t10]"}));
    }
}

// One merge case: the group index of each menu of the module bar and of the child bar, in order,
// and the expected merged list.
struct TMergeCase
{
    const char *Name;
    std::vector<int> Module;
    std::vector<int> Child;
    std::vector<std::string> Expected; // "m<index>" or "c<index>"
};

class FormLogicMergeTest : public ::testing::TestWithParam<TMergeCase>
{
};

TEST_P(FormLogicMergeTest, MergesByGroupIndex)
{
    const TMergeCase &c = GetParam();
    std::vector<std::string> merged;
    // Each merged menu names its bar and its index in that bar's list, so "c2" is the child's
    // third menu.
    for (const TEKMergedMenu &menu : MergeMenuBars(c.Module, c.Child))
        merged.push_back((menu.FromChild ? "c" : "m") + std::to_string(menu.Index));
    EXPECT_EQ(merged, c.Expected);
}

// A child menu replaces every module menu of its group, a group that only one bar has is kept from
// that bar, and the result runs in group order; in TwoMenusOfOneGroup child group 6 replaces m2
// and group 9 follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormLogicMergeTest,
    ::testing::Values(
        // The module window's bar and a child's: every menu of the child wins,
        // its record menu comes in at its place.
        TMergeCase{"ModuleAndChild",
                   {1, 2, 6, 7, 8},
                   {1, 2, 3, 6, 7, 8},
                   {"c0", "c1", "c2", "c3", "c4", "c5"}},
        TMergeCase{"NoChild", {1, 2, 6, 7, 8}, {}, {"m0", "m1", "m2", "m3", "m4"}},
        TMergeCase{"ChildFillsAGap", {1, 6}, {3}, {"m0", "c0", "m1"}},
        TMergeCase{"TwoMenusOfOneGroup", {1, 1, 6}, {6, 9}, {"m0", "m1", "c0", "c1"}},
        TMergeCase{"ChildReplacesBothOfAGroup", {1, 1, 6}, {1}, {"c0", "m2"}}),
    [](const auto &info) { return std::string(info.param.Name); });

// The five built-in commands follow the one existing action, so items 1 to 5 are checked and the
// count is six.
TEST_F(FormLogicTest, BuiltInCommandsWithTheirShortcutsAndTexts)
{
    TEKFormActions actions;
    actions.AddAction(ekacRecord, 5, "F5", "Refresh");
    AddBuiltInCommands(actions);

    ASSERT_EQ(actions.Actions.Count(), 6);
    // Ids -5 and -6 each appear twice, once with an F6 and once with a Tab shortcut; every name is
    // a text id.
    const struct
    {
        int Id;
        const char *ShortCut;
        const char *Name;
    } expected[] = {{-2, "Ctrl+F4", "t28"},
                    {-5, "Ctrl+F6", "t29"},
                    {-6, "Ctrl+Shift+F6", "t30"},
                    {-5, "Ctrl+Tab", "t29"},
                    {-6, "Ctrl+Shift+Tab", "t30"}};
    for (int i = 0; i < 5; ++i) {
        const TEKActionListItem *action = actions.Actions.Items(i + 1);
        EXPECT_EQ(action->Id, expected[i].Id);
        EXPECT_EQ(action->ShortCut, expected[i].ShortCut);
        EXPECT_EQ(action->Name, expected[i].Name);
        // With category ekacNone the built-ins fall into no menu of a planned bar.
        EXPECT_EQ(action->Category, ekacNone);
    }
    // Lookup with both Ctrl and Shift finds the Ctrl+Shift+Tab entry, not the Ctrl+Tab one of the
    // other id.
    EXPECT_EQ(actions.GetActionByKey(ekvkTab, ekssCtrl | ekssShift)->Id, -6);
}

TEST_F(FormLogicTest, KeyOfBothListsRunsTheModuleWindowsFirst)
{
    TEKFormActions module;
    module.AddAction(ekacMain, 11, "F7", "Module");
    TEKFormActions child;
    child.AddAction(ekacRecord, 21, "F7", "Child");
    child.AddAction(ekacRecord, 22, "Ctrl+F7", "Child ctrl");

    // ekvkF1 + 6 matches the "F7" actions; with no modifiers the module list's hit comes first,
    // the child's second, and Ctrl+F7 does not match.
    const std::vector<TEKKeyHit> both = FindKeyActions(&module, &child, ekvkF1 + 6, 0);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_FALSE(both[0].InChild);
    EXPECT_EQ(both[0].CommandId, 11);
    EXPECT_TRUE(both[1].InChild);
    EXPECT_EQ(both[1].CommandId, 21);

    // Modifiers must match exactly: with Ctrl only the child's Ctrl+F7 action is found.
    const std::vector<TEKKeyHit> ctrl = FindKeyActions(&module, &child, ekvkF1 + 6, ekssCtrl);
    ASSERT_EQ(ctrl.size(), 1u);
    EXPECT_EQ(ctrl[0].CommandId, 22);
    // Key code 0 finds nothing, and with both lists null there is nothing to search.
    EXPECT_TRUE(FindKeyActions(&module, nullptr, 0, 0).empty());
    EXPECT_TRUE(FindKeyActions(nullptr, nullptr, ekvkF1, 0).empty());
}

// The default action is the form's "Ctrl+Enter" action; Enter on a grid runs
// it unless an action of either list has plain Enter as its key.
TEST_F(FormLogicTest, DefaultActionAndWhatEnterRuns)
{
    TEKFormActions withDefault;
    withDefault.AddAction(ekacRecord, 31, "Enter", "Plain enter");
    withDefault.AddAction(ekacRecord, 32, "Ctrl+Enter", "Show");
    TEKFormActions plain;
    plain.AddAction(ekacRecord, 41, "Shift+Enter", "Shifted");
    plain.AddAction(ekacRecord, 42, "F5", "Refresh");
    // The id of the action keyed Ctrl+Enter, or 0 when no action has that key or the list is null.
    EXPECT_EQ(DefaultActionId(&withDefault), 32);
    EXPECT_EQ(DefaultActionId(&plain), 0);
    EXPECT_EQ(DefaultActionId(nullptr), 0);

    struct Case
    {
        const TEKFormActions *Module;
        const TEKFormActions *Form;
        bool RunsDefault;
    };
    // Null lists in each position; a plain Enter action in either list, module or form, stops
    // Enter from running the default.
    const Case cases[] = {
        {nullptr, nullptr, true},      {nullptr, &plain, true},
        {&plain, &plain, true},        {nullptr, &withDefault, false},
        {&withDefault, &plain, false}, {&withDefault, nullptr, false},
    };
    // The streamed flags show which case failed.
    for (const Case &c : cases)
        EXPECT_EQ(EnterRunsDefaultAction(c.Module, c.Form), c.RunsDefault)
            << (c.Module == &withDefault) << (c.Form == &withDefault);
}

TEST_F(FormLogicTest, CommandRoutes)
{
    TEKFormActions actions;
    actions.AddAction(ekacRecord, 7, "", "Seven");
    // With the second argument true every id is ignored, even a listed action or a built-in
    // command.
    EXPECT_EQ(RouteCommand(7, true, &actions, true), TEKCommandRoute::Ignore);
    EXPECT_EQ(RouteCommand(-2, true, &actions, true), TEKCommandRoute::Ignore);
    // Ids -1 to -10 go to the client without needing any list.
    EXPECT_EQ(RouteCommand(-1, false, nullptr, false), TEKCommandRoute::ClientCommand);
    EXPECT_EQ(RouteCommand(-9, false, nullptr, false), TEKCommandRoute::ClientCommand);
    EXPECT_EQ(RouteCommand(-10, false, nullptr, false), TEKCommandRoute::ClientCommand);
    // -11 lies past the client range and is unknown.
    EXPECT_EQ(RouteCommand(-11, false, nullptr, false), TEKCommandRoute::Unknown);
    // A positive id found in the list runs as that action.
    EXPECT_EQ(RouteCommand(7, false, &actions, false), TEKCommandRoute::Action);
    // An id the list lacks goes to the module window when the last argument is true, and is
    // unknown otherwise.
    EXPECT_EQ(RouteCommand(8, false, &actions, true), TEKCommandRoute::ModuleWindow);
    EXPECT_EQ(RouteCommand(8, false, &actions, false), TEKCommandRoute::Unknown);
}

TEST_F(FormLogicTest, NoticeQueueKeepsOrderAndStaysBounded)
{
    TEKNoticeQueue queue;
    // A post to an empty queue returns true; a post while an entry waits returns false.
    EXPECT_TRUE(queue.Post(NoticeChildActivated, 0));
    EXPECT_FALSE(queue.Post(NoticeKeyState, 65));
    TEKNoticeEntry entry;
    // Entries come out in posting order with their parameter.
    ASSERT_TRUE(queue.Take(entry));
    EXPECT_EQ(entry.Notice, NoticeChildActivated);
    ASSERT_TRUE(queue.Take(entry));
    EXPECT_EQ(entry.Notice, NoticeKeyState);
    EXPECT_EQ(entry.Param, 65);
    EXPECT_FALSE(queue.Take(entry));

    // 10000 posts leave at most kCapacity entries.
    for (int i = 0; i < 10000; ++i)
        queue.Post(NoticeKeyState, 0);
    EXPECT_EQ(queue.Count(), TEKNoticeQueue::kCapacity);
    // A post to a full queue still lands at the end: the count stays at capacity and this entry is
    // the last one taken.
    queue.Post(NoticePostActions, 0);
    EXPECT_EQ(queue.Count(), TEKNoticeQueue::kCapacity);
    TEKNoticeEntry last;
    while (queue.Take(entry))
        last = entry;
    EXPECT_EQ(last.Notice, NoticePostActions);
}

} // namespace
