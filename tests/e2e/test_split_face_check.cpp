// The split check of the fuzz targets and the robustness tests
// (ExpectSplitFacesAddUp) judged on faces drawn by hand: it passes the faces
// a sound split writes, islands and loops hanging inside a face included,
// and fails the kinds of wrong faces a split has been seen to write.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "qvl_drawing_fixture.h"
#include "qvl_robust_checks.h"
#include "qvl_split_checks.h"

namespace
{

using namespace qvlrobust;

struct FaceSet
{
    const char* name;
    std::vector<std::pair<Points, bool>> lines; // the second group: vertices, closed
    std::vector<Points> faces;                  // the faces written for the 10 x 10 square
    bool sound;                                 // whether the check must pass them
};

void PrintTo(const FaceSet& c, std::ostream* os)
{
    *os << c.name << " (" << c.faces.size() << " faces, " << (c.sound ? "sound" : "wrong") << ")";
}

const Points kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const Points kSquareCw = {{10, 0}, {0, 0}, {0, 10}, {10, 10}};
const Points kTriangle = {{6, 4}, {4, 4}, {5, 6}};

const FaceSet kFaceSets[] = {
    {"TwoHalves", {{{{5, -1}, {5, 11}}, false}}, {{{5, 0}, {0, 0}, {0, 10}, {5, 10}}, {{10, 0}, {5, 0}, {5, 10}, {10, 10}}}, true},
    // An island: the square's whole outline, and the island on its own.
    {"Island", {{kTriangle, true}}, {kSquareCw, kTriangle}, true},
    // An island bridged to a corner: the bridge borders no face.
    {"BridgedIsland", {{kTriangle, true}, {{{0, 0}, {4, 4}}, false}}, {kSquareCw, kTriangle}, true},
    // Islands nested: a triangle in a triangle in the square.
    {"NestedIslands",
     {{{{1, 1}, {9, 1}, {5, 9}}, true}, {kTriangle, true}},
     {kSquareCw, {{9, 1}, {1, 1}, {5, 9}}, kTriangle},
     true},
    // A loop hanging on a corner: the square's outline and the loop's face.
    {"LoopOnACorner", {{{{10, 10}, {6, 4}, {4, 5}, {10, 10}}, false}}, {kSquareCw, {{6, 4}, {4, 5}, {10, 10}}}, true},
    // The face around a bridged island closed along no line (a bridge at
    // the start of the walk).
    {"ClosedAlongNoLine",
     {{kTriangle, true}, {{{0, 0}, {4, 4}}, false}},
     {{{4, 4}, {0, 0}, {0, 10}, {10, 10}, {10, 0}}, kTriangle},
     false},
    // The loop taken into the ring of the face it hangs in.
    {"LoopInTheOuterRing",
     {{{{10, 10}, {6, 4}, {4, 5}, {10, 10}}, false}},
     {{{10, 0}, {0, 0}, {0, 10}, {10, 10}, {4, 5}, {6, 4}, {10, 10}}, {{6, 4}, {4, 5}, {10, 10}}},
     false},
    // The same, the node met twice a rounding step apart.
    {"LoopInTheOuterRingARoundingStepOff",
     {{{{10, 10}, {6, 4}, {4, 5}, {10, 10}}, false}},
     {{{10, 0}, {0, 0}, {0, 10}, {10, 10}, {4, 5}, {6, 4}, {10.000000000000002, 10}}, {{6, 4}, {4, 5}, {10, 10}}},
     false},
    // The island's area left out of the face around it, as a hole would.
    {"IslandCutOut",
     {{kTriangle, true}},
     {{{10, 0}, {0, 0}, {0, 10}, {10, 10}, {10, 0}, {6, 4}, {5, 6}, {4, 4}, {6, 4}}, kTriangle},
     false},
    {"FaceMissing", {{{{5, -1}, {5, 11}}, false}}, {{{5, 0}, {0, 0}, {0, 10}, {5, 10}}}, false},
    {"FaceTwice", {{kTriangle, true}}, {kSquareCw, kTriangle, kTriangle}, false},
    {"FacesOverlap",
     {{{{5, -1}, {5, 11}}, false}},
     {{{6, 0}, {0, 0}, {0, 10}, {6, 10}}, {{10, 0}, {4, 0}, {4, 10}, {10, 10}}},
     false},
    {"FaceOutside", {{kTriangle, true}}, {kSquareCw, {{16, 4}, {14, 4}, {15, 6}}}, false},
    // A half moved out onto the outline's far side: the faces add up to
    // the area and do not overlap, only their lying in it tells.
    {"HalfOutsideOnTheOutline",
     {{{{5, -1}, {5, 11}}, false}},
     {{{5, 0}, {0, 0}, {0, 10}, {5, 10}}, {{15, 0}, {10, 0}, {10, 10}, {15, 10}}},
     false},
    {"FlatFace", {{{{5, -1}, {5, 11}}, false}}, {kSquareCw, {{5, 0}, {5, 5}, {5, 10}}}, false},
};

class SplitFaceCheckTest : public qvltest::DrawingTest, public ::testing::WithParamInterface<FaceSet>
{
};

// Judges the faces as if a split of the square by the lines had written them.
void Judge(const FaceSet& c)
{
    LayerCounter() = 0;
    GroupCall call;
    call.function = FunctionByCode(3);
    const AcDbObjectId area = AddTagged(kSquare, true);
    call.groupA.push_back(area);
    for (const auto& line : c.lines)
        call.groupB.push_back(AddTagged(line.first, line.second));
    const Snapshot before = TakeSnapshot();
    for (const Points& face : c.faces)
    {
        auto* polyline = new AcDbPolyline();
        for (unsigned int i = 0; i < face.size(); ++i)
            polyline->addVertexAt(i, face[i]);
        polyline->setClosed(true);
        polyline->setLayer(L"R1");
        qvlhost::AddEntity(polyline);
    }
    ExpectSplitFacesAddUp(call, before, c.name);
}

TEST_P(SplitFaceCheckTest, PassesSoundFacesAndFailsWrongOnes)
{
    const FaceSet& c = GetParam();
    ASSERT_EQ(FunctionByCode(3)->family, Family::kSplit);
    if (c.sound)
    {
        Judge(c);
        return;
    }
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        Judge(c);
    }
    EXPECT_GT(failures.size(), 0) << "the check passed them";
}

INSTANTIATE_TEST_SUITE_P(Faces, SplitFaceCheckTest, ::testing::ValuesIn(kFaceSets),
                         [](const ::testing::TestParamInfo<FaceSet>& info) { return std::string(info.param.name); });

} // namespace
