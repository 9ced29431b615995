// The geometry library's inner-loop operations: segment intersection (the
// pair test of the intersection search), closest point and point-on-segment
// (end snapping), and the turn angle of boundary tracing.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "acge.h"

namespace
{

// Builds n segments, each from a start point uniform in [0, extent]² plus an end offset of up to
// ±maxLength per axis, so segments may poke out of the square.
std::vector<AcGeLineSeg2d> RandomSegments(size_t n, double extent, double maxLength)
{
    // The fixed seed gives every run the same segments, so timings compare across runs.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> pos(0.0, extent);
    std::uniform_real_distribution<double> off(-maxLength, maxLength);
    std::vector<AcGeLineSeg2d> segs;
    segs.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const AcGePoint2d a(pos(rng), pos(rng));
        segs.emplace_back(a, AcGePoint2d(a.x + off(rng), a.y + off(rng)));
    }
    return segs;
}

// Pairs of segments of which about half cross.
void BM_SegmentIntersection(benchmark::State& state)
{
    const std::vector<AcGeLineSeg2d> segs = RandomSegments(1024, 10.0, 5.0);
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        // The masks wrap both indices within the 1024 segments; 7i+3 and i never coincide mod 1024
        // (6i+3 is odd), so a segment is never paired with itself, e.g. i=1 pairs segments 1 and
        // 10.
        const AcGeCurveCurveInt2d in(segs[i & 1023], segs[(i * 7 + 3) & 1023]);
        hits += in.numIntPoints();
        ++i;
    }
    // Consuming the accumulated count keeps the loop's work from being optimised away.
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SegmentIntersection);

void BM_ClosestPointAndIsOn(benchmark::State& state)
{
    const std::vector<AcGeLineSeg2d> segs = RandomSegments(1024, 100.0, 10.0);
    size_t i = 0;
    int on = 0;
    for (auto _ : state) {
        const AcGeLineSeg2d& s = segs[i & 1023];
        // Projects the next segment's start onto this segment, then asks isOn about that projected
        // point.
        const AcGePoint2d c = s.closestPointTo(segs[(i + 1) & 1023].startPoint());
        double t = 0.0;
        on += s.isOn(c, t) ? 1 : 0;
        ++i;
    }
    benchmark::DoNotOptimize(on);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClosestPointAndIsOn);

void BM_TurnAngle(benchmark::State& state)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<AcGeVector3d> dirs;
    for (int k = 0; k < 1024; ++k)
        dirs.emplace_back(d(rng), d(rng), 0.0);
    size_t i = 0;
    double sum = 0.0;
    for (auto _ : state) {
        // Pairs each direction with the one five places later; all lie in the XY plane, measured
        // about Z.
        sum += dirs[i & 1023].angleTo(dirs[(i + 5) & 1023], AcGeVector3d::kZAxis);
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TurnAngle);

} // namespace

BENCHMARK_MAIN();
