/*
 * Checks the communication log window: appended lines appear together a moment later, an overlong
 * line is cut, and only the newest lines stay. Each test opens the window with TfmClLog::Open and
 * deletes its instance afterwards.
 */
#include "EKCLogWin.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

class CommWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
        Window = TfmClLog::Open();
    }
    void TearDown() override { delete TfmClLog::Instance(); }

    TfmClLog *Window = nullptr;
};

TEST_F(CommWindowTest, ALongLineIsCutAndSaysHowMuchTheLogFileHasMore)
{
    Window->AppendLine("short");
    Window->AppendLine(QString(64 * 1024, 'x') + "END");
    const QStringList lines = Window->Memo()->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "short");
    // 64 × 1024 x's plus END make 65539 characters. The first 500 are shown, and the note counts
    // the other 65039.
    EXPECT_EQ(lines[1], QString(500, 'x') + " ... (65039 more characters in the log file)");
}

TEST_F(CommWindowTest, LinesShowAMomentLaterWithoutBeingAskedFor)
{
    Window->AppendLine("one");
    Window->AppendLine("two");
    const QPlainTextEdit *memo = Window->findChild<QPlainTextEdit *>();
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->toPlainText().isEmpty()) << "shown together, not one by one";
    QTRY_COMPARE_WITH_TIMEOUT(memo->toPlainText(), QString("one\ntwo"), 2000);
}

TEST_F(CommWindowTest, TheWindowKeepsTheLastFiveThousandLines)
{
    for (int i = 0; i < 12000; ++i)
        Window->AppendLine(QString::number(i));
    QPlainTextEdit *memo = Window->Memo();
    EXPECT_EQ(memo->blockCount(), 5000);
    EXPECT_EQ(memo->document()->firstBlock().text(), "7000");
    EXPECT_EQ(memo->document()->lastBlock().text(), "11999");
}

} // namespace
