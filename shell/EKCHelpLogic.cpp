// The help's decisions: the guide file, the topic of a form, the links followed.

#include "EKCHelpLogic.h"

// The language's own file is tried first. For "DEU", fileOf("DEU") is checked, then fileOf("ENG").
// When neither exists, the result is the "DEU" file.
std::string ChooseHelpFile(const std::string &language,
                           const std::function<std::string(const std::string &)> &fileOf,
                           const std::function<bool(const std::string &)> &exists)
{
    std::string own = fileOf(language);
    if (exists(own))
        return own;
    std::string english = fileOf("ENG");
    return exists(english) ? english : own;
}

std::string HelpTopicOf(TEKFormType type)
{
    switch (type) {
    case ekftBrowse:
        return "lists";
    case ekftFreeForm:
        return "keys";
    case ekftShowDoc:
        return "export";
    // These two types, and any value outside the listed ones, fall through to the empty result.
    case ekftOther:
    case ekftModule:
        break;
    }
    return {};
}

bool IsGuideTopicLink(std::string_view link)
{
    if (link.size() < 2 || link.front() != '#')
        return false;
    // Each byte after '#' is checked. A space, '.', '/', ':' or any non-ASCII byte rejects the
    // link, so "#a b" fails.
    for (const char c : link.substr(1)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!plain)
            return false;
    }
    return true;
}
