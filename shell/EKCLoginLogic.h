#pragma once

// What the login window decides without a widget: the entries of its module
// list, and which of the server's modules a login keeps.

#include "EKBModuleDef.h"

#include <cstdint>
#include <string>
#include <vector>

// The module list of the login window, from the settings' module lines.
struct TEKModuleChoices
{
    // The modules' names, in file order, up to the first line that cannot be read.
    std::vector<std::string> Names;
    // The entry of the default module; -1 without one.
    int Selected = -1;
    // False when a line could not be read: the list then stays disabled.
    bool Complete = true;
};
TEKModuleChoices ModuleChoices(const std::vector<std::string> &moduleLines,
                               std::int32_t defaultModule);

// The form id of the module line at index (the list's current entry); 0 when
// there is none there or it cannot be read.
std::int32_t ChosenModule(const std::vector<std::string> &moduleLines, int index);

// Removes every module of the server's list but the chosen one (all for 0).
void KeepChosenModule(TEKModuleList &modules, std::int32_t chosen);
