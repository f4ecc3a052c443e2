// The browse grid's copy, export and print: what reaches the clipboard, the
// file and the printer, with the dialogs replaced so that nothing blocks.

#include "EKCDBGrid.h"

#include "EKCDataPack.h"
#include "EKCFormDataLogic.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKCPrint.h"
#include "EKCodecs.h"
#include "EKMemDataModel.h"
#include "EKMemDataSet.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "FormsTestApp.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Žluťoučký "kůň"<tab>pěl
const std::string kCzech =
    "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD \"k\xC5\xAF\xC5\x88\"\tp\xC4\x9Bl";

// Builds one column definition for a data-pack stream. The size defaults to 0 for types that take
// no length.
std::string Column(const std::string &name, const std::string &type, int size = 0)
{
    return "<col><name>" + name + "</name><size>" + std::to_string(size) + "</size><type>" + type +
           "</type></col>";
}

// One row of the five test columns c1 to c5.
struct TRow
{
    std::string Name;
    TEKDateTime Changed; // 0: empty
    double Price;
    std::string DocNo;
    std::string Note;
};

// An empty DocNo or Note, or a zero Changed, leaves that field unset, so the grid shows a blank
// cell, as the Ostrava and Praha rows show in the copy test.
void AppendRow(TEKMemDataSet &dataSet, const TRow &row)
{
    dataSet.Append();
    dataSet.FindField("c1")->SetAsString(row.Name);
    if (row.Changed != 0)
        dataSet.FindField("c2")->SetAsDateTime(row.Changed);
    dataSet.FindField("c3")->SetAsFloat(row.Price);
    if (!row.DocNo.empty())
        dataSet.FindField("c4")->SetAsString(row.DocNo);
    if (!row.Note.empty())
        dataSet.FindField("c5")->SetAsString(row.Note);
    dataSet.Post();
}

// Read in binary so the BOM and the CRLF line ends reach the assertions unchanged.
std::string ReadFile(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Builds a grid over a four-row pack whose columns hold a date, a number, a record-number code and
// free text. Each test also gets its own scratch directory and recording GUI hooks.
class DBGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ResetRunState();
        SetGuiHooks(&Hooks);
        SetFormTextSource([](int id) { return "t" + std::to_string(id); });
        // The process id in the directory name keeps runs from sharing files. The directory is
        // emptied first so files from an earlier run cannot satisfy the export checks.
        Dir = fs::path(::testing::TempDir()) / ("wek_grid_" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);

        Pack = TEKCDataPack::CreateFromStream(
            "<re_getdata><xmlsetdef>" + Column("c1", "string", 60) + Column("c2", "datetime") +
            Column("c3", "numeric") + Column("c4", "string", 20) + Column("c5", "string", 20) +
            "</xmlsetdef><xmlsetdata/></re_getdata>");
        ASSERT_TRUE(Pack);
        TEKMemDataSet &dataSet = *Pack->DataSet();
        dataSet.FindField("c2")->SetDisplayFormat(GridDateTimeFormat(false));
        // As the expected copy output shows, "20120000000123" is displayed as "123/2012" and
        // "20130000000007" as "7/2013". An unset c4 stays blank.
        dataSet.FindField("c4")->SetOnGetText(&TEKCDBGrid::RecNumberGetText);
        const TEKDateTime christmas = EncodeDate(2012, 12, 24) + EncodeTime(15, 30, 0);
        AppendRow(dataSet, {kCzech, christmas, 1234.5, "20120000000123", ""});
        AppendRow(dataSet, {"Praha", EncodeDate(2013, 1, 1), 2, "", "skipped"});
        AppendRow(dataSet, {"Brno", EncodeDate(2013, 2, 1) + EncodeTime(8, 5, 0), 0.25,
                            "20130000000007", "a <b> & c"});
        AppendRow(dataSet, {"Ostrava", 0, -3, "", "x"});
        dataSet.First();

        Grid = std::make_unique<TEKCDBGrid>();
        Grid->resize(700, 300);
        // The grid's order differs from the data set's.
        Grid->Columns() = {{"c1", "Name", 200},
                           {"c2", "Changed", 120},
                           {"c3", "Price", 70},
                           {"c4", "Doc no.", 90},
                           {"c5", "Note", 90}};
        // The pack is attached after the columns are set, so the grid maps each title to its field
        // by name.
        Grid->SetDataPack(Pack.get());
    }
    void TearDown() override
    {
        Grid.reset();
        Pack.reset();
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
        SetGuiHooks(nullptr);
        ResetRunState();
    }

    // The rows are selected in the order given. The copy test passes them out of order to show
    // that the output follows the data-set order.
    void SelectRows(const std::vector<int> &rows)
    {
        Grid->selectionModel()->clearSelection();
        for (const int row : rows)
            Grid->selectionModel()->select(Pack->DataSource()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Answers the export's questions as the case says.
    void AnswerExport(const fs::path &path, TEKFetchChoice choice, int *asked = nullptr)
    {
        // Replaces both export dialogs so nothing blocks. The file is always the given path, and
        // each question about fetching the rest bumps the counter.
        TEKGridDialogs dialogs;
        dialogs.ChooseExportFile = [path](QWidget *, const std::string &, TEKExportChoice &) {
            return path.string();
        };
        dialogs.AskFetchRest = [choice, asked](QWidget *, int) {
            if (asked)
                ++*asked;
            return choice;
        };
        SetGridDialogs(dialogs);
    }

    TEKRecordingHooks Hooks;
    fs::path Dir;
    std::unique_ptr<TEKCDataPack> Pack;
    std::unique_ptr<TEKCDBGrid> Grid;
};

TEST_F(DBGridTest, CopyPutsTheSelectedRowsAsTextAndHtmlAsTheGridShowsThem)
{
    // Row 1 (Praha) stays unselected. Rows 0, 2 and 3 come out in data-set order.
    SelectRows({3, 0, 2});
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(Grid.get(), &copy);

    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // A cell holding a quote and a tab is wrapped in quotes with its quote doubled, and every line
    // ends in CRLF after the header of grid titles.
    EXPECT_EQ(data->text().toStdString(),
              "Name\tChanged\tPrice\tDoc no.\tNote\r\n"
              "\"\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD \"\"k\xC5\xAF\xC5\x88\"\"\tp\xC4\x9Bl\"\t"
              "24.12.2012 15:30\t1234.5\t123/2012\t\r\n"
              "Brno\t01.02.2013 08:05\t0.25\t7/2013\ta <b> & c\r\n"
              "Ostrava\t\t-3\t\tx\r\n");
    ASSERT_TRUE(data->hasHtml());
    const std::string html = data->html().toStdString();
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    // The HTML form escapes quotes, angle brackets and ampersands instead of quoting, and keeps
    // the tab inside the cell.
    EXPECT_NE(
        html.find("<tr><th>Name</th><th>Changed</th><th>Price</th><th>Doc no.</th>"
                  "<th>Note</th></tr>\n</thead>\n<tbody>\n"
                  "<tr><td>\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD &quot;k\xC5\xAF\xC5\x88&quot;"
                  "\tp\xC4\x9Bl</td><td>24.12.2012 15:30</td><td>1234.5</td>"
                  "<td>123/2012</td><td></td></tr>\n"
                  "<tr><td>Brno</td><td>01.02.2013 08:05</td><td>0.25</td><td>7/2013</td>"
                  "<td>a &lt;b&gt; &amp; c</td></tr>\n"
                  "<tr><td>Ostrava</td><td></td><td>-3</td><td></td><td>x</td></tr>\n"
                  "</tbody>"),
        std::string::npos)
        << html;

    // Without a selection the current row goes; the menu item does the same.
    Grid->selectionModel()->setCurrentIndex(Pack->DataSource()->index(1, 0),
                                            QItemSelectionModel::NoUpdate);
    Grid->selectionModel()->clearSelection();
    // The menu has five actions. The first is titled with text id 20 and copies the current row
    // when nothing is selected.
    std::unique_ptr<QMenu> menu = Grid->MakeContextMenu();
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(menu->actions()[0]->text(), "t20");
    menu->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "Name\tChanged\tPrice\tDoc no.\tNote\r\n"
              "Praha\t01.01.2013 00:00\t2\t\tskipped\r\n");
}

TEST_F(DBGridTest, ExportWritesEveryRowOrTheLoadedOnesAsTheUserChooses)
{
    // Two more rows wait on the server until fetched.
    bool waiting = true;
    int fetches = 0;
    // The first fetch appends two rows and clears the waiting flag, so later exports neither ask
    // nor fetch again.
    Grid->MoreRowsMayWait = [&waiting] { return waiting; };
    Grid->FetchRemainingRows = [&] {
        ++fetches;
        AppendRow(*Pack->DataSet(), {"Plze\xC5\x88", 0, 5, "", ""});
        AppendRow(*Pack->DataSet(), {"Olomouc", 0, 6, "", ""});
        waiting = false;
        return true;
    };
    struct Case
    {
        TEKFetchChoice Choice;
        int Lines; // with the header; 0: no file
        int Fetches;
        int Asked;
    };
    // The expected line counts: 5 is the header plus the four loaded rows, and 7 adds the two
    // fetched ones. Cancel writes no file.
    const Case cases[] = {
        {TEKFetchChoice::LoadedRows, 5, 0, 1},
        {TEKFetchChoice::Cancel, 0, 0, 1},
        {TEKFetchChoice::FetchRest, 7, 1, 1},
        // Nothing waits any more: no question, every row.
        {TEKFetchChoice::Cancel, 7, 1, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        const fs::path path = Dir / ("rows" + std::to_string(n++) + ".csv");
        int asked = 0;
        AnswerExport(path, c.Choice, &asked);
        EXPECT_EQ(Grid->ExportRows(), c.Lines > 0) << n;
        EXPECT_EQ(asked, c.Asked) << n;
        EXPECT_EQ(fetches, c.Fetches) << n;
        if (c.Lines == 0) {
            EXPECT_FALSE(fs::exists(path)) << n;
            continue;
        }
        const std::string csv = ReadFile(path);
        // The CSV starts with the UTF-8 BOM and then the header row.
        EXPECT_EQ(csv.rfind("\xEF\xBB\xBFName,Changed,Price,Doc no.,Note\r\n", 0), 0u) << csv;
        std::size_t lines = 0;
        // Counts CRLF pairs. Each row, the header included, ends in exactly one.
        for (std::size_t at = csv.find("\r\n"); at != std::string::npos;
             at = csv.find("\r\n", at + 1))
            ++lines;
        EXPECT_EQ(static_cast<int>(lines), c.Lines) << n;
    }
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

TEST_F(DBGridTest, AnExportThatCannotBeWrittenSaysWhyAndLeavesNoFile)
{
    std::ofstream(Dir / "plain.txt") << "x";
    // A path whose parent is a regular file, so opening it fails with ENOTDIR.
    const fs::path path = Dir / "plain.txt" / "rows.html";
    AnswerExport(path, TEKFetchChoice::LoadedRows);
    EXPECT_FALSE(Grid->ExportRows());
    ASSERT_EQ(Hooks.Boxes.size(), 1u);
    // One error box names the path and the system's reason.
    EXPECT_EQ(Hooks.Boxes[0], "error: exporting rows\r\nThe file " + path.string() +
                                  " cannot be written: " + std::strerror(ENOTDIR));
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(Dir))
        left.push_back(entry.path().filename().string());
    // Only the blocking file remains, so the failed export left no partial file behind.
    EXPECT_EQ(left, std::vector<std::string>{"plain.txt"});
}

// CSV is written as the spreadsheets of the client's language read it, unless
// the user picks the other convention.
TEST_F(DBGridTest, ExportFollowsTheLanguageOrTheConventionChosen)
{
    const TEKCsvConvention comma{',', '.'};
    const TEKCsvConvention semicolon{';', ','};
    struct Case
    {
        const char *Language;
        TEKCsvConvention Offered;
        std::optional<TEKCsvConvention> Picked;
        const char *Line; // the first row as written
    };
    // ENG is offered comma with decimal point and DEU semicolon with decimal comma, so 1234.5 is
    // written as "1234.5" or "1234,5". Dates are written the same either way.
    const Case cases[] = {
        {"ENG", comma, std::nullopt, "24.12.2012 15:30,1234.5,123/2012,\r\n"},
        {"DEU", semicolon, std::nullopt, "24.12.2012 15:30;1234,5;123/2012;\r\n"},
        {"DEU", semicolon, comma, "24.12.2012 15:30,1234.5,123/2012,\r\n"},
        {"ENG", comma, semicolon, "24.12.2012 15:30;1234,5;123/2012;\r\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SetFormLanguage(c.Language);
        const fs::path path = Dir / ("rows" + std::to_string(n++) + ".csv");
        std::optional<TEKExportChoice> offered;
        TEKGridDialogs dialogs;
        // The offered choice is saved before the pick overwrites its Csv, so offered shows what
        // the language alone gave.
        dialogs.ChooseExportFile = [&](QWidget *, const std::string &, TEKExportChoice &choice) {
            offered = choice;
            if (c.Picked)
                choice.Csv = *c.Picked;
            return path.string();
        };
        SetGridDialogs(dialogs);
        ASSERT_TRUE(Grid->ExportRows()) << n;
        ASSERT_TRUE(offered) << n;
        EXPECT_EQ(offered->Format, TEKExportFormat::Csv) << n;
        EXPECT_EQ(offered->Csv, c.Offered) << n;
        const std::string csv = ReadFile(path);
        // The header must use the separator that was actually written: the pick if there was one,
        // otherwise the offer.
        const char separator = c.Picked ? c.Picked->Separator : c.Offered.Separator;
        EXPECT_EQ(csv.rfind(std::string("\xEF\xBB\xBFName") + separator + "Changed", 0), 0u) << csv;
        EXPECT_NE(csv.find(c.Line), std::string::npos) << n << ": " << csv;
    }
}

// The platform's save dialog offers both conventions, the language's first,
// and the one the user picks is written.
TEST_F(DBGridTest, TheSaveDialogOffersBothConventionsTheLanguagesFirst)
{
    struct Case
    {
        const char *Language;
        const char *First;
        const char *Second;
        const char *Line; // the first row as written with the second one
    };
    const Case cases[] = {
        {"DEU", "t41 (*.csv)", "t37 (*.csv)", "24.12.2012 15:30,1234.5,123/2012,\r\n"},
        {"ENG", "t37 (*.csv)", "t41 (*.csv)", "24.12.2012 15:30;1234,5;123/2012;\r\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SetFormLanguage(c.Language);
        // Empty dialogs bring back the platform save dialog, which the single-shot timer drives
        // once its modal loop runs.
        SetGridDialogs({});
        // The path has no extension, so the file is read back with ".csv" added.
        const fs::path path = Dir / ("rows" + std::to_string(n++));
        QStringList filters;
        QString offered;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            filters = dialog->nameFilters();
            offered = dialog->selectedNameFilter();
            // Picks the second filter, the convention the language did not put first. The expected
            // Line is written in that convention.
            dialog->selectNameFilter(filters.value(1));
            dialog->selectFile(QString::fromStdString(path.string()));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        ASSERT_TRUE(Grid->ExportRows()) << c.Language;
        // Four filters are offered. Only the two CSV ones are checked.
        ASSERT_EQ(filters.size(), 4) << c.Language;
        EXPECT_EQ(filters[0].toStdString(), c.First);
        EXPECT_EQ(filters[1].toStdString(), c.Second);
        EXPECT_EQ(offered.toStdString(), c.First);
        // A name without an extension gets ".csv".
        const std::string csv = ReadFile(path.string() + ".csv");
        EXPECT_NE(csv.find(c.Line), std::string::npos) << c.Language << ": " << csv;
    }
}

TEST_F(DBGridTest, PrintingGivesThePrinterTheExportedTable)
{
    const fs::path pdf = Dir / "rows.pdf";
    TEKPrintDialogs dialogs;
    // The printer is sent to a PDF file in the scratch directory, so no real printer or dialog is
    // needed.
    dialogs.ChoosePrinter = [pdf](QWidget *, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    };
    int pages = 0;
    dialogs.ShowPreview = [&pages](QPrintPreviewDialog &dialog) {
        dialog.show();
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        preview->updatePreview();
        // The page count is read after a forced repaint. Four short rows fit on one page.
        pages = preview->pageCount();
        preview->grab().save(QString(WEK_BIN_DIR) + "/grid_print_preview.png");
        dialog.close();
    };
    SetPrintDialogs(dialogs);
    Grid->PrintRows(false);
    const std::string bytes = ReadFile(pdf);
    // The file starts with the PDF signature.
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    Grid->PrintRows(true);
    EXPECT_EQ(pages, 1);
}

// While the preview is up the list may be reloaded or its window closed (a
// notice, a timer): the preview paints nothing of the rows that went, and a
// grid gone takes its preview along without harm.
TEST_F(DBGridTest, ThePreviewPaintsNoRowsThatWentWhileItWasUp)
{
    int pagesAfterReload = -1;
    TEKPrintDialogs dialogs;
    dialogs.ShowPreview = [&](QPrintPreviewDialog &dialog) {
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        // The reload: the grid shows a new pack, the old one goes.
        std::unique_ptr<TEKCDataPack> reloaded =
            TEKCDataPack::CreateFromStream("<re_getdata><xmlsetdef>" + Column("c1", "string", 60) +
                                           "</xmlsetdef><xmlsetdata/></re_getdata>");
        // The grid switches to the new pack before the old one is freed by the move.
        Grid->SetDataPack(reloaded.get());
        Pack = std::move(reloaded);
        preview->updatePreview();
        // The new pack has no rows, so the repainted preview has no pages.
        pagesAfterReload = preview->pageCount();
    };
    SetPrintDialogs(dialogs);
    Grid->PrintRows(true);
    EXPECT_EQ(pagesAfterReload, 0);

    // The grid is detached before the pack is freed. SetUp then builds a fresh pack and grid, and
    // the assignment destroys the old grid.
    Grid->SetDataPack(nullptr);
    Pack.reset();
    SetUp();
    bool shown = false;
    dialogs.ShowPreview = [&](QPrintPreviewDialog &) {
        shown = true;
        // Destroys the grid from inside its own preview callback. PrintRows must return without
        // touching it, and Grid stays null.
        Grid.reset();
    };
    SetPrintDialogs(dialogs);
    Grid->PrintRows(true);
    EXPECT_TRUE(shown);
    EXPECT_EQ(Grid, nullptr);
}

} // namespace
