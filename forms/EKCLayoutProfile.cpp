// The profile entries of a form's layout, read and written without a widget.

#include "EKCLayoutProfile.h"

#include "EKCodecs.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

bool ParseInt(std::string_view text, int &value)
{
    const std::optional<int> read = ReadInteger(text);
    if (read)
        value = *read;
    return read.has_value();
}

} // namespace

std::string BoundsProfileName(int formId, int entityId)
{
    return "formcoor " + std::to_string(formId) + ":" + std::to_string(entityId);
}

// A maximised window gets a fifth field " 1" and any other window writes four numbers only, both
// forms ParseBounds accepts: {10, 20, 800, 600, maximised} gives "10 20 800 600 1".
std::string FormatBounds(const TEKFormBounds &bounds)
{
    return std::to_string(bounds.Left) + " " + std::to_string(bounds.Top) + " " +
           std::to_string(bounds.Width) + " " + std::to_string(bounds.Height) +
           (bounds.Maximised ? " 1" : "");
}

bool ParseBounds(const std::string &text, TEKFormBounds &bounds)
{
    // The first three numbers each end at a space and are cut off the front of rest, so for "10 20
    // 800 600 1" the loop reads 10, 20 and 800 and leaves "600 1".
    int values[4] = {0, 0, 0, 0};
    std::string_view rest(text);
    for (int i = 0; i < 3; ++i) {
        const std::size_t space = rest.find(' ');
        if (space == std::string_view::npos || !ParseInt(rest.substr(0, space), values[i]))
            return false;
        rest.remove_prefix(space + 1);
    }
    bool maximised = false;
    // Whatever follows the next space must be exactly "0" or "1", so "600 1 2" or a doubled space
    // is refused; the height is then the part before that space, "600".
    if (const std::size_t space = rest.find(' '); space != std::string_view::npos) {
        const std::string_view state = rest.substr(space + 1);
        if (state != "0" && state != "1")
            return false;
        maximised = state == "1";
        rest = rest.substr(0, space);
    }
    if (!ParseInt(rest, values[3]))
        return false;
    // Bounds is written only here, so a text that fails leaves the caller's bounds as they were.
    bounds = {values[0], values[1], values[2], values[3], maximised};
    return true;
}

namespace {

// The start of a span of the given length inside [low, low + room): as near
// to the wanted start as the span allows, at low when it does not fit.
int PlaceInside(int wanted, std::int64_t length, int low, int room)
{
    // Computed in 64 bits so that low + room - length cannot overflow. When the span is longer
    // than the room, highest falls below low and max returns low: low 0, room 1000, length 300,
    // wanted 900 gives highest 700 and the start 700.
    const std::int64_t highest = static_cast<std::int64_t>(low) + room - length;
    return static_cast<int>(std::max<std::int64_t>(low, std::min<std::int64_t>(wanted, highest)));
}

// The room left by the frame's two margins, at least one pixel.
int ClientRoom(int room, int before, int after)
{
    // Negative margins count as 0, and margins wider than the room still leave one pixel.
    const std::int64_t left =
        static_cast<std::int64_t>(room) - std::max(0, before) - std::max(0, after);
    return static_cast<int>(std::max<std::int64_t>(1, left));
}

} // namespace

TEKFormBounds FitBounds(const TEKFormBounds &saved, const TEKFormBounds &area,
                        const TEKFrameMargins &margins, int defaultWidth, int defaultHeight)
{
    // The default sizes are filled in before the area is checked, so they hold even when there is
    // no area.
    TEKFormBounds placed = saved;
    if (placed.Width < 1)
        placed.Width = std::max(1, defaultWidth);
    if (placed.Height < 1)
        placed.Height = std::max(1, defaultHeight);
    if (area.Width < 1 || area.Height < 1)
        return placed;
    placed.Width = std::min(placed.Width, ClientRoom(area.Width, margins.Left, margins.Right));
    placed.Height = std::min(placed.Height, ClientRoom(area.Height, margins.Top, margins.Bottom));
    // The frame size adds the margins back to the shrunk client size, in 64 bits. The position is
    // placed by the frame because Left and Top are the frame's: with an area 1920 wide from 0,
    // margins 8 and 8 and a saved width of 2000, the client shrinks to 1904, the frame is 1920 and
    // Left becomes 0.
    const std::int64_t frameWidth = static_cast<std::int64_t>(placed.Width) +
                                    std::max(0, margins.Left) + std::max(0, margins.Right);
    const std::int64_t frameHeight = static_cast<std::int64_t>(placed.Height) +
                                     std::max(0, margins.Top) + std::max(0, margins.Bottom);
    placed.Left = PlaceInside(saved.Left, frameWidth, area.Left, area.Width);
    placed.Top = PlaceInside(saved.Top, frameHeight, area.Top, area.Height);
    return placed;
}

std::string GridColumnsProfileName(int formId, int entityId, int dataGroupId)
{
    return std::to_string(formId) + ":" + std::to_string(entityId) + ":" +
           std::to_string(dataGroupId);
}

std::vector<TEKSavedGridColumn> ParseGridColumns(const std::string &text)
{
    std::vector<TEKSavedGridColumn> columns;
    std::size_t start = 0;
    // Start moves past each ";", so empty entries such as those in "1:50;;2:60" or after a
    // trailing ";" have no colon and are skipped; "5:0;7:120;;9" gives {5, 30} and {7, 120}.
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view entry(text.data() + start, end - start);
        // After the last entry start goes past the end of the text, which ends the loop.
        start = end + 1;
        const std::size_t colon = entry.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::optional<int> id = ReadInteger(entry.substr(0, colon));
        const std::optional<int> width = ReadInteger(entry.substr(colon + 1));
        if (!id || !width || *width < 0)
            continue;
        // A negative width drops the entry; 0 is read as 30.
        columns.push_back({*id, *width == 0 ? 30 : *width});
    }
    return columns;
}

std::string FormatGridColumns(const std::vector<TEKSavedGridColumn> &columns)
{
    std::string text;
    for (const TEKSavedGridColumn &column : columns) {
        if (!text.empty())
            text += ';';
        // The reverse of ParseGridColumns: a width of 0 written here reads back as 30, and a
        // negative one is dropped.
        text += std::to_string(column.FieldId) + ":" + std::to_string(column.Width);
    }
    return text;
}

std::optional<std::int32_t> GridColumnFieldId(std::string_view columnName)
{
    try {
        // A name that does not convert throws EConvertError, which turns into none here.
        return FieldNameToId(columnName);
    } catch (const EConvertError &) {
        return std::nullopt;
    }
}
