/*
 * Table tests for the login window's module choice. ModuleChoices turns "m<id>=<name>" lines into
 * display names plus the index of the default module. ChosenModule maps a list index back to a
 * form id, and KeepChosenModule reduces a module list to that id.
 */
#include "EKCLoginLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// No QApplication: the login window's decisions need no widget.

namespace {

TEST(ModuleChoicesTest, NamesInFileOrderUpToABadLine)
{
    // In the "bad line" row, reading stops at the first line whose id is not a number. The names
    // read so far stay, Complete turns false, and Selected stays -1 even though a later line holds
    // the default 7.
    const struct
    {
        const char *Name;
        std::vector<std::string> Lines;
        int DefaultModule;
        std::vector<std::string> Names;
        int Selected;
        bool Complete;
    } rows[] = {
        {"none", {}, 5, {}, -1, true},
        {"default", {"m5=Sales", "m7=Stock"}, 7, {"Sales", "Stock"}, 1, true},
        {"no default", {"m5=Sales", "m7=Stock"}, 9, {"Sales", "Stock"}, -1, true},
        {"bad line", {"m5=Sales", "mx=Bad", "m7=Stock"}, 7, {"Sales"}, -1, false},
        {"no equals", {"m5"}, 5, {}, -1, false},
    };
    for (const auto &row : rows) {
        const TEKModuleChoices choices = ModuleChoices(row.Lines, row.DefaultModule);
        EXPECT_EQ(choices.Names, row.Names) << row.Name;
        EXPECT_EQ(choices.Selected, row.Selected) << row.Name;
        EXPECT_EQ(choices.Complete, row.Complete) << row.Name;
    }
}

TEST(ChosenModuleTest, TheFormIdOfTheCurrentLine)
{
    const std::vector<std::string> lines = {"m5=Sales", "mx=Bad", "m7=Stock"};
    const struct
    {
        int Index;
        std::int32_t Chosen;
    } rows[] = {{0, 5}, {2, 7}, {1, 0}, {-1, 0}, {3, 0}};
    // Index 1 points at the unreadable "mx" line, and -1 and 3 fall outside the list. Each of
    // these gives 0 rather than a form id.
    for (const auto &row : rows)
        EXPECT_EQ(ChosenModule(lines, row.Index), row.Chosen) << row.Index;
}

TEST(KeepChosenModuleTest, LeavesOnlyTheChosenModule)
{
    const struct
    {
        std::int32_t Chosen;
        std::vector<int> Kept;
    } rows[] = {{7, {7, 7}}, {5, {5}}, {0, {}}, {9, {}}};
    // Every row starts from ids 5, 7, 8, 7. Choosing 7 keeps both duplicates in their order and 5
    // keeps its single item. Both 0 and the absent 9 leave the list empty.
    for (const auto &row : rows) {
        TEKModuleList modules;
        for (const int formId : {5, 7, 8, 7}) {
            TEKModuleDefItem *item = modules.Add();
            item->FormId = formId;
            item->Name = "Module " + std::to_string(formId);
        }
        KeepChosenModule(modules, row.Chosen);
        std::vector<int> kept;
        for (int i = 0; i < modules.Count(); ++i)
            kept.push_back(modules.Items(i)->FormId);
        EXPECT_EQ(kept, row.Kept) << row.Chosen;
    }
}

} // namespace
