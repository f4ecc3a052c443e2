/*
 * Tests the SQLite-backed server store through TEKSrvStore::Open and its item, user, profile,
 * record and upload calls. Each test gets its database path from SrvTempDbPath. SetUp removes any
 * leftover file, and TearDown removes the file again, so every test starts with a file the store
 * must create and seed. OpenStore asks for quick hashes and a chosen number of seeded items, and
 * several tests open the same file twice to check what survives a reopen. Some tests change the
 * file outside the store, through raw SQLite, file modes or the immutable flag, to check how Open
 * reports the result.
 */
#include "SrvTestSupport.h"

#include "EKSrvDemo.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens or creates the store with the given seed size. A failure is recorded with Open's error
// text, and the empty pointer is still returned so that the caller's ASSERT ends the test.
std::unique_ptr<TEKSrvStore> OpenStore(const std::string &path, int items)
{
    std::string error;
    TEKSrvStoreOptions options;
    options.ItemCount = items;
    // Quick hashes keep seeding fast, as the fixture in SrvTestSupport.h also relies on.
    options.QuickHashes = true;
    auto store = TEKSrvStore::Open(path, error, options);
    EXPECT_TRUE(store) << error;
    return store;
}

} // namespace

class SrvStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FPath = SrvTempDbPath("db");
        // Removing a leftover file means Open must create and seed a new one.
        std::remove(FPath.c_str());
    }
    void TearDown() override { std::remove(FPath.c_str()); }
    std::string FPath;
};

TEST_F(SrvStoreTest, AFreshFileIsSeededOnceAndKeptOnReopen)
{
    {
        auto store = OpenStore(FPath, 20000);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->CountItems({}), 20000);
        EXPECT_EQ(store->DeleteItem(7), ekswDone);
        EXPECT_EQ(store->NextSessionSeq(), 1);
    }
    // The second open asks for only 5 items. A count of 19999 (20000 seeded minus the one deleted)
    // shows that an existing file is neither reseeded nor shrunk.
    auto again = OpenStore(FPath, 5);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->CountItems({}), 19999) << "reopening must neither reseed nor lose rows";
    EXPECT_FALSE(again->GetItem(7));
    // The session sequence is kept in the file: the first store handed out 1, so the reopened one
    // continues at 2.
    EXPECT_EQ(again->NextSessionSeq(), 2);
}

TEST_F(SrvStoreTest, AFileThatIsNoDatabaseIsRefusedWithAReason)
{
    {
        std::ofstream f(FPath, std::ios::binary);
        f << "this is not an SQLite file, but it is long enough to look at its header........";
    }
    // Both an existing file whose header is not a database and a path in a directory that does not
    // exist must fail with a non-empty reason.
    for (const std::string &path : {FPath, std::string("/nonexistent-dir/x/y.sqlite")}) {
        std::string error;
        EXPECT_FALSE(TEKSrvStore::Open(path, error)) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

TEST_F(SrvStoreTest, ChunksOfASortedQueryJoinToTheWholeOrder)
{
    auto store = OpenStore(FPath, 1000);
    ASSERT_TRUE(store);
    for (TEKSrvItemColumn column : {eksicCategory, eksicActive, eksicName, eksicPrice}) {
        for (bool descending : {false, true}) {
            TEKSrvItemQuery q;
            q.SortColumn = column;
            q.Descending = descending;
            const auto whole = store->QueryItems(q, 0, 10000);
            ASSERT_EQ(whole.size(), 1000u);
            std::vector<int64_t> joined;
            // Pages of 64 rows: 1000 rows give 15 full pages and one of 40, and the empty page at
            // offset 1024 ends the loop. Matching ids show that ties in a column are broken the
            // same way on every page.
            for (int64_t offset = 0;; offset += 64) {
                const auto chunk = store->QueryItems(q, offset, 64);
                if (chunk.empty())
                    break;
                for (const auto &it : chunk)
                    joined.push_back(it.Id);
            }
            std::vector<int64_t> ids;
            for (const auto &it : whole)
                ids.push_back(it.Id);
            EXPECT_EQ(joined, ids) << "column " << column << (descending ? " desc" : "");
        }
    }
}

TEST_F(SrvStoreTest, ContainsMatchesWildcardCharactersLiterally)
{
    auto store = OpenStore(FPath, 200);
    ASSERT_TRUE(store);
    TEKSrvItem odd;
    // The name holds %, _ and a backslash, which LIKE patterns treat specially, so a Contains
    // condition must match them as plain text.
    odd.Name = "100% a_b \\ c";
    odd.Day = "20121231";
    odd.Changed = "20121231235959";
    const int64_t id = store->InsertItem(odd);
    ASSERT_GT(id, 0);
    struct Row
    {
        std::string text;
        int64_t count;
    };
    for (const Row &row : std::vector<Row>{
             {"%", 1}, {"_", 1}, {"\\", 1}, {"0% a", 1}, {"a_b", 1}, {"a%b", 0}, {"x_y", 0}}) {
        TEKSrvItemQuery q;
        TEKSrvItemCondition c;
        c.Column = eksicName;
        c.Contains = true;
        c.Text = row.text;
        q.Conditions.push_back(c);
        EXPECT_EQ(store->CountItems(q), row.count) << row.text;
    }
}

TEST_F(SrvStoreTest, UsersProfilesAndTheRecordAreKept)
{
    auto store = OpenStore(FPath, 10);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->CheckUser("demo", "demo"));
    // Name and password both compare case-sensitively.
    EXPECT_FALSE(store->CheckUser("Demo", "demo"));
    EXPECT_FALSE(store->CheckUser("demo", "Demo"));
    // Quotes and OR clauses in either field must count as plain text and match no user.
    EXPECT_FALSE(store->CheckUser("demo' OR '1'='1", "x' OR '1'='1"));
    const int user = *store->CheckUser("demo", "demo");
    ASSERT_TRUE(store->SaveProfile(user, {{3, "b", "1;"}, {1, "a", "x y"}, {3, "a", ""}}));
    // The second save replaces all three entries of the first, so the load returns only the two
    // new ones, with z first.
    ASSERT_TRUE(store->SaveProfile(user, {{2, "z", "9"}, {1, "a", "v"}}));
    const auto profile = store->LoadProfile(user);
    ASSERT_EQ(profile.size(), 2u) << "a save replaces the whole profile";
    EXPECT_EQ(profile[0].Name, "z");
    EXPECT_EQ(profile[1].Value, "v");
    ASSERT_TRUE(store->SaveRecord({{2, "x"}, {8, "1"}}));
    // Unlike the profile, the record is merged by key: saving only key 2 overwrites it and keeps
    // key 8 from the earlier save.
    ASSERT_TRUE(store->SaveRecord({{2, "y"}}));
    EXPECT_EQ(store->LoadRecord(), (std::map<int, std::string>{{2, "y"}, {8, "1"}}));
}

TEST_F(SrvStoreTest, EverySeededUserStartsWithAColumnLayoutOfEveryListField)
{
    auto store = OpenStore(FPath, 10);
    ASSERT_TRUE(store);
    // Each seeded user's profile must hold one InfoType 2 entry per list form, in this order.
    const std::vector<const TEKSrvForm *> lists = {DemoForm(eksfItems), DemoForm(eksfCategories)};
    for (const auto &[name, password] :
         {std::pair{"demo", "demo"}, std::pair{"anna", "anna"}, std::pair{"jiří", "heslo"}}) {
        const auto user = store->CheckUser(name, password);
        ASSERT_TRUE(user) << name;
        const auto profile = store->LoadProfile(*user);
        ASSERT_EQ(profile.size(), lists.size()) << name;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const TEKSrvForm *form = lists[i];
            ASSERT_TRUE(form);
            EXPECT_EQ(profile[i].InfoType, 2);
            // Each entry is named formId:0:dataGroupId of its form.
            EXPECT_EQ(profile[i].Name,
                      std::to_string(form->FormId) + ":0:" + std::to_string(form->DataGroupId));
            // "id:width;id:width…" in the form's field order, none narrower
            // than the client's default.
            std::istringstream entries(profile[i].Value);
            std::string entry;
            std::size_t index = 0;
            while (std::getline(entries, entry, ';')) {
                ASSERT_LT(index, form->Fields.size()) << entry;
                const auto colon = entry.find(':');
                ASSERT_NE(colon, std::string::npos) << entry;
                // The index walks the form's fields in order, so an extra entry, a missing one or
                // one out of order fails.
                EXPECT_EQ(std::stoi(entry.substr(0, colon)), form->Fields[index].FieldId);
                EXPECT_GE(std::stoi(entry.substr(colon + 1)), 50) << entry;
                ++index;
            }
            EXPECT_EQ(index, form->Fields.size()) << form->Name;
        }
    }
}

TEST_F(SrvStoreTest, PasswordsAreStoredAsHashesAndStillCheck)
{
    {
        auto store = OpenStore(FPath, 10);
        ASSERT_TRUE(store);
        // Each seeded user, the accented name included, holds an argon2id hash string instead of
        // the password.
        for (const char *name : {"demo", "anna", "jiří"}) {
            const auto user = store->UserHash(name);
            ASSERT_TRUE(user) << name;
            EXPECT_EQ(user->second.rfind("$argon2id$", 0), 0u) << user->second;
        }
        EXPECT_TRUE(store->CheckUser("jiří", "heslo"));
        EXPECT_FALSE(store->CheckUser("jiří", "Heslo"));
    }
    // A file of an earlier version kept the passwords as typed: the next
    // start replaces them by hashes, and the users log in as before.
    {
        // The store from the first block is already closed, so raw SQLite writes with no other
        // connection open.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(FPath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE users SET password = 'plain' WHERE name = 'anna'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto store = OpenStore(FPath, 10);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->UserHash("anna")->second.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(store->CheckUser("anna", "plain"));
    // The seeded password no longer works, showing that the check uses the hash made from 'plain'.
    EXPECT_FALSE(store->CheckUser("anna", "anna"));
}

namespace {

// Makes a file unwritable also for root, where the file system allows it.
bool SetImmutable(const std::string &path, bool on)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    // Reads the current inode flags and sets or clears only FS_IMMUTABLE_FL, leaving the others.
    // It returns false if the file cannot be opened or either ioctl fails.
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

} // namespace

TEST_F(SrvStoreTest, AReadOnlyFileIsRefusedAtTheStartWithItsReason)
{
    // The first open creates and seeds the file, and the store is destroyed at once.
    OpenStore(FPath, 10);
    ASSERT_EQ(chmod(FPath.c_str(), 0444), 0);
    bool immutable = false;
    // If the file is still writable after chmod 0444, the process ignores modes, as root does. The
    // immutable flag is then the only way to refuse writes, and without it the mode is restored
    // and the test skipped.
    if (access(FPath.c_str(), W_OK) == 0) {
        immutable = SetImmutable(FPath, true);
        if (!immutable) {
            chmod(FPath.c_str(), 0644);
            GTEST_SKIP() << "this process may write any file and cannot make one immutable";
        }
    }
    std::string error;
    TEKSrvStoreOptions options;
    options.QuickHashes = true;
    const auto store = TEKSrvStore::Open(FPath, error, options);
    // Flag and mode are restored before the checks, so TearDown can remove the file.
    if (immutable)
        SetImmutable(FPath, false);
    chmod(FPath.c_str(), 0644);
    EXPECT_FALSE(store);
    EXPECT_EQ(error, "the database " + FPath + " cannot be written: the file is read-only");
}

TEST_F(SrvStoreTest, AFullDatabaseSaysSoAndKeepsWhatItHas)
{
    OpenStore(FPath, 10);
    struct stat st
    {
    };
    ASSERT_EQ(stat(FPath.c_str(), &st), 0);
    std::string error;
    TEKSrvStoreOptions options;
    options.QuickHashes = true;
    // The limit leaves 64 KiB above the seeded file, so 16 KiB uploads reach it after about four,
    // well under the 100 tries.
    options.MaxBytes = st.st_size + 64 * 1024;
    auto store = TEKSrvStore::Open(FPath, error, options);
    ASSERT_TRUE(store) << error;
    const std::string chunk(16 * 1024, 'x');
    int stored = 0;
    // StoreUpload returns 0 on failure, and the loop stops at the first failure or after 100
    // uploads.
    while (stored < 100 && store->StoreUpload(1, "f", chunk) != 0)
        ++stored;
    EXPECT_LT(stored, 100) << "the limit was not reached";
    EXPECT_EQ(store->LastError(), "the database is full");
    TEKSrvItem big;
    big.Name = chunk;
    // An insert too large for the remaining room fails with id 0 and the same reason.
    EXPECT_EQ(store->InsertItem(big), 0);
    EXPECT_EQ(store->LastError(), "the database is full");
    EXPECT_EQ(store->CountItems({}), 10) << "a failed write leaves the rows";
    // The successful count clears LastError, so it only describes the latest call.
    EXPECT_TRUE(store->LastError().empty());
}

TEST_F(SrvStoreTest, TheRecordIsWrittenOnlyOverTheRevisionItWasLoadedWith)
{
    auto store = OpenStore(FPath, 10);
    ASSERT_TRUE(store);
    // The third argument must equal what the record holds under key 16 (the second argument). "0"
    // succeeds first and stores "1". A second save still claiming "0" then conflicts and changes
    // nothing, while one claiming "1" succeeds.
    EXPECT_EQ(store->SaveRecordAt({{2, "a"}, {16, "1"}}, 16, "0"), ekswDone);
    EXPECT_EQ(store->SaveRecordAt({{2, "b"}, {16, "1"}}, 16, "0"), ekswConflict);
    EXPECT_EQ(store->LoadRecord(), (std::map<int, std::string>{{2, "a"}, {16, "1"}}));
    EXPECT_EQ(store->SaveRecordAt({{2, "c"}, {16, "2"}}, 16, "1"), ekswDone);
    EXPECT_EQ(store->LoadRecord().at(2), "c");
}
