// Printing a grid's rows page by page: what reaches a PDF printer, what a
// page shows (recorded from the painter), and a printout stopped midway.

#include "EKCGridPrint.h"

#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKCFormHooks.h"
#include "EKCodecs.h"
#include "EKMemDataSet.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "FormsTestApp.h"
#include "ModuleWindowTestBase.h"
#include "EKXML.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One text the painter drew: where its baseline starts, the text, its width.
struct TDrawnText
{
    QPointF At;
    QString Text;
    // This is QTextItem::width, so the baseline's x plus Width gives the text's right edge.
    double Width = 0;
};

// A paint device that keeps the texts drawn on it and ignores the rest; its
// resolution is a printer's, so a page laid out for the printer fits it.
class TTextRecorder : public QPaintDevice
{
public:
    // The size is in device pixels at dpi, matching a page from the layout.
    explicit TTextRecorder(QSizeF size, int dpi) : FSize(size), FDpi(dpi) {}
    ~TTextRecorder() override = default;
    // paintEngine is const in QPaintDevice, which is why FEngine is mutable.
    QPaintEngine *paintEngine() const override { return &FEngine; }
    const std::vector<TDrawnText> &Texts() const { return FEngine.Texts; }
    // The first text drawn that equals text, or none.
    const TDrawnText *Find(const QString &text) const
    {
        for (const TDrawnText &drawn : FEngine.Texts)
            if (drawn.Text == text)
                return &drawn;
        return nullptr;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return static_cast<int>(FSize.width());
        case PdmHeight:
            return static_cast<int>(FSize.height());
        // Millimetres are derived from pixels and truncated. For example, 4960 pixels at 600 dpi
        // gives 4960 * 25.4 / 600 = 209.97, which becomes 209.
        case PdmWidthMM:
            return static_cast<int>(FSize.width() * 25.4 / FDpi);
        case PdmHeightMM:
            return static_cast<int>(FSize.height() * 25.4 / FDpi);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return FDpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class TEngine : public QPaintEngine
    {
    public:
        // The engine reports every feature and draws nothing, except that drawTextItem below
        // records each text.
        TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            Texts.push_back({at, item.text(), item.width()});
        }
        Type type() const override { return QPaintEngine::User; }
        std::vector<TDrawnText> Texts;
    };
    QSizeF FSize;
    int FDpi;
    mutable TEngine FEngine;
};

std::string ReadFile(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The pages of a PDF file and whether the first is wider than high.
struct TPdfPages
{
    int Count = 0;
    bool FirstLandscape = false;
};

TPdfPages ReadPdfPages(const fs::path &path)
{
    const std::string bytes = ReadFile(path);
    TPdfPages pages;
    // The [^s] keeps "/Type /Pages", the page tree node, out of the count, so only single page
    // objects are counted.
    const std::regex page(R"(/Type\s*/Page[^s])");
    pages.Count = static_cast<int>(std::distance(
        std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
    std::smatch box;
    const std::regex mediaBox(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
    if (std::regex_search(bytes, box, mediaBox))
        pages.FirstLandscape = std::stod(box[1]) > std::stod(box[2]);
    return pages;
}

std::string Column(const std::string &name, const std::string &type, int size = 0)
{
    // Builds one column of an xmlsetdef. The size defaults to 0, as for the numeric and date
    // columns here.
    return "<col><name>" + name + "</name><size>" + std::to_string(size) + "</size><type>" + type +
           "</type></col>";
}

class GridPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ResetRunState();
        SetGuiHooks(&Hooks);
        // The process id keeps parallel runs from sharing the folder.
        Dir = fs::path(::testing::TempDir()) / ("wek_gridprint_" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override
    {
        Pack.reset();
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
        SetGuiHooks(nullptr);
        ResetRunState();
    }

    // rows rows of an id, a name, a price, a date, a record number and,
    // when wide, two long notes.
    void MakeRows(int rows, bool wide)
    {
        std::string definition = Column("c1", "integer") + Column("c2", "string", 40) +
                                 Column("c3", "numeric") + Column("c4", "date") +
                                 Column("c5", "string", 20);
        if (wide)
            definition += Column("c6", "string", 200) + Column("c7", "string", 200);
        Pack = TEKCDataPack::CreateFromStream("<re_getdata><xmlsetdef>" + definition +
                                              "</xmlsetdef><xmlsetdata/></re_getdata>");
        ASSERT_TRUE(Pack);
        TEKMemDataSet &dataSet = *Pack->DataSet();
        // RecNumberGetText decides how c5 is shown. Row 1 stores 20150000000001, which a test
        // below expects to be drawn as "1/2015".
        dataSet.FindField("c5")->SetOnGetText(&TEKCDBGrid::RecNumberGetText);
        for (int i = 1; i <= rows; ++i) {
            dataSet.Append();
            dataSet.FindField("c1")->SetAsInteger(i);
            dataSet.FindField("c2")->SetAsString("Item \xC5\xA1roub " + std::to_string(i));
            dataSet.FindField("c3")->SetAsFloat(i * 12.5);
            // Using 1 + i % 28 keeps every day between 1 and 28, so each date in March is valid.
            dataSet.FindField("c4")->SetAsDateTime(EncodeDate(2015, 3, 1 + i % 28));
            dataSet.FindField("c5")->SetAsString(std::to_string(2015'0000'0000'00LL + i));
            if (wide) {
                dataSet.FindField("c6")->SetAsString(
                    "A note long enough to need a good part of a page's width, row " +
                    std::to_string(i));
                dataSet.FindField("c7")->SetAsString(
                    "Another long note that the printout will elide rather than wrap " +
                    std::to_string(i));
            }
        }
        dataSet.Post();
        // The table is cleared because the test calls MakeRows twice, and the narrow columns must
        // not stay in the table for the wide run.
        Table = TEKExportTable();
        const char *captions[] = {"Id", "Name", "Price", "Date", "Doc no.", "Note", "Remark"};
        // There are five or seven fields, each taking the caption at its index.
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            Table.Columns.push_back({dataSet.Fields(i), captions[i]});
        Table.AllRows = true;
    }

    static void ToPdf(QPrinter &printer, const fs::path &path)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path.string()));
    }

    TEKRecordingHooks Hooks;
    fs::path Dir;
    std::unique_ptr<TEKCDataPack> Pack;
    TEKExportTable Table;
    const TEKGridPrintHeading Heading{"Items", "Name contains \"roub\"", "novak"};
};

TEST_F(GridPrintTest, ThreeThousandRowsPrintOnAsManyPagesAsTheLayoutCounts)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide columns" : "narrow columns");
        MakeRows(3000, wide);
        const fs::path pdf = Dir / (wide ? "wide.pdf" : "narrow.pdf");
        // The layout the printout will follow, on a printer of the same kind.
        QPrinter probe(QPrinter::HighResolution);
        ToPdf(probe, Dir / "probe.pdf");
        TEKCGridPrinter expected(Table, Heading, Now());
        expected.Prepare(probe);
        ASSERT_EQ(expected.Layout().Landscape, wide);
        ASSERT_GT(expected.Layout().PageCount, 20);

        TEKPrintDialogs dialogs;
        dialogs.ChoosePrinter = [pdf](QWidget *, QPrinter &printer) {
            ToPdf(printer, pdf);
            return true;
        };
        SetPrintDialogs(dialogs);
        // false means no preview. The ChoosePrinter hook above sends the printout to the PDF
        // instead of asking.
        EXPECT_TRUE(PrintGridTable(nullptr, Table, Heading, false));
        const TPdfPages pages = ReadPdfPages(pdf);
        EXPECT_EQ(pages.Count, expected.Layout().PageCount);
        EXPECT_EQ(pages.FirstLandscape, wide);
    }
}

TEST_F(GridPrintTest, EveryPageHasTheHeaderTheTitlesAndItsNumberWithNumbersRightAligned)
{
    MakeRows(3000, false);
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, Dir / "unused.pdf");
    // 15.5 / 24 of a day is 15:30, which the heading is expected to show after the date.
    TEKCGridPrinter pages(Table, Heading, EncodeDate(2012, 12, 24) + 15.5 / 24);
    pages.Prepare(printer);
    const TEKPrintLayout &layout = pages.Layout();
    ASSERT_FALSE(layout.Landscape);
    // The first page, the second and the last are checked, since the last usually holds fewer
    // rows.
    for (const int page : {0, 1, layout.PageCount - 1}) {
        SCOPED_TRACE("page " + std::to_string(page));
        TTextRecorder device(QSizeF(layout.PageWidth, layout.PageHeight), printer.resolution());
        {
            QPainter painter(&device);
            pages.PaintPage(painter, page);
        }
        for (const char *text :
             {"Items", "Filter: Name contains \"roub\"", "Printed 24.12.2012 15:30 by novak", "Id",
              "Name", "Price", "Date", "Doc no."})
            EXPECT_NE(device.Find(text), nullptr) << text;
        const QString number = QStringLiteral("Page %1 of %2").arg(page + 1).arg(layout.PageCount);
        EXPECT_NE(device.Find(number), nullptr);

        // The page's first and last rows, and nothing of the next page.
        const int first = layout.FirstRowOf(page) + 1;
        const int last = first + layout.RowsOn(page) - 1;
        const QString firstName = QStringLiteral("Item šroub %1").arg(first);
        const TDrawnText *name = device.Find(firstName);
        ASSERT_NE(name, nullptr) << firstName.toStdString();
        EXPECT_NE(device.Find(QStringLiteral("Item šroub %1").arg(last)), nullptr);
        EXPECT_EQ(device.Find(QStringLiteral("Item šroub %1").arg(last + 1)), nullptr);

        // Right edges line up for numbers: the id of the first row (one
        // digit on page 0) ends where the id of the last row ends; the text
        // column's left edges line up instead.
        const TDrawnText *firstId = nullptr;
        const TDrawnText *lastId = nullptr;
        for (const TDrawnText &drawn : device.Texts()) {
            // The first row's id shares its baseline with the first name. The last id is searched
            // below that baseline, so a page number equal to it is not taken instead.
            if (drawn.At.y() == name->At.y() && drawn.Text == QString::number(first))
                firstId = &drawn;
            if (drawn.Text == QString::number(last) && drawn.At.y() > name->At.y())
                lastId = &drawn;
        }
        ASSERT_NE(firstId, nullptr);
        ASSERT_NE(lastId, nullptr);
        EXPECT_NEAR(firstId->At.x() + firstId->Width, lastId->At.x() + lastId->Width, 1.0);
        if (page == 0) {
            // On page 0 the ids go from "1" up to a number with more digits, so their widths
            // differ while their right edges agree.
            EXPECT_LT(firstId->Width, lastId->Width);
        }
        const TDrawnText *lastName = device.Find(QStringLiteral("Item šroub %1").arg(last));
        EXPECT_NEAR(name->At.x(), lastName->At.x(), 0.01);
        // The record number shows as number/year, right-aligned in the last
        // column: it ends near the page's right edge, within the padding.
        const TDrawnText *doc = device.Find(QStringLiteral("%1/2015").arg(first));
        ASSERT_NE(doc, nullptr);
        const double docRight = doc->At.x() + doc->Width;
        EXPECT_LE(docRight, layout.PageWidth);
        // The right edge lies within the last fifth of the last column's width from the page edge,
        // and not beyond the page.
        EXPECT_GT(docRight, layout.PageWidth - layout.ColumnWidths.back() * 0.2);
    }
}

TEST_F(GridPrintTest, ATextWiderThanItsColumnIsElidedOnOneLine)
{
    MakeRows(50, true);
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, Dir / "unused.pdf");
    // A portrait page forced: the long notes cannot fit their columns.
    printer.setPageOrientation(QPageLayout::Portrait);
    TEKCGridPrinter pages(Table, Heading, Now());
    // With true, Prepare keeps the portrait orientation set above, as the assertion checks, so the
    // 200-character notes overflow their columns.
    pages.Prepare(printer, true);
    ASSERT_FALSE(pages.Layout().Landscape);
    TTextRecorder device(QSizeF(pages.Layout().PageWidth, pages.Layout().PageHeight),
                         printer.resolution());
    {
        QPainter painter(&device);
        pages.PaintPage(painter, 0);
    }
    int elided = 0;
    for (const TDrawnText &drawn : device.Texts())
        if (drawn.Text.startsWith(QStringLiteral("A note long"))) {
            EXPECT_TRUE(drawn.Text.endsWith(QChar(0x2026))) << drawn.Text.toStdString();
            // Index 5 is the "Note" column, c6.
            EXPECT_LE(drawn.Width, pages.Layout().ColumnWidths[5]);
            ++elided;
        }
    // All 50 rows fit on page 0, and each of their notes was elided.
    EXPECT_EQ(elided, 50);
}

TEST_F(GridPrintTest, StoppingMidwayEndsThePrintoutWithoutTheRest)
{
    MakeRows(3000, false);
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, Dir / "stopped.pdf");
    TEKCGridPrinter pages(Table, Heading, Now());
    pages.Prepare(printer);
    ASSERT_GT(pages.Layout().PageCount, 5);
    std::vector<int> asked;
    EXPECT_FALSE(pages.Print(printer, [&asked](int page, int count) {
        asked.push_back(page);
        EXPECT_GT(count, 5);
        // The callback refuses at page 3. Print asks once more than it paints and then returns
        // false.
        return page < 3;
    }));
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
    // Nothing, or no more than the pages painted, reached the file.
    EXPECT_LE(ReadPdfPages(Dir / "stopped.pdf").Count, 3);
}

TEST_F(GridPrintTest, CancelInTheProgressDialogStopsThePrintout)
{
    // 20000 wide rows keep the printout running long enough for the 10 ms timer to find the
    // progress dialog.
    MakeRows(20000, true);
    const fs::path pdf = Dir / "cancelled.pdf";
    auto parent = std::make_unique<QWidget>();
    parent->show();
    int cancels = 0;
    TEKPrintDialogs dialogs;
    dialogs.ChoosePrinter = [&](QWidget *, QPrinter &printer) {
        ToPdf(printer, pdf);
        // Presses Cancel as soon as the progress dialog shows.
        auto *timer = new QTimer(parent.get());
        QObject::connect(timer, &QTimer::timeout, timer, [&cancels, &parent] {
            if (auto *progress = parent->findChild<QProgressDialog *>();
                progress && progress->isVisible()) {
                ++cancels;
                progress->cancel();
            }
        });
        timer->start(10);
        return true;
    };
    SetPrintDialogs(dialogs);
    EXPECT_FALSE(PrintGridTable(parent.get(), Table, Heading, false));
    EXPECT_GE(cancels, 1);
    // The progress dialog went with the printout.
    EXPECT_EQ(parent->findChild<QProgressDialog *>(), nullptr);
}

TEST_F(GridPrintTest, APageAndAPreviewPageArePicturedForLooking)
{
    MakeRows(3000, true);
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, Dir / "unused.pdf");
    TEKCGridPrinter pages(Table, Heading, Now());
    pages.Prepare(printer);
    // Page index 1 is the second page, hence the file name. The wide rows give a landscape page,
    // so the image is wider than high.
    const QImage page = pages.RenderPage(1, 110);
    EXPECT_GT(page.width(), page.height());
    // The images are saved beside the binaries for a person to look at. No test compares them.
    EXPECT_TRUE(page.save(QString(WEK_BIN_DIR) + "/grid_print_page2.png"));

    int previewPages = 0;
    TEKPrintDialogs dialogs;
    dialogs.ShowPreview = [&previewPages](QPrintPreviewDialog &dialog) {
        dialog.resize(1100, 800);
        dialog.show();
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        // updatePreview makes the widget render its pages, so pageCount reports the printout's
        // number of pages.
        preview->updatePreview();
        preview->setZoomMode(QPrintPreviewWidget::FitToWidth);
        previewPages = preview->pageCount();
        preview->grab().save(QString(WEK_BIN_DIR) + "/grid_print_preview_page1.png");
        dialog.close();
    };
    SetPrintDialogs(dialogs);
    EXPECT_TRUE(PrintGridTable(nullptr, Table, Heading, true));
    EXPECT_EQ(previewPages, pages.Layout().PageCount);
}

// File > Print of the module window, over a browse form of the test server.
class FilePrintTest : public TModuleWindowTestBase
{
protected:
    // This matches the formid in the formdesc answer below.
    static constexpr int kBrowseForm = 50;

    TEKTestAnswer Answer(const TEKTestRequest &request) override
    {
        TEKXML doc;
        // The reply is chosen by the request's root element. Any other request gets an empty reply
        // named after that root.
        if (doc.LoadFromStream(request.Body) != 0)
            return TEKTestAnswer::Xml("<error><code>1</code><text>bad</text></error>");
        const std::string root(doc.Name());
        if (root == "formdesc")
            return TEKTestAnswer::Xml(
                "<re_formdesc formid=\"50\" entityid=\"2\"><type>browse</type><name>Items</name>"
                "<contents type=\"datagroup\"><id>9</id><pkid>1</pkid><items>"
                "<item caption=\"Id\" fieldid=\"1\" type=\"integer\" fieldlen=\"10\"/>"
                "<item caption=\"Name\" fieldid=\"2\" type=\"string\" fieldlen=\"20\"/>"
                "</items></contents></re_formdesc>");
        if (root == "formactions")
            return TEKTestAnswer::Xml(
                "<re_formactions defaultactionid=\"0\"><actionlist/></re_formactions>");
        if (root == "getdata") {
            std::string rows;
            // The getdata reply carries 150 rows, more than a printed page holds, as the check for
            // more than one PDF page expects.
            for (int key = 1; key <= 150; ++key)
                rows += "<r><f fldord=\"0\">" + std::to_string(key) + "</f><f fldord=\"1\">row " +
                        std::to_string(key) + "</f></r>";
            return TEKTestAnswer::Xml(
                "<re_getdata><xmlsetdef><c><name>c1</name><size>0</size><type>integer</type></c>"
                "<c><name>c2</name><size>20</size><type>string</type></c></xmlsetdef><xmlsetdata>" +
                rows + "</xmlsetdata></re_getdata>");
        }
        return TEKTestAnswer::Xml("<re_" + root + "/>");
    }

    // The Print item of the File menu shown in the module window's menu bar.
    QAction *PrintItem() const
    {
        // The first menu of the bar is taken as File. The item found is returned only if it is the
        // module's FilePrint1 action.
        const QList<QAction *> menus = Module->menuBar()->actions();
        if (menus.isEmpty() || !menus.front()->menu())
            return nullptr;
        for (QAction *item : menus.front()->menu()->actions())
            if (item == Module->FilePrint1)
                return item;
        return nullptr;
    }
};

TEST_F(FilePrintTest, PrintIsEnabledForAListAndPrintsIt)
{
    ASSERT_NE(PrintItem(), nullptr);
    // With no form open, Print starts disabled.
    EXPECT_FALSE(PrintItem()->isEnabled());
    EXPECT_TRUE(PrintItem()->text().endsWith(QStringLiteral("\tCtrl+P")));

    SetFormUserSource([] { return std::string("novak"); });
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kBrowseForm, 2, 7});
    ASSERT_NE(form, nullptr);
    // Settle lets the queued work of opening the form and loading its data run before the grid is
    // checked.
    Settle();
    ASSERT_NE(form->Grid, nullptr);
    ASSERT_NE(PrintItem(), nullptr);
    EXPECT_TRUE(PrintItem()->isEnabled());
    // The header names the form and the user.
    ASSERT_TRUE(form->Grid->PrintHeading);
    EXPECT_EQ(form->Grid->PrintHeading().Title, "Items");
    EXPECT_EQ(form->Grid->PrintHeading().User, "novak");

    const fs::path pdf =
        fs::path(::testing::TempDir()) / ("wek_fileprint_" + std::to_string(getpid()) + ".pdf");
    int asked = 0;
    TEKPrintDialogs dialogs;
    dialogs.ChoosePrinter = [&](QWidget *, QPrinter &printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    };
    SetPrintDialogs(dialogs);
    // A full chunk: more rows may wait; the loaded ones are printed.
    TEKGridDialogs gridDialogs;
    gridDialogs.AskFetchRest = [](QWidget *, int) { return TEKFetchChoice::LoadedRows; };
    SetGridDialogs(gridDialogs);
    // Triggering the item runs the whole printout, through the hooks above, before trigger
    // returns.
    PrintItem()->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_GT(ReadPdfPages(pdf).Count, 1);
    fs::remove(pdf);

    // Ctrl+P in the grid prints too.
    form->Grid->setFocus();
    // Ctrl+P given to the focused grid reaches the same printout, which asks for a printer a
    // second time.
    QTest::keyClick(form->Grid, Qt::Key_P, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(asked, 2);
    fs::remove(pdf);

    const QPointer<TEKCForm> closing(form);
    form->CloseWindow();
    Settle();
    // The QPointer turns null once the form has been deleted. After that, Print is disabled again.
    ASSERT_TRUE(closing.isNull());
    EXPECT_FALSE(Module->FilePrint1->isEnabled());
}

} // namespace
