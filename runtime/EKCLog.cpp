/*
 * Keeps a fixed table of rotating log files, a replaceable timestamp clock, the hooks through
 * which the core reaches the user interface, a cursor state and a registered keep-alive timer.
 * WriteLog reads the clock under gClockLock. WriteLogLine then formats and encodes outside any
 * lock, and only afterwards takes gLogLock to find the entry, rotate or open its file and append.
 * Hooks, busy switching and the timer each use their own lock or an atomic, so any thread may call
 * in.
 */
#include "EKCLog.h"

#include "EKPFolders.h"
#include "EKPSetting.h"
#include "EKWin1250.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// One table slot. Open tells whether Fd holds a file, and WriteLogLine closes the file at
// NextSwitch so that it reopens under a new name.
struct TTraceFileInfo
{
    int32_t Id = 0;
    int Fd = -1;
    bool Open = false;
    std::string NamePattern;
    TEKDateTime NextSwitch = 0; // 0: never
};

std::mutex gLogLock; // guards the table, the id counter and the client log id
std::array<std::unique_ptr<TTraceFileInfo>, kMaxLogFiles> gTable;
// Only incremented, under gLogLock, and never reset, so ids stay unique for the process even
// across ResetLog.
int32_t gLastId = 0;
// 0 while no client log is registered; FindEntry rejects it, so client logging writes nothing.
int32_t gClientLogId = 0;

std::mutex gClockLock;
std::function<TEKDateTime()> gClock;

TTraceFileInfo *FindEntry(int32_t id)
{
    if (id <= 0)
        return nullptr;
    for (auto &e : gTable)
        if (e && e->Id == id)
            return e.get();
    return nullptr;
}

void CloseEntry(TTraceFileInfo &e)
{
    if (e.Fd >= 0)
        close(e.Fd);
    e.Fd = -1;
    e.Open = false;
}

// Loops because write may store fewer bytes than asked. EINTR retries; any other failure, or a
// zero-byte write, returns false, which callers ignore.
bool WriteAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void ReplaceAll(std::string &s, const std::string &what, const std::string &with)
{
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
        s.replace(pos, what.size(), with);
}

// Fills the placeholders from the line's time and sets NextSwitch from the last placeholder found,
// which is the finest. It then opens or creates the file; on failure Open stays false and the next
// line tries again.
void OpenEntry(TTraceFileInfo &e, TEKDateTime time)
{
    std::string name = e.NamePattern;
    enum
    {
        none,
        day,
        hour,
        minute
    } unit = none;
    if (name.find("<yyyymmdd>") != std::string::npos) {
        ReplaceAll(name, "<yyyymmdd>", FormatDateValue("yyyymmdd", time));
        unit = day;
    }
    if (name.find("<hh>") != std::string::npos) {
        ReplaceAll(name, "<hh>", FormatDateValue("hh", time));
        unit = hour;
    }
    if (name.find("<nn>") != std::string::npos) {
        ReplaceAll(name, "<nn>", FormatDateValue("nn", time));
        unit = minute;
    }
    switch (unit) {
    case day:
        // For a line at 14:30, day gives the next midnight, hour truncates 15:30 to 15:00, and
        // minute gives 14:31.
        e.NextSwitch = DateOnly(time) + 1;
        break;
    case hour:
        e.NextSwitch = TruncToHour(time + 1.0 / 24);
        break;
    case minute:
        e.NextSwitch = TruncToMinute(time + 1.0 / 1440);
        break;
    case none:
        break;
    }
    // Never through a symbolic link, which could aim the log at another file.
    int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info = {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            return;
        }
        // A log holds every answer of the server when "logcomm" is on: it is
        // for the user alone, also when an earlier run left it wider.
        if (info.st_uid == geteuid() && (info.st_mode & 077))
            fchmod(fd, info.st_mode & 0700);
        WriteAll(fd, "\n");
    } else if (errno == ENOENT) {
        // Create only a file that does not exist: a log that exists but cannot
        // be opened now keeps its contents.
        fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
    }
    // Open failed for a reason other than absence, or exclusive creation failed because the file
    // appeared meanwhile; the entry stays closed.
    if (fd < 0)
        return;
    e.Fd = fd;
    e.Open = true;
    WriteAll(fd, Utf8ToWin1250(EscapeLogText("file opened: " + name)) + "\n");
}

// Defaults while no user interface is installed. Boxes become log lines at level 5 or 9, every
// confirmation is answered no, and busy switching and the communications window do nothing.
class TEKSilentHooks : public TEKGuiHooks
{
public:
    void ShowInfo(const std::string &text) override { WriteLog(5, "information box", text); }
    void ShowError(const std::string &text) override { WriteLog(9, "error box", text); }
    bool Confirm(const std::string &text, bool) override
    {
        WriteLog(5, "confirmation box", text + " (no)");
        return false;
    }
    void BeginBusy() override {}
    void EndBusy() override {}
    void AppendCommLog(const std::string &) override {}
};

TEKSilentHooks gSilentHooks;
std::atomic<TEKGuiHooks *> gHooks{nullptr};

std::mutex gBusyLock;
// Atomic so CurrentCursor can read it without gBusyLock; writes still take the lock so hook calls
// stay paired.
std::atomic<TEKCursor> gCursor{ekcurDefault};

// Guards the registered keep-alive timer for the whole of every check and
// call, so that unregistering waits for a call in progress.
std::mutex gTimerLock;
IEKKeepAliveTimer *gTimer = nullptr;
// Needed beside the pointer because a new timer may sit at a destroyed one's address; the count
// tells the two apart in ResumeKeepAliveTimer.
uint64_t gTimerRegistration = 0; // counts registrations; names the current one

} // namespace

bool RegisterLogFile(const std::string &namePattern, int32_t &id)
{
    id = 0;
    try {
        std::lock_guard<std::mutex> lock(gLogLock);
        // Takes the first empty slot; slots emptied by UnregisterLogFile are reused, but their ids
        // are not.
        for (auto &slot : gTable) {
            if (slot)
                continue;
            slot = std::make_unique<TTraceFileInfo>();
            slot->Id = ++gLastId;
            slot->NamePattern = namePattern;
            id = slot->Id;
            return true;
        }
    } catch (...) {
    }
    return false;
}

void UnregisterLogFile(int32_t id)
{
    std::lock_guard<std::mutex> lock(gLogLock);
    for (auto &slot : gTable) {
        if (slot && slot->Id == id) {
            CloseEntry(*slot);
            slot.reset();
        }
    }
}

std::string EscapeLogText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // 0xC2 leads the UTF-8 encodings of U+0080..U+00BF, the range holding the C1 controls, so it
    // forces the slow path.
    auto needsEscape = [](unsigned char c) { return c < 0x20 || c == 0x7F || c == 0xC2; };
    std::size_t first = 0;
    while (first < text.size() && !needsEscape(static_cast<unsigned char>(text[first])))
        ++first;
    if (first == text.size())
        return std::string(text);
    std::string out(text.substr(0, first));
    out.reserve(text.size() + 16);
    for (std::size_t i = first; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned code = c;
        // The bytes C2 85 become "\x85"; C2 A9 is printable, so C2 is copied here and A9 is copied
        // in the next round. A final lone C2 is copied as is.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next < 0x80 || next > 0x9F) {
                out += static_cast<char>(c);
                continue;
            }
            code = next; // a C1 control, U+0080..U+009F
            ++i;
        } else if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else {
            // Other controls become "\x" and two uppercase hex digits: a tab gives "\x09".
            out += "\\x";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
        }
    }
    return out;
}

void WriteLogLine(int32_t id, int32_t level, const std::string &source, bool withTime,
                  const std::string &text, TEKDateTime time)
{
    try {
        std::string line = std::to_string(level) + "; ";
        if (withTime)
            line += FormatDateValue("dd.mm.yyyy hh:nn:ss", time) + "; ";
        // One call is one line, whatever the texts hold.
        line += EscapeLogText(source) + "; " + EscapeLogText(text);
        std::string bytes = Utf8ToWin1250(line) + "\n";

        std::lock_guard<std::mutex> lock(gLogLock);
        TTraceFileInfo *e = FindEntry(id);
        if (!e)
            return;
        // A line timestamped at or after NextSwitch closes the file, so OpenEntry derives the next
        // name from this line's time.
        if (e->Open && e->NextSwitch != 0 && time >= e->NextSwitch)
            CloseEntry(*e);
        if (!e->Open)
            OpenEntry(*e, time);
        if (e->Open)
            WriteAll(e->Fd, bytes);
    } catch (...) {
    }
}

void OpenClientLog()
{
    try {
        std::string folder = LogFolder();
        // An earlier client log is closed first, so a repeated call replaces it with a new entry
        // and a new id.
        CloseClientLog();
        if (folder.empty())
            return;
        std::string pattern =
            folder + "/WEKCl<yyyymmdd>_" + std::to_string(GetRunNumber()) + ".log";
        int32_t id = 0;
        RegisterLogFile(pattern, id);
        std::lock_guard<std::mutex> lock(gLogLock);
        gClientLogId = id;
    } catch (...) {
    }
}

void CloseClientLog()
{
    int32_t id;
    {
        // UnregisterLogFile locks gLogLock itself, and std::mutex is not recursive, so the call
        // waits until this block has released the lock.
        std::lock_guard<std::mutex> lock(gLogLock);
        id = gClientLogId;
        gClientLogId = 0;
    }
    if (id != 0)
        UnregisterLogFile(id);
}

int32_t ClientLogId()
{
    std::lock_guard<std::mutex> lock(gLogLock);
    return gClientLogId;
}

void ResetLog()
{
    {
        std::lock_guard<std::mutex> lock(gLogLock);
        for (auto &slot : gTable) {
            if (slot)
                CloseEntry(*slot);
            slot.reset();
        }
        gClientLogId = 0;
    }
    SetLogClock({});
}

void SetLogClock(std::function<TEKDateTime()> clock)
{
    std::lock_guard<std::mutex> lock(gClockLock);
    gClock = std::move(clock);
}

void WriteLog(int32_t level, const std::string &source, const std::string &text)
{
    try {
        TEKDateTime now;
        {
            std::lock_guard<std::mutex> lock(gClockLock);
            // The clock runs under its lock, so SetLogClock cannot replace the function during a
            // call.
            now = gClock ? gClock() : Now();
        }
        WriteLogLine(ClientLogId(), level, source, true, text, now);
        if (SettingValues().ShowLog)
            GuiHooks().AppendCommLog(EscapeLogText(text));
    } catch (...) {
    }
}

void SetGuiHooks(TEKGuiHooks *hooks)
{
    gHooks.store(hooks);
}

TEKGuiHooks &GuiHooks()
{
    TEKGuiHooks *h = gHooks.load();
    return h ? *h : gSilentHooks;
}

TEKMsgDlgButton MessageDialog(TEKMsgDlgKind kind, const std::string &text, bool defaultYes)
{
    switch (kind) {
    case ekmdkConfirmation:
        return GuiHooks().Confirm(text, defaultYes) ? ekmdbYes : ekmdbNo;
    case ekmdkInformation:
        GuiHooks().ShowInfo(text);
        return ekmdbOK;
    case ekmdkError:
        break;
    }
    GuiHooks().ShowError(text);
    return ekmdbOK;
}

void ShowInfo(const std::string &text)
{
    MessageDialog(ekmdkInformation, text, false);
}

void ShowError(const std::string &text)
{
    MessageDialog(ekmdkError, text, false);
}

bool Confirm(const std::string &text, bool defaultYes)
{
    return MessageDialog(ekmdkConfirmation, text, defaultYes) == ekmdbYes;
}

void ShowUserError(const std::string &title, const std::string &text)
{
    WriteLog(9, "user error", title + ": " + text);
    ShowError(title.empty() ? text : title + "\r\n" + text);
}

std::string ShownMessageText(std::string_view text)
{
    std::size_t chars = 0;
    std::size_t lineBreaks = 0;
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80)
            continue; // inside a character
        // A cut falls at the 2001st character, or at the 40th line break itself, so 40 full lines
        // are shown.
        if (chars == kMaxShownMessageChars || (c == '\n' && ++lineBreaks == kMaxShownMessageLines)) {
            cut = i;
            break;
        }
        ++chars;
    }
    if (cut == std::string_view::npos ||
        text.find_first_not_of(" \t\r\n", cut) == std::string_view::npos)
        return std::string(text);
    // The line break where a cut falls is no character left out.
    std::size_t rest = 0;
    // Counts the characters after the cut, skipping the line break a cut falls on: a cut at a
    // break followed by "ab" gives 2.
    for (std::size_t i = cut + (text[cut] == '\n' ? 1 : 0); i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++rest;
    std::string shown(text.substr(0, cut));
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    return shown + "\n\u2026 " + std::to_string(rest) + " more characters";
}

void SetCurrentCursor(TEKCursor cursor)
{
    // Serialized so that the hooks see strict Begin/End pairs even when two
    // threads switch at once.
    std::lock_guard<std::mutex> lock(gBusyLock);
    // Exchange and compare happen under one lock. A switch to the cursor already set calls no
    // hook, so two BeginBusy calls in a row reach the hooks once and a single EndBusy ends the
    // busy state.
    TEKCursor was = gCursor.exchange(cursor);
    if (was == cursor)
        return;
    if (cursor == ekcurHourGlass)
        GuiHooks().BeginBusy();
    else
        GuiHooks().EndBusy();
}

void BeginBusy()
{
    SetCurrentCursor(ekcurHourGlass);
}

void EndBusy()
{
    SetCurrentCursor(ekcurDefault);
}

TEKCursor CurrentCursor()
{
    return gCursor.load();
}

void SetKeepAliveTimer(IEKKeepAliveTimer *timer)
{
    std::lock_guard<std::mutex> lock(gTimerLock);
    gTimer = timer;
    ++gTimerRegistration;
}

TEKKeepAliveHold HoldKeepAliveTimer()
{
    std::lock_guard<std::mutex> lock(gTimerLock);
    TEKKeepAliveHold hold;
    // With no timer, WasEnabled stays false, so this hold never starts a timer registered later.
    if (!gTimer)
        return hold;
    hold.Registration = gTimerRegistration;
    hold.WasEnabled = gTimer->GetEnabled();
    gTimer->SetEnabled(false);
    return hold;
}

void ResumeKeepAliveTimer(const TEKKeepAliveHold &hold)
{
    std::lock_guard<std::mutex> lock(gTimerLock);
    // Replacing the timer bumps the registration count, so a hold taken at count 3 is ignored at
    // count 4, even when the new timer has the same address.
    if (gTimer && hold.WasEnabled && hold.Registration == gTimerRegistration)
        gTimer->SetEnabled(true);
}

void ResetGuiHooks()
{
    SetGuiHooks(nullptr);
    {
        std::lock_guard<std::mutex> lock(gBusyLock);
        gCursor = ekcurDefault;
    }
    // Counts as a registration, so no hold taken before this reset can resume a timer afterwards.
    SetKeepAliveTimer(nullptr);
}
