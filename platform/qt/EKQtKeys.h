#pragma once

// The toolkit's keys and modifiers in the client's own terms: the virtual key
// numbers and modifier flags that the server's shortcuts are written in
// (EKShortCut.h). Every window that looks a key up among the actions maps
// it here.

#include "EKShortCut.h"

#include <Qt>

#include <cstdint>

// The modifier flags of the toolkit's modifiers: Shift, Alt and Ctrl; the
// others (Meta, keypad, group switch) have no flag and are dropped.
TEKShiftState ShiftStateOfModifiers(Qt::KeyboardModifiers modifiers);

// The virtual key of a toolkit key code: the key of its portable name
// (Backtab counts as Tab), 0 for no key and for a key without a number.
std::uint16_t VirtualKeyOfQtKey(int key);
