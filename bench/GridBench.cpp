// The browse grid over its data pack, painted offscreen as a user sees it.
//
// Grid/append: the cost of appending one 200-row chunk and repainting the
// visible grid, once with 200 rows loaded and once with 20,000, measured in
// the same iterations. Counter append_20000_per_200 is their ratio: appending
// must not grow with the rows already loaded.
//
// Grid/firstpaint: from the bytes of a 100,000-row answer to the first
// painted grid (the pack made, the grid bound and painted), against the
// reading of the same bytes into a tree alone, timed in the same iterations.
// Counter firstpaint_per_read is their ratio.
//
// Grid/commwindow: a 200-row chunk appended and painted with 2,000 rows
// loaded, alone and with the communications window open, which then shows
// the call's two log lines (the request and the answer, as much of it as the
// transport logs) and paints itself when its events come; the window keeps
// the lines of every earlier chunk, as it does in a day's use. Counter
// commwindow_per_plain is the ratio of the two (goal: at most 1.2).

#include "EKBenchData.h"
#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKCLog.h"
#include "EKCLogWin.h"
#include "EKMemDataSet.h"
#include "EKXML.h"

#include <QApplication>
#include <QPixmap>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The rows first .. first + count - 1 as "xmlsetdata" of an answer shaped
// like EKBenchData::MakeDataSetAnswer; with the definition when define.
std::string MakeAnswer(int first, int count, bool define)
{
    std::string out = EKBenchData::MakeDataSetAnswer(1);
    out.resize(out.find("<xmlsetdata>\n") + 13);
    if (!define) {
        const std::size_t from = out.find("<xmlsetdef>");
        out.erase(from, out.find("<xmlsetdata>") - from);
    }
    EKBenchData::Random r(static_cast<std::uint64_t>(first));
    for (int id = first; id < first + count; ++id)
        EKBenchData::AppendRow(out, r, id);
    out += "</xmlsetdata>\n</re_getdata>";
    return out;
}

QApplication &App()
{
    static int argc = 1;
    static char name[] = "bench_GridBench";
    static char *argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// A grid of a typical window size over the pack, showing every field.
std::unique_ptr<TEKCDBGrid> MakeGrid(TEKCDataPack &pack)
{
    auto grid = std::make_unique<TEKCDBGrid>();
    grid->resize(1000, 600);
    for (int i = 0; i < pack.DataSet()->FieldCount(); ++i)
        grid->Columns().push_back({pack.DataSet()->Fields(i)->Name(),
                                   QString::fromStdString(pack.DataSet()->Fields(i)->Name()), 80});
    grid->SetDataPack(&pack);
    return grid;
}

void Paint(TEKCDBGrid &grid)
{
    benchmark::DoNotOptimize(grid.grab());
}

// One chunk appended to a pack of loaded rows and the grid painted: the
// seconds of the append and the paint.
double AppendOnce(const std::string &loaded, const std::string &chunk)
{
    auto pack = TEKCDataPack::CreateFromStream(loaded);
    if (!pack)
        return -1;
    auto grid = MakeGrid(*pack);
    pack->DataSet()->Last();
    Paint(*grid);
    const auto t0 = Clock::now();
    if (!TEKCDataPack::AppendFromStream(pack.get(), chunk))
        return -1;
    Paint(*grid);
    const auto t1 = Clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_Append(benchmark::State &state)
{
    App();
    static const std::string small = MakeAnswer(1, 200, true);
    static const std::string large = MakeAnswer(1, 20000, true);
    static const std::string chunk = MakeAnswer(30001, 200, false);
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        const double s = AppendOnce(small, chunk);
        const double l = AppendOnce(large, chunk);
        if (s < 0 || l < 0) {
            state.SkipWithError("a chunk does not load");
            return;
        }
        smallSeconds += s;
        largeSeconds += l;
        state.SetIterationTime(s + l);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["append_200_ms"] = smallSeconds * 1000 / n;
    state.counters["append_20000_ms"] = largeSeconds * 1000 / n;
    state.counters["append_20000_per_200"] = largeSeconds / smallSeconds;
}

void BM_FirstPaint(benchmark::State &state)
{
    App();
    static const std::string answer = MakeAnswer(1, 100000, true);
    Clock::duration read{}, whole{}, load{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            TEKXML document;
            if (document.LoadFromStream(answer) != 0) {
                state.SkipWithError("the answer does not parse");
                return;
            }
        }
        const auto t1 = Clock::now();
        auto pack = TEKCDataPack::CreateFromStream(answer);
        if (!pack) {
            state.SkipWithError("the answer does not load");
            return;
        }
        const auto loaded = Clock::now();
        auto grid = MakeGrid(*pack);
        Paint(*grid);
        const auto t2 = Clock::now();
        read += t1 - t0;
        whole += t2 - t1;
        load += loaded - t1;
        // The pack and grid go outside the timing.
        grid.reset();
        pack.reset();
    }
    const double n = static_cast<double>(state.iterations());
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    state.counters["read_ms"] = ms(read) / n;
    state.counters["firstpaint_ms"] = ms(whole) / n;
    // Of which the pack made from the bytes; the rest is the grid and its paint.
    state.counters["pack_ms"] = ms(load) / n;
    state.counters["firstpaint_per_read"] = ms(whole) / ms(read);
}

// One chunk appended and the grid painted, then the events of the moment
// handled, inside the timing; when a communications window is given, the
// call's log lines are added to it, which it shows and paints in those events.
double ChunkWithLog(const std::string &loaded, const std::string &chunk, TfmClLog *window,
                    const QString &request, const QString &response)
{
    auto pack = TEKCDataPack::CreateFromStream(loaded);
    if (!pack)
        return -1;
    auto grid = MakeGrid(*pack);
    pack->DataSet()->Last();
    Paint(*grid);
    const auto t0 = Clock::now();
    if (window)
        window->AppendLine(request);
    if (!TEKCDataPack::AppendFromStream(pack.get(), chunk))
        return -1;
    if (window)
        window->AppendLine(response);
    Paint(*grid);
    QCoreApplication::processEvents();
    const auto t1 = Clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_CommWindow(benchmark::State &state)
{
    App();
    static const std::string loaded = MakeAnswer(1, 2000, true);
    static const std::string chunk = MakeAnswer(30001, 200, false);
    // What the transport logs of the call: the request, and the answer's
    // first 64 KiB, escaped into one line.
    const QString request = QString::fromStdString(
        "request: " + EscapeLogText("<getdata moduleid=\"100\" formid=\"101\" entityid=\"1\" "
                                    "instance=\"0\" datagroupid=\"1\" reload=\"0\"/>"));
    const QString response = QString::fromStdString(
        "response (35): " + EscapeLogText(std::string_view(chunk).substr(0, 64 * 1024)));
    TfmClLog *window = TfmClLog::Open();
    double plainSeconds = 0, commSeconds = 0;
    for (auto _ : state) {
        const double plain = ChunkWithLog(loaded, chunk, nullptr, request, response);
        const double comm = ChunkWithLog(loaded, chunk, window, request, response);
        if (plain < 0 || comm < 0) {
            state.SkipWithError("a chunk does not load");
            return;
        }
        plainSeconds += plain;
        commSeconds += comm;
        state.SetIterationTime(plain + comm);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["chunk_ms"] = plainSeconds * 1000 / n;
    state.counters["chunk_with_commwindow_ms"] = commSeconds * 1000 / n;
    state.counters["commwindow_per_plain"] = commSeconds / plainSeconds;
    state.counters["commwindow_lines"] = window->Memo()->blockCount();
}

} // namespace

BENCHMARK(BM_Append)
    ->Name("Grid/append")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_CommWindow)
    ->Name("Grid/commwindow")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_FirstPaint)
    ->Name("Grid/firstpaint/100000rows")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK_MAIN();
