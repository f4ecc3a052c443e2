// The time picker of time fields.

#include "EKCDateEdit.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QKeyEvent>

TEKCDateEdit::TEKCDateEdit(QWidget *parent) : TEKDatePicker(parent) {}

void TEKCDateEdit::Enter()
{
    LastHour = Hour();
    LastMinute = Minute();
}

void TEKCDateEdit::KeyDown(int key)
{
    if (key == Qt::Key_Up || key == Qt::Key_Down)
        SpinKey = true;
}

void TEKCDateEdit::SendRight()
{
    // Delivered at once, as if the user had pressed the key, to the part that
    // has the focus.
    QWidget *target = CheckBox()->hasFocus() ? static_cast<QWidget *>(CheckBox())
                                             : static_cast<QWidget *>(Editor());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &key);
}

void TEKCDateEdit::Change()
{
    TEKDatePicker::Change();
    if (!ShowCheckBox())
        return;
    // Only the user's typing moves on: a value the program sets (a form's
    // data arriving) must not pull the focus into the picker.
    if (!CheckBox()->hasFocus() && !Editor()->hasFocus()) {
        LastHour = Hour();
        LastMinute = Minute();
        SpinKey = false;
        return;
    }
    if (!SpinKey) {
        if (Hour() != LastHour) {
            SendRight();
        } else if (Minute() != LastMinute) {
            SendRight();
            SendRight();
        }
    } else {
        SendRight();
        if (Minute() != LastMinute)
            SendRight();
        SpinKey = false;
    }
    LastHour = Hour();
    LastMinute = Minute();
}

void SetPickerAccessibleNames(TEKDatePicker &picker, const QString &checkBoxName)
{
    picker.Editor()->setAccessibleName(picker.accessibleName());
    picker.Editor()->setAccessibleDescription(picker.accessibleDescription());
    picker.CheckBox()->setAccessibleName(checkBoxName);
}
