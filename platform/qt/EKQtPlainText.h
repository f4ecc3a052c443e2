#pragma once

// What a server sends is shown as written: as plain text, never as markup.
// The toolkit takes a text that looks like markup for markup, and markup may
// name local files (images, style sheets) and links; these helpers switch
// that guess off wherever such a text is shown.

#include <QString>

class QLabel;
class QWidget;

// The label shows its text as plain text and opens no link.
void MakePlainLabel(QLabel &label);
QLabel *NewPlainLabel(const QString &text, QWidget *parent);
// A tooltip that shows the text as written: a text the toolkit would take
// for markup comes escaped inside markup of its own, line breaks kept.
QString PlainToolTip(const QString &text);
