#pragma once

#include <QLineEdit>

#include <string>
#include <string_view>

// A one-line edit with an edit mask in the notation the server's form authors
// use: "0" a required digit, "9" an optional digit, "#" a digit or sign,
// "L"/"l" a letter, "A"/"a" a letter or digit, "C"/"c" any character (upper
// case required, lower case optional), "\" makes the next character a
// literal, ">" and "<" switch to upper and lower case, "!" is accepted and
// has no effect. After the mask, ";1" or ";0" and ";" with the blank
// character may follow, as in "!00\:00;1; ". Every other character is a
// literal.
//
// Text() is what the edit shows: literals kept and unfilled positions as the
// blank character, so "12:3 " for a half-typed time of the mask above.
class TEKMaskEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TEKMaskEdit(QWidget *parent = nullptr);

    // An empty mask removes it.
    void SetEditMask(std::string_view mask);
    const std::string &EditMask() const { return FMask; }

    QString Text() const;
    void SetText(const QString &text);

    // The Qt input mask of a mask in the notation above.
    static QString ToQtMask(std::string_view mask);

private:
    std::string FMask;
};
