#pragma once

#include "EKSrvHandler.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

struct TEKSrvHttpOptions
{
    // The most a body may hold, counted as it arrives and after any content
    // encoding is undone: of an upload, of another request of a session, and
    // of a request without a session (the login and what comes before it).
    // A larger body without a session gets the no-session answer unread.
    size_t UploadLimit = 64u * 1024u * 1024u;
    size_t RequestLimit = 4u * 1024u * 1024u;
    size_t OpenLimit = 64u * 1024u;
    // A request's line, headers and, up to OpenLimit, its body must have
    // arrived within this time from its first byte. Until then the request
    // waits without a worker.
    std::chrono::milliseconds ReceiveDeadline{2000};
    // The rest of a larger body must have arrived within this time from the
    // first byte, and an answer must have been sent within it.
    std::chrono::milliseconds RequestDeadline{10000};
    // How long an open connection may wait for its next request.
    std::chrono::milliseconds KeepAlive{5000};
    // Threads that serve whole requests; 0 sizes the pool for the machine.
    size_t Workers = 0;
    // Connections held at once. Every client has the loopback address, so
    // there is no bound per address; when a new connection would exceed this
    // one, the connection that has waited longest for its request is closed.
    size_t MaxConnections = 512;
};

// The HTTP front of the demo server: POST <path> carries the XML requests,
// POST <path>/upload the multipart file uploads. Listens on 127.0.0.1 only
// and answers only requests whose Host names that address or localhost with
// the bound port, so that a web page cannot reach it through a host name of
// its own (DNS rebinding).
class TEKSrvHttp
{
public:
    TEKSrvHttp(TEKSrvHandler &handler, std::string path = "wek",
               const TEKSrvHttpOptions &options = {});
    ~TEKSrvHttp();
    TEKSrvHttp(const TEKSrvHttp &) = delete;
    TEKSrvHttp &operator=(const TEKSrvHttp &) = delete;

    // Binds 127.0.0.1 at the port (0 picks a free one) and serves on a thread
    // of its own. Returns the bound port, or -1 when it cannot bind.
    int Start(int port);
    // Stops serving and waits for the thread; safe to call twice.
    void Stop();

    // The workers in effect.
    size_t Workers() const { return FWorkers; }

private:
    class Server;
    bool HostAllowed(const std::string &host) const;

    TEKSrvHandler &FHandler;
    std::string FPath;
    const TEKSrvHttpOptions FOptions;
    size_t FWorkers = 0;
    std::atomic<int> FPort{0};
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
};
