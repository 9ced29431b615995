// Snap rounding of rings (QvlSnapRounding.h) on small shapes whose plain
// rounding to the grid is no longer a valid polygon: a vertex of a hole
// carried across an edge of the outline, a gap and a wall narrower than the
// grid's step, two holes coming to share a corner, a spike of a hole, a
// neck that comes apart, a channel of a union found in the sweep. Each is rounded on a grid of unit steps at the
// origin and on one of 2^-31 about 1.5, where a group's own coordinates lie
// at 1e8. The answer must be simple rings meeting only at shared vertices
// (decided exactly), on the grid, each with its orientation, with the area
// of the input within the rounding, in the expected number of outlines and
// holes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "QvlSnapRounding.h"
#include "qvl_simple_rings.h"

namespace
{

using Shape = std::vector<std::vector<std::pair<double, double>>>; // open rings, outline first

struct SnapCase
{
    std::string name;
    Shape rings;                 // in grid steps, interiors on the left
    std::size_t outlines, holes; // expected after snap rounding
    bool plainRoundingFails;     // rounding each vertex alone gives no valid rings
};

void PrintTo(const SnapCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<std::pair<double, double>> Square(double x0, double y0, double x1, double y1, bool clockwise)
{
    if (clockwise)
        return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

std::vector<SnapCase> SnapCases()
{
    return {
        // Plain rounding raises the outline's lower edge above the hole's
        // lowest vertex, which lay just inside it.
        {"HoleVertexRoundedAcrossTheOutline",
         {{{0, 0.6}, {10, 1.6}, {10, 10}, {0, 10}}, {{4.6, 1.1}, {3, 4}, {7, 4}}},
         1,
         1,
         true},
        // A slot 0.4 wide into the outline closes.
        {"GapNarrowerThanAStep",
         {{{0, 0}, {10, 0}, {10, 10}, {5.2, 10}, {5.2, 2}, {4.8, 2}, {4.8, 10}, {0, 10}}},
         1,
         0,
         true},
        // Two holes on either side of a wall 0.4 thick become one.
        {"WallNarrowerThanAStep",
         {Square(0, 0, 10, 10, false), Square(2, 2, 4.8, 8, true), Square(5.2, 2, 8, 8, true)},
         1,
         1,
         true},
        // Two holes whose corners round to one point stay two holes.
        {"HolesRoundedToACommonCorner",
         {Square(0, 0, 10, 10, false), Square(2, 2, 4.9, 4.9, true), Square(5.1, 5.1, 8, 8, true)},
         1,
         2,
         false},
        // A spike of a hole 0.4 wide at its root folds flat and goes.
        {"SpikeOfAHole",
         {Square(0, 0, 12, 10, false), {{2, 2}, {2, 6}, {6, 6}, {6, 4.3}, {9.2, 4.1}, {6, 3.9}, {6, 2}}},
         1,
         1,
         true},
        // Two squares joined by a neck 0.2 wide come apart.
        {"NeckNarrowerThanAStep",
         {{{0, 0}, {4, 0}, {4, 1.9}, {5, 1.9}, {5, 0}, {9, 0}, {9, 4}, {5, 4}, {5, 2.1}, {4, 2.1}, {4, 4}, {0, 4}}},
         2,
         0,
         true},
        // A union near 1e8, in steps from one of its vertices: the ring
        // comes within a step of itself at (0, 0), where an edge of it ends,
        // and the line of that edge, not the edge, runs on through the cell
        // of the vertex below it. The channel between closes: a bay becomes
        // a hole.
        {"ChannelNarrowerThanAStep",
         {{{5031608020358.0312, 7014824786639.0078},
           {11730803099375.133, 3156297076218.897},
           {7443550087797.5938, -4287253011578.5371},
           {-0.42578125, -0.6572265625},
           {5573428915051.3047, 9676615114136.4492},
           {15994399037968, 3674460897927},
           {16423124339126, 4418815906707},
           {5257799207430, 10849695424074},
           {5252707458010.0703, 10840855103304.641},
           {-1173080309938, -315629707622},
           {8503534804199, -5889058622674},
           {8932260105357, -5144703613894},
           {8187905096577.6328, -4715978312736.4629},
           {13332608710471, 4216281792621},
           {12588253701691, 4645007093779},
           {12159528400533.062, 3900652084998.9395},
           {4715978312736, 8187905096577},
           {0, 0},
           {744355008780, -428725301158}}},
         1,
         1,
         true},
        // Already on the grid and far from any rounding: unchanged.
        {"OnTheGridAlready", {Square(0, 0, 10, 10, false), Square(3, 3, 6, 7, true)}, 1, 1, false},
    };
}

struct Grid
{
    double step, offset;
    std::string name;
};

void PrintTo(const Grid& g, std::ostream* os)
{
    *os << g.name;
}

const Grid kGrids[] = {{1.0, 0.0, "UnitSteps"}, {std::ldexp(1.0, -31), 1.5, "FineStepsAbout1_5"}};

std::vector<std::vector<QvlPoint>> Placed(const Shape& shape, const Grid& grid)
{
    std::vector<std::vector<QvlPoint>> rings;
    for (const auto& open : shape)
    {
        std::vector<QvlPoint> ring;
        for (const auto& p : open)
            ring.emplace_back(grid.offset + p.first * grid.step, grid.offset + p.second * grid.step);
        ring.push_back(ring.front());
        rings.push_back(std::move(ring));
    }
    return rings;
}

long double SignedArea(const std::vector<QvlPoint>& ring, const Grid& grid)
{
    long double twice = 0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
    {
        const long double x0 = (ring[k].x() - grid.offset) / grid.step, y0 = (ring[k].y() - grid.offset) / grid.step;
        const long double x1 = (ring[k + 1].x() - grid.offset) / grid.step,
                          y1 = (ring[k + 1].y() - grid.offset) / grid.step;
        twice += x0 * y1 - x1 * y0;
    }
    return twice / 2;
}

long double Perimeter(const std::vector<QvlPoint>& ring, const Grid& grid)
{
    long double length = 0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        length += std::hypot(ring[k + 1].x() - ring[k].x(), ring[k + 1].y() - ring[k].y()) / grid.step;
    return length;
}

class SnapRoundingTest : public ::testing::TestWithParam<std::tuple<SnapCase, Grid>>
{
};

TEST_P(SnapRoundingTest, SimpleRingsOnTheGridWithTheArea)
{
    const SnapCase& c = std::get<0>(GetParam());
    const Grid& grid = std::get<1>(GetParam());
    const std::vector<std::vector<QvlPoint>> input = Placed(c.rings, grid);
    ASSERT_EQ(qvltest::RingsFault(input), "") << "the input itself";

    // The fault the case shows: each vertex rounded on its own.
    std::vector<std::vector<QvlPoint>> plain;
    for (const std::vector<QvlPoint>& ring : input)
    {
        std::vector<QvlPoint> rounded;
        for (const QvlPoint& p : ring)
            rounded.emplace_back(grid.offset + std::round((p.x() - grid.offset) / grid.step) * grid.step,
                                 grid.offset + std::round((p.y() - grid.offset) / grid.step) * grid.step);
        plain.push_back(rounded);
    }
    EXPECT_EQ(qvltest::RingsFault(plain).empty(), !c.plainRoundingFails);

    const std::vector<QvlSnappedRing> snapped = SnapRoundRings(input, grid.step);
    std::vector<std::vector<QvlPoint>> rings;
    std::size_t outlines = 0, holes = 0;
    long double area = 0;
    for (const QvlSnappedRing& ring : snapped)
    {
        rings.push_back(ring.points);
        const long double a = SignedArea(ring.points, grid);
        EXPECT_EQ(a > 0, ring.counterClockwise) << "ring " << rings.size() - 1;
        (ring.counterClockwise ? outlines : holes) += 1;
        area += a;
        for (const QvlPoint& p : ring.points)
        {
            const double i = (p.x() - grid.offset) / grid.step, j = (p.y() - grid.offset) / grid.step;
            EXPECT_TRUE(i == std::round(i) && j == std::round(j)) << "(" << i << ", " << j << ") is off the grid";
        }
    }
    EXPECT_EQ(outlines, c.outlines);
    EXPECT_EQ(holes, c.holes);
    EXPECT_EQ(qvltest::RingsFault(rings), "");

    // The area of the input, less what rounding moves: no more than a step
    // along the input's edges.
    long double inputArea = 0, length = 0;
    for (const std::vector<QvlPoint>& ring : input)
    {
        inputArea += SignedArea(ring, grid);
        length += Perimeter(ring, grid);
    }
    EXPECT_NEAR(static_cast<double>(area), static_cast<double>(inputArea), static_cast<double>(length));
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapRoundingTest, ::testing::Combine(::testing::ValuesIn(SnapCases()),
                                                                      ::testing::ValuesIn(kGrids)),
                         [](const ::testing::TestParamInfo<std::tuple<SnapCase, Grid>>& info) {
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

} // namespace

namespace
{

// Random star-shaped outlines with a star-shaped hole about the same centre,
// on a grid of unit steps: the outline's radii lie above r, its vertices far
// apart or a fraction of a step apart, and the hole reaches to within a
// fraction of a step of the outline's nearest chord, so that vertices come
// within a step of edges of their own ring and of the other. The rings
// rounded must be simple, meet only at shared vertices, lie on the grid and
// keep the area within a step along the input's edges. 2000 draws in every
// build; QVL_SNAP_ROUNDING_DRAWS asks for more.
TEST(SnapRounding, RandomStarsWithHolesGiveSimpleRings)
{
    const char* asked = std::getenv("QVL_SNAP_ROUNDING_DRAWS");
    const int draws = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 2000;
    std::uint64_t state = 20261218;
    const auto unit = [&state]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    const double pi = std::acos(-1.0);
    std::size_t drawn = 0, withHole = 0, changed = 0;
    for (int draw = 0; draw < draws; ++draw)
    {
        const double cx = 100 * unit(), cy = 100 * unit();
        const int n = 3 + static_cast<int>(unit() * 30);
        const double r = 2 + 40 * unit();
        const double spread = unit() < 0.5 ? unit() : 20 * unit();
        std::vector<double> angles;
        for (int k = 0; k < n; ++k)
            angles.push_back(2 * pi * unit());
        std::sort(angles.begin(), angles.end());
        double widest = 2 * pi - angles.back() + angles.front();
        for (int k = 0; k + 1 < n; ++k)
            widest = std::max(widest, angles[k + 1] - angles[k]);
        std::vector<std::vector<QvlPoint>> rings(1);
        for (const double a : angles)
        {
            const double radius = r + spread * unit();
            rings[0].emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
        }
        rings[0].push_back(rings[0].front());
        // The hole, clockwise, inside the disc that the outline's chords
        // leave free, reaching within a fraction of a step of its rim.
        const double free = widest < pi ? r * std::cos(widest / 2) : 0.0;
        if (free > 1.0 && unit() < 0.8)
        {
            const int m = 3 + static_cast<int>(unit() * 12);
            std::vector<double> holeAngles;
            for (int k = 0; k < m; ++k)
                holeAngles.push_back(2 * pi * unit());
            std::sort(holeAngles.rbegin(), holeAngles.rend());
            std::vector<QvlPoint> hole;
            for (const double a : holeAngles)
            {
                const double radius = free - 0.9 * unit() - (unit() < 0.5 ? 0.0 : free * 0.5 * unit());
                hole.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
            }
            hole.push_back(hole.front());
            rings.push_back(hole);
        }
        const Grid grid{1.0, 0.0, "UnitSteps"};
        // Not a valid input: coincident angles, an outline not round its
        // centre (a gap over half a turn), a hole the other way round.
        if (!qvltest::RingsFault(rings).empty() || !(SignedArea(rings[0], grid) > 0) ||
            (rings.size() > 1 && !(SignedArea(rings[1], grid) < 0)))
            continue;
        ++drawn;
        withHole += rings.size() > 1 ? 1 : 0;

        long double inputArea = 0, length = 0;
        for (const std::vector<QvlPoint>& ring : rings)
        {
            inputArea += SignedArea(ring, grid);
            length += Perimeter(ring, grid);
        }
        std::vector<std::vector<QvlPoint>> out;
        long double area = 0;
        for (const QvlSnappedRing& ring : SnapRoundRings(rings, 1.0))
        {
            out.push_back(ring.points);
            area += SignedArea(ring.points, grid);
            for (const QvlPoint& p : ring.points)
                ASSERT_TRUE(p.x() == std::round(p.x()) && p.y() == std::round(p.y())) << "draw " << draw;
        }
        changed += out.size() != rings.size() ? 1 : 0;
        ASSERT_EQ(qvltest::RingsFault(out), "") << "draw " << draw;
        ASSERT_NEAR(static_cast<double>(area), static_cast<double>(inputArea), static_cast<double>(length))
            << "draw " << draw;
    }
    EXPECT_GT(drawn, static_cast<std::size_t>(draws / 2));
    EXPECT_GT(withHole, static_cast<std::size_t>(draws / 4));
    std::printf("snap rounding: %zu stars, %zu with a hole, %zu with rings joined or parted\n", drawn, withHole,
                changed);
}

} // namespace
