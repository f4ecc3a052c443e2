#include "EKQtDatePicker.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QStyle>

#include <cmath>

namespace {

const QDate kDayZero(1899, 12, 30);

} // namespace

QDate DayCountToQDate(TEKDateTime value)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    return QDate(year, month, day);
}

TEKDateTime QDateToDayCount(const QDate &date)
{
    return date.isValid() ? static_cast<TEKDateTime>(kDayZero.daysTo(date)) : 0.0;
}

QTime DayCountToQTime(TEKDateTime value)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(value, hour, minute, second, msec);
    return QTime(hour, minute, second, msec);
}

TEKDateTime QTimeToDayCount(const QTime &time)
{
    return time.isValid() ? static_cast<TEKDateTime>(time.msecsSinceStartOfDay()) / 86400000.0
                          : 0.0;
}

TEKDatePicker::TEKDatePicker(QWidget *parent) : QWidget(parent)
{
    FCheckBox = new QCheckBox(this);
    FCheckBox->setVisible(false);
    // One Tab stop for the whole picker, its editor: the box is its first
    // part, reached with Left (or a click), as the other parts are.
    FCheckBox->setFocusPolicy(Qt::ClickFocus);
    FEditor = new QDateTimeEdit(this);
    FEditor->setTimeSpec(Qt::LocalTime);
    FEditor->setMinimumDate(QDate(kMinYear, 1, 1));
    FEditor->setMaximumDate(QDate(kMaxYear, 12, 31));
    SetEditorStretch();
    setFocusProxy(FEditor);
    SetKind(TEKPickerKind::Date);
    ++FSetting;
    FEditor->setDate(QDate::currentDate());
    --FSetting;
    FEditor->installEventFilter(this);
    FCheckBox->installEventFilter(this);
    connect(FEditor, &QDateTimeEdit::dateTimeChanged, this, [this] { EditorChanged(); });
    connect(FCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on == FChecked)
            return;
        FChecked = on;
        Change();
    });
    setFixedHeight(FEditor->sizeHint().height());
}

void TEKDatePicker::SetKind(TEKPickerKind kind)
{
    FKind = kind;
    ++FSetting;
    if (kind == TEKPickerKind::Date) {
        FEditor->setDisplayFormat("dd.MM.yyyy");
        FEditor->setCalendarPopup(true);
        FEditor->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    } else {
        FEditor->setCalendarPopup(false);
        FEditor->setDisplayFormat("HH:mm");
        // The form's narrow time field has no room for the arrows; Up and
        // Down still spin the part.
        FEditor->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    --FSetting;
}

void TEKDatePicker::SetDisplayFormat(const QString &format)
{
    ++FSetting;
    FEditor->setDisplayFormat(format);
    --FSetting;
}

QString TEKDatePicker::DisplayFormat() const
{
    return FEditor->displayFormat();
}

void TEKDatePicker::SetEditorStretch()
{
    // The forms give a date the width of its digits in a narrower font than
    // the desktop's; a condensed face keeps all of them in sight, narrower
    // still where the check box takes its part. Only the stretch is set, the
    // rest comes from the form.
    QFont narrow;
    narrow.setStretch(FShowCheckBox ? QFont::Condensed : QFont::SemiCondensed);
    FEditor->setFont(narrow);
}

void TEKDatePicker::SetShowCheckBox(bool show)
{
    FShowCheckBox = show;
    FCheckBox->setVisible(show);
    SetEditorStretch();
    Layout();
}

void TEKDatePicker::SetChecked(bool checked)
{
    if (checked == FChecked)
        return;
    FChecked = checked;
    const QSignalBlocker block(FCheckBox);
    FCheckBox->setChecked(checked);
    Change();
}

TEKDateTime TEKDatePicker::DateTime() const
{
    if (FKind == TEKPickerKind::Date)
        return QDateToDayCount(FEditor->date());
    return QTimeToDayCount(FEditor->time());
}

void TEKDatePicker::SetDateTime(TEKDateTime value)
{
    ++FSetting;
    if (FKind == TEKPickerKind::Date)
        FEditor->setDate(DayCountToQDate(value));
    else
        FEditor->setTime(DayCountToQTime(value));
    --FSetting;
}

int TEKDatePicker::Hour() const
{
    return FEditor->time().hour();
}

int TEKDatePicker::Minute() const
{
    return FEditor->time().minute();
}

int TEKDatePicker::PartCount() const
{
    return FEditor->sectionCount() + (FShowCheckBox ? 1 : 0);
}

int TEKDatePicker::CurrentPart() const
{
    if (FShowCheckBox && FCheckBox->hasFocus())
        return 0;
    return FEditor->currentSectionIndex() + (FShowCheckBox ? 1 : 0);
}

void TEKDatePicker::SetCurrentPart(int part)
{
    if (part < 0 || part >= PartCount())
        return;
    const bool hadFocus = FCheckBox->hasFocus() || FEditor->hasFocus();
    if (FShowCheckBox && part == 0) {
        if (hadFocus)
            FCheckBox->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (hadFocus && !FEditor->hasFocus())
        FEditor->setFocus(Qt::OtherFocusReason);
    // The part is selected, so that typing replaces it as a whole.
    const int index = part - (FShowCheckBox ? 1 : 0);
    FEditor->setCurrentSectionIndex(index);
    FEditor->setSelectedSection(FEditor->sectionAt(index));
}

void TEKDatePicker::Change()
{
    emit Changed();
}

void TEKDatePicker::EditorChanged()
{
    if (FSetting == 0 && !FChecked) {
        // A value the user picks is a value: the box follows.
        FChecked = true;
        const QSignalBlocker block(FCheckBox);
        FCheckBox->setChecked(true);
    }
    Change();
}

bool TEKDatePicker::HandleKey(QKeyEvent *key)
{
    KeyDown(key->key());
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Tab goes on to the next field from any part: Qt's editor would
        // walk its sections first, which Left and Right do here. From the
        // box, the chain is walked on from the editor, so that the picker's
        // own editor is not the next stop.
        const bool forward = key->key() == Qt::Key_Tab;
        if (forward && FCheckBox->hasFocus())
            FEditor->setFocus(Qt::TabFocusReason);
        QWidget::focusNextPrevChild(forward);
        return true;
    }
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
        return false;
    if (key->key() == Qt::Key_Right) {
        SetCurrentPart(CurrentPart() + 1);
        return true;
    }
    if (key->key() == Qt::Key_Left) {
        SetCurrentPart(CurrentPart() - 1);
        return true;
    }
    return false;
}

bool TEKDatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FEditor || watched == FCheckBox) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (HandleKey(static_cast<QKeyEvent *>(event)))
                return true;
            break;
        case QEvent::FocusIn:
            if (!FInside) {
                FInside = true;
                Enter();
            }
            break;
        case QEvent::FocusOut: {
            // Moving between the box and the editor stays inside the picker.
            const QWidget *now = QApplication::focusWidget();
            if (now != FEditor && now != FCheckBox)
                FInside = false;
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TEKDatePicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void TEKDatePicker::Layout()
{
    int left = 0;
    if (FShowCheckBox) {
        // Only the indicator: the fields' widths leave no room for more.
        const int box =
            FCheckBox->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, FCheckBox) + 2;
        const int boxHeight = FCheckBox->sizeHint().height();
        FCheckBox->setGeometry(1, (height() - boxHeight) / 2, box, boxHeight);
        left = box + 2;
    }
    FEditor->setGeometry(left, 0, qMax(0, width() - left), height());
}
