#pragma once

#include "EKCodecs.h"
#include "EKPTransport.h"
#include "EKShortCut.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TEKBFormDesc;
class TEKBProfileManager;
class TEKFormActions;
class TEKXML;

// What a form window decides without any widget: its notices to the module
// window, the built-in commands, the plan of its menu bar and how menu bars
// merge, its saved bounds, the key lookup and the close protocol. The window
// classes carry these decisions out.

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

// --- The form windows' surroundings ------------------------------------------------

// Localized texts by number, as the shell provides them. Until one is
// installed: empty for 0, "!" and the id otherwise.
using TEKFormTextSource = std::function<std::string(std::int32_t id)>;
void SetFormTextSource(TEKFormTextSource source);
std::string FormText(std::int32_t id);

// The user profile store the windows keep their bounds in; none by default
// (then nothing is read or written). Not owned.
void SetFormProfileStore(TEKBProfileManager *store);
TEKBProfileManager *FormProfileStore();

// Ending the program at once after a failed "formclose": the handler ends the
// run without closing further windows; ProgramHaltRequested tells the run's
// end to skip writing the profile back and logging out.
void SetProgramHaltHandler(std::function<void()> handler);
void RequestProgramHalt();
bool ProgramHaltRequested();
// Back to no request, for a new run or a test.
void ResetProgramHalt();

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
};
constexpr bool IsClientCommand(std::int32_t id)
{
    return id >= ekccHelpKeyword && id <= ekccCloseModule;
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

// --- Menu bars ---------------------------------------------------------------------

enum class TEKMenuItemKind : std::uint8_t
{
    Command,  // runs CommandId
    Disabled, // a caption that does nothing
    Separator,
    EditItems,   // the module window's edit items go here
    WindowItems, // the module window's window items go here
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

// --- Saved bounds ------------------------------------------------------------------

struct TEKFormBounds
{
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};
// The profile name of a form's bounds (infotype 1): "formcoor <form>:<entity>".
std::string BoundsProfileName(int formId, int entityId);
std::string FormatBounds(const TEKFormBounds &bounds);
// Left, top, width and the rest as height, split at single spaces; false
// unless all four are decimal integers.
bool ParseBounds(const std::string &text, TEKFormBounds &bounds);

// --- Data loading ------------------------------------------------------------------

// The "getdata" request: the root with no children and no text, and the six
// attributes moduleid, formid, entityid, instance, datagroupid and reload
// ("1" or "0"), in that order.
std::unique_ptr<TEKXML> MakeGetDataRequest(std::int32_t moduleId, std::int32_t formId,
                                           std::int32_t entityId, std::int32_t instance,
                                           std::int32_t dataGroupId, bool reload);

// One value of a free form's answer: the field id, the type name and the text
// exactly as received.
struct TEKFreeFormValue
{
    std::int32_t FieldId = 0;
    std::string Type;
    std::string Text;
};
// The values of a free form's "getdata" answer, in order. None unless the
// root is "re_getdata" with children and its first child has children. A
// value whose "id" is not a decimal integer ends the list: complete is then
// false, and the values before it are kept.
std::vector<TEKFreeFormValue> ReadFreeFormValues(const TEKXML &answer, bool &complete);

// The time edit text of a compact date-time value ("yyyymmddhhnnss"):
// "hh:nn", or "hh:nn:ss" when the field shows seconds; the characters as
// received, blanks where the value is short.
std::string TimeEditText(std::string_view value, bool seconds);

// What writing one value of a free form does to the control of its field.
// The control kinds a value type goes to:
enum class TEKValueTarget : std::uint8_t
{
    None,          // file and unknown types: nothing is written
    TextOrMemo,    // string and recnumber: Text
    DatePicker,    // date: Checked and DateTime
    DateTimePair,  // datetime: the "_d" picker (Checked, DateTime when SetDate)
                   // and the "_t" edit (Text when HasText)
    TimePicker,    // time: Checked and DateTime
    LineEdit,      // integer (single-line only): Text
    CodeListCombo, // Code
    CheckBox,      // Checked
    NumEdit,       // Number
    CheckListBox,  // Text, a list of codes
};

struct TEKValueWrite
{
    TEKValueTarget Target = TEKValueTarget::None;
    // A control of another kind skips the value; otherwise it abandons the load.
    bool SkipOtherKind = false;
    bool Checked = false;
    bool SetDate = false;
    TEKDateTime DateTime = 0;
    bool HasText = false;
    std::string Text;
    int Code = 0;
    double Number = 0;
    // The field goes into the window's list of empty date fields.
    bool EmptyDate = false;
};

// How a value of a free form's answer is written, by the type the value
// names (not the description's). showsSeconds: the field's time edit shows
// seconds; today: the date an empty date shows. False when the text cannot
// be converted for its type (a malformed date or time, a code that is not a
// decimal integer, a record number that is not a 64-bit integer, a set of
// codes that is not one): the load is then abandoned. An empty record number
// writes an empty text.
bool PlanValueWrite(const TEKFreeFormValue &value, bool showsSeconds, TEKDateTime today,
                    TEKValueWrite &write);

// The display format of a date-time column of a browse grid.
std::string GridDateTimeFormat(bool seconds);

// One saved grid column: the field id and the width in pixels.
struct TEKSavedGridColumn
{
    std::int32_t FieldId = 0;
    int Width = 0;
};
// The profile name of a grid's columns (infotype 2): "<form>:<entity>:<data group>".
std::string GridColumnsProfileName(int formId, int entityId, int dataGroupId);
// "id:width;id:width": the entries in order, each split at its first ":". A
// width of 0 gives 30; an entry that is not two decimal integers is left out.
std::vector<TEKSavedGridColumn> ParseGridColumns(const std::string &text);
std::string FormatGridColumns(const std::vector<TEKSavedGridColumn> &columns);

// --- Close protocol ----------------------------------------------------------------

// What the close protocol needs of its window.
class IEKCloseEnv
{
public:
    virtual bool IsLoadingData() const = 0;
    // Sends the request directly (not as a background call).
    virtual TEKPCallRes SendFormClose(const TEKXML &request) = 0;
    // After a successful "formclose": the grid columns and the bounds.
    virtual void SaveLayout() = 0;
    virtual bool Confirm(const std::string &question) = 0;
    virtual void ReportCallError(const std::string &title) = 0;
    virtual void HaltProgram() = 0;

protected:
    ~IEKCloseEnv() = default;
};

// The "formclose" request: module id, form id and instance.
std::unique_ptr<TEKXML> MakeFormCloseRequest(std::int32_t moduleId, std::int32_t formId,
                                             std::int32_t instance);
// Asks the server before a window closes; true when it may close. Without a
// description it may at once, during a background call it may not.
bool RunCloseProtocol(const TEKBFormDesc *desc, std::int32_t moduleId, std::int32_t instance,
                      IEKCloseEnv &env);
