#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// One profile value of a user, kept as the client sent it.
struct TEKSrvProfileValue
{
    int InfoType = 0;
    std::string Name;
    std::string Value;
};

// One row of the demo item table. Dates are kept in the compact wire forms
// (yyyymmdd, yyyymmddhhnnss) so that they travel without conversion.
struct TEKSrvItem
{
    int64_t Id = 0;
    std::string Name;
    std::string Day;
    std::string Changed;
    int64_t Quantity = 0;
    double Price = 0;
    int Category = 0;
    int64_t DocNo = 0;
    bool Active = false;
};

// The columns of the item table that sorting and filtering may name.
enum TEKSrvItemColumn
{
    eksicId,
    eksicName,
    eksicDay,
    eksicChanged,
    eksicQuantity,
    eksicPrice,
    eksicCategory,
    eksicDocNo,
    eksicActive
};

// One filter condition on the item table, already checked and converted.
struct TEKSrvItemCondition
{
    TEKSrvItemColumn Column = eksicId;
    // A contains-match on text, else equality.
    bool Contains = false;
    std::string Text;
    int64_t Integer = 0;
    double Number = 0;
};

struct TEKSrvItemQuery
{
    TEKSrvItemColumn SortColumn = eksicId;
    bool Descending = false;
    std::vector<TEKSrvItemCondition> Conditions;
};

struct TEKSrvStoreOptions
{
    // Rows of the item table in a fresh file.
    int ItemCount = 20000;
    // The lowest Argon2id cost for new password hashes instead of the
    // interactive one; for tests, which seed many files.
    bool QuickHashes = false;
    // The most the file may grow to, in bytes; 0 for no limit of our own.
    int64_t MaxBytes = 0;
};

// The result of a write that may find nothing to change or a newer revision.
enum TEKSrvWrite
{
    ekswDone,
    ekswMissing,  // no such row
    ekswConflict, // the row changed since the caller read it
    ekswFailed,   // the database refused; LastError says why
};

// All data of the demo server in one SQLite file: users, profiles, the demo
// record of the free form, the item table, uploaded files and the session
// counter. Every operation reports failure by its result, leaves the data
// unchanged when it fails and keeps the reason in LastError; nothing throws.
// Passwords are kept as Argon2id hashes only.
class TEKSrvStore
{
public:
    ~TEKSrvStore();
    TEKSrvStore(const TEKSrvStore &) = delete;
    TEKSrvStore &operator=(const TEKSrvStore &) = delete;

    // Opens the file, creating and seeding it when it holds no schema yet, and
    // checks that it can be written. Returns none with a reason in error when
    // the file cannot be used.
    static std::unique_ptr<TEKSrvStore> Open(const std::string &path, std::string &error,
                                             const TEKSrvStoreOptions &options = {});

    // The user id and the stored password hash of a user name.
    std::optional<std::pair<int, std::string>> UserHash(const std::string &name);
    // Whether the password matches an Argon2id hash of HashPassword. Slow by
    // design and touches no stored data, so it may run without any lock.
    static bool VerifyPassword(const std::string &hash, const std::string &password);
    // An Argon2id hash of the password, or empty when hashing fails.
    std::string HashPassword(const std::string &password) const;
    // The user id when name and password match a user.
    std::optional<int> CheckUser(const std::string &name, const std::string &password);
    std::string UserName(int userId);
    // A number unique over the life of the file, for the login answer.
    int64_t NextSessionSeq();

    std::vector<TEKSrvProfileValue> LoadProfile(int userId);
    // Replaces the whole stored profile of the user.
    bool SaveProfile(int userId, const std::vector<TEKSrvProfileValue> &values);

    // The demo record: wire text of each field by field id.
    std::map<int, std::string> LoadRecord();
    bool SaveRecord(const std::map<int, std::string> &values);
    // Stores the values when the stored revision field still holds the
    // revision the caller loaded ("0" when none is stored); the values carry
    // the new revision themselves.
    TEKSrvWrite SaveRecordAt(const std::map<int, std::string> &values, int revisionField,
                             const std::string &loadedRevision);

    int64_t CountItems(const TEKSrvItemQuery &query);
    std::vector<TEKSrvItem> QueryItems(const TEKSrvItemQuery &query, int64_t offset, int64_t limit);
    std::optional<TEKSrvItem> GetItem(int64_t id);
    // Adds an item and returns its id, or 0 on failure.
    int64_t InsertItem(const TEKSrvItem &item);
    TEKSrvWrite DeleteItem(int64_t id);

    // Stores an uploaded file; returns its id, or 0 on failure.
    int64_t StoreUpload(int userId, const std::string &fileName, const std::string &bytes);
    // The bytes of all uploads of the user, or -1 on failure.
    int64_t UploadedBytes(int userId);
    // The name and size of the latest upload of the user.
    std::optional<std::pair<std::string, int64_t>> LatestUpload(int userId);

    std::string Path() const { return FPath; }
    static std::string EngineVersion();
    // Why the latest failed operation failed ("the database is full", ...);
    // empty when the latest operation succeeded.
    const std::string &LastError() const { return FError; }

private:
    TEKSrvStore() = default;
    bool Exec(const char *sql);
    bool CreateAndSeed(int itemCount, std::string &error);
    bool HashPlainPasswords(std::string &error);
    bool CheckWritable(std::string &error);
    // Records the reason of a failed step and returns false.
    bool Fail();

    sqlite3 *FDb = nullptr;
    std::string FPath;
    std::string FError;
    bool FQuickHashes = false;
};
