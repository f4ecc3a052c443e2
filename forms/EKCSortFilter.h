#pragma once

// Sorting and the quick filter of a browse form's window: a title click of
// the grid sorts by the column's field, the filter panel's conditions filter
// the rows, and the filter columns the user chooses are kept in the profile.
// Each asks the server with its reserved action and reloads the rows keeping
// the current one. What is sent and when a click sorts is decided in
// EKCQuickFilterLogic.

#include <QPoint>

#include <string>

class QObject;
class TEKCForm;

class TEKCSortFilter
{
public:
    explicit TEKCSortFilter(TEKCForm &form) : FForm(form) {}

    // The grid's mouse press keeps where it was; a title click sorts only
    // where the pointer is released at the same place. Nothing while a
    // background call runs.
    void GridMouseDown(const QPoint &screenPos) { FMouseDown = screenPos; }
    void GridTitleClick(const std::string &fieldName, const QPoint &screenPos);
    // What a title click does once the pointer's test passed: the sort
    // action, the reload keeping the current row, and the sorted column's
    // indicator. Nothing while a background call runs.
    void SortBy(const std::string &fieldName);
    // The column choice button: a confirmed choice rebuilds the panel and is
    // kept in the profile; a cancelled one changes nothing.
    void SelectQuickFilterColumns();
    // The "apply" button: the conditions of the sender's panel.
    void ApplyQuickFilter(QObject *sender);
    // The "clear" button: empties the panel's edits and combos, then applies.
    void ClearQuickFilter(QObject *sender);

    QPoint MouseDownPos() const { return FMouseDown; }
    // The filter the server last accepted, in words (DescribeQuickFilter);
    // empty when none is active.
    const std::string &ActiveFilterText() const { return FActiveFilterText; }

private:
    // Reloads the rows after a sort or filter, keeping the current one.
    void ReloadRows(const char *title);

    // Shows ActiveFilterText on the panel's filter state label, or hides
    // the label when no filter is active.
    void ShowActiveFilter(QObject &panel) const;

    TEKCForm &FForm;
    QPoint FMouseDown;
    std::string FActiveFilterText;
};
