// Split through the loaded module (qvl_trim_4) with a line drawn along one
// edge of the area, a hair (1e-7) off it at one end, and a line across the
// area: the area falls in its two halves, whatever the direction of the
// edge, the direction of the near copy, a mirror image or a far origin.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvltest::Names;
using qvltest::Vertices;

// The drawing: the square (0,0)-(20,20); the near copy of its edge x = 20
// from (20, 0) to (20 - 5e-8, 20 + 2e-7); the line y = 10 across. Each case
// mirrors it (x -> -x) when asked, turns it about the origin, moves it by
// (shift, shift), and draws the near copy from its far end when reversed.
struct NearEdgeCase
{
    const char* name;
    double degrees;
    bool mirrored;
    bool reversed;
    double shift;
};

void PrintTo(const NearEdgeCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.degrees << " degrees" << (c.mirrored ? ", mirrored" : "")
        << (c.reversed ? ", near copy reversed" : "") << ", shift " << c.shift << ")";
}

AcGePoint2d Place(const NearEdgeCase& c, double x, double y)
{
    if (c.mirrored)
        x = -x;
    const double a = c.degrees * 3.14159265358979323846 / 180.0;
    // Quarter turns are exact.
    double cs = std::cos(a);
    double sn = std::sin(a);
    if (std::fmod(c.degrees, 90.0) == 0.0)
    {
        cs = std::round(cs);
        sn = std::round(sn);
    }
    return AcGePoint2d(cs * x - sn * y + c.shift, sn * x + cs * y + c.shift);
}

Points PlaceAll(const NearEdgeCase& c, const std::vector<std::pair<double, double>>& xy)
{
    Points pts;
    for (const auto& p : xy)
        pts.push_back(Place(c, p.first, p.second));
    return pts;
}

class SplitNearEdge : public qvltest::ModuleTest, public ::testing::WithParamInterface<NearEdgeCase>
{
};

TEST_P(SplitNearEdge, AreaFallsInItsTwoHalves)
{
    const NearEdgeCase& c = GetParam();
    const AcDbObjectId area = AddArea(PlaceAll(c, {{0, 0}, {20, 0}, {20, 20}, {0, 20}}));
    Points nearCopy = PlaceAll(c, {{20, 0}, {19.99999995, 20.0000002}});
    if (c.reversed)
        std::swap(nearCopy.front(), nearCopy.back());
    const AcDbObjectId along = AddLine(nearCopy);
    const AcDbObjectId across = AddLine(PlaceAll(c, {{-1, 10}, {21, 10}}));

    Call(L"qvl_trim_4", {Names({area}), Names({along, across})});
    const std::vector<AcDbObjectId> ids = AnswerIds();

    const std::vector<Points> halves = {PlaceAll(c, {{0, 0}, {20, 0}, {20, 10}, {0, 10}}),
                                        PlaceAll(c, {{0, 10}, {20, 10}, {20, 20}, {0, 20}})};
    ASSERT_EQ(ids.size(), 2u);
    const double tol = 1e-6;
    std::vector<bool> matched(2, false);
    for (const AcDbObjectId& id : ids)
    {
        EXPECT_TRUE(IsClosed(id));
        const Points face = Vertices(id);
        EXPECT_NEAR(AreaOf(face), 200.0, 1e-5) << Describe(face);
        bool found = false;
        for (std::size_t h = 0; h < halves.size() && !found; ++h)
            if (!matched[h] && SameRing(face, halves[h], tol))
                matched[h] = found = true;
        EXPECT_TRUE(found) << "unexpected face " << Describe(face);
    }
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

const NearEdgeCase kNearEdgeCases[] = {
    {"VerticalEdge", 0, false, false, 0},
    {"VerticalEdgeNearCopyReversed", 0, false, true, 0},
    {"VerticalEdgeMirrored", 0, true, false, 0},
    {"VerticalEdgeMirroredReversed", 0, true, true, 0},
    {"HorizontalEdge", 90, false, false, 0},
    {"HorizontalEdgeReversed", 90, false, true, 0},
    {"HorizontalEdgeMirrored", 90, true, false, 0},
    {"HorizontalEdgeMirroredReversed", 90, true, true, 0},
    {"VerticalEdgeFacingLeft", 180, false, false, 0},
    {"VerticalEdgeFacingLeftReversed", 180, false, true, 0},
    {"HorizontalEdgeFacingDown", 270, false, false, 0},
    {"HorizontalEdgeFacingDownReversed", 270, false, true, 0},
    {"Diagonal45", 45, false, false, 0},
    {"Diagonal45Reversed", 45, false, true, 0},
    {"Diagonal45Mirrored", 45, true, false, 0},
    {"Diagonal135", 135, false, false, 0},
    {"Diagonal135Reversed", 135, false, true, 0},
    {"NearlyVertical89", 89, false, false, 0},
    {"NearlyVertical91Reversed", 91, false, true, 0},
    {"VerticalEdgeFarFromOrigin", 0, false, false, 1e6},
    {"VerticalEdgeFarFromOriginReversed", 0, false, true, 1e6},
    {"HorizontalEdgeFarFromOriginMirrored", 90, true, false, 1e6},
};

INSTANTIATE_TEST_SUITE_P(NearEdges, SplitNearEdge, ::testing::ValuesIn(kNearEdgeCases),
                         [](const ::testing::TestParamInfo<NearEdgeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
