/*
 * Exercises the logging layer: registered log files with their line formats and time placeholders
 * in names, the client log in the logs folder, and the echo of log text and the message dialogs
 * through GUI hooks. It also covers the busy cursor, holding the keep-alive timer, and the cutting
 * of long messages for display. Each fixture test runs in a fresh temporary folder set as the
 * executable folder. Run state is reset before and after each test, so no registration or setting
 * carries over. Log lines read "level; [date; ]source; text", and each newly opened file starts
 * with a "file opened:" line.
 */
#include "EKCLog.h"

#include "EKPSetting.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class EKCLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "EKCLogTest.XXXXXX").string();
        // mkdtemp replaces the X's in place, so tmpl then holds the name of the created folder.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
        // The reset comes before SetExeFolder, so this test's folder setting is not cleared again.
        ResetRunState();
        SetExeFolder(Dir.string());
    }
    void TearDown() override
    {
        ResetRunState();
        fs::remove_all(Dir);
    }
    int32_t Register(const std::string &pattern)
    {
        int32_t id = 0;
        // A failed registration fails the test but still returns the id, which is then 0.
        EXPECT_TRUE(RegisterLogFile(pattern, id));
        Ids.push_back(id);
        return id;
    }
    std::string Read(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        // Reads the whole file in binary, so line endings and raw bytes compare exactly.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string P(const std::string &name) { return (Dir / name).string(); }
    fs::path Dir;
    std::vector<int32_t> Ids;
};

// Builds a log time from calendar fields; tests pass 0 where the time does not appear, since lines
// written without a date leave it out.
TEKDateTime At(int y, int mo, int d, int h, int mi, int s)
{
    return ComposeDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s));
}

TEST_F(EKCLogTest, TableHoldsTenEntries)
{
    int32_t first = 0;
    // Ids come out consecutive from the first one, so entry i gets first + i.
    for (int i = 0; i < kMaxLogFiles; ++i) {
        int32_t id = Register(P("f" + std::to_string(i)));
        if (i == 0)
            first = id;
        EXPECT_EQ(id, first + i);
    }
    int32_t id = 99;
    // With the table full, registration fails and resets the out id from 99 to 0.
    EXPECT_FALSE(RegisterLogFile(P("eleventh"), id));
    EXPECT_EQ(id, 0);
    UnregisterLogFile(first);
    UnregisterLogFile(first); // unknown by now: nothing happens
    EXPECT_TRUE(RegisterLogFile(P("again"), id));
    EXPECT_EQ(id, first + kMaxLogFiles); // ids are never reused
    Ids.push_back(id);
}

TEST_F(EKCLogTest, LineFormats)
{
    int32_t id = Register(P("plain.log"));
    // The true flag puts the time as "dd.mm.yyyy hh:nn:ss" after the level; with false, as in the
    // next line, the date field is left out entirely.
    WriteLogLine(id, 5, "EKCProgManager.Run", true, "start", At(2012, 12, 10, 14, 30, 5));
    WriteLogLine(id, 9, "GetSrvResp", false, "call error", At(2012, 12, 10, 14, 30, 5));
    // The text's bytes are not written as passed: the four input bytes come out as the two bytes
    // the expected file holds.
    WriteLogLine(id, 2, "src", true, "\xC5\xA1\xC4\x8D", At(2012, 1, 2, 3, 4, 5));
    // Id 0 names no file, so this line is dropped without an error.
    WriteLogLine(0, 5, "nowhere", true, "dropped", At(2012, 1, 2, 3, 4, 5));
    // The first write opens the file and writes the "file opened:" line with the full path before
    // the first log line.
    EXPECT_EQ(Read(P("plain.log")), "file opened: " + P("plain.log") +
                                        "\n5; 10.12.2012 14:30:05; EKCProgManager.Run; start\n"
                                        "9; GetSrvResp; call error\n"
                                        "2; 02.01.2012 03:04:05; src; \x9A\xE8\n");
}

TEST_F(EKCLogTest, HostileTextsStayOnOneLine)
{
    int32_t id = Register(P("hostile.log"));
    // A server error text that would forge a login line, and terminal escapes.
    WriteLogLine(id, 9, "GetSrvResp", false, "x\n5; 10.12.2012 14:30:05; login; logged in: 1; root",
                 0);
    // Line breaks in source and text become the literal escapes \n and \r, and other control
    // bytes, tab and DEL included, become \x with two hex digits. A text therefore cannot start a
    // line of its own or drive a terminal.
    WriteLogLine(id, 9, "src\r\n", false, "\x1B[2J\x1B]0;title\x07 tab\there \x7F", 0);
    // A control character spelled in two UTF-8 bytes is escaped as one \x code, while an ordinary
    // two-byte character is kept and re-encoded as in LineFormats.
    WriteLogLine(id, 9, "src", false,
                 "c1 \xC2\x9B"
                 "31m, \xC5\xA1 stays",
                 0);
    EXPECT_EQ(Read(P("hostile.log")),
              "file opened: " + P("hostile.log") +
                  "\n9; GetSrvResp; x\\n5; 10.12.2012 14:30:05; login; logged in: 1; root\n"
                  "9; src\\r\\n; \\x1B[2J\\x1B]0;title\\x07 tab\\x09here \\x7F\n"
                  "9; src; c1 \\x9B31m, \x9A stays\n");
}

TEST_F(EKCLogTest, SymlinkedLogIsNotFollowed)
{
    {
        std::ofstream out(Dir / "target", std::ios::binary);
        out << "kept";
    }
    // A log whose name is a symlink is written neither through the link nor to its target, and a
    // dangling link does not bring its target into being.
    fs::create_symlink(Dir / "target", Dir / "linked.log");
    int32_t id = Register(P("linked.log"));
    WriteLogLine(id, 5, "src", false, "text", 0);
    EXPECT_EQ(Read(Dir / "target"), "kept");
    fs::create_symlink(Dir / "absent", Dir / "dangling.log");
    id = Register(P("dangling.log"));
    WriteLogLine(id, 5, "src", false, "text", 0);
    EXPECT_FALSE(fs::exists(Dir / "absent"));
}

TEST_F(EKCLogTest, AppendingToAnExistingFileStartsWithAnEmptyLine)
{
    {
        // The existing content stays, and one empty line separates it from the new "file opened:"
        // line.
        std::ofstream(P("old.log"), std::ios::binary) << "earlier\n";
    }
    int32_t id = Register(P("old.log"));
    WriteLogLine(id, 5, "s", false, "t", At(2012, 1, 1, 0, 0, 0));
    EXPECT_EQ(Read(P("old.log")), "earlier\n\nfile opened: " + P("old.log") + "\n5; s; t\n");
}

// With "logcomm" a log holds every answer of the server: whatever the
// umask, a log file is for the user alone, also one an earlier run left
// wider.
TEST_F(EKCLogTest, LogFilesAreForTheUserAlone)
{
    fs::create_directory(Dir / "logs");
    fs::create_directory(Dir / "temp");
    {
        std::ofstream(P("old.log"), std::ios::binary) << "earlier\n";
    }
    chmod(P("old.log").c_str(), 0644);
    // With umask 0, a file created with default permissions would be open to everyone, so the 0600
    // checked below must come from the logger itself.
    const mode_t oldMask = umask(0);
    WriteLogLine(Register(P("new.log")), 5, "s", false, "t", At(2012, 1, 1, 0, 0, 0));
    // old.log was widened to 0644 above and must be narrowed when it is opened, not only newly
    // made files.
    WriteLogLine(Register(P("old.log")), 5, "s", false, "t", At(2012, 1, 1, 0, 0, 0));
    // The client log goes into the logs folder made above; it is the third file checked.
    OpenClientLog();
    WriteLog(2, "GetSrvResp", "response (1): <re_secret/>");
    CloseClientLog();
    umask(oldMask);
    std::vector<fs::path> files = {Dir / "new.log", Dir / "old.log"};
    for (const auto &entry : fs::directory_iterator(Dir / "logs"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 3u);
    for (const fs::path &file : files) {
        struct stat st = {};
        ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    // Narrowing keeps the earlier content, and the append adds the blank separator line after it.
    EXPECT_EQ(Read(P("old.log")).substr(0, 9), "earlier\n\n");
}

TEST_F(EKCLogTest, FileSwitchesAtTheFinestPlaceholder)
{
    struct Row
    {
        const char *Name;
        std::string Pattern;
        std::vector<TEKDateTime> Times;
        std::vector<std::string> Files; // the file of each line
    };
    // A name changes when the time crosses the finest placeholder in the pattern. The day pattern
    // ignores the hour, the hour pattern switches at 23:00 and at midnight, and the minute pattern
    // keeps 10:15:00 and 10:15:59 together.
    const std::vector<Row> rows = {
        {"no placeholder",
         "fixed.log",
         {At(2012, 12, 10, 23, 59, 59), At(2012, 12, 11, 0, 0, 0), At(2013, 5, 1, 8, 0, 0)},
         {"fixed.log", "fixed.log", "fixed.log"}},
        {"day",
         "d<yyyymmdd>.log",
         {At(2012, 12, 10, 23, 59, 59), At(2012, 12, 11, 0, 0, 0), At(2012, 12, 11, 13, 0, 0)},
         {"d20121210.log", "d20121211.log", "d20121211.log"}},
        {"day and hour",
         "h<yyyymmdd>_<hh>.log",
         {At(2012, 12, 10, 22, 59, 59), At(2012, 12, 10, 23, 0, 0), At(2012, 12, 11, 0, 0, 1)},
         {"h20121210_22.log", "h20121210_23.log", "h20121211_00.log"}},
        {"minute",
         "m<hh><nn>.log",
         {At(2012, 12, 10, 10, 15, 0), At(2012, 12, 10, 10, 15, 59), At(2012, 12, 10, 10, 16, 0)},
         {"m1015.log", "m1015.log", "m1016.log"}},
    };
    for (const Row &r : rows) {
        int32_t id = Register(P(r.Pattern));
        for (size_t i = 0; i < r.Times.size(); ++i)
            WriteLogLine(id, 5, "s", false, "line" + std::to_string(i) + r.Name, r.Times[i]);
        for (size_t i = 0; i < r.Files.size(); ++i) {
            std::string body = Read(P(r.Files[i]));
            // Each line must be in the file named for its time; the row name in the text keeps
            // each search to its own row.
            EXPECT_NE(body.find("5; s; line" + std::to_string(i) + r.Name + "\n"),
                      std::string::npos)
                << r.Name << " line " << i << " in " << r.Files[i];
            // rfind at position 0 matches only at the start, so each file, including one opened on
            // a switch, must begin with its own "file opened:" line.
            EXPECT_EQ(body.rfind("file opened: " + P(r.Files[i]) + "\n", 0), 0u) << r.Name;
        }
    }
}

TEST_F(EKCLogTest, ClientLogSwitchesAtMidnight)
{
    fs::create_directory(Dir / "logs");
    fs::create_directory(Dir / "temp");
    {
        // Seeds the run counter file; the number the client log takes from it appears after the
        // date in the file names below.
        std::ofstream(Dir / "temp/clglob.bin", std::ios::binary) << std::string("\x06\0\0\0", 4);
    }
    TEKDateTime now = At(2012, 12, 10, 23, 59, 58);
    // The clock lambda holds now by reference, so assigning to now moves the log's time.
    SetLogClock([&now] { return now; });
    OpenClientLog();
    EXPECT_NE(ClientLogId(), 0);
    WriteLog(5, "EKCProgManager.Run", "start");
    // Crossing midnight between two writes moves the client log to a new file with its own header.
    now = At(2012, 12, 11, 0, 0, 0);
    WriteLog(5, "EKCProgManager.Run", "stop");
    CloseClientLog();
    EXPECT_EQ(ClientLogId(), 0);
    WriteLog(5, "after", "close"); // goes nowhere
    // Client log names are WEKCl, then the date, then the run number.
    std::string day1 = (Dir / "logs/WEKCl20121210_7.log").string();
    std::string day2 = (Dir / "logs/WEKCl20121211_7.log").string();
    EXPECT_EQ(Read(day1),
              "file opened: " + day1 + "\n5; 10.12.2012 23:59:58; EKCProgManager.Run; start\n");
    EXPECT_EQ(Read(day2),
              "file opened: " + day2 + "\n5; 11.12.2012 00:00:00; EKCProgManager.Run; stop\n");
}

TEST_F(EKCLogTest, MissingLogFolderLogsNothing)
{
    OpenClientLog();
    WriteLog(5, "s", "t");
    CloseClientLog();
    // Opening the client log does not create the logs folder; while the folder is missing, writes
    // are dropped.
    EXPECT_FALSE(fs::exists(Dir / "logs"));
}

TEST_F(EKCLogTest, UnwritableExistingLogIsNeverEmptied)
{
    {
        std::ofstream(P("ro.log"), std::ios::binary) << "keep me\n";
    }
    // The file is read-only; the failed attempt to write must leave its content as it was.
    chmod(P("ro.log").c_str(), 0444);
    int32_t id = Register(P("ro.log"));
    // Root ignores file permissions, so for root the write runs in a forked child under another
    // user id.
    if (geteuid() != 0) {
        WriteLogLine(id, 5, "s", false, "t", At(2012, 1, 1, 0, 0, 0));
    } else {
        // Root writes through any permission: write as an ordinary user.
        chmod(Dir.c_str(), 0777);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Exit code 2 tells the parent that switching user failed, and the test then skips
            // instead of failing.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            WriteLogLine(id, 5, "s", false, "t", At(2012, 1, 1, 0, 0, 0));
            // _exit ends the child without running exit handlers or flushing streams, leaving
            // those to the parent.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2)
            GTEST_SKIP() << "cannot switch to an ordinary user";
    }
    EXPECT_EQ(Read(P("ro.log")), "keep me\n");
}

TEST_F(EKCLogTest, LinesFromManyThreadsStayWhole)
{
    int32_t id = Register(P("threads.log"));
    // Three threads each write 300 long lines to one file, so interleaved writes would show up as
    // broken or merged lines.
    const int perThread = 300;
    auto writer = [id](char tag) {
        for (int i = 0; i < perThread; ++i)
            WriteLogLine(id, 2, std::string(1, tag), false, std::string(200, tag),
                         At(2012, 1, 1, 0, 0, 0));
    };
    std::thread a(writer, 'a'), b(writer, 'b'), c(writer, 'c');
    a.join();
    b.join();
    c.join();
    std::istringstream in(Read(P("threads.log")));
    std::string line;
    std::getline(in, line); // "file opened: "
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        // A whole line is "2; " (3 characters), the tag (1), "; " (2) and 200 tag characters, 206
        // in all; the false flag leaves the date out.
        ASSERT_EQ(line.size(), 206u) << line;
        // The tag sits at index 3, right after "2; ", and the rest of the line must agree with it.
        char tag = line[3];
        EXPECT_EQ(line, "2; " + std::string(1, tag) + "; " + std::string(200, tag));
    }
    EXPECT_EQ(count, 3 * perThread);
}

TEST_F(EKCLogTest, ShowLogEchoesTheTextAlone)
{
    TEKRecordingHooks hooks;
    SetGuiHooks(&hooks);
    // Before ShowLog is set, writing to the log shows nothing through the hooks.
    WriteLog(9, "GetSrvResp", "quiet");
    SettingValues().ShowLog = true;
    WriteLog(9, "GetSrvResp", "call error: 404; Not Found");
    // The echo holds "comm: " and the text only, without level or source.
    EXPECT_EQ(hooks.Events(), std::vector<std::string>{"comm: call error: 404; Not Found"});
    hooks.Clear();
    WriteLog(9, "GetSrvResp", "two\nlines");
    // The echo escapes a line break the same way the log file does.
    EXPECT_EQ(hooks.Events(), std::vector<std::string>{"comm: two\\nlines"});
}

TEST_F(EKCLogTest, UserErrorLogsAndShows)
{
    struct Row
    {
        const char *Title;
        const char *Text;
        const char *Logged;
        const char *Shown;
    };
    // Title and text are logged as "title: text" after "user error" and shown as one error box
    // with a CRLF between them. An empty title drops out of the box but still leaves ": " in the
    // log.
    const Row rows[] = {
        {"Loading modules list", "no http object", "Loading modules list: no http object",
         "error: Loading modules list\r\nno http object"},
        {"", "bare", ": bare", "error: bare"},
    };
    fs::create_directory(Dir / "logs");
    OpenClientLog();
    TEKRecordingHooks hooks;
    SetGuiHooks(&hooks);
    for (const Row &r : rows) {
        hooks.Clear();
        ShowUserError(r.Title, r.Text);
        EXPECT_EQ(hooks.Events(), std::vector<std::string>{r.Shown});
    }
    std::string log;
    // One client log file is expected in the folder, so the last file read is that one.
    for (auto &e : fs::directory_iterator(Dir / "logs"))
        log = Read(e.path());
    for (const Row &r : rows)
        EXPECT_NE(log.find("; user error; " + std::string(r.Logged) + "\n"), std::string::npos)
            << log;
}

TEST_F(EKCLogTest, MessageDialogsGoToTheHooks)
{
    TEKRecordingHooks hooks;
    hooks.Answer = true;
    SetGuiHooks(&hooks);
    ShowInfo("i");
    ShowError("e");
    // Confirm returns the hook's answer, and its default argument is recorded in QuestionDefaults,
    // as is MessageDialog's.
    EXPECT_TRUE(Confirm("q", false));
    hooks.Answer = false;
    EXPECT_EQ(MessageDialog(ekmdkConfirmation, "r", true), ekmdbNo);
    // An error dialog asks nothing: it answers OK whatever Answer holds and records no default.
    EXPECT_EQ(MessageDialog(ekmdkError, "x", true), ekmdbOK);
    EXPECT_EQ(hooks.Events(), (std::vector<std::string>{"info: i", "error: e", "confirm: q",
                                                        "confirm: r", "error: x"}));
    EXPECT_EQ(hooks.QuestionDefaults, (std::vector<bool>{false, true}));
    SetGuiHooks(nullptr);
    // Without hooks, Confirm answers false even though the default passed is true.
    EXPECT_FALSE(Confirm("silent default", true));
}

TEST_F(EKCLogTest, BusyCursorDoesNotNest)
{
    TEKRecordingHooks hooks;
    SetGuiHooks(&hooks);
    EXPECT_EQ(CurrentCursor(), ekcurDefault);
    BeginBusy();
    // A second BeginBusy does not count. The single EndBusy below restores the default cursor, and
    // the extra EndBusy after it sends no event.
    BeginBusy();
    EXPECT_EQ(CurrentCursor(), ekcurHourGlass);
    EndBusy();
    EXPECT_EQ(CurrentCursor(), ekcurDefault);
    EndBusy();
    // Setting the cursor directly also reaches the hooks as busy on and busy off.
    SetCurrentCursor(ekcurHourGlass);
    SetCurrentCursor(ekcurDefault);
    EXPECT_EQ(hooks.Events(),
              (std::vector<std::string>{"busy on", "busy off", "busy on", "busy off"}));
}

// A keep-alive timer whose SetEnabled can be made to wait inside the call.
class TGatedTimer : public IEKKeepAliveTimer
{
public:
    bool GetEnabled() const override
    {
        std::lock_guard lock(FMutex);
        return FEnabled;
    }
    // Records the call and announces being inside, then waits until the gate opens; the wait
    // releases the mutex, so Gate and WaitInside can run meanwhile. The shared Sequence then
    // stamps when the call left, to be compared with stamps the test takes.
    void SetEnabled(bool enabled) override
    {
        std::unique_lock lock(FMutex);
        FCalls.push_back(enabled);
        FInside = true;
        FCv.notify_all();
        FCv.wait(lock, [this] { return !FGated; });
        FEnabled = enabled;
        FInside = false;
        FLeft = ++Sequence;
    }
    void Gate(bool on)
    {
        {
            std::lock_guard lock(FMutex);
            FGated = on;
        }
        FCv.notify_all();
    }
    void WaitInside()
    {
        std::unique_lock lock(FMutex);
        FCv.wait(lock, [this] { return FInside; });
    }
    std::vector<bool> Calls() const
    {
        std::lock_guard lock(FMutex);
        return FCalls;
    }
    int LeftAt() const
    {
        std::lock_guard lock(FMutex);
        return FLeft;
    }
    // A single counter shared by every timer and the test, so stamps taken on different threads
    // can be ordered against each other.
    static inline std::atomic<int> Sequence{0};

private:
    mutable std::mutex FMutex;
    std::condition_variable FCv;
    // A new timer counts as enabled.
    bool FEnabled = true;
    bool FGated = false;
    bool FInside = false;
    int FLeft = 0;
    std::vector<bool> FCalls;
};

TEST_F(EKCLogTest, KeepAliveHoldStopsAndResumesOnlyTheTimerStillRegistered)
{
    struct Row
    {
        const char *what;
        bool enabledBefore;
        int change; // 0 none, 1 unregistered, 2 registered again
        std::vector<bool> calls;
    };
    // HoldKeepAliveTimer stops the timer with SetEnabled(false), even one already stopped.
    // ResumeKeepAliveTimer restarts it only if it ran before and the registration the hold saw is
    // still current. Registering the same object again makes a new registration, so the old hold
    // resumes nothing.
    const std::vector<Row> rows = {
        {"running, kept", true, 0, {false, true}},
        {"stopped, kept", false, 0, {false}},
        {"running, unregistered meanwhile", true, 1, {false}},
        {"running, registered again meanwhile", true, 2, {false}},
    };
    for (const Row &row : rows) {
        TGatedTimer timer;
        if (!row.enabledBefore)
            timer.SetEnabled(false);
        // Calls made before the hold, such as the stop during setup, are left out of the
        // comparison.
        const std::size_t before = timer.Calls().size();
        SetKeepAliveTimer(&timer);
        const TEKKeepAliveHold hold = HoldKeepAliveTimer();
        EXPECT_EQ(hold.WasEnabled, row.enabledBefore) << row.what;
        if (row.change >= 1)
            SetKeepAliveTimer(nullptr);
        if (row.change == 2)
            SetKeepAliveTimer(&timer); // the same object, a new registration
        ResumeKeepAliveTimer(hold);
        const std::vector<bool> calls = timer.Calls();
        EXPECT_EQ(std::vector<bool>(calls.begin() + before, calls.end()), row.calls) << row.what;
        // Unregisters, so the next row and the next test start without a timer.
        SetKeepAliveTimer(nullptr);
    }
    // Without a timer there is nothing to hold or resume.
    const TEKKeepAliveHold none = HoldKeepAliveTimer();
    EXPECT_EQ(none.Registration, 0u);
    ResumeKeepAliveTimer(none);
}

TEST_F(EKCLogTest, UnregisteringTheKeepAliveTimerWaitsForACallInProgress)
{
    // A call thread is inside SetEnabled when the window unregisters its
    // timer: the unregistering returns only after that call has left, so the
    // window may destroy the timer as soon as it returns.
    TGatedTimer timer;
    SetKeepAliveTimer(&timer);
    // Closing the gate makes the hold's SetEnabled(false) wait inside the timer until the gate is
    // opened.
    timer.Gate(true);
    TEKKeepAliveHold hold;
    std::thread call([&hold] { hold = HoldKeepAliveTimer(); });
    timer.WaitInside();
    std::atomic<int> unregisteredAt{0};
    std::atomic<bool> unregistering{false};
    std::thread window([&] {
        unregistering = true;
        SetKeepAliveTimer(nullptr);
        // The stamp is taken after SetKeepAliveTimer returns, from the same counter as the timer's
        // LeftAt.
        unregisteredAt = ++TGatedTimer::Sequence;
    });
    // The window thread has started unregistering (a late start must not let the
    // test pass unchecked); then room for an unguarded registration to return early.
    while (!unregistering)
        std::this_thread::yield();
    // Fifty milliseconds give a registration that did not wait enough time to return and stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(unregisteredAt.load(), 0) << "unregistered while a call was inside the timer";
    // Opening the gate lets the call leave; only then may the window thread's unregistering
    // return.
    timer.Gate(false);
    window.join();
    call.join();
    // A larger stamp shows the unregistering returned after the call left the timer.
    EXPECT_GT(unregisteredAt.load(), timer.LeftAt());
    // The call's resume finds the timer gone and leaves it alone.
    ResumeKeepAliveTimer(hold);
    EXPECT_EQ(timer.Calls(), std::vector<bool>{false});
}

// What a box shows of a message: all of it within the bounds, else its start
// and how many characters are left out; never half a character.
TEST(ShownMessageTextTest, LongMessagesAreCutAtABoundAndSaySo)
{
    // kMaxShownMessageChars counts characters, not bytes, as the rows with two-byte characters
    // show.
    const std::string atBound(kMaxShownMessageChars, 'a');
    const std::string czech = "\xc5\xbe"; // one character, two bytes
    std::string manyLines;
    for (int i = 0; i < 50; ++i)
        manyLines += "line\n";
    struct Row
    {
        std::string Text;
        std::string Shown;
    };
    // The bound minus one 'a' plus two two-byte characters is one character over, so one stays and
    // 1 is reported. Fifty "line\n" rows hold 250 characters: forty lines (200 characters) fit
    // whole, while the full text keeps its first forty lines without the last line break and
    // reports the other 50. Line breaks at the end past the bound are kept.
    const Row rows[] = {
        {"", ""},
        {"short", "short"},
        {atBound, atBound},
        {atBound + "bc", atBound + "\n\u2026 2 more characters"},
        {std::string(kMaxShownMessageChars - 1, 'a') + czech + czech,
         std::string(kMaxShownMessageChars - 1, 'a') + czech + "\n\u2026 1 more characters"},
        {manyLines.substr(0, 5 * 40), manyLines.substr(0, 5 * 40)},
        {manyLines, manyLines.substr(0, 5 * 40 - 1) + "\n\u2026 50 more characters"},
        {atBound + "\n\n", atBound + "\n\n"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ShownMessageText(row.Text), row.Shown) << row.Text.size();
}

} // namespace

