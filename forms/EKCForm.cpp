#include "EKCForm.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCLog.h"
#include "EKPCall.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKShortCut.h"
#include "EKXML.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimeEdit>

namespace {

// The close protocol's view of one window.
class TFormCloseEnv : public IEKCloseEnv
{
public:
    explicit TFormCloseEnv(TEKCForm &form) : Form(form) {}

    bool IsLoadingData() const override
    {
        const IEKModuleHost *host = Form.ModuleHost();
        return host && host->IsLoadingData();
    }
    TEKPCallRes SendFormClose(const TEKXML &request) override
    {
        std::unique_ptr<TEKXML> response;
        return GetSrvXML(request, response);
    }
    void SaveLayout() override
    {
        if (Form.FormDesc && Form.FormDesc->FormType == ekftBrowse)
            Form.SaveGridColumns();
        Form.SaveCoordinates();
    }
    bool Confirm(const std::string &question) override { return ::Confirm(question, false); }
    void ReportCallError(const std::string &title) override { ::ReportCallError(title); }
    void HaltProgram() override
    {
        RequestProgramHalt();
        // Ends the event loop of the run; nothing else is closed on the way.
        QCoreApplication::exit(0);
    }

    TEKCForm &Form;
};

bool ChildOnlyCoordinatesOff(const TEKCForm &form)
{
    return SettingValues().ModuleWinMax && form.IsMdiChild();
}

} // namespace

static TEKProgramCommands &ProgramCommandsStore()
{
    static TEKProgramCommands commands;
    return commands;
}

void SetProgramCommands(TEKProgramCommands commands)
{
    ProgramCommandsStore() = std::move(commands);
}

const TEKProgramCommands &ProgramCommands()
{
    return ProgramCommandsStore();
}

TEKCForm::TEKCForm(QWidget *owner) : TEKCFrmRoot(owner)
{
    TEKCForm::DoFormCreate();
}

TEKCForm::~TEKCForm()
{
    FDestroying = true;
    TEKCForm::DoFormDestroy();
}

void TEKCForm::DoFormCreate()
{
    ModuleForm = qobject_cast<TEKCForm *>(parentWidget());
    Actions.reset();
    FormDesc.reset();
    DataPack.reset();
    QuickFilterPanel = nullptr;
    QuickFilterColumns.reset();
    ColumnChoice = nullptr;
    ColumnChoiceRef.reset();
    Instance = 0;
    MouseDownPos.X = 0;
    MouseDownPos.Y = 0;
    EmptyDateFields = std::make_unique<TEKIntCollection>();
}

void TEKCForm::DoFormDestroy()
{
    EmptyDateFields.reset();
    Actions.reset();
    FormDesc.reset();
    DataPack.reset();
    ColumnChoiceRef.reset();
    ColumnChoice = nullptr;
    QuickFilterColumns.reset();
    if (!ModuleForm)
        return;
    try {
        IEKModuleHost *host = dynamic_cast<IEKModuleHost *>(ModuleForm.data());
        if (host && IsMdiChild()) {
            if (SettingValues().ModuleWinTabs)
                host->RemoveWindowTab(Instance);
            host->PostNotice(NoticeChildDestroyed, 0);
        }
    } catch (...) {
        // A module window on its way out must not stop this one going.
    }
}

TEKCForm *TEKCForm::GetModuleForm() const
{
    if (IsMdiChild())
        return ModuleForm.data();
    if (IsMdiFrame())
        return const_cast<TEKCForm *>(this);
    return nullptr;
}

IEKModuleHost *TEKCForm::ModuleHost() const
{
    return dynamic_cast<IEKModuleHost *>(GetModuleForm());
}

std::int32_t TEKCForm::ModuleId() const
{
    const TEKCForm *module = GetModuleForm();
    return module && module->FormDesc ? module->FormDesc->FormId : 0;
}

std::unique_ptr<TEKBFormDesc> TEKCForm::LoadDescription(std::int32_t moduleId, std::int32_t formId,
                                                        std::int32_t instance,
                                                        std::int32_t entityId)
{
    TEKPCallContext context;
    return context.LoadFormDesc(moduleId, formId, entityId, instance);
}

bool TEKCForm::LoadActions(std::int32_t moduleId, std::int32_t instance)
{
    Actions.reset();
    if (!FormDesc)
        return false;
    TEKPCallContext context;
    return context.LoadFormActions(moduleId, FormDesc->FormId, FormDesc->EntityId, instance,
                                   Actions);
}

void TEKCForm::LoadCoordinates()
{
    TEKBProfileManager *store = FormProfileStore();
    if (!store || !FormDesc || ChildOnlyCoordinatesOff(*this))
        return;
    const std::string value =
        store->GetValue(ekpiFormCoor, BoundsProfileName(FormDesc->FormId, FormDesc->EntityId));
    TEKFormBounds bounds;
    if (value.empty() || !ParseBounds(value, bounds))
        return;
    QWidget *frame = IsMdiChild() ? FSubWindow.data() : this;
    if (!frame)
        return;
    frame->move(bounds.Left, bounds.Top);
    frame->resize(bounds.Width, bounds.Height);
}

void TEKCForm::SaveCoordinates()
{
    TEKBProfileManager *store = FormProfileStore();
    if (!store || !FormDesc || ChildOnlyCoordinatesOff(*this))
        return;
    const QWidget *frame = IsMdiChild() ? FSubWindow.data() : this;
    if (!frame)
        return;
    const QRect r = frame->geometry();
    store->SetValue(ekpiFormCoor, BoundsProfileName(FormDesc->FormId, FormDesc->EntityId),
                    FormatBounds({r.left(), r.top(), r.width(), r.height()}));
}

void TEKCForm::BuildMenu(QMenuBar *menuBar, bool forModuleWindow)
{
    if (!menuBar)
        return;
    TEKCForm *module = IsMdiChild() ? ModuleForm.data() : this;
    const TEKFormActions *moduleActions = module ? module->Actions.get() : nullptr;
    const TEKFormActions *ownActions = IsMdiFrame() ? nullptr : Actions.get();
    IEKModuleHost *host = ModuleHost();
    for (const TEKMenuPlan &plan : PlanMenuBar(moduleActions, ownActions, forModuleWindow)) {
        auto *menu = new QMenu(QString::fromStdString(plan.Caption), menuBar);
        menu->setProperty("groupIndex", plan.GroupIndex);
        for (const TEKMenuItemPlan &item : plan.Items) {
            switch (item.Kind) {
            case TEKMenuItemKind::Command: {
                // The shortcut is shown, not bound: keys reach the commands
                // through the module window's key notice.
                QString caption = QString::fromStdString(item.Caption);
                if (!item.ShortCut.empty())
                    caption += '\t' + QString::fromStdString(item.ShortCut);
                QAction *action = menu->addAction(caption);
                action->setData(item.CommandId);
                connect(action, &QAction::triggered, this,
                        [this, action] { CommandClick(action); });
                break;
            }
            case TEKMenuItemKind::Disabled:
                menu->addAction(QString::fromStdString(item.Caption))->setEnabled(false);
                break;
            case TEKMenuItemKind::Separator:
                menu->addSeparator();
                break;
            case TEKMenuItemKind::EditItems:
                if (host)
                    host->FillEditMenu(menu);
                break;
            case TEKMenuItemKind::WindowItems:
                if (host)
                    host->FillWindowMenu(menu);
                break;
            }
        }
        menuBar->addMenu(menu);
    }
}

void TEKCForm::SetFormMenuBar(QMenuBar *menuBar)
{
    if (FMenuBar == menuBar)
        return;
    delete FMenuBar;
    FMenuBar = menuBar;
    if (FMenuBar) {
        FMenuBar->setParent(this);
        FMenuBar->hide();
    }
}

QWidget *TEKCForm::FindControl(const QString &name) const
{
    const QString wanted = name.toLower();
    auto search = [&wanted](const QObject *parent) -> QWidget * {
        if (!parent)
            return nullptr;
        for (QObject *child : parent->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (widget && widget->objectName().toLower() == wanted)
                return widget;
        }
        return nullptr;
    };
    if (QWidget *found = search(this))
        return found;
    return search(centralWidget());
}

bool TEKCForm::CloseWindow()
{
    if (IsMdiChild()) {
        QMdiSubWindow *subWindow = SubWindow();
        return subWindow && subWindow->close();
    }
    return close();
}

void TEKCForm::CommandClick(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    if (action)
        ExecuteCommand(action->data().toInt());
    else if (sender)
        ExecuteCommand(sender->property("tag").toInt());
}

void TEKCForm::ExecuteCommand(std::int32_t id)
{
    const IEKModuleHost *host = ModuleHost();
    switch (RouteCommand(id, host && host->IsLoadingData(), Actions.get(), IsMdiChild())) {
    case TEKCommandRoute::Ignore:
        return;
    case TEKCommandRoute::ClientCommand:
        ExecuteClientCommand(id);
        return;
    case TEKCommandRoute::ModuleWindow:
        if (ModuleForm)
            ModuleForm->ExecuteCommand(id);
        return;
    case TEKCommandRoute::Unknown:
        ShowUserError("form action", FormatErrorCode(ekbeFormAction));
        return;
    case TEKCommandRoute::Action:
        break;
    }
    const TEKActionListItem *action = Actions->GetActionById(id);
    if (!action->PredQuestText.empty() && !Confirm(action->PredQuestText, false))
        return;
    ExecuteAction(id);
}

void TEKCForm::ExecuteAction(std::int32_t) {}

void TEKCForm::ExecuteClientCommand(std::int32_t id)
{
    switch (id) {
    case ekccCloseModule:
        if (TEKCForm *module = GetModuleForm())
            module->close();
        break;
    case ekccCloseWindow:
        if (IsMdiChild())
            CloseWindow();
        break;
    case ekccNextWindow:
    case ekccPreviousWindow:
        if (IEKModuleHost *host = ModuleHost())
            host->SwitchWindow(id == ekccNextWindow);
        break;
    case ekccAbout:
        if (ProgramCommands().ShowAbout)
            ProgramCommands().ShowAbout();
        break;
    case ekccConnectionInfo:
        if (ProgramCommands().ShowConnectionInfo)
            ProgramCommands().ShowConnectionInfo();
        break;
    case ekccUserInfo:
        if (ProgramCommands().ShowUserInfo)
            ProgramCommands().ShowUserInfo();
        break;
    case ekccHelpContents:
        if (ProgramCommands().ShowHelpContents)
            ProgramCommands().ShowHelpContents();
        break;
    case ekccHelpKeyword:
        if (ProgramCommands().ShowHelpKeyword)
            ProgramCommands().ShowHelpKeyword(std::string());
        break;
    default:
        break;
    }
}

void TEKCForm::LoadData(std::int32_t, bool, TEKBErrorStack &, IEKModuleHost *) {}

void TEKCForm::FormActivate()
{
    try {
        if (IsMdiChild() && ModuleForm) {
            if (QMdiSubWindow *subWindow = SubWindow())
                subWindow->showMaximized();
            if (IEKModuleHost *host = ModuleHost()) {
                host->PostNotice(NoticeChildActivated, 0);
                host->PostNotice(NoticeKeyState, 0);
            }
        } else if (IsMdiFrame()) {
            if (IEKModuleHost *host = ModuleHost())
                host->PostNotice(NoticeKeyState, 0);
        }
    } catch (...) {
        // Activation never fails for the user.
    }
}

void TEKCForm::FormClose(Qt::WidgetAttribute &action)
{
    DoFormClose(action);
}

void TEKCForm::FormCloseQuery(bool &canClose)
{
    DoFormCloseQuery(canClose);
}

void TEKCForm::FormKeyDown(std::uint16_t key)
{
    if (FDestroying || !IsMdiChild() || !ModuleForm)
        return;
    if (IEKModuleHost *host = ModuleHost())
        host->PostNotice(NoticeKeyState, key);
}

void TEKCForm::FormKeyUp()
{
    FormKeyDown(0);
}

void TEKCForm::FormShow()
{
    for (QObject *child : children())
        if (auto *picker = qobject_cast<QTimeEdit *>(child))
            picker->setDisplayFormat("H:mm");
}

void TEKCForm::DoFormClose(Qt::WidgetAttribute &) {}

void TEKCForm::DoFormCloseQuery(bool &canClose)
{
    TFormCloseEnv env(*this);
    canClose = RunCloseProtocol(FormDesc.get(), ModuleId(), Instance, env);
}

void TEKCForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    // A closed child is always destroyed: its sub-window deletes itself.
    Qt::WidgetAttribute action = Qt::WA_DeleteOnClose;
    FormClose(action);
    event->accept();
}

void TEKCForm::showEvent(QShowEvent *event)
{
    TEKCFrmRoot::showEvent(event);
    FormShow();
}

std::uint16_t TEKCForm::VirtualKeyOf(const QKeyEvent &event)
{
    int key = event.key();
    if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab;
    if (key == 0 || key == Qt::Key_unknown)
        return 0;
    const QString name = QKeySequence(key).toString(QKeySequence::PortableText);
    return NameToKey(name.toStdString());
}

TEKShiftState TEKCForm::ShiftStateOf(const QKeyEvent &event)
{
    TEKShiftState state = 0;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier)
        state |= ekssShift;
    if (modifiers & Qt::AltModifier)
        state |= ekssAlt;
    if (modifiers & Qt::ControlModifier)
        state |= ekssCtrl;
    return state;
}
