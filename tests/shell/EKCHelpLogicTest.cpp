/*
 * Table tests for the help logic: which guide file opens for a language, which topic each kind of
 * form opens at, and which link targets inside the guide are followed.
 */
#include "EKCHelpLogic.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct TChoiceCase
{
    const char *Language;
    std::set<std::string> Present;
    const char *Chosen;
};

class HelpFileChoiceTest : public ::testing::TestWithParam<TChoiceCase>
{
};

TEST_P(HelpFileChoiceTest, TakesTheLanguagesGuideThenTheEnglishOne)
{
    const TChoiceCase &c = GetParam();
    // The path lambda maps a language to /h/wek<language>.html, and the existence lambda looks the
    // path up in the case's set, so no file system is touched.
    const std::string chosen = ChooseHelpFile(
        c.Language, [](const std::string &language) { return "/h/wek" + language + ".html"; },
        [&c](const std::string &file) { return c.Present.count(file) != 0; });
    EXPECT_EQ(chosen, c.Chosen);
}

// The preference is the language's guide, then the English one.
INSTANTIATE_TEST_SUITE_P(
    Table, HelpFileChoiceTest,
    ::testing::Values(TChoiceCase{"DEU", {"/h/wekDEU.html", "/h/wekENG.html"}, "/h/wekDEU.html"},
                      TChoiceCase{"DEU", {"/h/wekENG.html"}, "/h/wekENG.html"},
                      // Nothing there: the message names the language's own guide.
                      TChoiceCase{"DEU", {}, "/h/wekDEU.html"},
                      TChoiceCase{"ENG", {}, "/h/wekENG.html"}));

TEST(HelpLogicTest, EachKindOfFormOpensTheGuideAtItsTopic)
{
    EXPECT_EQ(HelpTopicOf(ekftBrowse), "lists");
    EXPECT_EQ(HelpTopicOf(ekftFreeForm), "keys");
    EXPECT_EQ(HelpTopicOf(ekftShowDoc), "export");
    // Module and other forms have no topic and give an empty string.
    EXPECT_EQ(HelpTopicOf(ekftModule), "");
    EXPECT_EQ(HelpTopicOf(ekftOther), "");
}

struct TLinkCase
{
    const char *Link;
    bool Followed;
};

class GuideLinkTest : public ::testing::TestWithParam<TLinkCase>
{
};

TEST_P(GuideLinkTest, OnlyTopicsOfTheGuideItselfAreFollowed)
{
    EXPECT_EQ(IsGuideTopicLink(GetParam().Link), GetParam().Followed) << GetParam().Link;
}

// Only '#' followed by a non-empty name is followed. The rows reject an empty name, a space,
// slashes and dots, a trailing newline, any scheme and a file name before the '#'.
INSTANTIATE_TEST_SUITE_P(
    Table, GuideLinkTest,
    ::testing::Values(TLinkCase{"#login", true}, TLinkCase{"#export-print_2", true},
                      TLinkCase{"#", false}, TLinkCase{"", false}, TLinkCase{"login", false},
                      TLinkCase{"#a b", false}, TLinkCase{"#a/../b", false},
                      TLinkCase{"https://example.org/#x", false},
                      TLinkCase{"file:///etc/passwd", false}, TLinkCase{"wekDEU.html#login", false},
                      TLinkCase{"javascript:x()", false}, TLinkCase{"#x\n", false}));

} // namespace
