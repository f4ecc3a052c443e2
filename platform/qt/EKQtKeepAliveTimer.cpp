#include "EKQtKeepAliveTimer.h"

#include <QThread>
#include <QTimer>

TEKQtKeepAliveTimer::TEKQtKeepAliveTimer(QObject *parent)
    : QObject(parent), FTimer(new QTimer(this))
{
}

void TEKQtKeepAliveTimer::SetEnabled(bool enabled)
{
    FEnabled.store(enabled);
    if (QThread::currentThread() == thread())
        Apply();
    else
        QMetaObject::invokeMethod(
            this, [this] { Apply(); }, Qt::QueuedConnection);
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
    // A QTimer of interval 0 would fire on every pass of the event loop.
    bool run = FEnabled.load() && FTimer->interval() > 0;
    if (run && !FTimer->isActive())
        FTimer->start();
    else if (!run && FTimer->isActive())
        FTimer->stop();
}
