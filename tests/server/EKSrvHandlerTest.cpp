/*
 * Tests drive TEKSrvHandler directly through HandleRequest and HandleUpload and check the root
 * name, error code, post-action list or stored data of each answer. Most tests call Login first,
 * which leaves a session cookie in FCookie that Call and the direct handler calls then send.
 * Several tests rebuild FHandler with changed TEKSrvHandlerOptions such as a shorter idle time,
 * fewer instances, a login delay or an upload quota. The handler is built from *FStore, so a test
 * that replaces the store resets the handler first. Threaded tests show that a slow request or a
 * waiting login does not hold up other clients.
 */
#include "SrvTestSupport.h"

#include "EKSrvDemo.h"
#include "EKVersion.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace {

// Builds a form request for module 100, entity 0 and instance 1 under the given root;
// FormReq("formdesc", 999) yields a formdesc element whose formid is 999. The root name opens and
// closes the element, so the result is well formed for any root.
std::string FormReq(const char *root, int formId)
{
    return std::string("<") + root + "><moduleid>100</moduleid><formid>" + std::to_string(formId) +
           "</formid><entityid>0</entityid><instance>1</instance></" + root + ">";
}

} // namespace

// Adds nothing to SrvFixture; the subclass only gives the handler tests their own suite name.
class SrvHandlerTest : public SrvFixture
{
};

// All rows run in order on one session. The logout row comes last because it ends the session, and
// every row after it would get a no-session error instead of its expected root.
TEST_F(SrvHandlerTest, EveryRequestIsAnsweredWithItsRoot)
{
    Login();
    struct Row
    {
        std::string request;
        std::string root;
    };
    // Unknown roots, a failing action and an unknown form id (999) answer with the root "error"
    // rather than a "re_" root, which is what the last rows before the logout check.
    const std::vector<Row> rows = {
        {"<clientinit><version>" WEK_CLIENT_VERSION "</version></clientinit>", "re_clientinit"},
        {"<refreshprofile receive=\"1\"/>", "re_refreshprofile"},
        {"<refreshprofile><item name=\"formcoor 120:0\" infotype=\"1\">1 2 3 4</item>"
         "</refreshprofile>",
         "re_refreshprofile"},
        {"<modules/>", "re_modules"},
        {"<moduleopen><moduleid>100</moduleid></moduleopen>", "re_moduleopen"},
        {FormReq("formdesc", eksfModule), "re_formdesc"},
        {FormReq("formdesc", eksfRecord), "re_formdesc"},
        {FormReq("formdesc", eksfItems), "re_formdesc"},
        {FormReq("formdesc", eksfCategories), "re_formdesc"},
        {FormReq("formdesc", eksfDocument), "re_formdesc"},
        {FormReq("formactions", eksfModule), "re_formactions"},
        {FormReq("formactions", eksfRecord), "re_formactions"},
        {FormReq("formactions", eksfItems), "re_formactions"},
        {FormReq("formactions", eksfDocument), "re_formactions"},
        {"<codelistdef><moduleid>100</moduleid><codeid>countries</codeid><filter>0</filter>"
         "</codelistdef>",
         "re_codelistdef"},
        {"<codelistdef><moduleid>100</moduleid><codeid>tags</codeid><filter>0</filter>"
         "</codelistdef>",
         "re_codelistdef"},
        {"<noop/>", "re_noop"},
        {"<serverinfo/>", "re_serverinfo"},
        {Action(eksfModule, eksaStart, 0, ""), "re_action"},
        {GetData(eksfRecord, 2, true), "re_getdata"},
        {GetData(eksfItems, 1, true), "re_getdata"},
        {GetData(eksfCategories, 3, true), "re_getdata"},
        {"<formclose><moduleid>100</moduleid><formid>120</formid><forminstance>1</forminstance>"
         "</formclose>",
         "re_formclose"},
        {"<whatever/>", "error"},
        {Action(eksfModule, eksaFailing, 0, ""), "error"},
        {FormReq("formdesc", 999), "error"},
        {"<logout/>", "re_logout"},
    };
    // On a mismatch the request and the whole answer text are printed, so the failing row can be
    // found in the table.
    for (const auto &row : rows) {
        auto doc = Call(row.request);
        EXPECT_EQ(doc->Name(), row.root) << row.request << "\n -> " << doc->GetXMLText();
    }
}

// No Login is made here, so every listed request runs without a valid session.
TEST_F(SrvHandlerTest, RequestsWithoutAValidSessionAnswerAnError)
{
    const std::vector<std::string> requests = {"<refreshprofile receive=\"1\"/>",
                                               "<modules/>",
                                               "<moduleopen><moduleid>100</moduleid></moduleopen>",
                                               FormReq("formdesc", eksfItems),
                                               FormReq("formactions", eksfItems),
                                               "<noop/>",
                                               Action(eksfModule, eksaStart, 0, ""),
                                               GetData(eksfItems, 1, true),
                                               "<logout/>"};
    // Three cookie headers are tried: none at all, a well-formed session id that was never issued,
    // and an unrelated cookie without the session pair.
    for (const std::string cookie : {"", "WEKSID=0123456789abcdef", "OTHER=1"}) {
        for (const auto &r : requests) {
            // The cookie is set again before each call, so every request carries exactly the
            // cookie of the current loop pass.
            FCookie = cookie;
            EXPECT_EQ(ErrorCode(*Call(r)), TEKSrvHandler::ekseNoSession) << cookie << " " << r;
        }
    }
    // Only the version check and the server information need no session.
    FCookie = "";
    // The server information is the one session-bound-looking request in this test that answers
    // normally with an empty cookie.
    EXPECT_EQ(Call("<serverinfo/>")->Name(), "re_serverinfo");
    // A session ends with its logout.
    Login();
    EXPECT_EQ(Call("<noop/>")->Name(), "re_noop");
    // After the logout the same cookie is rejected, so the session is gone and not just marked.
    Call("<logout/>");
    EXPECT_EQ(ErrorCode(*Call("<noop/>")), TEKSrvHandler::ekseNoSession);
}

// A successful login answers re_login with a sessionseq child; a failed one answers re_login with
// an error child and a message, so both outcomes are read from the first child.
TEST_F(SrvHandlerTest, LoginChecksTheDecodedUserAndPassword)
{
    struct Row
    {
        // Hex produces the encoded form; the rows that skip it check that a name sent as plain
        // text, an incomplete hex byte after the "0:" prefix and non-hex digits are all refused as
        // invalid requests.
        std::string user, password; // encoded as sent
        std::string firstChild, text;
    };
    // The unknown user "nobody" gets the same message as a wrong password for "demo", so the
    // answer does not reveal whether a name exists.
    const std::vector<Row> rows = {
        {Hex("demo"), Hex("demo"), "sessionseq", ""},
        {Hex("demo"), Hex("wrong"), "error", "wrong user name or password"},
        {Hex("jiří"), Hex("heslo"), "sessionseq", ""}, // windows-1250 bytes ED and F8
        {Hex("nobody"), Hex(""), "error", "wrong user name or password"},
        {"demo", Hex("demo"), "error", "invalid login request"},
        {"0:6", Hex("demo"), "error", "invalid login request"},
        {"0:ZZ", Hex("demo"), "error", "invalid login request"},
    };
    // Each successful login must return a session number strictly above the one before, starting
    // above 0.
    int64_t lastSeq = 0;
    for (const auto &row : rows) {
        auto doc = Call("<login><user>" + row.user + "</user><password>" + row.password +
                        "</password></login>");
        // ASSERT stops the test here, because the child checks below would dereference a missing
        // element.
        ASSERT_EQ(doc->Name(), "re_login");
        ASSERT_GT(doc->ElementCount(), 0);
        // ElementByOrd counts children from 1, so this is the first child of the answer.
        const TEKXMLElement *first = doc->ElementByOrd(1);
        EXPECT_EQ(first->Name(), row.firstChild) << row.user;
        if (row.firstChild == "error") {
            EXPECT_EQ(first->Text(), row.text);
        } else {
            const int64_t seq = StrToInt(first->Text());
            EXPECT_GT(seq, lastSeq) << "session numbers must grow";
            lastSeq = seq;
        }
    }
}

// A versdiff element appears only when the sent client version differs from WEK_CLIENT_VERSION or
// is missing, and its text is the server's expected client version.
TEST_F(SrvHandlerTest, ClientInitReportsAVersionDifference)
{
    const std::vector<std::pair<std::string, bool>> rows = {
        {"<clientinit><version>" WEK_CLIENT_VERSION "</version></clientinit>", false},
        {"<clientinit><version>0.0.1</version></clientinit>", true},
        {"<clientinit/>", true},
    };
    for (const auto &[request, differs] : rows) {
        auto doc = Call(request);
        const TEKXMLElement *v = doc->FindElement("versdiff");
        EXPECT_EQ(v != nullptr, differs) << request;
        if (v) {
            EXPECT_EQ(v->Text(), WEK_CLIENT_VERSION);
        }
    }
}

// Module 100 opens with enabled "1" and no message; module 200 and the unknown module 999 both
// answer enabled "0" with a non-empty message attribute on the answer's root.
TEST_F(SrvHandlerTest, OneModuleOpensAndOneIsRefusedWithAReason)
{
    Login();
    struct Row
    {
        int module;
        std::string enabled;
        bool hasMessage;
    };
    for (const Row &row : std::vector<Row>{{100, "1", false}, {200, "0", true}, {999, "0", true}}) {
        auto doc = Call("<moduleopen><moduleid>" + std::to_string(row.module) +
                        "</moduleid></moduleopen>");
        EXPECT_EQ(doc->GetAttribute("enabled"), row.enabled) << row.module;
        EXPECT_EQ(!doc->GetAttribute("message").empty(), row.hasMessage) << row.module;
    }
}

TEST_F(SrvHandlerTest, BrowseRowsComeInChunksAndAReloadStartsAgain)
{
    Login();
    // Fetches one chunk of browse rows for instance 1 of the items form and returns their ids from
    // the first column; reload asks the server to start again from the first row.
    auto ids = [&](bool reload) {
        std::vector<int> out;
        for (const auto &r : Rows(*Call(GetData(eksfItems, 1, reload))))
            out.push_back(StrToInt(r.at(0)));
        return out;
    };
    // The first reload returns exactly kChunkRows rows starting at id 1; the next call without
    // reload continues at id kChunkRows + 1, and a new reload gives the same first chunk again.
    const auto first = ids(true);
    ASSERT_EQ(first.size(), size_t(TEKSrvHandler::kChunkRows));
    EXPECT_EQ(first.front(), 1);
    EXPECT_EQ(ids(false).front(), TEKSrvHandler::kChunkRows + 1);
    EXPECT_EQ(ids(true), first);
    // Going on to the end gives every row once, then nothing.
    std::set<int> seen(first.begin(), first.end());
    // Reads chunks until one comes back empty; each id must be new, so no row is delivered twice
    // across chunks.
    for (;;) {
        const auto chunk = ids(false);
        if (chunk.empty())
            break;
        for (int id : chunk)
            EXPECT_TRUE(seen.insert(id).second) << "row " << id << " came twice";
    }
    // Every item was seen, so the chunks together cover the whole table.
    EXPECT_EQ(seen.size(), size_t(ItemCount()));
    // Another instance of the same form has a place of its own.
    EXPECT_EQ(Rows(*Call(GetData(eksfItems, 2, false))).at(0).at(0), "1");
}

// Item 1 of the sort action carries the field number and item 2 is left empty. The same request is
// sent twice per field; the first sorts ascending and the second must reverse it.
TEST_F(SrvHandlerTest, SortingOrdersTheRowsAndASecondClickReverses)
{
    Login();
    struct Row
    {
        int field;
        size_t column;
        bool numeric;
    };
    // Each row pairs a sort field with the column it appears in within the browse rows and says
    // whether that column is compared as a number or as text.
    for (const Row &row : std::vector<Row>{{eksiQuantity, 4, true},
                                           {eksiName, 1, false},
                                           {eksiDay, 2, false},
                                           {eksiPrice, 5, true}}) {
        // The descending flag only states what the check expects, since both requests are
        // identical; each new field starts ascending again.
        for (bool descending : {false, true}) {
            auto ans = Call(
                Action(eksfItems, eksaSort, 1,
                       Item(1, "integer", std::to_string(row.field)) + Item(2, "integer", "")));
            ASSERT_EQ(ans->Name(), "re_action") << ans->GetXMLText();
            // A reload is needed so the rows are read from the top in the new order rather than
            // from the old read position.
            const auto rows = Rows(*Call(GetData(eksfItems, 1, true)));
            ASSERT_FALSE(rows.empty());
            for (size_t i = 1; i < rows.size(); ++i) {
                const auto &a = rows[i - 1][row.column];
                const auto &b = rows[i][row.column];
                // Numeric columns are compared through TextToFloat so that "10" follows "9"; text
                // columns are compared byte by byte.
                const bool ordered = row.numeric ? (descending ? TextToFloat(a) >= TextToFloat(b)
                                                               : TextToFloat(a) <= TextToFloat(b))
                                                 : (descending ? a >= b : a <= b);
                ASSERT_TRUE(ordered)
                    << "field " << row.field << " row " << i << ": " << a << " then " << b;
            }
        }
    }
    // Field 77 is not a sortable field of the items form, so the sort is refused with
    // ekseInvalidValue.
    auto bad = Call(Action(eksfItems, eksaSort, 1, Item(1, "integer", "77")));
    EXPECT_EQ(ErrorCode(*bad), TEKSrvHandler::ekseInvalidValue);
}

TEST_F(SrvHandlerTest, QuickFilterNarrowsTheRows)
{
    Login();
    const auto all = Rows(*Call(GetData(eksfItems, 1, true)));
    ASSERT_FALSE(all.empty());
    const auto &r1 = all[0];
    // Builds the k-th filter condition as three items: operator, field and value at ids 3k-1, 3k
    // and 3k+1. For k = 1 that is ids 2, 3 and 4; for k = 2 it is 5, 6 and 7. Item 1 holds the
    // number of conditions.
    auto cond = [](int k, int op, int field, const std::string &type, const std::string &text) {
        return Item(3 * k - 1, "integer", std::to_string(op)) +
               Item(3 * k, "integer", std::to_string(field)) + Item(3 * k + 1, type, text);
    };
    using Check = std::function<bool(const std::vector<std::string> &)>;
    struct Row
    {
        std::string name;
        std::string values;
        Check keep;
        bool narrows;
    };
    // The first word of the first row's name, up to its first space, or the whole name if it has
    // none; it serves as the text to search for.
    const std::string word = r1[1].substr(0, r1[1].find(' '));
    // The keep checks treat operator 7 as "contains" and operator 1 as equality, and each row's
    // check says which rows a correct filter may return.
    const std::vector<Row> rows = {
        {"text contains", Item(1, "integer", "1") + cond(1, 7, eksiName, "string", ToCDATA(word)),
         [&](auto &r) { return r[1].find(word) != std::string::npos; }, true},
        {"integer", Item(1, "integer", "1") + cond(1, 1, eksiQuantity, "integer", r1[4]),
         [&](auto &r) { return r[4] == r1[4]; }, true},
        {"date", Item(1, "integer", "1") + cond(1, 1, eksiDay, "date", r1[2]),
         [&](auto &r) { return r[2] == r1[2]; }, true},
        {"date of a datetime", Item(1, "integer", "1") + cond(1, 1, eksiChanged, "date", r1[2]),
         [&](auto &r) { return r[3].substr(0, 8) == r1[2]; }, true},
        {"numeric", Item(1, "integer", "1") + cond(1, 1, eksiPrice, "numeric", r1[5] + "00"),
         [&](auto &r) { return r[5] == r1[5]; }, true},
        {"code", Item(1, "integer", "1") + cond(1, 1, eksiCategory, "integer", "2"),
         [&](auto &r) { return r[6] == "Stroje"; }, true},
        {"two conditions",
         Item(1, "integer", "2") + cond(1, 1, eksiCategory, "integer", "2") +
             cond(2, 7, eksiName, "string", ToCDATA(word)),
         [&](auto &r) { return r[6] == "Stroje" && r[1].find(word) != std::string::npos; }, true},
        // A cleared code list combo sends the code 0, written as an empty text.
        {"cleared combo", Item(1, "integer", "1") + cond(1, 1, eksiCategory, "integer", ""),
         [](auto &) { return true; }, false},
        {"no condition", Item(1, "integer", ""), [](auto &) { return true; }, false},
    };
    // Each filter replaces the one before, and a reload reads the filtered rows from the top.
    for (const auto &row : rows) {
        auto ans = Call(Action(eksfItems, eksaFilter, 1, row.values));
        ASSERT_EQ(ans->Name(), "re_action") << row.name << ": " << ans->GetXMLText();
        const auto got = Rows(*Call(GetData(eksfItems, 1, true)));
        ASSERT_FALSE(got.empty()) << row.name;
        for (const auto &r : got)
            ASSERT_TRUE(row.keep(r)) << row.name << ": row " << r[0];
        // A narrowing filter leaves out some of the first unfiltered rows.
        size_t kept = 0;
        for (const auto &r : all)
            kept += row.keep(r) ? 1 : 0;
        EXPECT_EQ(kept < all.size(), row.narrows) << row.name;
        // A filter that keeps everything must give back the list starting at id 1 again, so a
        // cleared or empty filter really removes the earlier condition.
        if (!row.narrows) {
            EXPECT_EQ(got.at(0).at(0), "1") << row.name;
        }
    }
}

TEST_F(SrvHandlerTest, ABadFilterIsRefusedAndKeepsThePreviousOne)
{
    Login();
    // A valid filter of one condition: operator 1, that is equality, on the category field with
    // code 3; the rows checked below all show "Materiál" in column 6.
    const std::string good = Item(1, "integer", "1") + Item(2, "integer", "1") +
                             Item(3, "integer", std::to_string(eksiCategory)) +
                             Item(4, "integer", "3");
    ASSERT_EQ(Call(Action(eksfItems, eksaFilter, 1, good))->Name(), "re_action");
    // Each of these filters must be refused, and the refusal must leave the good filter in force.
    const std::vector<std::string> bad = {
        // a field without quick filter
        Item(1, "integer", "1") + Item(2, "integer", "1") + Item(3, "integer", "8") +
            Item(4, "string", "x"),
        // a condition without its value
        Item(1, "integer", "1") + Item(2, "integer", "1") + Item(3, "integer", "5"),
        // a number that is not one
        Item(1, "integer", "1") + Item(2, "integer", "1") + Item(3, "integer", "5") +
            Item(4, "integer", "many"),
        Item(1, "integer", "1") + Item(2, "integer", "1") + Item(3, "integer", "3") +
            Item(4, "date", "20121340"),
        Item(1, "integer", "-1"),
        "<item type=\"integer\">1</item>",
    };
    // Only the last entry has an item without an id attribute; that one counts as malformed, while
    // every other refusal is ekseInvalidValue.
    for (const auto &values : bad) {
        EXPECT_EQ(ErrorCode(*Call(Action(eksfItems, eksaFilter, 1, values))),
                  values.find("id=") == std::string::npos ? TEKSrvHandler::ekseMalformed
                                                          : TEKSrvHandler::ekseInvalidValue)
            << values;
        // All rows still belong to the category of the good filter, so no refused filter replaced
        // it.
        for (const auto &r : Rows(*Call(GetData(eksfItems, 1, true))))
            ASSERT_EQ(r[6], "Materiál") << values;
    }
}

TEST_F(SrvHandlerTest, SavedRecordValuesPersistAcrossARestart)
{
    Login();
    // Reads the record form's values into a map by field id, taking string fields out of their
    // CDATA and other types as their plain text.
    auto values = [&] {
        std::map<int, std::string> out;
        auto doc = Call(GetData(eksfRecord, 1, true));
        const TEKXMLElement *fv = doc->FindElement("formvalues");
        EXPECT_TRUE(fv && !fv->IsLeaf()) << doc->GetXMLText();
        if (fv && !fv->IsLeaf())
            for (const TEKXMLElement *e : *fv->Elements())
                out[StrToInt(e->GetAttribute("id"))] = e->GetAttribute("type") == "string"
                                                           ? FromCDATA(e->Text())
                                                           : std::string(e->Text());
        return out;
    };
    const auto before = values();
    // A fresh record already names the logged-in user as its creator.
    EXPECT_EQ(before.at(eksrCreatedBy), "demo");
    // The answer holds one value for every field the record form declares.
    EXPECT_EQ(before.size(), DemoForm(eksfRecord)->Fields.size());
    // The values test the round trip: leading and trailing spaces must survive, XML special
    // characters and a "]]>" inside a note must pass through CDATA, and the empty revision marks a
    // record that has never been saved.
    const std::string save =
        Item(eksrName, "string", ToCDATA("  Řehoř <&> Novák  ")) +
        Item(eksrNotes, "string", ToCDATA("a]]>b\nc")) + Item(eksrBirthDate, "date", "20121231") +
        Item(eksrMeeting, "datetime", "20121224153000") +
        Item(eksrLoggedAt, "datetime", "20121224153005") +
        Item(eksrStartTime, "time", "18991230143000") + Item(eksrQuantity, "integer", "7") +
        Item(eksrCountry, "codelist", "3") + Item(eksrAttachment, "file", "") +
        Item(eksrAttachmentName, "string", ToCDATA("a.txt")) + Item(eksrActive, "bool", "0") +
        Item(eksrPrice, "numeric", "12.5000") + Item(eksrTags, "setclist", "2,4") +
        Item(eksrRevision, "integer", "");
    auto ans = Call(Action(eksfRecord, eksaSave, 5, save));
    ASSERT_EQ(ans->Name(), "re_action") << ans->GetXMLText();
    // A successful save answers a message followed by a data refresh, in that order.
    EXPECT_EQ(PostActionTypes(*ans), (std::vector<std::string>{"showmsg", "refreshdata"}));

    // After Restart the values must come back from the store. The login as anna shows that
    // eksrCreatedBy is expected to name the user now logged in.
    Restart();
    Login("anna", "anna");
    const auto after = values();
    // The revision is 1 after the first save. The attachment field is left out of the comparison;
    // only its name is compared.
    const std::map<int, std::string> expected = {
        {eksrName, "  Řehoř <&> Novák  "},
        {eksrNotes, "a]]>b\nc"},
        {eksrBirthDate, "20121231"},
        {eksrMeeting, "20121224153000"},
        {eksrLoggedAt, "20121224153005"},
        {eksrStartTime, "18991230143000"},
        {eksrQuantity, "7"},
        {eksrCountry, "3"},
        {eksrAttachmentName, "a.txt"},
        {eksrActive, "0"},
        {eksrPrice, "12.5000"},
        {eksrTags, "2,4"},
        {eksrRevision, "1"},
        {eksrCreatedBy, "anna"},
    };
    for (const auto &[id, text] : expected)
        EXPECT_EQ(after.at(id), text) << "field " << id;
}

TEST_F(SrvHandlerTest, AnInvalidRecordIsRefusedAndChangesNothing)
{
    Login();
    // The first save below starts from an empty revision and leaves the record at revision 1, so
    // every invalid save here names the current revision and can fail only because of its values.
    const std::string rev1 = Item(eksrRevision, "integer", "1");
    const std::string valid =
        Item(eksrName, "string", ToCDATA("Name")) + Item(eksrQuantity, "integer", "1") + rev1;
    ASSERT_EQ(
        Call(Action(eksfRecord, eksaSave, 1,
                    Item(eksrName, "string", ToCDATA("Name")) + Item(eksrQuantity, "integer", "1") +
                        Item(eksrRevision, "integer", "")))
            ->Name(),
        "re_action");
    // A snapshot of the stored record that every refused save must leave unchanged.
    const auto stored = FStore->LoadRecord();
    // The refusals are, in order: an empty name, a missing quantity, a fractional quantity, month
    // 13, a datetime without its seconds, a country code and a tag code outside their lists, a
    // non-numeric tag, a 41-character name, and a non-numeric revision.
    const std::vector<std::string> invalid = {
        Item(eksrName, "string", "") + Item(eksrQuantity, "integer", "1") + rev1,
        Item(eksrName, "string", ToCDATA("Name")) + rev1,
        Item(eksrName, "string", ToCDATA("Name")) + Item(eksrQuantity, "integer", "1.5") + rev1,
        valid + Item(eksrBirthDate, "date", "20121301"),
        valid + Item(eksrMeeting, "datetime", "201212241530"),
        valid + Item(eksrCountry, "codelist", "99"),
        valid + Item(eksrTags, "setclist", "1,x"),
        valid + Item(eksrTags, "setclist", "1,42"),
        Item(eksrName, "string", ToCDATA(std::string(41, 'x'))) +
            Item(eksrQuantity, "integer", "1") + rev1,
        valid.substr(0, valid.size() - rev1.size()) + Item(eksrRevision, "integer", "x"),
    };
    for (const auto &values : invalid) {
        EXPECT_EQ(ErrorCode(*Call(Action(eksfRecord, eksaSave, 1, values))),
                  TEKSrvHandler::ekseInvalidValue)
            << values;
        EXPECT_EQ(FStore->LoadRecord(), stored) << values;
    }
    // Forty characters of two bytes each still fit a field of forty.
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += "ž";
    // This save names revision 1 and succeeds because none of the refused saves moved the
    // revision.
    EXPECT_EQ(Call(Action(eksfRecord, eksaSave, 1,
                          Item(eksrName, "string", ToCDATA(forty)) +
                              Item(eksrQuantity, "integer", "1") + rev1))
                  ->Name(),
              "re_action");
}

TEST_F(SrvHandlerTest, ProfileValuesSurviveARestartAndABadListChangesNothing)
{
    Login();
    // Two profile items of form 120 are stored: one with infotype 3 and one with infotype 1.
    const std::string items = "<item name=\"qfcols 120:0\" infotype=\"3\">3;7;</item>"
                              "<item name=\"formcoor 120:0\" infotype=\"1\">10 20 640 480</item>";
    ASSERT_EQ(Call("<refreshprofile>" + items + "</refreshprofile>")->Name(), "re_refreshprofile");
    // A non-numeric infotype makes the whole list malformed; the check after the restart shows
    // that the two items stored before are still exactly what is kept.
    EXPECT_EQ(ErrorCode(*Call("<refreshprofile><item name=\"x\" infotype=\"one\">1</item>"
                              "</refreshprofile>")),
              TEKSrvHandler::ekseMalformed);

    Restart();
    Login();
    auto doc = Call("<refreshprofile receive=\"1\"/>");
    // Exactly the two stored items come back, with the same text and in the same order as they
    // were sent.
    ASSERT_EQ(doc->ElementCount(), 2) << doc->GetXMLText();
    EXPECT_EQ(doc->GetElementsXMLText(), items);
    // Profiles are per user: anna still has only the layouts she was seeded with.
    Login("anna", "anna");
    // anna's profile is not empty, yet holds neither item name demo stored, so profiles are kept
    // per user.
    auto other = Call("<refreshprofile receive=\"1\"/>");
    EXPECT_GT(other->ElementCount(), 0) << other->GetXMLText();
    EXPECT_EQ(other->GetElementsXMLText().find("qfcols"), std::string::npos);
    EXPECT_EQ(other->GetElementsXMLText().find("formcoor"), std::string::npos);
}

TEST_F(SrvHandlerTest, ActionsAnswerEveryKindOfPostAction)
{
    Login();
    // Row 5 of the items form is the target of the row-bound actions below.
    const std::string key = Item(eksiId, "integer", "5");
    struct Row
    {
        int form, action;
        std::string values;
        std::vector<std::string> types;
    };
    // The rows run in order on one session, so the delete of row 5 comes after its show. The
    // report, export and preview rows after the delete still expect their post-actions.
    const std::vector<Row> rows = {
        {eksfModule, eksaStart, "", {"openform"}},
        {eksfModule, eksaOpenRecord, "", {"openform"}},
        {eksfModule, eksaModuleReport, "", {"showdoc"}},
        {eksfModule, eksaReloadMenu, "", {"refreshmain", "showmsg"}},
        {eksfModule, eksaServerTime, "", {"showmsg"}},
        {eksfRecord, eksaFillSample, "", {"setformdata"}},
        {eksfRecord, eksaCloseRecord, "", {"closeform"}},
        {eksfRecord,
         eksaSaveClose,
         Item(eksrName, "string", ToCDATA("x")) + Item(eksrQuantity, "integer", "2") +
             Item(eksrRevision, "integer", ""),
         {"showmsg", "closeform"}},
        {eksfItems, eksaShowItem, key, {"showmsg"}},
        {eksfItems, eksaNewItem, Item(eksiId, "integer", ""), {"refreshdata", "showmsg"}},
        {eksfItems, eksaDeleteItem, key, {"refreshdata", "showmsg"}},
        {eksfItems, eksaItemsReport, key, {"showdoc"}},
        {eksfItems, eksaExportItems, key, {"filetoclient"}},
        {eksfItems, eksaPreview, key, {"reppreview"}},
        {eksfCategories, eksaShowCategory, Item(1, "integer", "2"), {"showmsg"}},
    };
    for (const auto &row : rows) {
        auto ans = Call(Action(row.form, row.action, 1, row.values));
        EXPECT_EQ(PostActionTypes(*ans), row.types)
            << "action " << row.action << ": " << ans->GetXMLText();
    }
    // The deleted row is gone; a row-bound action without a row is refused.
    EXPECT_FALSE(FStore->GetItem(5));
    EXPECT_EQ(ErrorCode(*Call(Action(eksfItems, eksaShowItem, 1, key))),
              TEKSrvHandler::ekseInvalidValue);
    EXPECT_EQ(ErrorCode(*Call(Action(eksfItems, eksaDeleteItem, 1, Item(eksiId, "integer", "")))),
              TEKSrvHandler::ekseInvalidValue);
    // An action of another form is not run.
    EXPECT_EQ(ErrorCode(*Call(Action(eksfRecord, eksaDeleteItem, 1, key))),
              TEKSrvHandler::ekseUnknownAction);
    // The failing demo action that answered the root "error" in the first test carries the code
    // ekseDemoFailure.
    EXPECT_EQ(ErrorCode(*Call(Action(eksfModule, eksaFailing, 0, ""))),
              TEKSrvHandler::ekseDemoFailure);
}

TEST_F(SrvHandlerTest, DocumentsOfShowdocAndFiletoclientAreServed)
{
    Login();
    // Runs a document action on row 1, expects exactly one post-action and returns the text of its
    // given child, the id the document is fetched by.
    auto docId = [&](int action, const char *child) {
        auto ans = Call(Action(eksfItems, action, 1, Item(eksiId, "integer", "1")));
        const TEKXMLElement *pa = ans->FindElement("postactions");
        EXPECT_TRUE(pa && pa->ElementCount() == 1) << ans->GetXMLText();
        return pa ? std::string(pa->ElementByOrd(1)->FindElement(child)->Text()) : "";
    };
    // Sends a getdoc request that uses the same id as doctype and docid; show asks for a full HTML
    // page. The body is returned raw, as windows-1250 bytes.
    auto getdoc = [&](const std::string &id, bool show) {
        return FHandler
            ->HandleRequest("<getdoc moduleid=\"100\" doctype=\"" + id + "\" docid=\"" + id +
                                (show ? "\" outtype=\"htmlfull\"/>" : "\"/>"),
                            FCookie)
            .Body;
    };
    const std::string html = Win1250ToUtf8(getdoc(docId(eksaItemsReport, "showdocid"), true));
    EXPECT_NE(html.find("<table>"), std::string::npos);
    // The first row of the report must appear as a numeric cell holding id 1.
    EXPECT_NE(html.find("<td class=\"n\">1</td>"), std::string::npos) << "the first row";
    const std::string csv = Win1250ToUtf8(getdoc(docId(eksaExportItems, "docid"), false));
    EXPECT_EQ(csv.substr(0, 3), "id;");
    // The CSV has one header line and one line per item, each ended by a newline.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), ItemCount() + 1);
    TEKXML unknown;
    // An unknown document still answers well-formed XML, with the code ekseUnknownDocument.
    ASSERT_EQ(unknown.LoadFromStream(getdoc("999", true)), 0);
    EXPECT_EQ(ErrorCode(unknown), TEKSrvHandler::ekseUnknownDocument);
}

TEST_F(SrvHandlerTest, UploadsAreStoredWithOrWithoutAClosingBoundary)
{
    Login();
    const std::string boundary = "0000BEEF_Synapse_boundary";
    const std::string type = "multipart/form-data; boundary=" + boundary;
    // The part headers use a lower-case header name and a Windows path as the filename, encoded in
    // windows-1250; the stored name is expected to be only the last path component.
    const std::string head = "--" + boundary +
                             "\r\ncontent-disposition: form-data; name=\"fx\"; filename=\"" +
                             Utf8ToWin1250("C:\\data\\příloha.bin") +
                             "\"\r\nContent-Type: Application/octet-string\r\n\r\n";
    // The length 7 keeps the NUL byte in the string. The content ends in the boundary preceded by
    // "--" but without a CR LF before it, so it must be stored as data and not read as a
    // delimiter; its size is 7 plus the boundary's length.
    const std::string content = std::string("a\r\n\0b--", 7) + boundary;
    struct Row
    {
        std::string body;
        std::string root;
    };
    // The bodies are: content with no closing boundary, content with a proper closing delimiter,
    // headers only (stored as an empty file), a different boundary, a part without a filename,
    // headers that never end, and an empty body.
    const std::vector<Row> rows = {
        {head + content, "re_upload"},
        {head + content + "\r\n--" + boundary + "--\r\n", "re_upload"},
        {head, "re_upload"},
        {"--other\r\n" + head.substr(2 + boundary.size() + 2), "error"},
        {"--" + boundary + "\r\ncontent-disposition: form-data; name=\"fx\"\r\n\r\nxyz", "error"},
        {"--" + boundary + "\r\nno end of headers", "error"},
        {"", "error"},
    };
    for (const auto &row : rows) {
        TEKXML doc;
        ASSERT_EQ(doc.LoadFromStream(FHandler->HandleUpload(row.body, type, FCookie).Body), 0);
        EXPECT_EQ(doc.Name(), row.root) << row.body;
        if (row.root == "re_upload") {
            // The latest upload of user id 1 must carry the decoded short filename and the exact
            // size of the content, which is 0 for the headers-only body.
            const auto latest = FStore->LatestUpload(1);
            ASSERT_TRUE(latest);
            EXPECT_EQ(latest->first, "příloha.bin");
            EXPECT_EQ(latest->second, row.body == head ? 0 : int64_t(content.size()));
        }
    }
    TEKXML refused;
    // The same upload sent without a cookie is refused for lack of a session.
    ASSERT_EQ(refused.LoadFromStream(FHandler->HandleUpload(head + content, type, "").Body), 0);
    EXPECT_EQ(ErrorCode(refused), TEKSrvHandler::ekseNoSession);
}

// Every prefix of each request, from empty to complete, must still get an answer that parses and
// has a root name.
TEST_F(SrvHandlerTest, TruncatedAndMalformedRequestsGetAWellFormedAnswer)
{
    Login();
    const std::vector<std::string> requests = {
        Action(eksfItems, eksaFilter, 1,
               Item(1, "integer", "1") + Item(2, "integer", "7") + Item(3, "integer", "2") +
                   Item(4, "string", ToCDATA("pump"))),
        Action(eksfRecord, eksaSave, 1, Item(eksrName, "string", ToCDATA("x"))),
        GetData(eksfItems, 1, true),
        "<login><user>" + Hex("demo") + "</user><password>" + Hex("demo") + "</password></login>",
        "<refreshprofile><item name=\"a\" infotype=\"1\">v</item></refreshprofile>",
    };
    const std::string cookie = FCookie;
    for (const auto &request : requests) {
        for (size_t n = 0; n <= request.size(); ++n) {
            // The cookie is restored before each call, so every prefix is sent with the session
            // from Login.
            FCookie = cookie;
            const TEKSrvReply r = FHandler->HandleRequest(request.substr(0, n), FCookie);
            TEKXML doc;
            ASSERT_EQ(doc.LoadFromStream(r.Body), 0) << request.substr(0, n);
            ASSERT_FALSE(doc.Name().empty());
        }
    }
    // Three inputs that are not well-formed XML, including a string of NUL bytes and mismatched
    // tags, must each be answered with ekseMalformed.
    for (const std::string &garbage :
         {std::string("\xEF\xBB"), std::string("\0\0\0", 3), std::string("<a><b></a>")}) {
        TEKXML doc;
        ASSERT_EQ(doc.LoadFromStream(FHandler->HandleRequest(garbage, cookie).Body), 0);
        EXPECT_EQ(ErrorCode(doc), TEKSrvHandler::ekseMalformed);
    }
}

namespace {

// Builds a login request whose name and password are converted to windows-1250 and written as hex
// after a "0:" prefix.
std::string LoginReq(const std::string &user, const std::string &password)
{
    return "<login><user>0:" + BytesToHex(Utf8ToWin1250(user)) +
           "</user><password>0:" + BytesToHex(Utf8ToWin1250(password)) + "</password></login>";
}

// The text of the first child of an answer: the login's "error" or
// "sessionseq", an error answer's code.
std::string FirstText(const std::string &body)
{
    TEKXML doc;
    // An unparseable answer or one without children gives "(no answer)" instead of dereferencing a
    // missing element.
    if (doc.LoadFromStream(body) != 0 || doc.ElementCount() == 0)
        return "(no answer)";
    // For an error answer the second child is read, which is the message the tests compare; any
    // other answer gives the text of its first child.
    return doc.Name() == "error" ? std::string(doc.ElementByOrd(2)->Text())
                                 : std::string(doc.ElementByOrd(1)->Text());
}

// Returns the raw text of the record form's value with the given field id, without taking it out
// of CDATA, or "(none)" when no such value exists.
std::string RecordValue(const TEKXML &doc, int fieldId)
{
    const TEKXMLElement *fv = doc.FindElement("formvalues");
    if (fv && !fv->IsLeaf())
        for (const TEKXMLElement *e : *fv->Elements())
            if (e->GetAttribute("id") == std::to_string(fieldId))
                return std::string(e->Text());
    return "(none)";
}

} // namespace

TEST_F(SrvHandlerTest, TheSessionCookieIsHiddenFromScriptsAndOtherSites)
{
    // The session cookie is issued by the login answer itself, so its attributes are checked on
    // the SetCookie of that reply.
    const TEKSrvReply r = FHandler->HandleRequest(Utf8ToWin1250(LoginReq("demo", "demo")), "");
    EXPECT_NE(r.SetCookie.find("; HttpOnly"), std::string::npos) << r.SetCookie;
    EXPECT_NE(r.SetCookie.find("; SameSite=Strict"), std::string::npos) << r.SetCookie;
}

TEST_F(SrvHandlerTest, AnIdleSessionExpiresAtItsNextRequest)
{
    // The idle limit is 300 ms; the handler is rebuilt so that the new option applies to this
    // test's session.
    TEKSrvHandlerOptions options = HandlerOptions();
    options.SessionIdle = std::chrono::milliseconds(300);
    FHandler = std::make_unique<TEKSrvHandler>(*FStore, options);
    Login();
    // Use keeps a session alive...
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_EQ(Call("<noop/>")->Name(), "re_noop") << i;
    }
    // ...silence ends it, without any other login in between.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(ErrorCode(*Call("<noop/>")), TEKSrvHandler::ekseNoSession);
}

TEST_F(SrvHandlerTest, TheFormStatesOfASessionAreBounded)
{
    TEKSrvHandlerOptions options = HandlerOptions();
    // Only two form instances per session keep their state.
    options.MaxInstances = 2;
    FHandler = std::make_unique<TEKSrvHandler>(*FStore, options);
    Login();
    auto firstId = [&](int instance) {
        const auto rows = Rows(*Call(GetData(eksfItems, instance, true)));
        return rows.empty() ? std::string() : rows[0][0];
    };
    // Sorting instance 1 by quantity moves some other row to the top, which shows afterwards
    // whether that instance's state still exists.
    ASSERT_EQ(
        Call(Action(eksfItems, eksaSort, 1,
                    Item(1, "integer", std::to_string(eksiQuantity)) + Item(2, "integer", "")))
            ->Name(),
        "re_action");
    const std::string sorted = firstId(1);
    ASSERT_NE(sorted, "1");
    // Using instances 1 and 2 fits the limit of two, and reading instance 1 again also makes it
    // the most recently used.
    firstId(2);
    EXPECT_EQ(firstId(1), sorted) << "two instances fit";
    // Using instance 2 leaves 1 as the least recent, so opening instance 3 drops 1, which then
    // starts again unsorted from id 1.
    firstId(2);
    firstId(3);
    EXPECT_EQ(firstId(1), "1") << "the least recently used instance went";
}

TEST_F(SrvHandlerTest, TwoClientsSavingTheSameRevisionOneWinsTheOtherIsTold)
{
    // Both clients send an empty revision, which the test expects to stand for the revision 0 they
    // have just read.
    const std::string common =
        Item(eksrQuantity, "integer", "1") + Item(eksrRevision, "integer", "");
    std::vector<std::string> cookies;
    for (const char *user : {"demo", "anna"}) {
        // The cookie is cleared so each login starts a new session instead of reusing the previous
        // user's.
        FCookie.clear();
        Login(user, user);
        ASSERT_EQ(RecordValue(*Call(GetData(eksfRecord, 1, true)), eksrRevision), "0");
        cookies.push_back(FCookie);
    }
    std::vector<std::string> answers(2);
    std::vector<std::thread> clients;
    // Both saves run on their own threads at the same time, each with its own session's cookie.
    for (size_t i = 0; i < 2; ++i)
        clients.emplace_back([&, i] {
            answers[i] = FHandler
                             ->HandleRequest(Action(eksfRecord, eksaSave, 1,
                                                    Item(eksrName, "string",
                                                         ToCDATA("by " + std::to_string(i))) +
                                                        common),
                                             cookies[i])
                             .Body;
        });
    for (auto &c : clients)
        c.join();
    std::vector<int> codes;
    for (const auto &a : answers) {
        TEKXML doc;
        ASSERT_EQ(doc.LoadFromStream(a), 0);
        codes.push_back(ErrorCode(doc));
    }
    // ErrorCode gives -1 for an answer that is not an error, so the client with -1 is the winner
    // and the other is the loser.
    const size_t loser = codes[0] == -1 ? 1 : 0;
    ASSERT_EQ(codes[1 - loser], -1) << answers[1 - loser];
    EXPECT_EQ(codes[loser], TEKSrvHandler::ekseConflict);
    EXPECT_EQ(FirstText(answers[loser]), "the record was changed by another user; reload it");
    const auto record = FStore->LoadRecord();
    // The stored name is the winner's, so the refused save wrote nothing, and the revision moved
    // from 0 to 1 exactly once.
    EXPECT_EQ(FromCDATA(record.at(eksrName)), "by " + std::to_string(1 - loser))
        << "the refused save wrote nothing";
    EXPECT_EQ(record.at(eksrRevision), "1");

    // After a reload the other client saves over the revision it now has.
    FCookie = cookies[loser];
    // After a reload the losing client sees revision 1 and can save over it.
    ASSERT_EQ(RecordValue(*Call(GetData(eksfRecord, 1, true)), eksrRevision), "1");
    EXPECT_EQ(
        Call(Action(eksfRecord, eksaSave, 1,
                    Item(eksrName, "string", ToCDATA("again")) +
                        Item(eksrQuantity, "integer", "1") + Item(eksrRevision, "integer", "1")))
            ->Name(),
        "re_action");
    // A save that names no revision at all cannot tell what it overwrites.
    EXPECT_EQ(ErrorCode(*Call(Action(eksfRecord, eksaSave, 1,
                                     Item(eksrName, "string", ToCDATA("x")) +
                                         Item(eksrQuantity, "integer", "1")))),
              TEKSrvHandler::ekseInvalidValue);
    EXPECT_EQ(FromCDATA(FStore->LoadRecord().at(eksrName)), "again");
}

TEST_F(SrvHandlerTest, WrongPasswordsAreThrottledByNameAndAddressWithoutBlockingOthers)
{
    using namespace std::chrono;
    // Each wrong password makes the handler wait LoginDelay, here 300 ms, before it answers.
    TEKSrvHandlerOptions options = HandlerOptions();
    options.LoginDelay = milliseconds(300);
    FHandler = std::make_unique<TEKSrvHandler>(*FStore, options);
    Login("anna", "anna");
    auto login = [&](const std::string &user, const std::string &password,
                     const std::string &peer) {
        return FirstText(
            FHandler->HandleRequest(Utf8ToWin1250(LoginReq(user, password)), "", peer).Body);
    };

    std::atomic<bool> done{false};
    std::string wrong;
    steady_clock::duration took{};
    std::thread attacker([&] {
        const auto start = steady_clock::now();
        wrong = login("demo", "guess", "10.0.0.1");
        took = steady_clock::now() - start;
        done = true;
    });
    // After 100 ms the wrong login is still waiting, and the requests below overlap that wait.
    std::this_thread::sleep_for(milliseconds(100));
    // While the wrong password waits, other clients are served, and further
    // logins of the same name or the same address are refused at once.
    EXPECT_EQ(Call("<noop/>")->Name(), "re_noop");
    const std::string sameName = login("demo", "demo", "10.0.0.2");
    const std::string samePeer = login("anna", "anna", "10.0.0.1");
    const std::string other = login("anna", "anna", "10.0.0.3");
    // Taken before the join, this shows the three logins above were answered while the wrong one
    // was still waiting.
    const bool servedMeanwhile = !done;
    attacker.join();
    EXPECT_TRUE(servedMeanwhile);
    EXPECT_EQ(wrong, "wrong user name or password");
    EXPECT_GE(took, milliseconds(300));
    // rfind with position 0 tests for a prefix: the refusal text starts with this phrase and may
    // go on.
    EXPECT_EQ(sameName.rfind("too many wrong passwords", 0), 0u) << sameName;
    EXPECT_EQ(samePeer.rfind("too many wrong passwords", 0), 0u) << samePeer;
    // The answer for an unrelated name and address starts with a digit, as a session number does,
    // so it was not held up.
    EXPECT_NE(other.find_first_not_of("0123456789"), 0u) << "another name and address: " << other;

    // The answer comes when the wait is over; the next failure waits twice as long.
    auto start = steady_clock::now();
    EXPECT_EQ(login("nobody", "x", "10.0.0.1"), "wrong user name or password");
    EXPECT_GE(steady_clock::now() - start, milliseconds(600));
    // After the waits, demo with the right password from a new address is accepted.
    EXPECT_NE(login("demo", "demo", "10.0.0.4").find_first_not_of("0123456789"), 0u);
}

// Password checks as slow as a real server's, so that guesses sent at once
// overlap them.
class SrvSlowHashTest : public SrvFixture
{
protected:
    // Ten items are enough here and the store keeps full password hashing, so each password check
    // takes real time.
    int ItemCount() const override { return 10; }
    TEKSrvStoreOptions StoreOptions() const override
    {
        TEKSrvStoreOptions o = SrvFixture::StoreOptions();
        // QuickHashes false keeps the store's full password hashing.
        o.QuickHashes = false;
        return o;
    }
};

TEST_F(SrvSlowHashTest, GuessesSentAtOnceMeetTheThrottleBeforeTheirPasswordIsChecked)
{
    using namespace std::chrono;
    TEKSrvHandlerOptions options = HandlerOptions();
    options.LoginDelay = milliseconds(500);
    FHandler = std::make_unique<TEKSrvHandler>(*FStore, options);
    auto login = [&](const std::string &user, const std::string &password,
                     const std::string &peer) {
        return FirstText(
            FHandler->HandleRequest(Utf8ToWin1250(LoginReq(user, password)), "", peer).Body);
    };
    // By name from several addresses, and by address under several names.
    for (const bool byName : {true, false}) {
        constexpr int kGuesses = 8;
        std::vector<std::string> answers(kGuesses);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kGuesses; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready < kGuesses)
                    std::this_thread::yield();
                const std::string n = std::to_string(i) + (byName ? "a" : "b");
                answers[i] = byName ? login("demo", "guess" + n, "10.1.0." + n)
                                    : login("user" + n, "guess", "10.2.0.1");
            });
        for (auto &t : threads)
            t.join();
        // Only one guess per pass may reach the password check; every other one must already be
        // refused by the throttle.
        const auto checked =
            std::count(answers.begin(), answers.end(), std::string("wrong user name or password"));
        EXPECT_EQ(checked, 1) << "passwords checked within one throttle window";
        for (const auto &a : answers) {
            if (a != "wrong user name or password") {
                EXPECT_EQ(a.rfind("too many wrong passwords", 0), 0u) << a;
            }
        }
    }
    // A right password takes its own count back: the next user of the same
    // address is not held up.
    std::this_thread::sleep_for(milliseconds(600));
    EXPECT_NE(login("anna", "anna", "10.3.0.1").find_first_not_of("0123456789"), 0u);
    EXPECT_NE(login("demo", "demo", "10.3.0.1").find_first_not_of("0123456789"), 0u)
        << "held up by a right password";
}

TEST_F(SrvHandlerTest, UploadsOfAUserStopAtTheQuota)
{
    TEKSrvHandlerOptions options = HandlerOptions();
    // The quota is 20 KB of stored uploads per user.
    options.UploadQuota = 20 * 1024;
    FHandler = std::make_unique<TEKSrvHandler>(*FStore, options);
    const std::string type = "multipart/form-data; boundary=b";
    // Uploads a part of the given size of 'x' bytes under boundary b, without a closing delimiter,
    // using the current session.
    auto upload = [&](size_t size) {
        return FHandler
            ->HandleUpload("--b\r\ncontent-disposition: form-data; name=\"fx\"; "
                           "filename=\"f.bin\"\r\n\r\n" +
                               std::string(size, 'x'),
                           type, FCookie)
            .Body;
    };
    Login("anna", "anna");
    // 8 KB and then 12 KB reach exactly 20 KB, which is still accepted; one more byte is refused
    // with a message naming the quota and what is already stored.
    EXPECT_NE(upload(8 * 1024).find("re_upload"), std::string::npos);
    EXPECT_NE(upload(12 * 1024).find("re_upload"), std::string::npos) << "exactly the quota";
    const std::string refused = upload(1);
    EXPECT_EQ(FirstText(refused),
              "the file does not fit the upload quota of 20 KB: 20 KB are stored already")
        << refused;
    // Store user 2 holds exactly 20 KB, so the refused byte was not stored.
    EXPECT_EQ(FStore->UploadedBytes(2), 20 * 1024);
    // The quota is per user.
    Login("demo", "demo");
    // demo has an empty quota of its own and can store 20 KB, and then nothing more.
    EXPECT_NE(upload(20 * 1024).find("re_upload"), std::string::npos);
    EXPECT_NE(upload(20 * 1024 + 1).find("error"), std::string::npos);
}

TEST_F(SrvHandlerTest, AnOverDeepRequestIsRefusedWithAReason)
{
    Login();
    // Each body nests depth levels in total: noop plus depth - 1 elements a. 200 stays within 256
    // levels, while 300 and 100000 go past it.
    for (const int depth : {200, 300, 100000}) {
        std::string body = "<noop>";
        for (int i = 1; i < depth; ++i)
            body += "<a>";
        for (int i = 1; i < depth; ++i)
            body += "</a>";
        body += "</noop>";
        const std::string answer = FHandler->HandleRequest(body, FCookie).Body;
        if (depth <= 256) {
            EXPECT_NE(answer.find("re_noop"), std::string::npos) << depth;
            continue;
        }
        TEKXML doc;
        ASSERT_EQ(doc.LoadFromStream(answer), 0) << answer;
        EXPECT_EQ(ErrorCode(doc), TEKSrvHandler::ekseMalformed) << depth;
        EXPECT_NE(FirstText(answer).find("nesting deeper than 256 levels"), std::string::npos)
            << answer;
    }
    // After the refused requests the session still works.
    EXPECT_EQ(Call("<noop/>")->Name(), "re_noop");
}

TEST_F(SrvHandlerTest, AFullDatabaseIsReportedAsSuch)
{
    // The handler is dropped before the store, because it was built from a reference to *FStore.
    FHandler.reset();
    FStore.reset();
    struct stat st
    {
    };
    ASSERT_EQ(stat(FPath.c_str(), &st), 0);
    TEKSrvStoreOptions options = StoreOptions();
    // The database may grow only 32 KiB past its current file size.
    options.MaxBytes = st.st_size + 32 * 1024;
    std::string error;
    FStore = TEKSrvStore::Open(FPath, error, options);
    ASSERT_TRUE(FStore) << error;
    FHandler = std::make_unique<TEKSrvHandler>(*FStore, HandlerOptions());
    Login();
    // Fill what is left with uploads, then ask for more.
    const std::string head = "--b\r\ncontent-disposition: form-data; name=\"fx\"; "
                             "filename=\"f.bin\"\r\n\r\n" +
                             std::string(8 * 1024, 'x');
    std::string last;
    // Uploads 8 KiB at a time, at most 100 times, until one is refused; the last answer must name
    // the full database.
    for (int i = 0; i < 100; ++i) {
        last = FHandler->HandleUpload(head, "multipart/form-data; boundary=b", FCookie).Body;
        if (last.find("re_upload") == std::string::npos)
            break;
    }
    EXPECT_NE(last.find("the file cannot be stored: the database is full"), std::string::npos)
        << last;
    // Small rows still fit into the last pages for a while.
    std::string item;
    // Adds items until an answer holds an error, at most 2000 times; small rows still fit for a
    // while, and the error must again name the full database.
    for (int i = 0; i < 2000 && item.find("<error>") == std::string::npos; ++i)
        item = FHandler
                   ->HandleRequest(Action(eksfItems, eksaNewItem, 1, Item(eksiId, "integer", "")),
                                   FCookie)
                   .Body;
    EXPECT_NE(item.find("the item cannot be stored: the database is full"), std::string::npos)
        << item;
}

TEST_F(SrvHandlerTest, ALargeRequestIsReadWhileOthersAreServed)
{
    Login();
    std::string big;
    // 400000 copies of a 15-byte fragment make a body of about 6 MB.
    for (int i = 0; i < 400000; ++i)
        big += "<a><b>x</b></a>";
    big = "<refreshprofile>" + big + "</refreshprofile>";
    std::atomic<bool> done{false};
    std::thread reader([&] {
        FHandler->HandleRequest(big, FCookie);
        done = true;
    });
    // After 20 ms the large request is still being handled while the small one is served.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string noop = FHandler->HandleRequest("<noop/>", FCookie).Body;
    const bool servedMeanwhile = !done;
    reader.join();
    EXPECT_NE(noop.find("re_noop"), std::string::npos);
    EXPECT_TRUE(servedMeanwhile) << "the small request waited for the large one";
}

TEST(SrvCookieTest, CookieValueFindsTheNamedPair)
{
    // Each tuple gives a Cookie header, the pair name looked up and the value expected. Spaces
    // around the pair are trimmed, a name that only ends in the wanted name does not match, and a
    // name without "=" or an empty header gives an empty value.
    const std::vector<std::tuple<std::string, std::string, std::string>> rows = {
        {"WEKSID=abc", "WEKSID", "abc"},
        {"a=1; WEKSID=abc; b=2", "WEKSID", "abc"},
        {"a=1;WEKSID = abc ", "WEKSID", "abc"},
        {"XWEKSID=abc", "WEKSID", ""},
        {"", "WEKSID", ""},
        {"WEKSID", "WEKSID", ""},
    };
    for (const auto &[header, name, value] : rows)
        EXPECT_EQ(TEKSrvHandler::CookieValue(header, name), value) << header;
}
