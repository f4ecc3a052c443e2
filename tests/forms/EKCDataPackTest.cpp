/*
 * Tests for TEKCDataPack, which is built from "getdata" XML answers, and for TEKCDBGrid bound to
 * such a pack. The helpers build answers from a fixed three-column definition (c1 integer, c2
 * string, c3 string of size 20) and from rows whose cells are tagged by field order. DataPackTest
 * resets the run state before and after each test. DBGridTest adds a five-row pack and a 400x300
 * grid showing c3 then c2, and sends key events straight to the grid. The tests check that the
 * data set's current record and the grid's current index follow each other, and that appended
 * chunks are added while Loading() is true.
 */
#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKMemDataModel.h"
#include "EKTestReset.h"
#include "FormsTestApp.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Column(const std::string &name, const std::string &type, int size = 10)
{
    // The size is written before the type and defaults to 10.
    return "<col><name>" + name + "</name><size>" + std::to_string(size) + "</size><type>" + type +
           "</type></col>";
}

std::string Row(int key, const std::string &name, const std::string &recNumber)
{
    // The cells carry fldord 0, 1 and 2, matching c1, c2 and c3 of the definition that Answer
    // writes.
    return "<r><c fldord=\"0\">" + std::to_string(key) + "</c><c fldord=\"1\">" + name +
           "</c><c fldord=\"2\">" + recNumber + "</c></r>";
}

// A "getdata" answer: the definition (unless only rows are wanted) and the rows.
std::string Answer(const std::string &rows, bool withDefinition = true)
{
    // c1 is the integer key and gets size 0. The grid tests show c3 and c2 but never c1.
    const std::string definition = "<xmlsetdef>" + Column("c1", "integer", 0) +
                                   Column("c2", "string") + Column("c3", "string", 20) +
                                   "</xmlsetdef>";
    // Without the definition the answer is a chunk for AppendFromStream, which reuses the pack's
    // fields.
    return "<re_getdata>" + (withDefinition ? definition : std::string()) + "<xmlsetdata>" + rows +
           "</xmlsetdata></re_getdata>";
}

std::string Rows(int first, int count)
{
    std::string rows;
    // Rows(4, 2) gives keys 4 and 5 named "row 4" and "row 5", with an empty record number. A
    // count of 0 gives an empty string.
    for (int key = first; key < first + count; ++key)
        rows += Row(key, "row " + std::to_string(key), "");
    return rows;
}

class DataPackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        // Each test starts and ends with ResetRunState, so no state left by one test reaches the
        // next.
        ResetRunState();
    }
    void TearDown() override { ResetRunState(); }
};

TEST_F(DataPackTest, ANewPackHoldsTheRowsWithTheFirstCurrent)
{
    auto pack = TEKCDataPack::CreateFromStream(Answer(Rows(1, 3)));
    ASSERT_TRUE(pack);
    ASSERT_NE(pack->DataSource(), nullptr);
    EXPECT_EQ(pack->DataSource()->rowCount(), 3);
    EXPECT_EQ(pack->DataSet()->RecordCount(), 3);
    // RecNo is zero-based, so the first of the three rows is 0.
    EXPECT_EQ(pack->DataSet()->RecNo(), 0);
    EXPECT_FALSE(pack->Loading());
}

TEST_F(DataPackTest, AnswersThatAreNoDataSetLeaveNoPack)
{
    // Each answer fails in a different way: it is not XML, it has data but no definition, it has a
    // definition but no data, it has a blob column, or it has a row whose key cell "x" is not an
    // integer.
    const std::vector<std::string> answers = {
        "not xml",
        "<re_getdata><xmlsetdata>" + Rows(1, 1) + "</xmlsetdata></re_getdata>",
        "<re_getdata><xmlsetdef>" + Column("c1", "integer") + "</xmlsetdef></re_getdata>",
        "<re_getdata><xmlsetdef>" + Column("c1", "blob") + "</xmlsetdef><xmlsetdata/></re_getdata>",
        Answer(Row(1, "a", "") + "<r><c fldord=\"0\">x</c></r>"),
    };
    for (const std::string &answer : answers)
        EXPECT_FALSE(TEKCDataPack::CreateFromStream(answer)) << answer;
}

TEST_F(DataPackTest, AChunkIsAppendedWithItsFirstRowCurrent)
{
    auto pack = TEKCDataPack::CreateFromStream(Answer(Rows(1, 3)));
    ASSERT_TRUE(pack);
    // Last makes RecNo 2, so the appended rows come right after the current row.
    pack->DataSet()->Last();
    std::vector<bool> loadingSeen;
    // Records Loading() at every scroll that happens during the append.
    pack->AfterScroll = [&](TEKMemDataSet &) { loadingSeen.push_back(pack->Loading()); };

    ASSERT_TRUE(TEKCDataPack::AppendFromStream(pack.get(), Answer(Rows(4, 2), false)));
    EXPECT_EQ(pack->DataSet()->RecordCount(), 5);
    // RecNo 3 is the first appended row, which has key 4.
    EXPECT_EQ(pack->DataSet()->RecNo(), 3);
    EXPECT_EQ(pack->DataSource()->rowCount(), 5);
    // The moves inside the append happen while the pack is loading, so the
    // window asks for no further chunk.
    ASSERT_FALSE(loadingSeen.empty());
    for (const bool loading : loadingSeen)
        EXPECT_TRUE(loading);
    EXPECT_FALSE(pack->Loading());

    // An empty chunk adds nothing and leaves the data set at its end.
    loadingSeen.clear();
    pack->DataSet()->Last();
    // Answer("", false) is a chunk with no rows. RecNo stays 4 and Eof is set.
    ASSERT_TRUE(TEKCDataPack::AppendFromStream(pack.get(), Answer("", false)));
    EXPECT_EQ(pack->DataSet()->RecordCount(), 5);
    EXPECT_EQ(pack->DataSet()->RecNo(), 4);
    EXPECT_TRUE(pack->DataSet()->Eof());
}

TEST_F(DataPackTest, AFailedAppendKeepsTheRowsBeforeTheBadOne)
{
    auto pack = TEKCDataPack::CreateFromStream(Answer(Rows(1, 2)));
    ASSERT_TRUE(pack);
    // Broken XML and an answer without a data set both fail and add nothing. In the third chunk
    // the good row with key 3 is kept before the bad row fails, so the count goes from 2 to 3. A
    // null pack also fails.
    EXPECT_FALSE(TEKCDataPack::AppendFromStream(pack.get(), "<broken"));
    EXPECT_EQ(pack->DataSet()->RecordCount(), 2);
    EXPECT_FALSE(TEKCDataPack::AppendFromStream(pack.get(), "<re_getdata/>"));
    EXPECT_EQ(pack->DataSet()->RecordCount(), 2);
    EXPECT_FALSE(TEKCDataPack::AppendFromStream(
        pack.get(), Answer(Row(3, "c", "") + "<r><c fldord=\"0\">bad</c></r>", false)));
    EXPECT_EQ(pack->DataSet()->RecordCount(), 3);
    EXPECT_FALSE(TEKCDataPack::AppendFromStream(nullptr, Answer(Rows(1, 1), false)));
}

class DBGridTest : public DataPackTest
{
protected:
    void SetUp() override
    {
        DataPackTest::SetUp();
        Pack = TEKCDataPack::CreateFromStream(Answer(Rows(1, 5)));
        ASSERT_TRUE(Pack);
        GridOwner = std::make_unique<TEKCDBGrid>();
        Grid().resize(400, 300);
        // Each entry is a field name, a title and a width. c1 is listed nowhere, so its section is
        // hidden.
        Grid().Columns() = {{"c3", "Number", 90}, {"c2", "Name", 120}};
        Grid().SetDataPack(Pack.get());
    }
    void TearDown() override
    {
        GridOwner.reset();
        Pack.reset();
        DataPackTest::TearDown();
    }
    TEKCDBGrid &Grid() { return *GridOwner; }
    // sendEvent delivers the key press synchronously, so its effects can be checked on the next
    // line.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(GridOwner.get(), &press);
    }

    std::unique_ptr<TEKCDataPack> Pack;
    std::unique_ptr<TEKCDBGrid> GridOwner;
};

TEST_F(DBGridTest, ShowsTheColumnsInTheirOrderWithTitlesAndWidths)
{
    QHeaderView *header = Grid().horizontalHeader();
    // Fields: c1 (0), c2 (1), c3 (2). The key column has no grid column.
    EXPECT_TRUE(header->isSectionHidden(0));
    // Visual position 0 shows logical section 2 (c3), and position 1 shows c2.
    EXPECT_EQ(header->logicalIndex(0), 2);
    EXPECT_EQ(header->logicalIndex(1), 1);
    EXPECT_EQ(header->sectionSize(2), 90);
    EXPECT_EQ(header->sectionSize(1), 120);
    EXPECT_EQ(Pack->DataSource()->headerData(2, Qt::Horizontal).toString(), "Number");

    // The user's order and widths are read back in the same form.
    header->moveSection(header->visualIndex(1), 0);
    header->resizeSection(2, 70);
    Grid().ReadColumnLayout();
    ASSERT_EQ(Grid().Columns().size(), 2u);
    EXPECT_EQ(Grid().Columns()[0].FieldName, "c2");
    EXPECT_EQ(Grid().Columns()[1].FieldName, "c3");
    EXPECT_EQ(Grid().Columns()[1].Width, 70);
}

TEST_F(DBGridTest, RecordNumbersShowAsNumberAndYearOrAsQuestionMarks)
{
    Pack = TEKCDataPack::CreateFromStream(
        Answer(Row(1, "a", "20120000000123") + Row(2, "b", "x12") + Row(3, "c", "")));
    ASSERT_TRUE(Pack);
    Pack->DataSet()->FindField("c3")->SetOnGetText(&TEKCDBGrid::RecNumberGetText);
    Grid().SetDataPack(Pack.get());
    const TEKMemDataModel *model = Pack->DataSource();
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), "123/2012");
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), "??");
    EXPECT_EQ(model->data(model->index(2, 2)).toString(), "");
}

TEST_F(DBGridTest, TheGridAndTheDataSetShareTheCurrentRow)
{
    // From RecNo 0, MoveBy(2) makes row 2 current and the grid follows. Down then goes to 3, and
    // two Ups go back to 1.
    Pack->DataSet()->MoveBy(2);
    EXPECT_EQ(Grid().currentIndex().row(), 2);
    Key(Qt::Key_Down);
    EXPECT_EQ(Pack->DataSet()->RecNo(), 3);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(Pack->DataSet()->RecNo(), 1);
}

TEST_F(DBGridTest, TabAndShiftTabLeaveTheRowAlone)
{
    // They move the focus between the grid and the quick filter panel; rows
    // are walked with the arrows. On the first row, Shift+Tab used to wrap
    // to the last row.
    for (const int start : {0, 2}) {
        // The start of 0 checks the first row and the start of 2 checks a middle row.
        Pack->DataSet()->First();
        Pack->DataSet()->MoveBy(start);
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(Pack->DataSet()->RecNo(), start);
        Key(Qt::Key_Tab);
        EXPECT_EQ(Pack->DataSet()->RecNo(), start);
        EXPECT_EQ(Grid().currentIndex().row(), start);
    }
}

TEST_F(DBGridTest, TheMenuKeyOpensTheMenuUnderTheCurrentRow)
{
    Grid().show();
    Pack->DataSet()->MoveBy(3);
    const QRect cell = Grid().visualRect(Grid().currentIndex());
    QPoint shownAt(-1, -1);
    // The zero timer fires inside the menu's own event loop. It notes where the popup was shown
    // and closes it, so that sendEvent returns.
    QTimer::singleShot(0, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            shownAt = popup->pos();
            popup->close();
        }
    });
    // This is a keyboard context menu event at the viewport origin. The menu is expected at the
    // bottom-left of the current cell, mapped to global coordinates.
    QContextMenuEvent press(QContextMenuEvent::Keyboard, QPoint(0, 0),
                            Grid().viewport()->mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(Grid().viewport(), &press);
    EXPECT_EQ(shownAt, Grid().viewport()->mapToGlobal(QPoint(0, cell.bottom())));
}

TEST_F(DBGridTest, KeysOnTheLastRowMoveTheDataSetPastItsEnd)
{
    int ends = 0;
    // Counts the scrolls that leave the data set at Eof.
    Pack->AfterScroll = [&](TEKMemDataSet &dataSet) {
        if (dataSet.Eof())
            ++ends;
    };
    // Down before the last row only moves.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Pack->DataSet()->RecNo(), 4);
    EXPECT_EQ(ends, 0);
    // On the last row, Down, PageDown and Ctrl+End each cause one scroll past the end, while RecNo
    // stays 4.
    for (const auto &[key, modifiers] :
         std::vector<std::pair<int, Qt::KeyboardModifiers>>{{Qt::Key_Down, Qt::NoModifier},
                                                            {Qt::Key_PageDown, Qt::NoModifier},
                                                            {Qt::Key_End, Qt::ControlModifier}}) {
        const int before = ends;
        Key(key, modifiers);
        EXPECT_EQ(ends, before + 1) << key;
        EXPECT_EQ(Pack->DataSet()->RecNo(), 4);
    }
    // A chunk appended at the end makes its first row current in the grid.
    ASSERT_TRUE(TEKCDataPack::AppendFromStream(Pack.get(), Answer(Rows(6, 3), false)));
    EXPECT_EQ(Grid().currentIndex().row(), 5);
    EXPECT_EQ(Pack->DataSet()->RecNo(), 5);
}

} // namespace
