#pragma once

// What "Log in again" decides without a window: when to offer it after a
// failed call, and the login sequence run again for the user and module of
// the running main window. The window supplies the calls and the password.

#include "EKBModuleDef.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Whether logging in again may help after a failed call with this last call
// error: the transfer did not complete (code 2: the server was down or
// restarting), or the server answered that the session is not valid (its
// text begins with "no valid session"; the code is the server's own). Not
// for a call the user stopped waiting for.
bool ReloginMayHelp(std::int32_t code, const std::string &text);

// The question that offers it.
const char *ReloginQuestion();

// The calls of the sequence. Each reports its failure in words and shows
// nothing.
struct TEKReloginCalls
{
    // "login" for the user with the password: the new session number.
    std::function<bool(std::int32_t &sessionSeq, std::string &error)> Login;
    // "modules": the server's module list now.
    std::function<bool(std::unique_ptr<TEKModuleList> &modules, std::string &error)> LoadModules;
    // "moduleopen" for the module.
    std::function<bool(std::int32_t formId, std::string &message)> CanOpenModule;
};

struct TEKReloginResult
{
    bool Ok = false;
    std::int32_t SessionSeq = 0;
    // The new module list (the running module alone); none on failure.
    std::unique_ptr<TEKModuleList> Modules;
    // Why it failed, as the login window's status would say it.
    std::string Failure;
};

// "login", then "modules", then "moduleopen" for moduleFormId, stopping at
// the first failure. The profile is not received again: the run's profile
// store holds this run's window layouts, newer than the server's copy, and
// is written back when the run ends. "clientinit" is not repeated either:
// the version was settled when the run began.
TEKReloginResult RunRelogin(const TEKReloginCalls &calls, std::int32_t moduleFormId);
