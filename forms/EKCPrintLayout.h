#pragma once

// The layout of a printed list of grid rows: the page's orientation, the
// column widths fitted to the page, which rows go on which page, the
// alignment of each column and the texts of the page header and footer. No
// toolkit here: the painter measures the texts and paints what this decides.

#include "EKCodecs.h"
#include "EKMemDataSet.h"

#include <optional>
#include <string>
#include <vector>

// What the painter measured, in the printer's device units: the printable
// area of a portrait page, the natural width of each column (its widest text
// and the padding around it) and the height of one text line.
struct TEKPrintMeasures
{
    double PortraitWidth = 0;
    double PortraitHeight = 0;
    std::vector<double> NaturalWidths;
    double LineHeight = 0;
    // Lines above the column titles (the header) and below the rows (the
    // page number).
    int HeaderLines = 0;
    int FooterLines = 1;
    int RowCount = 0;
    // Set when the orientation is already chosen (true: landscape); the
    // columns are then fitted to it.
    std::optional<bool> ForceLandscape;
};

// Every decision of the printout. Rows are one text line high, so each page
// but the last holds RowsPerPage rows and a page's rows follow from its
// number alone: nothing is kept per row or per page.
struct TEKPrintLayout
{
    // Landscape when the columns' natural widths add up to more than the
    // portrait page is wide: the columns are then shrunk less, or not at all.
    bool Landscape = false;
    double PageWidth = 0;
    double PageHeight = 0;
    // The column widths, filling the page's width exactly: stretched in
    // proportion when the columns fit; when they do not, the columns no
    // wider than their fair share keep their width and the wider ones
    // shrink in proportion. A text wider than its column is elided, not
    // wrapped.
    std::vector<double> ColumnWidths;
    int RowsPerPage = 1;
    // At least 1: a list without rows still prints its header and titles.
    int PageCount = 1;
    int RowCount = 0;

    // The first row of the 0-based page and the number of rows on it; 0
    // rows for a page outside the printout.
    int FirstRowOf(int page) const;
    int RowsOn(int page) const;
};

class TEKPrintLayoutLogic
{
public:
    // The layout for the measures. A page too low for one row still gets
    // one row a page, so the printout always ends.
    static TEKPrintLayout Compute(const TEKPrintMeasures &measures);
    // Numbers (integer and numeric fields) and record numbers ("number/year")
    // are right-aligned so that their digits line up; everything else is
    // left-aligned.
    static bool IsRightAligned(TEKFieldType fieldType, bool recordNumber);
    // The header lines: the form's title, the active filter when there is
    // one ("Filter: " and its description), and when and by whom it was
    // printed ("Printed 24.12.2012 15:30 by novak"; without " by" for an
    // unknown user). An empty title gives an empty first line.
    static std::vector<std::string> HeaderLines(const std::string &title, const std::string &filter,
                                                TEKDateTime printedAt, const std::string &user);
    // "Page 3 of 12" for the 0-based page 2 of 12.
    static std::string PageNumberText(int page, int pageCount);
};
