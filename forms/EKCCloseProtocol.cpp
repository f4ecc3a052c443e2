#include "EKCCloseProtocol.h"

#include "EKBFormDesc.h"
#include "EKCFormHooks.h"
#include "EKXML.h"

std::unique_ptr<TEKXML> MakeFormCloseRequest(std::int32_t moduleId, std::int32_t formId,
                                             std::int32_t instance)
{
    auto request = std::make_unique<TEKXML>();
    request->SetName("formclose");
    request->OpenLevel();
    request->AddTextElement("moduleid", std::to_string(moduleId));
    request->AddTextElement("formid", std::to_string(formId));
    request->AddTextElement("forminstance", std::to_string(instance));
    request->CloseLevel();
    return request;
}

bool RunCloseProtocol(const TEKBFormDesc *desc, std::int32_t moduleId, std::int32_t instance,
                      IEKCloseEnv &env)
{
    if (!desc)
        return true;
    if (env.IsLoadingData())
        return false;
    const std::unique_ptr<TEKXML> request = MakeFormCloseRequest(moduleId, desc->FormId, instance);
    if (env.SendFormClose(*request) == ekpcrOK) {
        env.SaveLayout();
        return true;
    }
    const std::string question = FormText(17) + ": " + LastCallErrorText() + "\n" + FormText(18);
    if (env.Confirm(question)) {
        env.HaltProgram();
        return false;
    }
    env.ReportCallError("Closing module form");
    return false;
}
