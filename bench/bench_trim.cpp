// TrimByAreas on a grid of N by N unit squares cut by N thin diagonal strips,
// in both modes, and CleanRing on a ring of 100 000 points. The second
// argument of the trim benchmarks picks how the overlays are checked: 1
// checks the difference of every hit against the intersection of the same
// pair, 0 only the differences that look wrong on their own.
//
// The drawing is set up in-process through the host's driver functions; only
// TrimByAreas itself is timed. items_per_second counts grid squares, so its
// inverse is the cost per area: it should stay roughly flat as N grows.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "QvlOperationContext.h"
#include "QvlOperations.h"
#include "QvlRingSnap.h"
#include "QvlTrim.h"
#include "qvl_host.h"

namespace
{

// Strip k runs along x - y = c for c = -N + 2k + 0.5, 0.3 wide, from below
// the grid to above it.
AcDbPolyline* Strip(int n, int k)
{
    const double c = -n + 2.0 * k + 0.5;
    const double w = 0.3;
    return qvlhost::MakePolyline(
        {{c - 1, -1}, {c + w - 1, -1}, {c + w + n + 1, n + 1.0}, {c + n + 1, n + 1.0}}, true);
}

void SetUpGrid(int n, QvlIdList& squares, QvlIdList& strips)
{
    qvlhost::NewDrawing();
    squares.clear();
    strips.clear();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            squares.push_back(qvlhost::AddEntity(
                qvlhost::MakePolyline({{1.0 * i, 1.0 * j}, {i + 1.0, 1.0 * j}, {i + 1.0, j + 1.0}, {1.0 * i, j + 1.0}},
                                      true)));
    for (int k = 0; k < n; ++k)
        strips.push_back(qvlhost::AddEntity(Strip(n, k)));
}

void BM_TrimByAreas(benchmark::State& state, QvlTrimMode mode)
{
    const int n = static_cast<int>(state.range(0));
    QvlTrimOptions options;
    options.checkEveryPair = state.range(1) != 0;
    QvlIdList squares, strips;
    std::size_t answered = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SetUpGrid(n, squares, strips);
        auto context = std::make_unique<CQvlOperationContext>(mode, kClosedAsArea);
        context->LoadSelections(squares, strips);
        QvlIdList result;
        state.ResumeTiming();

        benchmark::DoNotOptimize(TrimByAreas(*context, result, 0.0, options));

        state.PauseTiming();
        answered = result.size();
        context.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
    state.counters["answered"] = static_cast<double>(answered);
}

void BM_TrimEraseInside(benchmark::State& state)
{
    BM_TrimByAreas(state, kTrimEraseInside);
}

void BM_TrimKeepInside(benchmark::State& state)
{
    BM_TrimByAreas(state, kTrimKeepInside);
}

BENCHMARK(BM_TrimEraseInside)
    ->ArgsProduct({{10, 30, 100}, {0, 1}})
    ->ArgNames({"n", "check_every_pair"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimKeepInside)
    ->ArgsProduct({{10, 30, 100}, {0, 1}})
    ->ArgNames({"n", "check_every_pair"})
    ->Unit(benchmark::kMillisecond);

// A circle of radius 100 (points about 6e-3 apart) where every seventh point
// is a near repeat of the one before it and every thirteenth the tip of a
// spike.
QvlRing NoisyRing(int count)
{
    QvlRing ring;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < count; ++i)
    {
        const double a = 2.0 * pi * i / count;
        double r = 100.0;
        if (i % 13 == 6)
            r = 101.0;
        QvlPoint p(r * std::cos(a), r * std::sin(a));
        if (i % 7 == 3)
            p = QvlPoint(ring.back().x() + 1e-4, ring.back().y());
        ring.push_back(p);
    }
    ring.push_back(ring.front());
    return ring;
}

void BM_CleanRing(benchmark::State& state)
{
    const QvlRing input = NoisyRing(static_cast<int>(state.range(0)));
    std::size_t left = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        QvlRing ring = input;
        state.ResumeTiming();
        benchmark::DoNotOptimize(CleanRing(ring));
        left = ring.size();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["points_left"] = static_cast<double>(left);
}

BENCHMARK(BM_CleanRing)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
