// IntersectAndSplitElements on N random segments of length 0.5 to 1.5 and
// random direction, in a square of side sqrt(N): constant density, so the
// number of crossings grows linearly with N.
//
// BM_IntersectAndSplitElements measures the time. BM_IntersectAndSplitHeap
// runs the stage once more per N with heap counting switched on and reports
// peak_heap_per_seg, the largest amount of live heap during the stage, the
// input elements included, divided by N, and input_heap_per_seg, the heap
// the input list alone holds. The counting (global allocation functions
// below) is off while the time is measured.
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

namespace
{

// Heap counting; single-threaded, on only around the measured stage of the
// heap benchmark.
bool g_countHeap = false;
long long g_liveBytes = 0;
long long g_peakBytes = 0;

void* Allocate(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    if (g_countHeap)
    {
        g_liveBytes += static_cast<long long>(malloc_usable_size(p));
        if (g_liveBytes > g_peakBytes)
            g_peakBytes = g_liveBytes;
    }
    return p;
}

void Release(void* p)
{
    if (!p)
        return;
    if (g_countHeap)
        g_liveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}

namespace
{

struct Segment
{
    AcGePoint2d start, end;
};

std::vector<Segment> RandomSegments(std::size_t n)
{
    std::mt19937_64 rng(20240607);
    const double side = std::sqrt(static_cast<double>(n));
    std::uniform_real_distribution<double> position(0.0, side);
    std::uniform_real_distribution<double> length(0.5, 1.5);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::vector<Segment> segments;
    segments.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const AcGePoint2d start(position(rng), position(rng));
        const double l = length(rng);
        const double a = angle(rng);
        segments.push_back({start, AcGePoint2d(start.x + l * std::cos(a), start.y + l * std::sin(a))});
    }
    return segments;
}

QvlElementList MakeElements(const std::vector<Segment>& segments)
{
    QvlElementList elements;
    for (const Segment& s : segments)
        elements.push_back(CQvlElement::ConstructFromPoints({s.start, s.end}));
    return elements;
}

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
