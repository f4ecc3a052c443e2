#pragma once

#include <functional>
#include <string>

class QLineEdit;
class QWidget;

// A field whose text cannot be used is marked where it is: a tinted
// background, the dynamic property "fault" set and the reason as its tooltip,
// until the text is put right. The text itself is never touched.

// Marks the control with the reason; an empty reason clears the mark.
void SetFieldFault(QWidget &control, const std::string &reason);
bool HasFieldFault(const QWidget &control);

// Checks the edit's text each time the focus leaves it and marks or clears
// it; a mark also goes as soon as the text is put right. faultOf gives the
// reason a text is refused, empty for a good one.
using TEKTextFault = std::function<std::string(const std::string &text)>;
void CheckTextOnLeave(QLineEdit &edit, TEKTextFault faultOf);
