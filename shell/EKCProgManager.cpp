// The program manager: the run from "start" to "stop": the login window, the
// locale library, the main window, the profile written back and "logout".
#include "EKCProgManager.h"

#include "EKBErrors.h"
#include "EKCFormHooks.h"
#include "EKCInitWin.h"
#include "EKCLog.h"
#include "EKCMain.h"
#include "EKCQtTranslations.h"
#include "EKCRecoveryWin.h"
#include "EKPFolders.h"
#include "EKQtCallWait.h"
#include "EKPJournal.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKXML.h"

#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <exception>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// The process-wide program manager behind ProgManager(); the first TEKCProgManager constructed
// sets it, and only that same object clears it when destroyed.
TEKCProgManager *gProgManager = nullptr;
// The session number and login name of the run, read and written through SessionSeq/SetSessionSeq
// and UserName/SetUserName; "Log in again" replaces the number with the new session's.
int32_t gSessionSeq = 0;
std::string gUserName;

const char kRunSource[] = "EKCProgManager.Run";

// Joins the seconds and nanoseconds of the modification time into one clock value, cut down to the
// clock's own precision, so that it can be compared with the cutoff.
std::chrono::system_clock::time_point ModTime(const struct stat &st)
{
    using namespace std::chrono;
    return system_clock::time_point(duration_cast<system_clock::duration>(
        seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

// Lowers only the ASCII letters A to Z and leaves every other byte as it is, whatever the locale;
// "DE" gives "de", so the locale library looked for is WEKCli.de.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return s;
}

// One clean-up pass. Without Limit every file counts as old; with it, files and folders dated at
// or after Cutoff stay.
struct CleanRun
{
    bool Limit;
    std::chrono::system_clock::time_point Cutoff;

    bool Folder(const std::string &dir, bool removeSelf, bool removeSubfolders) const
    {
        struct stat st;
        // lstat rather than stat: a symbolic link to a folder is not a folder here and is never
        // entered.
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        // Deleting the files changes the folder's own date, so the date that
        // decides its removal is the one it had before.
        bool folderIsNew = Limit && ModTime(st) >= Cutoff;
        // All names are read before anything is deleted, because POSIX leaves open whether readdir
        // still returns entries that are removed while the folder is being read.
        std::vector<std::string> names;
        DIR *d = opendir(dir.c_str());
        if (!d)
            return false;
        bool complete = true;
        for (;;) {
            // errno is cleared before each readdir, because a null result means both the end of
            // the folder and a read error; only errno tells them apart.
            errno = 0;
            dirent *e = readdir(d);
            if (!e) {
                // A listing that broke off leaves complete false, so the folder is never removed
                // on a partial view of its contents.
                complete = errno == 0;
                break;
            }
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);

        bool result = true;
        // A path given as "/tmp/x/" is used as it is, and "/tmp/x" becomes "/tmp/x/", so names
        // never get a doubled or a missing slash.
        std::string prefix = dir.back() == '/' ? dir : dir + "/";
        for (const std::string &name : names) {
            std::string path = prefix + name;
            struct stat est;
            // An entry that vanished or cannot be examined after it was listed counts as something
            // that stayed.
            if (lstat(path.c_str(), &est) != 0) {
                result = false;
                continue;
            }
            if (S_ISDIR(est.st_mode)) {
                // Every subfolder is cleaned, also after something stayed.
                bool sub = Folder(path, removeSubfolders, removeSubfolders);
                result = result && sub;
                continue;
            }
            // A file that is too new stays; result turns false, and so this folder and every
            // folder above it is kept.
            if (Limit && ModTime(est) >= Cutoff) {
                result = false;
                continue;
            }
            // A read-only file first gets its owner write bit. Links are left alone because chmod
            // would change the file they point to.
            if (!S_ISLNK(est.st_mode) && (est.st_mode & S_IWUSR) == 0)
                chmod(path.c_str(), (est.st_mode & 07777) | S_IWUSR);
            if (unlink(path.c_str()) != 0)
                result = false;
        }
        // Example with a 120-minute limit at 12:00: a folder dated 11:30 stays even when it ends
        // up empty, and one dated 09:00 goes once all its entries went and the listing was
        // complete.
        if (removeSelf && result && complete && dir != "/" && !folderIsNew) {
            if (rmdir(dir.c_str()) != 0)
                result = false;
        }
        return result;
    }
};

} // namespace

std::string TEKBProgManager::ErrorText(int32_t) const
{
    return "??";
}

TEKCProgManager::TEKCProgManager()
    : FSetting(std::make_unique<TEKPSetting>()),
      FProfileManager(std::make_unique<TEKBProfileManager>())
{
    if (!gProgManager)
        gProgManager = this;
}

TEKCProgManager::~TEKCProgManager()
{
    if (FormProfileStore() == FProfileManager.get())
        SetFormProfileStore(nullptr);
    // The locale registry goes first, while ProgManager() still answers this object; the remaining
    // members then go in reverse order of declaration.
    FLocales.reset();
    if (gProgManager == this)
        gProgManager = nullptr;
}

bool TEKCProgManager::Run()
{
    OpenClientLog();
    WriteLog(5, kRunSource, "start");
    bool result = false;
    try {
        // The result is true only when the main window ran and nothing threw. A failed profile
        // write-back is only logged and does not change it.
        result = LoginAndRun();
        // A halt asked for after a failed "formclose" skips the write-back
        // and the logout.
        if (result && !ProgramHaltRequested()) {
            if (!RefreshUserProfile(true, false))
                WriteLog(9, kRunSource, "error writing user profile");
            Logout();
        }
    } catch (const std::exception &e) {
        WriteLog(9, kRunSource, e.what());
        result = false;
    } catch (...) {
        WriteLog(9, kRunSource, "unknown failure");
        result = false;
    }
    // Edits the server never accepted stay for the next run.
    EditJournal().Close();
    WriteLog(5, kRunSource, "stop");
    CloseClientLog();
    return result;
}

std::string TEKCProgManager::ErrorText(int32_t code) const
{
    return ErrorCodeText(code);
}

bool TEKCProgManager::LoginAndRun()
{
    if (!ExecLoginWindow())
        return false;
    // A fresh registry for each login, replacing any registry LoadLocaleLibrary created earlier.
    FLocales = std::make_unique<TEKLocRegistry>();
    if (!LoadClientLocales(FSetting->Language))
        ShowError("Client locales cannot be opened: " + FSetting->Language);
    // Without the toolkit's translation its own buttons and dialogs stay
    // English; the client runs on.
    FQtTranslations = std::make_unique<TEKCQtTranslations>();
    if (std::string missing; !FQtTranslations->Install(FSetting->Language, missing))
        WriteLog(8, "EKCProgManager.LoginAndRun", "no translation of Qt's texts: " + missing);
    // 7200 minutes is five days. The folders themselves stay, and emptied subfolders are removed.
    CleanFolder(TempFolder(), false, true, 7200);
    CleanFolder(LogFolder(), false, true, 7200);
    SetFormTextSource([](int32_t id) { return ClientText(id); });
    SetFormLanguage(FSetting->Language);
    SetFormProfileStore(FProfileManager.get());
    const TEKPSettingValues &settings = SettingValues();
    // The journal is kept per user and server, for example "srv:8080/app", so kept edits are
    // offered again only to the same user on the same server.
    EditJournal().Open(JournalFolder(), UserName(),
                       settings.Host + ":" + std::to_string(settings.Port) + "/" + settings.Path);
    // Blocks until the main window has closed or a halt was requested.
    ExecMainWindow();
    return true;
}

bool TEKCProgManager::RefreshUserProfile(bool send, bool receive)
{
    try {
        // Any exception, from building the request or from reading the answer, ends in the catch
        // below as a failed exchange.
        std::unique_ptr<TEKXML> request = FProfileManager->MakeRefreshRequest(send, receive);
        std::unique_ptr<TEKXML> response;
        if (GetSrvXML(*request, response) != ekpcrOK) {
            WriteLog(9, "RefreshUserProfile", "getting profile error");
            return false;
        }
        // The answer's root name is not examined, and a partly failed load
        // keeps what was read: the profile only tunes window layouts.
        if (receive && response)
            FProfileManager->LoadFromXML(response.get());
        return true;
    } catch (...) {
        WriteLog(9, "RefreshUserProfile", "getting profile - internal error");
        return false;
    }
}

void TEKCProgManager::LoadModules()
{
    // A list from an earlier attempt must not outlive a failed reload.
    FModuleList.reset();
    TEKXML request;
    request.SetName("modules");
    std::unique_ptr<TEKXML> response;
    if (GetSrvXML(request, response) != ekpcrOK) {
        ReportCallError("Loading modules list");
        return;
    }
    std::unique_ptr<TEKModuleList> list;
    // Only an answer whose root is "re_modules" and that loads as a list replaces the cleared
    // list.
    if (!response || response->Name() != "re_modules" || !LoadModuleList(response.get(), list)) {
        ReportCallError("Loading modules list from XML");
        return;
    }
    FModuleList = std::move(list);
}

void TEKCProgManager::Logout()
{
    TEKXML request;
    request.SetName("logout");
    std::unique_ptr<TEKXML> response;
    // The answer and the call's result are ignored. The HTTP client is destroyed in any case,
    // since the run is ending.
    GetSrvXML(request, response);
    DestroyHttpClient();
}

bool TEKCProgManager::ExecLoginWindow()
{
    TfmClInit window;
    return window.exec() == QDialog::Accepted;
}

void TEKCProgManager::ExecMainWindow()
{
    QEventLoop loop;
    // A halt after a failed "formclose" ends the run without further closing.
    SetProgramHaltHandler([&loop] { loop.quit(); });
    QPointer<TfmClMain> window = new TfmClMain;
    window->FormCreate();
    // Closing destroys it, and its end ends the loop; a close requested by a
    // signal (TEKQtTermination) goes the same way.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (window) {
        window->show();
        // Once the start-up is shown: the edits of runs that ended unsent.
        RunAfterCalls(window, [window] { OfferKeptEdits(EditJournal(), window); });
        // A halt requested already during FormCreate or show skips the loop altogether.
        if (!ProgramHaltRequested())
            loop.exec();
    }
    SetProgramHaltHandler(nullptr);
    // When the window is already gone, the QPointer is null and this deletes nothing; after a halt
    // it deletes the window that is still open.
    delete window.data();
}

bool TEKCProgManager::LoadClientLocales(const std::string &language)
{
    // Cleared in advance, so a failed load installs a null function and ClientText falls back to
    // "!" and the id.
    TEKGetStrFunc func = nullptr;
    bool ok = LoadLocaleLibrary("WEKCli", Lower(language), func);
    SetClientTextFunc(func);
    return ok;
}

bool TEKCProgManager::LoadLocaleLibrary(const std::string &baseName, const std::string &extension,
                                        TEKGetStrFunc &func)
{
    func = nullptr;
    // Created on demand for a load that comes before login has made the registry.
    if (!FLocales)
        FLocales = std::make_unique<TEKLocRegistry>();
    return FLocales->LoadLocaleLibrary(baseName, extension, func);
}

TEKCProgManager *ProgManager()
{
    return gProgManager;
}

int32_t SessionSeq()
{
    return gSessionSeq;
}

void SetSessionSeq(int32_t seq)
{
    gSessionSeq = seq;
}

const std::string &UserName()
{
    return gUserName;
}

void SetUserName(const std::string &name)
{
    gUserName = name;
}

std::string TempFolder()
{
    return ClientTempFolder();
}

std::string ClientPath(const std::string &name)
{
    // For example, "/etc/x" is returned as it is, while both "\logs" and "logs" become
    // ClientDataFolder() followed by "logs".
    if (!name.empty() && name.front() == '/')
        return name;
    std::string rest = !name.empty() && name.front() == '\\' ? name.substr(1) : name;
    return ClientDataFolder() + rest;
}

TEKDateTime FolderDate(const std::string &path)
{
    std::string p = path;
    // "/tmp/a/" is looked up as "/tmp/a", but "/" itself stays. lstat gives a link's own date, not
    // its target's.
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    struct stat st;
    if (p.empty() || lstat(p.c_str(), &st) != 0)
        return 0;
    // Nanoseconds are cut to milliseconds: 123456789 ns gives 123 ms.
    return UnixTimeToDateTime(st.st_mtim.tv_sec, static_cast<int>(st.st_mtim.tv_nsec / 1000000));
}

bool CleanFolder(const std::string &path, bool removeSelf, bool removeSubfolders,
                 int32_t maxAgeMinutes)
{
    return CleanFolder(path, removeSelf, removeSubfolders, maxAgeMinutes,
                       std::chrono::system_clock::now());
}

bool CleanFolder(const std::string &path, bool removeSelf, bool removeSubfolders,
                 int32_t maxAgeMinutes, std::chrono::system_clock::time_point now)
{
    if (path.empty())
        return false;
    // A limit below 1 minute turns the age check off and the cutoff is simply now. With 7200
    // minutes, the cutoff is now minus five days.
    CleanRun run{maxAgeMinutes >= 1,
                 now - std::chrono::minutes(maxAgeMinutes >= 1 ? maxAgeMinutes : 0)};
    try {
        return run.Folder(path, removeSelf, removeSubfolders);
    } catch (const std::exception &e) {
        WriteLog(9, "CleanFolder", e.what());
        return false;
    }
}
