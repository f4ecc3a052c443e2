/*
 * Tests the GUI hooks installed with SetGuiHooks, mostly by calling them from a std::thread while
 * the UI thread pumps its events with PumpUntil. Confirmations and message boxes must appear as
 * modal QMessageBoxes on the UI thread. BoxAnswerer polls every 5 ms for the active modal box,
 * records its title, text, format, buttons and image, and presses a key to close it. Other tests
 * cover the busy cursor, the Communications window, the keep-alive timer and log text. SetUp and
 * TearDown reset the run state; TearDown also pops every override cursor and deletes the log
 * window, so each test starts without one.
 */
#include "EKQtHooks.h"
#include "EKQtKeepAliveTimer.h"
#include "EKTestReset.h"

#include "EKCLog.h"
#include "EKCLogWin.h"
#include "EKPSetting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class EKQtHooksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "EKQtHooksTest";
        static char *argv[] = {name, nullptr};
        // Another suite in the same process may already have created the application, and a
        // process can hold only one.
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        ResetRunState();
        SetGuiHooks(&Hooks);
    }
    void TearDown() override
    {
        ResetRunState();
        // The busy cursor may have been pushed more than once, so the loop pops until none is
        // left.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        if (TfmClLog *w = TfmClLog::Instance())
            delete w;
    }
    // Runs the UI thread's events until done is set (bounded, so that a
    // failure cannot hang the run).
    static void PumpUntil(const std::atomic<bool> &done)
    {
        QElapsedTimer guard;
        guard.start();
        // The bound is 20 seconds, with each round waiting at most 20 ms for events; the last
        // processEvents runs whatever the worker posted just before it set done.
        while (!done.load() && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
    // Answers every modal box that appears by pressing a key, recording it.
    struct BoxAnswerer
    {
        explicit BoxAnswerer(Qt::Key key)
        {
            // Until a message box is the active modal widget, each tick returns without doing
            // anything, so the timer keeps polling for as long as the answerer lives.
            QObject::connect(&Poll, &QTimer::timeout, [this, key] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                Title = box->windowTitle();
                Text = box->text();
                Format = box->textFormat();
                for (QAbstractButton *b : box->buttons())
                    Buttons << b->text();
                Shot = box->grab();
                // Pressing the key answers and closes the box; the fields above hold what the box
                // showed.
                QTest::keyClick(box, key);
            });
            Poll.start(5);
        }
        QTimer Poll;
        QString Title;
        QString Text;
        QStringList Buttons;
        QPixmap Shot;
        Qt::TextFormat Format = Qt::AutoText;
    };
    TEKQtHooks Hooks;
};

TEST_F(EKQtHooksTest, ConfirmFromAnotherThreadAnswersByDefaultButton)
{
    struct Row
    {
        bool DefaultYes;
        Qt::Key Key;
        bool Expected;
    };
    // Return takes the default button: no when DefaultYes is false, yes when it is true. Escape
    // gives no either way. answer starts at the opposite of the expected value, so a call that
    // never assigns it fails.
    const Row rows[] = {{false, Qt::Key_Return, false},
                        {true, Qt::Key_Return, true},
                        {true, Qt::Key_Escape, false}};
    for (const Row &r : rows) {
        BoxAnswerer answerer(r.Key);
        std::atomic<bool> done{false};
        bool answer = !r.Expected;
        std::thread worker([&] {
            // Confirm blocks the worker until the box, shown on the UI thread that PumpUntil
            // drives, has been answered.
            answer = Confirm("Close the form?", r.DefaultYes);
            done = true;
        });
        PumpUntil(done);
        worker.join();
        EXPECT_EQ(answer, r.Expected) << r.DefaultYes << " " << r.Key;
        EXPECT_EQ(answerer.Title, "Confirmation");
        EXPECT_EQ(answerer.Text, "Close the form?");
        EXPECT_TRUE(answerer.Buttons.contains("yes") && answerer.Buttons.contains("no"))
            << answerer.Buttons.join(",").toStdString();
        if (!r.DefaultYes)
            answerer.Shot.save("/tmp/EKQtHooksTest_confirm.png");
    }
}

TEST_F(EKQtHooksTest, MessageBoxesFromAnotherThread)
{
    struct Row
    {
        TEKMsgDlgKind Kind;
        const char *Title;
    };
    const Row rows[] = {{ekmdkError, "Error"}, {ekmdkInformation, "Information"}};
    for (const Row &r : rows) {
        BoxAnswerer answerer(Qt::Key_Return);
        std::atomic<bool> done{false};
        TEKMsgDlgButton button = ekmdbNo;
        std::thread worker([&] {
            // Return takes OK, and the box title follows the kind: Error or Information.
            button = MessageDialog(r.Kind, "Loading modules list\r\nno http object", false);
            done = true;
        });
        PumpUntil(done);
        worker.join();
        EXPECT_EQ(button, ekmdbOK);
        EXPECT_EQ(answerer.Title, r.Title);
        EXPECT_TRUE(answerer.Text.startsWith("Loading modules list"));
        if (r.Kind == ekmdkError)
            answerer.Shot.save("/tmp/EKQtHooksTest_error.png");
    }
}

// A server's message that the toolkit would take for markup (it starts with
// "<") is shown as written: its link names a local file that a click would
// hand to the desktop, its image a device that took the client down.
TEST_F(EKQtHooksTest, MessagesAndQuestionsAreShownAsPlainText)
{
    // The text starts with "<", so Qt's AutoText would take it for markup; the box must use
    // PlainText and show the exact characters.
    const std::string hostile = "<![CDATA[><a href=\"file:///tmp/evil.desktop\">Open</a>"
                                "<img src=\"/dev/zero\">";
    {
        BoxAnswerer answerer(Qt::Key_Return);
        ShowInfo(hostile);
        EXPECT_EQ(answerer.Format, Qt::PlainText);
        EXPECT_EQ(answerer.Text.toStdString(), hostile);
    }
    {
        BoxAnswerer answerer(Qt::Key_Escape);
        EXPECT_FALSE(Confirm(hostile, false));
        EXPECT_EQ(answerer.Format, Qt::PlainText);
        EXPECT_EQ(answerer.Text.toStdString(), hostile);
    }
}

// A message of megabytes shows its beginning and how much more there is.
TEST_F(EKQtHooksTest, AHugeMessageIsShownShortened)
{
    BoxAnswerer answerer(Qt::Key_Return);
    // 2,000,000 characters are shown as the first kMaxShownMessageChars of them, a newline, and "…
    // N more characters". The expected 1998000 makes that limit 2000.
    ShowError(std::string(2'000'000, 'x'));
    EXPECT_TRUE(answerer.Text.startsWith(QString(qsizetype(kMaxShownMessageChars), 'x') + "\n"))
        << answerer.Text.size();
    EXPECT_TRUE(answerer.Text.endsWith(QString::fromUtf8("\u2026 1998000 more characters")))
        << answerer.Text.right(40).toStdString();
}

TEST_F(EKQtHooksTest, ConfirmOnTheUiThreadRunsDirectly)
{
    BoxAnswerer answerer(Qt::Key_Return);
    // On the UI thread the box runs its own modal loop, and the answerer's timer fires inside it.
    EXPECT_TRUE(Confirm("direct", true));
    EXPECT_EQ(answerer.Text, "direct");
}

TEST_F(EKQtHooksTest, CommunicationsWindowFromAnotherThread)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The first append creates the Communications window: top-level, 576x377, with a read-only
        // memo holding one line per call.
        for (int i = 0; i < 50; ++i)
            Hooks.AppendCommLog("line " + std::to_string(i));
        done = true;
    });
    PumpUntil(done);
    worker.join();
    QCoreApplication::processEvents();
    TfmClLog *w = TfmClLog::Instance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Communications");
    EXPECT_EQ(w->size(), QSize(576, 377));
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Memo()->isReadOnly());
    QStringList lines = w->Memo()->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(lines[i], QString("line %1").arg(i));
    w->grab().save("/tmp/EKQtHooksTest_comm.png");

    // Closing schedules the window for deletion, which sending the posted DeferredDelete events
    // carries out. The next append must then create a new window holding only its own line.
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TfmClLog::Instance(), nullptr);
    Hooks.AppendCommLog("fresh");
    ASSERT_NE(TfmClLog::Instance(), nullptr);
    EXPECT_EQ(TfmClLog::Instance()->Memo()->toPlainText(), "fresh");
}

TEST_F(EKQtHooksTest, BusyCursorFromAnotherThread)
{
    std::atomic<bool> done{false};
    // BeginBusy and EndBusy come from two different threads; the processEvents after each join
    // runs the cursor change they queued.
    std::thread on([&] {
        BeginBusy();
        done = true;
    });
    PumpUntil(done);
    on.join();
    QCoreApplication::processEvents();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    done = false;
    std::thread off([&] {
        EndBusy();
        done = true;
    });
    PumpUntil(done);
    off.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(EKQtHooksTest, KeepAliveTimerFromAnotherThread)
{
    struct Row
    {
        int Interval;
        bool Enabled;
        bool Active;
    };
    // Enabling with a positive interval starts the Qt timer; disabling does not start it, and
    // neither does enabling with an interval of 0. GetEnabled must report what was set either way.
    const Row rows[] = {{60000, true, true}, {60000, false, false}, {0, true, false}};
    for (const Row &r : rows) {
        TEKQtKeepAliveTimer timer;
        timer.SetInterval(r.Interval);
        IEKKeepAliveTimer *shared = &timer;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            shared->SetEnabled(r.Enabled);
            done = shared->GetEnabled() == r.Enabled;
            done = true;
        });
        PumpUntil(done);
        worker.join();
        QCoreApplication::processEvents();
        EXPECT_EQ(timer.GetEnabled(), r.Enabled) << r.Interval;
        EXPECT_EQ(timer.Timer()->isActive(), r.Active) << r.Interval << " " << r.Enabled;
    }
}

TEST_F(EKQtHooksTest, LogTextReachesTheWindowFromAnotherThread)
{
    // ShowLog lets WriteLog's text reach the window, whose memo must hold only the message. It is
    // turned off again before the assertions, which can return early.
    SettingValues().ShowLog = true;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        WriteLog(9, "GetSrvResp", "call error: 404; Not Found");
        done = true;
    });
    PumpUntil(done);
    worker.join();
    QCoreApplication::processEvents();
    SettingValues().ShowLog = false;
    ASSERT_NE(TfmClLog::Instance(), nullptr);
    EXPECT_EQ(TfmClLog::Instance()->Memo()->toPlainText(), "call error: 404; Not Found");
}

} // namespace
