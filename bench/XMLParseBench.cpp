// The XML reader on data-set answers of 1 MB and 20 MB, against two DOM
// parsers measured on the same bytes in the same run: pugixml (default flags)
// and libxml2 (xmlReadMemory). Each iteration builds and destroys one tree.
// The answers put their texts in CDATA, as the server does; "20MBplain" is the
// 20 MB answer with plain texts, where pugixml reads fastest (it makes a node
// of every CDATA section). Counter "per_pugixml" of ours is our speed divided
// by pugixml's on the same answer, measured in the same run.
//
// Counters: "peak_per_input_byte" is the peak of the bytes the parser held
// while reading and holding the tree, divided by the input size (allocations
// counted through operator new for ours, through the libraries' allocator
// hooks for the others); "allocations" is the number of allocations of one read.

#include "EKBenchData.h"
#include "EKBenchMemory.h"
#include "EKXML.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <new>
#include <string>
#include <utility>

namespace {

using namespace EKBenchMemory;

enum Shape
{
    kOne,
    kTwenty,
    kTwentyPlain
};

const std::string &Answer(int shape)
{
    static const std::string one = EKBenchData::MakeDataSetAnswer(1u << 20);
    static const std::string twenty = EKBenchData::MakeDataSetAnswer(20u << 20);
    static const std::string plain = EKBenchData::MakeDataSetAnswer(20u << 20, 1, true);
    return shape == kOne ? one : shape == kTwenty ? twenty : plain;
}

struct Ours
{
    static bool Parse(const std::string &bytes)
    {
        TEKXML doc;
        bool ok = doc.LoadFromStream(bytes) == 0;
        benchmark::DoNotOptimize(doc.Elements());
        return ok;
    }
};

struct Pugi
{
    static bool Parse(const std::string &bytes)
    {
        pugi::xml_document doc;
        bool ok = doc.load_buffer(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(doc.first_child());
        return ok;
    }
};

struct LibXml2
{
    static bool Parse(const std::string &bytes)
    {
        xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "answer.xml",
                                      nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        benchmark::DoNotOptimize(doc);
        bool ok = doc != nullptr;
        xmlFreeDoc(doc);
        return ok;
    }
};

template <class Parser> void BM_Parse(benchmark::State &state, int shape)
{
    const std::string &bytes = Answer(shape);
    for (auto _ : state) {
        if (!Parser::Parse(bytes)) {
            state.SkipWithError("parse failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
    // One more read to measure its memory.
    long long before = gLive.load();
    long long countBefore = gCount.load();
    gPeak = before;
    Parser::Parse(bytes);
    state.counters["peak_per_input_byte"] =
        static_cast<double>(gPeak.load() - before) / static_cast<double>(bytes.size());
    state.counters["allocations"] = static_cast<double>(gCount.load() - countBefore);
    state.counters["input_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Ours and pugixml in turns within every iteration, each timed on the thread's
// own clock, so that a shared machine's noise falls on both alike. Counter
// per_pugixml: our speed divided by pugixml's.
void BM_Versus(benchmark::State &state, int shape)
{
    const std::string &bytes = Answer(shape);
    double ours = 0, pugi = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        const bool a = Ours::Parse(bytes);
        const double t1 = ThreadSeconds();
        const bool b = Pugi::Parse(bytes);
        const double t2 = ThreadSeconds();
        if (!a || !b) {
            state.SkipWithError("parse failed");
            return;
        }
        ours += t1 - t0;
        pugi += t2 - t1;
    }
    state.counters["per_pugixml"] = pugi / ours;
    state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
    state.counters["pugixml_ms"] = pugi * 1000 / static_cast<double>(state.iterations());
}

void RegisterAll()
{
    const std::pair<int, const char *> shapes[] = {
        {kOne, "1MB"}, {kTwenty, "20MB"}, {kTwentyPlain, "20MBplain"}};
    for (const auto &[shape, name] : shapes) {
        const std::string size = name;
        benchmark::RegisterBenchmark(("Parse/ours/" + size).c_str(), BM_Parse<Ours>, shape)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Parse/pugixml/" + size).c_str(), BM_Parse<Pugi>, shape)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Parse/libxml2/" + size).c_str(), BM_Parse<LibXml2>, shape)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Parse/ours_per_pugixml/" + size).c_str(), BM_Versus, shape)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    pugi::set_memory_management_functions(CountingMalloc, CountingFree);
    xmlMemSetup(CountingFree, CountingMalloc, CountingRealloc, CountingStrdup);
    xmlInitParser();
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xmlCleanupParser();
    return 0;
}
