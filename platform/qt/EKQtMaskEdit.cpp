#include "EKQtMaskEdit.h"

TEKMaskEdit::TEKMaskEdit(QWidget *parent) : QLineEdit(parent)
{
    // Masked fields are sized to their text: no inner margin beyond the
    // frame, and a condensed face (only the stretch is set, the rest comes
    // from the form).
    setTextMargins(-1, 0, -1, 0);
    QFont narrow;
    narrow.setStretch(QFont::SemiCondensed);
    setFont(narrow);
}

namespace {

// A literal character, escaped where Qt would read it as a mask character.
void AppendLiteral(QString &out, char c)
{
    if (QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\").contains(QLatin1Char(c)))
        out += '\\';
    out += QString::fromLatin1(&c, 1);
}

} // namespace

QString TEKMaskEdit::ToQtMask(std::string_view mask)
{
    if (mask.empty())
        return {};
    // The mask proper ends at the first ";" that is not escaped.
    std::size_t end = 0;
    while (end < mask.size() && mask[end] != ';') {
        if (mask[end] == '\\' && end + 1 < mask.size())
            ++end;
        ++end;
    }
    char blank = ' ';
    if (end < mask.size()) {
        const std::size_t second = mask.find(';', end + 1);
        if (second != std::string_view::npos && second + 1 < mask.size())
            blank = mask[second + 1];
    }
    QString out;
    for (std::size_t i = 0; i < end; ++i) {
        const char c = mask[i];
        switch (c) {
        case '0':
            out += '9';
            break;
        case '9':
            out += '0';
            break;
        case '#':
            out += '#';
            break;
        case 'L':
            out += 'A';
            break;
        case 'l':
            out += 'a';
            break;
        case 'A':
            out += 'N';
            break;
        case 'a':
            out += 'n';
            break;
        case 'C':
            out += 'X';
            break;
        case 'c':
            out += 'x';
            break;
        case '>':
        case '<':
            out += QLatin1Char(c);
            break;
        case '!':
            break;
        case '\\':
            if (i + 1 < end)
                AppendLiteral(out, mask[++i]);
            break;
        default:
            AppendLiteral(out, c);
            break;
        }
    }
    out += ';';
    out += QString::fromUtf8(&blank, 1);
    return out;
}

void TEKMaskEdit::SetEditMask(std::string_view mask)
{
    FMask = std::string(mask);
    setInputMask(ToQtMask(mask));
}

QString TEKMaskEdit::Text() const
{
    return inputMask().isEmpty() ? text() : displayText();
}

void TEKMaskEdit::SetText(const QString &text)
{
    setText(text);
}
