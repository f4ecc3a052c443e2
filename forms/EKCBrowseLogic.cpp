// The rules of fetching a browse form's rows in chunks, without a widget.

#include "EKCBrowseLogic.h"

#include "EKCodecs.h"
#include "EKMemDataSet.h"

#include <algorithm>

// The first chunk's size becomes the measure of a full chunk: a reload of 200 rows sets 200 and
// lets more rows wait, while a reload of 0 rows means nothing waits.
void TEKChunkState::NoteReload(int rows)
{
    FChunkRows = rows;
    FMoreMayWait = rows > 0;
}

// A later chunk of 200 after a first of 200 keeps more waiting, and one of 150 or 0 ends it. Only
// NoteReload sets FMoreMayWait back to true.
void TEKChunkState::NoteAppend(int rows)
{
    if (rows <= 0 || rows < FChunkRows)
        FMoreMayWait = false;
}

// A last chunk that brings 0 rows has already cleared MoreMayWait and gives Complete. Stalled
// comes only when MoreMayWait still holds and the count did not change, as after an answer that
// NoteAppend never saw.
TEKFetchStep NextFetchStep(const TEKChunkState &chunks, int rowsBefore, int rowsAfter)
{
    if (!chunks.MoreMayWait())
        return TEKFetchStep::Complete;
    return rowsAfter == rowsBefore ? TEKFetchStep::Stalled : TEKFetchStep::Next;
}

bool ShouldFetchAhead(const TEKGridView &view)
{
    if (!view.MoreMayWait || view.Loading || view.LoadedRows <= 0)
        return false;
    // With FirstVisibleRow 165, PageRows 20 and 200 rows loaded, lastVisible is 184, and 199 - 184
    // = 15 <= 20 fetches. At row 150 the gap is 30, so nothing is fetched; long long keeps the sum
    // from overflowing.
    const long long page = std::max(view.PageRows, 1);
    const long long lastVisible =
        static_cast<long long>(std::max(view.FirstVisibleRow, 0)) + page - 1;
    return view.LoadedRows - 1 - lastVisible <= page;
}

std::string GroupedNumber(long long value)
{
    const bool negative = value < 0;
    // As unsigned, so that the lowest value has a magnitude too.
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value);
    const std::string digits = std::to_string(magnitude);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of three:
        // in "20001", i = 2 leaves 3, giving 20,001.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return negative ? "-" + text : text;
}

std::string LoadedRowsText(int rows, bool moreMayWait)
{
    std::string text = GroupedNumber(rows) + (rows == 1 ? " row" : " rows");
    if (moreMayWait)
        text += ", more on the server";
    return text;
}

std::string CallTimeText(long long milliseconds)
{
    return GroupedNumber(milliseconds) + " ms";
}

std::int64_t CurrentRowKey(const TEKMemDataSet *dataSet, const std::string &keyField)
{
    const TEKMemField *field = dataSet ? dataSet->FindField(keyField) : nullptr;
    // A RecNo below 0 means there is no current row.
    if (!field || dataSet->RecNo() < 0 || field->IsNullAt(dataSet->RecNo()))
        return 0;
    // The key is read through its text, and text that will not parse gives 0, which callers take
    // as no key.
    return ReadInt64(field->AsStringAt(dataSet->RecNo())).value_or(0);
}
