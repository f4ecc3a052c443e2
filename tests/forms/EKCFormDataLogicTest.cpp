/*
 * Checks the widget-free data helpers of form windows. It covers building the getdata request,
 * reading free-form values from an answer, and turning a stamp into time-edit text. It also covers
 * planning how one value is written into its control, and wording the reason a load is abandoned.
 * Parse loads a text into a TEKXML and fails the test when it does not parse; every other check
 * calls one helper and compares its result.
 */
#include "EKCFormDataLogic.h"

#include "EKXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// These tests run without a QApplication: the form logic needs no widget.

namespace {

// Fails the test, naming the text, when LoadFromStream returns anything but 0; the document is
// returned either way.
std::unique_ptr<TEKXML> Parse(const std::string &text)
{
    auto doc = std::make_unique<TEKXML>();
    EXPECT_EQ(doc->LoadFromStream(text), 0) << text;
    return doc;
}

TEST(GetDataRequest, SixAttributesInOrderAndNothingElse)
{
    // The four ids of the form, then the data group and reload as 1 or 0, in this attribute order
    // and with nothing else.
    EXPECT_EQ(
        MakeGetDataRequest({5, 40, 2, 7}, 3, true)->GetXMLText(),
        R"(<getdata moduleid="5" formid="40" entityid="2" instance="7" datagroupid="3" reload="1"/>)");
    EXPECT_EQ(
        MakeGetDataRequest({5, 40, 0, 8}, 1, false)->GetXMLText(),
        R"(<getdata moduleid="5" formid="40" entityid="0" instance="8" datagroupid="1" reload="0"/>)");
}

// Values come from the first child of re_getdata whatever its name; the value inside the second
// child is not read.
TEST(FreeFormValues, TheChildrenOfTheFirstChildWhateverItsName)
{
    bool complete = false;
    auto doc = Parse(R"(<re_getdata><anything><v id="3" type="string"><![CDATA[a<b]]></v>)"
                     R"(<v id="12" type="date">20121224</v><v id="4" type="bool"/></anything>)"
                     R"(<second><v id="9" type="string">x</v></second></re_getdata>)");
    const std::vector<TEKFreeFormValue> values = ReadFreeFormValues(*doc, complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].FieldId, 3);
    EXPECT_EQ(values[0].Type, "string");
    // CDATA is kept as written, markers included.
    EXPECT_EQ(values[0].Text, "<![CDATA[a<b]]>");
    EXPECT_EQ(values[1].FieldId, 12);
    EXPECT_EQ(values[1].Text, "20121224");
    EXPECT_EQ(values[2].Type, "bool");
    // An element with no content gives an empty text.
    EXPECT_EQ(values[2].Text, "");
}

// An error, an empty re_getdata, an empty first child and another root each give no values but
// still count as complete.
TEST(FreeFormValues, OtherAnswersGiveNone)
{
    for (const char *text :
         {"<error><c>6</c><t>x</t></error>", "<re_getdata/>", "<re_getdata><values/></re_getdata>",
          "<re_other><values><v id=\"1\" type=\"string\">a</v></values></re_other>"}) {
        bool complete = false;
        EXPECT_TRUE(ReadFreeFormValues(*Parse(text), complete).empty()) << text;
        EXPECT_TRUE(complete) << text;
    }
}

// Reading stops at the first id that is not decimal: earlier values stay, later ones are dropped,
// and complete turns false.
TEST(FreeFormValues, AValueWithoutADecimalIdEndsTheList)
{
    bool complete = true;
    auto doc =
        Parse(R"(<re_getdata><values><v id="1" type="string">a</v><v id="x" type="string">b</v>)"
              R"(<v id="2" type="string">c</v></values></re_getdata>)");
    const std::vector<TEKFreeFormValue> values = ReadFreeFormValues(*doc, complete);
    EXPECT_FALSE(complete);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].Text, "a");
}

TEST(TimeEditText, HoursMinutesAndSecondsWhenShown)
{
    // Hours and minutes are the digits after the eight-digit date; seconds follow only when the
    // second argument is true.
    EXPECT_EQ(TimeEditText("20121224153000", false), "15:30");
    EXPECT_EQ(TimeEditText("20121224153000", true), "15:30:00");
    // Missing digits show as spaces: a stamp ending after the minutes gives blank seconds, a bare
    // date blank hours and minutes.
    EXPECT_EQ(TimeEditText("201212241530", true), "15:30:  ");
    EXPECT_EQ(TimeEditText("20121224", false), "  :  ");
}

} // namespace

// One row of the conversion table: the value's type and text, whether it converts, and what the
// planned write must hold.
struct TValueWriteCase
{
    const char *Type;
    const char *Text;
    bool Converts;
    TEKValueTarget Target;
    bool Checked;
    bool EmptyDate;
    TEKDateTime DateTime;
    const char *WrittenText;
};

TEST(ValueWrite, EdgesOfTheConversions)
{
    // today + 0.5 passed below is noon of this day; an empty date plans today without the half
    // day.
    const TEKDateTime today = EncodeDate(2026, 3, 5);
    const TEKDateTime christmas = EncodeDate(2012, 12, 24);
    // "-20120000000005" splits into -2012 and -5 and shows "-5/-2012"; "2012122" is too short to
    // read as a time; "x" is no code; "String" with a capital converts but gets no target, as does
    // a file value.
    const std::vector<TValueWriteCase> cases = {
        // A date with a time of day keeps the day only.
        {"date", "20121224153000", true, TEKValueTarget::DatePicker, true, false, christmas, ""},
        {"date", "", true, TEKValueTarget::DatePicker, false, true, today, ""},
        // A time of 00:00:00 is empty, whatever its date part says.
        {"time", "20121224000000", true, TEKValueTarget::TimePicker, false, true, christmas, ""},
        {"time", "", true, TEKValueTarget::TimePicker, false, true, 0, ""},
        {"time", "00000000000001", true, TEKValueTarget::TimePicker, true, false,
         EncodeTime(0, 0, 1), ""},
        // A date alone is that day at midnight: empty too.
        {"time", "20121224", true, TEKValueTarget::TimePicker, false, true, christmas, ""},
        {"time", "2012122", false, TEKValueTarget::TimePicker, false, false, 0, ""},
        {"datetime", "", true, TEKValueTarget::DateTimePair, false, false, 0, ""},
        // A record not numbered yet shows nothing.
        {"recnumber", "", true, TEKValueTarget::TextOrMemo, false, false, 0, ""},
        {"recnumber", "-20120000000005", true, TEKValueTarget::TextOrMemo, false, false, 0,
         "-5/-2012"},
        {"codelist", "", true, TEKValueTarget::CodeListCombo, false, false, 0, ""},
        {"codelist", "x", false, TEKValueTarget::CodeListCombo, false, false, 0, ""},
        {"setclist", "", true, TEKValueTarget::CheckListBox, false, false, 0, ""},
        {"bool", "yes", true, TEKValueTarget::CheckBox, false, false, 0, ""},
        {"String", "x", true, TEKValueTarget::None, false, false, 0, ""},
        {"file", "a.txt", true, TEKValueTarget::None, false, false, 0, ""},
    };
    for (const TValueWriteCase &c : cases) {
        TEKValueWrite write;
        // Field id 1 and false for the second argument in every row.
        const bool converts = PlanValueWrite({1, c.Type, c.Text}, false, today + 0.5, write);
        const std::string label = std::string(c.Type) + " \"" + c.Text + "\"";
        EXPECT_EQ(converts, c.Converts) << label;
        // For a value that does not convert, the write's fields are not checked.
        if (!converts)
            continue;
        EXPECT_EQ(write.Target, c.Target) << label;
        EXPECT_EQ(write.Checked, c.Checked) << label;
        EXPECT_EQ(write.EmptyDate, c.EmptyDate) << label;
        // Date-times are day counts held as floating values, compared within 1e-9.
        EXPECT_NEAR(write.DateTime, c.DateTime, 1e-9) << label;
        EXPECT_EQ(write.Text, c.WrittenText) << label;
    }
}

TEST(ValueWrite, AnEmptyCodeSelectsTheEmptyEntry)
{
    TEKValueWrite write;
    ASSERT_TRUE(PlanValueWrite({1, "codelist", ""}, false, 0, write));
    // An empty code plans kNoCode, which is -1, while "0" plans the real code 0.
    EXPECT_EQ(write.Code, kNoCode);
    EXPECT_EQ(kNoCode, -1);
    ASSERT_TRUE(PlanValueWrite({1, "codelist", "0"}, false, 0, write));
    EXPECT_EQ(write.Code, 0);
}

TEST(ValueWrite, TheReasonOfAnAbandonedLoadNamesTheFieldAndTheValue)
{
    // The field's caption leads the reason; without one it is "c" and the field id.
    EXPECT_EQ(ValueLoadReason("Country", {9, "codelist", "x1"}, false),
              "Country: the value \"x1\" cannot be read as codelist");
    EXPECT_EQ(ValueLoadReason("", {9, "date", "2012"}, false),
              "c9: the value \"2012\" cannot be read as date");
    // With the last argument true the reason names the missing kind of editor instead of quoting
    // the value.
    EXPECT_EQ(ValueLoadReason("Price", {4, "numeric", "1"}, true),
              "Price: the window has no editor of the kind a numeric value needs");
    // A long or multi-line value is cut short and kept on one line; letters
    // beyond ASCII are counted whole.
    const std::string reason =
        ValueLoadReason("Born", {2, "date", "a\nb" + std::string(60, 'x')}, false);
    // The newline becomes a space and the text is cut to 40 letters, "a b" and 37 x, then "..."
    // follows.
    EXPECT_EQ(reason,
              "Born: the value \"a b" + std::string(37, 'x') + "...\" cannot be read as date");
    // 45 x and a two-byte letter make 46 letters and are cut after 40; 39 x and that letter make
    // exactly 40 and stay whole.
    EXPECT_EQ(ValueLoadReason("T", {2, "date", std::string(45, 'x') + "\xC5\xBE"}, false),
              "T: the value \"" + std::string(40, 'x') + "...\" cannot be read as date");
    EXPECT_EQ(ValueLoadReason("T", {2, "date", std::string(39, 'x') + "\xC5\xBE"}, false),
              "T: the value \"" + std::string(39, 'x') + "\xC5\xBE\" cannot be read as date");
    EXPECT_EQ(FormKindReason(40), "form 40 is neither a free form nor a browse form");
}
