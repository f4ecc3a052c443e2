// "Log in again" of the main window: the way back after the server lost the
// session (a restart, an expiry) or could not be reached for a while.

#include "EKCMain.h"

#include "EKBModuleDef.h"
#include "EKCFormEdits.h"
#include "EKCLog.h"
#include "EKCMainLogic.h"
#include "EKCProgManager.h"
#include "EKCRecoveryWin.h"
#include "EKCReloginLogic.h"
#include "EKPCall.h"
#include "EKQtCallWait.h"
#include "EKPJournal.h"
#include "EKPLogin.h"
#include "EKPTransport.h"
#include "EKXML.h"
#include "EKQtPlainText.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace {

// How often "Log in again" looks whether the call it waits for is over.
constexpr int kReloginRetryMs = 50;

constexpr int kStartActionId = 22;

TEKPasswordPrompt &PasswordPrompt()
{
    static TEKPasswordPrompt prompt;
    return prompt;
}

bool AskPassword(QWidget *parent, const std::string &user, std::string &password)
{
    if (const TEKPasswordPrompt &prompt = PasswordPrompt())
        return prompt(parent, user, password);
    // On the heap: a main window closed while the prompt is up takes it
    // along.
    const QPointer<QInputDialog> dialog = new QInputDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Log in again"));
    dialog->setLabelText(QStringLiteral("Password of %1:").arg(QString::fromStdString(user)));
    // The name is shown as typed, never as markup.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        MakePlainLabel(*label);
    dialog->setTextEchoMode(QLineEdit::Password);
    const bool given = dialog->exec() == QDialog::Accepted && dialog;
    if (given)
        password = dialog->textValue().toStdString();
    delete dialog.data();
    return given;
}

// The words for a call that did not complete.
std::string CallFailure()
{
    const std::string cause = LastCallCause();
    return cause.empty() ? LastCallErrorText() : LastCallErrorText() + " (" + cause + ")";
}

TEKReloginCalls ServerCalls(const std::string &user, const std::string &password)
{
    TEKReloginCalls calls;
    calls.Login = [user, password](std::int32_t &seq, std::string &error) {
        const std::unique_ptr<TEKXML> request = MakeLoginRequest(user, password, error);
        if (!request)
            return false;
        std::unique_ptr<TEKXML> response;
        if (GetSrvXML(*request, response) != ekpcrOK || !response) {
            error = "server communication error: " + CallFailure();
            return false;
        }
        return ReadLoginAnswer(*response, seq, error);
    };
    calls.LoadModules = [](std::unique_ptr<TEKModuleList> &modules, std::string &error) {
        TEKXML request;
        request.SetName("modules");
        std::unique_ptr<TEKXML> response;
        if (GetSrvXML(request, response) != ekpcrOK) {
            error = CallFailure();
            return false;
        }
        if (!response || response->Name() != "re_modules" ||
            !LoadModuleList(response.get(), modules)) {
            error = "invalid response structure";
            return false;
        }
        return true;
    };
    calls.CanOpenModule = [](std::int32_t formId, std::string &message) {
        return CanOpenModule(formId, message);
    };
    return calls;
}

} // namespace

void SetPasswordPrompt(TEKPasswordPrompt prompt)
{
    PasswordPrompt() = std::move(prompt);
}

void TfmClMain::OfferRelogin(std::int32_t code, const std::string &text)
{
    if (FReloginRunning || FReloginOffered || !ReloginMayHelp(code, text))
        return;
    // Asked after the failed call's handler has returned: logging in again
    // closes windows that may be on its stack.
    FReloginOffered = true;
    RunAfterCalls(this, [this] {
        FReloginOffered = false;
        if (!FReloginRunning && Confirm(ReloginQuestion(), true))
            LogInAgain();
    });
}

void TfmClMain::LogInAgain()
{
    if (FReloginRunning)
        return;
    // The user asked for it: a call still running is waited for, not taken
    // for a refusal.
    if (IsLoadingData()) {
        QTimer::singleShot(kReloginRetryMs, this,
                           [this] { RunAfterCalls(this, [this] { LogInAgain(); }); });
        return;
    }
    FReloginRunning = true;
    struct TDone
    {
        bool &Flag;
        ~TDone() { Flag = false; }
    } done{FReloginRunning};

    TEKCProgManager *manager = ProgManager();
    const TEKModuleList *modules = manager ? manager->ModuleList() : nullptr;
    if (!manager || !modules || modules->Count() == 0) {
        ShowUserError("Log in again", "no module is open");
        return;
    }
    const std::int32_t moduleFormId = modules->Items(0)->FormId;
    const std::string user = UserName();
    std::string password;
    if (!AskPassword(this, user, password))
        return;
    TEKReloginResult result = RunRelogin(ServerCalls(user, password), moduleFormId);
    if (!result.Ok) {
        WriteLog(8, "EKCMain.LogInAgain", result.Failure);
        ShowUserError("Log in again", result.Failure);
        return;
    }
    WriteLog(5, "login", "logged in again: " + std::to_string(result.SessionSeq) + "; " + user);
    SetSessionSeq(result.SessionSeq);
    manager->SetModuleList(std::move(result.Modules));
    if (!FormDesc)
        setWindowTitle(QString::fromStdString(CaptionWithSession("WEK", result.SessionSeq)));

    DropSessionForms();
    if (FormDesc)
        ExecuteAction(kStartActionId);
    // Once the start action's forms are under way: the edits of the old
    // session, with those of earlier runs.
    QPointer<TfmClMain> self(this);
    RunAfterCalls(this, [self] {
        if (self)
            OfferKeptEdits(EditJournal(), self);
    });
}

void TfmClMain::DropSessionForms()
{
    // The old session's forms are unknown to the new one: "formclose" would
    // fail, and their edits are not discarded but kept for the offer.
    for (TEKCForm *form : FormWindows()) {
        form->Edits().WriteJournal();
        QWidget *window = form;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
            window = sub;
        delete window;
    }
}
