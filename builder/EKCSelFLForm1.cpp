// The column choice dialog.

#include "EKCSelFLForm1.h"

#include "EKCQuickFilterLogic.h"
#include "EKCStringGrid.h"
#include "EKList.h"

#include "EKQtPlainText.h"

#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QFrame *Panel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setFrameShape(QFrame::NoFrame);
    return panel;
}

QPushButton *Button(const QString &caption, QWidget *parent, int left, int top, int width,
                    int height)
{
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(left, top, width, height);
    // Enter confirms the dialog; only "Cancel" takes it for itself.
    button->setAutoDefault(false);
    return button;
}

// A grid filling its panel under its heading.
TEKCStringGrid *GridIn(QFrame *panel, QLabel *&heading, const QString &caption)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    heading = NewPlainLabel(caption, panel);
    layout->addWidget(heading);
    auto *grid = new TEKCStringGrid(panel);
    heading->setBuddy(grid);
    layout->addWidget(grid);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Contiguous selection keeps the chosen rows one block, which the grid's SelectedRows reads
    // from top to bottom.
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setShowGrid(true);
    // Two columns means the fixed column plus one data column. Column 0's width of 11 is the fixed
    // column; column 1 holds the texts.
    grid->SetColCount(2);
    grid->SetRowCount(2);
    grid->SetColWidth(0, 11);
    grid->SetColWidth(1, 226);
    grid->SetRowHeight(0, 18);
    grid->SetRowHeight(1, 17);
    return grid;
}

// Makes row the current one without choosing it, so that the keyboard goes
// on from there; none when the grid shows no ids.
void SetCurrentRow(TEKCStringGrid &grid, int row, int count)
{
    // The row is clamped to 1..count and turned into a model row. Worked example: row 5 with count
    // 3 gives model row 2, the last id. A count of 0 gives an invalid index, so no row is current.
    // NoUpdate leaves the selection untouched.
    const QModelIndex index =
        count > 0 ? grid.model()->index(std::clamp(row, 1, count) - 1, 0) : QModelIndex();
    grid.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// The top left that puts a window of that size centred over the area, moved
// as little as needed to lie wholly inside the screen's available area.
QPoint CentredInside(const QRect &over, const QSize &size, const QRect &area)
{
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(over.center());
    // Worked example: for an area 1920 wide starting at 0 and a width of 532, left may be at most
    // 1388, so a centre near the right edge is pulled back. A window wider than the area keeps its
    // left edge at area.left.
    const int left = std::clamp(placed.left(), area.left(),
                                std::max(area.left(), area.right() + 1 - size.width()));
    const int top = std::clamp(placed.top(), area.top(),
                               std::max(area.top(), area.bottom() + 1 - size.height()));
    return {left, top};
}

} // namespace

TEKCSelFLForm1::TEKCSelFLForm1(QWidget *owner) : TEKCFrmRoot(owner)
{
    setWindowTitle("Select values");
    // Starting size only. Panel3 takes all extra height and Panel4 stays 44 high, so resizing the
    // window changes the grids' height, not the button strip's.
    resize(532, 347);
    auto *surface = new QWidget(this);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(surface);

    Panel3 = Panel(surface);
    layout->addWidget(Panel3, 1);
    panLeft = Panel(Panel3);
    panRight = Panel(Panel3);
    // The y positions of these buttons are fixed. Panel3Resize only recomputes x, so both buttons
    // stay centred between the two grids.
    butSel = Button("<", Panel3, 252, 16, 29, 21);
    butUnsel = Button(">", Panel3, 252, 44, 29, 21);
    Panel4 = Panel(surface);
    Panel4->setFixedHeight(44);
    layout->addWidget(Panel4);
    butOK = Button("OK", Panel4, 352, 12, 75, 21);
    butCancel = Button("Cancel", Panel4, 440, 12, 75, 21);
    // OK is the default button, so Enter on any other control confirms. Cancel's autoDefault lets
    // Enter on a focused Cancel press Cancel instead.
    butOK->setDefault(true);
    butCancel->setAutoDefault(true);
    butSel->setAccessibleName("Add the chosen rows");
    butUnsel->setAccessibleName("Remove the chosen rows");

    connect(butSel, &QPushButton::clicked, this, [this] { butSelClick(); });
    connect(butUnsel, &QPushButton::clicked, this, [this] { butUnselClick(); });
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] { EndModal(mrCancel); });
    // Escape goes through butCancel's click, so it takes the same path as the button: EndModal
    // with mrCancel.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, butCancel, &QPushButton::click);
    // Panel3 and Panel4 have no layouts of their own. Their children are placed by hand whenever
    // eventFilter sees the panels resized.
    Panel3->installEventFilter(this);
    Panel4->installEventFilter(this);
    // Must run after the panels and buttons exist, because FormCreate puts the grids into panLeft
    // and panRight and calls both resize handlers.
    FormCreate();
}

TEKCSelFLForm1::~TEKCSelFLForm1()
{
    FormDestroy();
}

void TEKCSelFLForm1::FormCreate()
{
    Selection = nullptr;
    Source.reset();
    Available = std::make_unique<TEKIntCollection>();
    // "&C" and "&A" in the headings, with the grids as the labels' buddies, let Alt+C and Alt+A
    // move focus to the grids.
    SelectedGrid = GridIn(panLeft, labSelected, "&Chosen columns");
    AvailableGrid = GridIn(panRight, labAvailable, "&Available columns");
    SelectedGrid->setAccessibleName("Chosen columns");
    AvailableGrid->setAccessibleName("Available columns");
    // index.row() counts from 0 over the data rows; adding 1 gives the grid's numbering, where
    // data starts at row 1.
    connect(SelectedGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { MoveRowAt(*SelectedGrid, index.row() + 1); });
    connect(AvailableGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { MoveRowAt(*AvailableGrid, index.row() + 1); });
    setTabOrder(SelectedGrid, butSel);
    setTabOrder(butSel, butUnsel);
    setTabOrder(butUnsel, AvailableGrid);
    setTabOrder(AvailableGrid, butOK);
    setTabOrder(butOK, butCancel);
    // Lays out the panels once now, before any resize event has arrived.
    Panel3Resize();
    Panel4Resize();
}

void TEKCSelFLForm1::FormDestroy()
{
    Available.reset();
}

// Worked example: for Panel3 width 532, half is 266 and each side panel is 246 wide. The right
// panel starts at 286, and both buttons go to x 252. Under 40 px of width the side panels shrink
// to 0.
void TEKCSelFLForm1::Panel3Resize()
{
    const int half = Panel3->width() / 2;
    const int width = std::max(half - 20, 0);
    panLeft->setGeometry(0, 0, width, Panel3->height());
    panRight->setGeometry(Panel3->width() - width, 0, width, Panel3->height());
    butSel->move(half - 14, butSel->y());
    butUnsel->move(half - 14, butUnsel->y());
}

void TEKCSelFLForm1::Panel4Resize()
{
    // Keeps both buttons right-aligned. For a width of 532, OK sits at 359 and Cancel at 447,
    // leaving a 13 px gap between them and 10 px at the right.
    butOK->move(Panel4->width() - 173, butOK->y());
    butCancel->move(Panel4->width() - 85, butCancel->y());
}

bool TEKCSelFLForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == Panel3)
            Panel3Resize();
        else if (watched == Panel4)
            Panel4Resize();
    }
    // Resizes are only observed, never consumed; every event still reaches the base filter.
    return TEKCFrmRoot::eventFilter(watched, event);
}

void TEKCSelFLForm1::keyPressEvent(QKeyEvent *event)
{
    // Any modifier other than the keypad one, such as Shift, Ctrl or Alt, leaves the key to the
    // base class. Keypad Enter still counts as Enter.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        TEKCFrmRoot::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Clicks the button rather than ending directly, so Enter takes the same path as pressing
        // OK.
        butOK->click();
        return;
    }
    TEKCFrmRoot::keyPressEvent(event);
}

void TEKCSelFLForm1::SetLists(TEKIntCollection &selection,
                              const std::shared_ptr<IEKCSelectionList> &source)
{
    Selection = &selection;
    Source = source;
    Available->Clear();
    const int count = Source ? Source->Count() : 0;
    // Worked example: Source ids 10, 20, 30 with Selection {20} give Available {10, 30}. A null
    // Source gives an empty Available.
    for (int ord = 1; ord <= count; ++ord)
        if (const int id = Source->IdAt(ord); !Selection->ExistsInt(id))
            Available->AddInt(id);
    FillGrids();
    // ShowModal gives this grid the focus when the dialog opens.
    FFirstFocus = Available->Count() > 0 ? AvailableGrid : SelectedGrid;
}

void TEKCSelFLForm1::FillGrid(TEKCStringGrid &grid, const TEKIntCollection &ids)
{
    const int count = ids.Count();
    // Data rows are one pixel lower than the title row; a title of 18 gives rows of 17.
    const int height = grid.RowHeight(0) - 1;
    grid.clearSelection();
    // The grid temporarily gets one more data row than there are ids. For no ids, that single row
    // is blanked and kept; otherwise it is cut off.
    grid.SetRowCount(count + 2);
    for (int row = 1; row <= count; ++row) {
        const int ord = Source ? Source->OrdinalOfId(ids.GetIntByOrd(row)) : 0;
        grid.SetCell(1, row, ord > 0 ? QString::fromStdString(Source->TextAt(ord)) : "??");
        grid.SetRowHeight(row, height);
    }
    if (count == 0) {
        // The single kept row may still hold the text of an earlier fill, so it is blanked here.
        for (int col = 1; col < grid.ColCount(); ++col)
            grid.SetCell(col, 1, QString());
        grid.SetRowHeight(1, height);
    } else {
        grid.SetRowCount(count + 1);
    }
    // Nothing is chosen that the user did not choose; the keyboard starts
    // at the first row.
    grid.clearSelection();
    SetCurrentRow(grid, 1, count);
}

void TEKCSelFLForm1::FillGrids()
{
    // Without a Selection, the left grid is filled from an empty collection and shows only the
    // blank row.
    static TEKIntCollection none;
    FillGrid(*SelectedGrid, Selection ? *Selection : none);
    FillGrid(*AvailableGrid, *Available);
}

void TEKCSelFLForm1::MoveRows(TEKCStringGrid &grid, TEKIntCollection &from, TEKIntCollection &to)
{
    // Only rows that look chosen move: the current row alone is no choice.
    if (from.Count() == 0 || !grid.selectionModel()->hasSelection())
        return;
    // Grid rows follow the collection's order, so a grid row number is also the ordinal of its id
    // in `from`.
    const std::unique_ptr<TEKIntCollection> rows = grid.SelectedRows();
    if (!rows)
        return;
    // Going bottom up keeps the ordinals of the rows still to move unchanged by each delete.
    // Worked example: from {A, B, C, D} with rows 2 to 3 chosen appends C then B to `to` and
    // leaves `from` as {A, D}.
    for (int i = rows->Count(); i >= 1; --i) {
        const int row = rows->GetIntByOrd(i);
        // The blank row of an otherwise empty grid, or any row past the list, moves nothing.
        if (row > from.Count())
            continue;
        to.AddInt(from.GetIntByOrd(row));
        from.DeleteByOrd(row);
    }
    FillGrids();
    // The keyboard goes on where the rows left, and in the other list at
    // the rows that came.
    TEKCStringGrid &other = &grid == SelectedGrid ? *AvailableGrid : *SelectedGrid;
    // In the example above, row 2 now holds D. When `from` is empty, no row is current.
    SetCurrentRow(grid, rows->GetIntByOrd(1), from.Count());
    // The other grid's last row is the last id that came over.
    SetCurrentRow(other, to.Count(), to.Count());
}

void TEKCSelFLForm1::MoveRowAt(TEKCStringGrid &grid, int row)
{
    // RowCount counts the title row, so the last data row is RowCount() - 1.
    if (row < 1 || row >= grid.RowCount())
        return;
    // Selecting just this row makes MoveRows see a selection and move only it. In an empty list,
    // MoveRows returns because `from` is empty.
    grid.SetSelection(row, row);
    if (&grid == AvailableGrid)
        butSelClick();
    else
        butUnselClick();
}

void TEKCSelFLForm1::butSelClick()
{
    // Before SetLists has given a Selection, neither button moves anything.
    if (Selection)
        MoveRows(*AvailableGrid, *Available, *Selection);
}

void TEKCSelFLForm1::butUnselClick()
{
    if (Selection)
        MoveRows(*SelectedGrid, *Selection, *Available);
}

void TEKCSelFLForm1::butOKClick()
{
    EndModal(mrOK);
}

void TEKCSelFLForm1::EndModal(TModalResult result)
{
    // Closing hides the window, which the watch in ShowModal takes as the end of its loop.
    FModalResult = result;
    close();
}

TEKCSelFLForm1::TModalResult TEKCSelFLForm1::ShowModal()
{
    // A close by the window system leaves this value, so ShowModal then returns mrNone.
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // Guards against the dialog being deleted while the loop runs, before any member is touched
    // again.
    const QPointer<TEKCSelFLForm1> self(this);
    // Closing hides the window; the loop ends with it.
    class TCloseWatch : public QObject
    {
    public:
        explicit TCloseWatch(QEventLoop &loop) : FLoop(loop) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // A minimized window is hidden too, but still shown.
            if (event->type() == QEvent::Hide && !static_cast<QWidget *>(watched)->isVisible())
                FLoop.quit();
            // Returns false so the Hide event still reaches the dialog.
            return false;
        }

    private:
        QEventLoop &FLoop;
    } watch(loop);
    installEventFilter(&watch);
    show();
    // Placed again with the frame the window system added.
    Place();
    activateWindow();
    if (FFirstFocus)
        FFirstFocus->setFocus(Qt::OtherFocusReason);
    // When show() did not leave the window visible, the loop would never see a hide, so it is not
    // entered.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    // The dialog was deleted during the loop; none of its members may be used.
    if (!self)
        return mrNone;
    // The watch is local, so it is removed before it goes out of scope.
    removeEventFilter(&watch);
    hide();
    return FModalResult;
}

void TEKCSelFLForm1::PlaceOver(const QWidget *window)
{
    // mapToGlobal(0, 0) and size() describe the window's client area without its frame. With no
    // window and no primary screen, FPlaceOver keeps its earlier value.
    if (window)
        FPlaceOver = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        FPlaceOver = screen->availableGeometry();
    Place();
}

void TEKCSelFLForm1::Place()
{
    const QRect frame = frameGeometry();
    // Without an area to centre over, the frame itself is the area, so the dialog only gets pushed
    // inside the screen.
    const QRect over = FPlaceOver.value_or(frame);
    // The screen is taken at the area's centre, falling back to the dialog's own screen.
    QScreen *screen = QGuiApplication::screenAt(over.center());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    const QPoint at = CentredInside(over, frame.size(), screen->availableGeometry());
    if (at != frame.topLeft())
        move(at);
}
