// Boundary tracing: the start pair, the turn by angle and the end of a walk
// (closed on its start edge, or closed elsewhere).
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QvlBoundaryTrace.h"
#include "QvlFaultInjector.h"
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
double SignedArea2(const Path& path)
{
    double a = 0.0;
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        const XY& p = path[i];
        const XY& q = path[(i + 1) % path.size()];
        a += p.first * q.second - q.first * p.second;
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

} // namespace
