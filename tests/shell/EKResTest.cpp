/*
 * Tests how client texts come from locale libraries. ClientText(id) asks the installed text
 * function and falls back to "!" followed by the number, or "" for 0.
 * TEKCProgManager::LoadClientLocales loads WEKCli with the language as extension from the exe
 * folder and installs its text function. TEKLocRegistry::LoadLocaleLibrary loads one library and
 * hands back its function. Each test gets a fresh temporary directory as the exe folder and copies
 * prebuilt libraries from WEK_BIN_DIR into it.
 */
#include "EKRes.h"

#include "EKCProgManager.h"
#include "EKPSetting.h"
#include "EKTestReset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class EKResTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, which is why it gets the string's own buffer, and
        // it gives every test a directory of its own.
        std::string tmpl = (fs::temp_directory_path() / "EKResTest.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
        ResetRunState();
        // The exe folder points at the temporary directory, so only the libraries a test copies in
        // can be found.
        SetExeFolder(Dir.string());
        SetClientTextFunc(nullptr);
    }
    void TearDown() override
    {
        SetClientTextFunc(nullptr);
        ResetRunState();
        fs::remove_all(Dir);
    }
    // The copy may get a different name, because the file name decides which language finds it.
    void Install(const char *built, const char *as)
    {
        fs::copy_file(fs::path(WEK_BIN_DIR) / built, Dir / as);
    }
    fs::path Dir;
};

TEST_F(EKResTest, WithoutALibraryTextsAreTheirNumbers)
{
    // The fallback applies to any id without a text, negative ones included; only 0 gives an empty
    // string.
    EXPECT_EQ(ClientText(8), "!8");
    EXPECT_EQ(ClientText(0), "");
    EXPECT_EQ(ClientText(-5), "!-5");
    TEKCProgManager manager;
    // With no library present the load fails and no text function is installed.
    EXPECT_FALSE(manager.LoadClientLocales("ENG"));
    EXPECT_EQ(ClientTextFunc(), nullptr);
    EXPECT_EQ(ClientText(1), "!1");
}

TEST_F(EKResTest, LanguageSelectsTheLibrary)
{
    struct Row
    {
        const char *Language;
        int Id;
        const char *Text;
    };
    const Row rows[] = {
        {"ENG", 1, "&File"},
        {"ENG", 2, "Close"},
        {"ENG", 11, "Help contents"},
        {"ENG", 28, "Close window"},
        {"ENG", 13, "!13"},
        {"ENG", 0, ""},
        {"DEU", 1, "&Datei"},
        {"DEU", 21, "E&inf\xC3\xBCgen"},
        {"DEU", 29,
         "N\xC3\xA4"
         "chstes Fenster"},
        {"deu", 6, "&Fenster"},
    };
    // Both libraries are present, so each row's language alone chooses between them, lower-case
    // "deu" included.
    Install("WEKCli.eng", "WEKCli.eng");
    Install("WEKCli.deu", "WEKCli.deu");
    for (const Row &r : rows) {
        TEKCProgManager manager; // a fresh registry for every language
        ASSERT_TRUE(manager.LoadClientLocales(r.Language)) << r.Language;
        EXPECT_EQ(ClientText(r.Id), r.Text) << r.Language << " " << r.Id;
    }
}

TEST_F(EKResTest, EveryMenuTextExistsInEveryLanguage)
{
    for (const char *ext : {"eng", "deu"}) {
        TEKLocRegistry registry;
        TEKGetStrFunc func = nullptr;
        // The copy from the previous language is removed first, because copy_file fails when the
        // target already exists.
        fs::remove(Dir / "WEKCli.x");
        Install((std::string("WEKCli.") + ext).c_str(), "WEKCli.x");
        ASSERT_TRUE(registry.LoadLocaleLibrary("WEKCli", "x", func)) << ext;
        SetClientTextFunc(func);
        // Ids 1 to 39 must all have a text in both languages, except 13, which has none in either.
        for (int id = 1; id <= 39; ++id) {
            std::string text = ClientText(id);
            if (id == 13)
                EXPECT_EQ(text, "!13") << ext;
            else
                EXPECT_NE(text.substr(0, 1), "!") << ext << " " << id;
        }
    }
}

TEST_F(EKResTest, LibraryWithoutGetStrIsRefused)
{
    // A library that lacks the text function is refused and never enters the registry.
    Install("WEKCli.notext", "WEKCli.xyz");
    TEKCProgManager manager;
    EXPECT_FALSE(manager.LoadClientLocales("XYZ"));
    ASSERT_NE(manager.Locales(), nullptr);
    EXPECT_EQ(manager.Locales()->Count(), 0);
    EXPECT_EQ(ClientText(8), "!8");
}

TEST_F(EKResTest, RegistryIsKeyedByBaseName)
{
    Install("WEKCli.eng", "WEKCli.eng");
    Install("WEKCli.deu", "WEKCli.deu");
    TEKLocRegistry registry;
    TEKGetStrFunc eng = nullptr;
    TEKGetStrFunc again = nullptr;
    ASSERT_TRUE(registry.LoadLocaleLibrary("WEKCli", "eng", eng));
    // The lower-case base name finds the library already loaded and returns its function, even
    // though a different extension was asked for.
    ASSERT_TRUE(registry.LoadLocaleLibrary("wekcli", "deu", again));
    EXPECT_EQ(again, eng);
    EXPECT_EQ(registry.Count(), 1);
}

TEST_F(EKResTest, ReleasingTheRegistryDropsItsTextFunction)
{
    Install("WEKCli.eng", "WEKCli.eng");
    {
        TEKCProgManager manager;
        ASSERT_TRUE(manager.LoadClientLocales("ENG"));
        EXPECT_EQ(ClientText(3), "&Edit");
    }
    // Destroying the manager also removes the text function it installed.
    EXPECT_EQ(ClientTextFunc(), nullptr);
    EXPECT_EQ(ClientText(3), "!3");
}

// A text function that reports a length of 255 in the first byte, followed by 255 characters; the
// expected result shows ClientText takes the text's length from that first byte.
bool OverlongText(int, unsigned char *buffer, int)
{
    buffer[0] = 255;
    for (int i = 1; i < 256; ++i)
        buffer[i] = 'a';
    return true;
}

// A text function that finds nothing; ClientText then falls back to "!7", while id 0 still gives
// "".
bool NoText(int, unsigned char *, int)
{
    return false;
}

TEST_F(EKResTest, TextFunctionResults)
{
    SetClientTextFunc(OverlongText);
    EXPECT_EQ(ClientText(1), std::string(255, 'a'));
    SetClientTextFunc(NoText);
    EXPECT_EQ(ClientText(7), "!7");
    EXPECT_EQ(ClientText(0), "");
}

} // namespace
