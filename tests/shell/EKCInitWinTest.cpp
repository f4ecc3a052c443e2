/*
 * Drives the login window against a local test server whose answers are chosen per request root,
 * and checks the statuses it shows, the requests sent and their order, and what the program
 * manager holds afterwards. Each test writes its settings into its own temporary folder, points
 * the executable folder there, and installs recording GUI hooks that collect message boxes and
 * questions and give a preset answer. The server handler records every request under a mutex and
 * answers from Answers, with "drop" and Delays changing how a reply comes back. Tests open the
 * window, let start-up run from the event queue, fill the fields and click Login; three tables
 * cover module lists, login failures and start failures.
 */
#include "EKCInitWin.h"

#include "EKBErrors.h"
#include "EKCLog.h"
#include "EKCMain.h"
#include "EKCProgManager.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "EKVersion.h"
#include "EKWin1250.h"
#include "EKXML.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// argc and argv are static because QApplication keeps a reference to them for as long as it lives.
QApplication &App()
{
    static int argc = 1;
    static char name[] = "EKCInitWinTest";
    static char *argv[] = {name, nullptr};
    // Never destroyed: Qt's own objects made for key events (the keyboard
    // device) outlive an application destroyed at exit and crash there.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// A request as the server saw it: its root and the whole document.
struct TSeen
{
    std::string Root;
    std::string Text;
};

// The default module list: forms 5 and 7, matching the m5 and m7 lines the fixture writes into the
// ini.
const char kModules[] = "<re_modules><module><formid>5</formid><name>Sales</name></module>"
                        "<module><formid>7</formid><name>Stock</name></module></re_modules>";

// Each test works in a folder named by process id and test name, so parametrised cases and reruns
// never share an ini or logs.
class InitWinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        // Clears run state an earlier test in this process may have left, before this test sets
        // any.
        ResetRunState();
        // Every test needs the server, so the fixture stops here if it is not running.
        ASSERT_TRUE(Server.Running());
        Folder = fs::temp_directory_path() /
                 ("wek-initwin-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an earlier run with the same name left before making the logs and temp
        // subfolders.
        fs::remove_all(Folder);
        fs::create_directories(Folder / "logs");
        fs::create_directories(Folder / "temp");
        SetExeFolder(Folder.string());
        // Default 5 matches the m5=Sales line, so the combo starts on Sales.
        Ini.Client = {"defaultmodule=5"};
        Ini.Extra = "[client_modules]\r\nm5=Sales\r\nm7=Stock\r\n";
        // These five answers make the whole login succeed; a test replaces one of them to make a
        // step fail.
        Answers["clientinit"] = "<re_clientinit/>";
        Answers["login"] = "<re_login><sessionseq>42</sessionseq></re_login>";
        Answers["refreshprofile"] =
            R"(<re_refreshprofile><item infotype="1" name="formcoor 5:0">1 2 3 4</item></re_refreshprofile>)";
        Answers["modules"] = kModules;
        Answers["moduleopen"] = R"(<re_moduleopen enabled="1"/>)";
        // Runs on the server's threads. A root with no entry gets a re_other reply, "drop" gives a
        // reply flagged Drop, and a root listed in Delays has its reply held back by that many
        // milliseconds.
        Server.SetHandler([this](const TEKTestRequest &request) {
            TEKXML doc;
            doc.LoadFromStream(request.Body);
            // Seen is read by the test thread through Roots and TextOf under the same lock.
            std::lock_guard<std::mutex> guard(Lock);
            Seen.push_back({doc.Name(), doc.GetXMLText()});
            auto found = Answers.find(doc.Name());
            if (found == Answers.end())
                return TEKTestAnswer::Xml("<re_other/>");
            if (found->second == "drop") {
                TEKTestAnswer drop;
                drop.Drop = true;
                return drop;
            }
            TEKTestAnswer answer = TEKTestAnswer::Xml(found->second);
            if (auto delay = Delays.find(doc.Name()); delay != Delays.end())
                answer.DelayMs = delay->second;
            return answer;
        });
        // Questions asked through the hooks, such as the version difference, are answered yes
        // unless a test sets this otherwise.
        Hooks.Answer = true;
        SetGuiHooks(&Hooks);
        // The guard lets start-up run only once per window; resetting it lets each test's window
        // start again.
        TfmClInit::ResetInitGuard();
        // Login results such as the module list and the profile are read back from this manager.
        Manager = std::make_unique<TEKCProgManager>();
    }

    void TearDown() override
    {
        // The reverse of creation: window, then manager, then the global run state.
        Window.reset();
        Manager.reset();
        ResetRunState();
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of TearDown.
        fs::remove_all(Folder, ec);
    }

    // Call before Open: the window reads its settings during start-up, and without them start-up
    // fails, as the NoSettings case shows.
    void WriteIni() { ASSERT_TRUE(Server.WriteIni((Folder / "WEK.ini").string(), Ini)); }

    // Creates and shows the window and lets its start-up run.
    void Open()
    {
        Window = std::make_unique<TfmClInit>();
        // Connected before show, so the very first start-up status is recorded too.
        QObject::connect(Window.get(), &TfmClInit::statusShown,
                         [this](const QString &text, bool isError) {
                             Statuses.push_back(text.toStdString());
                             Errors.push_back(isError);
                         });
        Window->show();
        // Start-up runs from the event queue, so the loop is turned a few times before the test
        // looks at the window.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The click returns only when the attempt has ended, which is why a timer can act while it
    // runs; the extra event pass delivers what was queued at its end.
    void Login(const QString &user, const QString &password)
    {
        Window->edUserID->setText(user);
        Window->edPassword->setText(password);
        Window->butOK->click();
        QCoreApplication::processEvents();
    }

    // Copies the roots in arrival order under the lock, since server threads may still append.
    std::vector<std::string> Roots()
    {
        std::lock_guard<std::mutex> guard(Lock);
        std::vector<std::string> roots;
        for (const auto &seen : Seen)
            roots.push_back(seen.Root);
        return roots;
    }
    // Returns the text of the first request with that root, or an empty string if none came; later
    // requests with the same root are never returned.
    std::string TextOf(const std::string &root)
    {
        std::lock_guard<std::mutex> guard(Lock);
        for (const auto &seen : Seen)
            if (seen.Root == root)
                return seen.Text;
        return "";
    }
    // An error status is drawn with a red WindowText colour; this compares with pure red.
    bool StatusIsRed() const
    {
        return Window->lInfoLabel->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }
    std::string Status() const { return Window->lInfoLabel->text().toStdString(); }

    fs::path Folder;
    TEKTestIni Ini;
    std::mutex Lock;
    std::map<std::string, std::string> Answers;
    // Milliseconds the server waits before it answers a root.
    std::map<std::string, int> Delays;
    // Every request in arrival order, appended by the server threads.
    std::vector<TSeen> Seen;
    TEKRecordingHooks Hooks;
    std::unique_ptr<TEKCProgManager> Manager;
    std::unique_ptr<TfmClInit> Window;
    // Statuses and Errors grow together: the nth status text from statusShown and whether it was
    // shown as an error.
    std::vector<std::string> Statuses;
    std::vector<bool> Errors;
    // Last, so that it goes first: its threads use the members above.
    TEKTestServer Server;
};

// The ini default 5 picks Sales; the statuses include the one shown before login, and the profile
// and module the server sent end up in the manager.
TEST_F(InitWinTest, LoginWithoutFailuresShowsFiveStatusesAndSendsFiveRequests)
{
    WriteIni();
    Open();
    EXPECT_EQ(Status(), "Please login...");
    EXPECT_TRUE(Window->butOK->isEnabled());
    EXPECT_TRUE(Window->cbModule->isEnabled());
    EXPECT_EQ(Window->cbModule->currentText(), "Sales");

    Login("demo", "demo");

    EXPECT_EQ(Window->result(), QDialog::Accepted);
    const std::vector<std::string> statuses = {"Initializing ...", "Please login...",
                                               "User authentication...", "Loading profile...",
                                               "Loading modules..."};
    EXPECT_EQ(Statuses, statuses);
    EXPECT_EQ(Errors, std::vector<bool>(5, false));
    const std::vector<std::string> roots = {"clientinit", "login", "refreshprofile", "modules",
                                            "moduleopen"};
    EXPECT_EQ(Roots(), roots);
    EXPECT_EQ(TextOf("clientinit"),
              "<clientinit><version>" WEK_CLIENT_VERSION "</version></clientinit>");
    EXPECT_EQ(TextOf("refreshprofile"), "<refreshprofile receive=\"1\"/>");
    EXPECT_EQ(TextOf("modules"), "<modules/>");
    EXPECT_EQ(TextOf("moduleopen"), "<moduleopen><moduleid>5</moduleid></moduleopen>");
    ASSERT_NE(Manager->ModuleList(), nullptr);
    ASSERT_EQ(Manager->ModuleList()->Count(), 1);
    EXPECT_EQ(Manager->ModuleList()->Items(0)->FormId, 5);
    EXPECT_EQ(Manager->ProfileManager().GetValue(1, "formcoor 5:0"), "1 2 3 4");
    EXPECT_EQ(SessionSeq(), 42);
    EXPECT_EQ(UserName(), "demo");
    EXPECT_TRUE(Hooks.Boxes.empty());
}

// Open already ran start-up, so this second call must send no second clientinit and show no second
// "Initializing ..." status.
TEST_F(InitWinTest, StartupRunsOnceAlthoughPostedTwice)
{
    WriteIni();
    Open();
    Window->InitWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(Roots(), std::vector<std::string>{"clientinit"});
    EXPECT_EQ(std::count(Statuses.begin(), Statuses.end(), "Initializing ..."), 1);
}

// The name is trimmed for the request and for UserName, while the client log keeps it as typed,
// spaces included.
TEST_F(InitWinTest, LoginNameIsSentTrimmedAndLoggedAsTyped)
{
    WriteIni();
    OpenClientLog();
    Open();
    Login(" demo ", " pass word ");

    EXPECT_EQ(TextOf("login"), "<login><user>0:64656D6F</user>"
                               "<password>0:207061737320776F726420</password></login>");
    EXPECT_EQ(UserName(), "demo");
    CloseClientLog();
    std::string log;
    // Joins every log file in the folder, each converted by Win1250ToUtf8 before the search.
    for (const auto &entry : fs::directory_iterator(Folder / "logs")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        log += Win1250ToUtf8(text.str());
    }
    EXPECT_NE(log.find("; login; logged in: 42;  demo \n"), std::string::npos) << log;
}

// With no client_modules section the combo is disabled and login ends with no module available,
// yet the form stays usable and a second click sends a second login request.
TEST_F(InitWinTest, SecondLoginAfterNoModuleAvailableSendsLoginAgain)
{
    Ini.Extra = "";
    WriteIni();
    Open();
    EXPECT_FALSE(Window->cbModule->isEnabled());
    Login("demo", "demo");
    EXPECT_EQ(Status(), "no module is available");
    EXPECT_TRUE(StatusIsRed());
    EXPECT_TRUE(Window->butOK->isEnabled());
    EXPECT_TRUE(Window->edUserID->isEnabled());
    EXPECT_NE(Window->result(), QDialog::Accepted);

    Login("demo", "demo");
    const std::vector<std::string> roots = Roots();
    EXPECT_EQ(std::count(roots.begin(), roots.end(), "login"), 2);
    EXPECT_EQ(Status(), "no module is available");
}

// One ini setup and the combo it must produce: number of items, selected text and whether the list
// is enabled.
struct TModuleListCase
{
    const char *Name;
    const char *Default;
    const char *Lines;
    int Items;
    const char *Selected;
    bool Enabled;
};

class InitWinModuleListTest : public InitWinTest,
                              public ::testing::WithParamInterface<TModuleListCase>
{
};

TEST_P(InitWinModuleListTest, FillsTheListAndSelectsOnlyTheDefault)
{
    const TModuleListCase &c = GetParam();
    Ini.Client = {c.Default};
    Ini.Extra = c.Lines;
    WriteIni();
    Open();

    EXPECT_EQ(Status(), "Please login...");
    EXPECT_EQ(Window->cbModule->count(), c.Items);
    EXPECT_EQ(Window->cbModule->currentText().toStdString(), c.Selected);
    EXPECT_EQ(Window->cbModule->isEnabled(), c.Enabled);
}

// Case names come from Name, so a failure reads as
// InitWinModuleListTest.FillsTheListAndSelectsOnlyTheDefault/BadLineStops. A default naming no
// listed module leaves nothing selected while the list stays enabled; no section at all gives an
// empty, disabled list.
INSTANTIATE_TEST_SUITE_P(
    Table, InitWinModuleListTest,
    ::testing::Values(
        TModuleListCase{"DefaultSecond", "defaultmodule=7",
                        "[client_modules]\r\nm5=Sales\r\nm7=Stock\r\n", 2, "Stock", true},
        TModuleListCase{"DefaultNotListed", "defaultmodule=9",
                        "[client_modules]\r\nm5=Sales\r\nm7=Stock\r\n", 2, "", true},
        // A line whose name holds no number ends the filling and leaves the list disabled.
        TModuleListCase{"BadLineStops", "defaultmodule=5",
                        "[client_modules]\r\nm5=Sales\r\nmx=Bad\r\nm7=Stock\r\n", 1, "Sales",
                        false},
        TModuleListCase{"NoSection", "defaultmodule=5", "", 0, "", false}),
    [](const auto &info) { return std::string(info.param.Name); });

// One failure after a successful start-up: which reply is replaced and by what, the status it must
// produce, and the start of the error box if one is expected.
struct TLoginFailure
{
    const char *Name;
    const char *Root;   // the request whose answer is replaced
    const char *Answer; // the answer, or "drop"
    const char *Message;
    const char *Box; // the error box shown, or "" for none
};

class InitWinLoginFailureTest : public InitWinTest,
                                public ::testing::WithParamInterface<TLoginFailure>
{
};

// Each failure leaves the dialog open and not accepted, the message in red in both the status and
// its tooltip, and focus on the password with all of its text selected.
TEST_P(InitWinLoginFailureTest, ShowsItsMessageInRed)
{
    const TLoginFailure &c = GetParam();
    Answers[c.Root] = c.Answer;
    WriteIni();
    Open();
    ASSERT_EQ(Status(), "Please login...");

    Login("demo", "demo");

    EXPECT_EQ(Status(), c.Message);
    EXPECT_TRUE(StatusIsRed());
    EXPECT_EQ(Window->lInfoLabel->toolTip().toStdString(), c.Message);
    EXPECT_NE(Window->result(), QDialog::Accepted);
    EXPECT_FALSE(Window->isHidden());
    EXPECT_TRUE(Window->butOK->isEnabled());
    EXPECT_TRUE(Window->butCancel->isEnabled());
    EXPECT_TRUE(Window->edPassword->isEnabled());
    // Ready for the password to be typed again.
    EXPECT_EQ(Window->focusWidget(), Window->edPassword);
    EXPECT_EQ(Window->edPassword->selectedText(), Window->edPassword->text());
    EXPECT_TRUE(Window->edPassword->hasSelectedText());
    // Box is checked as a prefix after "error: ", so "Loading modules list" matches any box text
    // that starts with it.
    if (*c.Box) {
        ASSERT_EQ(Hooks.Boxes.size(), 1u);
        EXPECT_EQ(Hooks.Boxes[0].rfind(std::string("error: ") + c.Box, 0), 0u) << Hooks.Boxes[0];
    } else {
        EXPECT_TRUE(Hooks.Boxes.empty());
    }
}

// A dropped reply and an error root both end as a communication error; a wrong root, no children,
// an empty level or a non-numeric session are an invalid structure; an error child's text, CDATA
// included, is shown as given; enabled="true" is refused like "0"; and a list without the default
// module leaves none available.
INSTANTIATE_TEST_SUITE_P(
    Table, InitWinLoginFailureTest,
    ::testing::Values(
        TLoginFailure{"LoginDropped", "login", "drop", "login error: server communication error",
                      ""},
        TLoginFailure{"LoginErrorRoot", "login", "<error><c>6</c><t>busy</t></error>",
                      "login error: server communication error", ""},
        TLoginFailure{"LoginOtherRoot", "login", "<re_other><sessionseq>1</sessionseq></re_other>",
                      "login error: invalid response structure", ""},
        TLoginFailure{"LoginNoChildren", "login", "<re_login/>",
                      "login error: invalid response structure", ""},
        TLoginFailure{"LoginEmptyLevel", "login", "<re_login></re_login>",
                      "login error: invalid response structure", ""},
        TLoginFailure{"LoginSessionNotANumber", "login",
                      "<re_login><sessionseq>x1</sessionseq></re_login>",
                      "login error: invalid response structure", ""},
        TLoginFailure{"LoginWrongPassword", "login",
                      "<re_login><error>wrong password</error></re_login>",
                      "login error: wrong password", ""},
        TLoginFailure{"LoginErrorInCdata", "login",
                      "<re_login><error><![CDATA[wrong password]]></error></re_login>",
                      "login error: wrong password", ""},
        TLoginFailure{"LoginUnknownChild", "login", "<re_login><session>4</session></re_login>",
                      "login error: unknown result", ""},
        TLoginFailure{"ProfileFailed", "refreshprofile", "drop", "cannot get user profile", ""},
        TLoginFailure{"ModulesFailed", "modules", "<error><c>6</c><t>no list</t></error>",
                      "no module is defined", "Loading modules list"},
        TLoginFailure{"ModulesWrongRoot", "modules", "<re_other/>", "no module is defined",
                      "Loading modules list from XML"},
        TLoginFailure{"ModuleRefused", "moduleopen",
                      R"(<re_moduleopen enabled="0" message="closed today"/>)",
                      "module cannot be opened: closed today", ""},
        TLoginFailure{"ModuleEnabledTrueRefused", "moduleopen",
                      R"(<re_moduleopen enabled="true"/>)", "module cannot be opened: ", ""},
        TLoginFailure{"ChosenModuleMissing", "modules",
                      "<re_modules><module><formid>7</formid><name>Stock</name></module>"
                      "</re_modules>",
                      "no module is available", ""}),
    [](const auto &info) { return std::string(info.param.Name); });

// A start-up failure: whether an ini is written, the clientinit reply, the start of the status,
// and whether Login stays usable afterwards.
struct TStartFailure
{
    const char *Name;
    bool WithIni;
    const char *ClientInit; // the answer to "clientinit", or "drop"
    std::string Message;    // the status begins with it
    // A failed "clientinit" is no dead end: Login is offered to try again.
    bool LoginRetries;
};

class InitWinStartFailureTest : public InitWinTest,
                                public ::testing::WithParamInterface<TStartFailure>
{
};

// Whatever fails at start, Cancel stays enabled and rejects the dialog.
TEST_P(InitWinStartFailureTest, ShowsItsMessageInRedAndOffersWhatCanGoOn)
{
    const TStartFailure &c = GetParam();
    Answers["clientinit"] = c.ClientInit;
    if (c.WithIni)
        WriteIni();
    Open();

    EXPECT_EQ(Status().rfind(c.Message, 0), 0u) << Status();
    EXPECT_TRUE(StatusIsRed());
    EXPECT_TRUE(Window->butCancel->isEnabled());
    EXPECT_EQ(Window->butOK->isEnabled(), c.LoginRetries);
    EXPECT_EQ(Window->edUserID->isEnabled(), c.LoginRetries);
    EXPECT_EQ(Window->edPassword->isEnabled(), c.LoginRetries);
    Window->butCancel->click();
    EXPECT_EQ(Window->result(), QDialog::Rejected);
}

// Without an ini the login fields stay disabled; a failed clientinit leaves them enabled so that
// Login can ask the server again. Only the start of each status is compared.
INSTANTIATE_TEST_SUITE_P(Table, InitWinStartFailureTest,
                         ::testing::Values(TStartFailure{"NoSettings", false, "<re_clientinit/>",
                                                         FormatErrorCode(4), false},
                                           TStartFailure{"ClientInitDropped", true, "drop",
                                                         "the connection to 127.0.0.1:", true},
                                           TStartFailure{"ClientInitErrorRoot", true,
                                                         "<error><c>6</c><t>down</t></error>",
                                                         "cannot get server response", true}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Each Login after a failed start repeats clientinit first and goes on to login only once that
// succeeds.
TEST_F(InitWinTest, LoginAsksTheServerAgainAfterAFailedStart)
{
    Answers["clientinit"] = "drop";
    WriteIni();
    Open();
    ASSERT_TRUE(Window->butOK->isEnabled());
    // Still down: the window stays, saying why; nothing but "clientinit" went out.
    Login("demo", "demo");
    EXPECT_EQ(Status().rfind("the connection to 127.0.0.1:", 0), 0u) << Status();
    EXPECT_TRUE(StatusIsRed());
    EXPECT_TRUE(Window->butOK->isEnabled());
    // Two clientinit requests: the one from start-up and the one from this Login.
    EXPECT_EQ(Roots(), (std::vector<std::string>{"clientinit", "clientinit"}));
    // Back again: the one Login asks "clientinit" and then logs in.
    Answers["clientinit"] = "<re_clientinit/>";
    Login("demo", "demo");
    EXPECT_EQ(Window->result(), QDialog::Accepted) << Status();
    const std::vector<std::string> roots = Roots();
    ASSERT_GE(roots.size(), 4u);
    EXPECT_EQ(roots[2], "clientinit");
    EXPECT_EQ(roots[3], "login");
}

// The version text is the server's: markup in it is shown as written. An
// image of a device there once took the client down before anyone logged in.
TEST_F(InitWinTest, TheServerVersionTextIsShownAsPlainText)
{
    // Answering no to the version question makes the window close after the version status has
    // been shown.
    Hooks.Answer = false;
    Answers["clientinit"] = "<re_clientinit><versdiff><![CDATA[<img src=\"/dev/zero\"><a "
                            "href=\"file:///tmp/evil.desktop\">x</a>]]></versdiff></re_clientinit>";
    WriteIni();
    Open();
    ASSERT_GE(Statuses.size(), 2u);
    // Statuses[1] follows the start-up status; the markup comes inside CDATA and must reach the
    // text unchanged.
    EXPECT_EQ(Statuses[1].rfind("server version: ", 0), 0u) << Statuses[1];
    EXPECT_NE(Statuses[1].find("<img src=\"/dev/zero\"><a href=\"file:///tmp/evil.desktop\">"),
              std::string::npos)
        << Statuses[1];
    // Plain-text format and no external links mean the label neither renders the markup nor opens
    // its link.
    EXPECT_EQ(Window->lInfoLabel->textFormat(), Qt::PlainText);
    EXPECT_FALSE(Window->lInfoLabel->openExternalLinks());
}

// Both answers run in one test, so the guard, hooks, statuses and HTTP client are reset before
// each pass.
TEST_F(InitWinTest, VersionDifferenceShowsTheServerVersionAndAsks)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "answered yes" : "answered no");
        TfmClInit::ResetInitGuard();
        Hooks.Clear();
        Hooks.Answer = yes;
        Statuses.clear();
        Answers["clientinit"] = "<re_clientinit><versdiff>2.1.2</versdiff></re_clientinit>";
        WriteIni();
        // Drops the client the first pass made, so each pass starts without one.
        DestroyHttpClient();
        Open();

        ASSERT_GE(Statuses.size(), 2u);
        EXPECT_EQ(Statuses[1], "server version: 2.1.2");
        EXPECT_TRUE(Errors[1]);
        EXPECT_EQ(Hooks.Questions,
                  std::vector<std::string>{"Client version differs from server. Continue?"});
        // The question defaults to no.
        EXPECT_EQ(Hooks.QuestionDefaults, std::vector<bool>{false});
        if (yes) {
            EXPECT_EQ(Status(), "Please login...");
            EXPECT_TRUE(Window->butOK->isEnabled());
        } else {
            EXPECT_EQ(Window->result(), QDialog::Rejected);
            EXPECT_TRUE(Window->isHidden());
        }
    }
}

// Characters Windows-1250 cannot hold are refused before any login request goes out, so clientinit
// stays the only request.
TEST_F(InitWinTest, PasswordWindows1250CannotHoldIsRefusedBeforeSending)
{
    WriteIni();
    Open();
    Login("demo", QString::fromUtf8("пароль密"));
    EXPECT_EQ(Status(), "login error: character not allowed in login name or password");
    EXPECT_TRUE(StatusIsRed());
    EXPECT_EQ(Roots(), std::vector<std::string>{"clientinit"});
}

// Fixes the dialog's size and key geometries in pixels, saves a normal and an error screenshot
// beside the binaries, and compares the red pixels of their status lines.
TEST_F(InitWinTest, LooksLikeADialogInTheScreenshot)
{
    WriteIni();
    Open();
    Window->edUserID->setText("demo");
    Window->edPassword->setText("secret");
    QCoreApplication::processEvents();
    EXPECT_EQ(Window->size(), QSize(239, 215));
    EXPECT_EQ(Window->windowTitle(), "WEK");
    EXPECT_EQ(Window->edUserID->geometry(), QRect(96, 72, 109, 21));
    EXPECT_EQ(Window->butCancel->geometry(), QRect(124, 152, 75, 21));
    EXPECT_EQ(Window->lInfoLabel->geometry(), QRect(4, 184, 229, 13));
    EXPECT_EQ(Window->Image1->geometry(), QRect(48, 4, 150, 55));
    const QString file = QString::fromUtf8(WEK_BIN_DIR) + "/EKCInitWin.png";
    const QImage shot = Window->grab().toImage();
    EXPECT_TRUE(shot.save(file));
    Window->ShowStatus("login error: wrong password", true);
    const QImage errorShot = Window->grab().toImage();
    EXPECT_TRUE(errorShot.save(QString::fromUtf8(WEK_BIN_DIR) + "/EKCInitWin-error.png"));
    // An error is drawn in red in the status line, the ordinary status is not.
    const QRect status(Window->lInfoLabel->mapTo(Window.get(), QPoint(0, 0)),
                       Window->lInfoLabel->size());
    // Counts pixels inside the label's rectangle, mapped to window coordinates, whose red is above
    // 160 while green and blue are below 90; more than ten in the error shot means red text.
    const auto redPixels = [&status](const QImage &image) {
        int count = 0;
        for (int y = status.top(); y <= status.bottom(); ++y)
            for (int x = status.left(); x <= status.right(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                count += colour.red() > 160 && colour.green() < 90 && colour.blue() < 90;
            }
        return count;
    };
    EXPECT_EQ(redPixels(shot), 0);
    EXPECT_GT(redPixels(errorShot), 10);
}

// Drives the modal login window of a run: presses Login or Cancel as soon as
// the window is ready; after a login, closes the main window as soon as it
// shows, which ends the run.
class TLoginDriver
{
public:
    explicit TLoginDriver(bool login)
    {
        Timer.setInterval(5);
        // Polling is needed because Run sits in the modal dialog and then the main window, so only
        // timer events get to act.
        QObject::connect(&Timer, &QTimer::timeout, [this, login] {
            if (FLoggedIn) {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *main = qobject_cast<TfmClMain *>(widget);
                        main && main->isVisible() && !main->IsLoadingData()) {
                        Timer.stop();
                        main->close();
                        return;
                    }
                return;
            }
            auto *window = qobject_cast<TfmClInit *>(QApplication::activeModalWidget());
            // Waits until start-up has enabled Login before doing anything.
            if (!window || !window->butOK->isEnabled())
                return;
            if (login) {
                // Set before the click, since the click runs the whole login while this timer
                // keeps firing.
                FLoggedIn = true;
                window->edUserID->setText("demo");
                window->edPassword->setText("demo");
                window->butOK->click();
            } else {
                Timer.stop();
                window->butCancel->click();
            }
        });
        Timer.start();
    }
    QTimer Timer;

private:
    bool FLoggedIn = false;
};

// Full run: the driver logs in and closes the main window, after which the module's form requests,
// the updated profile and logout go out and the HTTP client is gone.
TEST_F(InitWinTest, AcceptedRunWritesTheProfileBackAndLogsOut)
{
    WriteIni();
    // The main window of the module: its description, no actions, a start
    // action that answers nothing to do.
    Answers["formdesc"] =
        R"(<re_formdesc formid="5" entityid="0"><type>module</type><name>Sales</name></re_formdesc>)";
    Answers["formactions"] =
        R"(<re_formactions defaultactionid="0"><actionlist/></re_formactions>)";
    Answers["action"] = "<re_action><postactions/></re_action>";
    Answers["formclose"] = "<re_formclose/>";
    TLoginDriver driver(true);

    EXPECT_TRUE(Manager->Run());

    const std::vector<std::string> roots = {
        "clientinit",  "login",  "refreshprofile", "modules",        "moduleopen", "formdesc",
        "formactions", "action", "formclose",      "refreshprofile", "logout"};
    EXPECT_EQ(Roots(), roots);
    std::lock_guard<std::mutex> guard(Lock);
    ASSERT_EQ(Seen.size(), roots.size());
    // The main window's bounds, saved when it closed, go back with the profile.
    EXPECT_EQ(Seen[9].Text.rfind("<refreshprofile><item name=\"formcoor 5:0\" infotype=\"1\">", 0),
              0u)
        << Seen[9].Text;
    EXPECT_EQ(Seen[10].Text, "<logout/>");
    EXPECT_FALSE(HttpClientExists());
    // The only box recorded is the locales error for ENG.
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{"error: Client locales cannot be opened: ENG"});
}

// Cancel at the login window makes Run return false after nothing but clientinit.
TEST_F(InitWinTest, CancelledRunSendsNothingAfterTheVersionCheck)
{
    WriteIni();
    TLoginDriver driver(false);

    EXPECT_FALSE(Manager->Run());

    EXPECT_EQ(Roots(), std::vector<std::string>{"clientinit"});
}

// A failed module reload clears the list the first attempt loaded; moduleopen went out only in the
// first attempt.
TEST_F(InitWinTest, FailedModuleReloadLeavesNoListFromTheEarlierAttempt)
{
    Answers["moduleopen"] = R"(<re_moduleopen enabled="0" message="closed"/>)";
    WriteIni();
    Open();
    Login("demo", "demo");
    ASSERT_EQ(Status(), "module cannot be opened: closed");

    Answers["modules"] = "<error><c>6</c><t>no list</t></error>";
    Login("demo", "demo");

    EXPECT_EQ(Status(), "no module is defined");
    EXPECT_EQ(Manager->ModuleList(), nullptr);
    const std::vector<std::string> roots = Roots();
    EXPECT_EQ(std::count(roots.begin(), roots.end(), "moduleopen"), 1);
}

// Counts the paint events of a widget.
class TPaintCounter : public QObject
{
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        // Returning false lets the paint reach the label; only the count is taken.
        return false;
    }
};

// The login reply is held back for 30 seconds. A 50 ms timer, firing inside Login's click, forces
// a repaint on tick 2, and on tick 4 checks that it was painted, records the status and buttons,
// and clicks Cancel.
TEST_F(InitWinTest, ASlowLoginLetsTheWindowRepaintAndCancelEndsTheAttempt)
{
    WriteIni();
    Open();
    // Half a minute: without a working Cancel the login would go through.
    {
        std::lock_guard<std::mutex> guard(Lock);
        // The server threads read Delays, so it is changed under the lock.
        Delays["login"] = 30000;
    }
    TPaintCounter counter;
    Window->lInfoLabel->installEventFilter(&counter);
    int ticks = 0;
    int paintsBefore = 0;
    int paintsDuring = -1;
    bool okEnabled = true;
    bool cancelEnabled = false;
    std::string statusDuring;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 2) {
            paintsBefore = counter.Paints;
            Window->lInfoLabel->update();
        } else if (ticks == 4) {
            paintsDuring = counter.Paints - paintsBefore;
            statusDuring = Status();
            okEnabled = Window->butOK->isEnabled();
            cancelEnabled = Window->butCancel->isEnabled();
            Window->butCancel->click();
        }
    });
    timer.start();
    Login("demo", "demo");
    timer.stop();

    EXPECT_GE(ticks, 4);
    EXPECT_GE(paintsDuring, 1);
    EXPECT_EQ(statusDuring, "User authentication...");
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(cancelEnabled);
    EXPECT_EQ(Status(), "login cancelled");
    EXPECT_FALSE(StatusIsRed());
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Window->butOK->isEnabled());
    EXPECT_TRUE(Window->edUserID->isEnabled());
    EXPECT_TRUE(Window->cbModule->isEnabled());
    // The login request was sent before the cancel; nothing followed it.
    EXPECT_EQ(Roots(), (std::vector<std::string>{"clientinit", "login"}));
    EXPECT_TRUE(Hooks.Boxes.empty());
    EXPECT_FALSE(CallsCancelled());

    // The next attempt runs normally.
    {
        std::lock_guard<std::mutex> guard(Lock);
        Delays.clear();
    }
    // With no delay the next attempt succeeds and takes session 42 from the answers.
    Login("demo", "demo");
    EXPECT_EQ(Window->result(), QDialog::Accepted);
    EXPECT_EQ(SessionSeq(), 42);
}

// Escape arrives while clientinit is still held back; the window hides and rejects, and no box is
// shown.
TEST_F(InitWinTest, EscapeDuringASlowVersionCheckEndsItAndCloses)
{
    Delays["clientinit"] = 30000;
    WriteIni();
    bool escaped = false;
    // Scheduled before Open so that it fires while start-up is waiting for clientinit.
    QTimer::singleShot(200, [&] {
        if (!Window)
            return;
        escaped = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(Window.get(), &escape);
    });
    Open();
    // Up to five passes of at most 100 ms each, in case the escape has not fired yet.
    for (int i = 0; i < 5 && !escaped; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);

    EXPECT_TRUE(escaped);
    EXPECT_TRUE(Window->isHidden());
    EXPECT_EQ(Window->result(), QDialog::Rejected);
    EXPECT_EQ(Roots(), std::vector<std::string>{"clientinit"});
    EXPECT_TRUE(Hooks.Boxes.empty());
    EXPECT_FALSE(CallsCancelled());
}

} // namespace
