/*
 * Tests the widget-free logic behind "Log in again". ReloginMayHelp decides from an error code and
 * its text whether logging in again is worth offering. RunRelogin performs the login, then loads
 * the module list, then checks that the running module may be opened, all through the callbacks in
 * TEKReloginCalls. TFakeServer supplies those callbacks as lambdas that record each request in
 * Sent and fail at the step named in FailAt. The tests can therefore check both the order of the
 * requests and where RunRelogin stops.
 */
#include "EKCReloginLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// No QApplication: the decisions of "Log in again" need no widget.

namespace {

TEST(ReloginMayHelpTest, OfferedForALostTransferOrSessionOnly)
{
    const struct
    {
        int Code;
        const char *Text;
        bool Offered;
    } rows[] = {
        {2, "WEK.00002: http exception (cannot connect to 127.0.0.1:47311)", true},
        {2, "WEK.00002: http exception", true},
        // The user stopped waiting: the session is as it was.
        {2, "WEK.00002: http exception: the call was cancelled", false},
        {101, "no valid session: please log in", true},
        {7, "no valid session", true},
        {101, "wrong password", false},
        {3, "WEK.00003: cannot read XML", false},
        {5, "WEK.00005: ??", false},
        {0, "", false},
        // Only the server's sentence, not a text that merely mentions it.
        {40, "the record names no valid session", false},
        {40, "No Valid Session", false},
    };
    // The code and text are streamed after the check so a failure shows which row broke.
    for (const auto &row : rows)
        EXPECT_EQ(ReloginMayHelp(row.Code, row.Text), row.Offered) << row.Code << " " << row.Text;
}

// Calls that record the order of the requests and fail where told.
struct TFakeServer
{
    // One word per request, in the order the calls ran.
    std::vector<std::string> Sent;
    // The step that should fail; empty means every call succeeds.
    std::string FailAt;
    // Form ids the fake module list returns, by default including the running module 7.
    std::vector<int> ModuleIds = {5, 7};

    // The lambdas capture this, so the TFakeServer must outlive the returned calls; each test uses
    // them only within a single RunRelogin call.
    TEKReloginCalls Calls()
    {
        TEKReloginCalls calls;
        calls.Login = [this](std::int32_t &seq, std::string &error) {
            Sent.push_back("login");
            if (FailAt == "login") {
                error = "wrong password";
                return false;
            }
            // 42 is the session number the success test expects to find in result.SessionSeq.
            seq = 42;
            return true;
        };
        calls.LoadModules = [this](std::unique_ptr<TEKModuleList> &modules, std::string &error) {
            Sent.push_back("modules");
            if (FailAt == "modules") {
                error = "WEK.00002: http exception";
                return false;
            }
            modules = std::make_unique<TEKModuleList>();
            // Each id becomes one list entry carrying that FormId.
            for (int id : ModuleIds)
                modules->Add()->FormId = id;
            return true;
        };
        // The form id is recorded with the request, so the order check also shows which module was
        // asked about.
        calls.CanOpenModule = [this](std::int32_t formId, std::string &message) {
            Sent.push_back("moduleopen " + std::to_string(formId));
            if (FailAt == "moduleopen") {
                message = "locked";
                return false;
            }
            return true;
        };
        return calls;
    }
};

TEST(RunReloginTest, LoginModulesThenTheRunningModule)
{
    TFakeServer server;
    // 7 is the running module's form id; of the listed modules 5 and 7, the result keeps only 7,
    // hence a count of 1.
    const TEKReloginResult result = RunRelogin(server.Calls(), 7);
    EXPECT_TRUE(result.Ok);
    EXPECT_EQ(result.SessionSeq, 42);
    EXPECT_EQ(server.Sent, (std::vector<std::string>{"login", "modules", "moduleopen 7"}));
    ASSERT_TRUE(result.Modules);
    ASSERT_EQ(result.Modules->Count(), 1);
    EXPECT_EQ(result.Modules->Items(0)->FormId, 7);
    EXPECT_TRUE(result.Failure.empty());
}

TEST(RunReloginTest, StopsAtTheFirstFailureWithTheLoginWindowsWords)
{
    const struct
    {
        const char *FailAt;
        std::vector<int> ModuleIds;
        std::vector<std::string> Sent;
        const char *Failure;
    } rows[] = {
        {"login", {5, 7}, {"login"}, "login error: wrong password"},
        {"modules",
         {5, 7},
         {"login", "modules"},
         "no module is defined: WEK.00002: http exception"},
        // The server no longer lists the running module: nothing is opened.
        {"", {5, 9}, {"login", "modules"}, "no module is available"},
        {"moduleopen",
         {5, 7},
         {"login", "modules", "moduleopen 7"},
         "module cannot be opened: locked"},
    };
    for (const auto &row : rows) {
        // A fresh server for every row, so Sent starts empty and FailAt comes from that row alone.
        TFakeServer server;
        server.FailAt = row.FailAt;
        server.ModuleIds = row.ModuleIds;
        const TEKReloginResult result = RunRelogin(server.Calls(), 7);
        EXPECT_FALSE(result.Ok) << row.FailAt;
        // On any failure the result carries neither a session number nor a module list, even when
        // the login already handed out 42.
        EXPECT_EQ(result.SessionSeq, 0) << row.FailAt;
        EXPECT_FALSE(result.Modules) << row.FailAt;
        EXPECT_EQ(server.Sent, row.Sent) << row.FailAt;
        EXPECT_EQ(result.Failure, row.Failure) << row.FailAt;
    }
}

} // namespace
