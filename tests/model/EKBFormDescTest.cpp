/*
 * Tests TEKBFormDesc loading a form description. It reads identity attributes on the re_formdesc
 * root, type and name children, and an optional contents element that becomes a container holding
 * a data group of field items. A fixture loads a sample file and checks the items and the group
 * queries. Other tests build small documents with Desc and WithItems to cover the rules that fail
 * a load, the form type mapping, the container kinds and the bound on the number of fields.
 */
#include "EKBFormDesc.h"

#include "EKMemDataSet.h"
#include "ModelTestXml.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Whether a == b would compile (a != b is rewritten to it).
template <class A, class B>
concept Comparable = requires(const A &a, const B &b)
{
    a == b;
};

// A form type is its own type: comparing it with a data set's field type or
// with a number is a mistake the compiler refuses.
static_assert(Comparable<TEKFormType, TEKFormType>);
// These asserts hold at compile time, so if TEKFormType ever converts to int or to TEKFieldType,
// the build stops here.
static_assert(!Comparable<TEKFormType, TEKFieldType>);
static_assert(!Comparable<TEKFieldType, TEKFormType>);
static_assert(!Comparable<TEKFormType, int>);
static_assert(!Comparable<int, TEKFormType>);
// FormType is declared with this type, so the checks above cover the member.
static_assert(std::is_same_v<decltype(TEKBFormDesc::FormType), TEKFormType>);

std::string Desc(const std::string &rootAttrs, const std::string &body)
{
    return "<re_formdesc " + rootAttrs + ">" + body + "</re_formdesc>";
}

std::string WithItems(const std::string &items)
{
    // Builds a freeform description whose contents are a data group with id 3 and pkid 4, so only
    // the items vary.
    return Desc("formid=\"1\" entityid=\"2\"",
                "<type>freeform</type><name>N</name><contents type=\"datagroup\"><id>3</id>"
                "<pkid>4</pkid><items>" +
                    items + "</items></contents>");
}

class FormDescTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc = ParseXmlFile("formdesc_browse.xml");
        // A fatal ASSERT in SetUp skips the test body, so the tests use group without checking it
        // again.
        ASSERT_TRUE(desc.LoadFromXML(doc.get()));
        ASSERT_NE(desc.Container->DataGroup, nullptr);
        // group points into desc, which owns the data group and lives as long as the fixture.
        group = desc.Container->DataGroup.get();
    }
    std::unique_ptr<TEKXML> doc;
    TEKBFormDesc desc;
    TEKFormDataGroup *group = nullptr;
};

TEST_F(FormDescTest, ReadsIdentityTitleAndGroup)
{
    EXPECT_EQ(desc.FormId, 120);
    EXPECT_EQ(desc.EntityId, 4);
    EXPECT_EQ(desc.Name, "Partners");
    EXPECT_EQ(desc.FormType, ekftBrowse);
    EXPECT_EQ(desc.Container->ContainerType, ekfctDataGroup);
    EXPECT_EQ(desc.Container->Layout, nullptr);
    EXPECT_EQ(desc.Container->Tabs, nullptr);
    EXPECT_EQ(group->Id, 7);
    EXPECT_EQ(group->PkId, 1);
    ASSERT_EQ(group->Count(), 9);
    // The sample holds nine items with field ids 1 to 9, so each field id equals its position.
    for (int ord = 1; ord <= 9; ++ord)
        EXPECT_EQ(group->GetItemByOrd(ord)->FieldId, ord) << "items keep the order received";
}

struct ItemRow
{
    int fieldId;
    std::string caption;
    TEKDataType type;
    bool readOnly, required, quickFilter, isFileName;
    int fieldLen;
    std::string codeId;
    int codeFilter, edLength, edStringLines;
};

// Attributes are read only for the types they apply to; flags only for "1".
TEST_F(FormDescTest, ReadsItemAttributesByType)
{
    // Field 9 is not listed here; GroupQueries shows it is a recnumber. A setclist may carry a
    // codefilter of -1.
    const std::vector<ItemRow> rows = {
        {1, "Number", ekdtRecNumber, true, false, false, false, 10, "", 0, 0, 0},
        {2, "Name", ekdtString, false, true, true, false, 400, "", 0, 0, 3},
        {3, "Country", ekdtCodeList, false, false, false, false, 3, "COUNTRY", 5, 120, 0},
        {4, "Created", ekdtDateTime, false, false, false, false, 14, "", 0, 0, 1},
        {5, "Changed", ekdtDateTime, false, false, false, false, 14, "", 0, 0, 0},
        {6, "Count", ekdtInteger, false, false, false, false, 5, "", 0, 0, 0},
        {7, "Groups", ekdtSetCList, false, false, false, false, 50, "GRP", -1, 0, 0},
        {8, "Attachment", ekdtFile, false, false, false, true, 255, "", 0, 0, 0},
    };
    for (const ItemRow &r : rows) {
        const TEKFormDataGrItem *item = group->GetItemByFieldId(r.fieldId);
        ASSERT_NE(item, nullptr) << r.fieldId;
        // SCOPED_TRACE adds the caption to every failure message in this pass of the loop.
        SCOPED_TRACE(r.caption);
        EXPECT_EQ(item->Caption, r.caption);
        EXPECT_EQ(item->DataType, r.type);
        EXPECT_EQ(item->ReadOnly, r.readOnly);
        EXPECT_EQ(item->Required, r.required);
        EXPECT_EQ(item->QuickFilter, r.quickFilter);
        EXPECT_EQ(item->IsFileName, r.isFileName);
        EXPECT_EQ(item->FieldLen, r.fieldLen);
        EXPECT_EQ(item->CodeId, r.codeId);
        EXPECT_EQ(item->CodeFilter, r.codeFilter);
        EXPECT_EQ(item->EdLength, r.edLength);
        EXPECT_EQ(item->EdStringLines, r.edStringLines);
    }
}

TEST_F(FormDescTest, GroupQueries)
{
    EXPECT_EQ(group->GetItemByFieldId(42), nullptr);
    EXPECT_TRUE(group->HasQuickFilter());
    // Names are "c" followed by the field id, so fields 1 and 9 are recnumbers. Of the two
    // datetime fields, only field 4 is returned as a seconds field.
    EXPECT_EQ(group->GetRecNumberFields(), (std::vector<std::string>{"c1", "c9"}));
    EXPECT_EQ(group->GetSecondsFields(), (std::vector<std::string>{"c4"}));

    // A group with no items has no quick filter and no recnumber fields.
    TEKFormDataGroup empty;
    EXPECT_FALSE(empty.HasQuickFilter());
    EXPECT_TRUE(empty.GetRecNumberFields().empty());
}

TEST(FormDescType, TypeTextIsExact)
{
    // The match is exact: a capital letter, a trailing space or an empty text all give ekftOther,
    // and the load still succeeds.
    const std::vector<std::pair<std::string, TEKFormType>> rows = {
        {"freeform", ekftFreeForm},
        {"browse", ekftBrowse},
        {"module", ekftModule},
        {"showdoc", ekftShowDoc},
        {"Browse", ekftOther},
        {"browse ", ekftOther},
        {"", ekftOther},
    };
    for (const auto &[text, type] : rows) {
        auto doc = ParseXml(
            Desc("formid=\"1\" entityid=\"2\"", "<type>" + text + "</type><name>N</name>"));
        TEKBFormDesc desc;
        ASSERT_TRUE(desc.LoadFromXML(doc.get())) << text;
        EXPECT_EQ(desc.FormType, type) << text;
    }
}

struct LoadRow
{
    const char *what;
    std::string xml;
    bool ok;
};

TEST(FormDescLoad, FailureRules)
{
    const std::string head = "formid=\"1\" entityid=\"2\"";
    const std::string tn = "<type>browse</type><name>N</name>";
    // The root must be re_formdesc, with formid and entityid that parse as 32-bit integers, and
    // type and name must be present. Contents are optional, but when present they must be typed
    // datagroup with a numeric id and pkid; items are optional. Each item needs fieldid and
    // fieldlen, and codelist and setclist items also need codefilter. Edlength and edstringlines,
    // when given, must be numbers. An unknown item type does not fail the load.
    const std::vector<LoadRow> rows = {
        {"no contents", Desc(head, tn), true},
        {"title with spaces", Desc(head, "<type>browse</type><name> A b </name>"), true},
        {"wrong root", "<re_formdescs formid=\"1\" entityid=\"2\">" + tn + "</re_formdescs>",
         false},
        {"no formid", Desc("entityid=\"2\"", tn), false},
        {"no entityid", Desc("formid=\"1\"", tn), false},
        {"formid not a number", Desc("formid=\"1x\" entityid=\"2\"", tn), false},
        {"formid beyond 32 bits", Desc("formid=\"4294967296\" entityid=\"2\"", tn), false},
        {"no type", Desc(head, "<name>N</name>"), false},
        {"no name", Desc(head, "<type>browse</type>"), false},
        {"contents not a data group",
         Desc(head, tn + "<contents type=\"layout\"><id>1</id><pkid>1</pkid></contents>"), false},
        {"contents without type", Desc(head, tn + "<contents><id>1</id><pkid>1</pkid></contents>"),
         false},
        {"group without id",
         Desc(head, tn + "<contents type=\"datagroup\"><pkid>1</pkid></contents>"), false},
        {"group without pkid",
         Desc(head, tn + "<contents type=\"datagroup\"><id>1</id></contents>"), false},
        {"group id not a number",
         Desc(head, tn + "<contents type=\"datagroup\"><id>a</id><pkid>1</pkid></contents>"),
         false},
        {"group without items",
         Desc(head, tn + "<contents type=\"datagroup\"><id>1</id><pkid>1</pkid></contents>"), true},
        {"empty items", WithItems(""), true},
        {"string without fieldlen", WithItems("<i fieldid=\"1\" type=\"string\"/>"), false},
        {"item without fieldid", WithItems("<i fieldlen=\"1\" type=\"string\"/>"), false},
        {"codelist without codefilter",
         WithItems("<i fieldid=\"1\" fieldlen=\"3\" type=\"codelist\"/>"), false},
        {"setclist without codefilter",
         WithItems("<i fieldid=\"1\" fieldlen=\"3\" type=\"setclist\"/>"), false},
        {"integer without codefilter",
         WithItems("<i fieldid=\"1\" fieldlen=\"3\" type=\"integer\"/>"), true},
        {"codelist with bad edlength",
         WithItems(
             "<i fieldid=\"1\" fieldlen=\"3\" type=\"codelist\" codefilter=\"0\" edlength=\"w\"/>"),
         false},
        {"string with bad edstringlines",
         WithItems("<i fieldid=\"1\" fieldlen=\"3\" type=\"string\" edstringlines=\"w\"/>"), false},
        {"unknown type", WithItems("<i fieldid=\"1\" fieldlen=\"3\" type=\"money\"/>"), true},
    };
    for (const LoadRow &r : rows) {
        auto doc = ParseXml(r.xml);
        TEKBFormDesc desc;
        EXPECT_EQ(desc.LoadFromXML(doc.get()), r.ok) << r.what;
    }
    TEKBFormDesc desc;
    EXPECT_FALSE(desc.LoadFromXML(nullptr));
}

TEST(FormDescLoad, WithoutContentsTheContainerStaysEmpty)
{
    // A negative formid and a zero entityid are accepted, and an empty name element reads as empty
    // text.
    auto doc = ParseXml(Desc("formid=\"-5\" entityid=\"0\"", "<type>showdoc</type><name/>"));
    TEKBFormDesc desc;
    ASSERT_TRUE(desc.LoadFromXML(doc.get()));
    EXPECT_EQ(desc.FormId, -5);
    EXPECT_EQ(desc.Name, "");
    EXPECT_EQ(desc.Container->ContainerType, ekfctNone);
    EXPECT_EQ(desc.Container->DataGroup, nullptr);
}

TEST(FormContainer, SetContainerTypeCreatesOnlyItsCollection)
{
    TEKFormContainer c;
    // Kinds 1, 2 and 3 create Layout, Tabs and DataGroup in turn. Each switch drops the other
    // collections, and 0 leaves none.
    for (int kind : {1, 2, 3, 0}) {
        ASSERT_TRUE(c.SetContainerType(kind));
        EXPECT_EQ(c.ContainerType, kind);
        EXPECT_EQ(c.Layout != nullptr, kind == 1);
        EXPECT_EQ(c.Tabs != nullptr, kind == 2);
        EXPECT_EQ(c.DataGroup != nullptr, kind == 3);
    }
    ASSERT_TRUE(c.SetContainerType(3));
    // Kinds 4 and -1 are refused and leave kind 3 with its data group.
    for (int bad : {4, -1}) {
        EXPECT_FALSE(c.SetContainerType(bad));
        EXPECT_EQ(c.ContainerType, 3) << "a failed kind changes nothing";
        EXPECT_NE(c.DataGroup, nullptr);
    }
    // A container also refuses to load from null.
    EXPECT_FALSE(c.LoadFromXML(nullptr));
}

// A description may name up to the bound of fields; one more is refused, and
// the reason names the bound for the user.
TEST(FormDescBoundTest, FieldsBeyondTheBoundAreRefusedWithTheReason)
{
    // Builds count string items with field ids 1 to count, each with the fieldlen a string item
    // needs.
    const auto items = [](int count) {
        std::string text;
        for (int i = 1; i <= count; ++i)
            text += "<item caption=\"F\" fieldid=\"" + std::to_string(i) +
                    "\" type=\"string\" fieldlen=\"5\"/>";
        return text;
    };
    TEKBFormDesc atBound;
    // Exactly kMaxFields items load and leave LoadFault empty.
    auto doc = ParseXml(WithItems(items(TEKFormDataGroup::kMaxFields)));
    ASSERT_TRUE(atBound.LoadFromXML(doc.get()));
    EXPECT_EQ(atBound.DataGroup()->Count(), TEKFormDataGroup::kMaxFields);
    EXPECT_TRUE(atBound.LoadFault.empty());

    TEKBFormDesc past;
    doc = ParseXml(WithItems(items(TEKFormDataGroup::kMaxFields + 1)));
    EXPECT_FALSE(past.LoadFromXML(doc.get()));
    // The message shows that kMaxFields is 1000 and names the form by its name element.
    EXPECT_EQ(past.LoadFault, "The form \"N\" has 1001 fields, more than the 1000 a form may have.");
}

} // namespace

