// Loading a form's data without a widget: "getdata" and writing values.

#include "EKCFormDataLogic.h"

#include "EKCActionLogic.h"
#include "EKCodecs.h"
#include "EKRecNumber.h"
#include "EKTypes.h"
#include "EKXML.h"

#include <optional>

// Builds the getdata request for one form's data group and reads the free-form values of its
// answer. It then turns each value into a plan for how a window's editor is to be written, and
// words the texts that report failures. ReadFreeFormValues yields an id, a type name and the raw
// text for each value. PlanValueWrite maps the type to a kind of editor and fills only the fields
// that kind uses, returning false when the text cannot be read. ValueLoadReason words either that
// failure or a missing editor. Nothing here touches a widget or keeps state.
std::unique_ptr<TEKXML> MakeGetDataRequest(const TEKFormAddress &address, std::int32_t dataGroupId,
                                           bool reload)
{
    auto request = std::make_unique<TEKXML>();
    request->SetName("getdata");
    request->AddAttribute("moduleid", std::to_string(address.ModuleId));
    request->AddAttribute("formid", std::to_string(address.FormId));
    request->AddAttribute("entityid", std::to_string(address.EntityId));
    request->AddAttribute("instance", std::to_string(address.Instance));
    request->AddAttribute("datagroupid", std::to_string(dataGroupId));
    request->AddAttribute("reload", reload ? "1" : "0");
    return request;
}

std::vector<TEKFreeFormValue> ReadFreeFormValues(const TEKXML &answer, bool &complete)
{
    // complete stays true for an answer with another name or with no values. It turns false only
    // when a value lacks a readable integer id.
    complete = true;
    std::vector<TEKFreeFormValue> values;
    if (answer.Name() != "re_getdata" || answer.ElementCount() == 0)
        return values;
    const TEKXMLElement *first = answer.ElementByOrd(1);
    if (first->ElementCount() == 0)
        return values;
    values.reserve(static_cast<std::size_t>(first->ElementCount()));
    for (const TEKXMLElement *value : *first->Elements()) {
        const std::optional<int> id = ReadInteger(value->GetAttribute("id"));
        // Reading stops at the first value without an integer id. The values read before it are
        // still returned, so the caller gets a partial list with complete false.
        if (!id) {
            complete = false;
            break;
        }
        values.push_back({*id, value->GetAttribute("type"), std::string(value->Text())});
    }
    return values;
}

// Missing characters become spaces. For a value of twelve characters whose last four are "1430",
// seconds true gives "14:30:  ".
std::string TimeEditText(std::string_view value, bool seconds)
{
    // Characters 9-10, 11-12 and 13-14 of the value, counted from 1.
    const auto part = [&](std::size_t from) {
        std::string two(2, ' ');
        for (std::size_t i = 0; i < 2; ++i)
            if (from + i < value.size())
                two[i] = value[from + i];
        return two;
    };
    std::string text = part(8) + ":" + part(10);
    if (seconds)
        text += ":" + part(12);
    return text;
}

bool PlanValueWrite(const TEKFreeFormValue &value, bool showsSeconds, TEKDateTime today,
                    TEKValueWrite &write)
{
    // The reset comes first, so every field a case leaves alone holds its default, whatever the
    // caller passed in.
    write = TEKValueWrite();
    const std::string &text = value.Text;
    switch (NameToDataType(value.Type)) {
    case ekdtString:
        write.Target = TEKValueTarget::TextOrMemo;
        write.SkipOtherKind = true;
        write.HasText = true;
        write.Text = FromCDATA(text);
        return true;
    case ekdtDate: {
        write.Target = TEKValueTarget::DatePicker;
        // An empty date still puts today's date into the plan, but marks it empty and leaves
        // SetDate unset.
        if (text.empty()) {
            write.DateTime = DateOnly(today);
            write.EmptyDate = true;
            return true;
        }
        const std::optional<TEKDateTime> date = ReadCompactDateTime(text);
        if (!date)
            return false;
        write.Checked = true;
        write.SetDate = true;
        write.DateTime = DateOnly(*date);
        return true;
    }
    case ekdtDateTime: {
        write.Target = TEKValueTarget::DateTimePair;
        if (text.empty())
            return true;
        // Only the first eight characters are read as the date. The time of day goes into the text
        // through TimeEditText, not into DateTime.
        const std::optional<TEKDateTime> date =
            ReadCompactDateTime(std::string_view(text).substr(0, 8));
        if (!date)
            return false;
        write.Checked = true;
        write.SetDate = true;
        write.DateTime = *date;
        write.HasText = true;
        write.Text = TimeEditText(text, showsSeconds);
        return true;
    }
    case ekdtTime: {
        write.Target = TEKValueTarget::TimePicker;
        TEKDateTime time = 0;
        if (!text.empty()) {
            // A date alone ("yyyymmdd") is that day at midnight: a time of
            // day 00:00:00, which counts as empty below.
            const std::optional<TEKDateTime> read = ReadCompactDateTime(text);
            if (!read)
                return false;
            time = *read;
        }
        int hour = 0, minute = 0, second = 0, msec = 0;
        DecodeTime(time, hour, minute, second, msec);
        write.DateTime = time;
        write.Checked = hour != 0 || minute != 0 || second != 0;
        write.EmptyDate = !write.Checked;
        return true;
    }
    case ekdtInteger:
        write.Target = TEKValueTarget::LineEdit;
        write.SkipOtherKind = true;
        write.HasText = true;
        // The integer text is passed on unchecked, so this case never fails.
        write.Text = text;
        return true;
    case ekdtCodeList: {
        write.Target = TEKValueTarget::CodeListCombo;
        // No code: the empty entry (code -1) where the combo has one, no
        // entry selected where it has none; as an empty integer shows
        // nothing, and so that a record saved without a code opens again.
        if (text.empty()) {
            write.Code = kNoCode;
            return true;
        }
        const std::optional<int> code = ReadInteger(text);
        if (!code)
            return false;
        write.Code = *code;
        return true;
    }
    case ekdtRecNumber: {
        write.Target = TEKValueTarget::TextOrMemo;
        write.SkipOtherKind = true;
        write.HasText = true;
        // A record not numbered yet comes empty; it shows nothing, as in the grid.
        if (text.empty())
            return true;
        // Text that FormatRecNumberText cannot format makes the value unreadable.
        const std::optional<std::string> shown = FormatRecNumberText(text);
        if (!shown)
            return false;
        write.Text = *shown;
        return true;
    }
    case ekdtBool:
        write.Target = TEKValueTarget::CheckBox;
        write.SkipOtherKind = true;
        // Only "1" counts as checked. "0", an empty text or any other text leaves the box
        // unchecked without failing.
        write.Checked = text == "1";
        return true;
    case ekdtNumeric:
        write.Target = TEKValueTarget::NumEdit;
        // Whatever TextToFloat returns is taken, so this case never returns false.
        write.Number = TextToFloat(text);
        return true;
    case ekdtSetCList:
        write.Target = TEKValueTarget::CheckListBox;
        if (!IsCodeSetText(text))
            return false;
        write.HasText = true;
        write.Text = text;
        return true;
    // Unknown type names are accepted, with nothing planned beyond the reset.
    default:
        return true;
    }
}

namespace {

// A value quoted in a reason: at most this many characters of it (whole
// UTF-8 sequences), control characters shown as spaces.
constexpr std::size_t kQuotedValueLength = 40;

// A byte that is not a UTF-8 continuation (10xxxxxx) starts a character. When the 41st character
// would start, "..." replaces the rest, so 45 ASCII letters show as 40 plus "...", while exactly
// 40 show whole. Continuation bytes are copied without being counted, so no sequence is cut.
std::string QuotedValue(std::string_view text)
{
    std::string quoted;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool starts = (c & 0xC0) != 0x80;
        if (starts && shown++ == kQuotedValueLength) {
            quoted += "...";
            break;
        }
        quoted += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    return "\"" + quoted + "\"";
}

} // namespace

std::string ValueLoadReason(const std::string &caption, const TEKFreeFormValue &value,
                            bool readable)
{
    // The type name goes through NameToDataType and back, so the reason spells the type as
    // DataTypeToName does. An empty caption falls back to the field id's name.
    const std::string type = DataTypeToName(NameToDataType(value.Type));
    const std::string field = caption.empty() ? FieldIdToName(value.FieldId) : caption;
    if (!readable)
        return field + ": the value " + QuotedValue(value.Text) + " cannot be read as " + type;
    return field + ": the window has no editor of the kind a " + type + " value needs";
}

std::string FormKindReason(std::int32_t formId)
{
    return "form " + std::to_string(formId) + " is neither a free form nor a browse form";
}

std::string GridDateTimeFormat(bool seconds)
{
    // Day, month and year come first, then hours and minutes; ":ss" is added only when seconds are
    // asked for.
    return seconds ? "dd.mm.yyyy hh:nn:ss" : "dd.mm.yyyy hh:nn";
}
