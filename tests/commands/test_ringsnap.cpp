// Ring snapping onto a cutter and ring clean-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "QvlRingSnap.h"

namespace
{

using Pts = std::vector<QvlPoint>;

QvlRing MakeRing(const Pts& pts)
{
    return QvlRing(pts.begin(), pts.end());
}

Pts RingPoints(const QvlRing& ring)
{
    return Pts(ring.begin(), ring.end());
}

std::string Describe(const Pts& pts)
{
    std::string s;
    for (const auto& p : pts)
        s += "(" + std::to_string(p.x()) + " " + std::to_string(p.y()) + ")";
    return s;
}

// Exact by default: snapping onto a cutter vertex copies it, and the clean-up
// only drops points.
void ExpectSamePoints(const Pts& expected, const Pts& actual, double tol = 0.0)
{
    ASSERT_EQ(expected.size(), actual.size()) << Describe(actual);
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(expected[i].x(), actual[i].x(), tol) << "point " << i << " of " << Describe(actual);
        EXPECT_NEAR(expected[i].y(), actual[i].y(), tol) << "point " << i << " of " << Describe(actual);
    }
}

// Feet of perpendiculars are computed, so they may be off by rounding.
constexpr double kFootTol = 1e-12;

// The square (0,0)-(10,10), counter-clockwise, with a clockwise hole
// (4,4)-(6,6) when asked.
QvlPolygon Cutter(bool withHole)
{
    QvlPolygon p;
    p.outer() = MakeRing({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    if (withHole)
        p.inners().push_back(MakeRing({{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}}));
    return p;
}

// A piece whose outer ring is far from the cutter except at position 2,
// which holds the vertex under test.
QvlPolygon PieceWithVertex(const QvlPoint& v)
{
    QvlPolygon p;
    p.outer() = MakeRing({{20, 20}, {30, 20}, v, {20, 30}, {20, 20}});
    return p;
}

struct SnapCase
{
    const char* name;
    bool cutterHole;
    QvlPoint vertex;
    QvlPoint expected;
    double tol = 0.0;
};

void PrintTo(const SnapCase& c, std::ostream* os)
{
    *os << c.name << " (vertex " << c.vertex.x() << ", " << c.vertex.y() << (c.cutterHole ? ", cutter hole" : "")
        << ", tolerance " << c.tol << ")";
}

class SnapVertexTest : public ::testing::TestWithParam<SnapCase>
{
};

TEST_P(SnapVertexTest, MovesVertexAsExpected)
{
    const SnapCase& c = GetParam();
    QvlPolygon piece = PieceWithVertex(c.vertex);
    EXPECT_EQ(kStatusDone, SnapRingToCutter(Cutter(c.cutterHole), piece));
    ExpectSamePoints({{20, 20}, {30, 20}, c.expected, {20, 30}, {20, 20}}, RingPoints(piece.outer()), c.tol);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapVertexTest,
    ::testing::Values(
        // The vertex wins although the edge x = 10 passes nearer (1e-4 away
        // against 1.8e-4 to the corner).
        SnapCase{"VertexBeatsNearerEdge", false, {10 - 1e-4, 10 - 1.5e-4}, {10, 10}},
        SnapCase{"VertexOutsideRing", false, {-1e-4, 10 + 1e-4}, {0, 10}},
        // No cutter vertex in the square: foot of the perpendicular.
        SnapCase{"OntoEdgeFromOutside", false, {10 + 1e-4, 5}, {10, 5}, kFootTol},
        SnapCase{"OntoEdgeFromInside", false, {5, 1.5e-4}, {5, 0}, kFootTol},
        // The corner (0,0) lies on the square's left border, so it is not
        // strictly inside: the vertex goes onto the edge instead.
        SnapCase{"CornerOnSquareBorderIsNotInside", false, {1.6e-4, -1e-4}, {1.6e-4, 0}, kFootTol},
        // Here the edges only touch the square's corner; that counts, and
        // their closest point is their end point.
        SnapCase{"EdgeTouchingSquareCorner", false, {-1.6e-4, -1.6e-4}, {0, 0}, kFootTol},
        SnapCase{"NothingInSquare", false, {10 + 2e-4, 5}, {10 + 2e-4, 5}},
        SnapCase{"FarAway", false, {5, 5}, {5, 5}},
        // Hole rings are indexed too, vertices and edges.
        SnapCase{"HoleVertex", true, {6 + 1e-4, 6 - 1e-4}, {6, 6}},
        SnapCase{"HoleEdge", true, {5, 4 - 1e-4}, {5, 4}, kFootTol},
        // No edge joins the end of the outer ring to the hole: the diagonal
        // from (0,0) to (4,4) is not a cutter edge.
        SnapCase{"NoEdgeBetweenRings", true, {2, 2 + 1e-4}, {2, 2 + 1e-4}},
        // The closing edge of a ring is an edge: (0,10)-(0,0).
        SnapCase{"ClosingEdge", false, {1e-4, 5}, {0, 5}, kFootTol}),
    [](const ::testing::TestParamInfo<SnapCase>& info) { return std::string(info.param.name); });

TEST(SnapRingToCutter, ClosingPointIsSnappedAndCopiedIntoFirstPosition)
{
    // The ring is not closed exactly: its first point lies near a cutter
    // vertex, its last near a cutter edge. The first position is never
    // searched; it takes the snapped closing point.
    QvlPolygon piece;
    piece.outer() = MakeRing({{10 + 1e-4, 10 + 1e-4}, {20, 20}, {20, 5}, {10 + 1e-4, 5}});
    SnapRingToCutter(Cutter(false), piece);
    ExpectSamePoints({{10, 5}, {20, 20}, {20, 5}, {10, 5}}, RingPoints(piece.outer()));
}

TEST(SnapRingToCutter, HoleRingsOfThePieceAreNotTouched)
{
    QvlPolygon piece;
    piece.outer() = MakeRing({{-5, -5}, {15, -5}, {15, 15}, {-5, 15}, {-5, -5}});
    const Pts hole = {{10 + 1e-4, 10 + 1e-4}, {10 + 1e-4, 5}, {12, 5}, {10 + 1e-4, 10 + 1e-4}};
    piece.inners().push_back(MakeRing(hole));
    SnapRingToCutter(Cutter(false), piece);
    ExpectSamePoints(hole, RingPoints(piece.inners().front()));
}

TEST(SnapRingToCutter, SeveralVerticesInSquareTakesTheFirstTheQueryYields)
{
    // Two cutter vertices 1e-4 apart, both within the square around (5,5).
    QvlPolygon cutter;
    cutter.outer() = MakeRing({{5, 5}, {5 + 1e-4, 5}, {8, 8}, {5, 8}, {5, 5}});
    const QvlPoint v(5 + 0.9e-4, 5 + 0.2e-4); // nearer to the second vertex
    const QvlBox square(QvlPoint(v.x() - kSnapHalfWidth, v.y() - kSnapHalfWidth),
                        QvlPoint(v.x() + kSnapHalfWidth, v.y() + kSnapHalfWidth));
    const QvlPointIdIndex index = BuildCutterPointIndex(cutter);
    std::vector<QvlPointIdValue> hits;
    index.query(bgi::within(square), std::back_inserter(hits));
    ASSERT_EQ(2u, hits.size());

    QvlPolygon piece = PieceWithVertex(v);
    SnapRingToCutter(cutter, piece);
    EXPECT_EQ(hits.front().first.x(), piece.outer()[2].x());
    EXPECT_EQ(hits.front().first.y(), piece.outer()[2].y());
}

TEST(SnapRingToCutter, CutterIndexesNumberPointsAndEdgesPerRing)
{
    const QvlPolygon cutter = Cutter(true);
    const QvlPointIdIndex points = BuildCutterPointIndex(cutter);
    const QvlSegmentIdIndex edges = BuildCutterEdgeIndex(cutter);
    // Four corners per ring without the closing points; four edges per ring
    // with the closing edges and none between the rings.
    EXPECT_EQ(8u, points.size());
    EXPECT_EQ(8u, edges.size());
    std::vector<int> ids;
    for (const auto& v : points)
        ids.push_back(v.second);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), ids);
}

TEST(SnapRingToCutter, EmptyRingStaysEmpty)
{
    QvlPolygon piece;
    EXPECT_EQ(kStatusDone, SnapRingToCutter(Cutter(true), piece));
    EXPECT_TRUE(piece.outer().empty());
}

// ---------------------------------------------------------------------------
// CleanRing

struct CleanCase
{
    const char* name;
    Pts in;
    int status;
    Pts out; // the expected ring; ignored (ring unchanged) for kStatusEmpty
};

void PrintTo(const CleanCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.in.size() << " points, status " << c.status << ")";
}

class CleanRingTest : public ::testing::TestWithParam<CleanCase>
{
};

TEST_P(CleanRingTest, Cleans)
{
    const CleanCase& c = GetParam();
    QvlRing ring = MakeRing(c.in);
    EXPECT_EQ(c.status, CleanRing(ring));
    ExpectSamePoints(c.status == kStatusEmpty ? c.in : c.out, RingPoints(ring));
}

const double kNear = 4e-4; // within kCleanDistance

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanRingTest,
    ::testing::Values(
        CleanCase{"SquareUnchanged",
                  {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        CleanCase{"ShrunkToAPointIsEmptyAndUnchanged",
                  {{1, 1}, {1 + kNear, 1}, {1, 1 + kNear}, {1 - 3e-4, 1 - 3e-4}, {1, 1}},
                  kStatusEmpty,
                  {}},
        CleanCase{"EmptyRing", {}, kStatusEmpty, {}},
        // Repeated vertices collapse to one.
        CleanCase{"RepeatedVertices",
                  {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10 + 1e-4}, {0, 10}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        // Distances are measured to the last kept point, not to the
        // previous point: (3e-4,0) goes, (6e-4,0) stays.
        CleanCase{"DistanceToLastKeptPoint",
                  {{0, 0}, {3e-4, 0}, {6e-4, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {6e-4, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        CleanCase{"LastPointNearClosingPointIsLost",
                  {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {kNear, 0}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        CleanCase{"TwoDistinctPointsSkipSpikePass",
                  {{0, 0}, {5, 0}, {5 + kNear, 0}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {5, 0}, {0, 0}}},
        // The sides of the spike at (5,15) differ in direction by about 8e-4.
        CleanCase{"SpikeRemoved",
                  {{0, 0}, {10, 0}, {10, 10}, {5.004, 10}, {5, 15}, {5, 10}, {0, 10}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {10, 0}, {10, 10}, {5.004, 10}, {5, 10}, {0, 10}, {0, 0}}},
        // About 1.2e-3 apart: not a spike.
        CleanCase{"NarrowNotchKept",
                  {{0, 0}, {10, 0}, {10, 10}, {5.006, 10}, {5, 15}, {5, 10}, {0, 10}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {10, 0}, {10, 10}, {5.006, 10}, {5, 15}, {5, 10}, {0, 10}, {0, 0}}},
        CleanCase{"StraightOnVertexKept",
                  {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        // A point that folds back along its incoming side is a spike tip too.
        CleanCase{"FoldBackRemoved",
                  {{0, 0}, {10, 0}, {12, 0}, {10, 0.0001}, {10, 10}, {0, 10}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {10, 0}, {10, 0.0001}, {10, 10}, {0, 10}, {0, 0}}},
        CleanCase{"ThreePointSpikeStopsAtTwo",
                  {{0, 0}, {10, 0}, {5, 0}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {5, 0}, {0, 0}}},
        // The first point is the tip; it is tested last (with the last and
        // the second point as neighbours) and dropped.
        CleanCase{"FirstPointDroppedBySpikePass",
                  {{5, 15}, {5, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {5.004, 10}, {5, 15}},
                  kStatusDone,
                  {{5, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {5.004, 10}, {5, 10}}},
        // After a drop the new neighbours are tested again: removing the tip
        // (3,10) makes (3.0005,9) a tip, and removing that leaves (3.001,5)
        // folding back onto (3,5).
        CleanCase{"DropExposesNextSpike",
                  {{0, 0}, {10, 0}, {10, 5}, {3, 5}, {3, 10}, {3.0005, 9}, {3.001, 5}, {0, 5}, {0, 0}},
                  kStatusDone,
                  {{0, 0}, {10, 0}, {10, 5}, {3, 5}, {0, 5}, {0, 0}}}),
    [](const ::testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.name); });

TEST(CleanRing, PointAtNotANumberDistanceIsKept)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QvlRing ring = MakeRing({{0, 0}, {10, 0}, {nan, nan}, {10, 10}, {0, 10}, {0, 0}});
    EXPECT_EQ(kStatusDone, CleanRing(ring));
    ASSERT_EQ(6u, ring.size());
    EXPECT_TRUE(std::isnan(ring[2].x()));
}

} // namespace
