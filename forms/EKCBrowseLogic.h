#pragma once

// What loading a browse form's rows decides without any widget: whether more
// rows may wait on the server, when fetching them stops, when the view is
// near enough to the last loaded row to fetch the next chunk ahead, which row
// to keep current across a reload, and what the status line says of the rows.

#include <cstdint>
#include <string>

class TEKMemDataSet;

// Whether more rows of a browse form may wait on the server. The server
// sends rows in chunks and never says how many remain: a chunk shorter than
// the first one, or an answer without rows, shows that the end was reached.
class TEKChunkState
{
public:
    // A reload brought that many rows.
    void NoteReload(int rows);
    // An appended chunk brought that many rows.
    void NoteAppend(int rows);
    bool MoreMayWait() const { return FMoreMayWait; }

private:
    int FChunkRows = 0;
    bool FMoreMayWait = false;
};

// What the loop that fetches the remaining rows does after one chunk.
enum class TEKFetchStep : std::uint8_t
{
    Next,     // rows still wait: fetch the next chunk
    Complete, // the last chunk has arrived
    Stalled,  // the chunk brought no row while rows still wait: the call
              // failed, and asking again would bring nothing either
};
TEKFetchStep NextFetchStep(const TEKChunkState &chunks, int rowsBefore, int rowsAfter);

// Where a browse grid's view stands among the loaded rows.
struct TEKGridView
{
    int FirstVisibleRow = 0; // the topmost row shown, from 0
    int PageRows = 0;        // the rows one screen shows
    int LoadedRows = 0;
    bool MoreMayWait = false; // TEKChunkState::MoreMayWait
    bool Loading = false;     // a chunk is asked for or being loaded, or a call waits
};
// Whether the next chunk is to be fetched now: rows may wait, nothing loads,
// and the view has come within one screen of the last loaded row, so that
// the rows arrive before the user reaches the end. A view that shows no row
// (a page of 0) counts as one row.
bool ShouldFetchAhead(const TEKGridView &view);

// A count with its thousands grouped by commas: 20,001.
std::string GroupedNumber(long long value);
// The status line's words for the rows of a browse form: "200 rows, more on
// the server" while more may wait, else "20,001 rows" ("1 row").
std::string LoadedRowsText(int rows, bool moreMayWait);
// The duration of a call for the status line: "7 ms".
std::string CallTimeText(long long milliseconds);

// The key of the data set's current row in the key field; 0 without a
// current row, a key field or a key (the first row is then kept).
std::int64_t CurrentRowKey(const TEKMemDataSet *dataSet, const std::string &keyField);
