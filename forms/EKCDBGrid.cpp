#include "EKCDBGrid.h"

#include "EKCDataPack.h"
#include "EKMemDataModel.h"
#include "EKRecNumber.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

TEKCDBGrid::TEKCDBGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line a row, as long lists read best: a text wider than its column
    // is cut, not wrapped into a taller row.
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        // A step or page down, or the slider dragged, with the bar already at
        // the bottom: the user wants the rows after the last one.
        QScrollBar *bar = verticalScrollBar();
        if (action != QAbstractSlider::SliderSingleStepAdd &&
            action != QAbstractSlider::SliderPageStepAdd &&
            action != QAbstractSlider::SliderToMaximum && action != QAbstractSlider::SliderMove)
            return;
        if (bar->value() >= bar->maximum() && bar->sliderPosition() >= bar->maximum())
            MovePastEnd();
    });
}

TEKCDBGrid::~TEKCDBGrid()
{
    if (FPack)
        FPack->SetFollower(nullptr);
}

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

void TEKCDBGrid::SetDataPack(TEKCDataPack *pack)
{
    if (FPack)
        FPack->SetFollower(nullptr);
    FPack = pack;
    FModel = pack ? pack->DataSource() : nullptr;
    setModel(FModel.data());
    if (!pack)
        return;
    pack->SetFollower([this](TEKMemDataSet &dataSet) { FollowDataSet(dataSet); },
                      [this] { FPack = nullptr; });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { CurrentRowChanged(current.row()); });
    ApplyColumns();
    if (TEKMemDataSet *dataSet = DataSet())
        FollowDataSet(*dataSet);
}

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
        header->moveSection(header->visualIndex(logical), place++);
        header->resizeSection(logical, column.Width);
    }
    for (int logical = 0; logical < fields; ++logical)
        header->setSectionHidden(logical, !shown[static_cast<std::size_t>(logical)]);
}

void TEKCDBGrid::ReadColumnLayout()
{
    TEKMemDataSet *dataSet = DataSet();
    if (!FModel || !dataSet)
        return;
    QHeaderView *header = horizontalHeader();
    std::vector<TEKCGridColumn> ordered;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        const TEKMemField *field = dataSet->Fields(logical);
        if (!field)
            continue;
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
    dataSet->MoveBy(1);
}

void TEKCDBGrid::keyPressEvent(QKeyEvent *event)
{
    const bool down = event->key() == Qt::Key_Down || event->key() == Qt::Key_PageDown;
    const bool toEnd = event->key() == Qt::Key_End && (event->modifiers() & Qt::ControlModifier);
    if ((down || toEnd) && OnLastRow()) {
        MovePastEnd();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TEKCDBGrid::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    QTableView::wheelEvent(event);
    if (event->angleDelta().y() < 0 && atBottom)
        MovePastEnd();
}

void TEKCDBGrid::FollowDataSet(TEKMemDataSet &dataSet)
{
    if (!FModel || !selectionModel())
        return;
    const int row = dataSet.RecNo();
    if (row < 0 || row >= FModel->rowCount())
        return;
    FFollowing = true;
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || horizontalHeader()->isSectionHidden(column))
        column = horizontalHeader()->logicalIndex(0);
    const QModelIndex index = FModel->index(row, column < 0 ? 0 : column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
    FFollowing = false;
}

void TEKCDBGrid::CurrentRowChanged(int row)
{
    TEKMemDataSet *dataSet = DataSet();
    if (FFollowing || !dataSet || row < 0 || row == dataSet->RecNo())
        return;
    dataSet->MoveBy(row - dataSet->RecNo());
}
