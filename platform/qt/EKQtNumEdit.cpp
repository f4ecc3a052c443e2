/*
 * A right-aligned numeric line edit whose text is checked rather than filtered. The leave-focus
 * check calls Fault, and Value and SetValue convert through the shared number codecs with the
 * clamped decimal count. Key handling turns a separator key into a typed point.
 */
#include "EKQtNumEdit.h"

#include "EKCodecs.h"
#include "EKQtFieldFault.h"
#include "EKTypedText.h"

#include <QKeyEvent>

TEKNumEdit::TEKNumEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetMaxLength(10);
    // The callback ignores its string argument and re-reads the edit's own text through Fault.
    CheckTextOnLeave(*this, [this](const std::string &) { return Fault(); });
}

void TEKNumEdit::SetMaxLength(int length)
{
    // Zero or a negative length means no limit; 32767 is QLineEdit's own default maximum.
    setMaxLength(length > 0 ? length : 32767);
}

void TEKNumEdit::SetDecimals(int decimals)
{
    FDecimals = decimals < 0 ? 0 : (decimals > 18 ? 18 : decimals);
}

double TEKNumEdit::Value() const
{
    return TextToFloat(text().toStdString());
}

std::string TEKNumEdit::Fault() const
{
    const std::string typed = text().toStdString();
    return TrimText(typed).empty() ? std::string() : TypedNumberFault(typed, FDecimals);
}

void TEKNumEdit::SetValue(double value)
{
    setText(QString::fromStdString(FloatToText(value, FDecimals)));
}

void TEKNumEdit::keyPressEvent(QKeyEvent *event)
{
    // The keypad's decimal key comes as "." or "," by the keyboard layout.
    const bool separator = event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma;
    if (separator && FDecimals > 0) {
        // A comma becomes a Period key with text "."; the keypad flag is dropped, and acceptance
        // is copied back to the original event.
        QKeyEvent point(event->type(), Qt::Key_Period, event->modifiers() & ~Qt::KeypadModifier,
                        QStringLiteral("."), event->isAutoRepeat(), event->count());
        QLineEdit::keyPressEvent(&point);
        event->setAccepted(point.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}
