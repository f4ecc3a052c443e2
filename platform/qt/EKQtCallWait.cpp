// The wait of a call made on the user-interface thread.

#include "EKQtCallWait.h"

#include "EKPCallWait.h"
#include "EKPTransport.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <thread>
#include <utility>
#include <vector>

namespace {

int gWaiting = 0;

// The steps that wait for the outermost wait to end.
struct TAfterCalls
{
    QPointer<QObject> Context;
    std::function<void()> Step;
};
std::vector<TAfterCalls> &PendingAfterCalls()
{
    static std::vector<TAfterCalls> pending;
    return pending;
}

// Queued for the event loop; a wait that has begun by the time it comes due
// holds it again until it is over.
void QueueStep(QObject *context, std::function<void()> step)
{
    QTimer::singleShot(0, context, [context = QPointer<QObject>(context), step = std::move(step)] {
        if (gWaiting > 0)
            PendingAfterCalls().push_back({context, step});
        else
            step();
    });
}

bool IsUserInput(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    case QEvent::Close:
        // A window closed by the user (its frame's close box); a close the
        // program asks for is not held.
        return event.spontaneous();
    default:
        return false;
    }
}

} // namespace

// Holds back the user's input while a call waits: the input is dropped, as on
// a busy desktop program, except Escape, which offers to stop the wait. While
// the question is up its answer gets through.
class TEKQtCallWait::TInputHold : public QObject
{
public:
    explicit TInputHold(TEKQtCallWait &wait) : FWait(wait) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (FWait.FAsking || !IsUserInput(*event))
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && FWait.FNoticed &&
            !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            QTimer::singleShot(0, this, [this] { FWait.OfferStop(); });
        // A close held back is a close refused: an accepted one would count
        // as done for whoever asked.
        if (event->type() == QEvent::Close)
            event->ignore();
        return true;
    }

private:
    TEKQtCallWait &FWait;
};

TEKQtCallWait::TEKQtCallWait(TEKForegroundWaitHooks hooks, int noticeMs)
    : FHooks(std::move(hooks)), FNoticeMs(noticeMs)
{
}

TEKQtCallWait::~TEKQtCallWait() = default;

bool TEKQtCallWait::Waiting()
{
    return gWaiting > 0;
}

void TEKQtCallWait::Run(const std::function<void()> &exchange)
{
    if (!QCoreApplication::instance()) {
        exchange();
        return;
    }
    // A wait inside a wait (a call made from the question's dialog, say)
    // keeps the outer one's state.
    const std::string outerName = std::exchange(FCallName, RunningCallName());
    const bool outerNoticed = std::exchange(FNoticed, false);
    const bool outerDone = std::exchange(FDone, false);
    const bool outerStopped = std::exchange(FStopped, false);
    ++gWaiting;
    {
        QEventLoop loop;
        TInputHold hold(*this);
        qApp->installEventFilter(&hold);
        QTimer notice;
        notice.setSingleShot(true);
        QObject::connect(&notice, &QTimer::timeout, &loop, [this] {
            FNoticed = true;
            if (FHooks.ShowStatus)
                FHooks.ShowStatus(CallWaitStatus(FCallName));
        });
        notice.start(FNoticeMs);
        std::thread worker([&] {
            exchange();
            // A posted event, not a queued functor: it passes through the
            // event queue's lock, which the thread checker sees.
            QCoreApplication::postEvent(&loop, new QEvent(QEvent::Quit));
        });
        loop.exec();
        worker.join();
        qApp->removeEventFilter(&hold);
        FDone = true;
    }
    --gWaiting;
    if (gWaiting == 0) {
        std::vector<TAfterCalls> pending;
        pending.swap(PendingAfterCalls());
        for (TAfterCalls &after : pending)
            if (after.Context)
                QueueStep(after.Context, std::move(after.Step));
    }
    // The user stopped this call, not the ones after it.
    if (FStopped)
        AllowCalls();
    if (FNoticed && FHooks.ShowStatus)
        FHooks.ShowStatus(std::string());
    // A question still up asks about a call that is over.
    if (FAsking)
        if (auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            question->reject();
    FCallName = outerName;
    FNoticed = outerNoticed;
    FDone = outerDone;
    FStopped = outerStopped;
}

void TEKQtCallWait::OfferStop()
{
    if (FAsking || FDone || !Waiting())
        return;
    FAsking = true;
    const std::string name = FCallName;
    const bool stop = !FHooks.AskStop || FHooks.AskStop(StopWaitingQuestion(name));
    FAsking = false;
    // The call may have ended while the question was up.
    if (stop && !FDone && Waiting()) {
        FStopped = true;
        CancelCalls();
    }
}

void RunAfterCalls(QObject *context, std::function<void()> step)
{
    if (!context)
        return;
    if (gWaiting == 0)
        QueueStep(context, std::move(step));
    else
        PendingAfterCalls().push_back({context, std::move(step)});
}
