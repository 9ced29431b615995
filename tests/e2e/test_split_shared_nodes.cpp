// Faces of the split (qvl_trim_4) that meet at a node share its vertex to
// the last bit. The elements that end at a crossing are each cut at the
// crossing as computed along themselves, so their ends there may lie a few
// units in the last place apart; a face written through the end of its own
// element then overlaps the face beside it by a sliver, and a loop hanging
// on that node sticks out of the face it hangs in (the split check then
// counts the loop's face as lying in no other face). Each drawing is split
// at the origin, far from it, turned and scaled; its faces must form the
// nested family the split check accepts, and vertices of different faces
// closer than the node radius (1e-6) must be the same point.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_robust_checks.h"
#include "qvl_split_checks.h"

namespace
{

using namespace qvlrobust;

struct SharedNodeDrawing
{
    const char* name;
    Points area;
    std::vector<Points> lines; // open polylines
    int faces;                 // written at unit scale, placed anywhere
};

struct Placement
{
    const char* name;
    double offset;  // added to both coordinates
    double degrees; // turned about the origin first
    double scale;   // scaled about the origin before that
};

struct SharedNodeCase
{
    SharedNodeDrawing drawing;
    Placement placement;
};

void PrintTo(const SharedNodeCase& c, std::ostream* os)
{
    *os << c.drawing.name << " " << c.placement.name << " (offset " << c.placement.offset << ", turned "
        << c.placement.degrees << " degrees, scale " << c.placement.scale << ")";
}

// An area cut by one open polyline that crosses itself and the outline
// many times; its segments 2 to 4 close a triangle that hangs on the
// crossing of segments 2 and 4, at (-0.52183, -4.48236), inside the face
// around it. Segments 8 to 10 run along y = 5 to x = 10 and back to
// (-9.5, 4.9999): a line doubling back less than 1e-4 off itself, merged
// with itself where it runs inside the area.
const SharedNodeDrawing kSelfCrossingLineDoublingBack = {
    "SelfCrossingLineDoublingBack",
    {{0.0, 0.75}, {10.0, -10.0}, {-10.0, -10.0}, {-8.0, 31.0}},
    {{{37.25, 6.0},
      {6.0, -9.75},
      {-7.0, 0.75},
      {0.0, -9.5},
      {-3.25, 21.75},
      {-10.0, 11.0},
      {5.0, -9.5},
      {-9.5, 5.0},
      {0.0, 5.0},
      {10.0, 5.0},
      {-9.5, 4.9999000000000002},
      {4.75, 0.0}}},
    15};

const SharedNodeDrawing kDrawings[] = {
    kSelfCrossingLineDoublingBack,
    // The first five vertices of that line: in through the outline, round
    // the triangle and out again, so that three faces meet at a crossing
    // whose coordinates no double holds exactly.
    {"LoopHangingOnAnInexactCrossing",
     {{0.0, 0.75}, {10.0, -10.0}, {-10.0, -10.0}, {-8.0, 31.0}},
     {{{37.25, 6.0}, {6.0, -9.75}, {-7.0, 0.75}, {0.0, -9.5}, {-3.25, 21.75}}},
     3},
    // Four faces about one crossing of two chords, and a third chord
    // through a crossing of its own with each.
    {"ChordsCrossingAtInexactPoints",
     {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
     {{{-1, 3}, {11, 4.1}}, {{6.3, -1}, {5.1, 11}}, {{-1, 9.7}, {11, 0.3}}},
     7},
};

const Placement kPlacements[] = {
    {"AtTheOrigin", 0, 0, 1},
    {"At1e6", 1e6, 0, 1},
    {"At1e8", 1e8, 0, 1},
    {"Turned30", 0, 30, 1},
    {"Turned137At1e6", 1e6, 137.5, 1},
    {"Turned250At1e8", 1e8, 250, 1},
    // Scaled, the doubling back is no longer within the duplicate
    // tolerance: the faces are not counted.
    {"Scaled1000At1e6", 1e6, 0, 1000},
    {"ScaledAHundredthTurned75", 0, 75, 1e-2},
};

std::vector<SharedNodeCase> Cases()
{
    std::vector<SharedNodeCase> cases;
    for (const SharedNodeDrawing& d : kDrawings)
        for (const Placement& p : kPlacements)
            cases.push_back({d, p});
    return cases;
}

Points Placed(const Points& points, const Placement& p)
{
    const double a = p.degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    Points placed;
    for (const AcGePoint2d& q : points)
    {
        const double x = p.scale * q.x, y = p.scale * q.y;
        placed.emplace_back(c * x - s * y + p.offset, s * x + c * y + p.offset);
    }
    return placed;
}

std::string PointText(const AcGePoint2d& p)
{
    char text[80];
    std::snprintf(text, sizeof text, "(%.17g, %.17g)", p.x, p.y);
    return text;
}

class SplitSharedNodeTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<SharedNodeCase>
{
};

TEST_P(SplitSharedNodeTest, FacesMeetingAtANodeShareItsVertex)
{
    const SharedNodeCase& c = GetParam();
    const std::string label = std::string(c.drawing.name) + " " + c.placement.name;
    GroupCall call;
    call.function = FunctionByCode(3);
    ASSERT_EQ(call.function->family, Family::kSplit);
    call.groupA.push_back(AddTagged(Placed(c.drawing.area, c.placement), true));
    for (const Points& line : c.drawing.lines)
        call.groupB.push_back(AddTagged(Placed(line, c.placement), false));
    const Snapshot before = TakeSnapshot();
    RunGroupCall(m_module, call, label);
    EXPECT_TRUE(qvltest::MessageTexts().empty()) << label << ": the area was left out";
    ExpectSplitFacesAddUp(call, before, label);

    std::vector<Points> faces;
    for (const auto& entry : TakeSnapshot())
        if (!before.count(entry.first) && !entry.second.erased)
            faces.push_back(VerticesOf(entry.second));
    if (c.placement.scale == 1)
        EXPECT_EQ(faces.size(), static_cast<std::size_t>(c.drawing.faces)) << label;

    // Distinct nodes lie more than the node radius apart.
    const double radius = 1e-6;
    int mismatches = 0;
    for (std::size_t i = 0; i < faces.size(); ++i)
        for (std::size_t j = i + 1; j < faces.size(); ++j)
            for (const AcGePoint2d& p : faces[i])
                for (const AcGePoint2d& q : faces[j])
                    if (std::hypot(p.x - q.x, p.y - q.y) < radius && (p.x != q.x || p.y != q.y) && ++mismatches <= 3)
                        ADD_FAILURE() << label << ": faces " << i << " and " << j << " meet at " << PointText(p)
                                      << " and " << PointText(q);
    EXPECT_EQ(mismatches, 0) << label;
}

std::string CaseName(const ::testing::TestParamInfo<SharedNodeCase>& info)
{
    return std::string(info.param.drawing.name) + "_" + info.param.placement.name;
}

INSTANTIATE_TEST_SUITE_P(Drawings, SplitSharedNodeTest, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
