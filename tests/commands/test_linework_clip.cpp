// Cutting segments to a rectangle (crossings placed from far end points) and
// to an area's outline (pieces between crossings, judged by their midpoints).

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "QvlLineworkClip.h"

namespace
{

// Builds a ring from coordinate pairs; bg::correct then sets the winding and closure that the ring
// type declares, so a test may list the corners in either direction.
QvlRing MakeRing(const std::vector<std::pair<double, double>>& points)
{
    QvlRing ring;
    for (const auto& p : points)
        ring.push_back(QvlPoint(p.first, p.second));
    bg::correct(ring);
    return ring;
}

// ---------------------------------------------------------------------------
// The rectangle

struct BoxCase
{
    const char* name;
    QvlPoint a, b;
    QvlBoxClip result;
    // Checked only when the result is kInside; the outside and too-far cases leave them empty.
    QvlPoint start, end; // when cut
};

void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClipToBox : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(ClipToBox, KeepsThePieceInTheBoxAtTheBoxsPrecision)
{
    const BoxCase& c = GetParam();
    // The box spans x from -1 to 11 and y from -4 to 8. For example, the line y = x first meets it
    // at x = -1 (y = -1 is within range) and leaves it at y = 8, hence the expected ends (-1, -1)
    // and (8, 8).
    const QvlBox box(QvlPoint(-1, -4), QvlPoint(11, 8));
    // ClipSegmentToBox writes the cut ends back into these copies, which is why they are read
    // after the call.
    QvlPoint a = c.a, b = c.b;
    ASSERT_EQ(ClipSegmentToBox(box, a, b), c.result);
    // An outside or too-far result leaves nothing to compare.
    if (c.result != QvlBoxClip::kInside)
        return;
    // The tolerance is absolute even for ends at 1e20, so each crossing must be placed to the
    // box's precision. In SteepFromFar, x moves 0.5 over 2e19, so across the box's 12 units x
    // stays at the midpoint value 3.25.
    EXPECT_NEAR(a.x(), c.start.x(), 1e-12);
    EXPECT_NEAR(a.y(), c.start.y(), 1e-12);
    EXPECT_NEAR(b.x(), c.end.x(), 1e-12);
    EXPECT_NEAR(b.y(), c.end.y(), 1e-12);
}

// TouchesACorner lies on y = x + 9 and meets the box only at its corner (-1, 8), which counts as
// outside; PassesACorner is the same line moved up 0.5.
const BoxCase kBoxCases[] = {
    {"Inside", {0, 0}, {5, 5}, QvlBoxClip::kInside, {0, 0}, {5, 5}},
    {"Across", {-5, 2}, {20, 2}, QvlBoxClip::kInside, {-1, 2}, {11, 2}},
    {"AcrossReversed", {20, 2}, {-5, 2}, QvlBoxClip::kInside, {11, 2}, {-1, 2}},
    {"IntoTheBox", {-5, 2}, {5, 2}, QvlBoxClip::kInside, {-1, 2}, {5, 2}},
    {"HorizontalFrom1e18", {-1e18, 5}, {1e18, 5}, QvlBoxClip::kInside, {-1, 5}, {11, 5}},
    {"DiagonalFrom1e17", {-1e17, -1e17}, {1e17, 1e17}, QvlBoxClip::kInside, {-1, -1}, {8, 8}},
    {"DiagonalFrom1e20Reversed", {1e20, 1e20}, {-1e20, -1e20}, QvlBoxClip::kInside, {8, 8}, {-1, -1}},
    {"SteepFromFar", {3, -1e19}, {3.5, 1e19}, QvlBoxClip::kInside, {3.25, -4}, {3.25, 8}},
    {"CornerToCorner", {-3, 10}, {13, -6}, QvlBoxClip::kInside, {-1, 8}, {11, -4}},
    {"Outside", {20, 0}, {30, 5}, QvlBoxClip::kOutside, {}, {}},
    {"TouchesACorner", {-3, 6}, {1, 10}, QvlBoxClip::kOutside, {}, {}},
    {"PassesACorner", {-3, 6.5}, {1, 10.5}, QvlBoxClip::kOutside, {}, {}},
    {"BeyondTheReach", {-1e22, -1e22}, {1e22, 1e22}, QvlBoxClip::kTooFar, {}, {}},
};

// Each case's name becomes the test name, so the names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Segments, ClipToBox, ::testing::ValuesIn(kBoxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The area

struct AreaCase
{
    const char* name;
    QvlPoint a, b;
    double offset;               // added to the area and the segment
    std::vector<double> lengths; // of the inside pieces, in order along a-b
};

void PrintTo(const AreaCase& c, std::ostream* os)
{
    *os << c.name << " at offset " << c.offset;
}

class ClipToArea : public ::testing::TestWithParam<AreaCase>
{
};

TEST_P(ClipToArea, PiecesInsideAreThoseBetweenCrossings)
{
    const AreaCase& c = GetParam();
    // An offset of 1e7 moves the shape and the segment away from the origin, to test the crossings
    // at large coordinates.
    const double o = c.offset;
    // An L whose reflex corner is (5, 5).
    const CQvlAreaClipper clipper(MakeRing({{1 + o, 9 + o}, {1 + o, 1 + o}, {5 + o, 1 + o}, {5 + o, 5 + o},
                                            {9 + o, 5 + o}, {9 + o, 9 + o}, {1 + o, 9 + o}}));
    const QvlPoint a(c.a.x() + o, c.a.y() + o), b(c.b.x() + o, c.b.y() + o);
    std::vector<std::pair<QvlPoint, QvlPoint>> cut;
    // Fills cut with the inside pieces in order along a-b.
    clipper.InsidePieces(a, b, cut);
    // Pieces that meet (at a corner the segment passes through) count as one.
    std::vector<std::pair<QvlPoint, QvlPoint>> pieces;
    // The merge tolerance grows with the offset, which matches the precision that is left at large
    // coordinates.
    for (const auto& piece : cut)
        if (!pieces.empty() && bg::distance(pieces.back().second, piece.first) <= 1e-12 * (1 + o))
            pieces.back().second = piece.second;
        else
            pieces.push_back(piece);
    // Stops here when the counts differ, before the pieces are indexed.
    ASSERT_EQ(pieces.size(), c.lengths.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        EXPECT_NEAR(bg::distance(pieces[i].first, pieces[i].second), c.lengths[i], 1e-9 * (1 + o)) << i;
    // ReachesInterior must be true exactly when some inside piece exists. AlongAnEdgeOnly runs
    // only on the boundary, so it gets false.
    EXPECT_EQ(clipper.ReachesInterior(a, b), !c.lengths.empty());
}

// InAndOutTwice follows y = x - 3. It enters the lower arm at (4, 1) and leaves through x = 5 at
// (5, 2), a length of √2. It then crosses the notch, enters the upper arm at (8, 5) and leaves at
// (9, 6), another √2.
const AreaCase kAreaCases[] = {
    // Through the reflex corner, inside on both sides of it.
    {"ThroughTheReflexCorner", {5.2916696282883615, 5.431688628453915}, {1.2283742469351564, -0.5822334260059678},
     0, {5.34840823742684}},
    {"ThroughTheReflexCornerAt1e7", {5.2916696282883615, 5.431688628453915}, {1.2283742469351564, -0.5822334260059678},
     1e7, {5.34840823742684}},
    // Along the edge x = 5 up to the corner, then inside.
    {"AlongAnEdgeThenInside", {5, -1}, {5, 10}, 0, {4}},
    {"AlongAnEdgeOnly", {5, 0}, {5, 5}, 0, {}},
    {"AcrossBothArms", {0, 7}, {10, 7}, 0, {8}},
    {"InAndOutTwice", {3, 0}, {10, 7}, 0, {std::sqrt(2.0), std::sqrt(2.0)}},
    {"Outside", {6, 1}, {9, 4}, 0, {}},
    {"TouchesTheReflexCornerFromOutside", {7, 3}, {5, 5}, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Segments, ClipToArea, ::testing::ValuesIn(kAreaCases),
                         [](const ::testing::TestParamInfo<AreaCase>& info) { return std::string(info.param.name); });

} // namespace
