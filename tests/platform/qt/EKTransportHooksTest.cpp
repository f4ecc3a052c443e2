/*
 * Runs real server calls through GetSrvXML on a worker thread against a local test server, with
 * TEKQtHooks and a running TEKQtKeepAliveTimer installed, while the UI thread spins its events.
 * The server handler blocks every request until Release sets FRelease under FMutex and notifies
 * FCv. This lets a test look at the cursor and the timer while a call is in flight; FArrived
 * records that a request reached the handler. TearDown releases first, so no handler is left
 * blocked when it is removed and the run state is reset.
 */
#include "EKCLog.h"
#include "EKCLogWin.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKQtHooks.h"
#include "EKQtKeepAliveTimer.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPlainTextEdit>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// These live for the whole process, as QApplication needs its argc and argv to.
int gArgc = 1;
char gArg0[] = "test";
char *gArgv[] = {gArg0, nullptr};

// A call made on a worker thread, as the background call makes it, with the
// real Qt hooks and keep-alive timer installed and the UI thread running its
// events meanwhile.
class TransportHooksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QApplication::instance())
            new QApplication(gArgc, gArgv);
    }

    void SetUp() override
    {
        ResetRunState();
        ASSERT_TRUE(Server.Running());
        SettingValues().Host = "127.0.0.1";
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        SetGuiHooks(&Hooks);
        Timer.SetInterval(60000);
        Timer.SetEnabled(true);
        SetKeepAliveTimer(&Timer);
        ASSERT_TRUE(CreateHttpClient());
        // The handler runs on the server's thread; the wait with a predicate means a Release made
        // before a request arrives is not lost.
        Server.SetHandler([this](const TEKTestRequest &) {
            std::unique_lock lock(FMutex);
            FArrived = true;
            FCv.wait(lock, [this] { return FRelease; });
            return TEKTestAnswer::Xml("<re_getdata>rows</re_getdata>");
        });
    }
    void TearDown() override
    {
        Release();
        Server.SetHandler(nullptr);
        ResetRunState();
        if (TfmClLog *log = TfmClLog::Instance())
            delete log;
    }

    // Runs the UI thread's events until done says so; false if it never does
    // within the bound (a hung call, not a speed limit).
    static bool SpinUntil(const std::function<bool()> &done)
    {
        // The bound is up to 200000 rounds of at most 10 ms each; the result is done() after one
        // last round of events.
        for (int i = 0; i < 200000 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::yield();
        }
        QCoreApplication::processEvents();
        return done();
    }
    bool Arrived()
    {
        std::lock_guard lock(FMutex);
        return FArrived;
    }
    void Release()
    {
        {
            std::lock_guard lock(FMutex);
            FRelease = true;
        }
        FCv.notify_all();
    }

    TEKTestServer Server;
    TEKQtHooks Hooks;
    TEKQtKeepAliveTimer Timer;
    std::mutex FMutex;
    std::condition_variable FCv;
    bool FArrived = false;
    bool FRelease = false;
};

TEST_F(TransportHooksTest, AWorkerThreadCallHoldsTheTimerAndShowsTheBusyCursor)
{
    ASSERT_TRUE(Timer.Timer()->isActive());
    std::atomic<bool> finished{false};
    TEKPCallRes result = ekpcrError;
    std::unique_ptr<TEKXML> response;
    std::thread worker([&] {
        TEKXML request;
        request.SetName("getdata");
        result = GetSrvXML(request, response);
        finished = true;
    });
    // The states are read while the request is held and only asserted after Release and join, so a
    // failing ASSERT cannot leave the worker blocked in the handler.
    const bool arrived = SpinUntil([this] { return Arrived(); });
    // The hooks were called before the request left, so their queued parts
    // have run by now on this thread.
    const bool busyDuring =
        QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    const bool timerDuring = Timer.Timer()->isActive();
    const bool enabledDuring = Timer.GetEnabled();
    Release();
    const bool done = SpinUntil([&] { return finished.load(); });
    worker.join();
    QCoreApplication::processEvents();

    ASSERT_TRUE(arrived);
    ASSERT_TRUE(done);
    EXPECT_TRUE(busyDuring);
    // During the call the timer is stopped and disabled; afterwards the cursor is popped and the
    // timer is enabled and running again.
    EXPECT_FALSE(timerDuring);
    EXPECT_FALSE(enabledDuring);
    EXPECT_EQ(result, ekpcrOK);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Name(), "re_getdata");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Timer.GetEnabled());
    EXPECT_TRUE(Timer.Timer()->isActive());
}

TEST_F(TransportHooksTest, TheTransportsLogLinesReachTheCommunicationsWindow)
{
    SettingValues().ShowLog = true;
    SettingValues().LogComm = true;
    // Releasing before the calls makes the handler answer at once.
    Release();
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        TEKXML request;
        request.SetName("getdata");
        std::unique_ptr<TEKXML> response;
        GetSrvXML(request, response);
        // A second call that fails: its "call error: " line follows.
        SettingValues().Port = TEKTestServer::DeadPort();
        GetSrvXML(request, response);
        finished = true;
    });
    const bool done = SpinUntil([&] { return finished.load(); });
    worker.join();
    QCoreApplication::processEvents();
    ASSERT_TRUE(done);
    TfmClLog *log = TfmClLog::Instance();
    ASSERT_NE(log, nullptr);
    const QStringList lines = log->Memo()->toPlainText().split('\n');
    // There are three lines in order: the first response with its XML, a second line ending in "):
    // ", and the call error of the failed call.
    ASSERT_EQ(lines.size(), 3) << log->Memo()->toPlainText().toStdString();
    EXPECT_TRUE(lines[0].startsWith("response (")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("): <re_getdata>rows</re_getdata>")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("): ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "call error: 7; Couldn't connect to server");
    const std::string shot =
        (std::filesystem::temp_directory_path() / "ek-transport-commlog.png").string();
    log->grab().save(QString::fromStdString(shot));
}

} // namespace
