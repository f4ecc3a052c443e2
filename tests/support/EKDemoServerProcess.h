#pragma once

// The demo server as a program of its own, for tests that talk to the real
// server: built beside the tests (WEK_BIN_DIR), started on a free port over a
// new database, stopped with the object.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class TEKDemoServerProcess
{
public:
    ~TEKDemoServerProcess() { Stop(); }

    // False, with the reason, when the program is missing or does not come
    // up. tag names the database and settings files in the test's temporary
    // folder.
    bool Start(const std::string &tag, std::string &reason)
    {
        const std::string exe = std::string(WEK_BIN_DIR) + "/wek-demo-server";
        if (access(exe.c_str(), X_OK) != 0) {
            reason = exe + " is not built";
            return false;
        }
        const std::string base =
            ::testing::TempDir() + "wek_demo_" + tag + "_" + std::to_string(getpid());
        FDb = base + ".sqlite";
        FIni = base + ".ini";
        std::remove(FDb.c_str());
        std::remove(FIni.c_str());
        const pid_t parent = getpid();
        FPid = fork();
        if (FPid == 0) {
            // A test program killed outright (the kill tests do that to a
            // child) takes its server along instead of leaving it running.
            // Tied to the starting thread, so only here: a restart may come
            // from a thread that ends before the test does.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127);
            execl(exe.c_str(), exe.c_str(), "--port", "0", "--db", FDb.c_str(), "--ini-out",
                  FIni.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (FPid < 0) {
            reason = "cannot start " + exe;
            return false;
        }
        // Seeding the items takes a moment; the settings file says it listens.
        for (int i = 0; i < 1200; ++i) {
            std::ifstream file(FIni, std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            const std::string ini = text.str();
            const std::size_t at = ini.find("\nport=");
            if (at != std::string::npos && ini.find("m200=") != std::string::npos) {
                FPort = std::atoi(ini.c_str() + at + 6);
                return FPort > 0;
            }
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                reason = "the demo server ended at its start";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        reason = "the demo server wrote no settings";
        return false;
    }
    // Stops the server and starts it again on the same port over the same
    // database: what it kept in memory, the sessions, is gone. hard kills it
    // (SIGKILL) instead of asking it to stop.
    bool Restart(std::string &reason, bool hard = false)
    {
        const std::string exe = std::string(WEK_BIN_DIR) + "/wek-demo-server";
        if (FPid > 0) {
            kill(FPid, hard ? SIGKILL : SIGTERM);
            waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
        std::remove(FIni.c_str());
        const std::string port = std::to_string(FPort);
        FPid = fork();
        if (FPid == 0) {
            execl(exe.c_str(), exe.c_str(), "--port", port.c_str(), "--db", FDb.c_str(),
                  "--ini-out", FIni.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        for (int i = 0; FPid > 0 && i < 1200; ++i) {
            std::ifstream file(FIni, std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            if (text.str().find("\nport=" + port) != std::string::npos)
                return true;
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        reason = "the demo server did not come up again on port " + port;
        return false;
    }
    void Stop()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
        if (!FDb.empty())
            std::remove(FDb.c_str());
        if (!FIni.empty())
            std::remove(FIni.c_str());
    }
    int Port() const { return FPort; }
    // The client settings the server wrote for itself.
    const std::string &IniFile() const { return FIni; }

private:
    pid_t FPid = -1;
    int FPort = 0;
    std::string FDb;
    std::string FIni;
};
