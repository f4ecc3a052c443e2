#pragma once

// Calls made on the user-interface thread wait without freezing the client:
// the exchange runs on a thread of its own while a local event loop repaints
// the windows and runs their timers. The user's input is held back meanwhile,
// so that calls never overlap and requests keep their order: keys typed are
// given once the call is over, pointer input is dropped. Once a call has
// run for a while the status line says what it waits for, and Escape offers
// to stop waiting (the call is then cancelled).

#include <functional>
#include <string>

class QObject;

struct TEKForegroundWaitHooks
{
    // The status line's text while a call waits; empty clears it.
    std::function<void(const std::string &text)> ShowStatus;
    // Asks the question; true stops the wait. None stops without asking.
    std::function<bool(const std::string &question)> AskStop;
};

class TEKQtCallWait
{
public:
    // noticeMs: how long a call runs before the status line speaks and
    // Escape asks.
    explicit TEKQtCallWait(TEKForegroundWaitHooks hooks, int noticeMs);
    ~TEKQtCallWait();
    TEKQtCallWait(const TEKQtCallWait &) = delete;
    TEKQtCallWait &operator=(const TEKQtCallWait &) = delete;

    // The exchange runner (see TEKExchangeRunnerScope): runs the exchange on a
    // thread of its own and returns when it has ended.
    void Run(const std::function<void()> &exchange);

    // Whether a call waits on the user-interface thread now. Whatever would
    // start a call (a posted notice, a timer) waits until it is over.
    static bool Waiting();

private:
    class TInputHold;
    class TWaitLoop;

    // Escape after the notice: asks, and cancels the call when told to.
    void OfferStop();

    TEKForegroundWaitHooks FHooks;
    int FNoticeMs;
    // The wait now running: its call's name, whether the notice was given,
    // whether the question is up.
    std::string FCallName;
    bool FNoticed = false;
    bool FAsking = false;
    bool FDone = false;
    bool FStopped = false;
};

// Runs the step once control is back in the event loop and no call waits: at
// once queued when none waits, else queued when the outermost wait is over,
// in the order asked. Nothing runs for a context destroyed meanwhile. For work
// that makes calls or opens windows, which must not begin inside a wait.
void RunAfterCalls(QObject *context, std::function<void()> step);
