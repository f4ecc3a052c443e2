#pragma once

// What loading a form's data decides without any widget: the "getdata"
// request, the values of a free form's answer and how each is written into
// the control of its field, and the display of date-time columns.

#include "EKCodecs.h"
#include "EKPFormAddress.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TEKXML;

// --- Data loading ------------------------------------------------------------------

// The "getdata" request: the root with no children and no text, and the six
// attributes moduleid, formid, entityid, instance, datagroupid and reload
// ("1" or "0"), in that order.
std::unique_ptr<TEKXML> MakeGetDataRequest(const TEKFormAddress &address, std::int32_t dataGroupId,
                                           bool reload);

// One value of a free form's answer: the field id, the type name and the text
// exactly as received.
struct TEKFreeFormValue
{
    std::int32_t FieldId = 0;
    std::string Type;
    std::string Text;
};
// The values of a free form's "getdata" answer, in order. None unless the
// root is "re_getdata" with children and its first child has children. A
// value whose "id" is not a decimal integer ends the list: complete is then
// false, and the values before it are kept.
std::vector<TEKFreeFormValue> ReadFreeFormValues(const TEKXML &answer, bool &complete);

// The time edit text of a compact date-time value ("yyyymmddhhnnss"):
// "hh:nn", or "hh:nn:ss" when the field shows seconds; the characters as
// received, blanks where the value is short.
std::string TimeEditText(std::string_view value, bool seconds);

// What writing one value of a free form does to the control of its field.
// The control kinds a value type goes to:
enum class TEKValueTarget : std::uint8_t
{
    None,          // file and unknown types: nothing is written
    TextOrMemo,    // string and recnumber: Text
    DatePicker,    // date: Checked and DateTime
    DateTimePair,  // datetime: the "_d" picker (Checked, DateTime when SetDate)
                   // and the "_t" edit (Text when HasText)
    TimePicker,    // time: Checked and DateTime
    LineEdit,      // integer (single-line only): Text
    CodeListCombo, // Code
    CheckBox,      // Checked
    NumEdit,       // Number
    CheckListBox,  // Text, a list of codes
};

// The code a code list value without a code selects: the combo's empty entry.
constexpr int kNoCode = -1;

struct TEKValueWrite
{
    TEKValueTarget Target = TEKValueTarget::None;
    // A control of another kind skips the value; otherwise it abandons the load.
    bool SkipOtherKind = false;
    bool Checked = false;
    bool SetDate = false;
    TEKDateTime DateTime = 0;
    bool HasText = false;
    std::string Text;
    int Code = 0;
    double Number = 0;
    // The field goes into the window's list of empty date fields.
    bool EmptyDate = false;
};

// A date field that the answer leaves out keeps its picker as built:
// unchecked, so that it sends no value until the user enters a date (which
// checks it). A picker built checked would send today's date, which neither
// the server nor the user chose.
//
// How a value of a free form's answer is written, by the type the value
// names (not the description's). showsSeconds: the field's time edit shows
// seconds; today: the date an empty date shows. False when the text cannot
// be converted for its type (a malformed date or time, a code that is not a
// decimal integer, a record number that is not a 64-bit integer, a set of
// codes that is not one): the load is then abandoned. An empty record number
// writes an empty text, an empty code kNoCode; a time given as a date alone
// is midnight, that is empty.
bool PlanValueWrite(const TEKFreeFormValue &value, bool showsSeconds, TEKDateTime today,
                    TEKValueWrite &write);

// The reason shown below error code 13 when a value of the answer abandons
// the load: the field's caption (its control name without one) and the value
// as received, quoted and cut short, when it cannot be read as its type
// (readable false); else that the window's control is of another kind.
std::string ValueLoadReason(const std::string &caption, const TEKFreeFormValue &value,
                            bool readable);
// The reason shown below error code 10: the form whose kind holds no data.
std::string FormKindReason(std::int32_t formId);

// The display format of a date-time column of a browse grid.
std::string GridDateTimeFormat(bool seconds);
