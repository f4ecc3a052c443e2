// Reading and writing the controls of a form window's fields.

#include "EKCFieldControls.h"

#include "EKBFormData.h"
#include "EKBFormDesc.h"
#include "EKCForm.h"
#include "EKCLog.h"
#include "EKCWidgetProperties.h"
#include "EKList.h"
#include "EKQtDatePicker.h"
#include "EKQtMaskEdit.h"
#include "EKQtNumEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

QString ControlName(std::int32_t fieldId)
{
    return QString::fromStdString(FieldIdToName(fieldId));
}


// A check list is a QListWidget that declares SelectedValues, the property that Read, Write and
// SetValues go through. A list widget without it is never treated as one.
bool IsCheckList(const QWidget *control)
{
    return qobject_cast<const QListWidget *>(control) &&
           TEKCFieldControls::HasProperty(*control, "SelectedValues");
}

// The text of a datetime field's time edit, whichever kind of edit it is.
std::string TimeEditTextOf(const QWidget *time)
{
    if (const auto *masked = qobject_cast<const TEKMaskEdit *>(time))
        return masked->Text().toStdString();
    if (const auto *edit = qobject_cast<const QLineEdit *>(time))
        return edit->text().toStdString();
    // Any other kind of widget, or no widget at all (qobject_cast of null gives null), reads as
    // empty text.
    return std::string();
}

void SetTimeEditText(QWidget *time, const QString &text)
{
    // A time edit of another kind, or one that was not found, is left as it is.
    if (auto *masked = qobject_cast<TEKMaskEdit *>(time))
        masked->SetText(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(time))
        edit->setText(text);
}

void SetTextOrMemo(QWidget *control, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        memo->setPlainText(text);
}

// A file field uploads the file its edit names: only the user may name it.
// The edits of file fields carry their position; a group that knows the field
// tells it by its type.
bool IsFileField(std::int32_t fieldId, const QWidget *control, const TEKFormDataGroup *group)
{
    // When the group knows the field, its data type alone decides. Otherwise a line edit carrying
    // the file-position property counts, so a file field stays guarded even without a group.
    if (group)
        if (const TEKFormDataGrItem *field = group->GetItemByFieldId(fieldId))
            return field->DataType == ekdtFile;
    return qobject_cast<const QLineEdit *>(control) &&
           control->property(kFilePositionProperty).isValid();
}

void IgnoreServerPath(std::int32_t fieldId, const char *source)
{
    // The log names the request and the field id but not the path that the server sent.
    WriteLog(8, "TEKCFieldControls",
             "a value from " + std::string(source) + " for file field " + std::to_string(fieldId) +
                 " is ignored: only the user chooses the file to send");
}

} // namespace

bool TEKCFieldControls::IsCodeListCombo(const QObject *control)
{
    // A combo is a code list only when it declares SelectedCode, the property that carries the
    // selected code in and out.
    return qobject_cast<const QComboBox *>(control) && HasProperty(*control, "SelectedCode");
}

bool TEKCFieldControls::HasProperty(const QObject &object, const char *name)
{
    // Only properties declared in the meta-object are found; a dynamic property set with
    // setProperty at run time is not.
    return object.metaObject()->indexOfProperty(name) >= 0;
}

std::string TEKCFieldControls::LocalPath(const QString &path)
{
    // The shown path becomes the bytes of the local file system's encoding; DisplayPath turns such
    // bytes back into text for an edit.
    return QFile::encodeName(path).toStdString();
}

QString TEKCFieldControls::DisplayPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QWidget *TEKCFieldControls::ControlOf(std::int32_t fieldId, TEKDataType dataType) const
{
    const QString name = ControlName(fieldId);
    // A datetime field has two controls: the "_d" date picker, which stands for the field, and the
    // "_t" time edit that TimeEditOf finds.
    return FForm.FindControl(dataType == ekdtDateTime ? name + "_d" : name);
}

QWidget *TEKCFieldControls::TimeEditOf(std::int32_t fieldId) const
{
    return FForm.FindControl(ControlName(fieldId) + "_t");
}

// Found stays false when the field has no control or the control is not of the kind its type
// needs, so such a field reads as not found rather than as empty.
TEKControlReading TEKCFieldControls::Read(const TEKFormDataGrItem &field) const
{
    TEKControlReading reading;
    QWidget *control = ControlOf(field.FieldId, field.DataType);
    if (!control)
        return reading;
    switch (field.DataType) {
    case ekdtDate:
    case ekdtTime:
    case ekdtDateTime: {
        auto *picker = qobject_cast<TEKDatePicker *>(control);
        if (!picker)
            return reading;
        reading.Found = true;
        reading.Checked = picker->Checked();
        reading.DateTime = picker->DateTime();
        reading.Typed = picker->Text().toStdString();
        if (field.DataType == ekdtDateTime)
            reading.Text = TimeEditTextOf(TimeEditOf(field.FieldId));
        return reading;
    }
    case ekdtCodeList:
        if (IsCodeListCombo(control)) {
            reading.Found = true;
            reading.Code = control->property("SelectedCode").toInt();
        }
        return reading;
    case ekdtSetCList:
        if (IsCheckList(control)) {
            reading.Found = true;
            reading.Text = control->property("SelectedValues").value<std::string>();
        }
        return reading;
    case ekdtBool:
        if (auto *box = qobject_cast<QCheckBox *>(control)) {
            reading.Found = true;
            reading.Checked = box->isChecked();
        }
        return reading;
    case ekdtNumeric:
        if (auto *edit = qobject_cast<TEKNumEdit *>(control)) {
            reading.Found = true;
            reading.Number = edit->Value();
            // Typed keeps the raw text beside the parsed number, and Decimals the edit's
            // precision.
            reading.Typed = edit->text().toStdString();
            reading.Decimals = edit->Decimals();
        }
        return reading;
    // Every other type, file fields included, reads a one-line edit or a memo; any other control
    // reads as not found.
    default:
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            reading.Found = true;
            reading.Text = edit->text().toStdString();
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
            reading.Found = true;
            reading.Text = memo->toPlainText().toStdString();
        }
        return reading;
    }
}

// False only when the value cannot be read as its type, or when the plan's SkipOtherKind is false
// and the control is of another kind. A field without a control gives true.
bool TEKCFieldControls::Write(const TEKFreeFormValue &value, const TEKFormDataGroup &group,
                              TEKIntCollection *emptyDates) const
{
    const TEKFormDataGrItem *field = group.GetItemByFieldId(value.FieldId);
    // A server's value never reaches a file field's edit: whatever that edit names is uploaded
    // when an action runs.
    if (field && field->DataType == ekdtFile) {
        // An empty value is what every server sends for a file field: nothing to say.
        if (!value.Text.empty())
            IgnoreServerPath(field->FieldId, "getdata");
        return true;
    }
    const bool seconds = field && field->EdStringLines == 1;
    TEKValueWrite write;
    // PlanValueWrite picks the target control kind and converts the value, with Today() for dates;
    // the code below only applies that plan.
    if (!PlanValueWrite(value, seconds, Today(), write)) {
        WriteLog(9, "TEKCForm.LoadData",
                 "field " + std::to_string(value.FieldId) + ": the value cannot be read as " +
                     DataTypeToName(NameToDataType(value.Type)));
        return false;
    }
    if (write.Target == TEKValueTarget::None)
        return true;
    // Only a date and time pair looks up the "_d" picker; every other target looks up the bare
    // name, which ekdtString gives.
    QWidget *control = ControlOf(value.FieldId, write.Target == TEKValueTarget::DateTimePair
                                                    ? ekdtDateTime
                                                    : ekdtString);
    if (!control)
        return true;
    // What a control of another kind than the type needs does with the value.
    const bool otherKindGoesOn = write.SkipOtherKind;
    const QString text = QString::fromStdString(write.Text);
    switch (write.Target) {
    case TEKValueTarget::TextOrMemo:
        SetTextOrMemo(control, text);
        return true;
    case TEKValueTarget::LineEdit:
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setText(text);
        return true;
    case TEKValueTarget::CheckBox:
        if (auto *box = qobject_cast<QCheckBox *>(control))
            box->setChecked(write.Checked);
        return true;
    case TEKValueTarget::DatePicker:
    case TEKValueTarget::TimePicker: {
        auto *picker = qobject_cast<TEKDatePicker *>(control);
        // A control of the wrong kind is left untouched; whether loading goes on is then the
        // plan's SkipOtherKind.
        if (!picker)
            return otherKindGoesOn;
        picker->SetDateTime(write.DateTime);
        picker->SetChecked(write.Checked);
        // The field is recorded only when the caller passed a collection; with null the empty date
        // is still written, just not noted.
        if (write.EmptyDate && emptyDates)
            emptyDates->AddInt(value.FieldId);
        return true;
    }
    case TEKValueTarget::DateTimePair: {
        auto *picker = qobject_cast<TEKDatePicker *>(control);
        if (!picker)
            return otherKindGoesOn;
        // When SetDate is false the picker keeps its date; only its checked state and the time
        // edit's text can change.
        if (write.SetDate)
            picker->SetDateTime(write.DateTime);
        picker->SetChecked(write.Checked);
        if (write.HasText)
            SetTimeEditText(TimeEditOf(value.FieldId), text);
        return true;
    }
    case TEKValueTarget::CodeListCombo:
        if (!IsCodeListCombo(control))
            return otherKindGoesOn;
        control->setProperty("SelectedCode", write.Code);
        return true;
    case TEKValueTarget::NumEdit:
        if (auto *edit = qobject_cast<TEKNumEdit *>(control)) {
            edit->SetValue(write.Number);
            return true;
        }
        return otherKindGoesOn;
    case TEKValueTarget::CheckListBox:
        if (!IsCheckList(control))
            return otherKindGoesOn;
        control->setProperty("SelectedValues", QVariant::fromValue(write.Text));
        return true;
    case TEKValueTarget::None:
        return true;
    }
    // Reached only for a target value outside the listed enumerators.
    return true;
}

bool TEKCFieldControls::SetValues(const TEKFormData &values, const TEKFormDataGroup *group) const
{
    // A set of codes that a check list cannot take would leave that list
    // half set: such values are refused before anything changes.
    for (int i = 0; i < values.Count(); ++i) {
        const TEKFormDataListItem &item = *values.Items().Items(i);
        // Only set-list items whose control is a check list are checked here. Any other item, or a
        // value that is code-set text, passes on to the second loop.
        if (item.DataType != ekdtSetCList || !IsCheckList(ControlOf(item.Id)) ||
            IsCodeSetText(FormValueText(item.Value)))
            continue;
        // The message names the field by the group's caption when the group knows it, and by its
        // control name otherwise.
        const TEKFormDataGrItem *field = group ? group->GetItemByFieldId(item.Id) : nullptr;
        // Nothing has been written yet, so a refusal leaves every control as it was.
        ShowUserError("setting form values",
                      FieldValueMessage(field ? field->Caption : FieldIdToName(item.Id),
                                        "the value is not a list of codes"));
        return false;
    }
    for (int i = 0; i < values.Count(); ++i) {
        const TEKFormDataListItem &item = *values.Items().Items(i);
        QWidget *control = ControlOf(item.Id);
        if (!control)
            continue;
        // Checked before the type switch, so even a string value for a file field's edit is
        // dropped.
        if (IsFileField(item.Id, control, group)) {
            if (!FormValueText(item.Value).empty())
                IgnoreServerPath(item.Id, "setformdata");
            continue;
        }
        // Only strings, code lists and set lists are written here; values of other types are
        // passed over.
        switch (item.DataType) {
        case ekdtString:
            SetTextOrMemo(control, QString::fromStdString(FormValueText(item.Value)));
            break;
        case ekdtCodeList:
            if (IsCodeListCombo(control))
                control->setProperty("SelectedCode", FormValueCode(item.Value));
            break;
        case ekdtSetCList:
            // The first loop refused any value this list cannot take, so this write sets the whole
            // list.
            if (IsCheckList(control))
                control->setProperty("SelectedValues",
                                     QVariant::fromValue(FormValueText(item.Value)));
            break;
        default:
            break;
        }
    }
    return true;
}

std::string TEKCFieldControls::FilePath(const TEKFormDataGrItem &field) const
{
    // A read-only file field has no "..." button and takes no typing: whatever
    // it holds, the user did not choose it.
    const auto *edit = qobject_cast<const QLineEdit *>(ControlOf(field.FieldId));
    // A disabled or read-only edit gives an empty path, which SendFileFields treats as nothing to
    // send.
    if (!edit || field.ReadOnly || !edit->isEnabled())
        return std::string();
    // Returned in the file system's encoding so that the bytes match the file the user picked.
    return LocalPath(edit->text());
}

void TEKCFieldControls::PutChosenFile(int position, const std::string &path,
                                      const TEKFormDataGroup *group) const
{
    const QString chosen = DisplayPath(path);
    // The edit is found by the position stored in its file-position property, not by field id;
    // only the first edit with that position takes the path.
    for (QLineEdit *edit : FForm.LineEdits()) {
        const QVariant editTag = edit->property(kFilePositionProperty);
        if (editTag.isValid() && editTag.toInt() == position) {
            edit->setText(chosen);
            break;
        }
    }
    const TEKFormDataGrItem *nameField = nullptr;
    // The last item of the group marked IsFileName wins. Without a group, or without such an item,
    // only the file field's edit changes.
    for (int i = 0; group && i < group->Count(); ++i)
        if (group->Items(i)->IsFileName)
            nameField = group->Items(i);
    if (nameField)
        SetTextOrMemo(ControlOf(nameField->FieldId), QFileInfo(chosen).fileName());
}

void TEKCFieldControls::ResetEmptyDates(const TEKIntCollection &fields) const
{
    for (int i = 0; i < fields.Count(); ++i)
        if (auto *picker = qobject_cast<TEKDatePicker *>(ControlOf(fields.Items(i)->Value))) {
            picker->SetDateTime(DateOnly(Today()));
            picker->SetChecked(false);
        }
}

void TEKCFieldControls::SetTimeFormats() const
{
    // The form's controls sit on its central surface, beside the window's
    // own children; the controls of other windows further down are not its.
    QList<QObject *> controls = FForm.children();
    if (QWidget *surface = FForm.FieldSurface())
        controls += surface->children();
    // Only pickers of the Time kind get "H:mm": hours without a leading zero and two-digit
    // minutes, so five past nine shows as 9:05.
    for (QObject *child : controls)
        if (auto *picker = qobject_cast<TEKDatePicker *>(child);
            picker && picker->Kind() == TEKPickerKind::Time)
            picker->SetDisplayFormat("H:mm");
}
