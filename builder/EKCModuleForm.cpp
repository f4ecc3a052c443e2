#include "EKCModuleForm.h"

#include "EKCBuilder.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKCActionLogic.h"
#include "EKCLog.h"
#include "EKPSetting.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Call-thread steps run as queued calls on the application object, which lives
// on the user-interface thread; the waiting loop's event handling runs them.
void InstallCallThreadPoster()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    SetCallThreadPoster([](std::function<void()> step) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) {
            step();
            return;
        }
        QMetaObject::invokeMethod(app, std::move(step), Qt::QueuedConnection);
    });
}

// The toolkit's default width of a status panel.
constexpr int kPanelWidth = 50;
// The event that makes the module window handle its queued notices.
const QEvent::Type kNoticeEvent = static_cast<QEvent::Type>(QEvent::User + 1050);
// Bound of the closing loop over the children.
constexpr int kMaxChildCloses = 1001;

// The area switches windows on Ctrl+Tab by itself; here the window commands
// of the action lists do that, so the area leaves key events alone.
class TModuleMdiArea : public QMdiArea
{
public:
    using QMdiArea::QMdiArea;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            return QAbstractScrollArea::eventFilter(object, event);
        return QMdiArea::eventFilter(object, event);
    }
};

QString WithShortCut(const QString &caption, const char *shortCut)
{
    return shortCut[0] ? caption + '\t' + shortCut : caption;
}

// Geometry of the tab strip and the shortcut bar.
constexpr int kTabPanelHeight = 23;
constexpr int kTabCloseSize = 18;
constexpr int kTabCloseGlyph = 15;
constexpr int kShortcutBarHeight = 24;
constexpr int kShortcutControlHeight = 18;

// Painting of a widget stops for the life of the guard and resumes as it was,
// also when the work in between fails.
class TPaintSuspension
{
public:
    explicit TPaintSuspension(QWidget *widget)
        : FWidget(widget), FWasEnabled(widget && widget->updatesEnabled())
    {
        if (FWidget)
            FWidget->setUpdatesEnabled(false);
    }
    ~TPaintSuspension()
    {
        if (FWidget)
            FWidget->setUpdatesEnabled(FWasEnabled);
    }
    TPaintSuspension(const TPaintSuspension &) = delete;
    TPaintSuspension &operator=(const TPaintSuspension &) = delete;

private:
    QPointer<QWidget> FWidget;
    bool FWasEnabled;
};

// The holder of the tab strip; it tells its owner when it changed size.
class TTabPanel : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (OnResize)
            OnResize();
    }
};

// The close glyph of the tab panel: a dark cross on a transparent square.
QPixmap TabCloseGlyph()
{
    QPixmap glyph(kTabCloseGlyph, kTabCloseGlyph);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(64, 64, 64), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(4, 4), QPointF(11, 11));
    painter.drawLine(QPointF(11, 4), QPointF(4, 11));
    return glyph;
}

// Takes a control off a bar at once and deletes it once its own event
// handling is over: a button may be the one whose click led here.
void DiscardControl(QWidget *control)
{
    control->hide();
    control->setParent(nullptr);
    control->deleteLater();
}

} // namespace

TEKCModuleForm::TEKCModuleForm(QWidget *parent) : TEKCForm(parent)
{
    InstallCallThreadPoster();
    auto *central = new QWidget(this);
    FCentralLayout = new QVBoxLayout(central);
    FCentralLayout->setContentsMargins(0, 0, 0, 0);
    FCentralLayout->setSpacing(0);
    FMdiArea = new TModuleMdiArea(central);
    FCentralLayout->addWidget(FMdiArea, 1);
    setCentralWidget(central);
    InitModuleFields();
    CreateStandardActions();
    connect(FMdiArea, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow *subWindow) { ChildActivated(subWindow); });
    qApp->installEventFilter(this);
}

TEKCModuleForm::~TEKCModuleForm()
{
    FDestroying = true;
    qApp->removeEventFilter(this);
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
    FTabPanel = nullptr;
    FTabStrip = nullptr;
    FTabCloseButton = nullptr;
    FShortcutBar = nullptr;
    FShortcutShiftState = 0;
    FStatusBar = nullptr;
    FPendingPostActions.reset();
    FKeyShift = 0;
    FLoadingDepth = 0;
    KeyPreview = false;
}

void TEKCModuleForm::ReleaseModuleFields()
{
    WindowList.reset();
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
    auto make = [this](const char *caption, const char *shortCut, const char *operation) {
        auto *action = new QAction(WithShortCut(QString::fromUtf8(caption), shortCut), this);
        if (operation)
            connect(action, &QAction::triggered, this,
                    [this, operation] { RunOnFocusedEditor(operation); });
        return action;
    };
    EditCopy1 = make("&Copy", "Ctrl+C", "copy");
    EditCut1 = make("Cu&t", "Ctrl+X", "cut");
    EditDelete1 = make("&Delete", "", "del");
    EditPaste1 = make("&Paste", "Ctrl+V", "paste");
    EditSelectAll1 = make("Select &All", "Ctrl+A", "selectAll");
    EditUndo1 = make("&Undo", "Alt+Backspace", "undo");
    WindowClose1 = make("C&lose", "", nullptr);
    WindowClose1->setEnabled(false);
    connect(WindowClose1, &QAction::triggered, this, [this] {
        if (QMdiSubWindow *subWindow = FMdiArea->currentSubWindow())
            subWindow->close();
    });
}

void TEKCModuleForm::RunOnFocusedEditor(const char *operation)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return;
    const QByteArray op(operation);
    if (auto *line = qobject_cast<QLineEdit *>(focused)) {
        if (op == "del")
            line->del();
        else
            QMetaObject::invokeMethod(line, operation);
        return;
    }
    auto runOnText = [&op, operation](auto *edit) {
        if (op == "del")
            edit->textCursor().removeSelectedText();
        else
            QMetaObject::invokeMethod(edit, operation);
    };
    if (auto *text = qobject_cast<QTextEdit *>(focused))
        runOnText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(focused))
        runOnText(plain);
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
}

void TEKCModuleForm::FillWindowMenu(QMenu *menu)
{
    if (!menu)
        return;
    menu->addAction(QString::fromStdString(FormText(24)))->setEnabled(false);
    menu->addAction(QString::fromStdString(FormText(25)))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(WindowClose1);
    menu->addAction(QString::fromStdString(FormText(27)))->setEnabled(false);
}

void TEKCModuleForm::SetupModuleWindow()
{
    if (FormDesc)
        LoadActions(FormDesc->FormId, Instance);
    auto *own = new QMenuBar(this);
    BuildMenu(own, true);
    SetFormMenuBar(own);
    MergeMenus();
    if (!FStatusBar) {
        FStatusBar = new QStatusBar(this);
        FStatusBar->setSizeGripEnabled(false);
        for (QLabel *&panel : FPanels) {
            panel = new QLabel(FStatusBar);
            panel->setMinimumWidth(kPanelWidth);
            FStatusBar->addWidget(panel);
        }
        setStatusBar(FStatusBar);
    }
    if (!FShortcutBar) {
        FShortcutBar = new QFrame(centralWidget());
        FShortcutBar->setObjectName("ShortcutBar");
        FShortcutBar->setFrameShape(QFrame::StyledPanel);
        FShortcutBar->setFrameShadow(QFrame::Raised);
        FShortcutBar->setFixedHeight(kShortcutBarHeight);
        FCentralLayout->addWidget(FShortcutBar);
    }
    UpdateShortcutBar(true);
    UpdateActionState();
}

void TEKCModuleForm::RefreshModuleMenu()
{
    if (FormDesc)
        LoadActions(FormDesc->FormId, Instance);
    auto *own = new QMenuBar(this);
    BuildMenu(own, true);
    SetFormMenuBar(own);
    MergeMenus();
    UpdateShortcutBar(true);
    UpdateActionState();
}

void TEKCModuleForm::MergeMenus()
{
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
    for (QAction *action : bar->actions())
        bar->removeAction(action);
    for (const TEKMergedMenu &entry : MergeMenuBars(ownGroups, childGroups))
        bar->addAction((entry.FromChild ? child : own)[entry.Index]->menuAction());
}

QList<TEKCForm *> TEKCModuleForm::FormWindows() const
{
    QList<TEKCForm *> forms;
    for (QMdiSubWindow *subWindow : FMdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto *form = qobject_cast<TEKCForm *>(subWindow->widget()))
            forms.push_back(form);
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
    return ::BuildFormControls(FormDesc ? FormDesc->FormId : 0, form);
}

TEKCForm *TEKCModuleForm::OpenForm(std::int32_t formId, std::int32_t entityId,
                                   std::int32_t instance)
{
    const std::int32_t moduleId = FormDesc ? FormDesc->FormId : 0;
    std::unique_ptr<TEKBFormDesc> desc = LoadDescription(moduleId, formId, instance, entityId);
    if (!desc) {
        ShowUserError("opening form", FormatErrorCode(ekbeOpenForm));
        return nullptr;
    }
    const TEKPSettingValues &settings = SettingValues();
    TEKCForm *form = CreateFormWindow();
    form->FormDesc = std::move(desc);
    form->Instance = instance;
    form->setWindowTitle(QString::fromStdString(form->FormDesc->Name));
    if (settings.ModuleWinTabs)
        AddWindowTab(instance, form->FormDesc->Name);

    if (form->LoadActions(moduleId, instance) || form->Actions)
        AddBuiltInCommands(*form->Actions);

    if (!BuildFormControls(*form))
        ShowError("Error creating form");

    form->setVisible(false);
    form->move(0, 0);
    QMdiSubWindow *subWindow = FMdiArea->addSubWindow(form);
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    subWindow->setVisible(false);
    form->SetSubWindow(subWindow);
    if (settings.ModuleWinMax) {
        subWindow->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        subWindow->setGeometry(-100, -100, 1000, 800);
        subWindow->setWindowState(Qt::WindowMaximized);
    } else {
        subWindow->setWindowFlags(Qt::SubWindow | Qt::WindowSystemMenuHint |
                                  Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        subWindow->move(0, 0);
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
    if (!opened) {
        delete frame.data();
        return nullptr;
    }
    if (errors.CurrentError() != 0) {
        ShowUserError("error loading form data", FormatErrorCode(errors.CurrentError()));
        delete subWindow;
        return nullptr;
    }
    form->setVisible(true);
    subWindow->show();
    FMdiArea->setActiveSubWindow(subWindow);
    form->ResetEmptyDates();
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
        form->LoadData(-1, true, errors, this);
        if (errors.CurrentError() != 0)
            ShowUserError("refreshing values", FormatErrorCode(errors.CurrentError()));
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

int TEKCModuleForm::TabOfInstance(std::int32_t instance) const
{
    if (!WindowList)
        return -1;
    for (int i = 0; i < WindowList->Count(); ++i)
        if (WindowList->Items(i)->Instance == instance)
            return i;
    return -1;
}

void TEKCModuleForm::CreateTabStrip()
{
    const bool withClose = SettingValues().ModuleWinMax;
    auto *panel = new TTabPanel(centralWidget());
    panel->setObjectName("TabPanel");
    panel->setFixedHeight(kTabPanelHeight);
    // The close button comes first among the panel's children.
    if (withClose) {
        FTabCloseButton = new QToolButton(panel);
        FTabCloseButton->setObjectName("TabClose");
        FTabCloseButton->setIcon(QIcon(TabCloseGlyph()));
        FTabCloseButton->setIconSize(QSize(kTabCloseGlyph, kTabCloseGlyph));
        FTabCloseButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
        FTabCloseButton->setFocusPolicy(Qt::NoFocus);
        FTabCloseButton->setGeometry(panel->width() - 19, 2, kTabCloseSize, kTabCloseSize);
        connect(FTabCloseButton, &QToolButton::clicked, this, [this] { TabClose(); });
    }
    FTabStrip = new QTabBar(panel);
    FTabStrip->setObjectName("TabStrip");
    FTabStrip->setFocusPolicy(Qt::NoFocus);
    FTabStrip->setAttribute(Qt::WA_Hover);
    FTabStrip->setExpanding(false);
    FTabStrip->setDrawBase(true);
    FTabStrip->setUsesScrollButtons(true);
    FTabStrip->setElideMode(Qt::ElideNone);
    FTabStrip->setFixedHeight(kTabPanelHeight);
    FTabStrip->setGeometry(0, 0, withClose ? panel->width() - 21 : panel->width(), kTabPanelHeight);
    connect(FTabStrip, &QTabBar::currentChanged, this,
            [this](int index) { TabControlChange(index); });
    panel->OnResize = [this, panel, withClose] {
        if (panel != FTabPanel)
            return;
        if (withClose)
            TabPanelResize();
        else if (FTabStrip)
            FTabStrip->setGeometry(0, 0, panel->width(), kTabPanelHeight);
    };
    FTabPanel = panel;
    // Toolbars of the window stay above the panel: they live in the window's
    // own toolbar areas, outside the central widget that holds the panel.
    FCentralLayout->insertWidget(0, panel);
    panel->show();
}

void TEKCModuleForm::DestroyTabStrip()
{
    QWidget *panel = FTabPanel;
    FTabPanel = nullptr;
    FTabStrip = nullptr;
    FTabCloseButton = nullptr;
    if (!panel)
        return;
    FCentralLayout->removeWidget(panel);
    DiscardControl(panel);
}

void TEKCModuleForm::AddWindowTab(std::int32_t instance, const std::string &caption)
{
    if (!SettingValues().ModuleWinTabs || !WindowList || FDestroying)
        return;
    TPaintSuspension suspended(this);
    if (!FTabStrip)
        CreateTabStrip();
    WindowList->Add()->Instance = instance;
    // Setting the tab from here is no pick of the user's.
    const QSignalBlocker blocker(FTabStrip);
    const int index = FTabStrip->addTab(QString::fromStdString(caption));
    FTabStrip->setCurrentIndex(index);
}

void TEKCModuleForm::RemoveWindowTab(std::int32_t instance)
{
    if (FDestroying || !WindowList)
        return;
    const int index = TabOfInstance(instance);
    if (index < 0)
        return;
    TPaintSuspension suspended(this);
    WindowList->Delete(index);
    if (FTabStrip) {
        const QSignalBlocker blocker(FTabStrip);
        if (index < FTabStrip->count())
            FTabStrip->removeTab(index);
        if (FTabStrip->count() > 0)
            return;
    }
    DestroyTabStrip();
}

void TEKCModuleForm::TabPanelResize()
{
    if (!FTabPanel || !FTabStrip)
        return;
    const int width = FTabPanel->width();
    FTabStrip->setGeometry(0, 0, std::max(0, width - 21), kTabPanelHeight);
    if (FTabCloseButton)
        FTabCloseButton->move(width - 19, 2);
}

void TEKCModuleForm::TabControlChange(int index)
{
    // A tab without its item would be a fault of ours; it activates nothing.
    if (!WindowList || index < 0 || index >= WindowList->Count())
        return;
    ActivateWindow(WindowList->Items(index)->Instance);
}

void TEKCModuleForm::TabClose()
{
    if (TEKCForm *child = ActiveChild())
        child->CloseWindow();
}

void TEKCModuleForm::ActivateWindow(std::int32_t instance)
{
    TEKCForm *form = ChildOfInstance(instance);
    QMdiSubWindow *subWindow = form ? form->SubWindow() : nullptr;
    if (!subWindow)
        return;
    TPaintSuspension suspended(this);
    FMdiArea->setActiveSubWindow(subWindow);
    subWindow->raise();
    if (SettingValues().ModuleWinMax && !subWindow->isMaximized())
        subWindow->showMaximized();
}

void TEKCModuleForm::SelectWindowTab(TEKCForm &form)
{
    if (FTabStrip) {
        const int index = TabOfInstance(form.Instance);
        if (index >= 0 && index < FTabStrip->count()) {
            const QSignalBlocker blocker(FTabStrip);
            FTabStrip->setCurrentIndex(index);
        }
    }
    UpdateShortcutBar(true);
    UpdateActionState();
}

void TEKCModuleForm::SwitchWindow(bool forward)
{
    if (!FTabStrip || !WindowList)
        return;
    const int count = std::min(FTabStrip->count(), WindowList->Count());
    const int index = SwitchTabIndex(FTabStrip->currentIndex(), count, forward);
    if (index < 0)
        return;
    ActivateWindow(WindowList->Items(index)->Instance);
}

TEKShiftState TEKCModuleForm::HeldShiftState() const
{
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    TEKShiftState state = 0;
    if (held & Qt::ControlModifier)
        state |= ekssCtrl;
    if (held & Qt::ShiftModifier)
        state |= ekssShift;
    if (held & Qt::AltModifier)
        state |= ekssAlt;
    return state;
}

void TEKCModuleForm::UpdateShortcutBar(bool force)
{
    if (FDestroying)
        return;
    try {
        const TEKShiftState state = HeldShiftState();
        if (!force && state == FShortcutShiftState)
            return;
        FShortcutShiftState = state;
        if (!FShortcutBar)
            return;
        TPaintSuspension suspended(FShortcutBar);
        const QList<QWidget *> old =
            FShortcutBar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (auto it = old.crbegin(); it != old.crend(); ++it)
            DiscardControl(*it);

        // The right edge of the last control on the bar; none yet.
        int lastRight = -1;
        const QString label = QString::fromStdString(ShortcutStateLabel(state));
        if (!label.isEmpty()) {
            auto *modifiers = new QLabel(label, FShortcutBar);
            modifiers->setObjectName("ShortcutLabel");
            const int width = modifiers->fontMetrics().horizontalAdvance(label) + 10;
            modifiers->setGeometry(5, 3, width, kShortcutControlHeight);
            modifiers->show();
            lastRight = 5 + width;
        }

        TEKCForm *child = ActiveChild();
        const QPointer<TEKCForm> target = child ? child : static_cast<TEKCForm *>(this);
        const QFontMetrics metrics(font());
        for (const TEKShortcutButton &plan :
             PlanShortcutBar(Actions.get(), child ? child->Actions.get() : nullptr, state)) {
            const QString caption = QString::fromStdString(plan.Caption);
            auto *button = new QToolButton(FShortcutBar);
            button->setText(caption);
            button->setFocusPolicy(Qt::NoFocus);
            button->setProperty("tag", plan.CommandId);
            const int width = metrics.horizontalAdvance(caption) + 10;
            const int left = lastRight < 0 ? 1 : lastRight + 3;
            button->setGeometry(left, 1, width, kShortcutControlHeight);
            connect(button, &QToolButton::clicked, this, [target, button] {
                if (target)
                    target->CommandClick(button);
            });
            button->show();
            lastRight = left + width;
        }
    } catch (...) {
        // The bar may stay partly filled; painting resumes with the guard.
    }
}

namespace {

// The post-actions as the module window carries them out: the active child
// is the one at the moment each post-action runs.
class TPostActionTarget : public IEKPostActionTarget
{
public:
    explicit TPostActionTarget(TEKCModuleForm &module) : Module(module) {}

    void CloseActiveChild() override
    {
        if (TEKCForm *child = Module.ActiveChild())
            child->CloseWindow();
    }
    void ShowMessage(const std::string &message) override { ShowInfo(message); }
    bool OpenForm(std::int32_t formId, std::int32_t entityId, std::int32_t instance) override
    {
        return Module.OpenForm(formId, entityId, instance) != nullptr;
    }
    void RefreshFormValues(std::int32_t instance) override { Module.RefreshFormValues(instance); }
    bool ShowDocument(std::int32_t docId) override { return ChildOrModule().ShowDocument(docId); }
    bool SetFormData(const TEKFormData &values) override
    {
        TEKCForm *child = Module.ActiveChild();
        return !child || child->SetFormData(values);
    }
    void PreviewReport(std::int32_t dataId) override
    {
        if (TEKCForm *child = Module.ActiveChild())
            child->PreviewReport(dataId);
    }
    void RefreshModuleMenu() override { Module.RefreshModuleMenu(); }
    bool SaveDocumentToFile(std::int32_t docType, std::int32_t docId,
                            const std::string &fileName) override
    {
        return ChildOrModule().SaveDocumentToFile(docType, docId, fileName);
    }

private:
    TEKCForm &ChildOrModule()
    {
        TEKCForm *child = Module.ActiveChild();
        return child ? *child : Module;
    }

    TEKCModuleForm &Module;
};

} // namespace

void TEKCModuleForm::RunPostActions(TEKPostActionList &list)
{
    TPostActionTarget target(*this);
    RunPostActionList(list, target);
}

void TEKCModuleForm::SetPendingPostActions(std::unique_ptr<TEKPostActionList> list)
{
    FPendingPostActions = std::move(list);
}

void TEKCModuleForm::PostNotice(TEKFormNotice notice, std::int32_t param)
{
    if (FDestroying)
        return;
    if (FNotices.Post(notice, param, FKeyShift))
        QCoreApplication::postEvent(this, new QEvent(kNoticeEvent));
}

void TEKCModuleForm::HandleNotice(const TEKNoticeEntry &entry)
{
    switch (entry.Notice) {
    case NoticeChildDestroyed:
        if (TEKCForm *child = ActiveChild())
            ActivateWindow(child->Instance);
        MergeMenus();
        WindowClose1->setEnabled(ActiveChild() != nullptr);
        UpdateShortcutBar(true);
        UpdateActionState();
        break;
    case NoticeChildActivated:
        try {
            if (TEKCForm *child = ActiveChild())
                SelectWindowTab(*child);
            MergeMenus();
            WindowClose1->setEnabled(ActiveChild() != nullptr);
            UpdateActionState();
        } catch (...) {
        }
        break;
    case NoticeKeyState:
        KeyState(entry.Param, entry.Shift);
        break;
    case NoticePostActions:
        if (FPendingPostActions) {
            // The list leaves the field first: a post-action may hand over a new one.
            std::unique_ptr<TEKPostActionList> list = std::move(FPendingPostActions);
            try {
                RunPostActions(*list);
            } catch (const std::exception &e) {
                WriteLog(9, "TEKCModuleForm.PostActions", e.what());
            } catch (...) {
                WriteLog(9, "TEKCModuleForm.PostActions", "unknown failure");
            }
        }
        break;
    }
}

void TEKCModuleForm::KeyState(std::int32_t key, TEKShiftState shift)
{
    UpdateShortcutBar(false);
    if (key == 0)
        return;
    QPointer<TEKCForm> child = ActiveChild();
    const std::vector<TEKKeyHit> hits =
        FindKeyActions(Actions.get(), child ? child->Actions.get() : nullptr,
                       static_cast<std::uint16_t>(key), shift);
    for (const TEKKeyHit &hit : hits) {
        if (!hit.InChild)
            ExecuteCommand(hit.CommandId);
        else if (child)
            child->ExecuteCommand(hit.CommandId);
    }
}

void TEKCModuleForm::ChildActivated(QMdiSubWindow *subWindow)
{
    if (!subWindow)
        return;
    if (auto *form = qobject_cast<TEKCForm *>(subWindow->widget()))
        form->FormActivate();
}

bool TEKCModuleForm::event(QEvent *event)
{
    if (event->type() == kNoticeEvent) {
        const QPointer<TEKCModuleForm> self(this);
        TEKNoticeEntry entry;
        while (self && FNotices.Take(entry))
            HandleNotice(entry);
        return true;
    }
    // A window deleted under a waiting call would pull the frame of the wait
    // away; the deletion is held back until the outermost wait has returned.
    if (event->type() == QEvent::DeferredDelete && IsLoadingData()) {
        FDeleteWhenIdle = true;
        return true;
    }
    return TEKCForm::event(event);
}

bool TEKCModuleForm::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    // A key event the receiver ignored travels on to its parents. Events
    // live on the stack, so a new one may come at the address of the last:
    // the time stamp, key and type tell them apart.
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (event == FLastKeyEvent && FLastKeyReceiver && type == FLastKeyType &&
        keyEvent->key() == FLastKey && keyEvent->timestamp() == FLastKeyTime) {
        auto *last = qobject_cast<QWidget *>(FLastKeyReceiver.data());
        if (last && last != widget && widget->isAncestorOf(last))
            return false;
    }
    FLastKeyEvent = event;
    FLastKeyReceiver = watched;
    FLastKeyType = type;
    FLastKey = keyEvent->key();
    FLastKeyTime = keyEvent->timestamp();
    FKeyShift = ShiftStateOf(*keyEvent);
    const std::uint16_t key = type == QEvent::KeyPress ? VirtualKeyOf(*keyEvent) : 0;

    TEKCForm *form = nullptr;
    for (QWidget *w = widget; w && !form; w = w->parentWidget())
        form = qobject_cast<TEKCForm *>(w);
    if (form && form != this) {
        if (form->KeyPreview) {
            if (type == QEvent::KeyPress)
                form->FormKeyDown(key);
            else
                form->FormKeyUp();
        }
    } else {
        PostNotice(NoticeKeyState, key);
    }
    return false;
}

void TEKCModuleForm::changeEvent(QEvent *event)
{
    TEKCForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TEKCModuleForm::closeEvent(QCloseEvent *event)
{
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
    if (ProgramHaltRequested()) {
        event->ignore();
        return;
    }
    Qt::WidgetAttribute action = Qt::WA_DeleteOnClose;
    FormClose(action);
    event->accept();
}

void TEKCModuleForm::CloseChildren()
{
    BeginBusy();
    for (int i = 0; i < kMaxChildCloses; ++i) {
        const QList<QMdiSubWindow *> subWindows = FMdiArea->subWindowList(QMdiArea::CreationOrder);
        if (subWindows.isEmpty())
            break;
        QMdiSubWindow *first = subWindows.first();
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
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    EndBusy();
}

QString TEKCModuleForm::StatusPanelText(int index) const
{
    if (index < 0 || index > 1 || !FPanels[index])
        return QString();
    return FPanels[index]->text();
}

void TEKCModuleForm::SetStatusPanel(int index, const QString &text)
{
    if (FPanels[index] && FPanels[index]->text() != text)
        FPanels[index]->setText(text);
}

TEKPCallRes TEKCModuleForm::BackgroundCall(bool wantXML, TEKXML &request,
                                           std::unique_ptr<TEKStream> &respStream,
                                           std::unique_ptr<TEKXML> &respXML)
{
    const QPointer<TEKCModuleForm> self(this);
    ++FLoadingDepth;

    TEKCallWaitHooks hooks;
    // Events keep being handled after the window is gone: the call thread's
    // steps arrive through them, and the wait ends only when it has finished.
    hooks.ProcessEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    // A window destroyed under its wait takes the call along: the answer
    // would have nowhere to go.
    hooks.Abandoned = [self] { return self.isNull(); };
    hooks.ShowProgress = [self](const std::string &status, long long elapsedMs) {
        if (!self)
            return;
        self->SetStatusPanel(0, QString::fromStdString(status));
        self->SetStatusPanel(1, QString::number(elapsedMs));
    };
    const TEKPCallRes result = WaitForBackgroundCall(wantXML, request, respStream, respXML, hooks);
    if (!self)
        return result;
    --FLoadingDepth;
    if (FLoadingDepth == 0 && FDeleteWhenIdle)
        PostDeferredDelete();
    return result;
}

void TEKCModuleForm::PostDeferredDelete()
{
    FDeleteWhenIdle = false;
    // The toolkit takes one deferred deletion per object, and the one swallowed
    // during the wait used it up. A stand-in posted here carries the deletion
    // with the toolkit's rule of when it may run: back in the event loop from
    // which the waiting call was made.
    auto *standIn = new QObject;
    connect(standIn, &QObject::destroyed, this, [this] {
        if (IsLoadingData())
            FDeleteWhenIdle = true;
        else
            delete this;
    });
    standIn->deleteLater();
}

TEKPCallRes TEKCModuleForm::BackgroundCallXML(TEKXML &request, std::unique_ptr<TEKXML> &response)
{
    std::unique_ptr<TEKStream> unused;
    return BackgroundCall(true, request, unused, response);
}

TEKPCallRes TEKCModuleForm::BackgroundCallStream(TEKXML &request,
                                                 std::unique_ptr<TEKStream> &response)
{
    std::unique_ptr<TEKXML> unused;
    return BackgroundCall(false, request, response, unused);
}
