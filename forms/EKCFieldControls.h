#pragma once

// The controls of a free form's fields, as the form window reads and writes
// them: what a field's control shows, a value of the server written into it,
// the values an action or a post-action sets, the file fields' paths and the
// pickers of empty dates. The controls are found by their names ("c" and the
// field id, "_d" and "_t" for a datetime field's two) among the window's
// direct children and those of its central surface.

#include "EKCActionLogic.h"
#include "EKCFormDataLogic.h"

#include <QString>

#include <cstdint>
#include <string>

class QObject;
class QWidget;
class TEKCForm;
class TEKFormData;
class TEKFormDataGroup;
class TEKIntCollection;

class TEKCFieldControls
{
public:
    explicit TEKCFieldControls(const TEKCForm &form) : FForm(form) {}

    // The control of the field id; for a datetime field its date picker.
    QWidget *ControlOf(std::int32_t fieldId, TEKDataType dataType = ekdtString) const;
    // The "_t" edit of a datetime field.
    QWidget *TimeEditOf(std::int32_t fieldId) const;

    // What the controls of the field show.
    TEKControlReading Read(const TEKFormDataGrItem &field) const;
    // Writes one value of the server into its field's control; a value for a
    // field of the group only. A date the answer leaves empty goes onto
    // emptyDates (when given). A value for a file field is ignored (with a
    // level-8 log line): the server never names a file to send. False
    // abandons the load.
    bool Write(const TEKFreeFormValue &value, const TEKFormDataGroup &group,
               TEKIntCollection *emptyDates) const;
    // Sets text edits and memos (string), code list combos (codelist) and
    // check list boxes (setclist) from the values; other types, file fields
    // (logged at level 8) and fields without such a control are skipped. A
    // set of codes that is not one changes nothing at all: false after the
    // message.
    bool SetValues(const TEKFormData &values, const TEKFormDataGroup *group) const;

    // The path in a file field's edit, as the file system spells it: the
    // path the user typed or chose. Empty for a read-only field, which the
    // user can neither type into nor choose for.
    std::string FilePath(const TEKFormDataGrItem &field) const;
    // Puts a chosen file into the file field whose edit and "..." button
    // share the position: the full path into its edit, the bare name into
    // the last field of the group marked IsFileName.
    void PutChosenFile(int position, const std::string &path, const TEKFormDataGroup *group) const;

    // Gives the pickers of the fields today's date, unchecked.
    void ResetEmptyDates(const TEKIntCollection &fields) const;
    // Time pickers show hours and minutes.
    void SetTimeFormats() const;

    // Whether an editor publishes the property (the code list editors do:
    // this layer reads them without knowing their classes).
    static bool HasProperty(const QObject &object, const char *name);
    // A code list editor: a combo that publishes its selected code.
    static bool IsCodeListCombo(const QObject *control);
    // Paths travel as the file system spells them, not as display text.
    static std::string LocalPath(const QString &path);
    static QString DisplayPath(const std::string &path);

private:
    const TEKCForm &FForm;
};
