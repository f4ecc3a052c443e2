// The main window's place under a real window manager, where a window's frame
// and its client area differ: three runs in a row against the demo server,
// each ending with the window where the one before left it, and inside the
// screen. The test starts its own X server (Xvfb) and window manager
// (openbox), both Debian packages of wek.sh's list; a missing one fails it.

#include "EKDemoServerProcess.h"
#include "EKPSetting.h"
#include "EKTestReset.h"
#include "WekUserSteps.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace wektest;

// Starts the program with its arguments, output to /dev/null; its pid, or -1.
pid_t Spawn(const std::vector<std::string> &argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

class WekWindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *program : {"Xvfb", "openbox"})
            ASSERT_EQ(std::system((std::string("command -v ") + program + " >/dev/null").c_str()),
                      0)
                << program << " is missing: install the packages of wek.sh's test list";
        // A display of our own; the window manager manages it.
        int number = 70 + getpid() % 200;
        while (fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            ++number;
        const std::string display = ":" + std::to_string(number);
        XServer = Spawn({"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + display.substr(1)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists("/tmp/.X11-unix/X" + display.substr(1))) << "Xvfb did not start";
        setenv("DISPLAY", display.c_str(), 1);
        WindowManager = Spawn({"openbox", "--sm-disable"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // This program's windows go to that display, with their frames.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        TestApp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");

        std::string reason;
        if (!Server.Start("windowmanager", reason))
            FAIL() << reason;
        Dir = MakeClientFolder("WekWindowManagerTest");
        ASSERT_FALSE(Dir.empty());
        fs::copy_file(Server.IniFile(), Dir / "WEK.ini");
    }
    void TearDown() override
    {
        ResetRunState();
        Server.Stop();
        Stop(WindowManager);
        Stop(XServer);
        if (!Dir.empty())
            fs::remove_all(Dir);
    }

    // One run: logs in, waits until the window manager has framed and placed
    // the main window, notes where it stands, and ends the run.
    bool RunOnce(QRect &frame, QRect &client)
    {
        ResetRunState();
        TfmClInit::ResetInitGuard();
        SetExeFolder(Dir.string());
        SetGuiHooks(&Hooks);
        TUserSteps user;
        user.Add(Login);
        int settled = 0;
        user.Add([&] {
            TfmClMain *main = MainWindow();
            if (!main || !main->isVisible() || main->IsLoadingData() ||
                main->FormWindows().isEmpty() || main->frameGeometry() == main->geometry())
                return false;
            // The same place on a few turns in a row: the manager is done.
            if (main->frameGeometry() != frame) {
                frame = main->frameGeometry();
                settled = 0;
                return false;
            }
            if (++settled < 5)
                return false;
            client = main->geometry();
            main->close();
            return true;
        });
        return user.Run();
    }

    pid_t XServer = -1;
    pid_t WindowManager = -1;
    TEKDemoServerProcess Server;
    fs::path Dir;
    TRecordingHooks Hooks;
};

TEST_F(WekWindowManagerTest, TheMainWindowStaysWhereItWasOverThreeRuns)
{
    std::vector<QRect> frames, clients;
    for (int run = 0; run < 3; ++run) {
        QRect frame, client;
        ASSERT_TRUE(RunOnce(frame, client)) << "run " << run + 1;
        frames.push_back(frame);
        clients.push_back(client);
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        EXPECT_TRUE(screen.contains(frames[run])) << "the whole frame on the screen";
        EXPECT_NE(frames[run], clients[run]) << "a frame of the window manager's";
        EXPECT_EQ(frames[run], frames[0]);
        EXPECT_EQ(clients[run], clients[0]);
    }
}

} // namespace
