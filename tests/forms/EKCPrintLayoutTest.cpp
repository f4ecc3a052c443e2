// The layout of a printed list of grid rows: orientation, fitted column
// widths, rows per page and page count, alignment and the header texts.

#include "EKCPrintLayout.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// An A4 page's printable area at 72 units an inch (about 535 x 782 with
// margins), lines of 12 units.
TEKPrintMeasures A4(std::vector<double> widths, int rows)
{
    // The natural widths are what the columns would take unscaled; a total above PortraitWidth
    // turns the page to landscape unless the orientation is forced.
    TEKPrintMeasures m;
    m.PortraitWidth = 535;
    m.PortraitHeight = 782;
    m.LineHeight = 12;
    m.HeaderLines = 4;
    m.FooterLines = 2;
    m.NaturalWidths = std::move(widths);
    m.RowCount = rows;
    return m;
}

// Used to check that the fitted widths fill the page width exactly.
double Sum(const std::vector<double> &values)
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

struct OrientationCase
{
    const char *Name;
    std::vector<double> Widths;
    bool Landscape;
};

class PrintOrientation : public ::testing::TestWithParam<OrientationCase>
{
};

TEST_P(PrintOrientation, LandscapeExactlyWhenTheColumnsAreWiderThanThePortraitPage)
{
    const OrientationCase &c = GetParam();
    // With 100 rows, only the column widths decide orientation here. Landscape swaps the page's
    // width and height, and the fitted widths add up to the page width that was chosen.
    const TEKPrintLayout layout = TEKPrintLayoutLogic::Compute(A4(c.Widths, 100));
    EXPECT_EQ(layout.Landscape, c.Landscape);
    EXPECT_DOUBLE_EQ(layout.PageWidth, c.Landscape ? 782 : 535);
    EXPECT_DOUBLE_EQ(layout.PageHeight, c.Landscape ? 535 : 782);
    ASSERT_EQ(layout.ColumnWidths.size(), c.Widths.size());
    EXPECT_NEAR(Sum(layout.ColumnWidths), layout.PageWidth, 1e-6);
}

struct FitCase
{
    const char *Name;
    std::vector<double> Widths;
    std::vector<double> Fitted;
};

class PrintFit : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(PrintFit, ColumnsFillThePageAndNarrowOnesStayWholeWhenShrinking)
{
    const FitCase &c = GetParam();
    // A total under the page width, such as 340, scales every column up by 535/340. A total over
    // it splits the page into equal shares and keeps columns narrower than their share: 90 and 100
    // are under 782/4 = 195.5. The rest shrink in proportion to fill what is left, 782 - 190 =
    // 592. A zero-width column stays 0.
    const TEKPrintLayout layout = TEKPrintLayoutLogic::Compute(A4(c.Widths, 1));
    ASSERT_EQ(layout.ColumnWidths.size(), c.Fitted.size());
    for (std::size_t i = 0; i < c.Fitted.size(); ++i)
        EXPECT_NEAR(layout.ColumnWidths[i], c.Fitted[i], 1e-6) << "column " << i;
}

// Portrait 535 wide, landscape 782.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintFit,
    ::testing::Values(
        // Stretched in proportion: 535 / 340.
        FitCase{"stretched", {60, 200, 80}, {60 * 535 / 340., 200 * 535 / 340., 80 * 535 / 340.}},
        FitCase{"exact", {235, 300}, {235, 300}},
        // Landscape, 1290 wide: 90 and 100 stay, 300 and 800 share 592.
        FitCase{
            "narrow_stay", {300, 90, 800, 100}, {300 * 592 / 1100., 90, 800 * 592 / 1100., 100}},
        // Every column above its share: all shrink in proportion.
        FitCase{"all_shrink",
                {500, 500, 600},
                {500 * 782 / 1600., 500 * 782 / 1600., 600 * 782 / 1600.}},
        FitCase{"empty_column", {0, 100}, {0, 535}}),
    [](const auto &info) { return std::string(info.param.Name); });

// A total of exactly 535 stays portrait and 536 turns landscape. Columns wider even than the
// landscape page (1290) still print landscape and shrink.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintOrientation,
    ::testing::Values(OrientationCase{"narrow", {60, 200, 80}, false},
                      OrientationCase{"exactly_portrait_width", {235, 300}, false},
                      OrientationCase{"just_wider", {235, 301}, true},
                      OrientationCase{"wider_than_landscape", {300, 400, 500, 90}, true},
                      OrientationCase{"one_column", {40}, false}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(PrintLayout, ForcedOrientationIsKeptAndTheColumnsFitIt)
{
    TEKPrintMeasures m = A4({300, 400}, 10);
    // 700 units of columns would turn the page, but the forced portrait holds and the columns
    // shrink to 535. Below, 70 units would fit portrait, yet forced landscape stretches them to
    // 782.
    m.ForceLandscape = false;
    TEKPrintLayout layout = TEKPrintLayoutLogic::Compute(m);
    EXPECT_FALSE(layout.Landscape);
    EXPECT_NEAR(Sum(layout.ColumnWidths), 535, 1e-6);
    m = A4({30, 40}, 10);
    m.ForceLandscape = true;
    layout = TEKPrintLayoutLogic::Compute(m);
    EXPECT_TRUE(layout.Landscape);
    EXPECT_NEAR(Sum(layout.ColumnWidths), 782, 1e-6);
}

struct PagingCase
{
    const char *Name;
    bool Wide;
    int Rows;
    int RowsPerPage;
    int Pages;
    int LastPageRows;
};

class PrintPaging : public ::testing::TestWithParam<PagingCase>
{
};

TEST_P(PrintPaging, RowsFillEveryPageButTheLast)
{
    const PagingCase &c = GetParam();
    const TEKPrintLayout layout = TEKPrintLayoutLogic::Compute(
        A4(c.Wide ? std::vector<double>{400, 400} : std::vector<double>{100, 100}, c.Rows));
    // Worked from the rows per page: 3000 rows fill 51 pages of 58 (2958) and put 42 on a 52nd. In
    // landscape, 81 pages of 37 hold 2997, leaving 3 on page 82, and 20000 rows leave 20 on page
    // 541. No rows still give one empty page.
    EXPECT_EQ(layout.RowsPerPage, c.RowsPerPage);
    EXPECT_EQ(layout.PageCount, c.Pages);
    EXPECT_EQ(layout.RowsOn(c.Pages - 1), c.LastPageRows);
    int covered = 0;
    // Each page must start where the earlier ones ended, so no row is printed twice or skipped.
    // Page indexes outside 0 to PageCount - 1 hold no rows.
    for (int page = 0; page < layout.PageCount; ++page) {
        EXPECT_EQ(layout.FirstRowOf(page), covered) << "page " << page;
        covered += layout.RowsOn(page);
    }
    EXPECT_EQ(covered, c.Rows);
    EXPECT_EQ(layout.RowsOn(layout.PageCount), 0);
    EXPECT_EQ(layout.RowsOn(-1), 0);
}

// Portrait: 782 / 12 = 65 lines, less 4 header, 1 title, 2 footer = 58 rows.
// Landscape: 535 / 12 = 44 lines, less 7 = 37 rows.
INSTANTIATE_TEST_SUITE_P(Cases, PrintPaging,
                         ::testing::Values(PagingCase{"no_rows", false, 0, 58, 1, 0},
                                           PagingCase{"one_row", false, 1, 58, 1, 1},
                                           PagingCase{"one_full_page", false, 58, 58, 1, 58},
                                           PagingCase{"one_more", false, 59, 58, 2, 1},
                                           PagingCase{"many", false, 3000, 58, 52, 42},
                                           PagingCase{"landscape", true, 3000, 37, 82, 3},
                                           PagingCase{"twenty_thousand", true, 20000, 37, 541, 20}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(PrintLayout, APageTooLowForARowStillTakesOneSoThePrintoutEnds)
{
    TEKPrintMeasures m = A4({100}, 5);
    // 30 units hold 2 lines, fewer than the 7 that the header, title and footer need, yet
    // RowsPerPage is 1 rather than zero or negative, so 5 rows take 5 pages.
    m.PortraitHeight = 30;
    const TEKPrintLayout layout = TEKPrintLayoutLogic::Compute(m);
    EXPECT_EQ(layout.RowsPerPage, 1);
    EXPECT_EQ(layout.PageCount, 5);
}

TEST(PrintLayout, NumbersAndRecordNumbersAreRightAligned)
{
    struct Case
    {
        TEKFieldType Type;
        bool RecordNumber;
        bool Right;
    };
    // The record number flag right-aligns even a string column; of the types alone, only integer
    // and float are right-aligned.
    const Case cases[] = {
        {ekdfInteger, false, true}, {ekdfFloat, false, true},    {ekdfString, true, true},
        {ekdfString, false, false}, {ekdfDate, false, false},    {ekdfDateTime, false, false},
        {ekdfTime, false, false},   {ekdfUnknown, false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TEKPrintLayoutLogic::IsRightAligned(c.Type, c.RecordNumber), c.Right)
            << "type " << int(c.Type) << " record number " << c.RecordNumber;
}

TEST(PrintLayout, HeaderNamesTitleFilterDateAndUser)
{
    // 24 December 2012, 15:30:00.
    const TEKDateTime at = 41267 + 15.5 / 24;
    using Lines = std::vector<std::string>;
    // The filter line appears only when there is filter text, and "by" only when there is a user
    // name. The title line stays even when empty, so in these cases the print line is last.
    EXPECT_EQ(
        TEKPrintLayoutLogic::HeaderLines("Items", "Name contains \"šroub\"", at, "novak"),
        (Lines{"Items", "Filter: Name contains \"šroub\"", "Printed 24.12.2012 15:30 by novak"}));
    EXPECT_EQ(TEKPrintLayoutLogic::HeaderLines("Items", "", at, "novak"),
              (Lines{"Items", "Printed 24.12.2012 15:30 by novak"}));
    EXPECT_EQ(TEKPrintLayoutLogic::HeaderLines("", "", at, ""),
              (Lines{"", "Printed 24.12.2012 15:30"}));
}

TEST(PrintLayout, PageNumbersCountFromOne)
{
    // The page index counts from 0 and the text from 1, so index 2 of 12 prints as page 3.
    EXPECT_EQ(TEKPrintLayoutLogic::PageNumberText(0, 1), "Page 1 of 1");
    EXPECT_EQ(TEKPrintLayoutLogic::PageNumberText(2, 12), "Page 3 of 12");
}

} // namespace
