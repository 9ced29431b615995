// Union of N overlapping squares in a row (qvl_trim_1's operation) and
// nesting sort of N squares (qvl_sort_1's operation).
//
// The union grows one shape square by square: every growth pass queries the
// area index with the envelope of the grown shape (keeping the hits whose
// box meets the shape itself), unites the shape with the next squares and
// checks each union against its operands' areas and their intersection. The
// overlays work on the whole grown shape, so the work per pass grows with
// the shape and the whole is superlinear.
// The nesting sort should stay near n log n.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "QvlNestingSort.h"
#include "QvlOperationContext.h"
#include "QvlUnion.h"
#include "qvl_host.h"

namespace
{

// N squares of side 2 at x = 0, 1, 2, ...: each overlaps its neighbours.
void BM_UnionSquaresInARow(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    qvlhost::NewDrawing();
    QvlIdList group;
    for (int i = 0; i < n; ++i)
    {
        const double x = i;
        group.push_back(qvlhost::AddEntity(
            qvlhost::MakePolyline({{x, 0}, {x + 2, 0}, {x + 2, 2}, {x, 2}}, true)));
    }
    CQvlOperationContext context(kTrimNone, kClosedAsArea);
    context.LoadSelections(group, QvlIdList());

    for (auto _ : state)
    {
        QvlIdList outlines, holes;
        UnionAreas(context, outlines, holes);
        if (outlines.size() != 1 || !holes.empty())
            state.SkipWithError("the squares did not merge into one outline");
        benchmark::DoNotOptimize(outlines);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_UnionSquaresInARow)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionSquaresInARow)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

QvlPolygon Square(double x0, double y0, double side)
{
    QvlPolygon p;
    p.outer().assign({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}});
    return p;
}

// N squares: cells of a grid, each holding an outer and an inner square,
// given row by row as they would be drawn, or in a shuffled order (the
// worst case for memory access: list order and position are unrelated).
QvlPolygonItemList NestedSquares(int n, bool shuffled)
{
    std::vector<QvlPolygonItem> items;
    const int cells = n / 2;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells))));
    for (int c = 0; c < cells; ++c)
    {
        const double x = 10.0 * (c % columns), y = 10.0 * (c / columns);
        items.push_back({AcDbObjectId(), Square(x, y, 9.0), 0});
        items.push_back({AcDbObjectId(), Square(x + 2.0 + (c % 3), y + 2.0, 4.0), 0});
    }
    if (shuffled)
    {
        std::mt19937 random(12345);
        std::shuffle(items.begin(), items.end(), random);
    }
    return QvlPolygonItemList(items.begin(), items.end());
}

void SortNestedSquares(benchmark::State& state, bool shuffled)
{
    const int n = static_cast<int>(state.range(0));
    const QvlPolygonItemList original = NestedSquares(n, shuffled);
    for (auto _ : state)
    {
        state.PauseTiming();
        QvlPolygonItemList items = original;
        state.ResumeTiming();
        SortByNesting(items);
        benchmark::DoNotOptimize(items);
        state.PauseTiming();
        if (items.front().m_level != 0 || items.back().m_level != 1)
            state.SkipWithError("the inner squares did not get level 1");
        items.clear(); // freed outside the timing
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

void BM_SortNestedSquares(benchmark::State& state)
{
    SortNestedSquares(state, false);
}
BENCHMARK(BM_SortNestedSquares)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortNestedSquaresShuffled(benchmark::State& state)
{
    SortNestedSquares(state, true);
}
BENCHMARK(BM_SortNestedSquaresShuffled)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
