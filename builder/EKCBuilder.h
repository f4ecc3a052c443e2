#pragma once

// Building a form window's controls from its description.

#include "EKCFormHooks.h"

#include <cstdint>

class TEKCDBGrid;
class TEKCForm;
class QWidget;

// Creates the controls of a form window from its description: the labels and
// editors of a free form, the browser of a document form. Editors are named
// after their fields ("c" and the field id; a datetime field's two editors add
// "_d" and "_t"), carry the field's caption as their accessible name and come
// in field order, which is also their tab order. The module id goes with the
// code-list requests. False when nothing or not everything could be built; the
// controls built so far stay on the window.
bool BuildFormControls(std::int32_t moduleId, TEKCForm &form);
