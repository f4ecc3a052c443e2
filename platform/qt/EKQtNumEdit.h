#pragma once

#include <QLineEdit>

#include <string>

// A numeric edit: digits, an optional leading "-" and at most Decimals digits
// after a ".". The decimal point is always "."; the "." key, the "," key and
// the keypad's decimal key all type it, whatever the desktop's locale says the
// decimal separator is, so a number typed on any keyboard reads the same.
// The text stays as typed: one that is not such a number is marked when the
// focus leaves the edit (SetFieldFault), never cut or rounded.
class TEKNumEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TEKNumEdit(QWidget *parent = nullptr);

    int MaxLength() const { return maxLength(); }
    void SetMaxLength(int length);
    int Decimals() const { return FDecimals; }
    void SetDecimals(int decimals);

    // The number typed; 0 for an empty or unfinished text.
    double Value() const;
    // Why the text is not a number of this edit; empty for a number and for
    // the empty text.
    std::string Fault() const;
    // Shows the value with Decimals digits after the point.
    void SetValue(double value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int FDecimals = 2;
};
