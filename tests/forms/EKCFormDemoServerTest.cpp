// The browse form of the demo server's 20,000 items, opened by a module
// window and scrolled to its end by keyboard: every chunk is fetched while
// the window keeps answering. A timer on the user-interface thread measures
// the longest stall between its ticks; the figure is printed and recorded.
// The same form exported with the rest of its rows fetched, and with the
// fetch cancelled half way; a report of the server printed and previewed.

#include "EKCModuleForm.h"

#include "EKBFormDesc.h"
#include "EKCDBGrid.h"
#include "EKCBrowseLogic.h"
#include "EKCDataPack.h"
#include "EKCEdits.h"
#include "EKQtDatePicker.h"
#include "EKQtMaskEdit.h"
#include "EKQtNumEdit.h"
#include "EKCPrint.h"
#include "EKCLog.h"
#include "EKCodecs.h"
#include "EKMemDataSet.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKQtDatePicker.h"
#include "EKQtFieldFault.h"
#include "EKDemoServerProcess.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKXML.h"
#include "FormsTestApp.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <sys/wait.h>

namespace {

using Clock = std::chrono::steady_clock;

// Form identifiers for the module window and its forms: kModuleId goes into the module window's
// FormDesc, and kItemsForm and kRecordForm are the second element of the list that OpenForm takes.
constexpr int kModuleId = 100;
constexpr int kItemsForm = 120;
constexpr int kRecordForm = 110;
// The action that the edge-value test passes to ExecuteAction to save the record form.
constexpr int kSaveAction = 111;
// The demo server seeds this many items into a new database.
constexpr int kItems = 20000;

// The login request carries user and password in this form: a fixed "0:" prefix followed by
// whatever BytesToHex makes of the text's bytes.
std::string Hex(const std::string &text)
{
    return "0:" + BytesToHex(text);
}

// Each test gets a new scratch folder, a started demo server, an HTTP client pointed at it and
// recording GUI hooks; TearDown takes these down in reverse order.
class FormDemoServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ResetRunState();
        // A folder of the client's own, with the temp/ that documents go to.
        std::string folder =
            (std::filesystem::temp_directory_path() / "FormDemoServerTest.XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place in the string's buffer and creates the
        // folder; on failure it returns null and the ASSERT ends SetUp while Folder is still
        // empty.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        Folder = folder;
        std::filesystem::create_directory(Folder / "temp");
        SetExeFolder(Folder.string());
        std::string reason;
        // FAIL() puts the server's reason in the failure and returns from SetUp; gtest still runs
        // TearDown afterwards.
        if (!Server.Start("browse", reason))
            FAIL() << reason;
        SettingValues().Host = "127.0.0.1";
        SettingValues().Port = Server.Port();
        SettingValues().Path = "wek";
        // Host, Port and Path are filled in first, so they hold the server's address when the
        // client is created.
        ASSERT_TRUE(CreateHttpClient());
        // Hooks is a member of the fixture, so TearDown clears this pointer before the fixture and
        // its Hooks are destroyed. The tests read Hooks.Boxes, the message texts recorded through
        // these hooks.
        SetGuiHooks(&Hooks);
    }
    void TearDown() override
    {
        // Module is a QPointer, so it is null if the window is already gone, and deleting null
        // does nothing. Posted DeferredDelete events are then flushed so that objects queued by
        // deleteLater die while the hooks and run state still exist.
        delete Module.data();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetGuiHooks(nullptr);
        ResetRunState();
        // The server stops only after the client state is reset. The folder is removed through the
        // error_code overload, so a failed removal does not throw out of TearDown.
        Server.Stop();
        std::error_code ec;
        if (!Folder.empty())
            std::filesystem::remove_all(Folder, ec);
    }
    // Stays empty until mkdtemp succeeds; TearDown checks this before removing anything.
    std::filesystem::path Folder;

    // Logs in as the demo user and shows the module window.
    void LogInAndShowModule()
    {
        // An ASSERT in this helper returns only from the helper. That is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE or check HasFatalFailure afterwards.
        TEKXML login;
        login.SetName("login");
        login.OpenLevel();
        login.AddTextElement("user", Hex("demo"));
        login.AddTextElement("password", Hex("demo"));
        login.CloseLevel();
        std::unique_ptr<TEKXML> answer;
        // A successful call must return an answer named re_login; on failure LastCallErrorText is
        // added to the message.
        ASSERT_EQ(GetSrvXML(login, answer), ekpcrOK) << LastCallErrorText();
        ASSERT_EQ(answer->Name(), "re_login");
        // FormDesc and its FormId are set before SetupModuleWindow is called.
        Module = new TEKCModuleForm;
        Module->resize(1000, 700);
        Module->FormDesc = std::make_unique<TEKBFormDesc>();
        Module->FormDesc->FormId = kModuleId;
        Module->SetupModuleWindow();
        Module->show();
    }
    // The items' rows; none before the first load.
    static TEKMemDataSet *DataSetOf(const TEKCForm &form)
    {
        // dynamic_cast yields null when DataPack holds another kind of pack, and get() yields null
        // when it holds none; in both cases the result is null.
        auto *pack = dynamic_cast<TEKCDataPack *>(form.DataPack.get());
        return pack ? pack->DataSet() : nullptr;
    }

    TEKDemoServerProcess Server;
    TEKRecordingHooks Hooks;
    // Becomes null by itself when the window is destroyed, which the timer lambdas and TearDown
    // rely on.
    QPointer<TEKCModuleForm> Module;
};

// The folder of a test's files, emptied before and removed after.
class TScratchDir
{
public:
    // The process id in the name keeps separate test processes apart. remove_all first clears
    // anything left by an earlier run; this throwing overload fails the constructor if the path
    // cannot be cleared.
    TScratchDir()
        : Path(std::filesystem::path(::testing::TempDir()) /
               ("wek_demo_export_" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~TScratchDir()
    {
        std::error_code ignored;
        // Uses the non-throwing overload so that the destructor never throws.
        std::filesystem::remove_all(Path, ignored);
    }
    // Lists only top-level file names, in directory_iterator order, which is unspecified. The
    // tests compare against zero or one name, so the order never matters.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(Path))
            names.push_back(entry.path().filename().string());
        return names;
    }

    const std::filesystem::path Path;
};

TEST_F(FormDemoServerTest, ScrollingTheItemsToTheirEndByKeyboardFetchesEveryChunk)
{
    // Logs in exactly as LogInAndShowModule does and then builds the module window.
    TEKXML login;
    login.SetName("login");
    login.OpenLevel();
    login.AddTextElement("user", Hex("demo"));
    login.AddTextElement("password", Hex("demo"));
    login.CloseLevel();
    std::unique_ptr<TEKXML> answer;
    ASSERT_EQ(GetSrvXML(login, answer), ekpcrOK) << LastCallErrorText();
    ASSERT_EQ(answer->Name(), "re_login");

    Module = new TEKCModuleForm;
    Module->resize(1000, 700);
    Module->FormDesc = std::make_unique<TEKBFormDesc>();
    Module->FormDesc->FormId = kModuleId;
    Module->SetupModuleWindow();
    Module->show();
    // The first load brings one chunk of 200 rows, as the check below shows. 20,000 items
    // therefore take 100 chunks, the figure printed at the end.
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kItemsForm, 0, 1});
    ASSERT_NE(form, nullptr) << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
    auto *grid = qobject_cast<TEKCDBGrid *>(form->Grid);
    ASSERT_NE(grid, nullptr);
    // Looked up afresh on every call, because the timer lambda must also cope with there being no
    // data set.
    const auto dataSet = [form] {
        auto *pack = dynamic_cast<TEKCDataPack *>(form->DataPack.get());
        return pack ? pack->DataSet() : nullptr;
    };
    ASSERT_NE(dataSet(), nullptr);
    ASSERT_EQ(dataSet()->RecordCount(), 200);

    // The user: Ctrl+End whenever the window is not loading. The first
    // fetches every chunk behind the progress dialog and lands on the last
    // row; the presses after it move past the end and ask again.
    int presses = 0;
    // Counts only the presses made once all 20,000 rows are in. The fifth such press quits the
    // loop, because ++ makes the count 1 through 4 first.
    int pressesAtEnd = 0;
    QEventLoop loop;
    QTimer user;
    user.setInterval(1);
    QObject::connect(&user, &QTimer::timeout, [&] {
        // Presses are skipped while data is loading, so a key never arrives in the middle of a
        // fetch.
        if (!Module || Module->IsLoadingData() || !dataSet())
            return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        // sendEvent delivers the press at once. The first press runs the whole fetch inside this
        // call, and the meter's gap grows while it blocks.
        QCoreApplication::sendEvent(grid, &press);
        ++presses;
        // At the end, a few presses more ask for the chunk after the last.
        if (dataSet()->RecordCount() >= kItems && ++pressesAtEnd > 4)
            loop.quit();
    });
    // The stall meter: the longest gap between ticks of a 1 ms timer.
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    long long ticks = 0;
    QTimer meter;
    // PreciseTimer asks Qt for millisecond accuracy, so a long gap reflects a busy UI thread
    // rather than coarse timer scheduling.
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(1);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        // Keeps the widest gap between two successive ticks. For example, ticks at 10 ms and 250
        // ms give 240 ms.
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    // A safety net against a hang, far above any plausible run.
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);

    const Clock::time_point start = Clock::now();
    meter.start();
    user.start();
    // Reset just before exec, so the setup time after meter.start is not counted as a stall.
    last = Clock::now();
    // Returns when the user lambda quits the loop or, failing that, when the 300,000 ms (five
    // minute) single shot fires.
    loop.exec();
    user.stop();
    meter.stop();
    const double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double stallMs = std::chrono::duration<double, std::milli>(longest).count();

    ASSERT_NE(dataSet(), nullptr);
    EXPECT_EQ(dataSet()->RecordCount(), kItems);
    // RecNo and grid rows are zero-based, so the last item sits at row 19,999.
    EXPECT_EQ(dataSet()->RecNo(), kItems - 1);
    EXPECT_EQ(grid->currentIndex().row(), kItems - 1);
    // Row 0 still holds item 1, so the later chunks were appended after the first one.
    EXPECT_EQ(dataSet()->FindField("c1")->IntegerAt(0), 1);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
    EXPECT_GT(ticks, 0);
    std::cout << "Scrolled " << kItems << " rows in " << kItems / 200 << " chunks with " << presses
              << " key presses in " << totalMs << " ms; longest stall of the UI "
              << "thread: " << stallMs << " ms over " << ticks << " timer ticks" << std::endl;
    // RecordProperty writes both figures into gtest's XML report as well as the console.
    RecordProperty("longest_stall_ms", std::to_string(stallMs));
    RecordProperty("total_ms", std::to_string(totalMs));
    // Only a sanity bound: the figure itself is the result.
    EXPECT_LT(stallMs, 5000.0);
}

} // namespace

namespace {

// Replaces the grid's file chooser and its fetch-the-rest question. The chooser always returns
// path, and the question always answers FetchRest and counts itself in *asked, so that int must
// outlive the export.
void AnswerExport(const std::filesystem::path &path, int *asked)
{
    TEKGridDialogs dialogs;
    dialogs.ChooseExportFile = [path](QWidget *, const std::string &, TEKExportChoice &) {
        return path.string();
    };
    dialogs.AskFetchRest = [asked](QWidget *, int) {
        ++*asked;
        return TEKFetchChoice::FetchRest;
    };
    SetGridDialogs(dialogs);
}

TEST_F(FormDemoServerTest, TheItemsOpenWithTheFocusInTheGridAndDownMovesToTheSecondRow)
{
    LogInAndShowModule();
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kItemsForm, 0, 1});
    ASSERT_NE(form, nullptr) << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
    QCoreApplication::processEvents();
    auto *grid = qobject_cast<TEKCDBGrid *>(form->Grid);
    ASSERT_NE(grid, nullptr);
    // On failure, the class of the focused widget, or "none", is printed.
    EXPECT_EQ(form->focusWidget(), grid)
        << (form->focusWidget() ? form->focusWidget()->metaObject()->className() : "none");
    ASSERT_NE(DataSetOf(*form), nullptr);
    ASSERT_EQ(DataSetOf(*form)->RecNo(), 0);
    EXPECT_TRUE(grid->currentIndex().isValid());
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(DataSetOf(*form)->RecNo(), 1) << "the first key press moves the row";
    EXPECT_EQ(grid->currentIndex().row(), 1);
}

TEST_F(FormDemoServerTest, AnImpossibleDateIsRefusedAndTheFieldKeepsIt)
{
    // The record form of every field type; its Save answers with a message
    // and a reload of the form's values.
    constexpr int kRecordForm = 110;
    constexpr int kSave = 111;
    LogInAndShowModule();
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kRecordForm, 0, 1});
    ASSERT_NE(form, nullptr) << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
    Module->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Module));
    QCoreApplication::processEvents();
    // Name and quantity are filled so that the birth date is the only field the save refuses.
    qobject_cast<QLineEdit *>(form->FindControl("c2"))->setText("Nov");
    qobject_cast<QLineEdit *>(form->FindControl("c8"))->setText("3");
    auto *born = qobject_cast<TEKDatePicker *>(form->FindControl("c4"));
    ASSERT_NE(born, nullptr);
    // The click lands 5 pixels from the editor's left edge, and Tab then leaves the field. The
    // ASSERT inside the lambda returns only from the lambda.
    const auto typeDay = [born](const char *keys) {
        QTest::mouseClick(born->Editor(), Qt::LeftButton, {},
                          QPoint(5, born->Editor()->height() / 2));
        ASSERT_TRUE(born->Editor()->hasFocus());
        QTest::keyClicks(born->Editor(), keys);
        QTest::keyClick(born->Editor(), Qt::Key_Tab);
    };
    // 31 February does not exist, so the picker marks a fault once the field is left.
    typeDay("31.02.2021");
    EXPECT_TRUE(HasFieldFault(*born));
    Hooks.Boxes.clear();

    form->ExecuteCommand(kSave);
    QCoreApplication::processEvents();

    // The error reports the field's label, the text as typed and the expected format, with the two
    // lines separated by \r\n.
    EXPECT_EQ(Hooks.Boxes,
              std::vector<std::string>{"error: form action\r\nField \"Birth date\": "
                                       "\"31.02.2021\" is not a valid date (dd.mm.yyyy)."});
    EXPECT_EQ(born->Text(), "31.02.2021");
    EXPECT_TRUE(born->Editor()->hasFocus());

    // Put right, the date the user typed is saved and comes back so.
    Hooks.Boxes.clear();
    // The click puts the cursor at the start, so the two keys overwrite the day, giving the
    // 28.02.2021 checked below.
    typeDay("28");
    EXPECT_FALSE(HasFieldFault(*born));
    form->ExecuteCommand(kSave);
    // Several passes of event processing let the save's message and the reload of the form's
    // values both run.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{"info: The record was saved."});
    EXPECT_EQ(born->Text(), "28.02.2021");
    EXPECT_EQ(born->DateTime(), EncodeDate(2021, 2, 28));
}

TEST_F(FormDemoServerTest, AnExportThatFetchesTheRestWritesEveryItem)
{
    ASSERT_NO_FATAL_FAILURE(LogInAndShowModule());
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kItemsForm, 0, 1});
    ASSERT_NE(form, nullptr) << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
    auto *grid = qobject_cast<TEKCDBGrid *>(form->Grid);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(DataSetOf(*form)->RecordCount(), 200);
    // Only the first chunk of 200 is loaded, so the form still expects more rows on the server.
    EXPECT_TRUE(form->MoreRowsMayWait());
    // Moving to row 5 lets the test check that the export leaves the current row where it was.
    DataSetOf(*form)->MoveBy(5);

    const TScratchDir dir;
    const std::filesystem::path path = dir.Path / "items.csv";
    int asked = 0;
    AnswerExport(path, &asked);
    // The window answers while the chunks come: a timer keeps ticking.
    long long ticks = 0;
    QTimer meter;
    meter.setInterval(1);
    QObject::connect(&meter, &QTimer::timeout, [&ticks] { ++ticks; });
    meter.start();
    // ExportRows fetches the remaining chunks itself. The meter's ticks counting up during the
    // call show that events were processed meanwhile.
    EXPECT_TRUE(grid->ExportRows());
    meter.stop();

    EXPECT_EQ(asked, 1);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(DataSetOf(*form)->RecordCount(), kItems);
    EXPECT_FALSE(form->MoreRowsMayWait());
    // The user's place stays.
    EXPECT_EQ(DataSetOf(*form)->RecNo(), 5);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
    std::ifstream file(path, std::ios::binary);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(file, line))
        lines.push_back(line);
    // One header line plus one line per item, so 20,001 lines.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kItems + 1));
    // rfind(x, 0) == 0 tests that a line starts with x. The header must begin with a UTF-8
    // byte-order mark, the first data line with item 1 and the last with item 20,000.
    EXPECT_EQ(lines[0].rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_EQ(lines[1].rfind("1,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[kItems].rfind(std::to_string(kItems) + ",", 0), 0u) << lines[kItems];
    // Only the CSV is left in the folder; no other file is written beside it.
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"items.csv"});
}

TEST_F(FormDemoServerTest, AnExportCancelledHalfWayWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(LogInAndShowModule());
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kItemsForm, 0, 1});
    ASSERT_NE(form, nullptr) << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
    auto *grid = qobject_cast<TEKCDBGrid *>(form->Grid);
    ASSERT_NE(grid, nullptr);

    const TScratchDir dir;
    int asked = 0;
    AnswerExport(dir.Path / "items.csv", &asked);
    // The user: Cancel in the progress dialog once half the items are in.
    bool cancelled = false;
    QTimer user;
    user.setInterval(1);
    QObject::connect(&user, &QTimer::timeout, [&] {
        // findChild searches the form's children recursively, so the progress dialog is found only
        // while it is a child of the form.
        auto *progress = form->findChild<QProgressDialog *>();
        if (!cancelled && progress && progress->isVisible() &&
            DataSetOf(*form)->RecordCount() >= kItems / 2) {
            progress->cancel();
            cancelled = true;
        }
    });
    user.start();
    EXPECT_FALSE(grid->ExportRows());
    user.stop();

    EXPECT_TRUE(cancelled);
    const int rows = DataSetOf(*form)->RecordCount();
    // The rows fetched before the cancel stay loaded: at least 10,000 and fewer than 20,000, with
    // more still waiting on the server.
    EXPECT_GE(rows, kItems / 2);
    EXPECT_LT(rows, kItems);
    EXPECT_TRUE(form->MoreRowsMayWait());
    // The progress dialog is gone, and no export file was written.
    EXPECT_EQ(form->findChild<QProgressDialog *>(), nullptr);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{});
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

TEST_F(FormDemoServerTest, ADocumentPrintsByCtrlPAndPreviewsFromItsMenu)
{
    ASSERT_NO_FATAL_FAILURE(LogInAndShowModule());
    // The server's report of the module comes as a document window.
    constexpr int kModuleReport = 104;
    Module->ExecuteAction(kModuleReport);
    TEKCForm *document = nullptr;
    // Polls at most 2,000 times, each pass processing events for up to 5 ms, until a child form
    // other than the module window has a Browser.
    for (int i = 0; i < 2000 && !document; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (TEKCForm *form : Module->findChildren<TEKCForm *>())
            if (form != Module && form->Browser)
                document = form;
    }
    ASSERT_NE(document, nullptr) << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
    auto *browser = qobject_cast<QTextBrowser *>(document->Browser);
    ASSERT_NE(browser, nullptr);
    ASSERT_FALSE(browser->toPlainText().isEmpty());

    const TScratchDir dir;
    const std::filesystem::path pdf = dir.Path / "report.pdf";
    int previewPages = 0;
    TEKPrintDialogs dialogs;
    // Accepts the print dialog and sends the output to a PDF file in the scratch folder instead of
    // a printer.
    dialogs.ChoosePrinter = [pdf](QWidget *, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    };
    // Shows the preview, records its page count and saves a picture of it next to the binaries,
    // then closes the dialog. The ASSERT here returns only from this lambda.
    dialogs.ShowPreview = [&previewPages](QPrintPreviewDialog &dialog) {
        dialog.resize(900, 800);
        dialog.show();
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        preview->updatePreview();
        preview->fitInView();
        previewPages = preview->pageCount();
        preview->grab().save(QString(WEK_BIN_DIR) + "/document_print_preview.png");
        dialog.close();
    };
    SetPrintDialogs(dialogs);

    Module->activateWindow();
    browser->setFocus();
    // Ctrl+P on the browser prints through ChoosePrinter, so the PDF must exist afterwards.
    QTest::keyClick(browser, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(std::filesystem::exists(pdf));

    std::unique_ptr<QMenu> menu = document->MakeDocumentMenu(QPoint(10, 10));
    ASSERT_GE(menu->actions().size(), 2);
    // The menu's last action is the preview, which runs ShowPreview.
    menu->actions().back()->trigger();
    EXPECT_GE(previewPages, 1);
}

// What the record form's fields hold, as a user leaves them; every type of
// the demo server's record form.
struct TRecordValues
{
    const char *Label;
    QString Name;
    QString Notes;
    bool HasBirthDate;
    TEKDateTime BirthDate;
    // Date-time values are day counts: the time of day is the fraction, e.g. EncodeTime(23, 59, 0,
    // 0) is 1439/1440 of a day.
    TEKDateTime MeetingDay;
    QString MeetingTime;
    TEKDateTime LoggedDay;
    QString LoggedTime;
    bool HasStartTime;
    TEKDateTime StartTime;
    QString Quantity;
    int Country; // -1: the empty entry
    bool Active;
    double Price;
    // Selected codes of the check list, as comma-separated text such as "1,2,3,4".
    std::string Tags;
};

// Holds a reference to the form, so it must not outlive it; the test builds a new one for each
// window it opens.
class TRecordWindow
{
public:
    explicit TRecordWindow(TEKCForm &form) : Form(form) {}

    template <typename T> T &Control(const char *name) const
    {
        // qobject_cast gives null both for a missing name and for a control of another type;
        // either way the lookup throws, and gtest reports the exception as a failure of the test.
        T *control = qobject_cast<T *>(Form.FindControl(name));
        if (!control)
            throw std::runtime_error(std::string("no control ") + name);
        return *control;
    }
    void Enter(const TRecordValues &v) const
    {
        Control<QLineEdit>("c2").setText(v.Name);
        Control<QPlainTextEdit>("c3").setPlainText(v.Notes);
        Control<TEKDatePicker>("c4").SetDateTime(v.BirthDate);
        Control<TEKDatePicker>("c4").SetChecked(v.HasBirthDate);
        Control<TEKDatePicker>("c5_d").SetDateTime(v.MeetingDay);
        Control<TEKMaskEdit>("c5_t").SetText(v.MeetingTime);
        Control<TEKDatePicker>("c6_d").SetDateTime(v.LoggedDay);
        Control<TEKMaskEdit>("c6_t").SetText(v.LoggedTime);
        Control<TEKDatePicker>("c7").SetDateTime(v.StartTime);
        Control<TEKDatePicker>("c7").SetChecked(v.HasStartTime);
        Control<QLineEdit>("c8").setText(v.Quantity);
        Control<TEKCCodeListCombo>("c9").SetSelectedCode(v.Country);
        Control<QCheckBox>("c12").setChecked(v.Active);
        Control<TEKNumEdit>("c13").SetValue(v.Price);
        Control<TEKCCheckListBox>("c14").SetSelectedValues(v.Tags);
    }
    void ExpectShows(const TRecordValues &v) const
    {
        const std::string label = v.Label;
        EXPECT_EQ(Control<QLineEdit>("c2").text(), v.Name) << label;
        EXPECT_EQ(Control<QPlainTextEdit>("c3").toPlainText(), v.Notes) << label;
        EXPECT_EQ(Control<TEKDatePicker>("c4").Checked(), v.HasBirthDate) << label;
        // The birth date is compared only when the picker is checked; an unchecked picker's date
        // is ignored.
        if (v.HasBirthDate) {
            EXPECT_EQ(Control<TEKDatePicker>("c4").DateTime(), v.BirthDate) << label;
        }
        EXPECT_EQ(Control<TEKDatePicker>("c5_d").DateTime(), v.MeetingDay) << label;
        EXPECT_EQ(Control<TEKMaskEdit>("c5_t").Text(), v.MeetingTime) << label;
        EXPECT_EQ(Control<TEKDatePicker>("c6_d").DateTime(), v.LoggedDay) << label;
        EXPECT_EQ(Control<TEKMaskEdit>("c6_t").Text(), v.LoggedTime) << label;
        EXPECT_EQ(Control<TEKDatePicker>("c7").Checked(), v.HasStartTime) << label;
        if (v.HasStartTime) {
            // Compares whole minutes. For 23:59 the stored value is 1439/1440 of a day, and
            // 1439/1440 × 1440 + 0.5 truncates to 1439, which equals 23 × 60 + 59.
            EXPECT_EQ(Control<TEKDatePicker>("c7").Hour() * 60 +
                          Control<TEKDatePicker>("c7").Minute(),
                      static_cast<int>(v.StartTime * 1440 + 0.5))
                << label;
        }
        EXPECT_EQ(Control<QLineEdit>("c8").text(), v.Quantity) << label;
        EXPECT_EQ(Control<TEKCCodeListCombo>("c9").SelectedCode(), v.Country) << label;
        EXPECT_EQ(Control<QCheckBox>("c12").isChecked(), v.Active) << label;
        // EXPECT_DOUBLE_EQ allows a difference of up to 4 ULPs, so the price need not match bit
        // for bit.
        EXPECT_DOUBLE_EQ(Control<TEKNumEdit>("c13").Value(), v.Price) << label;
        EXPECT_EQ(Control<TEKCCheckListBox>("c14").SelectedValues(), v.Tags) << label;
    }

    TEKCForm &Form;
};

TEST_F(FormDemoServerTest, EdgeValuesOfEveryTypeSavedThroughTheWindowOpenAgainAsSaved)
{
    LogInAndShowModule();
    // A fatal failure inside the helper only ends the helper, so the test checks for one and stops
    // itself.
    if (HasFatalFailure())
        return;
    // The first day the date picker holds.
    const TEKDateTime first = EncodeDate(1752, 9, 14);
    const TEKDateTime last = EncodeDate(9999, 12, 31);
    // The quantities are the lowest and highest 32-bit int, and the country is the empty entry
    // (-1) and then code 8.
    const std::vector<TRecordValues> rounds = {
        // Empty where a field may be empty, the lower ends elsewhere; a
        // midnight start time is an empty time, a zero price an empty number.
        // (The quantity is required, and an integer 0 travels as the empty
        // text: zero is the price's.)
        {"lower ends", QString::fromUtf8("Žluťoučký kůň úpěl ďábelské ódy"), "", true, first, first,
         "00:00", first, "00:00:00", false, 0, "-2147483648", -1, false, 0, ""},
        {"upper ends", QString::fromUtf8("ŠČŘŽÝÁÍÉ ]]> ĺľŕôä"),
         QString::fromUtf8("Příliš žluťoučký\nkůň ]]> úpěl"), true, last, last, "23:59", last,
         "23:59:59", true, EncodeTime(23, 59, 0, 0), "2147483647", 8, true, -99999.99, "1,2,3,4"},
    };
    // Every OpenForm call gets a new fourth element: 1 and 2 for the first round, then 3 and 4.
    int instance = 1;
    for (const TRecordValues &round : rounds) {
        Hooks.Boxes.clear();
        QPointer<TEKCForm> form =
            Module->OpenForm({Module->ModuleId(), kRecordForm, 0, instance++});
        ASSERT_NE(form, nullptr) << round.Label << ": "
                                 << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
        TRecordWindow window(*form);
        window.Enter(round);
        form->ExecuteAction(kSaveAction);
        // The post-actions: the message, then the window's data again.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // An ASSERT, because the comparison of the fields below would mean nothing if the save
        // failed.
        ASSERT_EQ(Hooks.Boxes, std::vector<std::string>{"info: The record was saved."})
            << round.Label;
        // The fields now show the values reloaded after the save, which must equal what was
        // entered.
        window.ExpectShows(round);
        form->close();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();

        // The record opens again in a new window, shows what was saved and
        // takes a second save.
        Hooks.Boxes.clear();
        form = Module->OpenForm({Module->ModuleId(), kRecordForm, 0, instance++});
        ASSERT_NE(form, nullptr) << round.Label << ": "
                                 << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
        TRecordWindow again(*form);
        again.ExpectShows(round);
        form->ExecuteAction(kSaveAction);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{"info: The record was saved."})
            << round.Label;
        form->close();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
}

// The wheel alone reaches row 2,000 of the items: every chunk is fetched
// ahead of the view, once and in order, and the current row stays where it
// was.
TEST_F(FormDemoServerTest, TheWheelAloneReachesRow2000)
{
    LogInAndShowModule();
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kItemsForm, 0, 1});
    ASSERT_NE(form, nullptr) << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
    QCoreApplication::processEvents();
    auto *grid = qobject_cast<TEKCDBGrid *>(form->Grid);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(DataSetOf(*form), nullptr);
    // rowAt gives -1 when the viewport's bottom pixel lies below the last row; the last model row
    // is then the last visible one.
    const auto lastVisibleRow = [grid] {
        const int row = grid->rowAt(grid->viewport()->height() - 1);
        return row >= 0 ? row : grid->model()->rowCount() - 1;
    };
    // Three rows a notch: about 700 notches to row 2,000; the bound is far
    // above that.
    int notches = 0;
    // Stops at row 1,999 (zero-based) or after 5,000 notches, whichever comes first.
    while (lastVisibleRow() < 1999 && notches < 5000) {
        const QPointF at = grid->viewport()->rect().center();
        // An angle delta of -120 is one notch scrolled downward, with no pixel delta.
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid->viewport(), &wheel);
        // Processing events after each notch lets any fetch it started run before the next notch.
        QCoreApplication::processEvents();
        ++notches;
    }
    TEKMemDataSet *dataSet = DataSetOf(*form);
    ASSERT_NE(dataSet, nullptr);
    EXPECT_GE(lastVisibleRow(), 1999) << notches << " notches";
    EXPECT_GE(dataSet->RecordCount(), 2000);
    // Every item once, in order: no chunk came twice or was left out.
    const TEKMemField *id = dataSet->FindField("c1");
    int inOrder = 0;
    // Counts the leading rows whose c1 equals their index plus one. For example, if the third
    // chunk came twice, row 400 would hold 201 and the count would stop at 400.
    while (inOrder < dataSet->RecordCount() && id->IntegerAt(inOrder) == inOrder + 1)
        ++inOrder;
    EXPECT_EQ(inOrder, dataSet->RecordCount());
    // Scrolling moves only the view; the current row stays on the first item.
    EXPECT_EQ(dataSet->RecNo(), 0);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    // Status panel 2 shows the loaded row count, grouped by GroupedNumber, followed by a note that
    // more rows wait on the server.
    EXPECT_EQ(Module->StatusPanelText(2).toStdString(),
              GroupedNumber(dataSet->RecordCount()) + " rows, more on the server");
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
    std::cout << "Reached row " << lastVisibleRow() + 1 << " with " << notches << " wheel notches; "
              << dataSet->RecordCount() << " rows loaded" << std::endl;
}

} // namespace
