#pragma once

// Faults are shown where they are: the fields whose values stop an action or
// a filter are marked on their controls (SetFieldFault), named in one message
// and the first of them gets the input focus.

#include "EKCActionLogic.h"

#include <vector>

class QWidget;
class TEKCFieldControls;
class TEKFormDataGroup;

// The control of a faulty field: a datetime field's time edit when its date
// is fine, else its picker or editor; nothing without a control.
QWidget *FaultyControl(const TEKCFieldControls &controls, const TEKFieldFault &fault);

// Marks the fields of faults and clears the marks of the group's other
// fields; with faults, shows them in one message under the title and puts
// the focus into the first.
void ShowFieldFaults(const TEKCFieldControls &controls, const TEKFormDataGroup &group,
                     const std::vector<TEKFieldFault> &faults, const char *title);

// The same for controls found by the caller, in the order of faults (a null
// control is left out).
void ShowFaultsOn(const std::vector<QWidget *> &faulty, const std::vector<QWidget *> &others,
                  const std::vector<TEKFieldFault> &faults, const char *title);
