/*
 * Reads a server's form description from XML into TEKBFormDesc: two identity attributes, the
 * "type" and "name" children, then a "contents" element that becomes a data-group container of
 * field items. TEKBFormDesc::LoadFromXML checks the root name and the field count before passing
 * "contents" to TEKFormContainer::LoadFromXML. That call switches the container to the data-group
 * kind and appends one TEKFormDataGrItem per child of "items". Exceptions from the attribute and
 * child readers are caught in both loaders, logged at level 9 and turned into false. The
 * data-group queries then scan the items in their stored order.
 */
#include "EKBFormDesc.h"

#include "EKBXMLRead.h"
#include "EKCLog.h"
#include "EKCodecs.h"
#include "EKXML.h"

#include <exception>
#include <stdexcept>

namespace {

// A flag is set only by the exact text "1"; "true", "yes" or an absent attribute all read as
// false.
bool FlagAttribute(const TEKXMLElement &el, std::string_view name)
{
    return el.GetAttribute(name) == "1";
}

// An optional number: left at its default when absent or empty.
void OptionalIntAttribute(const TEKXMLElement &el, std::string_view name, int &value)
{
    std::string text = el.GetAttribute(name);
    if (!text.empty())
        value = IntAttribute(el, name);
}

void ReadItem(const TEKXMLElement &el, TEKFormDataGrItem &item)
{
    item.Caption = el.GetAttribute("caption");
    item.FieldId = IntAttribute(el, "fieldid");
    item.DataType = NameToDataType(el.GetAttribute("type"));
    item.ReadOnly = FlagAttribute(el, "readonly");
    item.FieldLen = IntAttribute(el, "fieldlen");
    item.Required = FlagAttribute(el, "required");
    item.QuickFilter = FlagAttribute(el, "quickfilter");
    item.IsFileName = FlagAttribute(el, "isfilename");
    // Only code-list types read "codeid" and "codefilter"; for every other type they keep their
    // defaults of empty and 0.
    if (item.DataType == ekdtCodeList || item.DataType == ekdtSetCList) {
        item.CodeId = el.GetAttribute("codeid");
        item.CodeFilter = IntAttribute(el, "codefilter");
        OptionalIntAttribute(el, "edlength", item.EdLength);
    }
    // GetSecondsFields tests for exactly 1, so a datetime item whose "edstringlines" is 2 does not
    // count as showing seconds.
    if (item.DataType == ekdtString || item.DataType == ekdtDateTime)
        OptionalIntAttribute(el, "edstringlines", item.EdStringLines);
}

void LogError(const char *source, const char *text)
{
    WriteLog(9, source, text);
}

} // namespace

// This is a linear scan. Items appended through TEKBFormDesc::LoadFromXML number at most
// kMaxFields.
TEKFormDataGrItem *TEKFormDataGroup::GetItemByFieldId(int fieldId) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FieldId == fieldId)
            return Items(i);
    return nullptr;
}

bool TEKFormDataGroup::HasQuickFilter() const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->QuickFilter)
            return true;
    return false;
}

std::vector<std::string> TEKFormDataGroup::GetRecNumberFields() const
{
    std::vector<std::string> names;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->DataType == ekdtRecNumber)
            names.push_back(FieldIdToName(Items(i)->FieldId));
    return names;
}

// For example, a datetime item with field id 12 and EdStringLines 1 adds FieldIdToName(12); the
// same item with EdStringLines 0 is skipped.
std::vector<std::string> TEKFormDataGroup::GetSecondsFields() const
{
    std::vector<std::string> names;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->DataType == ekdtDateTime && Items(i)->EdStringLines == 1)
            names.push_back(FieldIdToName(Items(i)->FieldId));
    return names;
}

bool TEKFormContainer::SetContainerType(int kind)
{
    // The check relies on the kinds running 0 to 3 without gaps. A kind of 4 or -1 is logged and
    // refused, and the current kind and children stay as they were.
    if (kind < ekfctNone || kind > ekfctDataGroup) {
        LogError("TEKFormContainer.SetContainerType", "TEKFormContainer SetContainerType");
        return false;
    }
    ContainerType = kind;
    // All three children are dropped first, so only the new kind's collection exists and ekfctNone
    // ends with none. Setting the current kind again replaces its collection with an empty one.
    Layout.reset();
    Tabs.reset();
    DataGroup.reset();
    if (kind == ekfctLayout)
        Layout = std::make_unique<TEKFormLayout>();
    else if (kind == ekfctTabs)
        Tabs = std::make_unique<TEKFormTabs>();
    else if (kind == ekfctDataGroup)
        DataGroup = std::make_unique<TEKFormDataGroup>();
    return true;
}

bool TEKFormContainer::LoadFromXML(const TEKXMLElement *contents)
{
    try {
        // Only data-group contents are accepted; a layout or tabs type throws, is logged and
        // returns false.
        if (contents == nullptr || contents->GetAttribute("type") != "datagroup")
            throw std::runtime_error("TEKFormContainer #01");
        // Because the group is recreated here, a reload starts empty instead of appending to
        // earlier items.
        SetContainerType(ekfctDataGroup);
        DataGroup->Id = IntChild(*contents, "id");
        DataGroup->PkId = IntChild(*contents, "pkid");
        const TEKXMLElement *items = contents->FindElement("items");
        // A missing or leaf "items" leaves the group empty, and the load still succeeds.
        if (items != nullptr && !items->IsLeaf())
            for (const TEKXMLElement *el : *items->Elements())
                ReadItem(*el, *DataGroup->Add());
        return true;
    } catch (const std::exception &e) {
        LogError("TEKFormContainer.LoadFromXML", e.what());
    } catch (...) {
        LogError("TEKFormContainer.LoadFromXML", "unknown error");
    }
    return false;
}

TEKBFormDesc::TEKBFormDesc() : Container(std::make_unique<TEKFormContainer>()) {}

bool TEKBFormDesc::LoadFromXML(const TEKXMLElement *root)
{
    // The fault is cleared first so that it describes only this call; a wrong root returns with it
    // empty.
    LoadFault.clear();
    if (root == nullptr || root->Name() != "re_formdesc")
        return false;
    try {
        FormId = IntAttribute(*root, "formid");
        EntityId = IntAttribute(*root, "entityid");
        std::string_view type = RequiredChild(*root, "type").Text();
        // The comparison is case-sensitive, and any other text maps to ekftOther instead of
        // failing.
        if (type == "freeform")
            FormType = ekftFreeForm;
        else if (type == "browse")
            FormType = ekftBrowse;
        else if (type == "module")
            FormType = ekftModule;
        else if (type == "showdoc")
            FormType = ekftShowDoc;
        else
            FormType = ekftOther;
        Name = std::string(RequiredChild(*root, "name").Text());
        const TEKXMLElement *contents = root->FindElement("contents");
        const TEKXMLElement *items = contents ? contents->FindElement("items") : nullptr;
        // The count is checked before any item is read, so a description with 1500 items fails at
        // once with a message meant for the user.
        if (items != nullptr && !items->IsLeaf() &&
            items->Elements()->Count() > TEKFormDataGroup::kMaxFields) {
            LoadFault = "The form \"" + Name + "\" has " +
                        std::to_string(items->Elements()->Count()) + " fields, more than the " +
                        std::to_string(TEKFormDataGroup::kMaxFields) + " a form may have.";
            LogError("TEKBFormDesc.LoadFromXML", LoadFault.c_str());
            return false;
        }
        // Without "contents" the load succeeds and the container keeps its current kind.
        if (contents != nullptr)
            return Container->LoadFromXML(contents);
        return true;
    } catch (const std::exception &e) {
        LogError("TEKBFormDesc.LoadFromXML", e.what());
    } catch (...) {
        LogError("TEKBFormDesc.LoadFromXML", "unknown error");
    }
    return false;
}

const TEKFormDataGroup *TEKBFormDesc::DataGroup() const
{
    if (!Container || Container->ContainerType != ekfctDataGroup)
        return nullptr;
    return Container->DataGroup.get();
}
