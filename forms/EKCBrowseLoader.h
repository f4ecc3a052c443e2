#pragma once

// The rows of a browse form, as its window loads them: the answer of a
// "getdata" into a new pack or appended to the one shown, the grid bound to
// the pack, the next chunk fetched ahead when the grid's view nears the last
// loaded row or asked for when the user moves past it, and the remaining
// chunks fetched one after another with a progress dialog.
// When fetching stops is decided in EKCBrowseLogic.

#include "EKCBrowseLogic.h"

#include <QPointer>

#include <cstdint>

class IEKModuleHost;
class TEKCForm;
class TEKFormDataGroup;
class TEKMemDataSet;
class TEKXML;

class TEKCBrowseLoader
{
public:
    explicit TEKCBrowseLoader(TEKCForm &form) : FForm(form) {}

    // The steps of a browse form's data load after the request; false when
    // the load is abandoned. locateKey -1 keeps the current row by its key, a
    // key above 0 goes to that row. self turns null when the window goes
    // during the wait: nothing of it, this loader included, is touched then.
    bool Load(TEKXML &request, IEKModuleHost &host, const TEKFormDataGroup &group,
              std::int32_t locateKey, bool reload, const QPointer<TEKCForm> &self);
    // The after-scroll handler of the pack's data set: a move past the last
    // row asks for the next chunk, unless one is loading or asked for.
    void AfterScroll(TEKMemDataSet &dataSet);
    // The grid's view moved: within a screen of the last loaded row, with
    // rows waiting on the server and nothing loading, the next chunk is
    // fetched once the move has returned. The user's current row, selection
    // and scroll position stay.
    void ViewMoved(int firstVisibleRow, int pageRows);
    // Whether the last chunk left rows on the server.
    bool MoreRowsMayWait() const { return FChunks.MoreMayWait(); }
    // Appends the chunks still on the server one after another, showing a
    // progress dialog whose Cancel stops after the chunk being loaded; the
    // window keeps answering and its current row stays. True when every
    // row has arrived; false when cancelled or a chunk failed (after a
    // message), or the window went meanwhile. The rows that arrived stay.
    bool FetchRemainingRows();

private:
    // Binds the pack to the grid with the display of its fields.
    void ShowDataPack(const TEKFormDataGroup &group);
    // ahead: asked by the view nearing the end, not by a move past it; the
    // place of the user stays then.
    void LoadNextChunk(bool ahead);
    // The rows were loaded, appended or replaced: the module window's status
    // line follows.
    void RowsChanged(IEKModuleHost &host);
    // The number of rows loaded; -1 without a pack.
    int LoadedRows() const;

    TEKCForm &FForm;
    TEKChunkState FChunks;
    // A next chunk is asked for and not yet loading.
    bool FNextChunkQueued = false;
    // The next append keeps the user's place (a chunk fetched ahead).
    bool FKeepPlace = false;
    // FetchRemainingRows runs: nothing is fetched ahead meanwhile.
    bool FFetchingAll = false;
};
