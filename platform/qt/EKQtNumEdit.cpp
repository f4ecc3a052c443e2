#include "EKQtNumEdit.h"

#include "EKCodecs.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

TEKNumEdit::TEKNumEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetMaxLength(10);
    UpdateValidator();
}

void TEKNumEdit::SetMaxLength(int length)
{
    setMaxLength(length > 0 ? length : 32767);
}

void TEKNumEdit::SetDecimals(int decimals)
{
    FDecimals = decimals < 0 ? 0 : (decimals > 18 ? 18 : decimals);
    UpdateValidator();
}

void TEKNumEdit::UpdateValidator()
{
    const QString pattern = FDecimals > 0
                                ? QStringLiteral("-?[0-9]*(\\.[0-9]{0,%1})?").arg(FDecimals)
                                : QStringLiteral("-?[0-9]*");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

double TEKNumEdit::Value() const
{
    return TextToFloat(text().toStdString());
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
        QKeyEvent point(event->type(), Qt::Key_Period, event->modifiers() & ~Qt::KeypadModifier,
                        QStringLiteral("."), event->isAutoRepeat(), event->count());
        QLineEdit::keyPressEvent(&point);
        event->setAccepted(point.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}
