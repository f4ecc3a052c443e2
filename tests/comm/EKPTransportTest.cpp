/*
 * Tests the HTTP transport against a local test server. SetUp resets the run state, points the
 * settings at the server, installs recording GUI hooks, creates the HTTP client and notes how many
 * log lines already exist, so that NewLog returns only the lines a test wrote. The tests cover the
 * request form and address, the table that maps answers to call results and last-call error codes,
 * logging with escaping, header lookup, uploads, cookies and proxy use, the keep-alive timer and
 * busy cursor around a call, threading, cancelling, size and time limits, and recovery after each
 * failure. A second fixture runs the built wek-probe tool as a child process on a written settings
 * file and checks its output and exit status.
 */
#include "EKPTransport.h"

#include "EKBErrors.h"
#include "EKCLog.h"
#include "EKPSetting.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "EKVersion.h"
#include "EKWin1250.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the compressed fixture's bytes unchanged.
std::string ReadFile(const fs::path &name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether text is "response (", decimal milliseconds, "): " and then body.
bool IsResponseLine(const std::string &text, const std::string &body)
{
    const std::string head = "response (";
    if (text.rfind(head, 0) != 0)
        return false;
    std::size_t i = head.size();
    // Marks where the number starts, so the return can demand at least one digit. "response (12):
    // x" matches body "x", while "response (): x" does not.
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i > digits && text.substr(i) == "): " + body;
}

// One line of the client log, split into its parts.
struct LogLine
{
    // Parsed with atoi from the first field, so a non-numeric level reads as 0.
    int Level;
    std::string Source;
    std::string Text; // windows-1250 bytes as written
};

// Records the thread of every SetEnabled call, including calls that set the value it already has.
// Tests use the count to see whether a call touched the timer and the ids to see which thread did.
// The mutex is needed because the test server's thread reads GetEnabled while a call waits.
class TFakeTimer : public IEKKeepAliveTimer
{
public:
    bool GetEnabled() const override
    {
        std::lock_guard lock(FMutex);
        return FEnabled;
    }
    void SetEnabled(bool enabled) override
    {
        std::lock_guard lock(FMutex);
        FEnabled = enabled;
        FThreads.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> Threads() const
    {
        std::lock_guard lock(FMutex);
        return FThreads;
    }

private:
    mutable std::mutex FMutex;
    bool FEnabled = false;
    std::vector<std::thread::id> FThreads;
};

// Builds a document whose root is named root. Only a non-empty childText adds a single "version"
// text element, so Request("noop") is a bare root.
std::unique_ptr<TEKXML> Request(const std::string &root, const std::string &childText = "")
{
    auto doc = std::make_unique<TEKXML>();
    doc->SetName(root);
    if (!childText.empty()) {
        doc->OpenLevel();
        doc->AddTextElement("version", childText);
        doc->CloseLevel();
    }
    return doc;
}

class TransportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp fills in the X's in place, so the buffer must be writable. The logs folder is
        // made up front because ReadLog iterates it.
        char pattern[] = "/tmp/ektransport-XXXXXX";
        Folder = ::mkdtemp(pattern);
        fs::create_directories(Folder / "logs");
    }
    static void TearDownTestSuite()
    {
        // The error_code overload keeps a failed cleanup from throwing out of the suite teardown.
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }

    void SetUp() override
    {
        // Reset runs both before and after each test, so settings, hooks, the timer pointer and
        // the client of one test do not reach the next.
        ResetRunState();
        ASSERT_TRUE(Server.Running());
        // Every test appends to the suite's client log.
        SetExeFolder(Folder.string());
        OpenClientLog();
        SettingValues().Host = "127.0.0.1";
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        SetGuiHooks(&Hooks);
        SetHttpTimeouts(5000, 90);
        ASSERT_TRUE(CreateHttpClient());
        // Counted after the client is created, so lines written by the set-up itself are not part
        // of NewLog.
        LogStart = ReadLog().size();
    }
    void TearDown() override { ResetRunState(); }

    static std::vector<LogLine> ReadLog()
    {
        std::vector<LogLine> lines;
        // Reads every file in the folder, each in directory order, so the line order is only as
        // stable as the folder holds one log file.
        for (const auto &entry : fs::directory_iterator(Folder / "logs")) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                // level; dd.mm.yyyy hh:nn:ss; source; text
                const std::size_t a = line.find("; ");
                const std::size_t b = a == std::string::npos ? a : line.find("; ", a + 2);
                const std::size_t c = b == std::string::npos ? b : line.find("; ", b + 2);
                if (c == std::string::npos)
                    continue;
                lines.push_back({std::atoi(line.substr(0, a).c_str()),
                                 line.substr(b + 2, c - b - 2), line.substr(c + 2)});
            }
        }
        return lines;
    }
    // The lines written since the test started.
    std::vector<LogLine> NewLog() const
    {
        auto all = ReadLog();
        // min keeps the begin iterator inside the vector if the log is now shorter than when the
        // test started.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(LogStart, all.size())),
                all.end()};
    }

    static inline fs::path Folder;
    TEKTestServer Server;
    TEKRecordingHooks Hooks;
    std::size_t LogStart = 0;
};

TEST_F(TransportTest, SendsTheDocumentTextInWindows1250AsTextXml)
{
    // The accented text forces the body to be converted into single windows-1250 bytes rather than
    // sent as UTF-8.
    auto request = Request("clientinit", "Příliš žluťoučký kůň");
    Server.Enqueue(TEKTestAnswer::Xml("<re_clientinit/>"));
    std::unique_ptr<TEKXML> response;
    ASSERT_EQ(GetSrvXML(*request, response), ekpcrOK);
    const TEKTestRequest req = Server.LastRequest();
    EXPECT_EQ(req.Method, "POST");
    EXPECT_EQ(req.Target, "/app");
    EXPECT_EQ(req.Header("Content-Type"), "text/xml");
    EXPECT_EQ(req.Body, Utf8ToWin1250(request->GetDocumentText()));
    EXPECT_NE(req.Body.find("\xF8\xED"), std::string::npos); // "ří" as single bytes
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Name(), "re_clientinit");
    // A successful call leaves code 0 and an empty error text.
    EXPECT_EQ(LastCallErrorCode(), 0);
    EXPECT_EQ(LastCallErrorText(), "");
}

TEST_F(TransportTest, BuildsTheServerAddressFromTheSettings)
{
    struct Row
    {
        const char *host;
        int port;
        const char *path;
        const char *address;
    };
    const std::vector<Row> rows = {
        {"srv", 8080, "app", "http://srv:8080/app"},
        {"srv", 8080, "", "http://srv:8080/"},
        {"srv", 80, "a/b", "http://srv:80/a/b"},
        {"https://srv", 443, "app", "https://srv:443/app"},
        {"HTTP://srv", 81, "x", "HTTP://srv:81/x"},
    };
    for (const Row &row : rows) {
        SettingValues().Host = row.host;
        SettingValues().Port = row.port;
        SettingValues().Path = row.path;
        EXPECT_EQ(ServerAddress(), row.address);
    }
}

TEST_F(TransportTest, RequestsGoToThePathAndUploadsBesideIt)
{
    const fs::path file = Folder / "up.bin";
    std::ofstream(file, std::ios::binary) << "x";
    struct Row
    {
        const char *path;
        const char *target;
        const char *uploadTarget;
    };
    // Uploads go to the request target plus "/upload", so an empty path uploads to "/upload"
    // rather than "//upload".
    const std::vector<Row> rows = {
        {"", "/", "/upload"},
        {"app", "/app", "/app/upload"},
        {"a/b", "/a/b", "/a/b/upload"},
    };
    for (const Row &row : rows) {
        SettingValues().Path = row.path;
        TEKStream in("<q/>"), out;
        ASSERT_EQ(GetSrvResp(in, out), ekpcrOK);
        EXPECT_EQ(Server.LastRequest().Target, row.target);
        ASSERT_EQ(UploadFile(file.string()), 0);
        EXPECT_EQ(Server.LastRequest().Target, row.uploadTarget);
    }
}

TEST_F(TransportTest, EveryRowOfTheFailureTable)
{
    struct Row
    {
        const char *what;
        TEKTestAnswer answer;
        TEKPCallRes result;
        int code;
        std::string text;
        bool document;
        std::string logSource; // the one level-9 line expected; empty for none
        std::string logText;
    };
    TEKTestAnswer html;
    html.Status = 500;
    html.Reason = "Internal Server Error";
    html.Body = "<html><body><p>Server failure<br></body></html>";
    TEKTestAnswer notFound = TEKTestAnswer::Xml("<re_x/>");
    notFound.Status = 404;
    TEKTestAnswer drop;
    drop.Drop = true;
    // The status code does not decide the result: a 404 with parseable XML is OK, while a 500 HTML
    // page or an empty body is code 3, though a document is still handed back. An error root takes
    // its code from the first child and its text from the second, whatever they are named. Fewer
    // children or a non-numeric first child give code 5 and one level-9 line from GetSrvXML. A
    // dropped connection adds host:port to the text, gives no document and logs from GetSrvResp.
    const std::vector<Row> rows = {
        {"success", TEKTestAnswer::Xml("<re_x a=\"1\"/>"), ekpcrOK, 0, "", true, "", ""},
        {"404 with XML is a success", notFound, ekpcrOK, 0, "", true, "", ""},
        {"500 with an HTML page", html, ekpcrError, 3, FormatErrorCode(3), true, "", ""},
        {"empty body", TEKTestAnswer(), ekpcrError, 3, FormatErrorCode(3), true, "", ""},
        {"error root", TEKTestAnswer::Xml("<error><code>17</code><text>no rights</text></error>"),
         ekpcrError, 17, "no rights", true, "", ""},
        {"error root, children named anyhow",
         TEKTestAnswer::Xml("<error><a>-4</a><b>WEK.1: as sent</b><c>x</c></error>"), ekpcrError,
         -4, "WEK.1: as sent", true, "", ""},
        {"error root with one child", TEKTestAnswer::Xml("<error><code>17</code></error>"),
         ekpcrError, 5, FormatErrorCode(5), true, "GetSrvXML", ""},
        {"error root without a number",
         TEKTestAnswer::Xml("<error><code>x17</code><text>t</text></error>"), ekpcrError, 5,
         FormatErrorCode(5), true, "GetSrvXML", ""},
        {"error root without children", TEKTestAnswer::Xml("<error/>"), ekpcrError, 5,
         FormatErrorCode(5), true, "GetSrvXML", ""},
        {"connection dropped", drop, ekpcrError, 2,
         FormatErrorCode(2) + " (the connection to 127.0.0.1:" + std::to_string(Server.Port()) +
             " broke off)",
         false, "GetSrvResp", "call error: 52; Server returned nothing (no headers, no data)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Counting before the row lets the row compare only its own log lines.
        const std::size_t logBefore = ReadLog().size();
        Server.Enqueue(row.answer);
        std::unique_ptr<TEKXML> response;
        EXPECT_EQ(GetSrvXML(*Request("formdesc"), response), row.result);
        EXPECT_EQ(LastCallErrorCode(), row.code);
        EXPECT_EQ(LastCallErrorText(), row.text);
        EXPECT_EQ(response != nullptr, row.document);
        auto log = ReadLog();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(logBefore));
        if (row.logSource.empty()) {
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].Level, 9);
            EXPECT_EQ(log[0].Source, row.logSource);
            // An empty logText means only the level and source of the line are checked.
            if (!row.logText.empty()) {
                EXPECT_EQ(log[0].Text, row.logText);
            }
        }
    }
}

TEST_F(TransportTest, TheCallerKeepsTheErrorDocument)
{
    Server.Enqueue(TEKTestAnswer::Xml("<error><code>17</code><text>no rights</text></error>"));
    std::unique_ptr<TEKXML> response;
    ASSERT_EQ(GetSrvXML(*Request("action"), response), ekpcrError);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Name(), "error");
    // The caller receives the whole error document, with both of its children.
    EXPECT_EQ(response->ElementCount(), 2);
}

TEST_F(TransportTest, ADeadServerFailsTheCall)
{
    // A port with nobody listening, so the connect itself fails.
    const int port = TEKTestServer::DeadPort();
    SettingValues().Port = port;
    std::unique_ptr<TEKXML> response;
    EXPECT_EQ(GetSrvXML(*Request("clientinit", "1"), response), ekpcrError);
    EXPECT_FALSE(response);
    EXPECT_EQ(LastCallErrorCode(), 2);
    // The box keeps the code's text and adds what the transport knows.
    const std::string where = Server.Host() + ":" + std::to_string(port);
    EXPECT_EQ(LastCallErrorText(), "WEK.00002: http exception (cannot connect to " + where + ")");
    // LastCallCause carries the transport's own reason in full, beyond what the error text shows.
    EXPECT_EQ(LastCallCause(), "cannot connect to " + where + ": connection refused");
    const auto log = NewLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Text, "call error: 7; Couldn't connect to server");
    // The next call that fails otherwise has no cause of the transport.
    SettingValues().Port = Server.Port();
    Server.Enqueue(TEKTestAnswer::Xml("<error><code>17</code><text>no rights</text></error>"));
    EXPECT_EQ(GetSrvXML(*Request("action"), response), ekpcrError);
    // The cause is cleared by the next failing call, even when that call fails for a reason other
    // than the transport.
    EXPECT_EQ(LastCallCause(), "");
}

TEST_F(TransportTest, RawCallsHandOnTheBodyWhateverTheStatus)
{
    TEKTestAnswer html;
    html.Status = 500;
    html.Body = "<html>broken";
    Server.Enqueue(html);
    // The output stream starts with old bytes and a moved position, to show a raw call replaces
    // the content and rewinds to 0. It does not append.
    TEKStream in("<q/>"), out("old");
    out.Position = 2;
    EXPECT_EQ(GetSrvResp(in, out), ekpcrOK);
    EXPECT_EQ(out.Bytes, "<html>broken");
    EXPECT_EQ(out.Position, 0u);

    // A failed exchange leaves the stream empty.
    TEKTestAnswer drop;
    drop.Drop = true;
    Server.Enqueue(drop);
    EXPECT_EQ(GetSrvResp(in, out), ekpcrError);
    EXPECT_EQ(out.Size(), 0u);
}

TEST_F(TransportTest, StreamCallsDoNotLookForAnErrorRoot)
{
    const std::string error = "<error><code>17</code><text>no rights</text></error>";
    Server.Enqueue(TEKTestAnswer::Xml(error));
    std::unique_ptr<TEKStream> stream;
    // The raw answer bytes come back as OK with code 0, even though they form an error root.
    ASSERT_EQ(GetSrvStream(*Request("getdoc"), stream), ekpcrOK);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Bytes, error);
    EXPECT_EQ(stream->Position, 0u);
    EXPECT_EQ(LastCallErrorCode(), 0);

    TEKTestAnswer drop;
    drop.Drop = true;
    Server.Enqueue(drop);
    EXPECT_EQ(GetSrvStream(*Request("getdoc"), stream), ekpcrError);
    // On failure the stream pointer is reset to null.
    EXPECT_FALSE(stream);
    EXPECT_EQ(LastCallErrorCode(), 2);
}

TEST_F(TransportTest, CompressedAnswersArriveDecoded)
{
    // The fixture holds zlib data, served under a deflate header. The XML must arrive decoded, and
    // ResponseHeader still reports the encoding header that was received.
    const std::string dir = std::string(WEK_TEST_DATA) + "/comm/";
    TEKTestAnswer a = TEKTestAnswer::Xml(ReadFile(dir + "answer.xml.zlib"));
    a.WithHeader("Content-Encoding", "deflate");
    Server.Enqueue(a);
    std::unique_ptr<TEKXML> response;
    ASSERT_EQ(GetSrvXML(*Request("serverinfo"), response), ekpcrOK);
    EXPECT_EQ(response->Name(), "re_test");
    EXPECT_EQ(response->Text(), "compressed answer");
    EXPECT_EQ(ResponseHeader("Content-Encoding"), "deflate");
}

TEST_F(TransportTest, LogCommunicationWritesOneLinePerCall)
{
    SettingValues().LogComm = true;
    Server.Enqueue(TEKTestAnswer::Xml("<re_x>\x9A</re_x>")); // "š" in windows-1250
    TEKTestAnswer drop;
    drop.Drop = true;
    Server.Enqueue(drop);
    std::unique_ptr<TEKXML> response;
    ASSERT_EQ(GetSrvXML(*Request("noop"), response), ekpcrOK);
    ASSERT_EQ(GetSrvXML(*Request("noop"), response), ekpcrError);
    const auto log = NewLog();
    // Two calls give three lines: a level-2 response line for each call, the dropped one with an
    // empty body, and then a level-9 error line. The windows-1250 byte is logged as received.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].Level, 2);
    EXPECT_EQ(log[0].Source, "GetSrvResp");
    EXPECT_TRUE(IsResponseLine(log[0].Text, "<re_x>\x9A</re_x>")) << log[0].Text;
    EXPECT_EQ(log[1].Level, 2);
    EXPECT_TRUE(IsResponseLine(log[1].Text, "")) << log[1].Text;
    EXPECT_EQ(log[2].Level, 9);
    EXPECT_EQ(log[2].Text.rfind("call error: ", 0), 0u);
}

TEST_F(TransportTest, AHostileErrorTextStaysOnItsOwnLineInTheLogAndTheWindow)
{
    SettingValues().LogComm = true;
    SettingValues().ShowLog = true;
    // A forged log line after a line break, and a terminal escape.
    const std::string forged = "5; 01.01.2026 10:00:00; login; logged in: 1; root";
    Server.Enqueue(TEKTestAnswer::Xml("<error><code>7</code><text>bad\r\n" + forged +
                                      "\x1b[31m</text></error>"));
    std::unique_ptr<TEKXML> response;
    ASSERT_EQ(GetSrvXML(*Request("login"), response), ekpcrError);

    // Every line of the file is a whole log line, and none is the forged one.
    std::size_t lines = 0;
    for (const auto &entry : fs::directory_iterator(Folder / "logs")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            ++lines;
            EXPECT_EQ(line.rfind(forged, 0), std::string::npos) << line;
            EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
            EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        }
    }
    EXPECT_GT(lines, 0u);
    const auto log = NewLog();
    ASSERT_FALSE(log.empty());
    // Either letter case of the hex escape is accepted. The check is that CR, LF and ESC appear as
    // escape text on the same line as the forged text.
    bool escaped = false;
    for (const auto &line : log)
        escaped = escaped || line.Text.find("\\r\\n" + forged + "\\x1B") != std::string::npos ||
                  line.Text.find("\\r\\n" + forged + "\\x1b") != std::string::npos;
    EXPECT_TRUE(escaped);
    // The communications window gets the same escaped text, one entry a call.
    for (const std::string &event : Hooks.Events())
        if (event.rfind("comm: ", 0) == 0) {
            EXPECT_EQ(event.find('\n'), std::string::npos) << event;
            EXPECT_EQ(event.find('\x1b'), std::string::npos) << event;
        }
}

TEST_F(TransportTest, FindsAResponseHeaderInAnyLetterCase)
{
    Server.Enqueue(TEKTestAnswer()
                       .WithHeader("content-encoding", " gzip ;q=1")
                       .WithHeader("X-Empty", "")
                       .WithHeader("X-Twice", "first")
                       .WithHeader("x-twice", "second")
                       .WithHeader("X-Longer-Name", "long")
                       .WithHeader("X-Spaced", "  a b  "));
    TEKStream in("<q/>"), out;
    ASSERT_EQ(GetSrvResp(in, out), ekpcrOK);
    struct Row
    {
        const char *name;
        const char *value;
    };
    // Lookup ignores letter case, trims the value and cuts it at ";" (" gzip ;q=1" gives "gzip").
    // The first of two same-named headers wins, a prefix of a longer name does not match, and a
    // missing header gives "". Content-Length is "0" because the answer has no body.
    const std::vector<Row> rows = {
        {"Content-Encoding", "gzip"},
        {"CONTENT-ENCODING", "gzip"},
        {"X-Twice", "first"},
        {"X-Empty", ""},
        {"X-Longer", ""},
        {"X-Spaced", "a b"},
        {"Missing", ""},
        {"Content-Length", "0"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ResponseHeader(row.name), row.value) << row.name;
}

TEST_F(TransportTest, UploadsTheMultipartBodyByteForByte)
{
    std::string content;
    // 300000 bytes with a varying pattern, so any byte change or truncation in the body is caught.
    // The file name holds non-ASCII letters, so the filename in the part header must be
    // windows-1250.
    for (int i = 0; i < 300000; ++i)
        content += static_cast<char>((i * 31) ^ (i >> 8));
    const fs::path file = Folder / "příloha.bin";
    std::ofstream(file, std::ios::binary) << content;
    TFakeTimer timer;
    // One SetEnabled here, and last error 3, give the baselines the checks after the upload
    // compare against.
    timer.SetEnabled(true);
    SetKeepAliveTimer(&timer);
    SetLastCallError(3);
    Hooks.Clear();

    ASSERT_EQ(UploadFile(file.string()), 0);
    const TEKTestRequest req = Server.LastRequest();
    const std::string type = req.Header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(type.rfind(prefix, 0), 0u);
    const std::string boundary = type.substr(prefix.size());
    ASSERT_EQ(boundary.size(), 8 + std::strlen("_Synapse_boundary")) << boundary;
    EXPECT_EQ(boundary.substr(8), "_Synapse_boundary");
    // The boundary is eight upper-case hex digits followed by "_Synapse_boundary", and the number
    // is at most 2147483646.
    for (char c : boundary.substr(0, 8))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << boundary;
    EXPECT_LE(std::stoul(boundary.substr(0, 8), nullptr, 16), 2147483646ul);
    const std::string expected = "--" + boundary + "\r\n" +
                                 "content-disposition: form-data; name=\"fx\"; filename=\"" +
                                 Utf8ToWin1250(file.string()) + "\"\r\n" +
                                 "Content-Type: Application/octet-string\r\n\r\n" + content;
    // The body is exactly the part header followed by the file bytes. The next line asserts no
    // closing delimiter follows.
    EXPECT_TRUE(req.Body == expected);
    EXPECT_EQ(req.Body.find("--" + boundary + "--"), std::string::npos);
    // The upload leaves the timer and a successful upload the last call error alone.
    EXPECT_EQ(timer.Threads().size(), 1u);
    EXPECT_TRUE(timer.GetEnabled());
    EXPECT_EQ(LastCallErrorCode(), 3);
    EXPECT_EQ(Hooks.Events(), (std::vector<std::string>{"busy on", "busy off"}));
}

TEST_F(TransportTest, AnUploadThatCannotStartSendsNothing)
{
    struct Row
    {
        const char *what;
        std::string file;
        bool client;
        int code;
    };
    const fs::path file = Folder / "there.bin";
    std::ofstream(file, std::ios::binary) << "data";
    // Each row fails with 2 before anything is sent. The last call error tells why: 5 for a
    // missing file or a folder, 1 without a client.
    const std::vector<Row> rows = {
        {"missing file", (Folder / "missing.bin").string(), true, 5},
        {"a folder", Folder.string(), true, 5},
        {"no HTTP client", file.string(), false, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The row without a client is last, since later rows need one. SetUp creates a client
        // again for the next test.
        if (!row.client)
            DestroyHttpClient();
        Server.ClearRequests();
        EXPECT_EQ(UploadFile(row.file), 2);
        EXPECT_EQ(Server.RequestCount(), 0u);
        // The failure is described by the upload itself.
        EXPECT_EQ(LastCallErrorCode(), row.code);
    }
}

TEST_F(TransportTest, AFailedUploadExchangeReportsItself)
{
    const fs::path file = Folder / "drop.bin";
    std::ofstream(file, std::ios::binary) << "data";
    TEKTestAnswer drop;
    drop.Drop = true;
    Server.Enqueue(drop);
    // Cleared first, so the 2 can only come from the upload.
    SetLastCallError(0);
    EXPECT_EQ(UploadFile(file.string()), 2);
    EXPECT_EQ(LastCallErrorCode(), 2);
    const auto log = NewLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Source, "UploadFile");
    EXPECT_EQ(log[0].Text.rfind("call error: 52; ", 0), 0u);
}

TEST_F(TransportTest, AfterDestroyEveryCallEndsWithCodeOne)
{
    DestroyHttpClient();
    Hooks.Clear();
    // The document starts filled, to show the halted call resets it to null.
    std::unique_ptr<TEKXML> xml = std::make_unique<TEKXML>();
    EXPECT_EQ(GetSrvXML(*Request("logout"), xml), ekpcrHaltApp);
    EXPECT_FALSE(xml);
    EXPECT_EQ(LastCallErrorCode(), 1);
    EXPECT_EQ(LastCallErrorText(), "WEK.00001: no http object");
    std::unique_ptr<TEKStream> stream;
    EXPECT_EQ(GetSrvStream(*Request("getdata"), stream), ekpcrHaltApp);
    EXPECT_FALSE(stream);
    TEKStream in("<q/>"), out;
    // Cleared so that GetSrvResp has to set code 1 itself rather than keep it from the earlier
    // calls.
    SetLastCallError(0);
    EXPECT_EQ(GetSrvResp(in, out), ekpcrHaltApp);
    EXPECT_EQ(LastCallErrorCode(), 1);
    // A halted call sends nothing, shows no busy cursor and writes no log.
    EXPECT_EQ(Server.RequestCount(), 0u);
    EXPECT_TRUE(Hooks.Events().empty());
    EXPECT_TRUE(NewLog().empty());
}

TEST_F(TransportTest, CookiesOfOneAnswerGoBackWithTheNextRequest)
{
    Server.Enqueue(TEKTestAnswer::Xml("<re_login/>").WithCookie("JSESSIONID", "s1"));
    Server.Enqueue(TEKTestAnswer::Xml("<re_modules/>").WithCookie("route", "r2"));
    Server.Enqueue(TEKTestAnswer::Xml("<re_x/>"));
    std::unique_ptr<TEKXML> response;
    for (const char *root : {"login", "modules", "moduleopen"})
        ASSERT_EQ(GetSrvXML(*Request(root), response), ekpcrOK);
    const auto reqs = Server.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_FALSE(reqs[0].HasHeader("Cookie"));
    EXPECT_EQ(reqs[1].Header("Cookie"), "JSESSIONID=s1");
    // Cookies collect across answers and are sent back in the order they were set.
    EXPECT_EQ(reqs[2].Header("Cookie"), "JSESSIONID=s1; route=r2");
}

TEST_F(TransportTest, TheProxySettingsReachTheClient)
{
    SettingValues().Host = "server.invalid";
    SettingValues().Port = 8080;
    SettingValues().ProxyHost = "127.0.0.1";
    SettingValues().ProxyPort = std::to_string(Server.Port());
    SettingValues().ProxyUser = "user";
    SettingValues().ProxyPass = "secret";
    // Created anew so the client is built with the proxy values. Through the proxy the request
    // target is the absolute server address.
    ASSERT_TRUE(CreateHttpClient());
    std::unique_ptr<TEKXML> response;
    Server.Enqueue(TEKTestAnswer::Xml("<re_x/>"));
    ASSERT_EQ(GetSrvXML(*Request("serverinfo"), response), ekpcrOK);
    EXPECT_EQ(Server.LastRequest().Target, "http://server.invalid:8080/app");
    EXPECT_EQ(Server.LastRequest().Header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(TransportTest, ACallHoldsTheKeepAliveTimerAndShowsTheBusyCursor)
{
    struct Row
    {
        const char *what;
        bool enabledBefore;
        bool drop;
    };
    const std::vector<Row> rows = {
        {"running timer, success", true, false},
        {"running timer, failed exchange", true, true},
        {"stopped timer stays stopped", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        TFakeTimer timer;
        timer.SetEnabled(row.enabledBefore);
        SetKeepAliveTimer(&timer);
        // Seen by the server thread while the call waits for its answer;
        // handed over under a lock, not by the socket alone.
        std::mutex duringLock;
        // Starts true, so EXPECT_FALSE also fails if the handler never ran.
        bool enabledDuring = true;
        std::vector<std::string> eventsDuring;
        Server.SetHandler([&](const TEKTestRequest &) {
            std::lock_guard lock(duringLock);
            enabledDuring = timer.GetEnabled();
            eventsDuring = Hooks.Events();
            TEKTestAnswer a = TEKTestAnswer::Xml("<re_x/>");
            a.Drop = row.drop;
            return a;
        });
        Hooks.Clear();
        std::unique_ptr<TEKXML> response;
        GetSrvXML(*Request("noop"), response);
        {
            std::lock_guard lock(duringLock);
            EXPECT_FALSE(enabledDuring);
            EXPECT_EQ(eventsDuring, std::vector<std::string>{"busy on"});
        }
        // After the call the timer is back in its state from before, on success and on a dropped
        // exchange alike, and a stopped timer is never started.
        EXPECT_EQ(timer.GetEnabled(), row.enabledBefore);
        EXPECT_EQ(Hooks.Events(), (std::vector<std::string>{"busy on", "busy off"}));
        // Cleared because the timer is local to this iteration.
        SetKeepAliveTimer(nullptr);
        Server.SetHandler(nullptr);
    }
}

TEST_F(TransportTest, ACallOnAnotherThreadReachesTheHooksFromThere)
{
    TFakeTimer timer;
    timer.SetEnabled(true);
    // Skips the SetEnabled(true) above, so only the two changes made by the call are compared
    // (off, then back on).
    const std::size_t timerCallsBefore = timer.Threads().size();
    SetKeepAliveTimer(&timer);
    Hooks.Clear();
    Server.Enqueue(TEKTestAnswer::Xml("<re_getdata/>"));
    TEKPCallRes result = ekpcrError;
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        std::unique_ptr<TEKXML> response;
        result = GetSrvXML(*Request("getdata"), response);
    });
    t.join();
    EXPECT_EQ(result, ekpcrOK);
    for (const auto &id : Hooks.Threads())
        EXPECT_EQ(id, worker);
    const auto timerThreads = timer.Threads();
    ASSERT_EQ(timerThreads.size(), timerCallsBefore + 2);
    for (std::size_t i = timerCallsBefore; i < timerThreads.size(); ++i)
        EXPECT_EQ(timerThreads[i], worker);
    // Exactly two hook events, busy on and busy off, both on the worker thread.
    EXPECT_EQ(Hooks.Threads().size(), 2u);
}

TEST_F(TransportTest, AnOverlappingCallFailsInsteadOfSharingTheClient)
{
    std::mutex m;
    std::condition_variable cv;
    bool arrived = false, release = false;
    // The handler holds the first call at the server until the main thread releases it, so the
    // second call is made while the first is in progress.
    Server.SetHandler([&](const TEKTestRequest &) {
        std::unique_lock lock(m);
        arrived = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return TEKTestAnswer::Xml("<re_getdata/>");
    });
    TEKPCallRes first = ekpcrError;
    std::thread t([&] {
        std::unique_ptr<TEKXML> response;
        first = GetSrvXML(*Request("getdata"), response);
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return arrived; });
    }
    std::unique_ptr<TEKXML> response;
    const TEKPCallRes second = GetSrvXML(*Request("noop"), response);
    // Read before the release, so the finishing first call cannot change the value first.
    const int32_t secondCode = LastCallErrorCode();
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    t.join();
    EXPECT_EQ(second, ekpcrError);
    EXPECT_EQ(secondCode, 2);
    EXPECT_EQ(first, ekpcrOK);
    // The overlapping call fails with code 2 without reaching the server.
    EXPECT_EQ(Server.RequestCount(), 1u);
    Server.SetHandler(nullptr);
}

TEST_F(TransportTest, ReportCallErrorShowsTheLastCallErrorUnderTheTitle)
{
    SetLastCallError(3);
    Hooks.Clear();
    ReportCallError("Loading modules list");
    // The window text is the title, CR LF and the formatted error. The log line joins them with ":
    // " under the source "user error".
    EXPECT_EQ(Hooks.Events(),
              std::vector<std::string>{"error: Loading modules list\r\n" + FormatErrorCode(3)});
    const auto log = NewLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Source, "user error");
    EXPECT_EQ(log[0].Text, "Loading modules list: " + FormatErrorCode(3));
}

TEST_F(TransportTest, TheLastCallErrorTextIsFormattedExceptForZero)
{
    for (int32_t code : {1, 2, 3, 5, 17, 0}) {
        SetLastCallError(code);
        EXPECT_EQ(LastCallErrorCode(), code);
        // Only code 0 gives an empty text. Every other code is formatted by FormatErrorCode.
        EXPECT_EQ(LastCallErrorText(), code == 0 ? std::string() : FormatErrorCode(code));
    }
}

TEST_F(TransportTest, AnswersAboveTheLimitAreRefusedWithTheLimitInTheError)
{
    SettingValues().MaxAnswerMB = 1;
    // 2u << 20 is 2 MiB of content, twice the 1 MB limit. Compressed answers get their own
    // message, because the decoded size is what goes over.
    const std::string big = "<re_big>" + std::string(2u << 20, 'x') + "</re_big>";
    struct Row
    {
        const char *what;
        const char *encoding;
        const char *text;
    };
    const std::vector<Row> rows = {
        {"plain", "", "WEK.00002: http exception: the answer is larger than 1 MB"},
        {"gzip", "gzip", "WEK.00002: http exception: the decoded answer is larger than 1 MB"},
        {"deflate", "deflate", "WEK.00002: http exception: the decoded answer is larger than 1 MB"},
    };
    for (const Row &row : rows) {
        TEKTestAnswer a = TEKTestAnswer::Xml(big);
        a.Encoding = row.encoding;
        Server.Enqueue(a);
        std::unique_ptr<TEKXML> response;
        EXPECT_EQ(GetSrvXML(*Request("getdata"), response), ekpcrError) << row.what;
        EXPECT_FALSE(response) << row.what;
        EXPECT_EQ(LastCallErrorCode(), 2) << row.what;
        EXPECT_EQ(LastCallErrorText(), row.text) << row.what;
        std::unique_ptr<TEKStream> stream;
        Server.Enqueue(a);
        EXPECT_EQ(GetSrvStream(*Request("getdata"), stream), ekpcrError) << row.what;
        EXPECT_FALSE(stream) << row.what;
        EXPECT_EQ(LastCallErrorText(), row.text) << row.what;
    }
    // An answer at the limit still arrives.
    std::unique_ptr<TEKStream> stream;
    // (1 << 20) - 7 spaces plus the 7 bytes of "<re_x/>" make exactly 1048576 bytes. The answer is
    // accepted, so a size equal to the limit passes.
    Server.Enqueue(TEKTestAnswer::Xml(std::string((1u << 20) - 7, ' ') + "<re_x/>"));
    EXPECT_EQ(GetSrvStream(*Request("getdata"), stream), ekpcrOK) << LastCallErrorText();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Size(), 1u << 20);
}

TEST_F(TransportTest, ADrippingAnswerEndsAtTheOverallCallLimit)
{
    SettingValues().CallTimeout = 1;
    // 49 bytes at one byte per 0.1 s take about 5 s, so only the 1 s limit on the whole call can
    // end it.
    TEKTestAnswer drip = TEKTestAnswer::Xml("<re_slow>" + std::string(30, 'z') + "</re_slow>");
    drip.DripMs = 100; // about 5 s for the whole answer, a byte every 0.1 s
    Server.Enqueue(drip);
    std::unique_ptr<TEKXML> response;
    EXPECT_EQ(GetSrvXML(*Request("getdata"), response), ekpcrError);
    EXPECT_EQ(LastCallErrorCode(), 2);
    EXPECT_EQ(LastCallErrorText(), "WEK.00002: http exception: the call took longer than 1 s");
    const auto log = NewLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().Level, 9);
    EXPECT_NE(log.back().Text.find("the call took longer than 1 s"), std::string::npos)
        << log.back().Text;
}

TEST_F(TransportTest, AGoodCallWorksAfterEveryKindOfFailure)
{
    SettingValues().MaxAnswerMB = 1;
    SettingValues().CallTimeout = 1;
    TEKTestAnswer drop;
    drop.Drop = true;
    TEKTestAnswer drip = TEKTestAnswer::Xml("<re_slow>" + std::string(30, 'z') + "</re_slow>");
    drip.DripMs = 100;
    // 4 MiB of spaces compress to little, so only the decoded size goes over the limit. badGzip
    // below claims gzip but is not gzip.
    TEKTestAnswer bomb = TEKTestAnswer::Xml(std::string(4u << 20, ' '));
    bomb.Encoding = "gzip";
    TEKTestAnswer badGzip = TEKTestAnswer::Xml("not gzip");
    badGzip.WithHeader("Content-Encoding", "gzip");
    const int port = Server.Port();
    struct Row
    {
        const char *what;
        std::function<void()> setUp;
        int code;
    };
    const std::vector<Row> rows = {
        {"answer too large",
         [&] { Server.Enqueue(TEKTestAnswer::Xml(std::string(2u << 20, ' '))); }, 2},
        {"decoded answer too large", [&] { Server.Enqueue(bomb); }, 2},
        {"broken compression", [&] { Server.Enqueue(badGzip); }, 2},
        {"overall time-out", [&] { Server.Enqueue(drip); }, 2},
        {"connection dropped", [&] { Server.Enqueue(drop); }, 2},
        {"nobody listening", [&] { SettingValues().Port = TEKTestServer::DeadPort(); }, 2},
        {"not XML", [&] { Server.Enqueue(TEKTestAnswer::Xml("<html><p>x</html>")); }, 3},
        {"error answer",
         [&] { Server.Enqueue(TEKTestAnswer::Xml("<error><a>17</a><b>no</b></error>")); }, 17},
        {"broken error answer",
         [&] { Server.Enqueue(TEKTestAnswer::Xml("<error><a>x</a></error>")); }, 5},
        {"no client", [&] { DestroyHttpClient(); }, 1},
    };
    for (const Row &row : rows) {
        row.setUp();
        std::unique_ptr<TEKXML> response;
        EXPECT_NE(GetSrvXML(*Request("getdata"), response), ekpcrOK) << row.what;
        EXPECT_EQ(LastCallErrorCode(), row.code) << row.what << ": " << LastCallErrorText();
        // After each failure the port is put back and a destroyed client is created again. Two
        // good calls must then each succeed and report code 0.
        SettingValues().Port = port;
        if (!HttpClientExists()) {
            ASSERT_TRUE(CreateHttpClient());
        }
        for (int i = 0; i < 2; ++i) {
            Server.Enqueue(TEKTestAnswer::Xml("<re_ok/>"));
            ASSERT_EQ(GetSrvXML(*Request("noop"), response), ekpcrOK)
                << row.what << ": " << LastCallErrorText();
            EXPECT_EQ(response->Name(), "re_ok") << row.what;
            EXPECT_EQ(LastCallErrorCode(), 0) << row.what;
        }
    }
}

TEST_F(TransportTest, TheCommunicationsLogTakesTheStartOfALargeAnswerAndTheSizeOfTheRest)
{
    SettingValues().LogComm = true;
    // 64 KiB is the part of an answer that is logged. The remaining 100000 bytes appear only as a
    // count, while the stream still holds every byte.
    const std::string head(64 * 1024, 'a');
    Server.Enqueue(TEKTestAnswer::Xml(head + std::string(100000, 'b')));
    std::unique_ptr<TEKStream> stream;
    ASSERT_EQ(GetSrvStream(*Request("getdata"), stream), ekpcrOK);
    EXPECT_EQ(stream->Size(), head.size() + 100000);
    const auto log = NewLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(IsResponseLine(log[0].Text, head + " ... (100000 more bytes)"))
        << log[0].Text.substr(0, 40) << "..." << log[0].Text.substr(log[0].Text.size() - 40);
    // An answer of exactly the logged size is logged whole.
    Server.Enqueue(TEKTestAnswer::Xml(head));
    ASSERT_EQ(GetSrvStream(*Request("getdata"), stream), ekpcrOK);
    const auto again = NewLog();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE(IsResponseLine(again[1].Text, head));
}

TEST_F(TransportTest, CancelEndsTheRunningCallAndEveryLaterOneUntilCallsAreAllowed)
{
    // The text every cancelled or refused call reports, until AllowCalls.
    const std::string cancelled = FormatErrorCode(2) + ": the call was cancelled";
    // An answer that would take half a minute; the cancel comes from
    // another thread while the call waits.
    TEKTestAnswer slow = TEKTestAnswer::Xml("<re_slow/>");
    slow.DelayMs = 30000;
    Server.Enqueue(slow);
    std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CancelCalls();
    });
    std::unique_ptr<TEKXML> response;
    const TEKPCallRes res = GetSrvXML(*Request("getdata"), response);
    canceller.join();
    EXPECT_EQ(res, ekpcrError);
    EXPECT_FALSE(response);
    EXPECT_EQ(LastCallErrorCode(), 2);
    EXPECT_EQ(LastCallErrorText(), cancelled);
    EXPECT_EQ(Server.RequestCount(), 1u);

    // Later calls fail before anything is sent, and their errors are not
    // shown: the user asked for it.
    Hooks.Clear();
    std::unique_ptr<TEKStream> stream;
    EXPECT_EQ(GetSrvStream(*Request("getdata"), stream), ekpcrError);
    EXPECT_EQ(LastCallErrorText(), cancelled);
    ReportCallError("Loading modules list");
    EXPECT_EQ(Server.RequestCount(), 1u);
    for (const std::string &event : Hooks.Events())
        EXPECT_EQ(event.rfind("error:", 0), std::string::npos) << event;

    // Only AllowCalls lifts the refusal. After it, a call goes out again.
    AllowCalls();
    Server.Enqueue(TEKTestAnswer::Xml("<re_ok/>"));
    ASSERT_EQ(GetSrvXML(*Request("getdata"), response), ekpcrOK) << LastCallErrorText();
    EXPECT_EQ(response->Name(), "re_ok");
}

TEST_F(TransportTest, ARunnerScopeTakesTheExchangesOfItsThreadOnly)
{
    std::vector<std::thread::id> ranOn;
    const std::thread::id caller = std::this_thread::get_id();
    {
        // The runner takes the exchange of this thread and runs it on a new worker thread. ranOn
        // records each exchange it receives.
        TEKExchangeRunnerScope scope([&](const std::function<void()> &exchange) {
            std::thread worker([&] {
                ranOn.push_back(std::this_thread::get_id());
                exchange();
            });
            worker.join();
        });
        Server.Enqueue(TEKTestAnswer::Xml("<re_one/>"));
        std::unique_ptr<TEKXML> response;
        ASSERT_EQ(GetSrvXML(*Request("getdata"), response), ekpcrOK);
        EXPECT_EQ(response->Name(), "re_one");
        // A call of another thread goes its own way.
        std::thread other([&] {
            Server.Enqueue(TEKTestAnswer::Xml("<re_two/>"));
            std::unique_ptr<TEKXML> answer;
            EXPECT_EQ(GetSrvXML(*Request("getdata"), answer), ekpcrOK);
        });
        other.join();
    }
    // One entry only: the other thread's call and the call after the scope ran without the runner,
    // and all three reached the server.
    ASSERT_EQ(ranOn.size(), 1u);
    EXPECT_NE(ranOn[0], caller);
    // After the scope the exchange runs on the calling thread again.
    Server.Enqueue(TEKTestAnswer::Xml("<re_three/>"));
    std::unique_ptr<TEKXML> response;
    ASSERT_EQ(GetSrvXML(*Request("getdata"), response), ekpcrOK);
    EXPECT_EQ(ranOn.size(), 1u);
    EXPECT_EQ(Server.RequestCount(), 3u);
}

} // namespace

namespace {

// The probe tool run against the test server, as a user would run it.
class ProbeToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Running());
        // WEK_BIN_DIR is where the build placed the tool. A missing tool fails the test rather
        // than skipping it.
        Probe = fs::path(WEK_BIN_DIR) / "wek-probe";
        if (!fs::exists(Probe))
            FAIL() << "wek-probe is not built: " << Probe;
        char pattern[] = "/tmp/ekprobe-XXXXXX";
        Folder = ::mkdtemp(pattern);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!Folder.empty())
            fs::remove_all(Folder, ec);
    }

    // Runs the tool on the settings file; returns its exit status.
    int Run(const fs::path &ini, std::string &output)
    {
        // The ini path is single-quoted for the shell, and stderr is merged so log lines appear in
        // the output.
        const std::string command = Probe.string() + " '" + ini.string() + "' 2>&1";
        FILE *pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return -1;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            output.append(buf, n);
        const int status = ::pclose(pipe);
        // Gives -1 when popen fails or the tool did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TEKTestServer Server;
    fs::path Probe;
    fs::path Folder;
};

TEST_F(ProbeToolTest, ReportsBothCallsAndTheirAnswers)
{
    struct Row
    {
        const char *what;
        TEKTestIni ini;
        const char *serverInfoAnswer;
        int exitStatus;
        const char *target;
        std::vector<std::string> expected; // pieces of the output
    };
    TEKTestIni direct;
    TEKTestIni proxied;
    proxied.Host = "server.invalid";
    proxied.Port = 8080;
    proxied.Path = "wek";
    // These lines go under the connection section, so the probe talks to the test server as a
    // proxy for an unreachable host.
    proxied.Connection = {"proxyhost=127.0.0.1", "proxyport=" + std::to_string(Server.Port()),
                          "proxyuser=probe", "proxypass=pw"};
    // Exit 0 when both calls succeed and 1 when the serverinfo answer is an error root. The output
    // lists each call's result, the last call error, the answer text and a proxy summary.
    const std::vector<Row> rows = {
        {"direct",
         direct,
         "<re_serverinfo><version>2.1.2</version></re_serverinfo>",
         0,
         "/app",
         {"clientinit: ekpcrOK", "serverinfo: ekpcrOK", "last call error: 0\n",
          "<version>2.1.2</version>", "proxy: none"}},
        {"through a proxy",
         proxied,
         "<re_serverinfo/>",
         0,
         "http://server.invalid:8080/wek",
         {"proxy: 127.0.0.1:" + std::to_string(Server.Port()) + " as probe",
          "serverinfo: ekpcrOK"}},
        {"error answer",
         direct,
         "<error><c>6</c><t>db down</t></error>",
         1,
         "/app",
         {"serverinfo: ekpcrError", "last call error: 6 db down", "<t>db down</t>"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Server.ClearRequests();
        Server.Enqueue(TEKTestAnswer::Xml("<re_clientinit/>"));
        Server.Enqueue(TEKTestAnswer::Xml(row.serverInfoAnswer));
        const fs::path ini = Folder / "probe.ini";
        ASSERT_TRUE(Server.WriteIni(ini.string(), row.ini));
        std::string output;
        EXPECT_EQ(Run(ini, output), row.exitStatus) << output;
        for (const std::string &piece : row.expected)
            EXPECT_NE(output.find(piece), std::string::npos) << piece << "\n" << output;
        const auto reqs = Server.Requests();
        // The probe always sends two requests: clientinit with the built client version, then
        // serverinfo.
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_EQ(reqs[0].Target, row.target);
        EXPECT_NE(reqs[0].Body.find(std::string("<clientinit><version>") + WEK_CLIENT_VERSION +
                                    "</version></clientinit>"),
                  std::string::npos)
            << reqs[0].Body;
        EXPECT_NE(reqs[1].Body.find("<serverinfo"), std::string::npos) << reqs[1].Body;
    }
}

TEST_F(ProbeToolTest, FailsWhenTheServerCannotBeReached)
{
    TEKTestIni ini;
    ini.Port = TEKTestServer::DeadPort();
    const fs::path file = Folder / "WEK.ini";
    ASSERT_TRUE(Server.WriteIni(file.string(), ini));
    std::string output;
    EXPECT_EQ(Run(file, output), 1) << output;
    EXPECT_NE(output.find("clientinit: ekpcrError"), std::string::npos) << output;
    EXPECT_NE(output.find("last call error: 2 WEK.00002: http exception (cannot connect to "),
              std::string::npos)
        << output;
    // Log lines from the transport are echoed in the output behind "log: ".
    EXPECT_NE(output.find("log: call error: 7; Couldn't connect to server"), std::string::npos)
        << output;
}

TEST_F(ProbeToolTest, RefusesUnusableSettings)
{
    const fs::path file = Folder / "WEK.ini";
    // An empty host makes the settings unusable. The probe exits with 2 before sending any
    // request.
    std::ofstream(file) << "[connection]\nhost=\nport=80\n";
    std::string output;
    EXPECT_EQ(Run(file, output), 2) << output;
    EXPECT_NE(output.find("WEK.00004: invalid settings"), std::string::npos) << output;
    EXPECT_EQ(Server.RequestCount(), 0u);
}

} // namespace
