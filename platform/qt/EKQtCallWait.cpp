// The wait of a call made on the user-interface thread.

#include "EKQtCallWait.h"

#include "EKPCallWait.h"
#include "EKPTransport.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

int gWaiting = 0;
// The innermost wait now running.
TEKQtCallWait *gCurrentWait = nullptr;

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

// Keys typed while a call waits, in the order typed, for the object that
// would have had them; given to it once no call waits. The bound keeps a key
// held down through a long wait from growing the queue.
struct THeldInput
{
    QPointer<QObject> Receiver;
    std::unique_ptr<QEvent> Event;
    // Where the focus was when it was typed (see FocusPlace).
    QPointer<QWidget> Place;
    bool HadPlace = false;
};
constexpr std::size_t kMaxHeldInput = 256;
std::deque<THeldInput> &HeldInput()
{
    static std::deque<THeldInput> held;
    return held;
}
// The held event being given now: it passes the hold.
const QEvent *gReplaying = nullptr;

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

// The form the focus is in (the sub-window of a module window), else its
// window; null without a focus.
QWidget *FocusPlace()
{
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *widget = focus; widget; widget = widget->parentWidget())
        if (auto *form = qobject_cast<QMdiSubWindow *>(widget))
            return form;
    return focus ? focus->window() : nullptr;
}

// Whether the focus is still in the form the key was typed into, and that
// form is the one in front. An answer that opens another form, or brings one
// forward, leaves the key typed for what is now behind it: given, it would
// change a form the user no longer sees.
bool StillInPlace(const THeldInput &input)
{
    QWidget *place = FocusPlace();
    if (input.HadPlace != (place != nullptr) || place != input.Place)
        return false;
    if (auto *form = qobject_cast<QMdiSubWindow *>(place))
        return !form->mdiArea() || form->mdiArea()->activeSubWindow() == form;
    return true;
}

// Whether a held key may reach its receiver now: not when a modal window
// opened meanwhile (a message, "Log in again") that the receiver is not part
// of. The key was typed for a window that is now blocked.
bool Reachable(QObject *receiver)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return true;
    if (auto *widget = qobject_cast<QWidget *>(receiver))
        return widget->window() == modal;
    if (auto *window = qobject_cast<QWindow *>(receiver))
        return window == modal->windowHandle();
    return false;
}

// Gives the held keys in order, each once the one before has been handled.
// A key whose handling starts a call stops the replay; the keys after it wait
// for that call, and its end queues the replay again.
void ReplayHeldInput()
{
    std::deque<THeldInput> &held = HeldInput();
    while (gWaiting == 0 && !held.empty()) {
        THeldInput input = std::move(held.front());
        held.pop_front();
        if (!input.Receiver || !Reachable(input.Receiver) || !StillInPlace(input))
            continue;
        gReplaying = input.Event.get();
        QCoreApplication::sendEvent(input.Receiver, input.Event.get());
        gReplaying = nullptr;
    }
}

enum class TInputKind
{
    Other,
    Typed,
    Pointer,
    WindowClose
};

TInputKind KindOf(const QEvent &event)
{
    switch (event.type()) {
    // Keys, text from an input method and the shortcuts keys became: what
    // the user typed, kept for later. The question whether a key is a
    // shortcut (ShortcutOverride) changes nothing and is answered as always.
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
        return TInputKind::Typed;
    // Pointing: what lies under the pointer may be another thing once the
    // call is over, so it is dropped.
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
        return TInputKind::Pointer;
    case QEvent::Close:
        // A window closed by the user (its frame's close box); a close the
        // program asks for is not held.
        return event.spontaneous() ? TInputKind::WindowClose : TInputKind::Other;
    default:
        return TInputKind::Other;
    }
}

} // namespace

// Holds back the user's input while a call waits, and until the keys typed
// meanwhile have been given: keys are kept and given afterwards in order, as
// a busy desktop program takes typed-ahead text; pointer input is dropped; a
// window's close is refused. Escape after the notice offers to stop the wait
// instead. While the question is up its answer gets through.
class TEKQtCallWait::TInputHold : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((gWaiting == 0 && HeldInput().empty()) || event == gReplaying)
            return false;
        TEKQtCallWait *wait = gWaiting > 0 ? gCurrentWait : nullptr;
        if (wait && wait->FAsking)
            return false;
        switch (KindOf(*event)) {
        case TInputKind::Other:
            return false;
        case TInputKind::Typed: {
            const auto *key =
                event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event) : nullptr;
            if (wait && wait->FNoticed && key && key->key() == Qt::Key_Escape &&
                !key->isAutoRepeat()) {
                QTimer::singleShot(0, this, [] {
                    if (gCurrentWait)
                        gCurrentWait->OfferStop();
                });
                return true;
            }
            if (HeldInput().size() < kMaxHeldInput) {
                QWidget *place = FocusPlace();
                HeldInput().push_back(
                    {watched, std::unique_ptr<QEvent>(event->clone()), place, place != nullptr});
            }
            return true;
        }
        case TInputKind::Pointer:
            return true;
        case TInputKind::WindowClose:
            // A close held back is a close refused: an accepted one would
            // count as done for whoever asked.
            event->ignore();
            return true;
        }
        return false;
    }
};

// The wait's loop. The worker's event that the exchange is over ends it, and
// closes a question still up: it asks about a call that is over. An event,
// not a queued functor: it passes through the event queue's lock, which the
// thread checker sees.
class TEKQtCallWait::TWaitLoop : public QEventLoop
{
public:
    explicit TWaitLoop(TEKQtCallWait &wait) : FWait(wait) {}

    static QEvent::Type CallOver()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != CallOver())
            return QEventLoop::event(event);
        FWait.FDone = true;
        if (FWait.FAsking)
            if (auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                question->reject();
        quit();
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
    // One hold for the application, for as long as it lives.
    static QPointer<TInputHold> hold;
    if (!hold) {
        hold = new TInputHold(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(hold);
    }
    // A wait inside a wait (a call made from the question's dialog, say)
    // keeps the outer one's state.
    const std::string outerName = std::exchange(FCallName, RunningCallName());
    const bool outerNoticed = std::exchange(FNoticed, false);
    const bool outerDone = std::exchange(FDone, false);
    const bool outerStopped = std::exchange(FStopped, false);
    TEKQtCallWait *const outerWait = std::exchange(gCurrentWait, this);
    ++gWaiting;
    {
        TWaitLoop loop(*this);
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
            QCoreApplication::postEvent(&loop, new QEvent(TWaitLoop::CallOver()));
        });
        loop.exec();
        worker.join();
    }
    --gWaiting;
    gCurrentWait = outerWait;
    if (gWaiting == 0) {
        std::vector<TAfterCalls> pending;
        pending.swap(PendingAfterCalls());
        for (TAfterCalls &after : pending)
            if (after.Context)
                QueueStep(after.Context, std::move(after.Step));
        // After the steps: what the server's answer opens is there for the
        // keys typed meanwhile.
        if (!HeldInput().empty())
            QTimer::singleShot(0, hold, [] { ReplayHeldInput(); });
    }
    // The user stopped this call, not the ones after it.
    if (FStopped)
        AllowCalls();
    if (FNoticed && FHooks.ShowStatus)
        FHooks.ShowStatus(std::string());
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
