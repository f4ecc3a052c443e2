// Loading a browse form's rows: the first answer, the chunks after it and when
// fetching stops.

#include "EKCBrowseLoader.h"

#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKCForm.h"
#include "EKCFormDataLogic.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKMemDataSet.h"
#include "EKPTransport.h"
#include "EKQtCallWait.h"

#include <QProgressDialog>

#include <algorithm>
#include <utility>

int TEKCBrowseLoader::LoadedRows() const
{
    const TEKCDataPack *pack = FForm.DataPack.get();
    return pack && pack->DataSet() ? pack->DataSet()->RecordCount() : -1;
}

bool TEKCBrowseLoader::Load(TEKXML &request, IEKModuleHost &host, const TEKFormDataGroup &group,
                            std::int32_t locateKey, bool reload, const QPointer<TEKCForm> &self)
{
    // Taken before the wait: a load started meanwhile keeps its own.
    const bool keepPlace = std::exchange(FKeepPlace, false);
    const std::string keyField = FieldIdToName(group.PkId);
    // The current row's key, taken before anything changes.
    const std::int64_t key =
        locateKey == -1
            ? CurrentRowKey(FForm.DataPack ? FForm.DataPack->DataSet() : nullptr, keyField)
            : locateKey;
    std::unique_ptr<TEKStream> answer;
    const TEKPCallRes result = host.BackgroundCallStream(request, answer);
    if (!self || result != ekpcrOK || !answer)
        return true;
    TEKCDBGrid *grid = FForm.Grid;
    const int rowsBefore = reload ? 0 : std::max(LoadedRows(), 0);
    if (reload) {
        // The grid lets go of the old pack before it goes.
        if (grid)
            grid->SetDataPack(nullptr);
        FForm.DataPack.reset();
        FForm.DataPack = TEKCDataPack::CreateFromStream(answer->Bytes);
        FChunks.NoteReload(std::max(LoadedRows(), 0));
    } else {
        TEKCDataPack *pack = FForm.DataPack.get();
        TEKMemDataSet *dataSet = pack ? pack->DataSet() : nullptr;
        // The append makes its first new row current; a chunk fetched ahead
        // returns to the row the user has now.
        const int keptRow = dataSet ? dataSet->RecNo() : -1;
        const auto append = [&] {
            // An answer that is no chunk of rows (the server's "error", say)
            // says nothing of the rows still on the server: it is not taken
            // for the end of the list.
            if (TEKCDataPack::AppendFromStream(pack, answer->Bytes))
                FChunks.NoteAppend(std::max(LoadedRows(), 0) - rowsBefore);
            if (keepPlace && dataSet && keptRow >= 0 && keptRow < dataSet->RecordCount() &&
                dataSet->RecNo() != keptRow)
                dataSet->MoveBy(keptRow - dataSet->RecNo());
        };
        if (keepPlace && grid && pack && grid->DataPack() == pack)
            grid->KeepingView(append);
        else
            append();
    }
    TEKCDataPack *pack = FForm.DataPack.get();
    if (pack) {
        if (!grid || grid->DataPack() != pack)
            ShowDataPack(group);
        if (key > 0)
            pack->DataSet()->Locate(keyField, static_cast<long long>(key));
    }
    RowsChanged(host);
    return true;
}

void TEKCBrowseLoader::RowsChanged(IEKModuleHost &host)
{
    host.BrowseRowsChanged(FForm);
}

void TEKCBrowseLoader::ShowDataPack(const TEKFormDataGroup &group)
{
    TEKCDataPack *pack = FForm.DataPack.get();
    if (!pack)
        return;
    pack->AfterScroll = [this](TEKMemDataSet &dataSet) { AfterScroll(dataSet); };
    const std::vector<std::string> recNumbers = group.GetRecNumberFields();
    const std::vector<std::string> seconds = group.GetSecondsFields();
    const auto listed = [](const std::vector<std::string> &names, const std::string &name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    TEKMemDataSet &dataSet = *pack->DataSet();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TEKMemField &field = *dataSet.Fields(i);
        if (listed(recNumbers, field.Name()))
            field.SetOnGetText(&TEKCDBGrid::RecNumberGetText);
        if (field.FieldType() == ekdfDateTime)
            field.SetDisplayFormat(GridDateTimeFormat(listed(seconds, field.Name())));
    }
    if (TEKCDBGrid *grid = FForm.Grid) {
        grid->MoreRowsMayWait = [this] { return MoreRowsMayWait(); };
        grid->FetchRemainingRows = [this] { return FetchRemainingRows(); };
        grid->ViewMoved = [this](int first, int page) { ViewMoved(first, page); };
        grid->SortByField = [this](const std::string &field) { FForm.SortByField(field); };
        grid->ActivateRow = [this](bool byEnter) { FForm.ActivateRow(byEnter); };
        grid->PrintHeading = [this] {
            return TEKGridPrintHeading{FForm.windowTitle().toStdString(), {}, FormUserName()};
        };
        grid->ActiveFilterText = [this] { return FForm.ActiveFilterText(); };
        grid->SetDataPack(pack);
    }
}

void TEKCBrowseLoader::AfterScroll(TEKMemDataSet &dataSet)
{
    const TEKCDataPack *pack = FForm.DataPack.get();
    if (!dataSet.Eof() || !pack || pack->Loading() || FNextChunkQueued || !FForm.CanStartCall())
        return;
    // The load runs once the move has returned and no call waits: the grid
    // and the data set that reported the move are never inside a wait that
    // may destroy them, and a call waiting meanwhile does not drop it.
    FNextChunkQueued = true;
    RunAfterCalls(&FForm, [this] { LoadNextChunk(false); });
}

void TEKCBrowseLoader::ViewMoved(int firstVisibleRow, int pageRows)
{
    const TEKCDataPack *pack = FForm.DataPack.get();
    if (!pack || !pack->DataSet())
        return;
    const bool busy = pack->Loading() || FNextChunkQueued || FFetchingAll || !FForm.CanStartCall();
    if (!ShouldFetchAhead({firstVisibleRow, pageRows, LoadedRows(), FChunks.MoreMayWait(), busy}))
        return;
    // Queued for the reason AfterScroll queues: the scroll that reported the
    // view is never inside the wait.
    FNextChunkQueued = true;
    RunAfterCalls(&FForm, [this] { LoadNextChunk(true); });
}

void TEKCBrowseLoader::LoadNextChunk(bool ahead)
{
    FNextChunkQueued = false;
    // A fetch of every row may have brought the chunk meanwhile.
    if (!FForm.CanStartCall() || (ahead && (!FChunks.MoreMayWait() || FFetchingAll)))
        return;
    const QPointer<TEKCForm> self(&FForm);
    const int rowsBefore = LoadedRows();
    FKeepPlace = ahead;
    TEKBErrorStack errors;
    FForm.LoadData(0, false, errors, FForm.ModuleHost());
    if (errors.CurrentError() != 0)
        ShowUserError("error loading next data", errors.CurrentReport());
    if (!self)
        return;
    FKeepPlace = false;
    // The view may have moved on during the wait, when nothing was fetched.
    // A chunk that brought no rows (a failed call, the server's error) is
    // asked for again only when the user moves the view: asking at once
    // would call the server without end.
    if (TEKCDBGrid *grid = FForm.Grid; ahead && grid && FForm.DataPack &&
                                       grid->DataPack() == FForm.DataPack.get() &&
                                       LoadedRows() > rowsBefore)
        grid->CheckViewNearEnd();
}

bool TEKCBrowseLoader::FetchRemainingRows()
{
    const TEKCDataPack *pack = FForm.DataPack.get();
    if (!FForm.CanStartCall() || !pack || !pack->DataSet())
        return false;
    IEKModuleHost *host = FForm.ModuleHost();
    const QPointer<TEKCForm> self(&FForm);
    const int keptRow = pack->DataSet()->RecNo();
    // The dialog is the window's child: it goes with a window closed during
    // a wait.
    const QPointer<QProgressDialog> progress = new QProgressDialog(&FForm);
    progress->setWindowModality(Qt::WindowModal);
    progress->setRange(0, 0);
    progress->setMinimumDuration(0);
    const auto showCount = [&progress](int count) {
        progress->setLabelText(
            QStringLiteral("Fetching rows from the server: %1 loaded").arg(count));
    };
    showCount(LoadedRows());
    progress->show();
    FFetchingAll = true;
    bool complete = true;
    while (FChunks.MoreMayWait()) {
        if (!progress || progress->wasCanceled()) {
            complete = false;
            break;
        }
        const int before = LoadedRows();
        TEKBErrorStack errors;
        FForm.LoadData(0, false, errors, host);
        if (!self)
            return false;
        if (errors.CurrentError() != 0) {
            ShowUserError("error loading next data", errors.CurrentReport());
            complete = false;
            break;
        }
        if (NextFetchStep(FChunks, before, LoadedRows()) == TEKFetchStep::Stalled) {
            ReportCallError("error loading next data");
            complete = false;
            break;
        }
        if (progress)
            showCount(LoadedRows());
    }
    FFetchingAll = false;
    delete progress.data();
    // The appends made each first new row current; the user's place stays.
    if (TEKMemDataSet *dataSet = FForm.DataPack ? FForm.DataPack->DataSet() : nullptr;
        dataSet && keptRow >= 0 && keptRow < dataSet->RecordCount())
        dataSet->MoveBy(keptRow - dataSet->RecNo());
    return complete;
}
