#pragma once

#include "EKCLog.h"

#include <QObject>

#include <atomic>
#include <mutex>

class QTimer;

// The main window's keep-alive timer, usable from any thread: another thread's
// SetEnabled reaches the timer by a queued call. Its interval is set in
// milliseconds; an interval of 0 never ticks, enabled or not.
class TEKQtKeepAliveTimer : public QObject, public IEKKeepAliveTimer
{
    Q_OBJECT
public:
    explicit TEKQtKeepAliveTimer(QObject *parent = nullptr);

    bool GetEnabled() const override { return FEnabled.load(); }
    void SetEnabled(bool enabled) override;
    // UI thread only.
    void SetInterval(int msec);
    int Interval() const;
    // The timer itself, for connecting to timeout(). Start and stop it only
    // through SetEnabled.
    QTimer *Timer() const { return FTimer; }

private:
    void Apply();
    void customEvent(QEvent *event) override;
    QTimer *FTimer;
    std::atomic<bool> FEnabled{false};
    std::mutex FPostLock; // orders a posted Apply after its SetEnabled
};
