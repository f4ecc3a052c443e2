/*
 * Presents a TEKMemDataSet to Qt item views as a flat table of read-only cells. Attach subscribes
 * to the data set's change notices and turns each into the matching model signal: rows appended at
 * the end become row inserts, changed rows become dataChanged, and anything else becomes a full
 * reset. Detach unsubscribes, and the destructor calls it. FRows and FColumns cache the shape the
 * views were last told of, and only Recount inside a reset or an accepted append notice changes
 * them. Captions are kept per field name, not per column.
 */
#include "EKMemDataModel.h"

#include "EKMemDataSet.h"

#include <QByteArray>

TEKMemDataModel::TEKMemDataModel(TEKMemDataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent)
{
    Attach(dataSet);
}

TEKMemDataModel::~TEKMemDataModel()
{
    Detach();
}

// The same data set gives no reset, so views keep their state. A different one, or null, is
// swapped inside a reset, so views never see the old counts against the new set.
void TEKMemDataModel::SetDataSet(TEKMemDataSet *dataSet)
{
    if (dataSet == FDataSet)
        return;
    beginResetModel();
    Detach();
    Attach(dataSet);
    endResetModel();
}

void TEKMemDataModel::Attach(TEKMemDataSet *dataSet)
{
    // Recount runs even for null, leaving zero rows and columns.
    FDataSet = dataSet;
    Recount();
    if (!FDataSet)
        return;
    // The listener captures this. Detach removes it, and the destructor calls Detach, so no notice
    // reaches a destroyed model.
    FListenerId = FDataSet->AddListener([this](const TEKDataSetNotice &notice) {
        switch (notice.Change) {
        case ekdcReset:
            beginResetModel();
            Recount();
            endResetModel();
            break;
        case ekdcRowsAppended: {
            // Rows come only at the end; a notice that does not follow on
            // from what the views know is taken as a reset.
            const int last = notice.FirstRow + notice.Count - 1;
            // Example: the views know 10 rows and the notice says FirstRow 10, Count 3. Then last
            // is 12, which is accepted if the set now holds at least 13 records. FirstRow 8, or
            // Count 0, falls back to a reset.
            if (notice.Count <= 0 || notice.FirstRow != FRows || last >= FDataSet->RecordCount()) {
                beginResetModel();
                Recount();
                endResetModel();
                break;
            }
            beginInsertRows(QModelIndex(), notice.FirstRow, last);
            // FRows grows before endInsertRows, which is when the views read the new count.
            FRows = last + 1;
            endInsertRows();
            break;
        }
        case ekdcRowsChanged: {
            // Clamped to the rows the views know. A range wholly outside them, or a Count of zero
            // or less, emits nothing.
            const int first = std::max(0, notice.FirstRow);
            const int last = std::min(FRows - 1, notice.FirstRow + notice.Count - 1);
            if (first <= last && FColumns > 0)
                emit dataChanged(index(first, 0), index(last, FColumns - 1));
            break;
        }
        case ekdcDestroyed:
            beginResetModel();
            // The set is going away, so it is dropped without RemoveListener. FListenerId is
            // zeroed so that a later Detach does not touch it.
            FDataSet = nullptr;
            FListenerId = 0;
            Recount();
            endResetModel();
            break;
        }
    });
}

void TEKMemDataModel::Detach()
{
    if (FDataSet && FListenerId)
        FDataSet->RemoveListener(FListenerId);
    FDataSet = nullptr;
    FListenerId = 0;
}

void TEKMemDataModel::Recount()
{
    if (!FDataSet) {
        FRows = FColumns = 0;
        return;
    }
    // A pending row is left out of the rows shown. Example: 5 records with one pending shows 4
    // rows.
    FRows = FDataSet->RecordCount() - (FDataSet->HasPendingRow() ? 1 : 0);
    FColumns = FDataSet->FieldCount();
}

int TEKMemDataModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TEKMemDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FColumns;
}

Qt::ItemFlags TEKMemDataModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QVariant TEKMemDataModel::data(const QModelIndex &index, int role) const
{
    // Cells beyond the cached shape give nothing. The later check also guards against the set
    // holding fewer records than the cached count.
    if (!FDataSet || !index.isValid() || index.row() >= FRows || index.column() >= FColumns)
        return QVariant();
    const TEKMemField *field = FDataSet->Fields(index.column());
    if (!field || index.row() >= FDataSet->RecordCount())
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole: {
        if (!field->OnGetText()) {
            // Straight from the stored text or a stack buffer: a grid asks
            // for every visible cell on every paint.
            if (field->IsNullAt(row))
                return QString();
            bool ascii = false;
            // DisplayView may use FCell as its buffer. Its ascii answer picks the cheaper Latin-1
            // conversion; otherwise the bytes are read as UTF-8.
            const std::string_view text = field->DisplayView(row, FCell, ascii);
            const auto size = static_cast<qsizetype>(text.size());
            return ascii ? QString::fromLatin1(text.data(), size)
                         : QString::fromUtf8(text.data(), size);
        }
        // A field with its own text handler writes into FScratch, which is reused from call to
        // call so that each cell does not need a fresh buffer.
        FScratch.clear();
        field->AppendDisplayText(row, FScratch);
        return QString::fromUtf8(FScratch.data(), static_cast<qsizetype>(FScratch.size()));
    }
    case Qt::TextAlignmentRole:
        // Integer and float fields are right-aligned; every other type is left-aligned.
        if (field->FieldType() == ekdfInteger || field->FieldType() == ekdfFloat)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

QString TEKMemDataModel::FieldName(int column) const
{
    const TEKMemField *field = FDataSet ? FDataSet->Fields(column) : nullptr;
    // With no data set or no such field, the name is empty.
    return field ? QString::fromStdString(field->Name()) : QString();
}

QString TEKMemDataModel::Caption(int column) const
{
    if (column < 0 || column >= FColumns)
        return QString();
    const QString name = FieldName(column);
    const auto it = FCaptions.constFind(name);
    // A column without a caption of its own shows its field name.
    return it == FCaptions.constEnd() ? name : it.value();
}

void TEKMemDataModel::SetCaption(int column, const QString &caption)
{
    if (column < 0 || column >= FColumns)
        return;
    // The caption is keyed by field name, so two columns whose fields share a name share one
    // caption.
    FCaptions.insert(FieldName(column), caption);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QVariant TEKMemDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (section < 0 || section >= FColumns)
                return QVariant();
            return Caption(section);
        }
        return QVariant();
    }
    // Vertical headers are left to Qt's default.
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TEKMemDataModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                    int role)
{
    // Only horizontal headers in the edit or display role can be set; everything else answers
    // false and changes nothing.
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) ||
        section < 0 || section >= FColumns)
        return false;
    SetCaption(section, value.toString());
    return true;
}
