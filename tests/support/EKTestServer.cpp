#include "EKTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

// Header names are matched case-insensitively, so "content-length" finds "Content-Length".
std::string Lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips leading spaces and tabs, and trailing spaces, tabs and a CR; for example " text/xml \r"
// becomes "text/xml".
std::string Trim(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

// Loops over partial sends. MSG_NOSIGNAL turns a write to a closed peer into an error return
// instead of a SIGPIPE that would end the test program.
bool SendAll(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// The first matching header wins. An absent header gives an empty string, the same as an empty
// value, which is why HasHeader exists.
std::string TEKTestRequest::Header(const std::string &name) const
{
    const std::string key = Lower(name);
    for (const auto &[n, v] : Headers)
        if (Lower(n) == key)
            return v;
    return {};
}

bool TEKTestRequest::HasHeader(const std::string &name) const
{
    const std::string key = Lower(name);
    for (const auto &h : Headers)
        if (Lower(h.first) == key)
            return true;
    return false;
}

// Sets only the content type; Serve adds Content-Length from the body when it writes the answer.
TEKTestAnswer TEKTestAnswer::Xml(std::string body)
{
    TEKTestAnswer a;
    a.Headers.emplace_back("Content-Type", "text/xml");
    a.Body = std::move(body);
    return a;
}

// A one-shot deflate: the output buffer is sized by deflateBound, so a single Z_FINISH call can
// finish the stream.
std::string TEKTestAnswer::Compress(const std::string &body, const std::string &encoding)
{
    z_stream z{};
    // 15 window bits make a zlib stream, 16 more a gzip member.
    const int bits = encoding == "gzip" ? 15 + 16 : 15;
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&z, static_cast<uLong>(body.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Any result but Z_STREAM_END gives an empty string, and the answer then goes out with an
    // empty body.
    return rc == Z_STREAM_END ? out : std::string();
}

TEKTestAnswer &TEKTestAnswer::WithHeader(std::string name, std::string value)
{
    Headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

TEKTestAnswer &TEKTestAnswer::WithCookie(const std::string &name, const std::string &value)
{
    // With Path=/ the cookie applies to every path on this server.
    return WithHeader("Set-Cookie", name + "=" + value + "; Path=/");
}

TEKTestServer::TEKTestServer()
{
    // The pipe wakes threads that are blocked in poll when the server stops. If the pipe, the
    // socket or the bind fails, FListen stays -1 and no thread starts.
    if (::pipe(FStopPipe) != 0)
        return;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into FPort.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        return;
    }
    FListen = fd;
    FPort = ntohs(addr.sin_port);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TEKTestServer::~TEKTestServer()
{
    {
        // The flag is set under the lock before notify_all, so a Serve thread in wait_for either
        // sees it in its predicate or is woken by the notify.
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FStopCv.notify_all();
    if (FStopPipe[1] >= 0) {
        // The byte is never read, so the read end stays readable and every current and later
        // WaitReadable returns false.
        const char c = 'x';
        [[maybe_unused]] const ssize_t n = ::write(FStopPipe[1], &c, 1);
    }
    if (FAcceptThread.joinable())
        FAcceptThread.join();
    // No new connection threads start once the accept loop has ended.
    for (auto &t : FConnThreads)
        if (t.joinable())
            t.join();
    if (FListen >= 0)
        ::close(FListen);
    for (int p : FStopPipe)
        if (p >= 0)
            ::close(p);
}

std::string TEKTestServer::Url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + "/" + path;
}

void TEKTestServer::Enqueue(TEKTestAnswer answer)
{
    std::lock_guard lock(FMutex);
    FQueue.push_back(std::move(answer));
}

void TEKTestServer::SetDefault(TEKTestAnswer answer)
{
    std::lock_guard lock(FMutex);
    FDefault = std::move(answer);
}

void TEKTestServer::SetHandler(Handler handler)
{
    std::lock_guard lock(FMutex);
    FHandler = std::move(handler);
}

std::vector<TEKTestRequest> TEKTestServer::Requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

std::size_t TEKTestServer::RequestCount() const
{
    std::lock_guard lock(FMutex);
    return FRequests.size();
}

TEKTestRequest TEKTestServer::LastRequest() const
{
    std::lock_guard lock(FMutex);
    return FRequests.empty() ? TEKTestRequest{} : FRequests.back();
}

void TEKTestServer::ClearRequests()
{
    std::lock_guard lock(FMutex);
    FRequests.clear();
}

bool TEKTestServer::WriteIni(const std::string &fileName, const TEKTestIni &ini) const
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << "[connection]\r\nhost=" << (ini.Host.empty() ? Host() : ini.Host)
        << "\r\nport=" << (ini.Port ? ini.Port : FPort) << "\r\npath=" << ini.Path
        << "\r\nnoopfrequency=" << ini.NoopFrequency << "\r\n";
    for (const auto &line : ini.Connection)
        out << line << "\r\n";
    out << "[client]\r\n";
    for (const auto &line : ini.Client)
        out << line << "\r\n";
    out << ini.Extra;
    return static_cast<bool>(out.flush());
}

// Binds a free port without listening, then closes it, so nothing listens on the port it returns.
// It returns 1 if the socket cannot be made.
int TEKTestServer::DeadPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool TEKTestServer::WaitReadable(int fd) const
{
    // The stop pipe is polled beside the socket, so a stop wakes a thread that is waiting for
    // data.
    pollfd fds[2] = {{fd, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
    for (;;) {
        // No timeout: only data, a stop or an error ends the wait. A poll error, an interrupt
        // included, counts as the end of the connection.
        const int n = ::poll(fds, 2, -1);
        if (n < 0)
            return false;
        // The stop is checked first, so it wins even when data is waiting.
        if (fds[1].revents)
            return false;
        if (fds[0].revents)
            return true;
    }
}

void TEKTestServer::AcceptLoop()
{
    while (WaitReadable(FListen)) {
        const int fd = ::accept(FListen, nullptr, nullptr);
        if (fd < 0)
            continue;
        // FStopping is tested under the same lock the destructor sets it under, so no thread is
        // added once the destructor has set it, and its join loop sees every thread.
        std::lock_guard lock(FMutex);
        if (FStopping) {
            ::close(fd);
            break;
        }
        // Connections are numbered from 1 in the order they are accepted.
        const int serial = ++FConnSerial;
        FConnThreads.emplace_back([this, fd, serial] { Serve(fd, serial); });
    }
}

// An answer with Drop on a reused connection arms FDropRetry. The next request that arrives first
// on a fresh connection, typically the client's retry, is then dropped as well, without being
// recorded and without taking a queued answer. A request that is not first on its connection only
// clears the flag.
TEKTestAnswer TEKTestServer::Choose(const TEKTestRequest &request, bool firstOnConnection)
{
    Handler handler;
    TEKTestAnswer answer;
    {
        std::lock_guard lock(FMutex);
        if (FDropRetry) {
            FDropRetry = false;
            if (firstOnConnection) {
                TEKTestAnswer drop;
                drop.Drop = true;
                return drop;
            }
        }
        FRequests.push_back(request);
        if (!FQueue.empty()) {
            answer = std::move(FQueue.front());
            FQueue.pop_front();
        } else if (FHandler) {
            handler = FHandler;
        } else {
            answer = FDefault;
        }
    }
    // The handler runs outside the lock, so it can call Enqueue or the request accessors without
    // deadlocking on FMutex.
    if (handler)
        answer = handler(request);
    if (answer.Drop && !firstOnConnection) {
        std::lock_guard lock(FMutex);
        FDropRetry = true;
    }
    return answer;
}

// buf keeps bytes that were read but not yet parsed, so pipelined requests that arrive in one read
// are served one after another.
void TEKTestServer::Serve(int fd, int serial)
{
    std::string buf;
    // Reads more bytes into buf; false at the end of the connection.
    auto fill = [&]() {
        if (!WaitReadable(fd))
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buf.append(chunk, static_cast<std::size_t>(n));
        return true;
    };
    auto readLine = [&](std::string &line) {
        std::size_t pos;
        while ((pos = buf.find("\r\n")) == std::string::npos)
            if (!fill())
                return false;
        line = buf.substr(0, pos);
        buf.erase(0, pos + 2);
        return true;
    };
    auto readBytes = [&](std::size_t n, std::string &out) {
        while (buf.size() < n)
            if (!fill())
                return false;
        out.append(buf, 0, n);
        buf.erase(0, n);
        return true;
    };

    bool first = true;
    for (;;) {
        TEKTestRequest req;
        req.Connection = serial;
        std::string line;
        if (!readLine(line))
            break;
        // Blank lines before a request line are skipped.
        if (line.empty())
            continue;
        // For "GET /x HTTP/1.1": sp1 is 3, sp2 is 6, Method is "GET" and Target is "/x". A line
        // without two spaces ends the connection.
        const std::size_t sp1 = line.find(' ');
        const std::size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
        if (sp2 == std::string::npos)
            break;
        req.Method = line.substr(0, sp1);
        req.Target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        bool ok = true;
        for (;;) {
            if (!readLine(line)) {
                ok = false;
                break;
            }
            if (line.empty())
                break;
            const std::size_t colon = line.find(':');
            // Header lines without a colon are skipped.
            if (colon == std::string::npos)
                continue;
            req.Headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        }
        if (!ok)
            break;
        // The interim 100 goes out before the body is read, so a client that waits for it before
        // sending the body is not left waiting.
        if (Lower(req.Header("Expect")) == "100-continue" &&
            !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
            break;
        // Chunked encoding takes precedence over Content-Length when both are present.
        if (Lower(req.Header("Transfer-Encoding")).find("chunked") != std::string::npos) {
            for (;;) {
                if (!readLine(line)) {
                    ok = false;
                    break;
                }
                // Chunk sizes are hex: "1a" gives 26. A ";" extension stops the parse, and a line
                // that does not parse gives 0, which ends the body.
                const std::size_t size = std::strtoul(line.c_str(), nullptr, 16);
                if (size == 0) {
                    // Trailer lines are read and dropped up to the blank line.
                    while (readLine(line) && !line.empty()) {
                    }
                    break;
                }
                std::string crlf;
                // The CRLF after each chunk's data is read and thrown away.
                if (!readBytes(size, req.Body) || !readBytes(2, crlf)) {
                    ok = false;
                    break;
                }
            }
        } else if (req.HasHeader("Content-Length")) {
            // A length that is not a number parses as 0, which gives an empty body.
            const std::size_t size =
                std::strtoull(req.Header("Content-Length").c_str(), nullptr, 10);
            ok = readBytes(size, req.Body);
        }
        if (!ok)
            break;

        // Only the exact value "close", in any case, counts; "keep-alive, close" does not.
        const bool close = Lower(req.Header("Connection")) == "close";
        TEKTestAnswer answer = Choose(req, first);
        first = false;
        // The delay waits on the condition variable, so the destructor cuts it short, and the
        // connection then closes without an answer.
        if (answer.DelayMs > 0) {
            std::unique_lock lock(FMutex);
            FStopCv.wait_for(lock, std::chrono::milliseconds(answer.DelayMs),
                             [this] { return FStopping; });
            if (FStopping)
                break;
        }
        // The request is already recorded, unless it was a dropped retry; the client sees the
        // connection close with no answer.
        if (answer.Drop)
            break;
        // Compressing here makes the Content-Length below the compressed size. Content-Encoding
        // comes after the answer's own headers.
        if (!answer.Encoding.empty()) {
            answer.Body = TEKTestAnswer::Compress(answer.Body, answer.Encoding);
            answer.Headers.emplace_back("Content-Encoding", answer.Encoding);
        }
        // Content-Length is always written first from the body size, so an answer never needs to
        // set it.
        std::string out = "HTTP/1.1 " + std::to_string(answer.Status) + " " + answer.Reason +
                          "\r\nContent-Length: " + std::to_string(answer.Body.size()) + "\r\n";
        for (const auto &[n, v] : answer.Headers)
            out += n + ": " + v + "\r\n";
        // Connection: close is added only when the request asked for it.
        if (close)
            out += "Connection: close\r\n";
        out += "\r\n";
        // The body goes on its own, so that a large answer is not held twice.
        bool sent = SendAll(fd, out);
        if (sent && answer.DripMs > 0) {
            // One byte per step with DripMs between bytes: a 10-byte body with DripMs 20 takes
            // about 200 ms. A stop ends the drip and the connection.
            for (std::size_t i = 0; sent && i < answer.Body.size(); ++i) {
                sent = SendAll(fd, answer.Body.substr(i, 1));
                std::unique_lock lock(FMutex);
                if (FStopCv.wait_for(lock, std::chrono::milliseconds(answer.DripMs),
                                     [this] { return FStopping; }))
                    sent = false;
            }
        } else if (sent) {
            sent = SendAll(fd, answer.Body);
        }
        // Otherwise the loop reads the next request on the same connection.
        if (!sent || close || answer.CloseAfter)
            break;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}
