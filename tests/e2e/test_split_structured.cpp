// The faces of the split on linework with structure (lines through
// vertices, islands and bridges, hanging loops, T-junctions, lines along the
// outline exact and a hair off, duplicates) checked face by face against
// the plain face enumeration of qvl_face_oracle.h: every bounded face of the
// subdivision, written once, by its outer ring, clockwise.
//
// Each case draws several random drawings of one kind of structure on one
// kind of area at one scale; drawings in which some point comes close to
// another thing without meeting it (between the snapping distance and
// `Apart()`) are drawn again, so that the faces are fixed by the geometry.
// A wrong drawing is printed as an input of the scriptable host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "qvl_face_oracle.h"
#include "qvl_structured_linework.h"
#include "split_drawing_support.h"

namespace
{

using namespace qvltrimtest;
using qvlfaces::Drawing;
using qvlfaces::FaceOracle;
using qvlfaces::Ring;
using qvlfaces::Shape;
using qvlfaces::Structure;

struct StructuredCase
{
    Structure structure;
    Shape shape;
    const char* scale; // name of the scale
    double size;       // width of the drawing
    double offset;     // added to every coordinate
};

void PrintTo(const StructuredCase& c, std::ostream* os)
{
    *os << qvlfaces::StructureName(c.structure) << " on a " << qvlfaces::ShapeName(c.shape) << " area, size "
        << c.size << " at offset " << c.offset;
}

struct Scale
{
    const char* name;
    double size, offset;
};

std::vector<StructuredCase> Cases()
{
    // The sheet at the origin, moved far out (up to the range the split
    // resolves, 2^31), and large.
    const Scale scales[] = {{"Unit", 10, 0},      {"Far", 10, 1e6},      {"VeryFar", 100, 1e8},
                            {"Large", 1e6, 1e7},  {"At1e7", 10, 1e7},    {"At1e8", 10, 1e8},
                            {"At1e9", 10, 1e9},   {"At2e9", 10, 2e9}};
    std::vector<StructuredCase> cases;
    for (int s = 0; s <= static_cast<int>(Structure::kMixed); ++s)
        for (Shape shape : {Shape::kConvex, Shape::kConcave, Shape::kRectilinear})
            for (const Scale& scale : scales)
                cases.push_back({static_cast<Structure>(s), shape, scale.name, scale.size, scale.offset});
    return cases;
}

// Drawings per case: enough that every case sees its structure in several
// forms, few enough for the sanitizer build. QVL_SPLIT_SWEEP sets another
// number (300 for the full sweep).
int Drawings()
{
    const char* size = std::getenv("QVL_SPLIT_SWEEP");
    return size ? std::max(1, std::atoi(size)) : 25;
}
// Failures printed in full per case; the rest are counted.
constexpr int kPrinted = 2;

class SplitStructuredTest : public SplitDrawingTest, public ::testing::WithParamInterface<StructuredCase>
{
};

// What is wrong with the faces written for the drawing, or an empty text.
std::string Judge(const Drawing& d, const FaceOracle& oracle, const std::vector<Ring>& written, double tol)
{
    if (written.empty())
        return oracle.entersInterior ? "no face written, though linework enters the area" : std::string();
    if (!oracle.touchesArea)
        return "faces written, though no line reaches the area";
    std::string text;
    for (const Ring& ring : written)
        if (!(qvlfaces::SignedArea(ring) < 0))
        {
            text += "\n  a face is not clockwise (signed area " + std::to_string(qvlfaces::SignedArea(ring)) + ")";
            break;
        }
    text += qvlfaces::MatchFaces(written, oracle.faces, tol);
    (void)d;
    return text;
}

TEST_P(SplitStructuredTest, FacesAreTheBoundedFacesByTheirOuterRings)
{
    const StructuredCase& c = GetParam();
    const std::uint64_t seed =
        1000 * static_cast<std::uint64_t>(c.structure) + 100 * static_cast<std::uint64_t>(c.shape) +
        static_cast<std::uint64_t>(std::log10(c.size) * 7 + std::log10(c.offset + 1));
    qvlfaces::StructuredLinework generator(seed, c.size, c.offset);
    const int drawings = Drawings();
    int checked = 0, wrong = 0;
    for (int attempt = 0; attempt < 40 * drawings && checked < drawings; ++attempt)
    {
        const Drawing d = generator.Make(c.structure, c.shape);
        const FaceOracle oracle = qvlfaces::EnumerateFaces(d.area, d.lines, generator.Snap(), generator.Apart());
        if (!oracle.unambiguous)
            continue;
        ++checked;
        const SplitFaces written = Split(d);
        std::string fault = Judge(d, oracle, written.faces, generator.Apart() / 10);
        if (written.refused)
            fault = "\n  the area was left out with a message" + fault;
        if (fault.empty())
            continue;
        if (++wrong <= kPrinted)
            ADD_FAILURE() << "drawing " << checked << ": " << oracle.faces.size() << " faces expected" << fault
                          << "\n" << qvlfaces::RunnerJson(d);
    }
    RecordProperty("checked", checked);
    RecordProperty("wrong", wrong);
    EXPECT_EQ(wrong, 0) << wrong << " of " << checked << " drawings split wrongly";
    // The sweep reaches what it is meant to check.
    EXPECT_GE(checked, drawings / 2);
}

// Small drawings of each kind of structure that the random cases found
// wrong, with the areas of the faces that must come out (each face by its
// outer ring; the area is the 10 x 10 square unless said otherwise).
struct SmallCase
{
    const char* name;
    std::vector<qvlfaces::Polyline> lines;
    std::vector<double> areas; // of the faces, in any order
    Ring area = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
};

void PrintTo(const SmallCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.lines.size() << " lines, " << c.areas.size() << " faces)";
}

const double kFar = 1e7;
const double kHairOff = 1e-7;

const SmallCase kSmallCases[] = {
    // An island joined by one line to the corner where the trace starts.
    {"BridgeFromTheStartCorner", {{{{4, 4}, {6, 4}, {5, 6}}, true}, {{{0, 0}, {4, 4}}}}, {100, 2}},
    // An island joined to the crossing of two lines, the node the trace of
    // the upper right face starts from.
    {"BridgeFromTheStartOfAnInnerFace",
     {{{{6, 6}, {8, 6}, {7, 8}}, true}, {{{5, 5}, {6, 6}}}, {{{0, 5}, {10, 5}}}, {{{5, 0}, {5, 10}}}},
     {25, 25, 25, 25, 2}},
    // Islands joined from an edge, from a vertex that is not the start, or
    // by two lines come out right today; they stay as guards.
    {"BridgeFromAnEdge", {{{{4, 4}, {6, 4}, {5, 6}}, true}, {{{0, 5}, {4, 4}}}}, {100, 2}},
    {"BridgeFromTheFarCorner", {{{{4, 4}, {6, 4}, {5, 6}}, true}, {{{10, 10}, {5, 4}}}}, {100, 1.625, 0.375}},
    {"IslandJoinedTwice",
     {{{{4, 4}, {6, 4}, {5, 6}}, true}, {{{0, 5}, {4, 4}}}, {{{5, 6}, {5, 10}}}},
     {71, 27, 2}},
    // Loops hanging on one node: on a vertex, on an edge, on a chord (above
    // and below it), and one behind a bridge.
    {"LoopOnAVertex", {{{{10, 10}, {6, 4}, {4, 5}, {10, 10}}}}, {100, 8}},
    {"LoopOnTheLeftEdge", {{{{0, 5}, {4, 6}, {4, 4}, {0, 5}}}}, {100, 4}},
    {"LoopOnTheRightEdge", {{{{10, 5}, {6, 6}, {6, 4}, {10, 5}}}}, {100, 4}},
    {"LoopOnTheStartCorner", {{{{0, 0}, {4, 6}, {6, 4}, {0, 0}}}}, {100, 10}},
    {"LoopAboveAChord", {{{{0, 5}, {10, 5}}}, {{{5, 5}, {4, 8}, {6, 8}, {5, 5}}}}, {50, 50, 3}},
    {"LoopBelowAChord", {{{{0, 5}, {10, 5}}}, {{{5, 5}, {4, 2}, {6, 2}, {5, 5}}}}, {50, 50, 3}},
    {"LoopBehindABridge", {{{{0, 5}, {5, 5}, {7, 6}, {7, 4}, {5, 5}}}}, {100, 2}},
    // A line along an edge a hair off, running on past a concave corner.
    {"AlongAnEdgeAHairOffPastAConcaveCorner",
     {{{{5, 9 + kHairOff}, {5 + kHairOff, 4.2}}}, {{{9, 9}, {6.852491870332015, 9}}}},
     {48},
     {{9, 1}, {9, 9}, {5, 9}, {5, 5}, {1, 5}, {1, 1}}},
    // A chord and a piece of it again, far from the origin: the piece's
    // ends lie a rounding step off the chord.
    {"PieceOfAChordFarOut",
     {{{{kFar + 200000, kFar}, {kFar + 900000, kFar + 1000000}}},
      {{{10418641.97523, 10312345.6789}, {10441975.23861, 10345678.9123}}}},
     {550000000000, 450000000000},
     {{kFar, kFar}, {kFar + 1e6, kFar}, {kFar + 1e6, kFar + 1e6}, {kFar, kFar + 1e6}}},
    // Lines along one another whose ends lie 1e-7 apart on either side, far
    // from the origin: they cross at a tiny angle, a place along them that
    // the two lines' own parameters put hundreds of units apart. Cut at two
    // places, they left a sliver face between them.
    // A diagonal and a longer line along it, reaching past both corners.
    {"DiagonalAndALongerCopyAHairOffFarOut",
     {{{{10785041.964832505, 10151788.744747639}, {10379720.834591934, 10933627.631002383}}},
      {{{10298656.60854372, 11089995.408253333}, {10785041.964832606, 10151788.744747639}}}},
     {188678261787.60318, 94662735651.62457},
     {{10785041.964832505, 10151788.744747639},
      {10339893.525410704, 10079445.702917462},
      {10379720.834591934, 10933627.631002383},
      {10622145.535312934, 10933105.608602703}}},
    // A chord and a piece of it from its start, that start a hair off.
    {"ChordAndAPieceFromItsStartAHairOffFarOut",
     {{{{10200264.234226154, 10694909.2048322}, {10916095.562850596, 10458662.675998729}}},
      {{{10200264.234226054, 10694909.2048321}, {10573601.782967618, 10571696.240483766}}}},
     {310950381899.882, 189830721838.44858},
     {{10924364.164766764, 10350283.415541876},
      {10597950.65541684, 10060789.721086344},
      {10125070.887975397, 10251146.306122568},
      {10227979.778080195, 10858475.939034546},
      {10438701.844404234, 10945805.491353076},
      {10896740.082562031, 10712361.265038313}}},
    // A chord from a vertex and a piece within it, its ends a hair off it.
    {"ChordAndAPieceWithinItFarOut",
     {{{{10312927.121289821, 10893680.669049567}, {10924364.164766764, 10350283.415541876}}},
      {{{10528106.17541619, 10702446.41480864}, {10773385.777552664, 10484461.156040847}}}},
     {370974351686.6606, 129806752051.73882},
     {{10924364.164766764, 10350283.415541876},
      {10597950.65541684, 10060789.721086344},
      {10125070.887975397, 10251146.306122568},
      {10227979.778080195, 10858475.939034546},
      {10438701.844404234, 10945805.491353076},
      {10896740.082562031, 10712361.265038313}}},
    // A loop of area 0.08 hanging on the left edge of a square at 2e9: the
    // sign of its area, taken on absolute coordinates, was chance there.
    {"TinyLoopOnTheLeftEdgeAt2e9",
     {{{{2e9, 2e9 + 5}, {2e9 + 0.4, 2e9 + 5.2}, {2e9 + 0.4, 2e9 + 4.8}, {2e9, 2e9 + 5}}}},
     {100, 0.08},
     {{2e9, 2e9}, {2e9 + 10, 2e9}, {2e9 + 10, 2e9 + 10}, {2e9, 2e9 + 10}}},
    // Three roads at projected coordinates, surveyed to the millimetre; the
    // last one's ends miss the others by 0.074 mm and 0.32 mm.
    {"ThreeRoadsAtProjectedCoordinates",
     {{{{512288.109, 5412277.934}, {512802.873, 5412627.158}}},
      {{{512528.348, 5412273.63}, {512635.172, 5412409.037}}},
      {{{512588.269, 5412349.584}, {512740.225, 5412584.657}}}},
     {23765.22, 476234.78},
     {{512345, 5412345}, {513345, 5412345}, {512345, 5413345}}},
};

class SplitSmallTest : public SplitDrawingTest, public ::testing::WithParamInterface<SmallCase>
{
};

TEST_P(SplitSmallTest, FacesAreTheBoundedFacesByTheirOuterRings)
{
    const SmallCase& c = GetParam();
    Drawing d;
    d.area = c.area;
    d.lines = c.lines;
    SCOPED_TRACE(qvlfaces::RunnerJson(d));
    const SplitFaces split = Split(d);
    EXPECT_FALSE(split.refused);
    std::vector<double> written, expected = c.areas;
    std::string text;
    for (std::size_t i = 0; i < split.faces.size(); ++i)
    {
        written.push_back(std::fabs(qvlfaces::SignedArea(split.faces[i])));
        text += "\n  " + Describe(qvltest::Vertices(split.ids[i]));
    }
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(written.size(), expected.size()) << "faces written:" << text;
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_NEAR(written[i], expected[i], 1e-6 * expected.back()) << "faces written:" << text;

    // The enumeration agrees with the areas above.
    const double size = std::fabs(c.area[1].x - c.area[0].x) + std::fabs(c.area[1].y - c.area[0].y);
    const FaceOracle oracle = qvlfaces::EnumerateFaces(d.area, d.lines, 1e-6 * size, 1e-3 * size);
    std::vector<double> enumerated;
    for (const Ring& ring : oracle.faces)
        enumerated.push_back(std::fabs(qvlfaces::SignedArea(ring)));
    std::sort(enumerated.begin(), enumerated.end());
    ASSERT_EQ(enumerated.size(), expected.size());
    for (std::size_t i = 0; i < enumerated.size(); ++i)
        EXPECT_NEAR(enumerated[i], expected[i], 1e-6 * expected.back());
}

INSTANTIATE_TEST_SUITE_P(Drawings, SplitSmallTest, ::testing::ValuesIn(kSmallCases),
                         [](const ::testing::TestParamInfo<SmallCase>& info) { return std::string(info.param.name); });

std::string CaseName(const ::testing::TestParamInfo<StructuredCase>& info)
{
    return std::string(qvlfaces::StructureName(info.param.structure)) + qvlfaces::ShapeName(info.param.shape) +
           info.param.scale;
}

INSTANTIATE_TEST_SUITE_P(Drawings, SplitStructuredTest, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
