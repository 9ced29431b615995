// Drawings the fuzz targets (fuzz/) found faults with, each kept as a named
// case and run through the loaded module with every check of the
// robustness tests (qvl_robust_checks.h) and, for the split, the face-area
// check (qvl_split_checks.h). Each case names the fault it found.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_robust_checks.h"
#include "qvl_split_checks.h"

namespace
{

using namespace qvlrobust;

enum Groups
{
    kFirst,
    kSecond,
    kBoth,
};

struct FoundPolyline
{
    Points points;
    bool closed;
    Groups groups;
    int times; // how often it is named in its group(s)
};

struct FoundCase
{
    const char* name;
    short code;
    std::vector<FoundPolyline> polylines;
    bool hasPercent = false;
    double percent = 0.0;
};

// A thin triangle running through a larger one near 1e5, each named twice
// as an area and twice as a cutter, with empty polylines beside them.
const std::vector<FoundPolyline> kTrianglesNear1e5 = {
    {{}, false, kFirst, 1},
    {{{-97500.0, -97500.0}, {-62500.0, -100000.0}, {92500.0, 87500.0}}, true, kBoth, 2},
    {{{345000.0, -100000.0}, {-100000.0, -97500.0}, {-100000.0, 110000.0}}, true, kBoth, 2},
    {{}, true, kFirst, 1}};

// The points turned by quarter turns about the origin (exact).
Points TurnedByQuarters(Points points, int quarterTurns)
{
    for (AcGePoint2d& p : points)
        for (int k = 0; k < quarterTurns; ++k)
            p = AcGePoint2d(-p.y, p.x);
    return points;
}

// Three areas near the origin, the third running out to `reach` below
// them, the whole turned by quarter turns.
std::vector<FoundPolyline> AreasBesideOneReaching(double reach, int quarterTurns = 0)
{
    const auto turned = [quarterTurns](Points points) { return TurnedByQuarters(std::move(points), quarterTurns); };
    return {{turned({{0.0, 0.0}, {30.0, 0.0}, {30.0, 10.0}, {-1.75, 10.0}}), true, kFirst, 1},
            {turned({{0.5, 24.0}, {13.75, 23.75}, {13.5, -9.75}, {-10.0, -10.0}}), true, kFirst, 1},
            {turned({{0.0, 0.0}, {10.0, -reach}, {30.0, 0.0}, {30.0, 30.0}}), true, kFirst, 1}};
}

// A trapezoid and a triangle near the origin with a spike between them
// that runs out to x = -reach (the triangle repeats a corner; two empty
// polylines are named too), the whole turned by quarter turns.
std::vector<FoundPolyline> AreasBesideASpikeReaching(double reach, int quarterTurns = 0)
{
    const auto turned = [quarterTurns](Points points) { return TurnedByQuarters(std::move(points), quarterTurns); };
    return {{turned({{0.0, 0.0}, {30.0, 0.0}, {30.0, 10.0}, {-1.75, 10.0}}), true, kFirst, 1},
            {turned({{1.0, 13.75}, {0.5, 0.0}, {-7.25, 0.0}, {-reach, -10.0}}), true, kFirst, 1},
            {{}, false, kFirst, 1},
            {{}, false, kFirst, 1},
            {turned({{29.25, 0.0}, {-10.0, 33.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0},
                     {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0},
                     {-10.0, -10.0}}),
             true, kFirst, 1}};
}

const FoundCase kFoundCases[] = {
    // A line reaching 2.4e24 lost its far part: the first pass of the cutter
    // wrote its outside piece, the second pass of the same cutter (named
    // twice) took that piece for a line within the cutter and erased it.
    {"TrimAsLinesKeepsALineReaching2e24WhenItsCutterIsNamedTwice",
     4,
     {{{}, false, kFirst, 1},
      {{{1000000000432500.0, 999999999900000.0},
        {999999999900000.0, 999999999900000.0},
        {999999999900000.0, 999999999900000.0},
        {999999999900000.0, 999999999900000.0},
        {999999999900000.0, 1000000000180000.0}},
       true,
       kBoth,
       2},
      {{{999999999900000.0, 2.41785164359212e+24},
        {999999999972500.0, 999999999900000.0},
        {999999999900000.0, 999999999900000.0},
        {999999999900000.0, 999999999900000.0}},
       false,
       kFirst,
       1}}},
    // A line 1e15 long whose far end touches a cutter vertex: the overlay
    // judged it within the cutter and the trim erased it whole.
    {"TrimKeepsALine1e15LongThatEndsOnACutterVertex",
     1,
     {{Square(1e15, 1e15, 10), true, kFirst, 1},
      {{{1e15 + 5, 1e15 + 5}, {1e15 + 15, 1e15 + 5}, {1e15 + 15, 1e15 - 5}, {1e15 - 10, 1e15 - 10}},
       true,
       kSecond,
       1},
      {{{2.2138615680784095e-80, 1e15 + 21}, {1e15 + 15, 1e15 - 10}, {1e15 - 10, 1e15 - 10}, {1e15 - 10, 1e15 - 10}},
       false,
       kFirst,
       1}}},
    // Keep-inside wrote as inside piece of a line a part that runs 1e12 out
    // of a cutter 0.02 wide (the line's closed outline is the cutter too).
    {"KeepInsideAsLinesWritesNoPieceReachingFarOutOfTheCutter",
     5,
     {{{{999999999999.9972, 999999999999.99}, {999999999999.99, 999999999999.99},
       {999999999999.99, 999999999999.99}, {999999999999.99, 1000000000000.0012},
       {999999999999.9912, 999999999999.9915}}, true, kBoth, 1},
      {{{999999999999.99, 1000000000000.0}, {1000000000000.0303, 999999999999.99},
        {3.2479439019423047e-279, 999999999999.9912}, {999999999999.9972, 999999999999.9972},
        {999999999999.99, 999999999999.99}, {999999999999.99, 999999999999.99},
        {999999999999.99, 999999999999.99}, {1000000000000.0012, 999999999999.99},
        {999999999999.99, 999999999999.99}, {999999999999.99, 999999999999.99},
        {999999999999.99, 999999999999.99}, {999999999999.99, 999999999999.99},
        {999999999999.99, 999999999999.99}, {999999999999.99, 999999999999.99},
        {999999999999.99, 999999999999.99}, {999999999999.99, 999999999999.99},
        {999999999999.99, 999999999999.99}, {999999999999.99, 999999999999.99},
        {999999999999.99, 999999999999.99}, {999999999999.99, 999999999999.99},
        {999999999999.99, 999999999999.99}}, false, kFirst, 1}}},
    // A line reaching 1e150 through a cutter 0.04 wide: the overlay put its
    // long part inside the cutter, and the trim wrote only its short
    // outside piece (with a flat cutter and two empty polylines about).
    {"TrimKeepsALineReaching1e150ThroughASmallCutter",
     1,
     {{{{-0.00875, -0.00925}, {-0.00925, 1e+150}, {5e-324, 5e-324}, {0.0005, 5e-324},
       {-1.8505308246057986e-207, -0.00875}}, false, kFirst, 1},
      {{{-0.00925, -0.00925}, {-0.00925, -0.0095}, {-0.00925, -0.00925}}, true, kSecond, 1},
      {{{-0.0095, -0.00925}, {-0.01, 0.02725}, {0.02725, 0.02725}}, true, kSecond, 1},
      {{}, true, kBoth, 1},
      {{}, true, kBoth, 1}}},
    // Keep-inside cut a line reaching -4.9e101 by a cutter near 1e12 and
    // wrote as its inside piece a line through (1e12 + 10, 0), 1e12 away
    // from the cutter.
    {"KeepInsideWritesNoPieceWithACrossingFarOffTheCutter",
     2,
     {{{}, false, kFirst, 1},
      {{{1000000000044.0, 999999999990.75}, {999999999991.0, 1000000000044.0},
        {999999999990.75, 999999999991.0}, {1000000000006.0, 1000000000009.5}},
       true, kBoth, 1},
      {{{999999999990.0, -4.9069909645209297e101}, {1000000000010.0, 1000000000011.75},
        {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0},
        {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0},
        {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0},
        {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0},
        {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0},
        {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0},
        {999999999990.0, 999999999990.0}}, false, kFirst, 1}}},
    // Keep-inside erased a line that runs into the tip of a thin cutter:
    // the cutter's repeated vertex lay on the side of the rectangle around
    // the lines, and the rectangle minus the cutter came back without the
    // cutter's hole, so no inside piece was left.
    {"KeepInsideKeepsTheInsidePieceOfALineWhenTheCutterTouchesTheLinesBounds",
     2,
     {{{{-9.75, -8.5}, {-10.0, -10.0}, {-10.0, -10.0}, {18.25, 1.25}}, true, kSecond, 1},
      {{{0.0, 10.0}, {-9.25, -9.0}, {26.5, 26.5}}, false, kFirst, 1}}},
    // The union check took the crossings of a triangle 20 wide with a
    // square 1e15 wide, rounded at the square's coordinates (by about
    // 0.1), for a lost part of the triangle.
    {"UnionCountsRoundingAtTheScaleOfTheOtherAreas",
     0,
     {{{{0.0, 0.0}, {1e15, 0.0}, {1e15, 1e15}, {0.0, 1e15}}, true, kFirst, 1},
      {{{5.0, -9.5}, {7.75, 11.25}, {11.25, 11.25}, {11.25, 11.25}}, true, kFirst, 1}}},
    // The split check took a loop of linework that hangs on the area's
    // corner by a line for linework without islands, and failed the split
    // for the loop's face coming on top of the area's whole outline.
    {"SplitCountsTheFaceOfALoopHangingOnTheBoundaryByALine",
     3,
     {{Square(0, 0, 10), true, kFirst, 1},
      {{{3, 3}, {7, 3}, {7, 7}, {10, 10}}, true, kSecond, 1}}},
    // The trim check measured an area whose first cutter lies inside it and
    // touches its outline at a corner: the outside piece has a hole, written
    // as the outline alone, and the area itself as the next cutter wrote it
    // whole again over the first inside piece.
    {"KeepInsideAreaWithACutterInsideTouchingItsCorner",
     2,
     {{{{10, 10}, {4, 2}, {6, 2}}, true, kSecond, 1},
      {Square(0, 0, 10), true, kBoth, 1}}},
    // The split cut a line 2.2e20 long by the area in one overlay, whose
    // crossings lost their precision at the line's length: a face came
    // out that lies outside the area.
    {"SplitWritesNoFaceOutsideTheAreaForALine2e20Long",
     3,
     {{{{0.0, 0.0}, {10.0, 10.0}, {-9.5, 0.0}, {-8.0, 0.0}}, true, kFirst, 1},
      {{{10.0, 10.0}, {15.0, 7.0}}, true, kSecond, 2},
      {{{-10.0, -10.0}, {-10.0, 7.0}, {2.2283810956229211e+20, 7.0}}, false, kBoth, 1}}},
    // The split of a triangle by a quadrilateral that shares its corner
    // (-10, -10): the faces are right, but the overlay answered a whole face
    // for the common part of two faces that share an edge up to a rounding
    // step, and the split check took one for lying inside the other.
    {"SplitCheckJudgesFacesMeetingAtASharedCorner",
     3,
     {{{}, false, kFirst, 1},
      {{{2.0, 20.5}, {-10.0, -10.0}, {-2.75, -10.0}, {-2.75, -10.0}}, true, kBoth, 1},
      {{{-2.75, -2.75}, {-2.75, -2.75}, {-0.25, -0.5}, {-10.0, -0.25}, {-10.0, -10.0}}, true, kBoth, 1}}},
    // Found by the split check judging areas with islands: the faces are
    // right, the overlay answered overlaps of faces that share edges up to
    // a rounding step wrongly, and the check took them for nested or
    // missing.
    {"SplitCheckJudgesFacesOfATriangleCutByAFan",
     3,
     {{{}, false, kFirst, 1},
      {{{2.0, 20.5}, {-10.0, -10.0}, {-2.75, -10.0}, {-2.75, -10.0}}, true, kBoth, 1},
      {{{0.000111060049020395, 1.0}, {47.5, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}}, true, kBoth, 1}}},
    // Found by the split check judging areas with islands: the linework
    // makes a loop that hangs on one corner of the area; the face around it
    // came out with the loop in its ring (passing the corner twice) instead
    // of by its outer ring alone. Fails until the trace leaves such loops out.
    {"SplitLeavesALoopOnACornerOutOfTheOuterRing",
     3,
     {{{}, false, kFirst, 1},
      {{{3.25, 20.5}, {-10.0, -10.0}, {-2.75, -10.0}, {31.5, -9.0}}, true, kBoth, 1},
      {{}, true, kBoth, 1},
      {{{-2.75, 5.25}, {-2.75, -2.75}, {-2.75, -2.75}, {-10.0, -10.0}}, true, kBoth, 1}}},
    // Found by the split check judging areas with islands: the faces are
    // right, the overlay answered overlaps of faces that share edges up to
    // a rounding step wrongly, and the check took them for nested or
    // missing.
    {"SplitCheckJudgesFacesOfAnAreaWithRepeatedCorners",
     3,
     {{{}, false, kFirst, 1},
      {{{18.0, -9.0}, {-10.0, 0.0005}, {-2.75, -2.75}, {-2.75, -2.75}}, true, kBoth, 1},
      {{{-4.75, -2.75}, {-10.0, 47.5}, {-0.25, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}}, true, kBoth, 1}}},
    // Found by the split check judging areas with islands: the linework
    // makes a loop that hangs on one corner of the area; the face around it
    // came out with the loop in its ring (passing the corner twice) instead
    // of by its outer ring alone. Fails until the trace leaves such loops out.
    {"SplitLeavesATriangleHangingOnACornerOutOfTheOuterRing",
     3,
     {{{}, false, kFirst, 1},
      {{{2.0, 20.5}, {-10.0, -10.0}, {-2.75, -10.0}, {-2.75, -10.0}}, true, kBoth, 1},
      {{{-2.75, -2.75}, {-2.75, 4.75}, {-10.0, -10.0}, {-10.0, -10.0}, {-2.75, -2.75}, {-10.0, -10.0}, {-10.0, -10.0}}, true, kBoth, 1}}},
    // Found by the split check judging areas with islands: the faces are
    // right, the overlay answered overlaps of faces that share edges up to
    // a rounding step wrongly, and the check took them for nested or
    // missing.
    {"SplitCheckJudgesFourFacesMeetingOnRoundedEdges",
     3,
     {{{}, false, kFirst, 1},
      {{{2.0, 24.0}, {-10.0, -10.0}, {-2.75, -10.0}, {-2.75, -10.0}}, true, kBoth, 1},
      {{{23.75, 23.75}, {23.75, 22.75}, {46.5, 38.5}, {-2.75, -2.75}, {1.0, 10.0}, {-0.25, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}}, true, kBoth, 1}}},
    // Found by the split check judging areas with islands: the faces are
    // right, the overlay answered overlaps of faces that share edges up to
    // a rounding step wrongly, and the check took them for nested or
    // missing.
    {"SplitCheckTellsASmallFaceFromItsNeighbour",
     3,
     {{{}, false, kFirst, 1},
      {{{14.0, -9.0}, {-10.0, 0.0005}, {-2.75, -2.75}, {-2.75, -2.75}}, true, kBoth, 1},
      {{{-4.75, -2.75}, {10.0, 3.233018943e-315}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}}, true, kBoth, 1}}},
    // Found by the split check judging areas with islands: the faces are
    // right, the overlay answered overlaps of faces that share edges up to
    // a rounding step wrongly, and the check took them for nested or
    // missing.
    {"SplitCheckJudgesFacesFarOut",
     3,
     {{{}, false, kFirst, 1},
      {{{180000.0, -90000.0}, {-100000.0, 0.0005}, {-27500.0, -27500.0}, {-27500.0, -27500.0}}, true, kBoth, 1},
      {{{-27500.0, -27500.0}, {100000.0, 475000.0}, {-2500.0, -100000.0}, {-100000.0, -100000.0}, {-100000.0, -100000.0}}, true, kBoth, 1}}},
    // An area cut by an open line that crosses itself and the area's
    // outline several times: the faces are right, but the overlay answered
    // nothing in common between the area and a face that runs along its
    // outline, and the split check took the face for lying outside.
    {"SplitWritesNoFaceOutsideTheAreaForASelfCrossingLine",
     3,
     {{{{2.5, 0.0}, {5.25, -2.5}, {-10.0, 10.0}, {-0.25, 10.0}}, true, kFirst, 1},
      {{{-0.5, 6.0}, {0.0, 2.75}, {-9.75, 8.75}, {4.25, 2.25}, {7.0, 5.25}, {2.5, 7.0}, {5.25, 37.25}}, false, kSecond, 1}}},
    // An area cut by a polyline that is an area too (left out: its ring
    // crosses itself and repeats a corner), named twice: the faces are
    // right, the overlay answered nothing in common between the area and a
    // face along its outline, and the split check took it for lying outside.
    {"SplitWritesNoFaceOutsideASelfCrossingAreaThatIsItsOwnLinework",
     3,
     {{{{-0.5, -9.5}, {-8.25, 10.0}, {0.0, 0.0}, {11.25, 11.25}}, true, kFirst, 1},
      {{{3.0, 6.25}, {7.0, 2.75}, {2.5, 7.0}, {0.25, -9.0}, {-9.75, -6.0}, {7.0, 5.25}, {-10.0, -10.0}, {-10.0, -10.0},
        {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}}, true, kBoth, 2}}},
    // Features of 0.01 at 1e9: two distinct nodes of a face 1.02e-6 apart
    // (just beyond the node radius) lie within sixteen rounding steps, and
    // the split check took them for one node met twice.
    {"SplitOfSmallFeaturesAt1e9WritesSoundRings",
     3,
     {{{{999999999.9995, 999999999.9905}, {999999999.99175, 1000000000.01}, {1000000000.0, 999999999.99},
        {999999999.991, 999999999.99025}}, true, kFirst, 1},
      {{{1000000000.0025, 1000000000.04125}, {999999999.9915, 999999999.9905}, {999999999.9995, 999999999.99},
        {999999999.99025, 999999999.991}, {999999999.99025, 999999999.99175}, {1000000000.01, 1000000000.0},
        {999999999.99, 999999999.991}, {999999999.99, 999999999.99}, {999999999.99, 999999999.99}}, false, kBoth, 2}}},
    // Islands that touch the ring of the face around them at one point,
    // cut by a closed polyline that touches itself (an area too, left out:
    // its ring is not valid), named twice. The split writes each island by
    // its own ring inside the ring around it, as it should; the split check
    // did not see them as lying in that face, touching allowed, and counted
    // them twice in the area.
    {"SplitIslandTouchingItsFaceAtOnePointIsSeenInside",
     3,
     {{{{0.0, 1.0}, {10.0, 0.0}, {42.0, 10.0}, {11.25, 24.0}}, true, kFirst, 1},
      {{{1.3995950875461577e-306, -10.0}, {-10.0, 11.25}, {11.25, 11.25}, {15.0, 11.25}, {11.25, 11.25},
        {11.25, 15.0}, {10.0, 15.0}, {4.5, 0.25}, {37.75, 15.0}, {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0},
        {-10.0, -10.0}},
       true,
       kBoth,
       2}}},
    {"SplitIslandTouchingItsFaceAtOnePointIsSeenInsideAgain",
     3,
     {{{{0.0, 1.0}, {10.0, 0.0}, {42.0, 10.0}, {11.25, 24.0}}, true, kFirst, 1},
      {{{11.25, 11.25}, {18.75, 11.25}, {-1.25, -10.0}, {-10.0, 11.25}, {-10.0, 11.25}, {-9.25, -10.0},
        {-10.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}, {11.25, 15.0}, {10.0, 15.0}, {-9.25, -9.5}, {15.0, -10.0}},
       true,
       kBoth,
       2}}},
    // An area cut by a line that crosses itself and doubles back 1e-4 off
    // itself: a triangle of the line hangs on a crossing inside the face
    // around it. The two faces wrote that node each at the end of its own
    // element, 4e-16 apart, so the triangle stuck out of the face around
    // it and the split check counted it as lying in no other face.
    {"SplitWritesALoopHangingOnACrossingWithinTheFaceAroundIt",
     3,
     {{{{0.0, 0.75}, {10.0, -10.0}, {-10.0, -10.0}, {-8.0, 31.0}}, true, kFirst, 1},
      {{}, false, kSecond, 1},
      {{{37.25, 6.0}, {6.0, -9.75}, {-7.0, 0.75}, {0.0, -9.5}, {-3.25, 21.75}, {-10.0, 11.0}, {5.0, -9.5},
        {-9.5, 5.0}, {0.0, 5.0}, {10.0, 5.0}, {-9.5, 4.9999000000000002}, {4.75, 0.0}},
       false,
       kSecond,
       1}}},
    // Keep-inside cut a triangle with a corner at x = 3.3e-317 twice by the
    // same cutter: the geometry library took the first pass's outside
    // piece for lying within the cutter, and the second pass wrote it whole
    // as an inside piece, with its corner (-10, -10) outside every cutter.
    {"KeepInsideWritesNoOutsidePieceAsWithinItsCutter",
     2,
     {{{}, false, kFirst, 1},
      {{{0.0, 5.25}, {3.3128148972824764e-317, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}}, true, kFirst, 2},
      {{{-10.0, 41.75}, {-10.0, -8.5}, {6.0, 6.0}, {0.0, 5.0}}, true, kSecond, 2}}},
    // Keep-inside at 1e12 of two triangles sharing an edge, each the
    // other's cutter: the intersection of the second triangle's outside
    // piece with the second triangle came back as the whole triangle, and
    // the check's tolerance at 1e12 (ten units a unit of perimeter) let it
    // through: two pieces of the second triangle covered the same points.
    {"KeepInsideAt1e12WritesEachPartOfATriangleOnce",
     2,
     {{{{1000000000027.25, 1000000000027.25}, {1000000000027.25, 1000000000027.25},
        {1000000000027.25, 1000000000027.25}, {999999999993.5, 1000000000011.0},
        {1000000000043.25, 1000000000027.25}}, true, kBoth, 1},
      {{{1000000000027.25, 1000000000027.25}, {1000000000027.25, 1000000000027.25},
        {1000000000000.25, 1000000000011.0}, {1000000000043.25, 1000000000027.25},
        {1000000000027.25, 1000000000027.25}}, true, kBoth, 1},
      {{}, false, kFirst, 1},
      {{}, false, kFirst, 1},
      {{}, false, kFirst, 1},
      {{{1000000000042.5, 1000000000027.25}, {1000000000027.25, 1000000000027.25},
        {1000000000027.25, 999999999990.0}, {999999999990.0, 999999999990.0},
        {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0},
        {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0},
        {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0},
        {999999999990.0, 999999999990.0}}, false, kFirst, 1}}},
    // A triangle crossing an area whose reflex corner stands between
    // repeated vertices: the corner gave no turn, the area was taken for
    // convex, the overlap was measured by a convex clip as a sliver, and
    // the two overlapping areas came back alone.
    {"UnionSeesAReflexCornerBetweenRepeatedVertices",
     0,
     {{{{0.0, 0.0}, {-9.5, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}}, true, kFirst, 1},
      {{{-10.0, -10.0}, {-10.0, 0.0}, {2.5, -6.0}, {-6.0, -6.0}, {-6.0, -6.0}, {-6.0, -6.0}, {-6.0, -10.0},
        {-10.0, -10.0}, {-10.0, -10.0}},
       true,
       kFirst,
       1}}},
    // The same with three areas, one with a repeated corner.
    {"UnionOfThreeAreasOneWithARepeatedCorner",
     0,
     {{{{0.0, -9.75}, {-9.0, 0.0}, {0.0, 30.0}, {0.0, 10.0}}, true, kFirst, 1},
      {{{-6.75, -10.0}, {20.0, 20.0}, {30.0, -8.75}, {-8.75, -8.75}}, true, kFirst, 1},
      {{{-8.75, -8.75}, {-8.75, -8.75}, {-10.0, -10.0}, {-10.0, -7.25}, {10.0, -9.75}}, true, kFirst, 1}}},
    // Two areas about 0.05 across at 1e12, a few hundred steps of a double
    // there: their union came back with two true corners cut off as
    // spikes of rounding, and the union judge's bound for an outline of no
    // area was larger than the right outline's area.
    {"UnionOfAreasAFewHundredStepsAcrossAt1e12KeepsTheirCorners",
     0,
     {{{{1000000000000.0272, 999999999999.99023},
        {999999999999.98999, 999999999999.98999},
        {999999999999.98999, 999999999999.98999},
        {999999999999.98999, 1000000000000.0448},
        {999999999999.99023, 1000000000000.0448}},
       true,
       kFirst,
       1},
      {{{1000000000000.0272, 1000000000000.0272},
        {1000000000000.0272, 1000000000000.0272},
        {1000000000000.0272, 999999999999.98999},
        {999999999999.98999, 999999999999.99023},
        {999999999999.99097, 1000000000000.0}},
       true,
       kFirst,
       1},
      {{}, true, kFirst, 1}}},
    // Keep-inside near 1e5 of a thin triangle running through a larger one,
    // each named twice as an area and twice as a cutter (the fuzz input
    // also gave them bulges, one not a number, which the trim does not
    // read): the second pass of the thin triangle took the larger one's
    // piece beside it, which shares an edge with it, for lying within it;
    // that piece went outside whole by the difference and inside whole as
    // well, and the larger triangle's pieces held 7.39e10 against its
    // 4.62e10.
    {"KeepInsideNear1e5WritesNoPieceBesideItsCutterAsWithinIt",
     2,
     kTrianglesNear1e5},
    // The same drawing through erase-inside, the call the fuzz input made.
    {"EraseInsideNear1e5OfTrianglesCuttingEachOtherLeavesNothing",
     1,
     kTrianglesNear1e5},
    // Three areas near the origin, one running down to -1.1e34: the rounding
    // of its far corner was taken for the rounding near the origin, its
    // overlaps of some 300 with the two others counted as slivers, and it
    // came back alone over their outline. The three overlap; a union that
    // holds the small areas cannot be checked at the long one's magnitude,
    // so the group is refused and none of them comes back alone.
    {"UnionOfAreasBesideOneReaching1e34", 0, AreasBesideOneReaching(1.1135088714871845e34)},
    {"UnionOfAreasBesideOneReaching1e34Upwards", 0, AreasBesideOneReaching(1.1135088714871845e34, 2)},
    {"UnionOfAreasBesideOneReaching1e34Sideways", 0, AreasBesideOneReaching(1.1135088714871845e34, 1)},
    {"UnionOfAreasBesideOneReaching1e30", 0, AreasBesideOneReaching(1e30)},
    {"UnionOfAreasBesideOneReaching1e20", 0, AreasBesideOneReaching(1e20)},
    // Closer in, the union is made at the small areas' scale and judged.
    {"UnionOfAreasBesideOneReaching1e12", 0, AreasBesideOneReaching(1e12)},
    {"UnionOfAreasBesideOneReaching1e12Sideways", 0, AreasBesideOneReaching(1e12, 3)},
    // Beyond 1e150 the long area takes no part: the two others merge.
    {"UnionOfAreasBesideOneReaching1e300", 0, AreasBesideOneReaching(1e300)},
    // Reaching upwards without turning, the long area crosses itself and
    // takes no part.
    {"UnionOfAreasBesideOneCrossingItselfAt1e34", 0, AreasBesideOneReaching(-1.1135088714871845e34)},
    // A spike 10 high running out to -8.6e9 between two areas 40 across,
    // overlapping both: the union at the group's extent failed its checks
    // and the group was refused (before that the spike came back alone over
    // the others' outline); it is made at the small areas' scale.
    {"UnionOfAreasBesideASpikeReaching8e9", 0, AreasBesideASpikeReaching(8589934596.7499981)},
    {"UnionOfAreasBesideASpikeReaching8e9Turned", 0, AreasBesideASpikeReaching(8589934596.7499981, 1)},
    {"UnionOfAreasBesideASpikeReaching1e6", 0, AreasBesideASpikeReaching(1e6)},
    {"UnionOfAreasBesideASpikeReaching1e13", 0, AreasBesideASpikeReaching(1e13, 2)},    // Areas near 1e12, one a sliver reaching back to a corner at x = 6.7e-308
    // (or 5.6e-309): at the small areas' scale no frame moved that corner
    // exactly, so the group was refused and its area lost. A move far below
    // a step of the doubles at 1e12 is taken; the corner is written at 0.
    {"UnionOfAreasAt1e12WithOneReachingX6e308",
     0,
     {{{}, false, kFirst, 1},
      {{{999999999990.75, 999999999990.0}, {1000000000011.75, 1000000000000.0}, {1000000000030.0, 1000000000010.0}, {999999999998.25, 1000000000010.0}}, true, kFirst, 1},
      {{{1000000000030.0, 1000000000013.75}, {1000000000000.5, 1000000000000.0}, {1000000000013.5, 1000000000023.75}, {1000000000024.0, 1000000000030.0}}, true, kFirst, 1},
      {{{1000000000000.0, 1000000000002.0}, {6.7193617455833033e-308, 999999999990.0}, {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0}}, true, kFirst, 1}}},
    {"UnionOfAreasAt1e12WithOneReachingXZero",
     0,
     {{{}, false, kFirst, 1},
      {{{999999999990.75, 999999999990.0}, {1000000000011.75, 1000000000000.0}, {1000000000030.0, 1000000000010.0}, {999999999998.25, 1000000000010.0}}, true, kFirst, 1},
      {{{1000000000030.0, 1000000000013.75}, {1000000000000.5, 1000000000000.0}, {1000000000013.5, 1000000000023.75}, {1000000000024.0, 1000000000030.0}}, true, kFirst, 1},
      {{{1000000000000.0, 1000000000002.0}, {0.0, 999999999990.0}, {999999999990.0, 999999999990.0}, {999999999990.0, 999999999990.0}}, true, kFirst, 1}}},
    {"UnionOfAreasAt1e12WithOneReachingX6e308Turned",
     0,
     {{{}, false, kFirst, 1},
      {{{-999999999990.0, 999999999990.75}, {-1000000000000.0, 1000000000011.75}, {-1000000000010.0, 1000000000030.0}, {-1000000000010.0, 999999999998.25}}, true, kFirst, 1},
      {{{-1000000000013.75, 1000000000030.0}, {-1000000000000.0, 1000000000000.5}, {-1000000000023.75, 1000000000013.5}, {-1000000000030.0, 1000000000024.0}}, true, kFirst, 1},
      {{{-1000000000002.0, 1000000000000.0}, {-999999999990.0, 6.7193617455833033e-308}, {-999999999990.0, 999999999990.0}, {-999999999990.0, 999999999990.0}}, true, kFirst, 1}}},
    {"UnionOfAreasAt1e12WithAnotherReachingX5e309",
     0,
     {{{{5.5680745622029344e-309, 999999999990.25}, {1000000000000.0, 1000000000000.0}, {1000000000030.0, 1000000000010.0}, {1000000000030.0, 999999999990.0}}, true, kFirst, 2},
      {{{1000000000000.0, 1000000000000.0}, {1000000000000.0, 1000000000010.0}, {1000000000030.0, 1000000000029.25}, {999999999990.0, 999999999990.0}}, true, kFirst, 1}}},
};

// Three areas of which one has a corner 4.6e-322 above the line y = 0
// that the other two run along: the exact orientation's products
// underflowed there, the union check measured a wrong area for the
// group, and the union was refused ("Union refused: 3 overlapping areas")
// with 1e3 of area lost. With neighbours: the smallest subnormal, the value
// below the line, DBL_MIN, the value on the other corners and axes, and the
// drawing turned by quarter turns and scaled by 2^10 (exact).
struct TinyCornerVariant
{
    const char* name;
    double tiny;       // y of the corner near the line
    bool otherCorner;  // the tiny value at P1's corner (22, 0) instead
    int quarterTurns;  // counter-clockwise
    int scaleExponent; // the drawing scaled by 2^scaleExponent
};

const TinyCornerVariant kTinyCornerVariants[] = {
    {"UnionOfAreasWithASubnormalCornerAboveTheirCommonLine", 4.6442170709077175e-322, false, 0, 0},
    {"UnionWithTheSmallestSubnormalAboveTheLine", 4.9406564584124654e-324, false, 0, 0},
    {"UnionWithASubnormalCornerBelowTheLine", -4.6442170709077175e-322, false, 0, 0},
    {"UnionWithACornerAtDblMinAboveTheLine", 2.2250738585072014e-308, false, 0, 0},
    {"UnionWithASubnormalOnAnotherAreasCorner", 4.6442170709077175e-322, true, 0, 0},
    {"UnionWithASubnormalCornerTurnedAQuarter", 4.6442170709077175e-322, false, 1, 0},
    {"UnionWithASubnormalCornerTurnedAHalf", 4.6442170709077175e-322, false, 2, 0},
    {"UnionWithASubnormalCornerTurnedThreeQuarters", -4.9406564584124654e-324, false, 3, 0},
    {"UnionWithASubnormalCornerScaledBy1024", 4.6442170709077175e-322, false, 0, 10},
    {"UnionWithASubnormalOnAnotherAreasCornerScaledBy1024TurnedAQuarter", 4.9406564584124654e-324, true, 1, 10},
};

FoundCase TinyCornerCase(const TinyCornerVariant& v)
{
    const double p1Tiny = v.otherCorner ? v.tiny : 0.0, p2Tiny = v.otherCorner ? 0.0 : v.tiny;
    std::vector<Points> areas = {
        {{0.0, 0.0}, {22.0, p1Tiny}, {30.0, 10.0}, {0.0, 10.0}},
        {{0.0, 20.0}, {13.5, 23.75}, {45.75, p2Tiny}, {-6.5, -10.0}},
        {{49.75, 0.0}, {5.5, 0.0}, {30.0, 30.0}, {-10.0, -10.0}}};
    FoundCase c{v.name, 0, {{{}, false, kFirst, 1}}};
    for (Points& area : areas)
    {
        for (AcGePoint2d& p : area)
        {
            for (int k = 0; k < v.quarterTurns; ++k)
                p = AcGePoint2d(-p.y, p.x);
            p = AcGePoint2d(std::ldexp(p.x, v.scaleExponent), std::ldexp(p.y, v.scaleExponent));
        }
        c.polylines.push_back({area, true, kFirst, 1});
        if (c.polylines.size() == 3) // an empty polyline between the second and the third
            c.polylines.push_back({{}, false, kFirst, 1});
    }
    return c;
}

std::vector<FoundCase> TinyCornerCases()
{
    std::vector<FoundCase> cases;
    for (const TinyCornerVariant& v : kTinyCornerVariants)
        cases.push_back(TinyCornerCase(v));
    return cases;
}

void PrintTo(const FoundCase& c, std::ostream* os)
{
    *os << c.name << " (function code " << c.code << ", " << c.polylines.size() << " polylines";
    if (c.hasPercent)
        *os << ", percent " << c.percent;
    *os << ")";
}

class FuzzFindingTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<FoundCase>
{
};

TEST_P(FuzzFindingTest, EndsSoundlyAndKeepsTheData)
{
    const FoundCase& c = GetParam();
    GroupCall call;
    call.function = FunctionByCode(c.code);
    ASSERT_NE(call.function, nullptr);
    call.hasPercent = c.hasPercent;
    call.percent = c.percent;
    for (const FoundPolyline& p : c.polylines)
    {
        const AcDbObjectId id = AddTagged(p.points, p.closed);
        for (int t = 0; t < p.times; ++t)
        {
            if (p.groups != kSecond)
                call.groupA.push_back(id);
            if (p.groups != kFirst)
                call.groupB.push_back(id);
        }
    }
    const Snapshot before = TakeSnapshot();
    const CallOutcome outcome = RunGroupCall(m_module, call, c.name);
    if (call.function->family == Family::kUnion && !call.groupA.empty())
        ExpectUnionJudged(call, before, outcome.answer, c.name);
    if (call.function->family == Family::kSplit)
        ExpectSplitFacesAddUp(call, before, c.name);
}

INSTANTIATE_TEST_SUITE_P(Found, FuzzFindingTest, ::testing::ValuesIn(kFoundCases),
                         [](const ::testing::TestParamInfo<FoundCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(TinyCorner, FuzzFindingTest, ::testing::ValuesIn(TinyCornerCases()),
                         [](const ::testing::TestParamInfo<FoundCase>& info) { return info.param.name; });

} // namespace
