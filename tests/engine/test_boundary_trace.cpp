// Boundary tracing: the start pair, the turn by angle and the end of a walk
// (closed on its start edge, or closed elsewhere).
#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QvlBoundaryTrace.h"
#include "QvlFaultInjector.h"
#include "QvlRegion.h"
#include "test_element_util.h"

using qvltest::Line;
using qvltest::OwnedList;

namespace
{

struct Seg
{
    double x1, y1, x2, y2;
};

using XY = std::pair<double, double>;
using Path = std::vector<XY>;

void Fill(OwnedList& owned, const std::vector<Seg>& segs)
{
    for (const Seg& s : segs)
        owned.list.push_back(Line(s.x1, s.y1, s.x2, s.y2));
}

XY Of(const AcGePoint3d& p)
{
    return {p.x, p.y};
}

// The points where the chain's edges leave their nodes, in key order.
Path Vertices(const QvlBoundaryChain& chain)
{
    Path path;
    for (const auto& step : chain.right)
        path.push_back(Of(step.second.TraversalStartPoint()));
    return path;
}

std::vector<float> Keys(const QvlBoundaryChain& chain)
{
    std::vector<float> keys;
    for (const auto& step : chain.right)
        keys.push_back(step.first);
    return keys;
}

// Twice the signed area of the closed path (negative: clockwise).
// Twice the signed area, taken about the first vertex.
double SignedArea2(const Path& path)
{
    if (path.empty())
        return 0.0;
    const XY o = path.front();
    double a = 0.0;
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        const XY& p = path[i];
        const XY& q = path[(i + 1) % path.size()];
        a += (p.first - o.first) * (q.second - o.second) - (q.first - o.first) * (p.second - o.second);
    }
    return a;
}

class TraceTest : public ::testing::Test
{
protected:
    void SetUp() override { qvlhost::ClearRecords(); }
    void TearDown() override { g_qvlFaultHook = nullptr; }

    void Build(const std::vector<Seg>& segs)
    {
        Fill(m_owned, segs);
        BuildNodeNetwork(m_network, m_owned.list);
    }
    void Trace(int mode = kTurnRightmost)
    {
        m_closedElsewhere = true;
        TraceClosedBoundary(m_network, m_chain, mode, m_closedElsewhere, m_repeated);
    }
    // The edge the split removes after a closed trace: key 1.
    void RemoveFirstEdge()
    {
        const CQvlBoundaryNode e = m_chain.right.find(1.0f)->second;
        RemoveEdge(m_network, e.m_node, e);
    }

    OwnedList m_owned;
    QvlNodeNetwork m_network;
    QvlBoundaryChain m_chain;
    bool m_closedElsewhere = false;
    CQvlBoundaryNode m_repeated;
};

const std::vector<Seg> kUnitSquare = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};

TEST_F(TraceTest, UnitSquareIsWalkedClockwiseFromItsLeastCorner)
{
    Build(kUnitSquare);
    CQvlBoundaryNode start, first;
    ChooseStartEdge(m_network, kTurnRightmost, start, first);
    EXPECT_EQ(Of(start.TraversalStartPoint()), XY(1, 0));
    EXPECT_EQ(Of(start.PointAtEnd(start.m_farEnd)), XY(0, 0));
    EXPECT_EQ(Of(first.TraversalStartPoint()), XY(0, 0));
    EXPECT_EQ(Of(first.PointAtEnd(first.m_farEnd)), XY(0, 1));

    Trace();
    EXPECT_FALSE(m_closedElsewhere);
    EXPECT_EQ(Keys(m_chain), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(Vertices(m_chain), (Path{{1, 0}, {0, 0}, {0, 1}, {1, 1}}));
    // Each edge arrives where the next one leaves; the last where key 0
    // leaves.
    std::vector<CQvlBoundaryNode> steps;
    for (const auto& step : m_chain.right)
        steps.push_back(step.second);
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].m_farNode, (*steps[(i + 1) % steps.size()].Node())->first);
}

TEST_F(TraceTest, RightmostTurnsGiveClockwiseFacesOneAfterTheOther)
{
    // Rectangle 0..2 x 0..1 split by x = 1: the left face first; after its
    // first edge is removed, the right face.
    Build({{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 2, 1}, {2, 1, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}, {1, 0, 1, 1}});
    Trace();
    EXPECT_FALSE(m_closedElsewhere);
    EXPECT_EQ(Vertices(m_chain), (Path{{1, 0}, {0, 0}, {0, 1}, {1, 1}}));
    RemoveFirstEdge();
    Trace();
    EXPECT_FALSE(m_closedElsewhere);
    EXPECT_EQ(Vertices(m_chain), (Path{{2, 0}, {1, 0}, {1, 1}, {2, 1}}));
    EXPECT_LT(SignedArea2(Vertices(m_chain)), 0.0);
    RemoveFirstEdge();
    EXPECT_TRUE(m_network.empty());
}

TEST_F(TraceTest, StraightRunsThroughANodeKeepTheNode)
{
    // The walk passes (0.5, 0) where the bottom side is split in two.
    Build({{0, 0, 0.5, 0}, {0.5, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}});
    Trace();
    EXPECT_EQ(Vertices(m_chain), (Path{{0.5, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}}));
}

TEST_F(TraceTest, EqualAnglesAreTakenInElementIdOrder)
{
    // Triangle (0,0) (1,0) (0,1) whose side from (1,0) to (0,1) is entered
    // twice. Arriving at (1,0) along the bottom side, both copies turn by
    // the same angle: the lower id is taken.
    for (bool lowerFirstInList : {true, false})
    {
        OwnedList owned;
        CQvlElement* copyA = Line(1, 0, 0, 1);
        CQvlElement* copyB = Line(1, 0, 0, 1);
        Fill(owned, {{0, 0, 1, 0}, {0, 1, 0, 0}});
        owned.list.push_back(lowerFirstInList ? copyA : copyB);
        owned.list.push_back(lowerFirstInList ? copyB : copyA);
        QvlNodeNetwork network;
        BuildNodeNetwork(network, owned.list);
        const QvlNodeSet& origin = network.at(0);
        const CQvlBoundaryNode* bottom = nullptr;
        for (const CQvlBoundaryNode& e : origin)
            if (Of(e.PointAtEnd(e.m_farEnd)) == XY(1, 0))
                bottom = &e;
        ASSERT_NE(bottom, nullptr);
        CQvlBoundaryNode next;
        ASSERT_EQ(NextEdgeByAngle(network, *bottom, kTurnRightmost, next), kStatusDone);
        EXPECT_EQ(next.ElementId(), copyA->m_id) << "list order " << lowerFirstInList;
    }
}

TEST_F(TraceTest, WalkIntoAnInnerLoopClosesElsewhere)
{
    // Triangle S(0,0) U(4,4) V(4,-4), a bridge from U into it to W(3,1), and
    // the inner triangle W X(3,-1) Y(2,0). From S the walk goes up to U,
    // turns right onto the bridge, runs round the inner triangle and comes
    // back to W, where the sharpest right turn is the bridge again.
    Build({{0, 0, 4, 4}, {4, 4, 4, -4}, {4, -4, 0, 0}, {4, 4, 3, 1}, {3, 1, 3, -1}, {3, -1, 2, 0}, {2, 0, 3, 1}});
    Trace();
    EXPECT_TRUE(m_closedElsewhere);
    EXPECT_EQ(Of(m_repeated.TraversalStartPoint()), XY(4, 4));
    EXPECT_EQ(Of(m_repeated.PointAtEnd(m_repeated.m_farEnd)), XY(3, 1));
    EXPECT_EQ(Keys(m_chain), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(Vertices(m_chain), (Path{{3, 1}, {2, 0}, {3, -1}}));

    // The split then removes the bridge, named from W, and both triangles
    // come out whole, the outer one without the inner.
    const CQvlBoundaryNode w = m_chain.right.begin()->second;
    RemoveEdge(m_network, w.m_node, m_repeated);
    Trace();
    EXPECT_FALSE(m_closedElsewhere);
    EXPECT_EQ(Vertices(m_chain), (Path{{4, -4}, {0, 0}, {4, 4}}));
    RemoveFirstEdge();
    Trace();
    EXPECT_FALSE(m_closedElsewhere);
    EXPECT_EQ(Vertices(m_chain), (Path{{3, -1}, {2, 0}, {3, 1}}));
    RemoveFirstEdge();
    EXPECT_TRUE(m_network.empty());
}

TEST_F(TraceTest, ChainHoldsEachElementOnceAndKeysOnce)
{
    Build(kUnitSquare);
    Trace();
    const CQvlBoundaryNode entry = m_chain.right.find(2.0f)->second;
    const QvlBoundaryChain::left_value_type* blocking = nullptr;
    EXPECT_FALSE(m_chain.insert(entry, 9.0f, &blocking));
    ASSERT_NE(blocking, nullptr);
    EXPECT_EQ(blocking->second, 2.0f);
    // The key is looked up first.
    const CQvlBoundaryNode other = m_chain.right.find(0.0f)->second;
    blocking = nullptr;
    EXPECT_FALSE(m_chain.insert(other, 3.0f, &blocking));
    EXPECT_EQ(blocking->second, 3.0f);
    // Beyond 2^24 a float step key no longer grows, so the walk's next
    // insertion would be refused.
    EXPECT_EQ(kLastStepKey + 1.0f, kLastStepKey);
    EXPECT_NE(kLastStepKey - 1.0f + 1.0f, kLastStepKey - 1.0f);
}

TEST_F(TraceTest, NoWalkOnBrokenInputOrUnknownMode)
{
    Build(kUnitSquare);
    Trace(7);
    EXPECT_TRUE(m_chain.empty());
    EXPECT_FALSE(m_closedElsewhere);

    QvlNodeNetwork empty;
    m_closedElsewhere = true;
    TraceClosedBoundary(empty, m_chain, kTurnRightmost, m_closedElsewhere, m_repeated);
    EXPECT_TRUE(m_chain.empty());
    EXPECT_FALSE(m_closedElsewhere);
    EXPECT_EQ(qvltest::CountLines(L"\nInternal Error #107"), 1);

    // An arriving entry whose far node is not in the network.
    CQvlBoundaryNode in = *m_network.begin()->second.begin();
    in.m_farNode = 99;
    CQvlBoundaryNode next;
    EXPECT_EQ(NextEdgeByAngle(m_network, in, kTurnRightmost, next), kStatusFailed);
    EXPECT_EQ(qvltest::CountLines(L"\nErr TrueNode: 99"), 1);
    EXPECT_EQ(qvltest::CountLines(L"\nInternal Error #108"), 1);
}

TEST_F(TraceTest, AbortClearsTheChainAndPassesOn)
{
    Build(kUnitSquare);
    for (int value : {kStatusAbort, 5})
    {
        qvltest::ScopedFault fault({QvlFaultSite::kTraceStep, 1, qvltest::FaultKind::kInt, value});
        bool thrown = false;
        try
        {
            Trace();
        }
        catch (int code)
        {
            thrown = true;
            EXPECT_EQ(code, kStatusAbort);
        }
        EXPECT_EQ(thrown, value == kStatusAbort);
        EXPECT_TRUE(m_chain.empty()) << value;
    }
    EXPECT_EQ(m_network.size(), 4u) << "a trace only reads the network";
}

// The start pair at the leftmost node bounds a face on both of whose sides
// lies the start edge: (0,0) joins the square's corner to a triangle inside
// it. The walk goes round the square and would leave (0,0) along that line:
// a bridge, not a closure.
const std::vector<Seg> kStartEdgeBridge = {{0, 0, 20, 0},   {20, 0, 20, 20},  {20, 20, 0, 20}, {0, 20, 0, 0},
                                           {16, 14, 18, 14}, {18, 14, 17, 16}, {17, 16, 16, 14}, {0, 0, 18, 14}};

TEST_F(TraceTest, LeavingAlongTheStartEdgeIsABridgeNotAClosure)
{
    Build(kStartEdgeBridge);
    Trace();
    EXPECT_TRUE(m_closedElsewhere);
    EXPECT_EQ(Of(m_repeated.TraversalStartPoint()), XY(18, 14));
    EXPECT_EQ(Of(m_repeated.PointAtEnd(m_repeated.m_farEnd)), XY(0, 0));
    EXPECT_EQ(Keys(m_chain), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(Vertices(m_chain), (Path{{0, 0}, {0, 20}, {20, 20}, {20, 0}}));

    // Removed as the split removes a repeated edge, the bridge leaves the
    // square and the triangle to be traced whole.
    RemoveEdge(m_network, m_chain.right.begin()->second.m_node, m_repeated);
    Trace();
    EXPECT_FALSE(m_closedElsewhere);
    EXPECT_EQ(Vertices(m_chain), (Path{{20, 0}, {0, 0}, {0, 20}, {20, 20}}));
}

// ---------------------------------------------------------------------------
// Face by face as the split takes them: a trace that removes the bridges it
// meets, the outer ring of what it closes, then the first edge removed.

struct FaceWalkCase
{
    const char* name;
    std::vector<Seg> segs;
    std::vector<Path> faces; // in trace order, each from its first vertex
};

void PrintTo(const FaceWalkCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.segs.size() << " segments, " << c.faces.size() << " faces)";
}

class FaceWalk : public TraceTest, public ::testing::WithParamInterface<FaceWalkCase>
{
};

// The same ring from any start vertex.
bool SameCycle(const Path& a, const Path& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t shift = 0; shift < a.size(); ++shift)
    {
        bool same = true;
        for (std::size_t i = 0; i < a.size() && same; ++i)
            same = a[(i + shift) % a.size()] == b[i];
        if (same)
            return true;
    }
    return false;
}

std::string Text(const Path& path)
{
    std::string text;
    for (const XY& p : path)
        text += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
    return text;
}

TEST_P(FaceWalk, FacesComeOutWholeOneByOne)
{
    const FaceWalkCase& c = GetParam();
    Build(c.segs);
    std::vector<Path> faces;
    for (std::size_t guard = 0; !m_network.empty() && guard < 100; ++guard)
    {
        ASSERT_TRUE(TraceFaceRemovingBridges(m_network, m_chain, kTurnRightmost)) << "face " << faces.size();
        const std::vector<float> keys = Keys(m_chain);
        ASSERT_GE(keys.size(), 3u);
        EXPECT_EQ(keys[0], 0.0f);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        const CQvlBoundaryNode e = m_chain.right.find(1.0f)->second;
        EXPECT_TRUE(ReduceToOuterRing(m_network, m_chain));
        const Path face = Vertices(m_chain);
        EXPECT_LT(SignedArea2(face), 0.0) << Text(face);
        EXPECT_TRUE(IsWritableRing(m_chain)) << Text(face);
        faces.push_back(face);
        RemoveEdge(m_network, e.m_node, e);
    }
    EXPECT_TRUE(m_network.empty());
    ASSERT_EQ(faces.size(), c.faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i)
        EXPECT_TRUE(SameCycle(faces[i], c.faces[i])) << "face " << i << ": " << Text(faces[i]);
}

const FaceWalkCase kFaceWalkCases[] = {
    {"StartEdgeBridge", kStartEdgeBridge, {{{0, 0}, {0, 20}, {20, 20}, {20, 0}}, {{16, 14}, {17, 16}, {18, 14}}}},
    // The inner triangle hangs on the bridge U(4,4)-W(3,1), met mid-walk.
    {"MidWalkBridge",
     {{0, 0, 4, 4}, {4, 4, 4, -4}, {4, -4, 0, 0}, {4, 4, 3, 1}, {3, 1, 3, -1}, {3, -1, 2, 0}, {2, 0, 3, 1}},
     {{{0, 0}, {4, 4}, {4, -4}}, {{2, 0}, {3, 1}, {3, -1}}}},
    // The bridge runs over a node where only its two segments meet: the
    // pruning that follows its removal takes the upper segment too.
    {"BridgeOfTwoSegments",
     {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 5, 10}, {5, 10, 0, 10}, {0, 10, 0, 0},
      {5, 10, 5, 8}, {5, 8, 5, 6}, {4, 4, 6, 4}, {6, 4, 5, 6}, {5, 6, 4, 4}},
     {{{0, 0}, {0, 10}, {5, 10}, {10, 10}, {10, 0}}, {{4, 4}, {5, 6}, {6, 4}}}},
    // A square island bridged to the outline, holding a triangle bridged to
    // the island's bottom side.
    {"NestedIslandsWithBridges",
     {{0, 0, 20, 0}, {20, 0, 20, 20}, {20, 20, 10, 20}, {10, 20, 0, 20}, {0, 20, 0, 0},
      {10, 20, 10, 16},
      {4, 4, 10, 4}, {10, 4, 16, 4}, {16, 4, 16, 16}, {16, 16, 10, 16}, {10, 16, 4, 16}, {4, 16, 4, 4},
      {10, 4, 10, 7},
      {9, 7, 10, 7}, {10, 7, 11, 7}, {11, 7, 10, 10}, {10, 10, 9, 7}},
     {{{0, 0}, {0, 20}, {10, 20}, {20, 20}, {20, 0}},
      {{4, 4}, {4, 16}, {10, 16}, {16, 16}, {16, 4}, {10, 4}},
      {{9, 7}, {10, 10}, {11, 7}, {10, 7}}}},
    // A triangle hanging into the square at its corner (10,10): the walk
    // round the square runs round it too and is cut back to the square.
    {"LoopHangingAtACorner",
     {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {10, 10, 7, 8}, {7, 8, 8, 7}, {8, 7, 10, 10}},
     {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{7, 8}, {10, 10}, {8, 7}}}},
    // A triangle hanging at the middle node of a chord x = 5, into the right
    // face.
    {"LoopHangingAtAChordNode",
     {{0, 0, 5, 0}, {5, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 5, 10}, {5, 10, 0, 10}, {0, 10, 0, 0},
      {5, 0, 5, 5}, {5, 5, 5, 10}, {5, 5, 7, 6}, {7, 6, 7, 4}, {7, 4, 5, 5}},
     {{{0, 0}, {0, 10}, {5, 10}, {5, 5}, {5, 0}}, {{5, 0}, {5, 5}, {5, 10}, {10, 10}, {10, 0}},
      {{5, 5}, {7, 6}, {7, 4}}}},
    // The leftmost node hangs between two squares on two lines: the first
    // edge is a bridge, met on the way back; both lines go and the squares
    // come out on their own.
    {"FirstEdgeBridge",
     {{0, 5, 2, 6}, {0, 5, 2, 4}, {2, 6, 4, 6}, {4, 6, 4, 8}, {4, 8, 2, 8}, {2, 8, 2, 6},
      {2, 2, 4, 2}, {4, 2, 4, 4}, {4, 4, 2, 4}, {2, 4, 2, 2}},
     {{{2, 2}, {2, 4}, {4, 4}, {4, 2}}, {{2, 6}, {2, 8}, {4, 8}, {4, 6}}}},
    // A loop of area 0.08 hanging on the left edge of a square at 2e9: its
    // sign must not be lost in the rounding of absolute coordinates.
    {"TinyLoopHangingOnAnEdgeAt2e9",
     {{2e9, 2e9, 2e9 + 10, 2e9}, {2e9 + 10, 2e9, 2e9 + 10, 2e9 + 10}, {2e9 + 10, 2e9 + 10, 2e9, 2e9 + 10},
      {2e9, 2e9 + 10, 2e9, 2e9 + 5}, {2e9, 2e9 + 5, 2e9, 2e9},
      {2e9, 2e9 + 5, 2e9 + 0.4, 2e9 + 5.2}, {2e9 + 0.4, 2e9 + 5.2, 2e9 + 0.4, 2e9 + 4.8},
      {2e9 + 0.4, 2e9 + 4.8, 2e9, 2e9 + 5}},
     {{{2e9, 2e9}, {2e9, 2e9 + 5}, {2e9, 2e9 + 10}, {2e9 + 10, 2e9 + 10}, {2e9 + 10, 2e9}},
      {{2e9, 2e9 + 5}, {2e9 + 0.4, 2e9 + 5.2}, {2e9 + 0.4, 2e9 + 4.8}}}},
};

// The split's trace loop gives the same faces, in the same order, and
// leaves the network empty.
TEST_P(FaceWalk, TraceFacesGivesEveryFaceByItsOuterRing)
{
    const FaceWalkCase& c = GetParam();
    Build(c.segs);
    QvlRegionList regions;
    std::size_t removals = 0;
    QvlTraceHooks hooks;
    hooks.afterRemoval = [&removals] { ++removals; };
    const QvlTraceResult traced = TraceFaces(m_network, m_chain, regions, 100, hooks);
    EXPECT_TRUE(traced.complete);
    EXPECT_EQ(traced.unresolved, 0u);
    EXPECT_TRUE(m_network.empty());
    EXPECT_TRUE(m_chain.empty());
    EXPECT_EQ(removals, regions.size());
    ASSERT_EQ(regions.size(), c.faces.size());
    std::size_t i = 0;
    for (const CQvlRegion& region : regions)
    {
        const Path face = Vertices(region.Chain());
        EXPECT_TRUE(SameCycle(face, c.faces[i])) << "face " << i << ": " << Text(face);
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, FaceWalk, ::testing::ValuesIn(kFaceWalkCases),
                         [](const ::testing::TestParamInfo<FaceWalkCase>& info) { return std::string(info.param.name); });

TEST_F(TraceTest, TraceRemovingBridgesOnBrokenInputGivesNothing)
{
    QvlNodeNetwork empty;
    EXPECT_FALSE(TraceFaceRemovingBridges(empty, m_chain, kTurnRightmost));
    EXPECT_TRUE(m_chain.empty());
    Build(kUnitSquare);
    EXPECT_FALSE(TraceFaceRemovingBridges(m_network, m_chain, 7));
    EXPECT_TRUE(m_chain.empty());
    EXPECT_EQ(m_network.size(), 4u);
    {
        qvltest::ScopedFault fault({QvlFaultSite::kTraceStep, 1, qvltest::FaultKind::kInt, kStatusAbort});
        EXPECT_THROW(TraceFaceRemovingBridges(m_network, m_chain, kTurnRightmost), int);
        EXPECT_TRUE(m_chain.empty());
    }
}

const std::vector<Seg> kTwoFaces = {{0, 0, 5, 0}, {5, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 5, 10},
                                   {5, 10, 0, 10}, {0, 10, 0, 0}, {5, 0, 5, 10}};

TEST_F(TraceTest, TraceFacesStopsAtItsLimit)
{
    Build(kTwoFaces);
    QvlRegionList regions;
    const QvlTraceResult traced = TraceFaces(m_network, m_chain, regions, 1);
    EXPECT_FALSE(traced.complete);
    EXPECT_EQ(regions.size(), 1u);
    EXPECT_FALSE(m_network.empty());
}

TEST_F(TraceTest, TraceFacesPassesTheAbortOn)
{
    Build(kTwoFaces);
    QvlRegionList regions;
    qvltest::ScopedFault fault({QvlFaultSite::kTraceStep, 3, qvltest::FaultKind::kInt, kStatusAbort});
    EXPECT_THROW(TraceFaces(m_network, m_chain, regions, 100), int);
    EXPECT_TRUE(m_chain.empty());
}

// The entry of the network that runs from a to b.
CQvlBoundaryNode EntryFrom(const QvlNodeNetwork& network, XY a, XY b)
{
    for (const auto& node : network)
        for (const CQvlBoundaryNode& e : node.second)
            if (Of(e.TraversalStartPoint()) == a && Of(e.PointAtEnd(e.m_farEnd)) == b)
                return e;
    ADD_FAILURE() << "no entry " << a.first << "," << a.second << " -> " << b.first << "," << b.second;
    return CQvlBoundaryNode();
}

QvlBoundaryChain ChainThrough(const QvlNodeNetwork& network, const Path& path)
{
    QvlBoundaryChain chain;
    for (std::size_t i = 0; i < path.size(); ++i)
        chain.insert(EntryFrom(network, path[i], path[(i + 1) % path.size()]), static_cast<float>(i), nullptr);
    return chain;
}

TEST_F(TraceTest, OnlyOneClockwiseLoopIsAnOuterRing)
{
    // Two triangles that touch at (1,1), both walked clockwise: no single
    // outer ring, the chain stays as it was and cannot be written.
    Build({{0, 0, 0, 2}, {0, 2, 1, 1}, {1, 1, 0, 0}, {1, 1, 2, 2}, {2, 2, 2, 0}, {2, 0, 1, 1}});
    const Path eight = {{0, 0}, {0, 2}, {1, 1}, {2, 2}, {2, 0}, {1, 1}};
    QvlBoundaryChain chain = ChainThrough(m_network, eight);
    EXPECT_FALSE(IsWritableRing(chain));
    EXPECT_FALSE(ReduceToOuterRing(m_network, chain));
    EXPECT_EQ(Vertices(chain), eight);

    // With the second one walked counter-clockwise it is a loop hanging
    // into the first: the clockwise loop is kept.
    const Path hanging = {{0, 0}, {0, 2}, {1, 1}, {2, 0}, {2, 2}, {1, 1}};
    chain = ChainThrough(m_network, hanging);
    EXPECT_TRUE(ReduceToOuterRing(m_network, chain));
    EXPECT_TRUE(SameCycle(Vertices(chain), {{0, 0}, {0, 2}, {1, 1}}));
    EXPECT_EQ(Keys(chain), (std::vector<float>{0, 1, 2}));
}

TEST_F(TraceTest, OnlyAClosedWalkStillInTheNetworkHasAnOuterRing)
{
    Build(kUnitSquare);
    const Path square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // A walk that ends away from where it began.
    QvlBoundaryChain open;
    for (std::size_t i = 0; i + 1 < square.size(); ++i)
        open.insert(EntryFrom(m_network, square[i], square[i + 1]), static_cast<float>(i), nullptr);
    EXPECT_FALSE(ReduceToOuterRing(m_network, open));
    EXPECT_EQ(open.size(), 3u);

    QvlBoundaryChain closed = ChainThrough(m_network, square);
    EXPECT_TRUE(ReduceToOuterRing(m_network, closed));
    EXPECT_EQ(Vertices(closed), square);
    // Once an edge of it has left the network, it is no face any more.
    const CQvlBoundaryNode bottom = EntryFrom(m_network, {1, 0}, {0, 0});
    RemoveEdge(m_network, bottom.m_node, bottom);
    EXPECT_FALSE(ReduceToOuterRing(m_network, closed));
}

struct RingCase
{
    const char* name;
    std::vector<Seg> segs;
    Path ring;
    bool writable;
};

void PrintTo(const RingCase& c, std::ostream* os)
{
    *os << c.name << " " << Text(c.ring);
}

class RingCheck : public TraceTest, public ::testing::WithParamInterface<RingCase>
{
};

TEST_P(RingCheck, OnlyValidRingsAreWritable)
{
    const RingCase& c = GetParam();
    Build(c.segs);
    EXPECT_EQ(IsWritableRing(ChainThrough(m_network, c.ring)), c.writable);
}

const RingCase kRingCases[] = {
    {"Square", kUnitSquare, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
    // Drawn with two crossing sides and no node where they cross.
    {"BowTie", {{0, 0, 1, 1}, {1, 1, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}}, {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
    {"ThreeCollinearPoints", {{0, 0, 1, 0}, {1, 0, 2, 0}, {0, 0, 2, 0}}, {{0, 0}, {1, 0}, {2, 0}}, false},
    {"TwoEdgesBetweenTwoNodes", {{0, 0, 1, 1}, {0, 0, 1, 1}}, {{0, 0}, {1, 1}}, false},
    // Far from the origin as at it: a thin triangle of area 0.01 at 2e9 is
    // a ring, a bow tie there is not.
    {"ThinTriangleAt2e9",
     {{2e9, 2e9, 2e9 + 10, 2e9}, {2e9 + 10, 2e9, 2e9 + 5, 2e9 + 0.002}, {2e9 + 5, 2e9 + 0.002, 2e9, 2e9}},
     {{2e9, 2e9}, {2e9 + 5, 2e9 + 0.002}, {2e9 + 10, 2e9}},
     true},
    {"BowTieAt2e9",
     {{2e9, 2e9, 2e9 + 1, 2e9 + 1}, {2e9 + 1, 2e9 + 1, 2e9 + 1, 2e9}, {2e9 + 1, 2e9, 2e9, 2e9 + 1},
      {2e9, 2e9 + 1, 2e9, 2e9}},
     {{2e9, 2e9}, {2e9 + 1, 2e9 + 1}, {2e9 + 1, 2e9}, {2e9, 2e9 + 1}},
     false},
    {"TouchingItselfAtANode",
     {{0, 0, 0, 2}, {0, 2, 1, 1}, {1, 1, 0, 0}, {1, 1, 2, 2}, {2, 2, 2, 0}, {2, 0, 1, 1}},
     {{0, 0}, {0, 2}, {1, 1}, {2, 2}, {2, 0}, {1, 1}},
     false},
};

INSTANTIATE_TEST_SUITE_P(Rings, RingCheck, ::testing::ValuesIn(kRingCases),
                         [](const ::testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

} // namespace
