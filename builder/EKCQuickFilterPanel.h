#pragma once

// Building the quick filter panel of a browse form window.

#include <cstdint>

class QWidget;
class TEKBFormDesc;
class TEKCForm;

// Fills the quick filter panel of a browse form window: the column choice
// button (when the panel has no control yet), then a label and an editor for
// each chosen filter column, then "apply" and "clear" and the hidden label on
// which the window shows the active filter (only when a column is chosen).
// Enter in an editor applies the filter; each editor is wide enough for a
// whole value in its font. The first call for a window reads the chosen
// columns from the user profile and lists the description's quick filter
// fields as the choice; a saved value that is not a list of field ids is
// logged and taken as no choice. The buttons run the window's handlers. The
// module id goes with the code-list requests.
void BuildQuickFilterPanel(std::int32_t moduleId, TEKCForm &form, QWidget &panel,
                           const TEKBFormDesc &desc);
