// IntersectAndSplitElements and CloseElementGaps, each timed on its own, on
// two inputs of N segments:
// - grid: a square grid of unit cells drawn as separate unit segments whose
//   end points are each moved at random by up to 0.0008, so that every grid
//   node is a cluster of up to four ends that the hulls must close;
// - random: the random segments of the intersection benchmark (length 0.5 to
//   1.5, random direction, in a square of side sqrt(N)).
//
// The gap-closing benchmarks run the intersection stage first, untimed, as
// the split command does. The heap benchmarks run both stages once per N
// with heap counting on and report peak_heap_per_seg, the largest amount of
// live heap during the gap closing (the element list included) divided by
// N. The counting (qvl_bench_support.h) is off while times are measured.
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "QvlCleanup.h"
#include "QvlElement.h"
#include "QvlGapClosing.h"
#include "QvlIntersections.h"
#include "qvl_bench_support.h"

namespace
{

AcGePoint2d Jittered(std::mt19937_64& rng, double x, double y)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double r = 0.0008 * std::sqrt(unit(rng));
    const double a = 2.0 * M_PI * unit(rng);
    return AcGePoint2d(x + r * std::cos(a), y + r * std::sin(a));
}

// About n segments: k x k nodes give 2 k (k - 1) segments.
std::vector<Segment> JitteredGrid(std::size_t n)
{
    const auto k = static_cast<int>(std::lround(0.5 + std::sqrt(0.25 + 0.5 * static_cast<double>(n))));
    std::mt19937_64 rng(20261217);
    std::vector<Segment> segments;
    segments.reserve(static_cast<std::size_t>(2 * k * (k - 1)));
    for (int i = 0; i < k; ++i)
    {
        for (int j = 0; j < k; ++j)
        {
            if (i + 1 < k)
                segments.push_back({Jittered(rng, i, j), Jittered(rng, i + 1, j)});
            if (j + 1 < k)
                segments.push_back({Jittered(rng, i, j), Jittered(rng, i, j + 1)});
        }
    }
    return segments;
}



using Input = std::vector<Segment> (*)(std::size_t);

template <Input make>
void BM_Intersect(benchmark::State& state)
{
    const std::vector<Segment> segments = make(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        QvlElementList elements = MakeElements(segments);
        state.ResumeTiming();
        IntersectAndSplitElements(elements);
        state.PauseTiming();
        DeleteAllElements(elements);
        state.ResumeTiming();
    }
    state.counters["segments"] = static_cast<double>(segments.size());
}

template <Input make>
void BM_GapClosing(benchmark::State& state)
{
    const std::vector<Segment> segments = make(static_cast<std::size_t>(state.range(0)));
    std::size_t before = 0, after = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        QvlElementList elements = MakeElements(segments);
        IntersectAndSplitElements(elements);
        before = elements.size();
        state.ResumeTiming();
        CloseElementGaps(elements);
        state.PauseTiming();
        after = elements.size();
        DeleteAllElements(elements);
        state.ResumeTiming();
    }
    state.counters["segments"] = static_cast<double>(segments.size());
    state.counters["elements_in"] = static_cast<double>(before);
    state.counters["elements_out"] = static_cast<double>(after);
}

template <Input make>
void BM_GapClosingHeap(benchmark::State& state)
{
    const std::vector<Segment> segments = make(static_cast<std::size_t>(state.range(0)));
    long long peak = 0;
    long long input = 0;
    for (auto _ : state)
    {
        QvlElementList elements = MakeElements(segments);
        IntersectAndSplitElements(elements);
        g_liveBytes = 0;
        g_peakBytes = 0;
        g_countHeap = true;
        // The list as gap closing finds it: elements, their curves and the
        // list nodes (counted at their usable sizes).
        for (const CQvlElement* e : elements)
        {
            g_liveBytes += static_cast<long long>(malloc_usable_size(const_cast<CQvlElement*>(e)));
            if (e->m_curve)
                g_liveBytes += static_cast<long long>(malloc_usable_size(e->m_curve.get()));
            if (e->m_point)
                g_liveBytes += static_cast<long long>(malloc_usable_size(e->m_point.get()));
            g_liveBytes += 32;
        }
        input = g_liveBytes;
        g_peakBytes = g_liveBytes;
        CloseElementGaps(elements);
        peak = g_peakBytes;
        g_countHeap = false;
        DeleteAllElements(elements);
    }
    const double n = static_cast<double>(segments.size());
    state.counters["peak_heap_per_seg"] = static_cast<double>(peak) / n;
    state.counters["input_heap_per_seg"] = static_cast<double>(input) / n;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_Intersect, JitteredGrid)->Name("Grid/Intersect")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_GapClosing, JitteredGrid)->Name("Grid/GapClosing")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Intersect, RandomSegments)->Name("Random/Intersect")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_GapClosing, RandomSegments)->Name("Random/GapClosing")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_GapClosingHeap, JitteredGrid)->Name("Grid/GapClosingHeap")->Apply(Sizes)->Iterations(1);
BENCHMARK_TEMPLATE(BM_GapClosingHeap, RandomSegments)->Name("Random/GapClosingHeap")->Apply(Sizes)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
