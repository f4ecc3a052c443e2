#pragma once

// The module window's standard edit actions (cut, copy, paste, delete, select
// all, undo): each acts on the editor that has the focus, in whichever window
// it is.

class QAction;
class QObject;

// An action captioned with its shortcut text beside it (none for an empty
// one). With an operation, triggering it runs that on the focused editor.
QAction *MakeStandardAction(QObject *owner, const char *caption, const char *shortCut,
                            const char *operation);

// Runs the operation ("cut", "copy", "paste", "del", "selectAll", "undo") on
// the focused line edit or text edit; nothing for another widget or none.
void RunOnFocusedEditor(const char *operation);
