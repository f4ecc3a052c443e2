// The menus and commands of a form window, planned without a widget.

#include "EKCFormCommands.h"

#include "EKBActions.h"
#include "EKCFormHooks.h"

#include <algorithm>

namespace {

// Plans a form window's command handling as plain data: notices are queued for the module window,
// command ids are routed, action keys and the default action are looked up, and menu bars are
// built and merged. The helpers in the anonymous namespace make the items that PlanMenuBar puts
// together, and EnterRunsDefaultAction rests on FindKeyActions. Only TEKNoticeQueue keeps state
// between calls. Its Post reports when the queue was empty, so the caller knows Take calls must
// follow.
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
    // The separator follows only a category that had actions, so a null list or one with no match
    // adds nothing.
    if (any)
        items.push_back({TEKMenuItemKind::Separator, "-", "", 0});
}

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

bool TEKNoticeQueue::Post(TEKFormNotice notice, std::int32_t param, TEKShiftState shift)
{
    // back() always has an entry here, since kCapacity is 256. After an eviction the size stays at
    // kCapacity.
    if (FEntries.size() >= kCapacity) {
        // Only repeats can pile up this far (a held key); the last one stands
        // for them, anything else still gets in at the price of the oldest.
        const TEKNoticeEntry &last = FEntries.back();
        if (last.Notice == notice && last.Param == param && last.Shift == shift)
            return false;
        FEntries.pop_front();
    }
    // This is read after any eviction. A full queue still keeps 255 entries then, so Post returns
    // false, as the queue was not empty.
    const bool wasEmpty = FEntries.empty();
    FEntries.push_back({notice, param, shift});
    return wasEmpty;
}

bool TEKNoticeQueue::Take(TEKNoticeEntry &entry)
{
    if (FEntries.empty())
        return false;
    entry = FEntries.front();
    FEntries.pop_front();
    return true;
}

// Ctrl+Tab and Ctrl+Shift+Tab repeat the ids and captions of the F6 entries, so two shortcuts
// reach each window switch.
void AddBuiltInCommands(TEKFormActions &actions)
{
    actions.AddAction(ekacNone, ekccCloseWindow, "Ctrl+F4", FormText(28));
    actions.AddAction(ekacNone, ekccNextWindow, "Ctrl+F6", FormText(29));
    actions.AddAction(ekacNone, ekccPreviousWindow, "Ctrl+Shift+F6", FormText(30));
    actions.AddAction(ekacNone, ekccNextWindow, "Ctrl+Tab", FormText(29));
    actions.AddAction(ekacNone, ekccPreviousWindow, "Ctrl+Shift+Tab", FormText(30));
}

// The order decides the route. While data loads, every id is ignored, client commands included.
// Ids -10 to -1 are taken as client commands before the action list is asked, so an action with
// such an id is never reached here.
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

std::string UnknownCommandReason(std::int32_t id)
{
    return "no action of the form has the command id " + std::to_string(id);
}

// The module list is asked first, then the child's. Both may hit, giving two entries, and key 0
// gives none without asking either list.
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

// Null actions, or no action on Ctrl+Enter, give 0.
std::int32_t DefaultActionId(const TEKFormActions *actions)
{
    const TEKActionListItem *action =
        actions ? actions->GetActionByShortCut(TextToShortCut("Ctrl+Enter")) : nullptr;
    return action ? action->Id : 0;
}

// Both lists are searched for Enter with shift 0, so only an action on plain Enter turns the
// default off. One on Ctrl+Enter does not.
bool EnterRunsDefaultAction(const TEKFormActions *moduleActions, const TEKFormActions *formActions)
{
    return FindKeyActions(moduleActions, formActions, ekvkReturn, 0).empty();
}

std::vector<TEKMenuPlan> PlanMenuBar(const TEKFormActions *moduleActions,
                                     const TEKFormActions *ownActions, bool forModuleWindow)
{
    // A module window's bar drops ownActions whatever is passed, so its File menu shows only
    // module actions.
    if (forModuleWindow)
        ownActions = nullptr;
    std::vector<TEKMenuPlan> menus;

    // Group indexes 1, 2, 3, 6, 7 and 8 are what MergeMenuBars matches on. Only a child's bar has
    // the record menu at 3.
    TEKMenuPlan file{FormText(1), 1, {}};
    AddActionItems(file.Items, moduleActions, ekacMain);
    AddActionItems(file.Items, ownActions, ekacMain);
    file.Items.push_back({TEKMenuItemKind::PrintItem, FormText(16), "Ctrl+P", 0});
    file.Items.push_back(Separator());
    file.Items.push_back(Command(40, "", ekccLogInAgain));
    file.Items.push_back(Command(2, "Alt+F4", ekccCloseModule));
    menus.push_back(std::move(file));

    menus.push_back({FormText(3), 2, {{TEKMenuItemKind::EditItems, "", "", 0}}});

    if (!forModuleWindow) {
        TEKMenuPlan record{FormText(4), 3, {}};
        // Record items get no closing separator, and the record menu is added even when it has no
        // items.
        if (ownActions)
            for (int i = 0; i < ownActions->Actions.Count(); ++i) {
                const TEKActionListItem *action = ownActions->Actions.Items(i);
                if (action->Category == ekacRecord)
                    record.Items.push_back(
                        {TEKMenuItemKind::Command, action->Name, action->ShortCut, action->Id});
            }
        menus.push_back(std::move(record));
    }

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

std::vector<TEKMergedMenu> MergeMenuBars(const std::vector<int> &moduleGroups,
                                         const std::vector<int> &childGroups)
{
    std::vector<int> groups(moduleGroups);
    groups.insert(groups.end(), childGroups.begin(), childGroups.end());
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());

    std::vector<TEKMergedMenu> merged;
    for (int group : groups) {
        // Example: module groups {1, 2, 6} and child groups {1, 3} give group 1 from child index
        // 0, group 2 from module index 1, group 3 from child index 1 and group 6 from module index
        // 2. A child menu in a group hides all module menus of that group.
        const bool childHasIt =
            std::find(childGroups.begin(), childGroups.end(), group) != childGroups.end();
        const std::vector<int> &source = childHasIt ? childGroups : moduleGroups;
        for (std::size_t i = 0; i < source.size(); ++i)
            if (source[i] == group)
                merged.push_back({childHasIt, static_cast<int>(i)});
    }
    return merged;
}
