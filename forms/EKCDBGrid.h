#pragma once

#include <QPointer>
#include <QTableView>

#include <string>
#include <vector>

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
// A move past the last row (Down, PgDn or Ctrl+End on it, the wheel or the
// scroll bar at the bottom) moves the data set past its end, which is where
// the form window asks for the next chunk.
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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    TEKMemDataSet *DataSet() const;
    bool OnLastRow() const;
    void FollowDataSet(TEKMemDataSet &dataSet);
    void CurrentRowChanged(int row);

    std::vector<TEKCGridColumn> FColumns;
    TEKCDataPack *FPack = nullptr;
    QPointer<TEKMemDataModel> FModel;
    // Set while the grid follows the data set, so that the move is not sent
    // back to it.
    bool FFollowing = false;
};
