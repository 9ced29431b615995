// The frame in which the trim runs its overlays: every coordinate of the two
// operands comes back out bit for bit, and the operands come in near the
// origin at about unit size wherever the drawing lies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "QvlOverlayCheck.h"

namespace
{

using Pts = std::vector<QvlPoint>;

QvlPolygon MakePolygon(const Pts& pts)
{
    QvlPolygon polygon;
    polygon.outer().assign(pts.begin(), pts.end());
    polygon.outer().push_back(pts.front());
    return polygon;
}

struct FrameCase
{
    const char* name;
    Pts a, b;
    bool moved; // the frame's origin leaves the drawing's on some axis
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr double kDenormal = 3.3128148972824764e-317;

const FrameCase kFrameCases[] = {
    {"AtTheOrigin", {{0, 0}, {10, 0}, {10, 10}}, {{5, -5}, {15, 5}, {5, 5}}, false},
    {"WithADenormalCorner",
     {{0.0, 5.25}, {kDenormal, -10.0}, {-10.0, -10.0}},
     {{-10.0, 41.75}, {-10.0, -8.5}, {6.0, 6.0}, {0.0, 5.0}},
     false},
    {"At5e6", {{5e6, 5e6}, {5e6 + 10, 5e6}, {5e6 + 10, 5e6 + 10}}, {{5e6 + 5, 5e6 - 5}, {5e6 + 15, 5e6 + 5}, {5e6, 5e6 + 5}}, true},
    {"At1e12",
     {{1000000000027.25, 1000000000027.25}, {999999999993.5, 1000000000011.0}, {1000000000043.25, 1000000000027.25}},
     {{1000000000027.25, 1000000000027.25}, {1000000000000.25, 1000000000011.0}, {1000000000043.25, 1000000000027.25}},
     true},
    {"AtMinus1e12AndPlus1e9",
     {{-1e12 + 0.1, 1e9 + 0.3}, {-1e12 + 7.7, 1e9 - 2.9}, {-1e12 + 3.3, 1e9 + 9.1}},
     {{-1e12 - 1.1, 1e9}, {-1e12 + 4.4, 1e9 - 4.4}, {-1e12 + 2.2, 1e9 + 2.2}},
     true},
    // Straddling an axis far out: the other axis still moves.
    {"StraddlingXAt1e9Y",
     {{-3.5, 1e9 + 0.25}, {4.75, 1e9 - 1.5}, {0.1, 1e9 + 3.0}},
     {{-1.0, 1e9}, {2.0, 1e9}, {1e-300, 1e9 + 1}},
     true},
    {"TinyAt1e3", {{1e3, 1e3}, {1e3 + 1e-9, 1e3}, {1e3, 1e3 + 1e-9}}, {{1e3, 1e3}, {1e3 + 2e-9, 1e3}, {1e3, 1e3 + 2e-9}}, true},
    {"TinyAtTheOrigin", {{0, 0}, {1e-9, 0}, {0, 1e-9}}, {{-1e-9, -1e-9}, {1e-9, 0}, {0, 3e-9}}, false},
    {"Huge", {{-1e15, -1e15}, {1e15, -1e15}, {0, 1e15}}, {{-3e14, 0}, {3e14, 0}, {0, 7e14}}, false},
    // A point of one operand 1e12 away from the other: the origin stays
    // where no coordinate would come back exactly.
    {"FarApart",
     {{0.1, 0.2}, {1.3, 0.2}, {0.7, 1.9}},
     {{1e12 + 0.1, 0.3}, {1e12 + 1.7, 0.3}, {1e12 + 0.9, 1.1}},
     false},
};

class OverlayFrameTest : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(OverlayFrameTest, OperandsComeBackExactlyAndLieNearTheOrigin)
{
    const FrameCase& c = GetParam();
    const QvlPolygon a = MakePolygon(c.a), b = MakePolygon(c.b);
    const QvlOverlayFrame frame = OverlayFrameFor(a, b);
    EXPECT_EQ(c.moved, frame.origin.x() != 0.0 || frame.origin.y() != 0.0)
        << "origin (" << frame.origin.x() << ", " << frame.origin.y() << ")";

    double extent = 0.0, reach = 0.0;
    for (const QvlPolygon* polygon : {&a, &b})
    {
        const QvlPolygon in = frame.In(*polygon);
        const QvlPolygon out = frame.Out(in);
        ASSERT_EQ(polygon->outer().size(), out.outer().size());
        for (std::size_t k = 0; k < out.outer().size(); ++k)
        {
            // Bit for bit, the sign of zero aside.
            EXPECT_EQ(polygon->outer()[k].x(), out.outer()[k].x()) << "point " << k;
            EXPECT_EQ(polygon->outer()[k].y(), out.outer()[k].y()) << "point " << k;
            reach = std::max({reach, std::fabs(in.outer()[k].x()), std::fabs(in.outer()[k].y())});
        }
        for (const QvlPoint& p : in.outer())
            for (const QvlPoint& q : in.outer())
                extent = std::max({extent, std::fabs(p.x() - q.x()), std::fabs(p.y() - q.y())});
    }
    if (c.moved)
    {
        // About unit size, within a few extents of the local origin.
        EXPECT_GE(extent, 0.125);
        EXPECT_LE(extent, 4.0);
        EXPECT_LE(reach, 8.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlayFrameTest, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// Areas go out scaled back by the square of the frame's scale.
TEST(OverlayFrameAreaTest, AreasComeOutInDrawingUnits)
{
    const QvlPolygon a = MakePolygon({{1e9, 1e9}, {1e9 + 64, 1e9}, {1e9 + 64, 1e9 + 32}, {1e9, 1e9 + 32}});
    const QvlOverlayFrame frame = OverlayFrameFor(a, a);
    QvlPolygon in = frame.In(a);
    bg::correct(in);
    EXPECT_EQ(64.0 * 32.0, frame.AreaOut(bg::area(in)));
}

// A pair with a coordinate that is not finite keeps the drawing's frame.
TEST(OverlayFrameAreaTest, NonFiniteCoordinatesKeepTheDrawingsFrame)
{
    const QvlPolygon a = MakePolygon({{0, 0}, {1, 0}, {0, HUGE_VAL}});
    const QvlPolygon b = MakePolygon({{0, 0}, {1, 0}, {0, 1}});
    const QvlOverlayFrame frame = OverlayFrameFor(a, b);
    EXPECT_EQ(0.0, frame.origin.x());
    EXPECT_EQ(0.0, frame.origin.y());
    EXPECT_EQ(0, frame.exponent);
}

} // namespace
