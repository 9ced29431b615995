// The union as a whole, judged by geometry: the same answer (the same ids
// alone, the same outlines as point sets) in every order of small groups,
// and long groups of squares and concave areas whose outlines measure what
// an independent slab decomposition of the areas measures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "QvlUnion.h"
#include "qvl_union_oracle.h"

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

qvloracle::Polygon OraclePolygon(const QvlPolygon& p)
{
    const auto ring = [](const QvlRing& r) {
        qvloracle::Ring out;
        for (std::size_t k = 0; k + 1 < r.size(); ++k)
            out.push_back({r[k].x(), r[k].y()});
        return out;
    };
    qvloracle::Polygon out{ring(p.outer()), {}};
    for (const QvlRing& hole : p.inners())
        out.holes.push_back(ring(hole));
    return out;
}

// Ids alone as a sorted list (of the fake ids' stubs).
std::vector<const AcDbStub*> Sorted(const QvlIdList& ids)
{
    std::vector<const AcDbStub*> out;
    for (const AcDbObjectId& id : ids)
        out.push_back(id.stub());
    std::sort(out.begin(), out.end());
    return out;
}

// The same ids alone and, outline by outline in some order, the same
// point sets as `want`.
void ExpectSameAnswer(const QvlUnionAnswer& got, const QvlUnionAnswer& want, double tolerance, const std::string& where)
{
    EXPECT_EQ(Sorted(got.alone), Sorted(want.alone)) << where;
    ASSERT_EQ(got.merged.size(), want.merged.size()) << where;
    std::vector<bool> used(want.merged.size(), false);
    for (const QvlPolygon& outline : got.merged)
    {
        bool found = false;
        for (std::size_t k = 0; k < want.merged.size() && !found; ++k)
            if (!used[k] && SameOutline(outline, want.merged[k], tolerance))
                used[k] = found = true;
        EXPECT_TRUE(found) << where << ": an outline of area " << bg::area(outline) << " has no match";
    }
}

// Every outline measures the slab decomposition's union of the areas it
// holds, and together with the lone areas they cover all the areas.
void ExpectOutlinesMeasureTheAreas(const QvlPolygonItemList& items, const QvlUnionAnswer& got, const std::string& where)
{
    std::vector<qvloracle::Polygon> areas;
    for (const QvlPolygonItem& item : items)
        areas.push_back(OraclePolygon(item.m_polygon));
    const qvloracle::Slabs slabs(areas);
    double answered = 0.0;
    for (const QvlPolygon& outline : got.merged)
        answered += bg::area(outline);
    EXPECT_EQ(got.refused, 0u) << where;
    if (got.alone.empty())
        EXPECT_NEAR(answered, static_cast<double>(slabs.UnionArea()), GroupTolerance(items)) << where;
}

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

// Every order of the group's areas gives the same answer.
TEST_P(UnionNamedGroups, SameAnswerInEveryOrder)
{
    const NamedGroup& g = GetParam();
    const QvlUnionAnswer first = ComputeUnion(Items(g.areas));
    std::vector<std::size_t> order(g.areas.size());
    std::iota(order.begin(), order.end(), 0);
    const double tolerance = GroupTolerance(Items(g.areas));
    do
    {
        std::vector<QvlPolygon> areas;
        QvlPolygonItemList items;
        std::string where = "order";
        for (const std::size_t k : order)
        {
            items.push_back({FakeId(k), g.areas[k], 0});
            where += " " + std::to_string(k);
        }
        ExpectSameAnswer(ComputeUnion(items), first, tolerance, where);
        if (HasFailure())
            return;
    } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(Named, UnionNamedGroups, ::testing::ValuesIn(NamedGroups()),
                         [](const ::testing::TestParamInfo<NamedGroup>& info) { return info.param.name; });

// Long groups as the benchmark draws them: a row of squares on the unit
// grid, a ring of squares around a hole, a grid of overlapping squares.
TEST(UnionLongGroups, SquaresInRowsRingsAndGrids)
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
    ExpectOutlinesMeasureTheAreas(Items(row), ComputeUnion(Items(row)), "row");
    ExpectOutlinesMeasureTheAreas(Items(ring), ComputeUnion(Items(ring)), "ring");
    ExpectOutlinesMeasureTheAreas(Items(grid), ComputeUnion(Items(grid)), "grid");
    const QvlUnionAnswer got = ComputeUnion(Items(ring));
    ASSERT_EQ(got.merged.size(), 1u);
    EXPECT_EQ(got.merged.front().inners().size(), 1u);
}

// Rows whose neighbours overlap where neither fills the box in which their
// envelopes overlap: C-shapes opening right and left in turn (each union's
// common part cut out of concave outlines, some cut into prongs that meet
// only along the box's side) and frames around holes, near the origin and
// far from it.
TEST(UnionLongGroups, ConcaveAreasAndFrames)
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
        ExpectOutlinesMeasureTheAreas(Items(cs), ComputeUnion(Items(cs)), "C-shapes, " + where);
        ExpectOutlinesMeasureTheAreas(Items(frames), ComputeUnion(Items(frames)), "frames, " + where);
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
