#include "EKQtHooks.h"

#include "EKCLogWin.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <future>
#include <memory>

TEKQtHooks::TEKQtHooks(QObject *parent) : QObject(parent) {}

TEKQtHooks::~TEKQtHooks()
{
    if (&GuiHooks() == this)
        SetGuiHooks(nullptr);
}

bool TEKQtHooks::OnUiThread() const
{
    return QThread::currentThread() == thread();
}

void TEKQtHooks::Post(std::function<void()> task)
{
    // The task travels through this lock, which race checkers see; Qt's own
    // event queue is invisible to them when Qt is not built for them. The
    // wake-up is a bare event, posted under the lock, so that all Qt does to
    // post it is ordered before the UI thread takes the lock to run the task.
    std::lock_guard lock(FPostedLock);
    FPosted.push_back(std::move(task));
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
}

void TEKQtHooks::customEvent(QEvent *)
{
    // The only custom event is the wake-up posted above. It is not looked at
    // before the lock is taken: that lock is what orders it after its post.
    RunPosted();
}

void TEKQtHooks::RunPosted()
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(FPostedLock);
            if (FPosted.empty())
                return;
            task = std::move(FPosted.front());
            FPosted.pop_front();
        }
        task();
    }
}

bool TEKQtHooks::Dialog(TEKMsgDlgKind kind, const std::string &text, bool defaultYes)
{
    if (!OnUiThread()) {
        // The answer comes back through a future. Should the box never be
        // shown (the hooks are destroyed first), the promise breaks and the
        // box counts as unanswered.
        auto promise = std::make_shared<std::promise<bool>>();
        std::future<bool> answer = promise->get_future();
        Post([this, kind, text, defaultYes, promise] {
            promise->set_value(Dialog(kind, text, defaultYes));
        });
        try {
            return answer.get();
        } catch (const std::future_error &) {
            return false;
        }
    }
    QMessageBox box;
    // What a server or a user wrote is shown as written: never as markup,
    // which could name local files or links.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(ShownMessageText(text)));
    QPushButton *yes = nullptr;
    switch (kind) {
    case ekmdkConfirmation: {
        box.setWindowTitle(QStringLiteral("Confirmation"));
        box.setIcon(QMessageBox::Question);
        yes = box.addButton(QStringLiteral("yes"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("no"), QMessageBox::NoRole);
        box.setDefaultButton(defaultYes ? yes : no);
        box.setEscapeButton(no);
        break;
    }
    case ekmdkInformation:
        box.setWindowTitle(QStringLiteral("Information"));
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case ekmdkError:
        box.setWindowTitle(QStringLiteral("Error"));
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    box.adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
    return yes != nullptr && box.clickedButton() == yes;
}

void TEKQtHooks::ShowInfo(const std::string &text)
{
    Dialog(ekmdkInformation, text, false);
}

void TEKQtHooks::ShowError(const std::string &text)
{
    Dialog(ekmdkError, text, false);
}

bool TEKQtHooks::Confirm(const std::string &text, bool defaultYes)
{
    return Dialog(ekmdkConfirmation, text, defaultYes);
}

void TEKQtHooks::BeginBusy()
{
    // Queued even on the UI thread would reorder against direct calls, so the
    // UI thread switches at once and other threads queue in call order.
    auto on = [] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); };
    if (OnUiThread())
        on();
    else
        Post(on);
}

void TEKQtHooks::EndBusy()
{
    auto off = [] {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    };
    if (OnUiThread())
        off();
    else
        Post(off);
}

void TEKQtHooks::AppendCommLog(const std::string &text)
{
    auto append = [text] { TfmClLog::Open()->AppendLine(QString::fromStdString(text)); };
    if (OnUiThread())
        append();
    else
        Post(append);
}
