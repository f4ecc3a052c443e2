// The heap a client call needs for a large answer: GetSrvXML against the
// loopback test server, with the communications log on (the costliest
// setting), for a 30 MB answer of elements nested as deep as its size allows
// (refused at the reader's depth limit, so the call fails) and for the 20 MB
// data-set answer of the XML benchmark.
//
// The yardstick is the answer's own size. Counters:
//   peak_per_answer_byte  the heap peak of the call (body, tree, log line)
//                         above what was live before it, per answer byte
//   read_only_per_answer_byte  the reader alone on the same bytes (the tree
//                         without the body it was read from), per answer byte
//   limit_per_answer_byte the most the call may take; a run above it fails
//   answer_MB             the answer's size
// The test server holds its copy of the answer before the call starts, so
// that copy is not counted.

#include "EKBenchData.h"
#include "EKBenchMemory.h"
#include "EKCLog.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKTestServer.h"
#include "EKXML.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace EKBenchMemory;

struct Case
{
    const char *Name;
    std::string (*Make)();
    // Peak per answer byte: the tree the reader builds, plus the body it
    // reads from; the log and the transport add nothing above that.
    double Limit;
    // The reader refuses the answer: the call fails with "cannot read XML".
    bool Refused = false;
};

std::string Nested30()
{
    return EKBenchData::MakeNestedAnswer(30u << 20);
}

std::string DataSet20()
{
    return EKBenchData::MakeDataSetAnswer(20u << 20);
}

void BM_Call(benchmark::State &state, Case c)
{
    TEKTestServer server;
    if (!server.Running()) {
        state.SkipWithError("no loopback server");
        return;
    }
    ResetSettingValues();
    SettingValues().Host = server.Host();
    SettingValues().Port = server.Port();
    SettingValues().Path = "app";
    SettingValues().LogComm = true;
    CreateHttpClient();
    TEKXML request;
    request.SetName("getdata");
    std::size_t answerSize = 0;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::string answer = c.Make();
            answerSize = answer.size();
            server.Enqueue(TEKTestAnswer::Xml(std::move(answer)));
        }
        const long long before = gLive.load();
        gPeak = before;
        state.ResumeTiming();
        std::unique_ptr<TEKXML> response;
        const TEKPCallRes res = GetSrvXML(request, response);
        benchmark::DoNotOptimize(response.get());
        if ((res == ekpcrOK) == c.Refused || (c.Refused && LastCallErrorCode() != 3)) {
            state.SkipWithError(("unexpected result: " + LastCallErrorText()).c_str());
            break;
        }
        worst = std::max(worst, static_cast<double>(gPeak.load() - before) /
                                    static_cast<double>(answerSize));
        state.PauseTiming();
        response.reset();
        server.ClearRequests();
        state.ResumeTiming();
    }
    DestroyHttpClient();
    ResetSettingValues();
    // The yardstick: the reader alone on the same bytes.
    double readOnly = 0;
    {
        const std::string answer = c.Make();
        const long long before = gLive.load();
        gPeak = before;
        {
            TEKXML doc;
            benchmark::DoNotOptimize(doc.LoadFromStream(answer));
        }
        readOnly = static_cast<double>(gPeak.load() - before) / static_cast<double>(answer.size());
    }
    state.counters["read_only_per_answer_byte"] = readOnly;
    state.counters["peak_per_answer_byte"] = worst;
    state.counters["limit_per_answer_byte"] = c.Limit;
    state.counters["answer_MB"] = static_cast<double>(answerSize) / (1 << 20);
    if (worst > c.Limit)
        state.SkipWithError("the call took more memory than its limit");
}

} // namespace

int main(int argc, char **argv)
{
    // The communications log goes to a folder of its own.
    char pattern[] = "/tmp/ekbenchmem-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    std::filesystem::create_directories(folder / "logs");
    SetExeFolder(folder.string());
    OpenClientLog();
    benchmark::RegisterBenchmark("GetSrvXML/nested/30MB", BM_Call,
                                 Case{"nested", &Nested30, 1.2, true})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("GetSrvXML/dataset/20MB", BM_Call,
                                 Case{"dataset", &DataSet20, 4.5})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseClientLog();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
