/*
 * Converts form values between typed values in memory and the texts of a "formvalues" element.
 * TEKFormValue holds one kind of value, and TEKFormData keeps an ordered list of items, each with
 * a type, an id and a value. Writing goes through ValueToText, which picks a conversion by data
 * type and never fails, sending the empty text for what does not convert. Reading goes through
 * TextToValue, which can throw; LoadFromXML catches and logs that. CheckValues is the step before
 * writing that reports text values ValueToText would blank or that windows-1250 cannot carry.
 */
#include "EKBFormData.h"

#include "EKCLog.h"
#include "EKWin1250.h"
#include "EKXML.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>

TEKFormValue TEKFormValue::FromText(std::string text)
{
    TEKFormValue v;
    v.FKind = ekfvText;
    v.FText = std::move(text);
    return v;
}

TEKFormValue TEKFormValue::FromInteger(std::int64_t value)
{
    TEKFormValue v;
    v.FKind = ekfvInteger;
    v.FInteger = value;
    return v;
}

TEKFormValue TEKFormValue::FromNumber(double value)
{
    TEKFormValue v;
    v.FKind = ekfvNumber;
    v.FNumber = value;
    return v;
}

// A date-time shares FNumber with a number, and only FKind tells them apart, so AsNumber of a
// date-time gives its day count.
TEKFormValue TEKFormValue::FromDateTime(TEKDateTime value)
{
    TEKFormValue v;
    v.FKind = ekfvDateTime;
    v.FNumber = value;
    return v;
}

bool TEKFormValue::IsEmptyValue() const
{
    switch (FKind) {
    case ekfvNone:
        return true;
    case ekfvText:
        return FText.empty();
    case ekfvInteger:
        return FInteger == 0;
    case ekfvNumber:
    case ekfvDateTime:
        return FNumber == 0;
    }
    // Reached only for a kind outside the enumerators.
    return true;
}

bool TEKFormValue::operator==(const TEKFormValue &other) const
{
    // Kinds must match first, so the integer 1 and the number 1.0 are unequal.
    if (FKind != other.FKind)
        return false;
    switch (FKind) {
    case ekfvNone:
        return true;
    case ekfvText:
        return FText == other.FText;
    case ekfvInteger:
        return FInteger == other.FInteger;
    case ekfvNumber:
    case ekfvDateTime:
        return FNumber == other.FNumber;
    }
    return false;
}

namespace {

// The shortest decimal form that reads back as the same number, with ".".
std::string ShortestNumberText(double value)
{
    // Infinity and NaN are left to FloatToText; only finite values take the to_chars path.
    if (!std::isfinite(value))
        return FloatToText(value, 0);
    char buf[64];
    // to_chars without a format writes the shortest text that reads back exactly, independent of
    // locale: 0.1 gives "0.1", 1.0 gives "1".
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// Integer form of a number as the server expects it: rounded half to even;
// a value outside the 64-bit range or not a number has no integer form.
bool NumberToInt64(double value, std::int64_t &result)
{
    // In the default rounding mode 2.5 rounds to 2 and 3.5 to 4. The bound is 2^63: -2^63 itself
    // converts, while 2^63 and above would overflow the cast, and NaN fails isfinite.
    double r = std::nearbyint(value);
    if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
        return false;
    result = static_cast<std::int64_t>(r);
    return true;
}

// A value of any kind as a day count, for the date types. A text is read in
// the compact wire form.
bool ValueToDateTime(const TEKFormValue &value, TEKDateTime &result)
{
    switch (value.Kind()) {
    case ekfvInteger:
        result = static_cast<double>(value.AsInteger());
        return true;
    case ekfvNumber:
    case ekfvDateTime:
        result = value.AsNumber();
        // A NaN or infinite number is no date.
        return std::isfinite(result);
    case ekfvText:
        // A text counts only in the compact wire form; any other text gives no date.
        if (const std::optional<TEKDateTime> read = ReadCompactDateTime(value.AsText())) {
            result = *read;
            return true;
        }
        return false;
    case ekfvNone:
        break;
    }
    return false;
}

std::string ValueToPlainText(const TEKFormValue &value)
{
    switch (value.Kind()) {
    case ekfvText:
        return value.AsText();
    case ekfvInteger:
        return std::to_string(value.AsInteger());
    case ekfvNumber:
        return ShortestNumberText(value.AsNumber());
    case ekfvDateTime:
        return FormatDateValue("yyyymmddhhnnss", value.AsDateTime());
    case ekfvNone:
        break;
    }
    return {};
}

// The form of the values that travel without CDATA; null when it has one.
const char *PlainFormFault(TEKDataType dataType, std::string_view text)
{
    // The empty text passes, as it carries no value.
    if (text.empty())
        return nullptr;
    switch (dataType) {
    case ekdtRecNumber: {
        // A signed 64-bit number: digits, after a "-" for a negative one.
        const std::string_view digits = text[0] == '-' ? text.substr(1) : text;
        if (digits.empty())
            return "a record number must be digits";
        for (char c : digits)
            if (c < '0' || c > '9')
                return "a record number must be digits";
        return nullptr;
    }
    case ekdtBool:
        return text == "0" || text == "1" ? nullptr : "a yes/no value must be 0 or 1";
    case ekdtSetCList:
        // Only the characters are checked, so ",," or a leading comma passes.
        for (char c : text)
            if ((c < '0' || c > '9') && c != ',')
                return "a set of codes must be digits and commas";
        return nullptr;
    default:
        return nullptr;
    }
}

std::string ValueToIntegerText(const TEKFormValue &value)
{
    std::int64_t i = 0;
    switch (value.Kind()) {
    case ekfvInteger:
        return std::to_string(value.AsInteger());
    case ekfvNumber:
    case ekfvDateTime:
        if (NumberToInt64(value.AsNumber(), i))
            return std::to_string(i);
        return {};
    case ekfvText:
        // ReadInt64 accepts a leading "+", and the text is written again from the number, so "+7"
        // goes out as "7".
        if (const std::optional<std::int64_t> parsed = ReadInt64(value.AsText()))
            return std::to_string(*parsed);
        return {};
    case ekfvNone:
        break;
    }
    return {};
}

std::string ValueToNumericText(const TEKFormValue &value)
{
    switch (value.Kind()) {
    case ekfvInteger:
        return FloatToText(static_cast<double>(value.AsInteger()), 4);
    case ekfvNumber:
    case ekfvDateTime:
        return FloatToText(value.AsNumber(), 4);
    case ekfvText:
        // TextToFloat gives 0 for a text it cannot read, so such a text goes out as zero with four
        // decimals and not as the empty text.
        return FloatToText(TextToFloat(value.AsText()), 4);
    case ekfvNone:
        break;
    }
    return {};
}

std::string ValueToDateText(const TEKFormValue &value, const char *pattern)
{
    TEKDateTime dt = 0;
    if (!ValueToDateTime(value, dt))
        return {};
    return FormatDateValue(pattern, dt);
}

} // namespace

std::string TEKFormData::ValueToText(TEKDataType dataType, const TEKFormValue &value)
{
    // Every empty value goes out as the empty text before any type is looked at.
    if (value.IsEmptyValue())
        return {};
    // A value of another kind than its type expects is converted, never
    // refused: writing a request cannot fail. What does not convert is sent
    // as the empty text, which the server reads as no value.
    switch (dataType) {
    case ekdtString:
        // Strings are the only type wrapped in CDATA.
        return ToCDATA(ValueToPlainText(value));
    case ekdtDate:
        // A date keeps eight digits, so any time part is dropped.
        return ValueToDateText(value, "yyyymmdd");
    case ekdtDateTime:
    case ekdtTime:
        return ValueToDateText(value, "yyyymmddhhnnss");
    case ekdtInteger:
    case ekdtCodeList:
        return ValueToIntegerText(value);
    case ekdtNumeric:
        return ValueToNumericText(value);
    case ekdtRecNumber:
    case ekdtBool:
    case ekdtSetCList: {
        std::string text = ValueToPlainText(value);
        // These three types go out without CDATA, so the text is checked for its form and blanked
        // on failure: a bool given the integer 1 writes "1", the integer 2 writes nothing, and the
        // number 1.0 becomes "1" and passes.
        if (PlainFormFault(dataType, text) != nullptr)
            return {};
        return text;
    }
    case ekdtFile:
    case ekdtUnknown:
        break;
    }
    return {};
}

bool TEKFormData::CheckValue(TEKDataType dataType, const TEKFormValue &value, std::string &reason)
{
    // An empty value passes for every type, matching ValueToText, which writes it as the empty
    // text.
    if (value.IsEmptyValue())
        return true;
    // Only text values are checked. Other kinds are converted by ValueToText, which blanks a bad
    // form silently, so a bool holding the integer 2 passes here.
    if (value.Kind() == ekfvText) {
        if (const char *fault = PlainFormFault(dataType, value.AsText())) {
            reason = fault;
            return false;
        }
        if (!FitsWin1250(value.AsText())) {
            reason = "the text holds a character that windows-1250 cannot carry";
            return false;
        }
    }
    return true;
}

bool TEKFormData::CheckValues(TEKFormValueFault &fault) const
{
    // Stops at the first failing item in list order; fault is written only on failure.
    for (int i = 0; i < FItems.Count(); ++i) {
        const TEKFormDataListItem *item = FItems.Items(i);
        std::string reason;
        if (!CheckValue(item->DataType, item->Value, reason)) {
            fault.Id = item->Id;
            fault.DataType = item->DataType;
            fault.Reason = std::move(reason);
            return false;
        }
    }
    return true;
}

TEKFormValue TEKFormData::TextToValue(TEKDataType dataType, const std::string &text)
{
    switch (dataType) {
    case ekdtString: {
        // The CDATA wrapping is removed, and an empty string afterwards counts as no value.
        std::string s = FromCDATA(text);
        if (s.empty())
            return {};
        return TEKFormValue::FromText(std::move(s));
    }
    case ekdtDate:
    case ekdtDateTime:
    case ekdtTime:
        if (text.empty())
            return {};
        // CompactToDateTime throws EConvertError for a text that is not in the compact form.
        return TEKFormValue::FromDateTime(CompactToDateTime(text));
    case ekdtInteger:
    case ekdtCodeList:
        if (text.empty())
            return {};
        // StrToInt reads only the int range, so a wire text beyond it throws although the value
        // holds 64 bits.
        return TEKFormValue::FromInteger(StrToInt(text));
    case ekdtRecNumber:
        // Unlike the other types, an empty recnumber becomes an empty text value; IsEmptyValue
        // still counts it as no value.
        return TEKFormValue::FromText(text);
    case ekdtBool:
    case ekdtSetCList:
        if (text.empty())
            return {};
        return TEKFormValue::FromText(text);
    case ekdtNumeric:
        if (text.empty())
            return {};
        // No exception here: an unreadable text becomes 0 through TextToFloat.
        return TEKFormValue::FromNumber(TextToFloat(text));
    case ekdtFile:
    case ekdtUnknown:
        break;
    }
    return {};
}

TEKFormDataListItem *TEKFormData::AddValue(TEKDataType dataType, int id, const TEKFormValue &value)
{
    TEKFormDataListItem *item = FItems.Add();
    item->DataType = dataType;
    item->Id = id;
    item->Value = value;
    return item;
}

TEKFormDataListItem *TEKFormData::SetValue(TEKDataType dataType, int id, const TEKFormValue &value)
{
    // Linear search for the first match; later duplicates added by AddValue stay as they are.
    for (int i = 0; i < FItems.Count(); ++i) {
        TEKFormDataListItem *item = FItems.Items(i);
        if (item->Id == id) {
            item->DataType = dataType;
            item->Value = value;
            return item;
        }
    }
    return AddValue(dataType, id, value);
}

bool TEKFormData::LoadFromXML(const TEKXMLElement *element)
{
    // A null or wrongly named element fails without a log entry.
    if (element == nullptr || element->Name() != "formvalues")
        return false;
    try {
        // A leaf has no children, so it loads as an empty list.
        if (element->IsLeaf())
            return true;
        for (const TEKXMLElement *child : *element->Elements()) {
            TEKDataType type = NameToDataType(child->GetAttribute("type"));
            // The value is converted before the id is read, so a bad id throws and that item is
            // not added; the items added before it stay.
            TEKFormValue value = TextToValue(type, std::string(child->Text()));
            int id = StrToInt(child->GetAttribute("id"));
            AddValue(type, id, value);
        }
        return true;
    } catch (const std::exception &e) {
        // Every failure is caught here and logged at level 9, so the caller only sees false.
        WriteLog(9, "TEKFormData.LoadFromXML", e.what());
    } catch (...) {
        WriteLog(9, "TEKFormData.LoadFromXML", "unknown error");
    }
    return false;
}

void TEKFormData::WriteToXML(TEKXML &doc) const
{
    if (doc.AddElement("formvalues") == nullptr)
        return;
    // The items become children of "formvalues"; CloseLevel afterwards moves the cursor back up to
    // it.
    doc.OpenLevel();
    for (int i = 0; i < FItems.Count(); ++i) {
        const TEKFormDataListItem *item = FItems.Items(i);
        TEKXMLElement *el = doc.AddTextElement("item", ValueToText(item->DataType, item->Value));
        // An item the document refused is skipped, and the rest are still written.
        if (el == nullptr)
            continue;
        el->AddAttribute("id", std::to_string(item->Id));
        el->AddAttribute("type", DataTypeToName(item->DataType));
    }
    doc.CloseLevel();
}
