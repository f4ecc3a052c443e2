// The words of a wait for the server.

#include "EKPCallWait.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kSubjects = {{
    {"getdata", "loading data"},
    {"action", "the action"},
    {"formdesc", "opening a form"},
    {"formactions", "opening a form"},
    {"formclose", "closing a form"},
    {"noop", "keeping the session open"},
    {"serverinfo", "the server's information"},
    {"getdoc", "a document"},
    {"upload", "sending a file"},
    {"codelistdef", "a code list"},
    {"refreshprofile", "the user profile"},
    {"logout", "logging out"},
    {"moduleopen", "opening the module"},
    {"login", "logging in"},
}};

} // namespace

std::string CallWaitSubject(const std::string &callName)
{
    // The first entry with an equal name wins; formdesc and formactions both map to the same
    // phrase.
    for (const auto &[name, subject] : kSubjects)
        if (name == callName)
            return std::string(subject);
    // Any name not in the table, including one that differs only in case, falls through to this.
    return "an answer";
}

std::string CallWaitStatus(const std::string &callName)
{
    // For "getdata" this gives "Waiting for the server: loading data (Escape stops waiting)".
    return "Waiting for the server: " + CallWaitSubject(callName) + " (Escape stops waiting)";
}

std::string StopWaitingQuestion(const std::string &callName)
{
    // Only "action" gets this wording, because its effect may still happen on the server after the
    // client stops waiting.
    if (callName == "action")
        return "The server has not answered the action yet. Stop waiting? The server may "
               "still carry out the action; its answer will not be shown.";
    return "The server has not answered yet (" + CallWaitSubject(callName) +
           "). Stop waiting? Its answer will not be shown.";
}
