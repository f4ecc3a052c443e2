#pragma once

// What the quick filter of a browse form decides without a widget: the panel's
// layout, the columns kept in the profile and the filter action's values.

#include "EKCodecs.h"
#include "EKTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TEKFormData;
class TEKFormDataGroup;
struct TEKFieldFault;
struct TEKFormValueFault;
class TEKIntCollection;

// What sorting and the quick filter of a browse form decide without any
// widget: the values sent with the sort and filter actions, the profile value
// of the chosen filter columns and the editors of the filter panel. The
// window and panel classes read and make the controls.

// The fields a user can choose as filter columns, in the order offered; the
// column choice dialog reads them. Ordinals are 1-based.
class IEKCSelectionList
{
public:
    virtual ~IEKCSelectionList() = default;
    virtual std::int32_t Count() const = 0;
    // Id and text of the item at the ordinal; 0 and the empty text outside
    // 1..Count.
    virtual std::int32_t IdAt(std::int32_t ordinal) const = 0;
    virtual std::string TextAt(std::int32_t ordinal) const = 0;
    // The ordinal of the first item with the id; 0 when there is none.
    virtual std::int32_t OrdinalOfId(std::int32_t id) const = 0;
};

// The server's reserved actions.
constexpr std::int32_t kSortActionId = 19;
constexpr std::int32_t kFilterActionId = 18;

// The values of a sort by the field: item 1 the field id, item 2 always 0.
void MakeSortValues(std::int32_t fieldId, TEKFormData &values);

// A title click sorts only where the pointer is released at the place it was
// pressed, so that ending a drag or a resize of a column does not sort.
constexpr bool IsSortClick(int downX, int downY, int upX, int upY)
{
    return downX == upX && downY == upY;
}
// The field a grid column sorts by, from its data column's name ("c" and the
// id); none for a name that is no field's, and for id 0.
std::optional<std::int32_t> SortFieldOf(std::string_view columnName);

// The profile name of a window's filter columns (infotype 3):
// "qfcols <form>:<entity>".
std::string QuickFilterProfileName(std::int32_t formId, std::int32_t entityId);
// The saved field ids, in order: decimal integers each followed by ";".
// Repeats of an id are dropped. False, and columns empty, for a text that is
// not such a list.
bool ReadQuickFilterColumns(const std::string &text, TEKIntCollection &columns);
// "12;5;": every id followed by ";"; empty for none.
std::string FormatQuickFilterColumns(const TEKIntCollection &columns);

// The editor a filter column gets on the panel: its kind and how wide it is.
// The width is a count of characters, so that a whole value shows in the
// font in use ("31.12.2015" for a date): the panel turns it into pixels with
// the editor's font, frame and drop-down button included, and never makes an
// editor narrower than MinWidth pixels. The next label starts Gap pixels
// right of the editor.
enum class TEKQuickFilterEditor : std::uint8_t
{
    None, // the label alone
    LineEdit,
    CodeListCombo,
};
struct TEKQuickFilterEditorPlan
{
    TEKQuickFilterEditor Editor = TEKQuickFilterEditor::None;
    // Characters of the widest usual value, counted as digits.
    int Chars = 0;
    int MinWidth = 0;
    int Gap = 0;
};
TEKQuickFilterEditorPlan PlanQuickFilterEditor(TEKDataType dataType);

// What one control of the filter panel holds, as the window reads it.
struct TEKQuickFilterReading
{
    // The field the control filters by (its "filterFieldId").
    std::int32_t FieldId = 0;
    // A single-line edit's text; for a code list combo its selected code,
    // with the text its chosen entry shows.
    bool IsCode = false;
    std::string Text;
    std::int32_t Code = 0;
};

// The values of a filter from the panel's controls in their order. A control
// whose field the group does not have, an empty text, a text that does not
// convert to its field's type and the code -1 of a combo's empty entry add no
// condition; every other control adds the next condition: operator 7 with a
// text of a field without a typed value (string and the like), 1 otherwise.
// Dates typed into date and date-time fields ("dd.mm.yyyy") go as dates.
// Item 1, the number of conditions, comes first.
void MakeFilterValues(const TEKFormDataGroup &group,
                      const std::vector<TEKQuickFilterReading> &readings, TEKFormData &values);

// The conditions that cannot be read: a typed text that does not convert to
// its field's type, in the panel's order, each with the field's caption and
// the reason. A filter with such a condition is not run: MakeFilterValues
// would leave it out and filter by less than the user asked for.
std::vector<TEKFieldFault> QuickFilterFaults(const TEKFormDataGroup &group,
                                             const std::vector<TEKQuickFilterReading> &readings);

// The caption of the field whose condition holds the faulty value: a
// condition's value item follows the item of its field id. Empty when no
// field of the group is found for it.
std::string FilterFaultCaption(const TEKFormData &values, const TEKFormDataGroup &group,
                               const TEKFormValueFault &fault);

// The filter the readings make, in words for the user: "<caption> = <value>"
// for each condition MakeFilterValues sends, joined by "; ", with the value as
// the control shows it (the typed text, the chosen entry's text). A combo
// without a chosen entry sends a condition but shows no choice of the user's,
// so it is left out. Empty when nothing filters.
std::string DescribeQuickFilter(const TEKFormDataGroup &group,
                                const std::vector<TEKQuickFilterReading> &readings);

// The panel's label that shows the active filter carries this property (a
// bool); the window finds it by it after each filter.
inline constexpr char kFilterStateProperty[] = "filterState";
