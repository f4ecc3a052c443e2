/*
 * Tests the login helpers. EncodeLoginValue turns text into "0:" followed by the upper-case hex of
 * its windows-1250 bytes. The client-init and login requests are built as XML documents, and their
 * answers are read back into a version difference, a session number or an error text. Answer
 * parses a test answer string into a TEKXML document and fails the test when loading returns
 * nonzero. A login whose user or password holds a character with no windows-1250 byte gives no
 * request and sets an error text instead.
 */
#include "EKPLogin.h"

#include "EKXML.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each byte becomes two upper-case hex digits after "0:". For example "abc" gives "0:616263" and
// "š" gives "0:9A". The empty row shows the prefix is written even when there are no bytes, and
// the space and control rows show nothing is trimmed or escaped.
TEST(EncodeLoginValueTest, HexOfTheWindows1250Bytes)
{
    const struct
    {
        const char *Text;
        const char *Encoded;
    } rows[] = {
        {"abc", "0:616263"}, {"", "0:"},          {" a ", "0:206120"},
        {"š", "0:9A"},       {"Čž€", "0:C89E80"}, {"\x7f\n", "0:7F0A"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(EncodeLoginValue(row.Text), row.Encoded) << row.Text;
}

// EXPECT_EQ rather than ASSERT_EQ, because a failing assertion cannot return a value from a
// function that is not void.
std::unique_ptr<TEKXML> Answer(const std::string &text)
{
    auto answer = std::make_unique<TEKXML>();
    EXPECT_EQ(answer->LoadFromStream(text), 0) << text;
    return answer;
}

TEST(LoginRequestsTest, ClientInitCarriesTheVersion)
{
    EXPECT_EQ(MakeClientInitRequest("2.1.0")->GetXMLText(),
              "<clientinit><version>2.1.0</version></clientinit>");
}

TEST(LoginRequestsTest, ClientInitAnswerTellsADifferentServerVersion)
{
    // With no versdiff child the answer reads as nullopt. With one, its text is returned.
    EXPECT_EQ(ReadClientInitAnswer(*Answer("<re_clientinit/>")), std::nullopt);
    EXPECT_EQ(
        ReadClientInitAnswer(*Answer("<re_clientinit><versdiff>2.1.2</versdiff></re_clientinit>")),
        std::optional<std::string>("2.1.2"));
}

TEST(LoginRequestsTest, LoginCarriesTheEncodedValues)
{
    // The error starts non-empty so the test proves a successful call clears it.
    std::string error = "left over";
    const std::unique_ptr<TEKXML> request = MakeLoginRequest("anna", "š<&", error);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(error, "");
    // "š<&" becomes 9A3C26. The XML-special characters end up as hex digits, so the element text
    // never needs escaping.
    EXPECT_EQ(request->GetXMLText(),
              "<login><user>0:616E6E61</user><password>0:9A3C26</password></login>");
}

TEST(LoginRequestsTest, ACharacterOutsideWindows1250SendsNothing)
{
    // The character that cannot be encoded sits first in the password and then in the user name.
    // Both must fail the same way.
    for (const auto &[user, password] :
         {std::pair{"anna", "\xE6\x97\xA5"}, std::pair{"\xF0\x9F\x98\x80", "secret"}}) {
        std::string error;
        EXPECT_EQ(MakeLoginRequest(user, password, error), nullptr) << user << " " << password;
        EXPECT_EQ(error, "character not allowed in login name or password");
    }
}

// A session number with spaces around it is accepted (" 17 " gives 17), and CDATA error text is
// taken as is. A non-numeric number, an empty answer or a wrong root gives "invalid response
// structure". A known root with neither child gives "unknown result".
TEST(LoginRequestsTest, LoginAnswerGivesTheSessionOrTheReason)
{
    const struct
    {
        const char *Answer;
        bool Result;
        int SessionSeq;
        const char *Error;
    } rows[] = {
        {"<re_login><sessionseq>42</sessionseq></re_login>", true, 42, ""},
        {"<re_login><sessionseq> 17 </sessionseq></re_login>", true, 17, ""},
        {"<re_login><error>wrong password</error></re_login>", false, 0, "wrong password"},
        {"<re_login><error><![CDATA[a < b]]></error></re_login>", false, 0, "a < b"},
        {"<re_login><sessionseq>x</sessionseq></re_login>", false, 0, "invalid response structure"},
        {"<re_login><other>1</other></re_login>", false, 0, "unknown result"},
        {"<re_login/>", false, 0, "invalid response structure"},
        {"<re_other><sessionseq>5</sessionseq></re_other>", false, 0, "invalid response structure"},
    };
    for (const auto &row : rows) {
        // Both outputs start at values no row expects, so each row proves the call overwrites
        // them, with 0 and "" where unused.
        int32_t sessionSeq = -1;
        std::string error = "left over";
        EXPECT_EQ(ReadLoginAnswer(*Answer(row.Answer), sessionSeq, error), row.Result)
            << row.Answer;
        EXPECT_EQ(sessionSeq, row.SessionSeq) << row.Answer;
        EXPECT_EQ(error, row.Error) << row.Answer;
    }
}

} // namespace
