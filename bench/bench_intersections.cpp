// IntersectAndSplitElements on N random segments of length 0.5 to 1.5 and
// random direction, in a square of side sqrt(N): constant density, so the
// number of crossings grows linearly with N.
//
// Besides the time, each run reports the heap it used: peak_heap_per_seg is
// the largest amount of live heap during the stage, the input elements
// included, divided by N; input_heap_per_seg is the heap the input list
// alone holds. Heap use is counted by the global allocation functions below.
#include <malloc.h>

#include <atomic>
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

std::atomic<long long> g_liveBytes{0};
std::atomic<long long> g_peakBytes{0};

void* Allocate(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const long long live = g_liveBytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peakBytes.load();
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live))
    {
    }
    return p;
}

void Release(void* p)
{
    if (!p)
        return;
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

void BM_IntersectAndSplitElements(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<Segment> segments = RandomSegments(n);
    long long peakPerRun = 0;
    long long inputBytes = 0;
    std::size_t outputSize = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const long long before = g_liveBytes.load();
        QvlElementList elements;
        for (const Segment& s : segments)
            elements.push_back(CQvlElement::ConstructFromPoints({s.start, s.end}));
        inputBytes = g_liveBytes.load() - before;
        g_peakBytes = g_liveBytes.load();
        state.ResumeTiming();

        IntersectAndSplitElements(elements);

        state.PauseTiming();
        peakPerRun = g_peakBytes.load() - before;
        outputSize = elements.size();
        DeleteAllElements(elements);
        state.ResumeTiming();
    }
    state.counters["peak_heap_per_seg"] = static_cast<double>(peakPerRun) / static_cast<double>(n);
    state.counters["input_heap_per_seg"] = static_cast<double>(inputBytes) / static_cast<double>(n);
    state.counters["elements_out"] = static_cast<double>(outputSize);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

BENCHMARK(BM_IntersectAndSplitElements)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
