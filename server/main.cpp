// wek-demo-server: the demo application server for the WEK client; --help
// lists the options with their defaults.

#include "EKCodecs.h"
#include "EKSrvHandler.h"
#include "EKSrvHttp.h"
#include "EKSrvStore.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>

namespace {

// Used twice: by --print-ini with the port as requested (so --port 0 yields port=0, since nothing
// is bound then) and by --ini-out with the port actually bound.
std::string IniText(int port, const std::string &path)
{
    return "[connection]\nhost=127.0.0.1\nport=" + std::to_string(port) + "\npath=" + path +
           "\nnoopfrequency=60\n\n[client]\nlanguage=ENG\ndefaultmodule=100\nlogcomm=0\n"
           "modulewintabs=1\n\n[client_modules]\nm100=WEK demo\nm200=Archive\n";
}

// Printed to standard output for --help and to standard error on any argument error.
const char *const kHelp =
    "usage: wek-demo-server [options]\n"
    "  --port N             port on 127.0.0.1 (default 8080; 0 picks a free one)\n"
    "  --db FILE            the SQLite file, created and seeded at the first start\n"
    "                       (default wek-demo.sqlite in the current folder)\n"
    "  --path P             the path of the server address (default wek)\n"
    "  --print-ini          print a WEK.ini for this server and exit\n"
    "  --ini-out FILE       write a WEK.ini with the bound port once the server listens\n"
    "  --session-idle S     seconds after which an unused session ends (default 3600)\n"
    "  --login-delay MS     milliseconds a wrong password waits, doubled for each\n"
    "                       further recent failure (default 1000)\n"
    "  --max-db-mb N        the most the database file may grow to (default 1024)\n"
    "  --upload-quota-mb N  the most the uploaded files of one user may hold\n"
    "                       together (default 100)\n"
    "  --help               print this text and exit\n";

int Usage()
{
    std::cerr << kHelp;
    // Exit code 2 marks a bad command line, apart from the exit code 1 used when the store or the
    // listener fails.
    return 2;
}

// A decimal argument within the bounds.
bool ReadNumber(const char *text, int low, int high, int &value)
{
    int v = 0;
    // Rejects text that TryStrToInt does not accept and any value outside the inclusive bounds;
    // value keeps its default on failure. For example, "70000" for --port fails against the high
    // bound 65535.
    if (!TryStrToInt(text, v) || v < low || v > high)
        return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int port = 8080, sessionIdle = 3600, loginDelay = 1000, maxDbMb = 1024, uploadQuotaMb = 100;
    std::string db = "wek-demo.sqlite", path = "wek", iniOut;
    bool printIni = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last has no value, skips its branch and falls
        // through to the final else, which prints the usage.
        const bool hasValue = i + 1 < argc;
        if (a == "--port" && hasValue) {
            if (!ReadNumber(argv[++i], 0, 65535, port))
                return Usage();
        } else if (a == "--session-idle" && hasValue) {
            // The upper bound is one year: 365 * 24 * 3600 = 31536000 seconds.
            if (!ReadNumber(argv[++i], 1, 365 * 24 * 3600, sessionIdle))
                return Usage();
        } else if (a == "--login-delay" && hasValue) {
            if (!ReadNumber(argv[++i], 0, 60000, loginDelay))
                return Usage();
        } else if (a == "--max-db-mb" && hasValue) {
            // 1 << 20 = 1048576 MB is the largest accepted file limit.
            if (!ReadNumber(argv[++i], 1, 1 << 20, maxDbMb))
                return Usage();
        } else if (a == "--upload-quota-mb" && hasValue) {
            if (!ReadNumber(argv[++i], 0, 1 << 20, uploadQuotaMb))
                return Usage();
        } else if (a == "--help") {
            std::cout << kHelp;
            return 0;
        } else if (a == "--db" && hasValue) {
            db = argv[++i];
        } else if (a == "--path" && hasValue) {
            path = argv[++i];
        } else if (a == "--ini-out" && hasValue) {
            iniOut = argv[++i];
        } else if (a == "--print-ini") {
            printIni = true;
        } else {
            return Usage();
        }
    }
    // Checked only after the loop, so the final --port and --path count wherever --print-ini
    // stands; no database is opened in this case.
    if (printIni) {
        std::cout << IniText(port, path);
        return 0;
    }

    // Signals are taken by sigwait below, not by the serving threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the store is opened and the listener started, so any thread created from here
    // on inherits the mask and only sigwait receives these signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    TEKSrvStoreOptions storeOptions;
    // Widened to 64 bits before multiplying: 1048576 MB * 1048576 would overflow int. The default
    // 1024 MB gives 1073741824 bytes.
    storeOptions.MaxBytes = static_cast<int64_t>(maxDbMb) * 1024 * 1024;
    auto store = TEKSrvStore::Open(db, error, storeOptions);
    if (!store) {
        std::cerr << "wek-demo-server: " << error << "\n";
        return 1;
    }
    TEKSrvHandlerOptions handlerOptions;
    handlerOptions.SessionIdle = std::chrono::seconds(sessionIdle);
    handlerOptions.LoginDelay = std::chrono::milliseconds(loginDelay);
    // The same widening as for MaxBytes; a quota of 0 MB passes through as 0 bytes.
    handlerOptions.UploadQuota = static_cast<int64_t>(uploadQuotaMb) * 1024 * 1024;
    TEKSrvHandler handler(*store, handlerOptions);
    TEKSrvHttp http(handler, path);
    // Returns the bound port or a negative value on failure; with --port 0 the bound port differs
    // from the requested one, which is why the ini file and the message use bound.
    const int bound = http.Start(port);
    if (bound < 0) {
        std::cerr << "wek-demo-server: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    if (!iniOut.empty()) {
        // Written only after listening so the file carries the real port; binary mode keeps the
        // plain \n line ends of IniText.
        std::ofstream ini(iniOut, std::ios::binary);
        ini << IniText(bound, path);
        if (!ini) {
            std::cerr << "wek-demo-server: cannot write " << iniOut << "\n";
            return 1;
        }
    }
    // std::endl flushes, so a process reading standard output sees this line as soon as the server
    // listens.
    std::cout << "wek-demo-server listening on http://127.0.0.1:" << bound << "/" << path
              << " (database " << db << ")" << std::endl;
    int sig = 0;
    // Blocks the main thread until SIGINT or SIGTERM arrives; Stop then ends serving before http,
    // handler and store are destroyed in reverse order of construction.
    sigwait(&signals, &sig);
    http.Stop();
    return 0;
}
