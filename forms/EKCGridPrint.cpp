// Printing a browse grid's rows page by page.

#include "EKCGridPrint.h"

#include "EKCDBGrid.h"
#include "EKCFormHooks.h"
#include "EKMemDataSet.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Font size in points, turned into the printer's pixels in Prepare: at 1200 dpi, 9 * 1200 / 72
// gives a pixel size of 150.
constexpr double kFontPoints = 9;
// Rows whose texts are measured for a column's natural width, spread evenly
// over the list: measuring every cell of a long list would cost more than
// printing it, and an outlier is elided anyway.
constexpr int kMeasuredRows = 400;

using TRecNumberHandler = void (*)(const TEKMemField &, int, std::string &);

// True only when the field's OnGetText holds exactly the plain function pointer
// TEKCDBGrid::RecNumberGetText; target<T> yields null for any other stored callable type, a lambda
// among them, so such a column is not recognized. Record-number columns are right-aligned like
// numbers.
bool IsRecordNumberField(const TEKMemField &field)
{
    const auto *handler = field.OnGetText().target<TRecNumberHandler>();
    return handler && *handler == &TEKCDBGrid::RecNumberGetText;
}

// Passes the length, so the text needs no terminating zero.
QString FromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Only fixes what does not depend on a printer: each column's alignment, the header lines and the
// row count. With AllRows the count is the record count of the first column's field; when that
// column has no field, RowCount keeps FLayout's default. Prepare must run before any page is
// painted.
TEKCGridPrinter::TEKCGridPrinter(const TEKExportTable &table, const TEKGridPrintHeading &heading,
                                 TEKDateTime printedAt)
    : FTable(table)
{
    for (const TEKExportColumn &column : table.Columns)
        FRightAligned.push_back(column.Field &&
                                TEKPrintLayoutLogic::IsRightAligned(
                                    column.Field->FieldType(), IsRecordNumberField(*column.Field)));
    FHeaderLines =
        TEKPrintLayoutLogic::HeaderLines(heading.Title, heading.Filter, printedAt, heading.User);
    if (!table.AllRows)
        FLayout.RowCount = static_cast<int>(table.Rows.size());
    else if (!table.Columns.empty() && table.Columns[0].Field)
        FLayout.RowCount = table.Columns[0].Field->DataSet().RecordCount();
}

// Maps a printed position to a data-set row: with AllRows the position is the row itself,
// otherwise it indexes Rows.
int TEKCGridPrinter::RowAt(int index) const
{
    return FTable.AllRows ? index : FTable.Rows[static_cast<std::size_t>(index)];
}

// Reuses the one FScratch buffer for every cell instead of a new string each time; the display
// handler, if any, makes the text.
QString TEKCGridPrinter::CellText(const TEKMemField &field, int row) const
{
    FScratch.clear();
    field.AppendDisplayText(row, FScratch);
    return FromUtf8(FScratch);
}

// Widest of the bold caption and the sampled cells, plus padding on both sides. With 10000 rows,
// step is 25, so rows 0, 25 … 9975 are measured (400); below 800 rows, step is 1 and every row is
// measured. Needs FFont and FPadding, which Prepare sets before calling it.
double TEKCGridPrinter::MeasureNaturalWidth(std::size_t column, const QFont &titleFont) const
{
    const TEKExportColumn &col = FTable.Columns[column];
    double widest = QFontMetricsF(titleFont).horizontalAdvance(FromUtf8(col.Caption));
    const QFontMetricsF metrics(FFont);
    const int rows = FLayout.RowCount;
    const int step = std::max(1, rows / kMeasuredRows);
    if (col.Field)
        for (int i = 0; i < rows; i += step)
            widest = std::max(widest, metrics.horizontalAdvance(CellText(*col.Field, RowAt(i))));
    return widest + 2 * FPadding;
}

// Sets resolution, fonts, line height, padding and the layout for this printer, and turns the
// printer to the chosen orientation. keepOrientation: the printer's current landscape orientation
// is kept instead of being chosen anew.
void TEKCGridPrinter::Prepare(QPrinter &printer, bool keepOrientation)
{
    FResolution = printer.resolution() > 0 ? printer.resolution() : 72;
    // Sizes in the printer's own units: the same page then paints alike on
    // the printer, in the preview and on a picture scaled from it.
    FFont = QFont();
    // At least one pixel, however low the resolution.
    FFont.setPixelSize(std::max(1, static_cast<int>(std::lround(kFontPoints * FResolution / 72))));
    FBoldFont = FFont;
    FBoldFont.setBold(true);
    // The cached character widths belong to the previous font size.
    FAdvances.clear();
    const QFontMetricsF metrics(FFont);
    // Rounded up so lines land on whole pixels; the extra quarter is the gap between rows.
    FLineHeight = std::ceil(metrics.height() * 1.25);
    FPadding = std::ceil(metrics.averageCharWidth() * 0.5);

    QPageLayout page = printer.pageLayout();
    const QPageLayout::Orientation kept = page.orientation();
    page.setOrientation(QPageLayout::Portrait);
    // Always measured in portrait; Compute decides whether the columns need landscape.
    const QRect portrait = page.paintRectPixels(static_cast<int>(FResolution));

    TEKPrintMeasures measures;
    measures.PortraitWidth = portrait.width();
    measures.PortraitHeight = portrait.height();
    measures.LineHeight = FLineHeight;
    // The header lines and a blank line below them.
    measures.HeaderLines = static_cast<int>(FHeaderLines.size()) + 1;
    // The page number sits one line above the page's bottom edge; the other footer line is left
    // blank.
    measures.FooterLines = 2;
    measures.RowCount = FLayout.RowCount;
    // Only a landscape orientation is forced; a portrait one leaves the choice to Compute.
    if (keepOrientation)
        measures.ForceLandscape = kept == QPageLayout::Landscape;
    for (std::size_t i = 0; i < FTable.Columns.size(); ++i)
        measures.NaturalWidths.push_back(MeasureNaturalWidth(i, FBoldFont));
    // FLayout is replaced as a whole, which is why its RowCount went in with the measures.
    FLayout = TEKPrintLayoutLogic::Compute(measures);
    printer.setPageOrientation(FLayout.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Sums each character's cached advance, ignoring kerning, so it is only a quick guess of whether a
// cell fits; a cell that seems too wide is elided and measured exactly. The cache is keyed by
// UTF-16 unit and filled on first sight.
double TEKCGridPrinter::TextWidth(const QString &text, const QFontMetricsF &metrics) const
{
    double width = 0;
    for (const QChar c : text) {
        auto found = FAdvances.constFind(c.unicode());
        if (found == FAdvances.constEnd())
            found = FAdvances.insert(c.unicode(), metrics.horizontalAdvance(c));
        width += *found;
    }
    return width;
}

// Paints from the top: header lines, a blank line, the shaded column titles with a rule below,
// this page's rows, and the centred page number. Metrics are taken on the painter's device so
// widths match what is drawn.
void TEKCGridPrinter::PaintPage(QPainter &painter, int page) const
{
    const QFontMetricsF metrics(FFont, painter.device());
    const double width = FLayout.PageWidth;
    const double line = FLineHeight;
    // Text sits in the middle of its line.
    const double baseline = (line - metrics.height()) / 2 + metrics.ascent();
    double y = 0;

    painter.setPen(Qt::black);
    painter.setFont(FBoldFont);
    for (std::size_t i = 0; i < FHeaderLines.size(); ++i) {
        // Only the first header line is bold.
        if (i == 1)
            painter.setFont(FFont);
        const QString text = QFontMetricsF(painter.font(), painter.device())
                                 .elidedText(FromUtf8(FHeaderLines[i]), Qt::ElideRight, width);
        painter.drawText(QPointF(0, y + baseline), text);
        y += line;
    }
    y += line;

    // The column titles, on every page.
    const QFontMetricsF boldMetrics(FBoldFont, painter.device());
    painter.setFont(FBoldFont);
    painter.fillRect(QRectF(0, y, width, line), QColor(225, 225, 225));
    double x = 0;
    for (std::size_t c = 0; c < FTable.Columns.size(); ++c) {
        const double columnWidth = FLayout.ColumnWidths[c];
        const double room = columnWidth - 2 * FPadding;
        const QString title = boldMetrics.elidedText(FromUtf8(FTable.Columns[c].Caption),
                                                     Qt::ElideRight, std::max(room, 0.0));
        // Right-aligned text ends FPadding before the column's right edge.
        const double textX = FRightAligned[c]
                                 ? x + columnWidth - FPadding - boldMetrics.horizontalAdvance(title)
                                 : x + FPadding;
        painter.drawText(QPointF(textX, y + baseline), title);
        x += columnWidth;
    }
    y += line;
    painter.drawLine(QPointF(0, y), QPointF(width, y));

    painter.setFont(FFont);
    // The layout decides which slice of positions each page holds.
    const int first = FLayout.FirstRowOf(page);
    const int count = FLayout.RowsOn(page);
    for (int i = 0; i < count; ++i) {
        const int row = RowAt(first + i);
        // Every other row shaded, so that the eye keeps to a row across a
        // wide page.
        if (i % 2 == 1)
            painter.fillRect(QRectF(0, y, width, line), QColor(242, 242, 242));
        x = 0;
        for (std::size_t c = 0; c < FTable.Columns.size(); ++c) {
            const double columnWidth = FLayout.ColumnWidths[c];
            const TEKMemField *field = FTable.Columns[c].Field;
            // A column without a field stays blank but still takes its width.
            if (field) {
                QString text = CellText(*field, row);
                const double room = std::max(columnWidth - 2 * FPadding, 0.0);
                double advance = TextWidth(text, metrics);
                if (advance > room) {
                    text = metrics.elidedText(text, Qt::ElideRight, room);
                    // Measured again exactly, as right alignment needs the elided text's true
                    // width.
                    advance = metrics.horizontalAdvance(text);
                }
                const double textX =
                    FRightAligned[c] ? x + columnWidth - FPadding - advance : x + FPadding;
                painter.drawText(QPointF(textX, y + baseline), text);
            }
            x += columnWidth;
        }
        y += line;
    }

    const QString number = FromUtf8(TEKPrintLayoutLogic::PageNumberText(page, FLayout.PageCount));
    const double numberY = FLayout.PageHeight - line;
    painter.drawText(QPointF((width - metrics.horizontalAdvance(number)) / 2, numberY + baseline),
                     number);
}

// Paints in the printer's units and scales down: with FResolution 1200 and 150 dpi, scale is
// 0.125, so a page 9600 pixels wide becomes 1200. The dots per meter, 150 / 0.0254 ≈ 5906, let the
// picture keep its physical size. Prepare must have run.
QImage TEKCGridPrinter::RenderPage(int page, double dotsPerInch) const
{
    const double scale = dotsPerInch / FResolution;
    QImage image(static_cast<int>(std::ceil(FLayout.PageWidth * scale)),
                 static_cast<int>(std::ceil(FLayout.PageHeight * scale)), QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dotsPerMeter = static_cast<int>(std::lround(dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    PaintPage(painter, page);
    return image;
}

// Asks progress before each page; its false stops the printout, and abortOnStop then discards the
// job, while false keeps the pages painted so far. A new page is started before every page but the
// first.
bool TEKCGridPrinter::Print(QPrinter &printer, const TEKPrintProgress &progress, bool abortOnStop)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int page = 0; page < FLayout.PageCount; ++page) {
        if (progress && !progress(page, FLayout.PageCount)) {
            if (abortOnStop)
                printer.abort();
            painter.end();
            return false;
        }
        if (page > 0 && !printer.newPage()) {
            painter.end();
            return false;
        }
        PaintPage(painter, page);
    }
    return painter.end();
}

namespace {

// A progress dialog over the parent while pages are painted. Its Cancel
// stops the printout; so does the table's rows going away.
class TPrintProgress
{
public:
    // The dialog belongs to the parent as well; QPointer turns null when the parent has deleted
    // it, and deleting null does nothing.
    TPrintProgress(QWidget *parent, std::function<bool()> tableKept)
        : FTableKept(std::move(tableKept))
    {
        FDialog = new QProgressDialog(parent);
        FDialog->setWindowModality(Qt::WindowModal);
        FDialog->setMinimumDuration(300);
        FDialog->setAutoClose(false);
        // Reaching the maximum must neither hide nor reset the dialog between pages.
        FDialog->setAutoReset(false);
    }
    ~TPrintProgress() { delete FDialog.data(); }
    TPrintProgress(const TPrintProgress &) = delete;
    TPrintProgress &operator=(const TPrintProgress &) = delete;

    // Checked again after setValue, because a modal dialog runs waiting events there, during which
    // Cancel may be pressed or the parent or the table may go away.
    bool operator()(int page, int pageCount)
    {
        if (!FDialog || FDialog->wasCanceled() || !FTableKept())
            return false;
        if (FDialog->maximum() != pageCount)
            FDialog->setRange(0, pageCount);
        FDialog->setLabelText(
            QStringLiteral("Printing page %1 of %2").arg(page + 1).arg(pageCount));
        // A modal dialog handles the events waiting, Cancel among them.
        FDialog->setValue(page);
        return FDialog && !FDialog->wasCanceled() && FTableKept();
    }

private:
    std::function<bool()> FTableKept;
    QPointer<QProgressDialog> FDialog;
};

bool ChoosePrinter(QWidget *parent, QPrinter &printer)
{
    // A hook in PrintDialogs, when set, chooses the printer instead of the dialog.
    if (const auto &choose = PrintDialogs().ChoosePrinter)
        return choose(parent, printer);
    // On the heap: a parent closed while the dialog is up takes it along.
    const QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    const bool chosen = dialog->exec() == QDialog::Accepted;
    // dialog is null if the parent was closed meanwhile; deleting null does nothing.
    delete dialog.data();
    return chosen;
}

// Gives the heap the preview's pages took back to the system, so that the
// client shrinks again once the preview is closed.
void ReleaseFreedMemory()
{
#if defined(__GLIBC__)
    // Hands free heap memory back to the system; only glibc has this call.
    malloc_trim(0);
#endif
}

} // namespace

// False when there are no columns, no printer is chosen, the parent or the table went away, or the
// printout or preview stopped.
bool PrintGridTable(QWidget *parent, const TEKExportTable &table,
                    const TEKGridPrintHeading &heading, bool preview,
                    const std::function<bool()> &tableKept)
{
    if (table.Columns.empty())
        return false;
    const QPointer<QWidget> owner(parent);
    // hadParent keeps a null parent from counting as one that was closed.
    const auto kept = [&owner, hadParent = parent != nullptr, &tableKept] {
        return (!hadParent || owner) && (!tableKept || tableKept());
    };
    TEKCGridPrinter pages(table, heading, Now());
    QPrinter printer(QPrinter::HighResolution);
    if (!preview) {
        // The user's paper counts: the layout follows the dialog.
        if (!ChoosePrinter(parent, printer) || !kept())
            return false;
        // Prepared only after the dialog, so the layout fits the paper the user chose.
        pages.Prepare(printer);
        TPrintProgress progress(parent, kept);
        // std::ref hands over the progress object, which cannot be copied.
        return pages.Print(printer, std::ref(progress));
    }
    // A first layout before the preview; every paint request prepares again for its target.
    pages.Prepare(printer);
    bool painted = true;
    {
        // On the heap: a parent closed while the preview is up takes it along.
        const QPointer<QPrintPreviewDialog> preview = new QPrintPreviewDialog(&printer, parent);
        QPrintPreviewDialog &dialog = *preview;
        bool first = true;
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&](QPrinter *target) {
                             if (!kept()) {
                                 painted = false;
                                 return;
                             }
                             // A later request comes from the user's own page
                             // setup in the preview: the layout follows it.
                             pages.Prepare(*target, !first);
                             first = false;
                             // The progress dialog lets events through; the
                             // preview must not paint its earlier pages
                             // meanwhile, which this painting frees.
                             auto *view = dialog.findChild<QPrintPreviewWidget *>();
                             if (view)
                                 view->setUpdatesEnabled(false);
                             TPrintProgress progress(&dialog, kept);
                             // A preview stopped early shows the pages painted so far.
                             painted = pages.Print(*target, std::ref(progress), false);
                             if (view)
                                 view->setUpdatesEnabled(true);
                         });
        if (const auto &show = PrintDialogs().ShowPreview)
            show(dialog);
        else
            dialog.exec();
        // preview is null when its parent has already deleted it.
        delete preview.data();
    }
    ReleaseFreedMemory();
    return painted;
}
