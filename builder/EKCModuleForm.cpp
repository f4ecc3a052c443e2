#include "EKCModuleForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>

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

} // namespace

TEKCModuleForm::TEKCModuleForm(QWidget *parent) : QMainWindow(parent)
{
    InstallCallThreadPoster();
    FMdiArea = new QMdiArea(this);
    setCentralWidget(FMdiArea);
}

TEKCModuleForm::~TEKCModuleForm() = default;

void TEKCModuleForm::SetupModuleWindow()
{
    if (FStatusBar)
        return;
    FStatusBar = new QStatusBar(this);
    FStatusBar->setSizeGripEnabled(false);
    for (QLabel *&panel : FPanels) {
        panel = new QLabel(FStatusBar);
        panel->setMinimumWidth(kPanelWidth);
        FStatusBar->addWidget(panel);
    }
    setStatusBar(FStatusBar);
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

bool TEKCModuleForm::event(QEvent *event)
{
    // A window deleted under a waiting call would pull the frame of the wait
    // away; the deletion is held back until the outermost wait has returned.
    if (event->type() == QEvent::DeferredDelete && IsLoadingData()) {
        FDeleteWhenIdle = true;
        return true;
    }
    return QMainWindow::event(event);
}

void TEKCModuleForm::closeEvent(QCloseEvent *event)
{
    if (IsLoadingData()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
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
