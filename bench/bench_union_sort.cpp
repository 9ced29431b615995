// Union of N overlapping squares in a row and of clustered squares
// (qvl_trim_1's operation), and nesting sort of N squares (qvl_sort_1's
// operation).
//
// The union finds the pairs of areas whose edges meet (one R-tree of all
// edges), decides each pair exactly, joins the overlapping pairs into
// groups and merges each group by a balanced union, checked against an area
// measured from the members' boundary pieces. Besides the row and the
// clusters, the layouts on which candidates by envelopes grow cubic: nested
// L shapes, strips turned 45 degrees, nested square frames (each of two
// L-shaped halves), a circle of N vertices with a chain of N squares on its
// outline, and a big square with N small squares across its outline.
// The peer figures come from bench/peers/geos_union.py on the same layouts.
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

void RunUnion(benchmark::State& state, const std::vector<std::vector<AcGePoint2d>>& squares, std::size_t outlines,
              std::size_t holeCount = 0)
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
        if (merged.size() != outlines || holes.size() != holeCount)
            state.SkipWithError("the areas did not merge into the expected outlines");
        benchmark::DoNotOptimize(merged);
    }
    state.SetComplexityN(static_cast<int64_t>(squares.size()));
}

using QvlBenchRings = std::vector<std::vector<AcGePoint2d>>;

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

// N L shapes with their corners on the diagonal, each overlapping the next
// (bars 2 wide, one unit apart): every envelope holds the next one.
void BM_UnionNestedLShapes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const double s = n + 10.0;
    QvlBenchRings rings;
    for (int k = 0; k < n; ++k)
        rings.push_back({{1.0 * k, 1.0 * k}, {s, 1.0 * k}, {s, k + 2.0}, {k + 2.0, k + 2.0}, {k + 2.0, s}, {1.0 * k, s}});
    RunUnion(state, rings, 1);
}
BENCHMARK(BM_UnionNestedLShapes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// N strips 10 N long and 1 wide, 0.45 apart, turned by 45 degrees: each
// overlaps the next two.
void BM_UnionTurnedStrips(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const double c = std::sqrt(0.5);
    const auto turned = [c](double x, double y) { return AcGePoint2d(c * (x - y), c * (x + y)); };
    QvlBenchRings rings;
    for (int k = 0; k < n; ++k)
    {
        const double y = 0.45 * k, length = 10.0 * n;
        rings.push_back({turned(0, y), turned(length, y), turned(length, y + 1), turned(0, y + 1)});
    }
    RunUnion(state, rings, 1);
}
BENCHMARK(BM_UnionTurnedStrips)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// N/2 nested square frames 1.5 wide, half-sizes 1 unit apart, each of two
// L-shaped halves touching at their ends: each frame overlaps the next.
void BM_UnionNestedFrames(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const double w = 1.5;
    QvlBenchRings rings;
    for (int k = 0; k < n / 2; ++k)
    {
        const double r = 2.0 + k;
        rings.push_back({{-r, -r}, {r, -r}, {r, -r + w}, {-r + w, -r + w}, {-r + w, r}, {-r, r}});
        rings.push_back({{r, -r + w}, {r, r}, {-r + w, r}, {-r + w, r - w}, {r - w, r - w}, {r - w, -r + w}});
    }
    RunUnion(state, rings, 1, 1); // the innermost frame's hole
}
BENCHMARK(BM_UnionNestedFrames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A circle of N vertices (edges about 2 long) and a chain of N squares of
// side 3 centred on its vertices.
void BM_UnionCircleWithAChainOfSquares(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const double pi = 3.14159265358979323846, radius = n / pi;
    QvlBenchRings rings;
    std::vector<AcGePoint2d> circle;
    for (int k = 0; k < n; ++k)
    {
        const double a = 2 * pi * k / n;
        circle.emplace_back(radius * std::cos(a), radius * std::sin(a));
        rings.push_back(SquareCorners(radius * std::cos(a) - 1.5, radius * std::sin(a) - 1.5, 3.0));
    }
    rings.push_back(circle);
    RunUnion(state, rings, 1);
}
BENCHMARK(BM_UnionCircleWithAChainOfSquares)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A square of side N with N squares of side 1 centred on its outline, 4
// apart: each small square overlaps the big one only.
void BM_UnionBigSquareWithSquaresAcrossItsOutline(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const double side = n;
    QvlBenchRings rings = {SquareCorners(0, 0, side)};
    for (int k = 0; k < n; ++k)
    {
        const double t = 4.0 * k + 2.0; // along the outline, counter-clockwise from (0, 0)
        const int edge = static_cast<int>(t / side);
        const double u = t - edge * side;
        const double x = edge == 0 ? u : edge == 1 ? side : edge == 2 ? side - u : 0.0;
        const double y = edge == 0 ? 0.0 : edge == 1 ? u : edge == 2 ? side : side - u;
        rings.push_back(SquareCorners(x - 0.5, y - 0.5, 1.0));
    }
    RunUnion(state, rings, 1);
}
BENCHMARK(BM_UnionBigSquareWithSquaresAcrossItsOutline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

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
