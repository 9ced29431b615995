// Union of N overlapping squares in a row and of clustered squares
// (qvl_trim_1's operation), and nesting sort of N squares (qvl_sort_1's
// operation).
//
// The union first finds the groups of overlapping areas (an envelope query
// per area, filtered by the overlap test), takes each group's seed and
// removals from the area index as the growth loop takes them (with the
// shape held as its merged areas, each test local to the area tested), and
// merges a group by a balanced union: unions of neighbours, then of
// neighbouring pairs, each checked against its operands' areas and their
// intersection. A row of N squares is one group of N: n log n. Small groups
// (clusters) are grown area by area as before.
// The peer figures come from bench/peers/geos_union.py on the same squares.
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

void RunUnion(benchmark::State& state, const std::vector<std::vector<AcGePoint2d>>& squares, std::size_t outlines)
{
    qvlhost::NewDrawing();
    QvlIdList group;
    for (const std::vector<AcGePoint2d>& square : squares)
        group.push_back(qvlhost::AddEntity(qvlhost::MakePolyline(square, true)));
    CQvlOperationContext context(kTrimNone, kClosedAsArea);
    context.LoadSelections(group, QvlIdList());

    for (auto _ : state)
    {
        QvlIdList merged, holes;
        UnionAreas(context, merged, holes);
        if (merged.size() != outlines || !holes.empty())
            state.SkipWithError("the squares did not merge into the expected outlines");
        benchmark::DoNotOptimize(merged);
    }
    state.SetComplexityN(static_cast<int64_t>(squares.size()));
}

std::vector<AcGePoint2d> SquareCorners(double x, double y, double side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// N squares of side 2 at x = 0, 1, 2, ...: each overlaps its neighbours.
void BM_UnionSquaresInARow(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::vector<AcGePoint2d>> squares;
    for (int i = 0; i < n; ++i)
        squares.push_back(SquareCorners(i, 0, 2));
    RunUnion(state, squares, 1);
}
BENCHMARK(BM_UnionSquaresInARow)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionSquaresInARow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// N squares in clusters of four: cells 10 apart on a grid, each holding
// squares of side 3 at offsets 0 and 1.5 that overlap each other.
void BM_UnionClusteredSquares(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int cells = n / 4;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells))));
    std::vector<std::vector<AcGePoint2d>> squares;
    for (int c = 0; c < cells; ++c)
    {
        const double x = 10.0 * (c % columns), y = 10.0 * (c / columns);
        for (const double dx : {0.0, 1.5})
            for (const double dy : {0.0, 1.5})
                squares.push_back(SquareCorners(x + dx, y + dy, 3));
    }
    RunUnion(state, squares, static_cast<std::size_t>(cells));
}
BENCHMARK(BM_UnionClusteredSquares)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
