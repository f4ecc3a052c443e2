// The whole client against the demo server: the program manager's run with
// the real login window, main window and form windows, driven as a user
// would, from login to the end of the run.
#include "EKCLog.h"
#include "EKDemoServerProcess.h"
#include "EKCMain.h"
#include "EKCModuleForm.h"
#include "EKCProgManager.h"
#include "EKCInitWin.h"
#include "EKPSetting.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Drives the whole client against the demo server as a user would. SetUp starts the server, makes
// a temporary client folder holding the locale file and the server's settings with the
// communications log switched on, resets the run state and installs recording hooks. The test then
// starts a 50 ms timer and calls TEKCProgManager::Run, which blocks in the client's own event
// loops. Each timer tick acts as the user and moves through the TStep states. After the run, the
// test checks the recorded message boxes and that the log holds the expected exchange in order.
// TestApp creates one QApplication on first use and keeps it for the whole process.
QApplication &TestApp()
{
    static int argc = 1;
    static char name[] = "WekEndToEndTest";
    static char *argv[] = {name, nullptr};
    // The application is never deleted, so every test in the process shares it. argc and argv are
    // static because QApplication needs them to outlive its constructor.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class WekEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        std::string reason;
        if (!Server.Start("endtoend", reason))
            FAIL() << reason;
        std::string tmpl = (fs::temp_directory_path() / "WekEndToEndTest.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
        fs::create_directory(Dir / "logs");
        fs::create_directory(Dir / "temp");
        fs::copy_file(fs::path(WEK_BIN_DIR) / "WEKCli.eng", Dir / "WEKCli.eng");
        // The server's settings for the client, with the communications log on.
        std::string ini = ReadFile(Server.IniFile());
        // The 9 passed to replace is the length of "logcomm=0". Only the first occurrence is
        // switched, and settings without that key fail the test.
        const std::size_t at = ini.find("logcomm=0");
        ASSERT_NE(at, std::string::npos);
        ini.replace(at, 9, "logcomm=1");
        std::ofstream(Dir / "WEK.ini", std::ios::binary) << ini;
        ResetRunState();
        TfmClInit::ResetInitGuard();
        SetExeFolder(Dir.string());
        Hooks.Answer = true;
        SetGuiHooks(&Hooks);
    }
    void TearDown() override
    {
        ResetRunState();
        Server.Stop();
        if (!Dir.empty())
            fs::remove_all(Dir);
    }

    // The log of the run, one line each, without the windows-1250 letters
    // mattering for what is looked for.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        // Joins the lines of every file in the logs folder into one list.
        for (const auto &entry : fs::directory_iterator(Dir / "logs")) {
            std::istringstream in(ReadFile(entry.path()));
            std::string line;
            while (std::getline(in, line))
                lines.push_back(line);
        }
        return lines;
    }

    TEKDemoServerProcess Server;
    fs::path Dir;
    TEKRecordingHooks Hooks;
};

TfmClMain *MainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<TfmClMain *>(widget))
            return main;
    return nullptr;
}

TfmClInit *LoginWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *login = qobject_cast<TfmClInit *>(widget); login && login->isVisible())
            return login;
    return nullptr;
}

TEST_F(WekEndToEndTest, LogInOpenTheStartFormRunAnActionAndEnd)
{
    // The user's steps, one per tick of a timer that runs inside the run's
    // own event loops.
    enum class TStep
    {
        Login,
        StartForm,
        Action,
        Close,
        Done
    };
    TStep step = TStep::Login;
    std::string startForm;
    std::size_t boxesBeforeAction = 0;
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        switch (step) {
        case TStep::Login:
            // The step advances before butOKClick because the click can run a nested event loop.
            // The timer keeps firing inside that loop, and the login would otherwise be entered
            // twice. The Action and Close steps follow the same order.
            if (TfmClInit *login = LoginWindow(); login && login->butOK->isEnabled()) {
                login->edUserID->setText("demo");
                login->edPassword->setText("demo");
                step = TStep::StartForm;
                login->butOKClick();
            }
            break;
        case TStep::StartForm:
            if (TfmClMain *main = MainWindow(); main && !main->FormWindows().isEmpty()) {
                // Records the title of the first form window the main window opens after login.
                // The test expects "Items".
                startForm = main->FormWindows().front()->windowTitle().toStdString();
                step = TStep::Action;
            }
            break;
        case TStep::Action:
            // The module's "Server time" action answers with a message.
            if (TfmClMain *main = MainWindow(); main && !main->IsLoadingData()) {
                // Counts the boxes shown so far, so the Close step waits for the box that answers
                // command 106.
                boxesBeforeAction = Hooks.Boxes.size();
                step = TStep::Close;
                main->ExecuteCommand(106);
            }
            break;
        case TStep::Close:
            if (Hooks.Boxes.size() > boxesBeforeAction)
                if (TfmClMain *main = MainWindow()) {
                    step = TStep::Done;
                    main->close();
                }
            break;
        case TStep::Done:
            break;
        }
    });
    driver.start();

    TEKCProgManager manager;
    // Run returns only when the run ends. Every tick of driver fires inside Run's event loops.
    const bool ran = manager.Run();
    driver.stop();

    EXPECT_TRUE(ran);
    EXPECT_EQ(step, TStep::Done);
    EXPECT_EQ(startForm, "Items");
    ASSERT_GT(Hooks.Boxes.size(), boxesBeforeAction);
    // An rfind at position 0 returns 0 only when the box starts with the text, so this is a prefix
    // check.
    EXPECT_EQ(Hooks.Boxes[boxesBeforeAction].rfind("info: Server time: ", 0), 0u)
        << Hooks.Boxes[boxesBeforeAction];
    EXPECT_EQ(MainWindow(), nullptr);
    for (const std::string &box : Hooks.Boxes)
        EXPECT_NE(box.rfind("error: ", 0), 0u) << box;

    // Every step in the log, in order: the communications log has a line for
    // every answer.
    const std::vector<std::string> lines = LogLines();
    // The entries must appear in this order, each one in some later line than the previous. A
    // repeated entry such as "<re_formdesc" needs a second matching line further on.
    const std::vector<std::string> steps = {"; start",       "<re_clientinit",  "<re_login",
                                            "logged in: ",   "<re_modules",     "<re_moduleopen",
                                            "<re_formdesc",  "<re_formactions", "openform",
                                            "<re_formdesc",  "<re_formactions", "<re_getdata",
                                            "Server time: ", "<re_formclose",   "<re_logout",
                                            "; stop"};
    std::size_t next = 0;
    // A line advances the match by at most one entry, and lines that match nothing are skipped.
    for (const std::string &line : lines)
        if (next < steps.size() && line.find(steps[next]) != std::string::npos)
            ++next;
    std::string all;
    for (const std::string &line : lines)
        all += line.substr(0, 160) + "\n";
    EXPECT_EQ(next, steps.size()) << "missing from the log: "
                                  << steps[std::min(next, steps.size() - 1)] << "\n"
                                  << all;
}

} // namespace
