/*
 * Serves the demo server's XML requests. HandleRequest parses the body and sends login to Login;
 * every other request goes through Dispatch under FMutex, which picks a handler by the root
 * element's name and turns any Failure or other exception into an "error" answer. Sessions live in
 * FSessions under a random cookie token and expire after SessionIdle. Each session holds per-form
 * instance state (browse query, offset, sort field) and the report documents that actions prepare
 * until GetDoc fetches them. Login throttles wrong passwords per user name and per peer address,
 * and runs the slow hash outside FMutex, bounded by FVerifyMutex.
 */
#include "EKSrvHandler.h"

#include "EKCodecs.h"
#include "EKHtml.h"
#include "EKSrvDemo.h"
#include "EKVersion.h"
#include "EKWin1250.h"
#include "EKXML.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

// A request that cannot be served: becomes an "error" answer.
class TEKSrvHandler::Failure : public std::runtime_error
{
public:
    // Carries the error code that the "error" answer sends beside the text. Dispatch and
    // HandleUpload catch it, so a Failure thrown by any helper ends the whole request.
    Failure(int code, const std::string &text) : std::runtime_error(text), Code(code) {}
    int Code;
};

namespace {

// Texts written without CDATA (captions, messages, error texts, attribute
// values) must not contain markup: the client reads them verbatim.
std::string Plain(std::string_view text)
{
    // Replaces markup characters one for one instead of escaping them, so the length never
    // changes: a<b> & "c" becomes a(b) + 'c'.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<':
            out += '(';
            break;
        case '>':
            out += ')';
            break;
        case '&':
            out += '+';
            break;
        case '"':
            out += '\'';
            break;
        default:
            out += c;
        }
    }
    return out;
}

size_t Utf8Length(std::string_view t)
{
    // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "Novák" is six bytes and
    // five characters. It gives the length limit of string fields.
    return static_cast<size_t>(std::count_if(
        t.begin(), t.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string NowCompact()
{
    // Local time as fourteen digits, year first; the 16-byte buffer holds the 14 digits and the
    // terminator.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%Y%m%d%H%M%S", &tm);
    return b;
}

std::string CompactToDisplay(const std::string &c)
{
    // Turns a compact date or date-time into day.month.year: "19800521" gives "21.05.1980" and
    // "20261211143000" gives "11.12.2026 14:30:00". Text of any other length comes back unchanged.
    if (c.size() == 8)
        return c.substr(6, 2) + "." + c.substr(4, 2) + "." + c.substr(0, 4);
    if (c.size() == 14)
        return c.substr(6, 2) + "." + c.substr(4, 2) + "." + c.substr(0, 4) + " " + c.substr(8, 2) +
               ":" + c.substr(10, 2) + ":" + c.substr(12, 2);
    return c;
}

std::string RecNumberText(int64_t v)
{
    // A document number keeps the sequence in its low ten digits and the year above them:
    // 20260000000042 gives "42/2026".
    return std::to_string(v % 10000000000LL) + "/" + std::to_string((v / 10000000000LL) % 10000);
}

std::string RandomToken()
{
    // Thirty-two hex digits, 128 bits, drawn from random_device. They serve as session tokens and
    // as the unknown password hashed into FDummyHash.
    static std::random_device rd;
    static const char *hex = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 32; ++i)
        t += hex[rd() % 16];
    return t;
}

// One form value as it came in: the text is verbatim (CDATA markers kept).
struct FormValue
{
    int Id = 0;
    std::string Type;
    std::string Text;
};

// A post-action of the answer to "action": its type, simple child elements written in order, and
// for setformdata the values written as a formvalues element.
struct PostAction
{
    std::string Type;
    std::vector<std::pair<std::string, std::string>> Children;
    std::vector<FormValue> Values; // setformdata; texts already in wire form
};

// Plain keeps markup out of the message, since children are written as plain text elements.
PostAction Msg(const std::string &text)
{
    return {"showmsg", {{"message", Plain(text)}}, {}};
}

PostAction Refresh(int instance)
{
    return {"refreshdata", {{"instanceid", std::to_string(instance)}}, {}};
}

PostAction OpenForm(int formId, int instance)
{
    return {"openform",
            {{"instanceid", std::to_string(instance)},
             {"entityid", "0"},
             {"formid", std::to_string(formId)}},
            {}};
}

// A browse field id and the item table column it names.
bool ItemColumn(int formId, int fieldId, TEKSrvItemColumn &column)
{
    // Indexed by field id minus one, so it must follow TEKSrvItemField's order from eksiId = 1 to
    // eksiActive = 9. Category field ids 1 and 2 map to the id and name columns; anything else
    // gives false, which Sort and Filter refuse.
    static const TEKSrvItemColumn items[] = {eksicId,       eksicName,     eksicDay,
                                             eksicChanged,  eksicQuantity, eksicPrice,
                                             eksicCategory, eksicDocNo,    eksicActive};
    if (formId == eksfItems && fieldId >= eksiId && fieldId <= eksiActive) {
        column = items[fieldId - 1];
        return true;
    }
    if (formId == eksfCategories && (fieldId == 1 || fieldId == 2)) {
        column = fieldId == 1 ? eksicId : eksicName;
        return true;
    }
    return false;
}

} // namespace

using SrvFailure = TEKSrvHandler::Failure;

namespace {

// Reads a trimmed decimal int and throws a Failure with the caller's code and a text naming what
// was read, so the error tells which element failed.
int ParseInt(std::string_view text, const std::string &what, int code)
{
    int v = 0;
    if (!TryStrToInt(TrimText(text), v))
        throw TEKSrvHandler::Failure(code, "invalid number in " + what);
    return v;
}

// A missing child and a non-numeric one both end the request as malformed. Handlers also call this
// for ids they then ignore, which still refuses requests that lack them.
int ChildInt(const TEKXMLElement &e, const char *name)
{
    const TEKXMLElement *c = e.FindElement(name);
    if (!c)
        throw SrvFailure(TEKSrvHandler::ekseMalformed,
                         "missing " + std::string(name) + " in " + e.Name());
    return ParseInt(c->Text(), name, TEKSrvHandler::ekseMalformed);
}

// Works like ChildInt, but for an attribute of e, since getdata and getdoc carry their ids as
// attributes.
int AttrInt(const TEKXMLElement &e, const char *name)
{
    const TEKXMLAttribute *a = e.FindAttribute(name);
    if (!a)
        throw SrvFailure(TEKSrvHandler::ekseMalformed,
                         "missing attribute " + std::string(name) + " in " + e.Name());
    return ParseInt(a->Value(), name, TEKSrvHandler::ekseMalformed);
}

// A null pointer and an element of another name both count as a missing formvalues, while an empty
// one gives no values. Each item needs an integer id; its type comes from GetAttribute and its
// text is kept verbatim.
std::vector<FormValue> ReadFormValues(const TEKXMLElement *fv)
{
    if (!fv || fv->Name() != "formvalues")
        throw SrvFailure(TEKSrvHandler::ekseMalformed, "missing formvalues");
    std::vector<FormValue> out;
    if (fv->IsLeaf())
        return out;
    for (const TEKXMLElement *item : *fv->Elements()) {
        const TEKXMLAttribute *id = item->FindAttribute("id");
        if (!id)
            throw SrvFailure(TEKSrvHandler::ekseMalformed, "a form value without id");
        out.push_back({ParseInt(id->Value(), "a form value id", TEKSrvHandler::ekseMalformed),
                       item->GetAttribute("type"), std::string(item->Text())});
    }
    return out;
}

// Returns the first value with the id, or null; a repeated id after it is ignored.
const FormValue *FindValue(const std::vector<FormValue> &values, int id)
{
    for (const auto &v : values)
        if (v.Id == id)
            return &v;
    return nullptr;
}

// The integer of a form value; the empty text is 0, as the client writes it.
int64_t ValueInt(const FormValue *v, const std::string &what)
{
    // A missing value also reads as 0, so callers that need the value to be present check
    // FindValue themselves, as SaveRecord does for the revision.
    if (!v || TrimText(v->Text).empty())
        return 0;
    return ParseInt(v->Text, what, TEKSrvHandler::ekseInvalidValue);
}

// Checks a compact date or date-time and gives it back in the form of its type.
std::string NormalDate(std::string_view text, bool withTime, const std::string &what)
{
    // Reads the compact text and writes it again as eight or fourteen digits. An EConvertError
    // from the parse becomes an invalid-value Failure naming the field.
    try {
        const TEKDateTime v = CompactToDateTime(TrimText(text));
        return FormatDateValue(withTime ? "yyyymmddhhnnss" : "yyyymmdd", v);
    } catch (const EConvertError &) {
        throw SrvFailure(TEKSrvHandler::ekseInvalidValue, "invalid date in " + what);
    }
}

void WriteFormValues(TEKXML &doc, const std::vector<FormValue> &values)
{
    // Writes the values as items with id and type attributes. The texts go out as given, so the
    // caller must already have wrapped string values as CDATA.
    doc.AddElement("formvalues");
    doc.OpenLevel();
    for (const auto &v : values) {
        TEKXMLElement *e = doc.AddTextElement("item", v.Text);
        e->AddAttribute("id", std::to_string(v.Id));
        e->AddAttribute("type", v.Type);
    }
    doc.CloseLevel();
}

void WriteError(TEKXML &doc, int code, const std::string &text)
{
    // The answer is a document named error, with code and text children; the text passes through
    // Plain.
    doc.SetName("error");
    doc.OpenLevel();
    doc.AddTextElement("code", std::to_string(code));
    doc.AddTextElement("text", Plain(text));
    doc.CloseLevel();
}

const TEKSrvForm &RequireForm(int formId)
{
    // Throws ekseUnknownForm for an id DemoForm does not know, so callers can keep the returned
    // reference without a null check.
    const TEKSrvForm *f = DemoForm(formId);
    if (!f)
        throw SrvFailure(TEKSrvHandler::ekseUnknownForm, "unknown form " + std::to_string(formId));
    return *f;
}

} // namespace

namespace {

const char *const kNoSessionText = "no valid session: please log in";

// How long wrong passwords of a name or an address are remembered.
constexpr auto kThrottleMemory = std::chrono::minutes(15);
// The throttle delay grows no further than this many times the first one.
constexpr int kMaxDelayDoublings = 4;

std::string StorageText(const std::string &what, const TEKSrvStore &store)
{
    // Appends the store's last error when there is one, giving "what: detail".
    return store.LastError().empty() ? what : what + ": " + store.LastError();
}

} // namespace

// FDummyHash is the hash of a random text no client knows. Login verifies against it when the user
// does not exist, so the slow hash runs for every login attempt.
TEKSrvHandler::TEKSrvHandler(TEKSrvStore &store, const TEKSrvHandlerOptions &options)
    : FStore(store), FOptions(options), FDummyHash(store.HashPassword(RandomToken()))
{
}

TEKSrvHandler::~TEKSrvHandler() = default;

std::string TEKSrvHandler::CookieValue(std::string_view header, std::string_view name)
{
    // Walks the ";"-separated pairs, trimming each name and value; the first pair whose name
    // matches wins. For "x=1; sid=abc" and the name "sid" the answer is "abc". A header without
    // the name gives the empty text.
    while (!header.empty()) {
        const size_t semi = header.find(';');
        std::string_view pair = TrimText(header.substr(0, semi));
        header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && TrimText(pair.substr(0, eq)) == name)
            return std::string(TrimText(pair.substr(eq + 1)));
    }
    return {};
}

// Takes FMutex because FindSession may erase sessions; a session that is found also has its idle
// time restarted.
bool TEKSrvHandler::HasSession(std::string_view cookieHeader)
{
    const std::string token = CookieValue(cookieHeader, kSessionCookie);
    if (token.empty())
        return false;
    std::lock_guard<std::mutex> lock(FMutex);
    return FindSession(token) != nullptr;
}

TEKSrvReply TEKSrvHandler::NoSessionReply()
{
    TEKXML ans;
    WriteError(ans, ekseNoSession, kNoSessionText);
    return {ans.GetDocumentBytes(), "text/xml; charset=windows-1250", {}};
}

TEKSrvHandler::Session *TEKSrvHandler::FindSession(const std::string &token)
{
    // Needs FMutex held. The sweep runs at most once a second, so a session found here may still
    // be past SessionIdle; it is then erased and counts as missing. A live session gets LastUsed
    // set to now, so every request keeps it alive.
    const auto now = Clock::now();
    DropIdleSessions(now);
    const auto it = FSessions.find(token);
    if (it == FSessions.end())
        return nullptr;
    if (now - it->second.LastUsed > FOptions.SessionIdle) {
        FSessions.erase(it);
        return nullptr;
    }
    it->second.LastUsed = now;
    return &it->second;
}

void TEKSrvHandler::DropIdleSessions(Clock::time_point now)
{
    // Sessions of clients that went away without a logout; a running client
    // sends "noop" far more often. One pass a second is plenty.
    if (now - FLastSweep < std::chrono::seconds(1))
        return;
    // erase returns the next iterator, so the loop can remove entries while it walks.
    FLastSweep = now;
    for (auto it = FSessions.begin(); it != FSessions.end();)
        it = now - it->second.LastUsed > FOptions.SessionIdle ? FSessions.erase(it) : ++it;
}

TEKSrvHandler::Instance &TEKSrvHandler::InstanceOf(Session &s, int formId, int instance)
{
    // Instances are keyed by form id and the client's instance number. Before one is added, the
    // least recently used entries are removed until there is room below MaxInstances; the empty
    // check ends the loop when MaxInstances is 0. Recency is the session's use counter Uses, not
    // the clock, so no two entries tie.
    auto it = s.Instances.find({formId, instance});
    if (it == s.Instances.end()) {
        // Instance numbers come from the client; the oldest state goes first.
        while (!s.Instances.empty() && s.Instances.size() >= FOptions.MaxInstances)
            s.Instances.erase(std::min_element(s.Instances.begin(), s.Instances.end(),
                                               [](const auto &a, const auto &b) {
                                                   return a.second.LastUsed < b.second.LastUsed;
                                               }));
        it = s.Instances.emplace(std::make_pair(formId, instance), Instance{}).first;
    }
    it->second.LastUsed = ++s.Uses;
    return it->second;
}

TEKSrvReply TEKSrvHandler::HandleRequest(std::string_view body, std::string_view cookieHeader,
                                         std::string_view peer)
{
    // Reading a large request takes long and needs nobody else's state.
    TEKXML request;
    // A body without a root element reads as a document without a name.
    if (request.LoadFromStream(body) != 0 || request.Name().empty()) {
        TEKXML ans;
        WriteError(ans, ekseMalformed,
                   request.ErrorOffset() ? "the request cannot be read: " + request.ErrorText()
                                         : std::string("the request is not well-formed XML"));
        return {ans.GetDocumentBytes(), "text/xml; charset=windows-1250", {}};
    }
    const std::string token = CookieValue(cookieHeader, kSessionCookie);
    // Login takes FMutex only around its bookkeeping, so the slow hash does not hold up other
    // requests; every other request runs wholly under FMutex.
    if (request.Name() == "login")
        return Login(request, token, std::string(peer));
    std::lock_guard<std::mutex> lock(FMutex);
    return Dispatch(request, token);
}

TEKSrvReply TEKSrvHandler::Dispatch(const TEKXML &req, const std::string &token)
{
    TEKSrvReply reply;
    TEKXML ans;
    const std::string &name = req.Name();
    try {
        // clientinit and serverinfo are answered without a session; every other name needs a live
        // session found by the cookie token.
        if (name == "clientinit") {
            ClientInit(req, ans);
        } else if (name == "serverinfo") {
            // Like the version check, harmless before a login: it is how a
            // user checks that a machine reaches the server at all.
            ServerInfo(ans);
        } else {
            Session *s = FindSession(token);
            if (!s)
                throw Failure(ekseNoSession, kNoSessionText);
            if (name == "refreshprofile")
                RefreshProfile(req, ans, *s);
            else if (name == "modules")
                Modules(ans);
            else if (name == "moduleopen")
                ModuleOpen(req, ans);
            else if (name == "formdesc")
                FormDesc(req, ans);
            else if (name == "formactions")
                FormActions(req, ans);
            else if (name == "codelistdef")
                CodeListDef(req, ans);
            else if (name == "noop")
                ans.SetName("re_noop");
            else if (name == "action")
                Action(req, ans, *s);
            else if (name == "formclose")
                FormClose(req, ans, *s);
            else if (name == "getdata")
                GetData(req, ans, *s);
            else if (name == "getdoc") {
                // getdoc answers with the document bytes themselves and their content type, not
                // with an XML document.
                reply.Body = GetDoc(req, *s, reply.ContentType);
                return reply;
            } else if (name == "logout") {
                FSessions.erase(token);
                ans.SetName("re_logout");
            } else
                throw Failure(ekseUnknownRequest, "unknown request " + name);
        }
    } catch (const Failure &f) {
        // A Failure keeps its own code. Any other std::exception is reported as malformed,
        // together with the request name. Whatever was half-written into ans is dropped, since a
        // fresh document carries the error.
        TEKXML err;
        WriteError(err, f.Code, f.what());
        reply.Body = err.GetDocumentBytes();
        return reply;
    } catch (const std::exception &e) {
        TEKXML err;
        WriteError(err, ekseMalformed, std::string("cannot serve ") + name + ": " + e.what());
        reply.Body = err.GetDocumentBytes();
        return reply;
    }
    reply.Body = ans.GetDocumentBytes();
    return reply;
}

void TEKSrvHandler::ClientInit(const TEKXML &req, TEKXML &ans)
{
    ans.SetName("re_clientinit");
    const TEKXMLElement *v = req.FindElement("version");
    // A missing version element also counts as a difference. versdiff tells the client the version
    // this server expects, and a matching version gets an empty answer.
    if (!v || v->Text() != WEK_CLIENT_VERSION) {
        ans.OpenLevel();
        ans.AddTextElement("versdiff", WEK_CLIENT_VERSION);
        ans.CloseLevel();
    }
}

namespace {

// Undoes the client's login encoding: "0:" and two hex digits per
// windows-1250 byte. False for anything else.
bool DecodeLoginValue(std::string_view text, std::string &utf8)
{
    // The "0:" prefix is two characters, so an even total length means whole hex pairs: "0:414"
    // fails, and "0:" alone decodes to the empty text. Hex digits are read in both letter cases.
    if (text.substr(0, 2) != "0:" || text.size() % 2 != 0)
        return false;
    std::string bytes;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 2; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    utf8 = Win1250ToUtf8(bytes);
    return true;
}

} // namespace

// Records one wrong password under key and raises failures to that entry's count. For a new key it
// first clears entries unused for kThrottleMemory, then evicts the least recently failed until the
// map is below MaxThrottled. An existing entry past that memory counts again from 0, and the count
// stops at 1000.
void TEKSrvHandler::RememberFailure(std::map<std::string, Throttle> &map, const std::string &key,
                                    Clock::time_point now, int &failures)
{
    auto it = map.find(key);
    if (it == map.end()) {
        // Names and addresses come from clients: keep a bounded number.
        for (auto old = map.begin(); old != map.end();)
            old = now - old->second.Last > kThrottleMemory ? map.erase(old) : ++old;
        while (!map.empty() && map.size() >= FOptions.MaxThrottled)
            map.erase(std::min_element(map.begin(), map.end(), [](const auto &a, const auto &b) {
                return a.second.Last < b.second.Last;
            }));
        it = map.emplace(key, Throttle{}).first;
    } else if (now - it->second.Last > kThrottleMemory) {
        it->second.Failures = 0;
    }
    it->second.Failures = std::min(it->second.Failures + 1, 1000);
    it->second.Last = now;
    failures = std::max(failures, it->second.Failures);
}

TEKSrvHandler::Clock::duration TEKSrvHandler::RecordFailure(const std::string &name,
                                                            const std::string &peer,
                                                            Clock::time_point now)
{
    int failures = 0;
    RememberFailure(FNameThrottle, name, now, failures);
    RememberFailure(FPeerThrottle, peer, now, failures);
    // The delay doubles with each failure of the worse of name and address, up to
    // kMaxDelayDoublings. With a LoginDelay of 1 s the first failure waits 1 s, the third 4 s, and
    // the fifth and every later one 16 s. failures is at least 1 here, so the shift is never
    // negative.
    const Clock::duration delay = std::chrono::duration_cast<Clock::duration>(FOptions.LoginDelay) *
                                  (1 << std::min(failures - 1, kMaxDelayDoublings));
    // Both entries exist after RememberFailure, and both get the same end time.
    FNameThrottle[name].Until = now + delay;
    FPeerThrottle[peer].Until = now + delay;
    return delay;
}

TEKSrvReply TEKSrvHandler::Login(const TEKXML &req, const std::string &oldToken,
                                 const std::string &peer)
{
    TEKSrvReply reply;
    TEKXML ans;
    ans.SetName("re_login");
    ans.OpenLevel();
    // Every answer is re_login, with an error child on failure and sessionseq on success.
    auto answer = [&](const std::string &error) {
        if (!error.empty())
            ans.AddTextElement("error", Plain(error));
        reply.Body = ans.GetDocumentBytes();
        return reply;
    };
    const TEKXMLElement *u = req.FindElement("user");
    const TEKXMLElement *p = req.FindElement("password");
    std::string user, password;
    // Checked before any throttle, so an unreadable request neither waits nor counts as a wrong
    // password.
    if (!u || !p || !DecodeLoginValue(u->Text(), user) || !DecodeLoginValue(p->Text(), password))
        return answer("invalid login request");

    std::optional<std::pair<int, std::string>> stored;
    std::optional<Throttle> peerBefore;
    Clock::duration delay{};
    Clock::time_point reservedUntil;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        const auto now = Clock::now();
        Clock::time_point until{};
        // The later of the name's and the address's end times decides. While a throttle runs, the
        // request is refused without looking at the password, and the remaining time is rounded up
        // to whole seconds.
        for (const auto *map : {&FNameThrottle, &FPeerThrottle}) {
            const auto it = map->find(map == &FNameThrottle ? user : peer);
            if (it != map->end())
                until = std::max(until, it->second.Until);
        }
        if (until > now) {
            const auto wait = std::chrono::ceil<std::chrono::seconds>(until - now).count();
            return answer("too many wrong passwords: try again in " + std::to_string(wait) +
                          (wait == 1 ? " second" : " seconds"));
        }
        stored = FStore.UserHash(user);
        // No hash together with a store error means the store could not answer. No hash without an
        // error means an unknown user, which goes on like a wrong password.
        if (!stored && !FStore.LastError().empty())
            return answer(StorageText("the login cannot be checked", FStore));
        // The attempt counts as a failure before its password is checked, so
        // that guesses sent at once find the throttle closed; a right
        // password takes it back.
        const auto peerIt = FPeerThrottle.find(peer);
        // Keeps the address's entry as it was, so that a right password can put it back.
        if (peerIt != FPeerThrottle.end())
            peerBefore = peerIt->second;
        delay = RecordFailure(user, peer, now);
        // The end of this attempt's delay; a wrong password answers no earlier, and a right one
        // recognizes its own throttle entry by it.
        reservedUntil = now + delay;
    }
    // The hash is slow on purpose: it runs while other clients are served.
    bool ok = false;
    {
        std::unique_lock<std::mutex> slots(FVerifyMutex);
        // A counting semaphore on FVerifyMutex: at most MaxVerifying hashes run at once, and at
        // least one even when the option is 0 or negative. The count is raised and lowered under
        // the mutex, but the hash itself runs with the mutex released.
        FVerifyFree.wait(slots, [&] { return FVerifying < std::max(1, FOptions.MaxVerifying); });
        ++FVerifying;
        slots.unlock();
        // For an unknown user the dummy hash is verified and the result is forced to false.
        ok = TEKSrvStore::VerifyPassword(stored ? stored->second : FDummyHash, password) &&
             stored.has_value();
        slots.lock();
        --FVerifying;
    }
    FVerifyFree.notify_one();
    if (!ok) {
        // A wrong password is answered only once its throttle delay has passed.
        std::this_thread::sleep_until(reservedUntil);
        return answer("wrong user name or password");
    }

    std::lock_guard<std::mutex> lock(FMutex);
    FNameThrottle.erase(user);
    // Other users of the same address are not held up by a right password.
    const auto peerIt = FPeerThrottle.find(peer);
    // The address's entry is restored only if its end time is still the one this attempt set. A
    // later failure from the same address has changed it in the meantime and is kept.
    if (peerIt != FPeerThrottle.end() && peerIt->second.Until == reservedUntil) {
        if (peerBefore)
            peerIt->second = *peerBefore;
        else
            FPeerThrottle.erase(peerIt);
    }
    // A sequence of 0 or less means a store failure; the name's throttle has already been cleared
    // by then.
    const int64_t seq = FStore.NextSessionSeq();
    if (seq <= 0)
        return answer(StorageText("the session cannot be recorded", FStore));
    const auto now = Clock::now();
    // The client's previous session ends with the new login. When sessions would exceed
    // MaxSessions, the least recently used are evicted.
    FSessions.erase(oldToken);
    DropIdleSessions(now);
    while (!FSessions.empty() && FSessions.size() >= FOptions.MaxSessions)
        FSessions.erase(
            std::min_element(FSessions.begin(), FSessions.end(), [](const auto &a, const auto &b) {
                return a.second.LastUsed < b.second.LastUsed;
            }));
    std::string token = RandomToken();
    Session &s = FSessions[token];
    s.LastUsed = now;
    s.UserId = stored->first;
    s.UserName = user;
    s.Seq = seq;
    ans.AddTextElement("sessionseq", std::to_string(seq));
    // Scripts of web pages can neither read the cookie nor make a browser
    // send it from another site.
    reply.SetCookie =
        std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
    return answer({});
}

void TEKSrvHandler::RefreshProfile(const TEKXML &req, TEKXML &ans, Session &s)
{
    // Values come with the sending direction; read them all before storing
    // any, so a bad one changes nothing.
    if (!req.IsLeaf()) {
        std::vector<TEKSrvProfileValue> values;
        for (const TEKXMLElement *item : *req.Elements()) {
            const TEKXMLAttribute *t = item->FindAttribute("infotype");
            const TEKXMLAttribute *n = item->FindAttribute("name");
            if (!t || !n)
                throw Failure(ekseMalformed, "a profile value without infotype or name");
            values.push_back({ParseInt(t->Value(), "infotype", ekseMalformed),
                              std::string(n->Value()), std::string(item->Text())});
        }
        if (!FStore.SaveProfile(s.UserId, values))
            throw Failure(ekseStorage, StorageText("the profile cannot be stored", FStore));
    }
    ans.SetName("re_refreshprofile");
    // Stored values are sent back only when receive is "1", including any just saved.
    if (req.GetAttribute("receive") != "1")
        return;
    ans.OpenLevel();
    for (const auto &v : FStore.LoadProfile(s.UserId)) {
        TEKXMLElement *e = ans.AddTextElement("item", v.Value);
        e->AddAttribute("name", v.Name);
        e->AddAttribute("infotype", std::to_string(v.InfoType));
    }
    ans.CloseLevel();
}

void TEKSrvHandler::Modules(TEKXML &ans)
{
    // Every module is listed, the disabled archive too; ModuleOpen tells whether one can be
    // opened.
    ans.SetName("re_modules");
    ans.OpenLevel();
    for (const auto &m : DemoModules()) {
        ans.AddElement("module");
        ans.OpenLevel();
        ans.AddTextElement("formid", std::to_string(m.FormId));
        ans.AddTextElement("name", m.Name);
        ans.CloseLevel();
    }
    ans.CloseLevel();
}

void TEKSrvHandler::ModuleOpen(const TEKXML &req, TEKXML &ans)
{
    const int id = ChildInt(req, "moduleid");
    ans.SetName("re_moduleopen");
    for (const auto &m : DemoModules()) {
        if (m.FormId == id) {
            ans.AddAttribute("enabled", m.Enabled ? "1" : "0");
            ans.AddAttribute("message", Plain(m.Reason));
            return;
        }
    }
    // An unknown id is answered like a disabled module, not with an error.
    ans.AddAttribute("enabled", "0");
    ans.AddAttribute("message", "unknown module " + std::to_string(id));
}

void TEKSrvHandler::FormDesc(const TEKXML &req, TEKXML &ans)
{
    // moduleid and instance must be present integers but are not used; entityid is echoed back.
    ChildInt(req, "moduleid");
    const TEKSrvForm &form = RequireForm(ChildInt(req, "formid"));
    const int entity = ChildInt(req, "entityid");
    ChildInt(req, "instance");
    ans.SetName("re_formdesc");
    ans.AddAttribute("formid", std::to_string(form.FormId));
    ans.AddAttribute("entityid", std::to_string(entity));
    ans.OpenLevel();
    ans.AddTextElement("type", form.Type);
    ans.AddTextElement("name", Plain(form.Name));
    // Forms with data group 0 (module, archive, document) get only a type and a name. Flags are
    // written only when set, and code list attributes only for codelist and setclist fields.
    if (form.DataGroupId != 0) {
        ans.AddElement("contents")->AddAttribute("type", "datagroup");
        ans.OpenLevel();
        ans.AddTextElement("id", std::to_string(form.DataGroupId));
        ans.AddTextElement("pkid", std::to_string(form.PkId));
        ans.AddElement("items");
        ans.OpenLevel();
        for (const auto &f : form.Fields) {
            TEKXMLElement *e = ans.AddElement("item");
            e->AddAttribute("caption", Plain(f.Caption));
            e->AddAttribute("fieldid", std::to_string(f.FieldId));
            e->AddAttribute("type", f.Type);
            e->AddAttribute("fieldlen", std::to_string(f.FieldLen));
            if (f.ReadOnly)
                e->AddAttribute("readonly", "1");
            if (f.Required)
                e->AddAttribute("required", "1");
            if (f.QuickFilter)
                e->AddAttribute("quickfilter", "1");
            if (f.IsFileName)
                e->AddAttribute("isfilename", "1");
            if (f.Type == "codelist" || f.Type == "setclist") {
                e->AddAttribute("codeid", f.CodeId);
                e->AddAttribute("codefilter", std::to_string(f.CodeFilter));
                if (f.EdLength > 0)
                    e->AddAttribute("edlength", std::to_string(f.EdLength));
            }
            if (f.EdStringLines > 0)
                e->AddAttribute("edstringlines", std::to_string(f.EdStringLines));
        }
        ans.CloseLevel();
        ans.CloseLevel();
    }
    ans.CloseLevel();
}

void TEKSrvHandler::FormActions(const TEKXML &req, TEKXML &ans)
{
    // Each action is sent as a callaction with its category, shortcut and question;
    // browserequirerow is always written, as 0 or 1.
    ChildInt(req, "moduleid");
    const TEKSrvForm &form = RequireForm(ChildInt(req, "formid"));
    ChildInt(req, "entityid");
    ChildInt(req, "instance");
    ans.SetName("re_formactions");
    ans.AddAttribute("defaultactionid", std::to_string(form.DefaultActionId));
    ans.OpenLevel();
    ans.AddElement("actionlist");
    ans.OpenLevel();
    for (const auto &a : form.Actions) {
        ans.AddElement("action")->AddAttribute("id", std::to_string(a.Id));
        ans.OpenLevel();
        ans.AddTextElement("actiontype", "callaction");
        ans.AddTextElement("category", a.Category);
        ans.AddTextElement("name", Plain(a.Name));
        ans.AddTextElement("shortcut", a.ShortCut);
        ans.AddTextElement("predquesttext", Plain(a.PredQuestText));
        ans.AddTextElement("browserequirerow", a.BrowseRequireRow ? "1" : "0");
        ans.CloseLevel();
    }
    ans.CloseLevel();
    ans.CloseLevel();
}

void TEKSrvHandler::CodeListDef(const TEKXML &req, TEKXML &ans)
{
    ChildInt(req, "moduleid");
    const TEKXMLElement *code = req.FindElement("codeid");
    if (!code)
        throw Failure(ekseMalformed, "missing codeid in codelistdef");
    const int filter = ChildInt(req, "filter");
    const std::string codeId(code->Text());
    std::vector<TEKSrvCode> codes;
    // An unknown code list is reported with the unknown-form code.
    if (!DemoCodeList(codeId, filter, codes))
        throw Failure(ekseUnknownForm, "unknown code list " + codeId);
    ans.SetName("re_codelistdef");
    ans.OpenLevel();
    ans.AddElement("data");
    ans.OpenLevel();
    for (const auto &c : codes)
        ans.AddTextElement("item", Plain(c.Text))->AddAttribute("code", std::to_string(c.Code));
    ans.CloseLevel();
    ans.CloseLevel();
}

void TEKSrvHandler::ServerInfo(TEKXML &ans)
{
    // Only the store's file name goes out, without its folders.
    std::string file = FStore.Path();
    const size_t slash = file.find_last_of('/');
    if (slash != std::string::npos)
        file.erase(0, slash + 1);
    ans.SetName("re_serverinfo");
    ans.OpenLevel();
    ans.AddTextElement("version", WEK_CLIENT_VERSION);
    ans.AddTextElement("dbinfo_ident", "SQLite");
    ans.AddTextElement("dbinfo_version", TEKSrvStore::EngineVersion());
    ans.AddTextElement("dbinfo_modif", Plain(file));
    ans.CloseLevel();
}

void TEKSrvHandler::FormClose(const TEKXML &req, TEKXML &ans, Session &s)
{
    ChildInt(req, "moduleid");
    const int formId = ChildInt(req, "formid");
    const int instance = ChildInt(req, "forminstance");
    // Dropping the instance drops its query and paging state; an instance that was never used
    // erases nothing.
    s.Instances.erase({formId, instance});
    ans.SetName("re_formclose");
}

namespace {

// The record form's values with their defaults, as wire texts by field id.
std::map<int, std::string> RecordDefaults()
{
    // Values in their wire form: dates as yyyymmdd, date-times and times as fourteen digits,
    // setclist values as comma-separated codes. Values held in the store override these.
    return {{eksrNumber, "20260000000001"},
            {eksrName, "Jan Novák"},
            {eksrNotes, "První řádek\nDruhý řádek"},
            {eksrBirthDate, "19800521"},
            {eksrMeeting, "20261211143000"},
            {eksrLoggedAt, "20261211143005"},
            {eksrStartTime, "18991230083000"},
            {eksrQuantity, "42"},
            {eksrCountry, "1"},
            {eksrAttachmentName, ""},
            {eksrActive, "1"},
            {eksrPrice, "1234.5000"},
            {eksrTags, "1,3"},
            {eksrRevision, "0"}};
}

} // namespace

void TEKSrvHandler::GetData(const TEKXML &req, TEKXML &ans, Session &s)
{
    AttrInt(req, "moduleid");
    const TEKSrvForm &form = RequireForm(AttrInt(req, "formid"));
    const int instance = AttrInt(req, "instance");
    const bool reload = req.GetAttribute("reload") == "1";
    ans.SetName("re_getdata");
    ans.OpenLevel();
    if (form.Type == "freeform") {
        // Starts from the defaults, overlays the stored record, then sets Created by to the
        // session's user whatever is stored. operator[] gives the empty text for a field that has
        // neither, and string values are wrapped as CDATA.
        std::map<int, std::string> values = RecordDefaults();
        for (auto &[id, v] : FStore.LoadRecord())
            values[id] = v;
        values[eksrCreatedBy] = s.UserName;
        std::vector<FormValue> out;
        for (const auto &f : form.Fields) {
            const std::string &v = values[f.FieldId];
            out.push_back({f.FieldId, f.Type, f.Type == "string" ? ToCDATA(v) : v});
        }
        WriteFormValues(ans, out);
        ans.CloseLevel();
        return;
    }
    // Module and document forms carry no rows.
    if (form.Type != "browse")
        throw Failure(ekseUnknownForm, "form " + std::to_string(form.FormId) + " holds no data");

    Instance &inst = InstanceOf(s, form.FormId, instance);
    // reload starts the browse again from the first row; otherwise each getdata continues after
    // the rows sent so far.
    if (reload)
        inst.Offset = 0;
    ans.AddElement("xmlsetdef");
    ans.OpenLevel();
    for (const auto &f : form.Fields) {
        // Column types the row set knows are passed through; every other field type, such as
        // codelist or recnumber, is sent as a string column.
        std::string type = "string";
        if (f.Type == "integer" || f.Type == "date" || f.Type == "datetime" ||
            f.Type == "numeric" || f.Type == "time")
            type = f.Type;
        ans.AddElement("col");
        ans.OpenLevel();
        ans.AddTextElement("name", FieldIdToName(f.FieldId));
        ans.AddTextElement("size", std::to_string(f.FieldLen));
        ans.AddTextElement("type", type);
        ans.CloseLevel();
    }
    ans.CloseLevel();
    ans.AddElement("xmlsetdata");
    ans.OpenLevel();
    // An empty text writes no f element. fldord is the column's position in xmlsetdef, counted
    // from 0.
    auto cell = [&](int ord, const std::string &text) {
        if (!text.empty())
            ans.AddTextElement("f", text)->AddAttribute("fldord", std::to_string(ord));
    };
    if (form.FormId == eksfItems) {
        // A store error ends the request before the offset moves, so the next request asks for the
        // same chunk again.
        const auto rows = FStore.QueryItems(inst.Query, inst.Offset, kChunkRows);
        if (!FStore.LastError().empty())
            throw Failure(ekseStorage, StorageText("the rows cannot be read", FStore));
        inst.Offset += static_cast<int64_t>(rows.size());
        for (const auto &r : rows) {
            ans.AddElement("r");
            ans.OpenLevel();
            cell(0, std::to_string(r.Id));
            cell(1, ToCDATA(r.Name));
            cell(2, r.Day);
            cell(3, r.Changed);
            cell(4, std::to_string(r.Quantity));
            cell(5, FloatToText(r.Price, 2));
            cell(6, ToCDATA(DemoCodeText("categories", r.Category)));
            cell(7, std::to_string(r.DocNo));
            cell(8, r.Active ? "yes" : "no");
            ans.CloseLevel();
        }
    } else {
        // Categories come from the demo code list and are filtered and sorted here, not in the
        // store. The id column compares the code; other columns compare the text, as a substring
        // or an exact match.
        std::vector<TEKSrvCode> codes;
        DemoCodeList("categories", 0, codes);
        std::vector<TEKSrvCode> rows;
        for (const auto &c : codes) {
            bool keep = true;
            for (const auto &cond : inst.Query.Conditions) {
                if (cond.Column == eksicId)
                    keep = keep && c.Code == cond.Integer;
                else if (cond.Contains)
                    keep = keep && c.Text.find(cond.Text) != std::string::npos;
                else
                    keep = keep && c.Text == cond.Text;
            }
            if (keep)
                rows.push_back(c);
        }
        // stable_sort keeps equal entries in code-list order. The comparator sorts by name or by
        // code, depending on SortColumn, and swaps the order for Descending.
        std::stable_sort(rows.begin(), rows.end(), [&](const TEKSrvCode &a, const TEKSrvCode &b) {
            const bool less =
                inst.Query.SortColumn == eksicName ? a.Text < b.Text : a.Code < b.Code;
            const bool greater =
                inst.Query.SortColumn == eksicName ? b.Text < a.Text : b.Code < a.Code;
            return inst.Query.Descending ? greater : less;
        });
        // The whole list fits in one chunk; a further request gets no rows.
        if (inst.Offset == 0)
            for (const auto &c : rows) {
                ans.AddElement("r");
                ans.OpenLevel();
                cell(0, std::to_string(c.Code));
                cell(1, ToCDATA(c.Text));
                ans.CloseLevel();
            }
        // Setting the offset to the row count marks the list as sent; reload or a new sort or
        // filter sets it back to 0.
        inst.Offset = static_cast<int64_t>(rows.size());
    }
    ans.CloseLevel();
    ans.CloseLevel();
}

void TEKSrvHandler::Sort(int formId, const TEKXMLElement *values, Instance &inst)
{
    const auto fv = ReadFormValues(values);
    // The sort column arrives as value 1 of formvalues. Field ids outside the form's sortable
    // columns are refused.
    const int fieldId = static_cast<int>(ValueInt(FindValue(fv, 1), "the sort column"));
    TEKSrvItemColumn column;
    if (!ItemColumn(formId, fieldId, column))
        throw Failure(ekseInvalidValue, "cannot sort by field " + std::to_string(fieldId));
    // A second click on the same column reverses the order.
    inst.Query.Descending = inst.SortField == fieldId ? !inst.Query.Descending : false;
    inst.SortField = fieldId;
    inst.Query.SortColumn = column;
    // Sorting restarts paging, so the next getdata reads from the top in the new order.
    inst.Offset = 0;
}

void TEKSrvHandler::Filter(int formId, const TEKXMLElement *values, Instance &inst)
{
    const TEKSrvForm &form = RequireForm(formId);
    const auto fv = ReadFormValues(values);
    // Value 1 holds the count n, and condition k uses values 3k-1 (operator), 3k (field) and 3k+1
    // (value): 2, 3 and 4 for the first condition, 5, 6 and 7 for the second. n is capped at four
    // times the number of fields.
    const int64_t n = ValueInt(FindValue(fv, 1), "the number of conditions");
    if (n < 0 || n > static_cast<int64_t>(form.Fields.size()) * 4)
        throw Failure(ekseInvalidValue, "invalid number of filter conditions");
    std::vector<TEKSrvItemCondition> conditions;
    for (int k = 1; k <= n; ++k) {
        const FormValue *op = FindValue(fv, 3 * k - 1);
        const FormValue *field = FindValue(fv, 3 * k);
        const FormValue *value = FindValue(fv, 3 * k + 1);
        const std::string which = "filter condition " + std::to_string(k);
        if (!op || !field || !value)
            throw Failure(ekseInvalidValue, which + " is incomplete");
        const int fieldId = static_cast<int>(ValueInt(field, which));
        const TEKSrvField *f = form.Field(fieldId);
        TEKSrvItemCondition c;
        if (!f || !f->QuickFilter || !ItemColumn(formId, fieldId, c.Column))
            throw Failure(ekseInvalidValue, which + " names a field without quick filter");
        // An empty text, an empty date or code 0 adds no condition. String operator 7 means
        // contains; any other operator means an exact match.
        if (f->Type == "string") {
            c.Text = FromCDATA(value->Text);
            c.Contains = ValueInt(op, which) == 7;
            if (c.Text.empty())
                continue;
        } else if (f->Type == "date" || f->Type == "datetime") {
            if (TrimText(value->Text).empty())
                continue;
            c.Text = NormalDate(value->Text, false, which);
        } else if (f->Type == "numeric") {
            c.Number = TextToFloat(TrimText(value->Text));
        } else if (f->Type == "codelist") {
            // Code 0 is the combo without a selection: no condition.
            c.Integer = ValueInt(value, which);
            if (c.Integer == 0)
                continue;
        } else {
            c.Integer = ValueInt(value, which);
        }
        conditions.push_back(c);
    }
    // The whole list is replaced only after every condition has been read, so a bad condition
    // leaves the previous filter in place.
    inst.Query.Conditions = conditions;
    inst.Offset = 0;
}

void TEKSrvHandler::SaveRecord(const TEKXMLElement *values, Session &s)
{
    const TEKSrvForm &form = RequireForm(eksfRecord);
    const auto fv = ReadFormValues(values);
    // The revision the client loaded comes back as a field of its own; an
    // integer 0 travels as the empty text.
    const FormValue *revisionValue = FindValue(fv, eksrRevision);
    // The revision guards against a concurrent change, so it must be present even though read-only
    // fields are otherwise skipped.
    if (!revisionValue)
        throw Failure(ekseInvalidValue, "the record was sent without its revision; reload it");
    const int64_t loaded = ValueInt(revisionValue, "Revision");
    std::map<int, std::string> out;
    for (const auto &f : form.Fields) {
        // Read-only fields and files are not saved; a field missing from the request reads as the
        // empty text.
        if (f.ReadOnly || f.Type == "file")
            continue;
        const FormValue *v = FindValue(fv, f.FieldId);
        const std::string text = v ? std::string(v->Text) : std::string();
        const std::string what = Plain(f.Caption);
        std::string value;
        if (f.Type == "string") {
            value = FromCDATA(text);
            // The length counts characters, not bytes, so "Novák" fits a limit of 5.
            if (Utf8Length(value) > static_cast<size_t>(f.FieldLen))
                throw Failure(ekseInvalidValue, what + ": the text is longer than " +
                                                    std::to_string(f.FieldLen) + " characters");
        } else if (f.Type == "date" || f.Type == "datetime" || f.Type == "time") {
            if (!TrimText(text).empty())
                value = NormalDate(text, f.Type != "date", what);
        } else if (f.Type == "integer") {
            if (!TrimText(text).empty())
                value = std::to_string(ParseInt(text, what, ekseInvalidValue));
        } else if (f.Type == "codelist") {
            const int64_t code = ValueInt(v, what);
            // Code 0 means no selection and is saved as the empty text; any other code must exist
            // in the field's code list.
            if (code != 0 && DemoCodeText(f.CodeId, static_cast<int>(code)).empty())
                throw Failure(ekseInvalidValue, what + ": unknown code " + std::to_string(code));
            value = code != 0 ? std::to_string(code) : std::string();
        } else if (f.Type == "bool") {
            // Anything but "1" is saved as "0".
            value = TrimText(text) == "1" ? "1" : "0";
        } else if (f.Type == "numeric") {
            if (!TrimText(text).empty())
                value = FloatToText(TextToFloat(TrimText(text)), 4);
        } else if (f.Type == "setclist") {
            // Codes are parsed one at a time and joined again with commas in the order sent; an
            // empty piece ends the list.
            std::string rest(TrimText(text));
            while (!rest.empty()) {
                const std::string piece = CutFirstPart(rest, ',');
                if (piece.empty())
                    break;
                const int code = ParseInt(piece, what, ekseInvalidValue);
                if (DemoCodeText(f.CodeId, code).empty())
                    throw Failure(ekseInvalidValue,
                                  what + ": unknown code " + std::to_string(code));
                value += (value.empty() ? "" : ",") + std::to_string(code);
            }
        } else {
            value = text;
        }
        // The required check runs after normalizing, so a value that trims to nothing fails too.
        if (f.Required && value.empty())
            throw Failure(ekseInvalidValue, what + ": a value is required");
        out[f.FieldId] = value;
    }
    // The revision goes up by one, and SaveRecordAt gets the revision the client loaded;
    // ekswConflict means the stored revision differs from it.
    out[eksrRevision] = std::to_string(loaded + 1);
    switch (FStore.SaveRecordAt(out, eksrRevision, std::to_string(loaded))) {
    case ekswDone:
        break;
    case ekswConflict:
        throw Failure(ekseConflict, "the record was changed by another user; reload it");
    default:
        throw Failure(ekseStorage, StorageText("the record cannot be stored", FStore));
    }
    (void)s;
}

void TEKSrvHandler::Action(const TEKXML &req, TEKXML &ans, Session &s)
{
    // Every id is checked before anything runs, and entityid only has to be present. Only the demo
    // module's forms take actions.
    const int moduleId = ChildInt(req, "moduleid");
    const int id = ChildInt(req, "id");
    const TEKSrvForm &form = RequireForm(ChildInt(req, "formid"));
    ChildInt(req, "entityid");
    const int instance = ChildInt(req, "forminstance");
    const TEKXMLElement *values = req.FindElement("formvalues");
    if (moduleId != eksfModule)
        throw Failure(ekseUnknownForm, "module " + std::to_string(moduleId) + " is not open");

    const TEKSrvAction *action = nullptr;
    for (const auto &a : form.Actions)
        if (a.Id == id)
            action = &a;
    // Start, sort and filter are fixed by the client and are not listed among the forms' actions,
    // so they are accepted by form type.
    const bool builtIn = (id == eksaStart && form.Type == "module") ||
                         ((id == eksaSort || id == eksaFilter) && form.Type == "browse");
    if (!action && !builtIn)
        throw Failure(ekseUnknownAction, "form " + std::to_string(form.FormId) + " has no action " +
                                             std::to_string(id));
    int64_t key = 0;
    if (form.Type == "browse") {
        // Every browse action reads formvalues, so one sent without them fails as malformed. The
        // row key is the value with the form's PkId, and 0 when empty.
        const auto fv = ReadFormValues(values);
        key = ValueInt(FindValue(fv, form.PkId), "the row key");
        if (action && action->BrowseRequireRow && key <= 0)
            throw Failure(ekseInvalidValue, "no row is selected");
    }

    std::vector<PostAction> pas;
    // Every action touches the instance state, creating it if needed, so the instance counts as
    // recently used.
    Instance &inst = InstanceOf(s, form.FormId, instance);
    switch (id) {
    case eksaStart:
    case eksaOpenItems:
        // Forms opened by the server get their instance numbers from the session's counter.
        pas.push_back(OpenForm(eksfItems, s.NextInstance++));
        break;
    case eksaOpenRecord:
    case eksaItemRecord:
        pas.push_back(OpenForm(eksfRecord, s.NextInstance++));
        break;
    case eksaOpenCategories:
        pas.push_back(OpenForm(eksfCategories, s.NextInstance++));
        break;
    case eksaSort:
        Sort(form.FormId, values, inst);
        break;
    case eksaFilter:
        Filter(form.FormId, values, inst);
        break;
    case eksaModuleReport:
    case eksaItemsReport:
    case eksaExportItems: {
        // Document ids only grow, so the lowest key, which is erased first below, is always the
        // oldest document.
        const int doc = s.NextDocument++;
        // Documents are fetched right after their post-action; old ones go.
        while (s.Documents.size() >= 100)
            s.Documents.erase(s.Documents.begin());
        // Kind 2 is the module report, 1 the HTML items report and 3 the CSV export. The CSV goes
        // to the client as a file; the other kinds are shown.
        const int kind = id == eksaModuleReport ? 2 : id == eksaItemsReport ? 1 : 3;
        s.Documents[doc] = {kind, form.FormId, inst.Query};
        if (kind == 3)
            pas.push_back(
                {"filetoclient",
                 {{"filename", "items.csv"}, {"docid", std::to_string(doc)}, {"doctype", "3"}},
                 {}});
        else
            pas.push_back({"showdoc", {{"showdocid", std::to_string(doc)}}, {}});
        break;
    }
    case eksaPreview:
        pas.push_back({"reppreview", {{"dataid", std::to_string(instance)}}, {}});
        break;
    case eksaReloadMenu:
        pas.push_back({"refreshmain", {}, {}});
        pas.push_back(Msg("The menu was reloaded."));
        break;
    case eksaServerTime:
        pas.push_back(Msg("Server time: " + CompactToDisplay(NowCompact())));
        break;
    case eksaFailing:
        throw Failure(ekseDemoFailure, "this action always fails");
    case eksaSave:
        // SaveRecord throws on any invalid value or conflict, so no post-actions are sent in that
        // case.
        SaveRecord(values, s);
        pas.push_back(Msg("The record was saved."));
        pas.push_back(Refresh(instance));
        break;
    case eksaSaveClose:
        SaveRecord(values, s);
        pas.push_back(Msg("The record was saved."));
        pas.push_back({"closeform", {}, {}});
        break;
    case eksaFillSample:
        // The values go out in wire form: string texts as CDATA, codes as numbers and set codes
        // comma-separated.
        pas.push_back({"setformdata",
                       {},
                       {{eksrName, "string", ToCDATA("Žofie Dvořáková")},
                        {eksrNotes, "string", ToCDATA("Filled in by the server.")},
                        {eksrCountry, "codelist", "2"},
                        {eksrTags, "setclist", "2,4"}}});
        break;
    case eksaCloseRecord:
        pas.push_back({"closeform", {}, {}});
        break;
    case eksaShowItem: {
        const auto item = FStore.GetItem(key);
        // No item together with a store error is a read failure; no item without one means the key
        // is unknown.
        if (!item && !FStore.LastError().empty())
            throw Failure(ekseStorage, StorageText("the item cannot be read", FStore));
        if (!item)
            throw Failure(ekseInvalidValue, "item " + std::to_string(key) + " does not exist");
        pas.push_back(Msg(
            "Item " + std::to_string(item->Id) + ": " + item->Name + ", " +
            CompactToDisplay(item->Day) + ", quantity " + std::to_string(item->Quantity) +
            ", price " + FloatToText(item->Price, 2) + ", document " + RecNumberText(item->DocNo)));
        break;
    }
    case eksaNewItem: {
        TEKSrvItem item;
        const std::string now = NowCompact();
        item.Name = "new item";
        item.Day = now.substr(0, 8);
        item.Changed = now;
        item.Quantity = 1;
        item.Category = 5;
        item.Active = true;
        int year = 0;
        TryStrToInt(now.substr(0, 4), year);
        // The document number is the year times 10^10, plus the item count, plus one: with 41
        // items in 2026 it is 20260000000042, shown as "42/2026".
        item.DocNo = year * 10000000000LL + FStore.CountItems({}) + 1;
        const int64_t newId = FStore.InsertItem(item);
        // InsertItem gives 0 on failure.
        if (newId == 0)
            throw Failure(ekseStorage, StorageText("the item cannot be stored", FStore));
        pas.push_back(Refresh(instance));
        pas.push_back(Msg("Item " + std::to_string(newId) + " was added."));
        break;
    }
    case eksaDeleteItem:
        switch (FStore.DeleteItem(key)) {
        case ekswDone:
            break;
        case ekswMissing:
            throw Failure(ekseInvalidValue, "item " + std::to_string(key) + " does not exist");
        default:
            throw Failure(ekseStorage, StorageText("the item cannot be deleted", FStore));
        }
        pas.push_back(Refresh(instance));
        pas.push_back(Msg("Item " + std::to_string(key) + " was deleted."));
        break;
    case eksaShowCategory: {
        // The row key of the categories browse is the code itself.
        const std::string text = DemoCodeText("categories", static_cast<int>(key));
        if (text.empty())
            throw Failure(ekseInvalidValue, "category " + std::to_string(key) + " does not exist");
        pas.push_back(Msg("Category " + std::to_string(key) + ": " + text));
        break;
    }
    default:
        throw Failure(ekseUnknownAction, "action " + std::to_string(id) + " is not implemented");
    }

    ans.SetName("re_action");
    ans.OpenLevel();
    ans.AddElement("postactions");
    ans.OpenLevel();
    // Post-actions without children or values stay empty elements; setformdata writes its values
    // after any children.
    for (const auto &pa : pas) {
        ans.AddElement("pa")->AddAttribute("type", pa.Type);
        if (pa.Children.empty() && pa.Values.empty())
            continue;
        ans.OpenLevel();
        for (const auto &[name, text] : pa.Children)
            ans.AddTextElement(name, text);
        if (pa.Type == "setformdata")
            WriteFormValues(ans, pa.Values);
        ans.CloseLevel();
    }
    ans.CloseLevel();
    ans.CloseLevel();
}

std::string TEKSrvHandler::ItemsReport(const TEKSrvItemQuery &query, bool csv)
{
    constexpr int kReportRows = 1000;
    // Reports read at most 1000 rows from the start, however far the browse has paged.
    const auto rows = FStore.QueryItems(query, 0, kReportRows);
    std::string out;
    if (csv) {
        out = "id;name;date;changed;quantity;price;category;document;active\r\n";
        for (const auto &r : rows) {
            std::string name = r.Name;
            // Doubles every quote: inserting before p moves the original quote to p+1, so the
            // search resumes at p+2. A name a"b is written as "a""b".
            for (size_t p = name.find('"'); p != std::string::npos; p = name.find('"', p + 2))
                name.insert(p, 1, '"');
            out += std::to_string(r.Id) + ";\"" + name + "\";" + r.Day + ";" + r.Changed + ";" +
                   std::to_string(r.Quantity) + ";" + FloatToText(r.Price, 2) + ";" +
                   std::to_string(r.Category) + ";" + std::to_string(r.DocNo) + ";" +
                   (r.Active ? "1" : "0") + "\r\n";
        }
        // Converted from UTF-8 to windows-1250, to match the content type that GetDoc sets.
        return Utf8ToWin1250(out);
    }
    // The total counts every matching row, so the text can say how many were left out: with 1500
    // matches it reads "1500 rows match; the first 1000 are listed".
    const int64_t total = FStore.CountItems(query);
    out = "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1250\"><title>Items</title>"
          "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
          "td,th{border:1px solid #999;padding:2px 6px}td.n{text-align:right}</style>"
          "</head><body>\n<h1>Items</h1>\n<p>" +
          std::to_string(total) + " rows match; the first " +
          std::to_string(std::min<int64_t>(total, kReportRows)) +
          " are listed.</p>\n<table><tr><th>Id</th><th>Name</th><th>Date</th><th>Quantity</th>"
          "<th>Price</th><th>Category</th><th>Document</th></tr>\n";
    for (const auto &r : rows)
        out += "<tr><td class=\"n\">" + std::to_string(r.Id) + "</td><td>" + HtmlEscaped(r.Name) +
               "</td><td>" + CompactToDisplay(r.Day) + "</td><td class=\"n\">" +
               std::to_string(r.Quantity) + "</td><td class=\"n\">" + FloatToText(r.Price, 2) +
               "</td><td>" + HtmlEscaped(DemoCodeText("categories", r.Category)) + "</td><td>" +
               RecNumberText(r.DocNo) + "</td></tr>\n";
    out += "</table>\n</body></html>";
    return Utf8ToWin1250(out);
}

std::string TEKSrvHandler::ModuleReport()
{
    std::vector<TEKSrvCode> codes;
    // Makes one count query per category. WEK_CLIENT_VERSION stands between string literals and is
    // joined to them at compile time.
    DemoCodeList("categories", 0, codes);
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1250\">"
                      "<title>Server report</title></head><body>\n<h1>Server report</h1>\n"
                      "<p>Server version " WEK_CLIENT_VERSION ", SQLite " +
                      HtmlEscaped(TEKSrvStore::EngineVersion()) + ", " +
                      std::to_string(FSessions.size()) +
                      " open sessions.</p>\n<table>"
                      "<tr><th>Category</th><th>Items</th></tr>\n";
    for (const auto &c : codes) {
        TEKSrvItemQuery q;
        TEKSrvItemCondition cond;
        cond.Column = eksicCategory;
        cond.Integer = c.Code;
        q.Conditions.push_back(cond);
        out += "<tr><td>" + HtmlEscaped(c.Text) + "</td><td>" +
               std::to_string(FStore.CountItems(q)) + "</td></tr>\n";
    }
    out += "</table>\n</body></html>";
    return Utf8ToWin1250(out);
}

std::string TEKSrvHandler::GetDoc(const TEKXML &req, Session &s, std::string &contentType)
{
    AttrInt(req, "moduleid");
    const int docId = AttrInt(req, "docid");
    // Looks the id up only among this session's documents. Kind 3 is the CSV file, kind 2 the
    // module report and any other kind the HTML items report.
    const auto it = s.Documents.find(docId);
    if (it == s.Documents.end())
        throw Failure(ekseUnknownDocument, "unknown document " + std::to_string(docId));
    const Document &doc = it->second;
    if (doc.Kind == 3) {
        contentType = "text/csv; charset=windows-1250";
        return ItemsReport(doc.Query, true);
    }
    contentType = "text/html; charset=windows-1250";
    return doc.Kind == 2 ? ModuleReport() : ItemsReport(doc.Query, false);
}

namespace {

// One file of an upload body, or why the body holds none.
struct UploadPart
{
    std::string Error;
    std::string FileName;
    std::string_view Data;
};

UploadPart ReadUpload(std::string_view body, std::string_view contentType)
{
    // Reads only the first part. The boundary comes from the content type with its quotes removed,
    // or else from the body's first line.
    UploadPart part;
    std::string boundary;
    const size_t b = contentType.find("boundary=");
    if (b != std::string_view::npos)
        boundary = std::string(TrimText(contentType.substr(b + 9)));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const size_t lineEnd = body.find("\r\n");
    // The body must begin with "--", the boundary and a CRLF.
    if (body.substr(0, 2) != "--" || lineEnd == std::string_view::npos ||
        (!boundary.empty() && body.substr(2, lineEnd - 2) != boundary)) {
        part.Error = "the upload does not start with its boundary";
        return part;
    }
    if (boundary.empty())
        boundary = std::string(body.substr(2, lineEnd - 2));
    const size_t headEnd = body.find("\r\n\r\n", lineEnd);
    if (headEnd == std::string_view::npos) {
        part.Error = "the upload part has no end of headers";
        return part;
    }
    const std::string head = Win1250ToUtf8(body.substr(lineEnd + 2, headEnd - lineEnd - 2));
    // The headers are converted from windows-1250 first. The file name is the text between
    // filename=" and the next quote, and folders are cut off at the last / or \, so C:\docs\a.txt
    // becomes a.txt.
    const size_t fn = head.find("filename=\"");
    const size_t fnEnd = fn == std::string::npos ? fn : head.find('"', fn + 10);
    if (fnEnd == std::string::npos) {
        part.Error = "the upload part names no file";
        return part;
    }
    part.FileName = head.substr(fn + 10, fnEnd - fn - 10);
    const size_t sep = part.FileName.find_last_of("/\\");
    if (sep != std::string::npos)
        part.FileName.erase(0, sep + 1);
    // Data is a view into body, valid only while body is. Everything after the headers belongs to
    // the file.
    part.Data = body.substr(headEnd + 4);
    // A peer that does close the body gets its closing line removed.
    for (const std::string &tail : {"\r\n--" + boundary + "--\r\n", "\r\n--" + boundary + "--"})
        if (part.Data.size() >= tail.size() &&
            part.Data.substr(part.Data.size() - tail.size()) == tail) {
            part.Data.remove_suffix(tail.size());
            break;
        }
    return part;
}

} // namespace

TEKSrvReply TEKSrvHandler::HandleUpload(std::string_view body, std::string_view contentType,
                                        std::string_view cookieHeader)
{
    // The body is parsed before FMutex is taken. The session is checked before the parse result,
    // so a request without a session is refused as such, whatever its body.
    const UploadPart part = ReadUpload(body, contentType);
    const std::string token = CookieValue(cookieHeader, kSessionCookie);
    std::lock_guard<std::mutex> lock(FMutex);
    TEKSrvReply reply;
    TEKXML ans;
    try {
        Session *s = FindSession(token);
        if (!s)
            throw Failure(ekseNoSession, kNoSessionText);
        if (!part.Error.empty())
            throw Failure(ekseMalformed, part.Error);
        const int64_t stored = FStore.UploadedBytes(s->UserId);
        if (stored < 0)
            throw Failure(ekseStorage, StorageText("the upload quota cannot be checked", FStore));
        // Compares against what remains of the quota: with a quota of 1048576 bytes and 1000000
        // stored, a file of 50000 bytes is refused, since only 48576 remain.
        if (static_cast<int64_t>(part.Data.size()) > FOptions.UploadQuota - stored)
            throw Failure(ekseStorage, "the file does not fit the upload quota of " +
                                           std::to_string(FOptions.UploadQuota / 1024) +
                                           " KB: " + std::to_string(stored / 1024) +
                                           " KB are stored already");
        // The data is copied into a string for the store, and an id of 0 means the file was not
        // stored.
        const int64_t id = FStore.StoreUpload(s->UserId, part.FileName, std::string(part.Data));
        if (id == 0)
            throw Failure(ekseStorage, StorageText("the file cannot be stored", FStore));
        ans.SetName("re_upload");
        ans.OpenLevel();
        ans.AddTextElement("uploadid", std::to_string(id));
        ans.AddTextElement("size", std::to_string(part.Data.size()));
        ans.CloseLevel();
    } catch (const Failure &f) {
        TEKXML err;
        WriteError(err, f.Code, f.what());
        reply.Body = err.GetDocumentBytes();
        return reply;
    }
    reply.Body = ans.GetDocumentBytes();
    return reply;
}
