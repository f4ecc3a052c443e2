// The "formclose" request and the close protocol of a form window.

#include "EKCCloseProtocol.h"

#include "EKBFormDesc.h"
#include "EKCFormHooks.h"
#include "EKXML.h"

std::unique_ptr<TEKXML> MakeFormCloseRequest(const TEKFormAddress &address)
{
    auto request = std::make_unique<TEKXML>();
    request->SetName("formclose");
    request->OpenLevel();
    request->AddTextElement("moduleid", std::to_string(address.ModuleId));
    request->AddTextElement("formid", std::to_string(address.FormId));
    request->AddTextElement("forminstance", std::to_string(address.Instance));
    request->CloseLevel();
    return request;
}

bool RunCloseProtocol(const TEKBFormDesc *desc, const TEKFormAddress &address, IEKCloseEnv &env)
{
    // Without a description there is no server form to close.
    if (!desc)
        return true;
    // A background call is waiting, so the close is refused and the window stays.
    if (env.IsLoadingData())
        return false;
    const std::unique_ptr<TEKXML> request = MakeFormCloseRequest(address);
    // The layout is saved only after the server accepted the close.
    if (env.SendFormClose(*request) == ekpcrOK) {
        env.SaveLayout();
        return true;
    }
    const std::string question = FormText(17) + ": " + LastCallErrorText() + "\n" + FormText(18);
    // A yes halts the program instead of closing the window; a no reports the call error and keeps
    // the window.
    if (env.Confirm(question)) {
        env.HaltProgram();
        return false;
    }
    env.ReportCallError("Closing module form");
    return false;
}
