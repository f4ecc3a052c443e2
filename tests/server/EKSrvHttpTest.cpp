/*
 * Tests the server's HTTP front end over loopback sockets: session cookies, uploads, routing, Host
 * checks, body limits, deadlines, keep-alive and framing rules. Each fixture's SetUp starts a
 * TEKSrvHttp on a kernel-chosen port over the shared handler, and TearDown destroys it before the
 * base teardown; subclasses change only the options it is built with. Tests talk either through
 * TEKHttpClient, which keeps cookies between calls, or through RawConnection, which writes exact
 * bytes and reads until close or a timeout, so partial, malformed or oversized requests can be
 * sent. GzipWriter builds compressed bodies by hand so a tiny input can inflate hugely, and
 * PeakKiB reads the process's peak resident memory to show the server never buffered such bodies.
 */
#include "SrvTestSupport.h"

#include "EKHttpClient.h"
#include "EKSrvHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A raw connection to the server, from a chosen loopback address.
class RawConnection
{
public:
    // Binds the local end to `from` with port 0 before connecting, so a test can choose the source
    // loopback address while the kernel picks the port. The same sockaddr is then reused as the
    // destination, with its address rewritten and its port set. Errors from socket, bind or
    // connect are not raised; only Connected reports the outcome.
    RawConnection(int port, const char *from = "127.0.0.1")
    {
        FSock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        bind(FSock, reinterpret_cast<sockaddr *>(&a), sizeof a);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        a.sin_port = htons(static_cast<uint16_t>(port));
        FConnected = connect(FSock, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    // Destroying the object is how a test hangs up; copying is deleted so each descriptor has one
    // owner.
    ~RawConnection() { close(FSock); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool Connected() const { return FConnected; }
    // Whether the server has closed the connection, as far as read.
    bool Closed() const { return FClosed; }
    // HalfSent polls this descriptor to notice when the server has answered or closed the
    // connection.
    int Socket() const { return FSock; }
    // Sends all bytes unless the server answers or closes first.
    bool Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            // Waiting for POLLIN as well lets Send stop as soon as the server answers or closes,
            // as it does when refusing a body with 413 part way through. The caller then gets
            // false instead of blocking on a full send buffer; 5 s with nothing writable also
            // gives false.
            pollfd p{FSock, POLLOUT | POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)))
                return false;
            // MSG_NOSIGNAL turns a write to a connection the server has reset into an error return
            // instead of SIGPIPE, which would end the test process.
            const ssize_t n = send(FSock, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            // After a partial send the rest of the view is sent in the next round.
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    // Everything until the server closes, or what came within the wait.
    std::string ReadAll(milliseconds wait = milliseconds(5000))
    {
        std::string out;
        const auto until = Clock::now() + wait;
        char buf[4096];
        // Polls in 50 ms slices so the deadline is checked often; a server that answers but keeps
        // the connection open makes this wait the whole duration.
        while (Clock::now() < until) {
            pollfd p{FSock, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = recv(FSock, buf, sizeof buf, 0);
            // recv returning 0 is an orderly close and a negative value an error; both mark the
            // connection closed for Closed to report afterwards.
            if (n <= 0) {
                FClosed = true;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // The status of the first answer line, or 0.
    static int Status(const std::string &answer)
    {
        // Only an answer beginning exactly with "HTTP/1.1 " has a status: the three characters
        // after those 9 bytes are parsed, so "HTTP/1.1 413 ..." gives 413, while an empty answer
        // gives 0.
        if (answer.rfind("HTTP/1.1 ", 0) != 0)
            return 0;
        int status = 0;
        return TryStrToInt(answer.substr(9, 3), status) ? status : 0;
    }

private:
    int FSock = -1;
    bool FConnected = false;
    bool FClosed = false;
};

// The peak resident memory of this process in KiB.
long PeakKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    // VmHWM holds the peak resident set; every digit on its line is gathered, so "VmHWM:    5120
    // kB" gives 5120. A missing file or line, or digits that do not parse, give -1.
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) {
            int kib = 0;
            std::string digits;
            for (char c : line)
                if (c >= '0' && c <= '9')
                    digits += c;
            return TryStrToInt(digits, kib) ? kib : -1;
        }
    return -1;
}

// A gzip member of fixed-code deflate: literal bytes, then copies of the
// previous byte, 258 at a time. Large outputs come from small inputs.
class GzipWriter
{
public:
    // Starts with the fixed 10-byte member header, then the header bits of the single block, so
    // Literal and Repeat258 write straight into that one compressed block.
    GzipWriter() : FOut("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10)
    {
        Bits(1, 1); // the last block
        Bits(1, 2); // of fixed codes
    }
    // Literals below 144 get 8-bit codes and the rest 9-bit codes; ' ' (32) becomes 0x30 + 32 =
    // 0x50 in 8 bits. Each literal also feeds the checksum and the size.
    void Literal(unsigned char c)
    {
        if (c < 144)
            Code(0x30 + c, 8);
        else
            Code(0x190 + (c - 144), 9);
        Crc(c);
        ++FSize;
    }
    // Each round emits a length-258, distance-1 match, which expands to 258 copies of the previous
    // byte, so a Literal must come first. The checksum takes those same 258 bytes because the
    // trailer describes the inflated output. At 13 bits per round, 812,849 rounds, about 200 MiB
    // inflated, cost roughly 1.32 million bytes.
    void Repeat258(uint64_t times)
    {
        const unsigned char last = FLast;
        for (uint64_t i = 0; i < times; ++i) {
            Code(0xC5, 8); // length 258
            Code(0, 5);    // distance 1
            for (int k = 0; k < 258; ++k)
                Crc(last);
        }
        // The size is kept in 64 bits; the trailer stores only its low 32 bits.
        FSize += 258 * times;
    }
    std::string Finish()
    {
        // The end-of-block code is seven zero bits; any partial byte is then flushed with zero
        // padding, because the trailer must start on a byte boundary.
        Code(0, 7); // end of block
        if (FCount > 0)
            FOut += static_cast<char>(FAcc);
        // The register starts all ones and is inverted at the end; checksum and size each go out
        // least significant byte first.
        const uint32_t crc = ~FCrc;
        for (int i = 0; i < 4; ++i)
            FOut += static_cast<char>((crc >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i)
            FOut += static_cast<char>((FSize >> (8 * i)) & 0xFF);
        return FOut;
    }

private:
    // Writes n bits least significant first, the order header fields use.
    void Bits(uint32_t value, int n)
    {
        for (int i = 0; i < n; ++i)
            Bit((value >> i) & 1);
    }
    // Writes most significant bit first, the order codes use; both feed the same Bit.
    void Code(uint32_t code, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit((code >> i) & 1);
    }
    void Bit(uint32_t b)
    {
        // Each output byte fills from its lowest bit and is appended once eight bits are gathered.
        FAcc |= b << FCount;
        if (++FCount == 8) {
            FOut += static_cast<char>(FAcc);
            FAcc = 0;
            FCount = 0;
        }
    }
    // Records the byte for Repeat258, then updates the checksum one bit at a time; 0u - (FCrc &
    // 1u) is all ones only when the low bit is set, so the polynomial is applied only then.
    void Crc(unsigned char c)
    {
        FLast = c;
        FCrc ^= c;
        for (int k = 0; k < 8; ++k)
            FCrc = (FCrc >> 1) ^ (0xEDB88320u & (0u - (FCrc & 1u)));
    }
    std::string FOut;
    uint32_t FAcc = 0;
    // Bits waiting in FAcc, from 0 to 7 between calls.
    int FCount = 0;
    uint32_t FCrc = 0xFFFFFFFFu;
    uint64_t FSize = 0;
    unsigned char FLast = 0;
};

} // namespace

// Every test gets a fresh server on a kernel-chosen port; subclasses override HttpOptions to
// change limits and deadlines before SetUp builds it.
class SrvHttpTest : public SrvFixture
{
protected:
    virtual TEKSrvHttpOptions HttpOptions() const { return {}; }
    void SetUp() override
    {
        SrvFixture::SetUp();
        FHttp = std::make_unique<TEKSrvHttp>(*FHandler, "wek", HttpOptions());
        FPort = FHttp->Start(0);
        // Start gives the bound port; a failed bind gives -1, as the restart test checks.
        ASSERT_GT(FPort, 0);
    }
    // Ends with the caller's extra headers and no blank line, so the caller appends that
    // terminator and any body.
    std::string Head(const std::string &extra = "") const
    {
        return "POST /wek HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(FPort) +
               "\r\nContent-Type: text/xml\r\n" + extra;
    }
    void TearDown() override
    {
        // The server was built on *FHandler, so it is destroyed before the base fixture tears that
        // handler down.
        FHttp.reset();
        SrvFixture::TearDown();
    }
    std::string Url(const std::string &tail = "") const
    {
        return "127.0.0.1:" + std::to_string(FPort) + "/wek" + tail;
    }
    // One POST through the client's own HTTP client; the answer's root.
    std::string Post(TEKHttpClient &http, const std::string &request)
    {
        // Clear drops the previous request and answer but the cookies stay, which the session test
        // relies on.
        http.Clear();
        http.Document() = Utf8ToWin1250(request);
        http.SetMimeType("text/xml");
        EXPECT_TRUE(http.HTTPMethod("POST", Url())) << http.ResultText();
        TEKXML doc;
        EXPECT_EQ(doc.LoadFromStream(http.ResponseBody()), 0) << http.ResponseBody();
        // Only the root element's name is returned, such as "re_noop" or "error".
        return doc.Name();
    }
    std::unique_ptr<TEKSrvHttp> FHttp;
    int FPort = 0;
};

// Without a cookie even noop fails; login sets exactly one cookie named kSessionCookie, which
// carries later calls, while a fresh client fails and logout ends the session for the first.
TEST_F(SrvHttpTest, TheSessionCookieOfTheLoginCarriesTheLaterRequests)
{
    TEKHttpClient http;
    EXPECT_EQ(Post(http, "<noop/>"), "error");
    EXPECT_EQ(Post(http, "<login><user>" + Hex("demo") + "</user><password>" + Hex("demo") +
                             "</password></login>"),
              "re_login");
    ASSERT_EQ(http.Cookies().size(), 1u);
    EXPECT_EQ(http.Cookies()[0].first, TEKSrvHandler::kSessionCookie);
    EXPECT_EQ(Post(http, "<noop/>"), "re_noop");
    EXPECT_EQ(Post(http, "<modules/>"), "re_modules");
    // Another client has no session of its own.
    TEKHttpClient other;
    EXPECT_EQ(Post(other, "<modules/>"), "error");
    EXPECT_EQ(Post(http, "<logout/>"), "re_logout");
    EXPECT_EQ(Post(http, "<noop/>"), "error");
}

// The body stops after the content with no closing boundary. The content holds "--" plus the
// boundary, but preceded by a space, not CRLF, so it is data; all 38 bytes, NULs and trailing CRLF
// included, must be stored.
TEST_F(SrvHttpTest, AnUploadWithoutAClosingBoundaryIsStored)
{
    TEKHttpClient http;
    Post(http,
         "<login><user>" + Hex("demo") + "</user><password>" + Hex("demo") + "</password></login>");
    const std::string boundary = "7FFFFFFE_Synapse_boundary";
    const std::string content = std::string("\0\1\2 file --", 11) + boundary + "\r\n";
    const std::string body = "--" + boundary +
                             "\r\ncontent-disposition: form-data; name=\"fx\"; filename=\"" +
                             Utf8ToWin1250("/tmp/žluťoučký.txt") +
                             "\"\r\nContent-Type: Application/octet-string\r\n\r\n" + content;
    http.Clear();
    http.Document() = body;
    http.SetMimeType("multipart/form-data; boundary=" + boundary);
    ASSERT_TRUE(http.HTTPMethod("POST", Url("/upload"))) << http.ResultText();
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream(http.ResponseBody()), 0) << http.ResponseBody();
    EXPECT_EQ(doc.Name(), "re_upload") << doc.GetXMLText();
    // The stored name has lost its directory and is back in UTF-8; the size must equal the
    // content's.
    const auto latest = FStore->LatestUpload(1);
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->first, "žluťoučký.txt");
    EXPECT_EQ(latest->second, int64_t(content.size()));
}

TEST_F(SrvHttpTest, OtherPathsAndMethodsDoNotReachTheHandler)
{
    TEKHttpClient http;
    struct Row
    {
        std::string method, tail;
        int status;
    };
    // Url appends the tail directly, so "x" requests "/wekx" and gets 404, while "/wek/" is
    // served; GET and paths below /upload get 404.
    for (const Row &row : std::vector<Row>{{"POST", "/", 200},
                                           {"POST", "x", 404},
                                           {"GET", "", 404},
                                           {"POST", "/upload/x", 404}}) {
        http.Clear();
        http.Document() = "<noop/>";
        http.SetMimeType("text/xml");
        ASSERT_TRUE(http.HTTPMethod(row.method, Url(row.tail))) << http.ResultText();
        EXPECT_EQ(http.ResultCode(), row.status) << row.method << " " << row.tail;
    }
}

TEST_F(SrvHttpTest, AStoppedServerCanStartAgain)
{
    // A second Stop must be harmless, and the same object must start again on a new port.
    FHttp->Stop();
    FHttp->Stop();
    const int port = FHttp->Start(0);
    ASSERT_GT(port, 0);
    FPort = port;
    TEKHttpClient http;
    EXPECT_EQ(Post(http, "<clientinit><version>x</version></clientinit>"), "re_clientinit");
    // A port in use cannot be bound twice.
    TEKSrvHttp second(*FHandler);
    // A second server cannot bind a port the first still holds.
    EXPECT_EQ(second.Start(port), -1);
}

TEST_F(SrvHttpTest, ARequestForAnotherHostIsRefused)
{
    const std::string port = std::to_string(FPort);
    struct Row
    {
        std::string hostLine;
        int status;
    };
    for (const Row &row : std::vector<Row>{{"Host: 127.0.0.1:" + port + "\r\n", 200},
                                           {"Host: localhost:" + port + "\r\n", 200},
                                           {"Host: LocalHost:" + port + "\r\n", 200},
                                           {"Host: attacker.example:" + port + "\r\n", 403},
                                           {"Host: attacker.example\r\n", 403},
                                           {"Host: 127.0.0.1:1" + port + "\r\n", 403},
                                           {"Host: 127.0.0.1\r\n", 403},
                                           {"", 403}}) {
        RawConnection c(FPort);
        ASSERT_TRUE(c.Connected());
        // Connection: close makes the server close after answering, so ReadAll returns at once
        // instead of waiting 5 s.
        ASSERT_TRUE(c.Send("POST /wek HTTP/1.1\r\n" + row.hostLine +
                           "Content-Length: 7\r\nConnection: close\r\n\r\n<noop/>"));
        const std::string answer = c.ReadAll();
        EXPECT_EQ(RawConnection::Status(answer), row.status) << row.hostLine << answer;
        if (row.status != 200) {
            // A noop without a session would be answered with <error>, so its absence shows the
            // handler never saw a refused request.
            EXPECT_EQ(answer.find("<error>"), std::string::npos) << "the handler was reached";
        }
    }
}

class SrvHttpLimitTest : public SrvHttpTest
{
protected:
    // 2 * 1024 * 1024 = 2,097,152 bytes per request.
    static constexpr size_t kLimit = 2 * 1024 * 1024;
    TEKSrvHttpOptions HttpOptions() const override
    {
        TEKSrvHttpOptions o;
        o.RequestLimit = kLimit;
        return o;
    }
    // The headers of a request of a session.
    std::string SessionHead(const std::string &extra = "")
    {
        // Logs in only while FCookie is empty, then sends FCookie as the Cookie header.
        if (FCookie.empty())
            Login();
        return Head("Cookie: " + FCookie + "\r\n" + extra);
    }
};

TEST_F(SrvHttpLimitTest, OversizedBodiesGet413WhileTheyArriveAndNoMemory)
{
    // A body at the limit is read and answered.
    {
        RawConnection c(FPort);
        // A body of exactly kLimit bytes must still be read in full and answered 200.
        const std::string body(kLimit, ' ');
        ASSERT_TRUE(c.Send(SessionHead("Content-Length: " + std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n") +
                           body));
        const std::string answer = c.ReadAll();
        EXPECT_EQ(RawConnection::Status(answer), 200) << answer.substr(0, 200);
    }
    // A gzip body inflates as the library reads it; a small one still works.
    {
        GzipWriter gz;
        for (char ch : std::string("<noop/>"))
            gz.Literal(static_cast<unsigned char>(ch));
        const std::string body = gz.Finish();
        RawConnection c(FPort);
        ASSERT_TRUE(c.Send(
            SessionHead("Content-Encoding: gzip\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n") +
            body));
        const std::string answer = c.ReadAll();
        EXPECT_EQ(RawConnection::Status(answer), 200) << answer;
        EXPECT_NE(answer.find("re_noop"), std::string::npos) << answer;
    }

    // Taken after the accepted bodies, so their buffers are already part of the peak.
    const long before = PeakKiB();
    ASSERT_GT(before, 0);
    // A declared length over the limit is refused before its body.
    {
        RawConnection c(FPort);
        // 209715200 is 200 MiB; only headers are sent, so the 413 must come from the declared
        // length.
        ASSERT_TRUE(c.Send(SessionHead("Content-Length: 209715200\r\n\r\n")));
        EXPECT_EQ(RawConnection::Status(c.ReadAll()), 413);
    }
    // 200 MB in chunks, which declare no length.
    {
        RawConnection c(FPort);
        ASSERT_TRUE(c.Send(SessionHead("Transfer-Encoding: chunked\r\n\r\n")));
        // Each chunk is 0x10000 = 65,536 bytes, so 3200 of them make 200 MiB; Send fails once the
        // server answers or closes, so fewer than 3200 sent proves it stopped reading.
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        int sent = 0;
        while (sent < 3200 && c.Send(chunk))
            ++sent;
        EXPECT_LT(sent, 3200) << "the server kept reading";
        EXPECT_EQ(RawConnection::Status(c.ReadAll()), 413);
    }
    // Some hundred KB of gzip that would inflate to 200 MB.
    {
        GzipWriter gz;
        gz.Literal(' ');
        gz.Repeat258(200u * 1024u * 1024u / 258u);
        const std::string body = gz.Finish();
        ASSERT_LT(body.size(), kLimit);
        RawConnection c(FPort);
        // The result is ignored because the server may answer 413 and close before the whole body
        // is sent.
        c.Send(SessionHead("Content-Encoding: gzip\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n") +
               body);
        EXPECT_EQ(RawConnection::Status(c.ReadAll()), 413);
    }
    // Far less than one of the refused bodies, which would be 200 MB each.
    EXPECT_LT(PeakKiB() - before, 32 * 1024) << "KiB grown while refusing";
    // The server still serves.
    TEKHttpClient http;
    EXPECT_EQ(Post(http, "<serverinfo/>"), "re_serverinfo");
}

TEST_F(SrvHttpLimitTest, WithoutASessionOnlySmallBodiesAreRead)
{
    const size_t open = TEKSrvHttpOptions{}.OpenLimit;
    const std::string login =
        "<login><user>" + Hex("demo") + "</user><password>" + Hex("demo") + "</password></login>";
    // Pads the login with spaces to exactly OpenLimit bytes, the largest body read without a
    // session; login must be no longer than OpenLimit.
    const std::string padded = login + std::string(open - login.size(), ' ');
    {
        RawConnection c(FPort);
        ASSERT_TRUE(
            c.Send(Head("Content-Length: " + std::to_string(padded.size()) + "\r\n\r\n") + padded));
        const std::string answer = c.ReadAll(milliseconds(1000));
        EXPECT_NE(answer.find("<sessionseq>"), std::string::npos) << answer;
    }
    // The others are answered from their headers, before their bodies come.
    const std::string length = "Content-Length: " + std::to_string(open + 1) + "\r\n";
    const std::string upload =
        "POST /wek/upload HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(FPort) +
        "\r\nContent-Type: multipart/form-data; boundary=b\r\n";
    // One byte over OpenLimit, chunked without a length, an upload, and a cookie the server never
    // issued, each must get "please log in" and Connection: close.
    for (const std::string &head : {Head(length), Head("Transfer-Encoding: chunked\r\n"),
                                    upload + length, Head("Cookie: WEKSID=0123abc\r\n" + length)}) {
        RawConnection c(FPort);
        // Only the blank line ending the headers is sent, so any answer came from the headers
        // alone.
        ASSERT_TRUE(c.Send(head + "\r\n"));
        const std::string answer = c.ReadAll(milliseconds(1500));
        EXPECT_EQ(RawConnection::Status(answer), 200) << head << answer;
        EXPECT_NE(answer.find("please log in"), std::string::npos) << head << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << head << answer;
    }
}

class SrvHttpConnectionTest : public SrvHttpTest
{
protected:
    // 300 ms for a request to arrive; with two workers, two stalled connections would hold every
    // worker if each kept one.
    static constexpr milliseconds kReceive{300};
    // Few workers, so that connections that held one each would hold all.
    TEKSrvHttpOptions HttpOptions() const override
    {
        TEKSrvHttpOptions o;
        o.ReceiveDeadline = kReceive;
        o.Workers = 2;
        return o;
    }
    // Callers reset FHttp first, so the old server is gone before the new one is built.
    void Restart(const TEKSrvHttpOptions &o)
    {
        FHttp = std::make_unique<TEKSrvHttp>(*FHandler, "wek", o);
        FPort = FHttp->Start(0);
        ASSERT_GT(FPort, 0);
    }
    std::string LoginRequest() const
    {
        return "<login><user>" + Hex("demo") + "</user><password>" + Hex("demo") +
               "</password></login>";
    }
};

namespace {

// One process's connections that each send part of a request and wait; those
// the server closes are opened again at once.
class HalfSent
{
public:
    // Opens count connections, then a thread checks each every 10 ms; a readable one was answered
    // or closed by the server, so it is replaced with the same pattern and counted. The destructor
    // stops and joins the thread before the connections close.
    HalfSent(int port, int count) : FPort(port)
    {
        for (int i = 0; i < count; ++i)
            FHeld.push_back(Open(i));
        FThread = std::thread([this] { Run(); });
    }
    ~HalfSent()
    {
        FStop = true;
        FThread.join();
    }
    int Reopened() const { return FReopened; }

private:
    // Part of the request line, headers without their end, the headers and
    // part of the body, or nothing at all.
    std::unique_ptr<RawConnection> Open(int i)
    {
        auto c = std::make_unique<RawConnection>(FPort);
        const std::string head =
            "POST /wek HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(FPort) + "\r\n";
        // i % 4 picks the pattern, so 4 connections give one of each and 32 give eight of each.
        switch (i % 4) {
        case 0:
            c->Send("POST /w");
            break;
        case 1:
            c->Send(head + "Content-Type: text/xml\r\n");
            break;
        case 2:
            c->Send(head + "Content-Length: 1000\r\n\r\n<noop>");
            break;
        default:
            break;
        }
        return c;
    }
    void Run()
    {
        while (!FStop) {
            for (size_t i = 0; i < FHeld.size(); ++i) {
                pollfd p{FHeld[i]->Socket(), POLLIN, 0};
                if (poll(&p, 1, 0) > 0) {
                    // Replacing the pointer closes the old socket.
                    FHeld[i] = Open(static_cast<int>(i));
                    ++FReopened;
                }
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    const int FPort;
    std::vector<std::unique_ptr<RawConnection>> FHeld;
    std::atomic<bool> FStop{false};
    // Atomic because Run writes it while the test thread reads it through Reopened.
    std::atomic<int> FReopened{0};
    std::thread FThread;
};

} // namespace

TEST_F(SrvHttpConnectionTest, HalfSentConnectionsOfOneProcessLockNoOneOut)
{
    // Runs with 4 and then 32 stalled connections against two workers.
    for (const int held : {4, 32}) {
        HalfSent attack(FPort, held);
        std::this_thread::sleep_for(milliseconds(100));
        TEKHttpClient http;
        int served = 0;
        Clock::duration longest{};
        for (int call = 0; call < 100; ++call) {
            const auto start = Clock::now();
            const std::string root = Post(http, call == 0 ? LoginRequest() : "<noop/>");
            longest = std::max(longest, Clock::now() - start);
            // The comparison adds 1 only when the root matches the expected answer.
            served += root == (call == 0 ? "re_login" : "re_noop");
            // Spread over several receive deadlines, so that the server cuts
            // and the attack opens again meanwhile.
            std::this_thread::sleep_for(milliseconds(10));
        }
        EXPECT_EQ(served, 100) << held << " connections held";
        // A call that waited for a worker or a place would wait for a
        // deadline of the held connections.
        EXPECT_LT(longest, milliseconds(1000)) << held << " connections held";
        EXPECT_GT(attack.Reopened(), 0) << "the server never cut the held connections";
    }
}

TEST_F(SrvHttpConnectionTest, ARequestThatDoesNotArriveInTimeIsCutAndAnIdleOneClosed)
{
    // KeepAlive 300 ms closes idle connections; the receive deadline stays 300 ms.
    TEKSrvHttpOptions o = HttpOptions();
    o.KeepAlive = milliseconds(300);
    FHttp.reset();
    Restart(o);
    RawConnection idle(FPort), slow(FPort);
    // A byte every 100 ms: the request would be whole after 10 s.
    const std::string request = Head("Content-Length: 7\r\n\r\n<noop/>");
    const auto start = Clock::now();
    std::string answer;
    for (size_t k = 0; k < request.size() && answer.empty(); ++k) {
        slow.Send(request.substr(k, 1));
        // The 100 ms wait both paces the bytes and picks up an early answer, which ends the loop.
        answer = slow.ReadAll(milliseconds(100));
    }
    // The request is cut with 408 at about 300 ms, long before it is whole.
    EXPECT_EQ(RawConnection::Status(answer), 408) << answer;
    EXPECT_LT(Clock::now() - start, milliseconds(5000));
    // The idle connection sends nothing and must be closed without any answer.
    EXPECT_EQ(idle.ReadAll(milliseconds(3000)), "");
    EXPECT_TRUE(idle.Closed()) << "an idle connection was kept";
}

TEST_F(SrvHttpConnectionTest, WhenConnectionsRunOutTheLongestWaitingOneIsClosed)
{
    // Four connections fill the table, and 10 s deadlines mean none is cut by time.
    TEKSrvHttpOptions o = HttpOptions();
    o.MaxConnections = 4;
    o.ReceiveDeadline = milliseconds(10000);
    o.KeepAlive = milliseconds(10000);
    FHttp.reset();
    Restart(o);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(FPort));
        held.back()->Send("POST /w");
        // The 30 ms gaps order the connections, so held[0] has waited longest.
        std::this_thread::sleep_for(milliseconds(30));
    }
    TEKHttpClient http;
    EXPECT_EQ(Post(http, "<serverinfo/>"), "re_serverinfo");
    // The client's request needed a fifth place, so the oldest connection is closed and the newest
    // kept.
    held[0]->ReadAll(milliseconds(200));
    EXPECT_TRUE(held[0]->Closed());
    held[3]->ReadAll(milliseconds(200));
    EXPECT_FALSE(held[3]->Closed());
}

TEST_F(SrvHttpConnectionTest, RequestsFollowEachOtherOnOneConnection)
{
    RawConnection c(FPort);
    // Content-Length 13 is the length of "<serverinfo/>".
    const std::string request = Head("Content-Length: 13\r\n\r\n<serverinfo/>");
    // Two at once: the second arrives with the first.
    ASSERT_TRUE(c.Send(request + request));
    std::string answers = c.ReadAll(milliseconds(500));
    ASSERT_TRUE(c.Send(request));
    answers += c.ReadAll(milliseconds(500));
    size_t count = 0;
    for (size_t at = answers.find("<re_serverinfo"); at != std::string::npos;
         at = answers.find("<re_serverinfo", at + 1))
        ++count;
    // Both pipelined requests and the later one are answered, and the connection stays open.
    EXPECT_EQ(count, 3u) << answers;
    EXPECT_FALSE(c.Closed());
}

TEST_F(SrvHttpConnectionTest, AmbiguousFramingIsRefusedAndTheConnectionClosed)
{
    const std::string smuggled = Head("Content-Length: 13\r\n\r\n<serverinfo/>");
    struct Row
    {
        std::string framing;
        int status;
    };
    for (const Row &row : std::vector<Row>{
             {"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", 400},
             {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", 400},
             {"Transfer-Encoding: gzip, chunked\r\n", 501},
             {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 501},
             {"Content-Length: 5\r\nContent-Length: 5\r\n", 400},
         }) {
        RawConnection c(FPort);
        // Each body is "0\r\n\r\n" followed by a whole second request, which is read as the next
        // request if the framing is misjudged. Both length headers give 400, an unsupported or
        // repeated Transfer-Encoding gives 501, and every case must close without answering the
        // second request.
        ASSERT_TRUE(c.Send(Head(row.framing + "\r\n") + "0\r\n\r\n" + smuggled));
        const std::string answer = c.ReadAll(milliseconds(2000));
        EXPECT_EQ(RawConnection::Status(answer), row.status) << row.framing << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << row.framing;
        EXPECT_EQ(answer.find("re_serverinfo"), std::string::npos)
            << row.framing << ": the smuggled request was answered";
        EXPECT_TRUE(c.Closed()) << row.framing;
    }
}
