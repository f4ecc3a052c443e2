#pragma once

#include "EKSrvStore.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

class TEKXML;
class TEKXMLElement;

// What the HTTP front sends back for one request.
struct TEKSrvReply
{
    std::string Body;                                           // bytes on the wire
    std::string ContentType = "text/xml; charset=windows-1250"; // MIME type of Body
    std::string SetCookie; // a Set-Cookie header value, or empty
};

struct TEKSrvHandlerOptions
{
    // A session unused for this long is gone at the next request.
    std::chrono::milliseconds SessionIdle{std::chrono::hours(1)};
    // The answer to a wrong password waits this long, twice as long for each
    // further recent failure of the same name or address (at most 16 times);
    // until then further logins of that name or address are refused at once.
    // An attempt counts as a failure from its start until its password is
    // found right.
    std::chrono::milliseconds LoginDelay{1000};
    // Bounds of what clients can make the server keep; the least recently
    // used entry goes when a new one would exceed them.
    size_t MaxSessions = 10000;
    size_t MaxInstances = 256;
    size_t MaxThrottled = 10000;
    // Password checks at once; each takes the hash's memory (64 MiB).
    int MaxVerifying = 2;
    // The most the uploaded files of one user may hold together, in bytes.
    int64_t UploadQuota = int64_t(100) * 1024 * 1024;
};

// The protocol of the demo server, without a socket: request bytes and the
// request's Cookie header in, answer bytes out. Every answer is a well-formed
// document (or, for documents fetched with "getdoc", the document's bytes);
// a failure is an "error" root with a code and a plain text. Bad input never
// changes stored data. Safe to call from several threads: requests are read,
// passwords checked and throttled logins delayed outside the lock that
// serializes the rest.
class TEKSrvHandler
{
public:
    // Error codes of "error" answers.
    enum
    {
        ekseNoSession = 101,
        ekseMalformed = 102,
        ekseUnknownRequest = 103,
        ekseUnknownForm = 104,
        ekseInvalidValue = 105,
        ekseDemoFailure = 106,
        ekseUnknownAction = 107,
        ekseStorage = 108,
        ekseUnknownDocument = 109,
        ekseConflict = 110,
    };

    // Rows of a browse answer.
    static constexpr int kChunkRows = 200;
    static constexpr const char *kSessionCookie = "WEKSID";

    // Raised inside request handling; becomes an "error" answer.
    class Failure;

    explicit TEKSrvHandler(TEKSrvStore &store, const TEKSrvHandlerOptions &options = {});
    ~TEKSrvHandler();
    TEKSrvHandler(const TEKSrvHandler &) = delete;
    TEKSrvHandler &operator=(const TEKSrvHandler &) = delete;

    // peer: the client's address, by which wrong passwords are throttled.
    TEKSrvReply HandleRequest(std::string_view body, std::string_view cookieHeader,
                              std::string_view peer = {});
    // The multipart body of an upload: one part, possibly without the closing
    // boundary line; the file is stored for the session's user.
    TEKSrvReply HandleUpload(std::string_view body, std::string_view contentType,
                             std::string_view cookieHeader);

    // Whether the request's Cookie header names a live session; for the HTTP
    // front, which bounds and refuses bodies by it before reading them.
    bool HasSession(std::string_view cookieHeader);
    // The answer to a request that needs a session and has none.
    static TEKSrvReply NoSessionReply();

    // The value of a cookie in a Cookie header ("a=1; b=2"), or empty.
    static std::string CookieValue(std::string_view header, std::string_view name);

private:
    struct Instance
    {
        TEKSrvItemQuery Query;
        int64_t Offset = 0;
        int SortField = 0;
        int64_t LastUsed = 0; // the session's use counter at the latest use
    };
    struct Document
    {
        int Kind = 0;
        int FormId = 0;
        TEKSrvItemQuery Query;
    };
    struct Session
    {
        int UserId = 0;
        std::string UserName;
        int64_t Seq = 0;
        int NextInstance = 1;
        int NextDocument = 1;
        int64_t Uses = 0;
        std::map<std::pair<int, int>, Instance> Instances; // by form id and instance
        std::map<int, Document> Documents;
        std::chrono::steady_clock::time_point LastUsed;
    };

    // Recent wrong passwords of one login name or one address.
    struct Throttle
    {
        int Failures = 0;
        std::chrono::steady_clock::time_point Until; // logins refused before
        std::chrono::steady_clock::time_point Last;  // the latest failure
    };
    using Clock = std::chrono::steady_clock;

    TEKSrvReply Dispatch(const TEKXML &request, const std::string &token);
    Session *FindSession(const std::string &token);
    void DropIdleSessions(Clock::time_point now);
    Instance &InstanceOf(Session &s, int formId, int instance);

    void ClientInit(const TEKXML &req, TEKXML &ans);
    TEKSrvReply Login(const TEKXML &req, const std::string &oldToken, const std::string &peer);
    Clock::duration RecordFailure(const std::string &name, const std::string &peer,
                                  Clock::time_point now);
    void RememberFailure(std::map<std::string, Throttle> &map, const std::string &key,
                         Clock::time_point now, int &failures);
    void RefreshProfile(const TEKXML &req, TEKXML &ans, Session &s);
    void Modules(TEKXML &ans);
    void ModuleOpen(const TEKXML &req, TEKXML &ans);
    void FormDesc(const TEKXML &req, TEKXML &ans);
    void FormActions(const TEKXML &req, TEKXML &ans);
    void CodeListDef(const TEKXML &req, TEKXML &ans);
    void ServerInfo(TEKXML &ans);
    void Action(const TEKXML &req, TEKXML &ans, Session &s);
    void FormClose(const TEKXML &req, TEKXML &ans, Session &s);
    void GetData(const TEKXML &req, TEKXML &ans, Session &s);
    std::string GetDoc(const TEKXML &req, Session &s, std::string &contentType);

    void SaveRecord(const TEKXMLElement *values, Session &s);
    void Filter(int formId, const TEKXMLElement *values, Instance &inst);
    void Sort(int formId, const TEKXMLElement *values, Instance &inst);
    std::string ItemsReport(const TEKSrvItemQuery &query, bool csv);
    std::string ModuleReport();

    TEKSrvStore &FStore;
    const TEKSrvHandlerOptions FOptions;
    // Checked when the name is unknown, so that an unknown name costs the
    // same time as a wrong password.
    const std::string FDummyHash;
    std::mutex FMutex;
    std::map<std::string, Session> FSessions;
    Clock::time_point FLastSweep;
    std::map<std::string, Throttle> FNameThrottle, FPeerThrottle;
    std::mutex FVerifyMutex;
    std::condition_variable FVerifyFree;
    int FVerifying = 0;
};
