// Split of areas along linework through the loaded module (qvl_trim_4).

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvltest::Names;
using qvltest::Vertices;

// Shared fixture for the split tests. Its helpers run qvl_trim_4 and read back what it answered,
// so the parameterised suites and the plain tests below all judge the module the same way.
class SplitTest : public qvltest::ModuleTest
{
protected:
    // The return value of Call is ignored, and the faces are read through AnswerIds afterwards.
    // The touching and nothing-to-split tests expect this to come back empty when the module
    // answers nil.
    std::vector<AcDbObjectId> Split(const std::vector<AcDbObjectId>& areas, const std::vector<AcDbObjectId>& lines)
    {
        Call(L"qvl_trim_4", {Names(areas), Names(lines)});
        return AnswerIds();
    }

    // An open answer only records a non-fatal failure, and its vertices are still collected. The
    // ring comparison in ExpectFaces then reports it a second time with its points.
    static std::vector<Points> Faces(const std::vector<AcDbObjectId>& ids)
    {
        std::vector<Points> faces;
        for (const AcDbObjectId& id : ids)
        {
            EXPECT_TRUE(IsClosed(id));
            faces.push_back(Vertices(id));
        }
        return faces;
    }

    // The trims' message for `count` polylines left out, as a trim itself
    // shows it, with the split's name in place of the trim's.
    std::wstring LeftOutMessage(int count)
    {
        // Clearing the records first means only this trim's message is read, and clearing them
        // again at the end keeps it out of the caller's later MessageTexts check. The polylines it
        // adds stay in the drawing, so callers must take their drawing snapshot after this call.
        qvlhost::ClearRecords();
        std::vector<AcDbObjectId> invalid;
        for (int i = 0; i < count; ++i)
            invalid.push_back(AddArea({{100.0 + i, 100}, {110.0 + i, 110}, {110.0 + i, 100}, {100.0 + i, 110}}));
        // The cutter lies at 200..210, clear of every bow tie, so the only message comes from
        // leaving the bow ties out.
        const AcDbObjectId cutter = AddArea(Rect(200, 200, 210, 210));
        Call(L"qvl_trim_2", {Names(invalid), Names({cutter})});
        const std::vector<std::wstring> texts = qvltest::MessageTexts();
        EXPECT_EQ(texts.size(), 1u);
        // If no message came, the expectation above has already failed, and an empty string is
        // compared instead of reading past the end.
        std::wstring text = texts.empty() ? std::wstring() : texts.front();
        const std::size_t at = text.find(L"qvl_trim_2");
        // Ten characters are replaced, the length of "qvl_trim_2". Only the first occurrence is
        // rewritten.
        if (at != std::wstring::npos)
            text.replace(at, 10, L"qvl_trim_4");
        qvlhost::ClearRecords();
        return text;
    }
};

// Each expected ring matches one face (any start, either direction), and
// there are no other faces.
void ExpectFaces(const std::vector<Points>& faces, const std::vector<Points>& expected, const std::string& label)
{
    // Being an ASSERT in a void helper, a count mismatch returns from ExpectFaces only; the
    // calling test goes on with its remaining checks.
    ASSERT_EQ(faces.size(), expected.size()) << label;
    // Each face can match one expected ring at most, so two equal expected rings need two equal
    // faces. Matching is greedy, first unused face wins.
    std::vector<bool> used(faces.size(), false);
    for (const Points& ring : expected)
    {
        bool found = false;
        for (std::size_t i = 0; i < faces.size() && !found; ++i)
            if (!used[i] && SameRing(faces[i], ring, 1e-9))
                used[i] = found = true;
        EXPECT_TRUE(found) << label << ": no face " << Describe(ring);
    }
}

// ---------------------------------------------------------------------------
// Faces of one square area

struct FaceCase
{
    const char* name;
    // Each pair is handed to AddPolyline as its points and its closed flag.
    std::vector<std::pair<Points, bool>> linework; // vertices, closed
    std::vector<Points> faces;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it when printing the parameter of
// a failing case.
void PrintTo(const FaceCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.linework.size() << " polylines, " << c.faces.size() << " faces";
}

class SplitFaces : public SplitTest, public ::testing::WithParamInterface<FaceCase>
{
};

// Every face case splits the same square [0,10]x[0,10], so the expected rings in kFaceCases are
// all given against that outline.
TEST_P(SplitFaces, AreaComesOutAsTheseFaces)
{
    const FaceCase& c = GetParam();
    const Points outline = Rect(0, 0, 10, 10);
    const AcDbObjectId area = AddArea(outline);
    std::vector<AcDbObjectId> lines;
    for (const auto& line : c.linework)
        lines.push_back(qvltest::AddPolyline(line.first, line.second));
    // The snapshot is taken after the linework is added, so the comparison below covers the area
    // and the lines both.
    const auto before = qvltest::ModelSpaceEntities();

    const std::vector<AcDbObjectId> ids = Split({area}, lines);
    ExpectFaces(Faces(ids), c.faces, c.name);
    // The area and the linework stay as they were.
    EXPECT_FALSE(area.isErased());
    EXPECT_TRUE(SameRing(Vertices(area), outline));
    const auto after = qvltest::ModelSpaceEntities();
    // New faces may only be appended. The first before.size() entries must be the old entities in
    // their old order; the cast gives a signed offset for the iterator arithmetic.
    EXPECT_EQ(std::vector<AcDbObjectId>(after.begin(), after.begin() + static_cast<long>(before.size())), before);
    // Together with the check above, this means the drawing grows by exactly the answered faces
    // and by nothing else.
    EXPECT_EQ(after.size(), before.size() + ids.size()) << "every face written is answered";
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

// As an example, in LineWithATailInside the line (5,-1)-(5,6) crosses the bottom edge at (5,0) and
// ends inside. No face is cut off, and the one face is the square with (5,0) as an extra vertex.
const FaceCase kFaceCases[] = {
    {"LineAcross", {{{{5, -1}, {5, 11}}, false}}, {Rect(0, 0, 5, 10), Rect(5, 0, 10, 10)}},
    {"TwoCrossingLines",
     {{{{5, -1}, {5, 11}}, false}, {{{-1, 5}, {11, 5}}, false}},
     {Rect(0, 0, 5, 5), Rect(5, 0, 10, 5), Rect(0, 5, 5, 10), Rect(5, 5, 10, 10)}},
    // Crossing lines drawn as one open polyline that leaves and re-enters.
    {"PolylineLeavingAndReentering",
     {{{{3, -1}, {3, 11}, {7, 11}, {7, -1}}, false}},
     {Rect(0, 0, 3, 10), Rect(3, 0, 7, 10), Rect(7, 0, 10, 10)}},
    {"LineWhollyInside", {{{{2, 2}, {8, 8}}, false}}, {Rect(0, 0, 10, 10)}},
    // The tail is pruned; where it met the boundary stays a vertex.
    {"LineWithATailInside", {{{{5, -1}, {5, 6}}, false}}, {{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}}},
    // Faces carry no holes: the area's whole outline, and the inner face.
    {"ClosedPolylineInside", {{Rect(3, 3, 6, 6), true}}, {Rect(0, 0, 10, 10), Rect(3, 3, 6, 6)}},
    // A closed polyline across the boundary cuts along its outline (which
    // enters the linework twice).
    {"ClosedPolylineAcrossTheBoundary",
     {{Rect(5, -2, 12, 4), true}},
     {{{0, 0}, {5, 0}, {5, 4}, {10, 4}, {10, 10}, {0, 10}}, Rect(5, 0, 10, 4)}},
    {"TriangleCorner",
     {{{{-1, 4}, {4, -1}}, false}},
     {{{0, 0}, {3, 0}, {0, 3}}, {{3, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 3}}}},
    // An island joined to the outline by a line: the line is no side of any
    // face; where it met the outline stays a vertex.
    {"IslandOnABridge",
     {{{{4, 4}, {6, 4}, {5, 6}}, true}, {{{5, 10}, {5, 6}}, false}},
     {{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}}, {{4, 4}, {6, 4}, {5, 6}}}},
    {"IslandOnABridgeOfTwoSegments",
     {{{{4, 4}, {6, 4}, {5, 6}}, true}, {{{5, 10}, {5, 8}, {5, 6}}, false}},
     {{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}}, {{4, 4}, {6, 4}, {5, 6}}}},
    // The bridge leaves the least corner, where every trace starts.
    {"IslandOnABridgeFromTheLeastCorner",
     {{{{4, 3}, {6, 3}, {5, 5}}, true}, {{{0, 0}, {4, 3}}, false}},
     {Rect(0, 0, 10, 10), {{4, 3}, {6, 3}, {5, 5}}}},
    {"IslandsOnBridgesInsideAnIsland",
     {{Rect(2, 2, 8, 8), true},
      {{{5, 10}, {5, 8}}, false},
      {{{4, 4}, {6, 4}, {5, 6}}, true},
      {{{5, 2}, {5, 4}}, false}},
     {{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}},
      {{2, 2}, {5, 2}, {8, 2}, {8, 8}, {5, 8}, {2, 8}},
      {{4, 4}, {5, 4}, {6, 4}, {5, 6}}}},
    // A loop touching the outline at one corner only, hanging into the face.
    {"LoopHangingAtACorner",
     {{{{10, 10}, {7, 8}, {8, 7}}, true}},
     {Rect(0, 0, 10, 10), {{10, 10}, {7, 8}, {8, 7}}}},
    {"LoopHangingAtANodeOfALine",
     {{{{5, -1}, {5, 11}}, false}, {{{5, 5}, {7, 6}, {7, 4}}, true}},
     {{{0, 0}, {5, 0}, {5, 5}, {5, 10}, {0, 10}},
      {{5, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 5}},
      {{5, 5}, {7, 6}, {7, 4}}}},
};

// The case names become the test names, so they must stay unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Faces, SplitFaces, ::testing::ValuesIn(kFaceCases),
                         [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Walks that once left along their start edge: each gives the faces of the
// subdivision, each by its outer ring, and nothing closed where no line lies.

struct OutlineCase
{
    const char* name;
    Points outline;
    std::vector<std::pair<Points, bool>> linework; // vertices, closed
    std::vector<Points> faces;
    // The test sorts the face areas before comparing, so this list must be given in ascending
    // order.
    std::vector<double> areas; // ascending
};

void PrintTo(const OutlineCase& c, std::ostream* os)
{
    *os << c.name << ": area " << Describe(c.outline) << ", " << c.faces.size() << " faces";
}

class SplitOutline : public SplitTest, public ::testing::WithParamInterface<OutlineCase>
{
};

// Unlike SplitFaces, the outline varies per case. The areas are checked too, each to 1e-5.
TEST_P(SplitOutline, FacesAreThoseOfTheSubdivision)
{
    const OutlineCase& c = GetParam();
    const AcDbObjectId area = AddArea(c.outline);
    std::vector<AcDbObjectId> lines;
    for (const auto& line : c.linework)
        lines.push_back(qvltest::AddPolyline(line.first, line.second));
    const std::vector<AcDbObjectId> ids = Split({area}, lines);
    ExpectFaces(Faces(ids), c.faces, c.name);
    std::vector<double> areas;
    for (const AcDbObjectId& id : ids)
        areas.push_back(AreaOf(id));
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), c.areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i)
        EXPECT_NEAR(areas[i], c.areas[i], 1e-5) << c.name << " face " << i;
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

// Worked areas for these cases. In the bridge case the triangle has base 2 and height 2, giving 2,
// and the square gives 400. In the tangle case the chord cuts off the triangle 10*3/2 = 15,
// leaving 100 - 15 = 85. The five tangle faces lie inside that 85 face, which carries no holes.
const OutlineCase kOutlineCases[] = {
    // A line from the least corner to a triangle inside.
    {"BridgeFromTheLeastCorner",
     Rect(0, 0, 20, 20),
     {{{{16, 14}, {18, 14}, {17, 16}}, true}, {{{0, 0}, {18, 14}}, false}},
     {Rect(0, 0, 20, 20), {{16, 14}, {18, 14}, {17, 16}}},
     {2, 400}},
    // A chord from (10,0) to (0,3), then on from (0,3) into a tangle of
    // crossing loops with a loose end: the tangle hangs on the part of the
    // line up to its first crossing.
    {"ChordWithATangleOfLoops",
     Rect(0, 0, 10, 10),
     {{{{10, 0}, {0, 3}, {6.25, 7}, {4.25, 2.5}, {7, 5.25}, {2.5, 7}, {5.25, 3}}, false}},
     {{{0, 0}, {10, 0}, {0, 3}},
      {{0, 3}, {0, 10}, {10, 10}, {10, 0}},
      {{3.645833333333, 5.333333333333},
       {4.832613390929, 6.092872570194},
       {5.697368421053, 5.756578947368},
       {4.777607361963, 3.687116564417}},
      {{4.832613390929, 6.092872570194}, {3.645833333333, 5.333333333333}, {2.500000000000, 7.000000000000}},
      {{4.832613390929, 6.092872570194}, {6.250000000000, 7.000000000000}, {5.697368421053, 5.756578947368}},
      {{4.777607361963, 3.687116564417},
       {5.697368421053, 5.756578947368},
       {7.000000000000, 5.250000000000},
       {5.046296296296, 3.296296296296}},
      {{5.046296296296, 3.296296296296}, {4.250000000000, 2.500000000000}, {4.777607361963, 3.687116564417}}},
     {0.262582, 0.630551, 1.424136, 2.225082, 2.456106, 15, 85}},
};

INSTANTIATE_TEST_SUITE_P(Bridges, SplitOutline, ::testing::ValuesIn(kOutlineCases),
                         [](const ::testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Lines that only touch an area

struct TouchCase
{
    const char* name;
    // The single touching line is added with AddLine against the square [0,10]x[0,10].
    Points line;
};

void PrintTo(const TouchCase& c, std::ostream* os)
{
    *os << c.name << ": " << Describe(c.line);
}

class SplitTouching : public SplitTest, public ::testing::WithParamInterface<TouchCase>
{
};

// A line that only touches the square must change nothing. The test expects an empty answer list,
// a nil answer, the same drawing, and no message.
TEST_P(SplitTouching, AreaIsNeitherSplitNorAnswered)
{
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId line = AddLine(GetParam().line);
    const auto before = qvltest::ModelSpaceEntities();
    EXPECT_TRUE(Split({area}, {line}).empty());
    EXPECT_EQ(qvlhost::Answer().kind, LispValue::kNil);
    EXPECT_EQ(qvltest::ModelSpaceEntities(), before);
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

const TouchCase kTouchCases[] = {
    {"EndsOnTheBoundaryFromOutside", {{5, -3}, {5, 0}}},
    {"RunsAlongAnEdge", {{2, 0}, {8, 0}}},
    {"RunsAlongAnEdgeAndBeyond", {{-2, 10}, {12, 10}}},
    {"MeetsACorner", {{-2, -1}, {0, 0}}},
    {"LiesOutside", {{12, 0}, {15, 10}}},
};

INSTANTIATE_TEST_SUITE_P(Touching, SplitTouching, ::testing::ValuesIn(kTouchCases),
                         [](const ::testing::TestParamInfo<TouchCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Gap closing: lines that stop short of the boundary or of each other

TEST_F(SplitTest, LinesEndingJustShortOfTheBoundaryStillSplit)
{
    // 0.0005 short of the bottom and the top edge: within the snapping
    // distance, so the gaps are closed and the area falls in two.
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    // Each half is checked only to 1e-3, because the ends are closed across a 0.0005 gap. The two
    // faces must still cover the square to 1e-9.
    const AcDbObjectId line = AddLine({{5, 0.0005}, {5, 9.9995}});
    const std::vector<AcDbObjectId> ids = Split({area}, {line});
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NEAR(AreaOf(ids[0]), 50.0, 1e-3);
    EXPECT_NEAR(AreaOf(ids[1]), 50.0, 1e-3);
    EXPECT_NEAR(TotalArea(ids), 100.0, 1e-9);
}

TEST_F(SplitTest, LinesMissingEachOtherByLessThanTheSnapDistanceStillSplit)
{
    // Two lines from opposite sides that stop 0.0004 apart in the middle.
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    // Both lines cross the boundary, so only the middle gap of 5.0002 - 4.9998 = 0.0004 needs
    // closing.
    const AcDbObjectId left = AddLine({{-1, 5}, {4.9998, 5}});
    const AcDbObjectId right = AddLine({{5.0002, 5}, {11, 5}});
    const std::vector<AcDbObjectId> ids = Split({area}, {left, right});
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NEAR(AreaOf(ids[0]) + AreaOf(ids[1]), 100.0, 1e-6);
    EXPECT_NEAR(AreaOf(ids[0]), 50.0, 1e-3);
}

TEST_F(SplitTest, GapWiderThanTheSnapDistanceIsNotClosed)
{
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    // The 0.01 gap at the bottom stays open, so the line is a tail from the top edge. Either the
    // plain square or the square with (5,10) kept as a vertex is accepted.
    const AcDbObjectId line = AddLine({{5, 0.01}, {5, 11}});
    const std::vector<AcDbObjectId> ids = Split({area}, {line});
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(SameRing(Vertices(ids[0]), Rect(0, 0, 10, 10)) ||
                SameRing(Vertices(ids[0]), {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}}));
}

// ---------------------------------------------------------------------------
// Several areas, order, properties

// A line along one axis across a concave area: the part crossing the
// notch lies outside the area and must not close a face there.
TEST_F(SplitTest, AxisParallelLineAcrossANotchSplitsOnlyTheArms)
{
    // The notch is [3,7]x[3,10]. Cut at y = 8, the lower face has 10*8 - 4*5 = 60 and each arm 3*2
    // = 6.
    const Points u = {{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 3}, {3, 3}, {3, 10}, {0, 10}};
    // Both directions of the same line are tried, each against a fresh area and cut, so the result
    // must not depend on the line's direction.
    for (const Points& line : {Points{{-1, 8}, {11, 8}}, Points{{11, 8}, {-1, 8}}})
    {
        const AcDbObjectId area = AddArea(u);
        const AcDbObjectId cut = qvltest::AddPolyline(line, false);
        ExpectFaces(Faces(Split({area}, {cut})),
                    {{{0, 0}, {10, 0}, {10, 8}, {7, 8}, {7, 3}, {3, 3}, {3, 8}, {0, 8}}, Rect(0, 8, 3, 10),
                     Rect(7, 8, 10, 10)},
                    "notch");
    }
}

// Areas are created first, second, untouched, so ids ascend in that order.
TEST_F(SplitTest, AreasAreProcessedInObjectIdOrderAndEachOnce)
{
    const AcDbObjectId first = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId second = AddArea(Rect(20, 0, 30, 10));
    const AcDbObjectId untouched = AddArea(Rect(0, 20, 10, 30));
    const AcDbObjectId line = AddLine({{-1, 5}, {31, 5}});
    const AcDbObjectId again = AddLine({{-1, 6}, {31, 6}});
    // Argument order: the second area first, the first named twice.
    const std::vector<AcDbObjectId> ids = Split({second, untouched, first, first}, {line, again});
    // The lines at y = 5 and y = 6 cut each crossed square into three faces, giving 2 * 3 = 6.
    // Nine would mean the twice-named first area was split twice.
    ASSERT_EQ(ids.size(), 6u);
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        const Points face = Vertices(ids[i]);
        // The first area's faces lie within x in [0,10] and the second's within [20,30], so the
        // first vertex is enough to tell which area a face came from.
        const double x = face.front().x;
        EXPECT_EQ(i < 3, x <= 10.0) << "face " << i << " " << Describe(face);
    }
    EXPECT_FALSE(untouched.isErased());
}

TEST_F(SplitTest, FacesTakeTheAreasPropertiesAndMapfileEntry)
{
    AcDbXrecord mapfile;
    mapfile.setData({L"map.tif", L"7"});
    AcDbPolyline* styled = qvlhost::MakePolyline(Rect(0, 0, 10, 10), true);
    styled->setLayer(L"Parcels");
    styled->setColorIndex(3);
    styled->setConstantWidth(0.25);
    const AcDbObjectId area = qvlhost::AddEntity(styled);
    qvlhost::SetExtensionEntry(area, L"Orrin_Mapfile", mapfile);
    const AcDbObjectId plain = AddArea(Rect(20, 0, 30, 10));
    // One open polyline goes down x = 5, along y = 11 and down x = 25. It splits both squares,
    // giving 2 faces each.
    AcDbPolyline* lineEntity = qvlhost::MakePolyline({{5, -1}, {5, 11}, {25, 11}, {25, -1}}, false);
    lineEntity->setLayer(L"Cuts");
    const AcDbObjectId line = qvlhost::AddEntity(lineEntity);

    const std::vector<AcDbObjectId> ids = Split({area, plain}, {line});
    ASSERT_EQ(ids.size(), 4u);
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        const AcDbPolyline* p = Peek(ids[i]);
        ASSERT_NE(p, nullptr);
        bool found = false;
        const std::vector<std::wstring> data = ExtensionEntry(ids[i], L"Orrin_Mapfile", found);
        // Following the id order shown in the previous test, the first two faces come from the
        // styled area, which was created before the plain one.
        if (i < 2)
        {
            EXPECT_EQ(std::wstring(L"Parcels"), p->layer());
            EXPECT_EQ(3, p->colorIndex());
            double width = 0.0;
            EXPECT_EQ(Acad::eOk, p->getConstantWidth(width));
            EXPECT_EQ(0.25, width);
            EXPECT_TRUE(found);
            EXPECT_EQ((std::vector<std::wstring>{L"map.tif", L"7"}), data);
        }
        else
        {
            // The plain area's faces take its layer, whatever that default is, rather than the
            // cut's layer "Cuts".
            EXPECT_EQ(std::wstring(Peek(plain)->layer()), p->layer());
            EXPECT_FALSE(found) << "an area without the entry gives faces without it";
        }
    }
    bool found = false;
    // The extension entry of the source area must be left in place after its faces copy it.
    EXPECT_EQ((std::vector<std::wstring>{L"map.tif", L"7"}), ExtensionEntry(area, L"Orrin_Mapfile", found));
}

TEST_F(SplitTest, NothingToSplitAnswersNil)
{
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    // AddLine gives an open polyline through the square's four corners, which has the points of an
    // area but is not closed.
    const AcDbObjectId openArea = AddLine(Rect(0, 0, 10, 10));
    const AcDbObjectId line = AddLine({{5, -1}, {5, 11}});
    AcDbCircle* circle = new AcDbCircle(AcGePoint3d(5, 5, 0), 2.0);
    const AcDbObjectId notAPolyline = qvlhost::AddEntity(circle);
    const auto before = qvltest::ModelSpaceEntities();

    EXPECT_TRUE(Split({area}, {notAPolyline}).empty()) << "no linework at all";
    EXPECT_TRUE(Split({openArea}, {line}).empty()) << "no closed polyline to split";
    EXPECT_EQ(qvltest::ModelSpaceEntities(), before);
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// Bad input

TEST_F(SplitTest, InvalidAreasAndLineworkAreLeftOutAndCountedOnce)
{
    // What each entity probes: bowTie crosses itself, nanArea and the two nan polylines carry a
    // NaN coordinate, and hugeArea's area of 1e200 * 1e200 / 2 lies beyond the double range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const AcDbObjectId good = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId bowTie = AddArea({{20, 0}, {30, 10}, {30, 0}, {20, 10}});
    const AcDbObjectId nanArea = AddArea({{40, 0}, {50, 0}, {nan, 10}});
    const AcDbObjectId hugeArea = AddArea({{0, 0}, {1e200, 0}, {0, 1e200}});
    const AcDbObjectId line = AddLine({{-1, 5}, {60, 5}});
    const AcDbObjectId nanLine = AddLine({{5, -1}, {5, nan}});
    const AcDbObjectId nanClosed = qvltest::AddPolyline({{1, 1}, {2, 1}, {nan, 2}}, true);
    // Taken before the snapshot, because LeftOutMessage adds its own polylines and clears the
    // records. Five is the three bad areas plus the two bad polylines, each counted once.
    const std::wstring expected = LeftOutMessage(5);
    const auto before = qvltest::ModelSpaceEntities();

    // Named twice, each is still counted once.
    const std::vector<AcDbObjectId> ids =
        Split({good, bowTie, nanArea, bowTie, hugeArea}, {line, nanLine, nanClosed, nanLine, nanClosed});
    // With nanLine left out, only the line at y = 5 cuts the good area, into two halves.
    ExpectFaces(Faces(ids), {Rect(0, 0, 10, 5), Rect(0, 5, 10, 10)}, "good area");
    EXPECT_EQ(qvltest::MessageTexts(), std::vector<std::wstring>{expected});
    const auto after = qvltest::ModelSpaceEntities();
    EXPECT_EQ(std::vector<AcDbObjectId>(after.begin(), after.begin() + static_cast<long>(before.size())), before);
    for (const AcDbObjectId& id : {bowTie, nanArea, hugeArea})
        EXPECT_FALSE(id.isErased());
}

TEST_F(SplitTest, FailedAppendLosesOnlyThatFace)
{
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId line = AddLine({{5, -1}, {5, 11}});
    // The injected rule makes one face append fail. It is cleared straight after the call so no
    // later step meets it.
    qvlhost::InjectFault(qvlhost::FaultRule(qvlhost::Fault::kFailAppend, 1, 1));
    const std::vector<AcDbObjectId> ids = Split({area}, {line});
    qvlhost::ClearFaults();
    // One half is lost, and the other is still answered with its full 50.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NEAR(AreaOf(ids[0]), 50.0, 1e-9);
    EXPECT_FALSE(area.isErased());
    EXPECT_EQ(qvltest::MessageTexts().size(), 1u) << "the append failure is reported";
}

} // namespace
