// The login window: it wires the login steps (comm/EKPLogin) and the module
// choice (EKCLoginLogic) to its edits, buttons and status line.
#include "EKCInitWin.h"

#include "EKBErrors.h"
#include "EKBModuleDef.h"
#include "EKCLog.h"
#include "EKCLoginLogic.h"
#include "EKCLogo.h"
#include "EKCProgManager.h"
#include "EKCodecs.h"
#include "EKPCall.h"
#include "EKPFolders.h"
#include "EKPLogin.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKVersion.h"
#include "EKXML.h"
#include "EKQtAccessible.h"
#include "EKQtPlainText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

#include <exception>
#include <functional>
#include <optional>
#include <thread>

namespace {

// The private start-up message that window creation and showing both post.
const QEvent::Type kStartupEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// Set by the first startup event to reach InitWindow. Both FormCreate and FormShow post that
// event, but only the first one does the work. Only ResetInitGuard clears it again, which lets a
// later login window initialise.
bool gInitDone = false;

// Runs the exchange of a call on a thread of its own while this thread
// handles its events, so that the window repaints and its Cancel button
// answers. The exchange touches nothing but the HTTP client.
void RunWhileAnswering(const std::function<void()> &exchange)
{
    // The loop and the worker are both local. The worker captures them by reference, so neither
    // may outlive this function.
    QEventLoop loop;
    std::thread worker([&] {
        exchange();
        // A posted event, not a queued functor: it passes through the event
        // queue's lock, which the thread checker sees.
        QCoreApplication::postEvent(&loop, new QEvent(QEvent::Quit));
    });
    // Returns once the worker's posted Quit event reaches the loop. That happens only after the
    // exchange has finished. Until then, this thread keeps handling the window's events.
    loop.exec();
    // Joined before the loop goes: the worker's last step reaches the loop.
    worker.join();
}

// The label is sized to its text and then placed at absolute pixel positions in the parent. The
// window has no layout.
QLabel *MakeLabel(QWidget *parent, const char *text, int left, int top)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    label->adjustSize();
    label->move(left, top);
    return label;
}

} // namespace

// Builds a fixed 239 by 215 pixel window with every control at absolute coordinates. The module
// list, Login and Cancel start disabled; InitWindow enables them once settings and the server
// check succeed. The constructor ends in FormCreate, so InitWindow runs later, when the event loop
// delivers the posted startup event.
TfmClInit::TfmClInit(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("WEK"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(239, 215);
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);

    auto *logo = new QLabel(this);
    logo->setGeometry(48, 4, 150, 55);
    // The logo is drawn at the label's size, 150 by 55. That size comes from setGeometry on the
    // line above, so the geometry has to be set first.
    logo->setPixmap(DrawLogo(logo->size()));
    logo->setAttribute(Qt::WA_TranslucentBackground);
    Image1 = logo;

    Label2 = MakeLabel(this, "login name", 28, 76);
    Label3 = MakeLabel(this, "password", 28, 100);
    Label1 = MakeLabel(this, "module", 28, 124);

    edUserID = new QLineEdit(this);
    edUserID->setGeometry(96, 72, 109, 21);
    edPassword = new QLineEdit(this);
    edPassword->setGeometry(96, 96, 109, 21);
    edPassword->setEchoMode(QLineEdit::Password);
    // Every character shows as "*", whatever the style would draw.
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // The list is read out by its label, "module", not by the module chosen.
    InstallAccessibleComboNames();
    cbModule = new QComboBox(this);
    cbModule->setGeometry(96, 120, 109, 21);
    cbModule->setEditable(false);
    // Stays disabled until InitWindow has filled the list and the choices are complete.
    cbModule->setEnabled(false);
    Label2->setBuddy(edUserID);
    Label3->setBuddy(edPassword);
    Label1->setBuddy(cbModule);

    butOK = new QPushButton(QStringLiteral("Login"), this);
    butOK->setGeometry(40, 152, 75, 21);
    // As the default button, Login is pressed by Enter in either edit. Cancel is not auto-default,
    // so focusing it never makes it take Enter.
    butOK->setDefault(true);
    butOK->setEnabled(false);
    butCancel = new QPushButton(QStringLiteral("Cancel"), this);
    butCancel->setGeometry(124, 152, 75, 21);
    butCancel->setAutoDefault(false);
    butCancel->setEnabled(false);
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });

    // The status shows the server's version text and failures: as written.
    lInfoLabel = NewPlainLabel(QString(), this);
    lInfoLabel->setGeometry(4, 184, 229, 13);
    // A fixed size keeps a long status or error text from stretching the label. The full text is
    // in the tooltip set by ShowStatus.
    lInfoLabel->setFixedSize(229, 13);

    FormCreate();
}

TfmClInit::~TfmClInit() = default;

void TfmClInit::ResetInitGuard()
{
    gInitDone = false;
}

void TfmClInit::PostStartup()
{
    // Posted, not handled at once: event() picks it up later and calls InitWindow from the event
    // loop.
    QCoreApplication::postEvent(this, new QEvent(kStartupEvent));
}

void TfmClInit::FormCreate()
{
    PostStartup();
}

void TfmClInit::FormShow()
{
    // The frame geometry includes the title bar, so the whole window, not just its contents, is
    // centred on the primary screen's available area.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    PostStartup();
}

void TfmClInit::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system. They neither recentre the window nor
    // post startup again; only a show() call does.
    if (!e->spontaneous())
        FormShow();
}

bool TfmClInit::event(QEvent *e)
{
    // Returning true keeps the private event away from QDialog.
    if (e->type() == kStartupEvent) {
        InitWindow();
        return true;
    }
    return QDialog::event(e);
}

void TfmClInit::keyPressEvent(QKeyEvent *e)
{
    // Escape acts as the cancel button, so only while that is enabled.
    if (e->key() == Qt::Key_Escape && !butCancel->isEnabled()) {
        // Accepted, so QDialog does not reject the window on Escape while Cancel is disabled.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfmClInit::ShowStatus(const std::string &text, bool isError)
{
    const QString qtext = QString::fromStdString(text);
    lInfoLabel->setText(qtext);
    lInfoLabel->setToolTip(PlainToolTip(qtext));
    QPalette palette = lInfoLabel->palette();
    // Errors are red. Anything else takes the window's own text colour, so an earlier red status
    // does not linger.
    palette.setColor(QPalette::WindowText,
                     isError ? QColor(Qt::red) : this->palette().color(QPalette::WindowText));
    lInfoLabel->setPalette(palette);
    FStatusIsError = isError;
    // The signal carries the same text and flag as the label.
    emit statusShown(qtext, isError);
}

void TfmClInit::ShowFatal(const std::string &text)
{
    // Only Cancel stays usable and Login stays disabled, so after this the window can only be
    // closed.
    ShowStatus(text, true);
    butCancel->setEnabled(true);
    edUserID->setEnabled(false);
    edPassword->setEnabled(false);
}

void TfmClInit::InitWindow()
{
    if (gInitDone)
        return;
    // Set before any work is done, so a failed initialisation is not repeated by a later show.
    gInitDone = true;

    ShowStatus("Initializing ...", false);
    TEKCProgManager *manager = ProgManager();
    if (!manager || !ReadSettings(manager->Setting())) {
        // Without any settings file, say where one is looked for: on a first
        // start that is all the user needs.
        std::string missing = MissingSettingsText();
        // The status shows error code 4. When a missing-settings text exists, the tooltip is
        // replaced by the code followed by that text.
        ShowFatal(FormatErrorCode(4));
        if (!missing.empty()) {
            WriteLog(8, "TfmClInit.InitWindow", missing);
            lInfoLabel->setToolTip(
                PlainToolTip(QString::fromStdString(FormatErrorCode(4) + "\n" + missing)));
            // An installed client starts without settings until the user
            // writes some: tell them where.
            if (InstalledLayout())
                ShowError(missing);
        }
        return;
    }

    const TEKPSetting &settings = manager->Setting();
    const TEKModuleChoices choices = ModuleChoices(settings.ClientModules, settings.DefaultModule);
    for (const std::string &name : choices.Names)
        cbModule->addItem(QString::fromStdString(name));
    // Only the default module is preselected; the list itself would take the first.
    cbModule->setCurrentIndex(choices.Selected);
    // The list is offered only when the choices are complete and at least one module was added.
    if (choices.Complete && cbModule->count() > 0)
        cbModule->setEnabled(true);

    // Unlike an unanswered check, this is final: Login is never enabled.
    if (!CreateHttpClient()) {
        ShowFatal("cannot init comm");
        return;
    }
    bool versionDiffers = false;
    std::string text;
    // Cancel ends the version check and, with nothing else to do, the window.
    butCancel->setEnabled(true);
    // The version check runs through RunCalls, so Cancel, Escape or closing the window can stop
    // it.
    const bool answered =
        RunCalls("TfmClInit.InitWindow", [&] { return ClientInit(versionDiffers, text); });
    // A cancel during the check closes the window. AllowCalls follows the cancel here, just as it
    // does in RetryClientInit and butOKClick.
    if (FCancelRequested) {
        FCancelRequested = false;
        AllowCalls();
        QDialog::reject();
        return;
    }
    if (!answered) {
        // Not a dead end: the status says what failed, and Login tries again.
        const std::string cause = LastCallCause();
        ShowStatus(cause.empty() ? "cannot get server response" : cause, true);
        // The next Login press runs RetryClientInit before it tries to log in.
        FNeedClientInit = true;
        SetEntryEnabled(true);
        return;
    }
    if (versionDiffers) {
        ShowStatus(text, true);
        // The question defaults to no; declining closes the window.
        if (!Confirm("Client version differs from server. Continue?", false)) {
            reject();
            return;
        }
    }
    ShowStatus("Please login...", false);
    // Reached only with an answered check that was either the same version or accepted.
    butOK->setEnabled(true);
    butCancel->setEnabled(true);
}

bool TfmClInit::ClientInit(bool &versionDiffers, std::string &text)
{
    // The outputs are reset first, so every path leaves them defined.
    versionDiffers = false;
    text.clear();
    try {
        const std::unique_ptr<TEKXML> request = MakeClientInitRequest(WEK_CLIENT_VERSION);
        std::unique_ptr<TEKXML> response;
        // A result other than ekpcrOK and an empty response both count as a communication failure.
        if (GetSrvXML(*request, response) != ekpcrOK || !response) {
            text = "server communication error";
            return false;
        }
        // Any value returned sets versionDiffers, and the text then names the server's version.
        if (const std::optional<std::string> server = ReadClientInitAnswer(*response)) {
            versionDiffers = true;
            text = "server version: " + *server;
        }
        return true;
    } catch (const std::exception &e) {
        WriteLog(9, "TfmClInit.ClientInit", e.what());
    } catch (...) {
        WriteLog(9, "TfmClInit.ClientInit", "unknown failure");
    }
    // Reached only after an exception. The outputs are reset because the try block may have set
    // them.
    versionDiffers = false;
    text = "internal error";
    return false;
}

bool TfmClInit::Login(const std::string &user, const std::string &password, std::string &error,
                      int32_t &sessionSeq)
{
    sessionSeq = 0;
    error.clear();
    try {
        // A null request returns false with whatever error MakeLoginRequest wrote, and nothing is
        // sent.
        const std::unique_ptr<TEKXML> request = MakeLoginRequest(user, password, error);
        if (!request)
            return false;
        std::unique_ptr<TEKXML> response;
        if (GetSrvXML(*request, response) != ekpcrOK || !response) {
            error = "server communication error";
            return false;
        }
        // Success, the session number and the error text all come from the server's answer.
        return ReadLoginAnswer(*response, sessionSeq, error);
    } catch (const std::exception &e) {
        WriteLog(9, "TfmClInit.Login", e.what());
    } catch (...) {
        WriteLog(9, "TfmClInit.Login", "unknown failure");
    }
    // Reached only after an exception; the session number goes back to 0.
    sessionSeq = 0;
    error = "internal error";
    return false;
}

void TfmClInit::SetEntryEnabled(bool enabled)
{
    butOK->setEnabled(enabled);
    butCancel->setEnabled(enabled);
    edUserID->setEnabled(enabled);
    edPassword->setEnabled(enabled);
}

bool TfmClInit::RunCalls(const char *source, const std::function<bool()> &steps)
{
    // While this is true, butOKClick ignores presses, and reject turns Cancel, Escape or closing
    // the window into a cancel request.
    FCallsRunning = true;
    bool result = false;
    {
        // The scope object gets RunWhileAnswering and lives only for steps(). The braces end it
        // before FCallsRunning is cleared.
        TEKExchangeRunnerScope scope(&RunWhileAnswering);
        try {
            // Exceptions are logged under the caller's source name, and the result stays false.
            result = steps();
        } catch (const std::exception &e) {
            WriteLog(9, source, e.what());
        } catch (...) {
            WriteLog(9, source, "unknown failure");
        }
    }
    FCallsRunning = false;
    return result;
}

void TfmClInit::reject()
{
    // While calls run, Cancel, Escape and closing the window end the attempt;
    // the window goes only when nothing runs.
    if (FCallsRunning) {
        // A second cancel while the first is pending does nothing more.
        if (!FCancelRequested) {
            FCancelRequested = true;
            CancelCalls();
            ShowStatus("Cancelling...", false);
        }
        return;
    }
    QDialog::reject();
}

bool TfmClInit::RetryClientInit()
{
    SetEntryEnabled(false);
    // Only Cancel answers while the retried check runs.
    butCancel->setEnabled(true);
    FCancelRequested = false;
    bool versionDiffers = false;
    std::string text;
    ShowStatus("Initializing ...", false);
    const bool answered =
        RunCalls("TfmClInit.butOKClick", [&] { return ClientInit(versionDiffers, text); });
    // The entries are enabled again before the outcome is read, so every return below leaves them
    // usable.
    SetEntryEnabled(true);
    if (FCancelRequested) {
        FCancelRequested = false;
        AllowCalls();
        ShowStatus("login cancelled", false);
        return false;
    }
    if (!answered) {
        const std::string cause = LastCallCause();
        ShowStatus(cause.empty() ? "cannot get server response" : cause, true);
        return false;
    }
    // Cleared only after an answered check, so a cancelled or failed retry leaves the check owed
    // for the next press.
    FNeedClientInit = false;
    if (versionDiffers) {
        ShowStatus(text, true);
        if (!Confirm("Client version differs from server. Continue?", false)) {
            // No calls are running now, so reject closes the window.
            reject();
            return false;
        }
    }
    return true;
}

void TfmClInit::butOKClick()
{
    // The window keeps handling events during calls, so a second press can arrive while one
    // attempt is still running.
    if (FCallsRunning)
        return;
    if (FNeedClientInit && !RetryClientInit())
        return;
    SetEntryEnabled(false);
    // The module list's state is remembered and restored after the attempt, so a list that was
    // disabled stays disabled.
    const bool moduleEnabled = cbModule->isEnabled();
    cbModule->setEnabled(false);
    // The one control that answers during the attempt: it ends it.
    butCancel->setEnabled(true);
    FCancelRequested = false;
    // Returns true only when the whole chain succeeded: login, profile, modules and the
    // single-module check.
    const bool accepted = RunCalls("TfmClInit.butOKClick", [this] { return LoginSteps(); });
    if (FCancelRequested) {
        FCancelRequested = false;
        AllowCalls();
        // The cancelled status overwrites whatever stage LoginSteps last showed.
        ShowStatus("login cancelled", false);
    }
    cbModule->setEnabled(moduleEnabled);
    SetEntryEnabled(true);
    if (accepted) {
        accept();
        return;
    }
    // Most often the password was mistyped: it is ready to be typed again.
    edPassword->setFocus(Qt::OtherFocusReason);
    edPassword->selectAll();
}

bool TfmClInit::LoginSteps()
{
    ShowStatus("User authentication...", false);
    const std::string typedUser = edUserID->text().toStdString();
    // The trimmed name is sent and stored, but the log records the name as it was typed.
    const std::string user(TrimText(typedUser));
    const std::string password = edPassword->text().toStdString();
    std::string error;
    int32_t sessionSeq = 0;
    TEKCProgManager *manager = ProgManager();
    if (!manager) {
        ShowStatus("login error: internal error", true);
        return false;
    }
    const bool loggedIn = Login(user, password, error, sessionSeq);
    // Each stage checks for a cancel once it returns, so a cancelled attempt runs no further step.
    // The status is then left for butOKClick to set.
    if (FCancelRequested)
        return false;
    if (!loggedIn) {
        ShowStatus("login error: " + error, true);
        return false;
    }
    WriteLog(5, "login", "logged in: " + std::to_string(sessionSeq) + "; " + typedUser);
    SetSessionSeq(sessionSeq);
    SetUserName(user);

    ShowStatus("Loading profile...", false);
    // The session number and user name are stored before this step, so the profile request runs as
    // the user just logged in.
    const bool profiled = manager->RefreshUserProfile(false, true);
    if (FCancelRequested)
        return false;
    if (!profiled) {
        ShowStatus("cannot get user profile", true);
        return false;
    }
    ShowStatus("Loading modules...", false);
    manager->LoadModules();
    if (FCancelRequested)
        return false;
    TEKModuleList *modules = manager->ModuleList();
    if (!modules) {
        ShowStatus("no module is defined", true);
        return false;
    }
    // Keeps the module that the list's current index picks from the configured modules.
    KeepChosenModule(*modules,
                     ChosenModule(manager->Setting().ClientModules, cbModule->currentIndex()));
    std::string message;
    // The openability check applies only when exactly one module is left; with several, none is
    // checked here.
    if (modules->Count() == 1) {
        const bool canOpen = CanOpenModule(modules->Items(0)->FormId, message);
        if (FCancelRequested)
            return false;
        if (!canOpen) {
            ShowStatus("module cannot be opened: " + message, true);
            return false;
        }
    }
    // An empty list after loading ends the attempt with its own message.
    if (modules->Count() >= 1)
        return true;
    ShowStatus("no module is available", true);
    return false;
}

void TfmClInit::butCancelClick()
{
    // While calls run, this requests a cancel; otherwise it closes the window.
    reject();
}
