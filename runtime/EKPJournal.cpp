/*
 * Keeps an on-disk journal of form edits for each run and takes over the journals of runs that
 * have ended. FormatJournal turns a TEKJournal into the line format within the byte, entry, field
 * and value bounds. ParseJournal reads that format back with a state machine and refuses the whole
 * text at the first wrong line. WriteJournalFile and ReadJournalFile add the atomic replace and
 * the size and file-type checks. TEKPJournalStore holds the journal in memory and rewrites the
 * whole file through Save on every change. From Open until Close it holds an flock on a lock file
 * beside the journal, which is how other runs tell a living journal from an abandoned one.
 */
#include "EKPJournal.h"

#include "EKCLog.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first line of every file; ParseJournal compares it whole, before any splitting or
// unescaping.
constexpr const char *kMagic = "WEK journal 1";
constexpr const char *kSource = "EKPJournal";

// Only '%', LF and CR are rewritten, so a value never breaks a line and Unescape can tell an
// escape from a literal: "50%" followed by LF becomes "50%25%0A".
std::string Escape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else
            out += c;
    }
    return out;
}

// Reverses Escape and accepts only its three exact codes in upper case. "%0a", an unknown code, or
// a "%" with fewer than two characters after it (as in "50%") returns false with out partly
// filled.
bool Unescape(const std::string &text, std::string &out)
{
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const std::string code = text.substr(i + 1, 2);
        if (code == "25")
            out += '%';
        else if (code == "0A")
            out += '\n';
        else if (code == "0D")
            out += '\r';
        else
            return false;
        i += 2;
    }
    return true;
}

// Cuts text to at most max bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string &text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    std::size_t end = max;
    // Steps back over continuation bytes (10xxxxxx). With max 3 and "ab" followed by the bytes C3
    // A9, text[3] is A9, so end falls to 2 and "ab" is kept. text[end] is in range because size
    // exceeds max.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Accepts only an optional '-' and decimal digits that fill the whole text; "+5", " 5", "5a", an
// empty text and values outside int32 all return false.
bool ParseInt(const std::string &text, std::int32_t &value)
{
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Splits "key value"; a line without a space is a key with an empty value.
void SplitLine(const std::string &line, std::string &key, std::string &value)
{
    // Splits at the first space only, so a value may hold spaces: "value Ann B" gives key "value"
    // and value "Ann B", and "end" gives key "end" with an empty value.
    const std::size_t space = line.find(' ');
    key = line.substr(0, space);
    value = space == std::string::npos ? std::string() : line.substr(space + 1);
}

// Builds one entry's lines within room bytes and appends to notes what was dropped or cut. Returns
// an empty string when not even the head and "end" fit, which FormatJournal takes as leaving the
// entry out.
std::string EntryText(const TEKJournalEntry &entry, std::size_t room, std::string &notes)
{
    std::string head = "entry " + Escape(entry.Key) + "\n" + "time " + Escape(entry.Time) + "\n" +
                       "title " + Escape(entry.Title) + "\n" + "address " +
                       std::to_string(entry.ModuleId) + " " + std::to_string(entry.FormId) + " " +
                       std::to_string(entry.EntityId) + " " + std::to_string(entry.Instance) + "\n";
    const std::string tail = "end\n";
    if (head.size() + tail.size() > room) {
        notes += "the entry of \"" + entry.Title + "\" does not fit; ";
        return std::string();
    }
    std::size_t fields = 0;
    for (const TEKJournalField &field : entry.Fields) {
        // Fields past kMaxJournalFields are dropped; ParseJournal refuses any entry that has more.
        if (fields == kMaxJournalFields) {
            notes += "\"" + entry.Title + "\" keeps its first fields only; ";
            break;
        }
        std::string value = field.Value;
        // The value is cut before it is escaped, so the unescaped length that ParseJournal checks
        // is at most kMaxJournalValue, even though escapes can make the written line longer.
        if (value.size() > kMaxJournalValue) {
            value = CutUtf8(value, kMaxJournalValue);
            notes += "the value of \"" + field.Caption + "\" is kept cut; ";
        }
        // Captions are cut to 1024 bytes on a UTF-8 boundary, and no note is written for that.
        std::string text = "field " + std::to_string(field.FieldId) + "\n" + "caption " +
                           Escape(CutUtf8(field.Caption, 1024)) + "\n" + "value " + Escape(value) +
                           "\n";
        // The first field that does not fit ends the entry and later, smaller fields are not
        // tried, so the kept fields are a leading run of the list.
        if (head.size() + text.size() + tail.size() > room) {
            notes += "\"" + entry.Title + "\" keeps the fields that fit; ";
            break;
        }
        head += text;
        ++fields;
    }
    return head + tail;
}

// The process, its start and a count, so that a store opened again in the
// same second names another file.
std::string RunStamp()
{
    // Counts the calls within the process, so two stamps made in one second still differ, as
    // 4711-<seconds>-1 and 4711-<seconds>-2.
    static unsigned count = 0;
    return std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr)) + "-" +
           std::to_string(++count);
}

bool IsJournalName(const std::string &name)
{
    // Matches names that begin with "run-" and end in ".journal". The ".new" temporaries and
    // ".lock" files in the folder do not match, so Open passes over them.
    const std::string suffix = ".journal";
    return name.rfind("run-", 0) == 0 && name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string LockPathOf(const std::string &journalPath)
{
    // Expects a path that ends in ".journal": "run-1-2-3.journal" becomes "run-1-2-3.lock".
    return journalPath.substr(0, journalPath.size() - std::strlen(".journal")) + ".lock";
}

// An exclusive lock on the lock file, without waiting; -1 when another
// process holds it or it cannot be opened.
int TakeLock(const std::string &path)
{
    // O_CREAT makes the lock file when it is missing, so locking another run's journal also
    // creates its lock file. O_NOFOLLOW refuses a symbolic link.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // LOCK_NB fails at once when another process holds the lock. The lock lasts as long as the
    // returned descriptor stays open.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool MakeFolder(const std::string &folder)
{
    struct stat st;
    // An existing path is accepted only as a real folder (lstat does not follow a link) that the
    // effective user owns.
    if (lstat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    // Creates each prefix in turn with mode 0700, less the umask: "/a/b" tries "/a" and then
    // "/a/b". A prefix that already exists is passed over.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // A folder made here gets only the folder test, no owner check.
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string FormatJournal(const TEKJournal &journal, std::string *notes)
{
    std::string noteText;
    std::string text = std::string(kMagic) + "\n" + "user " + Escape(journal.User) + "\n" +
                       "server " + Escape(journal.Server) + "\n";
    std::size_t entries = 0;
    for (const TEKJournalEntry &entry : journal.Entries) {
        // Only entries that are written count towards kMaxJournalEntries; an entry left out for
        // lack of room frees its place for the next one.
        if (entries == kMaxJournalEntries) {
            noteText += "entries past " + std::to_string(kMaxJournalEntries) + " are not kept; ";
            break;
        }
        // The room left under kMaxJournalBytes; once the text has reached that bound, room is 0
        // and EntryText leaves every further entry out.
        const std::size_t room =
            text.size() < kMaxJournalBytes ? kMaxJournalBytes - text.size() : 0;
        std::string part = EntryText(entry, room, noteText);
        if (part.empty())
            continue;
        text += part;
        ++entries;
    }
    // notes is replaced, not appended to, and only when the caller passes one.
    if (notes)
        *notes = noteText;
    return text;
}

bool ParseJournal(const std::string &text, TEKJournal &journal, std::string &error)
{
    // Checked before any line is read, with the same bound that ReadJournalFile applies to the
    // file.
    if (text.size() > kMaxJournalBytes) {
        error = "larger than " + std::to_string(kMaxJournalBytes) + " bytes";
        return false;
    }
    TEKJournal result;
    int lineNo = 0;
    std::size_t pos = 0;
    // The states of the reader: what the next line must be.
    enum class TWant
    {
        Magic,
        User,
        Server,
        EntryOrEnd,
        Time,
        Title,
        Address,
        FieldOrEnd,
        Caption,
        Value,
    } want = TWant::Magic;
    const auto fail = [&](const std::string &what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    // Each line must end in LF, so a last line without one fails. An empty text stays in the Magic
    // state and fails as ending early.
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            ++lineNo;
            return fail("the line has no end");
        }
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (want == TWant::Magic) {
            if (line != kMagic)
                return fail("not a journal of this client");
            want = TWant::User;
            continue;
        }
        std::string key, raw, value;
        SplitLine(line, key, raw);
        if (!Unescape(raw, value))
            return fail("a broken escape");
        // Returns true when the key matches; otherwise fail sets error and returns false, which
        // each case passes on.
        const auto expect = [&](const char *name) {
            return key == name ? true : fail(std::string("\"") + name + "\" expected");
        };
        switch (want) {
        case TWant::Magic:
            break;
        case TWant::User:
            if (!expect("user"))
                return false;
            result.User = value;
            want = TWant::Server;
            break;
        case TWant::Server:
            if (!expect("server"))
                return false;
            result.Server = value;
            want = TWant::EntryOrEnd;
            break;
        case TWant::EntryOrEnd:
            if (!expect("entry"))
                return false;
            // The entry past kMaxJournalEntries is refused rather than cut, so a file is taken
            // whole or not at all.
            if (result.Entries.size() == kMaxJournalEntries)
                return fail("too many entries");
            // Put and Remove match entries by key, so an entry without a key is refused.
            if (value.empty())
                return fail("an entry without a key");
            result.Entries.emplace_back().Key = value;
            want = TWant::Time;
            break;
        case TWant::Time:
            if (!expect("time"))
                return false;
            result.Entries.back().Time = value;
            want = TWant::Title;
            break;
        case TWant::Title:
            if (!expect("title"))
                return false;
            result.Entries.back().Title = value;
            want = TWant::Address;
            break;
        case TWant::Address: {
            if (!expect("address"))
                return false;
            TEKJournalEntry &entry = result.Entries.back();
            std::int32_t *parts[] = {&entry.ModuleId, &entry.FormId, &entry.EntityId,
                                     &entry.Instance};
            std::size_t from = 0;
            // Each of the four numbers must be followed by a space, except the last, which must
            // end the value. "100 200 0 3" is read whole, while "100 200 0" and "100 200 0 3 9"
            // fail. A double space gives an empty part, which ParseInt refuses.
            for (int i = 0; i < 4; ++i) {
                const std::size_t space = value.find(' ', from);
                const std::string part = value.substr(
                    from, space == std::string::npos ? std::string::npos : space - from);
                if (!ParseInt(part, *parts[i]) || (i < 3) == (space == std::string::npos))
                    return fail("an address of four numbers expected");
                from = space + 1;
            }
            want = TWant::FieldOrEnd;
            break;
        }
        case TWant::FieldOrEnd: {
            // An "end" right after the address closes an entry that has no fields.
            if (key == "end") {
                want = TWant::EntryOrEnd;
                break;
            }
            if (!expect("field"))
                return false;
            TEKJournalEntry &entry = result.Entries.back();
            if (entry.Fields.size() == kMaxJournalFields)
                return fail("too many fields");
            if (!ParseInt(value, entry.Fields.emplace_back().FieldId))
                return fail("a field id expected");
            want = TWant::Caption;
            break;
        }
        case TWant::Caption:
            if (!expect("caption"))
                return false;
            result.Entries.back().Fields.back().Caption = value;
            want = TWant::Value;
            break;
        case TWant::Value:
            if (!expect("value"))
                return false;
            // Measured after unescaping, which is the same length that FormatJournal cuts values
            // to.
            if (value.size() > kMaxJournalValue)
                return fail("a value over the bound");
            result.Entries.back().Fields.back().Value = value;
            want = TWant::FieldOrEnd;
            break;
        }
    }
    // Only a journal that stops after the server line or after an "end" is complete.
    if (want != TWant::EntryOrEnd) {
        ++lineNo;
        return fail("the journal ends early");
    }
    // journal is assigned only here, so a failed parse leaves the caller's value as it was.
    journal = std::move(result);
    return true;
}

bool WriteJournalFile(const std::string &path, const TEKJournal &journal, std::string &error)
{
    std::string notes;
    // Cuts and omissions are logged at level 8 and do not make the write fail.
    const std::string text = FormatJournal(journal, &notes);
    if (!notes.empty())
        WriteLog(8, kSource, path + ": " + notes);
    const std::string temp = path + ".new";
    // A leftover of a write that died half-way is ours to replace.
    unlink(temp.c_str());
    // O_EXCL makes the open fail if the name exists again after the unlink, O_NOFOLLOW does not
    // follow a link there, and mode 0600 limits the file to the user.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    // write may store fewer bytes than asked, so the loop goes on from done. EINTR retries, and
    // any other failure removes the temporary.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + temp + ": " + std::strerror(errno);
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data reaches the disk before the rename, so the name never points at a file whose
    // contents are only in memory.
    if (fsync(fd) != 0 || close(fd) != 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    // rename replaces path in one step. On failure the old journal stays and the temporary is
    // removed.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const std::size_t slash = path.rfind('/');
    // The folder keeps its trailing slash ("/x/journal/run-1.journal" gives "/x/journal/"), and a
    // bare name syncs the current folder. A failure here is not reported.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool ReadJournalFile(const std::string &path, TEKJournal &journal, std::string &error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    // fstat on the opened descriptor checks the same file that is read below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "not a regular file";
        return false;
    }
    // Refused by its size at open time, without reading it.
    if (static_cast<std::size_t>(st.st_size) > kMaxJournalBytes) {
        close(fd);
        error = "larger than " + std::to_string(kMaxJournalBytes) + " bytes";
        return false;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The file may have grown since fstat.
        if (text.size() > kMaxJournalBytes) {
            close(fd);
            error = "larger than " + std::to_string(kMaxJournalBytes) + " bytes";
            return false;
        }
    }
    close(fd);
    return ParseJournal(text, journal, error);
}

// --- The store -------------------------------------------------------------------

TEKPJournalStore::~TEKPJournalStore()
{
    // A store dropped while open writes or removes its files, as Close decides.
    Close();
}

bool TEKPJournalStore::Open(const std::string &folder, const std::string &user,
                            const std::string &server)
{
    // A store that was opened before is closed first, which writes or removes the files of that
    // run.
    Close();
    // User, server and run id are set before any disk check, so a store that fails to open still
    // keeps its entries in memory under them.
    FJournal.User = user;
    FJournal.Server = server;
    FRunId = RunStamp();
    if (folder.empty() || !MakeFolder(folder)) {
        WriteLog(9, kSource, "no journal folder: " + folder);
        return false;
    }
    // Narrows an existing folder, which MakeFolder accepted only as the user's own, to the user
    // alone.
    chmod(folder.c_str(), 0700);
    FFolder = folder;
    // As "<folder>/run-4711-<seconds>-1.journal". The file itself is first written by Save or by
    // taking over entries below.
    FPath = folder + "/run-" + FRunId + ".journal";
    FLockPath = LockPathOf(FPath);
    FLockFd = TakeLock(FLockPath);
    // Without the lock, FPath is cleared and IsOpen stays false, so Save never writes.
    if (FLockFd < 0) {
        WriteLog(9, kSource, "cannot lock " + FLockPath);
        FPath.clear();
        return false;
    }
    // The entries of runs that ended without sending them.
    std::vector<std::string> adopted;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *item = readdir(dir)) {
            const std::string name = item->d_name;
            const std::string path = folder + "/" + name;
            if (!IsJournalName(name) || path == FPath)
                continue;
            // A lock taken here means no living process holds that journal's lock, so its run has
            // ended.
            const int lock = TakeLock(LockPathOf(path));
            if (lock < 0)
                continue; // its run goes on
            TEKJournal other;
            std::string error;
            // A file that fails to read is logged and left on disk. A journal of another user or
            // server is also left in place.
            if (!ReadJournalFile(path, other, error)) {
                WriteLog(9, kSource, path + " is refused: " + error);
            } else if (other.User == user && other.Server == server) {
                for (TEKJournalEntry &entry : other.Entries)
                    if (FJournal.Entries.size() < kMaxJournalEntries)
                        FJournal.Entries.push_back(std::move(entry));
                adopted.push_back(path);
            }
            close(lock);
        }
        closedir(dir);
    }
    if (!adopted.empty()) {
        std::string error;
        // The old files go only once their entries are safe in this one.
        if (WriteJournalFile(FPath, FJournal, error)) {
            for (const std::string &path : adopted) {
                // Both the adopted journal and its lock file are removed.
                unlink(path.c_str());
                unlink(LockPathOf(path).c_str());
            }
            WriteLog(5, kSource,
                     "kept edits taken over: " + std::to_string(FJournal.Entries.size()));
        } else {
            WriteLog(9, kSource, error);
        }
    }
    // Returns true even when the takeover write failed, because this run's folder and lock are in
    // place.
    return true;
}

void TEKPJournalStore::Close()
{
    // A store that is not open leaves its in-memory entries untouched.
    if (FLockFd < 0)
        return;
    // With no entries both files go; otherwise Save leaves the journal for a later run to take
    // over.
    if (FJournal.Entries.empty()) {
        unlink(FPath.c_str());
        unlink(FLockPath.c_str());
    } else {
        Save();
    }
    // Closing the descriptor releases the flock, and that marks the journal as ended for other
    // runs.
    close(FLockFd);
    FLockFd = -1;
    FPath.clear();
    FLockPath.clear();
    // The memory is cleared even when Save failed to write.
    FJournal = TEKJournal();
    FLive.clear();
}

std::string TEKPJournalStore::NewKey()
{
    // Before Open the run id is made here, so even a store that is never opened gives unique keys.
    // Open makes a new id for the file name, and keys already given keep theirs.
    if (FRunId.empty())
        FRunId = RunStamp();
    // As "4711-<seconds>-1-7". Neither Open nor Close resets FNextKey, so the keys of one store do
    // not repeat.
    return FRunId + "-" + std::to_string(FNextKey++);
}

void TEKPJournalStore::Put(const TEKJournalEntry &entry)
{
    auto found = std::find_if(FJournal.Entries.begin(), FJournal.Entries.end(),
                              [&entry](const TEKJournalEntry &e) { return e.Key == entry.Key; });
    if (found != FJournal.Entries.end()) {
        // The same values again: the file stays as it is, with their time.
        if (found->Fields == entry.Fields && found->Title == entry.Title &&
            found->Instance == entry.Instance)
            return;
        *found = entry;
    } else {
        // A new key is appended, so the journal keeps the order in which entries were first put.
        FJournal.Entries.push_back(entry);
    }
    // Save rewrites the whole file on every change.
    Save();
}

void TEKPJournalStore::Remove(const std::string &key)
{
    const auto found = std::remove_if(FJournal.Entries.begin(), FJournal.Entries.end(),
                                      [&key](const TEKJournalEntry &e) { return e.Key == key; });
    // remove_if returns end when no entry has the key, and then nothing is erased or written.
    // Otherwise every entry with that key is erased.
    if (found == FJournal.Entries.end())
        return;
    FJournal.Entries.erase(found, FJournal.Entries.end());
    Save();
}

void TEKPJournalStore::SetLive(const std::string &key, bool live)
{
    // FLive holds each key once, so claiming a key twice or releasing an unclaimed key changes
    // nothing.
    const auto found = std::find(FLive.begin(), FLive.end(), key);
    if (live && found == FLive.end())
        FLive.push_back(key);
    else if (!live && found != FLive.end())
        FLive.erase(found);
}

// Copies, in journal order, every entry whose key no open form has claimed.
std::vector<TEKJournalEntry> TEKPJournalStore::KeptEntries() const
{
    std::vector<TEKJournalEntry> kept;
    for (const TEKJournalEntry &entry : FJournal.Entries)
        if (std::find(FLive.begin(), FLive.end(), entry.Key) == FLive.end())
            kept.push_back(entry);
    return kept;
}

void TEKPJournalStore::Save()
{
    // Without the lock nothing touches the disk, and the entries stay in memory only.
    if (FLockFd < 0)
        return;
    std::string error;
    if (FJournal.Entries.empty()) {
        // Nothing to keep: no file, so that nothing is offered.
        if (unlink(FPath.c_str()) != 0 && errno != ENOENT)
            WriteLog(9, kSource, "cannot remove " + FPath + ": " + std::strerror(errno));
        return;
    }
    // A failed write is logged and the entries stay in memory. WriteJournalFile leaves any older
    // file in place.
    if (!WriteJournalFile(FPath, FJournal, error))
        WriteLog(9, kSource, error);
}

TEKPJournalStore &EditJournal()
{
    // Made on the first call; its destructor at program exit runs Close, which writes or removes
    // this run's files.
    static TEKPJournalStore store;
    return store;
}
