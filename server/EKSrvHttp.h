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
    // The most a request body may hold, counted as it arrives and after any
    // content encoding is undone.
    size_t BodyLimit = 64u * 1024u * 1024u;
    // A request's line, headers and body must have arrived within this time
    // from its first byte, and its answer must be sent within it as well.
    std::chrono::milliseconds RequestDeadline{10000};
    // How long an open connection may wait for its next request.
    std::chrono::milliseconds KeepAlive{5000};
    // Threads that serve connections; 0 sizes the pool for the machine.
    size_t Workers = 0;
    // Connections served at once for one client address; 0 is half the
    // workers. Further ones are refused at once with 503.
    size_t PerAddress = 0;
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

    // The workers and the per-address bound in effect.
    size_t Workers() const { return FWorkers; }
    size_t PerAddress() const { return FPerAddress; }

private:
    class Server;
    bool HostAllowed(const std::string &host) const;

    TEKSrvHandler &FHandler;
    std::string FPath;
    const TEKSrvHttpOptions FOptions;
    size_t FWorkers = 0;
    size_t FPerAddress = 0;
    std::atomic<int> FPort{0};
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
};
