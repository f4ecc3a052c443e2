/*
 * Checks how a quick filter panel's readings become the list of numbered, typed values sent for
 * filtering or sorting. It also covers the faults reported for unreadable values, the filter
 * described in words, the editor planned for each data type and the saved list of panel columns.
 * Group builds one field group that all tests share, TextOf, CodeOf and EntryOf make readings, and
 * Filter runs MakeFilterValues on them. Items flattens the result into "id type value" strings in
 * item order, so an extra, missing or reordered item fails the expected list.
 */
#include "EKCQuickFilterLogic.h"

#include "EKBFormData.h"
#include "EKBFormDesc.h"
#include "EKCActionLogic.h"
#include "EKList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// These tests run without a QApplication: the quick filter logic needs no
// widget.

namespace {

// Every item as "id type value": integers in decimal, dates as on the wire.
std::vector<std::string> Items(const TEKFormData &values)
{
    std::vector<std::string> items;
    // Items are taken by ordinal from 1 to Count, their added order. Integers and texts print as
    // held; other kinds go through ValueToText, so a date gives 20121224 and a numeric gives
    // 12.5000.
    for (int i = 1; i <= values.Count(); ++i) {
        const TEKFormDataListItem &item = *values.GetItemByOrd(i);
        std::string text;
        switch (item.Value.Kind()) {
        case ekfvInteger:
            text = std::to_string(item.Value.AsInteger());
            break;
        case ekfvText:
            text = item.Value.AsText();
            break;
        default:
            text = TEKFormData::ValueToText(item.DataType, item.Value);
            break;
        }
        items.push_back(std::to_string(item.Id) + " " + DataTypeToName(item.DataType) + " " + text);
    }
    return items;
}

TEKFormDataGroup &Group()
{
    // Static and filled only while empty, so the first call builds it and every later test reads
    // the same eight fields. Fields 6 and 8 are both code lists, for tests with two combos.
    static TEKFormDataGroup group;
    if (group.Count() == 0) {
        const std::pair<int, TEKDataType> fields[] = {
            {1, ekdtInteger}, {2, ekdtString},   {3, ekdtDate}, {4, ekdtDateTime},
            {5, ekdtNumeric}, {6, ekdtCodeList}, {7, ekdtTime}, {8, ekdtCodeList},
        };
        for (const auto &[id, type] : fields) {
            TEKFormDataGrItem *item = group.Add();
            item->FieldId = id;
            item->DataType = type;
            item->Caption = "F" + std::to_string(id);
        }
    }
    return group;
}

TEKQuickFilterReading TextOf(int fieldId, const std::string &text)
{
    // A typed reading has the flag false, the text as entered and code 0. CodeOf sets the flag and
    // leaves the text empty.
    return {fieldId, false, text, 0};
}

TEKQuickFilterReading CodeOf(int fieldId, int code)
{
    return {fieldId, true, "", code};
}

std::vector<std::string> Filter(const std::vector<TEKQuickFilterReading> &readings)
{
    TEKFormData values;
    MakeFilterValues(Group(), readings, values);
    return Items(values);
}

TEST(QuickFilterLogic, SortingSendsTheFieldIdAndZero)
{
    TEKFormData values;
    MakeSortValues(12, values);
    EXPECT_EQ(Items(values), (std::vector<std::string>{"1 integer 12", "2 integer 0"}));
}

TEST(QuickFilterLogic, AFilterWithEverythingEmptySendsOnlyTheCountZero)
{
    // A code of -1 counts as empty, like empty text, so these five readings add no condition and
    // item 1, the condition count, is 0. A code of 0 behaves differently, as the cleared panel
    // test shows.
    EXPECT_EQ(Filter({TextOf(1, ""), TextOf(2, ""), TextOf(3, ""), CodeOf(6, -1), CodeOf(8, -1)}),
              std::vector<std::string>{"1 integer 0"});
    EXPECT_EQ(Filter({}), std::vector<std::string>{"1 integer 0"});
}

struct TConditionCase
{
    const char *Name;
    TEKQuickFilterReading Reading;
    // The operator, field and value items; empty for no condition.
    std::vector<std::string> Expected;
};

class QuickFilterConditionTest : public ::testing::TestWithParam<TConditionCase>
{
};

TEST_P(QuickFilterConditionTest, GivesItsConditionOrNone)
{
    const TConditionCase &c = GetParam();
    // The count is set after the conditions, so it comes last.
    std::vector<std::string> expected = c.Expected;
    expected.push_back(c.Expected.empty() ? "1 integer 0" : "1 integer 1");
    EXPECT_EQ(Filter({c.Reading}), expected);
}

// Each condition takes three items in a row: operator, field id and value, here items 2 to 4.
// String fields use operator 7 and keep their text unchanged, even a single blank. Other fields
// use operator 1 and are converted: " 42 " gives 42, dd.mm.yyyy becomes a date even in a datetime
// field, and 12.50 becomes numeric 12.5000. No condition comes from text that fails to convert
// (31.02.2012, 1,5, a number beyond the int range), from empty text, from code -1 or from a field
// missing from the group.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickFilterConditionTest,
    ::testing::Values(
        TConditionCase{"StringUsesOperator7",
                       TextOf(2, "Jan <x>"),
                       {"2 integer 7", "3 integer 2", "4 string Jan <x>"}},
        TConditionCase{"StringOfBlanksIsATextToo",
                       TextOf(2, " "),
                       {"2 integer 7", "3 integer 2", "4 string  "}},
        TConditionCase{
            "Integer", TextOf(1, " 42 "), {"2 integer 1", "3 integer 1", "4 integer 42"}},
        TConditionCase{
            "Date", TextOf(3, "24.12.2012"), {"2 integer 1", "3 integer 3", "4 date 20121224"}},
        TConditionCase{"DateInADateTimeFieldGoesAsADate",
                       TextOf(4, "1.2.2013"),
                       {"2 integer 1", "3 integer 4", "4 date 20130201"}},
        TConditionCase{
            "Numeric", TextOf(5, "12.50"), {"2 integer 1", "3 integer 5", "4 numeric 12.5000"}},
        TConditionCase{"Code", CodeOf(6, 7), {"2 integer 1", "3 integer 6", "4 integer 7"}},
        TConditionCase{"ComboWithoutEntryGivesZero",
                       CodeOf(6, 0),
                       {"2 integer 1", "3 integer 6", "4 integer 0"}},
        TConditionCase{"EmptyEntryGivesNone", CodeOf(6, -1), {}},
        TConditionCase{"BadDate", TextOf(3, "31.02.2012"), {}},
        TConditionCase{"DateOfWords", TextOf(4, "today"), {}},
        TConditionCase{"BadInteger", TextOf(1, "12a"), {}},
        TConditionCase{"IntegerTooLarge", TextOf(1, "99999999999"), {}},
        TConditionCase{"BadNumber", TextOf(5, "1,5"), {}},
        TConditionCase{"NumberOfWords", TextOf(5, "abc"), {}},
        TConditionCase{"FieldNotInTheGroup", TextOf(99, "x"), {}},
        TConditionCase{"EmptyText", TextOf(2, ""), {}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(QuickFilterLogic, AValueThatCannotBeReadIsAFaultOfItsField)
{
    struct Row
    {
        int FieldId;
        const char *Text;
        const char *Reason; // empty: no fault
    } rows[] = {
        {3, "32.13.2015", "\"32.13.2015\" is not a valid date (dd.mm.yyyy)"},
        {4, "31.02.2021", "\"31.02.2021\" is not a valid date (dd.mm.yyyy)"},
        {1, "abc", "\"abc\" is not a whole number"},
        {5, "abc", "\"abc\" is not a number"},
        {3, "24.12.2012", ""},
        {1, "-12", ""},
        {5, "1.5", ""},
        {2, "anything", ""},
        {3, "", ""},
        {99, "abc", ""}, // no field of the group
    };
    for (const Row &row : rows) {
        // Each value sits between a string reading and an empty code entry, which must add no
        // faults of their own. So exactly one fault points at the tested field, with its caption
        // from the group and a reason quoting the text. Empty date text and a field missing from
        // the group give none.
        const std::vector<TEKFieldFault> faults = QuickFilterFaults(
            Group(), {TextOf(2, "x"), TextOf(row.FieldId, row.Text), CodeOf(6, -1)});
        if (*row.Reason == 0) {
            EXPECT_TRUE(faults.empty()) << row.FieldId << " " << row.Text;
            continue;
        }
        ASSERT_EQ(faults.size(), 1u) << row.Text;
        EXPECT_EQ(faults[0].FieldId, row.FieldId);
        EXPECT_EQ(faults[0].Caption, "F" + std::to_string(row.FieldId));
        EXPECT_EQ(faults[0].Reason, row.Reason);
    }
}

TEST(QuickFilterLogic, ConditionsAreNumberedInPanelOrder)
{
    // A reading that adds no condition takes no numbers. Field 1's "x" is skipped, so field 8
    // follows at items 5 to 7 and field 3 at 8 to 10, and the count is 3.
    EXPECT_EQ(Filter({TextOf(2, "ab"), TextOf(1, "x"), CodeOf(8, 0), TextOf(3, "1.1.2020")}),
              (std::vector<std::string>{"2 integer 7", "3 integer 2", "4 string ab", "5 integer 1",
                                        "6 integer 8", "7 integer 0", "8 integer 1", "9 integer 3",
                                        "10 date 20200101", "1 integer 3"}));
}

// Empty edits add nothing, but each of the two code lists with code 0 still sends a condition with
// value 0, so the count is 2.
TEST(QuickFilterLogic, ClearedCodeListsEachSendZero)
{
    // After "clear": every edit empty, every combo without a chosen entry.
    EXPECT_EQ(Filter({TextOf(1, ""), CodeOf(6, 0), TextOf(2, ""), CodeOf(8, 0)}),
              (std::vector<std::string>{"2 integer 1", "3 integer 6", "4 integer 0", "5 integer 1",
                                        "6 integer 8", "7 integer 0", "1 integer 2"}));
}

TEST(QuickFilterLogic, ProfileNameAndColumns)
{
    EXPECT_EQ(QuickFilterProfileName(120, 7), "qfcols 120:7");
    TEKIntCollection columns;
    // Column ids are read from text split by semicolons, and writing ends every id with one, so
    // "12;5;" comes back unchanged. Empty text reads as success with no columns.
    ASSERT_TRUE(ReadQuickFilterColumns("12;5;", columns));
    EXPECT_EQ(FormatQuickFilterColumns(columns), "12;5;");
    ASSERT_TRUE(ReadQuickFilterColumns("", columns));
    EXPECT_EQ(columns.Count(), 0);
    EXPECT_EQ(FormatQuickFilterColumns(columns), "");
    // Repeats would give one field two editors.
    ASSERT_TRUE(ReadQuickFilterColumns("3;7;3;3;7", columns));
    // Only the first of each id is kept, in order of first appearance: 3, then 7.
    EXPECT_EQ(FormatQuickFilterColumns(columns), "3;7;");
}

TEST(QuickFilterLogic, ABadSavedValueGivesNoColumns)
{
    // A letter, a decimal, a blank before the semicolon or a number beyond the int range fails the
    // whole text. The collection is then emptied, so the 4 added first is gone rather than kept.
    for (const char *text : {"12;x;", "1.5;", "12 ;", "99999999999;"}) {
        TEKIntCollection columns;
        columns.AddInt(4);
        EXPECT_FALSE(ReadQuickFilterColumns(text, columns)) << text;
        EXPECT_EQ(columns.Count(), 0) << text;
    }
}

TEST(QuickFilterLogic, EditorsByTypeHoldAWholeValue)
{
    // The widest usual value of each type must fit the count of characters;
    // the least width and the gap keep the panel's classic layout.
    struct TCase
    {
        TEKDataType Type;
        TEKQuickFilterEditor Editor;
        std::string Widest;
        int MinWidth;
    };
    const TCase cases[] = {
        {ekdtString, TEKQuickFilterEditor::LineEdit, "Nowak-Kowalski", 100},
        {ekdtDate, TEKQuickFilterEditor::LineEdit, "31.12.2015", 50},
        {ekdtDateTime, TEKQuickFilterEditor::LineEdit, "31.12.2015", 50},
        {ekdtInteger, TEKQuickFilterEditor::LineEdit, "-2147483648", 50},
        {ekdtNumeric, TEKQuickFilterEditor::LineEdit, "-1234567.89", 50},
        {ekdtCodeList, TEKQuickFilterEditor::CodeListCombo, "Czech Republic", 110},
        {ekdtTime, TEKQuickFilterEditor::None, "", 0},
        {ekdtFile, TEKQuickFilterEditor::None, "", 0},
        {ekdtRecNumber, TEKQuickFilterEditor::None, "", 0},
        {ekdtBool, TEKQuickFilterEditor::None, "", 0},
        {ekdtSetCList, TEKQuickFilterEditor::None, "", 0},
        {ekdtUnknown, TEKQuickFilterEditor::None, "", 0},
    };
    for (const TCase &c : cases) {
        // Line edits serve string, date, datetime, integer and numeric fields, and a combo serves
        // code lists. The other six types get None, with least width 0 and gap 0, while each
        // editor has a gap of 20.
        const TEKQuickFilterEditorPlan plan = PlanQuickFilterEditor(c.Type);
        EXPECT_EQ(plan.Editor, c.Editor) << DataTypeToName(c.Type);
        EXPECT_GE(plan.Chars, static_cast<int>(c.Widest.size())) << DataTypeToName(c.Type);
        EXPECT_EQ(plan.MinWidth, c.MinWidth) << DataTypeToName(c.Type);
        EXPECT_EQ(plan.Gap, c.Editor == TEKQuickFilterEditor::None ? 0 : 20)
            << DataTypeToName(c.Type);
    }
}

TEKQuickFilterReading EntryOf(int fieldId, int code, const std::string &text)
{
    // A code reading that also carries the text shown for the chosen entry, which the description
    // prints instead of the code.
    return {fieldId, true, text, code};
}

TEST(QuickFilterLogic, TheActiveFilterInWords)
{
    struct TCase
    {
        std::vector<TEKQuickFilterReading> Readings;
        std::string Expected;
    };
    const TCase cases[] = {
        {{TextOf(2, "abc"), TextOf(3, "1.3.2015")}, "F2 = abc; F3 = 1.3.2015"},
        // What the user typed, as typed: it is what the filter asked for.
        {{TextOf(1, " 42 "), TextOf(5, "12.50")}, "F1 =  42 ; F5 = 12.50"},
        {{EntryOf(6, 7, "seven"), TextOf(2, "x")}, "F6 = seven; F2 = x"},
        // No condition: empty edits, the empty entry, values that convert
        // to nothing, fields the group lacks.
        {{TextOf(2, ""), EntryOf(6, -1, ""), TextOf(3, "32.1.2015"), TextOf(1, "x"),
          TextOf(99, "x")},
         ""},
        // After "clear" a combo sends 0 but shows no choice.
        {{EntryOf(6, 0, ""), EntryOf(8, 0, "")}, ""},
        {{}, ""},
    };
    // Each condition reads as caption = text, joined by "; " in reading order. A combo with code 0
    // but no shown text adds nothing here, though Filter sends a condition for it.
    for (const TCase &c : cases)
        EXPECT_EQ(DescribeQuickFilter(Group(), c.Readings), c.Expected) << c.Expected;
}

} // namespace
