#pragma once

// What loading a browse form's rows decides without any widget: whether more
// rows may wait on the server, when fetching them stops, and which row to keep
// current across a reload.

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

// The key of the data set's current row in the key field; 0 without a
// current row, a key field or a key (the first row is then kept).
std::int64_t CurrentRowKey(const TEKMemDataSet *dataSet, const std::string &keyField);
