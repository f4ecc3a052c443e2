#pragma once

#include <QWidget>

#include "EKCodecs.h"

class QCheckBox;
class QDateTimeEdit;
class QKeyEvent;

enum class TEKPickerKind
{
    Date,
    Time,
};

// A date or time picker with an optional check box in front of it. Unchecked
// means "no value" while the date or time stays shown. Its parts are the check
// box (when shown) and the editor's sections (day, month, year or hour,
// minute); Right moves to the next part and Left to the previous one, so the
// picker can be worked from the keyboard alone, part by part. The picker is
// one Tab stop, its editor; Tab and Shift+Tab leave it from any part, as they
// leave every other field.
//
// The value is a day count: whole days for a date picker, the fraction of a
// day for a time picker. The check state is kept whether or not the box is
// shown; a value the user changes checks it, as picking a value means having
// one, while values set by the program leave it as it is.
class TEKDatePicker : public QWidget
{
    Q_OBJECT

public:
    explicit TEKDatePicker(QWidget *parent = nullptr);

    TEKPickerKind Kind() const { return FKind; }
    // A date picker shows "dd.MM.yyyy" and has a calendar; a time picker
    // shows "HH:mm" until another format is set.
    void SetKind(TEKPickerKind kind);
    void SetDisplayFormat(const QString &format);
    QString DisplayFormat() const;

    bool ShowCheckBox() const { return FShowCheckBox; }
    void SetShowCheckBox(bool show);
    bool Checked() const { return FChecked; }
    void SetChecked(bool checked);

    TEKDateTime DateTime() const;
    void SetDateTime(TEKDateTime value);
    int Hour() const;
    int Minute() const;

    // The parts in keyboard order: the check box first when it is shown.
    int PartCount() const;
    int CurrentPart() const;
    void SetCurrentPart(int part);

    QDateTimeEdit *Editor() const { return FEditor; }
    QCheckBox *CheckBox() const { return FCheckBox; }

signals:
    // After every change of the value or the check state, by the user or the
    // program.
    void Changed();

protected:
    // The change notification: runs after every change of the value or the
    // check state. The default raises Changed.
    virtual void Change();
    // The input focus entered the picker from outside.
    virtual void Enter() {}
    // A key went down in the picker, before the picker handles it.
    virtual void KeyDown(int key) { (void)key; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void SetEditorStretch();
    void Layout();
    void EditorChanged();
    bool HandleKey(QKeyEvent *key);

    TEKPickerKind FKind = TEKPickerKind::Date;
    bool FShowCheckBox = false;
    bool FChecked = false;
    int FSetting = 0;     // > 0 while the program sets the value
    bool FInside = false; // the focus is on the box or the editor
    QCheckBox *FCheckBox = nullptr;
    QDateTimeEdit *FEditor = nullptr;
};

// Day counts and Qt's dates and times.
QDate DayCountToQDate(TEKDateTime value);
TEKDateTime QDateToDayCount(const QDate &date);
QTime DayCountToQTime(TEKDateTime value);
TEKDateTime QTimeToDayCount(const QTime &time);
