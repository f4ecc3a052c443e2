#pragma once

// The stall watchdog of the GUI tests: the longest gap between turns of the
// event loop, counted over the gaps that begin or end while a condition holds
// (a call waiting, say; always, without one), and the bound that the tests of
// a window that must keep answering hold it to. Header only: the core test
// support has no Qt.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// The longest a window may go without a turn of its event loop while it waits
// for the server; sanitized builds run several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr qint64 kMaxStallMs = 400;
#else
constexpr qint64 kMaxStallMs = 100;
#endif

class TEKStallWatch
{
public:
    // Counts every gap without a condition. Needs the application object.
    explicit TEKStallWatch(std::function<bool()> during = {}) : FDuring(std::move(during))
    {
        FClock.start();
        QObject::connect(&FTick, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            const bool holds = !FDuring || FDuring();
            if (holds || FHeld)
                FLongest = std::max(FLongest, now - FLast);
            FTicks += holds ? 1 : 0;
            FHeld = holds;
            FLast = now;
        });
        FTick.start(5);
    }
    qint64 LongestMs() const { return FLongest; }
    // The turns on which the condition held.
    int Ticks() const { return FTicks; }

private:
    std::function<bool()> FDuring;
    QTimer FTick;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
    int FTicks = 0;
    bool FHeld = false;
};
