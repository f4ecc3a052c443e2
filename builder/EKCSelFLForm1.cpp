// The column choice dialog.

#include "EKCSelFLForm1.h"

#include "EKCQuickFilterLogic.h"
#include "EKCStringGrid.h"
#include "EKList.h"

#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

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
    // Enter presses the focused button as Space does.
    button->setAutoDefault(true);
    return button;
}

// A grid filling its panel.
TEKCStringGrid *GridIn(QFrame *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new TEKCStringGrid(panel);
    layout->addWidget(grid);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setShowGrid(true);
    grid->SetColCount(2);
    grid->SetRowCount(2);
    grid->SetColWidth(0, 11);
    grid->SetColWidth(1, 226);
    grid->SetRowHeight(0, 18);
    grid->SetRowHeight(1, 17);
    return grid;
}

} // namespace

TEKCSelFLForm1::TEKCSelFLForm1(QWidget *owner) : TEKCFrmRoot(owner)
{
    setWindowTitle("Select values");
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
    butSel = Button("<", Panel3, 252, 16, 29, 21);
    butUnsel = Button(">", Panel3, 252, 44, 29, 21);
    Panel4 = Panel(surface);
    Panel4->setFixedHeight(44);
    layout->addWidget(Panel4);
    butOK = Button("OK", Panel4, 352, 12, 75, 21);
    butCancel = Button("Cancel", Panel4, 440, 12, 75, 21);
    butSel->setAccessibleName("Add the chosen rows");
    butUnsel->setAccessibleName("Remove the chosen rows");

    connect(butSel, &QPushButton::clicked, this, [this] { butSelClick(); });
    connect(butUnsel, &QPushButton::clicked, this, [this] { butUnselClick(); });
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] { EndModal(mrCancel); });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, butCancel, &QPushButton::click);
    Panel3->installEventFilter(this);
    Panel4->installEventFilter(this);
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
    SelectedGrid = GridIn(panLeft);
    AvailableGrid = GridIn(panRight);
    SelectedGrid->setAccessibleName("Chosen");
    AvailableGrid->setAccessibleName("Available");
    setTabOrder(SelectedGrid, butSel);
    setTabOrder(butSel, butUnsel);
    setTabOrder(butUnsel, AvailableGrid);
    setTabOrder(AvailableGrid, butOK);
    setTabOrder(butOK, butCancel);
    Panel3Resize();
    Panel4Resize();
}

void TEKCSelFLForm1::FormDestroy()
{
    Available.reset();
}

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
    return TEKCFrmRoot::eventFilter(watched, event);
}

void TEKCSelFLForm1::SetLists(TEKIntCollection &selection,
                              const std::shared_ptr<IEKCSelectionList> &source)
{
    Selection = &selection;
    Source = source;
    Available->Clear();
    const int count = Source ? Source->Count() : 0;
    for (int ord = 1; ord <= count; ++ord)
        if (const int id = Source->IdAt(ord); !Selection->ExistsInt(id))
            Available->AddInt(id);
    FillGrids();
    FFirstFocus = Available->Count() > 0 ? AvailableGrid : SelectedGrid;
}

void TEKCSelFLForm1::FillGrid(TEKCStringGrid &grid, const TEKIntCollection &ids)
{
    const int count = ids.Count();
    const int height = grid.RowHeight(0) - 1;
    grid.clearSelection();
    grid.SetRowCount(count + 2);
    for (int row = 1; row <= count; ++row) {
        const int ord = Source ? Source->OrdinalOfId(ids.GetIntByOrd(row)) : 0;
        grid.SetCell(1, row, ord > 0 ? QString::fromStdString(Source->TextAt(ord)) : "??");
        grid.SetRowHeight(row, height);
    }
    if (count == 0) {
        for (int col = 1; col < grid.ColCount(); ++col)
            grid.SetCell(col, 1, QString());
        grid.SetRowHeight(1, height);
    } else {
        grid.SetRowCount(count + 1);
    }
    // The first row is chosen, so that a key press moves from there.
    grid.SetSelection(1, 1);
}

void TEKCSelFLForm1::FillGrids()
{
    static TEKIntCollection none;
    FillGrid(*SelectedGrid, Selection ? *Selection : none);
    FillGrid(*AvailableGrid, *Available);
}

void TEKCSelFLForm1::MoveRows(TEKCStringGrid &grid, TEKIntCollection &from, TEKIntCollection &to)
{
    if (from.Count() == 0)
        return;
    const std::unique_ptr<TEKIntCollection> rows = grid.SelectedRows();
    if (!rows)
        return;
    for (int i = rows->Count(); i >= 1; --i) {
        const int row = rows->GetIntByOrd(i);
        if (row > from.Count())
            continue;
        to.AddInt(from.GetIntByOrd(row));
        from.DeleteByOrd(row);
    }
    FillGrids();
}

void TEKCSelFLForm1::butSelClick()
{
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
    FModalResult = result;
    close();
}

TEKCSelFLForm1::TModalResult TEKCSelFLForm1::ShowModal()
{
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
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
            return false;
        }

    private:
        QEventLoop &FLoop;
    } watch(loop);
    installEventFilter(&watch);
    show();
    activateWindow();
    if (FFirstFocus)
        FFirstFocus->setFocus(Qt::OtherFocusReason);
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!self)
        return mrNone;
    removeEventFilter(&watch);
    hide();
    return FModalResult;
}
