#include "EKSrvHttp.h"

#include "EKCodecs.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Set aside by the pre-routing step for uploads (see Start).
const char *kUploadTypeHeader = "X-WEK-Upload-Content-Type";
// The request line and headers together; the library's own bounds are per line.
constexpr size_t kHeaderLimit = 64 * 1024;
// The longest wait of one poll, so that a stop is seen soon.
constexpr auto kPollSlice = std::chrono::milliseconds(100);
// A connection closed after an answer is read away for this long, and for
// at most this many bytes, so that its peer reads the answer, not a reset.
constexpr auto kLinger = std::chrono::milliseconds(500);
constexpr size_t kLingerBytes = 8u * 1024u * 1024u;

// Set by a handler when the rest of the request was not read, so the
// connection cannot carry a further request.
thread_local bool tCloseAfter = false;
// The body bound of the request being served, chosen before its body is read.
thread_local size_t tBodyLimit = 0;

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
    // received: bytes of the connection that arrived before, read first.
    DeadlineStream(int sock, const std::atomic<socket_t> &listener,
                   std::chrono::milliseconds deadline, size_t bodyRawLimit, std::string received)
        : FSock(sock), FListener(listener), FDeadlineSpan(deadline), FBodyRawLimit(bodyRawLimit),
          FBuf(std::move(received))
    {
    }

    // The bytes received and not read, which belong to the next request.
    std::string TakeRest() { return FBuf.substr(FOff); }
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

    bool is_readable() const override { return FOff < FBuf.size() || Wait(POLLIN, FDeadline); }
    bool is_writable() const override
    {
        return Wait(POLLOUT, FWriting ? FWriteDeadline : Clock::now() + FDeadlineSpan);
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (size == 0)
            return 0;
        if (FOff == FBuf.size()) {
            if (!Wait(POLLIN, FDeadline))
                return -1;
            char buf[4096];
            const ssize_t n = recv(FSock, buf, sizeof buf, 0);
            if (n <= 0)
                return n < 0 ? -1 : 0;
            FOff = 0;
            FBuf.assign(buf, static_cast<size_t>(n));
        }
        const size_t n = std::min(size, FBuf.size() - FOff);
        if (!Account(FBuf.data() + FOff, n))
            return -1;
        std::memcpy(ptr, FBuf.data() + FOff, n);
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
    std::string FBuf;
    size_t FOff = 0;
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

bool SameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// How far the request at the start of a connection's bytes has arrived.
enum class Arrival
{
    Partial,
    Whole,          // ready for a worker
    HeadersTooLong, // no end of the headers within kHeaderLimit
};

// A request is ready for a worker when its line and headers have arrived
// and, if it declares a body of at most openLimit bytes, that body as well.
// A larger or chunked body is read by the worker, which refuses it unread
// when the request has no session; what is malformed the worker refuses.
Arrival CheckArrival(std::string_view bytes, size_t openLimit)
{
    std::optional<size_t> length;
    bool later = false; // the worker reads the body
    for (size_t start = 0;;) {
        const size_t nl = bytes.find('\n', start);
        if (nl == std::string_view::npos || nl >= kHeaderLimit)
            return nl == std::string_view::npos && bytes.size() < kHeaderLimit
                       ? Arrival::Partial
                       : Arrival::HeadersTooLong;
        std::string_view line = bytes.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = nl + 1;
        if (line.empty()) {
            if (later || !length)
                return Arrival::Whole;
            return bytes.size() - start < *length ? Arrival::Partial : Arrival::Whole;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, colon);
        if (SameNoCase(name, "Transfer-Encoding")) {
            later = true;
        } else if (SameNoCase(name, "Content-Length")) {
            const std::string value(TrimText(line.substr(colon + 1)));
            if (length || CheckLength(value, openLimit) != 0)
                later = true;
            else
                length = static_cast<size_t>(*ReadInt64(value));
        }
    }
}

} // namespace

// The library's server, with connections held by a reception thread until a
// whole request has arrived: a worker only ever serves a request that is
// there, and a client that sends slowly, or nothing, costs a socket and a
// buffer but no thread. Answered connections come back to the reception for
// their next request.
class TEKSrvHttp::Server : public httplib::Server
{
public:
    Server(const TEKSrvHttp &owner) : FOwner(owner), FWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }
    ~Server() override
    {
        Shutdown();
        if (FWake >= 0)
            close(FWake);
    }

    // Runs the reception and the workers; before the listener.
    void Begin()
    {
        FPool = std::make_unique<httplib::ThreadPool>(FOwner.FWorkers);
        FReception = std::thread([this] { Receive(); });
    }
    // Closes every held connection and waits for the threads; after the
    // listener has stopped.
    void Shutdown()
    {
        if (FReception.joinable()) {
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FStopping = true;
            }
            Wake();
            FReception.join();
        }
        if (FPool) {
            FPool->shutdown();
            FPool.reset();
        }
    }

private:
    enum class State
    {
        Idle,      // waits for the first byte of a request
        Receiving, // a request is arriving
        Closing,   // answered; the rest of the input is read away
    };
    struct Connection
    {
        int Sock = -1;
        std::string Bytes; // received, not yet served
        State Phase = State::Idle;
        Clock::time_point Since;    // when the current phase began
        Clock::time_point Deadline; // when the current phase ends
        size_t Served = 0;          // requests answered
        size_t Drained = 0;         // bytes read away while closing
    };
    using Held = std::shared_ptr<Connection>;

    // The library's accept loop hands every connection here (through the
    // inline task queue of Start), on its own thread.
    bool process_and_close_socket(socket_t sock) override
    {
        // An answer leaves in several writes; without this, each answer
        // after the first on a connection waits for the peer's delayed ack.
        int yes = 1;
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_shared<Connection>();
        c->Sock = sock;
        Hand(std::move(c));
        return true;
    }

    // Gives a connection to the reception.
    void Hand(Held c)
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (!FStopping) {
                FInbox.push_back(std::move(c));
                c = nullptr;
            }
        }
        if (c)
            close(c->Sock);
        else
            Wake();
    }

    void Wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FWake, &one, sizeof one);
    }

    void Begin(Connection &c, State phase, Clock::time_point now)
    {
        c.Phase = phase;
        c.Since = now;
        const TEKSrvHttpOptions &o = FOwner.FOptions;
        c.Deadline = now + (phase == State::Idle        ? o.KeepAlive
                            : phase == State::Receiving ? o.ReceiveDeadline
                                                        : kLinger);
    }

    // Sends a last answer and reads the input away for a moment.
    void Refuse(Connection &c, std::string_view answer, Clock::time_point now)
    {
        if (!answer.empty())
            send(c.Sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        shutdown(c.Sock, SHUT_WR);
        c.Bytes.clear();
        Begin(c, State::Closing, now);
    }

    void Receive()
    {
        std::vector<Held> held;
        std::vector<pollfd> polled;
        for (;;) {
            std::vector<Held> arrived;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                if (FStopping) {
                    for (const Held &c : FInbox)
                        close(c->Sock);
                    FInbox.clear();
                    break;
                }
                arrived.swap(FInbox);
            }
            auto now = Clock::now();
            for (Held &c : arrived) {
                if (held.size() + FServing >= FOwner.FOptions.MaxConnections && !Evict(held)) {
                    close(c->Sock);
                    continue;
                }
                Begin(*c,
                      c->Phase == State::Closing ? State::Closing
                      : c->Bytes.empty()         ? State::Idle
                                                 : State::Receiving,
                      now);
                held.push_back(std::move(c));
            }
            // Returned connections may hold their next request already.
            Advance(held, now);

            polled.assign(1, pollfd{FWake, POLLIN, 0});
            auto next = now + kPollSlice;
            for (const Held &c : held) {
                polled.push_back(pollfd{c->Sock, POLLIN, 0});
                next = std::min(next, c->Deadline);
            }
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            if (poll(polled.data(), polled.size(), static_cast<int>(std::max<int64_t>(0, wait))) <
                    0 &&
                errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(FWake, &count, sizeof count);

            now = Clock::now();
            for (size_t i = 0; i < held.size(); ++i)
                if (polled[i + 1].revents != 0)
                    Read(held[i], now);
            Advance(held, now);
        }
        for (const Held &c : held)
            if (c)
                close(c->Sock);
    }

    // Takes what one connection sent; closes it when its peer is gone.
    void Read(Held &c, Clock::time_point now)
    {
        char buf[16384];
        const ssize_t n = recv(c->Sock, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n <= 0 ||
            (c->Phase == State::Closing && (c->Drained += static_cast<size_t>(n)) > kLingerBytes)) {
            close(c->Sock);
            c = nullptr;
            return;
        }
        if (c->Phase == State::Closing)
            return;
        if (c->Phase == State::Idle)
            Begin(*c, State::Receiving, now);
        c->Bytes.append(buf, static_cast<size_t>(n));
    }

    // Hands whole requests to the workers, ends phases past their deadline
    // and drops the emptied places.
    void Advance(std::vector<Held> &held, Clock::time_point now)
    {
        for (Held &c : held) {
            if (!c)
                continue;
            if (c->Phase == State::Receiving) {
                const Arrival a = CheckArrival(c->Bytes, FOwner.FOptions.OpenLimit);
                if (a == Arrival::Whole) {
                    Serve(std::move(c));
                    continue;
                }
                if (a == Arrival::HeadersTooLong) {
                    Refuse(*c,
                           Plain("431 Request Header Fields Too Large",
                                 "the request headers are too long"),
                           now);
                    continue;
                }
            }
            if (now < c->Deadline)
                continue;
            if (c->Phase == State::Receiving) {
                Refuse(*c, Plain("408 Request Timeout", "the request did not arrive in time"), now);
            } else {
                close(c->Sock);
                c = nullptr;
            }
        }
        held.erase(std::remove(held.begin(), held.end(), nullptr), held.end());
    }

    // Closes the connection that has waited longest: one being closed anyway,
    // else the longest idle or slowest one. False when all are being served.
    bool Evict(std::vector<Held> &held)
    {
        auto worst = held.end();
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (!*it)
                continue;
            const bool closing = (*it)->Phase == State::Closing;
            if (worst == held.end() || (closing && (*worst)->Phase != State::Closing) ||
                (closing == ((*worst)->Phase == State::Closing) && (*it)->Since < (*worst)->Since))
                worst = it;
        }
        if (worst == held.end())
            return false;
        close((*worst)->Sock);
        held.erase(worst);
        return true;
    }

    static std::string Plain(const char *status, const std::string &text)
    {
        const std::string body = text + "\r\n";
        return std::string("HTTP/1.1 ") + status +
               "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    void Serve(Held c)
    {
        ++FServing;
        FPool->enqueue([this, c] {
            const TEKSrvHttpOptions &o = FOwner.FOptions;
            DeadlineStream strm(c->Sock, svr_sock_, o.RequestDeadline,
                                2 * std::max(o.UploadLimit, o.RequestLimit) + kHeaderLimit,
                                std::move(c->Bytes));
            strm.BeginRequest();
            tCloseAfter = false;
            bool closed = false;
            const bool last = ++c->Served >= keep_alive_max_count_;
            const bool ok = process_request(strm, last, closed, nullptr);
            c->Bytes = strm.TakeRest();
            --FServing;
            if (tCloseAfter) {
                // The rest of the request is unread: the reception reads it
                // away for a moment.
                shutdown(c->Sock, SHUT_WR);
                c->Bytes.clear();
                c->Phase = State::Closing;
                Hand(c);
            } else if (ok && !closed && !last) {
                Hand(c);
            } else {
                close(c->Sock);
            }
        });
    }

    const TEKSrvHttp &FOwner;
    const int FWake;
    std::mutex FMutex;
    std::vector<Held> FInbox;
    bool FStopping = false;
    std::thread FReception;
    std::unique_ptr<httplib::ThreadPool> FPool;
    std::atomic<size_t> FServing{0};
};

namespace {

// The library's accept loop runs each accepted connection through its task
// queue; handing it to the reception takes no time, so it runs inline.
class InlineQueue : public httplib::TaskQueue
{
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

} // namespace

TEKSrvHttp::TEKSrvHttp(TEKSrvHandler &handler, std::string path, const TEKSrvHttpOptions &options)
    : FHandler(handler), FPath(std::move(path)), FOptions(options)
{
    while (!FPath.empty() && FPath.front() == '/')
        FPath.erase(0, 1);
    while (!FPath.empty() && FPath.back() == '/')
        FPath.pop_back();
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    FWorkers = FOptions.Workers > 0 ? FOptions.Workers : std::clamp<size_t>(4 * cores, 8, 64);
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
    srv.new_task_queue = [] { return new InlineQueue; };
    srv.set_payload_max_length(std::max(FOptions.UploadLimit, FOptions.RequestLimit));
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
    srv.set_pre_routing_handler([this, xmlPath, base, uploadPath](const httplib::Request &creq,
                                                                  httplib::Response &res) {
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
        // Both framings at once are how a second request is smuggled
        // inside the body of a first one; neither framing is trusted.
        const bool chunked = creq.has_header("Transfer-Encoding");
        if (chunked && creq.has_header("Content-Length"))
            return refuse(400, "a request may not carry both Transfer-Encoding and "
                               "Content-Length");
        if (chunked && (creq.get_header_value_count("Transfer-Encoding") > 1 ||
                        !SameNoCase(creq.get_header_value("Transfer-Encoding"), "chunked")))
            return refuse(501, "the only transfer coding understood is chunked");
        if (creq.get_header_value_count("Content-Length") > 1)
            return refuse(400, "a request may carry one Content-Length only");

        // The session decides the body's bound before any of it is read.
        // Without one, only the small requests that come before the login
        // can be served; anything else gets the no-session answer unread.
        const bool upload = creq.path == uploadPath;
        const bool session = FHandler.HasSession(creq.get_header_value("Cookie"));
        tBodyLimit = upload    ? FOptions.UploadLimit
                     : session ? FOptions.RequestLimit
                               : FOptions.OpenLimit;
        const std::string declared = creq.get_header_value("Content-Length");
        const int length = chunked || declared.empty() ? 0 : CheckLength(declared, tBodyLimit);
        if (length < 0)
            return refuse(400, "the Content-Length is no number");
        if (!session && (upload || chunked || length > 0)) {
            const TEKSrvReply r = TEKSrvHandler::NoSessionReply();
            res.set_content(r.Body, r.ContentType.c_str());
            CloseAfter(creq);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (length > 0)
            return refuse(413,
                          "the request is larger than " + std::to_string(tBodyLimit) + " bytes");
        // The client's upload body has no closing boundary, which the
        // library's own multipart parser rejects; the body is therefore taken
        // as plain bytes and parsed by the handler.
        if (upload && creq.is_multipart_form_data()) {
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
            if (len > tBodyLimit - body.size()) {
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
        res.set_content(tooLarge ? "the request is larger than " + std::to_string(tBodyLimit) +
                                       " bytes\r\n"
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
    srv.Begin();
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
    if (FServer)
        static_cast<Server &>(*FServer).Shutdown();
    FServer.reset();
}
