// Installs the client into a staging folder the way the Debian package lays it
// out, makes its bin/ unwritable, and runs the installed client to its login
// window: everything it writes must land in the XDG folders of the user.
#include "EKTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <vector>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class WekInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!fs::exists(fs::path(WEK_BIN_DIR) / "wek"))
            FAIL() << "the client is not built";
        std::string tmpl = (fs::temp_directory_path() / "WekInstallTest.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
        Stage = Dir / "stage";
        Home = Dir / "home";
        ASSERT_TRUE(Install("client", Stage));
        Bin = Stage / "usr/bin";
        MakeReadOnly();
        Server.SetDefault(TEKTestAnswer::Xml("<re_clientinit/>"));
    }
    void TearDown() override
    {
        if (Immutable)
            std::system(("chattr -i '" + Bin.string() + "'").c_str());
        if (!Dir.empty()) {
            fs::permissions(Bin, fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(Dir);
        }
    }
    // Installs one component of this build under stage as the package does;
    // the log of a failure is in the test's output.
    bool Install(const std::string &component, const fs::path &stage)
    {
        const fs::path log = Dir / ("install-" + component + ".log");
        const std::string command = "DESTDIR='" + stage.string() +
                                    "' '" WEK_CMAKE_COMMAND "' --install '" WEK_BUILD_DIR
                                    "' --prefix /usr --component " +
                                    component + " >'" + log.string() + "' 2>&1";
        const bool done = std::system(command.c_str()) == 0;
        EXPECT_TRUE(done) << Read(log);
        return done;
    }
    // Read-only by permission for an ordinary user; root writes through
    // that, so then the folder is made immutable, and only where the file
    // system refuses that too the client is told by WEK_INSTALLED_LAYOUT.
    void MakeReadOnly()
    {
        fs::permissions(Bin,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        if (access(Bin.c_str(), W_OK) != 0)
            return;
        Immutable = std::system(("chattr +i '" + Bin.string() + "' 2>/dev/null").c_str()) == 0;
        Forced = !Immutable || access(Bin.c_str(), W_OK) == 0;
        if (Forced)
            std::cout << "[ note ] bin/ stays writable here: WEK_INSTALLED_LAYOUT=1 decides\n";
    }

    // Starts the installed client with the XDG folders under Home; once it has
    // shown its login window (it asked the server), or after waitFor says so,
    // sends SIGTERM. The exit code, or -1.
    int RunInstalledClient(const std::function<bool()> &ready)
    {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir("/") != 0)
                _exit(120);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("HOME", Home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (Home / "config").c_str(), 1);
            setenv("XDG_STATE_HOME", (Home / "state").c_str(), 1);
            setenv("XDG_CACHE_HOME", (Home / "cache").c_str(), 1);
            if (Forced)
                setenv("WEK_INSTALLED_LAYOUT", "1", 1);
            else
                unsetenv("WEK_INSTALLED_LAYOUT");
            const std::string exe = (Bin / "wek").string();
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(exe.c_str(), exe.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            return -1;
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(60);
        while (!ready() && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(20));
        EXPECT_TRUE(ready()) << "the client never got to its login window";
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The one log file of the run, or an empty path.
    fs::path OnlyLog()
    {
        fs::path logs = Home / "state/wek/logs";
        if (!fs::is_directory(logs))
            return {};
        std::vector<fs::path> files;
        for (const auto &e : fs::directory_iterator(logs))
            files.push_back(e.path());
        return files.size() == 1 ? files.front() : fs::path();
    }
    static std::string Read(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Manual pages and changelogs as Debian wants them: gzip at its highest
    // level (XFL 2), without the original name (FNAME) and time (MTIME), so
    // that the same sources give the same package; readable by everyone.
    static void ExpectDebianGzip(const fs::path &file)
    {
        const std::string bytes = Read(file);
        ASSERT_GE(bytes.size(), 18u) << file;
        EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << file;
        EXPECT_EQ(bytes[3] & 0x08, 0) << file << ": carries the file name";
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << file << ": carries a time";
        EXPECT_EQ(bytes[8], 2) << file << ": not compressed at the highest level";
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read)
            << file;
    }
    TEKTestServer Server;
    fs::path Dir, Stage, Bin, Home;
    bool Immutable = false;
    bool Forced = false;
};

TEST_F(WekInstallTest, InstallLaysOutTheClientAsThePackage)
{
    for (const char *file :
         {"usr/bin/wek", "usr/lib/wek/WEKCli.eng", "usr/lib/wek/WEKCli.deu",
          "usr/share/applications/wek.desktop", "usr/share/icons/hicolor/48x48/apps/wek.png",
          "usr/share/icons/hicolor/256x256/apps/wek.png", "usr/share/doc/wek/WEK.ini.example",
          "usr/share/doc/wek/copyright", "usr/share/doc/wek/changelog.gz",
          "usr/share/man/man1/wek.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(Stage / file)) << file;
    // The test library and the demo server are not part of the client.
    EXPECT_FALSE(fs::exists(Stage / "usr/lib/wek/WEKCli.notext"));
    EXPECT_FALSE(fs::exists(Stage / "usr/bin/wek-demo-server"));
    EXPECT_FALSE(fs::exists(Stage / "usr/share/man/man1/wek-demo-server.1.gz"));
}

// The names in the dynamic section of an ELF file that it needs (DT_NEEDED).
std::vector<std::string> NeededLibraries(const std::string &bytes)
{
    std::vector<std::string> needed;
    Elf64_Ehdr header;
    if (bytes.size() < sizeof header)
        return needed;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr) > bytes.size())
        return needed;
    auto section = [&](size_t index) {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + index * sizeof s, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_link >= header.e_shnum)
            continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        if (dynamic.sh_offset + dynamic.sh_size > bytes.size() ||
            strings.sh_offset + strings.sh_size > bytes.size())
            return needed;
        for (size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, bytes.data() + dynamic.sh_offset + at, sizeof entry);
            if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < strings.sh_size)
                needed.emplace_back(bytes.data() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

// A library that names no other is taken by Debian's checks for one whose
// prerequisites were forgotten; the texts need none, but libc is named.
TEST_F(WekInstallTest, LocaleLibrariesNameLibc)
{
    for (const char *file : {"usr/lib/wek/WEKCli.eng", "usr/lib/wek/WEKCli.deu"}) {
        const std::vector<std::string> needed = NeededLibraries(Read(Stage / file));
        EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end())
            << file << " needs " << ::testing::PrintToString(needed);
    }
}

TEST_F(WekInstallTest, ManualPageAndChangelogAreCompressedAsDebianWants)
{
    for (const char *file : {"usr/share/man/man1/wek.1.gz", "usr/share/doc/wek/changelog.gz"})
        ExpectDebianGzip(Stage / file);
    EXPECT_EQ(Read(Stage / "usr/share/doc/wek/copyright")
                  .rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                         "copyright-format/1.0/\n",
                         0),
              0u);
}

// The AppStream metadata is named by its id and launches the desktop entry
// that the package installs.
TEST_F(WekInstallTest, MetainfoLaunchesTheInstalledDesktopEntry)
{
    std::vector<fs::path> files;
    if (fs::is_directory(Stage / "usr/share/metainfo"))
        for (const auto &e : fs::directory_iterator(Stage / "usr/share/metainfo"))
            files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u) << "one metainfo file in usr/share/metainfo";
    const std::string name = files.front().filename().string();
    const std::string suffix = ".metainfo.xml";
    ASSERT_GT(name.size(), suffix.size());
    ASSERT_EQ(name.substr(name.size() - suffix.size()), suffix) << name;
    const std::string text = Read(files.front());
    EXPECT_NE(text.find("<id>" + name.substr(0, name.size() - suffix.size()) + "</id>"),
              std::string::npos)
        << name << " does not carry its own id";
    const std::string open = "<launchable type=\"desktop-id\">";
    const size_t at = text.find(open);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find("</launchable>", at);
    ASSERT_NE(end, std::string::npos) << text;
    const std::string desktop = text.substr(at + open.size(), end - at - open.size());
    EXPECT_TRUE(fs::is_regular_file(Stage / "usr/share/applications" / desktop)) << desktop;
}

// The demo server's package: its program with the same documentation.
TEST_F(WekInstallTest, InstallLaysOutTheDemoServerAsItsPackage)
{
    ASSERT_TRUE(fs::exists(fs::path(WEK_BIN_DIR) / "wek-demo-server"));
    const fs::path stage = Dir / "server-stage";
    ASSERT_TRUE(Install("server", stage));
    for (const char *file :
         {"usr/bin/wek-demo-server", "usr/share/doc/wek-demo-server/copyright",
          "usr/share/doc/wek-demo-server/changelog.gz", "usr/share/man/man1/wek-demo-server.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(stage / file)) << file;
    for (const char *file :
         {"usr/share/man/man1/wek-demo-server.1.gz", "usr/share/doc/wek-demo-server/changelog.gz"})
        ExpectDebianGzip(stage / file);
    EXPECT_FALSE(fs::exists(stage / "usr/bin/wek"));
    EXPECT_FALSE(fs::exists(stage / "usr/share/man/man1/wek.1.gz"));
}

TEST_F(WekInstallTest, InstalledClientWritesIntoTheXdgFolders)
{
    fs::create_directories(Home / "config/wek");
    ASSERT_TRUE(Server.WriteIni((Home / "config/wek/WEK.ini").string()));
    ASSERT_EQ(RunInstalledClient([&] { return Server.RequestCount() > 0; }), 0);

    EXPECT_EQ(Read(Home / "cache/wek/temp/clglob.bin"), std::string("\1\0\0\0", 4));
    fs::path log = OnlyLog();
    ASSERT_FALSE(log.empty()) << "no single log under " << Home / "state/wek/logs";
    EXPECT_EQ(log.filename().string().substr(0, 5), "WEKCl");
    EXPECT_EQ(log.filename().string().substr(13), "_1.log");
    const std::string text = Read(log);
    EXPECT_NE(text.find("; EKCProgManager.Run; start\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; EKCProgManager.Run; stop\n"), std::string::npos) << text;
    // Nothing beside the executable.
    for (const auto &e : fs::directory_iterator(Bin))
        EXPECT_EQ(e.path().filename(), "wek");
}

TEST_F(WekInstallTest, FirstStartWithoutSettingsSaysWhereToPutThem)
{
    if (fs::exists("/etc/wek/WEK.ini"))
        GTEST_SKIP() << "this machine has /etc/wek/WEK.ini";
    const std::string user = (Home / "config/wek/WEK.ini").string();
    const std::string expected =
        "no settings file: looked for " + user + ", /etc/wek/WEK.ini; put WEK.ini at " + user;
    auto logged = [&] {
        fs::path log = OnlyLog();
        return !log.empty() && Read(log).find(expected) != std::string::npos;
    };
    EXPECT_EQ(RunInstalledClient(logged), 0);
    EXPECT_EQ(Server.RequestCount(), 0u);
}

} // namespace
