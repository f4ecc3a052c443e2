// The main window: the module window of the chosen module with the tool bar,
// the program's own commands and the keep-alive timer. Logging in again is
// in EKCMainRelogin.cpp.
#include "EKCMain.h"

#include "EKBActions.h"
#include "EKBFormDesc.h"
#include "EKBModuleDef.h"
#include "EKCHelpAbout.h"
#include "EKCHelpLogic.h"
#include "EKCHelpWindow.h"
#include "EKCLog.h"
#include "EKCMainLogic.h"
#include "EKCProgManager.h"
#include "EKCWidgetProperties.h"
#include "EKPCallWait.h"
#include "EKPFolders.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKQtKeepAliveTimer.h"
#include "EKRes.h"
#include "EKQtPlainText.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kSystemBarTag = 1;
constexpr int kWorkBarTag = 2;
// A button's tag only means something together with its bar's tag, so close and Ctrl+Enter can
// both be 1; ToolButtonClick always checks the pair.
constexpr int kCloseButtonTag = 1;
constexpr int kHelpButtonTag = 2;
constexpr int kCtrlEnterButtonTag = 1;
// The action DoFormCreate executes once a module description has been loaded.
constexpr int kStartActionId = 22;
// The least window height accepted once a module list exists (see DoFormCreate).
constexpr int kMinimumHeight = 200;

// The three tool bar pictures, drawn here: our own, at twice the resolution
// for sharp edges on dense screens.
using TPaint = void (*)(QPainter &);

// Paints on a 32x32 pixmap with device pixel ratio 2, so each paint function works in 16x16
// logical units. The painter is ended before the pixmap goes into the icon.
QIcon DrawIcon(TPaint paint)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    return QIcon(pixmap);
}

void PaintClose(QPainter &p)
{
    p.setPen(QPen(QColor(0x9a, 0x22, 0x1c), 1));
    p.setBrush(QColor(0xd9, 0x48, 0x3b));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
}

void PaintHelp(QPainter &p)
{
    p.setPen(QPen(QColor(0x1c, 0x4f, 0x9a), 1));
    p.setBrush(QColor(0x2f, 0x80, 0xd0));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
}

void PaintCtrlEnter(QPainter &p)
{
    // A return arrow: down from the top right, then left to an arrow head.
    p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath stem;
    stem.moveTo(12.5, 2.5);
    stem.lineTo(12.5, 10);
    stem.lineTo(4, 10);
    p.drawPath(stem);
    QPainterPath head;
    head.moveTo(7, 6.5);
    head.lineTo(3.5, 10);
    head.lineTo(7, 13.5);
    p.drawPath(head);
}

// Sees every event of the application before it is dispatched and hands the
// key events to the main window.
class TAppKeyHook : public QObject
{
public:
    // The main window is the hook's parent, so the hook goes with it; the main window's destructor
    // also takes it off qApp's filters.
    explicit TAppKeyHook(TfmClMain *main) : QObject(main), FMain(main) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning true stops the event before it reaches its target; only AppMessage setting
        // handled (for F1) does that.
        bool handled = false;
        FMain->AppMessage(event, handled);
        return handled;
    }

private:
    TfmClMain *FMain;
};

// A button that shows only its icon; the name is what a screen reader reads
// for it.
QAction *MakeButton(QToolBar *bar, const QIcon &icon, int tag, const QString &hint,
                    const QString &name)
{
    // The text stays empty so the button shows only the icon; the command id property is what
    // ToolButtonClick reads back.
    auto *action = new QAction(icon, QString(), bar);
    action->setProperty(kCommandIdProperty, tag);
    action->setToolTip(PlainToolTip(hint));
    bar->addAction(action);
    // A description is set only when the hint differs from the name. The help button passes an
    // empty hint, so it gets an empty description; a button whose hint equals its name gets none.
    if (QWidget *button = bar->widgetForAction(action)) {
        button->setAccessibleName(name);
        if (hint != name)
            button->setAccessibleDescription(hint);
    }
    return action;
}

// An icon file named by the settings: a relative name lies beside the
// settings file that names it.
QString IconPath(const std::string &file)
{
    const QString name = QString::fromStdString(file);
    // An absolute name is used as given. Otherwise it is resolved against the folder of
    // SettingsFile(): "icons/a.png" beside "dir/x.ini" becomes "dir/icons/a.png".
    if (QDir::isAbsolutePath(name))
        return name;
    return QFileInfo(QString::fromStdString(SettingsFile())).absoluteDir().filePath(name);
}

} // namespace

TfmClMain::TfmClMain(QWidget *parent) : TEKCModuleForm(parent)
{
    setWindowTitle(QStringLiteral("WEK"));
    resize(695, 221);
    // The order fixes the indices 0, 1 and 2 that CreateToolBars and DoFormCreate read with
    // value().
    ImageList1 = {DrawIcon(PaintClose), DrawIcon(PaintHelp), DrawIcon(PaintCtrlEnter)};
    CreateToolBars();
    // Nothing here enables the timer. DoFormCreate enables it and replaces this 10 s interval with
    // the settings' value.
    timNOOP = new TEKQtKeepAliveTimer(this);
    timNOOP->SetInterval(10000);
    connect(timNOOP->Timer(), &QTimer::timeout, this, &TfmClMain::timNOOPTimer);
    // The commands capture this; the destructor clears them again.
    InstallProgramCommands();
}

TfmClMain::~TfmClMain()
{
    // Undoes the global registrations of DoFormCreate and InstallProgramCommands. Their callbacks
    // capture this or FCallWait and would otherwise outlive the window.
    ClearDefaultExchangeRunner(FCallWaitRunner);
    // The transport must not reach a timer that is going away.
    SetKeepAliveTimer(nullptr);
    SetProgramCommands({});
    SetFormUserSource({});
    SetCallErrorFollowUp({});
    // FAppHook stays null when the start-up never ran.
    if (FAppHook)
        qApp->removeEventFilter(FAppHook);
}

void TfmClMain::CreateToolBars()
{
    tbWork = new QToolBar(QStringLiteral("tbWork"), this);
    tbWork->setObjectName(QStringLiteral("tbWork"));
    tbWork->setProperty(kToolBarIdProperty, kWorkBarTag);
    tbWork->setMinimumHeight(28);
    tbWork->setMovable(false);
    tbSystem = new QToolBar(QStringLiteral("tbSystem"), this);
    tbSystem->setObjectName(QStringLiteral("tbSystem"));
    tbSystem->setProperty(kToolBarIdProperty, kSystemBarTag);
    tbSystem->setMinimumHeight(28);
    tbSystem->setMovable(false);
    // Both bars share the top area, in the order they are added: tbWork before tbSystem.
    addToolBar(Qt::TopToolBarArea, tbWork);
    addToolBar(Qt::TopToolBarArea, tbSystem);

    ToolButton2 = MakeButton(tbSystem, ImageList1.value(0), kCloseButtonTag,
                             "Close WEK (forms with unsaved changes are asked about first)",
                             QStringLiteral("Close"));
    ToolButton3 = tbSystem->addSeparator();
    ToolButton1 = MakeButton(tbSystem, ImageList1.value(1), kHelpButtonTag, QString(),
                             QStringLiteral("Help"));
    // Each lambda captures its own action, which ToolButtonClick receives as sender. The
    // Ctrl+Enter button is connected later, in DoFormCreate.
    for (QAction *button : {ToolButton2, ToolButton1})
        connect(button, &QAction::triggered, this, [this, button] { ToolButtonClick(button); });
}

void TfmClMain::InstallProgramCommands()
{
    TEKProgramCommands commands;
    commands.ShowAbout = [] { ShowAbout(); };
    commands.ShowConnectionInfo = [] { ShowConnectionInfo(); };
    commands.ShowUserInfo = [] { ShowUserInfo(); };
    commands.ShowHelpContents = [this] { ShowHelpContents(); };
    commands.ShowHelpKeyword = [this](const std::string &) { ShowHelpForActiveForm(true); };
    // Deferred: the command may come from a window that logging in again
    // closes.
    commands.LogInAgain = [this] { RunAfterCalls(this, [this] { LogInAgain(); }); };
    SetProgramCommands(std::move(commands));
    SetFormUserSource([] { return UserName(); });
    // Every failed call is passed on with its code and text; OfferRelogin decides whether to ask.
    SetCallErrorFollowUp(
        [this](int32_t code, const std::string &text) { OfferRelogin(code, text); });
}

void TfmClMain::DoFormCreate()
{
    // The start-up runs once; a second FormCreate would add a second button.
    if (FCreated)
        return;
    FCreated = true;
    TEKCModuleForm::DoFormCreate();
    TEKCProgManager *manager = ProgManager();
    // The manager may be null. Then modules is null and the whole module-window block below is
    // skipped.
    TEKModuleList *modules = manager ? manager->ModuleList() : nullptr;

    TEKForegroundWaitHooks waitHooks;
    waitHooks.ShowStatus = [this](const std::string &text) {
        SetStatusPanel(0, QString::fromStdString(text));
    };
    waitHooks.AskStop = [](const std::string &question) { return Confirm(question, false); };
    // From here on, exchanges through the default runner wait in FCallWait, which shows its text
    // on status panel 0 and asks with Confirm whether to stop. The runner id is kept so that the
    // destructor can clear it.
    FCallWait = std::make_unique<TEKQtCallWait>(std::move(waitHooks), kCallWaitNoticeMs);
    FCallWaitRunner = SetDefaultExchangeRunner(
        [wait = FCallWait.get()](const std::function<void()> &exchange) { wait->Run(exchange); });

    LoadModuleIcon();
    // For example, "WEK" with session 12 becomes "WEK (session: 12)". With a single module and a
    // loaded description, ModuleCaption later replaces the whole title.
    setWindowTitle(
        QString::fromStdString(CaptionWithSession(windowTitle().toStdString(), SessionSeq())));

    // The hint and the name are the same text, so MakeButton gives this button no accessible
    // description.
    CtrlEnterButton =
        MakeButton(tbWork, ImageList1.value(2), kCtrlEnterButtonTag,
                   QString::fromStdString(ClientText(8)), QString::fromStdString(ClientText(8)));
    connect(CtrlEnterButton, &QAction::triggered, this,
            [this] { ToolButtonClick(CtrlEnterButton); });
    // Stays disabled until UpdateActionState finds a Ctrl+Enter action on the active child.
    CtrlEnterButton->setEnabled(false);

    // The transport gets the timer before the timer is enabled. A NoopFrequency of 30 gives 30000
    // ms; 0 or less gives 0.
    SetKeepAliveTimer(timNOOP);
    timNOOP->SetInterval(KeepAliveMilliseconds(SettingValues().NoopFrequency));
    timNOOP->SetEnabled(true);

    if (modules) {
        // Heights below this are refused; widths are free, also of the bars'
        // contents, which the layout would otherwise make the least width.
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
        setMinimumSize(0, kMinimumHeight);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Only a list of exactly one module loads a description here. With none or several,
        // FormDesc is not set in this method.
        if (modules->Count() == 1) {
            const int formId = modules->Items(0)->FormId;
            if (std::unique_ptr<TEKBFormDesc> desc = LoadDescription({formId, formId, 0, 0})) {
                FormDesc = std::move(desc);
                setWindowTitle(QString::fromStdString(ModuleCaption(FormDesc->Name)));
            }
        }
        // The designed size shows hardly two rows of a grid: a first start,
        // with nothing saved in the profile, gets most of the screen instead.
        if (const QScreen *display = screen()) {
            // For example, on a 1920x1080 area the window gets min(1024, 1728) = 1024 by min(720,
            // 972) = 720. The max keeps any side that is already larger. LoadCoordinates runs
            // after this resize.
            const QRect area = display->availableGeometry();
            resize(std::max(width(), std::min(1024, area.width() * 9 / 10)),
                   std::max(height(), std::min(720, area.height() * 9 / 10)));
        }
        LoadCoordinates();
        SetupModuleWindow();
    }

    // FCreated already stops a second start-up; this check also keeps a second filter off qApp.
    if (!FAppHook) {
        FAppHook = new TAppKeyHook(this);
        qApp->installEventFilter(FAppHook);
    }

    // The file-exists test is passed in, so ChooseHelpFile picks from the language and HelpFile.
    // Without a manager, a default TEKPSetting supplies the language.
    FHelpFile = ChooseHelpFile(
        manager ? manager->Setting().Language : TEKPSetting().Language, HelpFile,
        [](const std::string &file) { return QFileInfo(QString::fromStdString(file)).isFile(); });

    // The start action is addressed by the module's description; without one
    // the window stays empty rather than sending an action for no form.
    if (FormDesc)
        ExecuteAction(kStartActionId);
    else
        WriteLog(8, "EKCMain", "no module form description: the start action is not run");
}

void TfmClMain::LoadModuleIcon()
{
    TEKCProgManager *manager = ProgManager();
    TEKModuleList *modules = manager ? manager->ModuleList() : nullptr;
    // Only the first module of the list decides the icon.
    if (!modules || modules->Count() == 0)
        return;
    const TEKIconSteps steps = IconSteps(manager->Setting().ClientIcons, modules->Items(0)->FormId);
    // Each matching file is read and applied in turn, so the last one read stays. An unreadable
    // file logs and returns: the remaining files are skipped and the Failure is not logged.
    for (const std::string &file : steps.Files) {
        const QString path = IconPath(file);
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull()) {
            WriteLog(8, "EKCMain",
                     "cannot read icon " + path.toStdString() + ": " +
                         reader.errorString().toStdString());
            return;
        }
        const QIcon icon(QPixmap::fromImage(image));
        QApplication::setWindowIcon(icon);
        setWindowIcon(icon);
    }
    if (!steps.Failure.empty())
        WriteLog(8, "EKCMain", steps.Failure);
}

void TfmClMain::DoFormCloseQuery(bool &canClose)
{
    TEKCModuleForm::DoFormCloseQuery(canClose);
    // The timer stops only once the base has allowed the close, so a refused close keeps the
    // session alive.
    if (canClose)
        timNOOP->SetEnabled(false);
}

void TfmClMain::UpdateActionState()
{
    if (!tbWork)
        return;
    // The button is enabled only while there is an active child with an action bound to
    // Ctrl+Enter.
    TEKCForm *child = ActiveChild();
    const bool enabled = child && CtrlEnterAction(child->Actions.get());
    for (QAction *button : tbWork->actions())
        if (button->property(kCommandIdProperty).toInt() == kCtrlEnterButtonTag)
            button->setEnabled(enabled);
}

void TfmClMain::ToolButtonClick(QObject *sender)
{
    if (!sender)
        return;
    // The bar is the action's parent, as MakeButton made it. An action whose parent is not a
    // QToolBar does nothing.
    const auto *bar = qobject_cast<QToolBar *>(sender->parent());
    if (!bar)
        return;
    const int barTag = bar->property(kToolBarIdProperty).toInt();
    const int buttonTag = sender->property(kCommandIdProperty).toInt();
    if (barTag == kSystemBarTag && buttonTag == kCloseButtonTag) {
        close();
    } else if (barTag == kSystemBarTag && buttonTag == kHelpButtonTag) {
        ShowHelpForActiveForm();
    } else if (barTag == kWorkBarTag && buttonTag == kCtrlEnterButtonTag) {
        TEKCForm *child = ActiveChild();
        if (!child)
            return;
        // The action is looked up at click time, so it belongs to whichever child is active then.
        if (const TEKActionListItem *action = CtrlEnterAction(child->Actions.get()))
            child->ExecuteCommand(action->Id);
    }
}

void TfmClMain::timNOOPTimer()
{
    // A tick that slipped in before a background call held the timer must not
    // start a second call beside it.
    if (IsLoadingData())
        return;
    // SendNoop ignores both the result and the answer.
    SendNoop();
}

void TfmClMain::AppMessage(QEvent *event, bool &handled)
{
    const QEvent::Type type = event->type();
    // Only key presses and releases go on.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_F1) {
        // F1 is marked handled on both press and release, so neither reaches the focused widget.
        // Help opens once per press, because auto-repeated presses are skipped.
        handled = true;
        if (type == QEvent::KeyPress && !key->isAutoRepeat())
            ShowHelpForActiveForm();
        return;
    }
    // Every other key, pressed or released, posts NoticeKeyState with 0 and stays unhandled.
    PostNotice(NoticeKeyState, 0);
}

void TfmClMain::ShowHelpContents()
{
    ShowHelp(std::string());
}

void TfmClMain::ShowHelpForActiveForm(bool keyword)
{
    const TEKCForm *form = ActiveChild();
    // Without an active child or its description the topic is empty, which opens the contents, as
    // ShowHelpContents does.
    const std::string topic = form && form->FormDesc ? HelpTopicOf(form->FormDesc->FormType) : "";
    // The keyword edit gets the focus only after the guide has been shown.
    if (ShowHelp(topic) && keyword)
        FHelpWindow->FocusKeyword();
}

bool TfmClMain::ShowHelp(const std::string &topic)
{
    // Created on first use and kept through the QPointer.
    if (!FHelpWindow)
        FHelpWindow = new TfmHelpWindow(this);
    // An empty FHelpFile, as before the start-up, shows the error without calling ShowGuide.
    if (FHelpFile.empty() || !FHelpWindow->ShowGuide(FHelpFile, topic)) {
        ShowError("The help file cannot be found: " + FHelpFile);
        return false;
    }
    return true;
}

QToolButton *TfmClMain::ButtonOf(QAction *action) const
{
    if (!action)
        return nullptr;
    // Searches both bars; a null action, or one on neither bar, gives null.
    for (QToolBar *bar : {tbWork, tbSystem})
        if (bar && bar->actions().contains(action))
            return qobject_cast<QToolButton *>(bar->widgetForAction(action));
    return nullptr;
}
