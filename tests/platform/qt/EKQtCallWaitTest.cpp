// A call of the user-interface thread waits without freezing: timers run and
// windows repaint, the user's input is held back, the status line says what
// the call waits for, and Escape offers to stop waiting.

#include "EKQtCallWait.h"

#include "EKCLog.h"
#include "EKPCallWait.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKRecordingHooks.h"
#include "EKStallWatch.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "EKXML.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TEKXML> Request(const std::string &root)
{
    auto doc = std::make_unique<TEKXML>();
    doc->SetName(root);
    return doc;
}

class CallWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
        ResetRunState();
        ASSERT_TRUE(Server.Running());
        SettingValues().Host = "127.0.0.1";
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        SetGuiHooks(&Hooks);
        ASSERT_TRUE(CreateHttpClient());
        TEKForegroundWaitHooks hooks;
        hooks.ShowStatus = [this](const std::string &text) { Statuses.push_back(text); };
        hooks.AskStop = [this](const std::string &question) {
            Questions.push_back(question);
            return StopWhenAsked;
        };
        Wait = std::make_unique<TEKQtCallWait>(std::move(hooks), 150);
        Runner = SetDefaultExchangeRunner(
            [this](const std::function<void()> &exchange) { Wait->Run(exchange); });
    }
    void TearDown() override
    {
        ClearDefaultExchangeRunner(Runner);
        Wait.reset();
        SetGuiHooks(nullptr);
        ResetRunState();
    }

    // A call answered after delayMs.
    TEKPCallRes Call(const std::string &root, int delayMs)
    {
        TEKTestAnswer answer = TEKTestAnswer::Xml("<re_" + root + "/>");
        answer.DelayMs = delayMs;
        Server.Enqueue(answer);
        std::unique_ptr<TEKXML> response;
        return GetSrvXML(*Request(root), response);
    }

    TEKTestServer Server;
    TEKRecordingHooks Hooks;
    std::unique_ptr<TEKQtCallWait> Wait;
    std::uint64_t Runner = 0;
    std::vector<std::string> Statuses;
    std::vector<std::string> Questions;
    bool StopWhenAsked = true;
};

TEST_F(CallWaitTest, ASlowCallLeavesTheEventLoopTurningAndSaysWhatItWaitsFor)
{
    bool waitingSeen = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { waitingSeen |= TEKQtCallWait::Waiting(); });
    probe.start(20);
    TEKStallWatch watch;

    EXPECT_EQ(Call("getdata", 600), ekpcrOK);

    EXPECT_TRUE(waitingSeen);
    EXPECT_FALSE(TEKQtCallWait::Waiting());
    EXPECT_GT(watch.Ticks(), 20);
    EXPECT_LE(watch.LongestMs(), kMaxStallMs);
    EXPECT_EQ(Statuses, (std::vector<std::string>{CallWaitStatus("getdata"), ""}));
}

TEST_F(CallWaitTest, AQuickCallSaysNothing)
{
    EXPECT_EQ(Call("noop", 0), ekpcrOK);
    EXPECT_TRUE(Statuses.empty());
}

// Keys typed during a call reach their field once it is over, in the order
// typed, also a key typed after the call before the held ones were given; a
// click is dropped: what was under the pointer may be gone by then.
TEST_F(CallWaitTest, KeysTypedDuringTheCallAreGivenAfterItInOrderAndClicksDropped)
{
    QWidget window;
    QLineEdit &edit = *new QLineEdit(&window);
    QPushButton &button = *new QPushButton(QStringLiteral("Go"), &window);
    button.move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit.setFocus();
    QString duringCall = "not looked at";
    int clicked = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicked] { ++clicked; });
    QTimer::singleShot(100, [&] {
        QTest::keyClicks(&edit, "ab");
        QTest::mouseClick(&button, Qt::LeftButton);
        duringCall = edit.text();
    });
    EXPECT_EQ(Call("action", 400), ekpcrOK);
    EXPECT_EQ(duringCall, QString());
    QTest::keyClicks(&edit, "c");
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.text(), QString("abc"));
    EXPECT_EQ(clicked, 0);
    // Once given, keys go straight on.
    QTest::keyClicks(&edit, "d");
    EXPECT_EQ(edit.text(), QString("abcd"));
}

// A held key whose handling makes a call of its own: the keys typed after it
// wait for that call, and those typed during it come after them.
TEST_F(CallWaitTest, AHeldKeyThatStartsACallKeepsTheKeysAfterItWaiting)
{
    QLineEdit edit;
    edit.show();
    QString textAtEnter;
    QString textAfterSecondCall;
    QObject::connect(&edit, &QLineEdit::returnPressed, [&] {
        textAtEnter = edit.text();
        QTimer::singleShot(100, [&edit] { QTest::keyClicks(&edit, "c"); });
        EXPECT_EQ(Call("action", 300), ekpcrOK);
        textAfterSecondCall = edit.text();
    });
    QTimer::singleShot(100, [&edit] {
        QTest::keyClicks(&edit, "a");
        QTest::keyClick(&edit, Qt::Key_Return);
        QTest::keyClicks(&edit, "b");
    });
    EXPECT_EQ(Call("getdata", 300), ekpcrOK);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(textAtEnter, QString("a"));
    EXPECT_EQ(textAfterSecondCall, QString("a"));
    EXPECT_EQ(edit.text(), QString("abc"));
}

// A window that opens at the end of the call (a message, "Log in again") and
// blocks the field: the keys typed for the field are not given to it behind
// the window's back.
TEST_F(CallWaitTest, KeysHeldForAWindowThatAModalWindowNowBlocksAreDropped)
{
    QLineEdit edit;
    edit.show();
    QString textWhileModal = "not looked at";
    QTimer::singleShot(100, [&] {
        QTest::keyClicks(&edit, "ab");
        RunAfterCalls(&edit, [&] {
            QDialog message;
            QTimer::singleShot(100, &message, [&] {
                textWhileModal = edit.text();
                message.accept();
            });
            message.exec();
        });
    });
    EXPECT_EQ(Call("action", 300), ekpcrOK);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(textWhileModal, QString());
    EXPECT_EQ(edit.text(), QString());
    QTest::keyClicks(&edit, "c");
    EXPECT_EQ(edit.text(), QString("c"));
}

// The call's answer brings another form forward: the keys typed for the form
// now behind it are given neither to it, out of the user's sight, nor to the
// form in front, for which they were not typed.
TEST_F(CallWaitTest, KeysTypedForAFormThatAnotherNowCoversAreDropped)
{
    QMdiArea area;
    auto *first = new QLineEdit;
    auto *second = new QLineEdit;
    QMdiSubWindow *one = area.addSubWindow(first);
    QMdiSubWindow *two = area.addSubWindow(second);
    area.resize(500, 400);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    area.setActiveSubWindow(one);
    first->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), first);
    QTimer::singleShot(100, [&] {
        QTest::keyClicks(first, "ab");
        RunAfterCalls(&area, [&] { area.setActiveSubWindow(two); });
    });
    EXPECT_EQ(Call("action", 300), ekpcrOK);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(area.activeSubWindow(), two);
    EXPECT_EQ(first->text(), QString());
    EXPECT_EQ(second->text(), QString());

    // Typed into the form in front, they arrive.
    QTimer::singleShot(100, [&] { QTest::keyClicks(second, "cd"); });
    EXPECT_EQ(Call("action", 300), ekpcrOK);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(second->text(), QString("cd"));
}

// The question to stop waiting goes when the call ends while it is up: the
// call is over, its answer is taken, and nothing is cancelled.
TEST_F(CallWaitTest, TheStopQuestionClosesWhenTheCallEndsMeanwhile)
{
    int questionResult = -1;
    Wait.reset();
    ClearDefaultExchangeRunner(Runner);
    TEKForegroundWaitHooks hooks;
    hooks.AskStop = [&](const std::string &question) {
        Questions.push_back(question);
        QDialog dialog;
        // Left alone, the question would stop the call after a long while.
        QTimer::singleShot(10000, &dialog, &QDialog::accept);
        questionResult = dialog.exec();
        return questionResult == QDialog::Accepted;
    };
    Wait = std::make_unique<TEKQtCallWait>(std::move(hooks), 150);
    Runner = SetDefaultExchangeRunner(
        [this](const std::function<void()> &exchange) { Wait->Run(exchange); });
    QLineEdit edit;
    edit.show();
    QTimer::singleShot(300, [&edit] { QTest::keyClick(&edit, Qt::Key_Escape); });

    EXPECT_EQ(Call("action", 700), ekpcrOK);
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(questionResult, QDialog::Rejected);
    EXPECT_EQ(Call("noop", 0), ekpcrOK);
}

TEST_F(CallWaitTest, EscapeAfterTheNoticeAsksAndStopsTheWait)
{
    QLineEdit edit;
    edit.show();
    QTimer::singleShot(300, [&edit] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&edit, &press);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Call("action", 8000), ekpcrError);
    EXPECT_LT(clock.elapsed(), 5000) << "the wait ended on the user's word";
    EXPECT_EQ(Questions, std::vector<std::string>{StopWaitingQuestion("action")});
    EXPECT_NE(Questions[0].find("may still carry out the action"), std::string::npos);
    // The next call goes again.
    EXPECT_EQ(Call("noop", 0), ekpcrOK);
}

TEST_F(CallWaitTest, EscapeBeforeTheNoticeOrAnsweredNoKeepsWaiting)
{
    StopWhenAsked = false;
    QLineEdit edit;
    edit.show();
    const auto escape = [&edit] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&edit, &press);
    };
    QTimer::singleShot(50, escape);
    QTimer::singleShot(300, escape);
    EXPECT_EQ(Call("getdata", 700), ekpcrOK);
    EXPECT_EQ(Questions.size(), 1u) << "only the Escape after the notice asks";
}

} // namespace
