#pragma once

// The module window's background wait: a request runs on a call thread while
// the window keeps handling events and shows the call's progress; the
// window's deletion is held back until the outermost wait has returned.

#include "EKCCallThread.h"

#include <functional>
#include <memory>
#include <string>

class QEvent;
class QObject;

class TEKCBackgroundWait
{
public:
    using TProgress = std::function<void(const std::string &status, long long elapsedMs)>;

    // The owner holds the wait, so that its destruction takes the wait
    // along; showProgress runs only while the owner lives.
    TEKCBackgroundWait(QObject &owner, TProgress showProgress);

    // True while at least one wait runs; nested waits started from events
    // handled during a wait are counted, so the inner one ending does not
    // clear it for the outer one.
    bool IsWaiting() const { return FDepth > 0; }

    // Runs the request on a call thread; out values are none unless handed
    // out. The owner may be destroyed outright by an event handled during
    // the wait: the call is then abandoned and neither the owner nor the
    // wait is touched afterwards.
    TEKPCallRes Run(bool wantXML, TEKXML &request, std::unique_ptr<TEKStream> &respStream,
                    std::unique_ptr<TEKXML> &respXML);

    // True for a deferred deletion of the owner that arrives during a wait
    // (its own, or a call of this thread waiting without freezing): the owner
    // swallows it, and it is carried out once the outermost wait has
    // returned.
    bool HoldsDeletion(const QEvent &event);

private:
    void PostDeferredDelete();
    // The held deletion, once no call of this thread waits any more.
    void DeleteAfterCalls();

    QObject &FOwner;
    TProgress FShowProgress;
    int FDepth = 0;
    // A deferred deletion arrived during a wait; it is posted again after it.
    bool FDeleteWhenIdle = false;
};
