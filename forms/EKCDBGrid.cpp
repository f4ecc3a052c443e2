#include "EKCDBGrid.h"

#include <QAbstractItemView>

TEKCDBGrid::TEKCDBGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int TEKCDBGrid::ColumnOf(const std::string &fieldName) const
{
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].FieldName == fieldName)
            return static_cast<int>(i);
    return -1;
}
