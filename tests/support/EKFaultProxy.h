#pragma once

// A TCP proxy on 127.0.0.1 that sits between the client and a server and
// spoils the exchanges on purpose: it holds a request back, delays an answer,
// drips it, cuts it in the middle, resets the connection or swallows the
// answer. A request's Host line is made the server's own, as a server that
// checks it expects. End-to-end tests put it in front of the demo server to
// see how the client bears a server that fails.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

// What happens to each exchange (a request and its answer) that passes while
// the plan holds.
enum class TEKFault : std::uint8_t
{
    None,    // passed on as it comes
    Delay,   // passed on after DelayMs
    Drip,    // passed on DripBytes at a time, DelayMs apart
    Cut,     // the head and half the body passed on, then both sides closed
    Reset,   // nothing passed on; the client's connection reset (RST)
    Swallow, // nothing passed on; the connection held open until the proxy stops
    // The request held back DelayMs before it goes on: a server stopped
    // meanwhile never sees it, and the client's connection closes.
    HoldRequest,
};

struct TEKFaultPlan
{
    TEKFault Fault = TEKFault::None;
    int DelayMs = 0;
    int DripBytes = 16;
    // How many exchanges the fault spoils before the plan returns to None;
    // -1 for every one.
    int Count = -1;
    // How many exchanges pass untouched before the fault begins.
    int Skip = 0;
};

class TEKFaultProxy
{
public:
    // Listens on 127.0.0.1 at a free port and passes every connection on to
    // the target.
    TEKFaultProxy(std::string targetHost, int targetPort);
    ~TEKFaultProxy();
    TEKFaultProxy(const TEKFaultProxy &) = delete;
    TEKFaultProxy &operator=(const TEKFaultProxy &) = delete;

    bool Running() const { return FListen >= 0; }
    int Port() const { return FPort; }
    // Changes where new connections go (a restarted server on another port).
    void SetTarget(std::string host, int port);
    // Applies from the next answer on.
    void SetPlan(TEKFaultPlan plan);
    // The exchanges that began, spoiled or not.
    int Answers() const { return FAnswers.load(); }
    // The exchanges the plan spoiled.
    int Spoiled() const { return FSpoiled.load(); }

private:
    void AcceptLoop();
    void Relay(int client);
    // The fault for the answer that begins now, counted against the plan.
    TEKFaultPlan TakeFault();
    bool Stopping() const { return FStop.load(); }

    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FAnswers{0};
    std::atomic<int> FSpoiled{0};
    mutable std::mutex FLock;
    std::string FHost;
    int FTargetPort = 0;
    TEKFaultPlan FPlan;
    std::thread FAcceptor;
    std::list<std::thread> FRelays;
};
