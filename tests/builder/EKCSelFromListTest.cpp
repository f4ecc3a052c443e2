// The column choice dialog driven as a user would, from a timer inside its
// modal loop: moves between the lists, OK and Cancel, unknown ids and empty
// lists, and a whole choice made by keyboard alone.

#include "EKCSelFromList.h"

#include "EKCSelFLForm1.h"
#include "EKCStringGrid.h"
#include "EKTestReset.h"
#include "../forms/FormsTestApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<int> Ids(const TEKIntCollection &ids)
{
    std::vector<int> out;
    for (int i = 1; i <= ids.Count(); ++i)
        out.push_back(ids.GetIntByOrd(i));
    return out;
}

std::vector<std::string> Texts(const TEKCStringGrid &grid)
{
    std::vector<std::string> out;
    for (int row = 1; row < grid.RowCount(); ++row)
        out.push_back(grid.Cell(1, row).toStdString());
    return out;
}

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
        bool ran = false;
        QTimer::singleShot(0, [&] {
            TEKCSelFLForm1 *dialog = OpenDialog();
            if (!dialog)
                return;
            ran = true;
            user(*dialog);
            if (dialog->isVisible())
                dialog->close();
        });
        const bool result = SelectFromList(title, selection, source);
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
        EXPECT_EQ(Texts(*dialog.SelectedGrid), (std::vector<std::string>{"C", "A"}));
        EXPECT_EQ(Texts(*dialog.AvailableGrid), (std::vector<std::string>{"B", "D", "E"}));
        EXPECT_EQ(Ids(*dialog.Available), (std::vector<int>{20, 40, 50}));
        EXPECT_EQ(dialog.SelectedGrid->RowHeight(1), dialog.SelectedGrid->RowHeight(0) - 1);
        dialog.butOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Ids(selection), (std::vector<int>{30, 10}));
}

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

void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(focus, &press);
    QCoreApplication::sendEvent(focus, &release);
}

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
