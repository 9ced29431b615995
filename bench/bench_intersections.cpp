// IntersectAndSplitElements on N random segments of length 0.5 to 1.5 and
// random direction, in a square of side sqrt(N): constant density, so the
// number of crossings grows linearly with N.
//
// BM_IntersectAndSplitElements measures the time. BM_IntersectAndSplitHeap
// runs the stage once more per N with heap counting switched on and reports
// peak_heap_per_seg, the largest amount of live heap during the stage, the
// input elements included, divided by N, and input_heap_per_seg, the heap
// the input list alone holds. The counting (qvl_bench_support.h) is off
// while the time is measured.
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "QvlCleanup.h"
#include "QvlElement.h"
#include "QvlIntersections.h"
#include "qvl_bench_support.h"

namespace
{

void BM_IntersectAndSplitElements(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<Segment> segments = RandomSegments(n);
    std::size_t outputSize = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        QvlElementList elements = MakeElements(segments);
        state.ResumeTiming();

        IntersectAndSplitElements(elements);

        state.PauseTiming();
        outputSize = elements.size();
        DeleteAllElements(elements);
        state.ResumeTiming();
    }
    state.counters["elements_out"] = static_cast<double>(outputSize);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_IntersectAndSplitHeap(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<Segment> segments = RandomSegments(n);
    long long peak = 0;
    long long input = 0;
    for (auto _ : state)
    {
        g_liveBytes = 0;
        g_peakBytes = 0;
        g_countHeap = true;
        QvlElementList elements = MakeElements(segments);
        input = g_liveBytes;
        IntersectAndSplitElements(elements);
        peak = g_peakBytes;
        g_countHeap = false;
        DeleteAllElements(elements);
    }
    state.counters["peak_heap_per_seg"] = static_cast<double>(peak) / static_cast<double>(n);
    state.counters["input_heap_per_seg"] = static_cast<double>(input) / static_cast<double>(n);
}

BENCHMARK(BM_IntersectAndSplitElements)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectAndSplitHeap)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
