// The form window: its life cycle, menus and commands; its other concerns are
// handed to the units it owns.

#include "EKCForm.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormData.h"
#include "EKBFormDesc.h"
#include "EKCActionLogic.h"
#include "EKCBrowseLoader.h"
#include "EKCDBGrid.h"
#include "EKCFieldControls.h"
#include "EKCFieldFaults.h"
#include "EKCFormDataLogic.h"
#include "EKCFormDocuments.h"
#include "EKCFormEdits.h"
#include "EKCFormLayout.h"
#include "EKCLog.h"
#include "EKCSortFilter.h"
#include "EKCWidgetProperties.h"
#include "EKPCall.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKXML.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>

namespace {

// The close protocol's view of one window.
class TFormCloseEnv : public IEKCloseEnv
{
public:
    // Holds a reference to the window, so it must not outlive it; DoFormCloseQuery keeps it on its
    // stack for the length of one close query.
    explicit TFormCloseEnv(TEKCForm &form) : Form(form) {}

    bool IsLoadingData() const override
    {
        const IEKModuleHost *host = Form.ModuleHost();
        // A window without a module host counts as not loading.
        return host && host->IsLoadingData();
    }
    TEKPCallRes SendFormClose(const TEKXML &request) override
    {
        std::unique_ptr<TEKXML> response;
        // The response is dropped; only the call's result decides the close.
        return GetSrvXML(request, response);
    }
    void SaveLayout() override
    {
        // Grid columns are saved only for a browse form that has both a grid and a data group; the
        // bounds are saved for every kind.
        if (Form.FormDesc && Form.FormDesc->FormType == ekftBrowse) {
            const TEKFormDataGroup *group = Form.FormDesc->DataGroup();
            if (Form.Grid && group)
                Form.SaveGridColumns(*Form.Grid, group->Id);
        }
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

} // namespace

// FEdits is made with new rather than a unique_ptr because, as its member note says, it is a child
// of the window, and the window's object tree deletes it.
TEKCForm::TEKCForm(QWidget *owner)
    : TEKCFrmRoot(owner), FBrowse(std::make_unique<TEKCBrowseLoader>(*this)),
      FDocuments(std::make_unique<TEKCFormDocuments>(*this)),
      FSortFilter(std::make_unique<TEKCSortFilter>(*this)), FEdits(new TEKCFormEdits(*this))
{
    // Qualified call: during construction only this class's version could run anyway, and the
    // qualification makes that plain.
    TEKCForm::DoFormCreate();
}

TEKCForm::~TEKCForm()
{
    // Set before the teardown so FormKeyDown posts no key notices while the window is being
    // destroyed.
    FDestroying = true;
    TEKCForm::DoFormDestroy();
}

void TEKCForm::DoFormCreate()
{
    // The module window is the owner given to the constructor; an owner that is not a TEKCForm
    // leaves it null.
    ModuleForm = qobject_cast<TEKCForm *>(parentWidget());
    Actions.reset();
    FormDesc.reset();
    DataPack.reset();
    QuickFilterPanel = nullptr;
    QuickFilterColumns.reset();
    ColumnChoice = nullptr;
    ColumnChoiceRef.reset();
    Instance = 0;
    // EmptyDateFields exists from creation until DoFormDestroy resets it, which is why LoadData
    // and ResetEmptyDates still test it.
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
    // Without a module window there is no host to tell that this window went.
    if (!ModuleForm)
        return;
    try {
        // The host interface is reached by a cross-cast, since TEKCForm itself does not derive
        // from IEKModuleHost; a module window that does not implement it is skipped.
        IEKModuleHost *host = dynamic_cast<IEKModuleHost *>(ModuleForm.data());
        if (host && IsMdiChild()) {
            // The window's tab is removed only when the "ModuleWinTabs" setting is on; the
            // destroyed notice is posted in either case.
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

bool TEKCForm::CanStartCall() const
{
    const IEKModuleHost *host = ModuleHost();
    return ::CanStartCall(host != nullptr, host && host->IsLoadingData());
}

std::int32_t TEKCForm::ModuleId() const
{
    const TEKCForm *module = GetModuleForm();
    // Gives 0 when there is no module window or its description is not loaded; a frame gives its
    // own form id.
    return module && module->FormDesc ? module->FormDesc->FormId : 0;
}

TEKFormAddress TEKCForm::Address() const
{
    // Without a description, for example, the address is {ModuleId(), 0, 0, Instance}.
    return {ModuleId(), FormDesc ? FormDesc->FormId : 0, FormDesc ? FormDesc->EntityId : 0,
            Instance};
}

std::unique_ptr<TEKBFormDesc> TEKCForm::LoadDescription(const TEKFormAddress &address)
{
    TEKPCallContext context;
    return context.LoadFormDesc(address);
}

bool TEKCForm::LoadActions(std::int32_t moduleId, std::int32_t instance)
{
    // Reset first, so that a missing description or a failed call leaves the window without
    // actions.
    Actions.reset();
    if (!FormDesc)
        return false;
    TEKPCallContext context;
    return context.LoadFormActions({moduleId, FormDesc->FormId, FormDesc->EntityId, instance},
                                   Actions);
}

void TEKCForm::LoadCoordinates()
{
    LoadFormBounds(*this);
}

void TEKCForm::SaveCoordinates()
{
    SaveFormBounds(*this);
}

void IEKModuleHost::AddPrintItem(QMenu *menu, const QString &caption)
{
    if (menu)
        menu->addAction(caption)->setEnabled(false);
}

void TEKCForm::BuildMenu(QMenuBar *menuBar, bool forModuleWindow)
{
    if (!menuBar)
        return;
    // A child combines its module window's actions with its own. A frame passes its actions as the
    // module's and none as its own, so they are not listed twice.
    TEKCForm *module = IsMdiChild() ? ModuleForm.data() : this;
    const TEKFormActions *moduleActions = module ? module->Actions.get() : nullptr;
    const TEKFormActions *ownActions = IsMdiFrame() ? nullptr : Actions.get();
    IEKModuleHost *host = ModuleHost();
    for (const TEKMenuPlan &plan : PlanMenuBar(moduleActions, ownActions, forModuleWindow)) {
        auto *menu = new QMenu(QString::fromStdString(plan.Caption), menuBar);
        // Each menu carries the group index of its plan as a dynamic property.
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
                // The command id travels in the action's data, and CommandClick reads it back from
                // there.
                action->setData(item.CommandId);
                // Connected with this window as the context, so the connection ends when the
                // window is destroyed.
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
            case TEKMenuItemKind::PrintItem: {
                const QString caption =
                    QString::fromStdString(item.Caption) + '\t' +
                    QString::fromStdString(item.ShortCut);
                // Without a host the print item is still shown, disabled.
                if (host)
                    host->AddPrintItem(menu, caption);
                else
                    menu->addAction(caption)->setEnabled(false);
                break;
            }
            }
        }
        menuBar->addMenu(menu);
    }
}

void TEKCForm::SetFormMenuBar(QMenuBar *menuBar)
{
    // Setting the same bar again returns early, so the bar is never deleted while it is still in
    // use.
    if (FMenuBar == menuBar)
        return;
    delete FMenuBar;
    FMenuBar = menuBar;
    if (FMenuBar) {
        // Reparented so that the window owns it; it stays hidden because the module window shows
        // it.
        FMenuBar->setParent(this);
        FMenuBar->hide();
    }
}

QWidget *TEKCForm::FindControl(const QString &name) const
{
    // Both sides are compared in lower case, so "C12" finds a control named "c12".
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
    // The window's own direct children are searched first, then the field surface's; deeper
    // descendants are never reached.
    if (QWidget *found = search(this))
        return found;
    return search(FieldSurface());
}

QWidget *TEKCForm::FieldSurface() const
{
    QWidget *central = centralWidget();
    // When the central widget is a scroll area, the controls are on the widget it scrolls.
    // Otherwise the central widget itself is used, which may be null.
    if (auto *scroll = qobject_cast<QScrollArea *>(central); scroll && scroll->widget())
        return scroll->widget();
    return central;
}

QList<QLineEdit *> TEKCForm::LineEdits() const
{
    // Direct children only: the window's own edits come first, then those of the field surface.
    QList<QLineEdit *> edits = findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly);
    if (const QWidget *surface = FieldSurface())
        edits += surface->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly);
    return edits;
}

QWidget *TEKCForm::FirstTabStop(QWidget &area, bool skipButtons)
{
    // Walks the focus chain from the widget after area until it comes back round to area.
    // isAncestorOf drops widgets outside area, and isHidden tests only the widget's own hidden
    // flag.
    for (QWidget *w = area.nextInFocusChain(); w && w != &area; w = w->nextInFocusChain())
        if (area.isAncestorOf(w) && w->isEnabled() && !w->isHidden() &&
            (w->focusPolicy() & Qt::TabFocus) &&
            !(skipButtons && qobject_cast<QAbstractButton *>(w)))
            return w;
    return nullptr;
}

bool TEKCForm::CloseWindow()
{
    if (IsMdiChild()) {
        QMdiSubWindow *subWindow = SubWindow();
        // False when there is no sub-window, or when the sub-window's close was refused.
        return subWindow && subWindow->close();
    }
    return close();
}

// --- Commands --------------------------------------------------------------------

void TEKCForm::CommandClick(QObject *sender)
{
    // Menu actions carry the id in their data; other senders, such as buttons, carry it in the
    // kCommandIdProperty property. A missing property converts to 0.
    auto *action = qobject_cast<QAction *>(sender);
    if (action)
        ExecuteCommand(action->data().toInt());
    else if (sender)
        ExecuteCommand(sender->property(kCommandIdProperty).toInt());
}

void TEKCForm::ExecuteCommand(std::int32_t id)
{
    const IEKModuleHost *host = ModuleHost();
    // RouteCommand decides from the id, whether a background load is running, the actions and the
    // window kind; only the Action route falls through to the code below.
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
        ShowUserError("form action", FormatErrorReport(ekbeFormAction, UnknownCommandReason(id)));
        return;
    case TEKCommandRoute::Action:
        break;
    }
    const TEKActionListItem *action = Actions->GetActionById(id);
    // An action with a question asks it first; a "no" runs nothing.
    if (!action->PredQuestText.empty() && !Confirm(action->PredQuestText, false))
        return;
    ExecuteAction(id);
}

void TEKCForm::ExecuteAction(std::int32_t id)
{
    TEKFormData values;
    // GetFormValues has already shown the faulty fields when it fails.
    if (!GetFormValues(values))
        return;
    // After the values: a value that cannot be sent stops the action before
    // any file leaves.
    if (!FDocuments->SendFileFields())
        return;
    const std::unique_ptr<TEKXML> request = MakeActionRequest(Address(), id, values);
    std::unique_ptr<TEKPostActionList> list;
    // When the call fails, Accepted is not reached, so the edits still count as unsaved.
    if (CallFormAction(*request, list) != ekacrOK) {
        ReportCallError("Calling form action");
        return;
    }
    // The server has what the window shows: nothing is unsaved any more.
    FEdits->Accepted();
    if (!list)
        return;
    IEKModuleHost *host = ModuleHost();
    if (!host)
        return;
    // The list passes to the host; the posted notice runs it once the current handler has
    // returned.
    host->SetPendingPostActions(std::move(list));
    host->PostNotice(NoticePostActions, 0);
}

void TEKCForm::ExecuteClientCommand(std::int32_t id)
{
    const TEKProgramCommands &commands = ProgramCommands();
    // Client commands without a handler do nothing.
    const auto run = [](const std::function<void()> &command) {
        if (command)
            command();
    };
    switch (id) {
    case ekccCloseModule:
        // For a frame this closes the window itself; for a child, its module window.
        if (TEKCForm *module = GetModuleForm())
            module->close();
        break;
    case ekccCloseWindow:
        // Only an MDI child is closed by this command.
        if (IsMdiChild())
            CloseWindow();
        break;
    case ekccNextWindow:
    case ekccPreviousWindow:
        if (IEKModuleHost *host = ModuleHost())
            host->SwitchWindow(id == ekccNextWindow);
        break;
    case ekccAbout:
        run(commands.ShowAbout);
        break;
    case ekccConnectionInfo:
        run(commands.ShowConnectionInfo);
        break;
    case ekccUserInfo:
        run(commands.ShowUserInfo);
        break;
    case ekccHelpContents:
        run(commands.ShowHelpContents);
        break;
    case ekccHelpKeyword:
        if (commands.ShowHelpKeyword)
            commands.ShowHelpKeyword(std::string());
        break;
    case ekccLogInAgain:
        run(commands.LogInAgain);
        break;
    default:
        break;
    }
}

// --- Field values ----------------------------------------------------------------

bool TEKCForm::GetFormValues(TEKFormData &values) const
{
    const TEKFormDataGroup *group = FormDesc ? FormDesc->DataGroup() : nullptr;
    // A form without a data group sends no values and still succeeds.
    if (!group)
        return true;
    switch (FormDesc->FormType) {
    case ekftFreeForm: {
        const TEKCFieldControls controls(*this);
        std::vector<TEKFieldFault> faults;
        const bool read = CollectFreeFormValues(
            *group, [&controls](const TEKFormDataGrItem &field) { return controls.Read(field); },
            values, faults);
        // Called even without faults, so marks left from an earlier attempt are cleared.
        ShowFieldFaults(controls, *group, faults, "form action");
        return read;
    }
    case ekftBrowse:
        // A browse form without a data pack passes a null data set.
        CollectBrowseValues(*group, DataPack ? DataPack->DataSet() : nullptr, values);
        return true;
    default:
        return true;
    }
}

bool TEKCForm::SetFormData(const TEKFormData &values)
{
    // Returns before ServerSet, so a rejected set marks nothing as set by the server.
    if (!TEKCFieldControls(*this).SetValues(values, FormDesc ? FormDesc->DataGroup() : nullptr))
        return false;
    // Values the server set are not the user's edits.
    std::vector<std::int32_t> fields;
    // The id of every value given is passed to ServerSet, including ids that SetValues skipped.
    for (int i = 0; i < values.Count(); ++i)
        fields.push_back(values.Items().Items(i)->Id);
    FEdits->ServerSet(fields);
    return true;
}

void TEKCForm::ResetEmptyDates()
{
    // Loaded runs even without EmptyDateFields.
    if (EmptyDateFields)
        TEKCFieldControls(*this).ResetEmptyDates(*EmptyDateFields);
    // The pickers now show what was loaded.
    FEdits->Loaded();
}

// --- Documents and files ---------------------------------------------------------

bool TEKCForm::ShowDocument(std::int32_t docId)
{
    return FDocuments->ShowDocument(docId);
}

bool TEKCForm::SaveDocumentToFile(std::int32_t docType, std::int32_t docId,
                                  const std::string &fileName)
{
    return FDocuments->SaveDocumentToFile(docType, docId, fileName);
}

void TEKCForm::PreviewReport(std::int32_t) {}

void TEKCForm::LoadDocumentFile()
{
    FDocuments->LoadDocumentFile();
}

void TEKCForm::PrintShownDocument(bool preview)
{
    FDocuments->PrintShownDocument(preview);
}

std::unique_ptr<QMenu> TEKCForm::MakeDocumentMenu(const QPoint &pos)
{
    return FDocuments->MakeDocumentMenu(pos);
}

void TEKCForm::SelFileName(QObject *sender)
{
    // Nothing happens when the sender is null or carries no file position.
    const QVariant position = sender ? sender->property(kFilePositionProperty) : QVariant();
    if (position.isValid())
        FDocuments->ChooseFieldFile(position.toInt());
}

// --- Data loading ----------------------------------------------------------------

void TEKCForm::LoadData(std::int32_t locateKey, bool reload, TEKBErrorStack &errors,
                        IEKModuleHost *moduleForm)
{
    // Scoped object held for the whole load, on every return path.
    const TEKBusyScope busy;
    // Cleared before each load so that Write collects only this answer's empty dates.
    if (EmptyDateFields)
        EmptyDateFields->Clear();
    if (!FormDesc)
        return;
    // A document window shows a file of its own and asks for no data.
    if (FormDesc->FormType == ekftShowDoc) {
        LoadDocumentFile();
        return;
    }
    const TEKFormDataGroup *group = FormDesc->DataGroup();
    if (!group)
        return;
    if (FormDesc->FormType != ekftFreeForm && FormDesc->FormType != ekftBrowse) {
        ShowUserError("loading form data",
                      FormatErrorReport(ekbeFormKind, FormKindReason(FormDesc->FormId)));
        return;
    }
    // Without a host the load returns silently and pushes no error.
    if (!moduleForm)
        return;
    // self turns null if the window is destroyed during the background call; every later use of
    // members is checked against it.
    const QPointer<TEKCForm> self(this);
    bool loaded = false;
    std::string reason;
    try {
        const std::unique_ptr<TEKXML> request = MakeGetDataRequest(Address(), group->Id, reload);
        // A free form writes the answer into its controls; a browse form passes locateKey and
        // reload on to the browse loader.
        loaded = FormDesc->FormType == ekftFreeForm
                     ? LoadFreeFormData(*request, *moduleForm, *group, self, reason)
                     : FBrowse->Load(*request, *moduleForm, *group, locateKey, reload, self);
    } catch (const std::exception &e) {
        WriteLog(9, "TEKCForm.LoadData", e.what());
        reason = std::string("the data could not be loaded: ") + e.what();
    } catch (...) {
        WriteLog(9, "TEKCForm.LoadData", "unknown failure");
        reason = "the data could not be loaded";
    }
    // The stack is the caller's: it outlives this window.
    if (!loaded)
        errors.Push(ekbeLoadFormData, reason);
    else if (self && FormDesc && FormDesc->FormType == ekftFreeForm)
        FEdits->Loaded();
}

bool TEKCForm::LoadFreeFormData(TEKXML &request, IEKModuleHost &host, const TEKFormDataGroup &group,
                                const QPointer<TEKCForm> &self, std::string &reason)
{
    std::unique_ptr<TEKXML> answer;
    const TEKPCallRes result = host.BackgroundCallXML(request, answer);
    // A destroyed window, a failed call or an empty answer counts as loaded: nothing is written
    // and no error is pushed.
    if (!self || result != ekpcrOK || !answer)
        return true;
    bool complete = true;
    const TEKCFieldControls controls(*this);
    // ReadFreeFormValues sets complete to false when a value's field id is not a number. The
    // values it did read are still written before the false is returned.
    for (const TEKFreeFormValue &value : ReadFreeFormValues(*answer, complete)) {
        const TEKFormDataGrItem *field = group.GetItemByFieldId(value.FieldId);
        // Values for a field id that is not in the group are skipped.
        if (field && !controls.Write(value, group, EmptyDateFields.get())) {
            TEKValueWrite write;
            reason = ValueLoadReason(field->Caption, value,
                                     PlanValueWrite(value, field->EdStringLines == 1, 0, write));
            return false;
        }
    }
    if (!complete)
        reason = "a value of the answer has a field id that is not a number";
    return complete;
}

void TEKCForm::DataSetAfterScroll(TEKMemDataSet &dataSet)
{
    FBrowse->AfterScroll(dataSet);
}

bool TEKCForm::MoreRowsMayWait() const
{
    return FBrowse->MoreRowsMayWait();
}

bool TEKCForm::FetchRemainingRows()
{
    return FBrowse->FetchRemainingRows();
}

void TEKCForm::LoadGridColumns(TEKCDBGrid &grid, std::int32_t dataGroupId)
{
    LoadGridLayout(*this, grid, dataGroupId);
}

void TEKCForm::SaveGridColumns(TEKCDBGrid &grid, std::int32_t dataGroupId)
{
    SaveGridLayout(*this, grid, dataGroupId);
}

// --- Sorting and the quick filter ------------------------------------------------

void TEKCForm::GridMouseDown(const QPoint &screenPos)
{
    FSortFilter->GridMouseDown(screenPos);
}

void TEKCForm::GridTitleClick(const std::string &fieldName, const QPoint &screenPos)
{
    FSortFilter->GridTitleClick(fieldName, screenPos);
}

void TEKCForm::SortByField(const std::string &fieldName)
{
    FSortFilter->SortBy(fieldName);
}

const std::string &TEKCForm::ActiveFilterText() const
{
    return FSortFilter->ActiveFilterText();
}

void TEKCForm::ActivateRow(bool byEnter)
{
    const TEKCForm *module = GetModuleForm();
    const TEKFormActions *moduleActions =
        module && module != this ? module->Actions.get() : nullptr;
    if (byEnter && !EnterRunsDefaultAction(moduleActions, Actions.get()))
        return;
    // An id of 0 means the form has no default action.
    if (const std::int32_t id = DefaultActionId(Actions.get()); id != 0)
        ExecuteCommand(id);
}

void TEKCForm::SelectQuickFilterColumns(QObject *)
{
    FSortFilter->SelectQuickFilterColumns();
}

void TEKCForm::ApplyQuickFilter(QObject *sender)
{
    FSortFilter->ApplyQuickFilter(sender);
}

void TEKCForm::ClearQuickFilter(QObject *sender)
{
    FSortFilter->ClearQuickFilter(sender);
}

// --- Published handlers and window events ----------------------------------------

void TEKCForm::FormActivate()
{
    try {
        if (IsMdiChild() && ModuleForm) {
            // An activated child fills its module window's area before the host is told.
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

void TEKCForm::FormClose(Qt::WidgetAttribute &)
{
    // A closed window is always destroyed; nothing is left to decide here.
}

void TEKCForm::FormCloseQuery(bool &canClose)
{
    DoFormCloseQuery(canClose);
}

void TEKCForm::FormKeyDown(std::uint16_t key)
{
    // Keys are not forwarded during destruction, by a window that is not an MDI child, or by one
    // without a module window.
    if (FDestroying || !IsMdiChild() || !ModuleForm)
        return;
    if (IEKModuleHost *host = ModuleHost())
        host->PostNotice(NoticeKeyState, key);
}

void TEKCForm::FormKeyUp()
{
    // A key release posts the key state with key 0.
    FormKeyDown(0);
}

void TEKCForm::FormShow()
{
    TEKCFieldControls(*this).SetTimeFormats();
}

void TEKCForm::DoFormCloseQuery(bool &canClose)
{
    TFormCloseEnv env(*this);
    // Unsaved edits are asked about before anything goes to the server; a
    // close the user cancels sends nothing.
    std::vector<QPointer<TEKCForm>> changed;
    std::vector<TEKChangedForm> named;
    // The question is skipped without a description, while a load is running, or when the user has
    // already answered for this close.
    if (FormDesc && !env.IsLoadingData() && !FDiscardAnswered)
        for (TEKCForm *form : ClosedWithThis())
            if (form->Edits().HasChanges()) {
                changed.emplace_back(form);
                named.push_back(form->Edits().ChangedForm());
            }
    // The answered flag is used for one close only.
    FDiscardAnswered = false;
    // A declined question sends nothing to the server.
    if (!named.empty() && !::Confirm(DiscardQuestion(named), false)) {
        canClose = false;
        return;
    }
    canClose = RunCloseProtocol(FormDesc.get(), Address(), env);
    if (!canClose)
        return;
    // Windows held by QPointer that went away during the close protocol are skipped.
    for (const QPointer<TEKCForm> &form : changed)
        if (form) {
            form->Edits().Discard();
            // Marked so that the windows' own closes, which follow, do not ask again.
            form->SetDiscardAnswered();
        }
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
    // The base class handles the show first; then the time formats are set and the focus is
    // placed.
    TEKCFrmRoot::showEvent(event);
    FormShow();
    FocusFirstControl();
}

void TEKCForm::FocusFirstControl()
{
    // A form window opens ready for typing: a browse form in its grid, a
    // free form in its first field that takes the focus. The sub-window has
    // given the focus to the first widget of the chain when it was activated
    // (the quick filter panel's button, say), so that choice is overridden
    // once; a window shown again keeps the focus where it was.
    QWidget *surface = FieldSurface();
    if (IsMdiFrame() || !surface || FFocusPlaced)
        return;
    // Set before any focus is given, so even a failed placement is not repeated on later shows.
    FFocusPlaced = true;
    if (Grid && Grid->isEnabled()) {
        Grid->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Buttons are not skipped here, so the first stop may be a button.
    if (QWidget *first = FirstTabStop(*surface, false))
        first->setFocus(Qt::TabFocusReason);
}
