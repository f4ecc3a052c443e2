#pragma once

#include "EKCLog.h"

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// The Qt side of the core's user-interface hooks. Create it on the UI thread
// and install it with SetGuiHooks. Every hook may be called from any thread:
// message boxes block the caller until answered (a queued call it waits for when
// the caller is not the UI thread); the cursor and the communications window
// are switched by queued calls, in the order they were made.
class TEKQtHooks : public QObject, public TEKGuiHooks
{
    Q_OBJECT
public:
    explicit TEKQtHooks(QObject *parent = nullptr);
    // Uninstalls itself when it is still the installed set.
    ~TEKQtHooks() override;

    void ShowInfo(const std::string &text) override;
    void ShowError(const std::string &text) override;
    bool Confirm(const std::string &text, bool defaultYes) override;
    void BeginBusy() override;
    void EndBusy() override;
    void AppendCommLog(const std::string &text) override;

private:
    bool OnUiThread() const;
    bool Dialog(TEKMsgDlgKind kind, const std::string &text, bool defaultYes);
    // Runs the task later on the UI thread, after every task posted before it.
    void Post(std::function<void()> task);
    void RunPosted();
    void customEvent(QEvent *event) override;

    std::mutex FPostedLock;
    std::deque<std::function<void()>> FPosted;
};
