/*
 * Tests TfmClRecovery, the window that lists journal entries kept from earlier editing, and
 * OfferKeptEdits, which shows that window modally. SetUp fills an in-memory TEKPJournalStore with
 * two kept entries and one marked live. It also routes the GUI hooks to TAnswerHooks, which
 * records every confirmation question and returns a preset answer. TearDown unhooks and resets the
 * run state so no test leaks into the next one. The tests cover the tree's rows, copying to the
 * clipboard, discarding only after a yes, and the modal offer ending when its parent window
 * closes.
 */
#include "EKCRecoveryWin.h"

#include "EKCLog.h"
#include "EKPJournal.h"
#include "EKTestReset.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The QApplication is created once and never deleted; argc and argv are static because
// QApplication keeps referring to them for its whole life.
QApplication &TestApp()
{
    static int argc = 1;
    static char name[] = "EKCRecoveryWinTest";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// All output hooks do nothing; Confirm records each question in Questions and returns whatever
// Answer holds, false unless a test sets it.
class TAnswerHooks : public TEKGuiHooks
{
public:
    void ShowInfo(const std::string &) override {}
    void ShowError(const std::string &) override {}
    bool Confirm(const std::string &text, bool) override
    {
        Questions.push_back(text);
        return Answer;
    }
    void BeginBusy() override {}
    void EndBusy() override {}
    void AppendCommLog(const std::string &) override {}
    bool Answer = false;
    std::vector<std::string> Questions;
};

// Every entry gets the same fixed time, so the "typed ..." column has a known text.
TEKJournalEntry Entry(const std::string &key, const std::string &title,
                      std::vector<TEKJournalField> fields)
{
    TEKJournalEntry entry;
    entry.Key = key;
    entry.Title = title;
    entry.Time = "01.02.2024 10:11:12";
    entry.Fields = std::move(fields);
    return entry;
}

class EKCRecoveryWinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        // Reset before hooking, so state left by an earlier test cannot leak in.
        ResetRunState();
        SetGuiHooks(&Hooks);
        // The store works in memory: it is not opened.
        Store.Put(Entry("a", "All field types",
                        {{2, "Name", "Žofie Dvořáková"}, {3, "Notes", "first line\nsecond line"}}));
        Store.Put(Entry("b", "Categories", {{2, "Name", "Tools"}}));
        Store.Put(Entry("live", "Open form", {{2, "Name", "still typed"}}));
        // A live entry belongs to a form that is still open, and the window must leave it out.
        Store.SetLive("live", true);
    }
    void TearDown() override
    {
        // Unhooked before the Hooks member is destroyed, so no pointer to it outlives the fixture.
        SetGuiHooks(nullptr);
        ResetRunState();
    }
    TAnswerHooks Hooks;
    TEKPJournalStore Store;
};

TEST_F(EKCRecoveryWinTest, ListsTheKeptEntriesButNotThoseOfOpenForms)
{
    TfmClRecovery window(Store);
    // Two rows, "a" then "b", in the order they were put; "live" is left out.
    ASSERT_EQ(window.tvEdits->topLevelItemCount(), 2);
    QTreeWidgetItem *first = window.tvEdits->topLevelItem(0);
    EXPECT_EQ(first->text(0), "All field types");
    EXPECT_EQ(first->text(1), "typed 01.02.2024 10:11:12");
    ASSERT_EQ(first->childCount(), 2);
    EXPECT_EQ(first->child(0)->text(0), "Name");
    EXPECT_EQ(first->child(0)->text(1), QString::fromUtf8("Žofie Dvořáková"));
    // A memo's lines are shown on one line and kept in the copy.
    EXPECT_EQ(first->child(1)->text(1), QString::fromUtf8("first line↵second line"));
    EXPECT_EQ(window.tvEdits->topLevelItem(1)->text(0), "Categories");

    // The screenshot is taken only when WEK_SCREENSHOT_DIR is set.
    if (const char *dir = std::getenv("WEK_SCREENSHOT_DIR")) {
        window.show();
        window.grab().save(QString(dir) + "/recovery-window.png");
    }
}

// The window the offer belongs to goes while the offer is up (the run ends,
// the session's main window is replaced): the offer goes with it, and
// nothing frees what was never allocated.
TEST_F(EKCRecoveryWinTest, TheOfferGoesWithAParentClosedWhileItIsUp)
{
    auto *parent = new QWidget;
    parent->setAttribute(Qt::WA_DeleteOnClose);
    parent->show();
    bool offered = false;
    // OfferKeptEdits runs a modal loop, so this timer fires inside it; a non-null active modal
    // widget shows the offer is up, and closing the parent must end it.
    QTimer::singleShot(0, [&] {
        offered = QApplication::activeModalWidget() != nullptr;
        parent->close();
    });
    const QPointer<QWidget> watch(parent);
    OfferKeptEdits(Store, parent);
    EXPECT_TRUE(offered);
    // Runs the parent's pending deferred deletion from WA_DeleteOnClose; the QPointer turning null
    // shows the widget was destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(watch, nullptr);
}

TEST_F(EKCRecoveryWinTest, CopiesAFieldsValueOrAWholeEntry)
{
    TfmClRecovery window(Store);
    QTreeWidgetItem *first = window.tvEdits->topLevelItem(0);
    // child(1) is the Notes row; copying a field puts its raw value on the clipboard, with the
    // real newline rather than the arrow shown in the tree.
    window.tvEdits->setCurrentItem(first->child(1));
    window.butCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(), "first line\nsecond line");
    // A top-level row copies the whole entry as one "Name: value" line per field, each ending in a
    // newline.
    window.tvEdits->setCurrentItem(first);
    window.butCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromUtf8("Name: Žofie Dvořáková\nNotes: first line\nsecond line\n"));
}

TEST_F(EKCRecoveryWinTest, DiscardsTheChosenEntryOnlyWhenTheUserSaysSo)
{
    TfmClRecovery window(Store);
    // A field row is selected, yet the discard applies to its whole entry "b".
    window.tvEdits->setCurrentItem(window.tvEdits->topLevelItem(1)->child(0));
    // With a no, nothing is removed, but exactly one question was asked, and it names the entry's
    // title in quotes.
    Hooks.Answer = false;
    window.butDiscardClick();
    EXPECT_EQ(Store.KeptEntries().size(), 2u);
    ASSERT_EQ(Hooks.Questions.size(), 1u);
    EXPECT_NE(Hooks.Questions[0].find("\"Categories\""), std::string::npos) << Hooks.Questions[0];

    Hooks.Answer = true;
    // With a yes, "b" leaves both the store and the tree.
    window.butDiscardClick();
    ASSERT_EQ(Store.KeptEntries().size(), 1u);
    EXPECT_EQ(Store.KeptEntries()[0].Key, "a");
    EXPECT_EQ(window.tvEdits->topLevelItemCount(), 1);
    // The live entry of an open form is not the window's to discard.
    EXPECT_EQ(Store.Journal().Entries.size(), 2u);

    window.tvEdits->setCurrentItem(window.tvEdits->topLevelItem(0));
    window.butDiscardClick();
    EXPECT_TRUE(Store.KeptEntries().empty());
    // Once the last kept entry has been discarded, the dialog's result is Accepted.
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

} // namespace
