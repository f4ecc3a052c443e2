// The decisions of "Log in again".

#include "EKCReloginLogic.h"

#include "EKBErrors.h"
#include "EKCLoginLogic.h"
#include "EKHttpClient.h"

// The cancel check comes first, so a call the user stopped is never offered a new login, even when
// it carries the transfer error code. After that, ekbeHttpException alone is enough. Otherwise the
// text must begin with "no valid session": compare at position 0 over that length is a prefix
// test, so a text such as "no valid session: expired" also matches.
bool ReloginMayHelp(std::int32_t code, const std::string &text)
{
    // A call the user stopped lost nothing: the session goes on.
    if (text.find(kCallCancelledText) != std::string::npos)
        return false;
    if (code == ekbeHttpException)
        return true;
    static const std::string noSession = "no valid session";
    return text.compare(0, noSession.size(), noSession) == 0;
}

const char *ReloginQuestion()
{
    return "The connection to the server or the session was lost. Log in again? The open forms "
           "of this session will close; their unsaved changes are kept and offered.";
}

// Each call's failure ends the run with the text the login window's status would show. seq and the
// list are moved into the result only after all three calls succeed, so a result with Ok false
// always has SessionSeq 0 and no Modules.
TEKReloginResult RunRelogin(const TEKReloginCalls &calls, std::int32_t moduleFormId)
{
    TEKReloginResult result;
    std::string error;
    std::int32_t seq = 0;
    if (!calls.Login(seq, error)) {
        result.Failure = "login error: " + error;
        return result;
    }
    std::unique_ptr<TEKModuleList> modules;
    // A LoadModules that reports success but leaves the pointer empty also fails here. An empty
    // error gives the short text without the colon.
    if (!calls.LoadModules(modules, error) || !modules) {
        result.Failure = error.empty() ? "no module is defined" : "no module is defined: " + error;
        return result;
    }
    // If nothing is left after KeepChosenModule with moduleFormId, the run fails before
    // "moduleopen" is asked.
    KeepChosenModule(*modules, moduleFormId);
    if (modules->Count() == 0) {
        result.Failure = "no module is available";
        return result;
    }
    std::string message;
    if (!calls.CanOpenModule(moduleFormId, message)) {
        result.Failure = "module cannot be opened: " + message;
        return result;
    }
    result.Ok = true;
    result.SessionSeq = seq;
    result.Modules = std::move(modules);
    return result;
}
