// The module window: its life cycle, menus and status bar, opening form
// windows as MDI children, and closing them; its notices and keys are in
// EKCModuleFormNotices.cpp, its tab strip, shortcut bar, background wait and
// edit actions in units of their own.
#include "EKCModuleForm.h"

#include "EKCBuilder.h"
#include "EKCDBGrid.h"
#include "EKCEditActions.h"
#include "EKCModuleKeyFilter.h"
#include "EKCWidgetGuards.h"
#include "EKCWindowTabs.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKCBrowseLogic.h"
#include "EKCDataPack.h"
#include "EKCLog.h"
#include "EKPSetting.h"
#include "EKQtKeys.h"
#include "EKQtPlainText.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The toolkit's default width of a status panel.
constexpr int kPanelWidth = 50;
// Bound of the closing loop over the children.
constexpr int kMaxChildCloses = 1001;

// The area switches windows on Ctrl+Tab by itself; here the window commands
// of the action lists do that, so the area leaves key events alone.
class TModuleMdiArea : public QMdiArea
{
public:
    using QMdiArea::QMdiArea;

protected:
    // QMdiArea's own filter is skipped for key presses and releases, which then go to the scroll
    // area's filter; all other events reach QMdiArea as usual.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            return QAbstractScrollArea::eventFilter(object, event);
        return QMdiArea::eventFilter(object, event);
    }
};

// A document window is called after the document it shows, in its tab too;
// without a title of its own, after its form.
void FollowDocumentTitle(TEKCModuleForm &module, TEKCForm &form)
{
    // Only a form whose browser is a QTextBrowser follows its document title; other forms keep the
    // title they were given.
    auto *browser = qobject_cast<QTextBrowser *>(form.Browser);
    if (!browser)
        return;
    const std::string formName = form.FormDesc ? form.FormDesc->Name : std::string();
    const QPointer<TEKCModuleForm> owner(&module);
    // The connection has the form as context, so it ends with the form. The module, which may be
    // destroyed first, is held by a QPointer and checked before its tab is touched.
    auto apply = [owner, &form, browser, formName] {
        const QString title = QString::fromStdString(
            DocumentWindowTitle(formName, browser->documentTitle().toStdString()));
        form.setWindowTitle(title);
        if (owner && owner->WindowList && owner->TabStrip())
            if (const std::optional<int> index = TabOfInstance(*owner->WindowList, form.Instance))
                owner->TabStrip()->setTabText(*index, title);
    };
    // Applied once for the document shown now, then again on each change of source.
    apply();
    QObject::connect(browser, &QTextBrowser::sourceChanged, &form, apply);
}

} // namespace

TEKCModuleForm::TEKCModuleForm(QWidget *parent)
    : TEKCForm(parent), FWait(*this, [this](const std::string &status, long long elapsedMs) {
          SetStatusPanel(0, QString::fromStdString(status));
          SetStatusPanel(1, QString::fromStdString(CallTimeText(elapsedMs)));
      })
{
    auto *central = new QWidget(this);
    FCentralLayout = new QVBoxLayout(central);
    // No margins or spacing, and a stretch of 1 for the area, so it fills what the tab strip and
    // shortcut bar leave free.
    FCentralLayout->setContentsMargins(0, 0, 0, 0);
    FCentralLayout->setSpacing(0);
    FMdiArea = new TModuleMdiArea(central);
    FCentralLayout->addWidget(FMdiArea, 1);
    setCentralWidget(central);
    FTabs = new TEKCWindowTabs(*FCentralLayout, this);
    connect(FTabs, &TEKCWindowTabs::Picked, this, [this](int index) { TabPicked(index); });
    connect(FTabs, &TEKCWindowTabs::CloseClicked, this, [this] {
        if (TEKCForm *child = ActiveChild())
            child->CloseWindow();
    });
    // DoFormCreate calls this again and resets the same fields.
    InitModuleFields();
    CreateStandardActions();
    connect(FMdiArea, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow *subWindow) { ChildActivated(subWindow); });
    // Connected after ChildActivated on the same signal, so the child is activated before its rows
    // are shown in panel 2.
    connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { ShowActiveRows(); });
    FKeyFilter = std::make_unique<TEKCModuleKeyFilter>(
        *this, [this](QWidget &receiver, std::uint16_t key, TEKShiftState shift) {
            KeyEvent(receiver, key, shift);
        });
}

TEKCModuleForm::~TEKCModuleForm()
{
    // Set first: tab removal, tab adding and shortcut-bar updates return early while the children
    // are torn down. The key filter goes next, so no key reaches a half-destroyed window.
    FDestroying = true;
    FKeyFilter.reset();
    // The children go while this is still a module window, so that their
    // notices find a host that ignores them.
    const QList<QMdiSubWindow *> subWindows = FMdiArea->subWindowList();
    for (QMdiSubWindow *subWindow : subWindows)
        delete subWindow;
    ReleaseModuleFields();
}

void TEKCModuleForm::InitModuleFields()
{
    WindowList = std::make_unique<TEKCModuleWinList>();
    FPendingPostActions.reset();
    FKeyShift = 0;
    KeyPreview = false;
}

void TEKCModuleForm::ReleaseModuleFields()
{
    WindowList.reset();
    // Reached from the destructor, where an escaping exception would end the program, so any
    // exception is dropped.
    try {
        FPendingPostActions.reset();
    } catch (...) {
    }
    FNotices.Clear();
}

void TEKCModuleForm::DoFormCreate()
{
    TEKCForm::DoFormCreate();
    InitModuleFields();
}

void TEKCModuleForm::DoFormDestroy()
{
    ReleaseModuleFields();
    TEKCForm::DoFormDestroy();
}

void TEKCModuleForm::CreateStandardActions()
{
    // The locale library's captions where it has them (texts 19 to 23 and
    // 26); it has none for undo, which is on no menu.
    const auto caption = [](std::int32_t id, const char *fallback) {
        return StandardCaption(id, FormText(id), fallback);
    };
    EditCopy1 = MakeStandardAction(this, caption(20, "&Copy"), "Ctrl+C", "copy");
    EditCut1 = MakeStandardAction(this, caption(19, "Cu&t"), "Ctrl+X", "cut");
    EditDelete1 = MakeStandardAction(this, caption(22, "&Delete"), "", "del");
    EditPaste1 = MakeStandardAction(this, caption(21, "&Paste"), "Ctrl+V", "paste");
    EditSelectAll1 = MakeStandardAction(this, caption(23, "Select &All"), "Ctrl+A", "selectAll");
    // The undo caption has no locale text; its shortcut is only shown beside it.
    EditUndo1 = MakeStandardAction(this, "&Undo", "Alt+Backspace", "undo");
    EditCopy1->setToolTip(QStringLiteral("Copy"));
    EditCut1->setToolTip(QStringLiteral("Cut"));
    EditPaste1->setToolTip(QStringLiteral("Paste"));
    // Runs only after all six edit actions exist, since EditActions copies their pointers now.
    FollowFocusedEditor(this, EditActions());
    // No operation: Close has its own handler, which closes the area's current subwindow. It
    // starts disabled.
    WindowClose1 = MakeStandardAction(this, caption(26, "C&lose"), "", nullptr);
    WindowClose1->setEnabled(false);
    connect(WindowClose1, &QAction::triggered, this, [this] {
        if (QMdiSubWindow *subWindow = FMdiArea->currentSubWindow())
            subWindow->close();
    });
    // Starts disabled; AddPrintItem enables it when its menu opens.
    FilePrint1 = MakeStandardAction(this, "&Print...", "", nullptr);
    FilePrint1->setEnabled(false);
    connect(FilePrint1, &QAction::triggered, this, [this] { PrintActiveChild(); });
}

void TEKCModuleForm::AddPrintItem(QMenu *menu, const QString &caption)
{
    if (!menu)
        return;
    // Each call replaces the shared action's caption.
    FilePrint1->setText(caption);
    menu->addAction(FilePrint1);
    // The rows arrive after the window is activated: the state is looked at
    // again when the menu opens.
    connect(menu, &QMenu::aboutToShow, this,
            [this] { FilePrint1->setEnabled(CanPrintActiveChild()); });
}

bool TEKCModuleForm::CanPrintActiveChild() const
{
    const TEKCForm *child = ActiveChild();
    if (!child)
        return false;
    // A grid form can print only once its data pack exists; any other form needs a browser.
    if (child->Grid)
        return child->Grid->DataPack() != nullptr;
    return child->Browser != nullptr;
}

void TEKCModuleForm::PrintActiveChild()
{
    TEKCForm *child = ActiveChild();
    // Does nothing when the child cannot start a call at this moment.
    if (!CanPrintActiveChild() || !child->CanStartCall())
        return;
    if (child->Grid)
        child->Grid->PrintRows(false);
    else
        child->PrintShownDocument(false);
}

void TEKCModuleForm::FillEditMenu(QMenu *menu)
{
    if (!menu)
        return;
    menu->addAction(EditCut1);
    menu->addAction(EditCopy1);
    menu->addAction(EditPaste1);
    menu->addAction(EditDelete1);
    menu->addSeparator();
    menu->addAction(EditSelectAll1);
    // A change no signal reports (an editor made read-only) shows at the latest
    // when the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateEditActions(EditActions()); });
}

TEKCEditActionSet TEKCModuleForm::EditActions() const
{
    // The order follows the fields of TEKCEditActionSet: Cut, Copy, Paste, Delete, SelectAll,
    // Undo.
    return {EditCut1, EditCopy1, EditPaste1, EditDelete1, EditSelectAll1, EditUndo1};
}

void TEKCModuleForm::FillWindowMenu(QMenu *menu)
{
    if (!menu)
        return;
    QAction *cascade = menu->addAction(QString::fromStdString(FormText(24)));
    QAction *tile = menu->addAction(QString::fromStdString(FormText(25)));
    connect(cascade, &QAction::triggered, FMdiArea, &QMdiArea::cascadeSubWindows);
    connect(tile, &QAction::triggered, FMdiArea, &QMdiArea::tileSubWindows);
    menu->addSeparator();
    menu->addAction(WindowClose1);
    // The area has no arrangement of minimised windows of its own.
    QAction *listStart = menu->addAction(QString::fromStdString(FormText(27)));
    // Disabled and used as a marker: everything after it is the window list, which is rebuilt on
    // each opening.
    listStart->setEnabled(false);
    // The open windows change while the menu is closed: the list and the
    // state of the arranging items follow when it opens.
    auto update = [this, menu, cascade, tile, listStart] {
        const QList<TEKCForm *> windows = FormWindows();
        cascade->setEnabled(!windows.isEmpty());
        tile->setEnabled(!windows.isEmpty());
        const QList<QAction *> items = menu->actions();
        // Deleting an action also removes it from the menu, so this clears last opening's
        // separator and entries.
        for (qsizetype i = items.indexOf(listStart) + 1; i < items.size(); ++i)
            delete items[i];
        if (!windows.isEmpty())
            menu->addSeparator();
        const TEKCForm *active = ActiveChild();
        int ordinal = 0;
        for (TEKCForm *window : windows) {
            // Numbered from 1 in creation order: the first window opened is entry 1.
            QAction *item = menu->addAction(QString::fromStdString(
                WindowMenuEntry(++ordinal, window->windowTitle().toStdString())));
            item->setCheckable(true);
            item->setChecked(window == active);
            // A QPointer, since the window may close before its entry is clicked; an entry whose
            // window is gone, or one clicked while the module is destroyed, does nothing.
            const QPointer<QMdiSubWindow> subWindow(window->SubWindow());
            connect(item, &QAction::triggered, this, [this, subWindow] {
                if (!subWindow || FDestroying)
                    return;
                TEKPaintSuspension suspended(this);
                FMdiArea->setActiveSubWindow(subWindow);
                subWindow->raise();
            });
        }
    };
    update();
    connect(menu, &QMenu::aboutToShow, this, update);
}

void TEKCModuleForm::BuildModuleMenu()
{
    // Actions are loaded only when the module has a description.
    if (FormDesc)
        LoadActions(FormDesc->FormId, Instance);
    auto *own = new QMenuBar(this);
    BuildMenu(own, true);
    SetFormMenuBar(own);
    // The own bar built above is merged with the active child's bar into the window's menu bar.
    MergeMenus();
}

void TEKCModuleForm::SetupModuleWindow()
{
    BuildModuleMenu();
    // The status bar is created only once, so calling this again adds no second set of panels.
    if (!FStatusBar) {
        FStatusBar = new QStatusBar(this);
        FStatusBar->setSizeGripEnabled(false);
        for (QLabel *&panel : FPanels) {
            panel = NewPlainLabel(QString(), FStatusBar);
            panel->setMinimumWidth(kPanelWidth);
            // The panel at index 2, the row count, sits on the right as a permanent widget; the
            // others are added on the left in order.
            if (panel == FPanels[2])
                FStatusBar->addPermanentWidget(panel);
            else
                FStatusBar->addWidget(panel);
        }
        setStatusBar(FStatusBar);
    }
    ShowActiveRows();
    FShortcuts.Create(*FCentralLayout);
    UpdateShortcutBar(true);
    UpdateActionState();
}

void TEKCModuleForm::RefreshModuleMenu()
{
    BuildModuleMenu();
    UpdateShortcutBar(true);
    UpdateActionState();
}

void TEKCModuleForm::MergeMenus()
{
    // A menu without a groupIndex property counts as group 0.
    auto menusOf = [](const TEKCForm *form, std::vector<int> &groups) {
        QList<QMenu *> menus;
        if (!form || !form->FormMenuBar())
            return menus;
        for (QAction *action : form->FormMenuBar()->actions())
            if (QMenu *menu = action->menu()) {
                menus.push_back(menu);
                groups.push_back(menu->property("groupIndex").toInt());
            }
        return menus;
    };
    std::vector<int> ownGroups;
    std::vector<int> childGroups;
    const QList<QMenu *> own = menusOf(this, ownGroups);
    const QList<QMenu *> child = menusOf(ActiveChild(), childGroups);
    QMenuBar *bar = menuBar();
    // Only removes the actions from the bar; the menus stay with the form bars that own them.
    for (QAction *action : bar->actions())
        bar->removeAction(action);
    QList<QMenu *> merged;
    std::vector<std::string> captions;
    for (const TEKMergedMenu &entry : MergeMenuBars(ownGroups, childGroups)) {
        // Each merged entry names its source bar and the menu's index in that bar.
        QMenu *menu = (entry.FromChild ? child : own)[entry.Index];
        // A menu keeps the caption it was built with: its Alt letter is
        // chosen anew for each bar it is merged into.
        if (!menu->property("builtTitle").isValid())
            menu->setProperty("builtTitle", menu->title());
        merged.push_back(menu);
        captions.push_back(menu->property("builtTitle").toString().toStdString());
    }
    // The unique captions come back in the same order, so caption i belongs to merged menu i.
    const std::vector<std::string> unique = UniqueMnemonics(captions);
    for (qsizetype i = 0; i < merged.size(); ++i) {
        merged[i]->setTitle(QString::fromStdString(unique[static_cast<std::size_t>(i)]));
        bar->addAction(merged[i]->menuAction());
    }
}

QList<TEKCForm *> TEKCModuleForm::FormWindows() const
{
    QList<TEKCForm *> forms;
    // Creation order; subwindows that hold no TEKCForm are skipped.
    for (QMdiSubWindow *subWindow : FMdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto *form = qobject_cast<TEKCForm *>(subWindow->widget()))
            forms.push_back(form);
    return forms;
}

QList<TEKCForm *> TEKCModuleForm::ClosedWithThis()
{
    QList<TEKCForm *> forms = FormWindows();
    // The module comes first, ahead of its children in creation order.
    forms.prepend(this);
    return forms;
}

TEKCForm *TEKCModuleForm::ActiveChild() const
{
    QMdiSubWindow *subWindow = FMdiArea->currentSubWindow();
    return subWindow ? qobject_cast<TEKCForm *>(subWindow->widget()) : nullptr;
}

TEKCForm *TEKCModuleForm::CreateFormWindow()
{
    return new TEKCForm(this);
}

bool TEKCModuleForm::BuildFormControls(TEKCForm &form)
{
    // A module without a description passes module id 0.
    return ::BuildFormControls(FormDesc ? FormDesc->FormId : 0, form);
}

TEKCForm *TEKCModuleForm::OpenForm(const TEKFormAddress &address)
{
    // The limit is checked before any description is loaded.
    if (FormWindows().size() >= kMaxOpenWindows) {
        ShowUserError("opening form", TooManyWindowsText());
        return nullptr;
    }
    std::unique_ptr<TEKBFormDesc> desc = LoadDescription(address);
    if (!desc) {
        ShowUserError(
            "opening form",
            FormatErrorReport(ekbeOpenForm, OpenFormReason(address.FormId, address.EntityId)));
        return nullptr;
    }
    const TEKPSettingValues &settings = SettingValues();
    TEKCForm *form = CreateFormWindow();
    form->FormDesc = std::move(desc);
    form->Instance = address.Instance;
    form->setWindowTitle(QString::fromStdString(form->FormDesc->Name));
    if (settings.ModuleWinTabs)
        AddWindowTab(address.Instance, form->FormDesc->Name);

    // Built-in commands are added when loading succeeds, or when the form has actions anyway.
    if (form->LoadActions(address.ModuleId, address.Instance) || form->Actions)
        AddBuiltInCommands(*form->Actions);

    // A failed build is reported, but the form still opens with the controls it got.
    if (!BuildFormControls(*form))
        ShowError("Error creating form");

    // Kept hidden until its data has loaded, so a window that fails never shows.
    form->setVisible(false);
    form->move(0, 0);
    QMdiSubWindow *subWindow = FMdiArea->addSubWindow(form);
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    subWindow->setVisible(false);
    form->SetSubWindow(subWindow);
    if (settings.ModuleWinMax) {
        // With maximised windows the frame has a title only, without system menu, min/max or close
        // buttons.
        subWindow->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        subWindow->setGeometry(-100, -100, 1000, 800);
        subWindow->setWindowState(Qt::WindowMaximized);
    } else {
        subWindow->setWindowFlags(Qt::SubWindow | Qt::WindowSystemMenuHint |
                                  Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        subWindow->move(0, 0);
        // Only windows that are not maximised take their saved position.
        form->LoadCoordinates();
    }

    TEKBErrorStack errors;
    // Events handled during the data's wait may destroy either window.
    const QPointer<TEKCModuleForm> self(this);
    const QPointer<TEKCForm> opened(form);
    const QPointer<QMdiSubWindow> frame(subWindow);
    form->LoadData(0, true, errors, this);
    if (!self)
        return nullptr;
    // The form was destroyed during the wait but its frame survived, so the frame is deleted too.
    if (!opened) {
        delete frame.data();
        return nullptr;
    }
    if (errors.CurrentError() != 0) {
        ShowUserError("error loading form data", errors.CurrentReport());
        // Deleting the subwindow also deletes the form it holds.
        delete subWindow;
        return nullptr;
    }
    FollowDocumentTitle(*this, *form);
    form->setVisible(true);
    subWindow->show();
    FMdiArea->setActiveSubWindow(subWindow);
    form->ResetEmptyDates();
    // The form's own bar is built now and merged into the module's bar as the new active child.
    auto *menuBar = new QMenuBar(form);
    form->BuildMenu(menuBar, false);
    form->SetFormMenuBar(menuBar);
    MergeMenus();
    return form;
}

void TEKCModuleForm::RefreshFormValues(std::int32_t instance)
{
    for (TEKCForm *form : FormWindows()) {
        if (form->Instance != instance)
            continue;
        TEKBErrorStack errors;
        // Only the first window of the instance, in creation order, is reloaded.
        form->LoadData(-1, true, errors, this);
        if (errors.CurrentError() != 0)
            ShowUserError("refreshing values", errors.CurrentReport());
        return;
    }
}

TEKCForm *TEKCModuleForm::ChildOfInstance(std::int32_t instance) const
{
    for (TEKCForm *form : FormWindows())
        if (form->Instance == instance)
            return form;
    return nullptr;
}

void TEKCModuleForm::AddWindowTab(std::int32_t instance, const std::string &caption)
{
    // No tab while tabs are turned off or the module is being destroyed.
    if (!SettingValues().ModuleWinTabs || !WindowList || FDestroying)
        return;
    TEKPaintSuspension suspended(this);
    // WindowList and the tab strip stay parallel: item i belongs to tab i, and both are added and
    // removed together.
    WindowList->Add()->Instance = instance;
    FTabs->Add(caption);
}

void TEKCModuleForm::RemoveWindowTab(std::int32_t instance)
{
    if (FDestroying || !WindowList)
        return;
    const std::optional<int> index = TabOfInstance(*WindowList, instance);
    if (!index)
        return;
    TEKPaintSuspension suspended(this);
    WindowList->Delete(*index);
    FTabs->Remove(*index);
}

void TEKCModuleForm::TabPicked(int index)
{
    // A tab without its item would be a fault of ours; it activates nothing.
    if (!WindowList || index < 0 || index >= WindowList->Count())
        return;
    ActivateWindow(WindowList->Items(index)->Instance);
}

void TEKCModuleForm::ActivateWindow(std::int32_t instance)
{
    TEKCForm *form = ChildOfInstance(instance);
    QMdiSubWindow *subWindow = form ? form->SubWindow() : nullptr;
    if (!subWindow)
        return;
    TEKPaintSuspension suspended(this);
    FMdiArea->setActiveSubWindow(subWindow);
    subWindow->raise();
    // Activating brings a window that left its maximised state back to it under that setting.
    if (SettingValues().ModuleWinMax && !subWindow->isMaximized())
        subWindow->showMaximized();
}

void TEKCModuleForm::SelectWindowTab(TEKCForm &form)
{
    if (WindowList)
        if (const std::optional<int> index = TabOfInstance(*WindowList, form.Instance))
            FTabs->Select(*index);
    UpdateShortcutBar(true);
    UpdateActionState();
}

void TEKCModuleForm::SwitchWindow(bool forward)
{
    if (!WindowList)
        return;
    // The smaller count bounds the index, so it always has both a tab and an item.
    const int count = std::min(FTabs->Count(), WindowList->Count());
    const int index = SwitchTabIndex(FTabs->Current(), count, forward);
    // A negative index means there is nothing to switch to.
    if (index < 0)
        return;
    ActivateWindow(WindowList->Items(index)->Instance);
}

TEKShiftState TEKCModuleForm::HeldShiftState() const
{
    // Asks the keyboard's state now, not the state of the last event handled.
    return ShiftStateOfModifiers(QGuiApplication::queryKeyboardModifiers());
}

void TEKCModuleForm::UpdateShortcutBar(bool force)
{
    if (FDestroying)
        return;
    try {
        FShortcuts.Update(HeldShiftState(), force, *this, ActiveChild());
    } catch (...) {
        // The bar may stay partly filled; painting resumes with its guard.
    }
}

void TEKCModuleForm::ChildActivated(QMdiSubWindow *subWindow)
{
    if (!subWindow)
        return;
    if (auto *form = qobject_cast<TEKCForm *>(subWindow->widget()))
        form->FormActivate();
}

void TEKCModuleForm::changeEvent(QEvent *event)
{
    TEKCForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TEKCModuleForm::closeEvent(QCloseEvent *event)
{
    // Closing is refused while data loads or after a halt was asked for.
    if (IsLoadingData() || ProgramHaltRequested()) {
        event->ignore();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    CloseChildren();
    // A halt asked for while the children closed keeps the module open.
    if (ProgramHaltRequested()) {
        event->ignore();
        return;
    }
    // The close action is passed by reference; what FormClose leaves in it is not used here.
    Qt::WidgetAttribute action = Qt::WA_DeleteOnClose;
    FormClose(action);
    event->accept();
}

void TEKCModuleForm::CloseChildren()
{
    BeginBusy();
    // The first child is the topmost one, the active child before the rest. The
    // area brings another child forward when the active one closes, by its own
    // order; the order from the top down is therefore taken before the first
    // close. The lists run from the bottom up.
    QList<QPointer<QMdiSubWindow>> fromTheTop;
    for (QMdiSubWindow *subWindow : FMdiArea->subWindowList(QMdiArea::StackingOrder))
        fromTheTop.prepend(subWindow);
    // The bound stops the run after 1001 closes, even if children keep opening.
    for (int i = 0; i < kMaxChildCloses; ++i) {
        const QList<QMdiSubWindow *> subWindows = FMdiArea->subWindowList(QMdiArea::StackingOrder);
        if (subWindows.isEmpty())
            break;
        // A child that opened meanwhile comes after those that were there.
        QMdiSubWindow *first = subWindows.last();
        // Entries already closed or no longer in the area are dropped. In the example, after C
        // closes, B is next whichever child the area activated.
        while (!fromTheTop.isEmpty()) {
            QPointer<QMdiSubWindow> next = fromTheTop.takeFirst();
            if (next && subWindows.contains(next.data())) {
                first = next;
                break;
            }
        }
        first->close();
        // The answer "yes" after a failed "formclose" ends the run at once.
        if (ProgramHaltRequested())
            break;
        // Destroyed whether or not it agreed to close.
        if (FMdiArea->subWindowList().contains(first)) {
            FMdiArea->removeSubWindow(first);
            first->hide();
            first->deleteLater();
        }
    }
    // Pending events other than user input run before the busy state ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    EndBusy();
}

QString TEKCModuleForm::StatusPanelText(int index) const
{
    // Valid indexes are 0 to 2, and a panel is null before the status bar exists; both give an
    // empty text.
    if (index < 0 || index > 2 || !FPanels[index])
        return QString();
    return FPanels[index]->text();
}

void TEKCModuleForm::BrowseRowsChanged(TEKCForm &form)
{
    // Only the active child's rows are shown.
    if (&form == ActiveChild())
        ShowActiveRows();
}

void TEKCModuleForm::ShowActiveRows()
{
    const TEKCForm *child = ActiveChild();
    const TEKCDataPack *pack = child ? child->DataPack.get() : nullptr;
    const TEKMemDataSet *dataSet = pack ? pack->DataSet() : nullptr;
    // Panel 2 is cleared when there is no active child, data pack or data set.
    SetStatusPanel(2, dataSet ? QString::fromStdString(LoadedRowsText(dataSet->RecordCount(),
                                                                      child->MoreRowsMayWait()))
                              : QString());
}

void TEKCModuleForm::SetStatusPanel(int index, const QString &text)
{
    // The text is set only when it differs from what the panel shows.
    if (FPanels[index] && FPanels[index]->text() != text)
        FPanels[index]->setText(text);
}

TEKPCallRes TEKCModuleForm::BackgroundCall(bool wantXML, TEKXML &request,
                                           std::unique_ptr<TEKStream> &respStream,
                                           std::unique_ptr<TEKXML> &respXML)
{
    // The wait runs the call, and its callback fills panels 0 and 1.
    return FWait.Run(wantXML, request, respStream, respXML);
}

TEKPCallRes TEKCModuleForm::BackgroundCallXML(TEKXML &request, std::unique_ptr<TEKXML> &response)
{
    // Holds the stream response, which an XML call does not use.
    std::unique_ptr<TEKStream> unused;
    return BackgroundCall(true, request, unused, response);
}

TEKPCallRes TEKCModuleForm::BackgroundCallStream(TEKXML &request,
                                                 std::unique_ptr<TEKStream> &response)
{
    // Holds the XML response, which a stream call does not use.
    std::unique_ptr<TEKXML> unused;
    return BackgroundCall(false, request, response, unused);
}
