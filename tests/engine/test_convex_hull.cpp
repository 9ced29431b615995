// Convex hull of an end-point cluster: kind and reference, point chain,
// outline walk, slot tags, merging with earlier hulls, crossings, hole
// pruning, outline elements, ids, and the registry when construction fails.
//
// Every test leaves the hull registry empty (checked by the fixture).
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QvlCleanup.h"
#include "QvlConvexHull.h"
#include "QvlFaultInjector.h"
#include "hull_test_util.h"
#include "test_element_util.h"

namespace
{

using qvltest::Cluster;
using qvltest::FaultKind;
using qvltest::FaultPlan;
using qvltest::PointsText;
using qvltest::ScopedFault;

class ConvexHullTest : public qvltest::HullRegistryTest
{
};

// Members i0, i1, ... of a cluster, sharing its slots.
QvlHullMembers Pick(const Cluster& c, std::initializer_list<std::size_t> indices)
{
    QvlHullMembers m;
    for (std::size_t i : indices)
        m.push_back(c.members[i]);
    return m;
}

// --- kind, reference and the point chain ----------------------------------

TEST_F(ConvexHullTest, TwoPointsMakeAChainFromTheEndOfLeastCoordinate)
{
    struct
    {
        const char* name;
        Cluster cluster;
        std::string chain; // expected chain, first point the reference
    } cases[] = {
        {"sloped: starts at the lesser y", {{0.0003, 0.0002}, {0.0, 0.0}}, PointsText({{0, 0}, {0.0003, 0.0002}})},
        {"same y: starts at the lesser x", {{0.0005, 0.0}, {0.0, 0.0}}, PointsText({{0, 0}, {0.0005, 0}})},
        {"same x: starts at the lesser y", {{0.0, 0.0004}, {0.0, 0.0}}, PointsText({{0, 0}, {0, 0.0004}})},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CQvlConvexHull* hull = Build(c.cluster);
        EXPECT_EQ(hull->m_kind, kHullCollinear);
        EXPECT_EQ(PointsText(hull->m_linestring), c.chain);
        EXPECT_EQ(PointsText(std::vector<QvlPoint>{hull->m_reference}), PointsText(std::vector<QvlPoint>{hull->m_linestring.front()}));
        EXPECT_TRUE(hull->m_outline.outer().empty());
        EXPECT_EQ(c.cluster.Owner(0), hull);
        EXPECT_EQ(c.cluster.Owner(1), hull);
        EXPECT_TRUE(hull->m_distancePoints.empty());
        hull->RemoveFromRegistry();
    }
}

// Three points along 1e-3 and a fourth off the middle: 0.05 x 1e-3 = 5e-5 is
// the limit of a chain.
TEST_F(ConvexHullTest, OffsetOfTheMiddlePointDecidesChainOrPolygon)
{
    const struct
    {
        const char* name;
        double offset;
        QvlHullKind kind;
    } cases[] = {
        {"1e-5 off: chain", 1e-5, kHullCollinear},
        {"6e-5 off: polygon", 6e-5, kHullPolygon},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Cluster cluster{{0, 0}, {5e-4, 0}, {1e-3, 0}, {5e-4, c.offset}};
        QvlPoint reference;
        EXPECT_EQ(ClassifyPoints(cluster.members, reference), c.kind);
        CQvlConvexHull* hull = Build(cluster);
        EXPECT_EQ(hull->m_kind, c.kind);
        if (c.kind == kHullCollinear)
        {
            // Ascending distance from (0, 0), every point taken.
            EXPECT_EQ(PointsText(hull->m_linestring), PointsText({{0, 0}, {5e-4, 0}, {5e-4, 1e-5}, {1e-3, 0}}));
        }
        else
        {
            // A triangle: (5e-4, 0) lies on the edge between its neighbours.
            EXPECT_EQ(hull->m_outline.outer().size(), 5u) << PointsText(hull->m_outline.outer());
            EXPECT_TRUE(hull->m_linestring.empty());
        }
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(cluster.Owner(i), hull) << i;
        hull->RemoveFromRegistry();
    }
}

TEST_F(ConvexHullTest, ChainLeavesOutEndsOwnedByAnotherHull)
{
    // Points 0 and 1 belong to a first chain; the second cluster's nearest
    // point to its reference (point 1) and its farthest free point stay.
    Cluster c{{0, 0}, {3e-4, 0}, {6e-4, 0}, {9e-4, 0}};
    CQvlConvexHull* first = new CQvlConvexHull(Pick(c, {0, 1}));
    CQvlConvexHull* second = new CQvlConvexHull(Pick(c, {1, 2, 3}));
    EXPECT_EQ(second->m_kind, kHullCollinear);
    EXPECT_EQ(PointsText(second->m_linestring), PointsText({{6e-4, 0}, {9e-4, 0}}));
    EXPECT_EQ(c.Owner(0), first);
    EXPECT_EQ(c.Owner(1), first);
    EXPECT_EQ(c.Owner(2), second);
    EXPECT_EQ(c.Owner(3), second);
    second->RemoveFromRegistry();
    first->RemoveFromRegistry();
}

// --- outline walk -----------------------------------------------------------

TEST_F(ConvexHullTest, SquareWithInnerPointDropsItAndTagsTheCorners)
{
    Cluster c{{0, 0}, {1e-4, 0}, {0, 1e-4}, {1e-4, 1e-4}, {3e-5, 4e-5}};
    QvlPoint reference;
    ASSERT_EQ(ClassifyPoints(c.members, reference), kHullPolygon);
    EXPECT_NEAR(reference.x(), 5e-5, 1e-18);
    EXPECT_NEAR(reference.y(), 5e-5, 1e-18);

    CQvlConvexHull* hull = Build(c);
    EXPECT_EQ(hull->m_kind, kHullPolygon);
    // Counter-clockwise from the smallest polar angle, closed.
    EXPECT_EQ(PointsText(hull->m_outline.outer()),
              PointsText({{1e-4, 1e-4}, {0, 1e-4}, {0, 0}, {1e-4, 0}, {1e-4, 1e-4}}));
    EXPECT_TRUE(hull->m_outline.inners().empty());
    EXPECT_TRUE(c.IsInner(4));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(c.Owner(i), hull) << i;
    EXPECT_TRUE(hull->m_polarPoints.empty());
    EXPECT_TRUE(hull->m_neighbours.empty());
    EXPECT_FALSE(hull->m_isAbsorbed);
    EXPECT_TRUE(hull->m_self == g_hullRegistry.find(hull->m_hullId));
    hull->RemoveFromRegistry();
}

TEST_F(ConvexHullTest, PointAlmostOnAnEdgeStaysOnTheOutline)
{
    // 1e-9 inside the bottom edge, 5e-5 from each corner: a clockwise turn
    // of about 4e-5 radians, far below pi - 3.1.
    Cluster c{{0, 0}, {1e-4, 0}, {1e-4, 1e-4}, {0, 1e-4}, {5e-5, 1e-9}};
    CQvlConvexHull* hull = Build(c);
    EXPECT_EQ(hull->m_outline.outer().size(), 6u) << PointsText(hull->m_outline.outer());
    EXPECT_EQ(c.Owner(4), hull);
    hull->RemoveFromRegistry();
}

TEST_F(ConvexHullTest, TurnTestDropsOnlyClockwiseTurnsBeyondTheLimit)
{
    const double limitTurn = M_PI - kConvexTurnLimit; // about 0.0416
    const struct
    {
        const char* name;
        double turn; // clockwise turn at the middle point, radians; negative: counter-clockwise
        bool keep;
    } cases[] = {
        {"left turn", -0.5, true},
        {"straight", 0.0, true},
        {"clockwise, half the limit", 0.5 * limitTurn, true},
        {"clockwise, twice the limit", 2.0 * limitTurn, false},
        {"clockwise, right angle", M_PI / 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QvlPoint prev(-1, 0), cur(0, 0);
        const QvlPoint next(std::cos(-c.turn), std::sin(-c.turn));
        EXPECT_EQ(IsConvexTurn(prev, cur, next), c.keep);
    }
}

// --- merging ---------------------------------------------------------------

TEST_F(ConvexHullTest, OverlappingHullOwningAMemberIsMerged)
{
    // A: the square (0,0)-(2e-4,2e-4). B: the square (1e-4,1e-4)-(3e-4,3e-4)
    // holding A's corner (2e-4, 2e-4) inside.
    Cluster c{{0, 0}, {2e-4, 0}, {2e-4, 2e-4}, {0, 2e-4},
              {1e-4, 1e-4}, {3e-4, 1e-4}, {3e-4, 3e-4}, {1e-4, 3e-4}};
    CQvlConvexHull* a = new CQvlConvexHull(Pick(c, {0, 1, 2, 3}));
    CQvlConvexHull* b = new CQvlConvexHull(Pick(c, {4, 5, 6, 7, 2}));
    EXPECT_TRUE(a->m_isAbsorbed);
    EXPECT_TRUE(a->m_absorber == b->m_self);
    EXPECT_FALSE(b->m_isAbsorbed);
    ASSERT_EQ(b->m_absorbed.size(), 1u);
    EXPECT_EQ(&HullAt(*b->m_absorbed.begin()), a);
    // The union of the two squares: 4e-8 + 4e-8 - 1e-8.
    EXPECT_NEAR(bg::area(b->m_outline), 7e-8, 1e-20);
    // A's corner inside B keeps A's tag; B's corners are B's.
    EXPECT_EQ(c.Owner(2), a);
    EXPECT_EQ(c.Owner(5), b);

    // C holds A's corner (0, 0) inside: the owner A is absorbed, so B is the
    // neighbour, and C takes over B and, through it, A.
    c.Add(-1e-4, -1e-4);
    c.Add(0.5e-4, -1e-4);
    c.Add(0.5e-4, 0.5e-4);
    c.Add(-1e-4, 0.5e-4);
    CQvlConvexHull* cc = new CQvlConvexHull(Pick(c, {8, 9, 10, 11, 0}));
    EXPECT_TRUE(b->m_isAbsorbed);
    EXPECT_TRUE(b->m_absorber == cc->m_self);
    EXPECT_TRUE(a->m_absorber == cc->m_self);
    EXPECT_EQ(cc->m_absorbed.size(), 2u);
    EXPECT_TRUE(b->m_absorbed.empty());
    EXPECT_TRUE(cc->m_neighbours.empty());
    EXPECT_NEAR(bg::area(cc->m_outline), 7e-8 + 2.25e-8 - 0.25e-8, 1e-20);

    cc->RemoveFromRegistry();
    b->RemoveFromRegistry();
    a->RemoveFromRegistry();
}

// Two turned hulls that overlap merge into their union far from the origin
// as at it: a cluster spans kTolSnap, far less than what products of
// coordinates at 2e9 keep.
TEST_F(ConvexHullTest, OverlappingHullsMergeFarOutAsAtTheOrigin)
{
    for (double offset : {0.0, 5e6, 1e8, 2e9})
    {
        SCOPED_TRACE(offset);
        // Two squares of side 4e-4 turned by 30 degrees, the second moved
        // by (2e-4, 1e-4) along the first's sides: their union has area
        // 2 * 16e-8 - 2e-4 * 3e-4 = 26e-8.
        const double c = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
        auto at = [&](double u, double v) { return std::make_pair(offset + c * u - sn * v, offset + sn * u + c * v); };
        Cluster k{at(0, 0), at(4e-4, 0), at(4e-4, 4e-4), at(0, 4e-4),
                  at(2e-4, 1e-4), at(6e-4, 1e-4), at(6e-4, 5e-4), at(2e-4, 5e-4)};
        CQvlConvexHull* a = new CQvlConvexHull(Pick(k, {0, 1, 2, 3}));
        CQvlConvexHull* b = new CQvlConvexHull(Pick(k, {4, 5, 6, 7, 2}));
        EXPECT_TRUE(a->m_isAbsorbed);
        ASSERT_FALSE(b->m_isAbsorbed);
        // The area about the outline's first point.
        const auto& ring = b->m_outline.outer();
        double twice = 0.0;
        for (std::size_t i = 1; i + 1 < ring.size(); ++i)
            twice += (ring[i].x() - ring[0].x()) * (ring[i + 1].y() - ring[0].y()) -
                     (ring[i + 1].x() - ring[0].x()) * (ring[i].y() - ring[0].y());
        EXPECT_NEAR(twice / 2, 26e-8, 1e-10);
        EXPECT_TRUE(b->m_outline.inners().empty());
        b->RemoveFromRegistry();
        a->RemoveFromRegistry();
    }
}

TEST_F(ConvexHullTest, HullsMeetingAtOneVertexStayApart)
{
    // B's corner is A's corner (2e-4, 2e-4): the union is two polygons.
    Cluster c{{0, 0}, {2e-4, 0}, {2e-4, 2e-4}, {0, 2e-4}, {4e-4, 2e-4}, {4e-4, 4e-4}, {2e-4, 4e-4}};
    CQvlConvexHull* a = new CQvlConvexHull(Pick(c, {0, 1, 2, 3}));
    CQvlConvexHull* b = new CQvlConvexHull(Pick(c, {2, 4, 5, 6}));
    EXPECT_FALSE(a->m_isAbsorbed);
    EXPECT_TRUE(b->m_absorbed.empty());
    EXPECT_NEAR(bg::area(b->m_outline), 4e-8, 1e-20);
    EXPECT_NEAR(bg::area(a->m_outline), 4e-8, 1e-20);
    // The shared corner is on B's outline now.
    EXPECT_EQ(c.Owner(2), b);
    b->RemoveFromRegistry();
    a->RemoveFromRegistry();
}

// --- ids and the registry ----------------------------------------------------

TEST_F(ConvexHullTest, IdsFollowCreationOrderAndWrapWithoutOverflow)
{
    Cluster c{{0, 0}, {1e-4, 0}, {0, 2e-4}, {2e-4, 2e-4}};
    CQvlConvexHull* first = new CQvlConvexHull(Pick(c, {0, 1}));
    CQvlConvexHull* second = new CQvlConvexHull(Pick(c, {2, 3}));
    EXPECT_EQ(second->m_hullId, first->m_hullId + 1);
    EXPECT_EQ(g_hullIdCounter, second->m_hullId);
    second->RemoveFromRegistry();
    first->RemoveFromRegistry();

    // From the greatest int32 the counter goes on at the least.
    const std::int32_t saved = g_hullIdCounter;
    g_hullIdCounter = std::numeric_limits<std::int32_t>::max();
    Cluster d{{0, 0}, {1e-4, 0}};
    CQvlConvexHull* wrapped = new CQvlConvexHull(d.members);
    EXPECT_EQ(wrapped->m_hullId, std::numeric_limits<std::int32_t>::min());
    EXPECT_TRUE(g_hullRegistry.find(wrapped->m_hullId) == wrapped->m_self);
    wrapped->RemoveFromRegistry();
    g_hullIdCounter = saved;
}

TEST_F(ConvexHullTest, FailedConstructionLeavesNoRegistryEntry)
{
    const struct
    {
        const char* name;
        FaultKind kind;
        int value;
    } cases[] = {
        {"exhausted heap", FaultKind::kBadAlloc, 0},
        {"abort", FaultKind::kInt, kStatusAbort},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Cluster cluster{{0, 0}, {1e-4, 0}, {0, 1e-4}};
        const std::int32_t before = g_hullIdCounter;
        {
            ScopedFault fault(FaultPlan{QvlFaultSite::kHullBuild, 0, c.kind, c.value});
            if (c.kind == FaultKind::kBadAlloc)
                EXPECT_THROW(new CQvlConvexHull(cluster.members), std::bad_alloc);
            else
                EXPECT_THROW(new CQvlConvexHull(cluster.members), int);
        }
        EXPECT_TRUE(g_hullRegistry.empty());
        EXPECT_EQ(g_hullIdCounter, before + 1);
        EXPECT_TRUE(cluster.Slot(0).empty());
        // The next hull registers as usual.
        CQvlConvexHull* hull = new CQvlConvexHull(cluster.members);
        EXPECT_EQ(g_hullRegistry.size(), 1u);
        hull->RemoveFromRegistry();
    }
}

// --- box, crossings, holes, outline elements ----------------------------------

TEST_F(ConvexHullTest, BoxAreaOfOutlineAndChain)
{
    Cluster square{{0, 0}, {2e-4, 0}, {2e-4, 1e-4}, {0, 1e-4}};
    Cluster chain{{0, 0}, {3e-4, 4e-4}};
    CQvlConvexHull* s = Build(square);
    CQvlConvexHull* l = Build(chain);
    EXPECT_NEAR(s->BoxArea(), 2e-8, 1e-22);
    EXPECT_NEAR(l->BoxArea(), 1.2e-7, 1e-21);
    l->RemoveFromRegistry();
    s->RemoveFromRegistry();
}

TEST_F(ConvexHullTest, CrossingsAppendParametersAndInsertPointsAwayFromCorners)
{
    // The square's ring: (1e-4,1e-4) (0,1e-4) (0,0) (1e-4,0) (1e-4,1e-4).
    const std::string square = PointsText({{1e-4, 1e-4}, {0, 1e-4}, {0, 0}, {1e-4, 0}, {1e-4, 1e-4}});
    const struct
    {
        const char* name;
        double x1, y1, x2, y2;
        std::size_t params;
        std::string ring;
    } cases[] = {
        {"line from inside through the top edge", 5e-5, 5e-5, 5e-5, 1.0, 1u,
         PointsText({{1e-4, 1e-4}, {5e-5, 1e-4}, {0, 1e-4}, {0, 0}, {1e-4, 0}, {1e-4, 1e-4}})},
        {"line through two corners: each edge at a corner reports it", -1, -1, 1, 1, 4u, square},
        {"line passing by", 2e-4, -1, 2e-4, 1, 0u, square},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Cluster cluster{{0, 0}, {1e-4, 0}, {0, 1e-4}, {1e-4, 1e-4}};
        CQvlConvexHull* hull = Build(cluster);
        qvltest::OwnedList line{qvltest::Line(c.x1, c.y1, c.x2, c.y2)};
        std::list<double> params{-7.0}; // appended to, never cleared
        EXPECT_EQ(hull->InsertCrossings(*line.list.front(), params), kStatusDone);
        EXPECT_EQ(params.size(), c.params + 1);
        EXPECT_EQ(params.front(), -7.0);
        EXPECT_EQ(PointsText(hull->m_outline.outer()), c.ring);
        // Each parameter is that of a crossing point on the line.
        for (auto it = std::next(params.begin()); it != params.end(); ++it)
        {
            const AcGePoint2d p = line.list.front()->PointAt(*it);
            EXPECT_TRUE(bg::covered_by(QvlPoint(p.x, p.y), hull->m_outline) ||
                        bg::distance(QvlPoint(p.x, p.y), hull->m_outline) < 1e-12);
        }
        hull->RemoveFromRegistry();
    }

    // A chain takes no crossings.
    Cluster chain{{0, 0}, {1e-4, 0}};
    CQvlConvexHull* hull = Build(chain);
    qvltest::OwnedList line{qvltest::Line(5e-5, -1, 5e-5, 1)};
    std::list<double> params;
    hull->InsertCrossings(*line.list.front(), params);
    EXPECT_TRUE(params.empty());
    EXPECT_EQ(hull->m_linestring.size(), 2u);
    hull->RemoveFromRegistry();
}

TEST_F(ConvexHullTest, PruneRemovesHolesWithinTheRadiusInclusive)
{
    Cluster c{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    CQvlConvexHull* hull = Build(c);
    // Clockwise diamonds about their centres: radius 0.25 and 0.375.
    auto diamond = [](double cx, double cy, double r) {
        QvlHullRing ring{{cx + r, cy}, {cx, cy - r}, {cx - r, cy}, {cx, cy + r}, {cx + r, cy}};
        return ring;
    };
    hull->m_outline.inners().push_back(diamond(1, 1, 0.25));
    hull->m_outline.inners().push_back(diamond(3, 3, 0.375));

    hull->PruneSmallHoles(0.25 - 1e-12);
    EXPECT_EQ(hull->m_outline.inners().size(), 2u);
    hull->PruneSmallHoles(0.25);
    ASSERT_EQ(hull->m_outline.inners().size(), 1u);
    EXPECT_EQ(hull->m_outline.inners().front().front().x(), 3.375);
    hull->PruneSmallHoles(0.375);
    EXPECT_TRUE(hull->m_outline.inners().empty());
    hull->RemoveFromRegistry();
}

TEST_F(ConvexHullTest, OutlineElementsFollowTheOuterRingThenEachHole)
{
    Cluster c{{0, 0}, {4, 0}, {2, 4}};
    CQvlConvexHull* hull = Build(c);
    ASSERT_EQ(hull->m_outline.outer().size(), 4u);
    hull->m_outline.inners().push_back(QvlHullRing{{1.5, 1}, {1.5, 2}, {2.5, 2}, {2.5, 1}, {1.5, 1}});

    qvltest::OwnedList out{qvltest::Line(9, 9, 10, 10)};
    EXPECT_EQ(hull->MakeOutlineElements(out.list), kStatusDone);
    ASSERT_EQ(out.list.size(), 1u + 7u);
    std::vector<QvlPoint> starts;
    auto it = std::next(out.list.begin());
    const auto& outer = hull->m_outline.outer();
    for (std::size_t i = 0; i < 3; ++i, ++it)
    {
        EXPECT_EQ((*it)->StartPoint().x, outer[i].x());
        EXPECT_EQ((*it)->EndPoint().y, outer[i + 1].y());
    }
    const auto& hole = hull->m_outline.inners().front();
    for (std::size_t i = 0; i < 4; ++i, ++it)
    {
        EXPECT_EQ((*it)->StartPoint().x, hole[i].x());
        EXPECT_EQ((*it)->StartPoint().y, hole[i].y());
        EXPECT_EQ((*it)->EndPoint().x, hole[i + 1].x());
        EXPECT_EQ((*it)->EndPoint().y, hole[i + 1].y());
    }
    hull->RemoveFromRegistry();
}

// Two outlines sharing three edges exactly, from random linework: the
// geometry library reports their union as one polygon that is only the
// first outline. The earlier hull must not be lost that way: either the
// new outline covers it, or it stays a hull of its own.
TEST_F(ConvexHullTest, UnionThatDropsAnOutlineIsNotTaken)
{
    Cluster c{// A's outline
              {1.0005867072563095, 1.0230478698511067}, {1.0005865551595199, 1.023268553873165},
              {0.99960323609244939, 1.0233383673463377}, {0.99958158129941643, 1.023258441385626},
              {1.0001279091003767, 1.0223934834824782}, {1.0003544376894054, 1.0227165824724112},
              {1.0004516195202346, 1.0228551934597281},
              // B's other points
              {1.0005873806193952, 1.0220708572880515}, {1.0005870439378524, 1.0225593635695791},
              {0.99990138051134791, 1.0220703844925452}, {1.0001391751942921, 1.0213797496478909},
              {1.0005879869703203, 1.0211910756609299}, {1.0005876837948577, 1.0216309664744907}};
    CQvlConvexHull* a = new CQvlConvexHull(Pick(c, {0, 1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(a->m_outline.outer().size(), 8u) << PointsText(a->m_outline.outer());
    CQvlConvexHull* b = new CQvlConvexHull(Pick(c, {7, 8, 0, 6, 5, 4, 9, 10, 11, 12}));
    if (a->m_isAbsorbed)
    {
        for (const QvlPoint& p : a->m_outline.outer())
            EXPECT_LT(bg::distance(p, b->m_outline), 1e-12) << PointsText(std::vector<QvlPoint>{p});
    }
    else
    {
        EXPECT_TRUE(b->m_absorbed.empty());
    }
    b->RemoveFromRegistry();
    a->RemoveFromRegistry();
}

} // namespace
