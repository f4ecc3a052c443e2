/*
 * Tests of RunCloseProtocol that need no widget, run against TCloseEnv, a recording environment.
 * The fixture clears run state around each test and maps text ids to "t" plus the id, so messages
 * can be compared as plain strings. TCloseEnv stores each request it is sent and each step it is
 * asked to take, in order, and its public fields choose whether a call is loading, fails, or is
 * confirmed. The cases cover a normal close that sends one request and saves the layout, a missing
 * description, a close during a call, and a failed close that either halts or reports.
 */
#include "EKCCloseProtocol.h"

#include "EKBFormDesc.h"
#include "EKCFormHooks.h"
#include "EKPTransport.h"
#include "EKTestReset.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// These tests run without a QApplication: the close protocol needs no widget.

namespace {

using Strings = std::vector<std::string>;

class FormLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRunState();
        // Text id 17 reads "t17", so the failure question below can be built by hand.
        SetFormTextSource([](int id) { return "t" + std::to_string(id); });
    }
    void TearDown() override { ResetRunState(); }
};

// Records what the close protocol did.
class TCloseEnv : public IEKCloseEnv
{
public:
    bool IsLoadingData() const override { return Loading; }
    // The request is recorded before the result is checked, so a failing close still appears in
    // Sent.
    TEKPCallRes SendFormClose(const TEKXML &request) override
    {
        Sent.push_back(request.GetDocumentText());
        // A failing call stores error code 2, so the protocol's error text matches the callError
        // text the failure test takes up front.
        if (Result != ekpcrOK)
            SetLastCallError(2);
        return Result;
    }
    void SaveLayout() override { Steps.push_back("save"); }
    bool Confirm(const std::string &question) override
    {
        Steps.push_back("ask: " + question);
        return Answer;
    }
    void ReportCallError(const std::string &title) override { Steps.push_back("report: " + title); }
    void HaltProgram() override { Steps.push_back("halt"); }

    bool Loading = false;
    TEKPCallRes Result = ekpcrOK;
    bool Answer = false;
    std::vector<std::string> Sent;
    std::vector<std::string> Steps;
};

TEST_F(FormLogicTest, CloseProtocolAsksTheServerAndSavesTheLayout)
{
    TEKBFormDesc desc;
    desc.FormId = 40;
    TCloseEnv env;
    // The request's moduleid 7, formid 40 and forminstance 3 come from this key. The checked
    // substring has no element for its third field.
    EXPECT_TRUE(RunCloseProtocol(&desc, {7, 40, 0, 3}, env));
    ASSERT_EQ(env.Sent.size(), 1u);
    EXPECT_EQ(env.Sent[0], MakeFormCloseRequest({7, 40, 0, 3})->GetDocumentText());
    EXPECT_NE(env.Sent[0].find("<formclose><moduleid>7</moduleid><formid>40</formid>"
                               "<forminstance>3</forminstance></formclose>"),
              std::string::npos)
        << env.Sent[0];
    EXPECT_EQ(env.Steps, (Strings{"save"}));
}

TEST_F(FormLogicTest, CloseProtocolWithoutDescriptionOrDuringACall)
{
    TCloseEnv env;
    EXPECT_TRUE(RunCloseProtocol(nullptr, {7, 0, 0, 3}, env));
    TEKBFormDesc desc;
    env.Loading = true;
    // While a call is loading the protocol refuses to close. Neither call sends anything or takes
    // any step.
    EXPECT_FALSE(RunCloseProtocol(&desc, {7, 0, 0, 3}, env));
    EXPECT_TRUE(env.Sent.empty());
    EXPECT_TRUE(env.Steps.empty());
}

TEST_F(FormLogicTest, FailedFormCloseAsksAndKeepsOrHalts)
{
    TEKBFormDesc desc;
    // The same code that SendFormClose sets on failure, read ahead so the expected question is
    // "t17: <error text>" followed by a newline and "t18".
    SetLastCallError(2);
    const std::string callError = LastCallErrorText();
    ASSERT_FALSE(callError.empty());
    const std::string question = "ask: t17: " + callError + "\nt18";
    for (bool yes : {false, true}) {
        TCloseEnv env;
        env.Result = ekpcrError;
        env.Answer = yes;
        EXPECT_FALSE(RunCloseProtocol(&desc, {7, 0, 0, 3}, env));
        // The protocol returns false either way. Declining the question reports the error under
        // the "Closing module form" title, and accepting it halts the program.
        EXPECT_EQ(env.Steps, (Strings{question, yes ? "halt" : "report: Closing module form"}));
    }
}

} // namespace
