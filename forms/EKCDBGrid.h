#pragma once

// The grid of a browse form: its columns and their layout, row moves that follow
// the data set, copying, printing and exporting the rows it shows.

#include "EKCFormHooks.h"
#include "EKCGridExport.h"
#include "EKCGridPrint.h"

#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMenu;

class TEKCDataPack;
class TEKMemDataModel;
class TEKMemDataSet;
class TEKMemField;

// One column of a browse grid: the data column it shows, its title, its width.
struct TEKCGridColumn
{
    std::string FieldName;
    QString Title;
    int Width = 0;
};

// The read-only grid of a browse form: whole rows are selected, nothing is
// edited in place. Its columns are kept here, in display order, and shown
// over the data pack's model. The grid and the pack's data set share one
// current row: moving in the grid moves the data set and the other way round.
// Every vertical scroll tells the form window where the view stands
// (ViewMoved), which fetches the next chunk ahead when the view nears the
// last loaded row. A move past the last row (Down or PgDn on it) moves the
// data set past its end, where the form window asks for the next chunk too.
// Ctrl+End fetches the rows still on the server first. A double click on a
// row, or Enter, runs the form's default action; the context menu sorts by
// the current column, and the sorted column's title shows it.
class TEKCDBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TEKCDBGrid(QWidget *parent = nullptr);
    ~TEKCDBGrid() override;

    std::vector<TEKCGridColumn> &Columns() { return FColumns; }
    const std::vector<TEKCGridColumn> &Columns() const { return FColumns; }
    // The index of the first column showing the data column; -1 for none.
    int ColumnOf(const std::string &fieldName) const;

    // Shows the pack's rows (none for no pack). A pack destroyed while the
    // grid shows it leaves the grid empty, without a dangling pointer.
    void SetDataPack(TEKCDataPack *pack);
    TEKCDataPack *DataPack() const { return FPack; }
    // Shows the columns of Columns() in their order, titles and widths;
    // fields without a column are hidden.
    void ApplyColumns();
    // The current widths and order of the columns as the user left them.
    void ReadColumnLayout();

    // The display text of a record-number cell: "number/year", "??" for a
    // value that is not a 64-bit integer, nothing for an empty cell.
    static void RecNumberGetText(const TEKMemField &field, int row, std::string &text);

    // Moves the data set past its last row (its end of data).
    void MovePastEnd();

    // The shown columns in their order with their titles, and the rows in
    // the grid's order: every row, or the selected ones (the current row
    // when none is selected).
    TEKExportTable ExportTable(bool selectedOnly) const;
    // Puts the selected rows (or the current one) on the clipboard twice:
    // as tab-separated text with a header line, and as an HTML table.
    void CopyRows();
    // Writes every row to a file the user chooses (CSV, tab-separated text
    // or HTML by the dialog's choice). When more rows may wait on the
    // server the user chooses between the rows loaded and all of them.
    // True once the file is written; false when the user cancelled, the
    // rows could not be fetched or the file not written (after a message
    // naming the reason; nothing is left under the chosen name then).
    bool ExportRows();
    // Prints, or shows in a print preview, what ExportRows would write, page
    // by page (EKCGridPrint.h); the same question about rows on the server
    // comes first.
    void PrintRows(bool preview);
    // The context menu's items (Copy, Export..., Print..., Print preview...,
    // and "Sort by" the current column's title).
    std::unique_ptr<QMenu> MakeContextMenu();

    // The column whose title shows the sort indicator: the server sorts
    // ascending by it. Empty for none. Kept across new packs.
    void ShowSortField(const std::string &fieldName);
    const std::string &SortField() const { return FSortField; }
    // The field of the current column; empty without one.
    std::string CurrentField() const;
    // Tells ViewMoved where the view stands now.
    void CheckViewNearEnd();
    // Runs change (which moves the data set, appending rows say) with the
    // grid not following the data set: the current row, the selection and
    // the scroll position stay as the user left them. change must leave the
    // data set on the row it found current.
    void KeepingView(const std::function<void()> &change);

    // Set by the form window: whether more rows may wait on the server, and
    // the fetch of all of them (false when it was cancelled or failed; the
    // rows that arrived stay). Without them the loaded rows are all there is.
    std::function<bool()> MoreRowsMayWait;
    std::function<bool()> FetchRemainingRows;
    // Set by the form window: the view moved, its topmost row and the rows a
    // screen shows given; a sort by the field; the form's default action
    // for the current row (byEnter: asked by Enter, which may belong to a
    // server action instead).
    std::function<void(int firstVisibleRow, int pageRows)> ViewMoved;
    std::function<void(const std::string &fieldName)> SortByField;
    std::function<void(bool byEnter)> ActivateRow;
    // Set by the window for the printed page header: the description of the
    // active filter (empty for none), and the form's title and the user's
    // name. Without them the header names neither.
    std::function<std::string()> ActiveFilterText;
    std::function<TEKGridPrintHeading()> PrintHeading;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The data set's row shown at the view's row, through any proxy model.
    int DataRowOf(int viewRow) const;
    // Asks about rows waiting on the server and fetches them when the user
    // wants them; false when the user cancelled or the fetch did not finish.
    bool PrepareAllRows();
    TEKMemDataSet *DataSet() const;
    // The shown columns in the order the user sees them: each header
    // section's logical index and the data set's field at it. Sections
    // without a field are left out.
    std::vector<std::pair<int, const TEKMemField *>> VisibleFields() const;
    bool OnLastRow() const;
    void FollowDataSet(TEKMemDataSet &dataSet);
    void CurrentRowChanged(int row);
    void ApplySortIndicator();
    // Opens the context menu at the global point, or under the current row
    // when opened from the keyboard.
    void OpenContextMenu(QPoint at, bool fromKeyboard);

    std::vector<TEKCGridColumn> FColumns;
    TEKCDataPack *FPack = nullptr;
    // Counts the packs shown and gone: a table of the rows taken before a
    // dialog is still good after it when the count has not moved.
    std::uint64_t FPackChanges = 0;
    QPointer<TEKMemDataModel> FModel;
    // Set while the grid follows the data set, so that the move is not sent
    // back to it.
    bool FFollowing = false;
    // Set while KeepingView runs: the grid does not follow the data set.
    bool FHoldingView = false;
    std::string FSortField;
};
