#pragma once

// The module window's standard edit actions (cut, copy, paste, delete, select
// all, undo): each acts on the editor that has the focus, in whichever window
// it is.

#include <string>

class QAction;
class QMenu;
class QObject;

// An action captioned (UTF-8) with its shortcut text beside it (none for an
// empty one). With an operation, triggering it runs that on the focused
// editor.
QAction *MakeStandardAction(QObject *owner, const std::string &caption, const char *shortCut,
                            const char *operation);

// The edit actions of one window; any may be none.
struct TEKCEditActionSet
{
    QAction *Cut = nullptr;
    QAction *Copy = nullptr;
    QAction *Paste = nullptr;
    QAction *Delete = nullptr;
    QAction *SelectAll = nullptr;
    QAction *Undo = nullptr;
};

// Keeps the actions enabled as the focused editor allows, from now on while
// owner lives: as the focus moves, as the editor's text or selection changes
// and as the clipboard changes.
void FollowFocusedEditor(QObject *owner, const TEKCEditActionSet &actions);

// Sets the actions' enabled state for the focused editor as it is now.
void UpdateEditActions(const TEKCEditActionSet &actions);

// Runs the operation ("cut", "copy", "paste", "del", "selectAll", "undo") on
// the focused line edit or text edit; nothing for another widget or none.
void RunOnFocusedEditor(const char *operation);
