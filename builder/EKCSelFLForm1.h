#pragma once

// The dialog in which the user chooses and orders columns from a list.

#include "EKCForm.h"

#include <QRect>

#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class TEKCStringGrid;
class TEKIntCollection;

// The dialog of a choice from a list: the chosen ids on the left, the others
// the source offers on the right, each list under its heading; "<" and ">",
// or a double click on a row, move the chosen rows of one list to the end of
// the other. Only rows the user chose look chosen and move. Used by keyboard
// alone: Tab goes from grid to button, Shift with the arrows chooses a block
// of rows, Space presses the focused button, Enter confirms ("OK" is the
// default; on "Cancel" it cancels) and Escape cancels.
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
    QLabel *labSelected = nullptr;
    QLabel *labAvailable = nullptr;

    // The caller's chosen ids, changed by the moves; not owned.
    TEKIntCollection *Selection = nullptr;
    std::shared_ptr<IEKCSelectionList> Source;
    // The ids of Source that Selection does not hold, in Source's order.
    std::unique_ptr<TEKIntCollection> Available;

    // Takes the lists and fills the grids.
    void SetLists(TEKIntCollection &selection, const std::shared_ptr<IEKCSelectionList> &source);
    // Places the dialog centred over the window, or over the screen without
    // one, and wholly inside the screen's available area.
    void PlaceOver(const QWidget *window);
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
    // Enter that no control took confirms, as a dialog's default button does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FillGrid(TEKCStringGrid &grid, const TEKIntCollection &ids);
    void FillGrids();
    // Moves the ids at the chosen rows of grid from one list to the end of
    // the other, the bottom row's first.
    void MoveRows(TEKCStringGrid &grid, TEKIntCollection &from, TEKIntCollection &to);
    // A double click moves the row under the pointer alone.
    void MoveRowAt(TEKCStringGrid &grid, int row);
    // Centres the dialog's frame over FPlaceOver (or keeps it where it is)
    // inside the available area of the screen.
    void Place();
    void EndModal(TModalResult result);

    TModalResult FModalResult = mrNone;
    // The screen area the dialog is centred over.
    std::optional<QRect> FPlaceOver;
    // Where the keyboard starts: the list with ids to add, if any.
    QWidget *FFirstFocus = nullptr;
};
