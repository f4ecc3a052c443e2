// The lists of items that the column choice dialog offers.

#include "EKCSelFromList.h"

#include "EKCSelFLForm1.h"

#include <QApplication>
#include <QString>

void TEKCSelectionList::AddItem(std::int32_t id, const std::string &text)
{
    Items.AddObj(new TSelectionListItem(id, text));
}

const TSelectionListItem *TEKCSelectionList::ItemAt(std::int32_t ordinal) const
{
    // Ordinals count from 1 in the order items were added. Out of range gives null, so IdAt
    // returns 0 and TextAt returns an empty string.
    if (ordinal < 1 || ordinal > Items.Count())
        return nullptr;
    return static_cast<const TSelectionListItem *>(Items.GetObjByOrd(ordinal));
}

std::int32_t TEKCSelectionList::IdAt(std::int32_t ordinal) const
{
    const TSelectionListItem *item = ItemAt(ordinal);
    return item ? item->Id : 0;
}

std::string TEKCSelectionList::TextAt(std::int32_t ordinal) const
{
    const TSelectionListItem *item = ItemAt(ordinal);
    return item ? item->Text : std::string();
}

std::int32_t TEKCSelectionList::OrdinalOfId(std::int32_t id) const
{
    for (int ord = 1; ord <= Items.Count(); ++ord)
        if (ItemAt(ord)->Id == id)
            return ord;
    return 0;
}

namespace {

// The form window the user works in: the one that holds the keyboard focus,
// else the active window.
const QWidget *FocusedFormWindow()
{
    // Walks from the focus widget up through its parents to the first TEKCForm. That may be a form
    // embedded in another window, not the top-level window.
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (qobject_cast<TEKCForm *>(widget))
            return widget;
    return QApplication::activeWindow();
}

} // namespace

bool SelectFromList(const std::string &title, TEKIntCollection &selection,
                    const std::shared_ptr<IEKCSelectionList> &source)
{
    return SelectFromListOver(FocusedFormWindow(), title, selection, source);
}

bool SelectFromListOver(const QWidget *over, const std::string &title, TEKIntCollection &selection,
                        const std::shared_ptr<IEKCSelectionList> &source)
{
    // The dialog is deleted on return. Moves already made stay in selection.
    const auto dialog = std::make_unique<TEKCSelFLForm1>();
    if (!title.empty())
        dialog->setWindowTitle(QString::fromStdString(title));
    dialog->SetLists(selection, source);
    dialog->PlaceOver(over);
    // Only "OK" gives true; Cancel, Escape and a window close all give false.
    return dialog->ShowModal() == TEKCSelFLForm1::mrOK;
}
