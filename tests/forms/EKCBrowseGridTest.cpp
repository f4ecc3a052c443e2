// The browse grid of a form window in a module window, against the loopback
// test server: chunks fetched ahead as the view nears the last loaded row,
// Ctrl+End fetching every row, the status line's rows, sorting from a title
// click or the context menu with the sorted column shown, and the default
// action on a double click or Enter.

#include "EKCModuleForm.h"

#include "EKBFormDesc.h"
#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKCFormHooks.h"
#include "EKMemDataSet.h"
#include "EKPTransport.h"
#include "EKQtCallWait.h"
#include "EKXML.h"
#include "ModuleWindowTestBase.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kBrowseForm = 50;
constexpr int kInstance = 7;
constexpr int kChunk = 60;

std::string Action(int id, const std::string &shortCut)
{
    return "<action id=\"" + std::to_string(id) +
           "\"><actiontype>callaction</actiontype><category>record</category><name>A" +
           std::to_string(id) + "</name><shortcut>" + shortCut +
           "</shortcut><predquesttext></predquesttext><browserequirerow>0</browserequirerow>"
           "</action>";
}

std::string FormDesc()
{
    std::string items;
    for (const int id : {1, 2})
        items += "<item caption=\"F" + std::to_string(id) + "\" fieldid=\"" + std::to_string(id) +
                 "\" type=\"" + (id == 1 ? "integer" : "string") + "\" fieldlen=\"20\"/>";
    return "<re_formdesc formid=\"" + std::to_string(kBrowseForm) +
           "\" entityid=\"2\"><type>browse</type><name>Rows</name><contents "
           "type=\"datagroup\"><id>9</id><pkid>1</pkid><items>" +
           items + "</items></contents></re_formdesc>";
}

std::vector<int> Keys(int first, int count)
{
    std::vector<int> keys;
    for (int k = first; k < first + count; ++k)
        keys.push_back(k);
    return keys;
}

std::string Rows(const std::vector<int> &keys, bool define)
{
    std::string rows;
    for (const int key : keys)
        rows += "<r><f fldord=\"0\">" + std::to_string(key) + "</f><f fldord=\"1\">row " +
                std::to_string(key) + "</f></r>";
    const std::string definition =
        "<xmlsetdef><c><name>c1</name><size>0</size><type>integer</type></c>"
        "<c><name>c2</name><size>20</size><type>string</type></c></xmlsetdef>";
    return "<re_getdata>" + (define ? definition : std::string()) + "<xmlsetdata>" + rows +
           "</xmlsetdata></re_getdata>";
}

class BrowseGridTest : public TModuleWindowTestBase
{
protected:
    TEKTestAnswer Answer(const TEKTestRequest &request) override
    {
        TEKXML doc;
        if (doc.LoadFromStream(request.Body) != 0)
            return TEKTestAnswer::Xml("<error><code>1</code><text>bad</text></error>");
        const std::string root(doc.Name());
        std::lock_guard<std::mutex> lock(FMutex);
        if (root == "formdesc")
            return TEKTestAnswer::Xml(FormDesc());
        if (root == "formactions") {
            const bool browse = doc.FindElement("formid")->Text() == std::to_string(kBrowseForm);
            return TEKTestAnswer::Xml("<re_formactions defaultactionid=\"0\"><actionlist>" +
                                      (browse ? FormActions : std::string()) +
                                      "</actionlist></re_formactions>");
        }
        if (root == "getdata") {
            Calls.push_back("getdata " + doc.GetAttribute("reload"));
            if (DataAnswers.empty())
                return TEKTestAnswer::Xml("<re_getdata/>");
            TEKTestAnswer answer = DataAnswers.front();
            DataAnswers.pop_front();
            return answer;
        }
        if (root == "action") {
            const std::string body(request.Body.begin(), request.Body.end());
            const std::size_t from = body.find("<formvalues>");
            const std::size_t to = body.find("</formvalues>");
            Calls.push_back("action " + std::string(doc.FindElement("id")->Text()) + " " +
                            (from == std::string::npos || to == std::string::npos
                                 ? std::string()
                                 : body.substr(from + 12, to - from - 12)));
            if (FailActions)
                return TEKTestAnswer::Xml("<error><code>5</code><text>no</text></error>");
        }
        return TEKTestAnswer::Xml("<re_" + root + "/>");
    }

    void QueueData(const std::string &body, int delayMs = 0)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        TEKTestAnswer answer = TEKTestAnswer::Xml(body);
        answer.DelayMs = delayMs;
        DataAnswers.push_back(answer);
    }
    std::vector<std::string> TakeCalls()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return std::exchange(Calls, {});
    }

    TEKCForm *OpenBrowse(const std::vector<int> &keys)
    {
        QueueData(Rows(keys, true));
        TEKCForm *form = Module->OpenForm({Module->ModuleId(), kBrowseForm, 2, kInstance});
        if (form)
            Module->MdiArea()->activeSubWindow()->resize(640, 300);
        Settle();
        TakeCalls();
        return form;
    }
    static TEKCDBGrid *GridOf(TEKCForm *form) { return form->Grid; }
    static TEKMemDataSet *DataSetOf(TEKCForm *form)
    {
        return form->DataPack ? form->DataPack->DataSet() : nullptr;
    }
    static int CurrentKey(TEKCForm *form)
    {
        TEKMemDataSet *dataSet = DataSetOf(form);
        return dataSet->FindField("c1")->IntegerAt(dataSet->RecNo());
    }

public:
    static void Wheel(TEKCDBGrid *grid)
    {
        const QPointF at = grid->viewport()->rect().center();
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid->viewport(), &wheel);
    }

protected:
    std::string FormActions;
    bool FailActions = false;
    std::mutex FMutex;
    std::deque<TEKTestAnswer> DataAnswers;
    std::vector<std::string> Calls;
};

// One way of scrolling down; whether it moves the current row with the view.
struct TScrollCase
{
    const char *Name;
    std::function<void(TEKCDBGrid *grid)> Step;
    bool MovesCurrentRow;
};

class BrowseScrollTest : public BrowseGridTest, public ::testing::WithParamInterface<TScrollCase>
{
};

// Scrolling until the view is within a screen of the last loaded row asks for
// the next chunk once, also when the user goes on scrolling while it loads;
// the row the user is on and the scroll position stay when it arrives.
TEST_P(BrowseScrollTest, NearTheEndTheNextChunkIsFetchedOnceAndThePlaceStays)
{
    const TScrollCase &c = GetParam();
    TEKCForm *form = OpenBrowse(Keys(1, kChunk));
    ASSERT_NE(form, nullptr);
    TEKCDBGrid *grid = GridOf(form);
    grid->setCurrentIndex(grid->model()->index(3, 0));
    ASSERT_EQ(DataSetOf(form)->RecNo(), 3);
    QScrollBar *bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the rows fill more than a screen";
    QueueData(Rows(Keys(kChunk + 1, kChunk), false), 300);

    // While the chunk loads the user scrolls on; the place then is the one
    // to keep.
    int barDuringWait = -1;
    int rowDuringWait = -1;
    QTimer during;
    during.setInterval(20);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!Module->IsLoadingData() || barDuringWait >= 0)
            return;
        c.Step(grid);
        barDuringWait = bar->value();
        rowDuringWait = grid->currentIndex().row();
    });
    during.start();
    int steps = 0;
    while (DataSetOf(form)->RecordCount() == kChunk && steps++ < 200) {
        c.Step(grid);
        QCoreApplication::processEvents();
    }
    during.stop();
    Settle();

    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"getdata 0"});
    ASSERT_EQ(DataSetOf(form)->RecordCount(), 2 * kChunk);
    ASSERT_GE(barDuringWait, 0) << "the user scrolled during the wait";
    EXPECT_EQ(bar->value(), barDuringWait);
    EXPECT_EQ(grid->currentIndex().row(), rowDuringWait);
    EXPECT_EQ(DataSetOf(form)->RecNo(), rowDuringWait);
    if (!c.MovesCurrentRow) {
        EXPECT_EQ(rowDuringWait, 3);
    }
    // Asked only once the view was within a screen of the end.
    const int page = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
    EXPECT_GE(grid->rowAt(0) + 2 * page, kChunk);
    EXPECT_EQ(Module->StatusPanelText(2), QString("120 rows, more on the server"));
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowseScrollTest,
    ::testing::Values(
        TScrollCase{"Wheel", [](TEKCDBGrid *grid) { BrowseGridTest::Wheel(grid); }, false},
        TScrollCase{"ScrollBarDrag",
                    [](TEKCDBGrid *grid) {
                        QScrollBar *bar = grid->verticalScrollBar();
                        bar->setSliderDown(true);
                        bar->setSliderPosition(bar->sliderPosition() + 2);
                        bar->setSliderDown(false);
                    },
                    false},
        TScrollCase{"PageDown", [](TEKCDBGrid *grid) { QTest::keyClick(grid, Qt::Key_PageDown); },
                    true},
        TScrollCase{"Down", [](TEKCDBGrid *grid) { QTest::keyClick(grid, Qt::Key_Down); }, true}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(BrowseGridTest, ScrollingFarFromTheEndOrWithEveryRowLoadedAsksNothing)
{
    TEKCForm *form = OpenBrowse(Keys(1, 3 * kChunk));
    ASSERT_NE(form, nullptr);
    TEKCDBGrid *grid = GridOf(form);
    for (int i = 0; i < 10; ++i)
        Wheel(grid);
    Settle();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});

    // A short chunk said that every row is there.
    TEKCForm *all = form;
    QueueData(Rows(Keys(1, kChunk), true));
    Module->RefreshFormValues(kInstance);
    QueueData(Rows(Keys(kChunk + 1, 5), false));
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    Settle();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"getdata 1", "getdata 0"}));
    for (int i = 0; i < 10; ++i)
        Wheel(grid);
    grid->verticalScrollBar()->setValue(0);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    Settle();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
    EXPECT_EQ(DataSetOf(all)->RecordCount(), kChunk + 5);
    EXPECT_EQ(Module->StatusPanelText(2), QString("65 rows"));
}

// A chunk that brings no rows (a failed call, the server's error) is asked
// for once: the view near the end asks again only when the user moves it.
TEST_F(BrowseGridTest, AChunkThatBringsNoRowsIsNotAskedForAgainUntilTheViewMoves)
{
    TEKCForm *form = OpenBrowse(Keys(1, kChunk));
    ASSERT_NE(form, nullptr);
    TEKCDBGrid *grid = GridOf(form);
    for (int i = 0; i < 4; ++i)
        QueueData("<error><code>5</code><text>no</text></error>");
    QScrollBar *bar = grid->verticalScrollBar();
    bar->setValue(bar->maximum());
    for (int i = 0; i < 10; ++i)
        Settle();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"getdata 0"});
    EXPECT_EQ(DataSetOf(form)->RecordCount(), kChunk);
    EXPECT_EQ(Module->StatusPanelText(2), QString("60 rows, more on the server"));

    bar->setValue(bar->maximum() - 1);
    for (int i = 0; i < 10; ++i)
        Settle();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"getdata 0"});
}

// A chunk asked for just before another call begins to wait is fetched once
// that call is over, not dropped because a call was waiting when its turn
// came.
TEST_F(BrowseGridTest, AChunkAskedForAsAnotherCallWaitsIsFetchedAfterIt)
{
    TEKCForm *form = OpenBrowse(Keys(1, kChunk));
    ASSERT_NE(form, nullptr);
    TEKCDBGrid *grid = GridOf(form);
    QueueData(Rows(Keys(kChunk + 1, 5), false));
    TEKQtCallWait wait({}, 10000);
    const std::uint64_t runner = SetDefaultExchangeRunner(
        [&wait](const std::function<void()> &exchange) { wait.Run(exchange); });
    QScrollBar *bar = grid->verticalScrollBar();
    bar->setValue(bar->maximum());
    TEKXML request;
    request.SetName("noop");
    std::unique_ptr<TEKXML> response;
    EXPECT_EQ(GetSrvXML(request, response), ekpcrOK);
    ClearDefaultExchangeRunner(runner);
    for (int i = 0; i < 5; ++i)
        Settle();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"getdata 0"});
    EXPECT_EQ(DataSetOf(form)->RecordCount(), kChunk + 5);
}

// Ctrl+End with rows waiting fetches all of them behind the progress dialog
// and lands on the last row; the status line follows every load.
TEST_F(BrowseGridTest, CtrlEndFetchesEveryRowAndLandsOnTheLast)
{
    TEKCForm *form = OpenBrowse(Keys(1, kChunk));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Module->StatusPanelText(2), QString("60 rows, more on the server"));
    TEKCDBGrid *grid = GridOf(form);
    QueueData(Rows(Keys(kChunk + 1, kChunk), false), 50);
    QueueData(Rows(Keys(2 * kChunk + 1, 25), false), 50);
    bool dialogSeen = false;
    QTimer during;
    during.setInterval(10);
    QObject::connect(&during, &QTimer::timeout, [&] {
        dialogSeen = dialogSeen || !form->findChildren<QProgressDialog *>().isEmpty();
    });
    during.start();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    during.stop();
    Settle();

    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"getdata 0", "getdata 0"}));
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(form->findChildren<QProgressDialog *>().isEmpty());
    ASSERT_EQ(DataSetOf(form)->RecordCount(), 2 * kChunk + 25);
    EXPECT_EQ(DataSetOf(form)->RecNo(), 2 * kChunk + 24);
    EXPECT_EQ(grid->currentIndex().row(), 2 * kChunk + 24);
    EXPECT_EQ(Module->StatusPanelText(2), QString("145 rows"));
    EXPECT_TRUE(Module->StatusPanelText(1).endsWith(" ms"))
        << Module->StatusPanelText(1).toStdString();

    // With every row there, Ctrl+End moves past the end as before: the
    // server is asked again, and nothing comes.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"getdata 0"});
    EXPECT_EQ(DataSetOf(form)->RecordCount(), 2 * kChunk + 25);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});

    // The window gone, the status line has no rows to tell of.
    form->CloseWindow();
    Settle();
    EXPECT_EQ(Module->StatusPanelText(2), QString());
}

// A title click sorts: the server is asked with the sort action and the rows
// reloaded; the record that was current stays current where it is now, and
// the column's title shows the sort. A sort the server refuses changes
// neither the rows nor the indicator, though the header flips it by itself.
TEST_F(BrowseGridTest, ATitleClickSortsShowsTheColumnAndKeepsTheRecord)
{
    TEKCForm *form = OpenBrowse({1, 2, 3, 4, 5});
    ASSERT_NE(form, nullptr);
    TEKCDBGrid *grid = GridOf(form);
    grid->setCurrentIndex(grid->model()->index(3, 0));
    ASSERT_EQ(CurrentKey(form), 4);
    QHeaderView *header = grid->horizontalHeader();
    EXPECT_FALSE(header->isSortIndicatorShown());
    QueueData(Rows({9, 2, 4, 6}, true));
    const auto clickTitle = [&](int logical) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(logical) + 5, 5));
        Settle();
    };
    clickTitle(1);

    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"action 19 <item id=\"1\" type=\"integer\">2</item>"
                                        "<item id=\"2\" type=\"integer\"/>",
                                        "getdata 1"}));
    EXPECT_EQ(CurrentKey(form), 4);
    EXPECT_EQ(DataSetOf(form)->RecNo(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    FailActions = true;
    clickTitle(0);
    EXPECT_EQ(TakeCalls().size(), 1u) << "the refused sort reloads nothing";
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(DataSetOf(form)->RecordCount(), 4);
}

// The context menu, opened from the keyboard, sorts by the current column.
TEST_F(BrowseGridTest, TheContextMenuSortsByTheCurrentColumn)
{
    TEKCForm *form = OpenBrowse({1, 2, 3, 4, 5});
    ASSERT_NE(form, nullptr);
    TEKCDBGrid *grid = GridOf(form);
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QueueData(Rows({5, 4, 3, 2, 1}, true));
    for (const bool menuKey : {false, true}) {
        QStringList items;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                items << action->text();
            const QList<QAction *> actions = menu->actions();
            menu->close();
            // Only the second menu sorts.
            if (menuKey && !actions.isEmpty() && actions.last()->text() == "Sort by F2")
                actions.last()->trigger();
        });
        if (menuKey) {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                    grid->viewport()->mapToGlobal(QPoint(0, 0)));
            QCoreApplication::sendEvent(grid->viewport(), &event);
        } else {
            QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
        }
        Settle();
        ASSERT_FALSE(items.isEmpty()) << menuKey;
        EXPECT_EQ(items.last(), QString("Sort by F2")) << menuKey;
    }
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"action 19 <item id=\"1\" type=\"integer\">2</item>"
                                        "<item id=\"2\" type=\"integer\"/>",
                                        "getdata 1"}));
    EXPECT_EQ(CurrentKey(form), 2);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_TRUE(grid->horizontalHeader()->isSortIndicatorShown());
}

struct TActivateCase
{
    const char *Name;
    std::string Actions;
    bool ByEnter;
    std::vector<int> Run;
};

class BrowseActivateTest : public BrowseGridTest,
                           public ::testing::WithParamInterface<TActivateCase>
{
};

// A double click on a row, or Enter, runs the form's Ctrl+Enter action with
// the row's key; Enter runs the action that has Enter as its key instead.
TEST_P(BrowseActivateTest, RunsTheDefaultActionForTheRow)
{
    const TActivateCase &c = GetParam();
    FormActions = c.Actions;
    TEKCForm *form = OpenBrowse({11, 12, 13, 14});
    ASSERT_NE(form, nullptr);
    TEKCDBGrid *grid = GridOf(form);
    if (c.ByEnter) {
        grid->setCurrentIndex(grid->model()->index(2, 0));
        QTest::keyClick(grid, Qt::Key_Return);
    } else {
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                           grid->visualRect(grid->model()->index(2, 1)).center());
    }
    Settle();
    std::vector<std::string> expected;
    for (const int id : c.Run)
        expected.push_back("action " + std::to_string(id) +
                           " <item id=\"1\" type=\"integer\">13</item>");
    EXPECT_EQ(TakeCalls(), expected);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowseActivateTest,
    ::testing::Values(
        TActivateCase{"DoubleClick", Action(76, "F5") + Action(77, "Ctrl+Enter"), false, {77}},
        TActivateCase{"Enter", Action(76, "F5") + Action(77, "Ctrl+Enter"), true, {77}},
        TActivateCase{
            "EnterOfAnAction", Action(78, "Enter") + Action(77, "Ctrl+Enter"), true, {78}},
        TActivateCase{"DoubleClickBesideAnEnterAction",
                      Action(78, "Enter") + Action(77, "Ctrl+Enter"),
                      false,
                      {77}},
        TActivateCase{"NoDefaultAction", Action(76, "F5"), false, {}},
        TActivateCase{"EnterWithoutDefaultAction", Action(76, "F5"), true, {}}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
