#include "EKHttpClient.h"

#include "EKCodecs.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <chrono>
#include <mutex>
#include <optional>

namespace {

// The result text of an exchange that the cancel flag ended.
const char kCancelledText[] = "the call was cancelled";

std::string Trim(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

bool StartsWithNoCase(const std::string &s, const char *prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// curl_global_init is not thread-safe; the first client of the process runs it.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A body limit as the user set it: whole megabytes where it is one.
std::string SizeText(std::uint64_t bytes)
{
    if (bytes % (1ull << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

struct TSlist
{
    curl_slist *List = nullptr;
    ~TSlist() { curl_slist_free_all(List); }
    void Add(const std::string &line) { List = curl_slist_append(List, line.c_str()); }
};

} // namespace

TEKHttpClient::TEKHttpClient()
{
    GlobalInit();
    FCurl = curl_easy_init();
}

void TEKHttpClient::RenewHandle()
{
    if (FCurl)
        curl_easy_cleanup(static_cast<CURL *>(FCurl));
    FCurl = curl_easy_init();
}

TEKHttpClient::~TEKHttpClient()
{
    if (FCurl)
        curl_easy_cleanup(static_cast<CURL *>(FCurl));
}

void TEKHttpClient::SetProxy(const std::string &host, const std::string &port,
                             const std::string &user, const std::string &password)
{
    FProxyHost = host;
    FProxyPort = port;
    FProxyUser = user;
    FProxyPassword = password;
}

void TEKHttpClient::SetTimeouts(long connectMs, long stallSeconds)
{
    FConnectMs = connectMs;
    FStallSeconds = stallSeconds;
}

void TEKHttpClient::SetLimits(std::uint64_t maxBodyBytes, long callSeconds)
{
    FMaxBody = maxBodyBytes;
    FCallSeconds = callSeconds;
}

void TEKHttpClient::Clear()
{
    FDocument.clear();
    FMimeType.clear();
    FResponse.clear();
    FHeaders.clear();
    FResultCode = 0;
    FResultText.clear();
}

std::string TEKHttpClient::CookieHeader() const
{
    std::string out;
    for (const auto &[name, value] : FCookies) {
        if (!out.empty())
            out += "; ";
        out += name;
        out += '=';
        out += value;
    }
    return out;
}

void TEKHttpClient::StoreCookie(const std::string &setCookieValue)
{
    const std::string pair = setCookieValue.substr(0, setCookieValue.find(';'));
    const std::size_t eq = pair.find('=');
    if (eq == std::string::npos)
        return;
    std::string name = Trim(pair.substr(0, eq));
    std::string value = Trim(pair.substr(eq + 1));
    if (name.empty())
        return;
    auto it = std::find_if(FCookies.begin(), FCookies.end(),
                           [&](const TEKCookie &c) { return c.first == name; });
    if (it != FCookies.end())
        it->second = std::move(value);
    else
        FCookies.emplace_back(std::move(name), std::move(value));
}

bool TEKHttpClient::HTTPMethod(const std::string &method, const std::string &url)
{
    return Perform(method, url, FMimeType, nullptr, true);
}

bool TEKHttpClient::PostStream(const std::string &url, const std::string &mimeType,
                               const TEKHttpBody &body, bool keepResponse)
{
    return Perform("POST", url, mimeType, &body, keepResponse);
}

bool TEKHttpClient::Perform(const std::string &method, const std::string &url,
                            const std::string &mimeType, const TEKHttpBody *body, bool keepResponse)
{
    FResponse.clear();
    FHeaders.clear();
    FResultCode = 0;
    FResultText.clear();
    FLimitText.clear();
    FReceived = 0;
    FCancelled = false;
    if (CancelRequested()) {
        FCancelled = true;
        FResultCode = CURLE_ABORTED_BY_CALLBACK;
        FResultText = kCancelledText;
        return false;
    }
    if (!FCurl)
        RenewHandle();
    auto *curl = static_cast<CURL *>(FCurl);
    if (!curl) {
        FResultCode = CURLE_FAILED_INIT;
        FResultText = curl_easy_strerror(CURLE_FAILED_INIT);
        return false;
    }
    FKeepResponse = keepResponse;
    FBody = body;
    FCallbackError.clear();

    TSlist headers;
    if (!mimeType.empty())
        headers.Add("Content-Type: " + mimeType);
    const std::string cookies = CookieHeader();
    if (!cookies.empty())
        headers.Add("Cookie: " + cookies);
    // curl would hold back larger bodies waiting for "100 Continue"; the
    // server is not asked to take part in that.
    headers.Add("Expect:");
    // Decoding is switched on below, which would also ask the server for
    // compression: the client asks for none, it only decodes what comes.
    headers.Add("Accept-Encoding:");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.List);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, FConnectMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, FStallSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, FCallSeconds > 0 ? FCallSeconds : 0L);
    // The progress callback sees the body bytes as sent, before decoding.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TEKHttpClient::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TEKHttpClient::OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TEKHttpClient::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);

    // An empty string switches every proxy off, the environment's included.
    curl_easy_setopt(curl, CURLOPT_PROXY, FProxyHost.c_str());
    long proxyPort = 0;
    if (!FProxyHost.empty()) {
        const std::optional<int> port = ReadInteger(FProxyPort);
        if (port && *port > 0 && *port <= 65535)
            proxyPort = *port;
    }
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, proxyPort);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME,
                     FProxyUser.empty() ? nullptr : FProxyUser.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD,
                     FProxyUser.empty() ? nullptr : FProxyPassword.c_str());

    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TEKHttpClient::OnRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &TEKHttpClient::OnSeek);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->Size));
    } else {
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, nullptr);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(FDocument.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, FDocument.data());
    }

    const auto started = std::chrono::steady_clock::now();
    const CURLcode rc = curl_easy_perform(curl);
    FBody = nullptr;
    // The list dies with this frame; curl must not keep a pointer to it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (!FCallbackError.empty() || rc != CURLE_OK) {
        // What was received is incomplete and goes with the failure; its
        // memory is given back at once.
        std::string().swap(FResponse);
        if (!FCallbackError.empty()) {
            FResultCode = static_cast<int>(rc != CURLE_OK ? rc : CURLE_ABORTED_BY_CALLBACK);
            FResultText = std::move(FCallbackError);
            FCallbackError.clear();
        } else {
            FResultCode = static_cast<int>(rc);
            FResultText = curl_easy_strerror(rc);
            // Both time limits end in the same code; the overall one is the
            // one whose time has run out.
            if (rc == CURLE_OPERATION_TIMEDOUT && FCallSeconds > 0 &&
                std::chrono::steady_clock::now() - started >=
                    std::chrono::seconds(FCallSeconds) - std::chrono::milliseconds(50)) {
                FLimitText = "the call took longer than " + std::to_string(FCallSeconds) + " s";
                FResultText += ": " + FLimitText;
            }
        }
        // A transfer that failed half-way may leave the handle in a state
        // that fails every later one; the next exchange starts clean.
        RenewHandle();
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    FResultCode = static_cast<int>(status);
    return true;
}

template <typename R, typename F>
R TEKHttpClient::Guarded(const char *step, R failure, F &&body) noexcept
{
    try {
        return body();
    } catch (const std::exception &e) {
        try {
            FCallbackError = std::string(step) + " failed: " + e.what();
        } catch (...) {
        }
    } catch (...) {
        try {
            FCallbackError = std::string(step) + " failed";
        } catch (...) {
        }
    }
    return failure;
}

std::size_t TEKHttpClient::OnWrite(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *client = static_cast<TEKHttpClient *>(self);
    // Any count other than the one offered makes curl abort the transfer.
    return client->Guarded("receiving the response body", std::size_t{0}, [&] {
        const std::size_t n = size * count;
        client->FReceived += n;
        if (!client->WithinLimit(client->FReceived, true))
            return std::size_t{0};
        if (client->FReceiveHook)
            client->FReceiveHook(n);
        if (client->FKeepResponse)
            client->FResponse.append(data, n);
        return n;
    });
}

bool TEKHttpClient::WithinLimit(std::uint64_t bytes, bool decoded)
{
    if (FMaxBody == 0 || bytes <= FMaxBody)
        return true;
    if (FLimitText.empty())
        FLimitText = std::string(decoded ? "the decoded answer" : "the answer") +
                     " is larger than " + SizeText(FMaxBody);
    FCallbackError = "receiving the response body failed: " + FLimitText;
    return false;
}

int TEKHttpClient::OnProgress(void *self, long long, long long dlNow, long long, long long)
{
    auto *client = static_cast<TEKHttpClient *>(self);
    return client->Guarded("receiving the response body", 1, [&] {
        if (client->CancelRequested()) {
            client->FCancelled = true;
            client->FCallbackError = kCancelledText;
            return 1;
        }
        return client->WithinLimit(static_cast<std::uint64_t>(dlNow < 0 ? 0 : dlNow), false) ? 0
                                                                                             : 1;
    });
}

std::size_t TEKHttpClient::OnHeader(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *client = static_cast<TEKHttpClient *>(self);
    return client->Guarded("receiving the response headers", std::size_t{0},
                           [&] { return client->TakeHeaderLine(data, size * count); });
}

std::size_t TEKHttpClient::TakeHeaderLine(const char *data, std::size_t length)
{
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (StartsWithNoCase(line, "HTTP/")) {
        // A new status line: what came before belonged to an interim answer
        // (100 Continue, a proxy's tunnel answer).
        FHeaders.clear();
        const std::size_t sp1 = line.find(' ');
        const std::size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
        FResultText = sp2 == std::string::npos ? std::string() : Trim(line.substr(sp2 + 1));
        return length;
    }
    if (line.empty())
        return length;
    if (StartsWithNoCase(line, "Set-Cookie:"))
        StoreCookie(line.substr(11));
    // A body of announced length is received without regrowing the buffer;
    // one announced above the limit is refused before it comes.
    if (StartsWithNoCase(line, "Content-Length:")) {
        // A length that is no number is left to the body's own count.
        const std::optional<std::int64_t> length = ReadInt64(TrimText(line.substr(15)));
        const unsigned long long announced =
            length && *length > 0 ? static_cast<unsigned long long>(*length) : 0;
        if (!WithinLimit(announced, false))
            return 0;
        if (FKeepResponse && announced > 0 && announced <= (256ull << 20))
            FResponse.reserve(static_cast<std::size_t>(announced));
    }
    FHeaders.push_back(std::move(line));
    return length;
}

std::size_t TEKHttpClient::OnRead(char *buf, std::size_t size, std::size_t count, void *self)
{
    auto *client = static_cast<TEKHttpClient *>(self);
    return client->Guarded("reading the request body", std::size_t{CURL_READFUNC_ABORT}, [&] {
        if (!client->FBody || !client->FBody->Read)
            return std::size_t{0};
        const std::size_t n = client->FBody->Read(buf, size * count);
        if (n == TEKHttpBody::ReadAbort)
            return std::size_t{CURL_READFUNC_ABORT};
        return n;
    });
}

int TEKHttpClient::OnSeek(void *self, long long offset, int origin)
{
    auto *client = static_cast<TEKHttpClient *>(self);
    return client->Guarded("rewinding the request body", int{CURL_SEEKFUNC_FAIL}, [&] {
        // Only a restart from the first byte is ever asked for.
        if (!client->FBody || !client->FBody->Rewind || offset != 0 || origin != SEEK_SET)
            return int{CURL_SEEKFUNC_CANTSEEK};
        return client->FBody->Rewind() ? int{CURL_SEEKFUNC_OK} : int{CURL_SEEKFUNC_FAIL};
    });
}
