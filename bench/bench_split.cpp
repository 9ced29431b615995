// SplitAreasByLines on one square area of side sqrt(N) crossed by N random
// segments (midpoints uniform in the square, random direction, length
// uniform in 0.5 to 1.5), end to end: the context reads the linework and the
// area from the drawing, the split writes the faces into it.
//
// Also a strip with k bridged islands (the walk meets one bridge per
// island), which must cost about linear time in k.
//
// Counters: faces written, and the peak heap in use during the timed part
// above what was in use when it began, in total and per segment.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include "QvlOperationContext.h"
#include "QvlOperations.h"
#include "qvl_host.h"

// ---------------------------------------------------------------------------
// Heap accounting: every global allocation of the process (the host library
// included) goes through these.

namespace
{
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

void Count(long long bytes)
{
    const long long now = g_inUse.fetch_add(bytes) + bytes;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now))
    {
    }
}
} // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    Count(static_cast<long long>(malloc_usable_size(p)));
    return p;
}

void operator delete(void* p) noexcept
{
    if (!p)
        return;
    Count(-static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete[](void* p) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace
{

void SetUpDrawing(int n, QvlIdList& areas, QvlIdList& lines)
{
    qvlhost::NewDrawing();
    areas.clear();
    lines.clear();
    const double s = std::sqrt(static_cast<double>(n));
    areas.push_back(qvlhost::AddEntity(qvlhost::MakePolyline({{0, 0}, {s, 0}, {s, s}, {0, s}}, true)));
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> position(0.0, s), angle(0.0, M_PI), length(0.5, 1.5);
    for (int i = 0; i < n; ++i)
    {
        const double x = position(rng), y = position(rng), a = angle(rng), h = length(rng) / 2;
        const double dx = h * std::cos(a), dy = h * std::sin(a);
        lines.push_back(qvlhost::AddEntity(qvlhost::MakePolyline({{x - dx, y - dy}, {x + dx, y + dy}}, false)));
    }
}

void BM_SplitRandomSegments(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    QvlIdList areas, lines;
    std::size_t faces = 0;
    long long peak = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SetUpDrawing(n, areas, lines);
        const long long base = g_inUse.load();
        g_peak.store(base);
        state.ResumeTiming();

        QvlIdList result;
        {
            CQvlOperationContext context(kTrimNone, kClosedAsArea);
            context.LoadSelections(areas, lines);
            benchmark::DoNotOptimize(SplitAreasByLines(context, result));
        }

        state.PauseTiming();
        faces = result.size();
        peak = std::max(peak, g_peak.load() - base);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["peak_heap_B_per_segment"] = static_cast<double>(peak) / n;
}

// The same drawing read into an operation context only: the part of the
// time and of the peak heap above that the split does not control.
void BM_SplitContextOnly(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    QvlIdList areas, lines;
    long long peak = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SetUpDrawing(n, areas, lines);
        const long long base = g_inUse.load();
        g_peak.store(base);
        state.ResumeTiming();
        {
            CQvlOperationContext context(kTrimNone, kClosedAsArea);
            context.LoadSelections(areas, lines);
        }
        state.PauseTiming();
        peak = std::max(peak, g_peak.load() - base);
        state.ResumeTiming();
    }
    state.counters["peak_heap_B_per_segment"] = static_cast<double>(peak) / n;
}

// A strip area (0,0)-(10k,10) with k triangles inside, each joined to the
// top side by one line: every triangle is an island that the walk round the
// strip reaches over a bridge. Faces: the strip and the k triangles.
void SetUpBridgedIslands(int k, QvlIdList& areas, QvlIdList& lines)
{
    qvlhost::NewDrawing();
    areas.clear();
    lines.clear();
    const double w = 10.0 * k;
    areas.push_back(qvlhost::AddEntity(qvlhost::MakePolyline({{0, 0}, {w, 0}, {w, 10}, {0, 10}}, true)));
    for (int i = 0; i < k; ++i)
    {
        const double x = 10.0 * i;
        lines.push_back(
            qvlhost::AddEntity(qvlhost::MakePolyline({{x + 3, 4}, {x + 7, 4}, {x + 5, 7}}, true)));
        lines.push_back(qvlhost::AddEntity(qvlhost::MakePolyline({{x + 5, 10}, {x + 5, 7}}, false)));
    }
}

void BM_SplitBridgedIslands(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    QvlIdList areas, lines;
    std::size_t faces = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SetUpBridgedIslands(k, areas, lines);
        state.ResumeTiming();

        QvlIdList result;
        {
            CQvlOperationContext context(kTrimNone, kClosedAsArea);
            context.LoadSelections(areas, lines);
            benchmark::DoNotOptimize(SplitAreasByLines(context, result));
        }

        state.PauseTiming();
        faces = result.size();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * k);
    state.counters["faces"] = static_cast<double>(faces);
}

BENCHMARK(BM_SplitContextOnly)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitRandomSegments)->Arg(1000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitRandomSegments)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitRandomSegments)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitBridgedIslands)->Arg(500)->Arg(2000)->Arg(6000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
