#include "EKPFolders.h"

#include "EKPSetting.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string HomeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return "";
}

// $variable when it is an absolute path, else $HOME/fallback; with "/wek"
// appended. Empty when neither is known.
std::string XdgFolder(const char *variable, const char *fallback)
{
    const char *value = std::getenv(variable);
    std::string base;
    if (value && value[0] == '/')
        base = value;
    else if (std::string home = HomeFolder(); !home.empty())
        base = home + "/" + fallback;
    else
        return "";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/wek";
}

// Creates the folder and the missing ones above it, for the user alone.
// False when it is not a folder afterwards.
bool MakeFolders(const std::string &path)
{
    if (IsDirectory(path))
        return true;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return IsDirectory(path);
}

// Narrows a folder of the client's own to the user alone, when an earlier
// version or a hand left it wider; the logs hold every answer of the server.
// A symbolic link, or a folder of another user, is left as it is.
void MakePrivate(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077))
        fchmod(fd, st.st_mode & 0700);
    close(fd);
}

// An installed folder's own subfolder, created on first use, for the user
// alone.
std::string InstalledFolder(const char *variable, const char *fallback, const char *name)
{
    std::string base = XdgFolder(variable, fallback);
    if (base.empty())
        return "";
    std::string folder = base + "/" + name;
    if (!MakeFolders(folder))
        return "";
    MakePrivate(base);
    MakePrivate(folder);
    return folder;
}

// The folder above the executable's, with a trailing "/".
std::string InstallPrefix()
{
    std::string exe = ExeFolder();
    std::string folder = exe.size() > 1 ? exe.substr(0, exe.size() - 1) : exe;
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return exe + "../";
    return folder.substr(0, slash + 1);
}

} // namespace

bool InstalledLayout()
{
    if (const char *forced = std::getenv("WEK_INSTALLED_LAYOUT");
        forced && std::string(forced) == "1")
        return true;
    return access(ExeFolder().c_str(), W_OK) != 0;
}

std::vector<std::string> SettingsFileCandidates()
{
    if (!InstalledLayout())
        return {ExeFolder() + "WEK.ini"};
    std::vector<std::string> files;
    if (std::string user = XdgFolder("XDG_CONFIG_HOME", ".config"); !user.empty())
        files.push_back(user + "/WEK.ini");
    files.push_back("/etc/wek/WEK.ini");
    return files;
}

std::string SettingsFile()
{
    std::vector<std::string> files = SettingsFileCandidates();
    for (const std::string &f : files)
        if (IsFile(f))
            return f;
    return files.front();
}

std::string MissingSettingsText()
{
    std::vector<std::string> files = SettingsFileCandidates();
    std::string looked;
    for (const std::string &f : files) {
        if (IsFile(f))
            return "";
        looked += (looked.empty() ? "" : ", ") + f;
    }
    return "no settings file: looked for " + looked + "; put WEK.ini at " + files.front();
}

std::string LogFolder()
{
    if (!InstalledLayout())
        return ExeFolder() + "logs";
    return InstalledFolder("XDG_STATE_HOME", ".local/state", "logs");
}

std::string ClientTempFolder()
{
    if (!InstalledLayout())
        return ExeFolder() + "temp";
    return InstalledFolder("XDG_CACHE_HOME", ".cache", "temp");
}

std::string JournalFolder()
{
    if (!InstalledLayout())
        return ExeFolder() + "journal";
    const std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? "" : state + "/journal";
}

std::string RunCounterFile()
{
    std::string temp = ClientTempFolder();
    return temp.empty() ? "" : temp + "/clglob.bin";
}

std::string ClientDataFolder()
{
    if (!InstalledLayout())
        return ExeFolder();
    std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? ExeFolder() : state + "/";
}

std::string LocaleFolder()
{
    return InstalledLayout() ? InstallPrefix() + "lib/wek/" : ExeFolder();
}

std::string HelpFile(const std::string &language)
{
    std::string folder = InstalledLayout() ? InstallPrefix() + "share/wek/" : ExeFolder();
    return folder + "wek" + language + ".html";
}
