/*
 * Integration tests for the main window against a loopback test server. SetUp points the settings
 * and the HTTP client at the server, installs recording GUI hooks and a program manager with one
 * module, and routes every request to Answer, which builds an XML reply from the request's root
 * element. MakeMain creates a TRecordingMain whose own actions and child form windows are logged
 * rather than sent, then Settle pumps events so queued work and deferred deletes finish. The tests
 * check the request order through Roots, the caption, the keep-alive timer, the Ctrl+Enter button,
 * the help window, size limits, the module icon and the program commands. Each test gets its own
 * temporary folder as the executable folder.
 */
#include "EKCMain.h"
#include "EKCHelpWindow.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKBModuleDef.h"
#include "EKCFormCommands.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKCProgManager.h"
#include "EKCWidgetProperties.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKQtKeepAliveTimer.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "../forms/FormsTestApp.h"

#include <QDesktopServices>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Takes the URLs the desktop would open.
class TUrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the desktop, in order. Tests expect it empty to show the help stayed
    // inside the client.
    std::vector<QUrl> Urls;
public slots:
    // SetUp registers this slot by name as the handler for "file" URLs, so
    // QDesktopServices::openUrl calls it instead of launching another program.
    void open(const QUrl &url) { Urls.push_back(url); }
};

namespace {

// Counts the key events that reach the object it watches.
class TKeyCounter : public QObject
{
public:
    // Key codes of the presses and releases, in arrival order. A single click adds the same code
    // twice.
    std::vector<int> Keys;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            Keys.push_back(static_cast<QKeyEvent *>(event)->key());
        // Returning false lets every key go on to the watched object; the filter only records.
        return false;
    }
};

// Takes the first '<' after the XML declaration's "?>" and returns the name up to the next '>',
// '/' or space. For example, "...?><formdesc><formid>5" gives "formdesc". Request bodies are
// expected to carry that declaration.
std::string RootOf(const std::string &body)
{
    const std::size_t open = body.find('<', body.find("?>") + 2);
    const std::size_t end = body.find_first_of(">/ ", open);
    return body.substr(open + 1, end - open - 1);
}

// Reads the integer after the first "<name>" tag with atoi, so "<formid>40</formid>" gives 40.
// Only the first occurrence counts, and an absent tag gives -1.
int ChildNumber(const std::string &body, const std::string &name)
{
    const std::string open = "<" + name + ">";
    const std::size_t at = body.find(open);
    return at == std::string::npos ? -1 : std::atoi(body.c_str() + at + open.size());
}

// One action element of a formactions answer. shortCut is the key text the client matches, as
// "Ctrl+Enter".
std::string Action(int id, const std::string &name, const std::string &shortCut)
{
    return "<action id=\"" + std::to_string(id) +
           "\"><actiontype>callaction</actiontype><category>record</category><name>" + name +
           "</name><shortcut>" + shortCut +
           "</shortcut><predquesttext></predquesttext><browserequirerow>0</browserequirerow>"
           "</action>";
}

// A form window that loads no data and records the server actions it runs.
class TRecordingChild : public TEKCForm
{
public:
    // The line edit is the central widget so the key tests have a control to send keys to and to
    // watch.
    TRecordingChild(QWidget *owner, std::vector<std::string> &log) : TEKCForm(owner), Log(log)
    {
        Edit = new QLineEdit(this);
        setCentralWidget(Edit);
    }
    void ExecuteAction(std::int32_t id) override
    {
        // Logs "child <form id>: <action id>". The form id comes from FormDesc, so the description
        // must have loaded before an action runs.
        Log.push_back("child " + std::to_string(FormDesc->FormId) + ": " + std::to_string(id));
    }
    // Loading nothing keeps the requests of an opened child to its description and its actions.
    void LoadData(std::int32_t, bool, TEKBErrorStack &, IEKModuleHost *) override {}
    QLineEdit *Edit;
    std::vector<std::string> &Log;
};

class TRecordingMain : public TfmClMain
{
public:
    explicit TRecordingMain(std::vector<std::string> &log) : Log(log) {}
    // The start action, 22 in these tests, is logged as "main: 22" instead of being sent to the
    // server.
    void ExecuteAction(std::int32_t id) override { Log.push_back("main: " + std::to_string(id)); }
    std::vector<std::string> &Log;

protected:
    // Every form window the main window opens is a recording child that shares the same log.
    TEKCForm *CreateFormWindow() override { return new TRecordingChild(this, Log); }
};

// Runs its actions for real; only its children load no data.
class TOpeningMain : public TfmClMain
{
public:
    // Keeps the real ExecuteAction, so the start action goes to the server and its answer is
    // carried out.
    explicit TOpeningMain(std::vector<std::string> &log) : Log(log) {}
    std::vector<std::string> &Log;

protected:
    TEKCForm *CreateFormWindow() override { return new TRecordingChild(this, Log); }
};

// The single module SetUp installs; the server names its form "Sales".
constexpr int kModuleId = 5;
// The only form whose actions include a Ctrl+Enter one (Post, id 302), which Answer's formactions
// reply adds.
constexpr int kCtrlEnterForm = 40;

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(Server.Running());
        // Run state is reset before anything else so nothing from an earlier test leaks in.
        ResetRunState();
        // The process id and the test name make the folder unique per run and per test.
        Dir = fs::temp_directory_path() /
              ("wek-main-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run of the same test left behind.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        SetExeFolder(Dir.string());
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        ASSERT_TRUE(CreateHttpClient());
        SetGuiHooks(&Hooks);
        SetSessionSeq(17);
        Manager = std::make_unique<TEKCProgManager>();
        // Needs the manager made on the line before; the list holds only kModuleId.
        SetModules({kModuleId});
        Server.SetHandler([this](const TEKTestRequest &request) { return Answer(request); });
        // Routes file URLs to Opened, so help that would go to the desktop is only recorded.
        QDesktopServices::setUrlHandler("file", &Opened, "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler("file");
        // Main is a QPointer, so a window that already destroyed itself makes this delete nullptr.
        // Settle then flushes deferred deletes while the hooks and the manager the window may
        // still use are present.
        delete Main.data();
        Settle();
        // The module icon is the application's: it must not reach the next test.
        QApplication::setWindowIcon(QIcon());
        // The hooks and the manager are removed only after the window and its deferred deletions
        // are gone.
        SetGuiHooks(nullptr);
        Manager.reset();
        ResetRunState();
        fs::remove_all(Dir);
    }

    void SetModules(const std::vector<int> &formIds)
    {
        // One item per id, each named "Module <id>". With two ids no module is opened at start
        // (see the TwoModules case).
        auto list = std::make_unique<TEKModuleList>();
        for (int id : formIds) {
            TEKModuleDefItem *item = list->Add();
            item->FormId = id;
            item->Name = "Module " + std::to_string(id);
        }
        Manager->SetModuleList(std::move(list));
    }

    // Routing of the replies: formdesc names module 5 "Sales" and any other form "Form <id>", or
    // answers with an error while FailDescription is set. formactions always lists Save (301,
    // Ctrl+N) and adds Post (302, Ctrl+Enter) for form 40. Action 22 answers with an openform for
    // form 40, instance 9. Any other root gets an empty "<re_root/>" element.
    TEKTestAnswer Answer(const TEKTestRequest &request)
    {
        const std::string root = RootOf(request.Body);
        const int formId = ChildNumber(request.Body, "formid");
        if (root == "formdesc") {
            if (FailDescription)
                return TEKTestAnswer::Xml("<error><code>9</code><text>no form</text></error>");
            const std::string name =
                formId == kModuleId ? "Sales" : "Form " + std::to_string(formId);
            return TEKTestAnswer::Xml("<re_formdesc formid=\"" + std::to_string(formId) +
                                      "\" entityid=\"2\"><type>freeform</type><name>" + name +
                                      "</name></re_formdesc>");
        }
        if (root == "formactions") {
            std::string actions = Action(301, "Save", "Ctrl+N");
            if (formId == kCtrlEnterForm)
                actions += Action(302, "Post", "Ctrl+Enter");
            return TEKTestAnswer::Xml("<re_formactions defaultactionid=\"0\"><actionlist>" +
                                      actions + "</actionlist></re_formactions>");
        }
        if (root == "action" && ChildNumber(request.Body, "id") == 22)
            return TEKTestAnswer::Xml(
                "<re_action><postactions><postaction type=\"openform\"><formid>40</formid>"
                "<entityid>2</entityid><instanceid>9</instanceid></postaction></postactions>"
                "</re_action>");
        return TEKTestAnswer::Xml("<re_" + root + "/>");
    }

    std::vector<std::string> Roots() const
    {
        // Root names of every request the server received, in arrival order.
        std::vector<std::string> roots;
        for (const TEKTestRequest &request : Server.Requests())
            roots.push_back(RootOf(request.Body));
        return roots;
    }

    void MakeMain()
    {
        Main = new TRecordingMain(Log);
        // FormCreate runs before show. The start-up requests it causes have finished once Settle
        // returns.
        Main->FormCreate();
        Main->resize(760, 420);
        Main->show();
        Main->activateWindow();
        Settle();
    }

    static void Settle()
    {
        // Three rounds, because handling one round's events can post further events and deletions.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            // processEvents alone does not deliver DeferredDelete events, so deleteLater'd objects
            // are destroyed explicitly here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A guide with the contents and the topic of record forms.
    void WriteHelpFile()
    {
        // The English guide in the executable folder. Its "contents" and "keys" anchors are the
        // topics the tests expect, and its title "Guide" is what ExpectGuideShownAt checks.
        std::ofstream(Dir / "wekENG.html")
            << "<html><head><title>Guide</title></head><body><h1><a name=\"contents\"></a>"
               "Guide</h1><h2><a name=\"keys\"></a>Keys</h2><p>F1</p></body></html>";
    }
    // The guide opened in the client's help window, and nothing handed to
    // the desktop.
    void ExpectGuideShownAt(const std::string &topic)
    {
        // The help window may be shown by queued events, so they are processed before checking.
        Settle();
        EXPECT_TRUE(Opened.Urls.empty());
        ASSERT_NE(Main->HelpWindow(), nullptr);
        EXPECT_TRUE(Main->HelpWindow()->isVisible());
        EXPECT_EQ(Main->HelpWindow()->windowTitle(), QString("Guide"));
        EXPECT_EQ(Main->HelpWindow()->Topic(), topic);
    }

    TEKTestServer Server;
    TEKRecordingHooks Hooks;
    TUrlRecorder Opened;
    std::unique_ptr<TEKCProgManager> Manager;
    QPointer<TRecordingMain> Main;
    std::vector<std::string> Log;
    fs::path Dir;
    bool FailDescription = false;
};

TEST_F(MainWindowTest, StartUpLoadsTheModuleFormThenRunsTheStartAction)
{
    MakeMain();

    // Start-up sends exactly the module's description request followed by its actions request.
    EXPECT_EQ(Roots(), (std::vector<std::string>{"formdesc", "formactions"}));
    const std::string desc = Server.Requests().at(0).Body;
    EXPECT_EQ(ChildNumber(desc, "moduleid"), kModuleId);
    EXPECT_EQ(ChildNumber(desc, "formid"), kModuleId);
    // The start action reaches ExecuteAction once, with id 22, after the module form loaded.
    EXPECT_EQ(Log, (std::vector<std::string>{"main: 22"}));
    ASSERT_NE(Main->FormDesc, nullptr);
    EXPECT_EQ(Main->FormDesc->Name, "Sales");
    ASSERT_NE(Main->Actions, nullptr);
    EXPECT_NE(Main->ShortcutBar(), nullptr);
    EXPECT_NE(Main->StatusBar(), nullptr);
    // The expected help file name lies in the executable folder whether or not the file exists;
    // this test writes no guide.
    EXPECT_EQ(Main->HelpFileName(), (Dir / "wekENG.html").string());
}

TEST_F(MainWindowTest, StartActionAnswerIsCarriedOut)
{
    // Not kept in Main, so this test deletes the window itself at its end.
    QPointer<TOpeningMain> main = new TOpeningMain(Log);
    main->FormCreate();
    main->show();
    Settle();

    const std::vector<std::string> roots = Roots();
    // At least three, because the form window opened by the answer sends requests of its own after
    // these.
    ASSERT_GE(roots.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(roots.begin(), roots.begin() + 3),
              (std::vector<std::string>{"formdesc", "formactions", "action"}));
    const std::string action = Server.Requests().at(2).Body;
    EXPECT_EQ(ChildNumber(action, "id"), 22);
    EXPECT_EQ(ChildNumber(action, "moduleid"), kModuleId);
    EXPECT_EQ(ChildNumber(action, "formid"), kModuleId);
    // The "openform" that came back opened the form window.
    const QList<TEKCForm *> windows = main->FormWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->Instance, 9);
    ASSERT_NE(windows[0]->FormDesc, nullptr);
    EXPECT_EQ(windows[0]->FormDesc->FormId, 40);
    // The button is enabled because the form opened by the answer is form 40, which has a
    // Ctrl+Enter action.
    EXPECT_TRUE(main->CtrlEnterButton->isEnabled());
    delete main.data();
}

// The run's main window step, callable from a test.
class TExposedManager : public TEKCProgManager
{
public:
    using TEKCProgManager::ExecMainWindow;
};

TEST_F(MainWindowTest, RunOfTheMainWindowEndsWhenAllWindowsAreClosed)
{
    // As a termination signal does: every window is asked to close, again
    // and again until the run has ended.
    QTimer closer;
    // A repeating 50 ms timer closes every window, so windows that refuse once or appear later are
    // closed on the next tick.
    QObject::connect(&closer, &QTimer::timeout, [] { QApplication::closeAllWindows(); });
    closer.start(50);
    bool stuck = false;
    QTimer guard;
    guard.setSingleShot(true);
    // Sixty seconds without an end marks the run as stuck and requests a program halt, so the test
    // fails instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [&stuck] {
        stuck = true;
        RequestProgramHalt();
    });
    guard.start(60000);
    TExposedManager run;

    // ExecMainWindow builds and runs its own main window and returns only once that run ends.
    run.ExecMainWindow();

    closer.stop();
    EXPECT_FALSE(stuck);
    const std::vector<std::string> roots = Roots();
    // Closing the window told the server with a formclose request.
    EXPECT_NE(std::find(roots.begin(), roots.end(), "formclose"), roots.end());
    Settle();
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfmClMain *>(widget), nullptr);
    // The guard may have requested a halt; clearing it keeps the halt from reaching later tests.
    ResetProgramHalt();
}

// NoModuleList gives the manager no list at all. Caption, Roots and Log are what the window shows
// and sends after MakeMain.
struct TCaptionCase
{
    const char *Name;
    std::vector<int> Modules;
    bool NoModuleList;
    bool FailDescription;
    const char *Caption;
    std::vector<std::string> Roots;
    std::vector<std::string> Log;
};

class MainCaptionTest : public MainWindowTest, public ::testing::WithParamInterface<TCaptionCase>
{
};

TEST_P(MainCaptionTest, ShowsTheSessionUntilTheModuleTitleLoads)
{
    const TCaptionCase &c = GetParam();
    if (c.NoModuleList)
        Manager->SetModuleList(nullptr);
    else
        SetModules(c.Modules);
    // While set, Answer replies to formdesc with an error.
    FailDescription = c.FailDescription;

    MakeMain();

    EXPECT_EQ(Main->windowTitle().toStdString(), c.Caption);
    EXPECT_EQ(Roots(), c.Roots);
    EXPECT_EQ(Log, c.Log);
}

// Only with exactly one module whose description loads does the caption switch to the module's
// title and the start action run. A failed description stops before the actions request. Two
// modules or no list send nothing and keep the session caption.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainCaptionTest,
    ::testing::Values(
        TCaptionCase{"Loaded",
                     {kModuleId},
                     false,
                     false,
                     "WEK - Sales",
                     {"formdesc", "formactions"},
                     {"main: 22"}},
        TCaptionCase{
            "DescriptionFails", {kModuleId}, false, true, "WEK (session: 17)", {"formdesc"}, {}},
        TCaptionCase{"TwoModules", {kModuleId, 6}, false, false, "WEK (session: 17)", {}, {}},
        TCaptionCase{"NoModuleList", {}, true, false, "WEK (session: 17)", {}, {}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(MainWindowTest, SendsNoopAtTheIntervalAndStopsWhenClosed)
{
    // One second in the settings becomes a 1000 ms timer interval.
    SettingValues().NoopFrequency = 1;
    MakeMain();
    EXPECT_EQ(Main->timNOOP->Interval(), 1000);
    // Drops the start-up requests, so the first request seen afterwards must be a noop sent by the
    // timer.
    Server.ClearRequests();

    // Waits up to 15 seconds for the first timer tick's request to arrive.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Server.RequestCount() > 0; }, 15000));
    const TEKTestRequest noop = Server.Requests().front();
    EXPECT_EQ(RootOf(noop.Body), "noop");
    // The noop request has only its root element and no children.
    EXPECT_EQ(noop.Body.find("<noop>"), std::string::npos); // no children

    EXPECT_TRUE(Main->close());
    Settle();
    // The window is gone with its timer; a closed window that stayed would
    // still have to have it stopped.
    if (Main) {
        // Only reached if the window outlived its close; its timer must then be stopped.
        EXPECT_FALSE(Main->timNOOP->Timer()->isActive());
    }
}

TEST_F(MainWindowTest, IntervalZeroNeverSendsNoop)
{
    SettingValues().NoopFrequency = 0;
    MakeMain();
    // Interval 0 leaves the timer enabled but the underlying Qt timer inactive, so no noop is ever
    // sent.
    EXPECT_EQ(Main->timNOOP->Interval(), 0);
    EXPECT_TRUE(Main->timNOOP->GetEnabled());
    EXPECT_FALSE(Main->timNOOP->Timer()->isActive());
}

TEST_F(MainWindowTest, ClosingStopsTheKeepAliveTimer)
{
    SettingValues().NoopFrequency = 60;
    MakeMain();
    ASSERT_TRUE(Main->timNOOP->Timer()->isActive());
    bool canClose = false;
    // The close query allows closing and, in the same call, disables and stops the keep-alive
    // timer.
    Main->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_FALSE(Main->timNOOP->GetEnabled());
    EXPECT_FALSE(Main->timNOOP->Timer()->isActive());
}

TEST_F(MainWindowTest, CtrlEnterButtonFollowsTheActiveChild)
{
    MakeMain();
    ASSERT_NE(Main->CtrlEnterButton, nullptr);
    EXPECT_EQ(Main->CtrlEnterButton->property(kCommandIdProperty).toInt(), 1);
    EXPECT_EQ(Main->CtrlEnterButton->text(), QString());
    EXPECT_EQ(Main->CtrlEnterButton->toolTip(), QString("!8"));
    // The button exists before any child window is open but stays disabled.
    EXPECT_FALSE(Main->CtrlEnterButton->isEnabled()) << "no child";

    // Opening form 40 makes it the active child; its actions include Post with Ctrl+Enter.
    ASSERT_NE(Main->OpenForm({Main->ModuleId(), kCtrlEnterForm, 2, 7}), nullptr);
    Settle();
    EXPECT_TRUE(Main->CtrlEnterButton->isEnabled()) << "child with a Ctrl+Enter action";
    QToolButton *button = Main->ButtonOf(Main->CtrlEnterButton);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // Clicking the button runs the active child's Ctrl+Enter action, Post (302), in that child.
    EXPECT_EQ(Log.back(), "child 40: 302");

    // Form 41 has only the Ctrl+N action. Once it becomes the active child, the button turns off
    // again.
    ASSERT_NE(Main->OpenForm({Main->ModuleId(), 41, 2, 8}), nullptr);
    Settle();
    EXPECT_FALSE(Main->CtrlEnterButton->isEnabled()) << "child without one";
}

TEST_F(MainWindowTest, SystemButtonsCloseAndOpenTheHelp)
{
    WriteHelpFile();
    MakeMain();
    // With no form open, ToolButton1 shows the guide at its start, an empty topic.
    QTest::mouseClick(Main->ButtonOf(Main->ToolButton1), Qt::LeftButton);
    ExpectGuideShownAt("");
    // With a record form open, at its topic.
    ASSERT_NE(Main->OpenForm({Main->ModuleId(), kCtrlEnterForm, 2, 7}), nullptr);
    Settle();
    QTest::mouseClick(Main->ButtonOf(Main->ToolButton1), Qt::LeftButton);
    ExpectGuideShownAt("keys");
    Main->HelpWindow()->close();

    // ToolButton2 closes the main window, which sends formclose. The window may already be
    // deleted, hence the isNull check.
    QTest::mouseClick(Main->ButtonOf(Main->ToolButton2), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(Main.isNull() || !Main->isVisible());
    EXPECT_NE(std::find(Roots().begin(), Roots().end(), "formclose"), Roots().end());
}

TEST_F(MainWindowTest, F1OpensTheHelpOnceAndReachesNoControl)
{
    WriteHelpFile();
    MakeMain();
    auto *child =
        static_cast<TRecordingChild *>(Main->OpenForm({Main->ModuleId(), kCtrlEnterForm, 2, 7}));
    ASSERT_NE(child, nullptr);
    Settle();
    TKeyCounter counter;
    // The counter sees only the keys that reach the edit after the main window's own handling.
    child->Edit->installEventFilter(&counter);

    // F1 on a child's control opens the guide at the record forms' topic.
    QTest::keyPress(child->Edit, Qt::Key_F1);
    ExpectGuideShownAt("keys");
    // The release opens nothing again.
    Main->HelpWindow()->close();
    // The release is swallowed too and does not reopen the help window just closed.
    QTest::keyRelease(child->Edit, Qt::Key_F1);
    Settle();
    EXPECT_FALSE(Main->HelpWindow()->isVisible());
    EXPECT_TRUE(counter.Keys.empty());

    // Other keys go on as usual.
    QTest::keyClick(child->Edit, Qt::Key_A);
    // An ordinary key arrives twice, once as press and once as release, and is typed into the
    // edit.
    EXPECT_EQ(counter.Keys, (std::vector<int>{Qt::Key_A, Qt::Key_A}));
    EXPECT_EQ(child->Edit->text(), QString("a"));
    EXPECT_FALSE(Main->HelpWindow()->isVisible());
    EXPECT_TRUE(Opened.Urls.empty());
}

TEST_F(MainWindowTest, HelpCommandsOpenTheContentsOrTheKeyword)
{
    WriteHelpFile();
    MakeMain();
    ASSERT_NE(Main->OpenForm({Main->ModuleId(), kCtrlEnterForm, 2, 7}), nullptr);
    Settle();
    // The program-wide commands reach this main window. Contents opens at an empty topic; an empty
    // keyword with form 40 active opens at "keys".
    ProgramCommands().ShowHelpContents();
    ExpectGuideShownAt("");
    ProgramCommands().ShowHelpKeyword("");
    ExpectGuideShownAt("keys");
    // The keyword box is expected to take the focus, checked both ways since the window's
    // activation can lag.
    EXPECT_TRUE(Main->HelpWindow()->edKeyword->hasFocus() ||
                QApplication::focusWidget() == Main->HelpWindow()->edKeyword);
}

TEST_F(MainWindowTest, AGuideMissingInTheLanguageFallsBackToEnglish)
{
    WriteHelpFile();
    Manager->Setting().Language = "DEU";
    // No German guide exists yet, so the English one is chosen.
    MakeMain();
    EXPECT_EQ(Main->HelpFileName(), (Dir / "wekENG.html").string());
    std::ofstream(Dir / "wekDEU.html") << "<html><head><title>Hilfe</title></head></html>";
    delete Main.data();
    Settle();
    // The file name is chosen when the window is created, so only the new window picks up the
    // German guide written in between.
    MakeMain();
    EXPECT_EQ(Main->HelpFileName(), (Dir / "wekDEU.html").string());
}

TEST_F(MainWindowTest, MissingHelpFileIsReported)
{
    MakeMain();
    Hooks.Boxes.clear();
    // With no guide file, nothing goes to the desktop and one error box names the full missing
    // path.
    Main->ShowHelpContents();
    EXPECT_TRUE(Opened.Urls.empty());
    EXPECT_EQ(Hooks.Boxes, (std::vector<std::string>{"error: The help file cannot be found: " +
                                                     (Dir / "wekENG.html").string()}));
}

TEST_F(MainWindowTest, HeightCannotGoBelow200)
{
    MakeMain();
    EXPECT_EQ(Main->minimumHeight(), 200);
    Main->resize(300, 100);
    Settle();
    // Resizing below the 200-pixel minimum height is clamped, while the width of 300 is kept.
    EXPECT_EQ(Main->height(), 200);
    EXPECT_EQ(Main->width(), 300) << "the width shrinks freely";
}

// Nothing limits the width, not even what the tool bars, menus and status bar
// hold: a narrow window cuts them off.
TEST_F(MainWindowTest, WidthIsNotLimitedByTheBarsContents)
{
    // A form is opened so its tool bar and menus are present while the window is made narrow.
    MakeMain();
    ASSERT_NE(Main->OpenForm({Main->ModuleId(), kCtrlEnterForm, 2, 7}), nullptr);
    Settle();
    Main->resize(40, 300);
    Settle();
    EXPECT_EQ(Main->minimumWidth(), 0);
    EXPECT_EQ(Main->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_EQ(Main->width(), 40);
    EXPECT_EQ(Main->height(), 300);
}

TEST_F(MainWindowTest, ModuleIconComesFromTheSettingsAndABadLineIsLogged)
{
    // Each picture of its own colour, so that only the right one passes.
    const struct
    {
        const char *Name;
        int Side;
        Qt::GlobalColor Colour;
    } pictures[] = {{"small.png", 16, Qt::darkRed}, {"large.png", 48, Qt::darkGreen}};
    for (const auto &picture : pictures) {
        // Each picture has its own size and colour, so the side and the centre pixel show which
        // file became the icon.
        QImage image(picture.Side, picture.Side, QImage::Format_ARGB32);
        image.fill(picture.Colour);
        ASSERT_TRUE(image.save(QString::fromStdString((Dir / picture.Name).string())));
    }
    // Logging must be on for the icon lines to reach Hooks.CommLog.
    SettingValues().ShowLog = true;
    // Of these lines, m6 is another module's. The second m5 line replaces the first. The xabc line
    // stops the loop and is logged, so never.png is not read.
    Manager->Setting().ClientIcons = {"m5=small.png", "m6=other.png", "m5=large.png",
                                      "xabc=late.png", "m5=never.png"};
    MakeMain();
    ASSERT_FALSE(Main->windowIcon().isNull());
    EXPECT_EQ(Main->windowIcon().availableSizes(), (QList<QSize>{QSize(48, 48)}))
        << "the later line wins";
    // The centre pixel of the 48-pixel image is the second picture's colour.
    EXPECT_EQ(Main->windowIcon().pixmap(48).toImage().pixelColor(24, 24), QColor(Qt::darkGreen))
        << "the picture of the later line";
    const auto logged = [this](const char *text) {
        return std::count_if(
            Hooks.CommLog.begin(), Hooks.CommLog.end(),
            [text](const std::string &t) { return t.find(text) != std::string::npos; });
    };
    // The bad line appears once in the log and nothing after it is read.
    EXPECT_EQ(logged("xabc=late.png"), 1) << "the bad line ends the loop";
    EXPECT_EQ(logged("never.png"), 0);
}

TEST_F(MainWindowTest, UnreadableIconEndsTheLoopAndKeepsTheDefault)
{
    SettingValues().ShowLog = true;
    std::ofstream(Dir / "broken.png") << "not a picture";
    Manager->Setting().ClientIcons = {"m5=broken.png"};
    MakeMain();
    // An unreadable picture leaves the window with the application's icon, compared by cacheKey,
    // and its file name is logged.
    EXPECT_TRUE(Main->windowIcon().cacheKey() == QApplication::windowIcon().cacheKey());
    EXPECT_NE(std::find_if(
                  Hooks.CommLog.begin(), Hooks.CommLog.end(),
                  [](const std::string &t) { return t.find("broken.png") != std::string::npos; }),
              Hooks.CommLog.end());
}

TEST_F(MainWindowTest, InstallsTheProgramCommandsWhileItLives)
{
    MakeMain();
    // The program commands are installed while the main window exists.
    ASSERT_TRUE(ProgramCommands().ShowUserInfo);
    ASSERT_TRUE(ProgramCommands().ShowConnectionInfo);
    ASSERT_TRUE(ProgramCommands().ShowAbout);
    SetUserName("anna");
    Hooks.Boxes.clear();
    Main->ExecuteCommand(ekccUserInfo);
    // The user-info command shows one information box with name and session joined by a carriage
    // return.
    EXPECT_EQ(Hooks.Boxes, (std::vector<std::string>{"info: user: anna\rsession: 17"}));
    delete Main.data();
    // Deleting the window removes the commands again.
    EXPECT_FALSE(ProgramCommands().ShowUserInfo);
}

TEST_F(MainWindowTest, ScreenshotWithAChildForm)
{
    // Supplies menu texts so the window's menus have something to draw.
    SetFormTextSource([](int id) { return "Menu " + std::to_string(id); });
    MakeMain();
    TEKCForm *child = Main->OpenForm({Main->ModuleId(), kCtrlEnterForm, 2, 7});
    ASSERT_NE(child, nullptr);
    Settle();
    const QImage shot = Main->grab().toImage();
    const QString file =
        QString::fromStdString((fs::temp_directory_path() / "wek-main-window.png").string());
    // The picture is saved to the temporary folder for people to look at. Only saving it is
    // checked, not its contents.
    EXPECT_TRUE(shot.save(file));
    // The child shows inside the work area, drawn over its background.
    ASSERT_NE(child->SubWindow(), nullptr);
    EXPECT_TRUE(child->SubWindow()->isVisible());
    EXPECT_EQ(child->SubWindow()->windowTitle(), QString("Form 40"));
    // The work area in main-window coordinates; the child's rectangle must lie within it.
    const QRect area(Main->MdiArea()->mapTo(Main, QPoint(0, 0)), Main->MdiArea()->size());
    const QRect inside(child->mapTo(Main, QPoint(0, 0)), child->size());
    EXPECT_TRUE(area.contains(inside)) << "the child is cut off";
    // The pixel at the child's centre differs from the work area's background colour, so the child
    // is actually drawn over it.
    EXPECT_NE(shot.pixelColor(inside.center()), Main->MdiArea()->background().color());
    SetFormTextSource(nullptr);
}

} // namespace

#include "EKCMainTest.moc"
