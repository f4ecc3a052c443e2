// The toolkit's keys and modifiers mapped to the client's key numbers and
// modifier flags.
#include "EKQtKeys.h"

#include <gtest/gtest.h>

namespace {

TEST(ShiftStateOfModifiers, EachModifierItsFlagAndTheOthersNone)
{
    struct TRow
    {
        Qt::KeyboardModifiers Modifiers;
        TEKShiftState State;
    };
    const TRow rows[] = {
        {Qt::NoModifier, 0},
        {Qt::ShiftModifier, ekssShift},
        {Qt::AltModifier, ekssAlt},
        {Qt::ControlModifier, ekssCtrl},
        {Qt::ControlModifier | Qt::ShiftModifier, ekssCtrl | ekssShift},
        {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, kAllShiftFlags},
        {Qt::MetaModifier, 0},
        {Qt::KeypadModifier | Qt::ControlModifier, ekssCtrl},
        {Qt::GroupSwitchModifier | Qt::AltModifier, ekssAlt},
    };
    for (const TRow &row : rows)
        EXPECT_EQ(ShiftStateOfModifiers(row.Modifiers), row.State) << row.Modifiers.toInt();
}

TEST(VirtualKeyOfQtKey, KeysByTheirNames)
{
    struct TRow
    {
        int Key;
        std::uint16_t VirtualKey;
    };
    const TRow rows[] = {
        {Qt::Key_F6, 0x75},
        {Qt::Key_F1, 0x70},
        {Qt::Key_A, 'A'},
        {Qt::Key_7, '7'},
        {Qt::Key_Tab, ekvkTab},
        // Shift+Tab arrives as Backtab; the shortcuts know only Tab.
        {Qt::Key_Backtab, ekvkTab},
        {Qt::Key_Escape, ekvkEscape},
        {Qt::Key_Return, ekvkReturn},
        {0, 0},
        {Qt::Key_unknown, 0},
        // A modifier alone is no key of a shortcut.
        {Qt::Key_Control, 0},
    };
    for (const TRow &row : rows)
        EXPECT_EQ(VirtualKeyOfQtKey(row.Key), row.VirtualKey) << row.Key;
}

} // namespace
