// The rules of fetching a browse form's rows in chunks, without a widget.

#include "EKCBrowseLogic.h"

#include "EKCodecs.h"
#include "EKMemDataSet.h"

void TEKChunkState::NoteReload(int rows)
{
    FChunkRows = rows;
    FMoreMayWait = rows > 0;
}

void TEKChunkState::NoteAppend(int rows)
{
    if (rows <= 0 || rows < FChunkRows)
        FMoreMayWait = false;
}

TEKFetchStep NextFetchStep(const TEKChunkState &chunks, int rowsBefore, int rowsAfter)
{
    if (!chunks.MoreMayWait())
        return TEKFetchStep::Complete;
    return rowsAfter == rowsBefore ? TEKFetchStep::Stalled : TEKFetchStep::Next;
}

std::int64_t CurrentRowKey(const TEKMemDataSet *dataSet, const std::string &keyField)
{
    const TEKMemField *field = dataSet ? dataSet->FindField(keyField) : nullptr;
    if (!field || dataSet->RecNo() < 0 || field->IsNullAt(dataSet->RecNo()))
        return 0;
    return ReadInt64(field->AsStringAt(dataSet->RecNo())).value_or(0);
}
