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

// Left and top are the position of the window's frame, width and height the
// size of its client area: the pair that a window manager keeps as it is, so
// that a window restored from them stays where it was. For a maximised window
// they are its bounds before it was maximised.
struct TEKFormBounds
{
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Maximised = false;
};
// The profile name of a form's bounds (infotype 1): "formcoor <form>:<entity>".
std::string BoundsProfileName(int formId, int entityId);
// The four numbers separated by single spaces; a maximised window's value has
// a fifth field "1". A reader that knows only four numbers drops such a value
// as a whole and keeps its window's default place.
std::string FormatBounds(const TEKFormBounds &bounds);
// Left, top, width and the rest as height, split at single spaces, then
// optionally " 0" or " 1" for the maximised state; false unless all four are
// decimal integers and the fifth field, if any, is one of those.
bool ParseBounds(const std::string &text, TEKFormBounds &bounds);

// What a window's frame adds around its client area, in pixels.
struct TEKFrameMargins
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
// The bounds at which a window is restored inside the available area (the
// screen less its panels, or the module window's area for a form window in
// it): a width or height below 1 gives the default one; the client area
// shrinks until the frame fits the area, and the frame is moved inside it.
// Without an area (no width or height) the saved bounds stay as they are but
// for the sizes below 1. Values of any size give no overflow.
TEKFormBounds FitBounds(const TEKFormBounds &saved, const TEKFormBounds &area,
                        const TEKFrameMargins &margins, int defaultWidth, int defaultHeight);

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
