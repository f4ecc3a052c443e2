/*
 * Checks the help window with the shipped guides of two languages and with guides written into a
 * folder named by process id. Each test gets the shared application, its own folder and a fresh
 * window, and TearDown drops the window before removing the folder. Tests load guides through
 * ShowGuide, then read the window back through Topic, the topic list's UserRole keys, the scroll
 * bar, the document's image resources and the window's visibility.
 */
#include "EKCHelpWindow.h"

#include "../forms/FormsTestApp.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The topics every shipped guide has, in its order.
const std::vector<std::string> kTopics = {"login",  "keys",     "lists",  "filter",
                                          "export", "recovery", "relogin"};

class HelpWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        Dir = fs::temp_directory_path() / ("wek-help-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        Window = std::make_unique<TfmHelpWindow>();
    }
    void TearDown() override
    {
        Window.reset();
        fs::remove_all(Dir);
    }

    // For example "ENG" gives the source folder followed by /docs/help/wekENG.html.
    static std::string Guide(const char *language)
    {
        return std::string(WEK_SOURCE_DIR) + "/docs/help/wek" + language + ".html";
    }
    // Reads the topic keys stored under Qt::UserRole, in list order, rather than the visible
    // titles, so one list of keys fits every language.
    std::vector<std::string> ListedTopics() const
    {
        std::vector<std::string> topics;
        for (int i = 0; i < Window->lbTopics->count(); ++i)
            topics.push_back(
                Window->lbTopics->item(i)->data(Qt::UserRole).toString().toStdString());
        return topics;
    }

    fs::path Dir;
    std::unique_ptr<TfmHelpWindow> Window;
};

TEST_F(HelpWindowTest, EveryShippedGuideHasItsTitleAndEveryTopic)
{
    // Both guides load into the same window, so the second pass also shows that loading replaces
    // the topic list rather than adding to it.
    for (const char *language : {"ENG", "DEU"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(Window->ShowGuide(Guide(language), "lists"));
        EXPECT_EQ(ListedTopics(), kTopics);
        EXPECT_TRUE(Window->windowTitle().startsWith("WEK")) << Window->windowTitle().toStdString();
        EXPECT_EQ(Window->Topic(), "lists");
        EXPECT_TRUE(Window->isVisible());
    }
}

TEST_F(HelpWindowTest, ATopicScrollsTheGuideAndAnUnknownOneShowsTheContents)
{
    // A low window leaves the last topic below the visible part, so jumping to it has to move the
    // scroll bar above zero.
    Window->resize(500, 300);
    ASSERT_TRUE(Window->ShowGuide(Guide("ENG"), "relogin"));
    QApplication::processEvents();
    EXPECT_GT(Window->Browser->verticalScrollBar()->value(), 0);
    // An unknown topic still loads the guide: the topic becomes empty and the view goes back to
    // the top.
    ASSERT_TRUE(Window->ShowGuide(Guide("ENG"), "no-such-topic"));
    EXPECT_EQ(Window->Topic(), "");
    EXPECT_EQ(Window->Browser->verticalScrollBar()->value(), 0);
}

TEST_F(HelpWindowTest, OnlyLinksToItsOwnTopicsAreFollowed)
{
    ASSERT_TRUE(Window->ShowGuide(Guide("ENG"), ""));
    // Emitting the signal directly acts as a click on an in-page link.
    emit Window->Browser->anchorClicked(QUrl("#filter"));
    EXPECT_EQ(Window->Topic(), "filter");
    // Each of these carries a known topic in its fragment, yet none of them may change the current
    // topic.
    for (const char *link : {"https://example.org/#keys", "file:///etc/passwd#keys", "#../keys"}) {
        emit Window->Browser->anchorClicked(QUrl(link));
        EXPECT_EQ(Window->Topic(), "filter") << link;
    }
    // An empty source shows that no link was loaded as a page of its own.
    EXPECT_EQ(Window->Browser->source(), QUrl());
}

TEST_F(HelpWindowTest, AGuideLoadsNoPictureOrFileItNames)
{
    const fs::path secret = Dir / "secret.txt";
    std::ofstream(secret) << "not for the guide";
    const fs::path guide = Dir / "guide.html";
    // The guide names the file twice, once by absolute file URL and once by a name relative to the
    // guide's own folder.
    std::ofstream(guide) << "<html><body><h2><a name=\"keys\"></a>Keys</h2><img src=\"file://"
                         << secret.string() << "\"><img src=\"secret.txt\"></body></html>";
    ASSERT_TRUE(Window->ShowGuide(guide.string(), "keys"));
    // Neither the address nor the name relative to the guide's folder
    // brings the file's bytes into the window.
    const QTextDocument *document = Window->Browser->document();
    for (const QUrl &url :
         {QUrl::fromLocalFile(QString::fromStdString(secret.string())), QUrl("secret.txt")})
        EXPECT_TRUE(document->resource(QTextDocument::ImageResource, url).toByteArray().isEmpty())
            << url.toString().toStdString();
}

TEST_F(HelpWindowTest, AMissingOrOversizedGuideLeavesTheWindowAsItWas)
{
    ASSERT_TRUE(Window->ShowGuide(Guide("ENG"), "keys"));
    const QString text = Window->Browser->toPlainText();
    EXPECT_FALSE(Window->ShowGuide((Dir / "none.html").string(), ""));
    const fs::path huge = Dir / "huge.html";
    {
        std::ofstream out(huge);
        // Five mebibytes of filler, which ShowGuide has to refuse.
        out << std::string(5 * 1024 * 1024, 'x');
    }
    EXPECT_FALSE(Window->ShowGuide(huge.string(), ""));
    EXPECT_EQ(Window->Browser->toPlainText(), text);
    EXPECT_EQ(Window->Topic(), "keys");
}

TEST_F(HelpWindowTest, TheKeywordFindsATopicAndEscapeCloses)
{
    ASSERT_TRUE(Window->ShowGuide(Guide("ENG"), ""));
    Window->activateWindow();
    Window->FocusKeyword();
    QTest::keyClicks(Window->edKeyword, "filt");
    int shown = 0;
    // Counts the items that the keyword has not hidden.
    for (int i = 0; i < Window->lbTopics->count(); ++i)
        shown += Window->lbTopics->item(i)->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 1);
    QTest::keyClick(Window->edKeyword, Qt::Key_Return);
    EXPECT_EQ(Window->Topic(), "filter");

    // Escape in the keyword field closes the window itself, not just the field.
    QTest::keyClick(Window->edKeyword, Qt::Key_Escape);
    EXPECT_FALSE(Window->isVisible());
}

} // namespace
