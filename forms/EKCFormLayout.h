#pragma once

// What a form window keeps of its layout in the user profile: the bounds of
// the window (of its sub-window for an MDI child) and the columns of its
// grid. Names and texts of the profile values are decided in EKCLayoutProfile.

#include <cstdint>

class TEKCDBGrid;
class TEKCForm;

// The bounds in the user profile; neither runs for an MDI child while
// "modulewinmax" is on. A malformed saved value is ignored.
void LoadFormBounds(TEKCForm &form);
void SaveFormBounds(const TEKCForm &form);
// The grid columns saved in the user profile for the data group, in their
// saved order and widths, captioned "col " and the field id.
void LoadGridLayout(const TEKCForm &form, TEKCDBGrid &grid, std::int32_t dataGroupId);
// Writes the grid's current columns, order and widths to the profile.
void SaveGridLayout(const TEKCForm &form, TEKCDBGrid &grid, std::int32_t dataGroupId);
