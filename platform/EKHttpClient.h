#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A streamed request body: Size bytes in total, produced by Read in pieces.
// Read fills at most len bytes into buf and returns how many it wrote; it
// returns ReadAbort to give up the exchange (the transfer then fails). An
// exception from Read or Rewind fails the exchange too; it never reaches curl.
// Rewind starts the body again from its first byte and returns whether it
// could; curl needs it to send the body once more on a fresh connection when
// a reused one turns out to be closed.
struct TEKHttpBody
{
    static constexpr std::size_t ReadAbort = static_cast<std::size_t>(-1);
    std::uint64_t Size = 0;
    std::function<std::size_t(char *buf, std::size_t len)> Read;
    std::function<bool()> Rewind;
};

// The result text of an exchange that the cancel flag ended: the user stopped
// waiting; the connection and the session are as they were.
inline constexpr char kCallCancelledText[] = "the call was cancelled";

// The client's HTTP connection to its server, one per run: one libcurl easy
// handle, so the connection is reused from call to call, and a cookie store
// that lives as long as the object. Not thread-safe; callers never overlap.
class TEKHttpClient
{
public:
    using TEKCookie = std::pair<std::string, std::string>;

    TEKHttpClient();
    ~TEKHttpClient();
    TEKHttpClient(const TEKHttpClient &) = delete;
    TEKHttpClient &operator=(const TEKHttpClient &) = delete;

    // Proxy values as read from the settings; an empty host means no proxy
    // (the environment's proxy variables are ignored too).
    void SetProxy(const std::string &host, const std::string &port, const std::string &user,
                  const std::string &password);
    // Connecting gives up after connectMs milliseconds; an exchange gives up
    // when no byte has moved for stallSeconds seconds. The total time of an
    // exchange that keeps moving is limited by SetLimits.
    void SetTimeouts(long connectMs, long stallSeconds);
    // Limits of one exchange: an answer body larger than maxBodyBytes, as
    // sent or after gzip/deflate decoding, is refused while it arrives (an
    // announced length above it before the body comes); an exchange still
    // running after callSeconds ends with a time-out. 0 means no limit.
    void SetLimits(std::uint64_t maxBodyBytes, long callSeconds);
    // After an exchange that a limit ended, what was exceeded, with the
    // limit ("the answer is larger than 1 MB"); empty otherwise.
    const std::string &LimitText() const { return FLimitText; }
    // After an exchange that did not complete, what failed in words of our
    // own ("cannot connect to 127.0.0.1:47311"), and the system's reason
    // when it gave one ("connection refused"); both empty otherwise.
    const std::string &CauseText() const { return FCauseText; }
    const std::string &CauseDetail() const { return FCauseDetail; }
    // A flag that, once set from any thread, ends the exchange running at its
    // next progress report (about once a second at the latest, also while
    // it connects or waits) and fails every later one before it starts. The
    // flag must outlive the client; none switches this off.
    void SetCancelFlag(const std::atomic<bool> *flag) { FCancelFlag = flag; }
    // The last exchange was ended by the cancel flag.
    bool Cancelled() const { return FCancelled; }
    // For tests: called in the transfer with every piece of the body as
    // received (after decoding); what it raises fails the exchange as an
    // exception of the client's own steps does.
    void SetReceiveHook(std::function<void(std::size_t pieceBytes)> hook)
    {
        FReceiveHook = std::move(hook);
    }

    // Forgets the request body and MIME type and the last response.
    void Clear();
    // The request body sent by HTTPMethod.
    std::string &Document() { return FDocument; }
    void SetMimeType(const std::string &mimeType) { FMimeType = mimeType; }

    // Sends the request body to url with method ("POST"). Returns true when
    // the exchange completed, whatever the HTTP status.
    bool HTTPMethod(const std::string &method, const std::string &url);
    // POST of a streamed body; the response body is discarded when
    // keepResponse is false. Returns true when the exchange completed.
    bool PostStream(const std::string &url, const std::string &mimeType, const TEKHttpBody &body,
                    bool keepResponse);

    // The body of the last response, decoded when it came gzip- or
    // deflate-encoded.
    const std::string &ResponseBody() const { return FResponse; }
    std::string TakeResponseBody() { return std::move(FResponse); }
    // The header lines of the last response, without line ends or status line.
    const std::vector<std::string> &ResponseHeaders() const { return FHeaders; }
    // After a completed exchange the HTTP status and reason phrase; after a
    // failed one curl's error code and its message, or, when one of the
    // client's own steps inside the transfer raised, what failed and why.
    int ResultCode() const { return FResultCode; }
    const std::string &ResultText() const { return FResultText; }

    // The cookie jar. The client talks to one server, so every live cookie
    // goes back with every request, whatever its Domain, Path or Secure
    // attribute says. A cookie is named by its name, domain and path (RFC
    // 6265): a Set-Cookie for the same three replaces the earlier cookie in
    // its place. Max-Age, else Expires, sets when it expires; a time already
    // past (Max-Age of 0 or below) deletes it. The jar holds at most
    // kMaxCookies cookies; a new one beyond them evicts the expired ones,
    // then the one set least recently. A cookie whose name and value exceed
    // kMaxCookieBytes is ignored whole, a Domain or Path value longer than
    // kMaxCookieAttributeBytes is ignored as if absent. So the Cookie header
    // stays under about 200 KB, and the RFC's minimum of 4096 bytes a cookie
    // and 50 cookies a domain is kept. libcurl's cookie engine does not keep
    // this rule: it sends only the cookies whose domain and path match the
    // request, sorted its own way, and leaves out those beyond 8 KB.
    static constexpr std::size_t kMaxCookies = 50;
    static constexpr std::size_t kMaxCookieBytes = 4096;
    static constexpr std::size_t kMaxCookieAttributeBytes = 1024;

    // Live cookies set by the server so far, in the order first seen.
    std::vector<TEKCookie> Cookies() const;
    // The "Cookie" request header value: every live pair, joined by "; ".
    std::string CookieHeader() const;
    // Takes one Set-Cookie value ("name=value; attributes") of an answer to
    // requestUrl, whose host and path stand for an absent Domain and Path.
    // A value without "=", with an empty name or with control characters is
    // ignored.
    void StoreCookie(const std::string &setCookieValue, const std::string &requestUrl = {});
    // The clock of the jar, seconds since 1970 UTC; an empty function returns
    // to the system clock. For tests.
    void SetCookieClock(std::function<std::int64_t()> clock) { FCookieClock = std::move(clock); }

private:
    bool Perform(const std::string &method, const std::string &url, const std::string &mimeType,
                 const TEKHttpBody *body, bool keepResponse);
    // Sets the cause texts of a failed exchange from curl's code.
    void DescribeFailure(void *handle, int code, const std::string &url);
    static std::size_t OnWrite(char *data, std::size_t size, std::size_t count, void *self);
    static std::size_t OnHeader(char *data, std::size_t size, std::size_t count, void *self);
    std::size_t TakeHeaderLine(const char *data, std::size_t length);
    static std::size_t OnRead(char *buf, std::size_t size, std::size_t count, void *self);
    static int OnSeek(void *self, long long offset, int origin);
    static int OnProgress(void *self, long long dlTotal, long long dlNow, long long ulTotal,
                          long long ulNow);
    // Refuses the answer when bytes exceed the body limit; decoded tells
    // which count it is.
    bool WithinLimit(std::uint64_t bytes, bool decoded);
    bool CancelRequested() const
    {
        return FCancelFlag && FCancelFlag->load(std::memory_order_relaxed);
    }
    // A fresh easy handle in place of the old one, so that no state of a
    // failed transfer reaches the next; the cookies are kept here, not in
    // curl. Leaves no handle when curl cannot make one; the next exchange
    // then tries again.
    void RenewHandle();
    // Runs one step of a curl callback. An exception must not unwind through
    // curl's C frames: it is kept as the exchange's failure and the callback
    // answers with failure, which makes curl abort the transfer.
    template <typename R, typename F> R Guarded(const char *step, R failure, F &&body) noexcept;

    void *FCurl = nullptr;
    std::string FDocument;
    std::string FMimeType;
    std::string FResponse;
    bool FKeepResponse = true;
    std::vector<std::string> FHeaders;
    struct TStoredCookie
    {
        std::string Name;
        std::string Value;
        std::string Domain; // lower case, without a leading "."
        std::string Path;
        std::optional<std::int64_t> Expires; // seconds since 1970 UTC; none: the run
        std::uint64_t Stored = 0;            // when it was set last, by FCookieSerial
    };
    std::int64_t CookieNow() const;
    bool CookieLive(const TStoredCookie &cookie, std::int64_t now) const
    {
        return !cookie.Expires || *cookie.Expires > now;
    }
    std::vector<TStoredCookie> FCookies;
    std::uint64_t FCookieSerial = 0;
    std::function<std::int64_t()> FCookieClock;
    std::string FRequestUrl; // of the exchange in progress, for its Set-Cookie lines
    int FResultCode = 0;
    std::string FResultText;
    std::string FCallbackError; // set by Guarded during a transfer
    const TEKHttpBody *FBody = nullptr;
    std::string FProxyHost, FProxyPort, FProxyUser, FProxyPassword;
    long FConnectMs = 10000;
    long FStallSeconds = 90;
    std::uint64_t FMaxBody = 256ull << 20;
    long FCallSeconds = 300;
    std::uint64_t FReceived = 0; // decoded body bytes of this exchange
    std::string FLimitText;
    std::string FCauseText;
    std::string FCauseDetail;
    const std::atomic<bool> *FCancelFlag = nullptr;
    bool FCancelled = false;
    std::function<void(std::size_t)> FReceiveHook;
};
