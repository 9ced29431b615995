// Faults the robustness sweeps found, each reduced to its smallest drawing,
// and a check that the sweeps' own checks catch the faults they look for.
//
// The Mended tests keep these faults away:
// - coordinates so large that the geometry library's products of coordinate
//   differences overflow (beyond about 1e154) give the trim and the union
//   meaningless results, which they then write into the drawing or answer;
//   such coordinates should make an entity invalid, as not-a-number and
//   infinite ones do;
// - in keep-inside mode, an area that shares no area with a cutter is taken
//   whole as inside when its centroid lies strictly inside the cutter, even
//   when the centroid lies in a hole of the area itself;
// - in keep-inside mode, an outside piece that a later cutter finds invalid
//   stays in the drawing;
// - the geometry library's intersection with a valid but nearly flat cutter
//   can be far larger than the cutter, and is written as it comes.

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <limits>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_robust_checks.h"

namespace
{

using namespace qvlrobust;
using Ids = std::vector<AcDbObjectId>;

const double kMax = std::numeric_limits<double>::max();

// The vertices of the polyline an answered name names (none for anything
// else).
Points VerticesOfName(int64_t handle)
{
    const AcDbEntity* entity = AcDbEntity::cast(qvlhost::Drawing()->qvlPeek(IdOf(handle)));
    return entity ? VerticesOf(ReadEntity(*entity)) : Points();
}

class RobustnessFaultTest : public qvltest::ModuleTest
{
protected:
    GroupCall Call(int code, Ids a, Ids b = {})
    {
        GroupCall call;
        call.function = FunctionByCode(code);
        call.groupA = std::move(a);
        call.groupB = std::move(b);
        call.hasPercent = call.function->takesPercent;
        call.percent = 0.0;
        return call;
    }

    // The strip every case cuts with.
    AcDbObjectId AddStrip() { return AddTagged({{3, -20}, {7, -20}, {7, 30}, {3, 30}}, true); }
    // A triangle reaching 5e300 along both axes from (5, 5).
    AcDbObjectId AddHugeTriangle() { return AddTagged({{5, 5}, {5e300, 5}, {5, 5e300}}, true); }
};

// qvl_trim_2 on a line from -DBL_MAX to DBL_MAX across the strip: the line
// is erased and replaced by two pieces with a not-a-number vertex each.
TEST_F(RobustnessFaultTest, Mended_TrimWritesNaNPiecesForALineReachingTheLargestDoubles)
{
    const AcDbObjectId line = AddTagged({{-kMax, 5}, {kMax, 5}}, false);
    RunGroupCall(m_module, Call(1, {line}, {AddStrip()}), "line");
}

// qvl_trim_5 on a square of side 2e300 taken as a line, cut by the huge
// triangle: the square is erased, the pieces written hold not-a-number
// vertices.
TEST_F(RobustnessFaultTest, Mended_TrimAsLinesWritesNaNPiecesNear1e300)
{
    const AcDbObjectId square = AddTagged(Square(-1e300, -1e300, 2e300), true);
    RunGroupCall(m_module, Call(4, {square}, {AddHugeTriangle()}), "square as line");
}

// qvl_trim_1 on two overlapping squares and the huge triangle that overlaps
// them: the one outline answered is the triangle, which misses most of the
// first square.
TEST_F(RobustnessFaultTest, Mended_UnionAnswersAnOutlineMissingAnAreaNear1e300)
{
    const Ids areas = {AddTagged(Square(0, 0, 10), true), AddTagged(Square(5, 5, 10), true), AddHugeTriangle()};
    RunGroupCall(m_module, Call(0, areas), "union");
}

// qvl_trim_3 on the huge triangle with the strip: the inside part answered
// is the whole triangle, reaching 5e300 beyond a cutter 50 units tall.
TEST_F(RobustnessFaultTest, Mended_KeepInsideAnswersAWholeTriangleNear1e300AsItsInsidePart)
{
    const AcDbObjectId triangle = AddHugeTriangle();
    const CallOutcome outcome = RunGroupCall(m_module, Call(2, {triangle}, {AddStrip()}), "inside");
    std::vector<int64_t> handles;
    CollectNames(outcome.answer, handles);
    for (int64_t handle : handles)
        for (const AcGePoint2d& p : VerticesOfName(handle))
            EXPECT_TRUE(p.x >= 3 - 1e-6 && p.x <= 7 + 1e-6 && p.y >= -20 - 1e-6 && p.y <= 30 + 1e-6)
                << "inside piece <" << handle << "> has the vertex " << PointText(p.x, p.y) << " outside the cutter";
}

// qvl_trim_3 on a square with a smaller cutter named twice: the first cut
// leaves the square's ring outside, with a hole where the cutter is. For the
// second (the same cutter) the ring and the cutter share no area, but the
// ring's centroid lies in its hole, inside the cutter, so the whole ring is
// taken as inside and its outline, the whole square, is written and
// answered. The answer should hold the cutter's part only (area 36).
TEST_F(RobustnessFaultTest, Mended_KeepInsideAnswersTheWholeAreaWhenACutterIsNamedTwice)
{
    const AcDbObjectId square = AddTagged(Square(0, 0, 10), true);
    const AcDbObjectId cutter = AddTagged(Square(2, 2, 6), true);
    const CallOutcome outcome = RunGroupCall(m_module, Call(2, {square}, {cutter, cutter}), "twice");
    std::vector<int64_t> handles;
    CollectNames(outcome.answer, handles);
    double area = 0.0;
    for (int64_t handle : handles)
    {
        const Points piece = VerticesOfName(handle);
        double twice = 0.0;
        for (std::size_t i = 0; i < piece.size(); ++i)
            twice += piece[i].x * piece[(i + 1) % piece.size()].y - piece[(i + 1) % piece.size()].x * piece[i].y;
        area += std::fabs(twice) / 2;
    }
    EXPECT_NEAR(36.0, area, 1e-6) << "answer " << Narrow(qvlhost::ToText(outcome.answer));
}

// The same with two different cutters, the second lying inside the first
// and touching its edge, around the square's centre.
TEST_F(RobustnessFaultTest, Mended_KeepInsideAnswersTheWholeAreaForACutterInsideAnEarlierOne)
{
    const AcDbObjectId square = AddTagged(Square(0, 0, 10), true);
    const AcDbObjectId outer = AddTagged(Square(2, 2, 6), true);
    const AcDbObjectId inner = AddTagged({{2, 2}, {8, 2}, {8, 6}, {2, 6}}, true);
    RunGroupCall(m_module, Call(2, {square}, {outer, inner}), "nested cutters");
}

// qvl_trim_3 on a square with two cutters: the first leaves outside it a
// strip 2e-4 wide, which the ring clean-up turns into a closed polyline of
// two vertices; the second cutter reaches that piece and finds it invalid.
// The piece is then left out like an invalid input: it is not erased with
// the other outside pieces at the end, stays in the drawing unanswered, and
// the message reports one invalid polyline the user never gave. Pieces the
// call wrote itself should be erased whatever their validity, and not be
// counted in the message.
TEST_F(RobustnessFaultTest, Mended_KeepInsideLeavesAnOutsidePieceALaterCutterFindsInvalid)
{
    const AcDbObjectId square = AddTagged(Square(0, 0, 10), true);
    const AcDbObjectId first = AddTagged({{0.0002, -1}, {20, -1}, {20, 11}, {0.0002, 11}}, true);
    const AcDbObjectId second = AddTagged({{-5, -5}, {0.0001, -5}, {0.0001, 5}, {-5, 5}}, true);
    RunGroupCall(m_module, Call(2, {square}, {first, second}), "degenerate piece");
    EXPECT_TRUE(qvltest::MessageTexts().empty()) << Narrow(qvltest::MessageTexts().front());
}

// qvl_trim_3 on an area near 1e9 with a cutter that is a valid but nearly
// flat triangle (30 long, 1e-6 high): Boost.Geometry's intersection of the
// two has an area of 374, the upper part of the area, far more than the
// cutter's 5e-6; the trim writes it as the inside piece. A piece whose area
// exceeds the cutter's, or an intersection and difference whose areas do
// not add up to the area's, should make the trim leave the area alone.
TEST_F(RobustnessFaultTest, Mended_KeepInsideWritesTheUpperPartForANearlyFlatCutterNear1e9)
{
    const AcDbObjectId area = AddTagged({{1000000027.0664996, -999999932.28926253},
                                         {1000000027.0664996, -999999932.28926253},
                                         {1000000021.3150609, -999999934.41052604},
                                         {1000000009.1160444, -999999943.32294416},
                                         {1000000025.1438941, -1000000005.7186815},
                                         {1000000033.8988148, -1000000007.577412},
                                         {1000000039.0457093, -1000000007.7087119}},
                                        true);
    const AcDbObjectId cutter = AddTagged({{1000000011.1362423, -999999956.59133136},
                                           {1000000026.444556, -999999956.5913322},
                                           {1000000041.7528698, -999999956.59133244}},
                                          true);
    RunGroupCall(m_module, Call(2, {area}, {cutter}), "flat cutter");
}

// The same with qvl_trim_2: the difference of the two (374, far more than
// the area less the cutter's 5e-6, and less than the area's 1177) was
// written as the outside part.
TEST_F(RobustnessFaultTest, Mended_EraseInsideWritesTooSmallAPieceForANearlyFlatCutterNear1e9)
{
    const AcDbObjectId area = AddTagged({{1000000027.0664996, -999999932.28926253},
                                         {1000000027.0664996, -999999932.28926253},
                                         {1000000021.3150609, -999999934.41052604},
                                         {1000000009.1160444, -999999943.32294416},
                                         {1000000025.1438941, -1000000005.7186815},
                                         {1000000033.8988148, -1000000007.577412},
                                         {1000000039.0457093, -1000000007.7087119}},
                                        true);
    const AcDbObjectId cutter = AddTagged({{1000000011.1362423, -999999956.59133136},
                                           {1000000026.444556, -999999956.5913322},
                                           {1000000041.7528698, -999999956.59133244}},
                                          true);
    RunGroupCall(m_module, Call(1, {area}, {cutter}), "flat cutter");
}

// ---------------------------------------------------------------------------
// The checks catch what they look for: each case does to the drawing what a
// faulty call would do, between the snapshot and the check, and the check
// must report it.

struct Sabotage
{
    const char* name;
    int code;
    const char* expected; // part of the report
    // Changes the drawing; gets the areas (first a sound square crossed by
    // the cutter, then a bow-tie), the line, the cutter.
    std::function<void(const Ids& areas, AcDbObjectId line, AcDbObjectId cutter)> act;
};

void SetFirstVertex(AcDbObjectId id, const AcGePoint2d& point)
{
    AcDbPolyline* polyline = nullptr;
    ASSERT_EQ(Acad::eOk, acdbOpenObject(polyline, id, AcDb::kForWrite));
    polyline->setPointAt(0, point);
    polyline->close();
}

AcDbObjectId AddPieceOn(const std::wstring& layer, const Points& points, bool closed)
{
    auto* polyline = qvlhost::MakePolyline(points, closed);
    polyline->setLayer(layer.c_str());
    return qvlhost::AddEntity(polyline);
}

const Sabotage kSabotages[] = {
    {"AreaErasedWithoutPieces", 1, "material of area",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) { EraseNow(areas[0]); }},
    {"AreaReplacedByTooSmallAPiece", 1, "material of area",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) {
         EraseNow(areas[0]);
         AddPieceOn(LayerOf(areas[0]), {{0, 0}, {3, 0}, {3, 10}, {0, 10}}, true); // the right part is missing
     }},
    {"InsidePartLost", 2, "material of area",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) {
         EraseNow(areas[0]);
         AddPieceOn(LayerOf(areas[0]), {{3, 0}, {5, 0}, {5, 10}, {3, 10}}, true); // half of what lies inside
     }},
    {"LineErasedWithoutPieces", 1, "material of line",
     [](const Ids&, AcDbObjectId line, AcDbObjectId) { EraseNow(line); }},
    {"InvalidAreaErased", 1, "was erased",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) { EraseNow(areas[1]); }},
    {"CutterErased", 1, "was erased",
     [](const Ids&, AcDbObjectId, AcDbObjectId cutter) { EraseNow(cutter); }},
    {"CutterChanged", 1, "changed in place",
     [](const Ids&, AcDbObjectId, AcDbObjectId cutter) { SetFirstVertex(cutter, AcGePoint2d(2, -20)); }},
    {"UnionErasedAnArea", 0, "was erased",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) { EraseNow(areas[0]); }},
    {"NotANumberWritten", 1, "not a finite number",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) {
         AddPieceOn(L"0", {{0, 0}, {kNaN, 1}, {1, 1}}, true);
     }},
    {"SelectionWroteAPiece", 7, "not a whole copy",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) {
         AddPieceOn(LayerOf(areas[0]), {{0, 0}, {3, 0}, {3, 10}, {0, 10}}, true);
     }},
    // Nothing extra appears.
    {"AreaKeptNextToAPiece", 1, "stays next to",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) {
         AddPieceOn(LayerOf(areas[0]), {{0, 0}, {3, 0}, {3, 10}, {0, 10}}, true);
     }},
    {"PieceWrittenTwice", 1, "piece(s) of area",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) {
         EraseNow(areas[0]);
         for (int copy = 0; copy < 2; ++copy)
         {
             AddPieceOn(LayerOf(areas[0]), {{0, 0}, {3, 0}, {3, 10}, {0, 10}}, true);
             AddPieceOn(LayerOf(areas[0]), {{7, 0}, {10, 0}, {10, 10}, {7, 10}}, true);
         }
     }},
    {"InsidePieceReachesOutside", 2, "outside every cutter",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) {
         EraseNow(areas[0]);
         AddPieceOn(LayerOf(areas[0]), {{3, 0}, {7, 0}, {7, 10}, {3, 10}}, true);
         AddPieceOn(LayerOf(areas[0]), {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
     }},
    {"LinePiecesLongerThanTheLine", 1, "hold more than it did",
     [](const Ids&, AcDbObjectId line, AcDbObjectId) {
         EraseNow(line);
         for (int copy = 0; copy < 2; ++copy)
         {
             AddPieceOn(LayerOf(line), {{-5, 3}, {3, 3}}, false);
             AddPieceOn(LayerOf(line), {{7, 3}, {25, 3}}, false);
         }
     }},
    {"SelectionWroteTwoCopies", 8, "written whole more than once",
     [](const Ids& areas, AcDbObjectId, AcDbObjectId) {
         EraseNow(areas[0]);
         for (int copy = 0; copy < 2; ++copy)
             AddPieceOn(LayerOf(areas[0]), Square(0, 0, 10), true);
     }},
};

void PrintTo(const Sabotage& s, std::ostream* os) { *os << s.name; }

class CheckSelfTest : public qvltest::DrawingTest, public ::testing::WithParamInterface<Sabotage>
{
};

TEST_P(CheckSelfTest, ReportsTheFault)
{
    const Sabotage& sabotage = GetParam();
    const Ids areas = {AddTagged(Square(0, 0, 10), true), AddTagged({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true)};
    const AcDbObjectId line = AddTagged({{-5, 3}, {25, 3}}, false);
    const AcDbObjectId cutter = AddTagged({{3, -20}, {7, -20}, {7, 30}, {3, 30}}, true);
    GroupCall call;
    call.function = FunctionByCode(sabotage.code);
    call.groupA = {areas[0], areas[1], line};
    if (call.function->groups == 2)
        call.groupB = {cutter};
    call.hasPercent = call.function->takesPercent;
    call.percent = 50.0;

    const Snapshot before = TakeSnapshot();
    sabotage.act(areas, line, cutter);
    ::testing::TestPartResultArray reports;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reports);
        ExpectDataSafe(call, before, "sabotage");
    }
    bool found = false;
    for (int i = 0; i < reports.size(); ++i)
        found = found || std::string(reports.GetTestPartResult(i).message()).find(sabotage.expected) != std::string::npos;
    EXPECT_TRUE(found) << "no report containing \"" << sabotage.expected << "\" among " << reports.size();
}

// And an untouched drawing passes them all: an input that is still there
// keeps its own material.
TEST_F(RobustnessFaultTest, ChecksPassAnUntouchedDrawing)
{
    const Ids areas = {AddTagged(Square(0, 0, 10), true), AddTagged({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true),
                       AddTagged({{-5, 3}, {25, 3}}, false)};
    const AcDbObjectId strip = AddStrip();
    for (int code = 0; code <= 8; ++code)
    {
        GroupCall call = Call(code, areas, {strip});
        call.percent = 50.0;
        const Snapshot before = TakeSnapshot();
        ::testing::TestPartResultArray reports;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reports);
            ExpectDataSafe(call, before, "untouched");
        }
        EXPECT_EQ(0, reports.size()) << "code " << code << ": " << (reports.size() ? reports.GetTestPartResult(0).message() : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sabotage, CheckSelfTest, ::testing::ValuesIn(kSabotages),
                         [](const ::testing::TestParamInfo<Sabotage>& info) { return info.param.name; });

} // namespace
