// Showing the user the field whose value is faulty.

#include "EKCFieldFaults.h"

#include "EKBFormDesc.h"
#include "EKCFieldControls.h"
#include "EKCForm.h"
#include "EKCLog.h"
#include "EKQtDatePicker.h"
#include "EKQtFieldFault.h"

#include <QWidget>

// For a datetime field the fault goes on the date picker only when the picker reports a fault of
// its own; otherwise it goes on the "_t" time edit. A control that is missing or is not a
// TEKDatePicker casts to null, so it too falls through to the time edit.
QWidget *FaultyControl(const TEKCFieldControls &controls, const TEKFieldFault &fault)
{
    QWidget *control = controls.ControlOf(fault.FieldId, fault.DataType);
    if (fault.DataType != ekdtDateTime)
        return control;
    const auto *picker = qobject_cast<TEKDatePicker *>(control);
    if (picker && !picker->Fault().empty())
        return control;
    return controls.TimeEditOf(fault.FieldId);
}

void ShowFaultsOn(const std::vector<QWidget *> &faulty, const std::vector<QWidget *> &others,
                  const std::vector<TEKFieldFault> &faults, const char *title)
{
    // The marks are cleared before any are set, so a control that is both in others and faulty
    // ends up marked.
    for (QWidget *control : others)
        if (control)
            SetFieldFault(*control, {});
    // Pairs faulty controls with faults by index and stops at the shorter list.
    for (std::size_t i = 0; i < faulty.size() && i < faults.size(); ++i)
        if (faulty[i])
            SetFieldFault(*faulty[i], faults[i].Reason);
    if (faults.empty())
        return;
    ShowUserError(title, FieldFaultsMessage(faults));
    // After the box: closing it gives the focus back to where it was.
    for (QWidget *control : faulty)
        if (control && control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            break;
        }
}

void ShowFieldFaults(const TEKCFieldControls &controls, const TEKFormDataGroup &group,
                     const std::vector<TEKFieldFault> &faults, const char *title)
{
    std::vector<QWidget *> faulty;
    for (const TEKFieldFault &fault : faults)
        faulty.push_back(FaultyControl(controls, fault));
    std::vector<QWidget *> others;
    for (int i = 0; i < group.Count(); ++i) {
        const TEKFormDataGrItem &field = *group.Items(i);
        others.push_back(controls.ControlOf(field.FieldId, field.DataType));
        if (field.DataType == ekdtDateTime)
            others.push_back(controls.TimeEditOf(field.FieldId));
    }
    ShowFaultsOn(faulty, others, faults, title);
}
