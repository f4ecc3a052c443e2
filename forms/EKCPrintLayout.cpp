// The layout of a printed list of grid rows.

#include "EKCPrintLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Columns that fit stretch in proportion to fill the page. Columns that do
// not fit shrink from the widest down: a column no wider than its fair share
// of the width left keeps its natural width (a date or an id stays whole),
// the wider ones share what remains in proportion to their widths.
std::vector<double> FitColumns(const std::vector<double> &natural, double total, double pageWidth)
{
    std::vector<double> widths;
    widths.reserve(natural.size());
    for (const double width : natural)
        widths.push_back(std::max(width, 0.0));
    if (total <= 0)
        return widths;
    if (total <= pageWidth) {
        for (double &width : widths)
            width *= pageWidth / total;
        return widths;
    }
    std::vector<std::size_t> order(widths.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&widths](std::size_t a, std::size_t b) { return widths[a] < widths[b]; });
    double left = pageWidth;
    double rest = total;
    std::size_t kept = 0;
    for (; kept < order.size(); ++kept) {
        const double width = widths[order[kept]];
        if (width * static_cast<double>(order.size() - kept) > left)
            break;
        left -= width;
        rest -= width;
    }
    for (std::size_t i = kept; i < order.size(); ++i)
        widths[order[i]] *= rest > 0 ? left / rest : 0;
    return widths;
}

} // namespace

int TEKPrintLayout::FirstRowOf(int page) const
{
    if (page < 0 || page >= PageCount)
        return RowCount;
    return static_cast<int>(
        std::min<long long>(static_cast<long long>(page) * RowsPerPage, RowCount));
}

int TEKPrintLayout::RowsOn(int page) const
{
    if (page < 0 || page >= PageCount)
        return 0;
    return std::min(RowsPerPage, RowCount - FirstRowOf(page));
}

TEKPrintLayout TEKPrintLayoutLogic::Compute(const TEKPrintMeasures &measures)
{
    TEKPrintLayout layout;
    layout.RowCount = std::max(measures.RowCount, 0);
    double natural = 0;
    for (const double width : measures.NaturalWidths)
        natural += std::max(width, 0.0);
    layout.Landscape = measures.ForceLandscape.value_or(natural > measures.PortraitWidth);
    layout.PageWidth = layout.Landscape ? measures.PortraitHeight : measures.PortraitWidth;
    layout.PageHeight = layout.Landscape ? measures.PortraitWidth : measures.PortraitHeight;

    layout.ColumnWidths = FitColumns(measures.NaturalWidths, natural, layout.PageWidth);

    // The column titles take one line on every page besides the header and
    // the footer.
    const int fixedLines =
        std::max(measures.HeaderLines, 0) + 1 + std::max(measures.FooterLines, 0);
    const double line = measures.LineHeight;
    double rows = line > 0 ? std::floor((layout.PageHeight - fixedLines * line) / line + 1e-9) : 0;
    rows = std::clamp(rows, 1.0, static_cast<double>(std::numeric_limits<int>::max()));
    layout.RowsPerPage = static_cast<int>(rows);
    layout.PageCount = std::max(
        1, static_cast<int>((static_cast<long long>(layout.RowCount) + layout.RowsPerPage - 1) /
                            layout.RowsPerPage));
    return layout;
}

bool TEKPrintLayoutLogic::IsRightAligned(TEKFieldType fieldType, bool recordNumber)
{
    return recordNumber || fieldType == ekdfInteger || fieldType == ekdfFloat;
}

std::vector<std::string> TEKPrintLayoutLogic::HeaderLines(const std::string &title,
                                                          const std::string &filter,
                                                          TEKDateTime printedAt,
                                                          const std::string &user)
{
    std::vector<std::string> lines{title};
    if (!filter.empty())
        lines.push_back("Filter: " + filter);
    std::string printed = "Printed " + FormatDateValue("dd.mm.yyyy hh:nn", printedAt);
    if (!user.empty())
        printed += " by " + user;
    lines.push_back(std::move(printed));
    return lines;
}

std::string TEKPrintLayoutLogic::PageNumberText(int page, int pageCount)
{
    return "Page " + std::to_string(page + 1) + " of " + std::to_string(pageCount);
}
