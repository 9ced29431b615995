// Trim, clip and selection by cutter areas through the loaded module
// (qvl_trim_2, qvl_trim_3, qvl_trim_5, qvl_trim_6, qvl_sel_2, qvl_sel_3).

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

const double kAreaTol = 1e-6;

// Fixture for every test in this file, whether plain or parameterized. Each run hands the loaded
// module two lists of entity names, the group first and the cutters second, and reads the answer
// back as ids. A run with a percent passes the percent as a third argument.
class TrimTest : public qvltest::ModuleTest
{
protected:
    // Runs the function on one group of entities and one group of cutters;
    // returns the answer's ids.
    std::vector<AcDbObjectId> Run(const std::wstring& function, const std::vector<AcDbObjectId>& group,
                                  const std::vector<AcDbObjectId>& cutters)
    {
        Call(function, {Names(group), Names(cutters)});
        return AnswerIds();
    }

    std::vector<AcDbObjectId> RunWithPercent(const std::wstring& function, const std::vector<AcDbObjectId>& group,
                                             const std::vector<AcDbObjectId>& cutters, double percent)
    {
        // The percent goes through as a real unchanged. The percent cases rely on this to reach
        // the module with zero, negative and NaN values.
        Call(function, {Names(group), Names(cutters), LispValue::Real(percent)});
        return AnswerIds();
    }

    // std::count matches whole debug lines only. A line that merely contains the text is not
    // counted.
    static int DebugCount(const std::wstring& text)
    {
        const auto& lines = qvlhost::DebugOutput();
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }
};

// ---------------------------------------------------------------------------
// Exact trimming and clipping of areas

struct CutCase
{
    const char* name;
    Points area;
    Points cutter;
    double outsideArea; // computed by hand
    double insideArea;
};

// Worked totals. CornerOverlap shares the 4 by 4 square (6..10)², so inside is 16 and outside 100
// - 16 = 84. For ConcaveCutter, the base covers the strip y 0..2 of the square (10 × 2 = 20) and
// each arm covers 2 × 8 = 16, so inside is 52 and outside 48. For AreaAcrossCutter, the 20 by 2
// strip loses 5 × 2 = 10 to the cutter, leaving 30 outside.
const CutCase kCutCases[] = {
    {"HalfOverlap", Rect(0, 0, 10, 10), Rect(5, -1, 15, 11), 50, 50},
    {"CornerOverlap", Rect(0, 0, 10, 10), Rect(6, 6, 12, 12), 84, 16},
    // The cutter is the half plane below y = x / 2 within the square: the
    // triangle (0,0) (10,0) (10,5).
    {"SlantedEdge", Rect(0, 0, 10, 10), {{-10, -5}, {20, 10}, {20, -5}}, 75, 25},
    // A cutter with a notch: its arms cover x in [0,2] and [8,10] above
    // y = 2, its base y in [-1,2].
    {"ConcaveCutter",
     Rect(0, 0, 10, 10),
     {{-1, -1}, {11, -1}, {11, 12}, {8, 12}, {8, 2}, {2, 2}, {2, 12}, {-1, 12}},
     100 - 20 - 16 - 16,
     20 + 16 + 16},
    {"AreaAcrossCutter", Rect(0, 4, 20, 6), Rect(5, 0, 10, 10), 30, 10},
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class CutTest : public TrimTest, public ::testing::WithParamInterface<CutCase>
{
};

TEST_P(CutTest, OutsideAndInsidePartsAddUpToTheArea)
{
    const CutCase& c = GetParam();
    const AcDbObjectId cutter = AddArea(c.cutter);
    const AcDbObjectId areaA = AddArea(c.area);
    const AcDbObjectId areaB = AddArea(c.area);

    const std::vector<AcDbObjectId> outside = Run(L"qvl_trim_2", {areaA}, {cutter});
    const std::vector<AcDbObjectId> inside = Run(L"qvl_trim_3", {areaB}, {cutter});

    // These stop the test here, so the sums below are never taken over an empty answer.
    ASSERT_FALSE(outside.empty());
    ASSERT_FALSE(inside.empty());
    EXPECT_NEAR(c.outsideArea, TotalArea(outside), kAreaTol);
    EXPECT_NEAR(c.insideArea, TotalArea(inside), kAreaTol);
    // Conservation: whatever the two functions split the area into, nothing is lost and nothing is
    // counted twice.
    EXPECT_NEAR(AreaOf(c.area), TotalArea(outside) + TotalArea(inside), kAreaTol);
    // Outside pieces must be live, closed entities. Inside pieces are only required to be closed.
    for (const AcDbObjectId& id : outside)
    {
        EXPECT_TRUE(IsClosed(id));
        EXPECT_FALSE(id.isErased());
    }
    for (const AcDbObjectId& id : inside)
        EXPECT_TRUE(IsClosed(id));
    EXPECT_TRUE(areaA.isErased());
    EXPECT_TRUE(areaB.isErased());
    EXPECT_FALSE(cutter.isErased());
    // An empty message list means the module processed every area and refused none.
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CutTest, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// The cutter reaches past the square at top and bottom (y -1..11), so the only cut is the vertical
// line x = 5. That leaves the left half outside and the right half inside.
TEST_F(TrimTest, HalfOverlapPiecesHaveTheExpectedOutlines)
{
    const AcDbObjectId cutter = AddArea(Rect(5, -1, 15, 11));
    const AcDbObjectId areaA = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId areaB = AddArea(Rect(0, 0, 10, 10));
    const std::vector<AcDbObjectId> outside = Run(L"qvl_trim_2", {areaA}, {cutter});
    const std::vector<AcDbObjectId> inside = Run(L"qvl_trim_3", {areaB}, {cutter});
    ASSERT_EQ(1u, outside.size());
    ASSERT_EQ(1u, inside.size());
    EXPECT_TRUE(SameRing(Vertices(outside[0]), Rect(0, 0, 5, 10))) << Describe(Vertices(outside[0]));
    EXPECT_TRUE(SameRing(Vertices(inside[0]), Rect(5, 0, 10, 10))) << Describe(Vertices(inside[0]));
}

// The cutter shares only the edge x = 10. The area is not kept under its own id: a new entity with
// the same outline is written and the old one is erased.
TEST_F(TrimTest, TouchingAreaIsReplacedByItsRebuiltOutsidePart)
{
    const AcDbObjectId cutter = AddArea(Rect(10, 0, 20, 10));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    const std::vector<AcDbObjectId> answer = Run(L"qvl_trim_2", {area}, {cutter});
    ASSERT_EQ(1u, answer.size());
    EXPECT_NE(area, answer[0]);
    EXPECT_TRUE(area.isErased());
    EXPECT_TRUE(SameRing(Vertices(answer[0]), Rect(0, 0, 10, 10))) << Describe(Vertices(answer[0]));
}

// With the same touching cutter there is no inside part. The area is erased and only the cutter is
// left in model space.
TEST_F(TrimTest, TouchingAreaHasNothingInside)
{
    const AcDbObjectId cutter = AddArea(Rect(10, 0, 20, 10));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    EXPECT_TRUE(Run(L"qvl_trim_3", {area}, {cutter}).empty());
    EXPECT_TRUE(area.isErased());
    EXPECT_EQ(std::vector<AcDbObjectId>{cutter}, qvltest::ModelSpaceEntities());
}

// The area lies wholly inside the cutter. trim_2 answers nothing, erases the area and emits the
// debug line exactly once. trim_3 answers a new entity with the same outline.
TEST_F(TrimTest, AreaWithinCutterIsErasedOrRewrittenWhole)
{
    const AcDbObjectId cutter = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId areaA = AddArea(Rect(2, 2, 4, 4));
    const AcDbObjectId areaB = AddArea(Rect(2, 2, 4, 4));

    EXPECT_TRUE(Run(L"qvl_trim_2", {areaA}, {cutter}).empty());
    EXPECT_TRUE(areaA.isErased());
    EXPECT_EQ(1, DebugCount(L"\n---Trig_3!"));

    const std::vector<AcDbObjectId> inside = Run(L"qvl_trim_3", {areaB}, {cutter});
    ASSERT_EQ(1u, inside.size());
    EXPECT_NE(areaB, inside[0]);
    EXPECT_TRUE(areaB.isErased());
    EXPECT_TRUE(SameRing(Vertices(inside[0]), Rect(2, 2, 4, 4)));
    EXPECT_EQ((std::vector<AcDbObjectId>{cutter, inside[0]}), qvltest::ModelSpaceEntities());
}

// A U-shaped area inside a slightly larger U-shaped cutter: the area's
// centroid (5, 4.08) lies in the notch, outside both. Whether the area lies
// within the cutter is decided with a point of its own interior.
const Points kUArea = {{0, 0}, {10, 0}, {10, 10}, {8, 10}, {8, 2}, {2, 2}, {2, 10}, {0, 10}};
// The cutter is the U grown by 0.5 on every side, and its notch floor is at y = 2.5 against the
// area's 2. The cutter therefore covers the area everywhere. The centroid comes from a base of 20
// at y = 1 and two arms of 16 at y = 6, giving (20 + 192) / 52 ≈ 4.08, a point inside the notch.
const Points kUCutter = {{-0.5, -0.5}, {10.5, -0.5}, {10.5, 10.5}, {7.5, 10.5},
                         {7.5, 2.5},   {2.5, 2.5},   {2.5, 10.5},  {-0.5, 10.5}};

TEST_F(TrimTest, AreaWithinCutterWithCentroidOutsideIsErasedOrRewrittenWhole)
{
    const AcDbObjectId cutter = AddArea(kUCutter);
    const AcDbObjectId areaA = AddArea(kUArea);
    const AcDbObjectId areaB = AddArea(kUArea);

    EXPECT_TRUE(Run(L"qvl_trim_2", {areaA}, {cutter}).empty());
    EXPECT_TRUE(areaA.isErased());
    EXPECT_EQ(1, DebugCount(L"\n---Trig_3!"));

    const std::vector<AcDbObjectId> inside = Run(L"qvl_trim_3", {areaB}, {cutter});
    ASSERT_EQ(1u, inside.size());
    EXPECT_TRUE(SameRing(Vertices(inside[0]), kUArea));
    EXPECT_EQ((std::vector<AcDbObjectId>{cutter, inside[0]}), qvltest::ModelSpaceEntities());
}

// A cutter inside the area would leave a hole. The single piece written has the full square as its
// outline, so the hole is not part of the written ring.
TEST_F(TrimTest, CutterStrictlyInsideAreaLeavesTheOutlineWithoutTheHole)
{
    const AcDbObjectId cutter = AddArea(Rect(4, 4, 6, 6));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    const std::vector<AcDbObjectId> answer = Run(L"qvl_trim_2", {area}, {cutter});
    ASSERT_EQ(1u, answer.size());
    EXPECT_TRUE(area.isErased());
    EXPECT_TRUE(SameRing(Vertices(answer[0]), Rect(0, 0, 10, 10)));
}

// Cutters act in the order given. The left cutter removes x < 3, then the right cutter cuts that
// piece and removes x > 7, leaving 3..7.
TEST_F(TrimTest, LaterCuttersCutThePiecesOfEarlierOnes)
{
    const AcDbObjectId left = AddArea(Rect(-1, -1, 3, 11));
    const AcDbObjectId right = AddArea(Rect(7, -1, 11, 11));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    const std::vector<AcDbObjectId> answer = Run(L"qvl_trim_2", {area}, {left, right});
    ASSERT_EQ(1u, answer.size());
    EXPECT_TRUE(SameRing(Vertices(answer[0]), Rect(3, 0, 7, 10))) << Describe(Vertices(answer[0]));
    // The piece the first cutter left was erased when the second cut it.
    EXPECT_EQ((std::vector<AcDbObjectId>{left, right, answer[0]}), qvltest::ModelSpaceEntities());
}

// The entities are given as far area, line, area, far line. The answer still puts the area piece
// before the line piece, and the entities no cutter reaches are erased, not kept. The line runs
// 0..20 at y = 5, and the cutter spans x 5..15, so the inside chain is (5,5)-(15,5).
TEST_F(TrimTest, KeepInsideErasesEverythingNoCutterReaches)
{
    const AcDbObjectId cutter = AddArea(Rect(5, -1, 15, 11));
    const AcDbObjectId farArea = AddArea(Rect(100, 100, 110, 110));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId farLine = AddLine({{100, 0}, {110, 0}});
    const AcDbObjectId line = AddLine({{0, 5}, {20, 5}});

    const std::vector<AcDbObjectId> answer = Run(L"qvl_trim_3", {farArea, line, area, farLine}, {cutter});
    ASSERT_EQ(2u, answer.size());
    // The area piece first, then the line piece.
    EXPECT_TRUE(SameRing(Vertices(answer[0]), Rect(5, 0, 10, 10)));
    EXPECT_TRUE(IsClosed(answer[0]));
    EXPECT_TRUE(SameChain(Vertices(answer[1]), {{5, 5}, {15, 5}})) << Describe(Vertices(answer[1]));
    EXPECT_FALSE(IsClosed(answer[1]));
    for (const AcDbObjectId& id : {farArea, area, farLine, line})
        EXPECT_TRUE(id.isErased());
    EXPECT_EQ((std::vector<AcDbObjectId>{cutter, answer[0], answer[1]}), qvltest::ModelSpaceEntities());
}

TEST_F(TrimTest, OverlappingCuttersWriteTheCommonPartOnce)
{
    const AcDbObjectId first = AddArea(Rect(2, 2, 6, 6));
    const AcDbObjectId second = AddArea(Rect(4, 4, 8, 8));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    // The first cutter's part is 4 × 4 = 16. The second cutter's part is 16 minus the 2 × 2
    // overlap = 12, which makes 28 in total, as checked below.
    const std::vector<AcDbObjectId> answer = Run(L"qvl_trim_3", {area}, {first, second});
    ASSERT_EQ(2u, answer.size());
    // The first cutter's part whole, the second's without the common part.
    EXPECT_TRUE(SameRing(Vertices(answer[0]), Rect(2, 2, 6, 6)));
    EXPECT_NEAR(12.0, AreaOf(answer[1]), kAreaTol);
    EXPECT_NEAR(16.0 + 16.0 - 4.0, TotalArea(answer), kAreaTol);
}

// Each cutter judges the whole copy the earlier one left outside again, but
// an area is written whole only once.
TEST_F(TrimTest, OverlappingCuttersWithPercentKeepTheWholeAreaOnce)
{
    const AcDbObjectId first = AddArea(Rect(2, 2, 6, 6));
    const AcDbObjectId second = AddArea(Rect(4, 4, 8, 8));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    // A percent of 1.0 against the 100 area: each cutter covers 16 of it, more than 1 %, yet only
    // one whole copy may appear in the answer.
    const std::vector<AcDbObjectId> answer = RunWithPercent(L"qvl_sel_3", {area}, {first, second}, 1.0);
    ASSERT_EQ(1u, answer.size());
    EXPECT_TRUE(SameRing(Vertices(answer[0]), Rect(0, 0, 10, 10)));
    EXPECT_TRUE(area.isErased());
    EXPECT_EQ((std::vector<AcDbObjectId>{first, second, answer[0]}), qvltest::ModelSpaceEntities());
}

// A piece whose outer ring the clean-up reduces to two points: a sliver
// 1e-4 wide left of the cutter.
TEST_F(TrimTest, PieceCleanedToTwoPointsIsWrittenWithTwoVertices)
{
    // The cutter starts at x = 1e-4, so the outside piece is a strip 1e-4 wide along x = 0.
    const AcDbObjectId cutter = AddArea(Rect(1e-4, -1, 20, 11));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    const std::vector<AcDbObjectId> answer = Run(L"qvl_trim_2", {area}, {cutter});
    ASSERT_EQ(1u, answer.size());
    EXPECT_TRUE(IsClosed(answer[0]));
    EXPECT_EQ(2u, Vertices(answer[0]).size()) << Describe(Vertices(answer[0]));
}

// An open polyline is not used as a cutter. The area stays untouched and live under its own id,
// with no message.
TEST_F(TrimTest, NoClosedCutterChangesNothing)
{
    const AcDbObjectId openCutter = AddLine({{5, -1}, {5, 11}});
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    EXPECT_TRUE(Run(L"qvl_trim_3", {area}, {openCutter}).empty());
    EXPECT_FALSE(area.isErased());
    EXPECT_EQ((std::vector<AcDbObjectId>{openCutter, area}), qvltest::ModelSpaceEntities());
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// Selection by percentage

struct PercentCase
{
    const char* name;
    const wchar_t* function;
    double percent;
    // Number of entities expected in the answer. Zero means the area was dropped whole.
    int pieces;       // entities in the answer
    double totalArea; // of the answer
};

// The area is 8 by 8 and the cutter covers its left half: the share outside
// and the share inside are both exactly 50 %.
const PercentCase kPercentCases[] = {
    {"OutsideShareEqualDrops", L"qvl_sel_2", 50.0, 0, 0.0},
    {"OutsideShareJustAboveKeepsWhole", L"qvl_sel_2", 49.999, 1, 64.0},
    {"ZeroBecomesTinyPercent", L"qvl_sel_2", 0.0, 1, 64.0},
    {"NegativeMeansExact", L"qvl_sel_2", -5.0, 1, 32.0},
    {"NotANumberMeansExact", L"qvl_sel_2", std::numeric_limits<double>::quiet_NaN(), 1, 32.0},
    {"InsideShareEqualDrops", L"qvl_sel_3", 50.0, 0, 0.0},
    {"InsideShareJustAboveKeepsWhole", L"qvl_sel_3", 49.999, 1, 64.0},
    {"InsideNegativeMeansExact", L"qvl_sel_3", -1.0, 1, 32.0},
};

void PrintTo(const PercentCase& c, std::ostream* os)
{
    *os << c.name;
}

class PercentTest : public TrimTest, public ::testing::WithParamInterface<PercentCase>
{
};

TEST_P(PercentTest, KeepsWholeDropsOrCuts)
{
    const PercentCase& c = GetParam();
    // The cutter covers x 0..4 of the 8 by 8 area, which is 32 of 64, so each share is exactly 50
    // %. An exact cut answers 32 and a whole keep answers 64. For example, sel_2 at 50 % drops the
    // area, while at 49.999 % it keeps all 64.
    const AcDbObjectId cutter = AddArea(Rect(-1, -1, 4, 9));
    const AcDbObjectId area = AddArea(Rect(0, 0, 8, 8));
    const std::vector<AcDbObjectId> answer = RunWithPercent(c.function, {area}, {cutter}, c.percent);
    ASSERT_EQ(static_cast<std::size_t>(c.pieces), answer.size());
    EXPECT_NEAR(c.totalArea, TotalArea(answer), kAreaTol);
    // The outline is checked only when the whole area is kept. In that case the answer is the one
    // original square, rewritten.
    if (c.totalArea == 64.0)
    {
        EXPECT_TRUE(SameRing(Vertices(answer[0]), Rect(0, 0, 8, 8)));
    }
    EXPECT_TRUE(area.isErased());
    // The source area has been erased, so model space must hold the cutter followed by exactly the
    // answered entities, in answer order.
    std::vector<AcDbObjectId> expectedInDrawing{cutter};
    expectedInDrawing.insert(expectedInDrawing.end(), answer.begin(), answer.end());
    EXPECT_EQ(expectedInDrawing, qvltest::ModelSpaceEntities());
}

INSTANTIATE_TEST_SUITE_P(Cases, PercentTest, ::testing::ValuesIn(kPercentCases),
                         [](const ::testing::TestParamInfo<PercentCase>& info) {
                             return std::string(info.param.name);
                         });

// An area wholly inside its cutter is decided without the percent. sel_2 drops it even at 1e-9 %,
// and sel_3 keeps it whole even at 1000 %.
TEST_F(TrimTest, AreaWithinCutterIgnoresThePercent)
{
    const AcDbObjectId cutter = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId areaA = AddArea(Rect(2, 2, 4, 4));
    const AcDbObjectId areaB = AddArea(Rect(2, 2, 4, 4));
    EXPECT_TRUE(RunWithPercent(L"qvl_sel_2", {areaA}, {cutter}, 1e-9).empty());
    EXPECT_TRUE(areaA.isErased());
    const std::vector<AcDbObjectId> kept = RunWithPercent(L"qvl_sel_3", {areaB}, {cutter}, 1000.0);
    ASSERT_EQ(1u, kept.size());
    EXPECT_TRUE(SameRing(Vertices(kept[0]), Rect(2, 2, 4, 4)));
}

// ---------------------------------------------------------------------------
// Lines

struct LineCase
{
    const char* name;
    const wchar_t* function;
    Points line;
    bool closed;
    // The chains expected, in the order the answer lists them. An empty list means no piece is
    // written.
    std::vector<Points> expected; // the answer's chains, in order
};

// The cutter is the rectangle (5,0)-(10,10).
const LineCase kLineCases[] = {
    {"OutsidePartsOfCrossingLine", L"qvl_trim_5", {{0, 5}, {20, 5}}, false,
     {{{0, 5}, {5, 5}}, {{10, 5}, {20, 5}}}},
    {"InsidePartOfCrossingLine", L"qvl_trim_6", {{0, 5}, {20, 5}}, false, {{{5, 5}, {10, 5}}}},
    {"LineWithinCutterKeptWhole", L"qvl_trim_6", {{6, 1}, {9, 9}}, false, {{{6, 1}, {9, 9}}}},
    {"LineWithinCutterDropped", L"qvl_trim_5", {{6, 1}, {9, 9}}, false, {}},
    // Touching without entering: replaced by the outside part, itself.
    {"TouchingLineRebuilt", L"qvl_trim_5", {{0, 5}, {5, 5}}, false, {{{0, 5}, {5, 5}}}},
    {"TouchingLineHasNothingInside", L"qvl_trim_6", {{0, 5}, {5, 5}}, false, {}},
    {"BentLineInsidePart", L"qvl_trim_6", {{0, 2}, {7, 2}, {7, 20}}, false, {{{5, 2}, {7, 2}, {7, 10}}}},
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineTest : public TrimTest, public ::testing::WithParamInterface<LineCase>
{
};

// Every case uses the cutter (5,0)-(10,10). For example, BentLineInsidePart (0,2)-(7,2)-(7,20)
// enters the cutter at x = 5, keeps its bend at (7,2) and leaves at y = 10, giving
// (5,2),(7,2),(7,10).
TEST_P(LineTest, CutsTheLine)
{
    const LineCase& c = GetParam();
    const AcDbObjectId cutter = AddArea(Rect(5, 0, 10, 10));
    const AcDbObjectId line = qvltest::AddPolyline(c.line, c.closed);
    const std::vector<AcDbObjectId> answer = Run(c.function, {line}, {cutter});
    ASSERT_EQ(c.expected.size(), answer.size());
    for (std::size_t i = 0; i < answer.size(); ++i)
    {
        EXPECT_FALSE(IsClosed(answer[i]));
        EXPECT_TRUE(SameChain(Vertices(answer[i]), c.expected[i])) << i << ": " << Describe(Vertices(answer[i]));
    }
    EXPECT_TRUE(line.isErased());
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LineTest, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// trim_5 and trim_6 take a closed square as a line. Its outside part, (5,0)-(0,0)-(0,10)-(5,10),
// is 5 + 10 + 5 = 20 long, and the part inside the cutter comes out as one open chain.
TEST_F(TrimTest, ClosedPolylinesTakenAsLinesAreCutIntoOpenPieces)
{
    const AcDbObjectId cutter = AddArea(Rect(5, -1, 15, 11));
    const AcDbObjectId squareA = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId squareB = AddArea(Rect(0, 0, 10, 10));

    const std::vector<AcDbObjectId> outside = Run(L"qvl_trim_5", {squareA}, {cutter});
    ASSERT_FALSE(outside.empty());
    for (const AcDbObjectId& id : outside)
        EXPECT_FALSE(IsClosed(id));
    EXPECT_NEAR(20.0, TotalLength(outside), 1e-9); // (5,0)-(0,0)-(0,10)-(5,10)
    EXPECT_TRUE(squareA.isErased());

    const std::vector<AcDbObjectId> inside = Run(L"qvl_trim_6", {squareB}, {cutter});
    ASSERT_EQ(1u, inside.size());
    EXPECT_FALSE(IsClosed(inside[0]));
    EXPECT_TRUE(SameChain(Vertices(inside[0]), {{5, 0}, {10, 0}, {10, 10}, {5, 10}}))
        << Describe(Vertices(inside[0]));
}

// A closed polyline no cutter reaches is answered by trim_5 under its own id and stays closed and
// live. trim_6 answers nothing and erases it.
TEST_F(TrimTest, ClosedPolylineNoCutterReachesStaysWithTrim5AndGoesWithTrim6)
{
    const AcDbObjectId cutter = AddArea(Rect(5, -1, 15, 11));
    const AcDbObjectId farA = AddArea(Rect(100, 0, 110, 10));
    const AcDbObjectId farB = AddArea(Rect(100, 0, 110, 10));

    EXPECT_EQ(std::vector<AcDbObjectId>{farA}, Run(L"qvl_trim_5", {farA}, {cutter}));
    EXPECT_FALSE(farA.isErased());
    EXPECT_TRUE(IsClosed(farA));

    EXPECT_TRUE(Run(L"qvl_trim_6", {farB}, {cutter}).empty());
    EXPECT_TRUE(farB.isErased());
}

// All collinear lines make the lines' bounding rectangle flat; the inside
// part must still be only what lies in the cutter.
TEST_F(TrimTest, InsidePartOfCollinearLines)
{
    // The crossing line and the touching line are both on y = 5. The touching line ends on the
    // cutter's edge and contributes no piece, but it is erased all the same.
    const AcDbObjectId cutter = AddArea(Rect(5, 0, 10, 10));
    const AcDbObjectId crossing = AddLine({{0, 5}, {20, 5}});
    const AcDbObjectId touching = AddLine({{-10, 5}, {5, 5}});
    const std::vector<AcDbObjectId> answer = Run(L"qvl_trim_6", {crossing, touching}, {cutter});
    ASSERT_EQ(1u, answer.size());
    EXPECT_TRUE(SameChain(Vertices(answer[0]), {{5, 5}, {10, 5}})) << Describe(Vertices(answer[0]));
    EXPECT_TRUE(crossing.isErased());
    EXPECT_TRUE(touching.isErased());
}

TEST_F(TrimTest, AnswerListsRemainingAreasBeforeRemainingLines)
{
    const AcDbObjectId cutter = AddArea(Rect(5, -1, 15, 11));
    const AcDbObjectId line = AddLine({{0, 5}, {20, 5}});
    const AcDbObjectId farArea = AddArea(Rect(100, 0, 110, 10));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId farLine = AddLine({{100, 20}, {110, 20}});

    // Answer count: two closed entities (the outside piece of the area, 0..5, and the far area)
    // and three open ones (line pieces 0..5 and 15..20, and the far line).
    const std::vector<AcDbObjectId> answer = Run(L"qvl_trim_2", {line, farArea, farLine, area}, {cutter});
    ASSERT_EQ(5u, answer.size());
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(IsClosed(answer[i])) << i;
    for (std::size_t i = 2; i < 5; ++i)
        EXPECT_FALSE(IsClosed(answer[i])) << i;
    // The untouched entities are answered under their own ids.
    EXPECT_EQ(1, std::count(answer.begin(), answer.begin() + 2, farArea));
    EXPECT_EQ(1, std::count(answer.begin() + 2, answer.end(), farLine));
    EXPECT_TRUE(line.isErased());
    EXPECT_TRUE(area.isErased());
}

// ---------------------------------------------------------------------------
// What the pieces take over from their entity

TEST_F(TrimTest, PiecesTakePropertiesAndAreaPiecesTheMapfileEntry)
{
    const AcDbObjectId cutter = AddArea(Rect(5, -1, 15, 11));
    // One extension record with two strings is attached under the same name to every source
    // entity.
    AcDbXrecord mapfile;
    mapfile.setData({L"map.tif", L"7"});
    // Gives each source polyline the same layer and colour and attaches the record, so any
    // property a piece lacks shows up below.
    auto styled = [&](AcDbPolyline* polyline) {
        polyline->setLayer(L"Parcels");
        polyline->setColorIndex(3);
        const AcDbObjectId id = qvlhost::AddEntity(polyline);
        qvlhost::SetExtensionEntry(id, L"Orrin_Mapfile", mapfile);
        return id;
    };
    const AcDbObjectId areaA = styled(qvlhost::MakePolyline(Rect(0, 0, 10, 10), true));
    const AcDbObjectId lineA = styled(qvlhost::MakePolyline({{0, 5}, {20, 5}}, false));
    const AcDbObjectId areaB = styled(qvlhost::MakePolyline(Rect(0, 0, 10, 10), true));

    std::vector<AcDbObjectId> pieces = Run(L"qvl_trim_2", {areaA, lineA}, {cutter});
    // Square and line together under trim_2: one area piece, 0..5, and two line pieces, 0..5 and
    // 15..20.
    ASSERT_EQ(3u, pieces.size());
    const std::vector<AcDbObjectId> inside = Run(L"qvl_trim_3", {areaB}, {cutter});
    ASSERT_EQ(1u, inside.size());
    pieces.push_back(inside[0]);

    for (const AcDbObjectId& id : pieces)
    {
        const AcDbPolyline* p = Peek(id);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(std::wstring(L"Parcels"), p->layer());
        EXPECT_EQ(3, p->colorIndex());
        // Closed pieces must carry the record with the same data. Open line pieces must not carry
        // it, although their source line had it.
        bool found = false;
        const std::vector<std::wstring> data = ExtensionEntry(id, L"Orrin_Mapfile", found);
        if (p->isClosed())
        {
            EXPECT_TRUE(found);
            EXPECT_EQ((std::vector<std::wstring>{L"map.tif", L"7"}), data);
        }
        else
            EXPECT_FALSE(found) << "a line piece has no map entry";
    }
}

} // namespace
