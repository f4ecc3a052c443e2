#pragma once

// The editor controls of form fields: code-list combos and check lists.

#include <QComboBox>
#include <QListWidget>

#include "EKList.h"

#include <string>
#include <string_view>

// The code of one entry of a code-list control.
class TEKCCodeListCodesItem : public TEKCollectionItem
{
public:
    int Code = 0;
};

using TEKCCodeListCodes = TEKCollectionOf<TEKCCodeListCodesItem>;

// A drop-down list whose entries stand for integer codes: the entry at index i
// has the code of Codes' item at index i. Entries and codes are appended
// together (AddEntry) and never removed or reordered.
class TEKCCodeListCombo : public QComboBox
{
    Q_OBJECT
    // Form windows read and set the value through the property.
    Q_PROPERTY(int SelectedCode READ SelectedCode WRITE SetSelectedCode)

public:
    explicit TEKCCodeListCombo(QWidget *parent = nullptr);

    TEKCCodeListCodes &Codes() { return FCodes; }
    const TEKCCodeListCodes &Codes() const { return FCodes; }
    void AddEntry(const QString &text, int code);

    // The code of the selected entry; 0 when none is selected (which a real
    // code 0 cannot be told apart from).
    int SelectedCode() const;
    // Selects the first entry of the code; no entry when no entry has it.
    void SetSelectedCode(int code);

private:
    TEKCCodeListCodes FCodes;
};

// A list of check boxes whose items stand for integer codes, paired by
// position with Codes as in TEKCCodeListCombo. Its value is the codes of the
// checked items as "3,7,12".
class TEKCCheckListBox : public QListWidget
{
    Q_OBJECT
    // Form windows read and set the value through the property.
    Q_PROPERTY(std::string SelectedValues READ SelectedValues WRITE SetSelectedValues)

public:
    explicit TEKCCheckListBox(QWidget *parent = nullptr);

    TEKCCodeListCodes &Codes() { return FCodes; }
    const TEKCCodeListCodes &Codes() const { return FCodes; }
    // Appends an unchecked item.
    void AddEntry(const QString &text, int code);

    // The codes of the checked items in list order, comma-separated without
    // spaces; greyed items do not count. Empty when nothing is checked.
    std::string SelectedValues() const;
    // Unchecks every item, then checks the first item of each code in the
    // text, piece by piece up to the first empty piece: "3,7," checks 3 and
    // 7, "3,,7" only 3. A code no item has is ignored. A piece that is not a
    // decimal integer throws EConvertError; the items checked before it stay.
    void SetSelectedValues(std::string_view text);

private:
    TEKCCodeListCodes FCodes;
};
