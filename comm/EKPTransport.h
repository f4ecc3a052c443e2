#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class TEKXML;

// The result of every server call; every value but ekpcrOK is a failure.
enum TEKPCallRes : std::uint8_t
{
    ekpcrOK = 0,      // the exchange worked
    ekpcrHaltApp = 1, // there is no HTTP client
    ekpcrError = 2,   // anything else failed
};

// Bytes with a read position: a request body or an answer as it came.
class TEKStream
{
public:
    TEKStream() = default;
    explicit TEKStream(std::string bytes) : Bytes(std::move(bytes)) {}

    std::size_t Size() const { return Bytes.size(); }
    void Clear()
    {
        Bytes.clear();
        Position = 0;
    }
    std::string_view View() const { return Bytes; }

    std::string Bytes;
    std::size_t Position = 0;
};

// --- The HTTP client of the run ---------------------------------------------------
//
// One client serves every call of the run, so the connection is reused and the
// cookies the server sets go back with every later request. Calls never
// overlap: a call that starts while another one runs fails at once (code 2).

// Creates the client with the proxy values of the settings; always true.
bool CreateHttpClient();
// Releases the client; every later call ends with ekpcrHaltApp and code 1.
void DestroyHttpClient();
bool HttpClientExists();
// Time-outs of the client: connecting gives up after connectMs, an exchange
// after stallSeconds without a byte moving (10 s and 90 s unless set). Applies
// to the client now present and to later ones. For tests and tools.
void SetHttpTimeouts(long connectMs, long stallSeconds);

// "http://" host ":" port "/" path from the settings; a host that begins with
// "http://" or "https://" keeps its own scheme.
std::string ServerAddress();

// --- Calls ---------------------------------------------------------------------------

// Every call holds the keep-alive timer registered with SetKeepAliveTimer
// still and starts it again afterwards when it was running before.

// One POST of the request bytes as "text/xml". The response receives the whole
// body of a completed exchange, whatever the HTTP status, and is empty
// otherwise. Leaves the last call error 0, 1 or 2. An answer larger than the
// "maxanswermb" setting (as sent or decoded) and a call longer than
// "calltimeout" end the exchange with code 2, the limit named in the text.
// The communications log takes the first 64 KB of the body and the size of
// the rest.
TEKPCallRes GetSrvResp(const TEKStream &request, TEKStream &response);
// The request in text form (windows-1250) and the answer parsed. The caller
// owns the document handed out, also on failure: it is handed out whenever
// the exchange completed. An "error" answer fails with the server's code and
// text.
TEKPCallRes GetSrvXML(const TEKXML &request, std::unique_ptr<TEKXML> &response);
// The request in text form and the raw answer, positioned at 0; handed out
// only on success. An "error" answer is not recognised here.
TEKPCallRes GetSrvStream(const TEKXML &request, std::unique_ptr<TEKStream> &response);
// Multipart upload of one file to the server address + "upload", streamed from
// disk: 0 on success, 2 on failure. A file that cannot be opened sends nothing.
int UploadFile(const std::string &fileName);
// The value of the first header line of the last response whose name matches
// in any letter case: the text after the ":", cut at the first ";", trimmed of
// spaces; empty when there is none.
std::string ResponseHeader(const std::string &name);

// --- Cancelling and calls that let their window answer ----------------------------

// Ends the call now running within about a second (also while it connects or
// waits for the answer) and makes every later call fail at once, until
// AllowCalls. Such a call fails with code 2, its text saying that it was
// cancelled, and ReportCallError shows nothing meanwhile: the user asked for
// it. Thread-safe.
void CancelCalls();
void AllowCalls();
bool CallsCancelled();

// Runs one exchange of a call, the HTTP transfer, which touches nothing but
// the HTTP client, and returns when it has ended. A window that must keep
// answering while its calls run supplies one that runs the exchange on
// another thread and handles the window's events meanwhile.
using TEKExchangeRunner = std::function<void(const std::function<void()> &exchange)>;

// The runner of every call made on the calling thread outside any scope, until
// it is cleared; a window that lives for the run installs one. A later one
// replaces it. Clearing takes the id SetDefaultExchangeRunner gave and does
// nothing when another runner has replaced that one meanwhile, so that
// windows may go in any order.
std::uint64_t SetDefaultExchangeRunner(TEKExchangeRunner runner);
void ClearDefaultExchangeRunner(std::uint64_t id);

// The root element of the request of the call that runs on this thread ("upload"
// for an upload), for a runner that says what it waits for; empty outside a
// call and for calls made with the bytes alone.
std::string RunningCallName();

// While it lives, the calls made on the thread that created it hand their
// exchange to the runner; everything else of a call stays on that thread.
// Scopes nest; the inner one holds until it ends.
class TEKExchangeRunnerScope
{
public:
    explicit TEKExchangeRunnerScope(TEKExchangeRunner runner);
    ~TEKExchangeRunnerScope();
    TEKExchangeRunnerScope(const TEKExchangeRunnerScope &) = delete;
    TEKExchangeRunnerScope &operator=(const TEKExchangeRunnerScope &) = delete;

private:
    TEKExchangeRunner FRunner;
    TEKExchangeRunnerScope *FOuter;
};

// --- The last call error ---------------------------------------------------------

// Stores the code with its formatted text ("WEK.", five digits, ": ", the
// code's text), or with an empty text for 0.
void SetLastCallError(int32_t code);
int32_t LastCallErrorCode();
std::string LastCallErrorText();
// What the transport knows of why the last exchange did not complete, with
// the system's reason ("cannot connect to 127.0.0.1:47311: connection
// refused"); empty when the last call did not fail that way.
std::string LastCallCause();
// Shows the last call error text to the user under the title (ShowUserError),
// then hands the error to the follow-up, when one is set.
void ReportCallError(const std::string &title);
// What is done after a failed call was reported, on the reporting thread,
// inside the report: a follow-up that would close windows or make calls
// must defer them. None by default; an empty one removes it.
using TEKCallErrorFollowUp = std::function<void(int32_t code, const std::string &text)>;
void SetCallErrorFollowUp(TEKCallErrorFollowUp followUp);
