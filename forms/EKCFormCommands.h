#pragma once

// What a form window decides about commands without any widget: the notices
// it posts to its module window, the client's own commands and where a
// command id goes, the keys of the actions, and the plan of its menu bar and
// how menu bars merge. The window classes carry these decisions out.

#include "EKShortCut.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class TEKFormActions;

// --- Notices a form window posts to its module window ------------------------------

enum TEKFormNotice : std::int32_t
{
    NoticeChildDestroyed = 1050,
    NoticeKeyState = 1051, // parameter: the key code, or 0
    NoticeChildActivated = 1052,
    NoticePostActions = 1055,
};

struct TEKNoticeEntry
{
    TEKFormNotice Notice = NoticeKeyState;
    std::int32_t Param = 0;
    // The modifier keys held when it was posted: by the time a key notice is
    // handled they may be released already.
    TEKShiftState Shift = 0;
};

// The notices waiting for the module window, handled in the order posted once
// the handler that posted them has returned. Bounded: a flood of notices
// drops repeats of the one waiting last instead of growing.
class TEKNoticeQueue
{
public:
    static constexpr std::size_t kCapacity = 256;

    // True when the queue was empty, that is when the owner has to arrange
    // for a later Take; false also for a notice dropped.
    bool Post(TEKFormNotice notice, std::int32_t param, TEKShiftState shift = 0);
    // The oldest notice; false when none waits.
    bool Take(TEKNoticeEntry &entry);
    std::size_t Count() const { return FEntries.size(); }
    void Clear() { FEntries.clear(); }

private:
    std::deque<TEKNoticeEntry> FEntries;
};

// --- Commands ----------------------------------------------------------------------

// The client's own command ids.
enum TEKClientCommand : std::int32_t
{
    ekccCloseModule = -1,
    ekccCloseWindow = -2,
    ekccAbout = -3,
    ekccConnectionInfo = -4,
    ekccNextWindow = -5,
    ekccPreviousWindow = -6,
    ekccUserInfo = -7,
    ekccHelpContents = -8,
    ekccHelpKeyword = -9,
    // Logs in again for the same user and module after the session was lost.
    ekccLogInAgain = -10,
};
constexpr bool IsClientCommand(std::int32_t id)
{
    return id >= ekccLogInAgain && id <= ekccCloseModule;
}

// The window commands every child gets, on no menu: close (Ctrl+F4), next
// window (Ctrl+F6, Ctrl+Tab), previous window (Ctrl+Shift+F6, Ctrl+Shift+Tab).
void AddBuiltInCommands(TEKFormActions &actions);

// Where a command id goes in ExecuteCommand.
enum class TEKCommandRoute : std::uint8_t
{
    Ignore, // a background call runs
    ClientCommand,
    Action,       // an action of this window
    ModuleWindow, // an MDI child passes an id it does not know on
    Unknown,      // reported as "form action" with error code 8
};
TEKCommandRoute RouteCommand(std::int32_t id, bool loadingData, const TEKFormActions *actions,
                             bool isMdiChild);
// The reason shown below error code 8: the command id without an action.
std::string UnknownCommandReason(std::int32_t id);

// A shortcut found for a key: in the module window's list (first) or the
// active child's, with the id to run there.
struct TEKKeyHit
{
    bool InChild = false;
    std::int32_t CommandId = 0;
};
std::vector<TEKKeyHit> FindKeyActions(const TEKFormActions *moduleActions,
                                      const TEKFormActions *childActions, std::uint16_t key,
                                      TEKShiftState shift);

// The form's default action, the one its "Ctrl+Enter" runs: what a double
// click or Enter on a row of a browse grid runs. 0 without one.
std::int32_t DefaultActionId(const TEKFormActions *actions);
// Whether Enter on a browse grid runs the default action: not when an action
// of the module window or of the form has Enter as its key, which runs
// through the key notice as every action key does.
bool EnterRunsDefaultAction(const TEKFormActions *moduleActions, const TEKFormActions *formActions);

// --- Menu bars ---------------------------------------------------------------------

enum class TEKMenuItemKind : std::uint8_t
{
    Command,  // runs CommandId
    Disabled, // a caption that does nothing
    Separator,
    EditItems,   // the module window's edit items go here
    WindowItems, // the module window's window items go here
    PrintItem,   // the module window's Print item, which prints the active list or document
};

struct TEKMenuItemPlan
{
    TEKMenuItemKind Kind = TEKMenuItemKind::Command;
    std::string Caption;
    std::string ShortCut; // shown beside the caption; empty for none
    std::int32_t CommandId = 0;
};

struct TEKMenuPlan
{
    std::string Caption;
    int GroupIndex = 0;
    std::vector<TEKMenuItemPlan> Items;
};

// The menus of a window's menu bar, in order. moduleActions are the module
// window's actions, ownActions this window's; either may be none. Built for
// the module window, there are no own actions and no record menu.
std::vector<TEKMenuPlan> PlanMenuBar(const TEKFormActions *moduleActions,
                                     const TEKFormActions *ownActions, bool forModuleWindow);

// One menu of a merged menu bar: the index of a menu of the module window's
// bar or of the active child's.
struct TEKMergedMenu
{
    bool FromChild = false;
    int Index = 0;
};
// The merge of the module window's menus (by group index) with the active
// child's: a child menu replaces the module window's menus of its group
// index, the others come in; the result is in group-index order, menus of
// one group in their bar's order.
std::vector<TEKMergedMenu> MergeMenuBars(const std::vector<int> &moduleGroups,
                                         const std::vector<int> &childGroups);

// --- Calls -----------------------------------------------------------------------

// Whether a form window may start a call to the server: only through a module
// window, and never while a background call waits (the calls of the process
// never overlap).
constexpr bool CanStartCall(bool hasModuleWindow, bool loadingData)
{
    return hasModuleWindow && !loadingData;
}
