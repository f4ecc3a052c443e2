/*
 * Keeps the state shared by all form windows (text source, profile store, halt handler and flag)
 * in one lazily built object, reached only through the setters and getters here. Around it are the
 * widget-free decisions the window classes carry out: a bounded queue of notices to the module
 * window, routing of command ids and shortcut keys, and the plan of a menu bar and of its merge
 * with a child's. It also writes and reads the profile texts for bounds and grid columns, builds
 * the "getdata" and "formclose" requests, and turns each "getdata" value into a plan for writing
 * one control. Closing runs through IEKCloseEnv: the server is asked first, and the layout is
 * saved only after it agrees.
 */
#include "EKCFormLogic.h"

#include "EKBActions.h"
#include "EKBFormDesc.h"
#include "EKCActionLogic.h"
#include "EKCodecs.h"
#include "EKRecNumber.h"
#include "EKTypes.h"
#include "EKXML.h"

#include <algorithm>
#include <optional>

namespace {

// Shared by every form window. HaltRequested stays true from RequestProgramHalt until
// ResetProgramHalt; ProfileStore is not owned and is null until a store is set.
struct TFormEnv
{
    TEKFormTextSource TextSource;
    TEKBProfileManager *ProfileStore = nullptr;
    std::function<void()> HaltHandler;
    bool HaltRequested = false;
};

// Construct-on-first-use: the static is built on the first call, so the setters work even when
// called from another translation unit's static initialisation.
TFormEnv &Env()
{
    static TFormEnv env;
    return env;
}

// On a failed read, value keeps what it held; callers check the result rather than the value.
bool ParseInt(std::string_view text, int &value)
{
    const std::optional<int> read = ReadInteger(text);
    if (read)
        value = *read;
    return read.has_value();
}

// Appends this category's actions in list order as commands. A trailing separator is added only if
// at least one matched, so an empty category or a null list leaves no stray separator.
void AddActionItems(std::vector<TEKMenuItemPlan> &items, const TEKFormActions *actions,
                    int category)
{
    if (!actions)
        return;
    bool any = false;
    for (int i = 0; i < actions->Actions.Count(); ++i) {
        const TEKActionListItem *action = actions->Actions.Items(i);
        if (action->Category != category)
            continue;
        items.push_back({TEKMenuItemKind::Command, action->Name, action->ShortCut, action->Id});
        any = true;
    }
    if (any)
        items.push_back({TEKMenuItemKind::Separator, "-", "", 0});
}

// The fixed items below take their captions through FormText, so they follow whatever text source
// is installed when the plan is built.
TEKMenuItemPlan Disabled(int textId)
{
    return {TEKMenuItemKind::Disabled, FormText(textId), "", 0};
}

TEKMenuItemPlan Separator()
{
    return {TEKMenuItemKind::Separator, "-", "", 0};
}

TEKMenuItemPlan Command(int textId, const char *shortCut, std::int32_t id)
{
    return {TEKMenuItemKind::Command, FormText(textId), shortCut, id};
}

} // namespace

// Returns true only when the queue was empty before the push. Example: with 256 waiting and the
// last being (KeyState, 65, 0), posting (KeyState, 65, 0) drops it and returns false. Posting
// (KeyState, 66, 0) instead pops the oldest and appends, so the size stays 256 and the result is
// false.
bool TEKNoticeQueue::Post(TEKFormNotice notice, std::int32_t param, TEKShiftState shift)
{
    if (FEntries.size() >= kCapacity) {
        // Only repeats can pile up this far (a held key); the last one stands
        // for them, anything else still gets in at the price of the oldest.
        const TEKNoticeEntry &last = FEntries.back();
        if (last.Notice == notice && last.Param == param && last.Shift == shift)
            return false;
        FEntries.pop_front();
    }
    // Read before the push: the owner schedules one drain per true result, and entries posted
    // while one is pending ride along with it.
    const bool wasEmpty = FEntries.empty();
    FEntries.push_back({notice, param, shift});
    return wasEmpty;
}

// First in, first out; entry is untouched when nothing waits.
bool TEKNoticeQueue::Take(TEKNoticeEntry &entry)
{
    if (FEntries.empty())
        return false;
    entry = FEntries.front();
    FEntries.pop_front();
    return true;
}

void SetFormTextSource(TEKFormTextSource source)
{
    Env().TextSource = std::move(source);
}

// Without a source, id 28 gives "!28" and id 0 gives an empty string.
std::string FormText(std::int32_t id)
{
    if (Env().TextSource)
        return Env().TextSource(id);
    return id == 0 ? std::string() : "!" + std::to_string(id);
}

void SetFormProfileStore(TEKBProfileManager *store)
{
    Env().ProfileStore = store;
}

TEKBProfileManager *FormProfileStore()
{
    return Env().ProfileStore;
}

void SetProgramHaltHandler(std::function<void()> handler)
{
    Env().HaltHandler = std::move(handler);
}

// The flag is set before the handler runs, so anything the handler triggers already sees
// ProgramHaltRequested as true.
void RequestProgramHalt()
{
    Env().HaltRequested = true;
    if (Env().HaltHandler)
        Env().HaltHandler();
}

bool ProgramHaltRequested()
{
    return Env().HaltRequested;
}

void ResetProgramHalt()
{
    Env().HaltRequested = false;
}

// Next and previous window each get two shortcuts on the same command id and caption, so either
// key runs the same command.
void AddBuiltInCommands(TEKFormActions &actions)
{
    actions.AddAction(ekacNone, ekccCloseWindow, "Ctrl+F4", FormText(28));
    actions.AddAction(ekacNone, ekccNextWindow, "Ctrl+F6", FormText(29));
    actions.AddAction(ekacNone, ekccPreviousWindow, "Ctrl+Shift+F6", FormText(30));
    actions.AddAction(ekacNone, ekccNextWindow, "Ctrl+Tab", FormText(29));
    actions.AddAction(ekacNone, ekccPreviousWindow, "Ctrl+Shift+Tab", FormText(30));
}

// The order decides ties. While data is loading, every id is ignored, client commands included.
// Client ids (-9 to -1) are checked before the action list, so an action carrying such an id is
// never reached. Example: id -2 while not loading gives ClientCommand.
TEKCommandRoute RouteCommand(std::int32_t id, bool loadingData, const TEKFormActions *actions,
                             bool isMdiChild)
{
    if (loadingData)
        return TEKCommandRoute::Ignore;
    if (IsClientCommand(id))
        return TEKCommandRoute::ClientCommand;
    if (actions && actions->GetActionById(id))
        return TEKCommandRoute::Action;
    return isMdiChild ? TEKCommandRoute::ModuleWindow : TEKCommandRoute::Unknown;
}

// Key 0 means no key and finds nothing. Both lists may match the same key, giving two hits with
// the module window's first.
std::vector<TEKKeyHit> FindKeyActions(const TEKFormActions *moduleActions,
                                      const TEKFormActions *childActions, std::uint16_t key,
                                      TEKShiftState shift)
{
    std::vector<TEKKeyHit> hits;
    if (key == 0)
        return hits;
    if (moduleActions)
        if (const TEKActionListItem *action = moduleActions->GetActionByKey(key, shift))
            hits.push_back({false, action->Id});
    if (childActions)
        if (const TEKActionListItem *action = childActions->GetActionByKey(key, shift))
            hits.push_back({true, action->Id});
    return hits;
}

// Group indices are fixed: file 1, edit 2, record 3, settings 6, window 7, help 8. For the module
// window the own actions are dropped and the record menu (group 3) is left out, so MergeMenuBars
// takes record menus from children.
std::vector<TEKMenuPlan> PlanMenuBar(const TEKFormActions *moduleActions,
                                     const TEKFormActions *ownActions, bool forModuleWindow)
{
    if (forModuleWindow)
        ownActions = nullptr;
    std::vector<TEKMenuPlan> menus;

    // Module main actions first, then own ones, each block closed by a separator when not empty,
    // then text 16, a separator and close module on Alt+F4.
    TEKMenuPlan file{FormText(1), 1, {}};
    AddActionItems(file.Items, moduleActions, ekacMain);
    AddActionItems(file.Items, ownActions, ekacMain);
    file.Items.push_back(Disabled(16));
    file.Items.push_back(Separator());
    file.Items.push_back(Command(2, "Alt+F4", ekccCloseModule));
    menus.push_back(std::move(file));

    // The edit menu holds only a placeholder that the module window fills with its edit items.
    menus.push_back({FormText(3), 2, {{TEKMenuItemKind::EditItems, "", "", 0}}});

    if (!forModuleWindow) {
        // Only the window's own record actions appear here, with no separator; with no own list
        // the menu is still added, empty.
        TEKMenuPlan record{FormText(4), 3, {}};
        if (ownActions)
            for (int i = 0; i < ownActions->Actions.Count(); ++i) {
                const TEKActionListItem *action = ownActions->Actions.Items(i);
                if (action->Category == ekacRecord)
                    record.Items.push_back(
                        {TEKMenuItemKind::Command, action->Name, action->ShortCut, action->Id});
            }
        menus.push_back(std::move(record));
    }

    // Only the module window's settings actions go between the two disabled captions (texts 9 and
    // 10).
    TEKMenuPlan settings{FormText(5), 6, {}};
    settings.Items.push_back(Disabled(9));
    settings.Items.push_back(Separator());
    AddActionItems(settings.Items, moduleActions, ekacSettings);
    settings.Items.push_back(Disabled(10));
    menus.push_back(std::move(settings));

    menus.push_back({FormText(6), 7, {{TEKMenuItemKind::WindowItems, "", "", 0}}});

    menus.push_back({FormText(7),
                     8,
                     {Command(11, "F1", ekccHelpContents), Command(12, "", ekccHelpKeyword),
                      Separator(), Command(14, "", ekccAbout), Command(31, "", ekccConnectionInfo),
                      Command(15, "", ekccUserInfo)}});
    return menus;
}

// Example: module groups {1,2,2,6} and child {2,3} give the union 1,2,3,6. The result is
// (module,0), (child,0), (child,1), (module,3): the child's group-2 menu replaces both module
// menus of group 2. Duplicate indices within one bar are all kept.
std::vector<TEKMergedMenu> MergeMenuBars(const std::vector<int> &moduleGroups,
                                         const std::vector<int> &childGroups)
{
    std::vector<int> groups(moduleGroups);
    groups.insert(groups.end(), childGroups.begin(), childGroups.end());
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());

    std::vector<TEKMergedMenu> merged;
    for (int group : groups) {
        const bool childHasIt =
            std::find(childGroups.begin(), childGroups.end(), group) != childGroups.end();
        const std::vector<int> &source = childHasIt ? childGroups : moduleGroups;
        for (std::size_t i = 0; i < source.size(); ++i)
            if (source[i] == group)
                merged.push_back({childHasIt, static_cast<int>(i)});
    }
    return merged;
}

// Example: form 12, entity 3 gives "formcoor 12:3".
std::string BoundsProfileName(int formId, int entityId)
{
    return "formcoor " + std::to_string(formId) + ":" + std::to_string(entityId);
}

// Four integers separated by single spaces, e.g. "10 20 800 600", which ParseBounds reads back.
std::string FormatBounds(const TEKFormBounds &bounds)
{
    return std::to_string(bounds.Left) + " " + std::to_string(bounds.Top) + " " +
           std::to_string(bounds.Width) + " " + std::to_string(bounds.Height);
}

// The first three values end at a space, and the rest must be the fourth. For "10 20 800 600" the
// rest is "600". On false, bounds is left unchanged.
bool ParseBounds(const std::string &text, TEKFormBounds &bounds)
{
    int values[4] = {0, 0, 0, 0};
    std::string_view rest(text);
    for (int i = 0; i < 3; ++i) {
        const std::size_t space = rest.find(' ');
        if (space == std::string_view::npos || !ParseInt(rest.substr(0, space), values[i]))
            return false;
        rest.remove_prefix(space + 1);
    }
    if (!ParseInt(rest, values[3]))
        return false;
    bounds = {values[0], values[1], values[2], values[3]};
    return true;
}

// Every value goes in as an attribute of the root; compare MakeFormCloseRequest, which uses child
// elements.
std::unique_ptr<TEKXML> MakeGetDataRequest(std::int32_t moduleId, std::int32_t formId,
                                           std::int32_t entityId, std::int32_t instance,
                                           std::int32_t dataGroupId, bool reload)
{
    auto request = std::make_unique<TEKXML>();
    request->SetName("getdata");
    request->AddAttribute("moduleid", std::to_string(moduleId));
    request->AddAttribute("formid", std::to_string(formId));
    request->AddAttribute("entityid", std::to_string(entityId));
    request->AddAttribute("instance", std::to_string(instance));
    request->AddAttribute("datagroupid", std::to_string(dataGroupId));
    request->AddAttribute("reload", reload ? "1" : "0");
    return request;
}

std::vector<TEKFreeFormValue> ReadFreeFormValues(const TEKXML &answer, bool &complete)
{
    // Set before any check, so the early returns for a wrong root or an empty answer report
    // complete with no values.
    complete = true;
    std::vector<TEKFreeFormValue> values;
    if (answer.Name() != "re_getdata" || answer.ElementCount() == 0)
        return values;
    // Only the first child's elements are read; any further children of the root are ignored.
    const TEKXMLElement *first = answer.ElementByOrd(1);
    if (first->ElementCount() == 0)
        return values;
    values.reserve(static_cast<std::size_t>(first->ElementCount()));
    for (const TEKXMLElement *value : *first->Elements()) {
        const std::optional<int> id = ReadInteger(value->GetAttribute("id"));
        if (!id) {
            complete = false;
            break;
        }
        values.push_back({*id, value->GetAttribute("type"), std::string(value->Text())});
    }
    return values;
}

// Example: for the 11-character value "00000000123", part(8) is "12" and part(10) is "3 ", giving
// "12:3 ".
std::string TimeEditText(std::string_view value, bool seconds)
{
    // Characters 9-10, 11-12 and 13-14 of the value, counted from 1.
    const auto part = [&](std::size_t from) {
        std::string two(2, ' ');
        for (std::size_t i = 0; i < 2; ++i)
            if (from + i < value.size())
                two[i] = value[from + i];
        return two;
    };
    std::string text = part(8) + ":" + part(10);
    if (seconds)
        text += ":" + part(12);
    return text;
}

bool PlanValueWrite(const TEKFreeFormValue &value, bool showsSeconds, TEKDateTime today,
                    TEKValueWrite &write)
{
    // Reset first, so fields a type does not set keep their defaults. Unknown types return true
    // with Target None and write nothing.
    write = TEKValueWrite();
    const std::string &text = value.Text;
    switch (NameToDataType(value.Type)) {
    case ekdtString:
        write.Target = TEKValueTarget::TextOrMemo;
        write.SkipOtherKind = true;
        write.HasText = true;
        write.Text = FromCDATA(text);
        return true;
    case ekdtDate: {
        write.Target = TEKValueTarget::DatePicker;
        // An empty date shows today's date, unchecked, and marks the field as an empty date.
        if (text.empty()) {
            write.DateTime = DateOnly(today);
            write.EmptyDate = true;
            return true;
        }
        const std::optional<TEKDateTime> date = ReadCompactDateTime(text);
        if (!date)
            return false;
        write.Checked = true;
        write.SetDate = true;
        write.DateTime = DateOnly(*date);
        return true;
    }
    case ekdtDateTime: {
        write.Target = TEKValueTarget::DateTimePair;
        // An empty date-time sets only the target: the picker stays unchecked and the edit keeps
        // its text, since HasText is false.
        if (text.empty())
            return true;
        // Only the first eight characters are read as the date. The time goes to the edit as raw
        // characters through TimeEditText, never parsed.
        const std::optional<TEKDateTime> date =
            ReadCompactDateTime(std::string_view(text).substr(0, 8));
        if (!date)
            return false;
        write.Checked = true;
        write.SetDate = true;
        write.DateTime = *date;
        write.HasText = true;
        write.Text = TimeEditText(text, showsSeconds);
        return true;
    }
    case ekdtTime: {
        write.Target = TEKValueTarget::TimePicker;
        TEKDateTime time = 0;
        // Empty text leaves time at 0, which decodes to midnight and gives an unchecked,
        // empty-date picker. A value of exactly midnight therefore also reads as empty.
        if (!text.empty()) {
            const std::optional<TEKDateTime> read = ReadCompactDateTime(text);
            // Only the full form carries a time of day.
            if (!read || text.size() == 8)
                return false;
            time = *read;
        }
        int hour = 0, minute = 0, second = 0, msec = 0;
        DecodeTime(time, hour, minute, second, msec);
        write.DateTime = time;
        write.Checked = hour != 0 || minute != 0 || second != 0;
        write.EmptyDate = !write.Checked;
        return true;
    }
    case ekdtInteger:
        write.Target = TEKValueTarget::LineEdit;
        write.SkipOtherKind = true;
        write.HasText = true;
        write.Text = text;
        return true;
    case ekdtCodeList: {
        write.Target = TEKValueTarget::CodeListCombo;
        const std::optional<int> code = ReadInteger(text);
        if (!code)
            return false;
        write.Code = *code;
        return true;
    }
    case ekdtRecNumber: {
        write.Target = TEKValueTarget::TextOrMemo;
        write.SkipOtherKind = true;
        write.HasText = true;
        // A record not numbered yet comes empty; it shows nothing, as in the grid.
        if (text.empty())
            return true;
        const std::optional<std::string> shown = FormatRecNumberText(text);
        if (!shown)
            return false;
        write.Text = *shown;
        return true;
    }
    case ekdtBool:
        write.Target = TEKValueTarget::CheckBox;
        write.SkipOtherKind = true;
        // Only "1" checks the box; any other text, empty included, unchecks it.
        write.Checked = text == "1";
        return true;
    case ekdtNumeric:
        write.Target = TEKValueTarget::NumEdit;
        // No failure path: this type always returns true.
        write.Number = TextToFloat(text);
        return true;
    case ekdtSetCList:
        write.Target = TEKValueTarget::CheckListBox;
        if (!IsCodeSetText(text))
            return false;
        write.HasText = true;
        write.Text = text;
        return true;
    default:
        return true;
    }
}

std::string GridDateTimeFormat(bool seconds)
{
    return seconds ? "dd.mm.yyyy hh:nn:ss" : "dd.mm.yyyy hh:nn";
}

std::string GridColumnsProfileName(int formId, int entityId, int dataGroupId)
{
    return std::to_string(formId) + ":" + std::to_string(entityId) + ":" +
           std::to_string(dataGroupId);
}

// Example: "5:120;7:0;x:40;9" gives {5,120} and {7,30}. "x:40" is not an integer pair and "9" has
// no colon, so both are skipped, as is a negative width. An empty or trailing ";" adds nothing.
std::vector<TEKSavedGridColumn> ParseGridColumns(const std::string &text)
{
    std::vector<TEKSavedGridColumn> columns;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view entry(text.data() + start, end - start);
        start = end + 1;
        const std::size_t colon = entry.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::optional<int> id = ReadInteger(entry.substr(0, colon));
        const std::optional<int> width = ReadInteger(entry.substr(colon + 1));
        if (!id || !width || *width < 0)
            continue;
        columns.push_back({*id, *width == 0 ? 30 : *width});
    }
    return columns;
}

// The inverse of ParseGridColumns: widths are written as held, so a width of 30 that came from a
// saved 0 is written back as 30.
std::string FormatGridColumns(const std::vector<TEKSavedGridColumn> &columns)
{
    std::string text;
    for (const TEKSavedGridColumn &column : columns) {
        if (!text.empty())
            text += ';';
        text += std::to_string(column.FieldId) + ":" + std::to_string(column.Width);
    }
    return text;
}

// Unlike "getdata", the values go in as text elements inside one opened level.
std::unique_ptr<TEKXML> MakeFormCloseRequest(std::int32_t moduleId, std::int32_t formId,
                                             std::int32_t instance)
{
    auto request = std::make_unique<TEKXML>();
    request->SetName("formclose");
    request->OpenLevel();
    request->AddTextElement("moduleid", std::to_string(moduleId));
    request->AddTextElement("formid", std::to_string(formId));
    request->AddTextElement("forminstance", std::to_string(instance));
    request->CloseLevel();
    return request;
}

// Without a description the window closes at once; during a background call it never does. The
// layout is saved only after the server answers OK. On failure the question joins text 17, the
// last call error and text 18. Yes halts the program; no reports the error. In both cases the
// window stays open.
bool RunCloseProtocol(const TEKBFormDesc *desc, std::int32_t moduleId, std::int32_t instance,
                      IEKCloseEnv &env)
{
    if (!desc)
        return true;
    if (env.IsLoadingData())
        return false;
    const std::unique_ptr<TEKXML> request = MakeFormCloseRequest(moduleId, desc->FormId, instance);
    if (env.SendFormClose(*request) == ekpcrOK) {
        env.SaveLayout();
        return true;
    }
    const std::string question = FormText(17) + ": " + LastCallErrorText() + "\n" + FormText(18);
    if (env.Confirm(question)) {
        env.HaltProgram();
        return false;
    }
    env.ReportCallError("Closing module form");
    return false;
}
