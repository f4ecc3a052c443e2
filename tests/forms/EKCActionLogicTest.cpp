/*
 * Tests the form action logic without widgets: parsing typed integer and time texts, collecting
 * free-form and browse values into TEKFormData, building the action request XML, reading the
 * server's answer with its post-action list, and running that list against a target. Most tests
 * call the functions directly, and a lambda supplies a TEKControlReading for each field in place
 * of a real control. FormValuesText turns the collected data into the formvalues element so it can
 * be compared as text. ActionCallTest instead starts a test server, points the settings at it and
 * creates the HTTP client before each call. TRecordingTarget logs each post-action it receives, so
 * tests can check the order and what happens after a failure.
 */
#include "EKCActionLogic.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKMemDataSet.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// These tests run without a QApplication: the action logic needs no widget.

namespace {

// One row of the integer table: the text, whether parsing should succeed, and the value expected
// only when it does.
struct TIntegerCase
{
    const char *Text;
    bool Ok;
    std::int32_t Value;
};

// Surrounding spaces and a leading sign are accepted, while 2147483648, one past the largest
// int32, is refused. A "$" prefix, decimals, inner spaces and empty text are refused too.
TEST(ActionLogic, IntegerTexts)
{
    const TIntegerCase cases[] = {
        {"42", true, 42},         {" -7 ", true, -7},
        {"+3", true, 3},          {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"12a", false, 0},
        {"1.5", false, 0},        {"", false, 0},
        {"$FF", false, 0},        {"1 2", false, 0},
    };
    for (const TIntegerCase &c : cases) {
        // The value is checked only for successful cases, so what the parser leaves in it on
        // failure is not tested.
        std::int32_t value = 0;
        EXPECT_EQ(ParseIntegerText(c.Text, value), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
}

struct TTimeCase
{
    const char *Text;
    // Whether the time edit shows a seconds part, which decides how many parts the text must hold.
    bool Seconds;
    bool Ok;
    int Hour, Minute, Second;
};

// Blank masks such as "  :  " and empty text parse as midnight, but a partly filled mask such as
// "12:  " fails. With Seconds set, a text without its seconds part ("12:30") fails as well.
TEST(ActionLogic, TimeEditTexts)
{
    const TTimeCase cases[] = {
        {"12:30", false, true, 12, 30, 0},
        {"  :  ", false, true, 0, 0, 0},
        {"", false, true, 0, 0, 0},
        {"  :  :  ", true, true, 0, 0, 0},
        {"08:05:59", true, true, 8, 5, 59},
        // Seconds typed where the field shows none are not read.
        {"08:05:59", false, true, 8, 5, 0},
        {"12:3 ", false, false, 0, 0, 0},
        {"1 :30", false, false, 0, 0, 0},
        {"12:  ", false, false, 0, 0, 0},
        {"12:30:  ", true, false, 0, 0, 0},
        {"12:30", true, false, 0, 0, 0},
        {"25:00", false, false, 0, 0, 0},
        {"12:60", false, false, 0, 0, 0},
        {"ab:cd", false, false, 0, 0, 0},
    };
    for (const TTimeCase &c : cases) {
        // Starts at -1 so that a successful parse has to overwrite it.
        TEKDateTime time = -1;
        EXPECT_EQ(ParseTimeEditText(c.Text, c.Seconds, time), c.Ok) << '"' << c.Text << '"';
        if (c.Ok) {
            // Compared through "hhnnss" formatting so only the time of day is checked, not any
            // date part in the parsed value.
            EXPECT_EQ(FormatDateValue("hhnnss", time),
                      FormatDateValue("hhnnss", EncodeTime(c.Hour, c.Minute, c.Second)))
                << c.Text;
        }
    }
}

// A data group of one field of each type, with captions "F<id>".
std::unique_ptr<TEKFormDataGroup> EveryType()
{
    // The eleven fields get ids 1 to 11 in the order of the types array. So id 3 is the datetime
    // field and id 9 the bool, and the expected XML strings rely on that.
    auto group = std::make_unique<TEKFormDataGroup>();
    const TEKDataType types[] = {ekdtString,  ekdtDate,     ekdtDateTime, ekdtTime,
                                 ekdtInteger, ekdtCodeList, ekdtFile,     ekdtRecNumber,
                                 ekdtBool,    ekdtNumeric,  ekdtSetCList};
    int id = 1;
    for (TEKDataType type : types) {
        TEKFormDataGrItem *item = group->Add();
        item->FieldId = id;
        item->Caption = "F" + std::to_string(id);
        item->DataType = type;
        ++id;
    }
    return group;
}

std::string FormValuesText(const TEKFormData &data)
{
    // The ids passed in are zero because only the formvalues element is read back.
    const auto request = MakeActionRequest({0, 0, 0, 0}, 0, data);
    return request->FindElement("formvalues")->GetXMLText();
}

// In the result, only the datetime and bool items carry text when every control is empty. Every
// other type sends an empty element.
TEST(ActionLogic, EveryFieldIsSentAlsoWithoutAValue)
{
    const auto group = EveryType();
    TEKFormData data;
    std::string message;
    // Every control there and empty: no text, nothing checked, nothing selected.
    ASSERT_TRUE(CollectFreeFormValues(
        *group,
        [](const TEKFormDataGrItem &) {
            TEKControlReading reading;
            reading.Found = true;
            reading.Text = "";
            // The reading holds 10:11:12, yet the datetime item sends 20240305000000. Its date
            // comes from DateTime, and its time comes from the empty Text, which reads as
            // 00:00:00.
            reading.DateTime = EncodeDate(2024, 3, 5) + EncodeTime(10, 11, 12);
            return reading;
        },
        data, message))
        << message;
    EXPECT_EQ(FormValuesText(data),
              R"(<formvalues><item id="1" type="string"/><item id="2" type="date"/>)"
              R"(<item id="3" type="datetime">20240305000000</item><item id="4" type="time"/>)"
              R"(<item id="5" type="integer"/><item id="6" type="codelist"/>)"
              R"(<item id="7" type="file"/><item id="8" type="recnumber"/>)"
              R"(<item id="9" type="bool">0</item><item id="10" type="numeric"/>)"
              R"(<item id="11" type="setclist"/></formvalues>)");
}

TEST(ActionLogic, ValuesOfFilledControls)
{
    const auto group = EveryType();
    // Field 3 is the datetime field, and the expected 20240305143005 keeps the seconds of its text
    // "14:30:05".
    group->GetItemByFieldId(3)->EdStringLines = 1;
    TEKFormData data;
    std::string message;
    ASSERT_TRUE(CollectFreeFormValues(
        *group,
        [](const TEKFormDataGrItem &field) {
            TEKControlReading reading;
            reading.Found = true;
            reading.Checked = true;
            reading.DateTime = EncodeDate(2024, 3, 5) + EncodeTime(10, 11, 12);
            reading.Number = 12.5;
            reading.Code = 7;
            switch (field.DataType) {
            case ekdtString:
                // The "]]>" inside the text forces the CDATA section to be split in two, as the
                // expected output shows, and the leading and trailing spaces are kept.
                reading.Text = " a]]>b ";
                break;
            case ekdtDateTime:
                reading.Text = "14:30:05";
                break;
            case ekdtInteger:
                reading.Text = "-12";
                break;
            case ekdtSetCList:
                reading.Text = "3,7";
                break;
            default:
                reading.Text = "typed";
                break;
            }
            return reading;
        },
        data, message))
        << message;
    // The time field sends the picker's 10:11:12 as 101100, with the seconds dropped. Numeric 12.5
    // goes out with four decimals, and the codelist sends Code 7, not its Text. File and recnumber
    // stay empty although "typed" was read for them.
    EXPECT_EQ(FormValuesText(data),
              R"(<formvalues><item id="1" type="string"><![CDATA[ a]]]]><![CDATA[>b ]]></item>)"
              R"(<item id="2" type="date">20240305</item>)"
              R"(<item id="3" type="datetime">20240305143005</item>)"
              R"(<item id="4" type="time">20240305101100</item>)"
              R"(<item id="5" type="integer">-12</item><item id="6" type="codelist">7</item>)"
              R"(<item id="7" type="file"/><item id="8" type="recnumber"/>)"
              R"(<item id="9" type="bool">1</item><item id="10" type="numeric">12.5000</item>)"
              R"(<item id="11" type="setclist">3,7</item></formvalues>)");
}

TEST(ActionLogic, MissingControlsGiveEmptyValues)
{
    const auto group = EveryType();
    TEKFormData data;
    std::string message;
    ASSERT_TRUE(CollectFreeFormValues(
        *group, [](const TEKFormDataGrItem &) { return TEKControlReading(); }, data, message));
    // Missing controls still yield one item per field, so the server gets every id.
    ASSERT_EQ(data.Count(), group->Count());
    for (int i = 1; i <= data.Count(); ++i)
        EXPECT_TRUE(data.GetItemByOrd(i)->Value.IsEmptyValue()) << i;
}

// Name labels the case in failure output, and Message is the exact text expected back.
struct TStopCase
{
    const char *Name;
    TEKDataType DataType;
    const char *Text;
    const char *Message;
};

// Field 1 reads "ok" and is valid, so the message names only the failing field, by its caption
// "Amount" and not by its id.
TEST(ActionLogic, AValueThatCannotBeSentStopsWithTheFieldsCaption)
{
    const TStopCase cases[] = {
        {"integer", ekdtInteger, "12a", "Field \"Amount\": the text is not a whole number."},
        {"half time", ekdtDateTime, "12:3 ",
         "Field \"Amount\": the time is not complete or not a valid time."},
        {"windows-1250", ekdtString, "\xe6\x97\xa5",
         "Field \"Amount\": the text holds a character that windows-1250 cannot carry."},
    };
    for (const TStopCase &c : cases) {
        TEKFormDataGroup group;
        TEKFormDataGrItem *first = group.Add();
        first->FieldId = 1;
        first->Caption = "Name";
        first->DataType = ekdtString;
        TEKFormDataGrItem *bad = group.Add();
        bad->FieldId = 2;
        bad->Caption = "Amount";
        bad->DataType = c.DataType;
        TEKFormData data;
        std::string message;
        EXPECT_FALSE(CollectFreeFormValues(
            group,
            [&c](const TEKFormDataGrItem &field) {
                TEKControlReading reading;
                reading.Found = true;
                reading.Text = field.FieldId == 2 ? c.Text : "ok";
                return reading;
            },
            data, message))
            << c.Name;
        EXPECT_EQ(message, c.Message) << c.Name;
    }
}

TEST(ActionLogic, TypedTextsAreReadAsTypedAndEveryFaultIsNamed)
{
    // Once a picker's "31.02.2021" went out as the date it had been turned
    // into, and only the first fault was named.
    struct Row
    {
        TEKDataType DataType;
        const char *Typed;
        // For a date field, Checked decides whether there is a value at all. An unchecked date
        // with invalid typed text is sent empty instead of being refused.
        bool Checked;
        const char *Wire;   // the item's text when sent
        const char *Reason; // the fault when refused
    } rows[] = {
        {ekdtDate, "31.12.2021", true, "20211231", nullptr},
        {ekdtDate, "31.02.2021", true, nullptr, "\"31.02.2021\" is not a valid date (dd.mm.yyyy)"},
        {ekdtDate, "31.02.2021", false, "", nullptr}, // unchecked: no value
        {ekdtDateTime, "5.3.2024", false, "20240305143000", nullptr},
        {ekdtDateTime, "..2024", false, nullptr, "\"..2024\" is not a valid date (dd.mm.yyyy)"},
        {ekdtTime, "9:05", true, "18991230090500", nullptr},
        {ekdtTime, "25:70", true, nullptr, "\"25:70\" is not a valid time (hh:mm)"},
        {ekdtNumeric, " 2.5 ", false, "2.5000", nullptr},
        {ekdtNumeric, "", false, "", nullptr}, // as before: the number 0
        {ekdtNumeric, "abc", false, nullptr, "\"abc\" is not a number"},
        {ekdtNumeric, "7.259", false, nullptr, "\"7.259\" has more than 2 decimals"},
    };
    // Fields 1 and 3 take the row's type and its Typed text, while field 2 is a plain string. A
    // refused row must therefore name exactly two faults, which shows that every fault is
    // collected, not only the first.
    for (const Row &row : rows) {
        TEKFormDataGroup group;
        for (int id = 1; id <= 3; ++id) {
            TEKFormDataGrItem *item = group.Add();
            item->FieldId = id;
            item->Caption = "F" + std::to_string(id);
            item->DataType = id == 2 ? ekdtString : row.DataType;
        }
        TEKFormData data;
        std::vector<TEKFieldFault> faults;
        const bool sent = CollectFreeFormValues(
            group,
            [&row](const TEKFormDataGrItem &field) {
                TEKControlReading reading;
                reading.Found = true;
                reading.Checked = row.Checked;
                // The picker date 31.05.1980 appears in no expected wire text, so a typed text
                // wins over the picker's value. For example, datetime "5.3.2024" with Text "14:30"
                // becomes 20240305143000.
                reading.DateTime = EncodeDate(1980, 5, 31);
                reading.Text = field.DataType == ekdtDateTime ? "14:30" : "text";
                // Two allowed decimals is what makes "7.259" a fault while " 2.5 " is trimmed and
                // sent as 2.5000.
                reading.Decimals = 2;
                if (field.FieldId != 2)
                    reading.Typed = row.Typed;
                return reading;
            },
            data, faults);
        EXPECT_EQ(sent, row.Wire != nullptr) << row.Typed;
        if (row.Wire) {
            // Only item 1 is compared; item 3 has the same type and typed text, so it holds the
            // same value.
            EXPECT_EQ(TEKFormData::ValueToText(row.DataType, data.GetItemByOrd(1)->Value), row.Wire)
                << row.Typed;
            continue;
        }
        ASSERT_EQ(faults.size(), 2u) << row.Typed;
        EXPECT_EQ(faults[0].FieldId, 1);
        EXPECT_EQ(faults[1].FieldId, 3);
        EXPECT_EQ(faults[1].Reason, row.Reason);
        // The message has one "Field "caption": reason." line per fault, in field order, joined by
        // newlines.
        EXPECT_EQ(FieldFaultsMessage(faults), "Field \"F1\": " + std::string(row.Reason) +
                                                  ".\nField \"F3\": " + row.Reason + ".");
    }
}

TEST(ActionLogic, BrowseSendsTheKeyOfTheCurrentRow)
{
    TEKFormDataGroup group;
    // The key item takes its id from PkId and always has integer type.
    group.PkId = 4;
    auto keyOf = [&group](const TEKMemDataSet *dataSet) {
        TEKFormData data;
        CollectBrowseValues(group, dataSet, data);
        return FormValuesText(data);
    };
    // With no dataset there is still one key item, sent without a value.
    EXPECT_EQ(keyOf(nullptr), R"(<formvalues><item id="4" type="integer"/></formvalues>)");

    TEKMemDataSet dataSet;
    // The key value 32 below comes from "c4", which matches PkId 4. The unrelated "c9" column
    // shows that no other column is taken.
    ASSERT_TRUE(dataSet.AddFieldDef("c9", ekdfString, 10, false));
    ASSERT_TRUE(dataSet.AddFieldDef("c4", ekdfInteger, 0, false));
    ASSERT_TRUE(dataSet.Open());
    EXPECT_EQ(keyOf(&dataSet), R"(<formvalues><item id="4" type="integer"/></formvalues>)")
        << "no row";
    for (int key : {31, 32, 33}) {
        ASSERT_TRUE(dataSet.Append());
        dataSet.FindField("c4")->SetAsInteger(key);
    }
    // First then Next makes the second row current, whose key is 32.
    dataSet.First();
    dataSet.Next();
    EXPECT_EQ(keyOf(&dataSet), R"(<formvalues><item id="4" type="integer">32</item></formvalues>)");
}

TEST(ActionLogic, ActionRequestInItsOrder)
{
    TEKFormData values;
    // The braced ids appear as moduleid 5, formid 40, entityid 2 and forminstance 7. The separate
    // argument 201 is written as id, second in the element order.
    EXPECT_EQ(MakeActionRequest({5, 40, 2, 7}, 201, values)->GetDocumentText(),
              "<?xml version=\"1.0\" encoding=\"windows-1250\" ?>\n"
              "<action><moduleid>5</moduleid><id>201</id><formid>40</formid>"
              "<entityid>2</entityid><forminstance>7</forminstance>"
              "<formvalues></formvalues></action>");
}

// A parse failure is reported through EXPECT instead of aborting, and the document is still
// returned.
std::unique_ptr<TEKXML> Parse(const std::string &text)
{
    auto doc = std::make_unique<TEKXML>();
    EXPECT_EQ(doc->LoadFromStream(text), 0) << text;
    return doc;
}

// With no postactions element the answer is OK and no list is made (-1), while an empty one gives
// a list of 0. A p element that cannot be read gives ekacrPostActions and no list. An openform
// whose formid is "x" and an unknown type are both such elements.
TEST(ActionLogic, AnswersAndTheirPostActions)
{
    struct TCase
    {
        const char *Answer;
        TEKActionCallResult Result;
        int Count; // -1: no list
    } cases[] = {
        {"<re_action/>", ekacrOK, -1},
        {"<re_action><other/></re_action>", ekacrOK, -1},
        {"<re_action><postactions/></re_action>", ekacrOK, 0},
        {R"(<re_action><postactions><p type="showmsg"><message>hi</message></p>)"
         R"(<p type="closeform"/></postactions></re_action>)",
         ekacrOK, 2},
        {R"(<re_action><postactions><p type="openform"><formid>x</formid></p></postactions></re_action>)",
         ekacrPostActions, -1},
        {R"(<re_action><postactions><p type="nosuch"/></postactions></re_action>)",
         ekacrPostActions, -1},
    };
    for (const TCase &c : cases) {
        std::unique_ptr<TEKPostActionList> list;
        EXPECT_EQ(ReadActionAnswer(*Parse(c.Answer), list), c.Result) << c.Answer;
        EXPECT_EQ(list ? list->Count() : -1, c.Count) << c.Answer;
    }
}

class ActionCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own server as a member, and the test stops early if that server did
        // not start.
        ASSERT_TRUE(Server.Running());
        // Run state is reset before the settings are written so nothing carries over from an
        // earlier test, and TearDown resets it again.
        ResetRunState();
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        // Host, Port and Path must be set before CreateHttpClient so the client talks to this
        // server.
        SettingValues().Path = "app";
        ASSERT_TRUE(CreateHttpClient());
    }
    void TearDown() override { ResetRunState(); }

    TEKTestServer Server;
};

TEST_F(ActionCallTest, AnUnreadableListLeavesAnErrorToReport)
{
    // The queued answer is what the next request receives.
    Server.Enqueue(TEKTestAnswer::Xml(
        R"(<re_action><postactions><p type="nosuch"/></postactions></re_action>)"));
    TEKFormData values;
    std::unique_ptr<TEKPostActionList> list;
    // Beyond the result that ReadActionAnswer gives, the full call also leaves error code
    // ekbePostActions and a text to report later.
    EXPECT_EQ(CallFormAction(*MakeActionRequest({1, 3, 4, 5}, 2, values), list), ekacrPostActions);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(LastCallErrorCode(), ekbePostActions);
    EXPECT_FALSE(LastCallErrorText().empty());
}

TEST_F(ActionCallTest, AnErrorAnswerFailsTheCall)
{
    // An error element in place of re_action fails the call, and the server's text is kept in the
    // error text.
    Server.Enqueue(TEKTestAnswer::Xml("<error><code>40</code><text>refused</text></error>"));
    TEKFormData values;
    std::unique_ptr<TEKPostActionList> list;
    EXPECT_EQ(CallFormAction(*MakeActionRequest({1, 3, 4, 5}, 2, values), list), ekacrCallFailed);
    EXPECT_EQ(list, nullptr);
    EXPECT_NE(LastCallErrorText().find("refused"), std::string::npos);
}

// Records what the post-actions asked for; the ids in Fail fail.
class TRecordingTarget : public IEKPostActionTarget
{
public:
    void CloseActiveChild() override { Log.push_back("close"); }
    void ShowMessage(const std::string &message) override { Log.push_back("msg " + message); }
    bool OpenForm(std::int32_t formId, std::int32_t entityId, std::int32_t instance) override
    {
        Log.push_back("open " + std::to_string(formId) + ":" + std::to_string(entityId) + ":" +
                      std::to_string(instance));
        // Only a form id equal to Fail fails, and Fail defaults to -1000, which no test uses, so
        // nothing fails unless a test sets it.
        return formId != Fail;
    }
    void RefreshFormValues(std::int32_t instance) override
    {
        Log.push_back("refresh " + std::to_string(instance));
    }
    bool ShowDocument(std::int32_t docId) override
    {
        Log.push_back("doc " + std::to_string(docId));
        return docId != Fail;
    }
    bool SetFormData(const TEKFormData &values) override
    {
        Log.push_back("set " + std::to_string(values.Count()));
        // The set-form-data post-action built below carries one value. Setting Fail to 1 therefore
        // makes this call refuse it.
        return values.Count() != Fail;
    }
    void PreviewReport(std::int32_t dataId) override
    {
        Log.push_back("preview " + std::to_string(dataId));
    }
    void RefreshModuleMenu() override { Log.push_back("menu"); }
    bool SaveDocumentToFile(std::int32_t docType, std::int32_t docId,
                            const std::string &fileName) override
    {
        Log.push_back("file " + std::to_string(docType) + ":" + std::to_string(docId) + ":" +
                      fileName);
        return docId != Fail;
    }

    int Fail = -1000;
    std::vector<std::string> Log;
};

TEST(ActionLogic, PostActionsRunInOrder)
{
    TEKPostActionList list;
    list.AddActionShowMsg("saved");
    list.AddActionCloseWin();
    list.AddActionOpenForm(40, 2, 9);
    list.AddActionRefreshData(9);
    list.AddActionShowDoc(5);
    list.AddActionSetFormData_S(3, "x");
    list.AddActionRepPreview(6);
    list.AddActionRefreshMain();
    list.AddActionProcessFile(1, 8, "a.pdf");
    TRecordingTarget target;
    // Each post-action reaches the target in list order. The "set 1" entry shows that
    // AddActionSetFormData_S carries one value.
    EXPECT_TRUE(RunPostActionList(list, target));
    EXPECT_EQ(target.Log,
              (std::vector<std::string>{"msg saved", "close", "open 40:2:9", "refresh 9", "doc 5",
                                        "set 1", "preview 6", "menu", "file 1:8:a.pdf"}));
}

// A false result from OpenForm, ShowDocument or SaveDocumentToFile does not stop the list. The
// later message still runs and the whole run still returns true.
TEST(ActionLogic, AFormOrDocumentThatFailsLeavesTheListGoingOn)
{
    // Each of these has reported its own failure; the server's later steps
    // (here a message) still run.
    for (int fail : {40, 5, 8}) {
        TEKPostActionList list;
        list.AddActionOpenForm(40, 2, 9);
        list.AddActionShowDoc(5);
        list.AddActionProcessFile(1, 8, "a.pdf");
        list.AddActionShowMsg("after");
        TRecordingTarget target;
        target.Fail = fail;
        EXPECT_TRUE(RunPostActionList(list, target)) << fail;
        EXPECT_EQ(target.Log,
                  (std::vector<std::string>{"open 40:2:9", "doc 5", "file 1:8:a.pdf", "msg after"}))
            << fail;
    }
}

// A refused SetFormData stops the list, so the later message is never shown and the run returns
// false.
TEST(ActionLogic, ValuesTheChildRefusesLeaveTheRestUndone)
{
    TEKPostActionList list;
    list.AddActionSetFormData_S(3, "x");
    list.AddActionShowMsg("after");
    TRecordingTarget target;
    target.Fail = 1;
    EXPECT_FALSE(RunPostActionList(list, target));
    EXPECT_EQ(target.Log, (std::vector<std::string>{"set 1"}));
}

TEST(ActionLogic, ServerValuesForControls)
{
    EXPECT_EQ(FormValueText(TEKFormValue()), "");
    EXPECT_EQ(FormValueText(TEKFormValue::FromText("abc")), "abc");
    EXPECT_EQ(FormValueText(TEKFormValue::FromInteger(12)), "12");
    EXPECT_EQ(FormValueCode(TEKFormValue()), 0);
    EXPECT_EQ(FormValueCode(TEKFormValue::FromInteger(7)), 7);
    // FormValueCode gives 0 for an empty value, for non-numeric text and for an integer beyond 32
    // bits such as 1<<40.
    EXPECT_EQ(FormValueCode(TEKFormValue::FromInteger(1LL << 40)), 0);
    EXPECT_EQ(FormValueCode(TEKFormValue::FromText("9")), 9);
    EXPECT_EQ(FormValueCode(TEKFormValue::FromText("x")), 0);
    // Empty entries and a trailing comma are accepted in a code set. A semicolon separator and an
    // entry too large for a code are refused.
    for (const char *good : {"", "3", "3,7", "3,7,", "3,,x"})
        EXPECT_TRUE(IsCodeSetText(good)) << good;
    for (const char *bad : {"x", "3,x", "3,99999999999", "3;7"})
        EXPECT_FALSE(IsCodeSetText(bad)) << bad;
}

} // namespace
