// The texts of a client locale library.

#include "EKRes.h"

#include "EKPFolders.h"
#include "EKPSetting.h"
#include "EKWin1250.h"

#include <algorithm>

namespace {

TEKGetStrFunc gTextFunc = nullptr;

// Folds only ASCII A–Z, so other bytes, including those of UTF-8 letters, must match exactly. The
// sizes are compared first because std::equal with three iterators reads b for as many characters
// as a has.
bool SameText(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

TEKLocRegistry::~TEKLocRegistry()
{
    Clear();
}

// Drops the current text function when it belongs to one of these libraries before the records,
// and with them the libraries, go. ClientText then falls back to "!id" instead of calling into an
// unloaded library.
void TEKLocRegistry::Clear()
{
    for (const TEKLocRecord &r : FRecords)
        if (gTextFunc == r.GetStr)
            gTextFunc = nullptr;
    FRecords.clear();
}

// func is reset first, so every false return leaves it null. Until push_back, the library is owned
// only by its unique_ptr, so each early return unloads it.
bool TEKLocRegistry::LoadLocaleLibrary(const std::string &baseName, const std::string &extension,
                                       TEKGetStrFunc &func)
{
    func = nullptr;
    for (const TEKLocRecord &r : FRecords) {
        if (SameText(r.Name, baseName)) {
            func = r.GetStr;
            return true;
        }
    }
    auto library = std::make_unique<TEKLibrary>();
    if (!library->Load(LocaleFolder() + baseName + "." + extension))
        return false;
    auto getStr = reinterpret_cast<TEKGetStrFunc>(library->Symbol("GetStr"));
    if (!getStr)
        return false; // the library unloads with its object
    FRecords.push_back(TEKLocRecord{baseName, std::move(library), getStr});
    func = getStr;
    return true;
}

void SetClientTextFunc(TEKGetStrFunc func)
{
    gTextFunc = func;
}

TEKGetStrFunc ClientTextFunc()
{
    return gTextFunc;
}

// The buffer has 256 bytes and the function is given 255, so the length byte plus at most 255
// characters stay inside it. For example, id 8 with no text gives "!8", and id 0 gives "".
std::string ClientText(int32_t id)
{
    if (gTextFunc) {
        unsigned char buffer[256] = {};
        if (gTextFunc(id, buffer, 255)) {
            // The length byte cannot exceed the buffer, whatever the library says.
            size_t n = buffer[0];
            return Win1250ToUtf8(std::string_view(reinterpret_cast<const char *>(buffer + 1),
                                                  std::min<size_t>(n, 255)));
        }
    }
    return id == 0 ? std::string() : "!" + std::to_string(id);
}
