// A grid of texts addressed as the toolkit's string grids.

#include "EKCStringGrid.h"

#include "EKList.h"

#include <QHeaderView>

#include <algorithm>

TEKCStringGrid::TEKCStringGrid(QWidget *parent) : QTableWidget(parent)
{
    // Two rows and two columns are the fixed ones plus one data cell, so the widget starts with 1
    // row and 1 column.
    SetColCount(2);
    SetRowCount(2);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control: the grid is one stop of a
    // dialog used by keyboard.
    setTabKeyNavigation(false);
    // Fixed sections keep the sizes set through SetRowHeight and SetColWidth; the user cannot drag
    // them.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets very small sizes take effect, such as the 11 px fixed column the dialog sets.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
}

void TEKCStringGrid::SetRowCount(int count)
{
    // The widget's rows are the data rows only. Worked example: SetRowCount(5) gives 4 rows.
    // Anything below 2 still gives 1 data row.
    setRowCount(std::max(count, 2) - 1);
    // The fixed cells are blank, not numbered.
    setVerticalHeaderLabels(QStringList(rowCount(), QString()));
}

void TEKCStringGrid::SetColCount(int count)
{
    setColumnCount(std::max(count, 2) - 1);
    setHorizontalHeaderLabels(QStringList(columnCount(), QString()));
}

QString TEKCStringGrid::Cell(int col, int row) const
{
    // item() returns null both out of range and for a cell never set, so both give an empty text.
    const QTableWidgetItem *cell = item(row - 1, col - 1);
    return cell ? cell->text() : QString();
}

void TEKCStringGrid::SetCell(int col, int row, const QString &text)
{
    if (col < 1 || row < 1 || col >= ColCount() || row >= RowCount())
        return;
    if (QTableWidgetItem *cell = item(row - 1, col - 1))
        cell->setText(text);
    else
        setItem(row - 1, col - 1, new QTableWidgetItem(text));
}

int TEKCStringGrid::RowHeight(int row) const
{
    // Row 0 maps to the horizontal header's height, and column 0 to the vertical header's width.
    return row == 0 ? horizontalHeader()->height() : rowHeight(row - 1);
}

void TEKCStringGrid::SetRowHeight(int row, int height)
{
    if (row == 0)
        horizontalHeader()->setFixedHeight(height);
    else
        setRowHeight(row - 1, height);
}

int TEKCStringGrid::ColWidth(int col) const
{
    return col == 0 ? verticalHeader()->width() : columnWidth(col - 1);
}

void TEKCStringGrid::SetColWidth(int col, int width)
{
    if (col == 0)
        verticalHeader()->setFixedWidth(width);
    else
        setColumnWidth(col - 1, width);
}

void TEKCStringGrid::SetSelection(int top, int bottom)
{
    clearSelection();
    if (top < 1 || top > bottom || bottom >= RowCount()) {
        // An invalid block also leaves no current row.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    // NoUpdate makes top current without selecting it; the next line then selects the whole block
    // across every column.
    setCurrentCell(top - 1, 0, QItemSelectionModel::NoUpdate);
    setRangeSelected(QTableWidgetSelectionRange(top - 1, 0, bottom - 1, columnCount() - 1), true);
}

std::unique_ptr<TEKIntCollection> TEKCStringGrid::SelectedRows() const
{
    // Starting values that fail the check below, so no selection and no current row yield null.
    int top = 0;
    int bottom = -1;
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (!ranges.isEmpty()) {
        top = ranges.front().topRow() + 1;
        bottom = ranges.front().bottomRow() + 1;
        // Row selection may leave the block in pieces; it spans them all.
        for (const QTableWidgetSelectionRange &range : ranges) {
            top = std::min(top, range.topRow() + 1);
            bottom = std::max(bottom, range.bottomRow() + 1);
        }
    } else if (currentRow() >= 0) {
        // Worked example: with nothing selected and current model row 2, the result is {3}.
        top = bottom = currentRow() + 1;
    }
    // Rejects blocks that reach past the last data row.
    if (top < 1 || top > bottom || bottom > RowCount() - 1)
        return nullptr;
    auto rows = std::make_unique<TEKIntCollection>();
    for (int row = top; row <= bottom; ++row)
        rows->AddInt(row);
    return rows;
}
