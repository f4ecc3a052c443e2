/*
 * Builds small XML requests for opening a module, loading a form's description and actions, and
 * loading a code list definition, then turns each answer into a result code or a loaded object.
 * Each one goes through CallXML, which uses the bound window's background call when a window was
 * given and otherwise calls GetSrvXML on the calling thread. Each operation catches every
 * exception and logs it under its own source name. Callers therefore see only -1, false or none.
 * The two free functions use an unbound context, so their calls run synchronously.
 */
#include "EKPCall.h"

#include "EKBActions.h"
#include "EKBDefCodelist.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKCCallThread.h"
#include "EKCLog.h"
#include "EKXML.h"

#include <exception>
#include <initializer_list>
#include <utility>

namespace {

// A request whose root names it, with one text child per parameter, in order.
std::unique_ptr<TEKXML>
BuildRequest(std::string_view root,
             std::initializer_list<std::pair<std::string_view, std::string>> params)
{
    // The children sit between OpenLevel and CloseLevel, which are skipped for an empty list;
    // ("moduleopen", {{"moduleid", "7"}}) gives a root with one moduleid element whose text is 7.
    auto request = std::make_unique<TEKXML>();
    request->SetName(root);
    if (params.size() > 0) {
        request->OpenLevel();
        for (const auto &[name, value] : params)
            request->AddTextElement(name, value);
        request->CloseLevel();
    }
    return request;
}

std::unique_ptr<TEKXML> FormRequest(std::string_view root, const TEKFormAddress &address)
{
    // All four numbers go as decimal text, always in this order; an address of 3, 12, 0, 1 sends
    // moduleid 3, formid 12, entityid 0 and instance 1.
    return BuildRequest(root, {{"moduleid", std::to_string(address.ModuleId)},
                               {"formid", std::to_string(address.FormId)},
                               {"entityid", std::to_string(address.EntityId)},
                               {"instance", std::to_string(address.Instance)}});
}

void LogFailure(const char *source, const std::exception *e)
{
    // The catch-all handlers pass null, which logs the generic text instead of a message.
    WriteLog(9, source, e ? e->what() : "unknown failure");
}

} // namespace

TEKPCallRes TEKPCallContext::CallXML(TEKXML &request, std::unique_ptr<TEKXML> &response)
{
    // A bound window runs the call in its background call, so its events keep being handled during
    // the wait.
    if (FModuleForm)
        return FModuleForm->BackgroundCallXML(request, response);
    return GetSrvXML(request, response);
}

int TEKPCallContext::OpenModule(int32_t moduleId, std::string &message)
{
    // Cleared first so that only a refusal leaves text in message; success and failed calls leave
    // it empty.
    message.clear();
    try {
        auto request = BuildRequest("moduleopen", {{"moduleid", std::to_string(moduleId)}});
        std::unique_ptr<TEKXML> response;
        // A failed call, a missing answer and an answer under another root all give -1 with an
        // empty message, and none is reported.
        if (CallXML(*request, response) != ekpcrOK || !response ||
            response->Name() != "re_moduleopen")
            return -1;
        // Any enabled value other than "1" counts as a refusal, and the server's message attribute
        // is passed on.
        if (response->GetAttribute("enabled") == "1")
            return 0;
        message = response->GetAttribute("message");
    } catch (const std::exception &e) {
        LogFailure("EKPOpenModule", &e);
        // A failure after the refusal text was read would leave it behind; clearing keeps the rule
        // that only a refusal carries a message.
        message.clear();
    } catch (...) {
        LogFailure("EKPOpenModule", nullptr);
        message.clear();
    }
    return -1;
}

std::unique_ptr<TEKBFormDesc> TEKPCallContext::LoadFormDesc(const TEKFormAddress &address)
{
    try {
        auto request = FormRequest("formdesc", address);
        std::unique_ptr<TEKXML> response;
        // The report uses the last call error left by the call, and stays silent while calls are
        // cancelled.
        if (CallXML(*request, response) != ekpcrOK) {
            ReportCallError("Loading module form info");
            return nullptr;
        }
        auto desc = std::make_unique<TEKBFormDesc>();
        if (!response || !desc->LoadFromXML(response.get())) {
            // A missing answer or a failed parse shows error 7's text, followed on a new line by
            // the description's own fault text when it has one; the same text goes to the log.
            const std::string text =
                FormatErrorCode(7) + (desc->LoadFault.empty() ? "" : "\n" + desc->LoadFault);
            ShowError(text);
            WriteLog(9, "EKPLoadFormDesc", text);
            return nullptr;
        }
        return desc;
    } catch (const std::exception &e) {
        LogFailure("EKPLoadFormDesc", &e);
    } catch (...) {
        LogFailure("EKPLoadFormDesc", nullptr);
    }
    return nullptr;
}

bool TEKPCallContext::LoadFormActions(const TEKFormAddress &address,
                                      std::unique_ptr<TEKFormActions> &actions)
{
    // Made before the call so that a failed load still hands out what LoadFromXML read; only a
    // failed call or an exception resets it.
    actions = std::make_unique<TEKFormActions>();
    try {
        auto request = FormRequest("formactions", address);
        std::unique_ptr<TEKXML> response;
        if (CallXML(*request, response) != ekpcrOK) {
            actions.reset();
            return false;
        }
        // A missing answer or a failed parse is not reported, unlike in LoadFormDesc.
        return response && actions->LoadFromXML(response.get());
    } catch (const std::exception &e) {
        LogFailure("EKPLoadFormActions", &e);
    } catch (...) {
        LogFailure("EKPLoadFormActions", nullptr);
    }
    actions.reset();
    return false;
}

std::unique_ptr<TEKDefCodeList>
TEKPCallContext::LoadCodeListDef(int32_t moduleId, const std::string &codeId, int32_t filter)
{
    try {
        auto request = BuildRequest("codelistdef", {{"moduleid", std::to_string(moduleId)},
                                                    {"codeid", codeId},
                                                    {"filter", std::to_string(filter)}});
        std::unique_ptr<TEKXML> response;
        if (CallXML(*request, response) != ekpcrOK) {
            ReportCallError("Loading codelist definition");
            return nullptr;
        }
        auto list = std::make_unique<TEKDefCodeList>();
        // Only the failed call above is reported; a missing answer or a failed parse returns none
        // silently.
        if (!response || !list->LoadFromXML(response.get()))
            return nullptr;
        return list;
    } catch (const std::exception &e) {
        LogFailure("EKPLoadCodeListDef", &e);
    } catch (...) {
        LogFailure("EKPLoadCodeListDef", nullptr);
    }
    return nullptr;
}

bool CanOpenModule(int32_t moduleId, std::string &message)
{
    // An unbound context, so the call runs synchronously on this thread.
    TEKPCallContext context;
    return context.OpenModule(moduleId, message) == 0;
}

std::unique_ptr<TEKDefCodeList> GetCodeListDef(int32_t moduleId, const std::string &codeId,
                                               int32_t filter)
{
    TEKPCallContext context;
    return context.LoadCodeListDef(moduleId, codeId, filter);
}
