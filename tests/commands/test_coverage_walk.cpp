// The coverage walk: the areas holding each point of a path, carried from
// step to step, against an exact ray test of each point on its own, on
// layouts whose boundaries share edges and vertices with the path and with
// each other; and the same answer at a point on a boundary whichever way
// the walk reaches it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "QvlCoverageWalk.h"
#include "QvlUnion.h"

namespace
{

using Ring = std::vector<QvlPoint>;

struct Area
{
    std::vector<Ring> rings; // open rings, any direction
};

std::vector<QvlOwnedEdge> EdgesOf(const std::vector<Area>& areas)
{
    std::vector<QvlOwnedEdge> edges;
    for (std::size_t k = 0; k < areas.size(); ++k)
        for (const Ring& ring : areas[k].rings)
            for (std::size_t i = 0; i < ring.size(); ++i)
                edges.push_back({ring[i], ring[(i + 1) % ring.size()], static_cast<std::uint32_t>(k)});
    return edges;
}

bool OnEdge(const QvlPoint& x, const QvlOwnedEdge& e)
{
    return OrientationSign(e.p, e.q, x) == 0 && std::min(e.p.x(), e.q.x()) <= x.x() &&
           x.x() <= std::max(e.p.x(), e.q.x()) && std::min(e.p.y(), e.q.y()) <= x.y() &&
           x.y() <= std::max(e.p.y(), e.q.y());
}

// The owners holding x, by a ray towards +x on its own (exact for a point
// on none of the boundaries), sorted; or false when x lies on a boundary.
bool HoldingByRay(const std::vector<QvlOwnedEdge>& edges, std::size_t owners, const QvlPoint& x,
                  std::vector<std::uint32_t>& holding)
{
    std::vector<int> parity(owners, 0);
    for (const QvlOwnedEdge& e : edges)
    {
        if (OnEdge(x, e))
            return false;
        if ((e.p.y() > x.y()) != (e.q.y() > x.y()))
        {
            const int o = OrientationSign(e.p, e.q, x);
            if (e.q.y() > e.p.y() ? o > 0 : o < 0)
                parity[e.owner] ^= 1;
        }
    }
    holding.clear();
    for (std::uint32_t k = 0; k < owners; ++k)
        if (parity[k])
            holding.push_back(k);
    return true;
}

std::vector<std::uint32_t> Sorted(std::vector<std::uint32_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

struct Layout
{
    std::string name;
    std::vector<Area> areas;
};

void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.name;
}

Area Rect(double x0, double y0, double x1, double y1)
{
    return {{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}};
}

Layout Moved(Layout layout, double dx, double dy, const std::string& where)
{
    for (Area& a : layout.areas)
        for (Ring& r : a.rings)
            for (QvlPoint& p : r)
                p = QvlPoint(p.x() + dx, p.y() + dy);
    layout.name += where;
    return layout;
}

std::vector<Layout> BaseLayouts()
{
    std::vector<Layout> layouts;
    {
        // Square frames nested 12 deep, each of two L-shaped halves that
        // share edges and end vertices, each frame overlapping the next.
        Layout frames{"frames", {}};
        const double w = 1.5;
        for (int k = 0; k < 12; ++k)
        {
            const double r = 2.0 + k;
            frames.areas.push_back({{{{-r, -r}, {r, -r}, {r, -r + w}, {-r + w, -r + w}, {-r + w, r}, {-r, r}}}});
            frames.areas.push_back(
                {{{{r, -r + w}, {r, r}, {-r + w, r}, {-r + w, r - w}, {r - w, r - w}, {r - w, -r + w}}}});
        }
        layouts.push_back(frames);
    }
    {
        // Nested L shapes with their corners on the diagonal.
        Layout ls{"L shapes", {}};
        const double s = 20.0;
        for (int k = 0; k < 10; ++k)
            ls.areas.push_back({{{{1.0 * k, 1.0 * k}, {s, 1.0 * k}, {s, k + 2.0}, {k + 2.0, k + 2.0}, {k + 2.0, s},
                                  {1.0 * k, s}}}});
        layouts.push_back(ls);
    }
    {
        // A touching grid: squares sharing edges and corners, equal
        // squares, a square with a hole and one in its hole touching it.
        Layout grid{"touching grid", {}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                grid.areas.push_back(Rect(i, j, i + 1, j + 1));
        grid.areas.push_back(Rect(1, 1, 2, 2));
        grid.areas.push_back(Rect(0.5, 0.5, 3.5, 3.5));
        Area holed = Rect(-1, -1, 5, 5);
        holed.rings.push_back({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
        grid.areas.push_back(holed);
        layouts.push_back(grid);
    }
    {
        // Squares turned by 45 degrees and by an angle whose corners are
        // rounded, touching at corners and sharing parts of edges.
        Layout turned{"turned", {}};
        const double c = std::sqrt(0.5);
        for (int k = 0; k < 6; ++k)
        {
            const double x = 0.75 * k;
            turned.areas.push_back({{{{x, 0}, {x + c, c}, {x, 2 * c}, {x - c, c}}}});
        }
        const double a = 0.3, ca = std::cos(a), sa = std::sin(a);
        for (int k = 0; k < 4; ++k)
        {
            const double x = 1.1 * k, y = 3.0;
            turned.areas.push_back({{{{x, y}, {x + ca, y + sa}, {x + ca - sa, y + sa + ca}, {x - sa, y + ca}}}});
        }
        layouts.push_back(turned);
    }
    return layouts;
}

std::vector<Layout> Layouts()
{
    std::vector<Layout> layouts;
    for (const Layout& base : BaseLayouts())
    {
        layouts.push_back(base);
        layouts.push_back(Moved(base, 1e6 + 0.25, -3e6, " at 1e6"));
        layouts.push_back(Moved(base, 7e8, 3e8 + 0.5, " at 1e8"));
    }
    return layouts;
}

// Points the walk goes through: every vertex, the middle of every edge, a
// point a unit in the last place off a vertex, and random points near the
// layout, in a shuffled order.
std::vector<QvlPoint> PathPoints(const std::vector<QvlOwnedEdge>& edges, unsigned seed)
{
    std::vector<QvlPoint> points;
    QvlBox box;
    bg::assign_inverse(box);
    for (const QvlOwnedEdge& e : edges)
    {
        points.push_back(e.p);
        points.emplace_back((e.p.x() + e.q.x()) / 2, (e.p.y() + e.q.y()) / 2);
        points.emplace_back(std::nextafter(e.p.x(), HUGE_VAL), std::nextafter(e.p.y(), -HUGE_VAL));
        bg::expand(box, e.p);
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(box.min_corner().x() - 1, box.max_corner().x() + 1);
    std::uniform_real_distribution<double> y(box.min_corner().y() - 1, box.max_corner().y() + 1);
    for (int k = 0; k < 200; ++k)
        points.emplace_back(x(random), y(random));
    std::shuffle(points.begin(), points.end(), random);
    return points;
}

QvlPoint OutsideAll(const std::vector<QvlOwnedEdge>& edges)
{
    QvlBox box;
    bg::assign_inverse(box);
    for (const QvlOwnedEdge& e : edges)
        bg::expand(box, e.p);
    return QvlPoint(box.min_corner().x() - 1.0, box.min_corner().y() - 1.0);
}

class CoverageWalkTable : public ::testing::TestWithParam<Layout>
{
};

// Each point off the boundaries is held by the areas a ray says; each point
// on a boundary (vertex, middle of an edge) gets the same answer from the
// walk that went there along a shuffled path as from a walk that went
// straight there, and from one that came through a point beyond it.
TEST_P(CoverageWalkTable, CarriedAnswersAgreeWithRaysAndWithEachOther)
{
    const std::vector<QvlOwnedEdge> edges = EdgesOf(GetParam().areas);
    const std::size_t owners = GetParam().areas.size();
    const auto all = [&edges](const QvlPoint&, const QvlPoint&, const auto& visit) {
        for (const QvlOwnedEdge& e : edges)
            visit(e);
    };
    const QvlPoint start = OutsideAll(edges);
    QvlCoverageWalk walk(owners, start);
    std::vector<std::uint32_t> expected;
    int offBoundary = 0, onBoundary = 0;
    for (const QvlPoint& x : PathPoints(edges, 7))
    {
        walk.MoveTo(x, all);
        const std::vector<std::uint32_t> got = Sorted(walk.Holding());
        if (HoldingByRay(edges, owners, x, expected))
        {
            ++offBoundary;
            ASSERT_EQ(got, expected) << "at (" << x.x() << ", " << x.y() << ")";
        }
        else
        {
            ++onBoundary;
            QvlCoverageWalk straight(owners, start);
            straight.MoveTo(x, all);
            ASSERT_EQ(Sorted(straight.Holding()), got) << "straight to (" << x.x() << ", " << x.y() << ")";
            QvlCoverageWalk around(owners, start);
            around.MoveTo(QvlPoint(x.x() + 3.0, x.y() - 2.0), all);
            around.MoveTo(x, all);
            ASSERT_EQ(Sorted(around.Holding()), got) << "around to (" << x.x() << ", " << x.y() << ")";
        }
    }
    EXPECT_GT(offBoundary, 100);
    EXPECT_GT(onBoundary, 20);
    // Back outside, nothing holds the walk.
    walk.MoveTo(start, all);
    EXPECT_TRUE(walk.Holding().empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, CoverageWalkTable, ::testing::ValuesIn(Layouts()),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                                 '_');
                             return name;
                         });

// Steps that touch an edge only at their ends, run along an edge, or pass
// through a vertex cross nothing more than the moved step does: a table of
// single steps against one edge from (0, 0) to (2, 0).
TEST(MovedStepCrosses, DegenerateMeetingsAreDecidedByTheMove)
{
    struct Case
    {
        const char* name;
        QvlPoint a, b;
        bool crosses;
    };
    // The move is by (1, h) e: towards +x, then +y.
    const QvlPoint u(0, 0), w(2, 0);
    const Case cases[] = {
        {"proper crossing", {1, -1}, {1, 1}, true},
        {"apart", {3, -1}, {3, 1}, false},
        {"ends on the edge from below", {1, -1}, {1, 0}, true},   // the end moves up onto the side above
        {"starts on the edge going up", {1, 0}, {1, 1}, false},  // moved start is already above
        {"through the first vertex", {0, -1}, {0, 1}, true},      // moved right, into the edge
        {"through the last vertex", {2, -1}, {2, 1}, false},      // moved right, past the edge
        {"along the edge", {0.5, 0}, {1.5, 0}, false},
        {"along and beyond", {-1, 0}, {3, 0}, false},
        {"step of no length", {1, 0}, {1, 0}, false},
        {"touching the end", {2, 0}, {3, 1}, false},
        {"one ulp below to above", {1, -std::ldexp(1.0, -1074)}, {1, std::ldexp(1.0, -1074)}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovedStepCrosses(c.a, c.b, u, w), c.crosses) << c.name;
    // A step and its reverse agree; an edge and its reverse agree.
    for (const Case& c : cases)
    {
        EXPECT_EQ(MovedStepCrosses(c.b, c.a, u, w), c.crosses) << c.name << " reversed";
        EXPECT_EQ(MovedStepCrosses(c.a, c.b, w, u), c.crosses) << c.name << " edge reversed";
    }
}

} // namespace
