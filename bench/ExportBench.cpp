// The export of a browse grid's loaded rows to a CSV file, against the
// yardstick of the grid's own scan of the same rows: every cell fetched
// through the table model's data() as a grid paints it. Both run over one
// data set of 100,000 rows (the columns of the data-set benchmark, date-times
// shown as a browse form shows them), timed in the same iterations.
// Counters:
//   export_ms, scan_ms   each per iteration
//   export_per_scan      their ratio; the goal is at most 1.5
//   file_MB              the size of the written file

#include "EKBenchData.h"
#include "EKCFormDataLogic.h"
#include "EKCGridExport.h"
#include "EKMemDataModel.h"
#include "EKMemDataSet.h"
#include "EKXML.h"
#include "EKXMLData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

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

// The rows loaded once for all iterations, as a browse form holds them.
TEKMemDataSet *LoadedRows()
{
    static std::unique_ptr<TEKMemDataSet> dataSet = [] {
        auto ds = std::make_unique<TEKMemDataSet>();
        const std::string answer = MakeRowsAnswer(100000);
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

long long ScanModel(const TEKMemDataModel &model)
{
    long long chars = 0;
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            chars += model.data(model.index(row, column)).toString().size();
    return chars;
}

void BM_ExportCsv(benchmark::State &state)
{
    TEKMemDataSet *dataSet = LoadedRows();
    if (!dataSet || dataSet->RecordCount() != 100000) {
        state.SkipWithError("the rows do not load");
        return;
    }
    TEKExportTable table;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        table.Columns.push_back({dataSet->Fields(i), dataSet->Fields(i)->Name()});
    table.AllRows = true;
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("wek_export_bench_" + std::to_string(getpid()) + ".csv");
    TEKMemDataModel model(dataSet);
    Clock::duration exportTime{}, scanTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::string reason;
        if (!TEKGridExport::WriteFile(file.string(), table, TEKExportFormat::Csv, reason)) {
            state.SkipWithError(("the file is not written: " + reason).c_str());
            return;
        }
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(ScanModel(model));
        const auto t2 = Clock::now();
        exportTime += t1 - t0;
        scanTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    state.counters["export_ms"] = ms(exportTime) / n;
    state.counters["scan_ms"] = ms(scanTime) / n;
    state.counters["export_per_scan"] = ms(exportTime) / ms(scanTime);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    std::filesystem::remove(file);
}

} // namespace

BENCHMARK(BM_ExportCsv)->Name("Export/csv/100000rows")->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
