#include "EKCBrowseLogic.h"

#include "EKMemDataSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BrowseLogicTest, RowsMayWaitUntilAChunkComesShortOrEmpty)
{
    struct Case
    {
        int Reload;
        std::vector<int> Appends;
        bool MoreMayWait;
    };
    const Case cases[] = {
        {200, {}, true},        {200, {200, 200}, true}, {200, {200, 13}, false},
        {200, {200, 0}, false}, {0, {}, false},          {7, {0}, false},
    };
    for (const Case &c : cases) {
        TEKChunkState state;
        state.NoteReload(c.Reload);
        for (const int rows : c.Appends)
            state.NoteAppend(rows);
        EXPECT_EQ(state.MoreMayWait(), c.MoreMayWait) << c.Reload << " " << c.Appends.size();
    }
    // A reload starts over.
    TEKChunkState state;
    state.NoteReload(200);
    state.NoteAppend(0);
    state.NoteReload(200);
    EXPECT_TRUE(state.MoreMayWait());
}

// The fetch loop goes on while rows wait and a chunk brought rows; a chunk
// that brought none while rows still wait means the call failed.
TEST(BrowseLogicTest, FetchLoopStopsWhenCompleteOrStalled)
{
    TEKChunkState waiting;
    waiting.NoteReload(200);
    TEKChunkState done;
    done.NoteReload(200);
    done.NoteAppend(13);
    struct Case
    {
        const TEKChunkState *Chunks;
        int Before;
        int After;
        TEKFetchStep Step;
    };
    const Case cases[] = {
        {&waiting, 200, 400, TEKFetchStep::Next},
        {&waiting, 400, 400, TEKFetchStep::Stalled},
        {&done, 400, 413, TEKFetchStep::Complete},
        {&done, 413, 413, TEKFetchStep::Complete},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NextFetchStep(*c.Chunks, c.Before, c.After), c.Step) << c.Before << " " << c.After;
}

} // namespace
