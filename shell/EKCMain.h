#pragma once

// The main window of a run (see EKCMain.cpp).

#include "EKCHelpWindow.h"
#include "EKCModuleForm.h"
#include "EKQtCallWait.h"

#include <QIcon>
#include <QList>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QToolBar;
class QToolButton;
class TEKQtKeepAliveTimer;

// The main window: the module window of the module chosen at login, the frame
// of every form window and the application's main window. It shows the
// session and then the module's title in its caption, keeps the session alive
// with "noop", runs the active form's "Ctrl+Enter" action from its tool bar,
// opens the help on F1 anywhere in the application and runs the module's
// start action. Closing it ends the run.
class TfmClMain : public TEKCModuleForm
{
    Q_OBJECT

public:
    // Creates the window's controls; FormCreate then runs the start-up, which
    // talks to the server and runs the start action.
    explicit TfmClMain(QWidget *parent = nullptr);
    ~TfmClMain() override;

    // The tool bars; a tool bar's "toolBarId" property tells them apart
    // (tbSystem 1, tbWork 2), as a button's "commandId" its role in its bar.
    QToolBar *tbWork = nullptr;
    QToolBar *tbSystem = nullptr;
    QAction *ToolButton2 = nullptr; // close
    QAction *ToolButton3 = nullptr; // separator
    QAction *ToolButton1 = nullptr; // help
    // The "Ctrl+Enter" button on tbWork; made by the start-up.
    QAction *CtrlEnterButton = nullptr;
    // Stopped until the start-up; an interval of 0 never ticks.
    TEKQtKeepAliveTimer *timNOOP = nullptr;
    // 0 close, 1 help, 2 the "Ctrl+Enter" button.
    QList<QIcon> ImageList1;

    // The click of every tool button, by the tags of its bar and its own.
    void ToolButtonClick(QObject *sender);
    void timNOOPTimer();
    // The application-wide key hook: F1 opens the help (on the press) and
    // reaches nobody; every other key has the window refresh its shortcut bar
    // and action state.
    void AppMessage(QEvent *event, bool &handled);

    // The user guide's full name, known once the start-up has run.
    const std::string &HelpFileName() const { return FHelpFile; }
    // Shows the user guide in the help window at its contents; an error box
    // when the guide cannot be read.
    void ShowHelpContents();
    // F1, the help button and the keyword command: the guide at the active
    // form's topic (its contents without one); the keyword command puts the
    // focus into the window's keyword edit.
    void ShowHelpForActiveForm(bool keyword = false);
    // The help window once it has been opened; null before.
    TfmHelpWindow *HelpWindow() const { return FHelpWindow; }
    // The widget that shows a tool button.
    QToolButton *ButtonOf(QAction *action) const;

    // "Log in again": asks for the password, logs the same user in to the
    // same module, closes the form windows of the old session without asking
    // the server or the user (their unsaved edits stay in the journal), runs
    // the start action again and offers the kept edits. A failure is shown and
    // leaves everything as it was. Nothing while a call waits.
    void LogInAgain();

protected:
    void DoFormCreate() override;
    void DoFormCloseQuery(bool &canClose) override;
    void UpdateActionState() override;

private:
    // After a failed call that logging in again may mend: asks, once the
    // reporting handler has returned, whether to do it.
    void OfferRelogin(std::int32_t code, const std::string &text);
    // Destroys the form windows without the close protocol.
    void DropSessionForms();
    void CreateToolBars();
    void LoadModuleIcon();
    void InstallProgramCommands();

    bool FCreated = false;
    bool FReloginRunning = false;
    bool FReloginOffered = false;
    QObject *FAppHook = nullptr;
    std::string FHelpFile;
    QPointer<TfmHelpWindow> FHelpWindow;
    // Every call of the run's user-interface thread waits through this, so
    // that a slow server never freezes the client; made by the start-up.
    std::unique_ptr<TEKQtCallWait> FCallWait;
    std::uint64_t FCallWaitRunner = 0;
    // Shows the guide at the topic; false after an error box.
    bool ShowHelp(const std::string &topic);
};

// How "Log in again" asks for the password of the user: false when the user
// cancelled. None restores the built-in dialog.
using TEKPasswordPrompt =
    std::function<bool(QWidget *parent, const std::string &user, std::string &password)>;
void SetPasswordPrompt(TEKPasswordPrompt prompt);
