/*
 * Tests the program manager: its error texts, its registration as the single program manager, the
 * Run sequence of login, main window, profile refresh and logout, the run log, the path helpers,
 * FolderDate and CleanFolder's age-based clean-up. A final fixture checks the profile, module list
 * and logout exchanges against a loopback server. TTestProgManager replaces the windows and the
 * profile and logout calls with step recorders. Each test gets a fresh mkdtemp folder as the
 * executable folder. LogEvents reads every file in its "logs" folder and drops the middle field so
 * tests compare level, source and text.
 */
#include "EKCProgManager.h"

#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "../forms/FormsTestApp.h"

#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// The run with the windows replaced: the login answers as told, the main
// window records that it ran.
class TTestProgManager : public TEKCProgManager
{
public:
    // The login window's answer: false makes Run stop right after the login step.
    bool Accept = false;
    // Lets a test check that Run catches an exception from the main window and still writes its
    // stop line.
    bool ThrowInMainWindow = false;
    // Requests a program halt from inside the main window, after which Run skips the profile
    // refresh and the logout.
    bool HaltInMainWindow = false;
    // What the main window looks at while it runs.
    std::function<void()> DuringMainWindow;
    // Each overridden step appends its name here, so tests see the order Run called them in.
    std::vector<std::string> Steps;

    // Records "refresh send" for (true, false). Returning false makes Run log "error writing user
    // profile" at level 9.
    bool RefreshUserProfile(bool send, bool receive) override
    {
        Steps.push_back(std::string("refresh ") + (send ? "send" : "") +
                        (receive ? "receive" : ""));
        return false;
    }
    void Logout() override { Steps.push_back("logout"); }

protected:
    bool ExecLoginWindow() override
    {
        Steps.push_back("login");
        return Accept;
    }
    void ExecMainWindow() override
    {
        Steps.push_back("main window");
        if (ThrowInMainWindow)
            throw std::runtime_error("main window failed");
        if (HaltInMainWindow)
            RequestProgramHalt();
        if (DuringMainWindow)
            DuringMainWindow();
    }
};

class EKCProgManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "EKCProgManagerTest.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the folder, so tmpl must be a writable
        // buffer; it then holds the real name.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
        // Run state is cleared before the folder and hooks of this test are installed.
        ResetRunState();
        SetExeFolder(Dir.string());
        SetGuiHooks(&Hooks);
    }
    void TearDown() override
    {
        ResetRunState();
        fs::remove_all(Dir);
    }
    void Touch(const fs::path &p, Clock::time_point when)
    {
        fs::create_directories(p.parent_path());
        // Writing the byte changes the modification time, so the time is set only afterwards.
        std::ofstream(p) << "x";
        SetTime(p, when);
    }
    // Splits nanoseconds since the epoch into whole seconds and a remainder, used for both access
    // and modification time. For example, 1500000000 ns gives 1 s and 500000000 ns.
    // AT_SYMLINK_NOFOLLOW sets a link's own time rather than its target's.
    static void SetTime(const fs::path &p, Clock::time_point when)
    {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
        struct timespec ts[2];
        ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(ns.count() / 1000000000);
        ts[0].tv_nsec = ts[1].tv_nsec = static_cast<long>(ns.count() % 1000000000);
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
    }
    std::vector<std::string> LogLines()
    {
        std::vector<std::string> lines;
        // Lines of every file in the logs folder; files come in directory iteration order, which
        // the standard leaves unspecified.
        for (auto &e : fs::directory_iterator(Dir / "logs")) {
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        return lines;
    }
    // The log lines without time: "level; source; text".
    std::vector<std::string> LogEvents()
    {
        std::vector<std::string> out;
        for (const std::string &l : LogLines()) {
            // Each log file's "file opened: " header and blank lines are skipped.
            if (l.rfind("file opened: ", 0) == 0 || l.empty())
                continue;
            // Keeps the text before the first "; " and everything from the second "; " on, so "A;
            // B; C; D" becomes "A; C; D".
            size_t first = l.find("; ");
            size_t second = l.find("; ", first + 2);
            out.push_back(l.substr(0, first) + l.substr(second));
        }
        return out;
    }
    fs::path Dir;
    TEKRecordingHooks Hooks;
};

TEST_F(EKCProgManagerTest, ErrorTexts)
{
    struct Row
    {
        int Code;
        const char *Text;
    };
    const Row rows[] = {{1, "no http object"},
                        {2, "http exception"},
                        {3, "cannot read XML from stream"},
                        {4, "invalid settings"},
                        {5, "common call error"},
                        {6, "request processing error"},
                        {7, "cannot load form definition from XML"},
                        {0, "??"},
                        {8, "??"},
                        {9, "??"},
                        {-5, "??"},
                        {123456, "??"}};
    TEKCProgManager manager;
    for (const Row &r : rows)
        EXPECT_EQ(manager.ErrorText(r.Code), r.Text) << r.Code;
}

TEST_F(EKCProgManagerTest, OneInstanceIsTheProgramManager)
{
    // No manager exists before one is constructed.
    EXPECT_EQ(ProgManager(), nullptr);
    {
        TEKCProgManager manager;
        // Constructing a manager registers it and sets the default language "ENG" and default
        // module 0.
        EXPECT_EQ(ProgManager(), &manager);
        EXPECT_EQ(manager.Setting().Language, "ENG");
        EXPECT_EQ(manager.Setting().DefaultModule, 0);
    }
    // Destroying the manager unregisters it and resets the session number and user name.
    EXPECT_EQ(ProgManager(), nullptr);
    EXPECT_EQ(SessionSeq(), 0);
    EXPECT_EQ(UserName(), "");
}

TEST_F(EKCProgManagerTest, CancelledLoginWritesStartAndStopOnly)
{
    fs::create_directory(Dir / "logs");
    fs::create_directory(Dir / "temp");
    // A month-old temp file would be removed by a run with an accepted login; here it must
    // survive.
    Touch(Dir / "temp/old.htm", Clock::now() - std::chrono::hours(24 * 30));
    TTestProgManager manager;
    EXPECT_FALSE(manager.Run());
    EXPECT_EQ(manager.Steps, std::vector<std::string>{"login"});
    EXPECT_EQ(LogEvents(), (std::vector<std::string>{"5; EKCProgManager.Run; start",
                                                     "5; EKCProgManager.Run; stop"}));
    EXPECT_TRUE(fs::exists(Dir / "temp/old.htm")); // no clean-up without login
    EXPECT_TRUE(Hooks.Boxes.empty());
    // With the login cancelled, the client log id stays 0 afterwards.
    EXPECT_EQ(ClientLogId(), 0);
}

TEST_F(EKCProgManagerTest, HaltAfterAFailedFormCloseSkipsTheProfileAndTheLogout)
{
    fs::create_directory(Dir / "logs");
    TTestProgManager manager;
    manager.Accept = true;
    manager.HaltInMainWindow = true;
    // Run still reports success after a halt.
    EXPECT_TRUE(manager.Run());
    ResetProgramHalt();
    // After the halt only login and main window ran; the profile refresh and the logout were
    // skipped.
    EXPECT_EQ(manager.Steps, (std::vector<std::string>{"login", "main window"}));
    EXPECT_EQ(LogEvents(), (std::vector<std::string>{"5; EKCProgManager.Run; start",
                                                     "5; EKCProgManager.Run; stop"}));
}

TEST_F(EKCProgManagerTest, AcceptedLoginRunsEveryStep)
{
    fs::create_directory(Dir / "logs");
    fs::create_directory(Dir / "temp");
    Touch(Dir / "temp/old.htm", Clock::now() - std::chrono::hours(24 * 30));
    Touch(Dir / "temp/new.htm", Clock::now());
    // A month-old log file, like the old temp file, is old enough for the accepted run's clean-up
    // to remove.
    Touch(Dir / "logs/WEKCl20000101_1.log", Clock::now() - std::chrono::hours(24 * 30));
    TTestProgManager manager;
    manager.Accept = true;
    // An unknown language gives the single error box checked below, and the run goes on.
    manager.Setting().Language = "XYZ";
    EXPECT_TRUE(manager.Run());
    EXPECT_EQ(manager.Steps,
              (std::vector<std::string>{"login", "main window", "refresh send", "logout"}));
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{"error: Client locales cannot be opened: XYZ"});
    EXPECT_FALSE(fs::exists(Dir / "temp/old.htm"));
    EXPECT_TRUE(fs::exists(Dir / "temp/new.htm"));
    EXPECT_FALSE(fs::exists(Dir / "logs/WEKCl20000101_1.log"));
    EXPECT_EQ(LogEvents(),
              (std::vector<std::string>{"5; EKCProgManager.Run; start",
                                        "9; EKCProgManager.Run; error writing user profile",
                                        "5; EKCProgManager.Run; stop"}));
    EXPECT_EQ(ClientText(1), "!1");
}

// The German client's own dialogs speak German while it runs (Qt's
// translation from qt6-translations-l10n), and its exports know the language.
TEST_F(EKCProgManagerTest, TheMainWindowRunsInTheLanguageOfTheSettings)
{
    TestApp();
    fs::create_directory(Dir / "logs");
    // Reads the text of a question box's Yes button, which shows which Qt translation is installed
    // at that moment.
    const auto yesText = [] {
        QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text().toStdString();
    };
    std::string yes;
    QChar decimal;
    std::string language;
    {
        TTestProgManager manager;
        manager.Accept = true;
        manager.Setting().Language = "DEU";
        // The values are read inside the main window step, while the run's language is in force.
        manager.DuringMainWindow = [&] {
            yes = yesText();
            decimal = QLocale().decimalPoint().front();
            language = FormLanguage();
        };
        EXPECT_TRUE(manager.Run());
    }
    // "&Ja" and a decimal comma show that the run installed German for both Qt's texts and the
    // locale.
    EXPECT_EQ(yes, "&Ja") << "Qt's German translation is missing (install qt6-translations-l10n)";
    EXPECT_EQ(decimal, QLatin1Char(','));
    EXPECT_EQ(language, "DEU");
    // The run over, the toolkit is English again.
    EXPECT_EQ(yesText(), "&Yes");
    // Three events are expected: start, the profile error from the refresh stub, and stop.
    EXPECT_EQ(LogEvents().size(), 3u) << "no line about a missing translation";
}

TEST_F(EKCProgManagerTest, FailureInTheRunStillWritesStop)
{
    fs::create_directory(Dir / "logs");
    TTestProgManager manager;
    manager.Accept = true;
    manager.ThrowInMainWindow = true;
    // The thrown exception is caught. Run returns false, logs the exception's text at level 9
    // before the stop line, and leaves the log id at 0.
    EXPECT_FALSE(manager.Run());
    EXPECT_EQ(LogEvents(), (std::vector<std::string>{"5; EKCProgManager.Run; start",
                                                     "9; EKCProgManager.Run; main window failed",
                                                     "5; EKCProgManager.Run; stop"}));
    EXPECT_EQ(ClientLogId(), 0);
}

TEST_F(EKCProgManagerTest, Paths)
{
    std::string exe = Dir.string() + "/";
    EXPECT_EQ(TempFolder(), exe + "temp");
    EXPECT_EQ(ClientPath("logs"), exe + "logs");
    // A leading backslash is dropped, so "\\logs" lands under the executable folder like "logs".
    // An absolute path is kept as given.
    EXPECT_EQ(ClientPath("\\logs"), exe + "logs");
    EXPECT_EQ(ClientPath("/var/icons/a.png"), "/var/icons/a.png");
}

TEST_F(EKCProgManagerTest, FolderDateIsTheModificationTime)
{
    fs::create_directory(Dir / "d");
    TEKDateTime when = ComposeDateTime(EncodeDate(2012, 12, 10), EncodeTime(14, 30, 5));
    struct tm local = {};
    // tm counts years from 1900 and months from zero, so these fields are the same local moment as
    // the EncodeDate and EncodeTime values above.
    local.tm_year = 112;
    local.tm_mon = 11;
    local.tm_mday = 10;
    local.tm_hour = 14;
    local.tm_min = 30;
    local.tm_sec = 5;
    // -1 lets mktime decide daylight saving for that date.
    local.tm_isdst = -1;
    SetTime(Dir / "d", Clock::from_time_t(mktime(&local)));
    EXPECT_EQ(FormatDateValue("yyyymmddhhnnss", FolderDate((Dir / "d").string())),
              FormatDateValue("yyyymmddhhnnss", when));
    EXPECT_EQ(FormatDateValue("yyyymmddhhnnss", FolderDate((Dir / "d").string() + "/")),
              FormatDateValue("yyyymmddhhnnss", when));
    // A missing folder has date 0.
    EXPECT_EQ(FolderDate((Dir / "missing").string()), 0);
}

TEST_F(EKCProgManagerTest, CleanFolderByAge)
{
    const auto now = Clock::now();
    // 7200 minutes is five days; the cutoff is that long before now.
    const auto cutoff = now - std::chrono::minutes(7200);
    const fs::path t = Dir / "temp";
    struct Entry
    {
        const char *Path;
        Clock::time_point When;
        bool ReadOnly;
        bool Stays;
    };
    // Files older than the cutoff go, read-only ones included; files at or after it stay. A folder
    // whose contents all went and whose own date is old goes. mixed stays for its new file, and
    // the empty folders follow their own dates.
    const Entry entries[] = {
        {"at_cutoff.htm", cutoff, false, true},
        {"after.htm", cutoff + std::chrono::minutes(1), false, true},
        {"before.htm", cutoff - std::chrono::minutes(1), false, false},
        {"before_ro.htm", cutoff - std::chrono::minutes(1), true, false},
        {"old/sub/a.htm", cutoff - std::chrono::hours(48), false, false},
        {"mixed/old.htm", cutoff - std::chrono::hours(1), false, false},
        {"mixed/new.htm", now, false, true},
        {"clglob.bin", cutoff - std::chrono::hours(1), false, false},
    };
    for (const Entry &e : entries) {
        Touch(t / e.Path, e.When);
        if (e.ReadOnly)
            chmod((t / e.Path).c_str(), 0444);
    }
    fs::create_directory(t / "empty_old");
    fs::create_directory(t / "empty_new");
    // Folder dates last: creating their files changed them.
    SetTime(t / "old/sub", cutoff - std::chrono::hours(48));
    SetTime(t / "old", cutoff - std::chrono::hours(48));
    SetTime(t / "mixed", cutoff - std::chrono::hours(48));
    SetTime(t / "empty_old", cutoff - std::chrono::hours(1));
    SetTime(t / "empty_new", now);

    // Arguments: folder, whether the folder itself may go, whether subfolders may go, age in
    // minutes, and now. The result is false because some files stayed.
    EXPECT_FALSE(CleanFolder(t.string(), false, true, 7200, now)); // some files stayed
    for (const Entry &e : entries)
        EXPECT_EQ(fs::exists(t / e.Path), e.Stays) << e.Path;
    EXPECT_FALSE(fs::exists(t / "old"));
    EXPECT_FALSE(fs::exists(t / "empty_old"));
    EXPECT_TRUE(fs::exists(t / "empty_new"));
    EXPECT_TRUE(fs::exists(t / "mixed"));
    EXPECT_TRUE(fs::exists(t)); // the folder itself always stays
}

TEST_F(EKCProgManagerTest, CleanFolderEdges)
{
    const auto now = Clock::now();
    const auto old = now - std::chrono::hours(24 * 10);
    // A missing path and a plain file both give false and change nothing.
    EXPECT_FALSE(CleanFolder((Dir / "missing").string(), false, true, 7200, now));
    Touch(Dir / "plain.txt", old);
    EXPECT_FALSE(CleanFolder((Dir / "plain.txt").string(), false, true, 7200, now));

    // Without an age limit everything goes; a removable folder goes too.
    Touch(Dir / "all/a", now);
    // An age of 0 removes everything regardless of time; since the folder itself may go, true
    // comes back and "all" is gone.
    Touch(Dir / "all/b/c", now);
    EXPECT_TRUE(CleanFolder((Dir / "all").string(), true, true, 0, now));
    EXPECT_FALSE(fs::exists(Dir / "all"));

    // Subfolders are kept when not asked to remove them.
    Touch(Dir / "keep/sub/a", old);
    // The old folder date would allow removal, but with subfolders not allowed only the file goes,
    // and the result is still true.
    SetTime(Dir / "keep/sub", old);
    EXPECT_TRUE(CleanFolder((Dir / "keep").string(), false, false, 7200, now));
    EXPECT_TRUE(fs::exists(Dir / "keep/sub"));
    EXPECT_FALSE(fs::exists(Dir / "keep/sub/a"));

    // A link to a folder elsewhere is removed as a link; what it points to stays.
    Touch(Dir / "outside/precious", old);
    // The link's own time is old, so the link is removed without following it and its target's
    // file survives.
    fs::create_directory(Dir / "links");
    fs::create_directory_symlink(Dir / "outside", Dir / "links/to_outside");
    SetTime(Dir / "links/to_outside", old);
    CleanFolder((Dir / "links").string(), false, true, 7200, now);
    EXPECT_TRUE(fs::exists(Dir / "outside/precious"));
    EXPECT_FALSE(fs::is_symlink(Dir / "links/to_outside"));
}

// The server exchanges of the run, against a loopback server.
class EKCProgManagerServerTest : public EKCProgManagerTest
{
protected:
    void SetUp() override
    {
        EKCProgManagerTest::SetUp();
        ASSERT_TRUE(Server.Running());
        // The ini file the test server writes is read into the manager's settings, so calls go to
        // this server.
        ASSERT_TRUE(Server.WriteIni((Dir / "WEK.ini").string()));
        ASSERT_TRUE(ReadSettings(Manager.Setting()));
        CreateHttpClient();
        fs::create_directory(Dir / "logs");
        // Opens the client log so LogEvents finds the lines these tests check.
        OpenClientLog();
    }
    TEKTestServer Server;
    TEKCProgManager Manager;
};

TEST_F(EKCProgManagerServerTest, ReceivesTheProfile)
{
    Server.Enqueue(TEKTestAnswer::Xml("<?xml version=\"1.0\"?>\n<re_refreshprofile>"
                                      "<item name=\"formcoor 5:0\" infotype=\"1\">1 2 3 4</item>"
                                      "</re_refreshprofile>"));
    // Receive only: the answer's item lands in the profile under info type 1 and name "formcoor
    // 5:0".
    EXPECT_TRUE(Manager.RefreshUserProfile(false, true));
    EXPECT_EQ(Manager.ProfileManager().GetValue(1, "formcoor 5:0"), "1 2 3 4");
    std::string body = Server.LastRequest().Body;
    EXPECT_NE(body.find("<refreshprofile receive=\"1\""), std::string::npos) << body;
    // The request asks to receive and carries no items of its own.
    EXPECT_EQ(body.find("<item"), std::string::npos) << body;
}

TEST_F(EKCProgManagerServerTest, SendsTheProfileAndReportsAFailure)
{
    Manager.ProfileManager().SetValue(3, "qfcols 5:0", "1;2");
    Server.Enqueue(TEKTestAnswer::Xml("<error><code>77</code><text>no</text></error>"));
    // Send only: the request carries the stored item and no receive attribute. The error answer
    // makes the call return false and log at level 9.
    EXPECT_FALSE(Manager.RefreshUserProfile(true, false));
    std::string body = Server.LastRequest().Body;
    EXPECT_EQ(body.find("receive"), std::string::npos) << body;
    EXPECT_NE(body.find("qfcols 5:0"), std::string::npos) << body;
    EXPECT_NE(LogEvents().back().find("9; RefreshUserProfile; getting profile error"),
              std::string::npos);
}

TEST_F(EKCProgManagerServerTest, LoadsTheModuleList)
{
    struct Row
    {
        const char *Answer;
        int Modules; // -1: no list
        const char *Report;
    };
    // Rows: a good list with one module, an answer with an unexpected root, and an error answer.
    // Each of the last two leaves no list and one error box that starts with the given text.
    const Row rows[] = {
        {"<re_modules><m><formid>30</formid><name>Sales</name></m></re_modules>", 1, nullptr},
        {"<modules_list/>", -1, "error: Loading modules list from XML\r\n"},
        {"<error><code>4711</code><text>denied</text></error>", -1,
         "error: Loading modules list\r\ndenied"},
    };
    for (const Row &r : rows) {
        // Clearing the list first keeps an earlier row's list from passing for this row's result.
        Manager.SetModuleList(nullptr);
        Hooks.Boxes.clear();
        Server.Enqueue(TEKTestAnswer::Xml(r.Answer));
        Manager.LoadModules();
        EXPECT_NE(Server.LastRequest().Body.find("<modules"), std::string::npos);
        if (r.Modules < 0) {
            EXPECT_EQ(Manager.ModuleList(), nullptr) << r.Answer;
        } else {
            ASSERT_NE(Manager.ModuleList(), nullptr) << r.Answer;
            EXPECT_EQ(Manager.ModuleList()->Count(), r.Modules);
            EXPECT_EQ(Manager.ModuleList()->Items(0)->Name, "Sales");
        }
        if (r.Report) {
            ASSERT_EQ(Hooks.Boxes.size(), 1u) << r.Answer;
            // Only the start of the box text is compared.
            EXPECT_EQ(Hooks.Boxes[0].substr(0, std::string(r.Report).size()), r.Report);
        } else {
            EXPECT_TRUE(Hooks.Boxes.empty());
        }
    }
}

TEST_F(EKCProgManagerServerTest, AfterLogoutEveryCallFailsWithNoHttpObject)
{
    Server.Enqueue(TEKTestAnswer::Xml("<error><code>1</code><text>gone</text></error>"));
    // The logout request is sent, and the HTTP client is gone afterwards even though the server
    // answered with an error.
    Manager.Logout();
    EXPECT_NE(Server.LastRequest().Body.find("<logout"), std::string::npos);
    EXPECT_FALSE(HttpClientExists());
    size_t before = Server.RequestCount();
    EXPECT_FALSE(Manager.RefreshUserProfile(true, false));
    EXPECT_EQ(LastCallErrorCode(), 1);
    // Later calls fail with error code 1 and reach no server at all.
    EXPECT_EQ(Server.RequestCount(), before);
}

} // namespace
