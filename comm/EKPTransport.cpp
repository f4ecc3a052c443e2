/*
 * Owns the process-wide HTTP client and carries every exchange with the server. GetSrvXML and
 * GetSrvStream turn a request document into bytes and hand them to GetSrvResp, which posts them;
 * UploadFile streams a file as multipart form data. One static TTransport holds the client, its
 * timeouts, the cancel flag and the last call error. CallMutex lets one exchange use the client at
 * a time, and a second caller fails at once instead of waiting. An exchange can be handed to a
 * runner, either that of the thread's innermost scope or the default runner registered by that
 * same thread.
 */
#include "EKPTransport.h"

#include "EKBErrors.h"
#include "EKCLog.h"
#include "EKCodecs.h"
#include "EKHttpClient.h"
#include "EKPSetting.h"
#include "EKWin1250.h"
#include "EKXML.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <optional>
#include <random>
#include <stdexcept>

namespace {

struct TTransport
{
    // Held for the length of one exchange, so that calls never share the
    // client; a second call finds it taken and fails instead of waiting (its
    // thread may be the one the running call needs for its busy hooks).
    std::mutex CallMutex;
    // Guards the fields below for short reads and writes.
    std::mutex StateMutex;
    // Replaced or removed only while both mutexes are held, so an exchange holding CallMutex keeps
    // a valid client pointer.
    std::unique_ptr<TEKHttpClient> Client;
    int32_t ErrorCode = 0;
    std::string ErrorText;
    // What the transport knows of the last failed exchange, with the system's
    // reason; empty after any other outcome.
    std::string Cause;
    // These defaults apply until SetHttpTimeouts; each new client is given the stored values.
    long ConnectMs = 10000;
    long StallSeconds = 90;
    // Read by the client inside its transfer, on whatever thread runs it.
    std::atomic<bool> Cancel{false};
};

// The innermost runner scope of this thread.
thread_local TEKExchangeRunnerScope *tRunnerScope = nullptr;
// Points at the runner of the innermost scope, or is null outside any scope; RunExchange reads it
// without touching the scope.
thread_local const TEKExchangeRunner *tRunner = nullptr;
// The runner of the calls that no scope covers, for the thread that set it.
struct TDefaultRunner
{
    TEKExchangeRunner Runner;
    std::thread::id Thread;
    // Tells successive registrations apart, so clearing with an old id leaves a newer runner in
    // place.
    std::uint64_t Id = 0;
};
std::mutex gDefaultRunnerMutex;
TDefaultRunner gDefaultRunner;
// Only grows; the first registration gets 1, so no registration ever has the empty default's 0.
std::uint64_t gDefaultRunnerIds = 0;

// The root of the request whose exchange runs on this thread's behalf.
thread_local std::string tCallName;

// Names the call of this thread while it lives.
class TCallName
{
public:
    // Keeps the outer name and puts it back on destruction, so a nested call leaves the outer
    // call's name in place when it ends.
    explicit TCallName(std::string_view name) : FOuter(std::move(tCallName)) { tCallName = name; }
    ~TCallName() { tCallName = std::move(FOuter); }
    TCallName(const TCallName &) = delete;
    TCallName &operator=(const TCallName &) = delete;

private:
    std::string FOuter;
};

TTransport &Transport()
{
    static TTransport transport;
    return transport;
}

// Any new error drops the previous cause; a cause for this error must be set after this call.
void SetLastCallErrorText(int32_t code, std::string text)
{
    std::lock_guard lock(Transport().StateMutex);
    Transport().ErrorCode = code;
    Transport().ErrorText = std::move(text);
    Transport().Cause.clear();
}

void SetLastCallCause(const std::string &cause)
{
    std::lock_guard lock(Transport().StateMutex);
    Transport().Cause = cause;
}

bool StartsWithScheme(const std::string &host)
{
    auto lower = [](std::string s) {
        for (char &c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string h = lower(host.substr(0, 8));
    return h.rfind("http://", 0) == 0 || h.rfind("https://", 0) == 0;
}

// Holds the registered keep-alive timer still for the length of a scope and
// then puts it back as it was: a timer that was stopped before the call (the
// window is closing, or keep-alive is off) stays stopped.
class TTimerHold
{
public:
    // The hold taken here is given back by the destructor, so the timer's earlier state comes back
    // even when the exchange throws.
    TTimerHold() : FHold(HoldKeepAliveTimer()) {}
    ~TTimerHold() { ResumeKeepAliveTimer(FHold); }
    TTimerHold(const TTimerHold &) = delete;
    TTimerHold &operator=(const TTimerHold &) = delete;

private:
    TEKKeepAliveHold FHold;
};

// The limits of the settings onto the client, at every call.
void ApplyLimits(TEKHttpClient &client)
{
    const TEKPSettingValues &s = SettingValues();
    // Zero or negative settings fall back to 256 MB and a timeout of 300; a MaxAnswerMB of 16
    // gives 16 << 20 = 16777216 bytes.
    client.SetLimits(static_cast<std::uint64_t>(s.MaxAnswerMB > 0 ? s.MaxAnswerMB : 256) << 20,
                     s.CallTimeout > 0 ? s.CallTimeout : 300);
}

// The last call error of an exchange that did not complete: code 2, with
// the limit it ran into when it was one.
void SetExchangeError(const TEKHttpClient &client)
{
    // Cancellation is checked first so its text says the call was cancelled; after that a limit
    // wins over a cause, and with neither the plain text of code 2 is used.
    if (client.Cancelled())
        SetLastCallErrorText(2, FormatErrorCode(2) + ": " + client.ResultText());
    else if (client.LimitText().empty() && client.CauseText().empty())
        SetLastCallError(2);
    else if (client.LimitText().empty())
        SetLastCallErrorText(2, FormatErrorCode(2) + " (" + client.CauseText() + ")");
    else
        SetLastCallErrorText(2, FormatErrorCode(2) + ": " + client.LimitText());
    // Set after the code, because SetLastCallErrorText clears the cause; the detail is appended
    // after a colon when there is one.
    if (!client.CauseText().empty())
        SetLastCallCause(client.CauseDetail().empty()
                             ? client.CauseText()
                             : client.CauseText() + ": " + client.CauseDetail());
}

// What the communications log shows of an answer: the first kLogCommBytes,
// then only how much more there was, so that a large answer is not copied
// into the log whole.
constexpr std::size_t kLogCommBytes = 64 * 1024;

std::string LogCommText(const std::string &bytes)
{
    if (bytes.size() <= kLogCommBytes)
        return Win1250ToUtf8(bytes);
    // A 70000-byte answer logs its first 65536 bytes and then " ... (4464 more bytes)".
    return Win1250ToUtf8(std::string_view(bytes).substr(0, kLogCommBytes)) + " ... (" +
           std::to_string(bytes.size() - kLogCommBytes) + " more bytes)";
}

// Runs the transfer through the runner of this thread, when there is one;
// what the transfer raises comes back here.
bool RunExchange(const std::function<bool()> &transfer)
{
    TEKExchangeRunner fallback;
    // The scope's runner wins; the default runner is used only on the thread that registered it,
    // and is copied under the lock so that a clear meanwhile cannot change it.
    if (!tRunner || !*tRunner) {
        std::lock_guard lock(gDefaultRunnerMutex);
        if (gDefaultRunner.Thread == std::this_thread::get_id())
            fallback = gDefaultRunner.Runner;
    }
    const TEKExchangeRunner *runner = tRunner && *tRunner ? tRunner : &fallback;
    // With no runner the transfer runs directly, and its exceptions propagate unchanged.
    if (!*runner)
        return transfer();
    bool completed = false;
    std::exception_ptr failure;
    (*runner)([&] {
        try {
            completed = transfer();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    return completed;
}

std::string CallErrorLine(const TEKHttpClient &client)
{
    return "call error: " + std::to_string(client.ResultCode()) + "; " + client.ResultText();
}

std::string NewBoundary()
{
    static std::mutex mutex;
    // One generator for all threads, hence the lock around each draw.
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<long> dist(0, 2147483646);
    long value;
    {
        std::lock_guard lock(mutex);
        value = dist(random);
    }
    char hex[16];
    // Values up to 2147483646 fit in 8 hex digits; 255 gives "000000FF", to which the fixed suffix
    // is added.
    std::snprintf(hex, sizeof hex, "%08lX", value);
    return std::string(hex) + "_Synapse_boundary";
}

} // namespace

bool CreateHttpClient()
{
    TTransport &t = Transport();
    // Waits for a running exchange to end before the client is replaced.
    std::lock_guard call(t.CallMutex);
    const TEKPSettingValues &s = SettingValues();
    auto client = std::make_unique<TEKHttpClient>();
    // The client shares the transport's cancel flag, so CancelCalls reaches a transfer already
    // under way.
    client->SetCancelFlag(&t.Cancel);
    client->SetProxy(s.ProxyHost, s.ProxyPort, s.ProxyUser, s.ProxyPass);
    std::lock_guard lock(t.StateMutex);
    client->SetTimeouts(t.ConnectMs, t.StallSeconds);
    t.Client = std::move(client);
    return true;
}

void DestroyHttpClient()
{
    TTransport &t = Transport();
    std::lock_guard call(t.CallMutex);
    // Declared before the lock guards, so the old client is destroyed after StateMutex is released
    // but while CallMutex is still held.
    std::unique_ptr<TEKHttpClient> gone;
    std::lock_guard lock(t.StateMutex);
    gone = std::move(t.Client);
}

bool HttpClientExists()
{
    std::lock_guard lock(Transport().StateMutex);
    return Transport().Client != nullptr;
}

void SetHttpTimeouts(long connectMs, long stallSeconds)
{
    TTransport &t = Transport();
    std::lock_guard call(t.CallMutex);
    std::lock_guard lock(t.StateMutex);
    t.ConnectMs = connectMs;
    t.StallSeconds = stallSeconds;
    // A live client takes the new values at once; the stored ones serve clients made later.
    if (t.Client)
        t.Client->SetTimeouts(connectMs, stallSeconds);
}

std::string ServerAddress()
{
    const TEKPSettingValues &s = SettingValues();
    const std::string rest = s.Host + ":" + std::to_string(s.Port) + "/" + s.Path;
    return StartsWithScheme(s.Host) ? rest : "http://" + rest;
}

void SetLastCallError(int32_t code)
{
    // Code 0 means success and leaves the text empty; any other code takes its formatted message.
    SetLastCallErrorText(code, code == 0 ? std::string() : FormatErrorCode(code));
}

int32_t LastCallErrorCode()
{
    std::lock_guard lock(Transport().StateMutex);
    return Transport().ErrorCode;
}

std::string LastCallErrorText()
{
    std::lock_guard lock(Transport().StateMutex);
    return Transport().ErrorText;
}

std::string LastCallCause()
{
    std::lock_guard lock(Transport().StateMutex);
    return Transport().Cause;
}

void CancelCalls()
{
    // Stays set until AllowCalls; transfers read it meanwhile, and ReportCallError shows nothing.
    Transport().Cancel.store(true);
}

void AllowCalls()
{
    Transport().Cancel.store(false);
}

bool CallsCancelled()
{
    return Transport().Cancel.load();
}

std::uint64_t SetDefaultExchangeRunner(TEKExchangeRunner runner)
{
    std::lock_guard lock(gDefaultRunnerMutex);
    // Replaces any earlier registration, whichever thread made it, and binds the runner to the
    // calling thread.
    gDefaultRunner = {std::move(runner), std::this_thread::get_id(), ++gDefaultRunnerIds};
    return gDefaultRunner.Id;
}

void ClearDefaultExchangeRunner(std::uint64_t id)
{
    std::lock_guard lock(gDefaultRunnerMutex);
    // Only the registration that returned this id is cleared, so a replaced owner cannot remove
    // its successor.
    if (gDefaultRunner.Id == id)
        gDefaultRunner = {};
}

std::string RunningCallName()
{
    return tCallName;
}

TEKExchangeRunnerScope::TEKExchangeRunnerScope(TEKExchangeRunner runner)
    : FRunner(std::move(runner)), FOuter(tRunnerScope)
{
    // Scopes nest per thread: each links to the outer one and its destructor restores it, so they
    // must end in reverse order of creation.
    tRunnerScope = this;
    tRunner = &FRunner;
}

TEKExchangeRunnerScope::~TEKExchangeRunnerScope()
{
    tRunnerScope = FOuter;
    tRunner = FOuter ? &FOuter->FRunner : nullptr;
}

namespace {

TEKCallErrorFollowUp &FollowUp()
{
    static TEKCallErrorFollowUp followUp;
    return followUp;
}

} // namespace

void SetCallErrorFollowUp(TEKCallErrorFollowUp followUp)
{
    FollowUp() = std::move(followUp);
}

void ReportCallError(const std::string &title)
{
    // While calls are cancelled a failure is expected, so neither the dialog nor the follow-up
    // runs.
    if (CallsCancelled())
        return;
    const int32_t code = LastCallErrorCode();
    const std::string text = LastCallErrorText();
    // The follow-up then gets the same code and text that the user was shown.
    ShowUserError(title, text);
    // A copy: the follow-up may replace itself.
    if (const TEKCallErrorFollowUp followUp = FollowUp())
        followUp(code, text);
}

TEKPCallRes GetSrvResp(const TEKStream &request, TEKStream &response)
{
    TTransport &t = Transport();
    // Preset to 5 so that any exit that sets no code of its own leaves a failure rather than the
    // previous call's success.
    SetLastCallError(5);
    // Tries once: a busy client fails this call with code 2 at once, since the running call may
    // need this thread.
    std::unique_lock call(t.CallMutex, std::try_to_lock);
    if (!call.owns_lock()) {
        SetLastCallError(2);
        WriteLog(9, "GetSrvResp", "another call is in progress");
        return ekpcrError;
    }
    TEKHttpClient *client;
    {
        std::lock_guard lock(t.StateMutex);
        // The pointer stays valid after StateMutex is released, because creating or destroying the
        // client needs CallMutex, which this call holds.
        client = t.Client.get();
    }
    if (!client) {
        SetLastCallError(1);
        // No client gives code 1 and ekpcrHaltApp rather than a plain error.
        return ekpcrHaltApp;
    }

    TEKPCallRes result = ekpcrError;
    // The busy state and the timer hold last until the function returns, including the logging and
    // error handling, and are released also on an exception.
    const TEKBusyScope busy;
    TTimerHold hold;
    try {
        const auto start = std::chrono::steady_clock::now();
        client->Clear();
        ApplyLimits(*client);
        client->Document().assign(request.Bytes);
        client->SetMimeType("text/xml");
        const std::string address = ServerAddress();
        // The address is built at each call, so a changed host or port applies to the next
        // exchange.
        const bool completed = RunExchange([&] { return client->HTTPMethod("POST", address); });
        if (completed) {
            response.Bytes = client->TakeResponseBody();
        } else {
            // A failed transfer hands out an empty response, so no partial answer reaches the
            // caller.
            response.Clear();
        }
        response.Position = 0;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        // The elapsed milliseconds are logged also for a failed exchange, with at most 64 KiB of
        // the answer.
        if (SettingValues().LogComm)
            WriteLog(2, "GetSrvResp",
                     "response (" + std::to_string(elapsed) + "): " + LogCommText(response.Bytes));
        if (!completed) {
            WriteLog(9, "GetSrvResp", CallErrorLine(*client));
            SetExchangeError(*client);
            result = ekpcrError;
        } else {
            // Only a completed exchange clears the error code.
            SetLastCallError(0);
            result = ekpcrOK;
        }
    } catch (const std::exception &e) {
        SetLastCallError(2);
        WriteLog(9, "GetSrvResp", e.what());
        result = ekpcrError;
    } catch (...) {
        SetLastCallError(2);
        WriteLog(9, "GetSrvResp", "unknown failure");
        result = ekpcrError;
    }
    return result;
}

TEKPCallRes GetSrvXML(const TEKXML &request, std::unique_ptr<TEKXML> &response)
{
    // Preset error and empty response; each path below leaves either a parsed answer with code 0
    // or a failure with its own code.
    SetLastCallError(5);
    response.reset();
    // Names the call after its root until this function returns, so RunningCallName sees it
    // throughout the exchange.
    const TCallName name(request.Name());
    try {
        const TEKStream requestBytes(request.GetDocumentBytes());
        TEKStream responseBytes;
        const TEKPCallRes res = GetSrvResp(requestBytes, responseBytes);
        // A transport failure keeps GetSrvResp's code and result, ekpcrHaltApp included.
        if (res != ekpcrOK)
            return res;
        response = std::make_unique<TEKXML>();
        // An answer that does not parse gives code 3, and the document stays in response.
        if (response->LoadFromStream(responseBytes.View()) != 0) {
            SetLastCallError(3);
            return ekpcrError;
        }
        // An "error" root becomes the last call error: children "12" and "denied" give code 12
        // with text "denied", and the call fails.
        if (response->Name() == "error") {
            // The children are taken by position; a missing one raises.
            const std::string_view codeText = response->ElementByOrd(1)->Text();
            const std::optional<int> code = ReadInteger(TrimText(codeText));
            if (!code) {
                // A code that is not an integer falls back to 5, and its raw text is logged.
                SetLastCallError(5);
                WriteLog(9, "GetSrvXML",
                         "'" + std::string(codeText) + "' is not a valid integer value");
                return ekpcrError;
            }
            std::string text(response->ElementByOrd(2)->Text());
            SetLastCallErrorText(*code, std::move(text));
            return ekpcrError;
        }
        SetLastCallError(0);
        return ekpcrOK;
    } catch (const std::exception &e) {
        SetLastCallError(5);
        WriteLog(9, "GetSrvXML", e.what());
    } catch (...) {
        SetLastCallError(5);
        WriteLog(9, "GetSrvXML", "unknown failure");
    }
    return ekpcrError;
}

TEKPCallRes GetSrvStream(const TEKXML &request, std::unique_ptr<TEKStream> &response)
{
    SetLastCallError(5);
    response.reset();
    const TCallName name(request.Name());
    try {
        const TEKStream requestBytes(request.GetDocumentBytes());
        auto stream = std::make_unique<TEKStream>();
        const TEKPCallRes res = GetSrvResp(requestBytes, *stream);
        if (res != ekpcrOK)
            return res;
        // Rewound so that the caller reads the answer from its start.
        stream->Position = 0;
        response = std::move(stream);
        SetLastCallError(0);
        return ekpcrOK;
    } catch (const std::exception &e) {
        SetLastCallError(5);
        WriteLog(9, "GetSrvStream", e.what());
    } catch (...) {
        SetLastCallError(5);
        WriteLog(9, "GetSrvStream", "unknown failure");
    }
    response.reset();
    return ekpcrError;
}

int UploadFile(const std::string &fileName)
{
    // Named "upload" whatever the file, for RunningCallName.
    const TCallName name("upload");
    TTransport &t = Transport();
    // A failed upload leaves a last call error of its own, so that the
    // caller's report describes this failure and not the previous call.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(fileName.c_str(), "rb"),
                                                          &std::fclose);
    struct stat info
    {
    };
    // Only an existing regular file is sent, and its size is taken here with fstat; this runs
    // before the lock, so a bad file never touches the client.
    if (!file || ::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        SetLastCallError(5);
        WriteLog(9, "UploadFile", "cannot open file: " + fileName);
        return 2;
    }
    std::unique_lock call(t.CallMutex, std::try_to_lock);
    if (!call.owns_lock()) {
        SetLastCallError(2);
        WriteLog(9, "UploadFile", "another call is in progress");
        return 2;
    }
    TEKHttpClient *client;
    {
        std::lock_guard lock(t.StateMutex);
        client = t.Client.get();
    }
    if (!client) {
        SetLastCallError(1);
        return 2;
    }

    int result = 2;
    const TEKBusyScope busy;
    try {
        client->Clear();
        ApplyLimits(*client);
        std::string target = ServerAddress();
        if (target.empty() || target.back() != '/')
            target += '/';
        target += "upload";
        const std::string boundary = NewBoundary();
        // The whole head, file name included, is converted to windows-1250 before it is sent.
        const std::string head =
            Utf8ToWin1250("--" + boundary + "\r\n" +
                          "content-disposition: form-data; name=\"fx\";" + " filename=\"" +
                          fileName + "\"\r\n" + "Content-Type: Application/octet-string\r\n\r\n");
        const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
        std::size_t headPos = 0;
        std::uint64_t fileDone = 0;
        TEKHttpBody body;
        // The declared size is the head plus the size from fstat; the reader yields at most that
        // many bytes.
        body.Size = head.size() + fileSize;
        body.Read = [&](char *buf, std::size_t len) -> std::size_t {
            std::size_t n = 0;
            // The head is served first, perhaps over several reads, and file bytes start only
            // after its last byte.
            if (headPos < head.size()) {
                n = std::min(len, head.size() - headPos);
                std::memcpy(buf, head.data() + headPos, n);
                headPos += n;
                return n;
            }
            if (fileDone >= fileSize)
                return 0;
            // Never reads past the size measured at open, so a file that grew still sends only its
            // first fileSize bytes.
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(len, fileSize - fileDone));
            n = std::fread(buf, 1, want, file.get());
            // A file that shrank or failed to read must not be sent cut short.
            if (n == 0)
                return TEKHttpBody::ReadAbort;
            fileDone += n;
            return n;
        };
        // Resets both positions and the file so the client can send the body again; a failed seek
        // makes the rewind fail.
        body.Rewind = [&]() {
            headPos = 0;
            fileDone = 0;
            return std::fseek(file.get(), 0, SEEK_SET) == 0;
        };
        const std::string mimeType = "multipart/form-data; boundary=" + boundary;
        if (RunExchange([&] { return client->PostStream(target, mimeType, body, false); })) {
            result = 0;
        } else {
            SetExchangeError(*client);
            WriteLog(9, "UploadFile", CallErrorLine(*client));
        }
    } catch (const std::exception &e) {
        SetLastCallError(2);
        WriteLog(9, "UploadFile", e.what());
        result = 2;
    } catch (...) {
        SetLastCallError(2);
        WriteLog(9, "UploadFile", "unknown failure");
        result = 2;
    }
    return result;
}

std::string ResponseHeader(const std::string &name)
{
    TTransport &t = Transport();
    // The headers of a call still running on another thread are not read.
    std::unique_lock call(t.CallMutex, std::try_to_lock);
    if (!call.owns_lock())
        return {};
    TEKHttpClient *client;
    {
        std::lock_guard lock(t.StateMutex);
        client = t.Client.get();
    }
    if (!client)
        return {};
    // The name is lowered and ':' appended, so "Content-Type" matches "content-type: text/xml;
    // charset=x" but not "Content-Type-X: ...".
    std::string key;
    for (char c : name)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    key += ':';
    for (const std::string &line : client->ResponseHeaders()) {
        if (line.size() < key.size())
            continue;
        bool match = true;
        for (std::size_t i = 0; i < key.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(line[i])) ==
                    static_cast<unsigned char>(key[i]);
        if (!match)
            continue;
        // The value ends at the first ';' and only spaces are trimmed, so the example above yields
        // "text/xml".
        std::string value = line.substr(line.find(':') + 1);
        value = value.substr(0, value.find(';'));
        const std::size_t b = value.find_first_not_of(' ');
        // A value of only spaces returns empty, and later lines with the same name are not tried;
        // the first matching line always decides.
        if (b == std::string::npos)
            return {};
        const std::size_t e = value.find_last_not_of(' ');
        return Win1250ToUtf8(value.substr(b, e - b + 1));
    }
    return {};
}
