// The balanced union against the growth loop taken literally: the same ids
// back under their own names in the same order, the same merged outlines in
// the same order, each the same point set with the same holes, on random
// groups (rows, clusters, frames around holes, nested and equal areas, at
// unit scale and far from the origin), on every order of small groups and
// on the overlay faults the module tests hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "QvlUnion.h"
#include "QvlUnionGroups.h"
#include "union_literal_loop.h"

namespace
{

// Distinct ids without a drawing: the union only compares them.
AcDbObjectId FakeId(std::size_t k)
{
    static char stubs[4096];
    return AcDbObjectId(reinterpret_cast<AcDbStub*>(&stubs[k % sizeof stubs]));
}

QvlPolygon Quad(std::vector<QvlPoint> corners)
{
    QvlPolygon p;
    p.outer().assign(corners.begin(), corners.end());
    p.outer().push_back(corners.front());
    bg::correct(p);
    return p;
}

QvlPolygon Rect(double x0, double y0, double x1, double y1)
{
    return Quad({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

QvlPolygonItemList Items(const std::vector<QvlPolygon>& polygons)
{
    QvlPolygonItemList items;
    for (std::size_t k = 0; k < polygons.size(); ++k)
        items.push_back({FakeId(k), polygons[k], 0});
    return items;
}

double GroupArea(const QvlPolygonItemList& items)
{
    double sum = 0.0;
    for (const QvlPolygonItem& item : items)
        sum += std::fabs(bg::area(item.m_polygon));
    return sum;
}

// 1e-9 of the group's area, and the rounding that coordinates of the
// group's magnitude bring into an area along outlines of its extent.
double GroupTolerance(const QvlPolygonItemList& items)
{
    QvlBox box;
    bg::assign_inverse(box);
    for (const QvlPolygonItem& item : items)
        bg::expand(box, bg::return_envelope<QvlBox>(item.m_polygon));
    const double magnitude = std::max({std::fabs(box.min_corner().x()), std::fabs(box.min_corner().y()),
                                       std::fabs(box.max_corner().x()), std::fabs(box.max_corner().y())});
    const double extent = (box.max_corner().x() - box.min_corner().x()) + (box.max_corner().y() - box.min_corner().y());
    return 1e-9 * std::max(1.0, GroupArea(items)) + 1e-12 * magnitude * extent;
}

// Every vertex of `ring` within `tolerance` of `polygon` (inside or near).
bool VerticesIn(const QvlRing& ring, const QvlPolygon& polygon, double tolerance)
{
    for (const QvlPoint& v : ring)
        if (!bg::covered_by(v, polygon) && bg::distance(v, polygon) > tolerance)
            return false;
    return true;
}

QvlPolygon RingArea(const QvlRing& ring)
{
    QvlPolygon p;
    p.outer().assign(ring.begin(), ring.end());
    bg::correct(p);
    return p;
}

// The same point set within `tolerance`: equal areas, each outer ring's
// vertices in or near the other outline, and holes that match one to one by
// area and vertices (a ring may start at another vertex; the holes may come
// in another order).
::testing::AssertionResult SameOutline(const QvlPolygon& got, const QvlPolygon& want, double tolerance)
{
    if (std::fabs(bg::area(got) - bg::area(want)) > tolerance)
        return ::testing::AssertionFailure() << "area " << bg::area(got) << " against " << bg::area(want);
    const double reach = std::sqrt(tolerance);
    if (!VerticesIn(got.outer(), want, reach) || !VerticesIn(want.outer(), got, reach))
        return ::testing::AssertionFailure() << "outer rings differ";
    if (got.inners().size() != want.inners().size())
        return ::testing::AssertionFailure() << got.inners().size() << " holes against " << want.inners().size();
    std::vector<bool> used(want.inners().size(), false);
    for (const QvlRing& hole : got.inners())
    {
        const QvlPolygon h = RingArea(hole);
        bool found = false;
        for (std::size_t k = 0; k < want.inners().size() && !found; ++k)
        {
            const QvlPolygon w = RingArea(want.inners()[k]);
            if (!used[k] && std::fabs(bg::area(h) - bg::area(w)) <= tolerance && VerticesIn(hole, w, reach) &&
                VerticesIn(want.inners()[k], h, reach))
                used[k] = found = true;
        }
        if (!found)
            return ::testing::AssertionFailure() << "a hole of area " << bg::area(h) << " has no match";
    }
    return ::testing::AssertionSuccess();
}

// The literal loop refused a union: an area that came back alone overlaps
// another area of the group. The order of the unions decides a refusal (the
// overlay of the grown shape and one area goes wrong where the balanced
// merge's overlays do not, or the other way round), so there the two
// answers may differ; both must then be sound.
bool RefusedAUnion(const QvlPolygonItemList& items, const QvlUnionAnswer& answer)
{
    for (const AcDbObjectId id : answer.alone)
        for (const QvlPolygonItem& a : items)
            if (a.m_id == id)
                for (const QvlPolygonItem& b : items)
                    if (&a != &b && bg::is_valid(b.m_polygon) && AreasOverlap(a.m_polygon, b.m_polygon))
                        return true;
    // A refused area that was merged later into an outline of its own.
    static const bg::de9im::mask kInteriorsMeet("T********");
    for (std::size_t i = 0; i < answer.merged.size(); ++i)
        for (std::size_t j = i + 1; j < answer.merged.size(); ++j)
            if (bg::relate(answer.merged[i], answer.merged[j], kInteriorsMeet))
                return true;
    return false;
}

// Every valid area came back alone or lies in a merged outline (within
// `tolerance` of area).
void ExpectSound(const QvlPolygonItemList& items, const QvlUnionAnswer& answer, double tolerance,
                 const std::string& where)
{
    for (const QvlPolygonItem& item : items)
    {
        if (!bg::is_valid(item.m_polygon) ||
            std::find(answer.alone.begin(), answer.alone.end(), item.m_id) != answer.alone.end())
            continue;
        bool held = false;
        for (const QvlPolygon& outline : answer.merged)
        {
            QvlPolygonDeque outside;
            bg::difference(item.m_polygon, outline, outside);
            double left = 0.0;
            for (const QvlPolygon& p : outside)
                left += bg::area(p);
            held = held || left <= tolerance;
        }
        EXPECT_TRUE(held) << where << ": an area is lost";
    }
}

// The fast answer (every group of two or more areas merged by the balanced
// union) and the literal loop's agree.
void ExpectSameAnswer(const QvlPolygonItemList& items, const std::string& where)
{
    const QvlUnionAnswer want = qvltest::LiteralUnion(items);
    const QvlUnionAnswer got = ComputeUnion(items, 1);
    const double tolerance = GroupTolerance(items);
    if (RefusedAUnion(items, want))
    {
        ExpectSound(items, want, tolerance, where + " (literal)");
        ExpectSound(items, got, tolerance, where);
        return;
    }
    ASSERT_EQ(got.alone.size(), want.alone.size()) << where;
    EXPECT_TRUE(got.alone == want.alone) << where << ": the areas alone come back in another order";
    ASSERT_EQ(got.merged.size(), want.merged.size()) << where;
    for (std::size_t k = 0; k < got.merged.size(); ++k)
        EXPECT_TRUE(SameOutline(got.merged[k], want.merged[k], tolerance)) << where << ", outline " << k;
    // The answer does not depend on the size from which groups are merged
    // by the balanced union.
    const QvlUnionAnswer byDefault = ComputeUnion(items);
    EXPECT_TRUE(byDefault.alone == want.alone) << where;
    ASSERT_EQ(byDefault.merged.size(), want.merged.size()) << where;
}

struct RandomGroup
{
    const char* name;
    std::vector<QvlPolygon> (*make)(std::mt19937& random, double scale);
    int count; // groups drawn
};

void PrintTo(const RandomGroup& g, std::ostream* os)
{
    *os << g.name << " x" << g.count;
}

double Uniform(std::mt19937& random, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(random);
}

int Pick(std::mt19937& random, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(random);
}

// Overlapping squares along a line, on the unit grid (exact incidences:
// squares two apart touch along an edge) or at random steps, some diagonal.
std::vector<QvlPolygon> Row(std::mt19937& random, double scale)
{
    const int n = Pick(random, 2, 60);
    const bool diagonal = Pick(random, 0, 1) == 1, grid = Pick(random, 0, 1) == 1;
    const double base = scale;
    std::vector<QvlPolygon> row;
    double x = base;
    for (int k = 0; k < n; ++k)
    {
        const double y = diagonal ? x - base : 0.0;
        row.push_back(Rect(x, base + y, x + 2, base + y + 2));
        x += grid ? 1.0 : Uniform(random, 0.3, 2.2); // beyond 2: the row breaks
    }
    std::shuffle(row.begin(), row.end(), random);
    return row;
}

// Rectangles and quadrilaterals scattered over a small field: chains,
// containment, touching edges on the half-unit grid.
std::vector<QvlPolygon> Cluster(std::mt19937& random, double scale)
{
    const int n = Pick(random, 2, 40);
    const double field = Uniform(random, 4, 20), origin = scale;
    std::vector<QvlPolygon> areas;
    for (int k = 0; k < n; ++k)
    {
        const double x = origin + 0.5 * Pick(random, 0, static_cast<int>(2 * field));
        const double y = origin + 0.5 * Pick(random, 0, static_cast<int>(2 * field));
        const double w = 0.5 * Pick(random, 1, 8), h = 0.5 * Pick(random, 1, 8);
        if (Pick(random, 0, 3) == 0)
            areas.push_back(Quad({{x, y}, {x + w, y + Uniform(random, -1, 1)}, {x + w, y + h}, {x, y + h}}));
        else
            areas.push_back(Rect(x, y, x + w, y + h));
    }
    return areas;
}

// Frames of overlapping bars around a hole, some with a plug inside the
// hole, a bar across it, or a second frame inside.
std::vector<QvlPolygon> Frames(std::mt19937& random, double scale)
{
    std::vector<QvlPolygon> areas;
    const int frames = Pick(random, 1, 3);
    for (int f = 0; f < frames; ++f)
    {
        const double x = scale + 30.0 * f, s = Uniform(random, 8, 14), t = Uniform(random, 1, 2.5);
        areas.push_back(Rect(x, x, x + s, x + t));
        areas.push_back(Rect(x + s - t, x, x + s, x + s));
        areas.push_back(Rect(x, x + s - t, x + s, x + s));
        areas.push_back(Rect(x, x, x + t, x + s));
        switch (Pick(random, 0, 3))
        {
        case 0:
            areas.push_back(Rect(x + 3, x + 3, x + 4, x + 4)); // island in the hole
            break;
        case 1:
            areas.push_back(Rect(x - 1, x + s / 2 - 0.5, x + s + 1, x + s / 2 + 0.5)); // bar across
            break;
        case 2:
            areas.push_back(Rect(x + t, x + t, x + s - t, x + s - t)); // plug touching the frame
            break;
        default:
            break;
        }
    }
    std::shuffle(areas.begin(), areas.end(), random);
    return areas;
}

// Chains with equal copies, areas inside others, an area equal to the union
// of two, and a big area holding a chain.
std::vector<QvlPolygon> NestedAndEqual(std::mt19937& random, double scale)
{
    std::vector<QvlPolygon> areas = Row(random, scale);
    const QvlPolygon& some = areas[Pick(random, 0, static_cast<int>(areas.size()) - 1)];
    const QvlBox box = bg::return_envelope<QvlBox>(some);
    const double x0 = box.min_corner().x(), y0 = box.min_corner().y();
    areas.push_back(some);                                        // an equal copy
    areas.push_back(Rect(x0 + 0.5, y0 + 0.5, x0 + 1, y0 + 1));    // inside, alone
    areas.push_back(Rect(x0 + 0.7, y0 + 0.7, x0 + 1.3, y0 + 1.3)); // overlaps the one inside
    areas.push_back(Rect(x0 - 40, y0 - 40, x0 - 36, y0 - 38));
    areas.push_back(Rect(x0 - 38, y0 - 40, x0 - 34, y0 - 38));
    areas.push_back(Rect(x0 - 40, y0 - 40, x0 - 34, y0 - 38)); // the union of the two above
    areas.push_back(Rect(x0 - 60, y0 - 60, x0 - 45, y0 - 45)); // holds a chain
    areas.push_back(Rect(x0 - 58, y0 - 58, x0 - 55, y0 - 55));
    areas.push_back(Rect(x0 - 56, y0 - 56, x0 - 53, y0 - 53));
    std::shuffle(areas.begin(), areas.end(), random);
    return areas;
}

class UnionAgainstLiteralLoop : public ::testing::TestWithParam<RandomGroup>
{
};

TEST_P(UnionAgainstLiteralLoop, SameAnswerOnRandomGroups)
{
    const RandomGroup& g = GetParam();
    std::mt19937 random(20261217);
    for (const double scale : {0.0, 1e6, 1e8})
        for (int k = 0; k < g.count; ++k)
        {
            const QvlPolygonItemList items = Items(g.make(random, scale));
            ExpectSameAnswer(items, std::string(g.name) + " scale " + std::to_string(scale) + " draw " +
                                        std::to_string(k));
            if (HasFailure())
                return;
        }
}

INSTANTIATE_TEST_SUITE_P(Random, UnionAgainstLiteralLoop,
                         ::testing::Values(RandomGroup{"Rows", Row, 60}, RandomGroup{"Clusters", Cluster, 150},
                                           RandomGroup{"Frames", Frames, 60},
                                           RandomGroup{"NestedAndEqual", NestedAndEqual, 60}),
                         [](const ::testing::TestParamInfo<RandomGroup>& info) { return info.param.name; });

struct NamedGroup
{
    const char* name;
    std::vector<QvlPolygon> areas;
};

void PrintTo(const NamedGroup& g, std::ostream* os)
{
    *os << g.name << " (" << g.areas.size() << " areas)";
}

// Quadrilaterals a few 1e-13 off the half-unit grid whose overlays go wrong
// (empty union, one operand for the union, two polygons, a wrong
// intersection), with neighbours.
const QvlPolygon kEmptyA = Quad({{5, 0.49999999999986749}, {2.5, 3}, {0, 0.50000000000037226}, {1.9999999999995599, -2}});
const QvlPolygon kEmptyB = Quad({{4.5, 0.50000000000027289},
                                 {2, 3.4999999999998237},
                                 {3.4475809467400386e-13, 0.50000000000044065},
                                 {1.9999999999996796, -1.9999999999999005}});
const QvlPolygon kOneOperandA = Quad(
    {{5, 3.5000000000000147}, {2.4999999999997606, 5.9999999999996954}, {0.5, 3.4999999999996834}, {2, 0.50000000000006117}});
const QvlPolygon kOneOperandB = Quad(
    {{5.9999999999998419, 2}, {3.4999999999998002, 4.4999999999995}, {0.5, 2}, {3.5000000000002696, -1.0000000000001452}});
const QvlPolygon kTwoPolygonsA =
    Quad({{4.4999999999996341, 4.4999999999995826}, {1, 6.5}, {-0.5, 3.5000000000004454}, {1.5, 1.5000000000004874}});
const QvlPolygon kTwoPolygonsB =
    Quad({{5, 1.0000000000003169}, {2.4999999999999774, 2.5000000000002855}, {0, -5.9681509273430743e-14}, {2.5, -2.5}});
const QvlPolygon kTouchingA =
    Quad({{6, 4.5000000000000355}, {4, 5.9999999999996572}, {1.0000000000001252, 4.5}, {4.5, 1}});
const QvlPolygon kTouchingB = Quad({{4.4999999999995364, 0}, {2.5000000000000724, 3}, {0.5, 0}, {2, -2}});

std::vector<NamedGroup> NamedGroups()
{
    return {
        {"TwoSquaresAndABridgeWithinThem", {Rect(0, 0, 2, 2), Rect(1, 0, 3, 2), Rect(0.5, 0.5, 2.5, 1.5)}},
        {"FrameWithAreasLinkedOnlyThroughEachOther",
         {Rect(0, 0, 10, 2), Rect(8, 0, 10, 10), Rect(0, 8, 10, 10), Rect(0, 0, 2, 10), Rect(1, 1, 5, 1.8),
          Rect(1.5, 1.5, 3, 2.5)}},
        {"OverlappingPairInsideAnAreaAndALoneOne",
         {Rect(0, 0, 10, 10), Rect(1, 1, 4, 4), Rect(3, 3, 6, 6), Rect(8, 8, 9, 9)}},
        {"TwoEqualAreasAndOneOverlappingBoth", {Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), Rect(1, 0, 3, 2)}},
        {"ChainThroughAContainedLink",
         {Rect(0, 0, 4, 2), Rect(3, 0, 7, 2), Rect(2, 0.5, 5, 1.5), Rect(6, 1, 9, 3), Rect(20, 0, 21, 1)}},
        {"AnAreaEqualToTheUnionOfTwo", {Rect(0, 0, 2, 1), Rect(1, 0, 3, 1), Rect(0, 0, 3, 1), Rect(2.5, 0, 4, 1)}},
        {"ThreeAroundAGap", {Rect(0, 0, 3, 1), Rect(2, 0, 3, 3), Rect(0, 0, 1, 3), Rect(0, 2, 3, 3)}},
        {"EmptyUnion", {kEmptyA, kEmptyB}},
        {"UnionIsOneOperand", {kOneOperandA, kOneOperandB}},
        {"UnionOfTwoPolygons", {kTwoPolygonsA, kTwoPolygonsB}},
        {"TouchingPairWithAFaultyIntersection", {kTouchingA, kTouchingB}},
        {"FailedPairWithAThirdArea", {kEmptyA, kEmptyB, Rect(3, -1, 7, 1)}},
        {"OneOperandPairWithAThirdArea", {kOneOperandA, kOneOperandB, Rect(-2, 3, 1, 7)}},
        {"TwoPolygonsPairInARow", {kTwoPolygonsA, kTwoPolygonsB, Rect(4, 4, 6, 6), Rect(5, 5, 7, 7)}},
    };
}

class UnionNamedGroups : public ::testing::TestWithParam<NamedGroup>
{
};

// Every order of the group's areas, so that every area is the seed once and
// the groups meet the index in every order.
TEST_P(UnionNamedGroups, SameAnswerInEveryOrder)
{
    const NamedGroup& g = GetParam();
    std::vector<std::size_t> order(g.areas.size());
    std::iota(order.begin(), order.end(), 0);
    do
    {
        std::vector<QvlPolygon> areas;
        std::string where = "order";
        for (const std::size_t k : order)
        {
            areas.push_back(g.areas[k]);
            where += " " + std::to_string(k);
        }
        ExpectSameAnswer(Items(areas), where);
        if (HasFailure())
            return;
    } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(Named, UnionNamedGroups, ::testing::ValuesIn(NamedGroups()),
                         [](const ::testing::TestParamInfo<NamedGroup>& info) { return info.param.name; });

// A polyline named twice in the group is one area: the seed takes its copy
// along, merged or alone.
TEST(UnionAgainstLiteralLoop, APolylineNamedTwice)
{
    for (const bool withNeighbour : {false, true})
    {
        QvlPolygonItemList items = Items({Rect(0, 0, 2, 2), Rect(1, 0, 3, 2), Rect(10, 0, 11, 1)});
        items.push_back({items.front().m_id, items.front().m_polygon, 0});
        if (!withNeighbour)
            items.erase(std::next(items.begin()));
        ExpectSameAnswer(items, withNeighbour ? "with a neighbour" : "alone");
        const QvlUnionAnswer got = ComputeUnion(items, 1);
        EXPECT_EQ(got.alone.size(), withNeighbour ? 1u : 2u);
    }
}

// Long groups as the benchmark draws them: a row of squares on the unit
// grid, a ring of squares around a hole, a grid of overlapping squares.
TEST(UnionAgainstLiteralLoop, LongGroups)
{
    std::vector<QvlPolygon> row, ring, grid;
    for (int k = 0; k < 300; ++k)
        row.push_back(Rect(k, 0, k + 2, 2));
    for (int k = 0; k < 120; ++k)
    {
        const double a = 2 * M_PI * k / 120, x = 40 * std::cos(a), y = 40 * std::sin(a);
        ring.push_back(Rect(x, y, x + 3, y + 3));
    }
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
            grid.push_back(Rect(1.5 * i, 1.5 * j, 1.5 * i + 2, 1.5 * j + 2));
    ExpectSameAnswer(Items(row), "row");
    ExpectSameAnswer(Items(ring), "ring");
    ExpectSameAnswer(Items(grid), "grid");
    const QvlUnionAnswer got = ComputeUnion(Items(ring));
    ASSERT_EQ(got.merged.size(), 1u);
    EXPECT_EQ(got.merged.front().inners().size(), 1u);
}

} // namespace

namespace
{

// Rows whose neighbours overlap where neither fills the box in which their
// envelopes overlap: C-shapes opening right and left in turn (each union's
// common part cut out of concave outlines, some cut into prongs that meet
// only along the box's side) and frames around holes, near the origin and
// far from it.
TEST(UnionAgainstLiteralLoop, LongGroupsOfConcaveAreas)
{
    for (const double origin : {0.0, 1e6})
    {
        std::vector<QvlPolygon> cs, frames;
        for (int k = 0; k < 80; ++k)
        {
            const double x = origin + 3.0 * k, y = origin;
            if (k % 2 == 0) // opening right: back [x, x+2], prongs to x+6
                cs.push_back(RingArea(QvlRing{{x, y}, {x + 6, y}, {x + 6, y + 1}, {x + 2, y + 1}, {x + 2, y + 2},
                                              {x + 6, y + 2}, {x + 6, y + 3}, {x, y + 3}, {x, y}}));
            else // opening left: back [x+4, x+6], prongs from x
                cs.push_back(RingArea(QvlRing{{x, y}, {x + 6, y}, {x + 6, y + 3}, {x, y + 3}, {x, y + 2},
                                              {x + 4, y + 2}, {x + 4, y + 1}, {x, y + 1}, {x, y}}));
            QvlPolygon frame = Rect(x, y, x + 5, y + 5);
            frame.inners().push_back(QvlRing{{x + 1, y + 1}, {x + 1, y + 4}, {x + 4, y + 4}, {x + 4, y + 1}, {x + 1, y + 1}});
            frames.push_back(frame);
        }
        const std::string where = "origin " + std::to_string(origin);
        ExpectSameAnswer(Items(cs), "C-shapes, " + where);
        ExpectSameAnswer(Items(frames), "frames, " + where);
        for (const std::vector<QvlPolygon>* row : {&cs, &frames})
        {
            const QvlUnionAnswer got = ComputeUnion(Items(*row));
            EXPECT_TRUE(got.alone.empty()) << where;
            ASSERT_EQ(got.merged.size(), 1u) << where;
            EXPECT_FALSE(got.merged.front().inners().empty()) << where;
        }
    }
}

} // namespace
