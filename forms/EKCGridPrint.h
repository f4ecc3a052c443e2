#pragma once

// Printing a browse grid's rows page by page: each page painted on the
// printer as it comes, its cells read from the data set while it is
// painted, so that a list of any length costs the memory of one page.

#include "EKCGridExport.h"
#include "EKCPrintLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QPainter;
class QPrinter;
class QWidget;

// What the page header names besides the date: the form's title, the active
// filter's description (empty for none) and the user who prints.
struct TEKGridPrintHeading
{
    std::string Title;
    std::string Filter;
    std::string User;
};

// Tells that the page (0-based) of pageCount is about to be painted; false
// stops the printout.
using TEKPrintProgress = std::function<bool(int page, int pageCount)>;

class TEKCGridPrinter
{
public:
    // The table's fields must outlive the printer; its rows are not copied.
    TEKCGridPrinter(const TEKExportTable &table, const TEKGridPrintHeading &heading,
                    TEKDateTime printedAt);

    // Lays the rows out for the printer's paper and resolution and turns the
    // printer to the orientation the layout chose. With keepOrientation the
    // printer's orientation stays (the user changed it in the preview) and
    // the columns are fitted to it.
    void Prepare(QPrinter &printer, bool keepOrientation = false);
    const TEKPrintLayout &Layout() const { return FLayout; }

    // Paints every page on the prepared printer, asking progress before each
    // page. False when progress stopped it or the printer failed; a stopped
    // printout is aborted (nothing goes to the printer) when abortOnStop,
    // else it ends with the pages painted so far.
    bool Print(QPrinter &printer, const TEKPrintProgress &progress, bool abortOnStop = true);
    // Paints one page with the painter's origin at the top left corner of the
    // printable area, in the printer's device units.
    void PaintPage(QPainter &painter, int page) const;
    // The page's printable area as a picture of the given resolution, white
    // behind; for looking at a page without a printer.
    QImage RenderPage(int page, double dotsPerInch) const;

private:
    QString CellText(const TEKMemField &field, int row) const;
    int RowAt(int index) const;
    double MeasureNaturalWidth(std::size_t column, const QFont &titleFont) const;

    const TEKExportTable &FTable;
    std::vector<bool> FRightAligned;
    std::vector<std::string> FHeaderLines;
    double FResolution = 72;
    QFont FFont;
    QFont FBoldFont;
    double FLineHeight = 0;
    double FPadding = 0;
    TEKPrintLayout FLayout;
    // The width of a cell's text from the advances of its characters (no
    // kerning), each measured once: shaping every cell twice, to measure and
    // to paint it, would double the cost of a page.
    double TextWidth(const QString &text, const QFontMetricsF &metrics) const;

    mutable std::string FScratch;
    mutable QHash<char16_t, double> FAdvances;
};

// Prints the table, or shows it in a print preview, with the printer dialog
// and the preview of PrintDialogs() (the platform's dialogs by default). A
// window-modal progress dialog shows the pages being painted and its Cancel
// stops the printout; the window keeps answering meanwhile. The preview and
// every page it holds are gone when this returns. False when the user
// cancelled or the printer failed.
// tableKept: false once the rows the table points into are gone (the list
// reloaded, its window closed, while a dialog was up); nothing is painted
// from then on. The parent going away stops the printout as well.
bool PrintGridTable(QWidget *parent, const TEKExportTable &table,
                    const TEKGridPrintHeading &heading, bool preview,
                    const std::function<bool()> &tableKept = {});
