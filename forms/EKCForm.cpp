#include "EKCForm.h"

#include "EKBActions.h"
#include "EKBFormData.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCActionLogic.h"
#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKCDocLogic.h"
#include "EKCLog.h"
#include "EKCPrint.h"
#include "EKCQuickFilterLogic.h"
#include "EKPCall.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKMemDataSet.h"
#include "EKQtDatePicker.h"
#include "EKQtMaskEdit.h"
#include "EKQtNumEdit.h"
#include "EKShortCut.h"
#include "EKXML.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>
#include <optional>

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
    void SaveLayout() override;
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

const TEKFormDataGroup *DataGroupOf(const TEKBFormDesc &desc)
{
    if (!desc.Container || desc.Container->ContainerType != ekfctDataGroup)
        return nullptr;
    return desc.Container->DataGroup.get();
}

// The editors of code lists publish their values as properties: this layer
// reads them without knowing the editor classes.
bool HasProperty(const QObject &object, const char *name)
{
    return object.metaObject()->indexOfProperty(name) >= 0;
}

// The busy cursor for the span of a scope.
class TBusyScope
{
public:
    TBusyScope() { BeginBusy(); }
    ~TBusyScope() { EndBusy(); }
    TBusyScope(const TBusyScope &) = delete;
    TBusyScope &operator=(const TBusyScope &) = delete;
};

void TFormCloseEnv::SaveLayout()
{
    if (Form.FormDesc && Form.FormDesc->FormType == ekftBrowse) {
        const TEKFormDataGroup *group = DataGroupOf(*Form.FormDesc);
        if (auto *grid = qobject_cast<TEKCDBGrid *>(Form.Grid); grid && group)
            Form.SaveGridColumns(*grid, group->Id);
    }
    Form.SaveCoordinates();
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

static TEKFileDialogs &FileDialogsStore()
{
    static TEKFileDialogs dialogs;
    return dialogs;
}

void SetFileDialogs(TEKFileDialogs dialogs)
{
    FileDialogsStore() = std::move(dialogs);
}

const TEKFileDialogs &FileDialogs()
{
    return FileDialogsStore();
}

namespace {

// Paths travel as the file system spells them, not as display text.
std::string LocalPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString DisplayPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string ChooseOpenFile(QWidget *parent)
{
    if (const auto &choose = FileDialogs().ChooseOpenFile)
        return choose(parent);
    return LocalPath(QFileDialog::getOpenFileName(parent));
}

std::string ChooseSaveFile(QWidget *parent, const std::string &suggestedName)
{
    if (const auto &choose = FileDialogs().ChooseSaveFile)
        return choose(parent, suggestedName);
    return LocalPath(
        QFileDialog::getSaveFileName(parent, QString(), QString::fromStdString(suggestedName)));
}

// The first widget inside area at which Tab stops, in Tab order; buttons
// are passed over when skipButtons is set. Null when there is none.
QWidget *FirstTabStop(QWidget &area, bool skipButtons)
{
    for (QWidget *w = area.nextInFocusChain(); w && w != &area; w = w->nextInFocusChain())
        if (area.isAncestorOf(w) && w->isEnabled() && !w->isHidden() &&
            (w->focusPolicy() & Qt::TabFocus) &&
            !(skipButtons && qobject_cast<QAbstractButton *>(w)))
            return w;
    return nullptr;
}

std::string UnwritableFileText(const std::string &fileName, const std::string &reason)
{
    if (fileName.empty())
        return "There is no folder for temporary files.";
    return "The file " + fileName + " cannot be written: " + reason;
}

} // namespace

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

void TEKCForm::ExecuteAction(std::int32_t id)
{
    TEKFormData values;
    if (!GetFormValues(values))
        return;
    // After the values: a value that cannot be sent stops the action before
    // any file leaves.
    if (!SendFileFields())
        return;
    const std::unique_ptr<TEKXML> request =
        MakeActionRequest(ModuleId(), id, FormDesc ? FormDesc->FormId : 0,
                          FormDesc ? FormDesc->EntityId : 0, Instance, values);
    std::unique_ptr<TEKPostActionList> list;
    if (CallFormAction(*request, list) != ekacrOK) {
        ReportCallError("Calling form action");
        return;
    }
    if (!list)
        return;
    auto *host = dynamic_cast<IEKModuleHost *>(IsMdiFrame() ? this : ModuleForm.data());
    if (!host)
        return;
    host->SetPendingPostActions(std::move(list));
    host->PostNotice(NoticePostActions, 0);
}

bool TEKCForm::GetFormValues(TEKFormData &values) const
{
    const TEKFormDataGroup *group = FormDesc ? DataGroupOf(*FormDesc) : nullptr;
    if (!group)
        return true;
    switch (FormDesc->FormType) {
    case ekftFreeForm: {
        std::string message;
        if (CollectFreeFormValues(
                *group, [this](const TEKFormDataGrItem &field) { return ReadControl(field); },
                values, message))
            return true;
        ShowUserError("form action", message);
        return false;
    }
    case ekftBrowse: {
        const auto *pack = dynamic_cast<const TEKCDataPack *>(DataPack.get());
        CollectBrowseValues(*group, pack ? pack->DataSet() : nullptr, values);
        return true;
    }
    default:
        return true;
    }
}

bool TEKCForm::SendFileFields()
{
    const TEKFormDataGroup *group = FormDesc ? DataGroupOf(*FormDesc) : nullptr;
    if (!group || FormDesc->FormType != ekftFreeForm)
        return true;
    const TEKFileFieldsResult result = ::SendFileFields(
        *group,
        [this](const TEKFormDataGrItem &field) {
            const auto *edit = qobject_cast<const QLineEdit *>(
                FindControl(QString::fromStdString(FieldIdToName(field.FieldId))));
            return edit ? LocalPath(edit->text()) : std::string();
        },
        [](const std::string &fileName) { return UploadFile(fileName); });
    if (result.OK)
        return true;
    ShowUserError(result.Title, result.Text);
    return false;
}

TEKControlReading TEKCForm::ReadControl(const TEKFormDataGrItem &field) const
{
    TEKControlReading reading;
    const QString name = QString::fromStdString(FieldIdToName(field.FieldId));
    QWidget *control = FindControl(field.DataType == ekdtDateTime ? name + "_d" : name);
    if (!control)
        return reading;
    switch (field.DataType) {
    case ekdtDate:
    case ekdtTime:
    case ekdtDateTime: {
        auto *picker = qobject_cast<TEKDatePicker *>(control);
        if (!picker)
            return reading;
        reading.Found = true;
        reading.Checked = picker->Checked();
        reading.DateTime = picker->DateTime();
        if (field.DataType == ekdtDateTime) {
            QWidget *time = FindControl(name + "_t");
            if (auto *masked = qobject_cast<TEKMaskEdit *>(time))
                reading.Text = masked->Text().toStdString();
            else if (auto *edit = qobject_cast<QLineEdit *>(time))
                reading.Text = edit->text().toStdString();
        }
        return reading;
    }
    case ekdtCodeList:
        if (qobject_cast<QComboBox *>(control) && HasProperty(*control, "SelectedCode")) {
            reading.Found = true;
            reading.Code = control->property("SelectedCode").toInt();
        }
        return reading;
    case ekdtSetCList:
        if (qobject_cast<QListWidget *>(control) && HasProperty(*control, "SelectedValues")) {
            reading.Found = true;
            reading.Text = control->property("SelectedValues").value<std::string>();
        }
        return reading;
    case ekdtBool:
        if (auto *box = qobject_cast<QCheckBox *>(control)) {
            reading.Found = true;
            reading.Checked = box->isChecked();
        }
        return reading;
    case ekdtNumeric:
        if (auto *edit = qobject_cast<TEKNumEdit *>(control)) {
            reading.Found = true;
            reading.Number = edit->Value();
        }
        return reading;
    default:
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            reading.Found = true;
            reading.Text = edit->text().toStdString();
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
            reading.Found = true;
            reading.Text = memo->toPlainText().toStdString();
        }
        return reading;
    }
}

bool TEKCForm::SetFormData(const TEKFormData &values)
{
    auto controlOf = [this](const TEKFormDataListItem &item) {
        return FindControl(QString::fromStdString(FieldIdToName(item.Id)));
    };
    auto isCheckList = [](const QWidget *control) {
        return qobject_cast<const QListWidget *>(control) &&
               HasProperty(*control, "SelectedValues");
    };
    // A set of codes that a check list cannot take would leave that list
    // half set: such values are refused before anything changes.
    for (int i = 0; i < values.Count(); ++i) {
        const TEKFormDataListItem &item = *values.Items().Items(i);
        if (item.DataType != ekdtSetCList || !isCheckList(controlOf(item)) ||
            IsCodeSetText(FormValueText(item.Value)))
            continue;
        const TEKFormDataGroup *group = FormDesc ? DataGroupOf(*FormDesc) : nullptr;
        const TEKFormDataGrItem *field = group ? group->GetItemByFieldId(item.Id) : nullptr;
        ShowUserError("setting form values",
                      FieldValueMessage(field ? field->Caption : FieldIdToName(item.Id),
                                        "the value is not a list of codes"));
        return false;
    }
    for (int i = 0; i < values.Count(); ++i) {
        const TEKFormDataListItem &item = *values.Items().Items(i);
        QWidget *control = controlOf(item);
        if (!control)
            continue;
        switch (item.DataType) {
        case ekdtString:
            if (auto *edit = qobject_cast<QLineEdit *>(control))
                edit->setText(QString::fromStdString(FormValueText(item.Value)));
            else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
                memo->setPlainText(QString::fromStdString(FormValueText(item.Value)));
            break;
        case ekdtCodeList:
            if (qobject_cast<QComboBox *>(control) && HasProperty(*control, "SelectedCode"))
                control->setProperty("SelectedCode", FormValueCode(item.Value));
            break;
        case ekdtSetCList:
            if (isCheckList(control))
                control->setProperty("SelectedValues",
                                     QVariant::fromValue(FormValueText(item.Value)));
            break;
        default:
            break;
        }
    }
    return true;
}

bool TEKCForm::ShowDocument(std::int32_t docId)
{
    IEKModuleHost *host = ModuleHost();
    if (!host) {
        ShowUserError("showing document", "The window belongs to no module window.");
        return false;
    }
    const QPointer<TEKCForm> self(this);
    const QPointer<TEKCForm> module(GetModuleForm());
    const std::unique_ptr<TEKXML> request = MakeShowDocRequest(ModuleId(), docId);
    std::unique_ptr<TEKStream> answer;
    const TEKPCallRes result = host->BackgroundCallStream(*request, answer);
    if (!self || !module)
        return false;
    if (result != ekpcrOK || !answer) {
        ReportCallError("showing document");
        return false;
    }
    const std::int32_t number = NextDocumentNumber();
    const std::string file = DocumentFileName(number);
    std::string reason;
    if (!WriteDocumentFile(file, answer->View(), TEKWriteTarget::ClientFile, reason)) {
        ShowUserError("showing document", UnwritableFileText(file, reason));
        return false;
    }
    TEKCForm *window = host->OpenForm(kDocumentFormId, 0, number);
    if (!window)
        return false;
    // Also here, not only in its data loading: the window shows the file it
    // was opened for whatever its loading did.
    window->LoadDocumentFile();
    return true;
}

bool TEKCForm::SaveDocumentToFile(std::int32_t docType, std::int32_t docId,
                                  const std::string &fileName)
{
    IEKModuleHost *host = ModuleHost();
    if (!host) {
        ShowUserError("saving document", "The window belongs to no module window.");
        return false;
    }
    const QPointer<TEKCForm> self(this);
    const QPointer<TEKCForm> module(GetModuleForm());
    const std::string target = ChooseSaveFile(this, SuggestedFileName(fileName));
    if (!self || !module)
        return false;
    if (target.empty())
        return true;
    const std::unique_ptr<TEKXML> request = MakeSaveDocRequest(ModuleId(), docType, docId);
    std::unique_ptr<TEKStream> answer;
    const TEKPCallRes result = host->BackgroundCallStream(*request, answer);
    if (!self || !module)
        return false;
    if (result != ekpcrOK || !answer) {
        ReportCallError("saving document");
        return false;
    }
    std::string reason;
    if (!WriteDocumentFile(target, answer->View(), TEKWriteTarget::UserChoice, reason)) {
        ShowUserError("saving document", UnwritableFileText(target, reason));
        return false;
    }
    return true;
}

void TEKCForm::PreviewReport(std::int32_t) {}

void TEKCForm::LoadDocumentFile()
{
    auto *browser = qobject_cast<QTextBrowser *>(Browser);
    const std::string file = DocumentFileName(Instance);
    if (!browser || file.empty())
        return;
    SetupDocumentPrinting();
    browser->setSource(QUrl::fromLocalFile(DisplayPath(file)));
}

void TEKCForm::SetupDocumentPrinting()
{
    auto *browser = qobject_cast<QTextBrowser *>(Browser);
    if (!browser || FDocumentPrinting)
        return;
    FDocumentPrinting = true;
    browser->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(browser, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        auto *shown = qobject_cast<QTextBrowser *>(Browser);
        if (!shown)
            return;
        // The menu is the window's child: a window gone while the menu is
        // open took the menu with it.
        const QPointer<QMenu> menu = MakeDocumentMenu(pos).release();
        menu->exec(shown->viewport()->mapToGlobal(pos));
        delete menu.data();
    });
    auto *print = new QAction(this);
    print->setShortcut(QKeySequence::Print);
    print->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(print, &QAction::triggered, this, [this] { PrintShownDocument(false); });
    addAction(print);
}

std::unique_ptr<QMenu> TEKCForm::MakeDocumentMenu(const QPoint &pos)
{
    auto *browser = qobject_cast<QTextBrowser *>(Browser);
    std::unique_ptr<QMenu> menu(browser ? browser->createStandardContextMenu(pos) : new QMenu);
    menu->setParent(this, menu->windowFlags());
    menu->addSeparator();
    QAction *print = menu->addAction(QString::fromStdString(FormText(16)), this,
                                     [this] { PrintShownDocument(false); });
    print->setShortcut(QKeySequence::Print);
    menu->addAction(QString::fromStdString(FormText(33)), this,
                    [this] { PrintShownDocument(true); });
    return menu;
}

void TEKCForm::PrintShownDocument(bool preview)
{
    auto *browser = qobject_cast<QTextBrowser *>(Browser);
    if (!browser)
        return;
    if (preview)
        PreviewDocument(this, *browser->document());
    else
        PrintDocument(this, *browser->document());
}

QList<QLineEdit *> TEKCForm::LineEdits() const
{
    QList<QLineEdit *> edits = findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly);
    if (const QWidget *surface = centralWidget())
        edits += surface->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly);
    return edits;
}

void TEKCForm::SelFileName(QObject *sender)
{
    const QVariant tag = sender ? sender->property("Tag") : QVariant();
    if (!tag.isValid())
        return;
    const QPointer<TEKCForm> self(this);
    const std::string path = ChooseOpenFile(this);
    if (!self || path.empty())
        return;
    const QString chosen = DisplayPath(path);
    for (QLineEdit *edit : LineEdits()) {
        const QVariant editTag = edit->property("Tag");
        if (editTag.isValid() && editTag.toInt() == tag.toInt()) {
            edit->setText(chosen);
            break;
        }
    }
    const TEKFormDataGroup *group = FormDesc ? DataGroupOf(*FormDesc) : nullptr;
    const TEKFormDataGrItem *nameField = nullptr;
    for (int i = 0; group && i < group->Count(); ++i)
        if (group->Items(i)->IsFileName)
            nameField = group->Items(i);
    if (!nameField)
        return;
    QWidget *control = FindControl(QString::fromStdString(FieldIdToName(nameField->FieldId)));
    const QString bareName = QFileInfo(chosen).fileName();
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(bareName);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        memo->setPlainText(bareName);
}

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

void TEKCForm::LoadData(std::int32_t locateKey, bool reload, TEKBErrorStack &errors,
                        IEKModuleHost *moduleForm)
{
    const TBusyScope busy;
    if (EmptyDateFields)
        EmptyDateFields->Clear();
    if (!FormDesc)
        return;
    // A document window shows a file of its own and asks for no data.
    if (FormDesc->FormType == ekftShowDoc) {
        LoadDocumentFile();
        return;
    }
    const TEKFormDataGroup *group = DataGroupOf(*FormDesc);
    if (!group)
        return;
    if (FormDesc->FormType != ekftFreeForm && FormDesc->FormType != ekftBrowse) {
        ShowUserError("loading form data", FormatErrorCode(ekbeFormKind));
        return;
    }
    if (!moduleForm)
        return;
    const QPointer<TEKCForm> self(this);
    bool loaded = false;
    try {
        const std::unique_ptr<TEKXML> request = MakeGetDataRequest(
            ModuleId(), FormDesc->FormId, FormDesc->EntityId, Instance, group->Id, reload);
        loaded = FormDesc->FormType == ekftFreeForm
                     ? LoadFreeFormData(*request, *moduleForm, *group, self)
                     : LoadBrowseData(*request, *moduleForm, *group, locateKey, reload, self);
    } catch (const std::exception &e) {
        WriteLog(9, "TEKCForm.LoadData", e.what());
    } catch (...) {
        WriteLog(9, "TEKCForm.LoadData", "unknown failure");
    }
    // The stack is the caller's: it outlives this window.
    if (!loaded)
        errors.Push(ekbeLoadFormData);
}

bool TEKCForm::LoadFreeFormData(TEKXML &request, IEKModuleHost &host, const TEKFormDataGroup &group,
                                const QPointer<TEKCForm> &self)
{
    std::unique_ptr<TEKXML> answer;
    const TEKPCallRes result = host.BackgroundCallXML(request, answer);
    if (!self || result != ekpcrOK || !answer)
        return true;
    bool complete = true;
    const std::vector<TEKFreeFormValue> values = ReadFreeFormValues(*answer, complete);
    for (const TEKFreeFormValue &value : values)
        if (group.GetItemByFieldId(value.FieldId) && !WriteFreeFormValue(value, group))
            return false;
    return complete;
}

bool TEKCForm::WriteFreeFormValue(const TEKFreeFormValue &value, const TEKFormDataGroup &group)
{
    const TEKFormDataGrItem *field = group.GetItemByFieldId(value.FieldId);
    const bool seconds = field && field->EdStringLines == 1;
    TEKValueWrite write;
    if (!PlanValueWrite(value, seconds, Today(), write)) {
        WriteLog(9, "TEKCForm.LoadData",
                 "field " + std::to_string(value.FieldId) + ": the value cannot be read as " +
                     DataTypeToName(NameToDataType(value.Type)));
        return false;
    }
    if (write.Target == TEKValueTarget::None)
        return true;
    const QString name = QString::fromStdString(FieldIdToName(value.FieldId));
    QWidget *control =
        FindControl(write.Target == TEKValueTarget::DateTimePair ? name + "_d" : name);
    if (!control)
        return true;
    // A control of another kind than the type needs.
    const bool otherKind = !write.SkipOtherKind;
    const QString text = QString::fromStdString(write.Text);
    switch (write.Target) {
    case TEKValueTarget::TextOrMemo:
        if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
            memo->setPlainText(text);
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setText(text);
        return true;
    case TEKValueTarget::LineEdit:
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setText(text);
        return true;
    case TEKValueTarget::CheckBox:
        if (auto *box = qobject_cast<QCheckBox *>(control))
            box->setChecked(write.Checked);
        return true;
    case TEKValueTarget::DatePicker:
    case TEKValueTarget::TimePicker: {
        auto *picker = qobject_cast<TEKDatePicker *>(control);
        if (!picker)
            return !otherKind;
        picker->SetDateTime(write.DateTime);
        picker->SetChecked(write.Checked);
        if (write.EmptyDate && EmptyDateFields)
            EmptyDateFields->AddInt(value.FieldId);
        return true;
    }
    case TEKValueTarget::DateTimePair: {
        auto *picker = qobject_cast<TEKDatePicker *>(control);
        if (!picker)
            return !otherKind;
        if (write.SetDate)
            picker->SetDateTime(write.DateTime);
        picker->SetChecked(write.Checked);
        if (!write.HasText)
            return true;
        QWidget *time = FindControl(name + "_t");
        if (auto *masked = qobject_cast<TEKMaskEdit *>(time))
            masked->SetText(text);
        else if (auto *edit = qobject_cast<QLineEdit *>(time))
            edit->setText(text);
        return true;
    }
    case TEKValueTarget::CodeListCombo:
        if (!qobject_cast<QComboBox *>(control) || !HasProperty(*control, "SelectedCode"))
            return !otherKind;
        control->setProperty("SelectedCode", write.Code);
        return true;
    case TEKValueTarget::NumEdit:
        if (auto *edit = qobject_cast<TEKNumEdit *>(control)) {
            edit->SetValue(write.Number);
            return true;
        }
        return !otherKind;
    case TEKValueTarget::CheckListBox:
        if (!qobject_cast<QListWidget *>(control) || !HasProperty(*control, "SelectedValues"))
            return !otherKind;
        control->setProperty("SelectedValues", QVariant::fromValue(write.Text));
        return true;
    case TEKValueTarget::None:
        return true;
    }
    return true;
}

bool TEKCForm::LoadBrowseData(TEKXML &request, IEKModuleHost &host, const TEKFormDataGroup &group,
                              std::int32_t locateKey, bool reload, const QPointer<TEKCForm> &self)
{
    const std::string keyField = FieldIdToName(group.PkId);
    std::int64_t key = locateKey;
    if (locateKey == -1) {
        // The current row's key, taken before anything changes.
        key = 0;
        const auto *pack = dynamic_cast<const TEKCDataPack *>(DataPack.get());
        const TEKMemDataSet *dataSet = pack ? pack->DataSet() : nullptr;
        const TEKMemField *field = dataSet ? dataSet->FindField(keyField) : nullptr;
        if (field && dataSet->RecNo() >= 0 && !field->IsNullAt(dataSet->RecNo()))
            key = ReadInt64(field->AsStringAt(dataSet->RecNo())).value_or(0);
    }
    std::unique_ptr<TEKStream> answer;
    const TEKPCallRes result = host.BackgroundCallStream(request, answer);
    if (!self || result != ekpcrOK || !answer)
        return true;
    auto *grid = qobject_cast<TEKCDBGrid *>(Grid);
    const auto rowsOf = [this] {
        const auto *loaded = dynamic_cast<const TEKCDataPack *>(DataPack.get());
        return loaded && loaded->DataSet() ? loaded->DataSet()->RecordCount() : 0;
    };
    const int rowsBefore = reload ? 0 : rowsOf();
    if (reload) {
        // The grid lets go of the old pack before it goes.
        if (grid)
            grid->SetDataPack(nullptr);
        DataPack.reset();
        DataPack = TEKCDataPack::CreateFromStream(answer->Bytes);
    } else {
        auto *pack = dynamic_cast<TEKCDataPack *>(DataPack.get());
        TEKCDataPack::AppendFromStream(pack, answer->Bytes);
    }
    if (reload)
        FChunks.NoteReload(rowsOf());
    else
        FChunks.NoteAppend(rowsOf() - rowsBefore);
    auto *pack = dynamic_cast<TEKCDataPack *>(DataPack.get());
    if (!pack)
        return true;
    if (!grid || grid->DataPack() != pack)
        ShowDataPack(group);
    if (key > 0)
        pack->DataSet()->Locate(keyField, static_cast<long long>(key));
    return true;
}

void TEKCForm::ShowDataPack(const TEKFormDataGroup &group)
{
    auto *pack = dynamic_cast<TEKCDataPack *>(DataPack.get());
    if (!pack)
        return;
    pack->AfterScroll = [this](TEKMemDataSet &dataSet) { DataSetAfterScroll(dataSet); };
    const std::vector<std::string> recNumbers = group.GetRecNumberFields();
    const std::vector<std::string> seconds = group.GetSecondsFields();
    const auto listed = [](const std::vector<std::string> &names, const std::string &name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    TEKMemDataSet &dataSet = *pack->DataSet();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TEKMemField &field = *dataSet.Fields(i);
        if (listed(recNumbers, field.Name()))
            field.SetOnGetText(&TEKCDBGrid::RecNumberGetText);
        if (field.FieldType() == ekdfDateTime)
            field.SetDisplayFormat(GridDateTimeFormat(listed(seconds, field.Name())));
    }
    if (auto *grid = qobject_cast<TEKCDBGrid *>(Grid)) {
        grid->MoreRowsMayWait = [this] { return MoreRowsMayWait(); };
        grid->FetchRemainingRows = [this] { return FetchRemainingRows(); };
        grid->SetDataPack(pack);
    }
}

void TEKCForm::DataSetAfterScroll(TEKMemDataSet &dataSet)
{
    const auto *pack = dynamic_cast<const TEKCDataPack *>(DataPack.get());
    if (!dataSet.Eof() || !pack || pack->Loading() || FNextChunkQueued)
        return;
    const IEKModuleHost *host = ModuleHost();
    if (!host || host->IsLoadingData())
        return;
    // The load runs once the move has returned: the grid and the data set
    // that reported the move are never inside a wait that may destroy them.
    FNextChunkQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { LoadNextChunk(); }, Qt::QueuedConnection);
}

void TEKCForm::LoadNextChunk()
{
    FNextChunkQueued = false;
    IEKModuleHost *host = ModuleHost();
    if (!host || host->IsLoadingData())
        return;
    TEKBErrorStack errors;
    LoadData(0, false, errors, host);
    if (errors.CurrentError() != 0)
        ShowUserError("error loading next data", FormatErrorCode(errors.CurrentError()));
}

void TEKCForm::GridMouseDown(const QPoint &screenPos)
{
    MouseDownPos.X = screenPos.x();
    MouseDownPos.Y = screenPos.y();
}

void TEKCForm::GridTitleClick(const std::string &fieldName, const QPoint &screenPos)
{
    IEKModuleHost *host = ModuleHost();
    if (!host || host->IsLoadingData() || !FormDesc)
        return;
    if (screenPos.x() != MouseDownPos.X || screenPos.y() != MouseDownPos.Y)
        return;
    int fieldId = 0;
    if (fieldName.size() < 2 || !TryStrToInt(std::string_view(fieldName).substr(1), fieldId) ||
        fieldId == 0)
        return;
    TEKFormData values;
    MakeSortValues(fieldId, values);
    const std::unique_ptr<TEKXML> request = MakeActionRequest(
        ModuleId(), kSortActionId, FormDesc->FormId, FormDesc->EntityId, Instance, values);
    // The answer's post-actions are not carried out, so a list that cannot
    // be read does not matter either.
    std::unique_ptr<TEKPostActionList> ignored;
    if (CallFormAction(*request, ignored) == ekacrCallFailed) {
        // The rows shown stay as they are; the user sees no sorting happen.
        WriteLog(8, "TEKCForm.GridTitleClick",
                 "sorting by field " + std::to_string(fieldId) + " failed: " + LastCallErrorText());
        return;
    }
    TEKBErrorStack errors;
    LoadData(-1, true, errors, host);
    if (errors.CurrentError() != 0)
        ShowUserError("error loading sorted data", FormatErrorCode(errors.CurrentError()));
}

void TEKCForm::SelectQuickFilterColumns(QObject *)
{
    const IEKModuleHost *host = ModuleHost();
    if ((host && host->IsLoadingData()) || !ColumnChoiceRef || !ChooseQuickFilterColumns)
        return;
    if (!QuickFilterColumns)
        QuickFilterColumns = std::make_unique<TEKIntCollection>();
    // The dialog moves ids in the collection it is given, also when the user
    // cancels: a cancelled choice must not reach the panel later.
    TEKIntCollection chosen;
    QuickFilterColumns->CopyToList(chosen);
    if (!ChooseQuickFilterColumns("Select columns", chosen, ColumnChoiceRef) || !QuickFilterPanel)
        return;
    chosen.CopyToList(*QuickFilterColumns);
    const QObjectList children = QuickFilterPanel->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *widget = qobject_cast<QWidget *>(*it);
        if (!widget)
            continue;
        if (qobject_cast<QAbstractButton *>(widget) && widget->property("Tag").toInt() == 1)
            continue;
        delete widget;
    }
    if (RebuildQuickFilterPanel)
        RebuildQuickFilterPanel(*this, *QuickFilterPanel);
    // The user chose the columns to filter by: the first condition's editor
    // takes the focus, ready for typing.
    if (QWidget *first = FirstTabStop(*QuickFilterPanel, true))
        first->setFocus(Qt::OtherFocusReason);
    if (TEKBProfileManager *store = FormProfileStore(); store && FormDesc)
        store->SetValue(ekpiQuickFilter,
                        QuickFilterProfileName(FormDesc->FormId, FormDesc->EntityId),
                        FormatQuickFilterColumns(*QuickFilterColumns));
}

void TEKCForm::ApplyQuickFilter(QObject *sender)
{
    IEKModuleHost *host = ModuleHost();
    if (!host || host->IsLoadingData() || !FormDesc || !sender)
        return;
    const TEKFormDataGroup *group = DataGroupOf(*FormDesc);
    const QObject *panel = sender->parent();
    if (!group || !panel)
        return;
    std::vector<TEKQuickFilterReading> readings;
    for (const QObject *child : panel->children()) {
        bool tagged = false;
        const int tag = child->property("Tag").toInt(&tagged);
        if (!tagged)
            continue;
        TEKQuickFilterReading reading;
        reading.FieldId = tag;
        if (const auto *edit = qobject_cast<const QLineEdit *>(child)) {
            reading.Text = edit->text().toStdString();
        } else if (qobject_cast<const QComboBox *>(child) && HasProperty(*child, "SelectedCode")) {
            reading.IsCode = true;
            reading.Code = child->property("SelectedCode").toInt();
        } else {
            continue;
        }
        readings.push_back(std::move(reading));
    }
    TEKFormData values;
    MakeFilterValues(*group, readings, values);
    // What the user typed must reach the server as typed.
    TEKFormValueFault fault;
    if (!values.CheckValues(fault)) {
        // A condition's value item follows the item of its field id.
        std::string caption;
        for (int i = 1; i <= values.Count(); ++i)
            if (const TEKFormDataListItem *item = values.GetItemByOrd(i); item->Id == fault.Id - 1)
                if (const TEKFormDataGrItem *field =
                        group->GetItemByFieldId(static_cast<int>(item->Value.AsInteger())))
                    caption = field->Caption;
        ShowUserError("filtering data", FieldValueMessage(caption, fault.Reason));
        return;
    }
    const std::unique_ptr<TEKXML> request = MakeActionRequest(
        ModuleId(), kFilterActionId, FormDesc->FormId, FormDesc->EntityId, Instance, values);
    std::unique_ptr<TEKPostActionList> ignored;
    if (CallFormAction(*request, ignored) == ekacrCallFailed) {
        ReportCallError("Calling form action");
        return;
    }
    TEKBErrorStack errors;
    LoadData(-1, true, errors, host);
    if (errors.CurrentError() != 0)
        ShowUserError("filtering data", FormatErrorCode(errors.CurrentError()));
}

void TEKCForm::ClearQuickFilter(QObject *sender)
{
    const IEKModuleHost *host = ModuleHost();
    if (!host || host->IsLoadingData() || !sender || !sender->parent())
        return;
    for (QObject *child : sender->parent()->children()) {
        if (auto *edit = qobject_cast<QLineEdit *>(child))
            edit->clear();
        else if (auto *combo = qobject_cast<QComboBox *>(child);
                 combo && HasProperty(*combo, "SelectedCode"))
            combo->setCurrentIndex(-1);
    }
    ApplyQuickFilter(sender);
}

bool TEKCForm::FetchRemainingRows()
{
    IEKModuleHost *host = ModuleHost();
    const auto *pack = dynamic_cast<const TEKCDataPack *>(DataPack.get());
    if (!host || host->IsLoadingData() || !pack || !pack->DataSet())
        return false;
    const QPointer<TEKCForm> self(this);
    const int keptRow = pack->DataSet()->RecNo();
    const auto rows = [this] {
        const auto *loaded = dynamic_cast<const TEKCDataPack *>(DataPack.get());
        return loaded && loaded->DataSet() ? loaded->DataSet()->RecordCount() : -1;
    };
    // The dialog is the window's child: it goes with a window closed during
    // a wait.
    const QPointer<QProgressDialog> progress = new QProgressDialog(this);
    progress->setWindowModality(Qt::WindowModal);
    progress->setRange(0, 0);
    progress->setMinimumDuration(0);
    const auto showCount = [&progress](int count) {
        progress->setLabelText(
            QStringLiteral("Fetching rows from the server: %1 loaded").arg(count));
    };
    showCount(rows());
    progress->show();
    bool complete = true;
    while (FChunks.MoreMayWait()) {
        if (!progress || progress->wasCanceled()) {
            complete = false;
            break;
        }
        const int before = rows();
        TEKBErrorStack errors;
        LoadData(0, false, errors, host);
        if (!self)
            return false;
        if (errors.CurrentError() != 0) {
            ShowUserError("error loading next data", FormatErrorCode(errors.CurrentError()));
            complete = false;
            break;
        }
        // A failed call leaves the rows as they were: no use asking again.
        if (rows() == before && FChunks.MoreMayWait()) {
            ReportCallError("error loading next data");
            complete = false;
            break;
        }
        if (progress)
            showCount(rows());
    }
    delete progress.data();
    // The appends made each first new row current; the user's place stays.
    const auto *loaded = dynamic_cast<const TEKCDataPack *>(DataPack.get());
    if (TEKMemDataSet *dataSet = loaded ? loaded->DataSet() : nullptr;
        dataSet && keptRow >= 0 && keptRow < dataSet->RecordCount())
        dataSet->MoveBy(keptRow - dataSet->RecNo());
    return complete;
}

void TEKCForm::ResetEmptyDates()
{
    if (!EmptyDateFields)
        return;
    for (int i = 0; i < EmptyDateFields->Count(); ++i) {
        const QString name =
            QString::fromStdString(FieldIdToName(EmptyDateFields->Items(i)->Value));
        if (auto *picker = qobject_cast<TEKDatePicker *>(FindControl(name))) {
            picker->SetDateTime(DateOnly(Today()));
            picker->SetChecked(false);
        }
    }
}

void TEKCForm::LoadGridColumns(TEKCDBGrid &grid, std::int32_t dataGroupId)
{
    const TEKBProfileManager *store = FormProfileStore();
    if (!store || !FormDesc)
        return;
    const std::string value = store->GetValue(
        ekpiGridColumns, GridColumnsProfileName(FormDesc->FormId, FormDesc->EntityId, dataGroupId));
    for (const TEKSavedGridColumn &column : ParseGridColumns(value))
        grid.Columns().push_back({FieldIdToName(column.FieldId),
                                  "col " + QString::number(column.FieldId), column.Width});
}

void TEKCForm::SaveGridColumns(TEKCDBGrid &grid, std::int32_t dataGroupId)
{
    TEKBProfileManager *store = FormProfileStore();
    if (!store || !FormDesc)
        return;
    grid.ReadColumnLayout();
    std::vector<TEKSavedGridColumn> columns;
    for (const TEKCGridColumn &column : grid.Columns()) {
        // Grid columns are named "c" and the field id; any other is no field's.
        const std::optional<int> id =
            column.FieldName.size() > 1 ? ReadInteger(std::string_view(column.FieldName).substr(1))
                                        : std::nullopt;
        if (id)
            columns.push_back({*id, column.Width});
    }
    store->SetValue(ekpiGridColumns,
                    GridColumnsProfileName(FormDesc->FormId, FormDesc->EntityId, dataGroupId),
                    FormatGridColumns(columns));
}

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
    // The form's controls sit on its central surface, beside the window's
    // own children; the controls of other windows further down are not its.
    QList<QObject *> controls = children();
    if (QWidget *surface = centralWidget())
        controls += surface->children();
    for (QObject *child : controls)
        if (auto *picker = qobject_cast<TEKDatePicker *>(child);
            picker && picker->Kind() == TEKPickerKind::Time)
            picker->SetDisplayFormat("H:mm");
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
    FocusFirstControl();
}

void TEKCForm::FocusFirstControl()
{
    // A form window opens ready for typing: a browse form in its grid, a
    // free form in its first field that takes the focus. The sub-window has
    // given the focus to the first widget of the chain when it was activated
    // (the quick filter panel's button, say), so that choice is overridden
    // once; a window shown again keeps the focus where it was.
    QWidget *surface = centralWidget();
    if (IsMdiFrame() || !surface || FFocusPlaced)
        return;
    FFocusPlaced = true;
    if (Grid && Grid->isEnabled()) {
        Grid->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget *first = FirstTabStop(*surface, false))
        first->setFocus(Qt::TabFocusReason);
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
