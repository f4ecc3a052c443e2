#include "EKXMLData.h"

#include "EKCLog.h"
#include "EKCodecs.h"
#include "EKXML.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

std::string Quoted(std::string_view text)
{
    constexpr std::size_t kShown = 40;
    std::string out = "\"";
    out.append(text.substr(0, kShown));
    if (text.size() > kShown)
        out.append("...");
    out.append("\"");
    return out;
}

// Sets the cell of the current row from the cell text; false with the reason.
bool SetCell(TEKMemField &field, std::string_view text, std::string &error)
{
    switch (field.FieldType()) {
    case ekdfInteger: {
        const std::optional<int> value = ReadInteger(text);
        if (!value) {
            error = Quoted(text) + " is not an integer";
            return false;
        }
        return field.SetAsInteger(*value);
    }
    case ekdfFloat:
        return field.SetAsFloat(TextToFloat(text));
    case ekdfDate:
    case ekdfTime:
    case ekdfDateTime: {
        const std::optional<TEKDateTime> value = ReadCompactDateTime(text);
        if (value && field.SetAsDateTime(*value))
            return true;
        error = Quoted(text) + " is not a date";
        return false;
    }
    default: {
        if (const std::optional<std::string_view> content = FromCDATAView(text))
            return field.SetAsString(*content);
        return field.SetAsString(FromCDATA(text));
    }
    }
}

} // namespace

TEKXMLData::TEKXMLData(TEKMemDataSet &dataSet) : FDataSet(dataSet) {}

TEKFieldType TEKXMLData::TypeNameToFieldType(std::string_view typeName)
{
    if (typeName == "string")
        return ekdfString;
    if (typeName == "integer")
        return ekdfInteger;
    if (typeName == "date")
        return ekdfDate;
    if (typeName == "datetime")
        return ekdfDateTime;
    if (typeName == "time")
        return ekdfTime;
    if (typeName == "numeric")
        return ekdfFloat;
    return ekdfUnknown;
}

bool TEKXMLData::Fail(const char *source, std::string text)
{
    FLastError = std::move(text);
    WriteLog(9, source, FLastError);
    return false;
}

bool TEKXMLData::LoadDefinition(const TEKXMLElement *element)
{
    static constexpr const char *kSource = "TEKXMLData.LoadDefinition";
    FLastError.clear();
    FDataSet.Close();
    FDataSet.ClearFieldDefs();
    FDataSet.ClearFields();
    if (!element || element->Name() != "xmlsetdef" || element->ElementCount() == 0)
        return true;
    // A failed definition leaves no columns rather than some of them.
    auto failed = [&](std::string text) {
        FDataSet.ClearFieldDefs();
        FDataSet.ClearFields();
        return Fail(kSource, std::move(text));
    };
    int ord = 0;
    for (const TEKXMLElement *column : *element->Elements()) {
        ++ord;
        const TEKXMLElement *name = column->FindElement("name");
        const TEKXMLElement *size = column->FindElement("size");
        const TEKXMLElement *type = column->FindElement("type");
        const std::string where = "column " + std::to_string(ord);
        if (!name || !size || !type)
            return failed(where + " lacks \"" + (!name ? "name" : !size ? "size" : "type") + "\"");
        int sizeValue = 0;
        if (!TryStrToInt(size->Text(), sizeValue))
            return failed(where + ": size " + Quoted(size->Text()) + " is not a number");
        const std::string fieldName(name->Text());
        if (!FDataSet.AddFieldDef(fieldName, TypeNameToFieldType(type->Text()), sizeValue, false))
            return failed(where + ": the name " + Quoted(fieldName) + " is defined twice");
    }
    const auto &defs = FDataSet.FieldDefs();
    for (int i = 0; i < static_cast<int>(defs.size()); ++i) {
        if (defs[static_cast<std::size_t>(i)].FieldType == ekdfUnknown)
            return failed("invalid data type");
        if (!FDataSet.CreateField(i))
            return failed("column " + std::to_string(i + 1) + " cannot be created");
    }
    return true;
}

bool TEKXMLData::LoadRows(const TEKXMLElement *element, int &rowCount)
{
    static constexpr const char *kSource = "TEKXMLData.LoadRows";
    rowCount = 0;
    FLastError.clear();
    const bool suspend = !FDataSet.ControlsDisabled();
    if (suspend)
        FDataSet.DisableControls();
    struct Resume
    {
        TEKMemDataSet &DataSet;
        bool Active;
        ~Resume()
        {
            if (Active)
                DataSet.EnableControls();
        }
    } resume{FDataSet, suspend};

    if (!element || element->Name() != "xmlsetdata" || element->ElementCount() == 0)
        return true;
    FDataSet.Reserve(element->ElementCount());
    // Names are shared within a document: once one attribute has proved to
    // be "fldord", a cell whose first attribute has that very name needs no
    // comparison.
    const std::string *fldordName = nullptr;
    try {
        for (const TEKXMLElement *row : *element->Elements()) {
            if (!LoadRow(*row, rowCount + 1, fldordName))
                return false;
            ++rowCount;
        }
    } catch (const std::exception &e) {
        // Only allocation can get here; the data set stays consistent.
        FDataSet.Cancel();
        return Fail(kSource, e.what());
    }
    return true;
}

bool TEKXMLData::LoadRow(const TEKXMLElement &row, int rowNumber, const std::string *&fldordName)
{
    static constexpr const char *kSource = "TEKXMLData.LoadRows";
    const auto where = [rowNumber] { return "row " + std::to_string(rowNumber); };
    if (!FDataSet.Append())
        return Fail(kSource, "the data set is not open");
    if (row.IsLeaf())
        return true;
    std::string error;
    for (const TEKXMLElement *cell : *row.Elements()) {
        const TEKXMLAttributeList *attributes = cell->Attributes();
        const TEKXMLAttribute *fldord = nullptr;
        if (attributes && attributes->Count() > 0 && &attributes->begin()->Name() == fldordName)
            fldord = attributes->begin();
        else if ((fldord = cell->FindAttribute("fldord")))
            fldordName = &fldord->Name();
        const std::optional<int> position = fldord ? ReadInteger(fldord->Value()) : std::nullopt;
        if (!position) {
            FDataSet.Cancel();
            return Fail(kSource, where() + ": a cell without a decimal \"fldord\"");
        }
        TEKMemField *field = FDataSet.Fields(*position);
        if (!field) {
            FDataSet.Cancel();
            return Fail(kSource,
                        where() + ": \"fldord\" " + std::to_string(*position) + " is not a column");
        }
        if (!SetCell(*field, cell->Text(), error)) {
            FDataSet.Cancel();
            return Fail(kSource, where() + ", " + field->Name() + ": " + error);
        }
    }
    return true;
}

// Hands the definition and the rows of an answer being read to a second
// thread, which loads them into the data set while the reading goes on. The
// rows are taken out of the tree as they are read (see IEKXMLReadObserver),
// and their pages are released once they are loaded, so that the rows held
// at any time stay few. The reading thread only passes elements and pages on;
// the data set is touched by the loading thread alone until it has been
// joined. An element handed over is complete and stays unchanged; the lock
// carries its contents across.
class TEKRowFeeder final : public IEKXMLReadObserver
{
public:
    explicit TEKRowFeeder(TEKXMLData &loader) : FLoader(loader)
    {
        FThread = std::thread([this] { Load(); });
    }
    ~TEKRowFeeder() { Finish(); }

    // The reading thread.
    void ElementRead(const TEKXMLElement &element, int depth) override
    {
        if (depth != 0)
            return;
        if (!FDefinition && !FRows && element.Name() == "xmlsetdef") {
            FDefinition = &element;
            std::vector<const TEKXMLElement *> definition{&element};
            Hand(std::move(definition), TEKXMLPages());
        } else if (!FRows && element.Name() == "xmlsetdata") {
            // Its rows have all been handed over already.
            FRows = &element;
        }
    }

    // The rows of the first "xmlsetdata", when the definition came before it.
    bool TakeChildren(const TEKXMLElement &element, int depth) override
    {
        return depth == 0 && FDefinition && !FRows && element.Name() == "xmlsetdata";
    }

    void ChildrenTaken(std::vector<const TEKXMLElement *> &&rows, TEKXMLPages &&pages) override
    {
        Hand(std::move(rows), std::move(pages));
    }

    // Ends the loading thread after the last element; the result.
    TEKStreamedLoad Finish()
    {
        if (FThread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(FLock);
                FDone = true;
            }
            FWake.notify_one();
            FThread.join();
        }
        TEKStreamedLoad result;
        result.Loaded = FDefinition != nullptr;
        result.Ok = result.Loaded && FRows && FDefinitionOk && !FFailed;
        result.RowCount = FRowCount;
        return result;
    }

private:
    // Pages of rows not yet loaded; the reader waits while more are queued.
    static constexpr std::size_t kMaxQueuedBytes = 2u << 20;

    struct Batch
    {
        std::vector<const TEKXMLElement *> Elements;
        TEKXMLPages Pages;
    };

    void Hand(std::vector<const TEKXMLElement *> &&elements, TEKXMLPages &&pages)
    {
        const std::size_t bytes = pages.Bytes();
        {
            std::unique_lock<std::mutex> lock(FLock);
            FRoom.wait(lock, [this] { return FQueuedBytes < kMaxQueuedBytes; });
            FQueue.push_back({std::move(elements), std::move(pages)});
            FQueuedBytes += bytes;
        }
        FWake.notify_one();
    }

    // The loading thread: the first element is the definition, the rest rows.
    void Load()
    {
        TEKMemDataSet &dataSet = FLoader.FDataSet;
        std::vector<Batch> work;
        bool first = true;
        bool suspended = false;
        const std::string *fldordName = nullptr;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(FLock);
                FWake.wait(lock, [this] { return FDone || !FQueue.empty(); });
                if (FQueue.empty())
                    break;
                work.swap(FQueue);
            }
            std::size_t bytes = 0;
            for (Batch &batch : work) {
                try {
                    for (const TEKXMLElement *element : batch.Elements) {
                        if (first) {
                            first = false;
                            FDefinitionOk = FLoader.LoadDefinition(element) && dataSet.Open();
                            if (FDefinitionOk && !dataSet.ControlsDisabled()) {
                                dataSet.DisableControls();
                                suspended = true;
                            }
                            continue;
                        }
                        if (!FDefinitionOk || FFailed)
                            break;
                        if (!FLoader.LoadRow(*element, FRowCount + 1, fldordName))
                            FFailed = true;
                        else
                            ++FRowCount;
                    }
                } catch (const std::exception &e) {
                    dataSet.Cancel();
                    FLoader.Fail("TEKXMLData.LoadRows", e.what());
                    FFailed = true;
                }
                bytes += batch.Pages.Bytes();
            }
            // The rows loaded are released here, on the loading thread.
            work.clear();
            {
                std::lock_guard<std::mutex> lock(FLock);
                FQueuedBytes -= bytes;
            }
            FRoom.notify_one();
        }
        if (suspended)
            dataSet.EnableControls();
    }

    TEKXMLData &FLoader;
    // The reading thread's.
    const TEKXMLElement *FDefinition = nullptr;
    const TEKXMLElement *FRows = nullptr;
    // Shared, under FLock.
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FRoom;
    std::vector<Batch> FQueue;
    std::size_t FQueuedBytes = 0;
    bool FDone = false;
    // The loading thread's until it is joined.
    bool FDefinitionOk = false;
    bool FFailed = false;
    int FRowCount = 0;
    std::thread FThread;
};

int TEKXMLData::ReadAnswer(std::string_view bytes, TEKXML &document, TEKStreamedLoad &result)
{
    FLastError.clear();
    TEKRowFeeder feeder(*this);
    const int read = document.LoadFromStream(bytes, &feeder);
    result = feeder.Finish();
    return read;
}
