/*
 * Checks TEKCStringGrid's own addressing, where row 0 and column 0 form a fixed border. Cells are
 * set and read by column, then row. SelectedRows reports a block of rows only when the block is
 * valid.
 */
#include "EKCStringGrid.h"

#include "EKList.h"
#include "../forms/FormsTestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An empty vector stands for both a null result from SelectedRows and an empty collection. The
// 1-based ordinals of the collection are copied in order.
std::vector<int> Rows(const TEKCStringGrid &grid)
{
    std::vector<int> rows;
    if (const std::unique_ptr<TEKIntCollection> selected = grid.SelectedRows())
        for (int i = 1; i <= selected->Count(); ++i)
            rows.push_back(selected->GetIntByOrd(i));
    return rows;
}

// Writes to the fixed column 0 and to row 4 (RowCount is 4, so the last row is 3) are not kept:
// both read back as "". The Qt model reports 3 rows, one fewer than RowCount, because the fixed
// row is not among them.
TEST(StringGrid, CellsCountTheFixedRowAndColumn)
{
    TestApp();
    TEKCStringGrid grid;
    grid.SetColCount(2);
    grid.SetRowCount(4);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.ColCount(), 2);
    grid.SetCell(1, 3, "third");
    grid.SetCell(0, 1, "fixed");
    grid.SetCell(1, 4, "beyond");
    EXPECT_EQ(grid.Cell(1, 3), "third");
    EXPECT_EQ(grid.Cell(0, 1), "");
    EXPECT_EQ(grid.Cell(1, 4), "");
    EXPECT_EQ(grid.rowCount(), 3);
    grid.SetRowHeight(0, 18);
    grid.SetRowHeight(2, 17);
    EXPECT_EQ(grid.RowHeight(0), 18);
    EXPECT_EQ(grid.RowHeight(2), 17);
}

// Each invalid block leaves no rows chosen. (3, 2) runs backwards, (0, 1) takes in the fixed row
// 0, and (4, 6) reaches past row 5, the last one when RowCount is 6.
TEST(StringGrid, SelectedRowsOfAValidBlockOnly)
{
    TestApp();
    TEKCStringGrid grid;
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid.SetColCount(2);
    grid.SetRowCount(6);
    grid.SetSelection(2, 4);
    EXPECT_EQ(Rows(grid), (std::vector<int>{2, 3, 4}));
    grid.SetSelection(5, 5);
    EXPECT_EQ(Rows(grid), std::vector<int>{5});
    // Blocks that are not valid choose nothing.
    for (const auto &[top, bottom] : {std::pair{3, 2}, std::pair{0, 1}, std::pair{4, 6}}) {
        grid.SetSelection(top, bottom);
        EXPECT_EQ(Rows(grid), std::vector<int>{}) << top << ".." << bottom;
    }
}

} // namespace
