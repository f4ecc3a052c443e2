// The module window's wait for a background call.

#include "EKCBackgroundWait.h"

#include "EKQtCallWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>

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

} // namespace

TEKCBackgroundWait::TEKCBackgroundWait(QObject &owner, TProgress showProgress)
    : FOwner(owner), FShowProgress(std::move(showProgress))
{
    InstallCallThreadPoster();
}

TEKPCallRes TEKCBackgroundWait::Run(bool wantXML, TEKXML &request,
                                    std::unique_ptr<TEKStream> &respStream,
                                    std::unique_ptr<TEKXML> &respXML)
{
    const QPointer<QObject> owner(&FOwner);
    ++FDepth;

    TEKCallWaitHooks hooks;
    // Events keep being handled after the owner is gone: the call thread's
    // steps arrive through them, and the wait ends only when it has finished.
    hooks.ProcessEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    // An owner destroyed under its wait takes the call along: the answer
    // would have nowhere to go.
    hooks.Abandoned = [owner] { return owner.isNull(); };
    hooks.ShowProgress = [this, owner](const std::string &status, long long elapsedMs) {
        if (owner && FShowProgress)
            FShowProgress(status, elapsedMs);
    };
    const TEKPCallRes result = WaitForBackgroundCall(wantXML, request, respStream, respXML, hooks);
    if (!owner)
        return result;
    --FDepth;
    if (FDepth == 0 && FDeleteWhenIdle)
        PostDeferredDelete();
    return result;
}

bool TEKCBackgroundWait::HoldsDeletion(const QEvent &event)
{
    // A window deleted under a waiting call would pull the frame of the wait
    // away: a background call of its own, or any call of this thread that
    // waits without freezing (EKQtCallWait).
    if (event.type() != QEvent::DeferredDelete || (!IsWaiting() && !TEKQtCallWait::Waiting()))
        return false;
    FDeleteWhenIdle = true;
    if (!IsWaiting())
        DeleteAfterCalls();
    return true;
}

void TEKCBackgroundWait::DeleteAfterCalls()
{
    RunAfterCalls(&FOwner, [this] {
        if (FDeleteWhenIdle && !IsWaiting())
            PostDeferredDelete();
    });
}

void TEKCBackgroundWait::PostDeferredDelete()
{
    FDeleteWhenIdle = false;
    // The toolkit takes one deferred deletion per object, and the one swallowed
    // during the wait used it up. A stand-in posted here carries the deletion
    // with the toolkit's rule of when it may run: back in the event loop from
    // which the waiting call was made.
    auto *standIn = new QObject;
    QObject::connect(standIn, &QObject::destroyed, &FOwner, [this] {
        if (IsWaiting()) {
            FDeleteWhenIdle = true;
        } else if (TEKQtCallWait::Waiting()) {
            FDeleteWhenIdle = true;
            DeleteAfterCalls();
        } else {
            delete &FOwner;
        }
    });
    standIn->deleteLater();
}
