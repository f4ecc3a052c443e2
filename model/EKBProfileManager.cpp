/*
 * Keeps profile values keyed by info type and name in one flat collection, merges server answers
 * into it and writes it back into a refresh request. LoadFromXML stores each child through
 * SetValue, so a key repeated in an answer keeps the last value. WriteToXML passes every item
 * through ProfileFault and emits only those that can travel unchanged. MakeRefreshRequest builds
 * the request document, and WriteToXML fills a child level of it.
 */
#include "EKBProfileManager.h"

#include "EKCLog.h"
#include "EKCodecs.h"
#include "EKWin1250.h"
#include "EKXML.h"

#include <exception>

// SetValue never appends a key that Find already matches, so at most one item matches.
TEKBProfValListItem *TEKBProfileManager::Find(int infoType, const std::string &name) const
{
    for (int i = 0; i < FItems.Count(); ++i) {
        TEKBProfValListItem *item = FItems.Items(i);
        if (item->InfoType == infoType && item->Name == name)
            return item;
    }
    return nullptr;
}

std::string TEKBProfileManager::GetValue(int infoType, const std::string &name) const
{
    const TEKBProfValListItem *item = Find(infoType, name);
    // A missing key and a stored empty value give the same result.
    return item != nullptr ? item->Value : std::string();
}

void TEKBProfileManager::SetValue(int infoType, const std::string &name, const std::string &value)
{
    TEKBProfValListItem *item = Find(infoType, name);
    if (item == nullptr) {
        item = FItems.Add();
        item->InfoType = infoType;
        item->Name = name;
    }
    item->Value = value;
}

bool TEKBProfileManager::LoadFromXML(const TEKXMLElement *element)
{
    if (element == nullptr)
        return false;
    try {
        // A leaf root carries no values; the load succeeds and the store is unchanged.
        if (element->IsLeaf())
            return true;
        for (const TEKXMLElement *child : *element->Elements()) {
            int infoType = 0;
            std::string text = child->GetAttribute("infotype");
            // A child whose infotype is empty or reads "abc" ends the load at that child.
            if (!TryStrToInt(text, infoType)) {
                WriteLog(9, "TEKBProfileManager.LoadFromXML",
                         "infotype \"" + text + "\" is not a number");
                return false;
            }
            SetValue(infoType, child->GetAttribute("name"), std::string(child->Text()));
        }
        return true;
    } catch (const std::exception &e) {
        WriteLog(9, "TEKBProfileManager.LoadFromXML", e.what());
    } catch (...) {
        WriteLog(9, "TEKBProfileManager.LoadFromXML", "unknown error");
    }
    return false;
}

namespace {

// Why a value cannot be written back as it is, or null. Names travel in an
// attribute and values as plain text, so a quote or a "<" would end them
// early; a character windows-1250 lacks would come back as "?".
const char *ProfileFault(const TEKBProfValListItem &item)
{
    // A "&" is refused in names only; values may hold it, since only "<" is tested there.
    if (item.Name.find_first_of("\"<&") != std::string::npos)
        return "the name holds a quote, \"<\" or \"&\"";
    if (item.Value.find('<') != std::string::npos)
        return "the value holds \"<\"";
    if (!FitsWin1250(item.Name) || !FitsWin1250(item.Value))
        return "a character that windows-1250 cannot carry";
    return nullptr;
}

} // namespace

void TEKBProfileManager::WriteToXML(TEKXML &doc) const
{
    // When no level can be opened nothing is written, and CloseLevel is skipped so the open and
    // close stay paired.
    if (doc.OpenLevel() == nullptr)
        return;
    for (int i = 0; i < FItems.Count(); ++i) {
        const TEKBProfValListItem *item = FItems.Items(i);
        if (const char *fault = ProfileFault(*item)) {
            WriteLog(9, "TEKBProfileManager.WriteToXML",
                     std::string("profile value left out: ") + fault + ", type " +
                         std::to_string(item->InfoType) + ", name \"" + item->Name + "\"");
            continue;
        }
        TEKXMLElement *el = doc.AddTextElement("item", item->Value);
        el->AddAttribute("name", item->Name);
        el->AddAttribute("infotype", std::to_string(item->InfoType));
    }
    doc.CloseLevel();
}

std::unique_ptr<TEKXML> TEKBProfileManager::MakeRefreshRequest(bool send, bool receive) const
{
    auto doc = std::make_unique<TEKXML>();
    doc->SetName("refreshprofile");
    // The attribute is set before WriteToXML adds any items to the document.
    if (receive)
        doc->AddAttribute("receive", "1");
    if (send)
        WriteToXML(*doc);
    return doc;
}
