/*
 * Tests TEKFormData, the ordered list of (type, id, value) items that a form sends and receives.
 * Values go in through AddValue or SetValue. WriteToXML turns them into request text under an open
 * level of a TEKXML document, and LoadFromXML reads them back from a formvalues element.
 * CheckValue and CheckValues name values that cannot be sent. The helpers wrap writing in an
 * action document and wrap reading in a formvalues root, so each test compares exact bytes or the
 * items held in order.
 */
#include "EKBFormData.h"

#include "ModelTestXml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The request text of an "action" document holding the values.
std::string Written(const TEKFormData &data)
{
    TEKXML doc;
    doc.SetName("action");
    // OpenLevel makes the action element the parent, so the values land inside it. CloseLevel ends
    // that level before the text is taken.
    doc.OpenLevel();
    data.WriteToXML(doc);
    doc.CloseLevel();
    // GetDocumentText starts with the XML declaration, which the expected strings supply as
    // kXmlDecl.
    return doc.GetDocumentText();
}

std::string Read(const std::string &items, TEKFormData &data)
{
    auto doc = ParseXml("<formvalues>" + items + "</formvalues>");
    // The bool becomes a word so that a failing row prints "failed" beside its input.
    return data.LoadFromXML(doc.get()) ? "ok" : "failed";
}

// This holds only a time of day with no date part, so it is written with the date 18991230, as the
// byte-exact test expects.
const TEKDateTime k143005 = EncodeTime(14, 30, 5);

TEST(FormDataWrite, RequestIsByteExact)
{
    TEKFormData data;
    // The text holds "]]>", which cannot stand inside one CDATA section. The writer ends the
    // section after "]]" and starts a new one at ">", and it keeps the spaces at both ends.
    data.AddValue(ekdtString, 1, TEKFormValue::FromText("  a]]>b "));
    data.AddValue(ekdtDate, 2, TEKFormValue::FromDateTime(EncodeDate(2012, 12, 31)));
    data.AddValue(ekdtDateTime, 3,
                  TEKFormValue::FromDateTime(EncodeDate(2012, 12, 31) + EncodeTime(8, 5, 9)));
    data.AddValue(ekdtTime, 4, TEKFormValue::FromDateTime(k143005));
    data.AddValue(ekdtInteger, 5, TEKFormValue::FromInteger(-12));
    data.AddValue(ekdtCodeList, 6, TEKFormValue::FromInteger(7));
    // A file item is written as an empty element, so the path held in its value is not sent.
    data.AddValue(ekdtFile, 7, TEKFormValue::FromText("C:\\a.txt"));
    data.AddValue(ekdtRecNumber, 8, TEKFormValue::FromText("20120000123"));
    data.AddValue(ekdtBool, 9, TEKFormValue::FromText("1"));
    // Numeric values are written with four decimals, so 2.5 becomes 2.5000.
    data.AddValue(ekdtNumeric, 10, TEKFormValue::FromNumber(2.5));
    data.AddValue(ekdtSetCList, 11, TEKFormValue::FromText("1,4,"));
    data.AddValue(ekdtUnknown, 12, TEKFormValue::FromText("x"));
    EXPECT_EQ(Written(data),
              std::string(kXmlDecl) +
                  "<action><formvalues>"
                  "<item id=\"1\" type=\"string\"><![CDATA[  a]]]]><![CDATA[>b ]]></item>"
                  "<item id=\"2\" type=\"date\">20121231</item>"
                  "<item id=\"3\" type=\"datetime\">20121231080509</item>"
                  "<item id=\"4\" type=\"time\">18991230143005</item>"
                  "<item id=\"5\" type=\"integer\">-12</item>"
                  "<item id=\"6\" type=\"codelist\">7</item>"
                  "<item id=\"7\" type=\"file\"/>"
                  "<item id=\"8\" type=\"recnumber\">20120000123</item>"
                  "<item id=\"9\" type=\"bool\">1</item>"
                  "<item id=\"10\" type=\"numeric\">2.5000</item>"
                  "<item id=\"11\" type=\"setclist\">1,4,</item>"
                  "<item id=\"12\" type=\"??\"/>"
                  "</formvalues></action>");
}

TEST(FormDataWrite, EmptyListAndValuesEqualToNoValue)
{
    TEKFormData empty;
    // An empty list still writes formvalues with a separate closing tag rather than as a leaf.
    EXPECT_EQ(Written(empty), std::string(kXmlDecl) + "<action><formvalues></formvalues></action>");

    TEKFormData data;
    // A zero integer, a zero number, a zero date, empty text and the default value all count as
    // empty, so each of these items is written with no content.
    data.AddValue(ekdtInteger, 1, TEKFormValue::FromInteger(0));
    data.AddValue(ekdtNumeric, 2, TEKFormValue::FromNumber(0));
    data.AddValue(ekdtDate, 3, TEKFormValue::FromDateTime(0));
    data.AddValue(ekdtString, 4, TEKFormValue::FromText(""));
    data.AddValue(ekdtBool, 5, TEKFormValue());
    EXPECT_EQ(Written(data), std::string(kXmlDecl) +
                                 "<action><formvalues><item id=\"1\" type=\"integer\"/>"
                                 "<item id=\"2\" type=\"numeric\"/><item id=\"3\" type=\"date\"/>"
                                 "<item id=\"4\" type=\"string\"/><item id=\"5\" type=\"bool\"/>"
                                 "</formvalues></action>");
}

TEST(FormDataWrite, CursorStaysOnFormValuesForSiblings)
{
    TEKFormData data;
    data.AddValue(ekdtInteger, 1, TEKFormValue::FromInteger(3));
    TEKXML doc;
    doc.SetName("action");
    doc.OpenLevel();
    doc.AddTextElement("actionid", "5");
    // WriteToXML leaves the document on the level it found, so the next element becomes a sibling
    // of formvalues inside action.
    data.WriteToXML(doc);
    doc.AddTextElement("after", "x");
    // GetXMLText, unlike GetDocumentText, has no XML declaration in front.
    EXPECT_EQ(doc.GetXMLText(), "<action><actionid>5</actionid><formvalues><item id=\"1\" "
                                "type=\"integer\">3</item></formvalues><after>x</after></action>");

    TEKXML closed; // no open level: nothing can be added
    // With no level open, the write adds no element.
    data.WriteToXML(closed);
    EXPECT_EQ(closed.GetXMLText(), "</>");
}

// A value of another kind than its type expects is converted, never refused.
TEST(FormDataWrite, MixedKindsConvert)
{
    struct Row
    {
        TEKDataType type;
        TEKFormValue value;
        std::string text;
    };
    // Integer conversion gives empty text for words and for numbers outside the integer range, and
    // gives 2 for 2.5. The 5000000000 row shows that integers hold more than 32 bits. Numbers
    // written as strings go into CDATA in their short form, while numeric items get four decimals.
    const std::vector<Row> rows = {
        {ekdtString, TEKFormValue::FromInteger(42), "<![CDATA[42]]>"},
        {ekdtString, TEKFormValue::FromNumber(1.25), "<![CDATA[1.25]]>"},
        {ekdtInteger, TEKFormValue::FromText("17"), "17"},
        {ekdtInteger, TEKFormValue::FromText("seventeen"), ""},
        {ekdtInteger, TEKFormValue::FromNumber(2.5), "2"},
        {ekdtInteger, TEKFormValue::FromNumber(1e300), ""},
        {ekdtInteger, TEKFormValue::FromInteger(5000000000), "5000000000"},
        {ekdtNumeric, TEKFormValue::FromInteger(3), "3.0000"},
        {ekdtNumeric, TEKFormValue::FromText("1.5"), "1.5000"},
        {ekdtDate, TEKFormValue::FromText("20121231"), "20121231"},
        {ekdtDate, TEKFormValue::FromText("yesterday"), ""},
        {ekdtBool, TEKFormValue::FromText("0"), "0"},
        {ekdtRecNumber, TEKFormValue::FromInteger(9), "9"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(TEKFormData::ValueToText(r.type, r.value), r.text)
            << DataTypeToName(r.type) << " " << r.text;
}

TEST(FormDataRead, ValuesByType)
{
    struct Row
    {
        std::string type, text;
        TEKDataType code;
        TEKFormValue value;
    };
    // Text outside CDATA is trimmed, and text inside CDATA is kept as it stands. An empty date,
    // integer or bool reads as the default value, while an empty recnumber reads as empty text. A
    // time accepts a date part of 00000000 or 18991230. File items drop their text, and recnumbers
    // and setclists keep theirs verbatim. A numeric written with a comma reads as 0 and still
    // loads. Type names are case-sensitive, so "Integer" loads as an unknown type with no value.
    const std::vector<Row> rows = {
        {"string", "  <![CDATA[ a b ]]>  ", ekdtString, TEKFormValue::FromText(" a b ")},
        {"string", "  plain  ", ekdtString, TEKFormValue::FromText("plain")},
        {"string", "<![CDATA[]]>", ekdtString, TEKFormValue()},
        {"date", "20121231", ekdtDate, TEKFormValue::FromDateTime(EncodeDate(2012, 12, 31))},
        {"date", "", ekdtDate, TEKFormValue()},
        {"time", "00000000143005", ekdtTime, TEKFormValue::FromDateTime(k143005)},
        {"time", "18991230143005", ekdtTime, TEKFormValue::FromDateTime(k143005)},
        {"integer", "-7", ekdtInteger, TEKFormValue::FromInteger(-7)},
        {"integer", "", ekdtInteger, TEKFormValue()},
        {"codelist", "12", ekdtCodeList, TEKFormValue::FromInteger(12)},
        {"file", "whatever", ekdtFile, TEKFormValue()},
        {"recnumber", "", ekdtRecNumber, TEKFormValue::FromText("")},
        {"recnumber", " 5 ", ekdtRecNumber, TEKFormValue::FromText(" 5 ")},
        {"bool", "0", ekdtBool, TEKFormValue::FromText("0")},
        {"bool", "", ekdtBool, TEKFormValue()},
        {"numeric", "1.5", ekdtNumeric, TEKFormValue::FromNumber(1.5)},
        {"numeric", "1,5", ekdtNumeric, TEKFormValue::FromNumber(0)},
        {"setclist", "1;2;", ekdtSetCList, TEKFormValue::FromText("1;2;")},
        {"Integer", "5", ekdtUnknown, TEKFormValue()},
    };
    for (const Row &r : rows) {
        TEKFormData data;
        ASSERT_EQ(Read("<item id=\"3\" type=\"" + r.type + "\">" + r.text + "</item>", data), "ok")
            << r.type << " " << r.text;
        ASSERT_EQ(data.Count(), 1);
        const TEKFormDataListItem *item = data.GetItemByOrd(1);
        EXPECT_EQ(item->Id, 3);
        EXPECT_EQ(item->DataType, r.code) << r.type;
        // Values compare by kind as well as by content, as the FormValue test shows.
        EXPECT_TRUE(item->Value == r.value) << r.type << " " << r.text;
    }
}

TEST(FormDataRead, FailureRules)
{
    // Loading stops at the first bad item and keeps the items before it. The bad cases are a
    // missing or non-numeric id, an integer with a fraction or beyond the read range, a date
    // carrying a time, and month 13. The last row shows that child element names are not checked:
    // the bool loads and the time "x" fails.
    const std::vector<std::pair<std::string, int>> rows = {
        // items, values kept after the failing one
        {"<item id=\"1\" type=\"integer\">1</item><item type=\"integer\">2</item>", 1},
        {"<item id=\"x\" type=\"string\">a</item>", 0},
        {"<item id=\"1\" type=\"integer\">1.5</item>", 0},
        {"<item id=\"1\" type=\"integer\">99999999999</item>", 0},
        {"<item id=\"1\" type=\"date\">201212311430</item>", 0},
        {"<item id=\"1\" type=\"date\">20121331</item>", 0},
        {"<a id=\"1\" type=\"bool\">1</a><b id=\"2\" type=\"time\">x</b>", 1},
    };
    for (const auto &[items, kept] : rows) {
        TEKFormData data;
        EXPECT_EQ(Read(items, data), "failed") << items;
        EXPECT_EQ(data.Count(), kept) << items;
    }
    // A null element and a root not named formvalues both fail. A formvalues leaf loads and adds
    // no items.
    TEKFormData data;
    EXPECT_FALSE(data.LoadFromXML(nullptr));
    auto wrong = ParseXml("<formvalue><item id=\"1\" type=\"bool\">1</item></formvalue>");
    EXPECT_FALSE(data.LoadFromXML(wrong.get()));
    auto leaf = ParseXml("<formvalues/>");
    EXPECT_TRUE(data.LoadFromXML(leaf.get()));
    EXPECT_EQ(data.Count(), 0);
}

TEST(FormDataRead, LoadAppendsWithoutReplacingIds)
{
    TEKFormData data;
    data.AddValue(ekdtInteger, 1, TEKFormValue::FromInteger(10));
    // Loading appends even when the id is already held, so id 1 appears twice, in the order
    // received.
    ASSERT_EQ(Read("<item id=\"1\" type=\"integer\">20</item>", data), "ok");
    ASSERT_EQ(data.Count(), 2);
    EXPECT_EQ(data.GetItemByOrd(1)->Value.AsInteger(), 10);
    EXPECT_EQ(data.GetItemByOrd(2)->Value.AsInteger(), 20);
}

// Writing and reading back gives the values again; zeros come back as no value.
TEST(FormDataRoundTrip, WrittenValuesReadBack)
{
    TEKFormData data;
    data.AddValue(ekdtString, 1, TEKFormValue::FromText("  spaced ]]> text  "));
    data.AddValue(ekdtTime, 2, TEKFormValue::FromDateTime(k143005));
    data.AddValue(ekdtInteger, 3, TEKFormValue::FromInteger(0));
    data.AddValue(ekdtNumeric, 4, TEKFormValue::FromNumber(0));
    data.AddValue(ekdtBool, 5, TEKFormValue::FromText("0"));
    data.AddValue(ekdtUnknown, 6, TEKFormValue::FromText("lost"));
    data.AddValue(ekdtNumeric, 7, TEKFormValue::FromNumber(-3.25));
    // The written text has action as its root, so formvalues is looked up inside it before
    // loading.
    auto doc = ParseXml(Written(data));
    TEKFormData back;
    ASSERT_TRUE(back.LoadFromXML(doc->FindElement("formvalues")));
    ASSERT_EQ(back.Count(), 7);
    // A zero integer and a zero number come back as the default value, and text "0" stays text.
    // The unknown item keeps its place and type but loses its value.
    const std::vector<TEKFormValue> expected = {
        TEKFormValue::FromText("  spaced ]]> text  "),
        TEKFormValue::FromDateTime(k143005),
        TEKFormValue(),
        TEKFormValue(),
        TEKFormValue::FromText("0"),
        TEKFormValue(),
        TEKFormValue::FromNumber(-3.25),
    };
    for (int ord = 1; ord <= 7; ++ord)
        EXPECT_TRUE(back.GetItemByOrd(ord)->Value == expected[ord - 1]) << ord;
    EXPECT_EQ(back.GetItemByOrd(6)->DataType, ekdtUnknown);
}

TEST(FormDataSetValue, ChangesOnlyTheFirstItemOfTheId)
{
    TEKFormData data;
    data.AddValue(ekdtInteger, 5, TEKFormValue::FromInteger(1));
    data.AddValue(ekdtInteger, 5, TEKFormValue::FromInteger(2));
    // SetValue changes the type and value of the first item with id 5 only.
    data.SetValue(ekdtString, 5, TEKFormValue::FromText("x"));
    ASSERT_EQ(data.Count(), 2);
    EXPECT_EQ(data.GetItemByOrd(1)->DataType, ekdtString);
    EXPECT_TRUE(data.GetItemByOrd(1)->Value == TEKFormValue::FromText("x"));
    EXPECT_TRUE(data.GetItemByOrd(2)->Value == TEKFormValue::FromInteger(2));
    // An id that is not yet present is appended at the end.
    data.SetValue(ekdtBool, 6, TEKFormValue::FromText("1"));
    ASSERT_EQ(data.Count(), 3);
    EXPECT_EQ(data.GetItemByOrd(3)->Id, 6);
}

TEST(FormValue, EmptyValues)
{
    EXPECT_TRUE(TEKFormValue().IsEmptyValue());
    EXPECT_TRUE(TEKFormValue::FromText("").IsEmptyValue());
    EXPECT_TRUE(TEKFormValue::FromInteger(0).IsEmptyValue());
    EXPECT_TRUE(TEKFormValue::FromNumber(0).IsEmptyValue());
    EXPECT_TRUE(TEKFormValue::FromDateTime(0).IsEmptyValue());
    // Text "0" and a single space are not empty, and neither is any nonzero number, however small.
    EXPECT_FALSE(TEKFormValue::FromText("0").IsEmptyValue());
    EXPECT_FALSE(TEKFormValue::FromText(" ").IsEmptyValue());
    EXPECT_FALSE(TEKFormValue::FromNumber(1e-9).IsEmptyValue());
    // Equality compares the kind too, so an integer 1 and a number 1 differ.
    EXPECT_FALSE(TEKFormValue::FromInteger(1) == TEKFormValue::FromNumber(1));
}

} // namespace

namespace {

TEST(FormDataCheck, ValuesThatCannotTravelAreNamed)
{
    // A recnumber must be an optional leading minus followed by digits, or empty. A bool must be
    // exactly "0" or "1". A setclist may hold only digits and commas, and empty entries are
    // allowed. Strings are judged by their characters: some multi-byte UTF-8 text passes, while
    // other text and a cut-off sequence are refused.
    struct Case
    {
        TEKDataType Type;
        const char *Text;
        bool Ok;
    } cases[] = {
        {ekdtRecNumber, "2012000123", true},
        {ekdtRecNumber, "1</item><item id=\"99\" type=\"string\">x", false},
        {ekdtRecNumber, "12 3", false},
        {ekdtRecNumber, "-5", true}, // signed 64-bit
        {ekdtRecNumber, "5-", false},
        {ekdtRecNumber, "-", false},
        {ekdtBool, "1", true},
        {ekdtBool, "0", true},
        {ekdtBool, "yes", false},
        {ekdtBool, "10", false},
        {ekdtSetCList, "3,7,12", true},
        {ekdtSetCList, "3,,7,", true},
        {ekdtSetCList, "3;7", false},
        {ekdtSetCList, "3,<x/>", false},
        {ekdtString, "P\xC5\x99\xC3\xAD\x6C\x69\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD",
         true},
        {ekdtString, "\xE4\xB8\xAD\xE6\x96\x87", false}, // Chinese letters
        {ekdtString, "ok \xF0\x9F\x98\x80", false},      // an emoji
        {ekdtString, "\xC3", false},                     // malformed UTF-8
        {ekdtRecNumber, "", true},
    };
    for (const Case &c : cases) {
        std::string reason;
        EXPECT_EQ(TEKFormData::CheckValue(c.Type, TEKFormValue::FromText(c.Text), reason), c.Ok)
            << c.Text;
        // A reason is filled in exactly when the check fails, so an empty reason means the value
        // passed.
        EXPECT_EQ(reason.empty(), c.Ok) << c.Text;
    }
}

TEST(FormDataCheck, FirstFaultGivesItsFieldAndNothingIsInjected)
{
    TEKFormData data;
    data.AddValue(ekdtString, 4, TEKFormValue::FromText("fine"));
    data.AddValue(ekdtRecNumber, 7,
                  TEKFormValue::FromText("1</item><item id=\"99\" type=\"string\">x"));
    data.AddValue(ekdtString, 9, TEKFormValue::FromText("\xE4\xB8\xAD"));
    TEKFormValueFault fault;
    // CheckValues walks the items in order and stops at the first fault, so item 9, which is also
    // bad, goes unreported.
    ASSERT_FALSE(data.CheckValues(fault));
    EXPECT_EQ(fault.Id, 7);
    EXPECT_EQ(fault.DataType, ekdtRecNumber);
    EXPECT_EQ(fault.Reason, "a record number must be digits");

    // Written anyway, the bad value goes as the empty text: no item 99 appears.
    auto doc = ParseXml(Written(data));
    ASSERT_NE(doc, nullptr);
    const TEKXMLElement *values = doc->FindElement("formvalues");
    ASSERT_NE(values, nullptr);
    // Three elements means the markup in item 7's text did not become elements. That item keeps
    // its id and has empty text.
    ASSERT_EQ(values->Elements()->Count(), 3);
    EXPECT_EQ(values->ElementByOrd(2)->GetAttribute("id"), "7");
    EXPECT_EQ(values->ElementByOrd(2)->Text(), "");

    TEKFormData good;
    good.AddValue(ekdtBool, 1, TEKFormValue::FromText("1"));
    good.AddValue(ekdtInteger, 2, TEKFormValue::FromInteger(5));
    // A list with no faulty value returns true.
    EXPECT_TRUE(good.CheckValues(fault));
}

} // namespace
