#pragma once

// What running a form action decides without a widget: reading "c<id>" names,
// the values an action sends, the "action" request and its answer, and the
// post-actions the module window carries out.

#include "EKBFormData.h"
#include "EKCodecs.h"
#include "EKPFormAddress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TEKFormDataGrItem;
class TEKFormDataGroup;
class TEKMemDataSet;
class TEKPostActionList;
class TEKXML;

// What running a server action decides without any widget: the form values
// of the fields, the "action" request and its answer, and the order in which
// the answer's post-actions are carried out. The window classes read their
// controls and carry the post-actions out.

// --- Form values from the controls -------------------------------------------------

// What the control of a free form's field shows, as the window reads it. Only
// the members that the field's type uses count.
struct TEKControlReading
{
    // The field's control of the kind its type needs is there.
    bool Found = false;
    // A text edit or memo; the "_t" edit of a datetime field; the codes of a
    // check list box ("3,7").
    std::string Text;
    // A picker's or a check box's check state.
    bool Checked = false;
    // A date or time picker's value; the "_d" picker of a datetime field.
    TEKDateTime DateTime = 0;
    // A numeric edit's number.
    double Number = 0;
    // A code list combo's selected code.
    int Code = 0;
    // The text a date or time picker (the "_d" picker of a datetime field)
    // or a numeric edit shows, as the user typed it: when given, the value
    // is read from it and a text that is no value is the field's fault.
    std::optional<std::string> Typed;
    // The decimals a numeric edit takes; any number of them when negative.
    int Decimals = -1;
};

// A field whose control holds what cannot be sent, and why.
struct TEKFieldFault
{
    std::int32_t FieldId = 0;
    TEKDataType DataType = ekdtUnknown;
    std::string Caption;
    std::string Reason;
};

// A typed integer: an optional sign and decimal digits within 32 bits;
// surrounding blanks are ignored. False for anything else.
bool ParseIntegerText(std::string_view text, std::int32_t &value);
// The time of day of a time edit's text: hours at positions 1-2, minutes at
// 4-5 and, with seconds, seconds at 7-8 (0 without). All of those blank is
// midnight. False for a part left half-typed or blank while another is
// filled, and for an impossible time (25:00).
bool ParseTimeEditText(std::string_view text, bool seconds, TEKDateTime &time);

// The value of a field from its reading: no value where the control gives
// none. False, with the reason in words, for a typed text that does not
// convert.
bool FieldValueOf(const TEKFormDataGrItem &field, const TEKControlReading &reading,
                  TEKFormValue &value, std::string &reason);

// The message that stops an action because of a field's value: it names the
// field by its caption.
std::string FieldValueMessage(const std::string &caption, const std::string &reason);

// One message that names every faulty field, a line each, in their order.
std::string FieldFaultsMessage(const std::vector<TEKFieldFault> &faults);

// Every field of the data group in order, each read by read and set in data
// under its type and field id; then every value is checked for the wire
// (TEKFormData::CheckValues). False when a value cannot be sent, with every
// field whose value cannot be read in faults (or, when all could be read,
// the first that cannot be sent); data is then incomplete.
using TEKControlReader = std::function<TEKControlReading(const TEKFormDataGrItem &field)>;
bool CollectFreeFormValues(const TEKFormDataGroup &group, const TEKControlReader &read,
                           TEKFormData &data, std::vector<TEKFieldFault> &faults);
// The same with the faults as the message for the user.
bool CollectFreeFormValues(const TEKFormDataGroup &group, const TEKControlReader &read,
                           TEKFormData &data, std::string &message);
// The one value of a browse form: its key field (integer) with the current
// row's key; 0 without a data set, a current row or the key column.
void CollectBrowseValues(const TEKFormDataGroup &group, const TEKMemDataSet *dataSet,
                         TEKFormData &data);

// --- The "action" request ----------------------------------------------------------

// Results of CallFormAction.
enum TEKActionCallResult : int
{
    ekacrOK = 0,
    ekacrCallFailed = -1,
    ekacrPostActions = 12, // the answer's post-actions cannot be read
};

// The "action" request: moduleid, id, formid, entityid, forminstance, then
// "formvalues" (also when it holds no item).
std::unique_ptr<TEKXML> MakeActionRequest(const TEKFormAddress &address, std::int32_t actionId,
                                          const TEKFormData &values);
// The post-actions of an answer: a list (possibly empty) when the root has a
// "postactions" child, none without one. ekacrPostActions, and no list, when
// that child cannot be read.
TEKActionCallResult ReadActionAnswer(const TEKXML &answer,
                                     std::unique_ptr<TEKPostActionList> &list);
// Sends the request directly (not as a background call) and reads the answer.
// A failure leaves the last call error set (ekbePostActions for an unreadable
// list), so that ReportCallError always has a text to show.
TEKActionCallResult CallFormAction(const TEKXML &request, std::unique_ptr<TEKPostActionList> &list);

// --- Post-actions ------------------------------------------------------------------

// What the module window does for each post-action. The operations that
// return false have failed and have told the user so; only values that the
// active child cannot take stop the list, the others fail alone.
class IEKPostActionTarget
{
public:
    // Asks the active child, if any, to close.
    virtual void CloseActiveChild() = 0;
    virtual void ShowMessage(const std::string &message) = 0;
    virtual bool OpenForm(std::int32_t formId, std::int32_t entityId, std::int32_t instance) = 0;
    virtual void RefreshFormValues(std::int32_t instance) = 0;
    // The active child's, or the module window's without one.
    virtual bool ShowDocument(std::int32_t docId) = 0;
    // The active child's, if any.
    virtual bool SetFormData(const TEKFormData &values) = 0;
    virtual void PreviewReport(std::int32_t dataId) = 0;
    virtual void RefreshModuleMenu() = 0;
    // The active child's, or the module window's without one.
    virtual bool SaveDocumentToFile(std::int32_t docType, std::int32_t docId,
                                    const std::string &fileName) = 0;

protected:
    ~IEKPostActionTarget() = default;
};

// Carries the post-actions out in list order. A form that does not open and
// a document that is not shown or saved leave the rest going on; a
// "setformdata" whose values the active child refuses (the counterpart of a
// step that raises) leaves the rest undone: false then.
bool RunPostActionList(const TEKPostActionList &list, IEKPostActionTarget &target);

// --- Form values set by the server -------------------------------------------------

// A value as the text of a text edit: a text as it is, an integer in decimal,
// empty for no value.
std::string FormValueText(const TEKFormValue &value);
// A value as a code: an integer (or a decimal text) within 32 bits; 0 for no
// value and for anything else.
int FormValueCode(const TEKFormValue &value);
// Whether a text is codes a check list box takes: decimal integers separated
// by ",", read up to the first empty piece ("3,7," and "3,,x" are fine, "3,x"
// is not).
bool IsCodeSetText(std::string_view text);
