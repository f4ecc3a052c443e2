/*
 * Maps Qt modifier flags to the client's shift-state bits, and Qt key codes to virtual key numbers
 * through each key's portable text name.
 */
#include "EKQtKeys.h"

#include <QKeySequence>

TEKShiftState ShiftStateOfModifiers(Qt::KeyboardModifiers modifiers)
{
    TEKShiftState state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= ekssShift;
    if (modifiers & Qt::AltModifier)
        state |= ekssAlt;
    if (modifiers & Qt::ControlModifier)
        state |= ekssCtrl;
    return state;
}

std::uint16_t VirtualKeyOfQtKey(int key)
{
    if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab;
    if (key == 0 || key == Qt::Key_unknown)
        return 0;
    // Portable text is untranslated, so NameToKey receives the same name for a key on every
    // desktop language.
    const QString name = QKeySequence(key).toString(QKeySequence::PortableText);
    return NameToKey(name.toStdString());
}
