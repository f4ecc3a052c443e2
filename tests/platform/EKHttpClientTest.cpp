/*
 * Exercises TEKHttpClient against TEKTestServer, a local server that answers queued TEKTestAnswers
 * in turn and records every request it receives. Most tests go through Post, which clears the
 * client, sets a text/xml body and posts it with HTTPMethod. Results come back through ResultCode,
 * ResultText, ResponseBody, ResponseHeaders and LimitText. Cookie rules are checked without a
 * server by calling StoreCookie and CookieHeader, with SetCookieClock supplying the time. Failure
 * tests check that each broken transfer reports its curl code or limit text and leaves the client
 * ready for the next call, with its cookies intact.
 */
#include "EKHttpClient.h"
#include "EKTestServer.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <iterator>
#include <stdexcept>

namespace {

std::string ReadFile(const std::string &name)
{
    // A file that cannot be opened gives an empty string rather than an error.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string DataFile(const std::string &name)
{
    // Paths are under the comm folder of the test data directory named by the WEK_TEST_DATA macro.
    return ReadFile(std::string(WEK_TEST_DATA) + "/comm/" + name);
}

class HttpClientTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp skips the test body, so no test runs against a server that did not
    // start.
    void SetUp() override { ASSERT_TRUE(Server.Running()); }

    bool Post(const std::string &body, const std::string &path = "app")
    {
        // Each call resets the client before setting its own body and type. The path defaults to
        // app, which gives the /app target that other tests expect.
        Client.Clear();
        Client.Document() = body;
        Client.SetMimeType("text/xml");
        return Client.HTTPMethod("POST", Server.Url(path));
    }

    TEKTestServer Server;
    TEKHttpClient Client;
};

TEST_F(HttpClientTest, PostsTheBodyBytesWithItsMimeType)
{
    // Every byte value, NUL and high bytes included, must travel untouched.
    std::string body;
    // Byte values run from 0 to 255 in order, so a NUL or any altered byte shows in the
    // comparison.
    for (int i = 0; i < 256; ++i)
        body += static_cast<char>(i);
    Server.Enqueue(TEKTestAnswer::Xml("<re/>"));
    ASSERT_TRUE(Post(body, "srv/path"));
    const TEKTestRequest req = Server.LastRequest();
    EXPECT_EQ(req.Method, "POST");
    EXPECT_EQ(req.Target, "/srv/path");
    EXPECT_EQ(req.Body, body);
    EXPECT_EQ(req.Header("Content-Type"), "text/xml");
    // A first request has no cookies yet.
    EXPECT_FALSE(req.HasHeader("Cookie"));
    EXPECT_FALSE(req.HasHeader("Expect"));
    EXPECT_EQ(Client.ResponseBody(), "<re/>");
}

TEST_F(HttpClientTest, EveryStatusIsACompletedExchange)
{
    struct Row
    {
        int status;
        const char *reason;
        const char *body;
    };
    // Error statuses and an empty 204 are still completed exchanges: HTTPMethod returns true, and
    // the status, reason phrase and body come through as sent.
    const std::vector<Row> rows = {
        {200, "OK", "<ok/>"},
        {404, "Not Found", "<html>missing</html>"},
        {500, "Internal Server Error", "<html><body>broken</html>"},
        {204, "No Content", ""},
    };
    for (const Row &row : rows) {
        TEKTestAnswer a;
        a.Status = row.status;
        a.Reason = row.reason;
        a.Body = row.body;
        Server.Enqueue(a);
        ASSERT_TRUE(Post("<q/>")) << row.status;
        EXPECT_EQ(Client.ResultCode(), row.status);
        EXPECT_EQ(Client.ResultText(), row.reason);
        EXPECT_EQ(Client.ResponseBody(), row.body);
    }
}

TEST_F(HttpClientTest, KeepsTheResponseHeaderLinesInOrder)
{
    Server.Enqueue(TEKTestAnswer()
                       .WithHeader("X-First", "one")
                       .WithHeader("content-encoding", " identity ;q=1")
                       .WithHeader("X-Last", "three"));
    ASSERT_TRUE(Post("<q/>"));
    const auto &h = Client.ResponseHeaders();
    // There are four lines: Content-Length, which the answer sends first, then the three added
    // headers; the status line is not among them.
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0], "Content-Length: 0");
    EXPECT_EQ(h[1], "X-First: one");
    // The name's case and the spaces in the value are kept as received.
    EXPECT_EQ(h[2], "content-encoding:  identity ;q=1");
    EXPECT_EQ(h[3], "X-Last: three");
}

TEST_F(HttpClientTest, CookiesOfOneAnswerGoBackWithTheNextRequests)
{
    Server.Enqueue(TEKTestAnswer().WithCookie("JSESSIONID", "abc").WithCookie("lang", "cz"));
    Server.Enqueue(TEKTestAnswer().WithCookie("JSESSIONID", "def"));
    Server.Enqueue(TEKTestAnswer());
    ASSERT_TRUE(Post("1"));
    ASSERT_TRUE(Post("2"));
    ASSERT_TRUE(Post("3"));
    const auto reqs = Server.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_FALSE(reqs[0].HasHeader("Cookie"));
    // Both cookies of the first answer go back in the order they were set, joined by a semicolon
    // and a space.
    EXPECT_EQ(reqs[1].Header("Cookie"), "JSESSIONID=abc; lang=cz");
    // A later value replaces the earlier one and keeps its place.
    EXPECT_EQ(reqs[2].Header("Cookie"), "JSESSIONID=def; lang=cz");
    // Exactly one Cookie header is sent, however many cookies there are.
    int cookieHeaders = 0;
    for (const auto &h : reqs[2].Headers)
        cookieHeaders += h.first == "Cookie";
    EXPECT_EQ(cookieHeaders, 1);
}

TEST(HttpClientCookies, StoresNameValuePairsOfSetCookie)
{
    struct Row
    {
        std::vector<const char *> setCookies;
        const char *header;
    };
    // Attributes after the first semicolon are not sent, and the name and value are trimmed. The
    // value runs from the first = to the end, so a=x=y keeps x=y. An empty value is kept, a pair
    // without = or without a name is dropped, and names differ by case, so A and a are two
    // cookies.
    const std::vector<Row> rows = {
        {{"a=1"}, "a=1"},
        {{"a=1; Path=/; HttpOnly", "b=2; Expires=Wed, 09 Jun 2100 10:18:14 GMT"}, "a=1; b=2"},
        {{" a = 1 ;x", "a=2"}, "a=2"},
        {{"a=x=y"}, "a=x=y"},
        {{"a="}, "a="},
        {{"novalue", "=anonymous", "b=2"}, "b=2"},
        {{"A=1", "a=2"}, "A=1; a=2"},
    };
    for (const Row &row : rows) {
        TEKHttpClient client;
        for (const char *c : row.setCookies)
            client.StoreCookie(c);
        EXPECT_EQ(client.CookieHeader(), row.header) << row.setCookies.front();
    }
}

// Every Set-Cookie of a row is taken at the same moment, the header is
// asked for a while later; the client has no request URL, so a cookie
// without Domain and Path belongs to host "" and path "/".
TEST(HttpClientCookies, DeletesReplacesAndExpiresAsTheServerSays)
{
    // 14 November 2023 22:13:20 UTC.
    constexpr std::int64_t kSetAt = 1700000000;
    struct Row
    {
        std::vector<const char *> setCookies;
        std::int64_t later; // seconds between setting and sending
        const char *header;
    };
    const std::vector<Row> rows = {
        // Deletion: Max-Age of 0 or below, an Expires date already past.
        {{"a=1", "b=2", "a=; Max-Age=0"}, 0, "b=2"},
        {{"a=1", "a=x; Max-Age=-5"}, 0, ""},
        {{"a=1", "a=x; Expires=Thu, 01 Jan 1970 00:00:01 GMT"}, 0, ""},
        {{"a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT"}, 0, ""},
        {{"a=1", "a=; max-age=0; Max-Age=1"}, 0, "a="},
        // A deleted cookie set again comes last.
        {{"a=1", "b=2", "a=; Max-Age=0", "a=3"}, 0, "b=2; a=3"},
        // Expiry while the run goes on.
        {{"a=1; Max-Age=60", "b=2"}, 59, "a=1; b=2"},
        {{"a=1; Max-Age=60", "b=2"}, 60, "b=2"},
        {{"a=1; Expires=Tue, 14 Nov 2023 22:13:30 GMT"}, 9, "a=1"},
        {{"a=1; Expires=Tue, 14 Nov 2023 22:13:30 GMT"}, 10, ""},
        {{"a=1; Max-Age=99999999999999999999999"}, 1000000000, "a=1"},
        // Max-Age wins over Expires, in either order.
        {{"a=1; Max-Age=100; Expires=Thu, 01 Jan 1970 00:00:01 GMT"}, 0, "a=1"},
        {{"a=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Max-Age=0"}, 0, ""},
        // What is no number or no date is ignored.
        {{"a=1; Max-Age=abc", "b=2; Max-Age=+5", "c=3; Max-Age=-", "d=4; Expires=tomorrow"},
         100000000,
         "a=1; b=2; c=3; d=4"},
        {{"a=1; Expires=Sat, 31 Feb 2099 10:00:00 GMT", "b=2; Expires=Mon, 01 Jan 2001 24:00:00"},
         0,
         "a=1; b=2"},
        // The date forms servers send; two-digit years 70-99 are 19xx, 0-69 20xx.
        {{"a=1; Expires=Sunday, 06-Nov-94 08:49:37 GMT", "b=2; Expires=Sun Nov  6 08:49:37 2094",
          "c=3; expires=06-nov-30 08:49:37", "d=4; Expires=Tue, 14 Nov 2023 22:13:19 GMT"},
         0,
         "b=2; c=3"},
        // A cookie is its name, domain and path.
        {{"a=1; Path=/x", "a=2; Path=/y"}, 0, "a=1; a=2"},
        {{"a=1; Path=/x", "b=2", "a=3; Path=/x"}, 0, "a=3; b=2"},
        {{"a=1; Domain=Example.COM", "a=2; domain=.example.com"}, 0, "a=2"},
        {{"a=1; Domain=example.com", "a=2"}, 0, "a=1; a=2"},
        {{"a=1; Path=/x", "a=; Max-Age=0"}, 0, "a=1"},
        {{"a=1; Path=/x", "a=; Max-Age=0; Path=/x"}, 0, ""},
        // A Path that is no absolute path stands for the default one.
        {{"a=1; Path=x", "a=2; Path="}, 0, "a=2"},
    };
    for (const Row &row : rows) {
        TEKHttpClient client;
        std::int64_t now = kSetAt;
        // The clock lambda reads now by reference, so moving now after storing changes the time
        // CookieHeader judges by. For example, Max-Age=60 keeps a=1 at 59 seconds and drops it at
        // exactly 60.
        client.SetCookieClock([&] { return now; });
        for (const char *c : row.setCookies)
            client.StoreCookie(c);
        now += row.later;
        EXPECT_EQ(client.CookieHeader(), row.header)
            << row.setCookies.front() << " ... " << row.setCookies.back() << " +" << row.later;
    }
}

TEST(HttpClientCookies, RefusesOversizedAndControlCharacterCookies)
{
    TEKHttpClient client;
    // With the one-byte name a, a value of kMaxCookieBytes - 1 bytes fits. The b cookie and the
    // second a carry one byte more and are refused, so the first a stays.
    const std::string fits(TEKHttpClient::kMaxCookieBytes - 1, 'v');
    client.StoreCookie("a=" + fits);
    client.StoreCookie("b=" + fits + "v");
    client.StoreCookie("a=" + fits + "v");
    // A NUL or DEL in the value and a control byte in the name each get the cookie refused, while
    // a tab inside the value is accepted.
    client.StoreCookie(std::string("c=x\0y", 5));
    client.StoreCookie("d=x\x7fy");
    client.StoreCookie("e\x01=1");
    client.StoreCookie("f=tab\tinside");
    // A Domain or Path too long is ignored, not the cookie.
    client.StoreCookie("g=1; Path=/" + std::string(TEKHttpClient::kMaxCookieAttributeBytes, 'p'));
    // Once its oversized Path is ignored, g=1 sits under the default path, so g=2 replaces it and
    // only one g is sent.
    client.StoreCookie("g=2");
    EXPECT_EQ(client.CookieHeader(), "a=" + fits + "; f=tab\tinside; g=2");
}

TEST(HttpClientCookies, AFullJarEvictsTheExpiredThenTheLeastRecentlySet)
{
    TEKHttpClient client;
    std::int64_t now = 1700000000;
    client.SetCookieClock([&] { return now; });
    // fill stores c<from> up to c<to - 1>, each cookie holding its own number as value.
    const auto fill = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            client.StoreCookie("c" + std::to_string(i) + "=" + std::to_string(i));
    };
    const auto names = [&] {
        std::string out;
        for (const auto &[name, value] : client.Cookies())
            out += name + " ";
        return out;
    };
    const std::size_t max = TEKHttpClient::kMaxCookies;
    // A cookie that expires after 10 seconds, plus max - 1 others, fills the jar exactly.
    client.StoreCookie("short=1; Max-Age=10");
    fill(0, max - 1);
    ASSERT_EQ(client.Cookies().size(), max);
    // Setting c0 again makes it the most recent; it keeps its place.
    client.StoreCookie("c0=again");
    now += 10;
    // The expired one goes first, then c1, the least recently set.
    fill(max - 1, max + 1);
    const std::string kept = names();
    EXPECT_EQ(client.Cookies().size(), max);
    EXPECT_EQ(kept.find("short "), std::string::npos);
    EXPECT_EQ(kept.find("c1 "), std::string::npos);
    EXPECT_EQ(kept.substr(0, 7), "c0 c2 c");
    // The tail c49 c50 is c<max - 1> and c<max>, so this expectation holds for a jar of 50
    // cookies.
    EXPECT_EQ(kept.substr(kept.size() - 8), "c49 c50 ");
    EXPECT_EQ(client.Cookies().front().second, "again");
}

// A cookie set without Domain and Path in an answer to /app/upload belongs
// to the path /app; one set in an answer to /app belongs to "/".
TEST_F(HttpClientTest, AnAnswerDeletesCookiesByTheirNameDomainAndPath)
{
    Server.Enqueue(
        TEKTestAnswer().WithHeader("Set-Cookie", "s=1").WithHeader("Set-Cookie", "t=2; Path=/"));
    Server.Enqueue(TEKTestAnswer().WithHeader("Set-Cookie", "s=3"));
    Server.Enqueue(TEKTestAnswer()
                       .WithHeader("Set-Cookie", "s=; Max-Age=0")
                       .WithHeader("Set-Cookie", "t=; Expires=Thu, 01 Jan 1970 00:00:00 GMT"));
    Server.Enqueue(TEKTestAnswer());
    ASSERT_TRUE(Post("1", "app"));
    ASSERT_TRUE(Post("2", "app/upload"));
    ASSERT_TRUE(Post("3", "app"));
    ASSERT_TRUE(Post("4", "app"));
    const auto reqs = Server.Requests();
    ASSERT_EQ(reqs.size(), 4u);
    // Request 2 goes to /app/upload and carries both cookies set for /; the s=3 its answer sets
    // belongs to /app.
    EXPECT_EQ(reqs[1].Header("Cookie"), "s=1; t=2");
    // Back at /app, s=3 matches too, so two cookies named s go out in the order they were set.
    EXPECT_EQ(reqs[2].Header("Cookie"), "s=1; t=2; s=3");
    // The third answer deletes s and t under /, which leaves only s=3 under /app.
    EXPECT_EQ(reqs[3].Header("Cookie"), "s=3");
}

// A server that sets many large cookies in every answer must not grow the
// request without end: beyond the jar's bounds the oldest cookies give way,
// every call still goes through and carries the latest cookies.
TEST_F(HttpClientTest, AFloodOfCookiesKeepsTheRequestBounded)
{
    const std::string kilobyte(1000, 'v');
    // Six answers of 250 cookies of about 1 KB each make 1500 in all, far more than the jar keeps.
    for (int call = 0; call < 6; ++call) {
        TEKTestAnswer answer = TEKTestAnswer::Xml("<re_ok/>");
        for (int i = 0; i < 250; ++i)
            answer.WithCookie("k" + std::to_string(call) + "_" + std::to_string(i), kilobyte);
        Server.Enqueue(answer);
        ASSERT_TRUE(Post("<q/>")) << call << ": " << Client.ResultText();
        EXPECT_EQ(Client.ResponseBody(), "<re_ok/>");
    }
    Server.Enqueue(TEKTestAnswer::Xml("<re_ok/>"));
    ASSERT_TRUE(Post("<q/>")) << Client.ResultText();
    const std::string header = Server.LastRequest().Header("Cookie");
    // No value holds =, so each = marks one pair.
    const std::size_t pairs = std::count(header.begin(), header.end(), '=');
    EXPECT_EQ(pairs, 50u);
    // Each kept pair, such as k5_200, takes 6 + 1 + 1000 bytes plus a two-byte separator, 1009 in
    // all, so 50 pairs stay under 50 × 1010.
    EXPECT_LT(header.size(), 50u * 1010);
    // The 50 kept are the last 50 set, k5_200 to k5_249 of the final answer, in the order they
    // were set; k5_199 was evicted.
    EXPECT_EQ(header.rfind("k5_200=", 0), 0u);
    EXPECT_NE(header.find("k5_249=" + kilobyte), std::string::npos);
    EXPECT_EQ(header.find("k5_199="), std::string::npos);
}

TEST_F(HttpClientTest, OneConnectionServesTheWholeRun)
{
    // The server numbers its connections, and every request carries number 1, so the connection
    // stays open across calls.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Post("<q/>"));
    for (const auto &req : Server.Requests())
        EXPECT_EQ(req.Connection, 1);
}

TEST_F(HttpClientTest, ExchangesThatDoNotCompleteReportCurlsCode)
{
    struct Row
    {
        const char *what;
        TEKTestAnswer answer;
        bool deadPort;
        int code;
    };
    TEKTestAnswer drop;
    // drop closes the connection without answering; stall holds the answer for 5 s, longer than
    // the client is set to wait.
    drop.Drop = true;
    TEKTestAnswer stall;
    stall.DelayMs = 5000;
    const std::vector<Row> rows = {
        {"nothing listens", {}, true, CURLE_COULDNT_CONNECT},
        {"connection dropped", drop, false, CURLE_GOT_NOTHING},
        {"server stalls", stall, false, CURLE_OPERATION_TIMEDOUT},
    };
    for (const Row &row : rows) {
        // Each row gets a fresh client, so one row's failure cannot touch the next.
        TEKHttpClient client;
        client.SetTimeouts(2000, 1);
        if (!row.deadPort)
            Server.Enqueue(row.answer);
        const std::string url =
            row.deadPort ? "http://127.0.0.1:" + std::to_string(TEKTestServer::DeadPort()) + "/"
                         : Server.Url("app");
        // An empty body: the bytes of a body count as movement for a few
        // seconds, which would hide the stall from a 1 s limit.
        client.Document().clear();
        EXPECT_FALSE(client.HTTPMethod("POST", url)) << row.what;
        EXPECT_EQ(client.ResultCode(), row.code) << row.what;
        // For these failures ResultText is curl's own message for the code.
        EXPECT_EQ(client.ResultText(), curl_easy_strerror(static_cast<CURLcode>(row.code)));
        EXPECT_TRUE(client.ResponseBody().empty()) << row.what;
    }
}

TEST_F(HttpClientTest, DecodesCompressedBodiesWithoutAskingForCompression)
{
    struct Row
    {
        const char *encoding;
        const char *file;
    };
    // The answer bodies are the compressed files, and both must decode to answer.xml.
    const std::vector<Row> rows = {{"gzip", "answer.xml.gz"}, {"deflate", "answer.xml.zlib"}};
    const std::string plain = DataFile("answer.xml");
    // An empty answer.xml means the data file was not found, since ReadFile then returns an empty
    // string.
    ASSERT_FALSE(plain.empty());
    for (const Row &row : rows) {
        TEKTestAnswer a = TEKTestAnswer::Xml(DataFile(row.file));
        a.WithHeader("Content-Encoding", row.encoding);
        Server.Enqueue(a);
        ASSERT_TRUE(Post("<q/>")) << row.encoding;
        EXPECT_EQ(Client.ResponseBody(), plain) << row.encoding;
        EXPECT_FALSE(Server.LastRequest().HasHeader("Accept-Encoding"));
    }
}

TEST_F(HttpClientTest, TalksThroughTheProxyWithItsCredentials)
{
    // The proxy is the test server itself, so the host in the URL is never resolved, and the
    // request arrives with the absolute URL as its target.
    Client.SetProxy("127.0.0.1", std::to_string(Server.Port()), "user", "secret");
    ASSERT_TRUE(Client.HTTPMethod("POST", "http://server.invalid:8080/app"));
    const TEKTestRequest req = Server.LastRequest();
    EXPECT_EQ(req.Target, "http://server.invalid:8080/app");
    EXPECT_EQ(req.Header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ="); // user:secret
}

TEST_F(HttpClientTest, WithoutAProxyHostTheEnvironmentsProxyIsIgnored)
{
    const std::string dead = "http://127.0.0.1:" + std::to_string(TEKTestServer::DeadPort());
    ::setenv("http_proxy", dead.c_str(), 1);
    ::setenv("HTTP_PROXY", dead.c_str(), 1);
    // Both spellings of the variable point at the dead port. They are removed right after the call
    // and before any check, so a failed expectation cannot leave them set for later tests.
    const bool ok = Post("<q/>");
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    EXPECT_TRUE(ok) << Client.ResultText();
    // An origin-form target shows the request went straight to the server.
    EXPECT_EQ(Server.LastRequest().Target, "/app");
}

TEST_F(HttpClientTest, StreamsABodyInPiecesWithItsLength)
{
    std::string source(3 * 1024 * 1024 + 17, '\0');
    // Each byte is computed from its position, so a misplaced or repeated piece of the body shows
    // in the comparison.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 7 + i / 251);
    std::size_t pos = 0;
    TEKHttpBody body;
    body.Size = source.size();
    body.Read = [&](char *buf, std::size_t len) {
        // At most 1000 bytes a time, so the body crosses many reads.
        const std::size_t n = std::min({len, source.size() - pos, std::size_t{1000}});
        std::memcpy(buf, source.data() + pos, n);
        pos += n;
        return n;
    };
    Server.Enqueue(TEKTestAnswer::Xml("discarded"));
    ASSERT_TRUE(
        Client.PostStream(Server.Url("upload"), "multipart/form-data; boundary=x", body, false));
    const TEKTestRequest req = Server.LastRequest();
    EXPECT_EQ(req.Header("Content-Length"), std::to_string(source.size()));
    EXPECT_FALSE(req.HasHeader("Transfer-Encoding"));
    EXPECT_FALSE(req.HasHeader("Expect"));
    EXPECT_EQ(req.Header("Content-Type"), "multipart/form-data; boundary=x");
    // EXPECT_TRUE on == keeps a failure from printing two strings of more than 3 MiB.
    EXPECT_TRUE(req.Body == source);
    // In this call, made with false as the last argument, the answer's body does not reach
    // ResponseBody.
    EXPECT_TRUE(Client.ResponseBody().empty());
}

TEST_F(HttpClientTest, AnAbortedBodySourceFailsTheExchange)
{
    TEKHttpBody body;
    body.Size = 100;
    // The source refuses at once, and the client turns that into curl's callback-abort code.
    body.Read = [](char *, std::size_t) { return TEKHttpBody::ReadAbort; };
    EXPECT_FALSE(Client.PostStream(Server.Url("upload"), "application/octet-stream", body, true));
    EXPECT_EQ(Client.ResultCode(), CURLE_ABORTED_BY_CALLBACK);
    // The handle stays usable for the next call.
    EXPECT_TRUE(Post("<q/>"));
}

TEST_F(HttpClientTest, AnExceptionInsideTheTransferFailsItWithItsText)
{
    // The body source raises while curl is sending, either at the first read
    // or when curl asks to start the body again for a retry on a fresh
    // connection (the reused one is dropped after the request).
    struct Row
    {
        const char *what;
        bool throwOnRewind;
        int code;
        const char *text;
    };
    const std::vector<Row> rows = {
        {"read", false, CURLE_ABORTED_BY_CALLBACK, "reading the request body failed: disk gone"},
        {"rewind", true, CURLE_SEND_FAIL_REWIND, "rewinding the request body failed: disk gone"},
    };
    for (const Row &row : rows) {
        // The warm-up call leaves an open connection for the streamed post to reuse.
        ASSERT_TRUE(Post("<warm/>")) << row.what; // a connection to reuse
        std::size_t sent = 0;
        TEKHttpBody body;
        body.Size = 4;
        // In the read row the source throws at once; in the rewind row it gives four x bytes, then
        // 0.
        body.Read = [&](char *buf, std::size_t len) -> std::size_t {
            if (!row.throwOnRewind)
                throw std::runtime_error("disk gone");
            const std::size_t n = std::min(len, std::size_t{4} - sent);
            std::memset(buf, 'x', n);
            sent += n;
            return n;
        };
        body.Rewind = [&]() -> bool {
            if (row.throwOnRewind)
                throw std::runtime_error("disk gone");
            // Rewinding resets the count, so a retry would send the four bytes again.
            sent = 0;
            return true;
        };
        TEKTestAnswer drop;
        drop.Drop = true;
        // The dropped answer is what makes curl retry and ask for a rewind.
        if (row.throwOnRewind)
            Server.Enqueue(drop);
        EXPECT_FALSE(
            Client.PostStream(Server.Url("upload"), "application/octet-stream", body, true))
            << row.what;
        EXPECT_EQ(Client.ResultCode(), row.code) << row.what;
        // The exception's text follows a prefix that names the step that failed.
        EXPECT_EQ(Client.ResultText(), row.text) << row.what;
        EXPECT_TRUE(Client.ResponseBody().empty()) << row.what;
        if (row.throwOnRewind) {
            // The test server drops the retry it expected on the next new
            // connection; that retry never came, so one post absorbs it.
            EXPECT_FALSE(Post("<absorbed/>"));
        }
        // The handle stays usable, and the failure does not stick to it.
        ASSERT_TRUE(Post("<q/>")) << row.what;
        EXPECT_EQ(Client.ResultCode(), 200) << row.what;
        EXPECT_EQ(Client.ResultText(), "OK") << row.what;
    }
}

} // namespace

namespace {

TEST_F(HttpClientTest, RefusesAnAnswerLargerThanTheLimitAsSentOrDecoded)
{
    // The limit is 1 MiB; the second argument of SetLimits is the overall time in seconds, as the
    // time-out test's text shows.
    const std::size_t limit = 1u << 20;
    Client.SetLimits(limit, 60);
    const std::string big(2 * limit, 'x');
    struct Row
    {
        const char *what;
        std::string body;
        const char *encoding;
        bool refused;
        const char *limitText;
    };
    // A plain body exactly at the limit passes. The encoded rows are refused with the decoded-size
    // text, so their limit applies to the decoded body, not to the bytes on the wire.
    const std::vector<Row> rows = {
        {"plain at the limit", std::string(limit, 'x'), "", false, ""},
        {"plain above", big, "", true, "the answer is larger than 1 MB"},
        {"gzip above once decoded", big, "gzip", true, "the decoded answer is larger than 1 MB"},
        {"deflate above once decoded", big, "deflate", true,
         "the decoded answer is larger than 1 MB"},
        {"gzip at the limit once decoded", std::string(limit, 'x'), "gzip", false, ""},
    };
    for (const Row &row : rows) {
        TEKTestAnswer a = TEKTestAnswer::Xml(row.body);
        a.Encoding = row.encoding;
        Server.Enqueue(a);
        const bool ok = Post("<q/>");
        EXPECT_EQ(ok, !row.refused) << row.what << ": " << Client.ResultText();
        EXPECT_EQ(Client.LimitText(), row.limitText) << row.what;
        if (row.refused) {
            EXPECT_NE(Client.ResultText().find(row.limitText), std::string::npos) << row.what;
            // A refused answer leaves no partial body behind.
            EXPECT_TRUE(Client.ResponseBody().empty()) << row.what;
        } else {
            EXPECT_EQ(Client.ResponseBody().size(), limit) << row.what;
        }
        // The next call is not touched by the refusal.
        Server.Enqueue(TEKTestAnswer::Xml("<re_ok/>"));
        ASSERT_TRUE(Post("<q/>")) << row.what << ": " << Client.ResultText();
        EXPECT_EQ(Client.ResponseBody(), "<re_ok/>") << row.what;
        // Each call resets LimitText.
        EXPECT_TRUE(Client.LimitText().empty()) << row.what;
    }
}

TEST_F(HttpClientTest, ADrippingAnswerEndsAtTheOverallLimit)
{
    // 40 bytes at 100 ms each would take 4 s; every byte keeps the stall
    // limit from firing, so only the overall limit ends the call.
    Client.SetTimeouts(5000, 90);
    Client.SetLimits(1u << 20, 1);
    TEKTestAnswer a = TEKTestAnswer::Xml("<re_slow>" + std::string(24, 'z') + "</re_slow>");
    a.DripMs = 100;
    Server.Enqueue(a);
    EXPECT_FALSE(Post("<q/>"));
    // The overall limit shows as curl's time-out code, and LimitText says which limit ended the
    // call.
    EXPECT_EQ(Client.ResultCode(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(Client.LimitText(), "the call took longer than 1 s");
    EXPECT_NE(Client.ResultText().find("the call took longer than 1 s"), std::string::npos);
    EXPECT_TRUE(Client.ResponseBody().empty());
    Server.Enqueue(TEKTestAnswer::Xml("<re_ok/>"));
    ASSERT_TRUE(Post("<q/>")) << Client.ResultText();
    EXPECT_EQ(Client.ResponseBody(), "<re_ok/>");
}

TEST_F(HttpClientTest, EveryKindOfFailedTransferLeavesTheClientReady)
{
    Client.SetTimeouts(5000, 90);
    Client.SetLimits(1u << 20, 1);
    TEKTestAnswer drop;
    drop.Drop = true;
    TEKTestAnswer drip = TEKTestAnswer::Xml("<re_slow>zzzzzzzzzzzzzzzz</re_slow>");
    drip.DripMs = 100;
    TEKTestAnswer badGzip = TEKTestAnswer::Xml("this is not gzip at all");
    badGzip.WithHeader("Content-Encoding", "gzip");
    // Two MiB plain exceeds the 1 MiB limit, and bomb is the same body sent gzip-encoded.
    TEKTestAnswer big = TEKTestAnswer::Xml(std::string(2u << 20, 'x'));
    TEKTestAnswer bomb = big;
    bomb.Encoding = "gzip";
    // The body is 64 KiB, so the receive hook below passes its 16 KiB mark in the middle of it.
    TEKTestAnswer plain = TEKTestAnswer::Xml(std::string(64u << 10, 'y'));
    const std::string dead = "http://127.0.0.1:" + std::to_string(TEKTestServer::DeadPort()) + "/";
    struct Row
    {
        const char *what;
        std::function<bool()> fail;
    };
    const std::vector<Row> rows = {
        {"no memory in the middle of the body",
         [&] {
             std::size_t seen = 0;
             // The hook is told the size of each received piece and throws bad_alloc once more
             // than 16 KiB has arrived, standing for memory running out mid-body.
             Client.SetReceiveHook([&](std::size_t n) {
                 seen += n;
                 if (seen > (16u << 10))
                     throw std::bad_alloc();
             });
             Server.Enqueue(plain);
             const bool ok = Post("<q/>");
             // The hook is removed before returning, so the good calls after this row receive
             // normally.
             Client.SetReceiveHook({});
             return ok;
         }},
        {"answer too large", [&] { return Server.Enqueue(big), Post("<q/>"); }},
        {"decoded answer too large", [&] { return Server.Enqueue(bomb), Post("<q/>"); }},
        {"broken compression", [&] { return Server.Enqueue(badGzip), Post("<q/>"); }},
        {"overall time-out", [&] { return Server.Enqueue(drip), Post("<q/>"); }},
        {"connection dropped", [&] { return Server.Enqueue(drop), Post("<q/>"); }},
        {"nobody listening",
         [&] {
             // Posted by hand, because Post always targets the test server.
             Client.Clear();
             Client.Document() = "<q/>";
             return Client.HTTPMethod("POST", dead);
         }},
        {"request body aborted",
         [&] {
             TEKHttpBody body;
             body.Size = 10;
             body.Read = [](char *, std::size_t) { return TEKHttpBody::ReadAbort; };
             return Client.PostStream(Server.Url("upload"), "application/octet-stream", body, true);
         }},
    };
    for (const Row &row : rows) {
        // Every row must fail with a code other than 200 and leave an empty body.
        EXPECT_FALSE(row.fail()) << row.what;
        EXPECT_NE(Client.ResultCode(), 200) << row.what;
        EXPECT_TRUE(Client.ResponseBody().empty()) << row.what;
        // A good call right after, and another one after that.
        for (int i = 0; i < 2; ++i) {
            // Each good answer sets s=1 again, and the last request must still carry it after all
            // the failed transfers.
            Server.Enqueue(TEKTestAnswer::Xml("<re_ok/>").WithCookie("s", "1"));
            ASSERT_TRUE(Post("<q/>")) << row.what << ": " << Client.ResultText();
            EXPECT_EQ(Client.ResultCode(), 200) << row.what;
            EXPECT_EQ(Client.ResponseBody(), "<re_ok/>") << row.what;
        }
    }
    // The cookies outlive the renewed connections.
    EXPECT_EQ(Server.LastRequest().Header("Cookie"), "s=1");
}

} // namespace
