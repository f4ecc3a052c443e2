#pragma once

#include <QWidget>

#include "EKCodecs.h"
#include "EKTypedText.h"

#include <string>

class QCheckBox;
class QFontMetrics;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QToolButton;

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
//
// The editor keeps the text as typed (TEKPickerText): a whole date typed
// from any part fills the whole date, and a date or time that is not valid
// stays as typed. When the focus leaves the picker its text is checked: a
// valid one is shown in the display format, one that is not is marked as
// the field's fault (SetFieldFault) until it is put right. A date picker
// also picks its date from a calendar (its button, Alt+Down or F4).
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

    // The value of the text; while the text is not valid, the last value
    // it had.
    TEKDateTime DateTime() const;
    void SetDateTime(TEKDateTime value);
    // The text as typed, and why it is refused (empty while it is valid).
    QString Text() const;
    std::string Fault() const;
    // Marks the picker when its text is refused and it has a value to give
    // (checked, or without a check box); clears the mark otherwise. True
    // when it is marked.
    bool CheckText();
    void ShowCalendar();
    int Hour() const;
    int Minute() const;

    // The parts in keyboard order: the check box first when it is shown.
    int PartCount() const;
    int CurrentPart() const;
    void SetCurrentPart(int part);

    // The width that shows the widest text of the display format whole, in
    // the editor's font, with the check box and the calendar button.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    QLineEdit *Editor() const { return FEditor; }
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
    friend class TEKPickerEdit;

    // The widths of the check box's and the calendar button's parts, 0 when
    // not shown.
    int CheckBoxPart() const;
    int CalendarButtonPart() const;
    void Layout();
    void ShowText();
    // The user changed the text: the box follows, the value is taken when
    // the text is valid, and the change is notified.
    void UserEdited();
    void TypeText(const QString &text);
    bool HandleKey(QKeyEvent *key);
    bool HandleEditorKey(QKeyEvent *key);
    void EditorFocusIn(Qt::FocusReason reason);
    void EditorMousePress(QMouseEvent *event);
    void FocusLeft();

    TEKPickerKind FKind = TEKPickerKind::Date;
    bool FShowCheckBox = false;
    bool FChecked = false;
    bool FInside = false; // the focus is on the box or the editor
    TEKPickerText FText;
    TEKDateTime FValue = 0;
    // The text when the last change was notified.
    std::string FNotified;
    QCheckBox *FCheckBox = nullptr;
    QLineEdit *FEditor = nullptr;
    QToolButton *FCalendarButton = nullptr;
};

// The widest text a display format shows ("dd.MM.yyyy": "00.00.0000" with
// the font's widest digit; a part of one letter takes two digits).
QString WidestText(const QString &format, const QFontMetrics &metrics);
// The width at which the edit shows the text whole in its font, with the
// margins and the frame of its style.
int FittingEditWidth(const QLineEdit &edit, const QString &text);

// Day counts and Qt's dates and times.
QDate DayCountToQDate(TEKDateTime value);
TEKDateTime QDateToDayCount(const QDate &date);
QTime DayCountToQTime(TEKDateTime value);
TEKDateTime QTimeToDayCount(const QTime &time);
