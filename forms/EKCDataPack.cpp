// The rows of a browse form and the model that shows them.

#include "EKCDataPack.h"

#include "EKCLog.h"
#include "EKMemDataModel.h"
#include "EKXML.h"
#include "EKXMLData.h"

#include <exception>

TEKCDataPack::TEKCDataPack() : FDataSet(std::make_unique<TEKMemDataSet>())
{
    // The data set's one AfterScroll hook feeds both listeners, the follower first, so the grid
    // already stands on the new row when the form window's handler runs.
    FDataSet->AfterScroll = [this](TEKMemDataSet &dataSet) {
        if (FFollower)
            FFollower(dataSet);
        if (AfterScroll)
            AfterScroll(dataSet);
    };
}

TEKCDataPack::~TEKCDataPack()
{
    // Moving the callback out empties FFollowerGone before it runs, so the grid is told only once;
    // clearing FFollower keeps later moves during teardown from reaching it.
    if (auto gone = std::move(FFollowerGone))
        gone();
    FFollower = nullptr;
    // The model lets go of the data set before that goes.
    FDataSource.reset();
    // The data set is destroyed after this body, so its hook must not call back into this pack.
    FDataSet->AfterScroll = nullptr;
}

void TEKCDataPack::CreateDataSource()
{
    if (!FDataSource)
        FDataSource = std::make_unique<TEKMemDataModel>(FDataSet.get());
}

namespace {

// From this size on, a new pack's rows are loaded while the answer is read.
constexpr std::size_t kLoadWhileReadingFrom = 256 * 1024;

} // namespace

bool TEKCDataPack::LoadFromStream(std::string_view bytes, bool append)
{
    return Read(bytes, append, false);
}

bool TEKCDataPack::Read(std::string_view bytes, bool append, bool fresh)
{
    struct TLoadingScope
    {
        bool &Flag;
        // FLoading is set for the whole read and cleared on every exit, an exception included, so
        // Loading() never stays true after a failure.
        explicit TLoadingScope(bool &flag) : Flag(flag) { Flag = true; }
        ~TLoadingScope() { Flag = false; }
    } loading(FLoading);
    try {
        return Load(bytes, append, fresh);
    } catch (const std::exception &e) {
        WriteLog(9, "TEKCDataPack.LoadFromStream", e.what());
    } catch (...) {
        WriteLog(9, "TEKCDataPack.LoadFromStream", "unknown failure");
    }
    return false;
}

bool TEKCDataPack::Load(std::string_view bytes, bool append, bool fresh)
{
    TEKXML document;
    // A new pack has no rows to keep should the read fail, so a large answer
    // is loaded while it is read.
    if (fresh && !append && bytes.size() >= kLoadWhileReadingFrom) {
        TEKXMLData reader(*FDataSet);
        TEKStreamedLoad streamed;
        if (reader.ReadAnswer(bytes, document, streamed) != 0)
            return false;
        // When the rows were not loaded while reading, the parsed document goes on to LoadDocument
        // like any other.
        if (streamed.Loaded) {
            FDataSet->First();
            return streamed.Ok;
        }
    } else if (document.LoadFromStream(bytes) != 0) {
        return false;
    }
    return LoadDocument(document, append);
}

bool TEKCDataPack::LoadDocument(const TEKXML &document, bool append)
{
    TEKXMLData reader(*FDataSet);
    TEKBookmark place;
    if (!append) {
        FDataSet->Close();
        const TEKXMLElement *definition = document.FindElement("xmlsetdef");
        if (!definition || !reader.LoadDefinition(definition) || !FDataSet->Open())
            return false;
    } else {
        if (!FDataSet->Active())
            return false;
        place = FDataSet->GetBookmark();
    }
    const TEKXMLElement *rows = document.FindElement("xmlsetdata");
    if (!rows)
        return false;
    int rowCount = 0;
    // Whether or not every row was read, the current row is set below; rows read before a bad one
    // stay.
    const bool read = reader.LoadRows(rows, rowCount);
    if (!append) {
        FDataSet->First();
    } else if (FDataSet->GotoBookmark(place)) {
        FDataSet->Next();
    } else {
        FDataSet->First();
    }
    return read;
}

std::unique_ptr<TEKCDataPack> TEKCDataPack::CreateFromStream(std::string_view bytes)
{
    auto pack = std::make_unique<TEKCDataPack>();
    if (!pack->Read(bytes, false, true))
        return nullptr;
    pack->CreateDataSource();
    return pack;
}

bool TEKCDataPack::AppendFromStream(TEKCDataPack *pack, std::string_view bytes)
{
    return pack && pack->LoadFromStream(bytes, true);
}
