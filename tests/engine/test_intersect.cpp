// Intersection search: crossings, end snapping at kTolSnap, point elements,
// merged crossing records, lines passing near a crossing, the order of the
// list afterwards, and what each phase does with an integer exception.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QvlFaultInjector.h"
#include "QvlIntersections.h"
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

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Seg
{
    double x1, y1, x2, y2;
};

bool Near(const AcGePoint2d& a, double x, double y)
{
    return std::abs(a.x - x) < 1e-9 && std::abs(a.y - y) < 1e-9;
}

bool SameSegment(const CQvlElement& e, const Seg& s)
{
    return e.m_type == kElementLine && Near(e.StartPoint(), s.x1, s.y1) && Near(e.EndPoint(), s.x2, s.y2);
}

// The elements of the list that lie on the (infinite) line through s, from
// the list front: the pieces of the element s, or s itself.
std::vector<const CQvlElement*> PiecesOf(const QvlElementList& list, const Seg& s)
{
    std::vector<const CQvlElement*> out;
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double len = std::hypot(dx, dy);
    auto onLine = [&](const AcGePoint2d& p) { return std::abs((p.x - s.x1) * dy - (p.y - s.y1) * dx) / len < 1e-9; };
    for (const CQvlElement* e : list)
        if (e->m_type == kElementLine && onLine(e->StartPoint()) && onLine(e->EndPoint()))
            out.push_back(e);
    return out;
}

// The points at which the pieces of s meet, from its start to its end.
std::vector<AcGePoint2d> CutPoints(const QvlElementList& list, const Seg& s)
{
    const auto pieces = PiecesOf(list, s);
    std::vector<AcGePoint2d> cuts;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        cuts.push_back(pieces[i]->EndPoint());
    return cuts;
}

std::string Text(const std::vector<AcGePoint2d>& points)
{
    std::string s;
    for (const auto& p : points)
        s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
    return s;
}

class IntersectTest : public ::testing::Test
{
protected:
    void SetUp() override { qvlhost::ClearRecords(); }
    void TearDown() override { g_qvlFaultHook = nullptr; }
};

// --- pairs, ends and point elements -------------------------------------------

TEST_F(IntersectTest, LinesAreCutWhereTheyCrossOrNearlyTouch)
{
    const struct
    {
        const char* name;
        std::vector<Seg> lines;
        std::vector<AcGePoint2d> points;              // point elements
        std::vector<std::vector<AcGePoint2d>> cuts;   // per line, from its start
    } cases[] = {
        {"crossing in both interiors",
         {{0, 0, 2, 2}, {0, 2, 2, 0}},
         {},
         {{{1, 1}}, {{1, 1}}}},
        {"crossing 5e-7 from the end of one line: only end snapping cuts the other",
         {{0, 0, 2, 0}, {1, -1, 1, 5e-7}},
         {},
         {{{1, 0}}, {}}},
        {"T-junction 0.0009 away: the foot of the end",
         {{0, 0, 2, 0}, {1, 0.0009, 1, 1}},
         {},
         {{{1, 0}}, {}}},
        {"T-junction exactly kTolSnap away: nothing",
         {{0, 0, 2, 0}, {1, 0.001, 1, 1}},
         {},
         {{}, {}}},
        {"T-junction from below, sloped line",
         {{0, 0, 4, 2}, {2, 0.9995, 2, -3}},
         {},
         {{{1.9998, 0.9999}}, {}}},
        {"end on the end of another: no cut",
         {{0, 0, 1, 0}, {1, 0, 2, 1}},
         {},
         {{}, {}}},
        {"point element 0.0004 from a line",
         {{0, 0, 2, 0}},
         {{0.7, 0.0004}},
         {{{0.7, 0}}}},
        {"point element exactly kTolSnap from a line",
         {{0, 0, 2, 0}},
         {{0.7, 0.001}},
         {{}}},
        {"parallel lines 0.0005 apart overlapping in x: each end cuts the other",
         {{0, 0, 2, 0}, {1, 0.0005, 3, 0.0005}},
         {},
         {{{1, 0}}, {{2, 0.0005}}}},
    };
    for (const auto& c : cases)
    {
        OwnedList list;
        for (const Seg& s : c.lines)
            list.list.push_back(Line(s.x1, s.y1, s.x2, s.y2));
        for (const AcGePoint2d& p : c.points)
            list.list.push_back(Point(p.x, p.y));

        EXPECT_EQ(kStatusDone, FindIntersections(list.list)) << c.name;

        for (std::size_t i = 0; i < c.lines.size(); ++i)
        {
            const auto cuts = CutPoints(list.list, c.lines[i]);
            ASSERT_EQ(c.cuts[i].size(), cuts.size()) << c.name << ", line " << i << ": " << Text(cuts);
            for (std::size_t k = 0; k < cuts.size(); ++k)
                EXPECT_TRUE(Near(cuts[k], c.cuts[i][k].x, c.cuts[i][k].y))
                    << c.name << ", line " << i << ": " << Text(cuts);
        }
        // Point elements come back unchanged, at the end.
        auto it = list.list.end();
        for (auto p = c.points.rbegin(); p != c.points.rend(); ++p)
        {
            --it;
            ASSERT_EQ(kElementPoint, (*it)->m_type) << c.name;
            EXPECT_EQ(p->x, (*it)->m_point->x);
            EXPECT_EQ(p->y, (*it)->m_point->y);
        }
        for (const CQvlElement* e : list.list)
            EXPECT_TRUE(e->m_splitParams.empty()) << c.name;
    }
}

TEST_F(IntersectTest, AnUncutLineKeepsItsObject)
{
    OwnedList list{Line(0, 0, 2, 0), Line(1, 5e-7, 1, -1), Line(5, 5, 6, 6)};
    CQvlElement* touching = *std::next(list.list.begin());
    CQvlElement* apart = list.list.back();
    const int touchingId = touching->m_id, apartId = apart->m_id;

    FindIntersections(list.list);

    ASSERT_EQ(4u, list.list.size());
    // Unreplaced: the vertical line (area 0) and the far diagonal (area 1);
    // then the two pieces of the horizontal line.
    auto it = list.list.begin();
    EXPECT_EQ(touching, *it);
    EXPECT_EQ(touchingId, (*it)->m_id);
    EXPECT_EQ(apart, *++it);
    EXPECT_EQ(apartId, (*it)->m_id);
    EXPECT_TRUE(SameSegment(**++it, {0, 0, 1, 0}));
    EXPECT_TRUE(SameSegment(**++it, {1, 0, 2, 0}));
}

// --- crossing records --------------------------------------------------------

TEST_F(IntersectTest, ThreeLinesThroughOnePointMakeOneRecord)
{
    const Seg lines[] = {{-1, 0, 1, 0}, {0, -1, 0, 1}, {-1, -1, 1, 1}};
    OwnedList list;
    for (const Seg& s : lines)
        list.list.push_back(Line(s.x1, s.y1, s.x2, s.y2));

    FindIntersections(list.list);

    // Three pairwise records within kTolPoint: the first keeps all three
    // elements, the two others are left empty.
    EXPECT_EQ(2, CountLines(L"\n*** Empty ***"));
    ASSERT_EQ(6u, list.list.size());
    for (const Seg& s : lines)
    {
        const auto cuts = CutPoints(list.list, s);
        ASSERT_EQ(1u, cuts.size());
        EXPECT_TRUE(Near(cuts[0], 0, 0)) << Text(cuts);
    }
}

TEST_F(IntersectTest, SeparateCrossingsLeaveNoEmptyRecord)
{
    OwnedList list{Line(0, 0, 4, 0), Line(1, -1, 1, 1), Line(3, -1, 3, 1), Line(0, 1, 4, -1)};
    FindIntersections(list.list);
    EXPECT_EQ(0, CountLines(L"\n*** Empty ***"));
    // The horizontal line is cut at x = 1, 2 (the sloped line) and 3.
    const auto cuts = CutPoints(list.list, {0, 0, 4, 0});
    ASSERT_EQ(3u, cuts.size()) << Text(cuts);
    EXPECT_TRUE(Near(cuts[1], 2, 0));
}

// A + crossing at the origin and a line C: y = x + 0.0006, which crosses
// both arms close to the origin and passes 0.00042 from it.
const Seg kArmA{-1, 0, 1, 0};
const Seg kArmB{0, -1, 0, 1};
const Seg kLineC{-1, -0.9994, 1, 1.0006};

void FillPlusAndNearLine(OwnedList& list)
{
    for (const Seg& s : {kArmA, kArmB, kLineC})
        list.list.push_back(Line(s.x1, s.y1, s.x2, s.y2));
}

TEST_F(IntersectTest, ALineNearACrossingGetsItsNearestPoint)
{
    OwnedList list;
    FillPlusAndNearLine(list);
    FindIntersections(list.list);

    // C: its own crossings with A and B, and between them its point nearest
    // to the crossing of A and B.
    const auto cutsC = CutPoints(list.list, kLineC);
    ASSERT_EQ(3u, cutsC.size()) << Text(cutsC);
    EXPECT_TRUE(Near(cutsC[0], -0.0006, 0)) << Text(cutsC);
    EXPECT_TRUE(Near(cutsC[1], -0.0003, 0.0003)) << Text(cutsC);
    EXPECT_TRUE(Near(cutsC[2], 0, 0.0006)) << Text(cutsC);
    // A and B: the crossing with each other and with C; the records of C
    // give them nothing new (their nearest point is the origin).
    const auto cutsA = CutPoints(list.list, kArmA);
    ASSERT_EQ(2u, cutsA.size()) << Text(cutsA);
    EXPECT_TRUE(Near(cutsA[0], -0.0006, 0));
    EXPECT_TRUE(Near(cutsA[1], 0, 0));
    const auto cutsB = CutPoints(list.list, kArmB);
    ASSERT_EQ(2u, cutsB.size()) << Text(cutsB);
    EXPECT_TRUE(Near(cutsB[0], 0, 0));
    EXPECT_TRUE(Near(cutsB[1], 0, 0.0006));
}

// Two lines that run within 1e-7 of each other far from the origin, their
// ends on either side of each other: they cross at so small an angle that the
// place of the crossing along them is ill-conditioned, and the parameters the
// geometry library reports for the two lines name points far apart. Both
// must be cut at one point, else the pieces make two paths between the same
// ends.
TEST_F(IntersectTest, LinesAlongEachOtherAreCutAtOnePlace)
{
    const struct
    {
        const char* name;
        Seg a, b;
    } cases[] = {
        {"a diagonal and its reversed copy, far out",
         {10785041.964832505, 10151788.744747639, 10379720.834591934, 10933627.631002383},
         {10379720.834591929, 10933627.631002268, 10785041.964832438, 10151788.744747963}},
        {"a chord and a piece from its start, far out",
         {10200264.234226154, 10694909.204832200, 10916095.562850596, 10458662.675998729},
         {10200264.234226134, 10694909.204832073, 10573601.782967618, 10571696.240483766}},
        {"a chord and a piece within it, far out",
         {10312927.121289821, 10893680.669049567, 10924364.164766764, 10350283.415541876},
         {10528106.175416190, 10702446.414808640, 10773385.777552664, 10484461.156040847}},
        {"a line and a copy crossing it, at unit scale",
         {0, 0, 10, 5},
         {10, 5 + 1e-7, 0, -1e-7}},
    };
    for (const auto& c : cases)
    {
        OwnedList list{Line(c.a.x1, c.a.y1, c.a.x2, c.a.y2), Line(c.b.x1, c.b.y1, c.b.x2, c.b.y2)};
        FindIntersections(list.list);

        // The places where pieces end, merged within kTolPoint: the ends of
        // the two lines and one cut that both lines share.
        std::vector<AcGePoint2d> places;
        const auto add = [&places](const AcGePoint2d& p) {
            if (std::none_of(places.begin(), places.end(),
                             [&p](const AcGePoint2d& q) { return q.distanceTo(p) <= kTolPoint; }))
                places.push_back(p);
        };
        for (const Seg& s : {c.a, c.b})
        {
            add(AcGePoint2d(s.x1, s.y1));
            add(AcGePoint2d(s.x2, s.y2));
        }
        const std::size_t ends = places.size();
        for (const CQvlElement* e : list.list)
        {
            ASSERT_EQ(kElementLine, e->m_type) << c.name;
            add(e->StartPoint());
            add(e->EndPoint());
        }
        EXPECT_LE(places.size(), ends + 1) << c.name << ": " << Text(places);
    }
}

// --- list order --------------------------------------------------------------

TEST_F(IntersectTest, ListOrderIsUnreplacedByAreaThenPiecesThenPoints)
{
    OwnedList list{Line(10, 10, 12, 12),    // D: area 4, untouched
                   Point(20, 20),           // P1
                   Line(0, 0, 2, 1),        // X1: area 2, crosses X2 at (1, 0.5)
                   Line(5, 0, 8, 0),        // H: area 0
                   Point(30, 30),           // P2
                   Line(0, 1.5, 1.5, 0),    // X2: area 2.25
                   Line(9, 0, 9, 3)};       // V: area 0
    const std::vector<int> ids = list.Ids();
    const int lastId = *std::max_element(ids.begin(), ids.end());

    EXPECT_EQ(kStatusDone, FindIntersections(list.list));

    ASSERT_EQ(9u, list.list.size());
    auto it = list.list.begin();
    EXPECT_EQ(ids[3], (*it)->m_id); // H
    EXPECT_EQ(ids[6], (*++it)->m_id); // V
    EXPECT_EQ(ids[0], (*++it)->m_id); // D
    // Pieces in the order of their sources (X1 before X2), each from its
    // start, with new ascending ids.
    const Seg pieces[] = {{0, 0, 1, 0.5}, {1, 0.5, 2, 1}, {0, 1.5, 1, 0.5}, {1, 0.5, 1.5, 0}};
    int previous = lastId;
    for (const Seg& s : pieces)
    {
        ++it;
        EXPECT_TRUE(SameSegment(**it, s)) << s.x1 << "," << s.y1;
        EXPECT_GT((*it)->m_id, previous);
        previous = (*it)->m_id;
    }
    EXPECT_EQ(ids[1], (*++it)->m_id); // P1
    EXPECT_EQ(ids[4], (*++it)->m_id); // P2
}

TEST_F(IntersectTest, NoLineElementsBuildsNoIndex)
{
    const struct
    {
        const char* name;
        int points;
    } cases[] = {{"empty list", 0}, {"point elements only", 3}};
    for (const auto& c : cases)
    {
        qvlhost::ClearRecords();
        OwnedList list;
        for (int i = 0; i < c.points; ++i)
            list.list.push_back(Point(i * 0.0001, 0));
        const std::vector<int> ids = list.Ids();
        EXPECT_EQ(kStatusDone, FindIntersections(list.list)) << c.name;
        EXPECT_EQ(ids, list.Ids()) << c.name;
        EXPECT_EQ(1, CountLines(L"\nError!")) << c.name;
    }
}

// --- the whole stage ----------------------------------------------------------

TEST_F(IntersectTest, StageCleansSplitsAndCollapsesShortPieces)
{
    // X cut 0.0005 from the end of the horizontal line: that piece becomes
    // two point elements; an invalid element is dropped first; a tiny line
    // of 0.0009 becomes three point elements before the search and cuts
    // the long vertical line at its points.
    OwnedList list{Line(0, 0, 2, 0), Line(1.9995, -1, 1.9995, 1), Line(0, kNaN, 1, 1),
                   Line(5, 0.0002, 5.0009, 0.0002), Line(5.0004, -1, 5.0004, 1)};

    EXPECT_EQ(kStatusDone, IntersectAndSplitElements(list.list));

    bool seenPoint = false;
    int points = 0;
    for (const CQvlElement* e : list.list)
    {
        EXPECT_FALSE(e->m_invalid);
        if (e->m_type == kElementPoint)
        {
            seenPoint = true;
            ++points;
        }
        else
        {
            EXPECT_FALSE(seenPoint) << "line after a point element";
            EXPECT_GT(e->m_length, kTolSnap);
        }
    }
    // The short piece of the horizontal line: its two ends. The tiny line:
    // start, middle, end. The point at (5.0004, 0.0002) cut the vertical
    // line into two pieces longer than kTolSnap.
    EXPECT_EQ(5, points);
    EXPECT_EQ(2u, PiecesOf(list.list, {5.0004, -1, 5.0004, 1}).size());
    const auto cutsH = CutPoints(list.list, {0, 0, 2, 0});
    ASSERT_EQ(0u, cutsH.size()) << Text(cutsH); // one piece left, 0 to 1.9995
    ASSERT_EQ(1u, PiecesOf(list.list, {0, 0, 2, 0}).size());
    EXPECT_TRUE(SameSegment(*PiecesOf(list.list, {0, 0, 2, 0}).front(), {0, 0, 1.9995, 0}));
}

// --- integer exceptions -------------------------------------------------------

// A + crossing with a line near it (see above) and a point element near arm
// A at x = 0.5.
void FillAbortScene(OwnedList& list)
{
    FillPlusAndNearLine(list);
    list.list.push_back(Point(0.5, 0.0004));
}

TEST_F(IntersectTest, AbortInAnyPhaseDestroysHeldPointsAndIsPassedOn)
{
    const struct
    {
        QvlFaultSite site;
        int after;
    } cases[] = {
        {QvlFaultSite::kSearchPhase1, 0},
        {QvlFaultSite::kSearchPhase2, 0},
        {QvlFaultSite::kSearchPhase2, 2},
        {QvlFaultSite::kSearchPhase3, 0},
        {QvlFaultSite::kSearchPhase3, 2},
    };
    for (const auto& c : cases)
    {
        for (bool wholeStage : {false, true})
        {
            OwnedList list;
            FillAbortScene(list);
            std::vector<int> lineIds = list.Ids();
            lineIds.pop_back();
            std::sort(lineIds.begin(), lineIds.end());

            ScopedFault fault(FaultPlan{c.site, c.after, FaultKind::kInt, kStatusAbort});
            int thrown = 0;
            try
            {
                if (wholeStage)
                    IntersectAndSplitElements(list.list);
                else
                    FindIntersections(list.list);
            }
            catch (int status)
            {
                thrown = status;
            }
            const std::string where = std::to_string(static_cast<int>(c.site)) + "/" + std::to_string(c.after) +
                                      (wholeStage ? " stage" : " search");
            EXPECT_EQ(kStatusAbort, thrown) << where;
            // The lines stay in the list uncut; the point element is gone.
            std::vector<int> ids = list.Ids();
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(lineIds, ids) << where;
        }
    }
}

TEST_F(IntersectTest, OtherIntegerEndsOnlyThePhase)
{
    const struct
    {
        const char* name;
        QvlFaultSite site;
        int after;
        std::size_t cutsA, cutsB, cutsC; // cut points of each line afterwards
    } cases[] = {
        {"no fault", QvlFaultSite::kSearchPhase1, 99, 3, 2, 3},
        // The point element's cut of A at x = 0.5 is lost.
        {"phase 1", QvlFaultSite::kSearchPhase1, 0, 2, 2, 3},
        // No pair is tested: only the point element's cut is left.
        {"phase 2 at once", QvlFaultSite::kSearchPhase2, 0, 1, 0, 0},
        // The crossing records are not visited: C misses its point nearest
        // to the crossing of A and B.
        {"phase 3 at once", QvlFaultSite::kSearchPhase3, 0, 3, 2, 2},
    };
    for (const auto& c : cases)
    {
        qvlhost::ClearRecords();
        OwnedList list;
        FillAbortScene(list);
        const int pointId = list.list.back()->m_id;
        {
            ScopedFault fault(FaultPlan{c.site, c.after, FaultKind::kInt, 17});
            EXPECT_EQ(kStatusDone, FindIntersections(list.list)) << c.name;
        }
        EXPECT_EQ(c.cutsA, CutPoints(list.list, kArmA).size()) << c.name;
        EXPECT_EQ(c.cutsB, CutPoints(list.list, kArmB).size()) << c.name;
        EXPECT_EQ(c.cutsC, CutPoints(list.list, kLineC).size()) << c.name;
        EXPECT_EQ(pointId, list.list.back()->m_id) << c.name;
    }
}

TEST_F(IntersectTest, AbortFromRecordMergingIsPassedOn)
{
    OwnedList list;
    FillAbortScene(list);
    const std::size_t lines = list.list.size() - 1;
    CleanupThrowAt fault("MergeIntersectionRecords", 0, kStatusAbort);
    EXPECT_THROW(FindIntersections(list.list), int);
    EXPECT_EQ(lines, list.list.size());
    for (const CQvlElement* e : list.list)
        EXPECT_EQ(kElementLine, e->m_type);
}

TEST_F(IntersectTest, StageEndsQuietlyOnOtherIntegers)
{
    const struct
    {
        int after; // the step after which the sequence is cut
        int value;
        bool throws;
        std::size_t expectedSize;
    } cases[] = {
        // After EraseInvalidElements: the tiny line is not collapsed yet.
        {0, 3, false, 2},
        // After the first collapse: the tiny line is three point elements.
        {1, 3, false, 4},
        {0, kStatusAbort, true, 2},
        {4, kStatusAbort, true, 0 /* not checked */},
    };
    for (const auto& c : cases)
    {
        // A long line, a tiny line far from it, an invalid line.
        OwnedList list{Line(0, 0, 2, 0), Line(5, 5, 5.0009, 5), Line(kNaN, 0, 1, 1)};
        ScopedFault fault(FaultPlan{QvlFaultSite::kSearchSequence, c.after, FaultKind::kInt, c.value});
        if (c.throws)
        {
            EXPECT_THROW(IntersectAndSplitElements(list.list), int) << c.after;
        }
        else
        {
            EXPECT_EQ(kStatusDone, IntersectAndSplitElements(list.list)) << c.after;
        }
        if (c.expectedSize)
        {
            EXPECT_EQ(c.expectedSize, list.list.size()) << c.after;
        }
    }
}

TEST_F(IntersectTest, ExhaustedHeapWhileIndexingLosesNoElement)
{
    for (bool wholeStage : {false, true})
    {
        OwnedList list;
        FillAbortScene(list);
        std::vector<int> ids = list.Ids();
        std::sort(ids.begin(), ids.end());
        ScopedFault fault(FaultPlan{QvlFaultSite::kLayerBuild, 1, FaultKind::kBadAlloc, 0});
        if (wholeStage)
            EXPECT_THROW(IntersectAndSplitElements(list.list), std::bad_alloc);
        else
            EXPECT_THROW(FindIntersections(list.list), std::bad_alloc);
        std::vector<int> after = list.Ids();
        std::sort(after.begin(), after.end());
        // The point element held aside comes back to the list (the stage has
        // replaced it by a new one before the search).
        if (wholeStage)
        {
            EXPECT_EQ(ids.size(), after.size());
            EXPECT_EQ(1, std::count_if(list.list.begin(), list.list.end(),
                                       [](const CQvlElement* e) { return e->m_type == kElementPoint; }));
        }
        else
        {
            EXPECT_EQ(ids, after);
        }
    }
}

// --- closest point -------------------------------------------------------------

TEST_F(IntersectTest, ClosestPointIsOnTheSegment)
{
    OwnedList list{Line(0, 0, 4, 0), Point(3, 3)};
    const CQvlElement& line = *list.list.front();
    const struct
    {
        AcGePoint2d query, expected;
    } cases[] = {
        {{1, 2}, {1, 0}},
        {{-3, 1}, {0, 0}}, // beyond the start: the start, not the foot on the line
        {{9, -1}, {4, 0}},
        {{2.5, 0}, {2.5, 0}},
    };
    for (const auto& c : cases)
    {
        const AcGePoint2d p = line.ClosestPointTo(c.query);
        EXPECT_TRUE(Near(p, c.expected.x, c.expected.y)) << c.query.x << "," << c.query.y;
    }
    const AcGePoint2d own = list.list.back()->ClosestPointTo(AcGePoint2d(0, 0));
    EXPECT_TRUE(Near(own, 3, 3));
}

// An exhausted heap while an element is being split in the last phase: the
// pieces made for it are destroyed and it stays whole; the elements split
// before it are replaced by their pieces. No element is lost and none is
// there twice, so the total length of the list is that of the input.
TEST_F(IntersectTest, ExhaustedHeapWhileSplittingLeavesNoDuplicate)
{
    const struct
    {
        const char* name;
        int after;         // splits that succeed before the failing one
        std::size_t count; // elements in the list afterwards
    } cases[] = {
        {"first split fails: every element whole", 0, 3},
        {"second split fails: the first replaced by its two pieces", 1, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OwnedList list{Line(0, 0, 2, 2), Line(0, 2, 2, 0), Line(5, 5, 6, 5)};
        double before = 0;
        for (const CQvlElement* e : list.list)
            before += e->m_length;
        {
            ScopedFault fault(FaultPlan{QvlFaultSite::kSearchSplit, c.after, FaultKind::kBadAlloc, 0});
            EXPECT_THROW(FindIntersections(list.list), std::bad_alloc);
        }
        double after = 0;
        for (const CQvlElement* e : list.list)
            after += e->m_length;
        EXPECT_EQ(list.list.size(), c.count);
        EXPECT_NEAR(after, before, 1e-12);
    }
}

} // namespace
