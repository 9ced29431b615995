// The union of areas a few hundred units in the last place across, far from
// the origin, where every vertex the overlay makes is rounded on the way back
// to the drawing's coordinates: two areas about 0.05 across at 1e12 (a
// double's step there is 1.2e-4) whose union came back with two true corners
// cut off as if they were spikes of rounding. The same shapes are drawn on
// the grid of a double's step at 1e9 to 1e13, at the origin, turned by
// quarter turns and mirrored, and turned by other angles (rounded to the
// grid). Each answer must be one outline that is valid and counter-clockwise
// in grid units, holds every vertex of both areas (exactly), has each of its
// vertices within a step of an edge of the areas, and has the area of the
// exact union within the rounding of its vertices.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "QvlUnion.h"
#include "qvl_union_oracle.h"

namespace
{

struct GridPoint
{
    double i, j;
};

// The two areas in steps of a double at 1e12 (2^-13) from (1e12, 1e12),
// vertices as drawn (a corner of each repeated).
const std::vector<GridPoint> kFirstArea = {{223, -80}, {-82, -82}, {-82, -82}, {-82, 367}, {-80, 367}};
const std::vector<GridPoint> kSecondArea = {{223, 223}, {223, 223}, {223, -82}, {-82, -80}, {-74, 0}};

struct RoundingCase
{
    std::string name;
    double origin;
    double step;        // the grid's step in drawing units
    int quarterTurns;   // 0..3, exact
    bool mirrored;      // x -> -x before turning, exact
    double degrees = 0; // then turned by this angle, rounded to the grid
};

void PrintTo(const RoundingCase& c, std::ostream* os)
{
    *os << c.name << " (origin " << c.origin << ", step " << c.step << ", " << c.quarterTurns << " quarter turns"
        << (c.mirrored ? ", mirrored" : "") << ", " << c.degrees << " degrees)";
}

// The step of a double at `origin`.
double StepAt(double origin)
{
    return std::ldexp(1.0, std::ilogb(origin) - 52);
}

std::vector<RoundingCase> RoundingCases()
{
    std::vector<RoundingCase> cases;
    for (const double origin : {1e9, 1e10, 1e11, 1e12, 1e13, -1e12})
    {
        std::string name = "OnTheStepAt" + std::string(origin < 0 ? "Minus" : "") + "1e" +
                           std::to_string(static_cast<int>(std::lround(std::log10(std::fabs(origin)))));
        cases.push_back({name, origin, StepAt(std::fabs(origin)), 0, false});
    }
    // The finding's own size at the origin, and at unit size.
    cases.push_back({"AtTheOriginSameSize", 0.0, std::ldexp(1.0, -13), 0, false});
    cases.push_back({"AtTheOriginUnitSteps", 0.0, 1.0, 0, false});
    // Four and sixty-four steps of a double at 1e12.
    cases.push_back({"FourStepsAt1e12", 1e12, 4 * StepAt(1e12), 0, false});
    cases.push_back({"SixtyFourStepsAt1e12", 1e12, 64 * StepAt(1e12), 0, false});
    for (int turns = 0; turns < 4; ++turns)
        for (const bool mirrored : {false, true})
            if (turns != 0 || mirrored)
                cases.push_back({"At1e12Turned" + std::to_string(90 * turns) + (mirrored ? "Mirrored" : ""), 1e12,
                                 StepAt(1e12), turns, mirrored});
    for (const double degrees : {30.0, 45.0, 100.0, 217.0})
    {
        cases.push_back({"At1e12TurnedBy" + std::to_string(static_cast<int>(degrees)), 1e12, StepAt(1e12), 0, false,
                         degrees});
        cases.push_back({"At1e9TurnedBy" + std::to_string(static_cast<int>(degrees)), 1e9, StepAt(1e9), 0, false,
                         degrees});
    }
    return cases;
}

GridPoint Placed(GridPoint p, const RoundingCase& c)
{
    if (c.mirrored)
        p.i = -p.i;
    for (int t = 0; t < c.quarterTurns; ++t)
        p = {-p.j, p.i};
    if (c.degrees != 0)
    {
        const double a = c.degrees * std::acos(-1.0) / 180.0;
        p = {std::round(p.i * std::cos(a) - p.j * std::sin(a)), std::round(p.i * std::sin(a) + p.j * std::cos(a))};
    }
    return p;
}

// The area in drawing coordinates, as the context loads it (corrected).
QvlPolygon Drawn(const std::vector<GridPoint>& grid, const RoundingCase& c)
{
    QvlPolygon p;
    for (const GridPoint& g : grid)
    {
        const GridPoint q = Placed(g, c);
        p.outer().push_back({c.origin + q.i * c.step, c.origin + q.j * c.step});
    }
    p.outer().push_back(p.outer().front());
    bg::correct(p);
    return p;
}

AcDbObjectId FakeId(std::size_t k)
{
    static char stubs[8];
    return AcDbObjectId(reinterpret_cast<AcDbStub*>(&stubs[k]));
}

// In the ring or on its boundary, exactly (winding number by exact
// orientations).
bool InOrOn(const QvlRing& ring, const QvlPoint& x)
{
    int winding = 0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
    {
        const QvlPoint& a = ring[k];
        const QvlPoint& b = ring[k + 1];
        const int side = OrientationSign(a, b, x);
        if (side == 0 && std::min(a.x(), b.x()) <= x.x() && x.x() <= std::max(a.x(), b.x()) &&
            std::min(a.y(), b.y()) <= x.y() && x.y() <= std::max(a.y(), b.y()))
            return true;
        if (a.y() <= x.y() && x.y() < b.y() && side > 0)
            ++winding;
        else if (b.y() <= x.y() && x.y() < a.y() && side < 0)
            --winding;
    }
    return winding != 0;
}

// A ring in grid units (exact: each coordinate lies within a factor of two
// of the origin, or the origin is 0, and the step is a power of two).
qvloracle::Ring InGrid(const QvlRing& ring, const RoundingCase& c)
{
    qvloracle::Ring out;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        out.push_back({(ring[k].x() - c.origin) / c.step, (ring[k].y() - c.origin) / c.step});
    return out;
}

// Why the geometry library takes a ring in grid units (counter-clockwise
// outer ring) for invalid, or nothing when it is valid.
std::string WhyInvalid(const qvloracle::Ring& ring)
{
    bg::model::polygon<QvlPoint, false, true> polygon;
    for (const qvloracle::Pt& p : ring)
        polygon.outer().push_back({p.x, p.y});
    if (!ring.empty())
        polygon.outer().push_back(polygon.outer().front());
    std::string why;
    return bg::is_valid(polygon, why) ? std::string() : why;
}

long double DistanceToSegment(const qvloracle::Pt& x, const qvloracle::Pt& p, const qvloracle::Pt& q)
{
    const long double dx = q.x - p.x, dy = q.y - p.y;
    const long double length2 = dx * dx + dy * dy;
    long double t = length2 > 0 ? ((x.x - p.x) * dx + (x.y - p.y) * dy) / length2 : 0.0L;
    t = std::max(0.0L, std::min(1.0L, t));
    return std::hypot(x.x - (p.x + t * dx), x.y - (p.y + t * dy));
}

class UnionRoundingTest : public ::testing::TestWithParam<RoundingCase>
{
};

TEST_P(UnionRoundingTest, OutlineIsTheUnionRoundedToTheDrawing)
{
    const RoundingCase& c = GetParam();
    const std::vector<QvlPolygon> areas = {Drawn(kFirstArea, c), Drawn(kSecondArea, c)};
    QvlPolygonItemList items;
    for (std::size_t k = 0; k < areas.size(); ++k)
    {
        ASSERT_TRUE(bg::is_valid(areas[k])) << "area " << k;
        items.push_back({FakeId(k), areas[k], 0});
    }
    const QvlUnionAnswer answer = ComputeUnion(items);
    EXPECT_EQ(answer.refused, 0u);
    EXPECT_TRUE(answer.alone.empty());
    ASSERT_EQ(answer.merged.size(), 1u);
    const QvlPolygon& outline = answer.merged.front();
    EXPECT_TRUE(outline.inners().empty());

    // Valid and counter-clockwise in grid units.
    const qvloracle::Ring grid = InGrid(outline.outer(), c);
    EXPECT_EQ(WhyInvalid(grid), "");
    const long double area = qvloracle::RingArea(grid);
    EXPECT_GT(area, 0.0L) << "clockwise or no area";

    // Every vertex of both areas in the outline or on it, exactly.
    for (std::size_t k = 0; k < areas.size(); ++k)
        for (const QvlPoint& v : areas[k].outer())
            EXPECT_TRUE(InOrOn(outline.outer(), v))
                << "area " << k << " vertex (" << (v.x() - c.origin) / c.step << ", " << (v.y() - c.origin) / c.step
                << ") lies outside";

    // Each vertex of the outline is a vertex or crossing of the areas' edges
    // rounded to the drawing: within a step of the drawing's doubles of an
    // edge.
    std::vector<qvloracle::Ring> rings;
    for (const QvlPolygon& a : areas)
        rings.push_back(InGrid(a.outer(), c));
    const double drawingStep = StepAt(std::fabs(c.origin) + 1024 * c.step) / c.step;
    for (const qvloracle::Pt& v : grid)
    {
        long double nearest = INFINITY;
        for (const qvloracle::Ring& r : rings)
            for (std::size_t k = 0; k < r.size(); ++k)
                nearest = std::min(nearest, DistanceToSegment(v, r[k], r[(k + 1) % r.size()]));
        EXPECT_LE(nearest, drawingStep) << "outline vertex (" << v.x << ", " << v.y << ")";
    }

    // The exact union's area, within the rounding of the vertices along
    // the outline.
    const qvloracle::Slabs slabs({{rings[0], {}}, {rings[1], {}}});
    const long double exact = slabs.UnionArea();
    EXPECT_NEAR(static_cast<double>(area), static_cast<double>(exact),
                static_cast<double>(drawingStep * qvloracle::RingPerimeter(grid)));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnionRoundingTest, ::testing::ValuesIn(RoundingCases()),
                         [](const ::testing::TestParamInfo<RoundingCase>& info) { return info.param.name; });

} // namespace

namespace
{

// Random quadrilaterals a few hundred steps of a double across at 1e12 (an
// overlap much smaller than that is not told from touching), in pairs and
// triples: whatever the union answers, an outline it writes is valid
// and counter-clockwise in grid units and holds every vertex of the areas
// it merges, exactly; a group it cannot make so is refused, never written.
TEST(UnionRounding, TinyAreasFarOutWriteOnlySoundOutlines)
{
    const RoundingCase grid{"Tiny", 1e12, StepAt(1e12), 0, false};
    std::uint64_t state = 12345;
    const auto next = [&state](int range) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>((state >> 33) % static_cast<std::uint64_t>(range));
    };
    std::size_t merged = 0, refused = 0;
    for (int draw = 0; draw < 1000; ++draw)
    {
        const int range = draw % 2 == 0 ? 200 : 600;
        std::vector<QvlPolygon> areas;
        const int count = 2 + draw % 2;
        while (static_cast<int>(areas.size()) < count)
        {
            std::vector<GridPoint> quad;
            for (int k = 0; k < 4; ++k)
                quad.push_back({next(range), next(range)});
            // Around their centre: a simple quadrilateral, mostly.
            const double ci = (quad[0].i + quad[1].i + quad[2].i + quad[3].i) / 4,
                         cj = (quad[0].j + quad[1].j + quad[2].j + quad[3].j) / 4;
            std::sort(quad.begin(), quad.end(), [&](const GridPoint& a, const GridPoint& b) {
                return std::atan2(a.j - cj, a.i - ci) < std::atan2(b.j - cj, b.i - ci);
            });
            const QvlPolygon p = Drawn(quad, grid);
            if (bg::is_valid(p) && bg::area(p) != 0)
                areas.push_back(p);
        }
        QvlPolygonItemList items;
        for (std::size_t k = 0; k < areas.size(); ++k)
            items.push_back({FakeId(k), areas[k], 0});
        const QvlUnionAnswer answer = ComputeUnion(items);
        refused += answer.refused;
        for (const QvlPolygon& outline : answer.merged)
        {
            ++merged;
            const qvloracle::Ring inGrid = InGrid(outline.outer(), grid);
            EXPECT_EQ(WhyInvalid(inGrid), "") << "draw " << draw;
            EXPECT_GT(qvloracle::RingArea(inGrid), 0.0L) << "draw " << draw;
            // The areas it merged: those that lie in it.
            std::size_t inside = 0;
            for (const QvlPolygon& a : areas)
            {
                std::size_t in = 0;
                for (const QvlPoint& v : a.outer())
                    in += InOrOn(outline.outer(), v) ? 1 : 0;
                inside += in == a.outer().size() ? 1 : 0;
            }
            EXPECT_GE(inside, 2u) << "draw " << draw << ": an outline holding fewer than two areas";
        }
    }
    EXPECT_GT(merged, 0u);
    std::printf("tiny areas: %zu outlines, %zu areas refused\n", merged, refused);
}

} // namespace
