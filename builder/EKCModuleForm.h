#pragma once

// The module window: the MDI frame that opens the module's form windows and
// merges their menus into its own, runs their notices after the posting
// handler has returned and carries out the server's post-actions. Its tab
// strip (EKCWindowTabs.h), shortcut bar (EKCShortcutBar.h), background wait
// (EKCBackgroundWait.h) and key filter (EKCModuleKeyFilter.h) are units of
// their own; the rules they follow are in EKCModuleLogic.h.

#include "EKCBackgroundWait.h"
#include "EKCModuleLogic.h"
#include "EKCShortcutBar.h"
#include "EKCWindowTabs.h"

#include "EKCForm.h"

#include <memory>

class QAction;
struct TEKCEditActionSet;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QStatusBar;
class QVBoxLayout;
class TEKCModuleKeyFilter;

class TEKCModuleForm : public TEKCForm, public IEKModuleHost
{
    Q_OBJECT

public:
    explicit TEKCModuleForm(QWidget *parent = nullptr);
    ~TEKCModuleForm() override;

    // True while at least one background call waits (nested ones counted).
    // A background call, or a call of the user-interface thread that waits
    // without freezing the client (EKQtCallWait).
    bool IsLoadingData() const override;
    bool IsMdiFrame() const override { return true; }

    // Loads the module window's actions (when it has a description), builds
    // its menu bar and creates the status bar (the call's status, its time
    // in milliseconds, and at the right the rows of the active browse form).
    void SetupModuleWindow();
    // Loads the actions again and rebuilds the module window's menu bar.
    void RefreshModuleMenu();

    // Opens a form window as an MDI child; none after a report.
    TEKCForm *OpenForm(const TEKFormAddress &address) override;
    // Reloads the data of the first child with the instance.
    void RefreshFormValues(std::int32_t instance);

    // The open form windows in the order they were opened.
    QList<TEKCForm *> FormWindows() const;
    // The active MDI child, or none.
    TEKCForm *ActiveChild() const;
    // This window and its form windows: closing it closes them all.
    QList<TEKCForm *> ClosedWithThis() override;

    // Runs the request on a call thread; out values are none unless handed out.
    // The window may be closed or destroyed by an event handled during the
    // wait: a close is refused and a deferred deletion waits until the last
    // wait has returned; a window destroyed outright is no longer touched.
    TEKPCallRes BackgroundCall(bool wantXML, TEKXML &request,
                               std::unique_ptr<TEKStream> &respStream,
                               std::unique_ptr<TEKXML> &respXML);
    TEKPCallRes BackgroundCallXML(TEKXML &request, std::unique_ptr<TEKXML> &response) override;
    TEKPCallRes BackgroundCallStream(TEKXML &request,
                                     std::unique_ptr<TEKStream> &response) override;

    void PostNotice(TEKFormNotice notice, std::int32_t param) override;
    void SetPendingPostActions(std::unique_ptr<TEKPostActionList> list) override;
    TEKPostActionList *PendingPostActions() const { return FPendingPostActions.get(); }
    void FillEditMenu(QMenu *menu) override;
    void FillWindowMenu(QMenu *menu) override;
    void AddPrintItem(QMenu *menu, const QString &caption) override;
    // Whether File > Print has something to print: the active child is a
    // browse form with a grid showing rows, or a document window.
    bool CanPrintActiveChild() const;
    // Prints the active child's list (all its rows) or document.
    void PrintActiveChild();

    // The tab strip (only while "modulewintabs" is on): one tab per open form
    // window, the item at index n of WindowList for the tab at index n. The
    // strip and its panel exist while there is a tab.
    virtual void AddWindowTab(std::int32_t instance, const std::string &caption);
    // Removes the first tab of the instance; the last one takes the strip along.
    void RemoveWindowTab(std::int32_t instance) override;
    // Brings the first child of the instance to the front (maximised while
    // "modulewinmax" is on); nothing when no child has it.
    virtual void ActivateWindow(std::int32_t instance);
    // Selects the window's tab without activating anything, then rebuilds
    // the shortcut bar.
    virtual void SelectWindowTab(TEKCForm &form);
    // Activates the window of the next (or previous) tab, wrapping around;
    // nothing without tabs.
    void SwitchWindow(bool forward) override;
    // Rebuilds the shortcut bar for the modifier keys being held, unless
    // forced only when they differ from those it was last built for.
    virtual void UpdateShortcutBar(bool force);
    // The modifier keys held at the moment.
    virtual TEKShiftState HeldShiftState() const;

    // Made by construction and FormCreate, none after FormDestroy: no tab
    // is added, removed or switched to without it.
    std::unique_ptr<TEKCModuleWinList> WindowList;
    // None while there is no tab.
    QWidget *TabPanel() const { return FTabs->Panel(); }
    QTabBar *TabStrip() const { return FTabs->Strip(); }
    // The close button of the tab panel ("modulewinmax"), or none.
    QToolButton *TabCloseButton() const { return FTabs->CloseButton(); }
    // Absent until SetupModuleWindow.
    QFrame *ShortcutBar() const { return FShortcuts.Frame(); }
    TEKShiftState ShortcutShiftState() const { return FShortcuts.ShiftState(); }

    // Shows the module window's menus, those of the active child merged in.
    void MergeMenus();

    QMdiArea *MdiArea() const { return FMdiArea; }
    // Absent until SetupModuleWindow.
    QStatusBar *StatusBar() const { return FStatusBar; }
    // The text of status panel 0, 1 or 2 (the rows: "200 rows, more on the
    // server"); empty without a status bar.
    QString StatusPanelText(int index) const;
    // Panel 2 follows the active child's rows.
    void BrowseRowsChanged(TEKCForm &form) override;

    // The standard edit and window actions.
    QAction *EditCut1 = nullptr;
    QAction *EditCopy1 = nullptr;
    QAction *EditPaste1 = nullptr;
    QAction *EditDelete1 = nullptr;
    QAction *EditSelectAll1 = nullptr;
    QAction *EditUndo1 = nullptr;
    QAction *WindowClose1 = nullptr;
    // File > Print, enabled while CanPrintActiveChild.
    QAction *FilePrint1 = nullptr;

protected:
    // Makes the window object of a new form; the opener fills it.
    virtual TEKCForm *CreateFormWindow();
    // Creates the controls of a new form window; false when it failed.
    virtual bool BuildFormControls(TEKCForm &form);
    // Carries out the pending post-actions, in order; the first that fails
    // leaves the rest undone.
    virtual void RunPostActions(TEKPostActionList &list);

    void DoFormCreate() override;
    void DoFormDestroy() override;
    virtual void HandleNotice(const TEKNoticeEntry &entry);

    // Sets the text of status panel 0 (the call's status) or 1.
    void SetStatusPanel(int index, const QString &text);

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void InitModuleFields();
    void ReleaseModuleFields();
    void BuildModuleMenu();
    void CreateStandardActions();
    TEKCEditActionSet EditActions() const;
    void CloseChildren();
    void KeyEvent(QWidget &receiver, std::uint16_t key, TEKShiftState shift);
    void KeyState(std::int32_t key, TEKShiftState shift);
    void ChildActivated(QMdiSubWindow *subWindow);
    void TabPicked(int index);
    TEKCForm *ChildOfInstance(std::int32_t instance) const;

    bool FDestroying = false;
    QMdiArea *FMdiArea = nullptr;
    // Holds the tab panel above the area and the shortcut bar below it.
    QVBoxLayout *FCentralLayout = nullptr;
    TEKCWindowTabs *FTabs = nullptr;
    TEKCShortcutBar FShortcuts;
    TEKCBackgroundWait FWait;
    std::unique_ptr<TEKCModuleKeyFilter> FKeyFilter;
    QStatusBar *FStatusBar = nullptr;
    // The rows of the active browse form; empty for another window.
    void ShowActiveRows();

    QLabel *FPanels[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<TEKPostActionList> FPendingPostActions;
    TEKNoticeQueue FNotices;
    // The modifiers of the last key event seen.
    TEKShiftState FKeyShift = 0;
};
