/*
 * Tests the client's settings. ReadSettings reads WEK.ini in the exe folder into TEKPSetting and
 * the shared SettingValues, ParseModuleLine splits module lines, and GetRunNumber takes the next
 * number from a counter in temp/clglob.bin and keeps it for the process. Each test uses a fresh
 * folder as the exe folder, with run state reset before and after. Tests that loop over several
 * files also reset the setting values between rows, so keys one file leaves out do not keep the
 * previous file's values.
 */
#include "EKPSetting.h"

#include "EKTestReset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class EKPSettingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "EKPSettingTest.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
        ResetRunState();
        SetExeFolder(Dir.string());
    }
    void TearDown() override
    {
        ResetRunState();
        fs::remove_all(Dir);
    }
    // Both helpers use binary mode, so counter bytes and line endings pass through unchanged.
    void WriteFile(const fs::path &name, const std::string &bytes)
    {
        std::ofstream out(Dir / name, std::ios::binary);
        out << bytes;
    }
    std::string ReadFile(const fs::path &name)
    {
        std::ifstream in(Dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path Dir;
};

// Given a folder, ExeFolder returns it with a trailing slash. Set to empty, it finds a folder of
// its own, which must exist and also end in a slash.
TEST_F(EKPSettingTest, ExeFolderEndsWithSeparator)
{
    EXPECT_EQ(ExeFolder(), Dir.string() + "/");
    SetExeFolder("");
    std::string own = ExeFolder();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back(), '/');
    EXPECT_TRUE(fs::exists(own));
}

// With no WEK.ini, ReadSettings returns false and every value stays at its default, English among
// them.
TEST_F(EKPSettingTest, MissingFileGivesDefaults)
{
    TEKPSetting s;
    EXPECT_FALSE(ReadSettings(s));
    const TEKPSettingValues &v = SettingValues();
    EXPECT_EQ(v.Host, "");
    EXPECT_EQ(v.Port, 0);
    EXPECT_EQ(v.Path, "");
    EXPECT_EQ(v.NoopFrequency, 0);
    EXPECT_FALSE(v.ShowLog);
    EXPECT_FALSE(v.LogComm);
    EXPECT_EQ(s.Language, "ENG");
    EXPECT_EQ(s.DefaultModule, 0);
    EXPECT_TRUE(s.ClientModules.empty());
}

// One row per file. Result is what ReadSettings returns, and the rest is what it must leave in
// TEKPSetting and SettingValues. Modules counts the [client_modules] lines kept.
struct SettingsCase
{
    const char *Name;
    const char *Ini;
    bool Result;
    const char *Host;
    int Port;
    const char *Path;
    int Noop;
    bool ShowLog;
    int DefaultModule;
    const char *Language;
    bool LogComm;
    bool Tabs;
    bool Max;
    size_t Modules;
};

// The path " /app/ " loses its surrounding spaces and one slash at each end, so it reads as "app".
const char kFull[] = "[connection]\nhost=srv\nport=8080\npath= /app/ \nnoopfrequency=60\n"
                     "proxyhost=px\n[client]\nshowlog=1\ndefaultmodule=30\nlanguage=DEU\n"
                     "logcomm=1\nmodulewintabs=1\nmodulewinmax=1\n[client_modules]\nm30=Sales\n";

// The rows show that reading stops at the first bad value. In "port not a number", path and
// showlog after the port stay unread. A bad default module leaves every later [client] key and the
// modules at their defaults, yet ReadSettings still returns true. "//app//" loses one slash at
// each end and becomes "/app/", and only "1" turns a switch on.
const SettingsCase kCases[] = {
    {"full", kFull, true, "srv", 8080, "app", 60, true, 30, "DEU", true, true, true, 1},
    {"double slashes", "[connection]\nhost=h\nport=1\npath=//app//\n", true, "h", 1, "/app/", 0,
     false, 0, "ENG", false, false, false, 0},
    {"only a slash", "[connection]\nhost=h\nport=1\npath=/\n", true, "h", 1, "", 0, false, 0, "ENG",
     false, false, false, 0},
    {"port not a number", "[connection]\nhost=srv\nport=abc\npath=p\n[client]\nshowlog=1\n", false,
     "srv", 0, "", 0, false, 0, "ENG", false, false, false, 0},
    {"negative keep-alive", "[connection]\nhost=h\nport=1\nnoopfrequency=-1\n", false, "h", 1, "",
     -1, false, 0, "ENG", false, false, false, 0},
    {"no host", "[connection]\nport=1\n", false, "", 1, "", 0, false, 0, "ENG", false, false, false,
     0},
    {"zero port", "[connection]\nhost=h\nport=0\n", false, "h", 0, "", 0, false, 0, "ENG", false,
     false, false, 0},
    {"switch words stay off",
     "[connection]\nhost=h\nport=1\n[client]\nshowlog=yes\nlogcomm=true\nmodulewintabs=2\n", true,
     "h", 1, "", 0, false, 0, "ENG", false, false, false, 0},
    {"bad default module",
     "[connection]\nhost=h\nport=2\npath=p\nproxyhost=x\n[client]\nshowlog=1\ndefaultmodule=x\n"
     "language=DEU\nlogcomm=1\nmodulewintabs=1\nmodulewinmax=1\n[client_modules]\nm1=A\n",
     true, "h", 2, "p", 0, true, 0, "ENG", false, false, false, 0},
    {"port too large", "[connection]\nhost=h\nport=99999999999\n", false, "h", 0, "", 0, false, 0,
     "ENG", false, false, false, 0},
};

TEST_F(EKPSettingTest, ReadsTheFile)
{
    for (const SettingsCase &c : kCases) {
        // SettingValues is shared, so without this reset a row that stops early would show the
        // previous row's values.
        ResetSettingValues();
        WriteFile("WEK.ini", c.Ini);
        TEKPSetting s;
        EXPECT_EQ(ReadSettings(s), c.Result) << c.Name;
        const TEKPSettingValues &v = SettingValues();
        EXPECT_EQ(v.Host, c.Host) << c.Name;
        EXPECT_EQ(v.Port, c.Port) << c.Name;
        EXPECT_EQ(v.Path, c.Path) << c.Name;
        EXPECT_EQ(v.NoopFrequency, c.Noop) << c.Name;
        EXPECT_EQ(v.ShowLog, c.ShowLog) << c.Name;
        EXPECT_EQ(s.DefaultModule, c.DefaultModule) << c.Name;
        EXPECT_EQ(s.Language, c.Language) << c.Name;
        EXPECT_EQ(v.LogComm, c.LogComm) << c.Name;
        EXPECT_EQ(v.ModuleWinTabs, c.Tabs) << c.Name;
        EXPECT_EQ(v.ModuleWinMax, c.Max) << c.Name;
        EXPECT_EQ(s.ClientModules.size(), c.Modules) << c.Name;
    }
}

// The proxy keys come before the bad default module, so they are read even though reading stops
// there. The password keeps its inner space.
TEST_F(EKPSettingTest, ProxyValuesReadBeforeAStop)
{
    WriteFile("WEK.ini", "[connection]\nhost=h\nport=1\nproxyhost=ph\nproxyport=3128\n"
                         "proxyuser=u\nproxypass=p w\n[client]\ndefaultmodule=bad\n");
    TEKPSetting s;
    EXPECT_TRUE(ReadSettings(s));
    EXPECT_EQ(SettingValues().ProxyHost, "ph");
    EXPECT_EQ(SettingValues().ProxyPort, "3128");
    EXPECT_EQ(SettingValues().ProxyUser, "u");
    EXPECT_EQ(SettingValues().ProxyPass, "p w");
}

// Module and icon lines are kept as whole "key=value" texts in file order, not sorted by their
// numbers.
TEST_F(EKPSettingTest, ModuleAndIconSectionsKeepFileOrder)
{
    WriteFile("WEK.ini", "[connection]\nhost=h\nport=1\n[client_icons]\ni20=/icons/b.png\n"
                         "i10=a.ico\n[client_modules]\nm30=Sales\nm10=Stock\nm20=Staff\n");
    TEKPSetting s;
    ASSERT_TRUE(ReadSettings(s));
    EXPECT_EQ(s.ClientModules, (std::vector<std::string>{"m30=Sales", "m10=Stock", "m20=Staff"}));
    EXPECT_EQ(s.ClientIcons, (std::vector<std::string>{"i20=/icons/b.png", "i10=a.ico"}));
}

// The rows show the first character is skipped, the rest up to the first "=" is read as a signed
// number, and everything after that "=" is the value, so "m7=a=b" gives 7 and "a=b". A missing or
// non-numeric number, or no "=", fails.
TEST(EKPSettingModuleLine, SplitsNameAndValue)
{
    struct Row
    {
        const char *Line;
        bool Ok;
        int Id;
        const char *Value;
    };
    const Row rows[] = {
        {"m30=Sales", true, 30, "Sales"}, {"x-4=Neg", true, -4, "Neg"}, {"m=Empty", false, 0, ""},
        {"mab=Bad", false, 0, ""},        {"noequals", false, 0, ""},   {"m7=a=b", true, 7, "a=b"},
    };
    for (const Row &r : rows) {
        int32_t id = 0;
        std::string value;
        EXPECT_EQ(ParseModuleLine(r.Line, id, value), r.Ok) << r.Line;
        if (r.Ok) {
            EXPECT_EQ(id, r.Id) << r.Line;
            EXPECT_EQ(value, r.Value) << r.Line;
        }
    }
}

// A missing or short file becomes 1. The counter is read and written as a little-endian four-byte
// number, as "41 becomes 42" and "later bytes kept" show. Bytes past the first four are kept, and
// a counter already at the largest 32-bit value starts again at 1.
TEST_F(EKPSettingTest, RunCounter)
{
    struct Row
    {
        const char *Name;
        bool Exists;
        std::string Before;
        int Expected;
        std::string After;
    };
    const Row rows[] = {
        {"missing file", false, "", 1, std::string("\x01\0\0\0", 4)},
        {"41 becomes 42", true, std::string("\x29\0\0\0", 4), 42, std::string("\x2A\0\0\0", 4)},
        {"short file", true, std::string("\x05\0\0", 3), 1, std::string("\x01\0\0\0", 4)},
        {"later bytes kept", true, std::string("\xFF\x00\x00\x00tail", 8), 256,
         std::string("\x00\x01\x00\x00tail", 8)},
        {"counter at its end", true, std::string("\xFF\xFF\xFF\x7F", 4), 1,
         std::string("\x01\0\0\0", 4)},
    };
    fs::create_directory(Dir / "temp");
    for (const Row &r : rows) {
        ResetSettingValues();
        // The previous row's file is removed first, so rows that say the file does not exist
        // really start without it.
        fs::remove(Dir / "temp/clglob.bin");
        if (r.Exists)
            WriteFile("temp/clglob.bin", r.Before);
        EXPECT_EQ(GetRunNumber(), r.Expected) << r.Name;
        EXPECT_EQ(ReadFile("temp/clglob.bin"), r.After) << r.Name;
    }
}

// The counter lies among the client's temporary files, which are for the
// user alone whatever the umask.
TEST_F(EKPSettingTest, RunCounterIsForTheUserAlone)
{
    fs::create_directory(Dir / "temp");
    // Under umask 0 a new file could come out readable by everyone. Both a new counter and an
    // existing one first set to 0644 must end up 0600.
    const mode_t oldMask = umask(0);
    for (const bool exists : {false, true}) {
        ResetSettingValues();
        fs::remove(Dir / "temp/clglob.bin");
        if (exists) {
            WriteFile("temp/clglob.bin", std::string("\x05\0\0\0", 4));
            chmod((Dir / "temp/clglob.bin").c_str(), 0644);
        }
        EXPECT_EQ(GetRunNumber(), exists ? 6 : 1);
        struct stat st = {};
        EXPECT_EQ(stat((Dir / "temp/clglob.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << (exists ? "existing" : "new");
    }
    umask(oldMask);
}

// Once the process has its number, later calls return it again without reading or writing the
// file, so the value written afterwards stays in the file untouched.
TEST_F(EKPSettingTest, RunNumberIsFixedForTheProcess)
{
    fs::create_directory(Dir / "temp");
    WriteFile("temp/clglob.bin", std::string("\x07\0\0\0", 4));
    EXPECT_EQ(GetRunNumber(), 8);
    WriteFile("temp/clglob.bin", std::string("\x63\0\0\0", 4));
    EXPECT_EQ(GetRunNumber(), 8);
    EXPECT_EQ(ReadFile("temp/clglob.bin"), std::string("\x63\0\0\0", 4));
}

// Without a temp folder the number is 0 and no folder is created. The 0 is not kept as the
// process's number, so the next call tries again and gets 1.
TEST_F(EKPSettingTest, NoTempFolderGivesZeroAndRetries)
{
    EXPECT_EQ(GetRunNumber(), 0);
    EXPECT_FALSE(fs::exists(Dir / "temp"));
    fs::create_directory(Dir / "temp");
    EXPECT_EQ(GetRunNumber(), 1);
}

// A counter file that is a symbolic link gives 0, and the link's target is left unchanged.
TEST_F(EKPSettingTest, SymlinkedCounterIsRefusedAndItsTargetKept)
{
    fs::create_directory(Dir / "temp");
    WriteFile("precious", "do not touch");
    fs::create_symlink(Dir / "precious", Dir / "temp/clglob.bin");
    EXPECT_EQ(GetRunNumber(), 0);
    EXPECT_EQ(ReadFile("precious"), "do not touch");
    // A dangling link does not create its target either.
    fs::remove(Dir / "temp/clglob.bin");
    fs::create_symlink(Dir / "created", Dir / "temp/clglob.bin");
    EXPECT_EQ(GetRunNumber(), 0);
    EXPECT_FALSE(fs::exists(Dir / "created"));
}

// Eight forked processes race for a number on one counter file. They must get different numbers,
// together exactly 1 to 8, which needs each read and write of the counter to act as one step
// across processes.
TEST_F(EKPSettingTest, ClientsStartingTogetherGetTheirOwnRunNumbers)
{
    fs::create_directory(Dir / "temp");
    constexpr int kClients = 8;
    int start[2], results[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(results), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kClients; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child closes its copy of the start write end. Otherwise the pipe could never
            // reach end of file, and this read would block for ever.
            close(start[1]);
            char go = 0;
            // Every client waits until all of them exist (the end of the
            // pipe), then they race.
            if (read(start[0], &go, 1) != 0)
                _exit(2);
            const int32_t run = GetRunNumber();
            // _exit ends the child without running exit handlers or flushing stdio buffers copied
            // from the parent. The exit code tells the parent whether the number was sent whole.
            _exit(write(results[1], &run, sizeof run) == sizeof run ? 0 : 3);
        }
        children.push_back(pid);
    }
    close(start[0]);
    // The parent drops its copy of the results write end, so the read loop below ends once every
    // child has written and exited.
    close(results[1]);
    close(start[1]); // end of file releases every waiting client at once
    std::set<int32_t> runs;
    int32_t run = 0;
    // Each child writes its four bytes in one write, which a pipe keeps whole, so numbers from
    // different children never interleave.
    while (read(results[0], &run, sizeof run) == sizeof run)
        runs.insert(run);
    close(results[0]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }
    std::set<int32_t> expected;
    for (int i = 1; i <= kClients; ++i)
        expected.insert(i);
    EXPECT_EQ(runs, expected);
}

// Eight threads of one process ask at the same moment. All must see 17, and the stored counter
// must have gone up once only, not once per thread.
TEST_F(EKPSettingTest, RunNumberIsFixedOnceWhenThreadsAskTogether)
{
    fs::create_directory(Dir / "temp");
    WriteFile("temp/clglob.bin", std::string("\x10\0\0\0", 4));
    std::vector<int32_t> seen(8, -1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetRunNumber(); });
    for (std::thread &t : threads)
        t.join();
    for (int32_t number : seen)
        EXPECT_EQ(number, 17);
    EXPECT_EQ(ReadFile("temp/clglob.bin"), std::string("\x11\0\0\0", 4));
}

// ReadSettings must not take a new run number: the number fixed before stays, and the counter file
// is not advanced again.
TEST_F(EKPSettingTest, ReadingTheSettingsKeepsTheRunNumber)
{
    fs::create_directory(Dir / "temp");
    WriteFile("temp/clglob.bin", std::string("\x02\0\0\0", 4));
    ASSERT_EQ(GetRunNumber(), 3);
    WriteFile("WEK.ini", "[connection]\nhost=h\nport=1\n");
    TEKPSetting setting;
    ASSERT_TRUE(ReadSettings(setting));
    EXPECT_EQ(GetRunNumber(), 3);
    EXPECT_EQ(ReadFile("temp/clglob.bin"), std::string("\x03\0\0\0", 4));
}

} // namespace

namespace {

// Each row adds the two limit keys to an otherwise good file with CRLF line ends. Values from 1 to
// 4095 and from 1 to 86400 are taken. Zero, negative, too large, non-numeric, overflowing or empty
// values fall back to 256 and 300.
TEST_F(EKPSettingTest, AnswerLimitsHaveDefaultsAndRefuseBadValuesAlone)
{
    struct Row
    {
        const char *lines; // more "connection" lines
        int32_t maxAnswerMB;
        int32_t callTimeout;
    };
    const std::vector<Row> rows = {
        {"", 256, 300},
        {"maxanswermb=1\r\ncalltimeout=2\r\n", 1, 2},
        {"maxanswermb=4095\r\ncalltimeout=86400\r\n", 4095, 86400},
        {"maxanswermb=0\r\ncalltimeout=-5\r\n", 256, 300},
        {"maxanswermb=4096\r\ncalltimeout=86401\r\n", 256, 300},
        {"maxanswermb=lots\r\ncalltimeout=2 s\r\n", 256, 300},
        {"maxanswermb=99999999999\r\ncalltimeout=\r\n", 256, 300},
    };
    for (const Row &row : rows) {
        ResetSettingValues();
        WriteFile("WEK.ini", std::string("[connection]\r\nhost=srv\r\nport=8080\r\n") + row.lines +
                                 "[client]\r\nlogcomm=1\r\nmodulewinmax=1\r\n");
        TEKPSetting s;
        EXPECT_TRUE(ReadSettings(s)) << row.lines;
        const TEKPSettingValues &v = SettingValues();
        EXPECT_EQ(v.MaxAnswerMB, row.maxAnswerMB) << row.lines;
        EXPECT_EQ(v.CallTimeout, row.callTimeout) << row.lines;
        // A bad limit stops no other key.
        EXPECT_TRUE(v.LogComm) << row.lines;
        EXPECT_TRUE(v.ModuleWinMax) << row.lines;
    }
}

// Unlike other keys, the two answer limits are still read after a bad port has stopped the reading
// and made ReadSettings return false.
TEST_F(EKPSettingTest, AnswerLimitsAreReadEvenWhenAnEarlierKeyStopsTheReading)
{
    WriteFile("WEK.ini", "[connection]\r\nhost=srv\r\nport=abc\r\nmaxanswermb=8\r\n"
                         "calltimeout=30\r\n");
    TEKPSetting s;
    EXPECT_FALSE(ReadSettings(s));
    EXPECT_EQ(SettingValues().Port, 0);
    EXPECT_EQ(SettingValues().MaxAnswerMB, 8);
    EXPECT_EQ(SettingValues().CallTimeout, 30);
}

} // namespace
