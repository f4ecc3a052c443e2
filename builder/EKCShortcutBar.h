#pragma once

// The module window's shortcut bar: the strip below the form windows that
// names the modifier keys being held and offers one button per action
// reachable with them, of the module window and of its active child. What it
// shows and where is decided in EKCModuleLogic.h.

#include "EKShortCut.h"

class QBoxLayout;
class QFrame;
class TEKCForm;

class TEKCShortcutBar
{
public:
    // Puts the bar last into the layout; the bar is none before.
    void Create(QBoxLayout &layout);
    QFrame *Frame() const { return FFrame; }
    // The modifiers the bar was last built for.
    TEKShiftState ShiftState() const { return FState; }

    // Rebuilds the bar for the modifiers: the module window's actions and
    // the child's (none for no child); a button runs its command in the
    // child, or in the module window without one. Unless forced, only when
    // the modifiers differ from those it was last built for; without the
    // bar only those are kept.
    void Update(TEKShiftState state, bool force, TEKCForm &module, TEKCForm *child);

private:
    QFrame *FFrame = nullptr;
    TEKShiftState FState = 0;
};
