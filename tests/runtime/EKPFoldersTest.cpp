/*
 * Checks where the program keeps its files. With a writable executable folder and no
 * WEK_INSTALLED_LAYOUT, everything stays beside the executable. A read-only executable folder or
 * that variable selects the installed layout, which takes settings, logs and temp from XDG folders
 * under the user's home, and locale and help from lib and share beside the bin folder. Each test
 * builds usr/bin in a fresh temporary folder and changes environment variables only for its own
 * duration. Folders the client makes for itself are created at, or narrowed to, 0700.
 */
#include "EKPFolders.h"
#include "EKPSetting.h"
#include "EKTestReset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets or unsets an environment variable for the life of the object.
class TScopedEnv
{
public:
    TScopedEnv(const char *name, const char *value) : FName(name)
    {
        // The old value is saved before the change, so the destructor can put it back, or unset a
        // variable that was unset.
        if (const char *old = std::getenv(name))
            FOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~TScopedEnv()
    {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char *FName;
    std::optional<std::string> FOld;
};

class EKPFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "EKPFoldersTest.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
        ResetRunState();
        fs::create_directories(Dir / "usr/bin");
        // The trailing slash is part of the executable folder, and expected paths append names
        // directly to it.
        Exe = (Dir / "usr/bin/").string();
        SetExeFolder(Exe);
    }
    void TearDown() override
    {
        ResetRunState();
        fs::remove_all(Dir);
    }
    // The XDG folders under Dir, HOME as well.
    void UseXdg(bool withVariables)
    {
        Env.emplace_back("HOME", (Dir / "home").c_str());
        // Without variables the XDG names are unset, so the folders fall back to places under
        // HOME.
        Env.emplace_back("XDG_CONFIG_HOME", withVariables ? (Dir / "cfg").c_str() : nullptr);
        Env.emplace_back("XDG_STATE_HOME", withVariables ? (Dir / "state").c_str() : nullptr);
        Env.emplace_back("XDG_CACHE_HOME", withVariables ? (Dir / "cache").c_str() : nullptr);
    }
    void ForceInstalled() { Env.emplace_back("WEK_INSTALLED_LAYOUT", "1"); }
    fs::path Dir;
    std::string Exe;
    // A list never copies or moves its entries as more are added, so each variable is restored
    // once, when the fixture is destroyed.
    std::list<TScopedEnv> Env;
};

TEST_F(EKPFoldersTest, PortableLayoutKeepsEverythingBesideTheExecutableAndCreatesNothing)
{
    // Unsetting the variable leaves the choice of layout to the folder's writability.
    Env.emplace_back("WEK_INSTALLED_LAYOUT", nullptr);
    UseXdg(true);
    ASSERT_FALSE(InstalledLayout());
    EXPECT_EQ(SettingsFile(), Exe + "WEK.ini");
    EXPECT_EQ(LogFolder(), Exe + "logs");
    EXPECT_EQ(ClientTempFolder(), Exe + "temp");
    EXPECT_EQ(RunCounterFile(), Exe + "temp/clglob.bin");
    EXPECT_EQ(ClientDataFolder(), Exe);
    EXPECT_EQ(LocaleFolder(), Exe);
    EXPECT_EQ(HelpFile("ENG"), Exe + "wekENG.html");
    // In the portable layout, asking for folders creates none of them.
    EXPECT_FALSE(fs::exists(Exe + "logs"));
    EXPECT_FALSE(fs::exists(Exe + "temp"));
    EXPECT_FALSE(fs::exists(Dir / "state"));
    EXPECT_FALSE(fs::exists(Dir / "cache"));
    // No counter without the temp folder, as ever.
    EXPECT_EQ(GetRunNumber(), 0);
}

TEST_F(EKPFoldersTest, ReadOnlyExecutableFolderMeansInstalled)
{
    Env.emplace_back("WEK_INSTALLED_LAYOUT", nullptr);
    chmod(Exe.c_str(), 0555);
    bool immutable = false;
    // If the folder still takes writes after chmod, the user is root; only the immutable flag can
    // refuse them, and without it the test restores permissions and skips.
    if (access(Exe.c_str(), W_OK) == 0) {
        // Root writes anywhere; only an immutable folder refuses it.
        immutable = std::system(("chattr +i '" + Exe + "' 2>/dev/null").c_str()) == 0;
        if (!immutable || access(Exe.c_str(), W_OK) == 0) {
            if (immutable)
                std::system(("chattr -i '" + Exe + "'").c_str());
            chmod(Exe.c_str(), 0755);
            GTEST_SKIP() << "no way to make a folder unwritable for this user here";
        }
    }
    EXPECT_TRUE(InstalledLayout());
    if (immutable)
        std::system(("chattr -i '" + Exe + "'").c_str());
    // Permissions are put back, so the layout turns portable again and TearDown can remove the
    // folder.
    chmod(Exe.c_str(), 0755);
    EXPECT_FALSE(InstalledLayout());
}

TEST_F(EKPFoldersTest, InstalledLayoutUsesXdgFoldersAndCreatesThemForTheUser)
{
    ForceInstalled();
    UseXdg(true);
    EXPECT_EQ(LogFolder(), (Dir / "state/wek/logs").string());
    EXPECT_EQ(ClientTempFolder(), (Dir / "cache/wek/temp").string());
    EXPECT_EQ(RunCounterFile(), (Dir / "cache/wek/temp/clglob.bin").string());
    EXPECT_EQ(ClientDataFolder(), (Dir / "state/wek/").string());
    EXPECT_EQ(LocaleFolder(), (Dir / "usr/lib/wek/").string());
    // Locale and help are looked up beside the bin folder, in usr/lib/wek and usr/share/wek.
    EXPECT_EQ(HelpFile("DEU"), (Dir / "usr/share/wek/wekDEU.html").string());
    for (const char *made : {"state", "state/wek", "state/wek/logs", "cache/wek/temp"}) {
        struct stat st;
        ASSERT_EQ(stat((Dir / made).c_str(), &st), 0) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    // In the installed layout the temp folder exists, so the counter file is created and the first
    // run gets 1.
    EXPECT_EQ(GetRunNumber(), 1);
    EXPECT_TRUE(fs::exists(Dir / "cache/wek/temp/clglob.bin"));
    EXPECT_FALSE(fs::exists(Exe + "temp"));
}

// The logs hold every answer of the server: the client's own folders are
// narrowed to the user when an earlier version or a hand left them wider;
// the XDG folders above them are the user's and stay as they are.
TEST_F(EKPFoldersTest, InstalledFoldersLeftWiderAreNarrowedToTheUser)
{
    ForceInstalled();
    UseXdg(true);
    for (const char *folder : {"state/wek/logs", "cache/wek/temp"})
        fs::create_directories(Dir / folder);
    for (const char *folder :
         {"state", "state/wek", "state/wek/logs", "cache", "cache/wek", "cache/wek/temp"})
        chmod((Dir / folder).c_str(), 0755);
    EXPECT_EQ(LogFolder(), (Dir / "state/wek/logs").string());
    EXPECT_EQ(ClientTempFolder(), (Dir / "cache/wek/temp").string());
    // Only the client's own wek folders are narrowed; state and cache above them keep 0755.
    const std::pair<const char *, unsigned> expected[] = {
        {"state", 0755u}, {"state/wek", 0700u}, {"state/wek/logs", 0700u},
        {"cache", 0755u}, {"cache/wek", 0700u}, {"cache/wek/temp", 0700u},
    };
    for (const auto &[folder, mode] : expected) {
        struct stat st;
        ASSERT_EQ(stat((Dir / folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, mode) << folder;
    }
}

TEST_F(EKPFoldersTest, UnsetOrRelativeXdgVariablesFallBackUnderHome)
{
    ForceInstalled();
    UseXdg(false);
    // Added after UseXdg, this value replaces the unset one, and being relative it is ignored.
    Env.emplace_back("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(SettingsFileCandidates(),
              (std::vector<std::string>{(Dir / "home/.config/wek/WEK.ini").string(),
                                        "/etc/wek/WEK.ini"}));
    EXPECT_EQ(LogFolder(), (Dir / "home/.local/state/wek/logs").string());
    EXPECT_EQ(ClientTempFolder(), (Dir / "home/.cache/wek/temp").string());
}

TEST_F(EKPFoldersTest, UserSettingsFileComesFirstAndAMissingOneIsExplained)
{
    ForceInstalled();
    UseXdg(true);
    const std::string user = (Dir / "cfg/wek/WEK.ini").string();
    // The system file counts only when it is present on the machine running the test, so the
    // expectation depends on it.
    if (fs::exists("/etc/wek/WEK.ini")) {
        EXPECT_EQ(SettingsFile(), "/etc/wek/WEK.ini");
        EXPECT_EQ(MissingSettingsText(), "");
    } else {
        EXPECT_EQ(SettingsFile(), user);
        EXPECT_EQ(MissingSettingsText(), "no settings file: looked for " + user +
                                             ", /etc/wek/WEK.ini; put WEK.ini at " + user);
    }
    fs::create_directories(Dir / "cfg/wek");
    std::ofstream(user) << "[connection]\nhost=srv\nport=81\n";
    EXPECT_EQ(SettingsFile(), user);
    EXPECT_EQ(MissingSettingsText(), "");
    TEKPSetting s;
    EXPECT_TRUE(ReadSettings(s));
    // The host read from the user file shows that this file was the one used.
    EXPECT_EQ(SettingValues().Host, "srv");
}

TEST_F(EKPFoldersTest, InstalledFoldersThatCannotBeMadeAreEmpty)
{
    ForceInstalled();
    UseXdg(true);
    // A plain file where a folder must go makes creation fail, and the paths under it come back
    // empty, with no run number.
    std::ofstream(Dir / "state") << "a file where the folder should be";
    std::ofstream(Dir / "cache") << "a file where the folder should be";
    EXPECT_EQ(LogFolder(), "");
    EXPECT_EQ(ClientTempFolder(), "");
    EXPECT_EQ(RunCounterFile(), "");
    EXPECT_EQ(GetRunNumber(), 0);
}

} // namespace
