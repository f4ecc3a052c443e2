/*
 * A date or time picker built from an optional check box, a line edit whose text FText composes
 * part by part, and, for dates, a button that opens a calendar popup. The picker's event filter
 * takes keys and presses meant for the editor and the box. Typed characters go into FText, arrows
 * walk or spin the parts, and each settled edit passes through UserEdited. UserEdited updates
 * FValue and emits Changed only when the text differs from FNotified, the last text reported.
 * Values are TEKDateTime day counts, converted to and from QDate and QTime by the free functions
 * here.
 */
#include "EKQtDatePicker.h"

#include "EKQtFieldFault.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <cmath>

namespace {

// Day zero of the count: QDateToDayCount measures days from it, so 31 December 1899 is 1.0 and 1
// January 1900 is 2.0.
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
    // An invalid date gives 0, which is day zero itself, not a distinct error value.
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
    // The time becomes a fraction of the 86,400,000 ms in a day: 12:00 gives 0.5 and 06:00 gives
    // 0.25. An invalid time gives 0, which is midnight.
    return time.isValid() ? static_cast<TEKDateTime>(time.msecsSinceStartOfDay()) / 86400000.0
                          : 0.0;
}

// The picker's editor: a line edit whose text the picker makes. Keys and
// mouse presses go to the picker first (its event filter); the focus-in is
// taken here, after the line edit's own handling, which would select all.
class TEKPickerEdit : public QLineEdit
{
public:
    TEKPickerEdit(TEKDatePicker &picker) : QLineEdit(&picker), FPicker(picker) {}

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        // This runs after the base handler, so ShowText's selection of the current part replaces
        // the select-all that the base handler makes.
        FPicker.EditorFocusIn(event->reason());
    }

private:
    TEKDatePicker &FPicker;
};

TEKDatePicker::TEKDatePicker(QWidget *parent) : QWidget(parent)
{
    FCheckBox = new QCheckBox(this);
    FCheckBox->setVisible(false);
    // One Tab stop for the whole picker, its editor: the box is its first
    // part, reached with Left (or a click), as the other parts are.
    FCheckBox->setFocusPolicy(Qt::ClickFocus);
    FEditor = new TEKPickerEdit(*this);
    FEditor->setContextMenuPolicy(Qt::NoContextMenu);
    FCalendarButton = new QToolButton(this);
    FCalendarButton->setArrowType(Qt::DownArrow);
    FCalendarButton->setFocusPolicy(Qt::NoFocus);
    FCalendarButton->setAccessibleName(QStringLiteral("calendar"));
    // The lambda leaves ShowCalendar's own checks (a date kind, enabled) to decide.
    connect(FCalendarButton, &QToolButton::clicked, this, [this] { ShowCalendar(); });
    setFocusProxy(FEditor);
    SetKind(TEKPickerKind::Date);
    // Starts on today. SetKind above has already fixed the format and the kind that this value is
    // cut to.
    SetDateTime(QDateToDayCount(QDate::currentDate()));
    // From here on, eventFilter sees the editor's and box's events before they do.
    FEditor->installEventFilter(this);
    FCheckBox->installEventFilter(this);
    connect(FCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        // SetChecked blocks this signal, so this handler runs for the user's toggles; the guard
        // drops a toggle that leaves the state as it was.
        if (on == FChecked)
            return;
        FChecked = on;
        // Unchecked means no value, so any fault mark goes.
        if (!on)
            SetFieldFault(*this, {});
        Change();
    });
    setFixedHeight(FEditor->sizeHint().height());
}

void TEKDatePicker::SetKind(TEKPickerKind kind)
{
    FKind = kind;
    FCalendarButton->setVisible(kind == TEKPickerKind::Date);
    FText.SetFormat(kind == TEKPickerKind::Date ? "dd.MM.yyyy" : "HH:mm");
    // What the new kind shows: a date picker the day, a time picker the time.
    SetDateTime(kind == TEKPickerKind::Date ? DateOnly(FValue) : 0);
    updateGeometry();
    Layout();
}

void TEKDatePicker::SetDisplayFormat(const QString &format)
{
    FText.SetFormat(format.toStdString());
    // FNotified takes the reformatted text first, so a change of format alone is never reported as
    // the user's edit.
    FNotified = FText.Text();
    ShowText();
    updateGeometry();
}

QString TEKDatePicker::DisplayFormat() const
{
    return QString::fromStdString(FText.Format());
}

void TEKDatePicker::SetShowCheckBox(bool show)
{
    FShowCheckBox = show;
    FCheckBox->setVisible(show);
    updateGeometry();
    Layout();
}

void TEKDatePicker::SetChecked(bool checked)
{
    if (checked == FChecked)
        return;
    FChecked = checked;
    // Blocked, so the box's toggled handler does not repeat this work.
    const QSignalBlocker block(FCheckBox);
    FCheckBox->setChecked(checked);
    if (!checked)
        SetFieldFault(*this, {});
    Change();
}

TEKDateTime TEKDatePicker::DateTime() const
{
    return FValue;
}

void TEKDatePicker::SetDateTime(TEKDateTime value)
{
    // A date keeps the day alone. A time keeps only the time of day, rebuilt from its hour,
    // minute, second and millisecond.
    if (FKind == TEKPickerKind::Date) {
        FValue = DateOnly(value);
    } else {
        int hour = 0, minute = 0, second = 0, msec = 0;
        DecodeTime(value, hour, minute, second, msec);
        FValue = EncodeTime(hour, minute, second, msec);
    }
    FText.SetValue(FValue);
    // A value set by code clears any fault mark.
    SetFieldFault(*this, {});
    ShowText();
    const std::string text = FText.Text();
    // Changed comes only when the shown text changes. Another second in an HH:mm picker, for
    // example, reports nothing.
    if (text == FNotified)
        return;
    FNotified = text;
    Change();
}

QString TEKDatePicker::Text() const
{
    return QString::fromStdString(FText.Text());
}

std::string TEKDatePicker::Fault() const
{
    return FText.Fault();
}

bool TEKDatePicker::CheckText()
{
    // Without a box there is always a value; with a box, only while it is checked. An unchecked
    // box shows no fault.
    const bool hasValue = FChecked || !FShowCheckBox;
    const std::string fault = hasValue ? FText.Fault() : std::string();
    SetFieldFault(*this, fault);
    // True means there is a fault, not that the text is fine.
    return !fault.empty();
}

int TEKDatePicker::Hour() const
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(FValue, hour, minute, second, msec);
    return hour;
}

int TEKDatePicker::Minute() const
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(FValue, hour, minute, second, msec);
    return minute;
}

int TEKDatePicker::PartCount() const
{
    // When the box is shown it is part 0, shifting every text part up by one. Example: with three
    // text parts and the box, parts run from 0 (the box) to 3.
    return FText.PartCount() + (FShowCheckBox ? 1 : 0);
}

int TEKDatePicker::CurrentPart() const
{
    if (FShowCheckBox && FCheckBox->hasFocus())
        return 0;
    return FText.CurrentPart() + (FShowCheckBox ? 1 : 0);
}

void TEKDatePicker::SetCurrentPart(int part)
{
    if (part < 0 || part >= PartCount())
        return;
    // Focus moves only if the picker had it, so a part set by code does not pull focus in.
    const bool hadFocus = FCheckBox->hasFocus() || FEditor->hasFocus();
    // Moving on finishes what was typed into the part.
    if (FText.Text() != FNotified)
        UserEdited();
    if (FShowCheckBox && part == 0) {
        if (hadFocus)
            FCheckBox->setFocus(Qt::OtherFocusReason);
        return;
    }
    FText.SetCurrentPart(part - (FShowCheckBox ? 1 : 0));
    if (hadFocus && !FEditor->hasFocus())
        FEditor->setFocus(Qt::OtherFocusReason);
    ShowText();
}

void TEKDatePicker::ShowText()
{
    const QString text = QString::fromStdString(FText.Text());
    if (FEditor->text() != text)
        FEditor->setText(text);
    if (!FEditor->hasFocus())
        return;
    // The part is selected, so that typing visibly replaces it.
    const int part = FText.CurrentPart();
    // A part with no characters gets the caret at its start instead of a selection.
    if (FText.PartLength(part) > 0)
        FEditor->setSelection(FText.PartStart(part), FText.PartLength(part));
    else
        FEditor->setCursorPosition(FText.PartStart(part));
}

void TEKDatePicker::Change()
{
    emit Changed();
}

void TEKDatePicker::UserEdited()
{
    const std::string text = FText.Text();
    if (text == FNotified)
        return;
    FNotified = text;
    // The box is ticked with its signal blocked, so its toggled handler does not emit a second
    // Changed.
    if (!FChecked) {
        // A value the user picks is a value: the box follows.
        FChecked = true;
        const QSignalBlocker block(FCheckBox);
        FCheckBox->setChecked(true);
    }
    // Text that does not parse leaves FValue at its last good value, but Changed is still emitted
    // because the text changed. Any fault mark stays until CheckText.
    if (const std::optional<TEKDateTime> value = FText.Value()) {
        FValue = *value;
        SetFieldFault(*this, {});
    }
    Change();
}

void TEKDatePicker::TypeText(const QString &text)
{
    for (const QChar c : text) {
        // Only 7-bit characters reach FText, and those it refuses are skipped. Each accepted one
        // is shown at once but reported only once FText says the input has settled.
        if (c.unicode() > 127 || !FText.Type(static_cast<char>(c.unicode())))
            continue;
        ShowText();
        if (FText.Settled())
            UserEdited();
    }
}

void TEKDatePicker::ShowCalendar()
{
    if (FKind != TEKPickerKind::Date || !isEnabled())
        return;
    // Qt::Popup makes it a top-level window despite its parent, and WA_DeleteOnClose frees it once
    // it closes, including when a click outside closes the popup.
    auto *calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setMinimumDate(QDate(kMinYear, 1, 1));
    calendar->setMaximumDate(QDate(kMaxYear, 12, 31));
    const std::optional<TEKDateTime> shown = FText.Value();
    // Text that does not parse opens the calendar on today.
    calendar->setSelectedDate(shown ? DayCountToQDate(*shown) : QDate::currentDate());
    connect(calendar, &QCalendarWidget::activated, this, [this, calendar](const QDate &date) {
        calendar->close();
        // The order matters: the text takes the date, the editor regains focus, the text is shown,
        // then the edit is reported and checked, so the notice sees the new text.
        FText.SetValue(QDateToDayCount(date));
        FEditor->setFocus(Qt::PopupFocusReason);
        ShowText();
        UserEdited();
        CheckText();
    });
    // A single click picks a date just as activation does.
    connect(calendar, &QCalendarWidget::clicked, calendar, &QCalendarWidget::activated);
    // Opens just below the picker's bottom-left corner.
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
}

void TEKDatePicker::EditorFocusIn(Qt::FocusReason reason)
{
    // As from field to field: Tab comes to the first part, Shift+Tab to the
    // last; a click chooses its part itself.
    if (reason == Qt::TabFocusReason)
        FText.SetCurrentPart(0);
    else if (reason == Qt::BacktabFocusReason)
        FText.SetCurrentPart(FText.PartCount() - 1);
    ShowText();
}

void TEKDatePicker::EditorMousePress(QMouseEvent *event)
{
    if (!FEditor->hasFocus())
        FEditor->setFocus(Qt::MouseFocusReason);
    // The click becomes a character position, then the part containing it, shifted past the box.
    const int position = FEditor->cursorPositionAt(event->position().toPoint());
    SetCurrentPart(FText.PartAt(position) + (FShowCheckBox ? 1 : 0));
}

void TEKDatePicker::FocusLeft()
{
    // Unfinished typing is reported before the text is rewritten.
    if (FText.Text() != FNotified)
        UserEdited();
    // A valid text is shown as the format writes it; any other stays as
    // typed and is marked.
    if (const std::optional<TEKDateTime> value = FText.Value()) {
        const int part = FText.CurrentPart();
        // Rewriting the text may move the current part, so it is saved and put back. FNotified
        // takes the rewritten text so that the reformatting alone reports nothing.
        FText.SetValue(*value);
        FText.SetCurrentPart(part);
        FNotified = FText.Text();
        ShowText();
    }
    CheckText();
}

bool TEKDatePicker::HandleKey(QKeyEvent *key)
{
    KeyDown(key->key());
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    // Ctrl+Tab and Alt+Tab are not treated as field moves.
    if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Tab goes on to the next field from any part: Left and Right walk
        // the parts. From the box, the chain is walked on from the editor,
        // so that the picker's own editor is not the next stop.
        const bool forward = key->key() == Qt::Key_Tab;
        if (forward && FCheckBox->hasFocus())
            FEditor->setFocus(Qt::TabFocusReason);
        QWidget::focusNextPrevChild(forward);
        return true;
    }
    // Editor keys come first. The box gets only Tab and the bare Left and Right keys.
    if (FEditor->hasFocus() && HandleEditorKey(key))
        return true;
    // Modified keys the editor did not take pass on to the watched widget.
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

bool TEKDatePicker::HandleEditorKey(QKeyEvent *key)
{
    // The keypad flag is dropped so that keypad keys count as unmodified.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool alt = modifiers & Qt::AltModifier;
    // Alt+Down or a bare F4 asks for the calendar, and the key is eaten even when ShowCalendar
    // declines, as in a time picker.
    if ((alt && key->key() == Qt::Key_Down) || (modifiers == 0 && key->key() == Qt::Key_F4)) {
        ShowCalendar();
        return true;
    }
    // Pasted text is typed character by character, so only what FText accepts goes in.
    if (key->matches(QKeySequence::Paste)) {
        TypeText(QApplication::clipboard()->text());
        return true;
    }
    // The text is the picker's: the line edit's own editing keys are not.
    if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) ||
        key->matches(QKeySequence::Redo) || key->matches(QKeySequence::DeleteStartOfWord) ||
        key->matches(QKeySequence::DeleteEndOfWord) || key->matches(QKeySequence::DeleteEndOfLine))
        return true;
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        return false; // the parts, below
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up spins the current part by +1 and Down by -1. Nothing is reported when FText refuses
        // the spin.
        if (FText.Spin(key->key() == Qt::Key_Up ? 1 : -1)) {
            ShowText();
            UserEdited();
        }
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Both keys go to FText's Backspace.
        if (FText.Backspace()) {
            ShowText();
            if (FText.Settled())
                UserEdited();
        }
        return true;
    case Qt::Key_Home:
        // Home goes to the first text part, past the box.
        SetCurrentPart(FShowCheckBox ? 1 : 0);
        return true;
    case Qt::Key_End:
        SetCurrentPart(PartCount() - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Left unhandled, so they reach the line edit and can act for the window around it.
        return false;
    default:
        // Any other unmodified key types its text. A key without text types nothing but is still
        // eaten.
        TypeText(key->text());
        return true;
    }
}

bool TEKDatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FEditor || watched == FCheckBox) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (HandleKey(static_cast<QKeyEvent *>(event)))
                return true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (watched == FEditor) {
                if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                    EditorMousePress(static_cast<QMouseEvent *>(event));
                // Presses with any button are swallowed, and only the left button picks a part.
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (watched == FEditor)
                return true; // no selection by dragging: the parts are chosen
            break;
        case QEvent::FocusIn:
            // FInside makes Enter run once per arrival, not on each move between the box and the
            // editor.
            if (!FInside) {
                FInside = true;
                Enter();
            }
            break;
        case QEvent::FocusOut: {
            // Moving between the box and the editor stays inside the picker.
            const QWidget *now = QApplication::focusWidget();
            // Only a focus that leaves both the box and the editor calls FocusLeft, and only once.
            if (now != FEditor && now != FCheckBox && FInside) {
                FInside = false;
                FocusLeft();
            }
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

int TEKDatePicker::CheckBoxPart() const
{
    // Only the indicator: the fields' widths leave no room for more.
    if (!FShowCheckBox)
        return 0;
    // The indicator's width plus 4 pixels. Layout places the box at x = 1 with this width minus 2.
    return FCheckBox->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, FCheckBox) + 4;
}

int TEKDatePicker::CalendarButtonPart() const
{
    // Date pickers get a fixed 14-pixel button; time pickers get none.
    return FKind == TEKPickerKind::Date ? 14 : 0;
}

QSize TEKDatePicker::minimumSizeHint() const
{
    // Sized for the widest text the format could show, not the current text, so the width stays
    // the same whatever value is shown.
    const QString widest = WidestText(DisplayFormat(), QFontMetrics(FEditor->font()));
    return {CheckBoxPart() + FittingEditWidth(*FEditor, widest) + CalendarButtonPart(),
            FEditor->sizeHint().height()};
}

QSize TEKDatePicker::sizeHint() const
{
    return minimumSizeHint();
}

void TEKDatePicker::Layout()
{
    const int left = CheckBoxPart();
    if (FShowCheckBox) {
        const int boxHeight = FCheckBox->sizeHint().height();
        // The box is centred vertically.
        FCheckBox->setGeometry(1, (height() - boxHeight) / 2, left - 2, boxHeight);
    }
    const int button = CalendarButtonPart();
    // The editor fills the space between the box and the button, never with a negative width.
    FEditor->setGeometry(left, 0, qMax(0, width() - left - button), height());
    FCalendarButton->setGeometry(width() - button, 0, button, height());
}

QString WidestText(const QString &format, const QFontMetrics &metrics)
{
    // Picks the widest digit in this font; on a tie the lower digit is kept.
    QChar digit = u'0';
    for (char16_t c = u'1'; c <= u'9'; ++c)
        if (metrics.horizontalAdvance(QChar(c)) > metrics.horizontalAdvance(digit))
            digit = QChar(c);
    QString text;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        // Measures each run of one letter. Example: "d.M.yy" gives the runs d, ., M, ., yy, so
        // with '0' widest the text is "00.00.00".
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        // Every other character, separators included, is copied as it is.
        if (QStringLiteral("dMyHhmsz").contains(c))
            // A part written with one letter still shows two digits at most.
            text += QString(run == 1 ? 2 : run, digit);
        else
            text += QString(run, c);
        i += run;
    }
    return text;
}

int FittingEditWidth(const QLineEdit &edit, const QString &text)
{
    const QFontMetrics metrics(edit.font());
    const QMargins textMargins = edit.textMargins();
    const QMargins contents = edit.contentsMargins();
    // The line edit keeps 2 pixels of its own on either side of the text,
    // and the caret takes one more behind the last character.
    const int inner = metrics.horizontalAdvance(text) + 2 * 2 + 1 + textMargins.left() +
                      textMargins.right() + contents.left() + contents.right();
    // The option is built as for the line edit's own size hint, so the style adds its frame the
    // same way.
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.contentsRect();
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (edit.isReadOnly())
        option.state |= QStyle::State_ReadOnly;
    option.features = QStyleOptionFrame::None;
    // The style grows the inner size by its frame and padding; only the width is used.
    return edit.style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), &edit)
        .width();
}
