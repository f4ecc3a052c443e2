// Printing a browse grid's 20,000 loaded rows to a PDF file, page by page,
// against the yardstick of the CSV export of the same rows, timed in the same
// iterations. The rows are those of the export benchmark (twelve columns of
// every type, Czech texts), date-times shown as a browse form shows them.
// Counters:
//   print_ms, csv_ms     each per iteration
//   print_per_csv        their ratio; the goal is at most 5
//   pages                pages printed
//   peak_bytes_per_row   the heap's peak while printing, above what it held
//                        before, divided by the rows

#include "EKBenchData.h"
#include "EKBenchMemory.h"
#include "EKCFormDataLogic.h"
#include "EKCGridExport.h"
#include "EKCGridPrint.h"
#include "EKMemDataSet.h"
#include "EKXML.h"
#include "EKXMLData.h"

#include <QApplication>
#include <QPrinter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 20000;

std::string MakeRowsAnswer(int rows)
{
    std::string out = EKBenchData::MakeDataSetAnswer(1);
    out.resize(out.find("<xmlsetdata>\n") + 13);
    EKBenchData::Random r(1);
    for (int id = 1; id <= rows; ++id)
        EKBenchData::AppendRow(out, r, id);
    out += "</xmlsetdata>\n</re_getdata>";
    return out;
}

TEKMemDataSet *LoadedRows()
{
    static std::unique_ptr<TEKMemDataSet> dataSet = [] {
        auto ds = std::make_unique<TEKMemDataSet>();
        const std::string answer = MakeRowsAnswer(kRows);
        TEKXML document;
        int rows = 0;
        if (document.LoadFromStream(answer) != 0)
            return std::unique_ptr<TEKMemDataSet>();
        TEKXMLData data(*ds);
        if (!data.LoadDefinition(document.FindElement("xmlsetdef")) || !ds->Open() ||
            !data.LoadRows(document.FindElement("xmlsetdata"), rows))
            return std::unique_ptr<TEKMemDataSet>();
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->FieldType() == ekdfDateTime)
                ds->Fields(i)->SetDisplayFormat(GridDateTimeFormat(false));
        ds->First();
        return ds;
    }();
    return dataSet.get();
}

void BM_PrintPdf(benchmark::State &state)
{
    TEKMemDataSet *dataSet = LoadedRows();
    if (!dataSet || dataSet->RecordCount() != kRows) {
        state.SkipWithError("the rows do not load");
        return;
    }
    TEKExportTable table;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        table.Columns.push_back({dataSet->Fields(i), dataSet->Fields(i)->Name()});
    table.AllRows = true;
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = "wek_print_bench_" + std::to_string(getpid());
    const std::filesystem::path pdf = dir / (stem + ".pdf");
    const std::filesystem::path csv = dir / (stem + ".csv");
    const TEKGridPrintHeading heading{"Items", "", "bench"};

    Clock::duration printTime{}, csvTime{};
    long long peakAbove = 0;
    int pages = 0;
    for (auto _ : state) {
        const long long before = EKBenchMemory::gLive.load();
        EKBenchMemory::gPeak = before;
        const auto t0 = Clock::now();
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf.string()));
            TEKCGridPrinter printout(table, heading, Now());
            printout.Prepare(printer);
            if (!printout.Print(printer, {})) {
                state.SkipWithError("the PDF is not printed");
                return;
            }
            pages = printout.Layout().PageCount;
        }
        const auto t1 = Clock::now();
        peakAbove = std::max(peakAbove, EKBenchMemory::gPeak.load() - before);
        std::string reason;
        if (!TEKGridExport::WriteFile(csv.string(), table, TEKExportFormat::Csv, reason)) {
            state.SkipWithError(("the CSV is not written: " + reason).c_str());
            return;
        }
        const auto t2 = Clock::now();
        printTime += t1 - t0;
        csvTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    state.counters["print_ms"] = ms(printTime) / n;
    state.counters["csv_ms"] = ms(csvTime) / n;
    state.counters["print_per_csv"] = ms(printTime) / ms(csvTime);
    state.counters["pages"] = pages;
    state.counters["peak_bytes_per_row"] = static_cast<double>(peakAbove) / kRows;
    std::filesystem::remove(pdf);
    std::filesystem::remove(csv);
}

} // namespace

BENCHMARK(BM_PrintPdf)->Name("Print/pdf/20000rows")->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    // Fonts and the PDF engine need a GUI application; no window is shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
