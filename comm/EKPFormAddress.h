#pragma once

// The address of one form window on the server: the four numbers that every
// request naming a form carries, and that opening a form window needs.

#include <cstdint>

struct TEKFormAddress
{
    // The form id of the module's own description.
    std::int32_t ModuleId = 0;
    std::int32_t FormId = 0;
    std::int32_t EntityId = 0;
    // The window's instance number, given by the server or the client.
    std::int32_t Instance = 0;

    bool operator==(const TEKFormAddress &) const = default;
};
