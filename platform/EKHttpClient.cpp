/*
 * Sends HTTP requests through one reused libcurl easy handle and keeps a cookie jar of its own
 * across them. HTTPMethod and PostStream both go to Perform, which resets the per-exchange state,
 * builds the header list (with the jar's Cookie header), sets every option afresh on the handle
 * and runs the transfer. While it runs, curl calls the static callbacks with this object as their
 * data. Each callback goes through Guarded, so an exception becomes FCallbackError instead of
 * unwinding through curl. Body limits, the cancel flag and Set-Cookie parsing all act from inside
 * those callbacks. Afterwards Perform turns curl's code or the kept callback error into ResultCode
 * and ResultText, and replaces the handle after any failure.
 */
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
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

// Strips spaces and tabs at the start, and at the end also CR and LF, so a header line loses its
// line ending; returns an empty string when nothing else is left.
std::string Trim(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// ASCII prefix test without regard to case; the cast to unsigned char keeps tolower defined for
// bytes above 0x7F. A string shorter than the prefix never matches.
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
    // Example: 1048576 is a whole multiple of 1 << 20 and gives "1 MB"; 1000000 gives "1000000
    // bytes".
    if (bytes % (1ull << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Unlike Trim, works on a view without copying and strips only spaces and tabs, at both ends.
std::string_view TrimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Control characters other than the tab end a cookie: a NUL would cut the
// header line short, a line break would split it.
bool HasControl(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

// The host of a URL (lower case) and the default path of a cookie set in
// the answer to it (RFC 6265 5.1.4): the URL's path up to its last "/",
// or "/".
struct TCookieScope
{
    std::string Host;
    std::string Path = "/";
};

TCookieScope CookieScopeOf(std::string_view url)
{
    TCookieScope scope;
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    // The min turns npos into the end of the URL when no path, query or fragment follows the
    // authority.
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    std::string_view authority = url.substr(start, end - start);
    // rfind makes the host start after the last "@", so any user info is dropped.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    const std::size_t hostEnd =
        authority.starts_with('[') ? authority.find(']') : authority.find(':');
    scope.Host = LowerAscii(authority.substr(
        0, hostEnd == std::string_view::npos ? hostEnd
                                             : hostEnd + (authority.starts_with('[') ? 1 : 0)));
    std::string_view path = url.substr(end);
    path = path.substr(0, path.find_first_of("?#"));
    const std::size_t lastSlash = path.rfind('/');
    // The default "/" stays when the path is empty, does not start with "/", or has its only slash
    // first.
    if (path.starts_with('/') && lastSlash > 0)
        scope.Path = std::string(path.substr(0, lastSlash));
    return scope;
}

// Reads min to max digits at pos; false when there are fewer or when a
// further digit follows.
bool ReadDigits(std::string_view s, std::size_t &pos, int min, int max, int &value)
{
    // Example: "09" with min 1 and max 2 gives 9. For "2021" with max 2, it reads "20", sees a
    // further digit and fails. This keeps a four-digit year from being taken as a day or an hour.
    int count = 0;
    value = 0;
    while (pos < s.size() && count < max && IsDigit(s[pos])) {
        value = value * 10 + (s[pos++] - '0');
        ++count;
    }
    return count >= min && (pos >= s.size() || !IsDigit(s[pos]));
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    // Shifts the year so it starts in March, which puts the leap day last. Example: 1970-01-01
    // traces to era 4 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// An Expires date as RFC 6265 5.1.1 reads it, in seconds since 1970 UTC;
// none when it is no date. Takes the forms servers send: "Wed, 09 Jun 2021
// 10:18:14 GMT", "Wednesday, 09-Jun-21 10:18:14 GMT", "Wed Jun  9 10:18:14
// 2021".
std::optional<std::int64_t> ParseCookieDate(std::string_view text)
{
    // Digits, letters and ':' are no delimiters, so "10:18:14" stays one token while "09-Jun-21"
    // splits at the '-' characters.
    const auto isDelimiter = [](unsigned char c) {
        return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
               (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
    };
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
    std::size_t i = 0;
    // Each token fills the first still-missing field it matches, tried in the order time, day,
    // month, year. Tokens matching none, such as "Wed" or "GMT", are skipped. For "Wed, 09 Jun
    // 2021 10:18:14 GMT": "09" becomes the day and "Jun" month 6. "2021" fails as a time and as a
    // day, then becomes the year. "10:18:14" becomes the time.
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t from = i;
        while (i < text.size() && !isDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        const std::string_view token = text.substr(from, i - from);
        // An empty token only comes from delimiters at the end of the text.
        if (token.empty())
            continue;
        std::size_t pos = 0;
        int h = 0, m = 0, sec = 0;
        // Hour, minute and second are each one or two digits, joined by ':'. The && chain stops at
        // the first part that fails.
        if (!haveTime && ReadDigits(token, pos, 1, 2, h) && pos < token.size() &&
            token[pos++] == ':' && ReadDigits(token, pos, 1, 2, m) && pos < token.size() &&
            token[pos++] == ':' && ReadDigits(token, pos, 1, 2, sec)) {
            haveTime = true;
            hour = h;
            minute = m;
            second = sec;
            continue;
        }
        // pos is reset because the failed time attempt may have moved it.
        if (pos = 0; !haveDay && ReadDigits(token, pos, 1, 2, day)) {
            haveDay = true;
            continue;
        }
        // Only the first three letters count, so "Jun" and "June" both give 6.
        if (!haveMonth && token.size() >= 3) {
            const std::string name = LowerAscii(token.substr(0, 3));
            for (int k = 0; k < 12 && !haveMonth; ++k)
                if (name == kMonths[k]) {
                    haveMonth = true;
                    month = k + 1;
                }
            if (haveMonth)
                continue;
        }
        if (pos = 0; !haveYear && ReadDigits(token, pos, 2, 4, year))
            haveYear = true;
    }
    if (!haveTime || !haveDay || !haveMonth || !haveYear)
        return std::nullopt;
    // Two-digit years: 70 to 99 become 19xx and 0 to 69 become 20xx, so "21" becomes 2021 and "99"
    // becomes 1999.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    // Impossible fields are refused only after the year is complete, so that 29 Feb is judged in
    // the right year. Years before 1601 are refused too.
    if (day < 1 || day > DaysInMonth(year, month) || year < 1601 || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// A Max-Age value in seconds (RFC 6265 5.2.2), saturated at the ends of the
// range; none when it is no number.
std::optional<std::int64_t> ParseMaxAge(std::string_view text)
{
    // Example: "-5" gives -5 and "120" gives 120. "+5", "1.5" and "" give none.
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit))
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        // The check comes before the multiplication so that the step can never overflow. Too many
        // digits stop at INT64_MAX, and its negation stays in range.
        if (value > (INT64_MAX - 9) / 10) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Owns a curl header list and frees it when the scope ends, so in Perform the list lives exactly
// as long as the transfer.
struct TSlist
{
    curl_slist *List = nullptr;
    ~TSlist() { curl_slist_free_all(List); }
    void Add(const std::string &line) { List = curl_slist_append(List, line.c_str()); }
};

} // namespace

// The handle stays null when curl_easy_init fails; Perform tries to make one again.
TEKHttpClient::TEKHttpClient()
{
    GlobalInit();
    FCurl = curl_easy_init();
}

// Cleanup also drops any connection the old handle kept open, so the next exchange connects anew.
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

// Cookies, proxy, timeouts, limits and the limit and cause texts are kept.
void TEKHttpClient::Clear()
{
    FDocument.clear();
    FMimeType.clear();
    FResponse.clear();
    FHeaders.clear();
    FResultCode = 0;
    FResultText.clear();
}

// An injected clock takes precedence over the system clock.
std::int64_t TEKHttpClient::CookieNow() const
{
    if (FCookieClock)
        return FCookieClock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Expired cookies are skipped but not removed, since this method is const. StoreCookie drops them
// when it evicts or replaces.
std::vector<TEKHttpClient::TEKCookie> TEKHttpClient::Cookies() const
{
    const std::int64_t now = CookieNow();
    std::vector<TEKCookie> out;
    for (const TStoredCookie &c : FCookies)
        if (CookieLive(c, now))
            out.emplace_back(c.Name, c.Value);
    return out;
}

// Example: a jar holding a=1 and b=2 gives "a=1; b=2". An empty jar gives "", and Perform then
// sends no Cookie header.
std::string TEKHttpClient::CookieHeader() const
{
    const std::int64_t now = CookieNow();
    std::string out;
    for (const TStoredCookie &c : FCookies) {
        if (!CookieLive(c, now))
            continue;
        if (!out.empty())
            out += "; ";
        out += c.Name;
        out += '=';
        out += c.Value;
    }
    return out;
}

void TEKHttpClient::StoreCookie(const std::string &setCookieValue, const std::string &requestUrl)
{
    const std::string_view text = setCookieValue;
    // Everything before the first ';' is the name=value pair. With no ';', semicolon is npos and
    // the attribute loop never runs.
    const std::size_t semicolon = text.find(';');
    const std::string_view pair = text.substr(0, semicolon);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos)
        return;
    const std::string_view name = TrimSpaces(pair.substr(0, eq));
    const std::string_view value = TrimSpaces(pair.substr(eq + 1));
    // A cookie that is too large is dropped whole, not cut down.
    if (name.empty() || name.size() + value.size() > kMaxCookieBytes || HasControl(name) ||
        HasControl(value))
        return;

    // Domain and path default to the request's. With an empty requestUrl the host is empty and the
    // path is "/".
    const TCookieScope scope = CookieScopeOf(requestUrl);
    std::string domain = scope.Host;
    std::string path = scope.Path;
    std::optional<std::int64_t> maxAge, expires;
    // Of attributes named twice, the last counts.
    for (std::size_t from = semicolon; from != std::string_view::npos;) {
        // Each pass takes the text between this ';' and the next. Example: "a=1; Path=/x;
        // Max-Age=60" yields the attributes "Path=/x" and "Max-Age=60".
        const std::size_t next = text.find(';', from + 1);
        const std::string_view attribute = text.substr(from + 1, next - from - 1);
        from = next;
        const std::size_t ae = attribute.find('=');
        // Attribute names compare without regard to case. An attribute without '=' gets an empty
        // value.
        const std::string attrName = LowerAscii(TrimSpaces(attribute.substr(0, ae)));
        const std::string_view attrValue = ae == std::string_view::npos
                                               ? std::string_view()
                                               : TrimSpaces(attribute.substr(ae + 1));
        // This applies to any attribute, which is then treated as absent.
        if (attrValue.size() > kMaxCookieAttributeBytes)
            continue;
        if (attrName == "expires") {
            // A date that does not parse leaves any earlier Expires in force.
            if (const auto when = ParseCookieDate(attrValue))
                expires = when;
        } else if (attrName == "max-age") {
            if (const auto seconds = ParseMaxAge(attrValue))
                maxAge = seconds;
        } else if (attrName == "domain") {
            // The leading dot is dropped, so ".srv" and "srv" name the same cookie. An empty
            // Domain keeps the request host.
            std::string_view d = attrValue;
            if (d.starts_with('.'))
                d.remove_prefix(1);
            if (!d.empty())
                domain = LowerAscii(d);
        } else if (attrName == "path") {
            // A Path not starting with "/", including an empty one, falls back to the request's
            // default path.
            path = attrValue.starts_with('/') ? std::string(attrValue) : scope.Path;
        }
    }

    const std::int64_t now = CookieNow();
    std::optional<std::int64_t> expiry = expires;
    // Max-Age wins over Expires whatever their order. Example: with now 1000, Max-Age 60 gives
    // 1060. Max-Age 0 gives INT64_MIN, which deletes the cookie below. A huge value saturates at
    // INT64_MAX.
    if (maxAge)
        expiry = *maxAge <= 0 ? INT64_MIN : *maxAge > INT64_MAX - now ? INT64_MAX : now + *maxAge;
    auto same = std::find_if(FCookies.begin(), FCookies.end(), [&](const TStoredCookie &c) {
        return c.Name == name && c.Domain == domain && c.Path == path;
    });
    // An expiry already past deletes the matching cookie, and the new one is never stored.
    if (expiry && *expiry <= now) {
        if (same != FCookies.end())
            FCookies.erase(same);
        return;
    }
    // A replacement keeps its place, so Cookies stays in first-seen order. Its fresh serial still
    // counts it as recently set when the jar evicts.
    if (same != FCookies.end()) {
        same->Value = value;
        same->Expires = expiry;
        same->Stored = ++FCookieSerial;
        return;
    }
    // Eviction runs in two steps: first every expired cookie goes, then, if the jar is still full,
    // the one with the smallest Stored serial.
    if (FCookies.size() >= kMaxCookies)
        std::erase_if(FCookies, [&](const TStoredCookie &c) { return !CookieLive(c, now); });
    if (FCookies.size() >= kMaxCookies)
        FCookies.erase(std::min_element(
            FCookies.begin(), FCookies.end(),
            [](const TStoredCookie &a, const TStoredCookie &b) { return a.Stored < b.Stored; }));
    FCookies.push_back({std::string(name), std::string(value), std::move(domain), std::move(path),
                        expiry, ++FCookieSerial});
}

// Sends FDocument with the type set by SetMimeType, and always keeps the answer.
bool TEKHttpClient::HTTPMethod(const std::string &method, const std::string &url)
{
    return Perform(method, url, FMimeType, nullptr, true);
}

// The body is used through a pointer only during this call, so it needs to live only that long.
bool TEKHttpClient::PostStream(const std::string &url, const std::string &mimeType,
                               const TEKHttpBody &body, bool keepResponse)
{
    return Perform("POST", url, mimeType, &body, keepResponse);
}

namespace {

// "host:port" of an address, with or without its scheme.
std::string HostAndPort(const std::string &url)
{
    std::string rest = url;
    if (const std::size_t scheme = rest.find("://"); scheme != std::string::npos)
        rest = rest.substr(scheme + 3);
    return rest.substr(0, rest.find('/'));
}

// Only the first ASCII letter is lowered, so "Connection refused" reads "connection refused"
// inside a sentence.
std::string LowerFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

} // namespace

void TEKHttpClient::DescribeFailure(void *handle, int code, const std::string &url)
{
    CURL *curl = static_cast<CURL *>(handle);
    const std::string where = HostAndPort(url);
    long osErrno = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
    // CURLINFO_OS_ERRNO stays 0 when the system gave no error, and the detail is then empty.
    FCauseDetail = osErrno != 0 ? LowerFirst(std::strerror(static_cast<int>(osErrno))) : "";
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        FCauseText = "cannot connect to " + where;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        // Cutting at the last ':' drops the port. Without any ':', the whole string stays.
        FCauseText = "cannot find the server " + where.substr(0, where.rfind(':'));
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        FCauseText = "cannot find the proxy";
        break;
    case CURLE_OPERATION_TIMEDOUT:
        FCauseText = "no answer from " + where + " in time";
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        FCauseText = "the connection to " + where + " broke off";
        break;
    default:
        FCauseText = LowerFirst(curl_easy_strerror(static_cast<CURLcode>(code)));
        break;
    }
}

bool TEKHttpClient::Perform(const std::string &method, const std::string &url,
                            const std::string &mimeType, const TEKHttpBody *body, bool keepResponse)
{
    // Every result field is reset first, so a failure at any later step shows nothing from the
    // previous exchange.
    FResponse.clear();
    FHeaders.clear();
    FResultCode = 0;
    FResultText.clear();
    FLimitText.clear();
    FCauseText.clear();
    FCauseDetail.clear();
    FReceived = 0;
    FCancelled = false;
    // A cancel before the start leaves the handle untouched.
    if (CancelRequested()) {
        FCancelled = true;
        FResultCode = CURLE_ABORTED_BY_CALLBACK;
        FResultText = kCallCancelledText;
        return false;
    }
    // A handle lost to a failed curl_easy_init or renewal is tried once more here.
    if (!FCurl)
        RenewHandle();
    auto *curl = static_cast<CURL *>(FCurl);
    if (!curl) {
        FResultCode = CURLE_FAILED_INIT;
        FResultText = curl_easy_strerror(CURLE_FAILED_INIT);
        return false;
    }
    // The callbacks read these fields during curl_easy_perform.
    FKeepResponse = keepResponse;
    FBody = body;
    FRequestUrl = url;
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
    // NOSIGNAL keeps curl from using signals for its timeouts, which a process with other threads
    // needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.List);
    // Redirects are not followed; a 3xx answer completes the exchange with that status.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, FConnectMs);
    // Fewer than 1 byte per second for FStallSeconds seconds is how the stall time-out is made.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, FStallSeconds);
    // 0 is curl's "no limit", so a zero or negative FCallSeconds leaves the call unlimited.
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
    // A port that is no number, or lies outside 1 to 65535, is passed as 0, which leaves curl to
    // its default.
    long proxyPort = 0;
    if (!FProxyHost.empty()) {
        const std::optional<int> port = ReadInteger(FProxyPort);
        if (port && *port > 0 && *port <= 65535)
            proxyPort = *port;
    }
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, proxyPort);
    // A null user clears any credentials set on this handle by an earlier exchange.
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME,
                     FProxyUser.empty() ? nullptr : FProxyUser.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD,
                     FProxyUser.empty() ? nullptr : FProxyPassword.c_str());

    // The handle keeps its options between calls, so each one is set every time. Clearing
    // CUSTOMREQUEST makes a plain POST after, say, a "PUT".
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else {
        // POST stays on so that the body is sent; the custom method only replaces the word in the
        // request line.
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body) {
        // A null POSTFIELDS makes curl take the body from OnRead. The size given up front lets
        // curl send Content-Length and know where the body ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &TEKHttpClient::OnRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &TEKHttpClient::OnSeek);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->Size));
    } else {
        // The seek callback is cleared so that curl never calls OnSeek without a body. curl does
        // not copy POSTFIELDS, so FDocument must stay unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, nullptr);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(FDocument.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, FDocument.data());
    }

    // The start time tells the two time-outs apart below.
    const auto started = std::chrono::steady_clock::now();
    const CURLcode rc = curl_easy_perform(curl);
    // The body belongs to the caller; clearing the pointer keeps it from being used after this
    // call.
    FBody = nullptr;
    // The list dies with this frame; curl must not keep a pointer to it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    // A kept callback error wins even over a success code from curl, which then becomes
    // CURLE_ABORTED_BY_CALLBACK.
    if (!FCallbackError.empty() || rc != CURLE_OK) {
        // What was received is incomplete and goes with the failure; its
        // memory is given back at once.
        std::string().swap(FResponse);
        if (!FCallbackError.empty()) {
            // Example: a body over the limit makes OnWrite refuse. curl then ends with a write
            // error, and the text reads "receiving the response body failed: the answer is larger
            // than 1 MB".
            FResultCode = static_cast<int>(rc != CURLE_OK ? rc : CURLE_ABORTED_BY_CALLBACK);
            FResultText = std::move(FCallbackError);
            FCallbackError.clear();
        } else {
            FResultCode = static_cast<int>(rc);
            FResultText = curl_easy_strerror(rc);
            DescribeFailure(curl, rc, url);
            // Both time limits end in the same code; the overall one is the
            // one whose time has run out.
            if (rc == CURLE_OPERATION_TIMEDOUT && FCallSeconds > 0 &&
                std::chrono::steady_clock::now() - started >=
                    std::chrono::seconds(FCallSeconds) - std::chrono::milliseconds(50)) {
                // Example: with FCallSeconds 300, a time-out after 299.96 s counts as the overall
                // limit, thanks to the 50 ms margin. A stall time-out after 90 s does not, and
                // LimitText stays empty.
                FLimitText = "the call took longer than " + std::to_string(FCallSeconds) + " s";
                FResultText += ": " + FLimitText;
            }
        }
        // A transfer that failed half-way may leave the handle in a state
        // that fails every later one; the next exchange starts clean.
        RenewHandle();
        return false;
    }
    // On success FResultText keeps the reason phrase that TakeHeaderLine took from the status
    // line.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    FResultCode = static_cast<int>(status);
    return true;
}

// The inner try blocks catch a failed allocation while the message is built, so noexcept holds and
// the failure value is still returned.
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

// With content decoding on, curl passes the data already decoded, so FReceived counts decoded
// bytes.
std::size_t TEKHttpClient::OnWrite(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *client = static_cast<TEKHttpClient *>(self);
    // Any count other than the one offered makes curl abort the transfer.
    return client->Guarded("receiving the response body", std::size_t{0}, [&] {
        const std::size_t n = size * count;
        // The count grows before the check, so the piece that crosses the limit is refused whole.
        // Example: at limit 1048576 with 1048000 received, a 1000-byte piece makes 1049000 and is
        // refused.
        client->FReceived += n;
        if (!client->WithinLimit(client->FReceived, true))
            return std::size_t{0};
        if (client->FReceiveHook)
            client->FReceiveHook(n);
        // When keepResponse is false, a piece is still counted and passed to the hook but not
        // stored.
        if (client->FKeepResponse)
            client->FResponse.append(data, n);
        return n;
    });
}

// FMaxBody 0 means no limit.
bool TEKHttpClient::WithinLimit(std::uint64_t bytes, bool decoded)
{
    if (FMaxBody == 0 || bytes <= FMaxBody)
        return true;
    // Only the first limit text is kept, so when both the raw and the decoded count exceed the
    // limit, the check that noticed first names it.
    if (FLimitText.empty())
        FLimitText = std::string(decoded ? "the decoded answer" : "the answer") +
                     " is larger than " + SizeText(FMaxBody);
    FCallbackError = "receiving the response body failed: " + FLimitText;
    return false;
}

// A non-zero return makes curl abort the transfer. curl also calls this while connecting and
// waiting, which is how the cancel flag ends an exchange that has stalled.
int TEKHttpClient::OnProgress(void *self, long long, long long dlNow, long long, long long)
{
    auto *client = static_cast<TEKHttpClient *>(self);
    return client->Guarded("receiving the response body", 1, [&] {
        if (client->CancelRequested()) {
            client->FCancelled = true;
            client->FCallbackError = kCallCancelledText;
            return 1;
        }
        // dlNow is the raw count as it arrives, so a compressed body is caught here before
        // decoding grows it. A negative count is taken as 0.
        return client->WithinLimit(static_cast<std::uint64_t>(dlNow < 0 ? 0 : dlNow), false) ? 0
                                                                                             : 1;
    });
}

// An exception, for example from StoreCookie, fails the exchange.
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
        // Example: "HTTP/1.1 200 OK" gives sp1 8 and sp2 12, so the text is "OK". "HTTP/2 200" has
        // no second space, so the text is empty.
        const std::size_t sp1 = line.find(' ');
        const std::size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
        FResultText = sp2 == std::string::npos ? std::string() : Trim(line.substr(sp2 + 1));
        return length;
    }
    // The blank line that ends the header block is not stored.
    if (line.empty())
        return length;
    // 11 is the length of "Set-Cookie:". The value keeps its leading space, which StoreCookie
    // trims.
    if (StartsWithNoCase(line, "Set-Cookie:"))
        StoreCookie(line.substr(11), FRequestUrl);
    // A body of announced length is received without regrowing the buffer;
    // one announced above the limit is refused before it comes.
    if (StartsWithNoCase(line, "Content-Length:")) {
        // A length that is no number is left to the body's own count.
        const std::optional<std::int64_t> length = ReadInt64(TrimText(line.substr(15)));
        // A missing, unparsable, zero or negative length gives 0, which always passes the limit.
        const unsigned long long announced =
            length && *length > 0 ? static_cast<unsigned long long>(*length) : 0;
        // Returning 0 makes curl abort before any body byte arrives.
        if (!WithinLimit(announced, false))
            return 0;
        // The reservation is capped at 256 MB whatever the limit is.
        if (FKeepResponse && announced > 0 && announced <= (256ull << 20))
            FResponse.reserve(static_cast<std::size_t>(announced));
    }
    // Only lines after the last status line remain, since each status line clears the list.
    FHeaders.push_back(std::move(line));
    return length;
}

std::size_t TEKHttpClient::OnRead(char *buf, std::size_t size, std::size_t count, void *self)
{
    auto *client = static_cast<TEKHttpClient *>(self);
    return client->Guarded("reading the request body", std::size_t{CURL_READFUNC_ABORT}, [&] {
        // Returning 0 tells curl the body has ended; this happens when there is no body or no Read
        // function.
        if (!client->FBody || !client->FBody->Read)
            return std::size_t{0};
        const std::size_t n = client->FBody->Read(buf, size * count);
        // ReadAbort is mapped to curl's abort value, which fails the transfer.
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
        // A Rewind that returns false makes curl fail the transfer rather than send a partial body
        // again.
        return client->FBody->Rewind() ? int{CURL_SEEKFUNC_OK} : int{CURL_SEEKFUNC_FAIL};
    });
}
