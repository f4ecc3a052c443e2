#pragma once

// A grid of texts, addressed by column and row as the toolkit's string grids.

#include <QTableWidget>

#include <memory>

class TEKIntCollection;

// A grid of texts addressed as the toolkit's string grids are: row 0 is the
// fixed title row and column 0 the fixed column at the left, so the cells
// that hold data start at column 1, row 1. RowCount and ColCount count the
// fixed row and column; a grid keeps at least one of each.
class TEKCStringGrid : public QTableWidget
{
    Q_OBJECT

public:
    explicit TEKCStringGrid(QWidget *parent = nullptr);

    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int count);
    int ColCount() const { return columnCount() + 1; }
    void SetColCount(int count);
    // The text of a data cell; empty outside the data cells.
    QString Cell(int col, int row) const;
    // Nothing outside the data cells.
    void SetCell(int col, int row, const QString &text);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int height);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);

    // Selects the block of rows top to bottom and makes top current; an
    // invalid block clears the selection.
    void SetSelection(int top, int bottom);
    // The row numbers of the selected block, top to bottom, for the caller
    // to own; none unless the block is valid: its top row at least 1 and not
    // below its bottom row, its bottom row at most the last. Without a
    // chosen block the current row is the block, as the current cell always
    // is one.
    std::unique_ptr<TEKIntCollection> SelectedRows() const;
};
