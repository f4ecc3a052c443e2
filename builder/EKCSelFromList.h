#pragma once

// The lists of items that the column choice dialog offers.

#include "EKCQuickFilterLogic.h"
#include "EKList.h"
#include "EKRoot.h"

#include <cstdint>
#include <memory>
#include <string>

// One item a selection list offers.
class TSelectionListItem : public TEKRootClass
{
public:
    TSelectionListItem(std::int32_t id, std::string text) : Id(id), Text(std::move(text)) {}

    std::int32_t Id = 0;
    std::string Text;
};

// The items a selection dialog offers, in the order added. Held through
// std::shared_ptr<IEKCSelectionList>: it goes with the last reference.
class TEKCSelectionList : public TEKRootClass, public IEKCSelectionList
{
public:
    TEKObjCollection Items;

    void AddItem(std::int32_t id, const std::string &text);

    std::int32_t Count() const override { return Items.Count(); }
    std::int32_t IdAt(std::int32_t ordinal) const override;
    std::string TextAt(std::int32_t ordinal) const override;
    std::int32_t OrdinalOfId(std::int32_t id) const override;

private:
    const TSelectionListItem *ItemAt(std::int32_t ordinal) const;
};

class QWidget;

// Shows the dialog in which the user moves the ids of source into selection
// and out of it, modally; the title, when not empty, is its caption. The
// moves change selection at once, so it keeps them also when the user
// cancels. True when the user closed the dialog with "OK". The dialog opens
// centred over the window (inside the screen), over the form window that
// holds the keyboard focus when none is given.
bool SelectFromList(const std::string &title, TEKIntCollection &selection,
                    const std::shared_ptr<IEKCSelectionList> &source);
bool SelectFromListOver(const QWidget *over, const std::string &title, TEKIntCollection &selection,
                        const std::shared_ptr<IEKCSelectionList> &source);
