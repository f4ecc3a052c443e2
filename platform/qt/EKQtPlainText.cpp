/*
 * Puts labels in plain-text mode with links unreachable by mouse and keyboard, and wraps tooltips
 * that Qt would guess are markup.
 */
#include "EKQtPlainText.h"

#include <QLabel>
#include <QTextDocument>

void MakePlainLabel(QLabel &label)
{
    label.setTextFormat(Qt::PlainText);
    label.setOpenExternalLinks(false);
    label.setTextInteractionFlags(label.textInteractionFlags() & ~Qt::LinksAccessibleByMouse &
                                  ~Qt::LinksAccessibleByKeyboard);
}

QLabel *NewPlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    MakePlainLabel(*label);
    label->setText(text);
    return label;
}

QString PlainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping shows "<b>" literally; the <qt> wrapper makes Qt decode the entities and honour
    // <br> for the original line breaks.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<qt>") + escaped + QLatin1String("</qt>");
}
