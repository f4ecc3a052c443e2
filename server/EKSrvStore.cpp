/*
 * Opens or creates the SQLite file behind the demo server and answers its data calls: users and
 * password checks, per-user profiles, a shared field record, a list of items and per-user uploads.
 * Open must run first: it starts libsodium, detects the schema by its meta table, proves the file
 * writable, creates and seeds the schema when absent, rehashes plain passwords and caps the file
 * size. Each method prepares a local Stmt, binds, steps and, on a failed step, stores a readable
 * message in FError through Fail. Writes that span statements run inside a Transaction, which
 * rolls everything back unless committed.
 */
#include "EKSrvStore.h"

#include "EKSrvDemo.h"

#include <sqlite3.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>

namespace {

// A prepared statement that finalizes itself. A failed bind is kept and
// reported by the next step, so a value that is too large never runs.
class Stmt
{
public:
    // When preparing fails, the handle is finalized and nulled while FRc keeps the code, so Ok
    // reports false and Step returns that code instead of touching a null statement.
    Stmt(sqlite3 *db, const std::string &sql)
    {
        FRc = sqlite3_prepare_v2(db, sql.c_str(), -1, &FStmt, nullptr);
        if (FRc != SQLITE_OK) {
            sqlite3_finalize(FStmt);
            FStmt = nullptr;
        }
    }
    // sqlite3_finalize on a null handle is a no-op, so a statement that failed to prepare is
    // destroyed safely.
    ~Stmt() { sqlite3_finalize(FStmt); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    bool Ok() const { return FStmt != nullptr; }
    // Each Bind passes its result to Keep, so a failed bind is not lost when later binds succeed.
    void Bind(int i, int64_t v) { Keep(sqlite3_bind_int64(FStmt, i, v)); }
    void Bind(int i, double v) { Keep(sqlite3_bind_double(FStmt, i, v)); }
    // The 64-bit forms: a length beyond the int range is refused by SQLite
    // as too big instead of wrapping to a negative length.
    void Bind(int i, const std::string &v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string bound here may be
        // destroyed before Step runs.
        Keep(sqlite3_bind_text64(FStmt, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void BindBlob(int i, const std::string &v)
    {
        Keep(sqlite3_bind_blob64(FStmt, i, v.data(), v.size(), SQLITE_TRANSIENT));
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step()
    {
        // Order of checks: a failed prepare reports its own code; a kept bind error, such as
        // SQLITE_TOOBIG for an oversized text, is returned without stepping, so the statement
        // never runs with a missing value.
        if (!FStmt)
            return FRc != SQLITE_OK ? FRc : SQLITE_ERROR;
        if (FRc != SQLITE_OK)
            return FRc;
        return sqlite3_step(FStmt);
    }
    bool Run() { return Step() == SQLITE_DONE; }
    // Lets one prepared statement serve a loop of rows: rewinds it, drops the old values and
    // clears the kept error so the next row's binds start clean.
    void Reset()
    {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
        FRc = SQLITE_OK;
    }
    int64_t Int(int c) { return sqlite3_column_int64(FStmt, c); }
    double Real(int c) { return sqlite3_column_double(FStmt, c); }
    std::string Text(int c)
    {
        // The text is fetched before its byte count, and the count sets the length, so embedded
        // NUL bytes survive; a NULL column gives an empty string.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(FStmt, c));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(FStmt, c)))
                 : std::string();
    }

private:
    // Only the first failure is kept; later successes cannot overwrite it.
    void Keep(int rc)
    {
        if (FRc == SQLITE_OK)
            FRc = rc;
    }
    sqlite3_stmt *FStmt = nullptr;
    int FRc = SQLITE_OK;
};

// What a failed step means for the people using the server.
std::string ErrorText(sqlite3 *db)
{
    // Masking with 0xFF reduces an extended code to its primary one, e.g. SQLITE_IOERR_WRITE (778)
    // & 0xFF = 10 = SQLITE_IOERR, so each family of extended codes reaches a single case.
    switch (sqlite3_errcode(db) & 0xFF) {
    case SQLITE_FULL:
        return "the database is full";
    case SQLITE_READONLY:
        return "the database is read-only";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "the database is busy";
    case SQLITE_IOERR:
        return "the database file cannot be read or written (input/output error)";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "the database file is damaged";
    case SQLITE_TOOBIG:
        return "the value is too large for the database";
    case SQLITE_CANTOPEN:
        return "the database cannot open a file it needs";
    case SQLITE_NOMEM:
        return "the database is out of memory";
    default:
        return std::string("the database failed: ") + sqlite3_errmsg(db);
    }
}

// rfind from position 0 only tests the prefix; values written by crypto_pwhash_argon2id_str begin
// with this prefix, anything else counts as a plain password.
bool IsHash(const std::string &stored)
{
    return stored.rfind("$argon2id$", 0) == 0;
}

// Rolls back unless committed, so an early return leaves the file unchanged.
class Transaction
{
public:
    // IMMEDIATE takes the write lock at the start, so a later write in the transaction cannot fail
    // on a lock upgrade; waiting for the lock is bounded by the busy timeout set in Open.
    explicit Transaction(sqlite3 *db) : FDb(db)
    {
        FOpen = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction()
    {
        if (FOpen)
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool Ok() const { return FOpen; }
    // FOpen is cleared before COMMIT, so the destructor never sends ROLLBACK after a commit
    // attempt; without an open transaction Commit reports false.
    bool Commit()
    {
        if (!FOpen)
            return false;
        FOpen = false;
        return sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3 *FDb;
    bool FOpen = false;
};

// Maps the column enum to fixed column names only, so SQL built from it never contains client
// text; an unknown value falls back to id.
const char *ColumnSql(TEKSrvItemColumn c)
{
    switch (c) {
    case eksicId:
        return "id";
    case eksicName:
        return "name";
    case eksicDay:
        return "day";
    case eksicChanged:
        return "changed";
    case eksicQuantity:
        return "qty";
    case eksicPrice:
        return "price";
    case eksicCategory:
        return "category";
    case eksicDocNo:
        return "docno";
    case eksicActive:
        return "active";
    }
    return "id";
}

// The WHERE clause of a query; values are bound in condition order by BindWhere.
std::string WhereSql(const TEKSrvItemQuery &q)
{
    // The first condition opens WHERE, the rest join with AND, each with one placeholder; e.g. a
    // Contains on name then a day match give " WHERE name LIKE ? ESCAPE '\' AND day = ? ".
    std::string sql;
    for (const auto &c : q.Conditions) {
        sql += sql.empty() ? " WHERE " : " AND ";
        if (c.Contains) {
            sql += std::string(ColumnSql(c.Column)) + " LIKE ? ESCAPE '\\'";
        } else if (c.Column == eksicChanged) {
            // Seeded changed values are the eight-digit day followed by six time digits, so their
            // first eight characters compare with a day value.
            sql += "substr(changed, 1, 8) = ?";
        } else if (c.Column == eksicPrice) {
            // Prices are kept to the cent; comparing cents avoids binary fractions.
            sql += "round(price * 100) = round(? * 100)";
        } else {
            sql += std::string(ColumnSql(c.Column)) + " = ?";
        }
    }
    return sql;
}

// Escapes the LIKE wildcards and the escape character with a backslash, matching ESCAPE '\' in
// WhereSql, then wraps the text in % for a substring match; e.g. "5%_a" becomes "%5\%\_a%", and
// empty text gives "%%".
std::string LikePattern(const std::string &text)
{
    std::string p = "%";
    for (char ch : text) {
        if (ch == '%' || ch == '_' || ch == '\\')
            p += '\\';
        p += ch;
    }
    return p + "%";
}

// Placeholders are numbered in the order WhereSql wrote them, one per condition, so a change to
// either function must keep both in step; texts, the price as a double and the remaining columns
// as integers.
void BindWhere(Stmt &st, const TEKSrvItemQuery &q)
{
    int i = 1;
    for (const auto &c : q.Conditions) {
        if (c.Contains)
            st.Bind(i, LikePattern(c.Text));
        else if (c.Column == eksicDay || c.Column == eksicChanged || c.Column == eksicName)
            st.Bind(i, c.Text);
        else if (c.Column == eksicPrice)
            st.Bind(i, c.Number);
        else
            st.Bind(i, c.Integer);
        // Incremented for every condition, so the next placeholder number after the loop is
        // Conditions.size() + 1, which QueryItems relies on.
        ++i;
    }
}

// Column indexes follow the order of kItemColumns, which every item SELECT uses.
TEKSrvItem ReadItem(Stmt &st)
{
    TEKSrvItem it;
    it.Id = st.Int(0);
    it.Name = st.Text(1);
    it.Day = st.Text(2);
    it.Changed = st.Text(3);
    it.Quantity = st.Int(4);
    it.Price = st.Real(5);
    it.Category = static_cast<int>(st.Int(6));
    it.DocNo = st.Int(7);
    it.Active = st.Int(8) != 0;
    return it;
}

// One column order shared by the item SELECTs and the seed INSERT; ReadItem reads by these
// positions.
const char *kItemColumns = "id, name, day, changed, qty, price, category, docno, active";

// Run through sqlite3_exec, which executes every statement in the text; Open takes the presence of
// the meta table as proof that the schema exists, and sessionseq starts at 0.
const char *kSchema = R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, password TEXT NOT NULL);
CREATE TABLE profile (userid INTEGER NOT NULL, ord INTEGER NOT NULL, infotype INTEGER NOT NULL,
                      name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (userid, ord));
CREATE TABLE record (fieldid INTEGER PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL, day TEXT NOT NULL,
                    changed TEXT NOT NULL, qty INTEGER NOT NULL, price REAL NOT NULL,
                    category INTEGER NOT NULL, docno INTEGER NOT NULL, active INTEGER NOT NULL);
CREATE TABLE uploads (id INTEGER PRIMARY KEY, userid INTEGER NOT NULL, filename TEXT NOT NULL,
                      data BLOB NOT NULL);
INSERT INTO meta VALUES ('sessionseq', 0);
)sql";

// The seeded users with their demo passwords; only hashes are stored.
const std::pair<const char *, const char *> kUsers[] = {
    {"demo", "demo"}, {"anna", "anna"}, {"jiří", "heslo"}};

// Every seeded user starts with column widths for the lists that fit their
// texts: the client's defaults (50 pixels for most types) would cut the names
// and captions off. A user's own layout, written back at the end of a run,
// replaces these. Each value is named by form, entity and data group.
std::vector<TEKSrvProfileValue> SeedProfile()
{
    // Builds one profile value of info type 2 named "form:0:group" whose text is "field:width"
    // pairs joined by semicolons; e.g. {{1, 60}, {2, 160}} gives "1:60;2:160".
    const auto layout = [](int form, int group, std::initializer_list<std::pair<int, int>> widths) {
        std::string text;
        for (const auto &[field, width] : widths)
            text += (text.empty() ? "" : ";") + std::to_string(field) + ":" + std::to_string(width);
        return TEKSrvProfileValue{2, std::to_string(form) + ":0:" + std::to_string(group), text};
    };
    return {layout(eksfItems, kItemsDataGroup,
                   {{eksiId, 50},
                    {eksiName, 180},
                    {eksiDay, 80},
                    {eksiChanged, 150},
                    {eksiQuantity, 70},
                    {eksiPrice, 80},
                    {eksiCategory, 110},
                    {eksiDocNo, 90},
                    {eksiActive, 60}}),
            layout(eksfCategories, kCategoriesDataGroup, {{1, 60}, {2, 160}})};
}

// Appends a user's profile values in their order; the caller holds the
// transaction and has emptied the user's profile.
bool InsertProfile(Stmt &ins, int64_t userId, const std::vector<TEKSrvProfileValue> &values)
{
    // ord restarts at 1 on each call, so the rows fit PRIMARY KEY (userid, ord) and LoadProfile
    // returns them in the order given; a failed insert returns at once and the caller's
    // transaction undoes the earlier rows.
    int64_t ord = 0;
    for (const auto &v : values) {
        ins.Bind(1, userId);
        ins.Bind(2, ++ord);
        ins.Bind(3, static_cast<int64_t>(v.InfoType));
        ins.Bind(4, v.Name);
        ins.Bind(5, v.Value);
        if (!ins.Run())
            return false;
        ins.Reset();
    }
    return true;
}

// Deterministic pseudo-random numbers, so every fresh database holds the same rows.
struct Lcg
{
    // Unsigned 64-bit arithmetic wraps modulo 2^64; the high bits after the shift are reduced by
    // range, giving 0 to range-1, and range must be above zero.
    uint64_t State = 20121231;
    uint32_t Next(uint32_t range)
    {
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>((State >> 33) % range);
    }
};

const char *const kWords[] = {"žlutý", "kůň",   "table", "chair", "lamp",   "řeřicha", "ďábel",
                              "motor", "valve", "pump",  "šroub", "matice", "cable",   "úhel"};

// %02d pads to two digits after v % 100, e.g. 7 gives "07"; four bytes hold two digits and the
// terminator.
std::string TwoDigits(int v)
{
    char b[4];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return b;
}

} // namespace

// Every Stmt is a local of the method that made it, so none remains when the connection closes;
// closing a null handle does nothing.
TEKSrvStore::~TEKSrvStore()
{
    sqlite3_close(FDb);
}

// On any failure the error text is set and null is returned; the unique_ptr then destroys the
// store, which closes whatever handle was opened.
std::unique_ptr<TEKSrvStore> TEKSrvStore::Open(const std::string &path, std::string &error,
                                               const TEKSrvStoreOptions &options)
{
    if (sodium_init() < 0) {
        error = "the password library cannot start";
        return nullptr;
    }
    std::unique_ptr<TEKSrvStore> store(new TEKSrvStore);
    store->FPath = path;
    store->FQuickHashes = options.QuickHashes;
    // SQLite can hand back a handle even when opening fails, which is why the message reads it and
    // the destructor closes it.
    if (sqlite3_open_v2(path.c_str(), &store->FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        error = "cannot open database " + path + ": " +
                (store->FDb ? sqlite3_errmsg(store->FDb) : "out of memory");
        return nullptr;
    }
    // A file locked by another connection is retried for up to 5000 ms before a step reports busy.
    sqlite3_busy_timeout(store->FDb, 5000);
    bool hasSchema = false;
    {
        // Preparing or stepping this query fails on a file that is not a SQLite database, which
        // becomes the "not a database" error.
        Stmt st(store->FDb, "SELECT count(*) FROM sqlite_master WHERE name = 'meta'");
        if (!st.Ok() || st.Step() != SQLITE_ROW) {
            error = "not a database: " + path;
            return nullptr;
        }
        hasSchema = st.Int(0) > 0;
    }
    if (!store->CheckWritable(error))
        return nullptr;
    if (!hasSchema && !store->CreateAndSeed(options.ItemCount, error))
        return nullptr;
    if (!store->HashPlainPasswords(error))
        return nullptr;
    // Converts the byte cap to pages, at least one; e.g. 10485760 bytes with 4096-byte pages
    // allows 2560 pages, and writes past it fail as SQLITE_FULL, "the database is full".
    if (options.MaxBytes > 0) {
        int64_t pageSize = 4096;
        Stmt ps(store->FDb, "PRAGMA page_size");
        if (ps.Step() == SQLITE_ROW && ps.Int(0) > 0)
            pageSize = ps.Int(0);
        const std::string sql = "PRAGMA max_page_count = " +
                                std::to_string(std::max<int64_t>(1, options.MaxBytes / pageSize));
        Stmt mp(store->FDb, sql);
        mp.Step();
    }
    return store;
}

bool TEKSrvStore::CheckWritable(std::string &error)
{
    // A file the process may not write is opened read-only without a word;
    // that and a folder without room for the journal must be told now, not at
    // the first login. The probe writes a page and takes it back.
    std::string reason;
    // sqlite3_db_readonly returns 1 only when the main database is open read-only.
    if (sqlite3_db_readonly(FDb, "main") == 1) {
        reason = "the file is read-only";
    } else {
        // The probe table is created inside a transaction that is never committed, so its
        // destructor rolls the table back.
        Transaction tr(FDb);
        if (!tr.Ok() || !Exec("CREATE TABLE wek_write_probe (x INTEGER)"))
            reason = ErrorText(FDb);
    }
    if (reason.empty())
        return true;
    error = "the database " + FPath + " cannot be written: " + reason;
    return false;
}

bool TEKSrvStore::HashPlainPasswords(std::string &error)
{
    // The rows are collected first and the reading statement is finalized at the closing brace,
    // before any update runs.
    std::vector<std::pair<int64_t, std::string>> plain;
    {
        Stmt st(FDb, "SELECT id, password FROM users");
        while (st.Step() == SQLITE_ROW)
            if (!IsHash(st.Text(1)))
                plain.emplace_back(st.Int(0), st.Text(1));
    }
    if (plain.empty())
        return true;
    // Files of earlier versions kept the passwords as they were typed.
    Transaction tr(FDb);
    Stmt up(FDb, "UPDATE users SET password = ? WHERE id = ?");
    for (const auto &[id, password] : plain) {
        // Hashing happens while the write transaction is held; any failure returns before Commit,
        // so the destructor rolls back every row and no password is left half converted.
        const std::string hash = HashPassword(password);
        if (hash.empty()) {
            error = "cannot hash the stored passwords";
            return false;
        }
        up.Bind(1, hash);
        up.Bind(2, id);
        if (!tr.Ok() || !up.Run()) {
            error = "cannot hash the stored passwords: " + ErrorText(FDb);
            return false;
        }
        up.Reset();
    }
    if (!tr.Commit()) {
        error = "cannot hash the stored passwords: " + ErrorText(FDb);
        return false;
    }
    return true;
}

// The output buffer has room for the whole terminated hash string; QuickHashes picks libsodium's
// minimum cost instead of the interactive one, and a failed hash yields an empty string.
std::string TEKSrvStore::HashPassword(const std::string &password) const
{
    char out[crypto_pwhash_argon2id_STRBYTES];
    const unsigned long long ops = FQuickHashes ? crypto_pwhash_argon2id_OPSLIMIT_MIN
                                                : crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
    const size_t mem = FQuickHashes ? crypto_pwhash_argon2id_MEMLIMIT_MIN
                                    : crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_argon2id_str(out, password.data(), password.size(), ops, mem) != 0)
        return {};
    return out;
}

// sodium_init may be called repeatedly; a stored value without the argon2id prefix never verifies,
// so a plain password still in the table cannot log in.
bool TEKSrvStore::VerifyPassword(const std::string &hash, const std::string &password)
{
    if (sodium_init() < 0 || !IsHash(hash))
        return false;
    return crypto_pwhash_argon2id_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Returns false so callers can write return Fail() or Fail(), value with the comma operator.
bool TEKSrvStore::Fail()
{
    FError = ErrorText(FDb);
    return false;
}

bool TEKSrvStore::Exec(const char *sql)
{
    return sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Schema and all seed rows share one transaction: a failure rolls everything back, so the next
// Open finds no meta table and seeds again.
bool TEKSrvStore::CreateAndSeed(int itemCount, std::string &error)
{
    Transaction tr(FDb);
    if (!tr.Ok() || !Exec(kSchema)) {
        error = std::string("cannot create the schema: ") + sqlite3_errmsg(FDb);
        return false;
    }
    Stmt ins(FDb, std::string("INSERT INTO items (") + kItemColumns +
                      ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Stmt user(FDb, "INSERT INTO users (name, password) VALUES (?, ?)");
    Stmt profile(FDb, "INSERT INTO profile VALUES (?, ?, ?, ?, ?)");
    if (!ins.Ok() || !user.Ok() || !profile.Ok()) {
        error = std::string("cannot prepare the seed: ") + sqlite3_errmsg(FDb);
        return false;
    }
    const std::vector<TEKSrvProfileValue> seedProfile = SeedProfile();
    for (const auto &[name, password] : kUsers) {
        const std::string hash = HashPassword(password);
        user.Bind(1, std::string(name));
        user.Bind(2, hash);
        if (hash.empty() || !user.Run()) {
            error = "cannot seed the users: " + ErrorText(FDb);
            return false;
        }
        user.Reset();
        // The last inserted row id is the user just added, read before any other insert on this
        // connection.
        if (!InsertProfile(profile, sqlite3_last_insert_rowid(FDb), seedProfile)) {
            error = "cannot seed the profiles: " + ErrorText(FDb);
            return false;
        }
    }
    // A fixed start state gives the same items in every fresh file, as long as the order of the
    // Next calls below is unchanged.
    Lcg rnd;
    constexpr int nWords = sizeof kWords / sizeof kWords[0];
    for (int i = 1; i <= itemCount; ++i) {
        // Days run only to 28 so every year and month combination gives a real date.
        const int year = 2010 + static_cast<int>(rnd.Next(6));
        const int month = 1 + static_cast<int>(rnd.Next(12));
        const int day = 1 + static_cast<int>(rnd.Next(28));
        const std::string date = std::to_string(year) + TwoDigits(month) + TwoDigits(day);
        ins.Bind(1, static_cast<int64_t>(i));
        ins.Bind(2, std::string(kWords[rnd.Next(nWords)]) + " " + kWords[rnd.Next(nWords)] + " " +
                        std::to_string(i));
        ins.Bind(3, date);
        ins.Bind(4, date + TwoDigits(static_cast<int>(rnd.Next(24))) +
                        TwoDigits(static_cast<int>(rnd.Next(60))) +
                        TwoDigits(static_cast<int>(rnd.Next(60))));
        ins.Bind(5, static_cast<int64_t>(rnd.Next(1000)));
        // A whole number of cents from 0 to 99999, giving prices 0.00 to 999.99.
        ins.Bind(6, static_cast<double>(rnd.Next(100000)) / 100.0);
        ins.Bind(7, static_cast<int64_t>(1 + rnd.Next(5)));
        // Year times 10^10 plus the item number, e.g. 2013 and item 42 give 20130000000042; item
        // numbers are distinct, so document numbers are too.
        ins.Bind(8, static_cast<int64_t>(static_cast<int64_t>(year) * 10000000000LL + i));
        ins.Bind(9, static_cast<int64_t>(rnd.Next(2)));
        if (!ins.Run()) {
            error = std::string("cannot seed the items: ") + sqlite3_errmsg(FDb);
            return false;
        }
        ins.Reset();
    }
    if (!tr.Commit()) {
        error = std::string("cannot commit the seed: ") + sqlite3_errmsg(FDb);
        return false;
    }
    return true;
}

// FError is cleared first so a missing user (no row, FError empty) can be told from a failed step
// (FError set).
std::optional<std::pair<int, std::string>> TEKSrvStore::UserHash(const std::string &name)
{
    FError.clear();
    Stmt st(FDb, "SELECT id, password FROM users WHERE name = ?");
    st.Bind(1, name);
    const int rc = st.Step();
    if (rc == SQLITE_ROW)
        return std::make_pair(static_cast<int>(st.Int(0)), st.Text(1));
    if (rc != SQLITE_DONE)
        Fail();
    return std::nullopt;
}

// Gives nothing for an unknown name, a wrong password or a database error; FError set by UserHash
// tells the last apart.
std::optional<int> TEKSrvStore::CheckUser(const std::string &name, const std::string &password)
{
    const auto user = UserHash(name);
    if (!user || !VerifyPassword(user->second, password))
        return std::nullopt;
    return user->first;
}

// An unknown id or a failed step both give an empty name, and FError is left unchanged.
std::string TEKSrvStore::UserName(int userId)
{
    Stmt st(FDb, "SELECT name FROM users WHERE id = ?");
    st.Bind(1, static_cast<int64_t>(userId));
    return st.Step() == SQLITE_ROW ? st.Text(0) : std::string();
}

// Increment and read share one write transaction, so two connections never get the same number;
// since the counter starts at 0 and a success is at least 1, a return of 0 marks failure.
int64_t TEKSrvStore::NextSessionSeq()
{
    FError.clear();
    Transaction tr(FDb);
    Stmt up(FDb, "UPDATE meta SET value = value + 1 WHERE key = 'sessionseq'");
    Stmt get(FDb, "SELECT value FROM meta WHERE key = 'sessionseq'");
    if (!tr.Ok() || !up.Run() || get.Step() != SQLITE_ROW)
        return Fail(), 0;
    const int64_t seq = get.Int(0);
    return tr.Commit() ? seq : (Fail(), 0);
}

// A failed step ends the loop like the last row does, returning the values read so far.
std::vector<TEKSrvProfileValue> TEKSrvStore::LoadProfile(int userId)
{
    std::vector<TEKSrvProfileValue> out;
    Stmt st(FDb, "SELECT infotype, name, value FROM profile WHERE userid = ? ORDER BY ord");
    st.Bind(1, static_cast<int64_t>(userId));
    while (st.Step() == SQLITE_ROW)
        out.push_back({static_cast<int>(st.Int(0)), st.Text(1), st.Text(2)});
    return out;
}

// The whole profile is replaced atomically: delete then reinsert in order; commit || Fail() yields
// true on commit, otherwise sets FError and returns false.
bool TEKSrvStore::SaveProfile(int userId, const std::vector<TEKSrvProfileValue> &values)
{
    FError.clear();
    Transaction tr(FDb);
    Stmt del(FDb, "DELETE FROM profile WHERE userid = ?");
    Stmt ins(FDb, "INSERT INTO profile VALUES (?, ?, ?, ?, ?)");
    if (!tr.Ok() || !ins.Ok())
        return Fail();
    del.Bind(1, static_cast<int64_t>(userId));
    if (!del.Run() || !InsertProfile(ins, userId, values))
        return Fail();
    return tr.Commit() || Fail();
}

// Rows keyed by field id; a step error ends the loop and returns what was read.
std::map<int, std::string> TEKSrvStore::LoadRecord()
{
    std::map<int, std::string> out;
    Stmt st(FDb, "SELECT fieldid, value FROM record");
    while (st.Step() == SQLITE_ROW)
        out[static_cast<int>(st.Int(0))] = st.Text(1);
    return out;
}

// INSERT OR REPLACE overwrites the given fields one by one; fields absent from values keep their
// stored text.
bool TEKSrvStore::SaveRecord(const std::map<int, std::string> &values)
{
    FError.clear();
    Transaction tr(FDb);
    Stmt ins(FDb, "INSERT OR REPLACE INTO record VALUES (?, ?)");
    if (!tr.Ok() || !ins.Ok())
        return Fail();
    for (const auto &[id, value] : values) {
        ins.Bind(1, static_cast<int64_t>(id));
        ins.Bind(2, value);
        if (!ins.Run())
            return Fail();
        ins.Reset();
    }
    return tr.Commit() || Fail();
}

// A missing or empty stored revision compares as "0"; e.g. no row and loadedRevision "0" writes,
// while stored "5" against loaded "4" returns ekswConflict and the destructor rolls back with
// nothing written.
TEKSrvWrite TEKSrvStore::SaveRecordAt(const std::map<int, std::string> &values, int revisionField,
                                      const std::string &loadedRevision)
{
    FError.clear();
    // The comparison and the write share one write transaction, so no other
    // writer, in this process or another, can come between them.
    Transaction tr(FDb);
    Stmt get(FDb, "SELECT value FROM record WHERE fieldid = ?");
    Stmt ins(FDb, "INSERT OR REPLACE INTO record VALUES (?, ?)");
    if (!tr.Ok() || !get.Ok() || !ins.Ok())
        return Fail(), ekswFailed;
    get.Bind(1, static_cast<int64_t>(revisionField));
    const int rc = get.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return Fail(), ekswFailed;
    std::string stored = rc == SQLITE_ROW ? get.Text(0) : std::string();
    if (stored.empty())
        stored = "0";
    if (stored != loadedRevision)
        return ekswConflict;
    for (const auto &[id, value] : values) {
        ins.Bind(1, static_cast<int64_t>(id));
        ins.Bind(2, value);
        if (!ins.Run())
            return Fail(), ekswFailed;
        ins.Reset();
    }
    return tr.Commit() ? ekswDone : (Fail(), ekswFailed);
}

// Builds the same WHERE and bindings as QueryItems, so the count matches the rows that paging
// walks through.
int64_t TEKSrvStore::CountItems(const TEKSrvItemQuery &query)
{
    FError.clear();
    Stmt st(FDb, "SELECT count(*) FROM items" + WhereSql(query));
    BindWhere(st, query);
    return st.Step() == SQLITE_ROW ? st.Int(0) : (Fail(), 0);
}

std::vector<TEKSrvItem> TEKSrvStore::QueryItems(const TEKSrvItemQuery &query, int64_t offset,
                                                int64_t limit)
{
    FError.clear();
    // The direction applies to both the chosen column and the id tiebreaker.
    const char *dir = query.Descending ? " DESC" : "";
    // The id as the last key makes the order total, so chunks never overlap.
    Stmt st(FDb, std::string("SELECT ") + kItemColumns + " FROM items" + WhereSql(query) +
                     " ORDER BY " + ColumnSql(query.SortColumn) + dir + ", id" + dir +
                     " LIMIT ? OFFSET ?");
    BindWhere(st, query);
    // LIMIT and OFFSET take the placeholders after the conditions; with two conditions they are ?3
    // and ?4. SQLite treats a negative LIMIT as no limit.
    const int n = static_cast<int>(query.Conditions.size());
    st.Bind(n + 1, limit);
    st.Bind(n + 2, offset);
    std::vector<TEKSrvItem> out;
    int rc = SQLITE_ROW;
    while ((rc = st.Step()) == SQLITE_ROW)
        out.push_back(ReadItem(st));
    if (rc != SQLITE_DONE)
        Fail();
    return out;
}

// As with UserHash, no row leaves FError empty while a failed step sets it.
std::optional<TEKSrvItem> TEKSrvStore::GetItem(int64_t id)
{
    FError.clear();
    Stmt st(FDb, std::string("SELECT ") + kItemColumns + " FROM items WHERE id = ?");
    st.Bind(1, id);
    const int rc = st.Step();
    if (rc == SQLITE_ROW)
        return ReadItem(st);
    if (rc != SQLITE_DONE)
        Fail();
    return std::nullopt;
}

// id is left out so SQLite assigns the next row id of the INTEGER PRIMARY KEY; 0 with FError set
// means failure.
int64_t TEKSrvStore::InsertItem(const TEKSrvItem &item)
{
    FError.clear();
    Stmt st(FDb, "INSERT INTO items (name, day, changed, qty, price, category, docno, active) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.Bind(1, item.Name);
    st.Bind(2, item.Day);
    st.Bind(3, item.Changed);
    st.Bind(4, item.Quantity);
    st.Bind(5, item.Price);
    st.Bind(6, static_cast<int64_t>(item.Category));
    st.Bind(7, item.DocNo);
    st.Bind(8, static_cast<int64_t>(item.Active ? 1 : 0));
    return st.Run() ? sqlite3_last_insert_rowid(FDb) : (Fail(), 0);
}

// sqlite3_changes counts rows changed by the last statement on this connection, so 0 after a
// successful DELETE means no item had that id.
TEKSrvWrite TEKSrvStore::DeleteItem(int64_t id)
{
    FError.clear();
    Stmt st(FDb, "DELETE FROM items WHERE id = ?");
    st.Bind(1, id);
    if (!st.Run())
        return Fail(), ekswFailed;
    return sqlite3_changes(FDb) > 0 ? ekswDone : ekswMissing;
}

// Stored as a BLOB with no size check here; a value over SQLite's limits or the page cap fails as
// too big or full through Fail, returning 0.
int64_t TEKSrvStore::StoreUpload(int userId, const std::string &fileName, const std::string &bytes)
{
    FError.clear();
    Stmt st(FDb, "INSERT INTO uploads (userid, filename, data) VALUES (?, ?, ?)");
    st.Bind(1, static_cast<int64_t>(userId));
    st.Bind(2, fileName);
    st.BindBlob(3, bytes);
    return st.Run() ? sqlite3_last_insert_rowid(FDb) : (Fail(), 0);
}

// sum over no rows is NULL, which coalesce turns into 0; -1 marks a failed step, so it cannot be
// confused with a user who has no uploads.
int64_t TEKSrvStore::UploadedBytes(int userId)
{
    FError.clear();
    Stmt st(FDb, "SELECT coalesce(sum(length(data)), 0) FROM uploads WHERE userid = ?");
    st.Bind(1, static_cast<int64_t>(userId));
    if (st.Step() != SQLITE_ROW)
        return Fail(), -1;
    return st.Int(0);
}

// The highest id is taken as the latest; no upload and a failed step both give nothing, and FError
// is not touched.
std::optional<std::pair<std::string, int64_t>> TEKSrvStore::LatestUpload(int userId)
{
    Stmt st(FDb, "SELECT filename, length(data) FROM uploads WHERE userid = ? "
                 "ORDER BY id DESC LIMIT 1");
    st.Bind(1, static_cast<int64_t>(userId));
    if (st.Step() != SQLITE_ROW)
        return std::nullopt;
    return std::make_pair(st.Text(0), st.Int(1));
}

// Returns the version string of the SQLite library linked in.
std::string TEKSrvStore::EngineVersion()
{
    return sqlite3_libversion();
}
