/*
 * Tests the journal of form entries: its line-based text format, written by FormatJournal and read
 * back by ParseJournal; the file functions WriteJournalFile and ReadJournalFile that put that text
 * on disk; and TEKPJournalStore, which keeps one run's journal in a folder and takes over journals
 * of ended runs. The format tests touch no disk. The file tests each get a fresh temporary folder,
 * with ResetRunState called around them so that folder and run settings from one test do not reach
 * the next. Sample builds the journal that most tests share.
 */
#include "EKPJournal.h"
#include "EKPFolders.h"
#include "EKPSetting.h"
#include "EKTestReset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds two entries. The first has a value holding LF, CRLF and a literal percent escape, an
// empty value, a value with a space, a zero entity and a negative instance. The second copies the
// first under another key with no fields, so round trips also cover an entry without fields.
TEKJournal Sample()
{
    TEKJournal journal;
    journal.User = "jiří";
    journal.Server = "127.0.0.1:8080/wek";
    TEKJournalEntry entry;
    entry.Key = "77-1700000000-1";
    entry.Time = "01.02.2024 10:11:12";
    entry.Title = "Record 50% off";
    entry.ModuleId = 100;
    entry.FormId = 200;
    entry.EntityId = 0;
    entry.Instance = -3;
    entry.Fields = {{5, "Name", "Ann\nline two\r\n%0A"}, {7, "Empty", ""}, {9, "Path", "/tmp/a b"}};
    journal.Entries.push_back(entry);
    // Reusing entry after push_back is fine because push_back stored a copy. Only Key and Fields
    // change for the second entry.
    entry.Key = "77-1700000000-2";
    entry.Fields.clear();
    journal.Entries.push_back(entry);
    return journal;
}

// Reads in binary mode, so a comparison with FormatJournal output sees every line ending exactly
// as it was written.
std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// EXPECT_EQ relies on TEKJournal's equality, so every field of both entries, the header included,
// must come back unchanged.
TEST(EKPJournalFormat, RoundTripKeepsEveryCharacter)
{
    const TEKJournal journal = Sample();
    // The expected text shows how values are escaped: LF becomes %0A, CR becomes %0D and "%"
    // itself becomes %25. So the literal "%0A" at the end of the value is written as "%250A".
    const std::string text = FormatJournal(journal);
    // Line breaks and "%" inside values never break a line.
    EXPECT_NE(text.find("value Ann%0Aline two%0D%0A%250A\n"), std::string::npos) << text;
    TEKJournal back;
    std::string error;
    ASSERT_TRUE(ParseJournal(text, back, error)) << error;
    EXPECT_EQ(back, journal);
}

// Cuts the formatted text at every length from 0 to one short of the whole. Each prefix must
// either be refused with a message or read as a journal with fewer entries than Sample's two.
TEST(EKPJournalFormat, EveryTruncationIsRefusedOrAWholeJournal)
{
    const std::string text = FormatJournal(Sample());
    for (std::size_t n = 0; n < text.size(); ++n) {
        TEKJournal back;
        std::string error;
        const bool ok = ParseJournal(text.substr(0, n), back, error);
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // Only a cut right after a whole entry (or the header) reads, and then
        // as fewer whole entries.
        EXPECT_EQ(text[n - 1], '\n');
        // The whole text is never tried, since n stops one short, so a prefix that reads can only
        // hold fewer than two entries.
        EXPECT_LT(back.Entries.size(), 2u) << n;
    }
}

// Each message names the 1-based line where reading stopped. A failed parse must also leave the
// output journal as it was.
TEST(EKPJournalFormat, MalformedJournalsAreRefusedWithTheLine)
{
    const std::string head = "WEK journal 1\nuser u\nserver s\n";
    const std::string entry = "entry k\ntime t\ntitle x\naddress 1 2 3 4\n";
    // The cases follow the format in order: header, user, server, then per entry its key, time,
    // title, a four-number address, fields as id, caption and value, and an end line. A text that
    // stops after a whole value without its end is refused as ending early.
    const struct
    {
        std::string Text;
        std::string Error;
    } cases[] = {
        {"", "line 1: the journal ends early"},
        {"WEK journal 2\n", "line 1: not a journal of this client"},
        {"WEK journal 1\nserver s\n", "line 2: \"user\" expected"},
        {head + "entry\n", "line 4: an entry without a key"},
        {head + "entry k\ntitle x\n", "line 5: \"time\" expected"},
        {head + "entry k\ntime t\ntitle x\naddress 1 2 3\n",
         "line 7: an address of four numbers expected"},
        {head + "entry k\ntime t\ntitle x\naddress 1 2 3 4 5\n",
         "line 7: an address of four numbers expected"},
        {head + "entry k\ntime t\ntitle x\naddress 1 2 x 4\n",
         "line 7: an address of four numbers expected"},
        {head + entry + "field 1x\n", "line 8: a field id expected"},
        {head + entry + "field 1\nvalue v\n", "line 9: \"caption\" expected"},
        {head + entry + "field 1\ncaption c\nvalue 5%\n", "line 10: a broken escape"},
        {head + entry + "field 1\ncaption c%41\n", "line 9: a broken escape"},
        {head + entry + "end", "line 8: the line has no end"},
        {head + entry + "end\nend\n", "line 9: \"entry\" expected"},
        {head + entry + "field 1\ncaption c\nvalue v\n", "line 11: the journal ends early"},
    };
    for (const auto &c : cases) {
        TEKJournal journal;
        // User is set beforehand, so a parse that wrote into the journal before failing would show
        // up in the check below.
        journal.User = "untouched";
        std::string error;
        EXPECT_FALSE(ParseJournal(c.Text, journal, error)) << c.Text;
        EXPECT_EQ(error, c.Error) << c.Text;
        EXPECT_EQ(journal.User, "untouched");
    }
}

// Goes over both bounds at once: kMaxJournalEntries + 5 entries, each with one value twice
// kMaxJournalValue long. The written text must stay within kMaxJournalBytes, the notes must report
// a cut, and the result must still parse with the first value cut to exactly kMaxJournalValue
// bytes.
TEST(EKPJournalFormat, BoundsHoldWhenWrittenAndWhenRead)
{
    TEKJournal journal;
    journal.User = "u";
    journal.Server = "s";
    for (std::size_t i = 0; i < kMaxJournalEntries + 5; ++i) {
        TEKJournalEntry entry;
        entry.Key = "k" + std::to_string(i);
        entry.Fields.push_back({1, "Memo", std::string(kMaxJournalValue * 2, 'x')});
        journal.Entries.push_back(entry);
    }
    std::string notes;
    const std::string text = FormatJournal(journal, &notes);
    EXPECT_LE(text.size(), kMaxJournalBytes);
    EXPECT_NE(notes.find("kept cut"), std::string::npos);
    TEKJournal back;
    std::string error;
    ASSERT_TRUE(ParseJournal(text, back, error)) << error;
    ASSERT_FALSE(back.Entries.empty());
    EXPECT_EQ(back.Entries[0].Fields[0].Value.size(), kMaxJournalValue);

    // A value cut in the middle of a two-byte letter keeps whole letters.
    journal.Entries.resize(1);
    // "a" followed by two-byte letters has an odd length. For an even bound, for example 8, the
    // text grows to 9 bytes, and a cut at 8 would fall inside the fourth letter. The expected
    // kMaxJournalValue - 1 bytes (7 in that example) shows the cut backs off to the last whole
    // letter.
    std::string letters = "a";
    while (letters.size() <= kMaxJournalValue)
        letters += "ř";
    journal.Entries[0].Fields[0].Value = letters;
    ASSERT_TRUE(ParseJournal(FormatJournal(journal), back, error)) << error;
    EXPECT_EQ(back.Entries[0].Fields[0].Value.size(), kMaxJournalValue - 1);

    // A text over the bound is refused before it is read.
    EXPECT_FALSE(ParseJournal(std::string(kMaxJournalBytes + 1, 'x'), back, error));
    // The length is checked before any line is read, so this all-'x' text, which would also fail
    // as a header, gets the size message instead.
    EXPECT_EQ(error, "larger than 1048576 bytes");
}

// Each test gets its own folder from mkdtemp, with run state reset before and after. TearDown
// removes the folder together with anything the test left in it.
class EKPJournalFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "EKPJournalTest.XXXXXX").string();
        // mkdtemp writes the chosen name into the template in place, which is why tmpl is passed
        // as writable data and only then copied into Dir.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Dir = tmpl;
        ResetRunState();
    }
    void TearDown() override
    {
        ResetRunState();
        fs::remove_all(Dir);
    }
    fs::path Dir;
};

// The file must come out with mode 0600 even under umask 0. A second write must replace the
// content whole, so the smaller journal reads back exactly, and must leave no ".new" temporary
// behind.
TEST_F(EKPJournalFileTest, WrittenForTheUserAloneAndReplacedWhole)
{
    const fs::path file = Dir / "run-1-2.journal";
    std::string error;
    // umask must not widen it.
    const mode_t old = umask(0);
    ASSERT_TRUE(WriteJournalFile(file.string(), Sample(), error)) << error;
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TEKJournal smaller = Sample();
    smaller.Entries.pop_back();
    ASSERT_TRUE(WriteJournalFile(file.string(), smaller, error)) << error;
    EXPECT_EQ(ReadAll(file), FormatJournal(smaller));
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
    TEKJournal back;
    ASSERT_TRUE(ReadJournalFile(file.string(), back, error)) << error;
    EXPECT_EQ(back, smaller);
}

// A symbolic link is not read as a journal. A link planted at the ".new" temporary name is not
// written through: the write still succeeds, but the link's target never appears. A file over
// kMaxJournalBytes is refused by its size.
TEST_F(EKPJournalFileTest, ALinkOrAnOversizedFileIsRefused)
{
    const fs::path real = Dir / "real.journal";
    std::string error;
    ASSERT_TRUE(WriteJournalFile(real.string(), Sample(), error));
    fs::create_symlink(real, Dir / "link.journal");
    TEKJournal back;
    EXPECT_FALSE(ReadJournalFile((Dir / "link.journal").string(), back, error));
    // Writing through a link left in place of the temporary file is refused too.
    fs::create_symlink(Dir / "elsewhere", Dir / "w.journal.new");
    EXPECT_TRUE(WriteJournalFile((Dir / "w.journal").string(), Sample(), error)) << error;
    EXPECT_FALSE(fs::exists(Dir / "elsewhere"));

    // The temporary ofstream is flushed and closed at the end of this statement, so the whole file
    // is on disk before ReadJournalFile looks at it.
    std::ofstream(Dir / "big.journal") << std::string(kMaxJournalBytes + 10, 'x');
    EXPECT_FALSE(ReadJournalFile((Dir / "big.journal").string(), back, error));
    EXPECT_EQ(error, "larger than 1048576 bytes");
}

// Opening the store creates its folder with mode 0700, and each Put writes the journal file at
// once. SetLive with true hides an entry from KeptEntries and false shows it again. Removing the
// last entry deletes the file.
TEST_F(EKPJournalFileTest, StoreWritesEveryChangeAndLeavesNothingWhenEmpty)
{
    TEKPJournalStore store;
    ASSERT_TRUE(store.Open((Dir / "j").string(), "demo", "srv"));
    struct stat st;
    ASSERT_EQ(stat((Dir / "j").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    TEKJournalEntry entry = Sample().Entries[0];
    entry.Key = store.NewKey();
    store.Put(entry);
    TEKJournal onDisk;
    std::string error;
    ASSERT_TRUE(ReadJournalFile(store.Path(), onDisk, error)) << error;
    ASSERT_EQ(onDisk.Entries.size(), 1u);
    EXPECT_EQ(onDisk.Entries[0], entry);
    EXPECT_EQ(onDisk.User, "demo");

    store.SetLive(entry.Key, true);
    EXPECT_TRUE(store.KeptEntries().empty());
    store.SetLive(entry.Key, false);
    EXPECT_EQ(store.KeptEntries().size(), 1u);

    store.Remove(entry.Key);
    // With no entries left, the file itself goes, rather than staying as an empty journal.
    EXPECT_FALSE(fs::exists(store.Path()));
    store.Close();
    // Close must leave the folder empty, so anything else the store made there goes too.
    EXPECT_TRUE(fs::is_empty(Dir / "j"));
}

// Four journals lie in the folder: an ended run of the same user, one of another user, one whose
// run still holds its lock, and one that does not parse. Open may take over only the first, moving
// its entries into the store's own journal and deleting the old file.
TEST_F(EKPJournalFileTest, AnEndedRunsEntriesAreTakenOverByTheSameUserOnly)
{
    const fs::path folder = Dir / "j";
    fs::create_directory(folder);
    TEKJournal ended = Sample();
    TEKJournal otherUser = Sample();
    otherUser.User = "anna";
    TEKJournal running = Sample();
    std::string error;
    ASSERT_TRUE(WriteJournalFile((folder / "run-1-1.journal").string(), ended, error));
    ASSERT_TRUE(WriteJournalFile((folder / "run-2-1.journal").string(), otherUser, error));
    ASSERT_TRUE(WriteJournalFile((folder / "run-3-1.journal").string(), running, error));
    std::ofstream(folder / "run-4-1.journal") << "garbage\n";
    // A run that goes on holds its lock.
    const int lock = open((folder / "run-3-1.lock").c_str(), O_RDWR | O_CREAT, 0600);
    // An exclusive flock on run-3-1.lock marks run 3 as still going, so the store must leave that
    // run's journal alone.
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    TEKPJournalStore store;
    ASSERT_TRUE(store.Open(folder.string(), ended.User, ended.Server));
    EXPECT_EQ(store.KeptEntries(), ended.Entries);
    EXPECT_FALSE(fs::exists(folder / "run-1-1.journal"));
    EXPECT_TRUE(fs::exists(folder / "run-2-1.journal"));
    EXPECT_TRUE(fs::exists(folder / "run-3-1.journal"));
    // A malformed journal is left alone, for a person to look at.
    EXPECT_TRUE(fs::exists(folder / "run-4-1.journal"));
    TEKJournal mine;
    ASSERT_TRUE(ReadJournalFile(store.Path(), mine, error)) << error;
    EXPECT_EQ(mine.Entries, ended.Entries);
    // Closing the descriptor drops the flock, so from here on run 3 counts as ended.
    close(lock);

    // Entries still kept at the end stay for the next run.
    store.Close();
    // A fresh store now finds two journals to take over for this user: the file the first store
    // left with its kept entries, and run 3's.
    TEKPJournalStore next;
    ASSERT_TRUE(next.Open(folder.string(), ended.User, ended.Server));
    // The ended run's entries, and now also those of the run that has ended since.
    EXPECT_EQ(next.KeptEntries().size(), ended.Entries.size() + running.Entries.size());
}

// Beside the program, the folder is "journal" in the exe folder. With WEK_INSTALLED_LAYOUT set, it
// moves under XDG_STATE_HOME as wek/journal.
TEST_F(EKPJournalFileTest, TheJournalFolderFollowsTheLayout)
{
    SetExeFolder(Dir.string());
    EXPECT_EQ(JournalFolder(), (Dir / "journal").string());
    setenv("WEK_INSTALLED_LAYOUT", "1", 1);
    setenv("XDG_STATE_HOME", (Dir / "state").c_str(), 1);
    EXPECT_EQ(JournalFolder(), (Dir / "state/wek/journal").string());
    // Both variables are cleared again, because setenv changes the whole process and would
    // otherwise reach later tests.
    unsetenv("WEK_INSTALLED_LAYOUT");
    unsetenv("XDG_STATE_HOME");
}

} // namespace
