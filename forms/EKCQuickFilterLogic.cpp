// The quick filter's rules without a widget.

#include "EKCQuickFilterLogic.h"

#include "EKBFormData.h"
#include "EKBFormDesc.h"
#include "EKCActionLogic.h"
#include "EKList.h"
#include "EKTypedText.h"

#include <optional>

namespace {

// The operators of a condition.
constexpr std::int64_t kOperatorEquals = 1;
// Text fields filter by this operator, every other condition by kOperatorEquals.
constexpr std::int64_t kOperatorText = 7;

// DataType is the type under which the condition's value is stored, which can differ from the
// field's own type.
struct TCondition
{
    TEKDataType DataType = ekdtUnknown;
    TEKFormValue Value;
    std::int64_t Operator = kOperatorEquals;
};

// The condition a typed text gives for its field; none for a text that does
// not convert.
std::optional<TCondition> TextCondition(const TEKFormDataGrItem &field, const std::string &text)
{
    // Any field type other than date, date-time, integer and numeric is filtered as text, so those
    // fields never fail to convert.
    switch (field.DataType) {
    case ekdtDate:
    case ekdtDateTime:
        // A date typed into a date-time field filters by the day alone.
        try {
            // Both date types are stored as ekdtDate.
            return TCondition{ekdtDate, TEKFormValue::FromDateTime(TextToDate(text))};
        } catch (const EConvertError &) {
            return std::nullopt;
        }
    case ekdtInteger: {
        std::int32_t number = 0;
        if (!ParseIntegerText(text, number))
            return std::nullopt;
        return TCondition{ekdtInteger, TEKFormValue::FromInteger(number)};
    }
    case ekdtNumeric: {
        // The text is trimmed before it is read, so spaces around a decimal number are accepted.
        const std::optional<double> number = ReadDecimal(TrimText(text));
        if (!number)
            return std::nullopt;
        return TCondition{ekdtNumeric, TEKFormValue::FromNumber(*number)};
    }
    default:
        return TCondition{ekdtString, TEKFormValue::FromText(text), kOperatorText};
    }
}

// The condition a control gives; none where it adds no condition.
std::optional<TCondition> ConditionOf(const TEKFormDataGrItem &field,
                                      const TEKQuickFilterReading &reading)
{
    // A combo's code is always an integer equality, whatever the field's type.
    if (reading.IsCode) {
        // The combo's empty entry; a combo without any entry chosen gives 0.
        if (reading.Code == -1)
            return std::nullopt;
        return TCondition{ekdtInteger, TEKFormValue::FromInteger(reading.Code)};
    }
    // An empty text adds no condition, and QuickFilterFaults never counts it as a fault.
    if (reading.Text.empty())
        return std::nullopt;
    return TextCondition(field, reading.Text);
}

} // namespace

void MakeSortValues(std::int32_t fieldId, TEKFormData &values)
{
    values.AddValue(ekdtInteger, 1, TEKFormValue::FromInteger(fieldId));
    values.AddValue(ekdtInteger, 2, TEKFormValue::FromInteger(0));
}

std::optional<std::int32_t> SortFieldOf(std::string_view columnName)
{
    try {
        const int id = FieldNameToId(columnName);
        // A column whose name converts to the id 0 gives none as well.
        if (id != 0)
            return id;
    } catch (const EConvertError &) {
        // A column that shows no field's data.
    }
    return std::nullopt;
}

std::string QuickFilterProfileName(std::int32_t formId, std::int32_t entityId)
{
    return "qfcols " + std::to_string(formId) + ":" + std::to_string(entityId);
}

bool ReadQuickFilterColumns(const std::string &text, TEKIntCollection &columns)
{
    // The text is read into a separate collection first, so a text that fails leaves columns
    // empty, not half filled. Repeated ids are dropped, keeping the first: "4;9;4" gives 4 and 9.
    TEKIntCollection read;
    try {
        read.FillFromString(text, ";");
    } catch (const EConvertError &) {
        columns.Clear();
        return false;
    }
    columns.Clear();
    for (int i = 0; i < read.Count(); ++i)
        if (!columns.ExistsInt(read.Items(i)->Value))
            columns.AddInt(read.Items(i)->Value);
    return true;
}

std::string FormatQuickFilterColumns(const TEKIntCollection &columns)
{
    // Uses the same ";" separator that ReadQuickFilterColumns splits at.
    return columns.GetAsString(";", true);
}

TEKQuickFilterEditorPlan PlanQuickFilterEditor(TEKDataType dataType)
{
    // The least widths are the panel's classic ones; the counts hold a text
    // of some words, "31.12.2015", "-2147483648" and a number with decimals.
    constexpr int gap = 20;
    switch (dataType) {
    case ekdtString:
        return {TEKQuickFilterEditor::LineEdit, 15, 100, gap};
    case ekdtDate:
    case ekdtDateTime:
        return {TEKQuickFilterEditor::LineEdit, 10, 50, gap};
    case ekdtInteger:
        return {TEKQuickFilterEditor::LineEdit, 11, 50, gap};
    case ekdtNumeric:
        return {TEKQuickFilterEditor::LineEdit, 12, 50, gap};
    case ekdtCodeList:
        return {TEKQuickFilterEditor::CodeListCombo, 15, 110, gap};
    // Every other data type gets a default-built plan.
    default:
        return {};
    }
}

void MakeFilterValues(const TEKFormDataGroup &group,
                      const std::vector<TEKQuickFilterReading> &readings, TEKFormData &values)
{
    // Only readings whose field is in the group and that give a condition are counted, so the ids
    // have no gaps. Condition n takes ids 3n-1, 3n and 3n+1 for the operator, the field id and the
    // value: two conditions take 2, 3, 4 and 5, 6, 7, then id 1 gets 2.
    std::int64_t count = 0;
    for (const TEKQuickFilterReading &reading : readings) {
        const TEKFormDataGrItem *field = group.GetItemByFieldId(reading.FieldId);
        if (!field)
            continue;
        const std::optional<TCondition> condition = ConditionOf(*field, reading);
        if (!condition)
            continue;
        ++count;
        const int first = static_cast<int>(3 * count - 1);
        values.AddValue(ekdtInteger, first, TEKFormValue::FromInteger(condition->Operator));
        values.AddValue(ekdtInteger, first + 1, TEKFormValue::FromInteger(field->FieldId));
        values.AddValue(condition->DataType, first + 2, condition->Value);
    }
    // Set once the controls are visited: no condition uses the id 1, so the
    // count comes after the conditions.
    values.SetValue(ekdtInteger, 1, TEKFormValue::FromInteger(count));
}

std::string DescribeQuickFilter(const TEKFormDataGroup &group,
                                const std::vector<TEKQuickFilterReading> &readings)
{
    std::string text;
    // Only readings with a text that gives a condition are described, so a combo reading counts
    // only when it carries a text and a code other than -1. The entries are joined as "Name =
    // Smith; Year = 2015".
    for (const TEKQuickFilterReading &reading : readings) {
        const TEKFormDataGrItem *field = group.GetItemByFieldId(reading.FieldId);
        if (!field || reading.Text.empty() || !ConditionOf(*field, reading))
            continue;
        if (!text.empty())
            text += "; ";
        text += field->Caption + " = " + reading.Text;
    }
    return text;
}

std::vector<TEKFieldFault> QuickFilterFaults(const TEKFormDataGroup &group,
                                             const std::vector<TEKQuickFilterReading> &readings)
{
    std::vector<TEKFieldFault> faults;
    for (const TEKQuickFilterReading &reading : readings) {
        const TEKFormDataGrItem *field = group.GetItemByFieldId(reading.FieldId);
        // Only typed texts that fail to convert become faults; code readings and empty texts never
        // do. Since text fields always convert, the default branch below is reached only by
        // numeric fields.
        if (!field || reading.IsCode || reading.Text.empty() || TextCondition(*field, reading.Text))
            continue;
        std::string reason;
        switch (field->DataType) {
        case ekdtDate:
        case ekdtDateTime:
            reason = TypedDateFault(reading.Text);
            break;
        case ekdtInteger:
            reason = "\"" + reading.Text + "\" is not a whole number";
            break;
        default:
            reason = "\"" + reading.Text + "\" is not a number";
            break;
        }
        faults.push_back({field->FieldId, field->DataType, field->Caption, reason});
    }
    return faults;
}

// A fault's Id is the id of a condition's value (3n+1 in MakeFilterValues), so Id - 1 is that
// condition's field id: fault Id 7 reads the field id stored under 6.
std::string FilterFaultCaption(const TEKFormData &values, const TEKFormDataGroup &group,
                               const TEKFormValueFault &fault)
{
    std::string caption;
    // Every value is visited by ordinal from 1 to Count and the last match wins; the caption stays
    // empty when no value or field matches.
    for (int i = 1; i <= values.Count(); ++i)
        if (const TEKFormDataListItem *item = values.GetItemByOrd(i); item->Id == fault.Id - 1)
            if (const TEKFormDataGrItem *field =
                    group.GetItemByFieldId(static_cast<int>(item->Value.AsInteger())))
                caption = field->Caption;
    return caption;
}
