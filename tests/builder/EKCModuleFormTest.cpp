/*
 * Tests the module window in two parts. The first fixture runs background calls of a bare
 * TEKCModuleForm against a test server while a 5 ms timer records what the window shows during the
 * wait: the loading flag, status panel 0 and the call time in panel 1. The second fixture builds a
 * recording module window whose handler answers by request root, then checks how children open,
 * how menus merge, how edit items follow the focused editor, how keys are routed, the order in
 * which windows close and what failed calls do, and how child bounds are saved. Between steps
 * Settle flushes queued events and deferred deletions.
 */
#include "EKCModuleForm.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCFormCommands.h"
#include "EKCFormHooks.h"

#include "EKCLog.h"
#include "EKPCall.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKQtHooks.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "EKXML.h"
#include "../forms/FormsTestApp.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Returns the shared application, so fixtures can make sure it exists before any widget does.
QApplication &App()
{
    return TestApp();
}

// A request document holding only its root element; callers send it as it is.
std::unique_ptr<TEKXML> Request(const char *root)
{
    auto request = std::make_unique<TEKXML>();
    request->SetName(root);
    return request;
}

// What a timer saw of the window while the call waited.
struct TObserved
{
    // Timer events seen while a call waited.
    int Ticks = 0;
    // Starts true and is ANDed on every tick, so one tick without the flag turns it false for
    // good; with no tick it stays true, which is why tests also check Ticks.
    bool AlwaysLoading = true;
    std::vector<QString> Panel0;
    // Panel 1 of each tick read by Milliseconds, -1 for a tick where it held no time.
    std::vector<long long> Panel1;
};

class ModuleFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(Server.Running());
        ResetRunState();
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        ASSERT_TRUE(CreateHttpClient());
        // The real hooks: the busy cursor is switched from the call thread.
        SetGuiHooks(&Hooks);
        // Form is built before SetUp runs, so SetupModuleWindow is called here, after the settings
        // and the hooks are in place.
        Form.SetupModuleWindow();
        // 5 ms gives many ticks within the shortest server delay used, 100 ms.
        Timer.setInterval(5);
        // The timer only fires while the call keeps handling events, so each tick shows the wait
        // did not block the event loop.
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            ++Seen.Ticks;
            Seen.AlwaysLoading = Seen.AlwaysLoading && Form.IsLoadingData();
            Seen.Panel0.push_back(Form.StatusPanelText(0));
            Seen.Panel1.push_back(Milliseconds(Form.StatusPanelText(1)));
        });
    }
    void TearDown() override { ResetRunState(); }

    // The call time of panel 1, "1,234 ms"; -1 for another text.
    static long long Milliseconds(const QString &text)
    {
        if (!text.endsWith(QStringLiteral(" ms")))
            return -1;
        bool isNumber = false;
        // chopped(3) drops " ms" and the commas go, so "1,234 ms" gives 1234; any other text gives
        // -1.
        const long long ms = text.chopped(3).remove(QLatin1Char(',')).toLongLong(&isNumber);
        return isNumber ? ms : -1;
    }

    // The application exists before the window member is built.
    struct TAppFirst
    {
        // Members are built in declaration order, so AppFirst has to stay ahead of Form and Timer.
        TAppFirst() { App(); }
    } AppFirst;
    TEKTestServer Server;
    TEKQtHooks Hooks;
    TEKCModuleForm Form;
    QTimer Timer;
    TObserved Seen;
};

TEST_F(ModuleFormTest, SlowCallKeepsHandlingEventsAndShowsProgress)
{
    const int delayMs = 400;
    TEKTestAnswer answer = TEKTestAnswer::Xml("<re_getdata><a>1</a></re_getdata>");
    // The server holds this answer back for 400 ms.
    answer.DelayMs = delayMs;
    Server.Enqueue(answer);
    auto request = Request("getdata");
    std::unique_ptr<TEKXML> response;

    EXPECT_FALSE(Form.IsLoadingData());
    Timer.start();
    // Returns only once the answer is in, yet the timer keeps ticking while it waits.
    const TEKPCallRes result = Form.BackgroundCallXML(*request, response);
    Timer.stop();

    EXPECT_EQ(result, ekpcrOK);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->Name(), "re_getdata");
    EXPECT_FALSE(Form.IsLoadingData());
    // Timer events ran during the wait, and every one of them saw the busy flag.
    EXPECT_GT(Seen.Ticks, 0);
    EXPECT_TRUE(Seen.AlwaysLoading);
    EXPECT_NE(std::find(Seen.Panel0.begin(), Seen.Panel0.end(), QString("loading")),
              Seen.Panel0.end());
    // The time in panel 1 never goes down while the call runs.
    EXPECT_TRUE(std::is_sorted(Seen.Panel1.begin(), Seen.Panel1.end()));
    // Panel 0 is cleared once the call is over.
    EXPECT_EQ(Form.StatusPanelText(0), QString());
    // The time with its unit.
    const long long totalMs = Milliseconds(Form.StatusPanelText(1));
    // The final time covers at least the server's delay.
    EXPECT_GE(totalMs, delayMs) << Form.StatusPanelText(1).toStdString();
    ASSERT_EQ(Server.RequestCount(), 1u);
    // The server received the same bytes that GetDocumentBytes renders for the request.
    EXPECT_EQ(Server.LastRequest().Body, request->GetDocumentBytes());
}

// WantXML picks the XML or the stream form of BackgroundCall; WithClient false destroys the HTTP
// client first; Expected is the result the call must give.
struct TFailedCallCase
{
    const char *Name;
    bool WantXML;
    bool WithClient;
    TEKPCallRes Expected;
};

class ModuleFormFailedCallTest : public ModuleFormTest,
                                 public ::testing::WithParamInterface<TFailedCallCase>
{
};

TEST_P(ModuleFormFailedCallTest, ReturnsTheResultAndHandsOutNothing)
{
    const TFailedCallCase &c = GetParam();
    if (!c.WithClient)
        DestroyHttpClient();
    TEKTestAnswer drop;
    drop.Drop = true;
    // Every request gets the drop answer as the server's default.
    Server.SetDefault(drop);
    auto request = Request("getdoc");
    // Both outputs start non-null, so the test sees the call clear them.
    std::unique_ptr<TEKXML> xml = std::make_unique<TEKXML>();
    std::unique_ptr<TEKStream> stream = std::make_unique<TEKStream>();

    const TEKPCallRes result = Form.BackgroundCall(c.WantXML, *request, stream, xml);

    EXPECT_EQ(result, c.Expected);
    EXPECT_EQ(xml, nullptr);
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(Form.IsLoadingData());
    EXPECT_EQ(Form.StatusPanelText(0), QString());
}

// A dropped answer gives ekpcrError and a missing client ekpcrHaltApp, in either form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleFormFailedCallTest,
    ::testing::Values(TFailedCallCase{"DroppedXml", true, true, ekpcrError},
                      TFailedCallCase{"DroppedStream", false, true, ekpcrError},
                      TFailedCallCase{"NoClientXml", true, false, ekpcrHaltApp},
                      TFailedCallCase{"NoClientStream", false, false, ekpcrHaltApp}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(ModuleFormTest, StreamFormHandsOutAnErrorAnswerAsBytes)
{
    // An error document is still an answer: the stream form returns OK and hands the body out as
    // bytes, unparsed.
    const std::string body = "<error><code>17</code><text>no rights</text></error>";
    Server.Enqueue(TEKTestAnswer::Xml(body));
    auto request = Request("getdoc");
    std::unique_ptr<TEKStream> stream;

    EXPECT_EQ(Form.BackgroundCallStream(*request, stream), ekpcrOK);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Bytes, body);
}

TEST_F(ModuleFormTest, BoundCallContextCallsInTheBackground)
{
    TEKTestAnswer answer = TEKTestAnswer::Xml(R"(<re_moduleopen enabled="0" message="closed"/>)");
    answer.DelayMs = 100;
    Server.Enqueue(answer);
    // The context is bound to Form, so OpenModule goes through the window's background call and
    // the timer ticks during it.
    TEKPCallContext context(&Form);
    std::string message;
    Timer.start();
    // With enabled 0 OpenModule returns -1 and fills message from the answer's message attribute.
    EXPECT_EQ(context.OpenModule(5, message), -1);
    Timer.stop();
    EXPECT_EQ(message, "closed");
    EXPECT_GT(Seen.Ticks, 0);
    EXPECT_TRUE(Seen.AlwaysLoading);
    EXPECT_FALSE(Form.IsLoadingData());
}

TEST_F(ModuleFormTest, NestedCallLeavesTheOuterCallLoading)
{
    TEKTestAnswer answer = TEKTestAnswer::Xml("<re_getdata/>");
    answer.DelayMs = 300;
    Server.Enqueue(answer);
    bool nestedRan = false;
    bool loadingAfterNested = false;
    TEKPCallRes nestedResult = ekpcrOK;
    QTimer nested;
    nested.setSingleShot(true);
    nested.setInterval(20);
    // Fires 20 ms into the 300 ms outer call, while the outer wait runs its event loop.
    QObject::connect(&nested, &QTimer::timeout, [&] {
        nestedRan = true;
        auto inner = Request("getdoc");
        std::unique_ptr<TEKStream> stream;
        // The outer call holds the one HTTP client, so this one fails at once.
        nestedResult = Form.BackgroundCallStream(*inner, stream);
        loadingAfterNested = Form.IsLoadingData();
    });
    auto request = Request("getdata");
    std::unique_ptr<TEKXML> response;

    nested.start();
    Timer.start();
    EXPECT_EQ(Form.BackgroundCallXML(*request, response), ekpcrOK);
    Timer.stop();

    ASSERT_TRUE(nestedRan);
    EXPECT_EQ(nestedResult, ekpcrError);
    // The failed inner call leaves the busy flag set for the outer one, and the outer call still
    // succeeds.
    EXPECT_TRUE(loadingAfterNested);
    EXPECT_TRUE(Seen.AlwaysLoading);
    EXPECT_FALSE(Form.IsLoadingData());
    ASSERT_NE(response, nullptr);
}

// What a module window on the heap suffers while its call waits.
enum class TWaitEnding
{
    Close,      // close(), the window deleting itself on close
    DeleteLater // a deferred deletion
};

class ModuleFormEndingTest : public ModuleFormTest,
                             public ::testing::WithParamInterface<TWaitEnding>
{
};

TEST_P(ModuleFormEndingTest, WindowSurvivesItsWaitingCall)
{
    TEKTestAnswer answer = TEKTestAnswer::Xml("<re_getdata/>");
    answer.DelayMs = 300;
    Server.Enqueue(answer);
    // A window on the heap that deletes itself on close, unlike the fixture's member Form.
    QPointer<TEKCModuleForm> window = new TEKCModuleForm;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetupModuleWindow();
    window->show();
    bool closeAccepted = true;
    int aliveTicks = 0;
    QObject::connect(&Timer, &QTimer::timeout, [&] {
        // On the third tick, in the middle of the call, the window is closed or handed to
        // deleteLater.
        if (Seen.Ticks == 3) {
            if (GetParam() == TWaitEnding::Close)
                closeAccepted = window->close();
            else
                window->deleteLater();
        }
        // aliveTicks equals Ticks only if the window survived every tick.
        if (window)
            ++aliveTicks;
    });
    auto request = Request("getdata");
    std::unique_ptr<TEKXML> response;

    Timer.start();
    const TEKPCallRes result = window->BackgroundCallXML(*request, response);
    Timer.stop();

    EXPECT_EQ(result, ekpcrOK);
    EXPECT_EQ(aliveTicks, Seen.Ticks);
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->IsLoadingData());
    // Runs the deleteLater posted in that case; with the call over, the window goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (GetParam() == TWaitEnding::Close) {
        // The close during the call was refused and the window stayed visible; a close once it is
        // over is accepted and deletes the window.
        EXPECT_FALSE(closeAccepted);
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(window.isNull());
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleFormEndingTest,
                         ::testing::Values(TWaitEnding::Close, TWaitEnding::DeleteLater),
                         [](const auto &info) {
                             return std::string(info.param == TWaitEnding::Close ? "Close"
                                                                                 : "DeleteLater");
                         });

TEST_F(ModuleFormTest, WindowDestroyedDuringTheWaitIsNoLongerTouchedAndItsCallEnds)
{
    // An answer far slower than the test: the wait ends with the window.
    TEKTestAnswer answer = TEKTestAnswer::Xml("<re_getdata><a>1</a></re_getdata>");
    answer.DelayMs = 60000;
    Server.Enqueue(answer);
    QPointer<TEKCModuleForm> window = new TEKCModuleForm;
    window->SetupModuleWindow();
    QObject::connect(&Timer, &QTimer::timeout, [&] {
        // Deletes the window on the third tick, while its call still waits for the 60 s answer.
        if (Seen.Ticks == 3)
            delete window.data();
    });
    auto request = Request("getdata");
    std::unique_ptr<TEKXML> response;

    Timer.start();
    const TEKPCallRes result = window->BackgroundCallXML(*request, response);
    Timer.stop();

    EXPECT_TRUE(window.isNull());
    // The call was cancelled: nothing is handed out, and the next call runs.
    EXPECT_EQ(result, ekpcrError);
    EXPECT_EQ(response, nullptr);
    // LastCallErrorCode gives 2 for this call.
    EXPECT_EQ(LastCallErrorCode(), 2);
    // Cancelling is not left on after the call ends, so the next call through Form runs normally.
    EXPECT_FALSE(CallsCancelled());
    EXPECT_FALSE(Form.IsLoadingData());
    Server.Enqueue(TEKTestAnswer::Xml("<re_getdata><b>2</b></re_getdata>"));
    EXPECT_EQ(Form.BackgroundCallXML(*request, response), ekpcrOK);
}

} // namespace

// --- Module window with form windows ------------------------------------------------

namespace {

// What one request said, read from its body.
struct TSeenRequest
{
    // Root is the name of the first element; the numbers are 0 when their tag is absent.
    std::string Root;
    int FormId = 0;
    int ModuleId = 0;
    int Instance = 0;
};

// The integer right after the first "<name>" tag, e.g. 40 from "<formid>40</formid>"; 0 when the
// tag is missing or not followed by a digit.
int ChildNumber(const std::string &body, const std::string &name)
{
    const std::string open = "<" + name + ">";
    const std::size_t at = body.find(open);
    if (at == std::string::npos)
        return 0;
    return std::atoi(body.c_str() + at + open.size());
}

TSeenRequest Read(const TEKTestRequest &request)
{
    TSeenRequest seen;
    // The root name is found as in the tabs fixture: the first element past "?>", cut at ">", "/"
    // or a space.
    const std::size_t open = request.Body.find('<', request.Body.find("?>") + 2);
    const std::size_t end = request.Body.find_first_of(">/ ", open);
    seen.Root = request.Body.substr(open + 1, end - open - 1);
    seen.FormId = ChildNumber(request.Body, "formid");
    seen.ModuleId = ChildNumber(request.Body, "moduleid");
    // formclose carries the instance under "forminstance", all other requests under "instance".
    seen.Instance =
        ChildNumber(request.Body, seen.Root == "formclose" ? "forminstance" : "instance");
    return seen;
}

// Builds an action element from a category value: ekacMain gives "main", ekacSettings "settings",
// any other value "record".
std::string Action(int id, int category, const std::string &name, const std::string &shortCut)
{
    return "<action id=\"" + std::to_string(id) +
           "\"><actiontype>callaction</actiontype><category>" +
           std::string(category == ekacMain       ? "main"
                       : category == ekacSettings ? "settings"
                                                  : "record") +
           "</category><name>" + name + "</name><shortcut>" + shortCut +
           "</shortcut><predquesttext></predquesttext><browserequirerow>0</browserequirerow>"
           "</action>";
}

// A form window that records the actions it runs.
class TRecordingForm : public TEKCForm
{
public:
    TRecordingForm(QWidget *owner, std::vector<std::string> &log) : TEKCForm(owner), Log(log) {}
    void ExecuteAction(std::int32_t id) override
    {
        Log.push_back("child " + std::to_string(FormDesc->FormId) + ": " + std::to_string(id));
    }
    void LoadData(std::int32_t locateKey, bool reload, TEKBErrorStack &errors,
                  IEKModuleHost *moduleForm) override
    {
        // Records the locate key, the reload flag, whether a module host came with the call and
        // whether the form is still hidden, e.g. "load 40 at 0 reload in module hidden" for a new
        // child.
        Log.push_back("load " + std::to_string(FormDesc->FormId) + " at " +
                      std::to_string(locateKey) + (reload ? " reload" : "") +
                      (moduleForm ? " in module" : "") + (isVisible() ? "" : " hidden"));
        // Pushing the error makes OpenForm give up on form 66.
        if (FormDesc->FormId == 66)
            errors.Push(ekbeLoadFormData);
    }
    void ResetEmptyDates() override
    {
        // Whether the form is shown tells the test this ran after the form became visible.
        Log.push_back(std::string("reset dates") + (isVisible() ? " shown" : ""));
    }
    std::vector<std::string> &Log;
};

class TRecordingModule : public TEKCModuleForm
{
public:
    explicit TRecordingModule(std::vector<std::string> &log) : Log(log) {}
    void ExecuteAction(std::int32_t id) override { Log.push_back("module: " + std::to_string(id)); }

protected:
    TEKCForm *CreateFormWindow() override { return new TRecordingForm(this, Log); }
    // Logs only the list's size, so the test sees the list arrive without running its actions.
    void RunPostActions(TEKPostActionList &list) override
    {
        Log.push_back("post-actions: " + std::to_string(list.Count()));
    }

public:
    std::vector<std::string> &Log;
};

constexpr int kModuleId = 1;

class ModuleWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(Server.Running());
        ResetRunState();
        // Clears any halt request before the test begins.
        ResetProgramHalt();
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        ASSERT_TRUE(CreateHttpClient());
        SetGuiHooks(&Hooks);
        // A library without texts for the standard edit items and the close
        // item (19 to 23, 26), as one made before them: theirs stay English.
        SetFormTextSource([](int id) {
            // Ids 19 to 23 and 26 get "!" texts and every other id "t<id>", e.g. 28 gives "t28".
            return ((id >= 19 && id <= 23) || id == 26 ? "!" : "t") + std::to_string(id);
        });
        // The bounds the forms read and write go to the fixture's Profile.
        SetFormProfileStore(&Profile);
        Server.SetHandler([this](const TEKTestRequest &request) { return Answer(request); });
        Module = new TRecordingModule(Log);
        // With WA_DeleteOnClose a test that closes the module window sees Module turn null.
        Module->setAttribute(Qt::WA_DeleteOnClose);
        Module->resize(800, 500);
        Module->FormDesc = std::make_unique<TEKBFormDesc>();
        Module->FormDesc->FormId = kModuleId;
        Module->FormDesc->Name = "Module";
        Module->SetupModuleWindow();
        Module->show();
        Module->activateWindow();
        Settle();
        // The module window's own setup requests are dropped, so Seen() holds only what the test
        // causes.
        Server.ClearRequests();
    }
    void TearDown() override
    {
        delete Module.data();
        Settle();
        SetGuiHooks(nullptr);
        SetFormTextSource(nullptr);
        SetFormProfileStore(nullptr);
        ResetProgramHalt();
        ResetRunState();
    }

    TEKTestAnswer Answer(const TEKTestRequest &request)
    {
        const TSeenRequest seen = Read(request);
        if (seen.Root == "formdesc") {
            // Form 99 gets an error answer to its formdesc, so its description does not load.
            if (seen.FormId == 99)
                return TEKTestAnswer::Xml(
                    "<error><code>50</code><text>no such form</text></error>");
            const std::string id = std::to_string(seen.FormId);
            // Other forms get a freeform with one data group holding a string field, Name, with
            // fieldid 5.
            return TEKTestAnswer::Xml(
                "<re_formdesc formid=\"" + id +
                "\" entityid=\"2\"><type>freeform</type><name>Form " + id +
                "</name><contents type=\"datagroup\"><id>3</id><pkid>5</pkid><items><i "
                "caption=\"Name\" fieldid=\"5\" type=\"string\" fieldlen=\"20\"/></items>"
                "</contents></re_formdesc>");
        }
        if (seen.Root == "formactions") {
            if (seen.FormId == kModuleId)
                return TEKTestAnswer::Xml("<re_formactions defaultactionid=\"0\"><actionlist>" +
                                          Action(101, ekacMain, "Orders", "F7") +
                                          Action(102, ekacSettings, "Printers", "") +
                                          "</actionlist></re_formactions>");
            // The child's Check is on F7, the key of the module window's Orders, so one F7 runs
            // both.
            return TEKTestAnswer::Xml(
                "<re_formactions defaultactionid=\"0\"><actionlist>" +
                Action(201, ekacRecord, "New", "Ctrl+N") + Action(202, ekacRecord, "Check", "F7") +
                Action(203, ekacMain, "Export", "") + "</actionlist></re_formactions>");
        }
        // FailFormClose lets a test make each formclose fail with "still busy".
        if (seen.Root == "formclose" && FailFormClose)
            return TEKTestAnswer::Xml("<error><code>51</code><text>still busy</text></error>");
        return TEKTestAnswer::Xml("<re_" + seen.Root + "/>");
    }

    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Every request the server kept since the last ClearRequests, in the order they arrived.
    std::vector<TSeenRequest> Seen() const
    {
        std::vector<TSeenRequest> seen;
        for (const TEKTestRequest &request : Server.Requests())
            seen.push_back(Read(request));
        return seen;
    }

    // The captions of the visible menu bar.
    std::string MenuCaptions() const
    {
        // Joined with " | ", e.g. "t1 | t3 | t5 | t6 | t7".
        QStringList captions;
        for (QAction *action : Module->menuBar()->actions())
            captions << action->text();
        return captions.join(" | ").toStdString();
    }

    TEKTestServer Server;
    TEKRecordingHooks Hooks;
    TEKBProfileManager Profile;
    std::vector<std::string> Log;
    QPointer<TRecordingModule> Module;
    bool FailFormClose = false;
};

// One line per item, as the menu shows it: "[caption]" for a disabled one.
std::string Items(const QMenu *menu)
{
    QStringList items;
    for (const QAction *action : menu->actions())
        items << (action->isSeparator() ? QString("-")
                  : action->isEnabled() ? action->text()
                                        : "[" + action->text() + "]");
    return items.join(" | ").toStdString();
}

QMenu *MenuOf(const QMenuBar *bar, int index)
{
    // The menu of the bar's index-th top-level item; index must be in range.
    return bar->actions().at(index)->menu();
}

// As when the user opens the menu.
void UpdateEditMenu(QMenu *menu)
{
    // Invoked by name through the meta-object system, so the slots connected to aboutToShow run at
    // once.
    QMetaObject::invokeMethod(menu, "aboutToShow");
}

TEST_F(ModuleWindowTest, ChildOpensWithDescriptionActionsAndBuiltInCommands)
{
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);

    EXPECT_EQ(child->FormDesc->FormId, 40);
    EXPECT_EQ(child->Instance, 7);
    EXPECT_EQ(child->windowTitle(), "Form 40");
    EXPECT_TRUE(child->IsMdiChild());
    EXPECT_EQ(child->GetModuleForm(), Module.data());
    EXPECT_EQ(Module->FormWindows(), QList<TEKCForm *>{child});
    EXPECT_TRUE(Hooks.Boxes.empty()) << Hooks.Boxes.front();
    const std::vector<TSeenRequest> seen = Seen();
    // Opening a child takes exactly two requests: its description, then its actions.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Root, "formdesc");
    EXPECT_EQ(seen[1].Root, "formactions");
    for (const TSeenRequest &request : seen) {
        EXPECT_EQ(request.ModuleId, kModuleId);
        EXPECT_EQ(request.FormId, 40);
        EXPECT_EQ(request.Instance, 7);
    }
    ASSERT_NE(child->Actions, nullptr);
    const TEKActionList &actions = child->Actions->Actions;
    // The three server actions come first, then five built-in ones at indexes 3 to 7.
    ASSERT_EQ(actions.Count(), 8);
    // Close, next and previous window, with next and previous on both F6 and Tab, so -5 and -6
    // appear twice.
    const std::vector<std::tuple<int, std::string, std::string>> builtIn = {
        {-2, "Ctrl+F4", "t28"},
        {-5, "Ctrl+F6", "t29"},
        {-6, "Ctrl+Shift+F6", "t30"},
        {-5, "Ctrl+Tab", "t29"},
        {-6, "Ctrl+Shift+Tab", "t30"}};
    for (int i = 0; i < 5; ++i) {
        const TEKActionListItem *action = actions.Items(3 + i);
        EXPECT_EQ(action->Id, std::get<0>(builtIn[i]));
        EXPECT_EQ(action->ShortCut, std::get<1>(builtIn[i]));
        EXPECT_EQ(action->Name, std::get<2>(builtIn[i]));
        EXPECT_EQ(action->Category, ekacNone);
    }
}

TEST_F(ModuleWindowTest, DescriptionThatDoesNotLoadCreatesNothing)
{
    EXPECT_EQ(Module->OpenForm({Module->ModuleId(), 99, 2, 7}), nullptr);
    EXPECT_TRUE(Module->FormWindows().isEmpty());
    EXPECT_TRUE(Module->MdiArea()->subWindowList().isEmpty());
    ASSERT_FALSE(Hooks.Boxes.empty());
    EXPECT_EQ(Hooks.Boxes.back(), "error: opening form\r\n" + FormatErrorCode(9) +
                                      "\nthe description of form 99 (entity 2) did not load");
    // Only the formdesc was sent; no actions were asked for.
    ASSERT_EQ(Seen().size(), 1u);
}

TEST_F(ModuleWindowTest, MenusOfTheModuleWindowAndMergedWithTheActiveChild)
{
    // Without a child there is no t4 menu; it comes with the child's record actions.
    EXPECT_EQ(MenuCaptions(), "t1 | t3 | t5 | t6 | t7");
    const QMenuBar *bar = Module->menuBar();
    EXPECT_EQ(Items(MenuOf(bar, 0)), "Orders\tF7 | - | [t16\tCtrl+P] | - | t40 | t2\tAlt+F4");
    // Without a focused editor every edit item is off.
    QGuiApplication::clipboard()->clear();
    UpdateEditMenu(MenuOf(bar, 1));
    EXPECT_EQ(Items(MenuOf(bar, 1)), "[Cu&t\tCtrl+X] | [&Copy\tCtrl+C] | [&Paste\tCtrl+V] | "
                                     "[&Delete] | - | [Select &All\tCtrl+A]");
    EXPECT_EQ(Items(MenuOf(bar, 2)), "[t9] | - | Printers | - | [t10]");
    EXPECT_EQ(Items(MenuOf(bar, 3)), "[t24] | [t25] | - | [C&lose] | [t27]");
    EXPECT_EQ(Items(MenuOf(bar, 4)), "t11\tF1 | t12 | - | t14 | t31 | t15");
    // Kept to check that the module window's own menus come back after its last child closes.
    const QList<QAction *> moduleMenus = bar->actions();

    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Settle();

    EXPECT_EQ(MenuCaptions(), "t1 | t3 | t4 | t5 | t6 | t7");
    for (QAction *action : bar->actions())
        EXPECT_EQ(action->menu()->parent(), child->FormMenuBar());
    // The child's keyless main action, Export, joins the File menu under the module window's
    // Orders.
    EXPECT_EQ(Items(MenuOf(bar, 0)), "Orders\tF7 | - | Export | - | [t16\tCtrl+P] | - | t40 | t2\tAlt+F4");
    EXPECT_EQ(Items(MenuOf(bar, 2)), "New\tCtrl+N | Check\tF7");
    // The open windows below the window items, the active one checked.
    EXPECT_EQ(Items(MenuOf(bar, 4)), "t24 | t25 | - | C&lose | [t27] | - | &1 Form 40");
    EXPECT_TRUE(MenuOf(bar, 4)->actions().back()->isChecked());
    EXPECT_FALSE(child->FormMenuBar()->isVisible());

    ASSERT_TRUE(child->SubWindow()->close());
    Settle();
    EXPECT_TRUE(Module->FormWindows().isEmpty());
    // The module window's own menu actions are back, and the window items are off again.
    EXPECT_EQ(bar->actions(), moduleMenus);
    EXPECT_EQ(Items(MenuOf(bar, 3)), "[t24] | [t25] | - | [C&lose] | [t27]");
}

TEST_F(ModuleWindowTest, MenuItemsRunTheirCommandsInTheWindowThatBuiltThem)
{
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Settle();
    Log.clear();
    // "Orders" of the module window, shown in the child's file menu, goes on
    // to the module window; "Check" runs in the child.
    MenuOf(Module->menuBar(), 0)->actions().at(0)->trigger();
    MenuOf(Module->menuBar(), 2)->actions().at(1)->trigger();
    // The module window's action ran through the module window, the child's through the child.
    EXPECT_EQ(Log, (std::vector<std::string>{"module: 101", "child 40: 202"}));
}

TEST_F(ModuleWindowTest, KeyOfBothWindowsRunsBothTheModuleWindowsFirst)
{
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Settle();
    auto *edit = new QLineEdit(child);
    // Named "c5", and looked up below as "C5".
    edit->setObjectName("c5");
    Log.clear();

    QTest::keyClick(edit, Qt::Key_F7);
    EXPECT_TRUE(Log.empty()) << "the notice runs after the key handler";
    Settle();
    // F7 is bound in both windows; the module window's action runs first, then the child's.
    EXPECT_EQ(Log, (std::vector<std::string>{"module: 101", "child 40: 202"}));

    Log.clear();
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Log, (std::vector<std::string>{"child 40: 201"}));
    // FindControl finds the editor whatever the case of the name.
    EXPECT_EQ(child->FindControl("C5"), edit);
}

// Key events live on the stack: two presses in a row often share an address.
void Press(QWidget *receiver, int key, quint64 time)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Distinct timestamps tell the two presses apart even when they share an address.
    press.setTimestamp(time);
    QCoreApplication::sendEvent(receiver, &press);
}

TEST_F(ModuleWindowTest, ANewKeyOnTheParentOfTheLastReceiverIsNotTakenForItsPropagation)
{
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Settle();
    auto *edit = new QLineEdit(child);
    Log.clear();

    Press(edit, Qt::Key_F7, 1000);
    Settle();
    EXPECT_EQ(Log, (std::vector<std::string>{"module: 101", "child 40: 202"}));
    Log.clear();
    // The second press goes to the child, the parent of the first receiver, and must run both
    // actions again instead of being taken for the first key travelling up.
    Press(child, Qt::Key_F7, 2000);
    Settle();
    EXPECT_EQ(Log, (std::vector<std::string>{"module: 101", "child 40: 202"}));
}

TEST_F(ModuleWindowTest, EditActionsWorkOnTheFocusedEditor)
{
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Settle();
    auto *edit = new QLineEdit("abc", child);
    edit->show();
    edit->setFocus();
    Settle();
    if (QApplication::focusWidget() != edit)
        GTEST_SKIP() << "the offscreen platform gave no focus to the editor";
    // Select all, delete and undo all act on the focused line edit.
    Module->EditSelectAll1->trigger();
    Module->EditDelete1->trigger();
    EXPECT_EQ(edit->text(), "");
    Module->EditUndo1->trigger();
    EXPECT_EQ(edit->text(), "abc");
    // Close stays on while a child is open and goes off once none is left.
    EXPECT_TRUE(Module->WindowClose1->isEnabled());
    Module->WindowClose1->trigger();
    Settle();
    EXPECT_TRUE(Module->FormWindows().isEmpty());
    EXPECT_FALSE(Module->WindowClose1->isEnabled());
}

// The items follow what the focused editor allows, as its selection, text and
// the clipboard change and as the focus moves.
TEST_F(ModuleWindowTest, EditItemsFollowTheFocusedEditorAndCarryHints)
{
    EXPECT_EQ(Module->EditCopy1->toolTip().toStdString(), "Copy");
    EXPECT_EQ(Module->EditCut1->toolTip().toStdString(), "Cut");
    EXPECT_EQ(Module->EditPaste1->toolTip().toStdString(), "Paste");
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Settle();
    QGuiApplication::clipboard()->clear();
    auto *edit = new QLineEdit("abc", child);
    auto *other = new QLineEdit("xyz", child);
    other->setReadOnly(true);
    auto *button = new QPushButton("ok", child);
    edit->show();
    other->show();
    button->show();
    edit->setFocus();
    Settle();
    if (QApplication::focusWidget() != edit)
        GTEST_SKIP() << "the offscreen platform gave no focus to the editor";
    QMenu *menu = MenuOf(Module->menuBar(), 1);
    const auto items = [this, menu] { return Items(menu); };
    edit->deselect();
    EXPECT_EQ(items(), "[Cu&t\tCtrl+X] | [&Copy\tCtrl+C] | [&Paste\tCtrl+V] | [&Delete] | - | "
                       "Select &All\tCtrl+A");
    // A selection turns on cut, copy and delete; paste stays off while the clipboard is empty.
    edit->setSelection(0, 2);
    EXPECT_EQ(items(), "Cu&t\tCtrl+X | &Copy\tCtrl+C | [&Paste\tCtrl+V] | &Delete | - | "
                       "Select &All\tCtrl+A");
    EXPECT_FALSE(Module->EditUndo1->isEnabled());
    // Cut fills the clipboard, so paste comes on and undo becomes possible.
    Module->EditCut1->trigger();
    EXPECT_EQ(edit->text(), "c");
    EXPECT_EQ(items(), "[Cu&t\tCtrl+X] | [&Copy\tCtrl+C] | &Paste\tCtrl+V | [&Delete] | - | "
                       "Select &All\tCtrl+A");
    EXPECT_TRUE(Module->EditUndo1->isEnabled());

    // A read-only editor takes nothing from the clipboard.
    other->setFocus();
    Settle();
    other->selectAll();
    // Copy works from the read-only editor, but cut, delete and paste do not.
    EXPECT_EQ(items(), "[Cu&t\tCtrl+X] | &Copy\tCtrl+C | [&Paste\tCtrl+V] | [&Delete] | - | "
                       "Select &All\tCtrl+A");

    // Focus on something that is no editor turns them all off.
    button->setFocus();
    Settle();
    EXPECT_EQ(items(), "[Cu&t\tCtrl+X] | [&Copy\tCtrl+C] | [&Paste\tCtrl+V] | [&Delete] | - | "
                       "[Select &All\tCtrl+A]");
    // Undo goes off too when the focus leaves the editor.
    EXPECT_FALSE(Module->EditUndo1->isEnabled());
}

TEST_F(ModuleWindowTest, CtrlF4ClosesTheChildAndCtrlTabSwitches)
{
    // The keys step through the tabs.
    SettingValues().ModuleWinTabs = true;
    TEKCForm *first = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    TEKCForm *second = Module->OpenForm({Module->ModuleId(), 41, 2, 8});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Settle();
    EXPECT_EQ(Module->ActiveChild(), second);
    // Ctrl+Tab from the second child wraps to the first.
    QTest::keyClick(second, Qt::Key_Tab, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Module->ActiveChild(), first);
    Server.ClearRequests();
    // Ctrl+F4 closes only the active child: a single formclose, for form 40.
    QTest::keyClick(first, Qt::Key_F4, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Module->FormWindows(), QList<TEKCForm *>{second});
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].Root, "formclose");
    EXPECT_EQ(Seen()[0].FormId, 40);
}

TEST_F(ModuleWindowTest, CloseDuringABackgroundCallIsRefused)
{
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Settle();
    Server.ClearRequests();
    // Only getdata is delayed, so a formclose would be answered at once if it were sent.
    Server.SetHandler([this](const TEKTestRequest &request) {
        TEKTestAnswer answer = Answer(request);
        if (Read(request).Root == "getdata")
            answer.DelayMs = 300;
        return answer;
    });
    std::vector<bool> closed;
    // 50 ms into the 300 ms call, closing the child, closing the module window and Ctrl+F4 are all
    // tried while the call waits.
    QTimer::singleShot(50, [&] {
        closed.push_back(child->SubWindow()->close());
        closed.push_back(Module->close());
        QTest::keyClick(child, Qt::Key_F4, Qt::ControlModifier);
    });
    auto request = Request("getdata");
    std::unique_ptr<TEKXML> response;
    EXPECT_EQ(Module->BackgroundCallXML(*request, response), ekpcrOK);
    Settle();

    // Two close results; the key click gives none.
    EXPECT_EQ(closed, (std::vector<bool>{false, false}));
    // Only the getdata request reached the server: nothing was closed.
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].Root, "getdata");
    EXPECT_EQ(Module->FormWindows(), QList<TEKCForm *>{child});
    EXPECT_TRUE(Hooks.Questions.empty());
}

TEST_F(ModuleWindowTest, FailedFormCloseAnsweredNoKeepsTheWindow)
{
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    // formclose gets an error, and the user answers No to the question.
    FailFormClose = true;
    Hooks.Answer = false;

    EXPECT_FALSE(child->SubWindow()->close());
    Settle();

    EXPECT_EQ(Module->FormWindows(), QList<TEKCForm *>{child});
    ASSERT_EQ(Hooks.Questions.size(), 1u);
    // The question joins text 17, the server's message and text 18.
    EXPECT_EQ(Hooks.Questions[0], "t17: still busy\nt18");
    ASSERT_FALSE(Hooks.Boxes.empty());
    EXPECT_EQ(Hooks.Boxes.back(), "error: Closing module form\r\nstill busy");
    // No runs no halt; the window simply stays.
    EXPECT_FALSE(ProgramHaltRequested());
}

TEST_F(ModuleWindowTest, ClosingTheModuleWindowClosesItselfThenEachChild)
{
    ASSERT_NE(Module->OpenForm({Module->ModuleId(), 40, 2, 7}), nullptr);
    ASSERT_NE(Module->OpenForm({Module->ModuleId(), 41, 2, 8}), nullptr);
    Settle();
    Server.ClearRequests();

    EXPECT_TRUE(Module->close());
    Settle();

    EXPECT_TRUE(Module.isNull());
    const std::vector<TSeenRequest> seen = Seen();
    ASSERT_EQ(seen.size(), 3u);
    // The child opened last is the active one and goes first.
    const int formIds[] = {kModuleId, 41, 40};
    // The module window sends instance 0.
    const int instances[] = {0, 8, 7};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].Root, "formclose");
        EXPECT_EQ(seen[i].ModuleId, kModuleId);
        EXPECT_EQ(seen[i].FormId, formIds[i]);
        EXPECT_EQ(seen[i].Instance, instances[i]);
    }
}

// The children close from the top down as they stood when the close began:
// the active one first, not the one the area brings forward after it.
TEST_F(ModuleWindowTest, ChildrenCloseActiveFirstThenFromTheTopDown)
{
    TEKCForm *first = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    TEKCForm *second = Module->OpenForm({Module->ModuleId(), 41, 2, 8});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(Module->OpenForm({Module->ModuleId(), 42, 2, 9}), nullptr);
    Settle();
    // From the top down after these activations: 41, 40, 42.
    Module->MdiArea()->setActiveSubWindow(first->SubWindow());
    Module->MdiArea()->setActiveSubWindow(second->SubWindow());
    Settle();
    ASSERT_EQ(Module->ActiveChild(), second);
    Server.ClearRequests();

    EXPECT_TRUE(Module->close());
    Settle();

    EXPECT_TRUE(Module.isNull());
    std::vector<int> formIds;
    for (const TSeenRequest &seen : Seen())
        if (seen.Root == "formclose")
            formIds.push_back(seen.FormId);
    // The module window goes first, then 41 as the active one, then 40 and 42 in their order from
    // the top.
    EXPECT_EQ(formIds, (std::vector<int>{kModuleId, 41, 40, 42}));
}

TEST_F(ModuleWindowTest, YesAfterAFailedFormCloseEndsTheRunAtOnce)
{
    ASSERT_NE(Module->OpenForm({Module->ModuleId(), 40, 2, 7}), nullptr);
    ASSERT_NE(Module->OpenForm({Module->ModuleId(), 41, 2, 8}), nullptr);
    Settle();
    Server.ClearRequests();
    int halts = 0;
    // Counts halt requests instead of ending the test run.
    SetProgramHaltHandler([&halts] { ++halts; });
    // The module window itself closes; the "formclose" of its first child,
    // the active one opened last, fails.
    Server.SetHandler([this](const TEKTestRequest &request) {
        const TSeenRequest seen = Read(request);
        if (seen.Root == "formclose" && seen.FormId == 41)
            return TEKTestAnswer::Xml("<error><code>51</code><text>still busy</text></error>");
        return Answer(request);
    });
    // Yes to the question asked after the failed close.
    Hooks.Answer = true;

    EXPECT_FALSE(Module->close());
    Settle();
    SetProgramHaltHandler(nullptr);

    EXPECT_EQ(halts, 1);
    EXPECT_TRUE(ProgramHaltRequested());
    const std::vector<TSeenRequest> seen = Seen();
    ASSERT_EQ(seen.size(), 2u) << "no further window is asked";
    EXPECT_EQ(seen[0].FormId, kModuleId);
    EXPECT_EQ(seen[1].FormId, 41);
    ASSERT_FALSE(Module.isNull());
    // Both children remain: the halt stopped the closing before any window went.
    EXPECT_EQ(Module->FormWindows().size(), 2);
}

TEST_F(ModuleWindowTest, DataLoadsWhileHiddenAndAFailureDestroysTheNewWindow)
{
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    // Data loads at locate key 0 as a reload while the child is still hidden, and empty dates are
    // reset after it is shown.
    EXPECT_EQ(Log, (std::vector<std::string>{"load 40 at 0 reload in module hidden",
                                             "reset dates shown"}));

    Log.clear();
    // LoadData fails for form 66, so the new window is destroyed and an error box shows.
    EXPECT_EQ(Module->OpenForm({Module->ModuleId(), 66, 2, 9}), nullptr);
    Settle();
    EXPECT_EQ(Log, (std::vector<std::string>{"load 66 at 0 reload in module hidden"}));
    ASSERT_FALSE(Hooks.Boxes.empty());
    EXPECT_EQ(Hooks.Boxes.back(),
              "error: error loading form data\r\n" + FormatErrorCode(ekbeLoadFormData));
    EXPECT_EQ(Module->FormWindows(), QList<TEKCForm *>{child});
}

TEST_F(ModuleWindowTest, RefreshFormValuesReloadsTheFirstChildOfTheInstance)
{
    ASSERT_NE(Module->OpenForm({Module->ModuleId(), 40, 2, 7}), nullptr);
    ASSERT_NE(Module->OpenForm({Module->ModuleId(), 41, 2, 8}), nullptr);
    Log.clear();
    // Instance 5 has no child, so nothing loads.
    Module->RefreshFormValues(5);
    EXPECT_TRUE(Log.empty());
    Module->RefreshFormValues(8);
    // The child of instance 8 reloads at locate key -1 and is no longer hidden.
    EXPECT_EQ(Log, (std::vector<std::string>{"load 41 at -1 reload in module"}));
}

TEST_F(ModuleWindowTest, PostActionsRunOnTheNoticeAndTheListIsFreed)
{
    // Without pending post actions the notice does nothing.
    Module->PostNotice(NoticePostActions, 0);
    Settle();
    EXPECT_TRUE(Log.empty());

    auto list = std::make_unique<TEKPostActionList>();
    list->AddActionShowMsg("one");
    list->AddActionCloseWin();
    // The module window takes the list over.
    Module->SetPendingPostActions(std::move(list));
    Module->PostNotice(NoticePostActions, 0);
    EXPECT_TRUE(Log.empty()) << "handled after the posting handler returns";
    Settle();
    EXPECT_EQ(Log, (std::vector<std::string>{"post-actions: 2"}));
    // The pending list is gone once it has run.
    EXPECT_EQ(Module->PendingPostActions(), nullptr);
}

TEST_F(ModuleWindowTest, WithModuleWinMaxAChildNeitherReadsNorWritesItsBounds)
{
    SettingValues().ModuleWinMax = true;
    // Saved bounds for form 40 of entity 2, under the key "formcoor 40:2".
    Profile.SetValue(ekpiFormCoor, "formcoor 40:2", "5 6 300 200");
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Settle();
    EXPECT_TRUE(child->SubWindow()->isMaximized());
    // A maximised child has no minimise or maximise buttons.
    EXPECT_FALSE(child->SubWindow()->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_NE(child->SubWindow()->geometry(), QRect(5, 6, 300, 200));
    ASSERT_TRUE(child->SubWindow()->close());
    Settle();
    // The close left the saved value as it was.
    EXPECT_EQ(Profile.GetValue(ekpiFormCoor, "formcoor 40:2"), "5 6 300 200");
    EXPECT_TRUE(Module->FormWindows().isEmpty());
}

TEST_F(ModuleWindowTest, ChildBoundsAreSavedAfterFormClose)
{
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Settle();
    // Restored first, so the bounds are set on a normal window.
    child->SubWindow()->showNormal();
    child->SubWindow()->setGeometry(30, 40, 350, 250);
    ASSERT_TRUE(child->SubWindow()->close());
    Settle();
    // Saved as "x y width height".
    EXPECT_EQ(Profile.GetValue(ekpiFormCoor, "formcoor 40:2"), "30 40 350 250");
}

TEST_F(ModuleWindowTest, ScreenshotOfTwoChildrenWithMergedMenus)
{
    // Readable captions for the shot; any other id becomes "text <id>".
    SetFormTextSource([](int id) -> std::string {
        static const std::map<int, std::string> texts = {{1, "&File"},   {3, "&Edit"},
                                                         {4, "&Record"}, {5, "&Tools"},
                                                         {6, "&Window"}, {7, "&Help"}};
        const auto it = texts.find(id);
        return it != texts.end() ? it->second : "text " + std::to_string(id);
    });
    ASSERT_NE(Module->OpenForm({Module->ModuleId(), 40, 2, 7}), nullptr);
    TEKCForm *second = Module->OpenForm({Module->ModuleId(), 41, 2, 8});
    ASSERT_NE(second, nullptr);
    auto *field = new QLineEdit("a field of form 41", second);
    field->setGeometry(20, 20, 240, 24);
    field->show();
    Settle();
    EXPECT_EQ(MenuCaptions(), "&File | &Edit | &Record | &Tools | &Window | &Help");
    EXPECT_EQ(Module->FormWindows().size(), 2);
    EXPECT_EQ(Module->ActiveChild(), second);
    const QString file = QString(WEK_BIN_DIR) + "/module-window-two-children.png";
    // Written into the build's WEK_BIN_DIR; the test fails if the file cannot be saved.
    ASSERT_TRUE(Module->grab().save(file));
}

// With the German locale library's texts the edit items and the close item
// take its captions, and in the bar merged with a child "Datei" and
// "Datensatz" no longer share Alt+D.
TEST_F(ModuleWindowTest, GermanCaptionsAndDistinctAltLettersInTheMergedBar)
{
    SetFormTextSource([](int id) -> std::string {
        static const std::map<int, std::string> texts = {{1, "&Datei"},
                                                         {3, "&Bearbeiten"},
                                                         {4, "&Datensatz"},
                                                         {5, "E&xtras"},
                                                         {6, "&Fenster"},
                                                         {7, "&Hilfe"},
                                                         {19, "&Ausschneiden"},
                                                         {20, "&Kopieren"},
                                                         {21, "E&inf\u00fcgen"},
                                                         {22, "&L\u00f6schen"},
                                                         {23, "&Alles markieren"},
                                                         {26, "S&chlie\u00dfen"},
                                                         {24, "\u00dcber&lappend"},
                                                         {25, "&Nebeneinander"},
                                                         {27, "&Symbole anordnen"},
                                                         {28, "Fenster schlie\u00dfen"},
                                                         {29, "N\u00e4chstes Fenster"},
                                                         {30, "Vorheriges Fenster"}};
        const auto it = texts.find(id);
        // Ids outside the map get "!" texts.
        return it != texts.end() ? it->second : "!" + std::to_string(id);
    });
    // A separate module window, made after the German text source is set, so its menus take these
    // captions.
    QPointer<TRecordingModule> german = new TRecordingModule(Log);
    german->resize(800, 500);
    german->FormDesc = std::make_unique<TEKBFormDesc>();
    german->FormDesc->FormId = kModuleId;
    german->FormDesc->Name = "Modul";
    german->SetupModuleWindow();
    german->show();
    Settle();
    ASSERT_NE(german->OpenForm({german->ModuleId(), 40, 2, 7}), nullptr);
    Settle();

    const QMenuBar *bar = german->menuBar();
    QStringList captions;
    QList<QKeySequence> keys;
    for (const QAction *action : bar->actions()) {
        captions << action->text();
        keys << QKeySequence::mnemonic(action->text());
    }
    // In the merged bar Datensatz's mnemonic moves to "a", so it no longer shares D with Datei.
    EXPECT_EQ(captions.join(" | ").toStdString(),
              "&Datei | &Bearbeiten | D&atensatz | E&xtras | &Fenster | &Hilfe");
    // Each caption has a mnemonic, and no two share one.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        EXPECT_FALSE(keys[i].isEmpty()) << captions[i].toStdString();
        EXPECT_EQ(keys.count(keys[i]), 1) << captions[i].toStdString();
    }
    QMenu *edit = MenuOf(bar, 1);
    QGuiApplication::clipboard()->clear();
    UpdateEditMenu(edit);
    EXPECT_EQ(Items(edit), "[&Ausschneiden\tCtrl+X] | [&Kopieren\tCtrl+C] | "
                           "[E&inf\u00fcgen\tCtrl+V] | [&L\u00f6schen] | - | "
                           "[&Alles markieren\tCtrl+A]");
    // The close item takes the library's caption too.
    EXPECT_EQ(german->WindowClose1->text().toStdString(), "S&chlie\u00dfen");

    // The menu open over the window, as the user sees it.
    edit->popup(bar->mapToGlobal(bar->actionGeometry(bar->actions().at(1)).bottomLeft()));
    Settle();
    QPixmap shot = german->grab();
    {
        QPainter painter(&shot);
        // The popup is a window of its own, so its grab is painted onto the shot at its place.
        painter.drawPixmap(german->mapFromGlobal(edit->pos()), edit->grab());
    }
    edit->close();
    EXPECT_TRUE(shot.save(QString(WEK_BIN_DIR) + "/module-window-german-edit-menu.png"));

    // Without the child the module window's own bar needs no change.
    german->FormWindows().front()->SubWindow()->close();
    Settle();
    captions.clear();
    for (const QAction *action : bar->actions())
        captions << action->text();
    // Without the child the captions are the ones given, with D taken only once.
    EXPECT_EQ(captions.join(" | ").toStdString(),
              "&Datei | &Bearbeiten | E&xtras | &Fenster | &Hilfe");
    // The German window has no WA_DeleteOnClose and is not Module, so it is deleted here before
    // the fixture's teardown.
    delete german.data();
    Settle();
}

} // namespace
