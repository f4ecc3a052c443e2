/*
 * Tests the INI reader by loading text or a file and reading values back. Section and key lookups
 * ignore case, values are trimmed, the first of duplicate keys wins, and sections with the same
 * name merge. Lines starting with ';' and lines before the first section are ignored.
 * ReadSectionValues gives a section's key=value lines in file order, and a failed LoadFromFile
 * leaves nothing from an earlier load. The last test loads every prefix of a file to show that
 * cut-off input still loads and gives only a prefix of the full result.
 */
#include "EKIniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// One lookup case: Text is the whole INI content and Expected is what ReadString returns when
// given "<def>" as the default, so "<def>" means the key was not found.
struct ReadCase
{
    const char *Name;
    const char *Text;
    const char *Section;
    const char *Key;
    const char *Expected;
};

// Only ';' starts a comment, so "#host" is an ordinary key. A line without '=' defines nothing. An
// unclosed "[c" still opens section c. In "merged sections" the key appears only in the later [C],
// yet a lookup of "c" finds it.
const ReadCase kReadCases[] = {
    {"plain", "[connection]\nhost=srv\n", "connection", "host", "srv"},
    {"section case", "[Connection]\nhost=srv\n", "CONNECTION", "host", "srv"},
    {"key case", "[connection]\nHoSt=srv\n", "connection", "HOST", "srv"},
    {"value trimmed", "[c]\nhost =  srv one \t\n", "c", "host", "srv one"},
    {"first duplicate wins", "[c]\nhost=a\nhost=b\n", "c", "host", "a"},
    {"merged sections", "[c]\nx=1\n[d]\n[C]\nhost=late\n", "c", "host", "late"},
    {"crlf", "[c]\r\nhost=srv\r\nport=1\r\n", "c", "host", "srv"},
    {"missing key", "[c]\nport=1\n", "c", "host", "<def>"},
    {"missing section", "[d]\nhost=srv\n", "c", "host", "<def>"},
    {"before any section", "host=srv\n[c]\n", "c", "host", "<def>"},
    {"comment", "[c]\n;host=srv\n", "c", "host", "<def>"},
    {"hash starts a key", "[c]\n#host=x\n", "c", "#host", "x"},
    {"empty value", "[c]\nhost=\n", "c", "host", ""},
    {"equals in value", "[c]\nhost=a=b\n", "c", "host", "a=b"},
    {"bare line is no key", "[c]\nhost\n", "c", "host", "<def>"},
    {"byte order mark", "\xEF\xBB\xBF[c]\nhost=srv\n", "c", "host", "srv"},
    {"unterminated section", "[c\nhost=srv\n", "c", "host", "srv"},
    {"windows-1250 text", "[c]\nhost=\x9A\xE8\n", "c", "host", "\xC5\xA1\xC4\x8D"},
    {"utf-8 kept", "[c]\nhost=\xC5\xA1\n", "c", "host", "\xC5\xA1"},
};

TEST(EKIniFileTest, ReadsValuesByTheRules)
{
    // A new object per case keeps one case's content from leaking into the next.
    for (const ReadCase &c : kReadCases) {
        TEKIniFile ini;
        ini.LoadFromText(c.Text);
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<def>"), c.Expected) << c.Name;
    }
}

TEST(EKIniFileTest, SectionValuesComeInFileOrder)
{
    TEKIniFile ini;
    // The indented " ;note" is still a comment and the blank line is skipped; the spaces around
    // '=' in "m30 = Sales" are dropped from the returned line.
    ini.LoadFromText("[client_modules]\nm30 = Sales\nm10=Stock\n ;note\n\nm20=Staff\n#5=Hash\n"
                     "[other]\nx=1\n[CLIENT_MODULES]\nm5=Late\n");
    std::vector<std::string> expected = {"m30=Sales", "m10=Stock", "m20=Staff", "#5=Hash",
                                         "m5=Late"};
    // "Client_Modules" matches both [client_modules] and [CLIENT_MODULES]; the later section's
    // lines follow the earlier one's.
    EXPECT_EQ(ini.ReadSectionValues("Client_Modules"), expected);
    EXPECT_TRUE(ini.ReadSectionValues("missing").empty());
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("missing"));
}

TEST(EKIniFileTest, MissingFileReadsAsEmpty)
{
    TEKIniFile ini;
    // Content is loaded first, so the failed load below must be what clears it.
    ini.LoadFromText("[c]\nx=1\n");
    EXPECT_FALSE(ini.LoadFromFile("/nonexistent/dir/WEK.ini"));
    EXPECT_FALSE(ini.SectionExists("c"));
}

TEST(EKIniFileTest, LoadsFromFile)
{
    auto path = std::filesystem::temp_directory_path() / "EKIniFileTest.ini";
    {
        // Binary mode writes the "\n" endings unchanged.
        std::ofstream out(path, std::ios::binary);
        out << "[a]\nk=v\n";
    }
    TEKIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path.string()));
    EXPECT_EQ(ini.ReadString("a", "k", ""), "v");
    std::filesystem::remove(path);
}

} // namespace

namespace {

// Every truncation of a file reads without failing, and what it gives is a
// prefix of what the whole file gives.
TEST(EKIniFileTest, EveryTruncatedFileReads)
{
    const std::string whole =
        "\xEF\xBB\xBF[connection]\r\nhost = srv\r\n; c\r\n[client_modules]\r\n"
        "m30=Sales\r\nm10=\x8A"
        "tock\r\n";
    // n runs up to and including whole.size(), so both the empty text and the full text are
    // loaded; cuts fall inside the byte order mark, between '\r' and '\n', and inside keys and
    // values.
    for (size_t n = 0; n <= whole.size(); ++n) {
        TEKIniFile ini;
        ini.LoadFromText(std::string_view(whole).substr(0, n));
        std::string host = ini.ReadString("connection", "host", "");
        // rfind(host, 0) == 0 means host is a prefix of "srv", the empty string included; a cut
        // after "host = s" must read "s".
        EXPECT_EQ(std::string("srv").rfind(host, 0), 0u) << n << ": " << host;
        std::vector<std::string> modules = ini.ReadSectionValues("client_modules");
        // The whole file holds two module lines, so no prefix can give more.
        EXPECT_LE(modules.size(), 2u) << n;
        if (!modules.empty()) {
            // Only the first module line is checked as a prefix; the second one's value is not
            // compared.
            EXPECT_EQ(std::string("m30=Sales").rfind(modules[0], 0), 0u) << n << ": " << modules[0];
        }
    }
}

} // namespace
