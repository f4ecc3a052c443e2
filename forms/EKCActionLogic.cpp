// Form actions without a widget: values, the "action" request and post-actions.

#include "EKCActionLogic.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKMemDataSet.h"
#include "EKPTransport.h"
#include "EKTypedText.h"
#include "EKXML.h"

#include <limits>

namespace {

// Only space and tab count as blank here; other whitespace makes a part neither blank nor digits,
// so the time is refused.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The two characters at the 0-based position; blanks where the text is short.
std::string_view PartAt(std::string_view text, std::size_t at)
{
    // A text that ends inside the part gives a single character, which is not blank enough to skip
    // when it is a digit and is refused by PartValue, so "1" alone is a half-typed hour.
    if (at >= text.size())
        return {};
    return text.substr(at, 2);
}

// An empty part (text shorter than the position) counts as blank because the loop never runs.
bool PartIsBlank(std::string_view part)
{
    for (char c : part)
        if (!IsBlank(c))
            return false;
    return true;
}

// Two digits; false for anything else.
bool PartValue(std::string_view part, int &value)
{
    // Only the two characters' digits are checked, not their range; "99" passes and TryEncodeTime
    // decides whether it is a time.
    if (part.size() != 2 || part[0] < '0' || part[0] > '9' || part[1] < '0' || part[1] > '9')
        return false;
    value = (part[0] - '0') * 10 + (part[1] - '0');
    return true;
}

} // namespace

bool ParseIntegerText(std::string_view text, std::int32_t &value)
{
    int parsed = 0;
    // TryStrToInt gets the trimmed text, so " 42 " gives 42 while "4 2" fails.
    if (!TryStrToInt(TrimText(text), parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseTimeEditText(std::string_view text, bool seconds, TEKDateTime &time)
{
    // Positions 0, 3 and 6 skip the separators, which are never checked: "08:15:30" and "08.15.30"
    // both give 8, 15, 30. Without seconds the fixed "00" makes the third value 0.
    const std::string_view parts[3] = {PartAt(text, 0), PartAt(text, 3),
                                       seconds ? PartAt(text, 6) : std::string_view("00")};
    const int count = seconds ? 3 : 2;
    bool allBlank = true;
    // Only the parts the edit shows are tested for blank; the fixed "00" would never be blank.
    for (int i = 0; i < count; ++i)
        allBlank = allBlank && PartIsBlank(parts[i]);
    if (allBlank) {
        time = 0;
        return true;
    }
    int values[3] = {0, 0, 0};
    // All three parts are read because the third is either typed or "00"; one blank part beside
    // filled ones fails here.
    for (int i = 0; i < 3; ++i)
        if (!PartValue(parts[i], values[i]))
            return false;
    return TryEncodeTime(values[0], values[1], values[2], 0, time);
}

bool FieldValueOf(const TEKFormDataGrItem &field, const TEKControlReading &reading,
                  TEKFormValue &value, std::string &reason)
{
    // Reset first, so every early return, including a refused one, leaves no value behind.
    value = TEKFormValue();
    if (!reading.Found)
        return true;
    // A picker's typed text is its value; one that is no date or time is
    // refused as it stands, never turned into another value.
    TEKDateTime picked = reading.DateTime;
    // A datetime field always reads its date picker; a date or time field only when checked, since
    // an unchecked picker gives no value and its typed text is ignored.
    const bool picks =
        field.DataType == ekdtDateTime ||
        ((field.DataType == ekdtDate || field.DataType == ekdtTime) && reading.Checked);
    if (reading.Typed && picks) {
        const bool time = field.DataType == ekdtTime;
        const std::optional<TEKDateTime> typed =
            time ? ReadTypedTime(*reading.Typed) : ReadTypedDate(*reading.Typed);
        if (!typed) {
            reason = time ? TypedTimeFault(*reading.Typed) : TypedDateFault(*reading.Typed);
            return false;
        }
        picked = *typed;
    }
    switch (field.DataType) {
    case ekdtDate:
        if (reading.Checked)
            value = TEKFormValue::FromDateTime(DateOnly(picked));
        return true;
    // The date comes from the picker and the time from the text edit; EdStringLines 1 means the
    // edit shows seconds. Picker 5 March with text "08:15" gives 5 March 08:15:00.
    case ekdtDateTime: {
        TEKDateTime time = 0;
        if (!ParseTimeEditText(reading.Text, field.EdStringLines == 1, time)) {
            reason = "the time is not complete or not a valid time";
            return false;
        }
        value = TEKFormValue::FromDateTime(ComposeDateTime(DateOnly(picked), time));
        return true;
    }
    case ekdtTime:
        if (reading.Checked)
            value = TEKFormValue::FromDateTime(TruncToMinute(picked));
        return true;
    // An empty or blank edit gives no value rather than a fault.
    case ekdtInteger: {
        if (TrimText(reading.Text).empty())
            return true;
        std::int32_t number = 0;
        if (!ParseIntegerText(reading.Text, number)) {
            reason = "the text is not a whole number";
            return false;
        }
        value = TEKFormValue::FromInteger(number);
        return true;
    }
    case ekdtCodeList:
        // Zero or a negative code means nothing is selected.
        if (reading.Code > 0)
            value = TEKFormValue::FromInteger(reading.Code);
        return true;
    // These types never take a value from a free form's control.
    case ekdtFile:
    case ekdtRecNumber:
        return true;
    case ekdtBool:
        // A check box always sends a value, "0" when unchecked, never no value.
        value = TEKFormValue::FromText(reading.Checked ? "1" : "0");
        return true;
    case ekdtNumeric:
        // Typed text wins over the edit's number; blank typed text falls back to Number.
        if (reading.Typed && !TrimText(*reading.Typed).empty()) {
            const std::optional<double> number = ReadTypedNumber(*reading.Typed, reading.Decimals);
            if (!number) {
                reason = TypedNumberFault(*reading.Typed, reading.Decimals);
                return false;
            }
            value = TEKFormValue::FromNumber(*number);
            return true;
        }
        value = TEKFormValue::FromNumber(reading.Number);
        return true;
    case ekdtSetCList:
        // Sent as the text stands, even when empty.
        value = TEKFormValue::FromText(reading.Text);
        return true;
    case ekdtString:
    case ekdtUnknown:
        break;
    }
    // Strings and unknown types send their text only when it is not empty.
    if (!reading.Text.empty())
        value = TEKFormValue::FromText(reading.Text);
    return true;
}

std::string FieldValueMessage(const std::string &caption, const std::string &reason)
{
    // With caption "Count" and reason "the text is not a whole number" this gives: Field "Count":
    // the text is not a whole number.
    return "Field \"" + caption + "\": " + reason + ".";
}

std::string FieldFaultsMessage(const std::vector<TEKFieldFault> &faults)
{
    std::string message;
    for (const TEKFieldFault &fault : faults) {
        if (!message.empty())
            message += "\n";
        message += FieldValueMessage(fault.Caption, fault.Reason);
    }
    return message;
}

bool CollectFreeFormValues(const TEKFormDataGroup &group, const TEKControlReader &read,
                           TEKFormData &data, std::vector<TEKFieldFault> &faults)
{
    // Faults from an earlier run are dropped.
    faults.clear();
    for (int i = 0; i < group.Count(); ++i) {
        const TEKFormDataGrItem &field = *group.Items(i);
        TEKFormValue value;
        std::string reason;
        // A field whose value cannot be read is recorded and not set in data; the loop goes on so
        // every such field is named at once.
        if (!FieldValueOf(field, read(field), value, reason)) {
            faults.push_back({field.FieldId, field.DataType, field.Caption, reason});
            continue;
        }
        data.SetValue(field.DataType, field.FieldId, value);
    }
    // CheckValues runs only when every field could be read, so at most one fault comes from it.
    if (!faults.empty())
        return false;
    TEKFormValueFault fault;
    if (data.CheckValues(fault))
        return true;
    // The failing id may belong to no field of the group; then the field's name stands in for the
    // caption.
    const TEKFormDataGrItem *field = group.GetItemByFieldId(fault.Id);
    faults.push_back({fault.Id, field ? field->DataType : ekdtUnknown,
                      field ? field->Caption : FieldIdToName(fault.Id), fault.Reason});
    return false;
}

bool CollectFreeFormValues(const TEKFormDataGroup &group, const TEKControlReader &read,
                           TEKFormData &data, std::string &message)
{
    std::vector<TEKFieldFault> faults;
    // The message is written only on failure and is left untouched on success.
    if (CollectFreeFormValues(group, read, data, faults))
        return true;
    message = FieldFaultsMessage(faults);
    return false;
}

void CollectBrowseValues(const TEKFormDataGroup &group, const TEKMemDataSet *dataSet,
                         TEKFormData &data)
{
    std::int32_t key = 0;
    // RecNo below 0 means no current row; a missing key column also leaves the key 0.
    if (dataSet && dataSet->RecNo() >= 0)
        if (const TEKMemField *field = dataSet->FindField(FieldIdToName(group.PkId)))
            key = field->AsInteger();
    // The key is always set, so the request always carries the group's key field.
    data.SetValue(ekdtInteger, group.PkId, TEKFormValue::FromInteger(key));
}

std::unique_ptr<TEKXML> MakeActionRequest(const TEKFormAddress &address, std::int32_t actionId,
                                          const TEKFormData &values)
{
    auto request = std::make_unique<TEKXML>();
    request->SetName("action");
    // The identifying elements and the form values are nested under the "action" root between
    // OpenLevel and CloseLevel.
    request->OpenLevel();
    request->AddTextElement("moduleid", std::to_string(address.ModuleId));
    request->AddTextElement("id", std::to_string(actionId));
    request->AddTextElement("formid", std::to_string(address.FormId));
    request->AddTextElement("entityid", std::to_string(address.EntityId));
    request->AddTextElement("forminstance", std::to_string(address.Instance));
    values.WriteToXML(*request);
    request->CloseLevel();
    return request;
}

TEKActionCallResult ReadActionAnswer(const TEKXML &answer, std::unique_ptr<TEKPostActionList> &list)
{
    // Cleared first so that any failure hands out no list.
    list.reset();
    const TEKXMLElement *element = answer.FindElement("postactions");
    if (!element)
        return ekacrOK;
    auto read = std::make_unique<TEKPostActionList>();
    // A list that fails to load is dropped with its partial contents.
    if (!read->LoadFromXML(element))
        return ekacrPostActions;
    list = std::move(read);
    return ekacrOK;
}

TEKActionCallResult CallFormAction(const TEKXML &request, std::unique_ptr<TEKPostActionList> &list)
{
    // Cleared first, so a failed call never leaves an earlier list in place.
    list.reset();
    std::unique_ptr<TEKXML> answer;
    // GetSrvXML may hand out an answer even on failure; it is discarded here and the last call
    // error it left stays for the report.
    if (GetSrvXML(request, answer) != ekpcrOK || !answer)
        return ekacrCallFailed;
    const TEKActionCallResult result = ReadActionAnswer(*answer, list);
    // The call itself succeeded and left no error text behind; without one
    // the user would be shown an empty report.
    if (result == ekacrPostActions)
        SetLastCallError(ekbePostActions);
    return result;
}

bool RunPostActionList(const TEKPostActionList &list, IEKPostActionTarget &target)
{
    for (int i = 0; i < list.Count(); ++i) {
        const TEKPostActionItem &item = *list.Items(i);
        switch (item.PostActionType) {
        case ekpaCloseForm:
            target.CloseActiveChild();
            break;
        case ekpaShowMsg:
            target.ShowMessage(item.Message);
            break;
        case ekpaOpenForm:
            // A form that does not open has told the user so; the server's
            // further steps do not depend on it.
            target.OpenForm(item.FormId, item.EntityId, item.InstanceId);
            break;
        case ekpaRefreshData:
            target.RefreshFormValues(item.InstanceId);
            break;
        case ekpaShowDoc:
            target.ShowDocument(item.DocId);
            break;
        case ekpaSetFormData:
            // Values the window cannot take are a fault of the answer, as one
            // that raises: the rest of the list is not carried out.
            if (item.FormData && !target.SetFormData(*item.FormData))
                return false;
            break;
        case ekpaRepPreview:
            target.PreviewReport(item.DocId);
            break;
        case ekpaRefreshMain:
            target.RefreshModuleMenu();
            break;
        case ekpaFileToClient:
            target.SaveDocumentToFile(item.DocType, item.DocId, item.FileName);
            break;
        // Post-action types not handled here are skipped without stopping the list.
        default:
            break;
        }
    }
    return true;
}

std::string FormValueText(const TEKFormValue &value)
{
    // Numbers, dates and no value all give an empty text.
    switch (value.Kind()) {
    case ekfvText:
        return value.AsText();
    case ekfvInteger:
        return std::to_string(value.AsInteger());
    default:
        return {};
    }
}

int FormValueCode(const TEKFormValue &value)
{
    if (value.Kind() == ekfvInteger) {
        const std::int64_t code = value.AsInteger();
        // A value outside int gives 0 instead of being cut to 32 bits.
        if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
            return 0;
        return static_cast<int>(code);
    }
    if (value.Kind() == ekfvText) {
        int code = 0;
        // Text that is not a decimal integer, such as "7a", gives 0.
        return TryStrToInt(value.AsText(), code) ? code : 0;
    }
    return 0;
}

bool IsCodeSetText(std::string_view text)
{
    // A copy, because CutFirstPart takes each piece off the front of the text it is given.
    std::string rest(text);
    for (;;) {
        const std::string piece = CutFirstPart(rest, ',');
        // The first empty piece ends the check as true, whatever follows it, so "3,,x" passes.
        if (piece.empty())
            return true;
        int code = 0;
        if (!TryStrToInt(piece, code))
            return false;
    }
}
