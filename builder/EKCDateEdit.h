#pragma once

// The time picker of time fields.

#include "EKQtDatePicker.h"

// The time picker of time fields. While its check box is shown, it moves on
// to the next part by itself once a part is typed or spun: after the hour was
// typed to the minute, after the minute past it. Without a check box it never
// moves by itself.
class TEKCDateEdit : public TEKDatePicker
{
    Q_OBJECT

public:
    explicit TEKCDateEdit(QWidget *parent = nullptr);

    // The last key that went down was Up or Down.
    bool SpinKey = false;
    // The hour and minute of the value when last remembered.
    int LastHour = 0;
    int LastMinute = 0;

protected:
    void Change() override;
    void Enter() override;
    void KeyDown(int key) override;

private:
    void SendRight();
};

// Gives the parts of a picker the names assistive technology reads: the
// editor, where the focus is, the picker's own name and description; the
// check box its own name, which says what checking it means.
void SetPickerAccessibleNames(TEKDatePicker &picker, const QString &checkBoxName);
