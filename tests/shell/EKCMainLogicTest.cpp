/*
 * Tests the main window's helpers that need no window: caption texts, picking module icon files
 * from settings lines, converting the keep-alive interval to milliseconds, finding the Ctrl+Enter
 * action, the information box texts and reading a server-info answer. The parameterised suites
 * name each case after its Name field, so a failure report shows which row broke.
 */
#include "EKCMainLogic.h"

#include "EKBActions.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(MainLogicTest, CaptionsCarryTheSessionThenTheModuleTitle)
{
    EXPECT_EQ(CaptionWithSession("WEK", 17), "WEK (session: 17)");
    EXPECT_EQ(ModuleCaption("Orders"), "WEK - Orders");
}

// Lines are settings lines, Files the icon files expected for module 5 in the order they are
// applied, and Fails whether IconSteps must report a failure text.
struct TIconCase
{
    const char *Name;
    std::vector<std::string> Lines;
    std::vector<std::string> Files;
    bool Fails;
};

class IconStepsTest : public ::testing::TestWithParam<TIconCase>
{
};

TEST_P(IconStepsTest, PicksTheModulesLinesInOrderAndStopsAtABadOne)
{
    const TIconCase &c = GetParam();
    // Only lines for module 5 are wanted, so the "m6" line in OtherModule contributes nothing and
    // is no failure.
    const TEKIconSteps steps = IconSteps(c.Lines, 5);
    EXPECT_EQ(steps.Files, c.Files);
    EXPECT_EQ(!steps.Failure.empty(), c.Fails) << steps.Failure;
}

// LaterWins shows that both the "m5" and "x5" prefixes match module 5 and every match is kept in
// order, so the last one is applied last. LettersStop keeps the files before the non-numeric line,
// drops everything after it and reports a failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconStepsTest,
    ::testing::Values(
        TIconCase{"None", {}, {}, false}, TIconCase{"OtherModule", {"m6=six.png"}, {}, false},
        TIconCase{"LaterWins", {"m5=a.png", "m6=b.png", "x5=c.png"}, {"a.png", "c.png"}, false},
        TIconCase{"LettersStop", {"m5=a.png", "xabc=b.png", "m5=c.png"}, {"a.png"}, true},
        TIconCase{"NoEqualsStops", {"m5"}, {}, true}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(MainLogicTest, KeepAliveIntervalNeverWrapsToAShortOne)
{
    // Up to INT_MAX / 1000 seconds, the result is an exact product, so 30 gives 30000. One second
    // more would overflow an int, so the result is held at INT_MAX instead of wrapping to a short
    // or negative interval. Zero and negative settings give 0.
    const std::vector<std::pair<std::int32_t, int>> rows = {{0, 0},
                                                            {-5, 0},
                                                            {30, 30000},
                                                            {INT_MAX / 1000, INT_MAX / 1000 * 1000},
                                                            {INT_MAX / 1000 + 1, INT_MAX},
                                                            {INT_MAX, INT_MAX}};
    for (const auto &[seconds, ms] : rows)
        EXPECT_EQ(KeepAliveMilliseconds(seconds), ms) << seconds;
}

TEST(MainLogicTest, CtrlEnterActionIsFoundByItsShortcut)
{
    // A null action list gives null instead of failing, and the Ctrl+N action is passed over. Only
    // the action whose shortcut is "Ctrl+Enter" is returned, identified by its id 8.
    EXPECT_EQ(CtrlEnterAction(nullptr), nullptr);
    TEKFormActions actions;
    actions.AddAction(ekacMain, 7, "Ctrl+N", "New");
    EXPECT_EQ(CtrlEnterAction(&actions), nullptr);
    actions.AddAction(ekacMain, 8, "Ctrl+Enter", "Save");
    const TEKActionListItem *found = CtrlEnterAction(&actions);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Id, 8);
}

TEST(MainLogicTest, InformationTextsHaveACarriageReturnBetweenTheirLines)
{
    // The lines are joined by a bare carriage return, with no line feed.
    EXPECT_EQ(ConnectionInfoText("srv", 8080, "app", 60), "srv:8080/app\rrefresh interval: 60");
    EXPECT_EQ(UserInfoText("anna", 17), "user: anna\rsession: 17");
}

// DBInfo is the expected ident, version and modif joined by single spaces. A missing part leaves
// its space in place, so "only version 11" reads " 11 ".
struct TServerInfoCase
{
    const char *Name;
    const char *Answer; // none: no answer at all
    const char *Version;
    const char *DBInfo;
};

class ServerInfoTest : public ::testing::TestWithParam<TServerInfoCase>
{
};

TEST_P(ServerInfoTest, ReadsTheChildrenThatArePresent)
{
    const TServerInfoCase &c = GetParam();
    std::unique_ptr<TEKXML> answer;
    if (c.Answer) {
        answer = std::make_unique<TEKXML>();
        ASSERT_EQ(answer->LoadFromStream(std::string_view(c.Answer)), 0);
    }
    const TEKServerInfo info = ReadServerInfo(answer.get());
    EXPECT_EQ(info.Version, c.Version);
    EXPECT_EQ(info.DBInfoText(), c.DBInfo);
}

// AnyRootName shows the root element's name is not checked. Missing children, or no answer at all
// (a null pointer), give empty strings, so DBInfoText still yields two spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerInfoTest,
    ::testing::Values(
        TServerInfoCase{"Full",
                        "<re_serverinfo><version>3.2</version><dbinfo_ident>SQLite</dbinfo_ident>"
                        "<dbinfo_version>3.40</dbinfo_version><dbinfo_modif>demo.db</dbinfo_modif>"
                        "</re_serverinfo>",
                        "3.2", "SQLite 3.40 demo.db"},
        TServerInfoCase{"OnlyDBVersion",
                        "<re_serverinfo><version>3.2</version><dbinfo_version>11</dbinfo_version>"
                        "</re_serverinfo>",
                        "3.2", " 11 "},
        TServerInfoCase{"AnyRootName", "<other><version>4</version></other>", "4", "  "},
        TServerInfoCase{"NoVersion",
                        "<re_serverinfo><dbinfo_ident>X</dbinfo_ident></re_serverinfo>", "", "X  "},
        TServerInfoCase{"NoChildren", "<re_serverinfo/>", "", "  "},
        TServerInfoCase{"NoAnswer", nullptr, "", "  "}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
