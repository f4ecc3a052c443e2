// Installs the client into a staging folder the way the Debian package lays it
// out, makes its bin/ unwritable, and runs the installed client to its login
// window: everything it writes must land in the XDG folders of the user.
#include "EKTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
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
        const std::string command = "DESTDIR='" + Stage.string() +
                                    "' '" WEK_CMAKE_COMMAND "' --install '" WEK_BUILD_DIR
                                    "' --prefix /usr --component client >'" +
                                    (Dir / "install.log").string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << Read(Dir / "install.log");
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
          "usr/share/icons/hicolor/256x256/apps/wek.png", "usr/share/doc/wek/WEK.ini.example"})
        EXPECT_TRUE(fs::is_regular_file(Stage / file)) << file;
    // The test library and the demo server are not part of the client.
    EXPECT_FALSE(fs::exists(Stage / "usr/lib/wek/WEKCli.notext"));
    EXPECT_FALSE(fs::exists(Stage / "usr/bin/wek-demo-server"));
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
