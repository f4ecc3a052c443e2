#pragma once

// The names of the dynamic properties by which the windows tell what a widget
// stands for; each is named after what it holds.

// The command a shortcut-bar button runs, and the role of a main window tool
// button within its tool bar (an int).
inline constexpr char kCommandIdProperty[] = "commandId";
// Which tool bar of the main window a bar is (an int).
inline constexpr char kToolBarIdProperty[] = "toolBarId";
// The position of a file field among its form's fields, on the field's edit
// and on its "..." button (an int).
inline constexpr char kFilePositionProperty[] = "filePosition";
// The field a quick-filter editor filters by (an int).
inline constexpr char kFilterFieldIdProperty[] = "filterFieldId";
// Set on the quick-filter panel's column choice button, which stays when the
// panel's editors are rebuilt (a bool).
inline constexpr char kColumnChoiceProperty[] = "columnChoice";
