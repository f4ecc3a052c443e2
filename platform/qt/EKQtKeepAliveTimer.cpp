#include "EKQtKeepAliveTimer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

TEKQtKeepAliveTimer::TEKQtKeepAliveTimer(QObject *parent)
    : QObject(parent), FTimer(new QTimer(this))
{
}

void TEKQtKeepAliveTimer::SetEnabled(bool enabled)
{
    if (QThread::currentThread() == thread()) {
        FEnabled.store(enabled);
        Apply();
        return;
    }
    // A bare event posted under the lock that Apply takes, so that the
    // hand-over is one race checkers see (Qt's event queue is invisible to
    // them); the state itself is in FEnabled.
    std::lock_guard lock(FPostLock);
    FEnabled.store(enabled);
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
}

void TEKQtKeepAliveTimer::customEvent(QEvent *)
{
    // The only custom event is the wake-up posted above. It is not looked at
    // before the lock is taken: that lock is what orders it after its post.
    Apply();
}

void TEKQtKeepAliveTimer::SetInterval(int msec)
{
    FTimer->setInterval(msec < 0 ? 0 : msec);
    Apply();
}

int TEKQtKeepAliveTimer::Interval() const
{
    return FTimer->interval();
}

void TEKQtKeepAliveTimer::Apply()
{
    std::lock_guard lock(FPostLock);
    // A QTimer of interval 0 would fire on every pass of the event loop.
    bool run = FEnabled.load() && FTimer->interval() > 0;
    if (run && !FTimer->isActive())
        FTimer->start();
    else if (!run && FTimer->isActive())
        FTimer->stop();
}
