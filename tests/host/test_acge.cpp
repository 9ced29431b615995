// The stand-in host's geometry library: angles, tolerances, alignment,
// intervals, line segments and segment intersection.
#include "acge.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <limits>
#include <memory>
#include <string>

namespace
{
constexpr double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Restores the global tolerance after a test that changes it.
struct GlobalTolGuard
{
    // Copies gTol at construction and writes it back in the destructor. That also runs when an
    // ASSERT leaves the test early, so later tests see the defaults.
    AcGeTol saved = AcGeContext::gTol;
    ~GlobalTolGuard() { AcGeContext::gTol = saved; }
};

// Later thresholds sit on either side of these: offsets of 5e-11 count as equal points, 2e-10 do
// not, and vector lengths of 1e-13 count as zero.
TEST(AcGeTolTest, GlobalDefaults)
{
    EXPECT_EQ(AcGeContext::gTol.equalPoint(), 1e-10);
    EXPECT_EQ(AcGeContext::gTol.equalVector(), 1e-12);
}

// The angle is measured counter-clockwise from +X and lands in [0, 2π). Example (1, -1e-300):
// atan2 gives -1e-300, and adding 2π rounds to exactly 2π, so the result must wrap to 0. For (-1,
// -0.0), atan2 yields -π, which is shifted to π. A NaN component gives NaN.
TEST(AcGeVector2dTest, AngleIsCounterClockwiseInZeroToTwoPi)
{
    struct Case
    {
        double x, y, angle;
    };
    const Case cases[] = {
        {1, 0, 0},
        {1, 1, kPi / 4},
        {0, 1, kPi / 2},
        {-1, 0, kPi},
        {-1, -1, 5 * kPi / 4},
        {0, -1, 3 * kPi / 2},
        {1, -1, 7 * kPi / 4},
        {0, 0, 0},
        // Just below the X axis: atan2 gives -tiny, which rounds to 2 pi when
        // shifted; the angle must still lie in [0, 2 pi).
        {1, -1e-300, 0},
        {-1, -0.0, kPi},
    };
    for (const Case& c : cases) {
        const double a = AcGeVector2d(c.x, c.y).angle();
        EXPECT_NEAR(a, c.angle, 1e-15) << c.x << "," << c.y;
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * kPi);
    }
    EXPECT_TRUE(std::isnan(AcGeVector2d(kNaN, 1).angle()));
}

TEST(AcGeVector2dTest, Codirection)
{
    // Here equalVector acts as an angle bound, so 0.0009 rad counts as the same direction and
    // 0.0011 rad does not. Length never matters, and a zero, NaN or infinite vector is never
    // codirectional with anything.
    AcGeTol spike; // as the ring clean-up uses it
    spike.setEqualPoint(5e-4);
    spike.setEqualVector(0.001);
    struct Case
    {
        AcGeVector2d a, b;
        const AcGeTol* tol;
        bool expected;
        const char* what;
    };
    const Case cases[] = {
        {{1, 0}, {5, 0}, &AcGeContext::gTol, true, "same direction, other length"},
        {{3, 4}, {0.3, 0.4}, &AcGeContext::gTol, true, "scaled"},
        {{1, 0}, {-1, 0}, &AcGeContext::gTol, false, "opposite"},
        {{1, 0}, {0, 1}, &AcGeContext::gTol, false, "perpendicular"},
        {{1, 0}, {1, 1e-9}, &AcGeContext::gTol, false, "off by 1e-9 rad, beyond 1e-12"},
        {{1, 0}, {1, 1e-13}, &AcGeContext::gTol, true, "off by 1e-13 rad, within 1e-12"},
        {{1, 0}, {1, 0.0009}, &spike, true, "spike tol: 0.0009 rad"},
        {{1, 0}, {1, 0.0011}, &spike, false, "spike tol: 0.0011 rad"},
        {{1e-8, 0}, {1e8, 0}, &AcGeContext::gTol, true, "very different lengths"},
        {{0, 0}, {1, 0}, &spike, false, "zero vector has no direction"},
        {{1, 0}, {0, 0}, &spike, false, "zero vector has no direction (other side)"},
        {{0, 0}, {0, 0}, &spike, false, "two zero vectors"},
        {{kNaN, 0}, {1, 0}, &spike, false, "NaN"},
        {{kInf, 0}, {kInf, 0}, &spike, false, "infinite"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.isCodirectionalTo(c.b, *c.tol), c.expected) << c.what;
}

// normal() gives the unit vector here, and a zero vector stays zero rather than becoming NaN.
// isZeroLength compares against equalVector, 1e-12.
TEST(AcGeVector2dTest, NormalAndZeroLength)
{
    const AcGeVector2d n = AcGeVector2d(3, 4).normal();
    EXPECT_DOUBLE_EQ(n.x, 0.6);
    EXPECT_DOUBLE_EQ(n.y, 0.8);
    const AcGeVector2d z = AcGeVector2d(0, 0).normal();
    EXPECT_EQ(z.x, 0.0);
    EXPECT_EQ(z.y, 0.0);
    EXPECT_TRUE(AcGeVector2d(1e-13, 0).isZeroLength());
    EXPECT_FALSE(AcGeVector2d(1e-11, 0).isZeroLength());
}

TEST(AcGeVector3dTest, AngleToAboutZFromMinusX)
{
    // The reference direction of boundary tracing: seen from -X, turning
    // counter-clockwise about +Z.
    const AcGeVector3d from(-1, 0, 0);
    // Turning counter-clockwise about +Z from (-1, 0) by 45° reaches (-1, -1)/√2, so that case is
    // π/4. Only the part across the axis counts: (-2, 0, 7) is 0.
    struct Case
    {
        AcGeVector3d to;
        double angle;
    };
    const Case cases[] = {
        {{-1, 0, 0}, 0},
        {{-1, -1, 0}, kPi / 4},
        {{0, -1, 0}, kPi / 2},
        {{1, 0, 0}, kPi},
        {{0, 1, 0}, 3 * kPi / 2},
        {{-1, 1e-300, 0}, 0}, // a hair clockwise still lies in [0, 2 pi)
        {{-2, 0, 7}, 0},      // the component along the axis does not count
        {{0, 5, -3}, 3 * kPi / 2},
    };
    for (const Case& c : cases) {
        const double a = from.angleTo(c.to, AcGeVector3d::kZAxis);
        EXPECT_NEAR(a, c.angle, 1e-15) << c.to.x << "," << c.to.y << "," << c.to.z;
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * kPi);
    }
}

// Reversing the axis reverses the turn: 45° about +Z becomes 2π - π/4 about -Z. Without an axis,
// or with a zero axis, the unsigned angle is returned. The cross product's z is 1·4 - 2·3 = -2.
TEST(AcGeVector3dTest, AngleToAboutOtherAxes)
{
    // Polar angle as the hull code takes it: from +X about +Z.
    EXPECT_NEAR(AcGeVector3d::kXAxis.angleTo(AcGeVector3d(1, 1, 0), AcGeVector3d::kZAxis), kPi / 4, 1e-15);
    // About -Z the turn runs the other way.
    EXPECT_NEAR(AcGeVector3d::kXAxis.angleTo(AcGeVector3d(1, 1, 0), AcGeVector3d(0, 0, -2)), 7 * kPi / 4, 1e-15);
    // Unsigned angle and the fallback for a zero axis.
    EXPECT_NEAR(AcGeVector3d::kXAxis.angleTo(AcGeVector3d(0, -1, 0)), kPi / 2, 1e-15);
    EXPECT_NEAR(AcGeVector3d::kXAxis.angleTo(AcGeVector3d(0, -1, 0), AcGeVector3d()), kPi / 2, 1e-15);
    const AcGeVector3d c = AcGeVector3d(1, 2, 0).crossProduct(AcGeVector3d(3, 4, 0));
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.y, 0.0);
    EXPECT_EQ(c.z, -2.0);
}

// (0.3, 0.4) is exactly 0.5 from the origin and counts as equal under a tolerance of 0.5, so the
// bound is inclusive; 0.41 pushes the distance past it. NaN points are never equal. operator==
// reads gTol at the moment of the call.
TEST(AcGePoint2dTest, DistanceAndEquality)
{
    EXPECT_EQ(AcGePoint2d(1, 1).distanceTo(AcGePoint2d(4, 5)), 5.0);
    EXPECT_TRUE(AcGePoint2d(1, 1).isEqualTo(AcGePoint2d(1, 1 + 5e-11)));
    EXPECT_FALSE(AcGePoint2d(1, 1).isEqualTo(AcGePoint2d(1, 1 + 2e-10)));
    AcGeTol loose;
    loose.setEqualPoint(0.5);
    EXPECT_TRUE(AcGePoint2d(0, 0).isEqualTo(AcGePoint2d(0.3, 0.4), loose));
    EXPECT_FALSE(AcGePoint2d(0, 0).isEqualTo(AcGePoint2d(0.3, 0.41), loose));
    EXPECT_FALSE(AcGePoint2d(kNaN, 0).isEqualTo(AcGePoint2d(kNaN, 0)));
    EXPECT_TRUE(std::isnan(AcGePoint2d(kNaN, 0).distanceTo(AcGePoint2d(0, 0))));
    // Equality follows the global tolerance as it is at the time.
    GlobalTolGuard guard;
    AcGeContext::gTol.setEqualPoint(1e-3);
    EXPECT_TRUE(AcGePoint2d(1, 1) == AcGePoint2d(1, 1.0009));
}

TEST(AcGeMatrix2dTest, AlignWithSameAxesIsTranslation)
{
    // With the same axes on both sides, aligning is a pure translation by to - from, and it is
    // checked exactly, even at coordinates around 1e6.
    struct Case
    {
        AcGePoint2d from, to, p;
    };
    const Case cases[] = {
        {{0, 0}, {10, -5}, {1, 2}},
        {{3.5, -2}, {0, 0}, {3.5, -2}},
        {{-1e6, 2e6}, {0.125, 7}, {123.456, -789.012}},
    };
    for (const Case& c : cases) {
        AcGeMatrix2d m;
        m.setToAlignCoordSys(c.from, AcGeVector2d::kXAxis, AcGeVector2d::kYAxis, c.to, AcGeVector2d::kXAxis,
                             AcGeVector2d::kYAxis);
        AcGePoint2d q = c.p;
        q.transformBy(m);
        EXPECT_EQ(q.x, c.p.x + (c.to.x - c.from.x));
        EXPECT_EQ(q.y, c.p.y + (c.to.y - c.from.y));
    }
}

// The target axes are turned by 90°. (2, 1) is one unit along from-X from (1, 1), so it lands one
// unit along the new X, (0, 1), from (5, 5): at (5, 6). setToTranslation returns the matrix, so it
// goes straight into transformBy: (1, 2) + (-1, 3) = (0, 5).
TEST(AcGeMatrix2dTest, AlignWithRotatedAxes)
{
    // Target axes turned by 90 degrees: the from-system's X maps onto +Y.
    AcGeMatrix2d m;
    m.setToAlignCoordSys(AcGePoint2d(1, 1), AcGeVector2d::kXAxis, AcGeVector2d::kYAxis, AcGePoint2d(5, 5),
                         AcGeVector2d(0, 1), AcGeVector2d(-1, 0));
    AcGePoint2d p(2, 1); // one unit along from-X
    p.transformBy(m);
    EXPECT_NEAR(p.x, 5, 1e-15);
    EXPECT_NEAR(p.y, 6, 1e-15);
    AcGePoint2d t(1, 2);
    t.transformBy(AcGeMatrix2d().setToTranslation(AcGeVector2d(-1, 3)));
    EXPECT_EQ(t.x, 0.0);
    EXPECT_EQ(t.y, 5.0);
}

TEST(AcGeIntervalTest, BoundsAndContainment)
{
    // An interval built from a tolerance alone is unbounded. getInterval of a segment bounds it to
    // [0, 1] and keeps that tolerance. contains accepts values up to the tolerance outside the
    // bounds: 1 + 5e-13 is in, 1 + 1e-11 is out, and NaN is out. The two-bound constructor orders
    // its bounds.
    AcGeInterval unbounded(1e-12);
    EXPECT_FALSE(unbounded.isBounded());
    EXPECT_EQ(unbounded.tolerance(), 1e-12);
    AcGeInterval iv(1e-12);
    AcGeLineSeg2d(AcGePoint2d(2, 2), AcGePoint2d(5, 6)).getInterval(iv);
    EXPECT_TRUE(iv.isBounded());
    EXPECT_EQ(iv.lowerBound(), 0.0);
    EXPECT_EQ(iv.upperBound(), 1.0);
    EXPECT_EQ(iv.length(), 1.0);
    EXPECT_EQ(iv.tolerance(), 1e-12);
    EXPECT_TRUE(iv.contains(1.0 + 5e-13));
    EXPECT_FALSE(iv.contains(1.0 + 1e-11));
    EXPECT_TRUE(iv.contains(-5e-13));
    EXPECT_FALSE(iv.contains(kNaN));
    AcGeInterval swapped(3.0, 1.0);
    EXPECT_EQ(swapped.lowerBound(), 1.0);
    EXPECT_EQ(swapped.upperBound(), 3.0);
}

TEST(AcGeLineSeg2dTest, EvalLengthAndClosedness)
{
    // Parameters 0 and 1 give the stored end points bit for bit. Parameters past 1 extrapolate
    // along the line: t = 2 gives x = 0.1 + 2·0.2 = 0.5. length(t0, t1) ignores the order of its
    // arguments, and on the 5-long segment 0.25 to 0.75 is 2.5. isClosed uses gTol's equal-point
    // value unless a tolerance is passed. copy() hands over a new curve owned by the caller.
    const AcGeLineSeg2d seg(AcGePoint2d(0.1, 0.7), AcGePoint2d(0.3, -0.2));
    // The bounds give the end points exactly, whatever the rounding inside.
    EXPECT_EQ(seg.evalPoint(0).x, 0.1);
    EXPECT_EQ(seg.evalPoint(0).y, 0.7);
    EXPECT_EQ(seg.evalPoint(1).x, 0.3);
    EXPECT_EQ(seg.evalPoint(1).y, -0.2);
    EXPECT_NEAR(seg.evalPoint(0.5).x, 0.2, 1e-16);
    EXPECT_NEAR(seg.evalPoint(0.5).y, 0.25, 1e-16);
    EXPECT_NEAR(seg.evalPoint(2).x, 0.5, 1e-15); // the underlying line beyond the end

    const AcGeLineSeg2d s(AcGePoint2d(0, 0), AcGePoint2d(3, 4));
    EXPECT_EQ(s.length(), 5.0);
    EXPECT_EQ(s.length(0, 1), 5.0);
    EXPECT_EQ(s.length(0.25, 0.75), 2.5);
    EXPECT_EQ(s.length(0.75, 0.25), 2.5);
    EXPECT_FALSE(s.isClosed());
    EXPECT_TRUE(AcGeLineSeg2d(AcGePoint2d(1, 1), AcGePoint2d(1, 1 + 5e-11)).isClosed());
    EXPECT_FALSE(AcGeLineSeg2d(AcGePoint2d(1, 1), AcGePoint2d(1, 1 + 2e-10)).isClosed());
    AcGeTol loose;
    loose.setEqualPoint(1e-3);
    EXPECT_TRUE(AcGeLineSeg2d(AcGePoint2d(1, 1), AcGePoint2d(1, 1 + 2e-10)).isClosed(loose));

    std::unique_ptr<AcGeCurve2d> c(s.copy());
    ASSERT_TRUE(c->isLineSeg());
    EXPECT_EQ(c->evalPoint(1).x, 3.0);
    EXPECT_EQ(c->evalPoint(1).y, 4.0);
}

TEST(AcGeLineSeg2dTest, PointQueries)
{
    // Segment from (0,0) to (10,0): paramOf, isOn, closestPointTo.
    const AcGeLineSeg2d seg(AcGePoint2d(0, 0), AcGePoint2d(10, 0));
    struct Case
    {
        AcGePoint2d p;
        double param;        // paramOf, also the isOn parameter
        bool on;             // isOn with the global tolerance
        AcGePoint2d closest; // closestPointTo
        const char* what;
    };
    // paramOf and closestPointTo clamp to the segment: a point before the start maps to 0, and one
    // beyond the end maps to 1. isOn writes its parameter only when it returns true, which the -7
    // sentinel checks.
    const Case cases[] = {
        {{2.5, 0}, 0.25, true, {2.5, 0}, "on, inside"},
        {{0, 0}, 0, true, {0, 0}, "start"},
        {{10, 0}, 1, true, {10, 0}, "end"},
        {{2.5, 5e-11}, 0.25, true, {2.5, 0}, "within tol off the line"},
        {{2.5, 2e-10}, 0.25, false, {2.5, 0}, "beyond tol off the line"},
        {{2.5, 3}, 0.25, false, {2.5, 0}, "foot inside"},
        {{-4, 3}, 0, false, {0, 0}, "before the start"},
        {{14, -3}, 1, false, {10, 0}, "beyond the end"},
        {{10 + 5e-11, 0}, 1, true, {10, 0}, "within tol beyond the end"},
        {{-2e-10, 0}, 0, false, {0, 0}, "beyond tol before the start"},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(seg.paramOf(c.p), c.param, 1e-15) << c.what;
        double param = -7;
        EXPECT_EQ(seg.isOn(c.p, param), c.on) << c.what;
        if (c.on)
            EXPECT_NEAR(param, c.param, 1e-15) << c.what;
        else
            EXPECT_EQ(param, -7) << c.what << ": out parameter untouched";
        const AcGePoint2d q = seg.closestPointTo(c.p);
        EXPECT_NEAR(q.x, c.closest.x, 1e-15) << c.what;
        EXPECT_NEAR(q.y, c.closest.y, 1e-15) << c.what;
    }
}

TEST(AcGeLineSeg2dTest, PointQueriesOnSlantedAndDegenerateSegments)
{
    // The direction is (3, 4), and (4, -3) is perpendicular to it, so the foot from (5, -2) is the
    // start (1, 1). A zero-length segment maps every point to parameter 0 and to itself, is
    // closed, and has length 0. Non-finite input is never on a segment and never makes it closed.
    const AcGeLineSeg2d slant(AcGePoint2d(1, 1), AcGePoint2d(4, 5));
    const AcGePoint2d foot = slant.closestPointTo(AcGePoint2d(1 + 4, 1 - 3)); // perpendicular offset from the start
    EXPECT_NEAR(foot.x, 1, 1e-15);
    EXPECT_NEAR(foot.y, 1, 1e-15);
    const AcGePoint2d mid = slant.evalPoint(0.4);
    double t = -1;
    EXPECT_TRUE(slant.isOn(mid, t));
    EXPECT_NEAR(t, 0.4, 1e-15);
    // The point found as closest lies on the segment.
    const AcGePoint2d c = slant.closestPointTo(AcGePoint2d(0, 7));
    EXPECT_TRUE(slant.isOn(c, t));
    EXPECT_NEAR(slant.evalPoint(t).x, c.x, 1e-15);

    const AcGeLineSeg2d dot(AcGePoint2d(2, 2), AcGePoint2d(2, 2));
    EXPECT_EQ(dot.paramOf(AcGePoint2d(5, 5)), 0.0);
    EXPECT_EQ(dot.closestPointTo(AcGePoint2d(5, 5)).x, 2.0);
    EXPECT_TRUE(dot.isOn(AcGePoint2d(2, 2), t));
    EXPECT_FALSE(dot.isOn(AcGePoint2d(2, 3), t));
    EXPECT_TRUE(dot.isClosed());
    EXPECT_EQ(dot.length(0, 1), 0.0);

    // Non-finite input: never on the segment, never a crash.
    EXPECT_FALSE(slant.isOn(AcGePoint2d(kNaN, 1), t));
    EXPECT_FALSE(AcGeLineSeg2d(AcGePoint2d(kNaN, 0), AcGePoint2d(1, 1)).isOn(AcGePoint2d(1, 1), t));
    EXPECT_FALSE(AcGeLineSeg2d(AcGePoint2d(kInf, 0), AcGePoint2d(1, 1)).isClosed());
}

// --- points computed on long segments ---------------------------------------

// Segments at the sizes of real drawings (millimetre drawings of kilometre
// sites, georeferenced drawings): a point computed on one of them (a
// crossing, a closest point, an evaluation) is off it by the rounding of
// its coordinates, far above the equal-point value of 1e-10 and still on
// it; a point off it by clearly more than that rounding is not.
struct LongSegmentCase
{
    const char* name;
    double length;
    double offset; // of the segment's start from the origin
};

// Lets gtest print a failing case by its length and offset instead of as raw bytes.
void PrintTo(const LongSegmentCase& c, std::ostream* os)
{
    *os << "length " << c.length << " at offset " << c.offset;
}

class AcGeLongSegmentTest : public ::testing::TestWithParam<LongSegmentCase>
{
};

TEST_P(AcGeLongSegmentTest, ComputedPointsAreOnAndPointsOffAreNot)
{
    const LongSegmentCase& c = GetParam();
    // Example: Length1e9At1e9 gives a magnitude of 2e9 and off = 2e-4. Unit gives 1e-12 from the
    // scale, so the 1e-9 floor applies.
    const double magnitude = c.offset + c.length;
    // Clearly more than the rounding of the coordinates, and than the
    // equal-point value.
    const double off = std::max(1e-9, 1e-13 * magnitude);
    // A 64-bit linear congruential step with a fixed seed, so every run and every scale sees the
    // same sequence. The top 53 bits are kept, which fit a double exactly, and then scaled into
    // [0, 1).
    std::uint64_t state = 12345;
    const auto unit = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    };
    // Failures are counted over all 400 trials and asserted once at the end, so one bad scale
    // reports one count per kind rather than hundreds of messages.
    int notOn = 0, offOn = 0, stemMissed = 0, alongCrossed = 0;
    for (int i = 0; i < 400; ++i) {
        const double angle = unit() * 2 * kPi;
        const AcGePoint2d a(c.offset + unit() * c.length * 0.1, c.offset + unit() * c.length * 0.1);
        const AcGePoint2d b(a.x + std::cos(angle) * c.length, a.y + std::sin(angle) * c.length);
        const AcGeLineSeg2d seg(a, b);
        // A crossing line through a point near the middle.
        const AcGePoint2d mid = seg.evalPoint(unit() * 0.8 + 0.1);
        const double turn = angle + 0.3 + unit() * 2.5;
        const AcGeLineSeg2d other(AcGePoint2d(mid.x - std::cos(turn) * c.length * 0.3, mid.y - std::sin(turn) * c.length * 0.3),
                                  AcGePoint2d(mid.x + std::cos(turn) * c.length * 0.3, mid.y + std::sin(turn) * c.length * 0.3));
        const AcGeCurveCurveInt2d in(seg, other);
        ASSERT_EQ(in.numIntPoints(), 1) << i;
        // Four points that must lie on seg: the crossing, a plain evaluation, the closest point to
        // a nearby random point, and the point on other closest to the crossing, which lies on
        // both segments.
        const AcGePoint2d computed[] = {
            in.intPoint(0),
            seg.evalPoint(unit()),
            seg.closestPointTo(AcGePoint2d(mid.x + (unit() - 0.5) * c.length, mid.y + (unit() - 0.5) * c.length)),
            other.closestPointTo(in.intPoint(0)),
        };
        double t = -1;
        for (const AcGePoint2d& p : computed) {
            notOn += seg.isOn(p, t) ? 0 : 1;
            // Off the segment across its direction, well inside its span.
            const AcGeVector2d n(-std::sin(angle), std::cos(angle));
            const double s = seg.paramOf(p);
            if (s > 0.01 && s < 0.99)
                offOn += seg.isOn(AcGePoint2d(p.x + n.x * off, p.y + n.y * off), t) ? 1 : 0;
        }
        // A stem from a point computed on the segment touches it there, and
        // a stretch of the segment lying along it gives no crossing.
        const AcGePoint2d foot = seg.evalPoint(unit() * 0.8 + 0.1);
        const AcGeLineSeg2d stem(foot, AcGePoint2d(foot.x + std::cos(turn) * c.length, foot.y + std::sin(turn) * c.length));
        const AcGeCurveCurveInt2d touch(seg, stem);
        double ts = -1, us = -1;
        touch.getIntParams(0, ts, us);
        stemMissed += touch.numIntPoints() == 1 && us == 0.0 ? 0 : 1;
        // A sub-segment of seg lies along it, and overlap along a line must give no intersection
        // point, as in the collinear cases of the table below.
        const AcGeLineSeg2d along(seg.evalPoint(0.2 + 0.1 * unit()), seg.evalPoint(0.6 + 0.3 * unit()));
        alongCrossed += AcGeCurveCurveInt2d(seg, along).numIntPoints();
        // Beyond the ends along the segment.
        const AcGeVector2d dir(std::cos(angle), std::sin(angle));
        offOn += seg.isOn(AcGePoint2d(b.x + dir.x * off, b.y + dir.y * off), t) ? 1 : 0;
        offOn += seg.isOn(AcGePoint2d(a.x - dir.x * off, a.y - dir.y * off), t) ? 1 : 0;
    }
    EXPECT_EQ(notOn, 0) << "computed points not on their segment";
    EXPECT_EQ(offOn, 0) << "points " << off << " off taken as on";
    EXPECT_EQ(stemMissed, 0) << "stems from the segment not touching it at their start";
    EXPECT_EQ(alongCrossed, 0) << "stretches along the segment crossing it";
}

// Lengths from 10 up to 1e12, some far from the origin. The named field doubles as the test name
// through the generator below.
const LongSegmentCase kLongSegmentCases[] = {
    {"Unit", 10, 0},
    {"Length1e3", 1e3, 0},
    {"Length1e6", 1e6, 0},
    {"Length1e7At1e6", 1e7, 1e6},
    {"Length1e8At2e8", 1e8, 2e8},
    {"Length1e3At4e8", 1e3, 4e8},
    {"Length1e9At1e9", 1e9, 1e9},
    {"Length1e12", 1e12, 0},
};

INSTANTIATE_TEST_SUITE_P(Scales, AcGeLongSegmentTest, ::testing::ValuesIn(kLongSegmentCases),
                         [](const ::testing::TestParamInfo<LongSegmentCase>& info) { return info.param.name; });

// --- intersection ----------------------------------------------------------

struct IntCase
{
    // Only count 0 or 1 occurs. t, u and at are checked only when count is 1.
    const char* what;
    AcGePoint2d a0, a1, b0, b1;
    int count;
    double t, u;     // parameters on the first and second segment
    AcGePoint2d at;  // the intersection point
};

void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << c.what << ": (" << c.a0.x << " " << c.a0.y << ")-(" << c.a1.x << " " << c.a1.y << ") with (" << c.b0.x
        << " " << c.b0.y << ")-(" << c.b1.x << " " << c.b1.y << ")";
}

class AcGeIntersectionTest : public ::testing::TestWithParam<IntCase>
{
};

// When the segments are passed in swapped order, the parameters are swapped back so the case's t
// still belongs to its first segment. The ASSERT on the count returns only from this helper.
void CheckIntersection(const IntCase& c, const AcGeLineSeg2d& a, const AcGeLineSeg2d& b, bool swapped)
{
    const AcGeCurveCurveInt2d in(a, b);
    const std::string what = std::string(c.what) + (swapped ? " (swapped)" : "");
    ASSERT_EQ(in.numIntPoints(), c.count) << what;
    if (c.count == 0)
        return;
    double t = kNaN, u = kNaN;
    in.getIntParams(0, t, u);
    if (swapped)
        std::swap(t, u);
    EXPECT_NEAR(t, c.t, 1e-9) << what;
    EXPECT_NEAR(u, c.u, 1e-9) << what;
    // Within [0, 1] and consistent with the point on both segments.
    EXPECT_GE(t, 0.0) << what;
    EXPECT_LE(t, 1.0) << what;
    EXPECT_GE(u, 0.0) << what;
    EXPECT_LE(u, 1.0) << what;
    const AcGePoint2d p = in.intPoint(0);
    EXPECT_NEAR(p.x, c.at.x, 1e-9) << what;
    EXPECT_NEAR(p.y, c.at.y, 1e-9) << what;
}

// Each case runs in both orders and once more with the first segment reversed, where t becomes 1 -
// t. For example, "crossing off centre" expects 0.7 on (10, 0)→(0, 0). A zero-length first segment
// has parameter 0 either way, so it is skipped.
TEST_P(AcGeIntersectionTest, BothOrders)
{
    const IntCase& c = GetParam();
    const AcGeLineSeg2d a(c.a0, c.a1), b(c.b0, c.b1);
    CheckIntersection(c, a, b, false);
    CheckIntersection(c, b, a, true);
    // Reversing a segment mirrors its parameter (a point has only 0).
    if (c.a0.x == c.a1.x && c.a0.y == c.a1.y)
        return;
    IntCase r = c;
    r.t = 1.0 - c.t;
    CheckIntersection(r, AcGeLineSeg2d(c.a1, c.a0), b, false);
}

// Collinear overlap, containment and identity give no point, but collinear segments touching end
// to end give one. A touch within the equal-point value of 1e-10 counts and one at 2e-10 does not.
// A near-miss T reports the touching end, (4, 5e-11), while the near end-to-end case reports the
// first segment's end, (5, 0).
const IntCase kIntCases[] = {
    {"proper crossing", {0, 0}, {4, 4}, {0, 4}, {4, 0}, 1, 0.5, 0.5, {2, 2}},
    {"crossing off centre", {0, 0}, {10, 0}, {3, -1}, {3, 3}, 1, 0.3, 0.25, {3, 0}},
    {"T: end of second on interior of first", {0, 0}, {10, 0}, {4, 0}, {4, 5}, 1, 0.4, 0, {4, 0}},
    {"T: end of first on interior of second", {4, 5}, {4, 0}, {0, 0}, {10, 0}, 1, 1, 0.4, {4, 0}},
    {"L: end to end at an angle", {0, 0}, {5, 0}, {5, 0}, {5, 5}, 1, 1, 0, {5, 0}},
    {"V: starts shared", {0, 0}, {5, 1}, {0, 0}, {5, -1}, 1, 0, 0, {0, 0}},
    {"collinear end to end", {0, 0}, {5, 0}, {5, 0}, {9, 0}, 1, 1, 0, {5, 0}},
    {"collinear end to end, opposite runs", {0, 0}, {5, 0}, {9, 0}, {5, 0}, 1, 1, 1, {5, 0}},
    {"near-miss T within tol", {0, 0}, {10, 0}, {4, 5e-11}, {4, 5}, 1, 0.4, 0, {4, 5e-11}},
    {"near end-end within tol", {0, 0}, {5, 0}, {5 + 3e-11, 4e-11}, {5, 5}, 1, 1, 0, {5, 0}},
    {"near-miss T beyond tol", {0, 0}, {10, 0}, {4, 2e-10}, {4, 5}, 0, 0, 0, {0, 0}},
    {"near end-end beyond tol", {0, 0}, {5, 0}, {5 + 2e-10, 0}, {5, 5}, 0, 0, 0, {0, 0}},
    {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, 0, 0, 0, {0, 0}},
    {"parallel within 2 tol", {0, 0}, {10, 0}, {0, 2e-10}, {10, 2e-10}, 0, 0, 0, {0, 0}},
    {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, 0, 0, 0, {0, 0}},
    {"collinear containment", {0, 0}, {10, 0}, {2, 0}, {3, 0}, 0, 0, 0, {0, 0}},
    {"collinear identical", {0, 0}, {10, 0}, {10, 0}, {0, 0}, 0, 0, 0, {0, 0}},
    {"collinear overlap within tol of the line", {0, 0}, {10, 0}, {5, 5e-11}, {15, -5e-11}, 0, 0, 0, {0, 0}},
    {"collinear apart", {0, 0}, {5, 0}, {6, 0}, {9, 0}, 0, 0, 0, {0, 0}},
    {"lines cross beyond the segments", {0, 0}, {1, 1}, {3, 0}, {2, 1}, 0, 0, 0, {0, 0}},
    {"disjoint", {0, 0}, {1, 0}, {5, 5}, {6, 7}, 0, 0, 0, {0, 0}},
    {"near-parallel crossing", {0, 0}, {1000, 0}, {0, -1e-6}, {1000, 1e-6}, 1, 0.5, 0.5, {500, 0}},
    {"near-parallel, apart", {0, 0}, {1000, 0}, {0, 1e-6}, {1000, 3e-6}, 0, 0, 0, {0, 0}},
    {"zero-length on interior", {0, 0}, {10, 0}, {3, 0}, {3, 0}, 1, 0.3, 0, {3, 0}},
    {"zero-length off the segment", {0, 0}, {10, 0}, {3, 1}, {3, 1}, 0, 0, 0, {0, 0}},
    {"two equal points", {2, 2}, {2, 2}, {2, 2}, {2, 2}, 1, 0, 0, {2, 2}},
    {"two different points", {2, 2}, {2, 2}, {2, 3}, {2, 3}, 0, 0, 0, {0, 0}},
    {"large coordinates", {1e6, 1e6}, {1e6 + 4, 1e6 + 4}, {1e6, 1e6 + 4}, {1e6 + 4, 1e6}, 1, 0.5, 0.5,
     {1e6 + 2, 1e6 + 2}},
};

// gtest test names may hold only letters, digits and underscores, so every other character becomes
// '_'. The index appended keeps names unique.
std::string IntCaseName(const ::testing::TestParamInfo<IntCase>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, AcGeIntersectionTest, ::testing::ValuesIn(kIntCases), IntCaseName);

// Any NaN or infinite coordinate gives no point, even for a segment tested against itself. For the
// ±1e300 segments, products of coordinates overflow; the test accepts either no point or finite
// parameters.
TEST(AcGeIntersection, NonFiniteInputGivesNoPoint)
{
    const AcGeLineSeg2d good(AcGePoint2d(0, 0), AcGePoint2d(10, 10));
    const AcGePoint2d bad[] = {{kNaN, 5}, {5, kNaN}, {kInf, 0}, {0, -kInf}};
    for (const AcGePoint2d& p : bad) {
        const AcGeLineSeg2d s1(p, AcGePoint2d(10, 0));
        const AcGeLineSeg2d s2(AcGePoint2d(0, 10), p);
        EXPECT_EQ(AcGeCurveCurveInt2d(good, s1).numIntPoints(), 0);
        EXPECT_EQ(AcGeCurveCurveInt2d(s2, good).numIntPoints(), 0);
        EXPECT_EQ(AcGeCurveCurveInt2d(s1, s1).numIntPoints(), 0);
    }
    // A crossing that would need huge intermediates.
    const AcGeLineSeg2d huge1(AcGePoint2d(-1e300, -1e300), AcGePoint2d(1e300, 1e300));
    const AcGeLineSeg2d huge2(AcGePoint2d(-1e300, 1e300), AcGePoint2d(1e300, -1e300));
    const AcGeCurveCurveInt2d in(huge1, huge2);
    if (in.numIntPoints() == 1) {
        double t = kNaN, u = kNaN;
        in.getIntParams(0, t, u);
        EXPECT_FALSE(std::isnan(t));
        EXPECT_FALSE(std::isnan(u));
    }
}

// b's end sits 1e-4 above a: no point under the default 1e-10, one under a 1e-3 tolerance. The
// default argument reads gTol when the call is made. getIntParams with index 1 or -1 leaves t and
// u as they were. A T touch is not tangential.
TEST(AcGeIntersection, ToleranceIsTheCallersAndOutOfRangeQueriesAreHarmless)
{
    const AcGeLineSeg2d a(AcGePoint2d(0, 0), AcGePoint2d(10, 0));
    const AcGeLineSeg2d b(AcGePoint2d(4, 1e-4), AcGePoint2d(4, 5));
    EXPECT_EQ(AcGeCurveCurveInt2d(a, b).numIntPoints(), 0);
    AcGeTol loose;
    loose.setEqualPoint(1e-3);
    const AcGeCurveCurveInt2d in(a, b, loose);
    ASSERT_EQ(in.numIntPoints(), 1);
    {
        GlobalTolGuard guard;
        AcGeContext::gTol.setEqualPoint(1e-3);
        EXPECT_EQ(AcGeCurveCurveInt2d(a, b).numIntPoints(), 1); // default is the global value at the call
    }
    double t = 42, u = 43;
    in.getIntParams(1, t, u);
    EXPECT_EQ(t, 42);
    EXPECT_EQ(u, 43);
    in.getIntParams(-1, t, u);
    EXPECT_EQ(t, 42);
    EXPECT_FALSE(in.isTangential());
}

// The allowed error scales with max(1, |a0.x| + |a1.x|). For the second case that is 5e4, so p may
// lie 5e-8 from a.evalPoint(t). The third case is nearly parallel to its own axes, and p is held
// ten times looser against b than against a.
TEST(AcGeIntersection, CrossingPointAgreesWithBothParameters)
{
    // Irregular crossings: the reported point, both parameters and both
    // segments agree to within rounding.
    const struct
    {
        AcGePoint2d a0, a1, b0, b1;
    } cases[] = {
        {{0.1, 0.2}, {7.3, 5.9}, {6.1, -0.4}, {-1.3, 4.4}},
        {{-3e4, 1e4}, {2e4, -1.7e4}, {-2.5e4, -2e4}, {1.1e4, 3e4}},
        {{0, 0}, {1, 1e-7}, {0.5, -1}, {0.5000001, 1}},
    };
    for (const auto& c : cases) {
        const AcGeLineSeg2d a(c.a0, c.a1), b(c.b0, c.b1);
        const AcGeCurveCurveInt2d in(a, b);
        ASSERT_EQ(in.numIntPoints(), 1);
        double t = 0, u = 0;
        in.getIntParams(0, t, u);
        const AcGePoint2d p = in.intPoint(0), pa = a.evalPoint(t), pb = b.evalPoint(u);
        const double scale = std::max(1.0, std::fabs(c.a0.x) + std::fabs(c.a1.x));
        EXPECT_LE(p.distanceTo(pa), 1e-12 * scale);
        EXPECT_LE(p.distanceTo(pb), 1e-11 * scale);
    }
}

} // namespace
