#pragma once

// What the help decides without a window: which guide file a language reads,
// the topic a form opens it at, and which links of the guide may be followed.

#include "EKBFormDesc.h"

#include <functional>
#include <string>
#include <string_view>

// The guide of the language when it exists, else the English one beside it,
// else the language's own name (so that the message names what is missing).
// fileOf gives a language's file name, exists whether a file is there.
std::string ChooseHelpFile(const std::string &language,
                           const std::function<std::string(const std::string &)> &fileOf,
                           const std::function<bool(const std::string &)> &exists);

// The guide's topic for a form of the type: "lists" for a list, "keys" for a
// record form, "export" for a document; empty (the contents) for any other.
std::string HelpTopicOf(TEKFormType type);

// Whether the guide follows a link: only to a topic inside the guide itself
// ("#name", the name made of letters, digits, '-' and '_'). Anything else, an
// address, a file or a scheme, stays where it is: the guide opens nothing
// outside itself.
bool IsGuideTopicLink(std::string_view link);
