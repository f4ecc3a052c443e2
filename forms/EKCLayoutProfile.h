#pragma once

// How a form window's layout is kept in the user profile: its bounds
// (infotype 1) and the columns of its grid (infotype 2), as names and texts
// of profile values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// The field id of a grid column from its data column's name ("c" and the id);
// none for a name that is no field's.
std::optional<std::int32_t> GridColumnFieldId(std::string_view columnName);
std::string FormatGridColumns(const std::vector<TEKSavedGridColumn> &columns);
