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
        EXPECT_EQ(NextFetchStep(*c.Chunks, c.Before, c.After), c.Step)
            << c.Before << " " << c.After;
}

// One screen before the last loaded row the next chunk is asked for, once:
// never while one loads, never when the server has said all.
TEST(BrowseLogicTest, FetchAheadWithinOneScreenOfTheLastLoadedRow)
{
    struct Case
    {
        int First;
        int Page;
        int Loaded;
        bool More;
        bool Loading;
        bool Fetch;
    };
    const Case cases[] = {
        // 200 rows, 20 a page: the last row shown is First+19; rows 180 to
        // 199 are the last screen, so from First 160 on one screen is left.
        {0, 20, 200, true, false, false},
        {159, 20, 200, true, false, false},
        {160, 20, 200, true, false, true},
        {180, 20, 200, true, false, true},
        {160, 20, 200, false, false, false},
        {160, 20, 200, true, true, false},
        // A first chunk shorter than two screens asks at once.
        {0, 20, 30, true, false, true},
        // No rows, or no page yet (a view not laid out counts one row).
        {0, 20, 0, true, false, false},
        {198, 0, 200, true, false, true},
        {197, 0, 200, true, false, false},
        {-5, 20, 200, true, false, false},
        // Past the loaded rows (a view not yet shrunk) still asks.
        {300, 20, 200, true, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShouldFetchAhead({c.First, c.Page, c.Loaded, c.More, c.Loading}), c.Fetch)
            << c.First << " " << c.Page << " " << c.Loaded << " " << c.More << c.Loading;
}

TEST(BrowseLogicTest, StatusTexts)
{
    struct Case
    {
        int Rows;
        bool More;
        const char *Text;
    };
    const Case cases[] = {
        {200, true, "200 rows, more on the server"},
        {20001, false, "20,001 rows"},
        {1, false, "1 row"},
        {0, false, "0 rows"},
        {1000, true, "1,000 rows, more on the server"},
        {999, false, "999 rows"},
        {1234567, false, "1,234,567 rows"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoadedRowsText(c.Rows, c.More), c.Text);
    EXPECT_EQ(CallTimeText(7), "7 ms");
    EXPECT_EQ(CallTimeText(12345), "12,345 ms");
    EXPECT_EQ(GroupedNumber(-1234), "-1,234");
    EXPECT_EQ(GroupedNumber(-9223372036854775807LL - 1), "-9,223,372,036,854,775,808");
}

} // namespace
