// Small drawings that once gave wrong faces through the loaded module
// (qvl_trim_4): a line through a reflex vertex of the area, a line along an
// edge and on into the area, linework reaching very far, junctions whose
// ends scatter within the node radius, overshoots of a fraction of a
// millimetre and faces lying wholly inside what gap closing drew. Each
// drawing is split as given and moved by an offset; the faces are compared
// by their areas, taken about the area's first vertex.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "qvl_split_checks.h"
#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvltest::Names;

double LocalArea(const Points& ring, const AcGePoint2d& origin)
{
    return std::fabs(qvlrobust::RingArea(ring, origin));
}

struct FixtureCase
{
    const char* name;
    Points area;
    std::vector<Points> lines;   // open polylines
    double offset;               // added to every coordinate of area and lines
    std::vector<double> faces;   // areas, ascending; empty when the area is left as it is
    bool leftOut;                // the area is left as it is and counted
    double tolerance;            // on each face's area
};

void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.lines.size() << " lines at offset " << c.offset << ", " << c.faces.size() << " faces"
        << (c.leftOut ? ", left out" : "");
}

class SplitFixture : public qvltest::ModuleTest, public ::testing::WithParamInterface<FixtureCase>
{
};

TEST_P(SplitFixture, GivesTheseFaces)
{
    const FixtureCase& c = GetParam();
    const Points outline = Translated(c.area, c.offset, c.offset);
    const AcDbObjectId area = AddArea(outline);
    std::vector<AcDbObjectId> lines;
    for (const Points& line : c.lines)
        lines.push_back(AddLine(Translated(line, c.offset, c.offset)));

    Call(L"qvl_trim_4", {Names({area}), Names(lines)});
    const std::vector<AcDbObjectId> ids = AnswerIds();

    std::vector<double> areas;
    for (const AcDbObjectId& id : ids)
        areas.push_back(LocalArea(qvltest::Vertices(id), outline.front()));
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), c.faces.size()) << ::testing::PrintToString(areas);
    for (std::size_t i = 0; i < areas.size(); ++i)
        EXPECT_NEAR(areas[i], c.faces[i], c.tolerance) << "face " << i;
    EXPECT_EQ(qvltest::MessageTexts().size(), c.leftOut ? 1u : 0u);
    EXPECT_FALSE(area.isErased());
}

const Points kSquare10 = Rect(0, 0, 10, 10);
const Points kSquare100 = Rect(0, 0, 100, 100);
// An L whose reflex vertex is (5, 5).
const Points kL = {{1, 9}, {1, 1}, {5, 1}, {5, 5}, {9, 5}, {9, 9}};
const Points kThroughReflex = {{5.2916696282883615, 5.431688628453915}, {1.2283742469351564, -0.5822334260059678}};
const Points kTall = {{0.5, -3}, {10, -3}, {10, 7}, {0.5, 7}};
const Points kHexagon = {{6.513410251275149, 3.356264676667518}, {6.370584675999993, 0.6862491501656667},
                         {3.5194747547979452, 3.3100660107750057}, {0.9002173964489844, 5.546055628344115},
                         {4.946213924682164, 7.586011875044287}, {9.315670003133143, 6.379801424184919}};
// A chord outside the hexagon along two of its edges, a copy of it drawn
// 1e-7 off whose tip comes inside, and a line across one corner.
const std::vector<Points> kHexagonLines = {
    {{2.022910614887042, 4.5876425987344085}, {6.370584675999993, 0.6862491501656667}},
    {{4.852474217778364, 2.0485284086051556}, {1.1533758026644518, 5.367921288448157}},
    {{2.022910714887042, 4.587642698734409}, {6.370584675999993, 0.6862492501656666}}};
// Three rays whose ends scatter within 2e-6 of (50, 50).
const std::vector<Points> kThreeRays = {{{50, 110}, {49.9999991, 49.9999985}},
                                        {{-10, 20}, {50.0000001, 49.999999}},
                                        {{110, 20}, {49.9999984, 49.9999986}}};
// Eight rays whose ends scatter within 1e-5: the second ends 1.02e-6 from
// the first's end, having crossed the first within the node radius of its
// end.
const std::vector<Points> kEightRaysTwoCrossingNearTheEnds = {
    {{54.216031609474847, -47.827281650315861}, {56.389289288527117, 42.146470588946734}},
    {{123.10006948675186, -18.26602916967002}, {56.389288269211768, 42.146470587650946}},
    {{146.23189210145753, 47.466745115862032}, {56.389282535579916, 42.146470494069838}},
    {{106.8911785234051, 116.64183358600098}, {56.389273459974554, 42.146474097253538}},
    {{57.916850463273413, 132.13351091404209}, {56.38928983339239, 42.146477311967736}},
    {{-22.149151724670624, 86.097750308522905}, {56.38928061556301, 42.146470816387399}},
    {{-32.773416530933282, 29.89848259600771}, {56.38927605015391, 42.146481364719406}},
    {{9.5961851390225874, -34.732690411182666}, {56.389272472193838, 42.14647785594704}}};
const std::vector<double> kEightRaysFaces = {519.13472,  917.47942,  998.32401,  1106.10025,
                                             1108.11363, 1332.21183, 1617.62625, 2401.00985};
// Six rays whose ends scatter within 1.5e-6: ends within the node radius of
// each other in turn make one node wider than the radius, joined to the
// next node by two edges of the hull gap closing drew.
const std::vector<Points> kSixRaysOneWideNode = {
    {{-41.829551654421522, 34.230639650939139}, {45.867001158238445, 54.462162850343944}},
    {{18.78234574645737, -31.365697023058686}, {45.867001003705091, 54.46216227399163}},
    {{95.999440049136638, -20.282326930968892}, {45.867000506821427, 54.46216244575573}},
    {{130.38249956353843, 85.399690267999247}, {45.867002230288854, 54.462162857042145}},
    {{65.160222991864231, 142.36990703685944}, {45.867001934377832, 54.462161336368325}},
    {{-10.763373659028176, 124.41214829838559}, {45.867001587139391, 54.462162927726858}}};
const std::vector<double> kSixRaysFaces = {1066.97295, 1462.72635, 1491.93963, 1701.19750, 1787.33606, 2489.82748};
// A line across, and one that crosses it and runs 0.9 mm past it.
const std::vector<Points> kObliqueOvershoot = {{{-10, 50}, {110, 50}}, {{0, 100}, {50, 49.9991}}};

const FixtureCase kFixtureCases[] = {
    {"LineThroughAReflexVertex", kL, {kThroughReflex}, 0, {5.405185294465056, 42.594814705534944}, false, 1e-9},
    {"LineThroughAReflexVertexAt1e7", kL, {kThroughReflex}, 1e7, {5.405185294465056, 42.594814705534944}, false,
     1e-5},
    {"LineThroughAReflexVertexAndAcross",
     kL,
     {kThroughReflex, {{0, 7}, {10, 7}}, {{3, 0}, {3, 10}}},
     1e7,
     {0.365306, 4.0, 5.039879, 11.634694, 12.0, 14.960121},
     false,
     1e-5},
    // Along the edge x = 5 from (5, 1) to the reflex vertex, then across
    // the upper arm.
    {"LineAlongAnEdgeAndOnIntoTheArea", kL, {{{5, -1}, {5, 10}}}, 0, {16, 32}, false, 1e-9},
    {"LineAlongAnEdgeAndOnIntoTheAreaAt5e6", kL, {{{5, -1}, {5, 10}}}, 5e6, {16, 32}, false, 1e-6},
    {"PolylineAlongAnEdgeThenAcross", kSquare10, {{{-2, 0}, {4, 0}, {4, 12}}}, 0, {40, 60}, false, 1e-9},
    {"HorizontalLineReaching1e18", kSquare10, {{{-1e18, 5}, {1e18, 5}}}, 0, {50, 50}, false, 1e-9},
    {"DiagonalReaching1e17", kTall, {{{-1e17, -1e17}, {1e17, 1e17}}}, 0, {21.125, 73.875}, false, 1e-9},
    {"DiagonalReaching1e18", kTall, {{{-1e18, -1e18}, {1e18, 1e18}}}, 0, {21.125, 73.875}, false, 1e-9},
    {"DiagonalFromFarIntoTheArea", kTall, {{{-1e18, -1e18}, {20, 20}}}, 0, {21.125, 73.875}, false, 1e-9},
    {"DiagonalReaching1e17At5e6", kTall, {{{-1e17, -1e17}, {1e17, 1e17}}}, 5e6, {21.125, 73.875}, false, 1e-6},
    // Too far for the crossings with the rectangle to be placed: counted.
    {"DiagonalReaching1e30", kTall, {{{-1e30, -1e30}, {1e30, 1e30}}}, 0, {}, true, 0},
    {"HexagonWithACopiedChordOutside", kHexagon, kHexagonLines, 0, {25.85227561301724}, false, 1e-9},
    {"ThreeRaysToOnePoint", kSquare100, kThreeRays, 0, {3125, 3125, 3750}, false, 1e-3},
    {"ThreeRaysToOnePointAt5e6", kSquare100, kThreeRays, 5e6, {3125, 3125, 3750}, false, 1e-3},
    {"EightRaysTwoCrossingNearTheirEnds", kSquare100, kEightRaysTwoCrossingNearTheEnds, 0, kEightRaysFaces, false,
     1e-3},
    {"EightRaysTwoCrossingNearTheirEndsAt5e6", kSquare100, kEightRaysTwoCrossingNearTheEnds, 5e6, kEightRaysFaces,
     false, 1e-3},
    {"SixRaysOneWideNode", kSquare100, kSixRaysOneWideNode, 0, kSixRaysFaces, false, 1e-3},
    {"SixRaysOneWideNodeAt5e6", kSquare100, kSixRaysOneWideNode, 5e6, kSixRaysFaces, false, 1e-3},
    // A chord from a vertex, its copy drawn 1e-7 off at the far end, and a
    // line crossing both at a hair's angle near the vertex: no sliver there.
    {"HairAngleCrossingNearAVertex",
     {{9.6362764990467706, 6.3222178100896169},
      {1.9913785678213127, 6.0868534579623192},
      {3.463524392327578, 1.3313170792417321},
      {7.5873662887983899, 3.4082245381715586}},
     {{{7.4415240817453592, 6.2546477149196003},
       {5.6914496484754133, 4.1986349389813489},
       {4.8825935824588527, 4.2396935022918036},
       {7.4415240817453592, 6.2546477149196003}},
      {{3.0955878652084063, 2.5198783689238651}, {1.9913785678213127, 6.0868534579623192}},
      {{2.7408578430161517, 3.6657781140971393}, {2.3502707951759536, 4.9275083612919781}},
      {{7.5873662887983899, 3.4082245381715586}, {8.7840414866196426, 5.1101553781275033}},
      {{8.7840414866196426, 5.1101554781275036}, {7.5873662887983899, 3.4082245381715586}},
      {{7.3480312492341398, 3.0678382701803697}, {8.2012765692021219, 4.2813379201051101}}},
     0,
     {0.8674369737708124, 22.231765541623197},
     false,
     1e-9},
    // The tip past the crossing is no gap to close: no sliver, no notch.
    {"ObliqueOvershoot", kSquare100, kObliqueOvershoot, 0, {1249.9775, 3750.0225, 5000}, false, 1e-3},
    {"ObliqueOvershootAt5e6", kSquare100, kObliqueOvershoot, 5e6, {1249.9775, 3750.0225, 5000}, false, 1e-3},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, SplitFixture, ::testing::ValuesIn(kFixtureCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

} // namespace

namespace
{

// A line across the square (0,0)-(100,100) at y = 50, and a line from the
// top edge that crosses it at (50, 50) at `degrees` and runs on `past`
// below it; at the origin and at 5e6. Three faces, none a sliver: the tip
// is joined at the crossing already. The same line stopping `past` short of
// the line across still reaches it (gap closing), giving three faces too.
class SplitOvershoot : public qvltest::ModuleTest
{
};

TEST_F(SplitOvershoot, TipPastACrossingIsNoGap)
{
    const double pi = 3.14159265358979323846;
    for (const double offset : {0.0, 5e6})
        for (const double degrees : {10.0, 30.0, 45.0, 60.0, 80.0, 100.0, 135.0, 170.0})
            for (const double past : {1e-4, 5e-4, 9e-4, -1e-4, -9e-4})
            {
                const double a = degrees * pi / 180.0;
                const double c = std::cos(a), s = std::sin(a);
                // From (50, 50) up to the top edge, and `past` beyond y = 50.
                const AcGePoint2d top(offset + 50 + 50 * c / s, offset + 100);
                const AcGePoint2d tip(offset + 50 - past * c / s, offset + 50 - past);
                const AcGePoint2d areaCorner(offset, offset);
                const AcDbObjectId area = AddArea(Translated(Rect(0, 0, 100, 100), offset, offset));
                const AcDbObjectId across = AddLine({{offset - 10, offset + 50}, {offset + 110, offset + 50}});
                const AcDbObjectId line = AddLine({top, tip});
                qvlhost::ClearRecords();
                Call(L"qvl_trim_4", {Names({area}), Names({across, line})});
                std::vector<double> areas;
                for (const AcDbObjectId& id : AnswerIds())
                    areas.push_back(LocalArea(qvltest::Vertices(id), areaCorner));
                std::sort(areas.begin(), areas.end());
                const std::string label = "offset " + std::to_string(offset) + ", " + std::to_string(degrees) +
                                          " degrees, past " + std::to_string(past);
                ASSERT_EQ(areas.size(), 3u) << label << ": " << ::testing::PrintToString(areas);
                EXPECT_GT(areas[0], 100.0) << label;
                EXPECT_NEAR(areas[0] + areas[1] + areas[2], 1e4, 1e-6) << label;
                EXPECT_TRUE(qvltest::MessageTexts().empty()) << label;
            }
}

} // namespace
