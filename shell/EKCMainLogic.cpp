// The main window's and the about window's rules without a widget.

#include "EKCMainLogic.h"

#include "EKBActions.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKShortCut.h"
#include "EKXML.h"

#include <climits>
#include <memory>

std::string CaptionWithSession(const std::string &caption, std::int32_t sessionSeq)
{
    // For example, "WEK" and 12 give "WEK (session: 12)".
    return caption + " (session: " + std::to_string(sessionSeq) + ")";
}

std::string ModuleCaption(const std::string &title)
{
    return "WEK - " + title;
}

TEKIconSteps IconSteps(const std::vector<std::string> &iconLines, std::int32_t formId)
{
    TEKIconSteps steps;
    // A line that ParseModuleLine rejects ends the scan. The files found before it stay, Failure
    // quotes that line, and the lines after it are never read.
    for (const std::string &line : iconLines) {
        std::int32_t lineFormId = 0;
        std::string file;
        if (!ParseModuleLine(line, lineFormId, file)) {
            steps.Failure = "\"" + line + "\" is not a valid client icon line";
            break;
        }
        if (lineFormId == formId)
            steps.Files.push_back(file);
    }
    return steps;
}

int KeepAliveMilliseconds(std::int32_t seconds)
{
    // 0 or less means off. Comparing with INT_MAX / 1000 before multiplying keeps the product from
    // overflowing: 2147483 s gives 2147483000 ms, while 2147484 s gives INT_MAX.
    if (seconds <= 0)
        return 0;
    if (seconds > INT_MAX / 1000)
        return INT_MAX;
    return seconds * 1000;
}

const TEKActionListItem *CtrlEnterAction(const TEKFormActions *actions)
{
    if (!actions)
        return nullptr;
    // The lookup uses the shortcut parsed from "Ctrl+Enter", so the button follows whatever action
    // the form binds to that key.
    return actions->GetActionByShortCut(TextToShortCut("Ctrl+Enter"));
}

std::string ConnectionInfoText(const std::string &host, std::int32_t port, const std::string &path,
                               std::int32_t keepAliveSeconds)
{
    // The two lines are separated by "\r" alone. For example, h, 80, p and 60 give
    // "h:80/p\rrefresh interval: 60".
    return host + ":" + std::to_string(port) + "/" + path + "\r" +
           "refresh interval: " + std::to_string(keepAliveSeconds);
}

std::string UserInfoText(const std::string &userName, std::int32_t sessionSeq)
{
    return "user: " + userName + "\r" + "session: " + std::to_string(sessionSeq);
}

std::string TEKServerInfo::DBInfoText() const
{
    return DBIdent + " " + DBVersion + " " + DBModif;
}

TEKServerInfo ReadServerInfo(const TEKXML *answer)
{
    TEKServerInfo info;
    // A null answer, or one without elements, returns every field empty; an element the answer
    // lacks also leaves its field empty.
    if (!answer || answer->ElementCount() == 0)
        return info;
    auto text = [answer](const char *name) {
        const TEKXMLElement *element = answer->FindElement(name);
        return element ? std::string(element->Text()) : std::string();
    };
    info.Version = text("version");
    info.DBIdent = text("dbinfo_ident");
    info.DBVersion = text("dbinfo_version");
    info.DBModif = text("dbinfo_modif");
    return info;
}

TEKServerInfo FetchServerInfo()
{
    TEKXML request;
    request.SetName("serverinfo");
    std::unique_ptr<TEKXML> response;
    // Any result other than ekpcrOK gives empty info, so the answer is not read.
    if (GetSrvXML(request, response) != ekpcrOK)
        return {};
    return ReadServerInfo(response.get());
}

void SendNoop()
{
    TEKXML request;
    request.SetName("noop");
    std::unique_ptr<TEKXML> response;
    // The result is dropped, and the answer is freed when the function returns.
    GetSrvXML(request, response);
}
