// Gap closing: which ends are joined and how, the order of the list
// afterwards, the diagnostic for non-finite ends, and the three places where
// an integer exception is handled. After every call, also one that ends by
// an exception, the hull registry is empty (checked by the fixture).
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QvlCleanup.h"
#include "QvlFaultInjector.h"
#include "QvlGapClosing.h"
#include "hull_test_util.h"
#include "test_element_util.h"

namespace
{

using qvltest::CleanupThrowAt;
using qvltest::CountLines;
using qvltest::FaultKind;
using qvltest::FaultPlan;
using qvltest::Line;
using qvltest::OwnedList;
using qvltest::Point;
using qvltest::ScopedFault;

struct Seg
{
    double x1, y1, x2, y2;
};

// End points are compared within 1e-12: the end positions that gap closing
// works with have been to grid coordinates and back, which may change them
// in the last bit.
bool IsSegment(const CQvlElement* e, const Seg& s)
{
    auto near = [](double a, double b) { return std::abs(a - b) <= 1e-12; };
    return e->m_type == kElementLine && near(e->StartPoint().x, s.x1) && near(e->StartPoint().y, s.y1) &&
           near(e->EndPoint().x, s.x2) && near(e->EndPoint().y, s.y2);
}

std::string Describe(const QvlElementList& list)
{
    std::string s;
    char buf[160];
    for (const CQvlElement* e : list)
    {
        std::snprintf(buf, sizeof buf, "#%d(%.9g,%.9g)-(%.9g,%.9g) ", e->m_id, e->StartPoint().x, e->StartPoint().y,
                      e->EndPoint().x, e->EndPoint().y);
        s += buf;
    }
    return s;
}

class GapClosingTest : public qvltest::HullRegistryTest
{
};

// --- lists that need no hull -----------------------------------------------

TEST_F(GapClosingTest, EmptyListIsLeftAlone)
{
    OwnedList list;
    const auto hullIds = g_hullIdCounter;
    EXPECT_EQ(CloseElementGaps(list.list), kStatusEmpty);
    EXPECT_TRUE(list.list.empty());
    EXPECT_EQ(g_hullIdCounter, hullIds);
}

TEST_F(GapClosingTest, ListsWithoutClustersKeepTheirElementsAndOrder)
{
    const struct
    {
        const char* name;
        std::vector<Seg> lines;
        std::vector<std::size_t> kept; // input positions, in result order
    } cases[] = {
        {"square with exact corners",
         {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}},
         {0, 1, 2, 3}},
        {"the square entered twice: the second copies go",
         {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}, {1, 1, 0, 1}, {0, 0, 0, 1}},
         {0, 1, 2, 3}},
        // The least coordinates are 0.5: the grid origin is (0, 0), so the ends
        // keep their exact positions.
        {"ends exactly kTolSnap apart are not joined", {{2, 0.5, 0.5, 0.5}, {0.501, 0.5, 2, 2}}, {0, 1}},
        {"a line of 5e-7 goes, with the chain of its own ends", {{0, 0, 1, 0}, {5, 5, 5 + 5e-7, 5}}, {0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OwnedList list;
        std::vector<CQvlElement*> made;
        for (const Seg& s : c.lines)
        {
            made.push_back(Line(s.x1, s.y1, s.x2, s.y2));
            list.list.push_back(made.back());
        }
        EXPECT_EQ(CloseElementGaps(list.list), kStatusDone);
        QvlElementList expected;
        for (std::size_t k : c.kept)
            expected.push_back(made[k]);
        EXPECT_EQ(list.list, expected) << Describe(list.list);
    }
}

TEST_F(GapClosingTest, PointElementsTakePartAndAreDestroyed)
{
    const struct
    {
        const char* name;
        AcGePoint2d point;
        bool joined; // a new element joins the line's end and the point
    } cases[] = {
        {"on the line's end: one end, nothing to join", {1, 0}, false},
        {"far away", {5, 5}, false},
        {"0.0005 beyond the line's end", {1.0005, 0}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CQvlElement* line = Line(0, 0, 1, 0);
        OwnedList list{line, Point(c.point.x, c.point.y)};
        CloseElementGaps(list.list);
        ASSERT_EQ(list.list.size(), c.joined ? 2u : 1u) << Describe(list.list);
        EXPECT_EQ(list.list.front(), line);
        if (c.joined)
        {
            EXPECT_TRUE(IsSegment(list.list.back(), {1, 0, 1.0005, 0})) << Describe(list.list);
        }
    }
}

// --- joined ends ---------------------------------------------------------------

TEST_F(GapClosingTest, TwoEndsHalfTheSnapApartAreJoinedByOneElement)
{
    // The sloped line comes first in the list; the horizontal one (extent
    // area 0) goes before it afterwards.
    CQvlElement* sloped = Line(1.0003, 0.0004, 2, 1);
    CQvlElement* flat = Line(0, 0, 1, 0);
    OwnedList list{sloped, flat};
    const auto hullIds = g_hullIdCounter;
    EXPECT_EQ(CloseElementGaps(list.list), kStatusDone);
    ASSERT_EQ(list.list.size(), 3u) << Describe(list.list);
    EXPECT_EQ(list.list.front(), flat);
    EXPECT_EQ(*std::next(list.list.begin()), sloped);
    // The chain starts at the end of lesser y.
    EXPECT_TRUE(IsSegment(list.list.back(), {1, 0, 1.0003, 0.0004})) << Describe(list.list);
    EXPECT_EQ(g_hullIdCounter, hullIds + 1);
}

// Coordinates with few binary digits, so that the ends keep their exact
// positions through the grid passes: a = 2^-11 (about 0.000488), b = a / 2,
// h = 0.8 a, and xb = 1561 x 2^-20 (about 0.0014887).
const double a = 0.00048828125;
const double b = 0.000244140625;
const double h = 0.000390625;
const double xb = 0.001488685607910156250;

// Two clusters: three line ends at (0, 0), (a, 0) and (b, h), none joined to
// another (a triangular hull T), and two ends a apart on the vertical x = xb
// (a chain B). T's corner (a, 0) and B's end (xb, 0) lie 0.0010004 apart:
// too far for one cluster, near enough for a bridge.
struct TwoClusters
{
    TwoClusters()
        : l5(Line(2, 1, xb, a)), l1(Line(-1, -1, 0, 0)), l4(Line(2, 0, xb, 0)), l2(Line(1 + a, -1, a, 0)),
          l3(Line(b, 1 + h, b, h)), list{l5, l1, l4, l2, l3}
    {
    }
    CQvlElement* l5;
    CQvlElement* l1;
    CQvlElement* l4;
    CQvlElement* l2;
    CQvlElement* l3;
    OwnedList list;
};

TEST_F(GapClosingTest, BridgesPiecesAndOutlinesFollowTheLongElements)
{
    TwoClusters t;
    const int l1 = t.l1->m_id, l2 = t.l2->m_id, l3 = t.l3->m_id;
    const auto hullIds = g_hullIdCounter;
    EXPECT_EQ(CloseElementGaps(t.list.list), kStatusDone);
    EXPECT_EQ(g_hullIdCounter, hullIds + 2);

    const std::vector<const CQvlElement*> got(t.list.list.begin(), t.list.list.end());
    ASSERT_EQ(got.size(), 10u) << Describe(t.list.list);
    // Unsplit long lines by extent area: l4 (0) before l5.
    EXPECT_EQ(got[0], t.l4);
    EXPECT_EQ(got[1], t.l5);
    // The bridge: from T (processed second) to B (the chain's box area, 0,
    // is the least).
    EXPECT_TRUE(IsSegment(got[2], {a, 0, xb, 0})) << Describe(t.list.list);
    // The lines meeting T's corners cross its outline there: each is replaced
    // by one piece equal to it, in ascending id of the lines.
    EXPECT_TRUE(IsSegment(got[3], {-1, -1, 0, 0}));
    EXPECT_TRUE(IsSegment(got[4], {1 + a, -1, a, 0}));
    EXPECT_TRUE(IsSegment(got[5], {b, 1 + h, b, h}));
    EXPECT_GT(got[3]->m_id, l3);
    EXPECT_GT(got[4]->m_id, got[3]->m_id);
    EXPECT_GT(got[5]->m_id, got[4]->m_id);
    (void)l1;
    (void)l2;
    // Outlines by box area: B's chain, then T's three edges in ring order
    // (counter-clockwise from the smallest polar angle about the centroid).
    EXPECT_TRUE(IsSegment(got[6], {xb, 0, xb, a}));
    EXPECT_TRUE(IsSegment(got[7], {b, h, 0, 0}));
    EXPECT_TRUE(IsSegment(got[8], {0, 0, a, 0}));
    EXPECT_TRUE(IsSegment(got[9], {a, 0, b, h}));
}

TEST_F(GapClosingTest, ThreeEndsWithinTheSnapGiveATriangleWhoseEdgesEndTheList)
{
    OwnedList list{Line(-1, -1, 0, 0), Line(1 + a, -1, a, 0), Line(b, 1 + h, b, h)};
    const auto hullIds = g_hullIdCounter;
    CloseElementGaps(list.list);
    EXPECT_EQ(g_hullIdCounter, hullIds + 1);
    ASSERT_EQ(list.list.size(), 6u) << Describe(list.list);
    auto it = std::next(list.list.begin(), 3);
    EXPECT_TRUE(IsSegment(*it++, {b, h, 0, 0})) << Describe(list.list);
    EXPECT_TRUE(IsSegment(*it++, {0, 0, a, 0}));
    EXPECT_TRUE(IsSegment(*it++, {a, 0, b, h}));
}

TEST_F(GapClosingTest, NonFiniteEndIsReportedAndTheCallGoesOn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        double x, y;
        int lines; // diagnostic lines: one per non-finite coordinate
    } cases[] = {{"NaN x", nan, 0, 1}, {"infinite x and y", inf, -inf, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        qvlhost::ClearRecords();
        CQvlElement* bad = Line(c.x, c.y, 2, 2);
        OwnedList list{Line(0, 0, 1, 0), bad};
        EXPECT_EQ(CloseElementGaps(list.list), kStatusDone);
        const std::string text = "\n---Type: <0>, Id: <" + std::to_string(bad->m_id) + ">, DequeSize: <2>";
        EXPECT_EQ(CountLines(std::wstring(text.begin(), text.end())), c.lines);
        EXPECT_EQ(list.list.size(), 2u);
    }
}

// --- integer exceptions and the registry ----------------------------------------

enum class Step
{
    kCoincidentEnds, // through the clean-up step hook of MarkCoincidentEndPoints
    kSite,           // through a fault site
};

TEST_F(GapClosingTest, AbortIsPassedOnOtherIntegersEndTheirStep)
{
    const struct
    {
        const char* name;
        Step step;
        QvlFaultSite site;
        int after;
        FaultKind kind;
        int value;
        bool throws;
        // After the call: the number of elements in the list, and whether the
        // outline elements of T (its edge (0, 0)-(a, 0)) are there.
        std::size_t size;
        bool outlines;
    } cases[] = {
        // Aborts: the list holds what the steps before left (all five lines,
        // reordered by the hull pass where it ran); nothing new is added.
        {"abort while coincident ends are marked", Step::kCoincidentEnds, QvlFaultSite::kGapCluster, 0,
         FaultKind::kInt, kStatusAbort, true, 5, false},
        {"abort at the first cluster", Step::kSite, QvlFaultSite::kGapCluster, 0, FaultKind::kInt, kStatusAbort,
         true, 5, false},
        {"abort building the second hull", Step::kSite, QvlFaultSite::kHullBuild, 1, FaultKind::kInt,
         kStatusAbort, true, 5, false},
        {"abort while crossings are collected", Step::kSite, QvlFaultSite::kHullCrossing, 0, FaultKind::kInt,
         kStatusAbort, true, 5, false},
        {"abort while bridging", Step::kSite, QvlFaultSite::kHullBridge, 0, FaultKind::kInt, kStatusAbort, true,
         5, false},
        // Other integers: the step ends, the call goes on.
        {"other integer while coincident ends are marked", Step::kCoincidentEnds, QvlFaultSite::kGapCluster, 0,
         FaultKind::kInt, 17, false, 10, true},
        {"other integer at the second cluster: one hull", Step::kSite, QvlFaultSite::kGapCluster, 1,
         FaultKind::kInt, 17, false, 0, false},
        {"other integer while crossings are collected: no split, no bridge", Step::kSite,
         QvlFaultSite::kHullCrossing, 0, FaultKind::kInt, 17, false, 9, true},
        {"other integer while bridging: no bridge", Step::kSite, QvlFaultSite::kHullBridge, 0, FaultKind::kInt,
         17, false, 9, true},
        // An exhausted heap is passed on; the hulls are gone all the same and
        // no line is lost.
        {"exhausted heap building a hull", Step::kSite, QvlFaultSite::kHullBuild, 1, FaultKind::kBadAlloc, 0,
         true, 5, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        qvlhost::ClearRecords();
        TwoClusters t;
        bool threw = false;
        {
            std::unique_ptr<CleanupThrowAt> cleanupFault;
            std::unique_ptr<ScopedFault> siteFault;
            if (c.step == Step::kCoincidentEnds)
                cleanupFault.reset(new CleanupThrowAt("MarkCoincidentEndPoints", 0, c.value));
            else
                siteFault.reset(new ScopedFault(FaultPlan{c.site, c.after, c.kind, c.value}));
            try
            {
                EXPECT_EQ(CloseElementGaps(t.list.list), kStatusDone);
            }
            catch (int status)
            {
                threw = true;
                EXPECT_EQ(status, c.value);
            }
            catch (const std::bad_alloc&)
            {
                threw = true;
                EXPECT_EQ(c.kind, FaultKind::kBadAlloc);
            }
        }
        EXPECT_EQ(threw, c.throws);
        EXPECT_TRUE(g_hullRegistry.empty());
        g_hullRegistry.clear();
        if (c.size != 0)
        {
            EXPECT_EQ(t.list.list.size(), c.size) << Describe(t.list.list);
        }
        bool outline = false;
        for (const CQvlElement* e : t.list.list)
            outline = outline || IsSegment(e, {0, 0, a, 0});
        if (c.size != 0)
        {
            EXPECT_EQ(outline, c.outlines) << Describe(t.list.list);
        }
        if (c.throws)
        {
            // Every line of the input is still there, whole.
            for (const Seg& s : {Seg{2, 1, xb, a}, Seg{-1, -1, 0, 0}, Seg{2, 0, xb, 0}, Seg{1 + a, -1, a, 0},
                                 Seg{b, 1 + h, b, h}})
            {
                bool found = false;
                for (const CQvlElement* e : t.list.list)
                    found = found || IsSegment(e, s);
                EXPECT_TRUE(found) << s.x1 << "," << s.y1;
            }
        }
    }
}

} // namespace

// --- exhausted heap while the new elements are checked for duplicates -------

namespace
{

// Whether two line elements cover one stretch: their ends match as unordered
// pairs within kTolPoint.
bool SameStretch(const CQvlElement* p, const CQvlElement* q)
{
    const AcGePoint2d ps = p->StartPoint(), pe = p->EndPoint(), qs = q->StartPoint(), qe = q->EndPoint();
    return (ps.distanceTo(qs) <= kTolPoint && pe.distanceTo(qe) <= kTolPoint) ||
           (ps.distanceTo(qe) <= kTolPoint && pe.distanceTo(qs) <= kTolPoint);
}

} // namespace

// Two long lines joined by a short one, whose two joints are open ends
// within kTolSnap of each other: their hull's outline runs along the short
// line, so the last step meets a duplicate. The heap runs out at each
// element of that step's duplicate pass in turn: the call passes the
// exhausted heap on, and the list holds every stretch of the input once.
TEST_F(GapClosingTest, ExhaustedHeapInTheLastDuplicatePassLeavesEveryStretchOnce)
{
    const std::vector<Seg> input = {{-5, 0, 0, 0}, {0, 0, 0.0005, 0.0005}, {0.0005, 0.0005, 0.0005, 5}};
    auto fill = [&input](OwnedList& list) {
        for (const Seg& s : input)
            list.list.push_back(Line(s.x1, s.y1, s.x2, s.y2));
    };
    // The passages of the duplicate passes in a call that runs to its end:
    // the first pass takes one per input line, the last pass the rest.
    int passages = 0;
    {
        OwnedList list;
        fill(list);
        ScopedFault count(FaultPlan{QvlFaultSite::kCleanupDuplicates, 1 << 30, FaultKind::kInt, 0});
        EXPECT_EQ(CloseElementGaps(list.list), kStatusDone);
        passages = count.Passages();
        // Run to its end, the call leaves no two elements on one stretch.
        for (auto p = list.list.begin(); p != list.list.end(); ++p)
            for (auto q = std::next(p); q != list.list.end(); ++q)
                EXPECT_FALSE(SameStretch(*p, *q)) << Describe(list.list);
    }
    const int firstPass = static_cast<int>(input.size());
    ASSERT_GT(passages, firstPass + 1) << "the last duplicate pass must see several elements";

    for (int after = firstPass; after < passages; ++after)
    {
        SCOPED_TRACE("heap exhausted at passage " + std::to_string(after));
        OwnedList list;
        fill(list);
        {
            ScopedFault fault(FaultPlan{QvlFaultSite::kCleanupDuplicates, after, FaultKind::kBadAlloc, 0});
            EXPECT_THROW(CloseElementGaps(list.list), std::bad_alloc);
        }
        EXPECT_TRUE(g_hullRegistry.empty());
        g_hullRegistry.clear();
        for (auto p = list.list.begin(); p != list.list.end(); ++p)
            for (auto q = std::next(p); q != list.list.end(); ++q)
                EXPECT_FALSE(SameStretch(*p, *q)) << "two elements on one stretch: " << Describe(list.list);
        for (const Seg& s : input)
        {
            bool found = false;
            for (const CQvlElement* e : list.list)
                found = found || IsSegment(e, s);
            EXPECT_TRUE(found) << "lost: " << s.x1 << "," << s.y1 << " - " << s.x2 << "," << s.y2;
        }
    }
}
