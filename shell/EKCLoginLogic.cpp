// The login window's decisions about modules.

#include "EKCLoginLogic.h"

#include "EKPSetting.h"

// Builds the entries from the lines in order. A line that ParseModuleLine rejects ends the loop:
// the names before it stay and Complete turns false. When two lines carry the default form id, the
// later entry is Selected. For example, with default 7 and lines for ids 3 and 7, Names gets two
// entries and Selected is 1.
TEKModuleChoices ModuleChoices(const std::vector<std::string> &moduleLines,
                               std::int32_t defaultModule)
{
    TEKModuleChoices choices;
    for (const std::string &line : moduleLines) {
        std::int32_t formId = 0;
        std::string value;
        if (!ParseModuleLine(line, formId, value)) {
            choices.Complete = false;
            break;
        }
        choices.Names.push_back(value);
        if (formId == defaultModule)
            choices.Selected = static_cast<int>(choices.Names.size()) - 1;
    }
    return choices;
}

std::int32_t ChosenModule(const std::vector<std::string> &moduleLines, int index)
{
    // The bounds check comes first, so an index of -1 (no current entry) or one past the end gives
    // 0 without reading the vector.
    if (index < 0 || index >= static_cast<int>(moduleLines.size()))
        return 0;
    std::int32_t chosen = 0;
    std::string value;
    if (!ParseModuleLine(moduleLines[index], chosen, value))
        return 0;
    return chosen;
}

void KeepChosenModule(TEKModuleList &modules, std::int32_t chosen)
{
    // Walks from the end so that Delete does not shift the indices still to be visited.
    for (int i = modules.Count() - 1; i >= 0; --i) {
        if (modules.Items(i)->FormId != chosen)
            modules.Delete(i);
    }
}
