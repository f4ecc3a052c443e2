#pragma once

// The dialog in which the user chooses and orders columns from a list.

#include "EKCForm.h"

#include <memory>

class QFrame;
class QPushButton;
class TEKCStringGrid;
class TEKIntCollection;

// The dialog of a choice from a list: the chosen ids on the left, the others
// the source offers on the right, "<" and ">" to move the chosen rows of one
// list to the end of the other. Used by keyboard alone: Tab goes from grid
// to button, Shift with the arrows chooses a block of rows, Space or Enter
// presses the focused button and Escape cancels.
class TEKCSelFLForm1 : public TEKCFrmRoot
{
    Q_OBJECT

public:
    enum TModalResult
    {
        mrNone,
        mrOK,
        mrCancel,
    };

    explicit TEKCSelFLForm1(QWidget *owner = nullptr);
    ~TEKCSelFLForm1() override;

    QFrame *Panel3 = nullptr;
    QFrame *panLeft = nullptr;
    QFrame *panRight = nullptr;
    QPushButton *butSel = nullptr;
    QPushButton *butUnsel = nullptr;
    QFrame *Panel4 = nullptr;
    QPushButton *butOK = nullptr;
    QPushButton *butCancel = nullptr;
    TEKCStringGrid *SelectedGrid = nullptr;
    TEKCStringGrid *AvailableGrid = nullptr;

    // The caller's chosen ids, changed by the moves; not owned.
    TEKIntCollection *Selection = nullptr;
    std::shared_ptr<IEKCSelectionList> Source;
    // The ids of Source that Selection does not hold, in Source's order.
    std::unique_ptr<TEKIntCollection> Available;

    // Takes the lists and fills the grids.
    void SetLists(TEKIntCollection &selection, const std::shared_ptr<IEKCSelectionList> &source);
    // Shows the dialog and waits until it closes; the result of its closing
    // button (mrNone when it was closed otherwise).
    TModalResult ShowModal();
    TModalResult ModalResult() const { return FModalResult; }

    void FormCreate();
    void FormDestroy();
    void Panel3Resize();
    void Panel4Resize();
    void butSelClick();
    void butUnselClick();
    void butOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillGrid(TEKCStringGrid &grid, const TEKIntCollection &ids);
    void FillGrids();
    // Moves the ids at the chosen rows of grid from one list to the end of
    // the other, the bottom row's first.
    void MoveRows(TEKCStringGrid &grid, TEKIntCollection &from, TEKIntCollection &to);
    void EndModal(TModalResult result);

    TModalResult FModalResult = mrNone;
    // Where the keyboard starts: the list with ids to add, if any.
    QWidget *FFirstFocus = nullptr;
};
