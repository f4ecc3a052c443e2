// The built client read through the accessibility bus, as a screen reader
// reads it: under an X server and a session bus of its own, against the demo
// server, tests/support/wek_accessibility.py walks the login window, the list
// with its quick filter and the record form of every field type, and checks
// that each control is named by what it is for, with a fitting role.
//
// Every program the walk needs is a Debian package of wek.sh's list; a
// missing one fails the test.

#include "EKDemoServerProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const char *const kPython = "/usr/bin/python3";
const char *const kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

std::string Quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The exit code of the command, its output in out.
int RunCommand(const std::string &command, std::string &out)
{
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> buffer{};
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), read);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OnPath(const std::string &program)
{
    std::string out;
    return RunCommand("command -v " + Quoted(program), out) == 0;
}

class WekAccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *program : {"xvfb-run", "xauth", "Xvfb", "dbus-run-session", "dbus-send"})
            if (!OnPath(program))
                FAIL() << program << " is missing (wek.sh installs it)";
        if (access(kBusLauncher, X_OK) != 0)
            FAIL() << kBusLauncher << " is missing (at-spi2-core)";
        std::string out;
        if (RunCommand(std::string(kPython) + " -c 'import pyatspi'", out) != 0)
            FAIL() << "pyatspi is missing (python3-pyatspi): " << out;
        const fs::path built = fs::path(WEK_BIN_DIR) / "wek";
        if (!fs::exists(built))
            FAIL() << "the client is not built: " << built;
        std::string reason;
        if (!Server.Start("accessibility", reason))
            FAIL() << reason;
        std::string tmpl = (fs::temp_directory_path() / "WekAccessibilityTest.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
        // The client finds its settings and its locale library beside it.
        fs::copy_file(built, Dir / "wek");
        fs::copy_file(fs::path(WEK_BIN_DIR) / "WEKCli.eng", Dir / "WEKCli.eng");
        fs::copy_file(Server.IniFile(), Dir / "WEK.ini");
        fs::create_directory(Dir / "logs");
        fs::create_directory(Dir / "temp");
    }
    void TearDown() override
    {
        Server.Stop();
        if (!Dir.empty())
            fs::remove_all(Dir);
    }

    TEKDemoServerProcess Server;
    fs::path Dir;
};

TEST_F(WekAccessibilityTest, EveryControlIsNamedByWhatItIsForOnTheBus)
{
    std::string command =
        "xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- " + std::string(kPython) +
        " " + Quoted(std::string(WEK_SOURCE_DIR) + "/tests/support/wek_accessibility.py") +
        " --client " + Quoted((Dir / "wek").string());
    // Screenshots of each window read, for a person to look at.
    if (const char *shots = std::getenv("WEK_A11Y_SHOTS"); shots && *shots)
        command += " --shots " + Quoted(shots);
    std::string out;
    int code = RunCommand(command, out);
    // A client that never shows up on a fresh bus (seen once in a loaded
    // sanitizer run, never alone) is the bus's start-up, not a name: once
    // more, and the first attempt's words go to the output.
    if (code != 0 && out.find("the client is not on the accessibility bus") != std::string::npos) {
        std::cout << "first attempt, not on the bus:\n" << out << std::endl;
        out.clear();
        code = RunCommand(command, out);
    }
    EXPECT_EQ(code, 0) << out;
    // The walk got to its end and counted its checks.
    EXPECT_NE(out.find(" passed, 0 failed"), std::string::npos) << out;
}

} // namespace
