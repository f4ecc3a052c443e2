// The fault-injecting TCP proxy of the end-to-end tests.

#include "EKFaultProxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// How often the threads look whether the proxy stops.
constexpr int kTickMs = 20;

bool SendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

int ConnectTo(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// The body length a complete answer head announces; -1 without one.
long ContentLength(const std::string &head)
{
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return -1;
    return std::strtol(lower.c_str() + at + 17, nullptr, 10);
}

// A server that answers only requests addressed to it (as the demo server
// does) must see its own address in the Host line of the request head.
void RewriteHost(std::string &head, const std::string &address)
{
    const std::size_t end = head.find("\r\n\r\n");
    std::string lower = head.substr(0, end);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find("\r\nhost:");
    if (at == std::string::npos)
        return;
    const std::size_t valueEnd = head.find("\r\n", at + 2);
    if (valueEnd == std::string::npos)
        return;
    head.replace(at + 2, valueEnd - at - 2, "Host: " + address);
}

void Reset(int fd)
{
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

} // namespace

TEKFaultProxy::TEKFaultProxy(std::string targetHost, int targetPort)
    : FHost(std::move(targetHost)), FTargetPort(targetPort)
{
    // Every socket closes on exec: a server the test starts again must not
    // hold a copy of a connection the proxy closes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    FListen = fd;
    FPort = ntohs(address.sin_port);
    FAcceptor = std::thread([this] { AcceptLoop(); });
}

TEKFaultProxy::~TEKFaultProxy()
{
    FStop = true;
    if (FAcceptor.joinable())
        FAcceptor.join();
    // No relay starts once the acceptor is gone.
    for (std::thread &relay : FRelays)
        relay.join();
    if (FListen >= 0)
        ::close(FListen);
}

void TEKFaultProxy::SetTarget(std::string host, int port)
{
    std::lock_guard<std::mutex> lock(FLock);
    FHost = std::move(host);
    FTargetPort = port;
}

void TEKFaultProxy::SetPlan(TEKFaultPlan plan)
{
    std::lock_guard<std::mutex> lock(FLock);
    FPlan = plan;
}

TEKFaultPlan TEKFaultProxy::TakeFault()
{
    std::lock_guard<std::mutex> lock(FLock);
    ++FAnswers;
    if (FPlan.Skip > 0) {
        --FPlan.Skip;
        return {};
    }
    const TEKFaultPlan taken = FPlan;
    if (taken.Fault == TEKFault::None)
        return taken;
    ++FSpoiled;
    if (FPlan.Count > 0 && --FPlan.Count == 0)
        FPlan = TEKFaultPlan{};
    return taken;
}

void TEKFaultProxy::AcceptLoop()
{
    while (!Stopping()) {
        pollfd wait{FListen, POLLIN, 0};
        if (::poll(&wait, 1, kTickMs) <= 0)
            continue;
        const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        FRelays.emplace_back([this, client] { Relay(client); });
    }
}

void TEKFaultProxy::Relay(int client)
{
    std::string host;
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(FLock);
        host = FHost;
        port = FTargetPort;
    }
    int server = ConnectTo(host, port);
    if (server < 0) {
        // A server that is down: the client sees a connection that closes.
        ::close(client);
        return;
    }
    // Sleeps in short steps; false when the proxy stops meanwhile.
    const auto nap = [this](int ms) {
        for (int slept = 0; slept < ms; slept += kTickMs) {
            if (Stopping())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kTickMs, ms - slept)));
        }
        return !Stopping();
    };
    // An exchange begins with the first bytes of a request after an answer;
    // its fault is taken then.
    bool inExchange = false;
    // The first bytes of a request carry its head, whose Host names the proxy.
    bool rewriteHost = false;
    bool inAnswer = false;
    bool swallowing = false;
    TEKFaultPlan fault;
    // A cut answer's bytes until its head is whole.
    std::string held;
    char buffer[16384];
    const auto closeBoth = [&] {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
        client = server = -1;
    };
    while (!Stopping() && client >= 0) {
        pollfd waits[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        const int count = server >= 0 ? 2 : 1;
        if (::poll(waits, static_cast<nfds_t>(count), kTickMs) <= 0)
            continue;
        if (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            if (!inExchange || inAnswer) {
                inExchange = true;
                rewriteHost = true;
                inAnswer = false;
                fault = TakeFault();
                held.clear();
                // The request waits; a server that dies meanwhile never sees it.
                if (fault.Fault == TEKFault::HoldRequest && !nap(fault.DelayMs))
                    break;
            }
            std::string bytes(buffer, static_cast<std::size_t>(got));
            if (rewriteHost)
                RewriteHost(bytes, host + ":" + std::to_string(port));
            rewriteHost = false;
            if (server < 0 || swallowing || !SendAll(server, bytes.data(), bytes.size())) {
                // The server is gone: the client sees its connection close.
                if (!swallowing)
                    break;
            }
        }
        if (count < 2 || server < 0 || !(waits[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ::close(server);
            server = -1;
            // A swallowed answer leaves the client waiting; a cut one gets
            // half of what came; any other ends as the server ended it.
            if (fault.Fault == TEKFault::Cut && inAnswer && client >= 0)
                SendAll(client, held.data(), held.size() / 2);
            if (!swallowing)
                break;
            continue;
        }
        if (!inAnswer) {
            inAnswer = true;
            if (fault.Fault == TEKFault::Delay && !nap(fault.DelayMs))
                break;
            if (fault.Fault == TEKFault::Reset) {
                Reset(client);
                client = -1;
                break;
            }
            swallowing = fault.Fault == TEKFault::Swallow;
        }
        const auto size = static_cast<std::size_t>(got);
        switch (fault.Fault) {
        case TEKFault::None:
        case TEKFault::Delay:
        case TEKFault::Reset:
        case TEKFault::HoldRequest:
            if (!SendAll(client, buffer, size))
                closeBoth();
            break;
        case TEKFault::Drip:
            for (std::size_t at = 0, piece = 0; at < size && client >= 0; at += piece) {
                piece = std::min(size - at, static_cast<std::size_t>(std::max(1, fault.DripBytes)));
                if (!SendAll(client, buffer + at, piece) || !nap(fault.DelayMs))
                    closeBoth();
            }
            break;
        case TEKFault::Cut: {
            held.append(buffer, size);
            const std::size_t headEnd = held.find("\r\n\r\n");
            if (headEnd == std::string::npos)
                break;
            const long body = ContentLength(held.substr(0, headEnd + 2));
            const std::size_t bodyStart = headEnd + 4;
            // Without a length, half of what the first reads brought.
            const std::size_t keep = body > 0 ? bodyStart + static_cast<std::size_t>(body) / 2
                                              : bodyStart + (held.size() - bodyStart) / 2;
            if (held.size() < keep)
                break;
            SendAll(client, held.data(), keep);
            closeBoth();
            break;
        }
        case TEKFault::Swallow:
            break;
        }
    }
    closeBoth();
}
