// The grid of a browse form.

#include "EKCDBGrid.h"

#include "EKCDataPack.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKMemDataModel.h"
#include "EKRecNumber.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

// Texts of the locale library for the grid's items and questions.
namespace {
constexpr std::int32_t kTextCopy = 20;
constexpr std::int32_t kTextPrint = 16;
constexpr std::int32_t kTextExport = 32;
constexpr std::int32_t kTextPreview = 33;
constexpr std::int32_t kTextFetchQuestion = 34;
constexpr std::int32_t kTextLoadedRows = 35;
constexpr std::int32_t kTextFetchRest = 36;
constexpr std::int32_t kTextCsvFiles = 37;
constexpr std::int32_t kTextTsvFiles = 38;
constexpr std::int32_t kTextHtmlFiles = 39;
constexpr std::int32_t kTextCsvSemicolonFiles = 41;

// Puts FormText's std::string into a QString for the widgets.
QString Text(std::int32_t id)
{
    return QString::fromStdString(FormText(id));
}

// The GridDialogs hook replaces the dialog when it is set. The function returns an empty path on
// cancel; otherwise choice takes the format and convention of the filter that was picked.
std::string ChooseExportFile(QWidget *parent, const std::string &suggestedName,
                             TEKExportChoice &choice)
{
    if (const auto &choose = GridDialogs().ChooseExportFile)
        return choose(parent, suggestedName, choice);
    // Both CSV conventions are offered, the one asked for first.
    const TEKCsvConvention semicolon{';', ','};
    const TEKCsvConvention comma;
    // The default-constructed comma convention and the semicolon one are ordered so that the one
    // already in choice.Csv is listed first.
    const TEKCsvConvention first = choice.Csv == semicolon ? semicolon : comma;
    const TEKCsvConvention second = choice.Csv == semicolon ? comma : semicolon;
    const auto csvFilter = [&semicolon](const TEKCsvConvention &csv) {
        return Text(csv == semicolon ? kTextCsvSemicolonFiles : kTextCsvFiles) + " (*.csv)";
    };
    // choices runs parallel to filters: filters[i] picks choices[i].
    const TEKExportChoice choices[] = {{TEKExportFormat::Csv, first},
                                       {TEKExportFormat::Csv, second},
                                       {TEKExportFormat::Tsv, first},
                                       {TEKExportFormat::Html, first}};
    const QStringList filters = {csvFilter(first), csvFilter(second),
                                 Text(kTextTsvFiles) + " (*.txt *.tsv)",
                                 Text(kTextHtmlFiles) + " (*.html *.htm)"};
    QString selected = filters[0];
    // The walk goes backwards so that the lowest matching index wins: Csv selects 0 (the
    // convention asked for), Tsv selects 2 and Html selects 3.
    for (qsizetype i = filters.size() - 1; i >= 0; --i)
        if (choices[i].Format == choice.Format)
            selected = filters[i];
    QString path = QFileDialog::getSaveFileName(
        parent, QString(), QString::fromStdString(suggestedName), filters.join(";;"), &selected);
    if (path.isEmpty())
        return {};
    // If the returned filter is not in the list, indexOf gives -1 and choice stays as it was.
    const qsizetype picked = filters.indexOf(selected);
    if (picked >= 0)
        choice = choices[picked];
    // A name typed without an extension gets the one of the chosen type.
    const std::string local = QFile::encodeName(path).toStdString();
    // The two lookups differ only when the extension is not recognised and the fallback is used:
    // "report" gives Html and Csv and gets an extension, while "report.csv" gives Csv both times
    // and is kept.
    if (TEKGridExport::FormatOfFileName(local, TEKExportFormat::Html) !=
        TEKGridExport::FormatOfFileName(local, TEKExportFormat::Csv))
        path += QString::fromUtf8(
            TEKGridExport::ExtensionOf(choice.Format).data(),
            static_cast<qsizetype>(TEKGridExport::ExtensionOf(choice.Format).size()));
    return QFile::encodeName(path).toStdString();
}

// The GridDialogs hook replaces the question when it is set. Otherwise the user chooses between
// the loaded rows, every row, or Cancel.
TEKFetchChoice AskFetchRest(QWidget *parent, int loadedRows)
{
    if (const auto &ask = GridDialogs().AskFetchRest)
        return ask(parent, loadedRows);
    // On the heap: a grid closed while the question is up takes it along.
    const QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::Question, QString(), Text(kTextFetchQuestion), QMessageBox::Cancel, parent);
    QPushButton *loaded = box->addButton(
        Text(kTextLoadedRows) + QStringLiteral(" (%1)").arg(loadedRows), QMessageBox::AcceptRole);
    QPushButton *all = box->addButton(Text(kTextFetchRest), QMessageBox::AcceptRole);
    box->setDefaultButton(all);
    box->exec();
    // A null box after exec means the parent went during the question.
    if (!box)
        return TEKFetchChoice::Cancel;
    // The clicked button is read before the box is deleted, and afterwards it is only compared.
    // The Cancel button, Escape or closing the box match neither button and give Cancel.
    const QAbstractButton *clicked = box->clickedButton();
    delete box.data();
    if (clicked == loaded)
        return TEKFetchChoice::LoadedRows;
    if (clicked == all)
        return TEKFetchChoice::FetchRest;
    return TEKFetchChoice::Cancel;
}

// A file name from the window's title, without characters that file
// systems refuse.
std::string SuggestedName(const QWidget &grid, TEKExportFormat format)
{
    // Each refused or control character becomes an underscore: "Orders: 2/3" gives "Orders_ 2_3".
    QString name = grid.window() ? grid.window()->windowTitle().trimmed() : QString();
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name)
        if (refused.contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    // An empty or missing title still gives a usable name.
    if (name.isEmpty())
        name = QStringLiteral("export");
    return name.toStdString() + std::string(TEKGridExport::ExtensionOf(format));
}
} // namespace

TEKCDBGrid::TEKCDBGrid(QWidget *parent) : QTableView(parent)
{
    // A click selects whole rows, as the browse shows records.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected, for copying.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves the focus on (to the quick filter panel, say), as in a form:
    // walking the cells of read-only rows with it would only move the row.
    setTabKeyNavigation(false);
    // One line a row, as long lists read best: a text wider than its column
    // is cut, not wrapped into a taller row.
    setWordWrap(false);
    // A fixed row height keeps CheckViewNearEnd's division of the viewport height by
    // defaultSectionSize correct.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Every vertical scroll (wheel, scroll bar, keys) may bring the view near
    // the last loaded row.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { CheckViewNearEnd(); });
    // A title click lets the header flip its indicator by itself; the
    // indicator shows the server's sort, set once a sort has succeeded. This
    // runs before the window's own handler of the click, which sorts.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this] { ApplySortIndicator(); });
}

TEKCDBGrid::~TEKCDBGrid()
{
    // Detaches the callbacks so that the pack never calls into a grid that is gone.
    if (FPack)
        FPack->SetFollower(nullptr);
}

// A linear search that returns -1 when no column names the field.
int TEKCDBGrid::ColumnOf(const std::string &fieldName) const
{
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].FieldName == fieldName)
            return static_cast<int>(i);
    return -1;
}

TEKMemDataSet *TEKCDBGrid::DataSet() const
{
    return FPack ? FPack->DataSet() : nullptr;
}

// The old pack's follower is cleared before the switch. FPackChanges counts every switch, and
// PrintRows compares it to tell that the rows changed during a dialog.
void TEKCDBGrid::SetDataPack(TEKCDataPack *pack)
{
    if (FPack)
        FPack->SetFollower(nullptr);
    FPack = pack;
    ++FPackChanges;
    // A null pack clears the model and leaves the grid empty.
    FModel = pack ? pack->DataSource() : nullptr;
    setModel(FModel.data());
    if (!pack)
        return;
    // The first callback moves the view to the data set's current row; the second forgets the pack
    // and counts a change, as a switch does.
    pack->SetFollower([this](TEKMemDataSet &dataSet) { FollowDataSet(dataSet); },
                      [this] {
                          FPack = nullptr;
                          ++FPackChanges;
                      });
    // setModel gives the view a new selection model, so the connection is made again for each
    // pack.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { CurrentRowChanged(current.row()); });
    // The columns are set before the sort indicator and the current row, because both look up
    // fields and visible sections.
    ApplyColumns();
    ApplySortIndicator();
    if (TEKMemDataSet *dataSet = DataSet())
        FollowDataSet(*dataSet);
}

// With fields A, B, C and columns C, A, C goes to visual place 0, A to place 1, and B is hidden.
// Columns whose field is unknown, and a second column for the same field, are skipped.
void TEKCDBGrid::ApplyColumns()
{
    TEKMemDataSet *dataSet = DataSet();
    if (!FModel || !dataSet)
        return;
    QHeaderView *header = horizontalHeader();
    const int fields = FModel->columnCount();
    // Every field's section goes to the visual place of its column, in
    // column order; fields without a column are hidden at the end.
    int place = 0;
    std::vector<bool> shown(static_cast<std::size_t>(fields), false);
    for (const TEKCGridColumn &column : FColumns) {
        const TEKMemField *field = dataSet->FindField(column.FieldName);
        if (!field || field->Index() >= fields || shown[static_cast<std::size_t>(field->Index())])
            continue;
        const int logical = field->Index();
        shown[static_cast<std::size_t>(logical)] = true;
        FModel->SetCaption(logical, column.Title);
        header->setSectionHidden(logical, false);
        // Moving from the section's current visual index to place never disturbs the sections
        // already placed before it.
        header->moveSection(header->visualIndex(logical), place++);
        header->resizeSection(logical, column.Width);
    }
    // Hides every field that received no column, and shows the rest.
    for (int logical = 0; logical < fields; ++logical)
        header->setSectionHidden(logical, !shown[static_cast<std::size_t>(logical)]);
}

// Rebuilds FColumns from the header's visual order and widths. An existing entry keeps its other
// data, a visible field without one gets the model's caption, and hidden sections drop out.
void TEKCDBGrid::ReadColumnLayout()
{
    if (!FModel || !DataSet())
        return;
    QHeaderView *header = horizontalHeader();
    std::vector<TEKCGridColumn> ordered;
    for (const auto &[logical, field] : VisibleFields()) {
        const int index = ColumnOf(field->Name());
        TEKCGridColumn column = index >= 0
                                    ? FColumns[static_cast<std::size_t>(index)]
                                    : TEKCGridColumn{field->Name(), FModel->Caption(logical)};
        column.Width = header->sectionSize(logical);
        ordered.push_back(std::move(column));
    }
    FColumns = std::move(ordered);
}

void TEKCDBGrid::RecNumberGetText(const TEKMemField &field, int row, std::string &text)
{
    if (field.IsNullAt(row)) {
        text.clear();
        return;
    }
    const std::string value = field.AsStringAt(row);
    if (value.empty()) {
        text.clear();
        return;
    }
    text = FormatRecNumberText(value).value_or("??");
}

// Returns pairs of logical index and field in the header's visual order, skipping hidden sections.
std::vector<std::pair<int, const TEKMemField *>> TEKCDBGrid::VisibleFields() const
{
    std::vector<std::pair<int, const TEKMemField *>> fields;
    const TEKMemDataSet *dataSet = DataSet();
    if (!dataSet)
        return fields;
    const QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        if (const TEKMemField *field = dataSet->Fields(logical))
            fields.emplace_back(logical, field);
    }
    return fields;
}

// True only on the last row of a non-empty active data set.
bool TEKCDBGrid::OnLastRow() const
{
    const TEKMemDataSet *dataSet = DataSet();
    return dataSet && dataSet->Active() && !dataSet->IsEmpty() &&
           dataSet->RecNo() >= dataSet->RecordCount() - 1;
}

void TEKCDBGrid::MovePastEnd()
{
    TEKMemDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return;
    // To the last row first (the grid may show it without its being
    // current), then one further, which the data set answers with its end.
    if (dataSet->RecNo() < dataSet->RecordCount() - 1)
        dataSet->MoveBy(dataSet->RecordCount() - 1 - dataSet->RecNo());
    // The data set answers this extra move with its end, which is what makes the loader's
    // AfterScroll ask for the next chunk.
    dataSet->MoveBy(1);
}

void TEKCDBGrid::keyPressEvent(QKeyEvent *event)
{
    // Copy is handled first, so the shortcut works whatever the other modifiers are.
    if (event->matches(QKeySequence::Copy)) {
        CopyRows();
        event->accept();
        return;
    }
    // The keypad modifier is dropped so that the keypad's Enter counts as plain Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Plain Enter opens the current row instead of moving down.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        modifiers == Qt::NoModifier) {
        if (ActivateRow && currentIndex().isValid())
            ActivateRow(true);
        event->accept();
        return;
    }
    // Shift+F10 opens the context menu, as the Menu key does.
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        OpenContextMenu(QCursor::pos(), true);
        event->accept();
        return;
    }
    const bool down = event->key() == Qt::Key_Down || event->key() == Qt::Key_PageDown;
    const bool toEnd = event->key() == Qt::Key_End && (modifiers & Qt::ControlModifier);
    // Ctrl+End with rows still on the server fetches them before the base handler moves to the
    // last row.
    if (toEnd && MoreRowsMayWait && FetchRemainingRows && MoreRowsMayWait()) {
        // The rows still on the server first, with the progress dialog; the
        // move to the last row follows, also when the fetch was cancelled.
        const QPointer<TEKCDBGrid> self(this);
        FetchRemainingRows();
        if (!self)
            return;
        QTableView::keyPressEvent(event);
        return;
    }
    // On the last row, Down, PageDown and Ctrl+End become a move past the end, so that the next
    // chunk is asked for.
    if ((down || toEnd) && OnLastRow()) {
        MovePastEnd();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TEKCDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The index is taken before the base handler runs, at the point that was clicked.
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid() && ActivateRow)
        ActivateRow(false);
}

void TEKCDBGrid::CheckViewNearEnd()
{
    // The check is skipped when there is no handler, no model or no rows.
    if (!ViewMoved || !FModel || FModel->rowCount() == 0)
        return;
    const int first = rowAt(0);
    // rowAt(0) is -1 when no row lies at the top of the viewport.
    if (first < 0)
        return;
    const int rowHeight = verticalHeader()->defaultSectionSize();
    // A 400-pixel viewport with 26-pixel rows counts as 15 rows in a page.
    ViewMoved(first, rowHeight > 0 ? viewport()->height() / rowHeight : 0);
}

// Restores both scroll positions after change. FHoldingView makes FollowDataSet ignore the
// current-row moves made during change, and the earlier value is put back so that nested calls
// keep holding.
void TEKCDBGrid::KeepingView(const std::function<void()> &change)
{
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    const bool holding = FHoldingView;
    FHoldingView = true;
    change();
    FHoldingView = holding;
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

void TEKCDBGrid::ShowSortField(const std::string &fieldName)
{
    FSortField = fieldName;
    ApplySortIndicator();
}

// The indicator always shows ascending order. It is hidden when no sort field is set or the field
// is not in the data set, so a header click cannot leave a flipped arrow.
void TEKCDBGrid::ApplySortIndicator()
{
    QHeaderView *header = horizontalHeader();
    const TEKMemDataSet *dataSet = DataSet();
    const TEKMemField *field =
        dataSet && !FSortField.empty() ? dataSet->FindField(FSortField) : nullptr;
    if (!field) {
        header->setSortIndicatorShown(false);
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header->setSortIndicator(field->Index(), Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
}

std::string TEKCDBGrid::CurrentField() const
{
    const TEKMemDataSet *dataSet = DataSet();
    const QModelIndex index = currentIndex();
    // Gives an empty name without a current cell or when that cell's column is hidden.
    if (!dataSet || !index.isValid() || horizontalHeader()->isSectionHidden(index.column()))
        return {};
    const TEKMemField *field = dataSet->Fields(index.column());
    return field ? field->Name() : std::string();
}

// Moves the view's selection to the data set's current row.
void TEKCDBGrid::FollowDataSet(TEKMemDataSet &dataSet)
{
    // The view does not follow while KeepingView holds it, and it ignores rows the model does not
    // have.
    if (!FModel || !selectionModel() || FHoldingView)
        return;
    const int row = dataSet.RecNo();
    if (row < 0 || row >= FModel->rowCount())
        return;
    // FFollowing stops CurrentRowChanged from sending this move back to the data set.
    FFollowing = true;
    // The current column is kept when it is visible. Otherwise the first visual column is used,
    // and -1, when there are no sections, falls back to 0.
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || horizontalHeader()->isSectionHidden(column))
        column = horizontalHeader()->logicalIndex(0);
    const QModelIndex index = FModel->index(row, column < 0 ? 0 : column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
    FFollowing = false;
}

// Moves the data set by a relative step to the row the user picked, unless the grid itself is
// following the data set.
void TEKCDBGrid::CurrentRowChanged(int row)
{
    TEKMemDataSet *dataSet = DataSet();
    if (FFollowing || !dataSet || row < 0 || row == dataSet->RecNo())
        return;
    dataSet->MoveBy(row - dataSet->RecNo());
}

// Maps a view row through any chain of proxy models; -1 when the chain does not end at FModel.
int TEKCDBGrid::DataRowOf(int viewRow) const
{
    QModelIndex index = model() ? model()->index(viewRow, 0) : QModelIndex();
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model()))
        index = proxy->mapToSource(index);
    return index.isValid() && index.model() == FModel.data() ? index.row() : -1;
}

// The columns come in visual order with the view's captions.
TEKExportTable TEKCDBGrid::ExportTable(bool selectedOnly) const
{
    TEKExportTable table;
    if (!DataSet() || !FModel || !model())
        return table;
    for (const auto &[logical, field] : VisibleFields())
        table.Columns.push_back(
            {field, model()->headerData(logical, Qt::Horizontal).toString().toStdString()});
    // An unproxied view exporting everything just marks AllRows instead of listing row numbers.
    if (!selectedOnly && model() == FModel.data()) {
        table.AllRows = true;
        return table;
    }
    std::vector<int> viewRows;
    if (selectedOnly) {
        for (const QModelIndex &index : selectionModel()->selectedRows())
            viewRows.push_back(index.row());
        // With no selection the current row is copied, and the rows follow the view's order.
        if (viewRows.empty() && currentIndex().isValid())
            viewRows.push_back(currentIndex().row());
        std::sort(viewRows.begin(), viewRows.end());
    } else {
        for (int row = 0; row < model()->rowCount(); ++row)
            viewRows.push_back(row);
    }
    for (const int viewRow : viewRows)
        if (const int row = DataRowOf(viewRow); row >= 0)
            table.Rows.push_back(row);
    return table;
}

// Puts the selected rows on the clipboard as tab-separated text and as HTML.
void TEKCDBGrid::CopyRows()
{
    const TEKExportTable table = ExportTable(true);
    if (table.Columns.empty() || table.Rows.empty())
        return;
    const std::string text = TEKGridExport::ToString(table, TEKExportFormat::Tsv, false);
    const std::string html = TEKGridExport::ToString(table, TEKExportFormat::Html, false);
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    data->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    // The clipboard takes ownership of the mime data, hence release.
    QApplication::clipboard()->setMimeData(data.release());
}

// True when nothing waits on the server, when the fetch hooks are unset, or when the user keeps
// the loaded rows. False when the user cancels, the grid goes, or the fetch is incomplete.
bool TEKCDBGrid::PrepareAllRows()
{
    if (!MoreRowsMayWait || !FetchRemainingRows || !MoreRowsMayWait())
        return true;
    const TEKMemDataSet *dataSet = DataSet();
    const QPointer<TEKCDBGrid> self(this);
    const TEKFetchChoice choice = AskFetchRest(this, dataSet ? dataSet->RecordCount() : 0);
    if (!self || choice == TEKFetchChoice::Cancel)
        return false;
    if (choice == TEKFetchChoice::LoadedRows)
        return true;
    // The fetch waits for the server with the window answering; the grid
    // may go meanwhile.
    const bool fetched = FetchRemainingRows();
    return self && fetched;
}

// The file is chosen before the question about the server's rows, and the path's extension
// overrides the filter for the format.
bool TEKCDBGrid::ExportRows()
{
    if (!DataSet() || !FModel)
        return false;
    const QPointer<TEKCDBGrid> self(this);
    // CSV as the spreadsheets of the client's language read it, unless the
    // user picks the other convention.
    TEKExportChoice choice{TEKExportFormat::Csv, CsvConventionOf(FormLanguage())};
    const std::string path = ChooseExportFile(this, SuggestedName(*this, choice.Format), choice);
    if (!self || path.empty())
        return false;
    choice.Format = TEKGridExport::FormatOfFileName(path, choice.Format);
    if (!PrepareAllRows() || !self)
        return false;
    std::string reason;
    if (!TEKGridExport::WriteFile(path, ExportTable(false), choice.Format, reason, choice.Csv)) {
        ShowUserError("exporting rows", "The file " + path + " cannot be written: " + reason);
        return false;
    }
    return true;
}

// Prints or previews the visible columns of every row after PrepareAllRows.
void TEKCDBGrid::PrintRows(bool preview)
{
    if (!DataSet() || !FModel)
        return;
    const QPointer<TEKCDBGrid> self(this);
    if (!PrepareAllRows() || !self)
        return;
    TEKGridPrintHeading heading = PrintHeading ? PrintHeading() : TEKGridPrintHeading();
    heading.Filter = ActiveFilterText ? ActiveFilterText() : std::string();
    // The table points into the rows: what a dialog's wait let go of
    // (a reload, the window closed) is not painted.
    PrintGridTable(this, ExportTable(false), heading, preview, [self, changes = FPackChanges] {
        return self && self->FPackChanges == changes;
    });
}

// Each action is disabled without rows. The sort item appears only when the current column is
// visible and SortByField is set.
std::unique_ptr<QMenu> TEKCDBGrid::MakeContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const bool rows = DataSet() && FModel && FModel->rowCount() > 0;
    QAction *copy = menu->addAction(Text(kTextCopy), this, [this] { CopyRows(); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(rows);
    menu->addAction(Text(kTextExport), this, [this] { ExportRows(); })->setEnabled(rows);
    menu->addSeparator();
    menu->addAction(Text(kTextPrint), this, [this] { PrintRows(false); })->setEnabled(rows);
    menu->addAction(Text(kTextPreview), this, [this] { PrintRows(true); })->setEnabled(rows);
    // Sorting from the keyboard: by the column the user stands in.
    if (const std::string field = CurrentField(); rows && !field.empty() && SortByField) {
        menu->addSeparator();
        const QString title =
            model()->headerData(currentIndex().column(), Qt::Horizontal).toString();
        menu->addAction(QStringLiteral("Sort by %1").arg(title), this,
                        [this, field] { SortByField(field); });
    }
    return menu;
}

void TEKCDBGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // A context menu opened by the keyboard is placed under the current row.
    OpenContextMenu(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
    event->accept();
}

void TEKCDBGrid::OpenContextMenu(QPoint at, bool fromKeyboard)
{
    // The menu is the grid's child: a grid gone while the menu is open took
    // the menu with it.
    const QPointer<QMenu> menu = MakeContextMenu().release();
    // From the keyboard (the Menu key, Shift+F10) the menu opens under the
    // current row, where the user is looking, not at a corner of the grid.
    if (fromKeyboard && currentIndex().isValid()) {
        const QRect cell = visualRect(currentIndex());
        if (viewport()->rect().intersects(cell))
            at = viewport()->mapToGlobal(QPoint(viewport()->rect().left(), cell.bottom()));
    }
    // exec blocks until the menu closes. If the grid went meanwhile, menu is null, and deleting
    // null does nothing.
    menu->exec(at);
    delete menu.data();
}
