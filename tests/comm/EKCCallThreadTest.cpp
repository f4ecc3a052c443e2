/*
 * Tests WaitForBackgroundCall against a local test server. SetUp points the settings at the server
 * before CreateHttpClient, so the client is built for that address. Wait passes hooks that count
 * event rounds and record each status with its elapsed milliseconds. The tests check the result
 * code, which of Stream and Xml come back non-null, that steps sent to an installed poster run on
 * the waiting thread, and the pause schedule of PollPause.
 */
#include "EKCCallThread.h"

#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class CallThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRunState();
        ASSERT_TRUE(Server.Running());
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        ASSERT_TRUE(CreateHttpClient());
        Request.SetName("getdata");
    }
    void TearDown() override
    {
        // The poster is cleared here so that a poster installed by one test never carries over
        // into the next.
        SetCallThreadPoster(nullptr);
        ResetRunState();
    }

    // Waits with the default poster, recording what the window would show.
    TEKPCallRes Wait(bool wantXML)
    {
        TEKCallWaitHooks hooks;
        hooks.ProcessEvents = [this] { ++EventRounds; };
        hooks.ShowProgress = [this](const std::string &status, long long ms) {
            Statuses.push_back(status);
            Millis.push_back(ms);
        };
        return WaitForBackgroundCall(wantXML, Request, Stream, Xml, hooks);
    }

    TEKTestServer Server;
    TEKXML Request;
    // Stream starts out holding "stale" and Xml starts out non-null. This lets the tests see the
    // call reset or replace both outputs, for example Stream ending up null after an XML call.
    std::unique_ptr<TEKStream> Stream = std::make_unique<TEKStream>("stale");
    std::unique_ptr<TEKXML> Xml = std::make_unique<TEKXML>();
    int EventRounds = 0;
    std::vector<std::string> Statuses;
    std::vector<long long> Millis;
};

// The server holds its answer for 300 ms. Over that time the wait must pump events more than once
// and show "loading". It must end with an empty status and a last time of at least 300 ms, with
// the times never going down. The server must also have received the exact bytes of the request
// document.
TEST_F(CallThreadTest, SlowAnswerShowsLoadingThenEndsEmptyWithTheTotalTime)
{
    const int delayMs = 300;
    TEKTestAnswer answer = TEKTestAnswer::Xml("<re_getdata/>");
    answer.DelayMs = delayMs;
    Server.Enqueue(answer);

    EXPECT_EQ(Wait(true), ekpcrOK);

    ASSERT_NE(Xml, nullptr);
    EXPECT_EQ(Xml->Name(), "re_getdata");
    EXPECT_EQ(Stream, nullptr);
    EXPECT_GT(EventRounds, 1);
    ASSERT_FALSE(Statuses.empty());
    EXPECT_NE(std::find(Statuses.begin(), Statuses.end(), "loading"), Statuses.end());
    EXPECT_EQ(Statuses.back(), "");
    EXPECT_TRUE(std::is_sorted(Millis.begin(), Millis.end()));
    EXPECT_GE(Millis.back(), delayMs);
    EXPECT_EQ(Server.LastRequest().Body, Request.GetDocumentBytes());
}

// Drop makes the server close the connection without an answer. XmlOut and StreamOut give whether
// each output is expected to be non-null afterwards.
struct TAnswerCase
{
    const char *Name;
    bool WantXML;
    bool Drop;
    const char *Body;
    TEKPCallRes Expected;
    bool XmlOut;
    bool StreamOut;
};

class CallThreadAnswerTest : public CallThreadTest,
                             public ::testing::WithParamInterface<TAnswerCase>
{
};

TEST_P(CallThreadAnswerTest, HandsOutWhatTheTransportGave)
{
    const TAnswerCase &c = GetParam();
    TEKTestAnswer answer = TEKTestAnswer::Xml(c.Body);
    answer.Drop = c.Drop;
    Server.Enqueue(answer);

    EXPECT_EQ(Wait(c.WantXML), c.Expected);

    EXPECT_EQ(Xml != nullptr, c.XmlOut);
    EXPECT_EQ(Stream != nullptr, c.StreamOut);
    if (Stream) {
        EXPECT_EQ(Stream->Bytes, c.Body);
    }
    // Whatever the outcome, the last status shown is empty, so the progress display is always
    // cleared.
    EXPECT_EQ(Statuses.back(), "");
}

const char kErrorAnswer[] = "<error><code>17</code><text>no rights</text></error>";

INSTANTIATE_TEST_SUITE_P(
    Cases, CallThreadAnswerTest,
    ::testing::Values(
        TAnswerCase{"XmlAnswer", true, false, "<re_x/>", ekpcrOK, true, false},
        // The caller still gets the document of an "error" answer.
        TAnswerCase{"XmlErrorRoot", true, false, kErrorAnswer, ekpcrError, true, false},
        // The stream form does not recognise "error": the raw bytes come back.
        TAnswerCase{"StreamErrorRoot", false, false, kErrorAnswer, ekpcrOK, false, true},
        TAnswerCase{"XmlDropped", true, true, "", ekpcrError, false, false},
        TAnswerCase{"StreamDropped", false, true, "", ekpcrError, false, false}),
    [](const auto &info) { return std::string(info.param.Name); });

// Without an HTTP client the wait returns ekpcrHaltApp and records error code 1. No request
// reaches the server.
TEST_F(CallThreadTest, WithoutHttpClientHaltsAndHandsOutNothing)
{
    DestroyHttpClient();
    EXPECT_EQ(Wait(true), ekpcrHaltApp);
    EXPECT_EQ(Xml, nullptr);
    EXPECT_EQ(Stream, nullptr);
    EXPECT_EQ(LastCallErrorCode(), 1);
    EXPECT_EQ(Server.RequestCount(), 0u);
}

// The poster only queues steps under a lock, because the background call pushes them from its own
// thread. ProcessEvents drains the queue on the waiting thread. It takes each step out under the
// lock and runs it outside the lock, so a step that posts again cannot deadlock.
TEST_F(CallThreadTest, InstalledPosterRunsEveryStepOnTheWaitingThread)
{
    std::mutex lock;
    std::deque<std::function<void()>> posted;
    SetCallThreadPoster([&](std::function<void()> step) {
        std::lock_guard<std::mutex> guard(lock);
        posted.push_back(std::move(step));
    });
    const std::thread::id waiting = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    TEKCallWaitHooks hooks;
    hooks.ProcessEvents = [&] {
        for (;;) {
            std::function<void()> step;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (posted.empty())
                    return;
                step = std::move(posted.front());
                posted.pop_front();
            }
            ranOn.push_back(std::this_thread::get_id());
            step();
        }
    };
    TEKTestAnswer answer = TEKTestAnswer::Xml("<re_x/>");
    answer.DelayMs = 50;
    Server.Enqueue(answer);

    EXPECT_EQ(WaitForBackgroundCall(true, Request, Stream, Xml, hooks), ekpcrOK);

    // Status "loading", status empty, finished.
    ASSERT_EQ(ranOn.size(), 3u);
    for (const auto &id : ranOn)
        EXPECT_EQ(id, waiting);
    EXPECT_NE(Xml, nullptr);
}

// Pause schedule: for the first 10 polls the pause is 0 ms. After that it equals the poll count in
// milliseconds (11 gives 11, 57 gives 57), up to a ceiling of 100 ms that holds from the 100th
// poll onwards.
TEST(PollPauseTest, QuietAtFirstThenGrowingUpToTheCeiling)
{
    const struct
    {
        int Polls;
        long long Ms;
    } rows[] = {{1, 0}, {10, 0}, {11, 11}, {12, 12}, {57, 57}, {100, 100}, {101, 100}, {5000, 100}};
    for (const auto &row : rows)
        EXPECT_EQ(PollPause(row.Polls).count(), row.Ms) << "after " << row.Polls << " polls";
}

} // namespace
