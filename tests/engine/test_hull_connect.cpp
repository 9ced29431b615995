// Hull connection pass: grouping by box area, crossings per element, bridges
// between hulls closer than kTolSnap + kTolPoint, one bridge per direction,
// and the order of the lists afterwards.
//
// Every test removes its hulls; the fixture checks that the registry is
// empty at the end.
#include <cmath>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QvlCleanup.h"
#include "QvlFaultInjector.h"
#include "QvlHullConnect.h"
#include "hull_test_util.h"
#include "test_element_util.h"

namespace
{

using qvltest::Cluster;
using qvltest::FaultKind;
using qvltest::FaultPlan;
using qvltest::Line;
using qvltest::OwnedList;
using qvltest::Point;
using qvltest::ScopedFault;

const double kBridgeLimit = kTolSnap + kTolPoint;

// Hulls of the test, removed from the registry at the end.
class HullConnectTest : public qvltest::HullRegistryTest
{
protected:
    void TearDown() override
    {
        for (CQvlConvexHull* h : hulls)
            h->RemoveFromRegistry();
        hulls.clear();
        qvltest::HullRegistryTest::TearDown();
    }

    // The polygon hull of the rectangle (x, y)-(x + w, y + h).
    CQvlConvexHull* Rect(double x, double y, double w, double h)
    {
        Cluster c{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        hulls.push_back(new CQvlConvexHull(c.members));
        return hulls.back();
    }
    // The chain of two points.
    CQvlConvexHull* Chain(double x1, double y1, double x2, double y2)
    {
        Cluster c{{x1, y1}, {x2, y2}};
        hulls.push_back(new CQvlConvexHull(c.members));
        return hulls.back();
    }

    QvlHullList hulls;
};

struct Seg
{
    double x1, y1, x2, y2;
};

bool IsSegment(const CQvlElement& e, const Seg& s)
{
    return e.m_type == kElementLine && e.StartPoint().x == s.x1 && e.StartPoint().y == s.y1 &&
           e.EndPoint().x == s.x2 && e.EndPoint().y == s.y2;
}

// --- no hulls, grouping ------------------------------------------------------

TEST_F(HullConnectTest, NoHullsDoesNothing)
{
    OwnedList elements{Line(0, 0, 5, 5), Point(1, 1), Line(0, 0, 1, 0)};
    const auto ids = elements.Ids();
    QvlElementList out;
    QvlCrossingParams crossings;
    EXPECT_EQ(ConnectHulls(hulls, elements.list, out, crossings), kStatusEmpty);
    EXPECT_EQ(elements.Ids(), ids);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(crossings.empty());
}

TEST_F(HullConnectTest, GroupsHoldBoxAreasUpToRatioTimesTheirFirst)
{
    const struct
    {
        const char* name;
        std::vector<double> areas; // in list order
        std::vector<std::vector<double>> groups;
    } cases[] = {
        {"limits 1.3 (inclusive) and 1.31 x 1.3", {2, 1.3, 1, 1.7, 1.31, 1.2}, {{1, 1.2, 1.3}, {1.31, 1.7}, {2}}},
        {"1.71 is beyond 1.31 x 1.3", {1.71, 1.31}, {{1.31}, {1.71}}},
        {"one hull", {5}, {{5}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        double x = 0;
        for (double a : c.areas)
        {
            Rect(x, 0, 1, a); // box area 1 x a
            x += 10;
        }
        std::vector<std::vector<CQvlConvexHull*>> groups;
        EXPECT_EQ(GroupHullsByBoxArea(hulls, groups), kStatusDone);
        std::vector<std::vector<double>> got;
        for (const auto& g : groups)
        {
            got.emplace_back();
            for (const CQvlConvexHull* h : g)
                got.back().push_back(h->BoxArea());
        }
        EXPECT_EQ(got, c.groups);
        // The list itself is sorted by box area.
        std::vector<double> sorted;
        for (const CQvlConvexHull* h : hulls)
            sorted.push_back(h->BoxArea());
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
        for (CQvlConvexHull* h : hulls)
            h->RemoveFromRegistry();
        hulls.clear();
    }
}

// --- crossings ---------------------------------------------------------------

TEST_F(HullConnectTest, SingleHullCollectsCrossingsAndMakesNoBridge)
{
    CQvlConvexHull* hull = Rect(0, 0, 1e-4, 1e-4);
    // A vertical line through the square, a long line elsewhere and a point
    // element: the list comes back by extent area, the point last.
    OwnedList elements{Line(-5, -5, 5, 5.5), Point(3, 3), Line(5e-5, -1, 5e-5, 1)};
    CQvlElement* vertical = elements.list.back();
    CQvlElement* diagonal = elements.list.front();
    CQvlElement* point = *std::next(elements.list.begin());
    QvlElementList out;
    QvlCrossingParams crossings;
    EXPECT_EQ(ConnectHulls(hulls, elements.list, out, crossings), kStatusDone);

    EXPECT_TRUE(out.empty());
    EXPECT_EQ(elements.list, (QvlElementList{vertical, diagonal, point}));
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_EQ(*crossings.begin()->first, vertical);
    const auto& params = boost::any_cast<const std::list<double>&>(crossings.begin()->second);
    ASSERT_EQ(params.size(), 2u);
    // Top edge first (the ring starts at the top-right corner), then bottom.
    EXPECT_NEAR(vertical->PointAt(params.front()).y, 1e-4, 1e-15);
    EXPECT_NEAR(vertical->PointAt(params.back()).y, 0.0, 1e-15);
    EXPECT_EQ(hull->m_outline.outer().size(), 7u);
}

TEST_F(HullConnectTest, ElementCrossingTwoHullsGetsOneEntryFirstMetHullFirst)
{
    // The smaller hull (first group) lies farther along the line.
    Rect(1, 0, 1e-4, 1e-4);
    Rect(0, 0, 2e-4, 2e-4);
    OwnedList elements{Line(-1, 5e-5, 2, 5e-5)};
    CQvlElement* line = elements.list.front();
    QvlElementList out;
    QvlCrossingParams crossings;
    ConnectHulls(hulls, elements.list, out, crossings);
    ASSERT_EQ(crossings.size(), 1u);
    const auto& params = boost::any_cast<const std::list<double>&>(crossings.begin()->second);
    std::vector<double> xs;
    for (double t : params)
        xs.push_back(line->PointAt(t).x);
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_NEAR(xs[0], 1.0, 1e-12);
    EXPECT_NEAR(xs[1], 1.0001, 1e-12);
    EXPECT_NEAR(xs[2], 0.0, 1e-12);
    EXPECT_NEAR(xs[3], 0.0002, 1e-12);
    EXPECT_TRUE(out.empty());
}

// --- bridges -------------------------------------------------------------------

TEST_F(HullConnectTest, BridgeJoinsHullsCloserThanTheLimit)
{
    // H: the square (-1e-4, 0)-(0, 1e-4), first (smaller box). The other
    // hull's nearest corner lies `gap` to the right of H's corner (0, 0).
    const struct
    {
        const char* name;
        double gap;
        bool chain; // the other hull is a vertical chain instead of a square
        bool bridge;
    } cases[] = {
        {"0.0005 apart: one bridge", 0.0005, false, true},
        {"just below the limit", std::nextafter(kBridgeLimit, 0.0), false, true},
        {"exactly kTolSnap + kTolPoint: none", kBridgeLimit, false, false},
        {"a chain 0.0005 away takes part", 0.0005, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rect(-1e-4, 0, 1e-4, 1e-4);
        if (c.chain)
            Chain(c.gap, -3e-4, c.gap, 0);
        else
            Rect(c.gap, 0, 2e-4, 2e-4);
        OwnedList elements;
        OwnedList out;
        QvlCrossingParams crossings;
        EXPECT_EQ(ConnectHulls(hulls, elements.list, out.list, crossings), kStatusDone);
        EXPECT_TRUE(crossings.empty());
        if (c.bridge)
        {
            ASSERT_EQ(out.list.size(), 1u);
            // From the hull processed second to the one processed first: the
            // chain's box area (0) is the least, so it goes first.
            const Seg expected = c.chain ? Seg{0, 0, c.gap, 0} : Seg{c.gap, 0, 0, 0};
            EXPECT_TRUE(IsSegment(*out.list.front(), expected))
                << out.list.front()->StartPoint().x << " " << out.list.front()->EndPoint().x;
        }
        else
        {
            EXPECT_TRUE(out.list.empty());
        }
        for (CQvlConvexHull* h : hulls)
            h->RemoveFromRegistry();
        hulls.clear();
    }
}

TEST_F(HullConnectTest, HullsTouchingAtOneVertexGetNoBridge)
{
    Rect(0, 0, 1e-4, 1e-4);
    Rect(1e-4, 1e-4, 2e-4, 2e-4);
    OwnedList elements;
    OwnedList out;
    QvlCrossingParams crossings;
    ConnectHulls(hulls, elements.list, out.list, crossings);
    EXPECT_TRUE(out.list.empty());
}

TEST_F(HullConnectTest, NearestPointPairTakesTheOtherHullsPointFirst)
{
    CQvlConvexHull* a = Rect(0, 0, 1e-4, 1e-4);
    CQvlConvexHull* b = Chain(3e-4, 5e-5, 3e-4, 9e-4);
    std::deque<QvlPoint> out{QvlPoint(7, 7)};
    EXPECT_EQ(NearestPointPair(*a, *b, out), kStatusDone);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(qvltest::PointsText(out), qvltest::PointsText({{3e-4, 5e-5}, {1e-4, 1e-4}}));
}

// --- one bridge per direction ---------------------------------------------------

TEST_F(HullConnectTest, OfCodirectionalBridgesFromOnePointOnlyTheShortestStays)
{
    const struct
    {
        const char* name;
        std::vector<Seg> bridges;
        std::vector<std::size_t> kept; // positions in the input
    } cases[] = {
        {"three codirectional, within 1e-6 of one point",
         {{0, 0, 0.0009, 0}, {5e-7, 0, 0.0005, 0}, {0, 4e-7, 0.0007, 4e-7}},
         {1}},
        {"opposite directions", {{0, 0, 0.0005, 0}, {0, 0, -0.0007, 0}}, {0, 1}},
        {"angles 0, pi and 2 pi - tiny: the run does not wrap",
         {{0, 0, 0.0005, 0}, {0, 0, -0.0006, 0}, {0, 0, 0.0007, -1e-16}},
         {0, 1, 2}},
        {"angles 0, tiny and pi: 0 and tiny form a run",
         {{0, 0, 0.0005, 0}, {0, 0, -0.0006, 0}, {0, 0, 0.0007, 1e-16}},
         {0, 1}},
        {"one bridge", {{0, 0, 0.0009, 0}}, {0}},
        {"ends 2e-6 apart are not one point", {{0, 0, 0.0009, 0}, {2e-6, 0, 0.0005, 0}}, {0, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OwnedList bridges;
        std::vector<CQvlElement*> made;
        for (const Seg& s : c.bridges)
        {
            made.push_back(Line(s.x1, s.y1, s.x2, s.y2));
            bridges.list.push_back(made.back());
        }
        EXPECT_EQ(KeepShortestBridges(bridges.list), kStatusDone);
        QvlElementList expected;
        for (std::size_t k : c.kept)
            expected.push_back(made[k]);
        EXPECT_EQ(bridges.list, expected);
    }
}

// --- integer exceptions while bridging ----------------------------------------------

TEST_F(HullConnectTest, IntegerWhileBridgingEndsTheBridgesOrIsPassedOn)
{
    const struct
    {
        const char* name;
        int value;
    } cases[] = {{"other integer: no bridge, done", 17}, {"abort: passed on", kStatusAbort}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rect(-1e-4, 0, 1e-4, 1e-4);
        Rect(0.0005, 0, 2e-4, 2e-4);
        Rect(0.0005, 0.0005, 2e-4, 2e-4);
        OwnedList elements{Line(-5e-5, -1, -5e-5, 1)};
        OwnedList out;
        QvlCrossingParams crossings;
        {
            // The second candidate throws: one bridge has been made by then.
            ScopedFault fault(FaultPlan{QvlFaultSite::kHullBridge, 1, FaultKind::kInt, c.value});
            if (c.value == kStatusAbort)
                EXPECT_THROW(ConnectHulls(hulls, elements.list, out.list, crossings), int);
            else
                EXPECT_EQ(ConnectHulls(hulls, elements.list, out.list, crossings), kStatusDone);
        }
        EXPECT_TRUE(out.list.empty());
        // The crossings were collected before.
        EXPECT_EQ(crossings.size(), 1u);
        EXPECT_EQ(elements.list.size(), 1u);
        for (CQvlConvexHull* h : hulls)
            h->RemoveFromRegistry();
        hulls.clear();
    }
}

} // namespace
