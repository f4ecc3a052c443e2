#pragma once

#include <QTableView>

#include <string>
#include <vector>

// One column of a browse grid: the data column it shows, its title, its width.
struct TEKCGridColumn
{
    std::string FieldName;
    QString Title;
    int Width = 0;
};

// The read-only grid of a browse form: whole rows are selected, nothing is
// edited in place. Its columns are kept here, in display order; the data
// shown under them comes with data loading.
class TEKCDBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TEKCDBGrid(QWidget *parent = nullptr);

    std::vector<TEKCGridColumn> &Columns() { return FColumns; }
    const std::vector<TEKCGridColumn> &Columns() const { return FColumns; }
    // The index of the first column showing the data column; -1 for none.
    int ColumnOf(const std::string &fieldName) const;

private:
    std::vector<TEKCGridColumn> FColumns;
};
