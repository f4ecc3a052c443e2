// The browse form of the demo server's 20,000 items, opened by a module
// window and scrolled to its end by keyboard: every chunk is fetched while
// the window keeps answering. A timer on the user-interface thread measures
// the longest stall between its ticks; the figure is printed and recorded.

#include "EKCModuleForm.h"

#include "EKBFormDesc.h"
#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKCFormLogic.h"
#include "EKCLog.h"
#include "EKCodecs.h"
#include "EKMemDataSet.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKTestReset.h"
#include "EKXML.h"
#include "../forms/FormsTestApp.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <sys/wait.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kModuleId = 100;
constexpr int kItemsForm = 120;
// The demo server seeds this many items into a new database.
constexpr int kItems = 20000;

class TQuietHooks : public TEKGuiHooks
{
public:
    void ShowInfo(const std::string &text) override { Boxes.push_back("info: " + text); }
    void ShowError(const std::string &text) override { Boxes.push_back("error: " + text); }
    bool Confirm(const std::string &, bool) override { return false; }
    void BeginBusy() override {}
    void EndBusy() override {}
    void AppendCommLog(const std::string &) override {}

    std::vector<std::string> Boxes;
};

// The demo server as a program of its own, on a free port over a new
// database; stopped with the test.
class TDemoServer
{
public:
    ~TDemoServer() { Stop(); }

    // False, with the reason, when the program is missing or does not come up.
    bool Start(std::string &reason)
    {
        const std::string exe = std::string(WEK_BIN_DIR) + "/wek-demo-server";
        if (access(exe.c_str(), X_OK) != 0) {
            reason = exe + " is not built";
            return false;
        }
        const std::string base =
            ::testing::TempDir() + "wek_demo_browse_" + std::to_string(getpid());
        FDb = base + ".sqlite";
        FIni = base + ".ini";
        std::remove(FDb.c_str());
        std::remove(FIni.c_str());
        FPid = fork();
        if (FPid == 0) {
            execl(exe.c_str(), exe.c_str(), "--port", "0", "--db", FDb.c_str(), "--ini-out",
                  FIni.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (FPid < 0) {
            reason = "cannot start " + exe;
            return false;
        }
        // Seeding the items takes a moment; the settings file says it listens.
        for (int i = 0; i < 1200; ++i) {
            std::ifstream file(FIni, std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            const std::string ini = text.str();
            const std::size_t at = ini.find("\nport=");
            if (at != std::string::npos && ini.find("m200=") != std::string::npos) {
                FPort = std::atoi(ini.c_str() + at + 6);
                return FPort > 0;
            }
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                reason = "the demo server ended at its start";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        reason = "the demo server wrote no settings";
        return false;
    }
    void Stop()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
        if (!FDb.empty())
            std::remove(FDb.c_str());
        if (!FIni.empty())
            std::remove(FIni.c_str());
    }
    int Port() const { return FPort; }

private:
    pid_t FPid = -1;
    int FPort = 0;
    std::string FDb;
    std::string FIni;
};

std::string Hex(const std::string &text)
{
    return "0:" + BytesToHex(text);
}

class FormDemoServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ResetRunState();
        std::string reason;
        if (!Server.Start(reason))
            GTEST_SKIP() << reason;
        SettingValues().Host = "127.0.0.1";
        SettingValues().Port = Server.Port();
        SettingValues().Path = "wek";
        ASSERT_TRUE(CreateHttpClient());
        SetGuiHooks(&Hooks);
    }
    void TearDown() override
    {
        delete Module.data();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetGuiHooks(nullptr);
        ResetRunState();
        Server.Stop();
    }

    TDemoServer Server;
    TQuietHooks Hooks;
    QPointer<TEKCModuleForm> Module;
};

TEST_F(FormDemoServerTest, ScrollingTheItemsToTheirEndByKeyboardFetchesEveryChunk)
{
    TEKXML login;
    login.SetName("login");
    login.OpenLevel();
    login.AddTextElement("user", Hex("demo"));
    login.AddTextElement("password", Hex("demo"));
    login.CloseLevel();
    std::unique_ptr<TEKXML> answer;
    ASSERT_EQ(GetSrvXML(login, answer), ekpcrOK) << LastCallErrorText();
    ASSERT_EQ(answer->Name(), "re_login");

    Module = new TEKCModuleForm;
    Module->resize(1000, 700);
    Module->FormDesc = std::make_unique<TEKBFormDesc>();
    Module->FormDesc->FormId = kModuleId;
    Module->SetupModuleWindow();
    Module->show();
    TEKCForm *form = Module->OpenForm(kItemsForm, 0, 1);
    ASSERT_NE(form, nullptr) << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
    auto *grid = qobject_cast<TEKCDBGrid *>(form->Grid);
    ASSERT_NE(grid, nullptr);
    const auto dataSet = [form] {
        auto *pack = dynamic_cast<TEKCDataPack *>(form->DataPack.get());
        return pack ? pack->DataSet() : nullptr;
    };
    ASSERT_NE(dataSet(), nullptr);
    ASSERT_EQ(dataSet()->RecordCount(), 200);

    // The user: Ctrl+End whenever the window is not loading; each chunk takes
    // two presses, one to the last row and one past it.
    int presses = 0;
    int pressesAtEnd = 0;
    QEventLoop loop;
    QTimer user;
    user.setInterval(1);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!Module || Module->IsLoadingData() || !dataSet())
            return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(grid, &press);
        ++presses;
        // At the end, a few presses more ask for the chunk after the last.
        if (dataSet()->RecordCount() >= kItems && ++pressesAtEnd > 4)
            loop.quit();
    });
    // The stall meter: the longest gap between ticks of a 1 ms timer.
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    long long ticks = 0;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(1);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    // A safety net against a hang, far above any plausible run.
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);

    const Clock::time_point start = Clock::now();
    meter.start();
    user.start();
    last = Clock::now();
    loop.exec();
    user.stop();
    meter.stop();
    const double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double stallMs = std::chrono::duration<double, std::milli>(longest).count();

    ASSERT_NE(dataSet(), nullptr);
    EXPECT_EQ(dataSet()->RecordCount(), kItems);
    EXPECT_EQ(dataSet()->RecNo(), kItems - 1);
    EXPECT_EQ(grid->currentIndex().row(), kItems - 1);
    EXPECT_EQ(dataSet()->FindField("c1")->IntegerAt(0), 1);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
    EXPECT_GT(ticks, 0);
    std::cout << "Scrolled " << kItems << " rows in " << kItems / 200 << " chunks with " << presses
              << " key presses in " << totalMs << " ms; longest stall of the UI "
              << "thread: " << stallMs << " ms over " << ticks << " timer ticks" << std::endl;
    RecordProperty("longest_stall_ms", std::to_string(stallMs));
    RecordProperty("total_ms", std::to_string(totalMs));
    // Only a sanity bound: the figure itself is the result.
    EXPECT_LT(stallMs, 5000.0);
}

} // namespace
