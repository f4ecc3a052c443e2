#include "EKCFormHooks.h"

#include "EKTestReset.h"

#include <gtest/gtest.h>

namespace {

// Every hook of the form layer is set, then the one reset puts each back: a
// hook the reset forgets would carry one test's fake into the next.
TEST(FormHooksTest, ResetPutsEveryHookBack)
{
    SetFormTextSource([](std::int32_t) { return std::string("x"); });
    static int store;
    SetFormProfileStore(reinterpret_cast<TEKBProfileManager *>(&store));
    SetProgramHaltHandler([] {});
    RequestProgramHalt();
    SetProgramCommands({[] {}, [] {}, [] {}, [] {}, [](const std::string &) {}, [] {}});
    SetFileDialogs({[](QWidget *) { return std::string(); },
                    [](QWidget *, const std::string &) { return std::string(); }});
    SetGridDialogs({[](QWidget *, const std::string &, TEKExportChoice &) { return std::string(); },
                    [](QWidget *, int) { return TEKFetchChoice::Cancel; }});
    SetPrintDialogs({[](QWidget *, QPrinter &) { return false; }, [](QPrintPreviewDialog &) {}});
    SetGridColumnsLoader([](TEKCForm &, TEKCDBGrid &, int) {});
    SetQuickFilterBuilder([](std::int32_t, TEKCForm &, QWidget &) {});

    ResetFormHooks();

    EXPECT_EQ(FormText(5), "!5");
    EXPECT_EQ(FormProfileStore(), nullptr);
    EXPECT_FALSE(ProgramHaltRequested());
    const TEKProgramCommands &commands = ProgramCommands();
    EXPECT_FALSE(commands.ShowAbout || commands.ShowConnectionInfo || commands.ShowUserInfo ||
                 commands.ShowHelpContents || commands.ShowHelpKeyword || commands.LogInAgain);
    EXPECT_FALSE(FileDialogs().ChooseOpenFile || FileDialogs().ChooseSaveFile);
    EXPECT_FALSE(GridDialogs().ChooseExportFile || GridDialogs().AskFetchRest);
    EXPECT_FALSE(PrintDialogs().ChoosePrinter || PrintDialogs().ShowPreview);
    EXPECT_FALSE(GridColumnsLoader());
    EXPECT_FALSE(QuickFilterBuilder());
}

// The run-state reset of the tests reaches the form layer's hooks.
TEST(FormHooksTest, RunStateResetClearsTheBuilderHooks)
{
    SetGridColumnsLoader([](TEKCForm &, TEKCDBGrid &, int) {});
    SetQuickFilterBuilder([](std::int32_t, TEKCForm &, QWidget &) {});
    ResetRunState();
    EXPECT_FALSE(GridColumnsLoader());
    EXPECT_FALSE(QuickFilterBuilder());
}

} // namespace
