// Nothing typed is lost: the whole client against the demo server, driven as
// a user would. A form with unsaved edits asks before it closes, and the
// edits of a client killed after typing are offered at the next login.
#include "EKCEditLogic.h"
#include "EKCInitWin.h"
#include "EKCLog.h"
#include "EKCMain.h"
#include "EKCModuleForm.h"
#include "EKCProgManager.h"
#include "EKCRecoveryWin.h"
#include "EKCReloginLogic.h"
#include "EKDemoServerProcess.h"
#include "EKPSetting.h"
#include "EKTestReset.h"
#include "WekUserSteps.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace wektest;

// Each test runs against its own demo server started as "keepedits" and its own client folder.
// That folder's WEK.ini is the server's own with logcomm=0 turned into logcomm=1, and
// FormCloseAnswers searches the logs of that folder. SetUp ends with StartRun, so the first
// TUserSteps run of a test starts from fresh state.
class WekKeepEditsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The one QApplication of the process has to exist before any window of the client is
        // made.
        TestApp();
        std::string reason;
        if (!Server.Start("keepedits", reason))
            FAIL() << reason;
        Dir = MakeClientFolder("WekKeepEditsTest");
        ASSERT_FALSE(Dir.empty());
        // The ini is read from the server so it matches whatever that server listens on; only the
        // one setting is changed.
        std::string ini = ReadFile(Server.IniFile());
        const std::size_t at = ini.find("logcomm=0");
        ASSERT_NE(at, std::string::npos);
        // Nine is the length of "logcomm=0", so exactly that text becomes "logcomm=1". The assert
        // above stops the test if the server's ini lacks it.
        ini.replace(at, 9, "logcomm=1");
        // Dir is the folder that StartRun hands to SetExeFolder, so the client reads this file.
        std::ofstream(Dir / "WEK.ini", std::ios::binary) << ini;
        StartRun();
    }
    void TearDown() override
    {
        // Run state is reset before the server stops. Dir is empty only when MakeClientFolder
        // failed, and then there is nothing to remove.
        ResetRunState();
        Server.Stop();
        if (!Dir.empty())
            fs::remove_all(Dir);
    }
    void StartRun()
    {
        // Resetting the init guard lets a later run of the same process show a login window again.
        ResetRunState();
        TfmClInit::ResetInitGuard();
        SetExeFolder(Dir.string());
        // A fresh recorder has Answer true and empty lists. It is assigned in place, so the
        // address given to SetGuiHooks stays the member's.
        Hooks = TRecordingHooks();
        SetGuiHooks(&Hooks);
    }
    // How many answers to "formclose" the log holds so far.
    int FormCloseAnswers() const
    {
        int count = 0;
        // This iteration throws if logs is missing; MakeClientFolder creates it. Each occurrence
        // in every file counts, and the search goes on from one past the last hit.
        for (const auto &entry : fs::directory_iterator(Dir / "logs")) {
            const std::string text = ReadFile(entry.path());
            for (std::size_t at = text.find("<re_formclose"); at != std::string::npos;
                 at = text.find("<re_formclose", at + 1))
                ++count;
        }
        return count;
    }

    TEKDemoServerProcess Server;
    fs::path Dir;
    TRecordingHooks Hooks;
};

TEST_F(WekKeepEditsTest, AChangedFormAsksBeforeCtrlF4AndBeforeTheMainWindowCloses)
{
    const std::string question = DiscardQuestion({{"All field types", {"Name"}}});
    bool formStayed = false;
    bool mainStayed = false;
    // -1 stays only if the step that counts answers never ran.
    int closesAnswered = -1;
    TUserSteps user;
    user.Add(Login);
    user.Add(OpenRecordForm);
    user.Add(TypeName("Typed by hand"));
    // The journal has the value within a moment.
    user.Add([this] {
        return JournalTexts(Dir / "journal").find("Typed by hand") != std::string::npos;
    });
    user.Add([this] {
        // With Answer false, the question that Ctrl+F4 raises is refused and the form stays.
        Hooks.Answer = false;
        QTest::keyClick(NameEdit(), Qt::Key_F4, Qt::ControlModifier);
        return true;
    });
    // Waits for the first question. The first main-window close is then refused too, which makes a
    // second question. The answers are counted before Answer turns true, and the third close goes
    // through.
    user.Add([&] {
        if (Hooks.Questions.empty())
            return false;
        formStayed = NameEdit() != nullptr;
        // Keeping the changes: the main window stays too.
        MainWindow()->close();
        mainStayed = MainWindow() != nullptr && Hooks.Questions.size() == 2;
        closesAnswered = FormCloseAnswers();
        Hooks.Answer = true;
        MainWindow()->close();
        return true;
    });
    EXPECT_TRUE(user.Run()) << "steps done: " << user.Done();

    // Three questions: Ctrl+F4, the refused main-window close and the accepted one.
    ASSERT_EQ(Hooks.Questions.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Hooks.Questions[i], question);
        EXPECT_FALSE(Hooks.DefaultYes[i]) << "keeping is the default";
    }
    EXPECT_TRUE(formStayed);
    EXPECT_TRUE(mainStayed);
    // Nothing went to the server for the closes the user cancelled.
    EXPECT_EQ(closesAnswered, 0);
    EXPECT_EQ(MainWindow(), nullptr);
    // Discarded: nothing is kept for the next login.
    EXPECT_EQ(JournalFiles(Dir / "journal"), 0);
    // No box the hooks recorded may be an error.
    for (const std::string &box : Hooks.Boxes)
        EXPECT_NE(box.rfind("error: ", 0), 0u) << box;
}

TEST_F(WekKeepEditsTest, AnActionTheServerAcceptsLeavesNothingToAsk)
{
    TUserSteps user;
    user.Add(Login);
    user.Add(OpenRecordForm);
    user.Add(TypeName("Saved name"));
    // The typed value has reached the journal before saving, so its later removal shows the save.
    user.Add([this] { return JournalFiles(Dir / "journal") == 1; });
    user.Add([] {
        // The form's "Save" (Ctrl+S).
        FormTitled("All field types")->ExecuteCommand(111);
        return true;
    });
    // Closing waits until the journal file is gone and loading has ended, so the check for no
    // questions covers a form the server accepted.
    user.Add([this] {
        TfmClMain *main = MainWindow();
        if (JournalFiles(Dir / "journal") != 0 || main->IsLoadingData())
            return false;
        main->close();
        return true;
    });
    EXPECT_TRUE(user.Run()) << "steps done: " << user.Done();
    // The message is built only on failure, when Questions is not empty, so front() is valid
    // there.
    EXPECT_TRUE(Hooks.Questions.empty()) << Hooks.Questions.front();
    EXPECT_EQ(MainWindow(), nullptr);
}

// The client that the next test kills: it logs in, types and waits.
TEST_F(WekKeepEditsTest, DISABLED_ChildTypesAndWaitsToBeKilled)
{
    // The folder of the killing test, not this one's.
    const char *dir = std::getenv("WEK_KEEP_DIR");
    ASSERT_NE(dir, nullptr);
    // SetUp in this child made a folder of its own; this points the client at the parent's folder
    // instead, where the parent watches the journal.
    SetExeFolder(dir);
    TUserSteps user;
    user.Add(Login);
    user.Add(OpenRecordForm);
    user.Add(TypeName("Kept after kill"));
    // A step that is never done keeps the run going until the parent kills it or Run's own 60 s
    // deadline ends it.
    user.Add([] { return false; });
    user.Run();
}

TEST_F(WekKeepEditsTest, KilledAfterTypingTheNextLoginOffersTheValue)
{
    // The child runs this same test program with only the disabled test above, so it types in a
    // separate process that can be killed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("WEK_KEEP_DIR", Dir.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl("/proc/self/exe", "WekKeepEditsTest",
              "--gtest_filter=WekKeepEditsTest.DISABLED_ChildTypesAndWaitsToBeKilled",
              "--gtest_also_run_disabled_tests", static_cast<char *>(nullptr));
        _exit(127);
    }
    using namespace std::chrono;
    // The wait covers the child's login, form and typing.
    const auto deadline = steady_clock::now() + seconds(120);
    bool kept = false;
    int status = 0;
    // The loop stops on the value in the journal, on the deadline, or when the child has already
    // exited.
    while (!kept && steady_clock::now() < deadline && waitpid(child, &status, WNOHANG) == 0) {
        kept = JournalTexts(Dir / "journal").find("value Kept after kill\n") != std::string::npos;
        std::this_thread::sleep_for(milliseconds(50));
    }
    // SIGKILL gives the child no chance to clean up, so only what the journal already holds
    // survives. The waitpid reaps the child in every case.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ASSERT_TRUE(kept) << "the typing client never kept its value";

    // The second login is made by this process against the same server and folder.
    std::vector<std::string> offered;
    std::string copied;
    TUserSteps user;
    user.Add(Login);
    user.Add([&] {
        TfmClRecovery *recovery = VisibleTopLevel<TfmClRecovery>();
        if (!recovery)
            return false;
        for (int i = 0; i < recovery->tvEdits->topLevelItemCount(); ++i) {
            QTreeWidgetItem *entry = recovery->tvEdits->topLevelItem(i);
            for (int j = 0; j < entry->childCount(); ++j) {
                QTreeWidgetItem *field = entry->child(j);
                offered.push_back(entry->text(0).toStdString() + " / " +
                                  field->text(0).toStdString() + " = " +
                                  field->text(1).toStdString());
                // Selecting the Name field makes butCopyClick copy that field's value, which is
                // then read from the clipboard.
                if (field->text(0) == "Name")
                    recovery->tvEdits->setCurrentItem(field);
            }
        }
        recovery->butCopyClick();
        copied = QApplication::clipboard()->text().toStdString();
        recovery->butClose->click();
        return true;
    });
    user.Add([] {
        TfmClMain *main = MainWindow();
        if (!main || main->IsLoadingData())
            return false;
        main->close();
        return true;
    });
    EXPECT_TRUE(user.Run()) << "steps done: " << user.Done();
    EXPECT_EQ(offered, std::vector<std::string>{"All field types / Name = Kept after kill"});
    EXPECT_EQ(copied, "Kept after kill");
    // Not discarded: offered again at the next login, from one file.
    EXPECT_EQ(JournalFiles(Dir / "journal"), 1);
    EXPECT_NE(JournalTexts(Dir / "journal").find("value Kept after kill\n"), std::string::npos);
}

TEST_F(WekKeepEditsTest, AfterTheServerRestartedLogInAgainWorksAndTheEditsAreOffered)
{
    std::vector<std::string> prompts;
    // The prompt answers the re-login with the demo password and records each user it was asked
    // for.
    SetPasswordPrompt([&prompts](QWidget *, const std::string &user, std::string &password) {
        prompts.push_back(user);
        password = "demo";
        return true;
    });
    std::int32_t firstSession = 0;
    std::string restartFailure;
    std::vector<std::string> offered;
    bool reopened = false;
    TUserSteps user;
    user.Add(Login);
    user.Add(OpenRecordForm);
    user.Add(TypeName("Typed before restart"));
    user.Add([this] {
        return JournalTexts(Dir / "journal").find("value Typed before restart\n") !=
               std::string::npos;
    });
    user.Add([&] {
        // The session number from before the restart, compared with the one after.
        firstSession = SessionSeq();
        // A failed restart still ends this step, and the reason goes into the failure message of
        // the run.
        if (!Server.Restart(restartFailure))
            return true;
        // The form's "Save" (Ctrl+S) meets the lost session; the client
        // offers to log in again, and the user agrees.
        FormTitled("All field types")->ExecuteCommand(111);
        return true;
    });
    // After the re-login the recovery window offers the value typed in the old session.
    user.Add(ReadRecovery(offered));
    // The start action of the new session opened its forms again; the old
    // session's form with the typed value is gone.
    user.Add([&] {
        TfmClMain *main = MainWindow();
        // The new session is ready once loading has ended and its forms exist again.
        if (!main || main->IsLoadingData() || main->FormWindows().isEmpty())
            return false;
        reopened = FormTitled("All field types") == nullptr;
        main->close();
        return true;
    });
    EXPECT_TRUE(user.Run()) << "steps done: " << user.Done() << " " << restartFailure;
    // The prompt is removed so later tests do not use this one.
    SetPasswordPrompt(nullptr);

    // Exactly one password prompt, for the user demo.
    EXPECT_EQ(prompts, std::vector<std::string>{"demo"});
    ASSERT_FALSE(Hooks.Questions.empty());
    EXPECT_EQ(Hooks.Questions.front(), ReloginQuestion());
    // Closing the old session's form asked nothing: only the offer was asked.
    EXPECT_EQ(Hooks.Questions.size(), 1u);
    bool sawNoSession = false;
    // One of the boxes reports the lost session.
    for (const std::string &box : Hooks.Boxes)
        sawNoSession = sawNoSession || box.find("no valid session") != std::string::npos;
    EXPECT_TRUE(sawNoSession);
    EXPECT_NE(SessionSeq(), firstSession);
    EXPECT_TRUE(reopened);
    EXPECT_EQ(offered, std::vector<std::string>{"All field types / Name = Typed before restart"});
    // Not discarded: still kept for the next login.
    EXPECT_NE(JournalTexts(Dir / "journal").find("value Typed before restart\n"),
              std::string::npos);
}

} // namespace
