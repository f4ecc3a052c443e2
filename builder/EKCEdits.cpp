// The editor controls of form fields.

#include "EKCEdits.h"

#include "EKCodecs.h"
#include "EKQtAccessible.h"

TEKCCodeListCombo::TEKCCodeListCombo(QWidget *parent) : QComboBox(parent)
{
    // Named by its field, not by the entry it holds.
    InstallAccessibleComboNames();
    // Not editable, so only listed entries can be chosen; up to 30 show in the popup before it
    // scrolls.
    setEditable(false);
    setMaxVisibleItems(30);
}

void TEKCCodeListCombo::AddEntry(const QString &text, int code)
{
    // The code is appended before the item, so code i always pairs with item i.
    FCodes.Add()->Code = code;
    addItem(text);
}

int TEKCCodeListCombo::SelectedCode() const
{
    const int index = currentIndex();
    // Index -1, which is no selection, gives 0.
    if (index < 0 || index >= FCodes.Count())
        return 0;
    return FCodes.Items(index)->Code;
}

void TEKCCodeListCombo::SetSelectedCode(int code)
{
    // Bounded by both counts; with duplicate codes the first entry wins.
    for (int i = 0; i < FCodes.Count() && i < count(); ++i) {
        if (FCodes.Items(i)->Code == code) {
            setCurrentIndex(i);
            return;
        }
    }
    setCurrentIndex(-1);
}

TEKCCheckListBox::TEKCCheckListBox(QWidget *parent) : QListWidget(parent) {}

void TEKCCheckListBox::AddEntry(const QString &text, int code)
{
    FCodes.Add()->Code = code;
    auto *entry = new QListWidgetItem(text, this);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
}

std::string TEKCCheckListBox::SelectedValues() const
{
    std::string out;
    // Partially checked items are skipped, like unchecked ones.
    for (int i = 0; i < FCodes.Count() && i < count(); ++i) {
        if (item(i)->checkState() != Qt::Checked)
            continue;
        if (!out.empty())
            out += ',';
        out += std::to_string(FCodes.Items(i)->Code);
    }
    return out;
}

void TEKCCheckListBox::SetSelectedValues(std::string_view text)
{
    // Every item is unchecked first, so an empty text leaves nothing checked.
    for (int i = 0; i < count(); ++i)
        item(i)->setCheckState(Qt::Unchecked);
    std::string rest(text);
    for (;;) {
        const std::string piece = CutFirstPart(rest, ',');
        // An empty piece ends the loop, and so does a text that is used up.
        if (piece.empty())
            return;
        const int code = StrToInt(piece);
        for (int i = 0; i < FCodes.Count() && i < count(); ++i) {
            if (FCodes.Items(i)->Code == code) {
                item(i)->setCheckState(Qt::Checked);
                break;
            }
        }
    }
}
