// The transport behind the fault-injecting proxy: each way a server's answer
// can go wrong ends the call in its own plain way, and the proxy spoils just
// what its plan says.

#include "EKFaultProxy.h"

#include "EKCLog.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Builds an empty document with only the named root, enough for a request by name.
std::unique_ptr<TEKXML> Request(const std::string &root)
{
    auto doc = std::make_unique<TEKXML>();
    doc->SetName(root);
    return doc;
}

// The settings point at the proxy's port rather than the server's, so every call made in these
// tests passes through the proxy, which forwards to the server. The GUI hooks record what the call
// layer would show. ResetRunState in TearDown undoes the settings and the client.
class FaultProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRunState();
        ASSERT_TRUE(Server.Running());
        ASSERT_TRUE(Proxy.Running());
        SettingValues().Host = "127.0.0.1";
        SettingValues().Port = Proxy.Port();
        SettingValues().Path = "app";
        SetGuiHooks(&Hooks);
        SetHttpTimeouts(5000, 1);
        ASSERT_TRUE(CreateHttpClient());
    }
    void TearDown() override
    {
        SetGuiHooks(nullptr);
        ResetRunState();
    }

    // A call through the proxy to an answer with a body of that many bytes;
    // its result, and the answer's text when it arrived.
    TEKPCallRes Call(std::string &text, std::size_t bodyBytes = 2000)
    {
        // The body is bodyBytes copies of "v" inside a version element. The text comes back as
        // "version" only when a document arrived and holds that element; otherwise it is empty.
        Server.Enqueue(TEKTestAnswer::Xml("<re_serverinfo><version>" + std::string(bodyBytes, 'v') +
                                          "</version></re_serverinfo>"));
        std::unique_ptr<TEKXML> response;
        const TEKPCallRes result = GetSrvXML(*Request("serverinfo"), response);
        text = response && response->FindElement("version") ? "version" : "";
        return result;
    }

    TEKTestServer Server;
    TEKFaultProxy Proxy{"127.0.0.1", Server.Port()};
    TEKRecordingHooks Hooks;
};

// The proxy counts four answers. Spoiled is 3 because three of them went through a plan: the delay
// and the two drips. The delayed call takes at least the 300 ms given in its plan.
TEST_F(FaultProxyTest, AnAnswerPassesWholeWithoutAFaultAndAfterADelayOrADrip)
{
    std::string text;
    EXPECT_EQ(Call(text), ekpcrOK);
    EXPECT_EQ(text, "version");

    Proxy.SetPlan({TEKFault::Delay, 300, 16, 1});
    auto t0 = Clock::now();
    EXPECT_EQ(Call(text), ekpcrOK);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300));

    Proxy.SetPlan({TEKFault::Drip, 1, 512, 1});
    EXPECT_EQ(Call(text), ekpcrOK);
    EXPECT_EQ(text, "version");
    // No size of drip given: a byte at a time.
    Proxy.SetPlan({TEKFault::Drip, 0, 0, 1});
    text.clear();
    EXPECT_EQ(Call(text), ekpcrOK);
    EXPECT_EQ(text, "version");
    EXPECT_EQ(Proxy.Spoiled(), 3);
    EXPECT_EQ(Proxy.Answers(), 4);
}

// Each case names a fault, used as a parameter with the same plan layout.
struct TFailCase
{
    const char *Name;
    TEKFault Fault;
};

class FaultProxyFailTest : public FaultProxyTest, public ::testing::WithParamInterface<TFailCase>
{
};

// The large 100000-byte body is used for each fault. The call must fail with an empty text and a
// non-empty cause, and end within 10 seconds. Exactly one answer is spoiled, and the call right
// after it succeeds.
TEST_P(FaultProxyFailTest, ASpoiledAnswerFailsTheCallWithACauseAndTheNextOnePasses)
{
    Proxy.SetPlan({GetParam().Fault, 0, 16, 1});
    std::string text;
    const auto t0 = Clock::now();
    EXPECT_EQ(Call(text, 100000), ekpcrError);
    EXPECT_EQ(text, "");
    EXPECT_NE(LastCallCause(), "");
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10)) << "the stall limit ends a swallow";
    EXPECT_EQ(Proxy.Spoiled(), 1);

    EXPECT_EQ(Call(text), ekpcrOK) << "the plan spoiled one answer only";
    EXPECT_EQ(text, "version");
}

INSTANTIATE_TEST_SUITE_P(Table, FaultProxyFailTest,
                         ::testing::Values(TFailCase{"Cut", TEKFault::Cut},
                                           TFailCase{"Reset", TEKFault::Reset},
                                           TFailCase{"Swallow", TEKFault::Swallow}),
                         [](const auto &info) { return std::string(info.param.Name); });

// The fifth plan value lets the first request through at once. Only the second request is held for
// 300 ms. The server still gets both requests, and one counts as spoiled.
TEST_F(FaultProxyTest, AHeldRequestGoesOnLaterAfterTheSkippedOnes)
{
    Proxy.SetPlan({TEKFault::HoldRequest, 300, 16, 1, 1});
    std::string text;
    auto t0 = Clock::now();
    EXPECT_EQ(Call(text), ekpcrOK);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(300)) << "the first one is skipped";
    t0 = Clock::now();
    EXPECT_EQ(Call(text), ekpcrOK);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300));
    EXPECT_EQ(Server.RequestCount(), 2u);
    EXPECT_EQ(Proxy.Spoiled(), 1);
}

// The proxy is retargeted to a server that the helper thread destroys 100 ms into a 500 ms hold.
// The held request therefore finds no server, and the call fails with a cause. The client is
// recreated so the request goes over a fresh connection to the new target. The thread is joined
// before the unique_ptr it resets goes out of scope.
TEST_F(FaultProxyTest, AHeldRequestNeverReachesAServerStoppedMeanwhile)
{
    auto gone = std::make_unique<TEKTestServer>();
    ASSERT_TRUE(gone->Running());
    Proxy.SetTarget("127.0.0.1", gone->Port());
    ASSERT_TRUE(CreateHttpClient());
    Proxy.SetPlan({TEKFault::HoldRequest, 500, 16, 1});
    std::thread stopper([&gone] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gone.reset();
    });
    std::unique_ptr<TEKXML> response;
    EXPECT_EQ(GetSrvXML(*Request("action"), response), ekpcrError);
    stopper.join();
    EXPECT_NE(LastCallCause(), "");
}

TEST_F(FaultProxyTest, ANewTargetTakesTheNextConnections)
{
    TEKTestServer other;
    ASSERT_TRUE(other.Running());
    Proxy.SetTarget("127.0.0.1", other.Port());
    // The client's kept connection goes to the old server; a fresh client
    // reaches the new one.
    ASSERT_TRUE(CreateHttpClient());
    other.Enqueue(TEKTestAnswer::Xml("<re_serverinfo><version>2</version></re_serverinfo>"));
    std::unique_ptr<TEKXML> response;
    EXPECT_EQ(GetSrvXML(*Request("serverinfo"), response), ekpcrOK);
    // The one request counted at the new server shows that the fresh client reached it.
    EXPECT_EQ(other.RequestCount(), 1u);
}

} // namespace
