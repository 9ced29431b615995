// Cutting a line by one cutter area: the stretches inside (the boundary
// included) and outside, their split points, and the cut to the cutter's
// rectangle.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "QvlLineCut.h"

namespace
{

QvlPolygon Polygon(const std::vector<QvlPoint>& points)
{
    QvlPolygon polygon;
    for (const QvlPoint& p : points)
        polygon.outer().push_back(p);
    bg::correct(polygon);
    return polygon;
}

QvlLinestring Line(const std::vector<QvlPoint>& points)
{
    return QvlLinestring(points.begin(), points.end());
}

std::string Text(const std::list<QvlLinestring>& pieces)
{
    std::string s;
    for (const QvlLinestring& piece : pieces)
    {
        s += "[";
        for (const QvlPoint& p : piece)
            s += "(" + std::to_string(p.x()) + " " + std::to_string(p.y()) + ")";
        s += "]";
    }
    return s;
}

struct LineCutCase
{
    const char* name;
    std::vector<QvlPoint> line;
    std::string outside;
    std::string inside;
};

void PrintTo(const LineCutCase& c, std::ostream* os)
{
    *os << c.name;
}

// The cutter is the square (0,0)-(10,10).
const LineCutCase kLineCutCases[] = {
    {"AlongTheBottomEdge", {{-5, 0}, {15, 0}}, "[(-5.000000 0.000000)(0.000000 0.000000)][(10.000000 0.000000)(15.000000 0.000000)]",
     "[(0.000000 0.000000)(10.000000 0.000000)]"},
    {"AlongTheBottomEdgeReversed", {{15, 0}, {-5, 0}},
     "[(15.000000 0.000000)(10.000000 0.000000)][(0.000000 0.000000)(-5.000000 0.000000)]",
     "[(10.000000 0.000000)(0.000000 0.000000)]"},
    {"Across", {{5, -5}, {5, 15}}, "[(5.000000 -5.000000)(5.000000 0.000000)][(5.000000 10.000000)(5.000000 15.000000)]",
     "[(5.000000 0.000000)(5.000000 10.000000)]"},
    {"BentInAndOut", {{-5, 5}, {5, 5}, {5, 20}},
     "[(-5.000000 5.000000)(0.000000 5.000000)][(5.000000 10.000000)(5.000000 20.000000)]",
     "[(0.000000 5.000000)(5.000000 5.000000)(5.000000 10.000000)]"},
    {"TouchingACornerStaysWhole", {{-5, 5}, {5, -5}}, "[(-5.000000 5.000000)(5.000000 -5.000000)]", ""},
};

class LineCutTest : public ::testing::TestWithParam<LineCutCase>
{
};

TEST_P(LineCutTest, SplitsAtTheBoundary)
{
    const LineCutCase& c = GetParam();
    const CQvlLineCutter cutter(Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    CQvlLineCutter::Parts parts;
    const QvlLinestring line = Line(c.line);
    cutter.Cut(line, parts);
    EXPECT_TRUE(parts.meets);
    EXPECT_EQ(c.outside, Text(parts.outside));
    EXPECT_EQ(c.inside, Text(parts.inside));
    EXPECT_TRUE(cutter.PartsAreSound(line, parts));
}

INSTANTIATE_TEST_SUITE_P(Square, LineCutTest, ::testing::ValuesIn(kLineCutCases),
                         [](const ::testing::TestParamInfo<LineCutCase>& info) { return info.param.name; });

} // namespace

namespace
{

double ChainLength(const QvlLinestring& chain)
{
    double sum = 0.0;
    for (std::size_t i = 1; i < chain.size(); ++i)
        sum += std::hypot(chain[i].x() - chain[i - 1].x(), chain[i].y() - chain[i - 1].y());
    return sum;
}

// A zigzag of steep teeth across a circle of 3000 vertices: split points of
// one segment come so close that they round to the same point, and the
// line's own vertices must still all be kept.
TEST(LineCut, ZigzagAcrossAManySidedCircleKeepsEveryVertex)
{
    std::vector<QvlPoint> circle;
    for (int i = 0; i < 3000; ++i)
        circle.emplace_back(5 + 8 * std::cos(i * 2 * M_PI / 3000), 5 + 8 * std::sin(i * 2 * M_PI / 3000));
    circle.push_back(circle.front());
    std::vector<QvlPoint> zigzag;
    for (int i = 0; i < 3000; ++i)
        zigzag.emplace_back(-5 + i * 0.01, (i % 2) ? 4.0 : 6.0);
    const CQvlLineCutter cutter(Polygon(circle));
    CQvlLineCutter::Parts parts;
    const QvlLinestring line = Line(zigzag);
    cutter.Cut(line, parts);
    EXPECT_TRUE(cutter.PartsAreSound(line, parts));
    double sum = 0.0;
    std::size_t vertices = 0;
    for (const auto* list : {&parts.inside, &parts.outside})
        for (const QvlLinestring& piece : *list)
        {
            sum += ChainLength(piece);
            vertices += piece.size();
        }
    EXPECT_NEAR(ChainLength(line), sum, 1e-9);
    // Every vertex, and each split point twice.
    EXPECT_EQ(line.size() + 2 * (parts.inside.size() + parts.outside.size() - 1), vertices);
}

} // namespace
namespace
{

// A line 5e14 long crossing a triangle of size 5e5: the crossing is computed
// at the triangle's size (the exact one, by rational arithmetic, is
// (1025054.3477434345, 1047499.9999025124)).
TEST(LineCut, LineFarLongerThanTheCutterCrossesItWhereItShould)
{
    const QvlLinestring line = Line({{-545632645283839.94, 907500}, {1405000, 1047500}});
    const CQvlLineCutter cutter(
        Polygon({{1405000, 1047500}, {1387500, 1475000}, {900000, 900000}, {1405000, 1047500}}));
    CQvlLineCutter::Parts parts;
    cutter.Cut(line, parts);
    EXPECT_TRUE(cutter.PartsAreSound(line, parts));
    ASSERT_EQ(1u, parts.inside.size());
    ASSERT_EQ(1u, parts.outside.size());
    const QvlPoint& crossing = parts.inside.front().front();
    EXPECT_NEAR(1025054.3477434345, crossing.x(), 1e-6);
    EXPECT_NEAR(1047499.9999025124, crossing.y(), 1e-9);
    EXPECT_TRUE(bg::equals(crossing, parts.outside.front().back()));
}

// Far from the origin the cut is the cut at the origin, moved.
TEST(LineCut, ClipToTheBoxKeepsFarEndsPrecise)
{
    QvlPoint a(-5e14, 5e6 + 1), b(5e6 + 10, 5e6 + 1);
    const QvlBox box(QvlPoint(5e6, 5e6), QvlPoint(5e6 + 10, 5e6 + 10));
    double rounding = 0.0;
    ASSERT_TRUE(ClipSegmentToBoxFromNearEnd(box, a, b, &rounding));
    EXPECT_EQ(5e6, a.x());
    EXPECT_EQ(5e6 + 1, a.y());
    EXPECT_EQ(5e6 + 10, b.x());
    EXPECT_LE(rounding, 1e-8);
}

} // namespace
