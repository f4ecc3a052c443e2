#pragma once

// The journal of unsent edits: what the user typed into forms and the server
// has not accepted yet, kept on disk so that a crash, a kill, a power cut or a
// lost session does not lose it.
//
// One file per run of the client, "run-<pid>-<start>.journal" in the journal
// folder, with a lock file beside it ("....lock") that the run holds (flock)
// until it ends; the kernel lets go of the lock when the process dies. A
// journal whose lock nobody holds belongs to a run that is gone: the next run
// of the same user at the same server takes its entries over.
//
// The file is UTF-8 text, one record a line, "key value"; values escape "%",
// CR and LF as "%25", "%0D" and "%0A":
//
//     WEK journal 1
//     user demo
//     server 127.0.0.1:8080/wek
//     entry 4711-3
//     time 01.02.2024 10:11:12
//     title Record
//     address 100 200 0 3                (module, form, entity, instance)
//     field 5                            (the field id)
//     caption Name
//     value Ann%0Aline two
//     end
//
// Files are written to a new temporary file in the same folder (O_EXCL,
// O_NOFOLLOW, mode 0600), synced and renamed over the old one, so a reader sees
// the old or the new journal, never a torn one. A file over kMaxJournalBytes,
// or one that breaks the format anywhere, is refused whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bounds of one journal file. A value longer than kMaxJournalValue is kept
// cut to that length; an entry that would take the file past kMaxJournalBytes
// keeps only the fields that fit; entries past kMaxJournalEntries are not kept.
constexpr std::size_t kMaxJournalBytes = 1024 * 1024;
constexpr std::size_t kMaxJournalValue = 16 * 1024;
constexpr std::size_t kMaxJournalEntries = 64;
constexpr std::size_t kMaxJournalFields = 512;

struct TEKJournalField
{
    std::int32_t FieldId = 0;
    std::string Caption;
    std::string Value;
    bool operator==(const TEKJournalField &) const = default;
};

struct TEKJournalEntry
{
    // Unique among the entries of all journals: the run and a counter.
    std::string Key;
    // "dd.mm.yyyy hh:nn:ss", local time of the last edit.
    std::string Time;
    std::string Title;
    std::int32_t ModuleId = 0;
    std::int32_t FormId = 0;
    std::int32_t EntityId = 0;
    std::int32_t Instance = 0;
    std::vector<TEKJournalField> Fields;
    bool operator==(const TEKJournalEntry &) const = default;
};

struct TEKJournal
{
    std::string User;
    // host:port/path of the server the edits were meant for.
    std::string Server;
    std::vector<TEKJournalEntry> Entries;
    bool operator==(const TEKJournal &) const = default;
};

// The text of a journal, within the bounds above; notes says what had to be
// left out or cut (empty when nothing).
std::string FormatJournal(const TEKJournal &journal, std::string *notes = nullptr);
// Reads a journal's text; false, with the reason (the line number and what is
// wrong), when it is not one. journal is set only on success.
bool ParseJournal(const std::string &text, TEKJournal &journal, std::string &error);

// Writes the file as described above; false with the reason.
bool WriteJournalFile(const std::string &path, const TEKJournal &journal, std::string &error);
// Reads a journal file that is a regular file of at most kMaxJournalBytes
// (a symbolic link is not followed); false with the reason.
bool ReadJournalFile(const std::string &path, TEKJournal &journal, std::string &error);

// This run's journal, and the kept entries of earlier runs. Every change is
// written at once; a failure to write is logged (level 9, "EKPJournal") and
// the entries stay in memory. Without Open nothing touches the disk.
class TEKPJournalStore
{
public:
    TEKPJournalStore() = default;
    ~TEKPJournalStore();
    TEKPJournalStore(const TEKPJournalStore &) = delete;
    TEKPJournalStore &operator=(const TEKPJournalStore &) = delete;

    // Starts this run's journal in folder (created for the user alone when
    // missing) for the user at the server, and takes over the entries of
    // ended runs of the same user and server (their files go once the
    // entries are safe in this run's). False, after a log line, when the
    // folder or the lock cannot be had; the store then works in memory.
    bool Open(const std::string &folder, const std::string &user, const std::string &server);
    // Writes what is left and, when no entry is left, removes this run's
    // files; the lock goes with them.
    void Close();
    bool IsOpen() const { return FLockFd >= 0; }
    const std::string &Path() const { return FPath; }

    // A new key for a form's entry, unique across runs.
    std::string NewKey();
    // Adds or replaces the entry with its key.
    void Put(const TEKJournalEntry &entry);
    // Removes the entry with the key; nothing when there is none.
    void Remove(const std::string &key);
    const TEKJournal &Journal() const { return FJournal; }

    // A form window claims its entry while it is open; the others are kept
    // edits, to be offered.
    void SetLive(const std::string &key, bool live);
    std::vector<TEKJournalEntry> KeptEntries() const;

private:
    void Save();

    TEKJournal FJournal;
    std::vector<std::string> FLive;
    std::string FFolder;
    std::string FPath;
    std::string FLockPath;
    std::string FRunId;
    int FLockFd = -1;
    unsigned FNextKey = 1;
};

// The one store of the process; not open until the login has succeeded.
TEKPJournalStore &EditJournal();
