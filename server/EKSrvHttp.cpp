#include "EKSrvHttp.h"

#include "EKCodecs.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Set aside by the pre-routing step for uploads (see Start).
const char *kUploadTypeHeader = "X-WEK-Upload-Content-Type";
// The request line and headers together; the library's own bounds are per line.
constexpr size_t kHeaderLimit = 64 * 1024;
// The longest wait of one poll, so that a stop is seen soon.
constexpr auto kPollSlice = std::chrono::milliseconds(100);

// Set by a handler when the rest of the request was not read, so the
// connection cannot carry a further request.
thread_local bool tCloseAfter = false;

void CloseAfter(const httplib::Request &creq)
{
    tCloseAfter = true;
    // The answer then says so; the library reads the request's header.
    auto &req = const_cast<httplib::Request &>(creq);
    req.headers.erase("Connection");
    req.headers.emplace("Connection", "close");
}

std::string AddressText(const sockaddr_storage &a)
{
    char b[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(a).sin_addr, b, sizeof b);
    else if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(a).sin6_addr, b, sizeof b);
    return b;
}

int PortOf(const sockaddr_storage &a)
{
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    return 0;
}

// A connection whose every request must arrive, and whose every answer must
// leave, before a deadline: a client that sends a byte now and then cannot
// keep a worker for longer. The library's own stream bounds only the pause
// between two reads.
class DeadlineStream : public httplib::Stream
{
public:
    DeadlineStream(int sock, const std::atomic<socket_t> &listener,
                   std::chrono::milliseconds deadline, size_t bodyRawLimit)
        : FSock(sock), FListener(listener), FDeadlineSpan(deadline), FBodyRawLimit(bodyRawLimit)
    {
    }

    // Waits up to the keep-alive time for the first byte of the next request.
    bool WaitForRequest(std::chrono::milliseconds keepAlive)
    {
        if (FOff < FLen)
            return true;
        FDeadline = Clock::now() + keepAlive;
        return Wait(POLLIN, FDeadline);
    }
    // Starts the clock of one request.
    void BeginRequest()
    {
        FDeadline = Clock::now() + FDeadlineSpan;
        FWriting = false;
        FInHeaders = true;
        FLineLength = 0;
        FHeaderBytes = 0;
        FBodyBytes = 0;
    }

    bool is_readable() const override { return FOff < FLen || Wait(POLLIN, FDeadline); }
    bool is_writable() const override
    {
        return Wait(POLLOUT, FWriting ? FWriteDeadline : Clock::now() + FDeadlineSpan);
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (size == 0)
            return 0;
        if (FOff == FLen) {
            if (!Wait(POLLIN, FDeadline))
                return -1;
            const ssize_t n = recv(FSock, FBuf, sizeof FBuf, 0);
            if (n <= 0)
                return n < 0 ? -1 : 0;
            FOff = 0;
            FLen = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, FLen - FOff);
        if (!Account(FBuf + FOff, n))
            return -1;
        std::memcpy(ptr, FBuf + FOff, n);
        FOff += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!FWriting) {
            FWriting = true;
            FWriteDeadline = Clock::now() + FDeadlineSpan;
        }
        size_t sent = 0;
        while (sent < size) {
            if (!Wait(POLLOUT, FWriteDeadline))
                return -1;
            const ssize_t n = send(FSock, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return -1;
            sent += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getpeername(FSock, reinterpret_cast<sockaddr *>(&a), &len) == 0) {
            ip = AddressText(a);
            port = PortOf(a);
        }
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (getsockname(FSock, reinterpret_cast<sockaddr *>(&a), &len) == 0) {
            ip = AddressText(a);
            port = PortOf(a);
        }
    }
    socket_t socket() const override { return FSock; }

private:
    bool Wait(short events, Clock::time_point deadline) const
    {
        for (;;) {
            if (FListener == INVALID_SOCKET)
                return false;
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return false;
            const auto slice = std::min<Clock::duration>(left, kPollSlice);
            pollfd p{FSock, events, 0};
            const int r =
                poll(&p, 1,
                     static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
            if (r > 0)
                return (p.revents & (events | POLLHUP)) != 0;
            if (r < 0 && errno != EINTR)
                return false;
        }
    }

    // Bounds the bytes a request may make the library keep: its headers end
    // at the first empty line, and the raw body may be at most about twice
    // the body limit (chunk framing of small chunks).
    bool Account(const char *data, size_t n)
    {
        if (!FInHeaders) {
            FBodyBytes += n;
            return FBodyBytes <= FBodyRawLimit;
        }
        for (size_t i = 0; i < n; ++i) {
            if (++FHeaderBytes > kHeaderLimit)
                return false;
            const char c = data[i];
            if (c == '\n') {
                if (FLineLength == 0) {
                    FInHeaders = false;
                    FBodyBytes = n - i - 1;
                    return FBodyBytes <= FBodyRawLimit;
                }
                FLineLength = 0;
            } else if (c != '\r') {
                ++FLineLength;
            }
        }
        return true;
    }

    int FSock;
    const std::atomic<socket_t> &FListener;
    const std::chrono::milliseconds FDeadlineSpan;
    const size_t FBodyRawLimit;
    Clock::time_point FDeadline = Clock::now();
    Clock::time_point FWriteDeadline = Clock::now();
    bool FWriting = false;
    bool FInHeaders = true;
    size_t FLineLength = 0;
    size_t FHeaderBytes = 0;
    size_t FBodyBytes = 0;
    char FBuf[4096];
    size_t FOff = 0;
    size_t FLen = 0;
};

// A declared length: 1 when it is more than the limit, -1 when it is no
// decimal number, else 0.
int CheckLength(const std::string &text, size_t limit)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    // Digits beyond what 64 bits hold are more than any limit.
    const std::optional<std::int64_t> value = ReadInt64(text);
    return !value || static_cast<std::uint64_t>(*value) > limit ? 1 : 0;
}

// Closes a connection whose peer may still be sending: the answer is sent
// first and the rest of the input read away for a moment, so that the peer
// reads the answer instead of a reset.
void LingerClose(int sock)
{
    shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    char buf[16384];
    size_t total = 0;
    while (Clock::now() < until && total < 8u * 1024u * 1024u) {
        pollfd p{sock, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = recv(sock, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    close(sock);
}

} // namespace

// The library's server with connections served under a deadline and bounded
// per client address.
class TEKSrvHttp::Server : public httplib::Server
{
public:
    Server(const TEKSrvHttp &owner) : FOwner(owner) {}

private:
    bool process_and_close_socket(socket_t sock) override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        const std::string peer =
            getpeername(sock, reinterpret_cast<sockaddr *>(&a), &len) == 0 ? AddressText(a) : "";
        bool admitted;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            admitted = FByAddress[peer] < FOwner.FPerAddress;
            if (admitted)
                ++FByAddress[peer];
            else if (FByAddress[peer] == 0)
                FByAddress.erase(peer);
        }
        if (!admitted) {
            static const char refusal[] = "HTTP/1.1 503 Service Unavailable\r\n"
                                          "Connection: close\r\nContent-Type: text/plain\r\n"
                                          "Content-Length: 42\r\n\r\n"
                                          "too many connections from this address\r\n\r\n";
            send(sock, refusal, sizeof refusal - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            LingerClose(sock);
            return false;
        }

        const TEKSrvHttpOptions &o = FOwner.FOptions;
        DeadlineStream strm(sock, svr_sock_, o.RequestDeadline, 2 * o.BodyLimit + kHeaderLimit);
        bool ok = false, linger = false;
        for (size_t count = keep_alive_max_count_;
             count > 0 && svr_sock_ != INVALID_SOCKET && strm.WaitForRequest(o.KeepAlive);
             --count) {
            strm.BeginRequest();
            tCloseAfter = false;
            bool closed = false;
            ok = process_request(strm, count == 1, closed, nullptr);
            if (tCloseAfter)
                linger = true;
            if (!ok || closed || tCloseAfter)
                break;
        }
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (--FByAddress[peer] == 0)
                FByAddress.erase(peer);
        }
        if (linger) {
            LingerClose(sock);
        } else {
            shutdown(sock, SHUT_RDWR);
            close(sock);
        }
        return ok;
    }

    const TEKSrvHttp &FOwner;
    std::mutex FMutex;
    std::map<std::string, size_t> FByAddress;
};

TEKSrvHttp::TEKSrvHttp(TEKSrvHandler &handler, std::string path, const TEKSrvHttpOptions &options)
    : FHandler(handler), FPath(std::move(path)), FOptions(options)
{
    while (!FPath.empty() && FPath.front() == '/')
        FPath.erase(0, 1);
    while (!FPath.empty() && FPath.back() == '/')
        FPath.pop_back();
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    FWorkers = FOptions.Workers > 0 ? FOptions.Workers : std::clamp<size_t>(4 * cores, 8, 64);
    FPerAddress = FOptions.PerAddress > 0 ? FOptions.PerAddress : std::max<size_t>(1, FWorkers / 2);
}

TEKSrvHttp::~TEKSrvHttp()
{
    Stop();
}

bool TEKSrvHttp::HostAllowed(const std::string &host) const
{
    const std::string port = std::to_string(FPort.load());
    std::string h = host;
    std::transform(h.begin(), h.end(), h.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (h == "127.0.0.1:" + port || h == "localhost:" + port)
        return true;
    return port == "80" && (h == "127.0.0.1" || h == "localhost");
}

int TEKSrvHttp::Start(int port)
{
    Stop();
    auto server = std::make_unique<Server>(*this);
    Server &srv = *server;
    FServer = std::move(server);
    const std::string base = FPath.empty() ? "" : "/" + FPath;
    const std::string xmlPath = base.empty() ? "/" : base;
    const std::string uploadPath = base + "/upload";
    const size_t workers = FWorkers;
    srv.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    srv.set_payload_max_length(FOptions.BodyLimit);
    // What the answers announce; the connection loop of Server keeps to it.
    srv.set_keep_alive_max_count(100);
    srv.set_keep_alive_timeout(std::max<time_t>(
        1,
        static_cast<time_t>(std::chrono::ceil<std::chrono::seconds>(FOptions.KeepAlive).count())));
    // The library's default also sets SO_REUSEPORT, which lets a second
    // server bind the same port and take half of the connections (and so
    // half of the sessions); only address reuse is wanted.
    srv.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    // Everything that can be refused is refused here, before the library
    // reads a body: the library reads the body of a request for an unknown
    // path whole, and bounds only a declared Content-Length.
    srv.set_pre_routing_handler(
        [this, xmlPath, base, uploadPath](const httplib::Request &creq, httplib::Response &res) {
            auto refuse = [&](int status, const std::string &text) {
                res.status = status;
                res.set_content(text + "\r\n", "text/plain");
                CloseAfter(creq);
                return httplib::Server::HandlerResponse::Handled;
            };
            if (!HostAllowed(creq.get_header_value("Host")))
                return refuse(403, "this server answers only requests for 127.0.0.1:" +
                                       std::to_string(FPort.load()));
            const bool known = creq.path == xmlPath || creq.path == uploadPath ||
                               (!base.empty() && creq.path == base + "/");
            if (!known || creq.method != "POST")
                return refuse(404, "not found");
            if (creq.has_header("Content-Length")) {
                const int length =
                    CheckLength(creq.get_header_value("Content-Length"), FOptions.BodyLimit);
                if (length > 0)
                    return refuse(413, "the request is larger than " +
                                           std::to_string(FOptions.BodyLimit) + " bytes");
                if (length < 0)
                    return refuse(400, "the Content-Length is no number");
            }
            // The client's upload body has no closing boundary, which the
            // library's own multipart parser rejects; the body is therefore taken
            // as plain bytes and parsed by the handler.
            if (creq.path == uploadPath && creq.is_multipart_form_data()) {
                auto &req = const_cast<httplib::Request &>(creq);
                const std::string type = req.get_header_value("Content-Type");
                req.headers.erase("Content-Type");
                req.headers.emplace("Content-Type", "application/octet-stream");
                req.headers.emplace(kUploadTypeHeader, type);
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

    // The body as it arrives, decoded; false with the answer set when it is
    // too large or cannot be read.
    auto readBody = [this](const httplib::Request &req, httplib::Response &res,
                           const httplib::ContentReader &reader, std::string &body) {
        bool tooLarge = false;
        const bool ok = reader([&](const char *data, size_t len) {
            if (len > FOptions.BodyLimit - body.size()) {
                tooLarge = true;
                return false;
            }
            body.append(data, len);
            return true;
        });
        if (ok && !tooLarge)
            return true;
        const int status = tooLarge ? 413 : res.status > 0 && res.status != 200 ? res.status : 400;
        res.status = status;
        res.set_content(tooLarge ? "the request is larger than " +
                                       std::to_string(FOptions.BodyLimit) + " bytes\r\n"
                                 : std::string("the request body cannot be read\r\n"),
                        "text/plain");
        CloseAfter(req);
        return false;
    };

    auto xml = [this, readBody](const httplib::Request &req, httplib::Response &res,
                                const httplib::ContentReader &reader) {
        std::string body;
        if (!readBody(req, res, reader, body))
            return;
        const TEKSrvReply r =
            FHandler.HandleRequest(body, req.get_header_value("Cookie"), req.remote_addr);
        if (!r.SetCookie.empty())
            res.set_header("Set-Cookie", r.SetCookie);
        res.set_content(r.Body, r.ContentType.c_str());
    };
    srv.Post(xmlPath, xml);
    if (!base.empty())
        srv.Post(base + "/", xml);
    srv.Post(uploadPath, [this, readBody](const httplib::Request &req, httplib::Response &res,
                                          const httplib::ContentReader &reader) {
        std::string body;
        if (!readBody(req, res, reader, body))
            return;
        const TEKSrvReply r = FHandler.HandleUpload(body, req.get_header_value(kUploadTypeHeader),
                                                    req.get_header_value("Cookie"));
        res.set_content(r.Body, r.ContentType.c_str());
    });

    const int bound = port == 0                             ? srv.bind_to_any_port("127.0.0.1")
                      : srv.bind_to_port("127.0.0.1", port) ? port
                                                            : -1;
    if (bound < 0) {
        FServer.reset();
        return -1;
    }
    FPort = bound;
    FThread = std::thread([&srv] { srv.listen_after_bind(); });
    // A stop before the loop runs would be lost, so wait until it runs.
    for (int i = 0; i < 5000 && !srv.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void TEKSrvHttp::Stop()
{
    if (FServer)
        FServer->stop();
    if (FThread.joinable())
        FThread.join();
    FServer.reset();
}
