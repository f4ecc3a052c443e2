/*
 * Checks TEKMemDataModel, the Qt item model over a TEKMemDataSet. It covers counts, cell text
 * through display formats and text handlers, alignment and captions. It also covers the signals
 * sent when rows are appended, a format changes, or the set is closed or destroyed. Data arrives
 * as an XML answer read by TEKXMLData, either as a definition with rows or as a further chunk. Qt
 * warnings are collected in each test, so a model tester in warning mode has passed when none
 * arrive.
 */
#include "EKMemDataModel.h"

#include "EKCodecs.h"
#include "EKMemDataSet.h"
#include "EKWin1250.h"
#include "EKXML.h"
#include "EKXMLData.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Holds the texts of every message other than debug and info; cleared in SetUp.
QStringList gWarnings;

void CollectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gWarnings << text;
}

class MemDataModelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // These are static because QApplication keeps references to argc and argv for its whole
        // life.
        static int argc = 1;
        static char name[] = "EKMemDataModelTest";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    void SetUp() override
    {
        gWarnings.clear();
        previousHandler = qInstallMessageHandler(CollectWarnings);
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    // Reads an answer with "xmlsetdef" (when defining) and "xmlsetdata" the way
    // the data pack does: define and open, or remember the row; load the rows;
    // then go to the first row, or back to the remembered row and one further.
    void LoadAnswer(const std::string &utf8, bool append)
    {
        TEKXML doc;
        // The answer is written as UTF-8 and turned into Windows-1250 bytes before parsing, which
        // the Czech text in Rows puts to use.
        ASSERT_EQ(doc.LoadFromStream(Utf8ToWin1250(utf8)), 0);
        TEKXMLData data(ds);
        TEKBookmark mark;
        if (!append) {
            ASSERT_TRUE(data.LoadDefinition(doc.FindElement("xmlsetdef"))) << data.LastError();
            ASSERT_TRUE(ds.Open());
        } else {
            // The current row is remembered before appending, so that after the chunk the cursor
            // can move to the row after it.
            mark = ds.GetBookmark();
        }
        int count = 0;
        ASSERT_TRUE(data.LoadRows(doc.FindElement("xmlsetdata"), count)) << data.LastError();
        if (!append) {
            ds.First();
        } else {
            ds.GotoBookmark(mark);
            ds.Next();
        }
    }

    static std::string Definition()
    {
        return "<xmlsetdef>"
               "<f><name>c1</name><size>20</size><type>string</type></f>"
               "<f><name>c2</name><size>0</size><type>integer</type></f>"
               "<f><name>c3</name><size>0</size><type>numeric</type></f>"
               "<f><name>c4</name><size>0</size><type>date</type></f>"
               "<f><name>c5</name><size>0</size><type>datetime</type></f>"
               "<f><name>c6</name><size>0</size><type>time</type></f>"
               "</xmlsetdef>";
    }

    // Rows first .. first + count - 1: text, key, number, date, date-time, time.
    static std::string Rows(int first, int count)
    {
        std::string rows = "<xmlsetdata>";
        for (int i = first; i < first + count; ++i) {
            const std::string n = std::to_string(i);
            rows +=
                "<r><c fldord=\"0\"><![CDATA[Řádek " + n + "]]></c><c fldord=\"1\">" + n + "</c>";
            // Every fourth row (3, 7, …) has only text and key, so its number, date, date-time and
            // time are null.
            if (i % 4 != 3)
                rows += "<c fldord=\"2\">" + n +
                        ".25</c><c fldord=\"3\">20121224</c>"
                        "<c fldord=\"4\">20121224153045</c><c fldord=\"5\">00000000083000</c>";
            rows += "</r>";
        }
        return rows + "</xmlsetdata>";
    }

    QString Text(const TEKMemDataModel &model, int row, int column)
    {
        return model.data(model.index(row, column)).toString();
    }

    QtMessageHandler previousHandler = nullptr;
    TEKMemDataSet ds;
};

TEST_F(MemDataModelTest, PassesTheModelTesterWithRowsAppendedInTwoChunks)
{
    TEKMemDataModel model(&ds);
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    LoadAnswer("<re_getdata>" + Definition() + Rows(0, 5) + "</re_getdata>", false);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.columnCount(), 6);
    ds.Last(); // the user has gone to the end
    LoadAnswer("<re_getdata>" + Rows(5, 3) + "</re_getdata>", true);
    EXPECT_EQ(model.rowCount(), 8);
    // The bookmark was on the last of the first five rows, so Next lands on the first appended
    // row.
    EXPECT_EQ(ds.RecNo(), 5) << "the first new row is current";

    std::vector<std::pair<int, int>> ranges;
    for (const auto &args : inserted)
        ranges.emplace_back(args.at(1).toInt(), args.at(2).toInt());
    // Each chunk is announced as all its rows but the last, then its last. That gives 0–3 and 4
    // for the first five rows, and 5–6 and 7 for the next three.
    const std::vector<std::pair<int, int>> expected = {{0, 3}, {4, 4}, {5, 6}, {7, 7}};
    EXPECT_EQ(ranges, expected) << "the rows are announced as they are completed";
    EXPECT_EQ(Text(model, 7, 0), "Řádek 7");
    // The tester reports problems as Qt warnings, so none means it passed.
    EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join('\n').toStdString();
}

TEST_F(MemDataModelTest, CellsShowTheirDisplayFormats)
{
    LoadAnswer("<re_getdata>" + Definition() + Rows(0, 4) + "</re_getdata>", false);
    TEKMemDataModel model(&ds);
    ds.Fields(3)->SetDisplayFormat("dd.mm.yyyy");
    ds.Fields(4)->SetDisplayFormat("dd.mm.yyyy hh:nn");
    ds.Fields(5)->SetDisplayFormat("hh:nn");
    struct Case
    {
        int row, column;
        QString text;
    };
    // Row 3 has null numbers and dates, so those cells show empty text.
    const std::vector<Case> cases = {
        {1, 0, "Řádek 1"},          {1, 1, "1"},     {1, 2, "1.25"}, {1, 3, "24.12.2012"},
        {1, 4, "24.12.2012 15:30"}, {1, 5, "08:30"}, {3, 2, ""},     {3, 4, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Text(model, c.row, c.column), c.text) << c.row << "," << c.column;

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ds.Fields(4)->SetDisplayFormat("dd.mm.yyyy hh:nn:ss");
    // A new format gives one dataChanged, and the next read shows the seconds.
    EXPECT_EQ(changed.count(), 1) << "a new format repaints the rows";
    EXPECT_EQ(Text(model, 1, 4), "24.12.2012 15:30:45");

    // Numbers align right and text aligns left. Indexes past the rows or columns give an invalid
    // QVariant.
    EXPECT_EQ(model.data(model.index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_FALSE(model.data(model.index(9, 0)).isValid());
    EXPECT_FALSE(model.data(model.index(0, 9)).isValid());
}

// Numbers and dates come out as ASCII; a pattern with letters beyond it must
// still show them, and every cell is a QString.
TEST_F(MemDataModelTest, CellTextsAreStringsInEveryPattern)
{
    LoadAnswer("<re_getdata>" + Definition() + Rows(0, 4) + "</re_getdata>", false);
    TEKMemDataModel model(&ds);
    ds.Fields(3)->SetDisplayFormat("dd.mm.yyyy (čtvrtek)");
    ds.Fields(5)->SetDisplayFormat("hh:nn:ss.zzz");
    EXPECT_EQ(Text(model, 1, 3), "24.12.2012 (čtvrtek)");
    EXPECT_EQ(Text(model, 1, 5), "08:30:00.000");
    for (int column = 0; column < model.columnCount(); ++column) {
        const QVariant cell = model.data(model.index(0, column));
        // Each cell is a QString matching the field's own DisplayText for that row.
        EXPECT_EQ(cell.typeId(), QMetaType::QString) << column;
        EXPECT_EQ(cell.toString().toStdString(), ds.Fields(column)->DisplayText(0)) << column;
    }
}

TEST_F(MemDataModelTest, DisplayTextHandlerOfAColumn)
{
    LoadAnswer("<re_getdata>" + Definition() + Rows(0, 3) + "</re_getdata>", false);
    TEKMemDataModel model(&ds);
    ds.Fields(1)->SetOnGetText([](const TEKMemField &field, int row, std::string &text) {
        // The handler receives the formatted text and may replace it; here row 2 becomes #2.
        text = field.IsNullAt(row) ? "" : "#" + text;
    });
    EXPECT_EQ(Text(model, 2, 1), "#2");
}

TEST_F(MemDataModelTest, CaptionsAreSettableAndKeptByFieldName)
{
    LoadAnswer("<re_getdata>" + Definition() + Rows(0, 1) + "</re_getdata>", false);
    TEKMemDataModel model(&ds);
    // Without a caption, the header shows the field name.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "c2");
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    EXPECT_TRUE(model.setHeaderData(1, Qt::Horizontal, "Key"));
    // Column 6 is past the six fields, so the caption is refused and only one headerDataChanged
    // arrives.
    EXPECT_FALSE(model.setHeaderData(6, Qt::Horizontal, "none"));
    EXPECT_EQ(header.count(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Key");
    // Reloading the definition keeps the caption, since it is held under the field name c2.
    LoadAnswer("<re_getdata>" + Definition() + Rows(0, 1) + "</re_getdata>", false);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Key");
    // Row headers count from 1.
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 1);
}

TEST_F(MemDataModelTest, AppendedChunkKeepsTheViewsPlace)
{
    LoadAnswer("<re_getdata>" + Definition() + Rows(0, 60) + "</re_getdata>", false);
    TEKMemDataModel model(&ds);
    QTableView view;
    view.setModel(&model);
    view.resize(640, 300);
    view.show();
    view.horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    // Row 40 is centred, so the scroll bar sits away from the top before more rows arrive.
    view.setCurrentIndex(model.index(40, 1));
    view.scrollTo(model.index(40, 1), QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();
    const int scroll = view.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);

    LoadAnswer("<re_getdata>" + Rows(60, 40) + "</re_getdata>", true);
    QApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(view.currentIndex().row(), 40);
    // After 40 appended rows, the current row and the scroll position stay put, and the bar can
    // reach further.
    EXPECT_EQ(view.verticalScrollBar()->value(), scroll);
    EXPECT_GT(view.verticalScrollBar()->maximum(), scroll);
    EXPECT_TRUE(view.grab().save(QString(WEK_BIN_DIR) + "/EKMemDataModel.png"));
}

TEST_F(MemDataModelTest, ReloadResetsAndDestroyedDataSetEmptiesTheModel)
{
    auto owned = std::make_unique<TEKMemDataSet>();
    TEKMemDataModel model(owned.get());
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_TRUE(owned->AddFieldDef("c1", ekdfInteger, 0, false));
    ASSERT_TRUE(owned->Open());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(owned->Append());
        owned->Fields(0)->SetAsInteger(i);
    }
    owned->First();
    EXPECT_EQ(model.rowCount(), 3);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Closing the set resets the model: it has no rows, but the field definition still gives one
    // column.
    owned->Close();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 1);
    // Destroying the set clears the model's pointer to it, so the model has no columns and gives
    // no data.
    owned.reset();
    EXPECT_EQ(model.DataSet(), nullptr);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join('\n').toStdString();
}

} // namespace
