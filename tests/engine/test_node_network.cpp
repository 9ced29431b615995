// Boundary-node network: clustering of end points into nodes, edges, the
// pruning of dangling chains and the removal of edges.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QvlFaultInjector.h"
#include "QvlIntersections.h"
#include "QvlNodeNetwork.h"
#include "node_network_literal.h"
#include "test_element_util.h"

using qvltest::BuildNodeNetworkStepByStep;
using qvltest::Line;
using qvltest::OwnedList;

namespace
{

struct Seg
{
    double x1, y1, x2, y2;
};

void Fill(OwnedList& owned, const std::vector<Seg>& segs)
{
    for (const Seg& s : segs)
        owned.list.push_back(Line(s.x1, s.y1, s.x2, s.y2));
}

// Entries per node, in node id order.
std::vector<std::size_t> Degrees(const QvlNodeNetwork& network)
{
    std::vector<std::size_t> degrees;
    for (const auto& node : network)
        degrees.push_back(node.second.size());
    return degrees;
}

// The invariants every built or pruned network keeps: each entry sits in
// the node its m_node names, leaves that node at the element's other end
// than m_farEnd, and has a twin at its far node pointing back; no entry
// points at its own node; every node holds at least two entries.
void ExpectSound(const QvlNodeNetwork& network, const std::string& label)
{
    for (auto node = network.begin(); node != network.end(); ++node)
    {
        EXPECT_GE(node->second.size(), 2u) << label << ": node " << node->first;
        for (const CQvlBoundaryNode& e : node->second)
        {
            ASSERT_NE(e.Node(), nullptr) << label;
            EXPECT_EQ((*e.Node())->first, node->first) << label << ": entry in the wrong node";
            EXPECT_NE(e.m_farNode, node->first) << label << ": self loop";
            const auto far = network.find(e.m_farNode);
            ASSERT_NE(far, network.end()) << label << ": far node " << e.m_farNode << " missing";
            const auto twin = far->second.find(e.ElementId());
            ASSERT_NE(twin, far->second.end()) << label << ": twin of element " << e.ElementId() << " missing";
            EXPECT_EQ(twin->m_farNode, node->first) << label;
            EXPECT_EQ(twin->m_farEnd, 1 - e.m_farEnd) << label;
            // Both entries' traversal start points are their own node's
            // position: the edge leaves where its twin arrives.
            EXPECT_EQ(e.TraversalStartPoint().x, twin->PointAtEnd(twin->m_farEnd).x) << label;
            EXPECT_EQ(e.TraversalStartPoint().y, twin->PointAtEnd(twin->m_farEnd).y) << label;
        }
    }
}

// (node, element id, far node, far end) of every entry, in network order.
std::vector<std::array<int, 4>> Entries(const QvlNodeNetwork& network)
{
    std::vector<std::array<int, 4>> entries;
    for (const auto& node : network)
        for (const CQvlBoundaryNode& e : node.second)
            entries.push_back({node.first, e.ElementId(), e.m_farNode, e.m_farEnd});
    return entries;
}

class NetworkTest : public ::testing::Test
{
protected:
    void SetUp() override { qvlhost::ClearRecords(); }
    void TearDown() override { g_qvlFaultHook = nullptr; }
};

// ---------------------------------------------------------------------------
// Shapes: what survives the pruning

struct ShapeCase
{
    const char* name;
    std::vector<Seg> segs;
    std::vector<std::size_t> degrees; // entries per surviving node, by node id
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.segs.size() << " segments)";
}

class NetworkShapes : public NetworkTest, public ::testing::WithParamInterface<ShapeCase>
{
};

TEST_P(NetworkShapes, KeepsExactlyTheClosedPart)
{
    const ShapeCase& c = GetParam();
    OwnedList owned;
    Fill(owned, c.segs);
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    EXPECT_EQ(Degrees(network), c.degrees);
    ExpectSound(network, c.name);
    QvlNodeNetwork stepByStep;
    BuildNodeNetworkStepByStep(stepByStep, owned.list);
    EXPECT_EQ(Entries(network), Entries(stepByStep));
    // The network never takes elements out of the list.
    EXPECT_EQ(owned.list.size(), c.segs.size());
}

const ShapeCase kShapes[] = {
    {"EmptyList", {}, {}},
    {"Triangle", {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}}, {2, 2, 2}},
    {"TriangleEdgesReversed", {{2, 0, 0, 0}, {1, 2, 2, 0}, {0, 0, 1, 2}}, {2, 2, 2}},
    {"OpenChainIsPrunedAway", {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 2, 1}}, {}},
    {"SingleSegment", {{0, 0, 1, 0}}, {}},
    // Square 0..2 with a tail of two segments from its right side: the tail
    // goes, the corner where it joined keeps two entries.
    {"LoopWithTail",
     {{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2}, {0, 2, 0, 0}, {2, 2, 3, 3}, {3, 3, 4, 3}},
     {2, 2, 2, 2}},
    // Two triangles sharing the node (2, 0): that node keeps four entries.
    {"TwoLoopsAtOneNode",
     {{0, 0, 2, 0}, {2, 0, 1, 1}, {1, 1, 0, 0}, {2, 0, 4, 0}, {4, 0, 3, 1}, {3, 1, 2, 0}},
     {2, 2, 4, 2, 2}},
    // Two elements between the same two nodes close a loop of two edges.
    {"TwoEdgesBetweenTwoNodes", {{0, 0, 1, 1}, {1, 1, 0, 0}}, {2, 2}},
    // A tree hanging from a loop: the pruning walks every branch back.
    {"TreeOnALoop",
     {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}, {1, 0, 2, 0}, {2, 0, 3, 1}, {2, 0, 3, -1}, {3, 1, 4, 1}},
     {2, 2, 2}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, NetworkShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Clustering of end points

struct GapCase
{
    const char* name;
    double gap;     // distance between the two ends that should meet at the origin
    bool oneNode;   // whether they form one node (the loop then survives)
};

void PrintTo(const GapCase& c, std::ostream* os)
{
    *os << c.name << " (gap " << c.gap << (c.oneNode ? ", one node)" : ", two nodes)");
}

class NetworkGaps : public NetworkTest, public ::testing::WithParamInterface<GapCase>
{
};

TEST_P(NetworkGaps, EndsWithinTheNodeRadiusMeet)
{
    const GapCase& c = GetParam();
    OwnedList owned;
    // A triangle whose last edge ends `gap` to the right of where the first
    // begins: closed only when the two ends are one node.
    Fill(owned, {{0, 0, 5, 5}, {5, 5, 5, -5}, {5, -5, c.gap, 0}});
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    const std::vector<std::size_t> expected = c.oneNode ? std::vector<std::size_t>{2, 2, 2} : std::vector<std::size_t>();
    EXPECT_EQ(Degrees(network), expected);
}

const GapCase kGaps[] = {
    {"Gap0", 0.0, true},
    {"HalfMicron", 0.5e-6, true},
    {"TwoMicrons", 2e-6, false},
    {"OneMillimetre", 1e-3, false},
};

INSTANTIATE_TEST_SUITE_P(Gaps, NetworkGaps, ::testing::ValuesIn(kGaps),
                         [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkTest, EndsWithinTheNodeRadiusOfEachOtherInTurnAreOneNode)
{
    // Ends at x = 0, 0.9e-6 and 1.8e-6 on the X axis: the first and the
    // third are 1.8e-6 apart, but each is within the node radius of the
    // second, so all three are one node, whichever end seeds it. The two
    // loops of two edges meet there.
    for (const bool reversed : {false, true})
    {
        OwnedList owned;
        if (reversed)
            Fill(owned, {{0.9e-6, 0, 5, 5}, {5, 5, 0.9e-6, 0}, {0, 0, 5, -5}, {5, -5, 1.8e-6, 0}});
        else
            Fill(owned, {{0, 0, 5, 5}, {5, 5, 0.9e-6, 0}, {1.8e-6, 0, 5, -5}, {5, -5, 1.8e-6, 0}});
        QvlNodeNetwork network;
        BuildNodeNetwork(network, owned.list);
        ASSERT_EQ(Degrees(network), (std::vector<std::size_t>{4, 2, 2})) << reversed;
        DestroyNodeNetwork(network);
    }
}

TEST_F(NetworkTest, NodeZeroHoldsTheLeastPoint)
{
    OwnedList owned;
    // A square whose least corner (x, then y) is (-3, 2), listed last.
    Fill(owned, {{1, 6, -3, 6}, {1, 2, 1, 6}, {-3, 6, -3, 2}, {-3, 2, 1, 2}});
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    ASSERT_EQ(network.size(), 4u);
    std::vector<std::pair<double, double>> corners;
    for (const auto& node : network)
    {
        const AcGePoint3d p = node.second.begin()->TraversalStartPoint();
        corners.emplace_back(p.x, p.y);
    }
    EXPECT_EQ(corners, (std::vector<std::pair<double, double>>{{-3, 2}, {-3, 6}, {1, 2}, {1, 6}}));
}

// Two near-parallel edges leave one node from ends 1e-7 apart: A from
// (0, 0) to (10, 0), B from (0, 1e-7) to (10 + 2e-6, 5e-8), a far end of its
// own just above A's. Seen from the node, B leads to the left of A; B's own
// ends, taken alone, would turn it to the right. The order of the edges at
// the node follows the node: measured from the node's point, B lies
// counter-clockwise of A, in every placement of the drawing. And the two
// entries of one edge give exactly opposite directions.
struct NearParallelCase
{
    const char* name;
    bool mirrored;   // y -> -y: B then lies clockwise of A
    int quarterTurns; // turned about the origin
    bool reversed;    // B drawn from its far end to the node
};

void PrintTo(const NearParallelCase& c, std::ostream* os)
{
    *os << c.name << " (" << (c.mirrored ? "mirrored, " : "") << c.quarterTurns << " quarter turns"
        << (c.reversed ? ", B reversed" : "") << ")";
}

class NetworkNearParallel : public NetworkTest, public ::testing::WithParamInterface<NearParallelCase>
{
};

TEST_P(NetworkNearParallel, EdgeOrderAtANodeFollowsTheNode)
{
    const NearParallelCase& c = GetParam();
    auto place = [&c](double x, double y) {
        if (c.mirrored)
            y = -y;
        for (int k = 0; k < c.quarterTurns; ++k)
        {
            const double t = x;
            x = -y;
            y = t;
        }
        return AcGePoint2d(x, y);
    };
    const AcGePoint2d node = place(0, 0);
    const AcGePoint2d bStart = place(0, 1e-7);
    const AcGePoint2d aEnd = place(10, 0);
    const AcGePoint2d bEnd = place(10 + 2e-6, 5e-8);
    // A closed loop: A, the 2e-6 link between the far ends, B.
    OwnedList owned;
    owned.list.push_back(Line(node.x, node.y, aEnd.x, aEnd.y));
    owned.list.push_back(Line(aEnd.x, aEnd.y, bEnd.x, bEnd.y));
    owned.list.push_back(c.reversed ? Line(bEnd.x, bEnd.y, bStart.x, bStart.y)
                                    : Line(bStart.x, bStart.y, bEnd.x, bEnd.y));
    const int idA = owned.list.front()->m_id;
    const int idB = owned.list.back()->m_id;

    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    ASSERT_EQ(Degrees(network), (std::vector<std::size_t>{2, 2, 2}));
    ExpectSound(network, c.name);

    // The node that holds A and B.
    const QvlNodeSet* at = nullptr;
    for (const auto& n : network)
        if (n.second.find(idA) != n.second.end() && n.second.find(idB) != n.second.end())
            at = &n.second;
    ASSERT_NE(at, nullptr);
    const AcGeVector3d dirA = at->find(idA)->DirectionAtEnd(1 - at->find(idA)->m_farEnd);
    const AcGeVector3d dirB = at->find(idB)->DirectionAtEnd(1 - at->find(idB)->m_farEnd);
    // Where the far ends lie as seen from the node: B left of A unmirrored.
    const double seen = (aEnd.x - node.x) * (bEnd.y - node.y) - (aEnd.y - node.y) * (bEnd.x - node.x);
    ASSERT_NE(seen, 0.0);
    const double measured = dirA.x * dirB.y - dirA.y * dirB.x;
    EXPECT_EQ(measured > 0, seen > 0) << "B measured on the other side of A than it leads";
    EXPECT_EQ(seen > 0, !c.mirrored);
    // Turning from A, B comes first counter-clockwise exactly when it lies
    // to the left: the angles agree with the node.
    const double angleB = dirA.angleTo(dirB, AcGeVector3d::kZAxis);
    EXPECT_EQ(angleB < 3.14159265358979, !c.mirrored) << angleB;

    // Each edge's two entries: the twin's direction away from its node is
    // exactly the way back along the entry's edge.
    for (const auto& n : network)
        for (const CQvlBoundaryNode& e : n.second)
        {
            const CQvlBoundaryNode& twin = *network.at(e.m_farNode).find(e.ElementId());
            const AcGeVector3d out = e.DirectionAtEnd(1 - e.m_farEnd);
            const AcGeVector3d back = e.DirectionAtEnd(e.m_farEnd);
            const AcGeVector3d twinOut = twin.DirectionAtEnd(1 - twin.m_farEnd);
            EXPECT_EQ(back.x, twinOut.x);
            EXPECT_EQ(back.y, twinOut.y);
            EXPECT_EQ(out.x, -back.x);
            EXPECT_EQ(out.y, -back.y);
        }
}

const NearParallelCase kNearParallelCases[] = {
    {"AsDrawn", false, 0, false},        {"BReversed", false, 0, true},
    {"Mirrored", true, 0, false},        {"MirroredBReversed", true, 0, true},
    {"QuarterTurn", false, 1, false},    {"HalfTurn", false, 2, true},
    {"ThreeQuarterTurns", true, 3, false},
};

INSTANTIATE_TEST_SUITE_P(NearParallel, NetworkNearParallel, ::testing::ValuesIn(kNearParallelCases),
                         [](const ::testing::TestParamInfo<NearParallelCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(NetworkTest, NodeEntriesComeInAscendingElementId)
{
    // The list holds the elements in the reverse of their creation order.
    OwnedList owned;
    std::vector<CQvlElement*> made;
    for (const Seg& s : std::vector<Seg>{{0, 0, 1, 1}, {0, 0, 1, -1}, {0, 0, -1, 1}, {0, 0, -1, -1}})
        made.push_back(Line(s.x1, s.y1, s.x2, s.y2));
    // Close the four spokes into a bow-tie of two triangles at the origin.
    made.push_back(Line(1, 1, 1, -1));
    made.push_back(Line(-1, 1, -1, -1));
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        owned.list.push_back(*it);

    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    ExpectSound(network, "bow-tie");
    const QvlNodeSet* centre = nullptr;
    for (const auto& node : network)
        if (node.second.size() == 4)
            centre = &node.second;
    ASSERT_NE(centre, nullptr);
    std::vector<int> ids;
    for (const CQvlBoundaryNode& e : *centre)
        ids.push_back(e.ElementId());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(ids.front(), made[0]->m_id);
}

TEST_F(NetworkTest, ElementWithBothEndsInOneNodeGetsNoEdge)
{
    OwnedList owned;
    Fill(owned, {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}, {2, 0, 2 + 0.4e-6, 0}});
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    EXPECT_EQ(Degrees(network), (std::vector<std::size_t>{2, 2, 2}));
    EXPECT_EQ(qvltest::CountLines(L"\nCriticalNode Error1!"), 1);
    EXPECT_EQ(owned.list.size(), 4u) << "the element stays in the list";
}

TEST_F(NetworkTest, PointElementGetsNoRecordsAndIsReported)
{
    OwnedList owned;
    Fill(owned, {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}});
    owned.list.push_back(qvltest::Point(1, 0.5));
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    EXPECT_EQ(Degrees(network), (std::vector<std::size_t>{2, 2, 2}));
    EXPECT_EQ(qvltest::CountLines(L"\n--- Element Type: 3"), 1);
}

// ---------------------------------------------------------------------------
// Removing edges

TEST_F(NetworkTest, RemovingOneEdgeOfATriangleEmptiesTheNetwork)
{
    OwnedList owned;
    Fill(owned, {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}});
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    const CQvlBoundaryNode e = *network.begin()->second.begin();
    RemoveEdge(network, e.m_node, e);
    EXPECT_TRUE(network.empty());
}

TEST_F(NetworkTest, RemovingAnEdgeNamedFromItsFarNodeWorksTheSame)
{
    OwnedList owned;
    Fill(owned, {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}});
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    const CQvlBoundaryNode e = *network.begin()->second.begin();
    const boost::any farNode(network.find(e.m_farNode));
    RemoveEdge(network, farNode, e);
    EXPECT_TRUE(network.empty());
    EXPECT_TRUE(qvltest::DebugLines().empty());
}

TEST_F(NetworkTest, RemovingTheOuterEdgeOfOneFaceKeepsTheOther)
{
    // Rectangle 0..2 x 0..1 split by x = 1. Removing the left side prunes
    // the left face away and leaves the right square.
    OwnedList owned;
    Fill(owned, {{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 2, 1}, {2, 1, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}, {1, 0, 1, 1}});
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    ASSERT_EQ(Degrees(network), (std::vector<std::size_t>{2, 2, 3, 3, 2, 2}));
    const QvlNodeSet& origin = network.at(0);
    const auto left = std::find_if(origin.begin(), origin.end(),
                                   [](const CQvlBoundaryNode& e) { return e.PointAtEnd(e.m_farEnd).y == 1.0; });
    ASSERT_NE(left, origin.end());
    const CQvlBoundaryNode e = *left;
    RemoveEdge(network, e.m_node, e);
    EXPECT_EQ(Degrees(network), (std::vector<std::size_t>{2, 2, 2, 2}));
    ExpectSound(network, "right square");
}

TEST_F(NetworkTest, RemoveEdgeWithoutAPositionChangesNothing)
{
    OwnedList owned;
    Fill(owned, {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}});
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    const CQvlBoundaryNode e = *network.begin()->second.begin();

    RemoveEdge(network, boost::any(), e);
    RemoveEdge(network, boost::any(42), e);
    CQvlBoundaryNode noNode = e;
    noNode.m_node = boost::any();
    RemoveEdge(network, e.m_node, noNode);
    EXPECT_EQ(Degrees(network), (std::vector<std::size_t>{2, 2, 2}));

    QvlNodeNetwork empty;
    RemoveEdge(empty, e.m_node, e);
    EXPECT_TRUE(empty.empty());
}

TEST_F(NetworkTest, PruningReportsAMissingTwinAndStops)
{
    // A loop of two edges whose twin at the far node is taken away by hand:
    // the walk from the node left with one entry cannot find it.
    OwnedList owned;
    Fill(owned, {{0, 0, 1, 1}, {1, 1, 0, 0}});
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    ASSERT_EQ(network.size(), 2u);
    QvlNodeSet& first = network.at(0);
    first.erase(first.begin());
    network.at(1).erase(network.at(1).find(first.begin()->ElementId()));
    QvlNodeCollector collector;
    PruneDanglingChain(network, network.find(0), collector);
    EXPECT_EQ(qvltest::CountLines(L"\nInternal Error #115-1"), 1);
    EXPECT_EQ(qvltest::CountLines(L"\nNode size: <1>"), 1);
    EXPECT_TRUE(collector.empty());
}

TEST_F(NetworkTest, ClearAndDestroyEmptyTheNetwork)
{
    OwnedList owned;
    Fill(owned, {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}});
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    EXPECT_EQ(ClearNodeNetwork(network), kStatusDone);
    EXPECT_TRUE(network.empty());
    BuildNodeNetwork(network, owned.list);
    EXPECT_EQ(DestroyNodeNetwork(network), kStatusDone);
    EXPECT_TRUE(network.empty());
}

// ---------------------------------------------------------------------------
// Integer exceptions

struct AbortCase
{
    const char* name;
    QvlFaultSite site;
    int value;
    bool passesOn; // the exception leaves BuildNodeNetwork
};

void PrintTo(const AbortCase& c, std::ostream* os)
{
    *os << c.name << " (value " << c.value << ")";
}

class NetworkFaults : public NetworkTest, public ::testing::WithParamInterface<AbortCase>
{
};

TEST_P(NetworkFaults, AbortClearsTheNetworkOtherIntegersEndTheStep)
{
    const AbortCase& c = GetParam();
    OwnedList owned;
    Fill(owned, {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}, {5, 5, 6, 6}});
    QvlNodeNetwork network;
    qvltest::ScopedFault fault({c.site, 1, qvltest::FaultKind::kInt, c.value});
    bool thrown = false;
    try
    {
        BuildNodeNetwork(network, owned.list);
    }
    catch (int code)
    {
        thrown = true;
        EXPECT_EQ(code, c.value);
    }
    EXPECT_EQ(thrown, c.passesOn);
    if (c.passesOn)
    {
        EXPECT_TRUE(network.empty());
    }
    for (const auto& node : network)
        EXPECT_FALSE(node.second.empty()) << "an emptied node left behind";
    // Whatever is left is a sound network or nothing.
    if (c.site != QvlFaultSite::kNetworkPrune)
        ExpectSound(network, c.name);
    EXPECT_EQ(owned.list.size(), 4u);
}

const AbortCase kAborts[] = {
    {"AbortWhileNumbering", QvlFaultSite::kNetworkNumbering, kStatusAbort, true},
    {"AbortWhileMakingEdges", QvlFaultSite::kNetworkEdges, kStatusAbort, true},
    {"AbortWhilePruning", QvlFaultSite::kNetworkPrune, kStatusAbort, true},
    {"OtherIntegerWhileNumbering", QvlFaultSite::kNetworkNumbering, 3, false},
    {"OtherIntegerWhileMakingEdges", QvlFaultSite::kNetworkEdges, 3, false},
    {"OtherIntegerWhilePruning", QvlFaultSite::kNetworkPrune, 3, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, NetworkFaults, ::testing::ValuesIn(kAborts),
                         [](const ::testing::TestParamInfo<AbortCase>& info) { return std::string(info.param.name); });

// Any other exception while pruning ends the pruning, says so and leaves a
// network whose nodes all keep edges.
TEST_F(NetworkTest, ExhaustedHeapWhilePruningEndsThePruningWithItsText)
{
    OwnedList owned;
    Fill(owned, {{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}, {5, 5, 6, 6}});
    QvlNodeNetwork network;
    qvltest::ScopedFault fault({QvlFaultSite::kNetworkPrune, 0, qvltest::FaultKind::kBadAlloc, 0});
    EXPECT_NO_THROW(BuildNodeNetwork(network, owned.list));
    EXPECT_EQ(qvltest::CountLines(L"\nInternal Error #122"), 1);
    for (const auto& node : network)
        EXPECT_FALSE(node.second.empty()) << "an emptied node left behind";
    EXPECT_EQ(owned.list.size(), 4u);
}

// ---------------------------------------------------------------------------
// Random linework: the invariants hold after the build and after every
// removal, and removing edges always ends with an empty network.

TEST_F(NetworkTest, InvariantsHoldOnRandomLineworkThroughEveryRemoval)
{
    std::uint64_t state = 12345;
    auto unit = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int round = 0; round < 20; ++round)
    {
        OwnedList owned;
        for (int k = 0; k < 25; ++k)
            owned.list.push_back(Line(unit() * 10, unit() * 10, unit() * 10, unit() * 10));
        // Short segments, many of them dangling or joined end to end.
        for (int k = 0; k < 25; ++k)
        {
            const double x = unit() * 10, y = unit() * 10;
            owned.list.push_back(Line(x, y, x + unit() - 0.5, y + unit() - 0.5));
        }
        // The square around them, so that faces exist.
        Fill(owned, {{-1, -1, 11, -1}, {11, -1, 11, 11}, {11, 11, -1, 11}, {-1, 11, -1, -1}});
        IntersectAndSplitElements(owned.list);
        QvlNodeNetwork network;
        BuildNodeNetwork(network, owned.list);
        const std::string label = "round " + std::to_string(round);
        ExpectSound(network, label);
        // The build prunes before the nodes enter the network; step by step
        // gives the same nodes and entries.
        QvlNodeNetwork stepByStep;
        BuildNodeNetworkStepByStep(stepByStep, owned.list);
        EXPECT_EQ(Entries(network), Entries(stepByStep)) << label;
        std::size_t removals = 0;
        while (!network.empty() && removals <= owned.list.size())
        {
            const CQvlBoundaryNode e = *network.begin()->second.begin();
            RemoveEdge(network, e.m_node, e);
            ++removals;
            ExpectSound(network, label + " after " + std::to_string(removals) + " removals");
            if (HasFailure())
                return;
        }
        EXPECT_TRUE(network.empty()) << label;
    }
}


// ---------------------------------------------------------------------------
// Hard lists, made directly: the build and its step-by-step reading give the
// same nodes, entries and debugger lines where the intersection search would
// have moved ends onto each other.

class Lcg
{
public:
    explicit Lcg(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double Unit()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(m_state >> 11) / 9007199254740992.0;
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Unit() * static_cast<double>(n)) % n; }

private:
    std::uint64_t m_state;
};

// Cluster centres on a 4 x 4 lattice of spacing 1.
AcGePoint2d Centre(std::size_t k)
{
    return AcGePoint2d(static_cast<double>(k % 4), static_cast<double>(k / 4));
}

// A point within 2.5e-6 of the centre in x (and 0.5e-6 in y): the ends of
// one cluster chain up at spacings around kTolPoint, so that the clustering,
// which is not transitive, splits them between seeds.
AcGePoint2d Near(Lcg& rng, const AcGePoint2d& c)
{
    return AcGePoint2d(c.x + rng.Unit() * 2.5e-6, c.y + rng.Unit() * 0.5e-6);
}

void AddLine(OwnedList& owned, const AcGePoint2d& a, const AcGePoint2d& b)
{
    owned.list.push_back(Line(a.x, a.y, b.x, b.y));
}

// Elements between random pairs of centres, each end within 2.5e-6 of its
// centre.
void ClusteredEnds(Lcg& rng, OwnedList& owned)
{
    for (int k = 0; k < 60; ++k)
    {
        const std::size_t a = rng.Below(16);
        const std::size_t b = (a + 1 + rng.Below(15)) % 16;
        AddLine(owned, Near(rng, Centre(a)), Near(rng, Centre(b)));
    }
}

// The clustered list with elements shorter than kTolPoint among its ends,
// some of length zero, some whose ends fall to different seeds.
void ShortElements(Lcg& rng, OwnedList& owned)
{
    ClusteredEnds(rng, owned);
    for (int k = 0; k < 40; ++k)
    {
        const AcGePoint2d a = Near(rng, Centre(rng.Below(16)));
        const double length = k % 5 == 0 ? 0.0 : rng.Unit() * 0.999e-6;
        const double angle = rng.Unit() * 6.283185307179586;
        AddLine(owned, a, AcGePoint2d(a.x + length * std::cos(angle), a.y + length * std::sin(angle)));
    }
}

// A triangulated lattice whose edges come once to three times, exactly
// equal, either way round, with dangling copies of the spokes.
void ExactDuplicates(Lcg& rng, OwnedList& owned)
{
    for (std::size_t k = 0; k < 16; ++k)
    {
        const AcGePoint2d a = Centre(k);
        std::vector<AcGePoint2d> to;
        if (k % 4 != 3)
            to.push_back(Centre(k + 1));
        if (k < 12)
            to.push_back(Centre(k + 4));
        if (k % 4 != 3 && k < 12)
            to.push_back(Centre(k + 5));
        for (const AcGePoint2d& b : to)
            for (std::size_t copies = 1 + rng.Below(3); copies > 0; --copies)
            {
                if (rng.Unit() < 0.5)
                    AddLine(owned, a, b);
                else
                    AddLine(owned, b, a);
            }
        if (rng.Unit() < 0.3)
            AddLine(owned, a, AcGePoint2d(a.x + 0.25, a.y + 0.25));
    }
}

// One point where many ends meet exactly: spokes to a ring, some spokes
// twice, some ending free, and spokes of length zero.
void ManyIdenticalEnds(Lcg& rng, OwnedList& owned)
{
    const AcGePoint2d hub(1.5, 1.5);
    const std::size_t n = 48;
    std::vector<AcGePoint2d> ring;
    for (std::size_t k = 0; k < n; ++k)
    {
        const double angle = 6.283185307179586 * static_cast<double>(k) / static_cast<double>(n);
        ring.emplace_back(hub.x + std::cos(angle), hub.y + std::sin(angle));
    }
    for (std::size_t k = 0; k < n; ++k)
    {
        AddLine(owned, ring[k], ring[(k + 1) % n]);
        if (rng.Unit() < 0.7)
            AddLine(owned, hub, ring[k]);
        if (rng.Unit() < 0.2)
            AddLine(owned, ring[k], hub);
        if (rng.Unit() < 0.2)
            AddLine(owned, hub, AcGePoint2d(hub.x + 0.5 * (ring[k].x - hub.x), hub.y + 0.5 * (ring[k].y - hub.y) + 1e-3));
        if (rng.Unit() < 0.1)
            AddLine(owned, hub, hub);
    }
}

// All of the above in one list.
void Mixed(Lcg& rng, OwnedList& owned)
{
    ShortElements(rng, owned);
    ExactDuplicates(rng, owned);
    ManyIdenticalEnds(rng, owned);
}

struct HardListCase
{
    const char* name;
    void (*make)(Lcg&, OwnedList&);
    double offset; // added to every coordinate
};

void PrintTo(const HardListCase& c, std::ostream* os)
{
    *os << c.name << " at offset " << c.offset;
}

std::vector<HardListCase> HardListCases()
{
    const std::pair<const char*, void (*)(Lcg&, OwnedList&)> kinds[] = {
        {"ClusteredEnds", ClusteredEnds},       {"ShortElements", ShortElements}, {"ExactDuplicates", ExactDuplicates},
        {"ManyIdenticalEnds", ManyIdenticalEnds}, {"Mixed", Mixed},
    };
    std::vector<HardListCase> cases;
    for (const auto& kind : kinds)
        for (const double offset : {0.0, 1e6, 1e8})
            cases.push_back({kind.first, kind.second, offset});
    return cases;
}

std::string HardListName(const ::testing::TestParamInfo<HardListCase>& info)
{
    const double offset = info.param.offset;
    return std::string(info.param.name) +
           (offset == 0.0 ? "_AtUnitScale" : offset == 1e6 ? "_AtOffset1e6" : "_AtOffset1e8");
}

class NetworkHardLists : public NetworkTest, public ::testing::WithParamInterface<HardListCase>
{
};

TEST_P(NetworkHardLists, BuildMatchesTheStepByStepReading)
{
    const HardListCase& c = GetParam();
    std::size_t entries = 0;
    for (std::uint64_t round = 0; round < 8; ++round)
    {
        Lcg rng(round);
        OwnedList made;
        c.make(rng, made);
        OwnedList owned;
        for (const CQvlElement* e : made.list)
        {
            const AcGePoint2d a = e->StartPoint(), b = e->EndPoint();
            owned.list.push_back(Line(a.x + c.offset, a.y + c.offset, b.x + c.offset, b.y + c.offset));
        }
        const std::string label = std::string(c.name) + " round " + std::to_string(round);

        qvlhost::ClearRecords();
        QvlNodeNetwork network;
        BuildNodeNetwork(network, owned.list);
        const std::vector<std::wstring> said = qvltest::DebugLines();
        qvlhost::ClearRecords();
        QvlNodeNetwork stepByStep;
        BuildNodeNetworkStepByStep(stepByStep, owned.list);

        ExpectSound(network, label);
        EXPECT_EQ(Entries(network), Entries(stepByStep)) << label;
        EXPECT_EQ(said, qvltest::DebugLines()) << label;
        EXPECT_EQ(owned.list.size(), made.list.size()) << label;
        entries += Entries(network).size();
        if (HasFailure())
            return;
    }
    // The lists close faces: there is something to compare.
    EXPECT_GT(entries, 0u);
}

INSTANTIATE_TEST_SUITE_P(HardLists, NetworkHardLists, ::testing::ValuesIn(HardListCases()), HardListName);

} // namespace
