// The trims of lines: a line is cut into the part inside the cutters (the
// stretches along a cutter's edge included) and the part outside them; the
// erase functions keep the one, the keep functions the other, and the two
// add up to the line. Pieces leave their cutters by no more than the rounding
// of their own and the cutter's coordinates, also for lines and cutters far
// longer than the stretch that is cut.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_robust_checks.h"

namespace
{

using namespace qvlrobust;

const FunctionInfo& Function(const wchar_t* name)
{
    for (const FunctionInfo& f : Functions())
        if (std::wstring(f.name) == name)
            return f;
    throw std::runtime_error("no such function");
}

class TrimLineTest : public qvltest::ModuleTest
{
protected:
    struct Run
    {
        bool sourceErased = false;
        double length = 0.0; // of the live pieces of the line
        std::vector<Points> pieces;
        std::size_t messages = 0;
    };

    // Draws the line and the cutters, runs the function with every check of
    // the robustness tests and reads what became of the line.
    Run RunOn(const wchar_t* function, const Points& line, bool closed, const Rings& cutters)
    {
        const std::size_t messagesBefore = qvltest::MessageTexts().size();
        GroupCall call;
        call.function = &Function(function);
        const AcDbObjectId id = AddTagged(line, closed);
        call.groupA.push_back(id);
        for (const Points& cutter : cutters)
            call.groupB.push_back(AddTagged(cutter, true));
        const std::wstring layer = LayerOf(id);
        RunGroupCall(m_module, call, Narrow(function));
        Run run;
        run.sourceErased = id.isErased();
        for (const EntityState& piece : LivePolylinesOn(TakeSnapshot(), layer))
        {
            const Points chain = LineChain(VerticesOf(piece), piece.closed);
            run.length += ChainLength(chain);
            run.pieces.push_back(chain);
        }
        run.messages = qvltest::MessageTexts().size() - messagesBefore;
        return run;
    }

    // Both parts of the line: erased by the erase function, kept by the keep
    // function; each piece judged against the cutters, the lengths added up.
    void ExpectPartsAddUp(const wchar_t* erase, const wchar_t* keep, const Points& line, bool closed,
                          const Rings& cutters, Run& outside, Run& inside)
    {
        outside = RunOn(erase, line, closed, cutters);
        inside = RunOn(keep, line, closed, cutters);
        for (const Points& piece : outside.pieces)
            EXPECT_EQ("", LinePieceStrayPoint(piece, cutters, false)) << "outside piece in a cutter";
        for (const Points& piece : inside.pieces)
            EXPECT_EQ("", LinePieceStrayPoint(piece, cutters, true)) << "inside piece outside the cutters";
        const Points chain = LineChain(line, closed);
        EXPECT_NEAR(ChainLength(chain), outside.length + inside.length,
                    LinePartsTolerance(chain, cutters, outside.pieces.size() + inside.pieces.size()))
            << "outside " << outside.length << ", inside " << inside.length;
    }
};

// ---------------------------------------------------------------------------
// Drawings from the reports

TEST_F(TrimLineTest, KeepInsideOfACutterOwnOutlineAt1e9KeepsNothingOutsideTheCutters)
{
    // Two slivers 1e9 long and about 1.5 high; P1 is also the line. The
    // crossings of nearly parallel edges at 1e9 were placed 0.6 units off.
    const Points p0 = {{999999991, 999999990}, {999999990, 999999990.25}, {-1.4e-96, 999999991.5}};
    Points p1 = {{1000000011.25, 999999990.25}, {1000000011.25, 1000000011.25}, {3.2e-319, 999999990}};
    for (int i = 0; i < 10; ++i)
        p1.push_back({999999990, 999999990});
    const Run inside = RunOn(L"qvl_trim_6", p1, true, {p0, p1});
    // The line runs along the outline of P1: all of it is inside.
    EXPECT_TRUE(inside.sourceErased);
    EXPECT_EQ(0u, inside.messages);
    const Points chain = LineChain(p1, true);
    EXPECT_NEAR(ChainLength(chain), inside.length, LinePartsTolerance(chain, {p0, p1}, inside.pieces.size()));
}

TEST_F(TrimLineTest, LineFiveHundredTrillionLongIsCutAtTheCuttersSize)
{
    // The crossing of this line with the first triangle was computed 0.075
    // off the triangle's edge.
    const Points line = {{-545632645283839.94, 907500}, {1405000, 1047500}};
    const Rings cutters = {{{1405000, 1047500}, {1387500, 1475000}, {900000, 900000}},
                           {{907500, -570425344.0107726}, {902500, 950000}, {900000, 900000}}};
    Run outside, inside;
    ExpectPartsAddUp(L"qvl_trim_2", L"qvl_trim_3", line, false, cutters, outside, inside);
    EXPECT_TRUE(inside.sourceErased);
    EXPECT_EQ(0u, inside.messages + outside.messages);
    EXPECT_GT(inside.length, 0.0);
}

struct EdgeFixture
{
    const char* name;
    Points line;
    bool closed;
    double outside; // kept by qvl_trim_5
    double inside;  // kept by qvl_trim_6
};

// The cutter is the square (0,0)-(10,10).
const EdgeFixture kEdgeFixtures[] = {
    {"LineAlongTheBottomEdge", {{-5, 0}, {15, 0}}, false, 10, 10},
    {"ClosedPolylineBelowTheSquare", {{0, 0}, {10, 0}, {10, -10}, {0, -10}}, true, 30, 10},
};

void PrintTo(const EdgeFixture& c, std::ostream* os)
{
    *os << c.name;
}

class TrimEdgeFixtureTest : public TrimLineTest, public ::testing::WithParamInterface<EdgeFixture>
{
};

TEST_P(TrimEdgeFixtureTest, StretchOnTheEdgeIsErasedByOneAndKeptByTheOther)
{
    const EdgeFixture& c = GetParam();
    Run outside, inside;
    ExpectPartsAddUp(L"qvl_trim_5", L"qvl_trim_6", c.line, c.closed, {Square(0, 0, 10)}, outside, inside);
    EXPECT_NEAR(c.outside, outside.length, 1e-12);
    EXPECT_NEAR(c.inside, inside.length, 1e-12);
    ASSERT_EQ(1u, inside.pieces.size());
    for (const AcGePoint2d& p : inside.pieces.front())
        EXPECT_EQ(0.0, p.y);
}

INSTANTIATE_TEST_SUITE_P(Reported, TrimEdgeFixtureTest, ::testing::ValuesIn(kEdgeFixtures),
                         [](const ::testing::TestParamInfo<EdgeFixture>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Lines along, across and touching cutter edges

struct EdgeCase
{
    const char* name;
    Points cutter;
    Points line;
    bool closed;
    // The length of the inside part; where the line runs 1e-9 beside an edge
    // the stretch may count as on the edge (inside) or beside it.
    double inside;
    double insideIfBeside;
};

const EdgeCase kEdgeCases[] = {
    {"AlongAnEdgeBeyondBothEnds", Square(0, 0, 10), {{-5, 0}, {15, 0}}, false, 10, 10},
    {"AlongAnEdgeWithinIt", Square(0, 0, 10), {{2, 0}, {8, 0}}, false, 6, 6},
    {"AlongAnEdgeFromACorner", Square(0, 0, 10), {{0, 0}, {15, 0}}, false, 10, 10},
    {"BesideAnEdgeOutside", Square(0, 0, 10), {{-5, -1e-9}, {15, -1e-9}}, false, 10, 0},
    {"BesideAnEdgeInside", Square(0, 0, 10), {{-5, 1e-9}, {15, 1e-9}}, false, 10, 10},
    {"Across", Square(0, 0, 10), {{5, -5}, {5, 15}}, false, 10, 10},
    {"ThroughTwoCorners", Square(0, 0, 10), {{-5, -5}, {15, 15}}, false, std::sqrt(200.0), std::sqrt(200.0)},
    {"TouchingACorner", Square(0, 0, 10), {{-5, 5}, {5, -5}}, false, 0, 0},
    {"EndingOnAnEdge", Square(0, 0, 10), {{5, -5}, {5, 0}}, false, 0, 0},
    {"BentAlongTwoEdges", Square(0, 0, 10), {{-5, 0}, {10, 0}, {10, 15}}, false, 20, 20},
    {"ToothOffAnEdge",
     Square(0, 0, 10),
     {{-5, 0}, {2, 0}, {3, 1}, {4, 0}, {12, 0}},
     false,
     8 + 2 * std::sqrt(2.0),
     8 + 2 * std::sqrt(2.0)},
    {"AlongASlantedEdge", {{0, 0}, {10, 7}, {0, 7}}, {{-10, -7}, {20, 14}}, false, std::sqrt(149.0), std::sqrt(149.0)},
    {"ClosedAlongAnEdge", Square(0, 0, 10), {{0, 0}, {10, 0}, {10, -10}, {0, -10}}, true, 10, 10},
    {"ClosedAroundTheCutter", Square(0, 0, 10), {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 40, 40},
};

void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

struct EdgePlacement
{
    double origin;
    int turn; // degrees, counter-clockwise about the origin
    bool reversed;
    bool closedAsLines; // qvl_trim_5 / qvl_trim_6, else qvl_trim_2 / qvl_trim_3
};

using EdgeParam = std::tuple<EdgeCase, double, int, bool, bool>;

Points Placed(const Points& points, const EdgePlacement& at)
{
    const double angle = at.turn * std::acos(-1.0) / 180.0;
    const double c = at.turn == 90 ? 0.0 : std::cos(angle), s = at.turn == 90 ? 1.0 : std::sin(angle);
    Points out;
    for (const AcGePoint2d& p : points)
        out.emplace_back(at.origin + (c * p.x - s * p.y), at.origin + (s * p.x + c * p.y));
    return out;
}

class TrimEdgeTableTest : public TrimLineTest, public ::testing::WithParamInterface<EdgeParam>
{
};

TEST_P(TrimEdgeTableTest, PartsAddUpToTheLine)
{
    const EdgeCase& c = std::get<0>(GetParam());
    const EdgePlacement at{std::get<1>(GetParam()), std::get<2>(GetParam()), std::get<3>(GetParam()),
                           std::get<4>(GetParam())};
    Points line = Placed(c.line, at);
    if (at.reversed)
        line = Points(line.rbegin(), line.rend());
    const Rings cutters = {Placed(c.cutter, at)};
    Run outside, inside;
    ExpectPartsAddUp(at.closedAsLines ? L"qvl_trim_5" : L"qvl_trim_2", at.closedAsLines ? L"qvl_trim_6" : L"qvl_trim_3",
                     line, c.closed, cutters, outside, inside);
    // A line that does not meet the cutter stays with the erase function.
    EXPECT_TRUE(inside.sourceErased);
    EXPECT_EQ(0u, outside.messages + inside.messages);
    const double tol = 1e-6;
    EXPECT_TRUE(std::fabs(inside.length - c.inside) <= tol || std::fabs(inside.length - c.insideIfBeside) <= tol)
        << "inside " << inside.length << ", expected " << c.inside << " or " << c.insideIfBeside;
}

std::string EdgeName(const ::testing::TestParamInfo<EdgeParam>& info)
{
    const double origin = std::get<1>(info.param);
    std::string name = std::string(std::get<0>(info.param).name) + "_At" +
                       (origin == 0 ? std::string("0") : "1e" + std::to_string(static_cast<int>(std::log10(origin)))) +
                       "_Turned" + std::to_string(std::get<2>(info.param)) +
                       (std::get<3>(info.param) ? "_Reversed" : "") +
                       (std::get<4>(info.param) ? "_Trim56" : "_Trim23");
    return name;
}

// Every case at every placement, through both pairs of functions; closed
// polylines only through qvl_trim_5 / qvl_trim_6, since qvl_trim_2 /
// qvl_trim_3 take them as areas.
std::vector<EdgeParam> EdgeParams()
{
    std::vector<EdgeParam> params;
    for (const EdgeCase& c : kEdgeCases)
        for (const double origin : {0.0, 1e6, 1e8})
            for (const int turn : {0, 90, 30})
                for (const bool reversed : {false, true})
                    for (const bool closedAsLines : {false, true})
                        if (!c.closed || closedAsLines)
                            params.emplace_back(c, origin, turn, reversed, closedAsLines);
    return params;
}

INSTANTIATE_TEST_SUITE_P(Edges, TrimEdgeTableTest, ::testing::ValuesIn(EdgeParams()), EdgeName);

} // namespace
