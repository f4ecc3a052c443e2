#pragma once

#include "EKCCallThread.h"
#include "EKCForm.h"

#include <QEvent>

#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QStatusBar;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// One tab of the module window's tab strip: the instance number of the form
// window it stands for.
class TEKCModuleWinListItem : public TEKCollectionItem
{
public:
    std::int32_t Instance = 0;
};
using TEKCModuleWinList = TEKCollectionOf<TEKCModuleWinListItem>;

// The window of an open module: an MDI frame whose children are the module's
// form windows. It opens them, merges their menus into its menu bar, handles
// their notices after the posting handler has returned, runs the calls that
// may take long in the background and keeps handling window events while it
// waits.
class TEKCModuleForm : public TEKCForm, public IEKModuleHost
{
    Q_OBJECT

public:
    explicit TEKCModuleForm(QWidget *parent = nullptr);
    ~TEKCModuleForm() override;

    // True while at least one background call waits; nested calls started
    // from events handled during a wait are counted, so the inner one ending
    // does not clear it for the outer one.
    bool IsLoadingData() const override { return FLoadingDepth > 0; }
    bool IsMdiFrame() const override { return true; }

    // Loads the module window's actions (when it has a description), builds
    // its menu bar and creates the status bar (two panels: the call's
    // status, its milliseconds).
    void SetupModuleWindow();
    // Loads the actions again and rebuilds the module window's menu bar.
    void RefreshModuleMenu();

    // Opens a form window as an MDI child; none after a report.
    TEKCForm *OpenForm(std::int32_t formId, std::int32_t entityId, std::int32_t instance) override;
    // Reloads the data of the first child with the instance.
    void RefreshFormValues(std::int32_t instance);

    // The open form windows in the order they were opened.
    QList<TEKCForm *> FormWindows() const;
    // The active MDI child, or none.
    TEKCForm *ActiveChild() const;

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

    // The tab strip (only while "modulewintabs" is on): one tab per open form
    // window, the item at ordinal n of WindowList for the tab at index n - 1.
    // The strip and its panel exist while there is a tab.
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
    // Rebuilds the shortcut bar for the modifier keys being held: a label
    // naming them and one button per action reachable with them, of the
    // module window and of the active child. Unless forced, only when the
    // modifiers differ from those it was last built for.
    virtual void UpdateShortcutBar(bool force);
    // The modifier keys held at the moment.
    virtual TEKShiftState HeldShiftState() const;

    // Handlers of the tab panel's resizing, of the user's pick of a tab and
    // of the panel's close button (closes the active child).
    void TabPanelResize();
    void TabControlChange(int index);
    void TabClose();

    // Never none between construction and destruction.
    std::unique_ptr<TEKCModuleWinList> WindowList;
    // None while there is no tab.
    QWidget *TabPanel() const { return FTabPanel; }
    QTabBar *TabStrip() const { return FTabStrip; }
    // The close button of the tab panel ("modulewinmax"), or none.
    QToolButton *TabCloseButton() const { return FTabCloseButton; }
    // Absent until SetupModuleWindow.
    QFrame *ShortcutBar() const { return FShortcutBar; }
    TEKShiftState ShortcutShiftState() const { return FShortcutShiftState; }

    // Shows the module window's menus, those of the active child merged in.
    void MergeMenus();

    QMdiArea *MdiArea() const { return FMdiArea; }
    // Absent until SetupModuleWindow.
    QStatusBar *StatusBar() const { return FStatusBar; }
    // The text of status panel 0 or 1; empty without a status bar.
    QString StatusPanelText(int index) const;

    // The standard edit and window actions.
    QAction *EditCut1 = nullptr;
    QAction *EditCopy1 = nullptr;
    QAction *EditPaste1 = nullptr;
    QAction *EditDelete1 = nullptr;
    QAction *EditSelectAll1 = nullptr;
    QAction *EditUndo1 = nullptr;
    QAction *WindowClose1 = nullptr;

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

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void InitModuleFields();
    void ReleaseModuleFields();
    void SetStatusPanel(int index, const QString &text);
    void PostDeferredDelete();
    void CreateStandardActions();
    void RunOnFocusedEditor(const char *operation);
    void CloseChildren();
    void KeyState(std::int32_t key, TEKShiftState shift);
    void ChildActivated(QMdiSubWindow *subWindow);
    void CreateTabStrip();
    void DestroyTabStrip();
    TEKCForm *ChildOfInstance(std::int32_t instance) const;
    // The tab of the first item with the instance; -1 for none.
    int TabOfInstance(std::int32_t instance) const;

    int FLoadingDepth = 0;
    // A deferred deletion arrived during a wait; it is posted again after it.
    bool FDeleteWhenIdle = false;
    bool FDestroying = false;
    QMdiArea *FMdiArea = nullptr;
    // Holds the tab panel above the area and the shortcut bar below it.
    QVBoxLayout *FCentralLayout = nullptr;
    QWidget *FTabPanel = nullptr;
    QTabBar *FTabStrip = nullptr;
    QToolButton *FTabCloseButton = nullptr;
    QFrame *FShortcutBar = nullptr;
    TEKShiftState FShortcutShiftState = 0;
    QStatusBar *FStatusBar = nullptr;
    QLabel *FPanels[2] = {nullptr, nullptr};
    std::unique_ptr<TEKPostActionList> FPendingPostActions;
    TEKNoticeQueue FNotices;
    // The modifiers of the last key event seen.
    TEKShiftState FKeyShift = 0;
    // The key event last seen, so that its propagation to the parents is not
    // taken for a second press.
    const QEvent *FLastKeyEvent = nullptr;
    QPointer<QObject> FLastKeyReceiver;
    QEvent::Type FLastKeyType = QEvent::None;
    int FLastKey = 0;
    quint64 FLastKeyTime = 0;
};
