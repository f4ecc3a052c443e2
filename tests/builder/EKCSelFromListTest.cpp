// The column choice dialog driven as a user would, from a timer inside its
// modal loop: moves between the lists, OK and Cancel, unknown ids and empty
// lists, and a whole choice made by keyboard alone.

#include "EKCSelFromList.h"

#include "EKCForm.h"
#include "EKCSelFLForm1.h"
#include "EKCStringGrid.h"
#include "EKTestReset.h"
#include "../forms/FormsTestApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Copies the collection in ordinal order, from 1 to Count(), so that two collections can be
// compared with EXPECT_EQ. An empty collection gives an empty vector.
std::vector<int> Ids(const TEKIntCollection &ids)
{
    std::vector<int> out;
    for (int i = 1; i <= ids.Count(); ++i)
        out.push_back(ids.GetIntByOrd(i));
    return out;
}

// Reads column 1 from row 1 onwards, skipping the fixed heading row 0. A grid that shows only its
// single empty row gives {""}.
std::vector<std::string> Texts(const TEKCStringGrid &grid)
{
    std::vector<std::string> out;
    for (int row = 1; row < grid.RowCount(); ++row)
        out.push_back(grid.Cell(1, row).toStdString());
    return out;
}

// Returns the first visible TEKCSelFLForm1 among the top-level widgets, or null. It is used both
// to reach the dialog inside its modal loop and to check afterwards that the dialog has closed.
TEKCSelFLForm1 *OpenDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<TEKCSelFLForm1 *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Five items, ids 10 to 50, texts "A" to "E".
std::shared_ptr<IEKCSelectionList> Source()
{
    auto list = std::make_shared<TEKCSelectionList>();
    const char *texts[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i)
        list->AddItem((i + 1) * 10, texts[i]);
    return list;
}

// SetUp makes sure the test application exists and resets the run state. TearDown resets the run
// state again, so nothing one test leaves behind reaches the next.
class SelFromListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ResetRunState();
    }
    void TearDown() override { ResetRunState(); }

    // Runs SelectFromList with the user's steps run inside its modal loop;
    // a dialog the steps leave open is closed, which counts as cancelling.
    bool Run(const std::string &title, TEKIntCollection &selection,
             const std::shared_ptr<IEKCSelectionList> &source,
             const std::function<void(TEKCSelFLForm1 &)> &user)
    {
        return RunOver(std::nullopt, title, selection, source, user);
    }

    // As Run, over the window given (SelectFromListOver) or, without one,
    // over the form window that holds the focus (SelectFromList).
    bool RunOver(std::optional<const QWidget *> over, const std::string &title,
                 TEKIntCollection &selection, const std::shared_ptr<IEKCSelectionList> &source,
                 const std::function<void(TEKCSelFLForm1 &)> &user)
    {
        bool ran = false;
        // A zero-millisecond timer fires only once an event loop runs. Here that loop is the
        // dialog's modal loop, started by the call below, so the steps run while the dialog is
        // open. Capturing by reference is fine because the call does not return until the dialog
        // has closed.
        QTimer::singleShot(0, [&] {
            TEKCSelFLForm1 *dialog = OpenDialog();
            if (!dialog)
                return;
            ran = true;
            user(*dialog);
            // Closing a dialog the steps left open lets the modal call return. As the Cancel test
            // shows, the result is then false.
            if (dialog->isVisible())
                dialog->close();
        });
        const bool result = over ? SelectFromListOver(*over, title, selection, source)
                                 : SelectFromList(title, selection, source);
        // Both checks run after the modal call: the timer must have found the dialog, and no
        // dialog may still be visible.
        EXPECT_TRUE(ran) << "the dialog was not shown";
        EXPECT_EQ(OpenDialog(), nullptr);
        return result;
    }
};

TEST_F(SelFromListTest, TheListsShowTheSelectionAndTheRest)
{
    TEKIntCollection selection;
    selection.AddInt(30);
    selection.AddInt(10);
    const bool ok = Run("Select columns", selection, Source(), [](TEKCSelFLForm1 &dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Select columns");
        // The chosen list keeps the order of the selection, 30 then 10, giving C then A. The other
        // list keeps the source order.
        EXPECT_EQ(Texts(*dialog.SelectedGrid), (std::vector<std::string>{"C", "A"}));
        EXPECT_EQ(Texts(*dialog.AvailableGrid), (std::vector<std::string>{"B", "D", "E"}));
        EXPECT_EQ(Ids(*dialog.Available), (std::vector<int>{20, 40, 50}));
        // A data row is one pixel lower than the heading row.
        EXPECT_EQ(dialog.SelectedGrid->RowHeight(1), dialog.SelectedGrid->RowHeight(0) - 1);
        dialog.butOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Ids(selection), (std::vector<int>{30, 10}));
}

// Traced: after E, the moved rows B, C and D are appended from the bottom row up, giving D, C, B.
// Moving E and D back puts them in source order among A, giving A, D, E. That leaves ids 30 and
// 20.
TEST_F(SelFromListTest, MovedRowsAreAppendedBottomRowFirst)
{
    TEKIntCollection selection;
    selection.AddInt(50);
    const bool ok = Run("", selection, Source(), [](TEKCSelFLForm1 &dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Select values");
        // Available: A B C D; rows 2 to 4 are B, C and D.
        dialog.AvailableGrid->SetSelection(2, 4);
        dialog.butSel->click();
        EXPECT_EQ(Texts(*dialog.SelectedGrid), (std::vector<std::string>{"E", "D", "C", "B"}));
        EXPECT_EQ(Texts(*dialog.AvailableGrid), std::vector<std::string>{"A"});
        // And back: rows 1 and 2 of the selection (E, D).
        dialog.SelectedGrid->SetSelection(1, 2);
        dialog.butUnsel->click();
        EXPECT_EQ(Texts(*dialog.AvailableGrid), (std::vector<std::string>{"A", "D", "E"}));
        dialog.butOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Ids(selection), (std::vector<int>{30, 20}));
}

// Cancel returns false, but the moves are already written into the selection, in the order D, C, B
// (40, 30, 20). The same selection is then reused for the close case.
TEST_F(SelFromListTest, CancelReturnsFalseAndTheMovesStay)
{
    TEKIntCollection selection;
    const bool ok = Run("", selection, Source(), [](TEKCSelFLForm1 &dialog) {
        dialog.AvailableGrid->SetSelection(2, 4);
        dialog.butSel->click();
        dialog.butCancel->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Ids(selection), (std::vector<int>{40, 30, 20}));
    // Closing the window any other way is no confirmation either.
    EXPECT_FALSE(Run("", selection, Source(), [](TEKCSelFLForm1 &dialog) { dialog.close(); }));
}

TEST_F(SelFromListTest, UnknownIdsShowAsQuestionMarks)
{
    TEKIntCollection selection;
    selection.AddInt(20);
    selection.AddInt(77);
    Run("", selection, Source(), [](TEKCSelFLForm1 &dialog) {
        EXPECT_EQ(Texts(*dialog.SelectedGrid), (std::vector<std::string>{"B", "??"}));
    });
}

// With no items, each grid still shows one empty row. Choosing that row and moving it in either
// direction changes nothing, and OK leaves the selection empty.
TEST_F(SelFromListTest, EmptyListsShowOneEmptyRowAndMoveNothing)
{
    TEKIntCollection selection;
    const bool ok =
        Run("", selection, std::make_shared<TEKCSelectionList>(), [](TEKCSelFLForm1 &dialog) {
            EXPECT_EQ(Texts(*dialog.SelectedGrid), std::vector<std::string>{""});
            EXPECT_EQ(Texts(*dialog.AvailableGrid), std::vector<std::string>{""});
            dialog.AvailableGrid->SetSelection(1, 1);
            dialog.butSel->click();
            dialog.SelectedGrid->SetSelection(1, 1);
            dialog.butUnsel->click();
            EXPECT_EQ(Texts(*dialog.SelectedGrid), std::vector<std::string>{""});
            dialog.butOK->click();
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(selection.Count(), 0);
}

// Sends the press and the release straight to the focused widget, synchronously. A failed ASSERT
// returns from Press only; the test goes on.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(focus, &press);
    QCoreApplication::sendEvent(focus, &release);
}

// From row 1, Down moves the current row to B. Shift+Down twice extends the choice to rows B to D.
// Two Backtabs land on "<", and Space presses it, giving D, C, B. The screenshot is taken at a
// fixed size and written into the build directory. Three Tabs from "<" reach OK.
TEST_F(SelFromListTest, AChoiceMadeByKeyboardAlone)
{
    TEKIntCollection selection;
    const bool ok = Run("Select columns", selection, Source(), [](TEKCSelFLForm1 &dialog) {
        dialog.activateWindow();
        QCoreApplication::processEvents();
        // The keyboard starts in the list of what can be added, on its first row.
        ASSERT_EQ(QApplication::focusWidget(), dialog.AvailableGrid);
        Press(Qt::Key_Down);
        Press(Qt::Key_Down, Qt::ShiftModifier);
        Press(Qt::Key_Down, Qt::ShiftModifier);
        // Back to "<" and press it.
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), dialog.butSel);
        Press(Qt::Key_Space);
        EXPECT_EQ(Texts(*dialog.SelectedGrid), (std::vector<std::string>{"D", "C", "B"}));
        dialog.resize(532, 347);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(QString(WEK_BIN_DIR) + "/selfromlist_dialog.png"));
        // On to "OK" and Enter.
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dialog.butOK);
        Press(Qt::Key_Return);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Ids(selection), (std::vector<int>{40, 30, 20}));
}

// Escape closes the dialog inside the steps, and the call returns false.
TEST_F(SelFromListTest, EscapeCancels)
{
    TEKIntCollection selection;
    const bool ok = Run("", selection, Source(), [](TEKCSelFLForm1 &dialog) {
        dialog.activateWindow();
        QCoreApplication::processEvents();
        Press(Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_FALSE(ok);
}

// For each window, the dialog's frame must lie within the available area and must overlap the
// window. It must be centred on the window's client rectangle only in the case that fits. The
// window is destroyed at the end of each loop pass.
TEST_F(SelFromListTest, TheDialogOpensCentredOverItsWindowAndInsideTheScreen)
{
    // Once it opened at the bottom left, partly off the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct TCase
    {
        const char *Name;
        QRect Window;
        bool Centred; // else pushed inside the screen
    } const cases[] = {
        {"in the middle", QRect(area.left() + 100, area.top() + 80, 600, 400), true},
        {"at the bottom left", QRect(area.left() - 150, area.bottom() - 120, 400, 300), false},
        {"larger than the screen", QRect(area.left(), area.top(), area.width() + 400, 900), false},
    };
    for (const TCase &c : cases) {
        QWidget window;
        window.setGeometry(c.Window);
        window.show();
        QRect frame;
        TEKIntCollection selection;
        RunOver(&window, "", selection, Source(),
                [&frame](TEKCSelFLForm1 &dialog) { frame = dialog.frameGeometry(); });
        const QRect over(window.mapToGlobal(QPoint(0, 0)), window.size());
        EXPECT_TRUE(area.contains(frame)) << c.Name;
        if (c.Centred) {
            EXPECT_EQ(frame.center(), over.center()) << c.Name;
        }
        EXPECT_TRUE(frame.intersects(over)) << c.Name;
    }
}

// Before the call, qWaitForWindowActive and the button's focus make the form the focused window.
// With no window given, the dialog should centre on that form.
TEST_F(SelFromListTest, WithoutAWindowGivenItOpensOverTheFocusedForm)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TEKCForm form;
    form.setGeometry(area.left() + 20, area.top() + 30, 600, 450);
    auto *button = new QPushButton("choose", &form);
    form.setCentralWidget(button);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    button->setFocus();
    QRect frame;
    TEKIntCollection selection;
    Run("", selection, Source(),
        [&frame](TEKCSelFLForm1 &dialog) { frame = dialog.frameGeometry(); });
    EXPECT_EQ(frame.center(), QRect(form.mapToGlobal(QPoint(0, 0)), form.size()).center());
}

// Each heading must be visible, sit above its grid, share the grid's parent, and have the grid as
// its buddy. Through the buddy, the ampersand mnemonics in "&Chosen columns" and "&Available
// columns" lead to the lists.
TEST_F(SelFromListTest, EachListHasAHeadingThatLeadsToIt)
{
    TEKIntCollection selection;
    Run("", selection, Source(), [](TEKCSelFLForm1 &dialog) {
        const std::pair<QLabel *, TEKCStringGrid *> lists[] = {
            {dialog.labSelected, dialog.SelectedGrid}, {dialog.labAvailable, dialog.AvailableGrid}};
        for (const auto &[heading, grid] : lists) {
            ASSERT_NE(heading, nullptr);
            EXPECT_TRUE(heading->isVisible());
            EXPECT_EQ(heading->buddy(), grid);
            EXPECT_LE(heading->geometry().bottom(), grid->geometry().top());
            EXPECT_EQ(heading->parentWidget(), grid->parentWidget());
        }
        EXPECT_EQ(dialog.labSelected->text(), "&Chosen columns");
        EXPECT_EQ(dialog.labAvailable->text(), "&Available columns");
    });
}

void DoubleClickRow(TEKCStringGrid &grid, int row)
{
    // The model index uses row - 1 because the grid counts the fixed row 0 and the model does not.
    const QRect cell = grid.visualRect(grid.model()->index(row - 1, 0));
    // A user's double click: the first click, then the second as a double
    // click (QTest sends the second alone).
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// True only when neither grid has any selected item.
bool NothingLooksChosen(const TEKCSelFLForm1 &dialog)
{
    return dialog.SelectedGrid->selectedItems().isEmpty() &&
           dialog.AvailableGrid->selectedItems().isEmpty();
}

// Traced: double-clicking row 3 of the other list (A, B, C, D) moves C after E. The current row of
// that list stays at C's old place, now D, and the chosen list's current row is the new C.
// Double-clicking row 1, E, sends it back in source order, leaving only C (30).
TEST_F(SelFromListTest, ADoubleClickMovesTheRowAndNothingLooksChosenAfterwards)
{
    TEKIntCollection selection;
    selection.AddInt(50);
    const bool ok = Run("", selection, Source(), [](TEKCSelFLForm1 &dialog) {
        // No row looks chosen that the user did not choose.
        EXPECT_TRUE(NothingLooksChosen(dialog));
        // Available: A B C D.
        DoubleClickRow(*dialog.AvailableGrid, 3);
        EXPECT_EQ(Texts(*dialog.SelectedGrid), (std::vector<std::string>{"E", "C"}));
        EXPECT_EQ(Texts(*dialog.AvailableGrid), (std::vector<std::string>{"A", "B", "D"}));
        EXPECT_TRUE(NothingLooksChosen(dialog));
        // The keyboard goes on where the row left, and at the row that came.
        EXPECT_EQ(dialog.AvailableGrid->currentRow(), 2);
        EXPECT_EQ(dialog.SelectedGrid->currentRow(), 1);
        DoubleClickRow(*dialog.SelectedGrid, 1);
        EXPECT_EQ(Texts(*dialog.SelectedGrid), (std::vector<std::string>{"C"}));
        EXPECT_EQ(Texts(*dialog.AvailableGrid), (std::vector<std::string>{"A", "B", "D", "E"}));
        EXPECT_TRUE(NothingLooksChosen(dialog));
        dialog.butOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Ids(selection), std::vector<int>{30});
}

// Moving rows 2 and 3 (B and C) gives C, B and clears every choice. With nothing chosen, pressing
// both buttons moves no row, even though each grid still has a current row.
TEST_F(SelFromListTest, AMoveByButtonLeavesNothingChosenAndMovesNothingMore)
{
    TEKIntCollection selection;
    Run("", selection, Source(), [](TEKCSelFLForm1 &dialog) {
        dialog.AvailableGrid->SetSelection(2, 3);
        dialog.butSel->click();
        EXPECT_EQ(Texts(*dialog.SelectedGrid), (std::vector<std::string>{"C", "B"}));
        EXPECT_TRUE(NothingLooksChosen(dialog));
        // Pressed again with nothing chosen: the current rows are no choice.
        dialog.butSel->click();
        dialog.butUnsel->click();
        EXPECT_EQ(Texts(*dialog.SelectedGrid), (std::vector<std::string>{"C", "B"}));
        EXPECT_EQ(Texts(*dialog.AvailableGrid), (std::vector<std::string>{"A", "D", "E"}));
    });
}

// OK is the default button, and "<" and ">" are not auto-default, so Return on either of them
// confirms. Keypad Enter in a list also confirms. Return on Cancel presses Cancel instead. Each
// case first moves B, so the selection ends as {20} whether the dialog was confirmed or not.
TEST_F(SelFromListTest, EnterConfirmsWhereverTheFocusIsButOnCancel)
{
    // Once Enter pressed the focused "<" and added a column instead.
    struct TCase
    {
        const char *Name;
        std::function<QWidget *(TEKCSelFLForm1 &)> Focus;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        bool Confirmed;
    } const cases[] = {
        {"on <", [](TEKCSelFLForm1 &d) { return d.butSel; }, Qt::Key_Return, Qt::NoModifier, true},
        {"on >", [](TEKCSelFLForm1 &d) { return d.butUnsel; }, Qt::Key_Return, Qt::NoModifier,
         true},
        {"in a list", [](TEKCSelFLForm1 &d) { return d.AvailableGrid; }, Qt::Key_Enter,
         Qt::KeypadModifier, true},
        {"on OK", [](TEKCSelFLForm1 &d) { return d.butOK; }, Qt::Key_Return, Qt::NoModifier, true},
        {"on Cancel", [](TEKCSelFLForm1 &d) { return d.butCancel; }, Qt::Key_Return, Qt::NoModifier,
         false},
    };
    for (const TCase &c : cases) {
        TEKIntCollection selection;
        const bool ok = Run("", selection, Source(), [&c](TEKCSelFLForm1 &dialog) {
            EXPECT_TRUE(dialog.butOK->isDefault());
            EXPECT_FALSE(dialog.butSel->autoDefault());
            EXPECT_FALSE(dialog.butUnsel->autoDefault());
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            // One row moved, the way a user does it.
            dialog.AvailableGrid->SetSelection(2, 2);
            dialog.butSel->click();
            QWidget *focus = c.Focus(dialog);
            focus->setFocus();
            ASSERT_TRUE(focus->hasFocus()) << c.Name;
            QTest::keyClick(focus, c.Key, c.Modifiers);
            EXPECT_FALSE(dialog.isVisible()) << c.Name;
        });
        EXPECT_EQ(ok, c.Confirmed) << c.Name;
        EXPECT_EQ(Ids(selection), std::vector<int>{20}) << c.Name;
    }
}

// Ordinals run from 1 and the same id may be added twice. OrdinalOfId returns the first match, so
// 7 gives 1, and 0 when the id is absent. Ordinals out of range give id 0 and an empty text.
TEST(SelectionList, ItemsByOrdinalAndId)
{
    TEKCSelectionList list;
    list.AddItem(7, "seven");
    list.AddItem(3, "three");
    list.AddItem(7, "again");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IdAt(2), 3);
    EXPECT_EQ(list.TextAt(3), "again");
    EXPECT_EQ(list.OrdinalOfId(7), 1);
    EXPECT_EQ(list.OrdinalOfId(3), 2);
    EXPECT_EQ(list.OrdinalOfId(9), 0);
    EXPECT_EQ(list.IdAt(0), 0);
    EXPECT_EQ(list.TextAt(4), "");
}

} // namespace
