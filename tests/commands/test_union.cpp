// Union of areas in process: the exact orientation, the exact relation of
// two areas from their boundaries, the groups and lone areas of a union,
// and what goes into the two id lists when the drawing refuses the new
// polylines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <boost/multiprecision/cpp_int.hpp>

#include "QvlDrawingHelpers.h"
#include "QvlUnion.h"
#include "qvl_drawing_fixture.h"

namespace
{

QvlPolygon Rect(double x0, double y0, double x1, double y1)
{
    QvlPolygon p;
    p.outer().assign({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
    bg::correct(p);
    return p;
}

QvlPolygon Ring(std::vector<QvlPoint> corners, std::vector<std::vector<QvlPoint>> holes = {})
{
    QvlPolygon p;
    p.outer().assign(corners.begin(), corners.end());
    p.outer().push_back(corners.front());
    for (const std::vector<QvlPoint>& h : holes)
    {
        p.inners().emplace_back(h.begin(), h.end());
        p.inners().back().push_back(h.front());
    }
    bg::correct(p);
    return p;
}

QvlPolygon Moved(const QvlPolygon& p, double dx, double dy)
{
    QvlPolygon q;
    bg::transform(p, q, bg::strategy::transform::translate_transformer<double, 2, 2>(dx, dy));
    return q;
}

// Orientation on points whose floating-point determinant rounds to the
// wrong sign or to zero: collinear points given in decimal, and a point
// one unit in the last place off such a line, near the origin and far
// from it.
TEST(OrientationSign, ExactOnNearlyCollinearPoints)
{
    struct Case
    {
        const char* name;
        QvlPoint a, b, c;
        int sign;
    };
    const double up = std::nextafter(0.5, 1.0), down = std::nextafter(0.5, 0.0);
    const double far = 1e8;
    const double tiny = std::numeric_limits<double>::denorm_min();
    const Case cases[] = {
        {"left", {0, 0}, {1, 0}, {0, 1}, 1},
        {"right", {0, 0}, {1, 0}, {0, -1}, -1},
        {"on the line", {0, 0}, {2, 2}, {0.5, 0.5}, 0},
        {"one ulp above", {0, 0}, {2, 2}, {0.5, up}, 1},
        {"one ulp below", {0, 0}, {2, 2}, {0.5, down}, -1},
        {"decimal diagonal", {0.1, 0.1}, {0.3, 0.3}, {0.2, 0.2}, 0},
        {"far on the line", {far, far}, {far + 2, far + 2}, {far + 0.5, far + 0.5}, 0},
        {"far one ulp off", {far, far}, {far + 2, far + 2}, {far + 1, std::nextafter(far + 1, 2 * far)}, 1},
        // 1 + 2^-52 squared is not a double: the products must be exact.
        {"products beyond a double", {0, 0}, {1 + std::ldexp(1.0, -52), 1}, {1, 1 - std::ldexp(1.0, -52)}, -1},
        // Products that underflow: a corner the smallest subnormal above a
        // line along the x axis, as a union's frame made of a corner
        // 4.6e-322 off it.
        {"smallest subnormal above the axis", {0, 0}, {0.34375, 0}, {0.71484375, tiny}, 1},
        {"smallest subnormal below the axis", {0.0859375, 0}, {0.77734375, 0}, {0.34375, -tiny}, -1},
        {"line to a subnormal corner", {0, 0}, {0.71484375, tiny}, {0.34375, 0}, -1},
        {"subnormals on a line", {0, 0}, {tiny * 4, tiny * 2}, {tiny * 6, tiny * 3}, 0},
        {"subnormals off a line", {0, 0}, {tiny * 4, tiny * 2}, {tiny * 6, tiny * 4}, 1},
        {"DBL_MIN above a line", {-1, 0}, {1, DBL_MIN}, {0, DBL_MIN}, 1},
        // Products and differences that overflow, and huge with tiny.
        {"huge on a line", {-1e300, -1e300}, {1e300, 1e300}, {3e299, 3e299}, 0},
        {"huge one ulp off", {0, 0}, {1e300, 1e300}, {2e300, std::nextafter(2e300, HUGE_VAL)}, 1},
        {"across the whole range", {-DBL_MAX, 0}, {DBL_MAX, 0}, {0, tiny}, 1},
        {"huge and subnormal", {0, 0}, {1e300, tiny}, {-1e300, 0}, 1},
        {"a corner 2^480 out", {0, 0}, {0x1p480, 1}, {0x1p481, std::nextafter(2.0, 3.0)}, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(OrientationSign(c.a, c.b, c.c), c.sign) << c.name;
        EXPECT_EQ(OrientationSign(c.b, c.a, c.c), -c.sign) << c.name;
        EXPECT_EQ(OrientationSign(c.b, c.c, c.a), c.sign) << c.name; // cyclic
    }
}

// The sign against the determinant taken in exact rational arithmetic, on
// points that lie on a line or a few units in the last place off it:
// differences that are exact and products that are not (near the origin,
// small integers with an ulp added), differences that round (far from the
// origin), and tiny coordinates.
int ExactOrientation(const QvlPoint& a, const QvlPoint& b, const QvlPoint& c)
{
    using boost::multiprecision::cpp_rational;
    const cpp_rational det = (cpp_rational(a.x()) - cpp_rational(c.x())) * (cpp_rational(b.y()) - cpp_rational(c.y())) -
                             (cpp_rational(a.y()) - cpp_rational(c.y())) * (cpp_rational(b.x()) - cpp_rational(c.x()));
    return det.sign();
}

struct OrientationSweepCase
{
    const char* name;
    double origin, scale;
    bool integers; // end points on integers (exact differences)
};

void PrintTo(const OrientationSweepCase& c, std::ostream* os)
{
    *os << c.name;
}

class OrientationSignSweep : public ::testing::TestWithParam<OrientationSweepCase>
{
};

TEST_P(OrientationSignSweep, AgreesWithRationalArithmetic)
{
    const OrientationSweepCase& param = GetParam();
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> ulps(-2, 2), small(-50, 50);
    const auto nudge = [&](double v) {
        for (int k = ulps(random); k != 0; k += k > 0 ? -1 : 1)
            v = std::nextafter(v, k > 0 ? HUGE_VAL : -HUGE_VAL);
        return v;
    };
    const auto coordinate = [&]() {
        return param.integers ? param.origin + small(random) * param.scale : param.origin + unit(random) * param.scale;
    };
    int zeros = 0;
    for (int n = 0; n < 5000; ++n)
    {
        const QvlPoint a(coordinate(), coordinate()), b(coordinate(), coordinate());
        const double t = std::ldexp(std::floor(unit(random) * 64), -5); // on the line when exact
        QvlPoint c(a.x() + t * (b.x() - a.x()), a.y() + t * (b.y() - a.y()));
        if (n % 2 == 1)
            c = QvlPoint(nudge(c.x()), nudge(c.y()));
        const int expected = ExactOrientation(a, b, c);
        zeros += expected == 0;
        ASSERT_EQ(OrientationSign(a, b, c), expected)
            << std::setprecision(17) << "(" << a.x() << " " << a.y() << ") (" << b.x() << " " << b.y() << ") ("
            << c.x() << " " << c.y() << ")";
        ASSERT_EQ(OrientationSign(c, a, b), expected);
    }
    // With exact differences the draw reaches the collinear case often
    // enough to test it.
    if (param.integers)
    {
        EXPECT_GT(zeros, 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OrientationSignSweep,
                         ::testing::Values(OrientationSweepCase{"IntegersAtOrigin", 0.0, 1.0, true},
                                           OrientationSweepCase{"HalvesAtOrigin", 0.0, 0.5, true},
                                           OrientationSweepCase{"IntegersAt1e9", 1e9, 1.0, true},
                                           OrientationSweepCase{"UnitAtOrigin", 0.0, 1.0, false},
                                           OrientationSweepCase{"UnitAt1e6", 1e6, 1.0, false},
                                           OrientationSweepCase{"KilometresAt1e8", 1e8, 1e3, false},
                                           OrientationSweepCase{"TinyNear1eMinus6", 1e-6, 1e-9, false},
                                           // Products that underflow, and that overflow.
                                           OrientationSweepCase{"SubnormalIntegers", 0.0, 0x1p-1069, true},
                                           OrientationSweepCase{"Subnormals", 0.0, 1e-320, false},
                                           OrientationSweepCase{"NearDblMin", 0.0, 8 * DBL_MIN, false},
                                           OrientationSweepCase{"Near2ToMinus500", 0.0, 0x1p-500, false},
                                           OrientationSweepCase{"Huge", 0.0, 1e300, false},
                                           OrientationSweepCase{"HugeIntegers", 0.0, 0x1p960, true},
                                           OrientationSweepCase{"Near2To480", 0x1p480, 0x1p470, false}),
                         [](const ::testing::TestParamInfo<OrientationSweepCase>& info) { return info.param.name; });

// Points level with or above one another (a difference of zero), as every
// axis-aligned layout has them: the coordinates of each axis come from a
// pool of three values, so that most triples share one, with values off by
// a few units in the last place and differences that round far out.
class OrientationSignSharedCoordinates : public ::testing::TestWithParam<OrientationSweepCase>
{
};

TEST_P(OrientationSignSharedCoordinates, AgreesWithRationalArithmetic)
{
    const OrientationSweepCase& param = GetParam();
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 2), small(-50, 50), ulps(-2, 2);
    const auto draw = [&]() {
        double v = param.integers ? param.origin + small(random) * param.scale : param.origin + unit(random) * param.scale;
        for (int k = ulps(random); k != 0; k += k > 0 ? -1 : 1)
            v = std::nextafter(v, k > 0 ? HUGE_VAL : -HUGE_VAL);
        return v;
    };
    int shared = 0;
    for (int n = 0; n < 3000; ++n)
    {
        const double xs[3] = {draw(), draw(), draw()}, ys[3] = {draw(), draw(), draw()};
        const auto point = [&]() { return QvlPoint(xs[pick(random)], ys[pick(random)]); };
        const QvlPoint a = point(), b = point(), c = point();
        shared += a.x() == c.x() || a.y() == c.y() || b.x() == c.x() || b.y() == c.y();
        const int expected = ExactOrientation(a, b, c);
        ASSERT_EQ(OrientationSign(a, b, c), expected)
            << std::setprecision(17) << "(" << a.x() << " " << a.y() << ") (" << b.x() << " " << b.y() << ") ("
            << c.x() << " " << c.y() << ")";
        ASSERT_EQ(OrientationSign(b, c, a), expected)
            << std::setprecision(17) << "(" << a.x() << " " << a.y() << ") (" << b.x() << " " << b.y() << ") ("
            << c.x() << " " << c.y() << ")";
        ASSERT_EQ(OrientationSign(b, a, c), -expected);
    }
    EXPECT_GT(shared, 1500);
}

INSTANTIATE_TEST_SUITE_P(Cases, OrientationSignSharedCoordinates,
                         ::testing::Values(OrientationSweepCase{"IntegersAtOrigin", 0.0, 1.0, true},
                                           OrientationSweepCase{"UnitAtOrigin", 0.0, 1.0, false},
                                           OrientationSweepCase{"UnitAt1e9", 1e9, 1.0, false},
                                           OrientationSweepCase{"TinyNear1eMinus300", 1e-300, 1e-301, false}),
                         [](const ::testing::TestParamInfo<OrientationSweepCase>& info) { return info.param.name; });

struct RelationCase
{
    std::string name;
    QvlPolygon a, b;
    bool interiorsMeet, aOutside, bOutside;
};

void PrintTo(const RelationCase& c, std::ostream* os)
{
    *os << c.name;
}

// The three turned squares of a chain on which the geometry library's
// relate said the first lies within the third although they overlap by a
// quarter.
const QvlPolygon kTurnedA = Ring({{-30.365803328114879, 43.509341310468884},
                                  {-36.149765866803428, 51.79683489341533},
                                  {-44.437259449749888, 46.012872354726781},
                                  {-38.653296911061332, 37.725378771780335}});
const QvlPolygon kTurnedC = Ring({{-26.027831424098469, 37.29372112325904},
                                  {-31.811793962787021, 45.581214706205486},
                                  {-40.099287545733475, 39.797252167516938},
                                  {-34.315325007044926, 31.509758584570491}});
// Two of the rectangles turned by 45 degrees that overlap along most of a
// long side.
const QvlPolygon kStripA = Ring({{5.3033008588991066, 5.3033008588991057},
                                 {6.7175144212722016, 6.7175144212722007},
                                 {6.0104076400856545, 7.4246212024587486},
                                 {4.5961940777125587, 6.0104076400856536}});
const QvlPolygon kStripB = Ring({{6.0104076400856545, 6.0104076400856536},
                                 {7.4246212024587495, 7.4246212024587486},
                                 {6.7175144212722024, 8.1317279836452965},
                                 {5.3033008588991066, 6.7175144212722016}});

const QvlPolygon kHalfA = Ring({{-2.7556848342499789, 4.6550948338804021},
                                {-1.9565958583442451, 4.0538820524245143},
                                {-4.9626597656236839, 0.058437172895843936},
                                {3.0282299934336576, -5.9536906416630337},
                                {6.0342939007130969, -1.958245762134363},
                                {6.8333828766188303, -2.5594585435902504},
                                {3.226106187883504, -7.353992399024655},
                                {-6.3629615229853052, -0.13943902155400245}});
const QvlPolygon kHalfB = Ring({{-2.7556848342499789, 4.6550948338804021},
                                {-1.9565958583442451, 4.0538820524245143},
                                {1.0494680489351937, 8.0493269319531855},
                                {9.0403578079925353, 2.0371991173943078},
                                {6.0342939007130969, -1.958245762134363},
                                {6.8333828766188303, -2.5594585435902504},
                                {10.440659565354157, 2.2350753118441542},
                                {0.85159185448534735, 9.4496286893148067}});

std::vector<RelationCase> RelationCases()
{
    const QvlPolygon a = Rect(0, 0, 2, 2);
    const QvlPolygon frame = Ring({{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
    std::vector<RelationCase> cases = {
        {"Partial", a, Rect(1, 1, 3, 3), true, true, true},
        {"SharedEdge", a, Rect(2, 0, 3, 2), false, true, true},
        {"SharedPartOfAnEdge", a, Rect(2, 1, 3, 5), false, true, true},
        {"Corner", a, Rect(2, 2, 3, 3), false, true, true},
        {"VertexOnAnEdge", a, Ring({{2, 1}, {3, 0}, {3, 2}}), false, true, true},
        {"Inside", a, Rect(0.5, 0.5, 1, 1), true, true, false},
        {"InsideAlongAnEdge", a, Rect(0, 0.5, 1, 1), true, true, false},
        {"InsideAtACorner", a, Rect(0, 0, 1, 1), true, true, false},
        {"InsideVertexOnAnEdge", a, Ring({{0, 1}, {1, 0.5}, {1, 1.5}}), true, true, false},
        {"Around", a, Rect(-1, -1, 3, 3), true, false, true},
        {"Equal", a, Rect(0, 0, 2, 2), true, false, false},
        {"EqualOtherStart", a, Ring({{2, 2}, {0, 2}, {0, 0}, {2, 0}}), true, false, false},
        {"Apart", a, Rect(5, 5, 6, 6), false, true, true},
        {"AlongAnEdgeOutwards", a, Rect(0, 2, 1, 3), false, true, true},
        {"OverlapWithCollinearEdges", a, Rect(1, 0, 3, 2), true, true, true},
        {"CrossShape", Rect(0, 1, 3, 2), Rect(1, 0, 2, 3), true, true, true},
        // Holes: in the hole, filling it, around the hole, and two equal
        // outer rings with holes in different places, whose boundaries
        // meet only along the outer ring.
        {"InTheHole", frame, Rect(2.5, 2.5, 3.5, 3.5), false, true, true},
        {"FillingTheHole", frame, Rect(2, 2, 4, 4), false, true, true},
        {"InTheHoleTouchingIt", frame, Rect(2, 2.5, 3, 3.5), false, true, true},
        {"OverTheHole", frame, Rect(1, 1, 5, 5), true, true, true},
        {"SameOutlineOtherHoles", frame, Ring({{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{{0.5, 0.5}, {1, 0.5}, {1, 1}, {0.5, 1}}}),
         true, true, true},
        {"SameOutlineNoHole", frame, Rect(0, 0, 6, 6), true, false, true},
        {"TurnedSquaresOverlapByAQuarter", kTurnedA, kTurnedC, true, true, true},
        {"TurnedStripsSideBySide", kStripA, kStripB, true, true, true},
        // Two halves of a turned frame meeting along their end edges.
        {"TurnedHalvesOfAFrame", kHalfA, kHalfB, false, true, true},
    };
    // The same far from the origin.
    const std::size_t n = cases.size();
    for (std::size_t k = 0; k < n; ++k)
    {
        RelationCase far = cases[k];
        far.name += "Far";
        far.a = Moved(far.a, 5e6, -3e8);
        far.b = Moved(far.b, 5e6, -3e8);
        cases.push_back(far);
    }
    return cases;
}

class RelateAreasTable : public ::testing::TestWithParam<RelationCase>
{
};

TEST_P(RelateAreasTable, CellsOfTheRelationBothWays)
{
    const RelationCase& c = GetParam();
    ASSERT_TRUE(bg::is_valid(c.a));
    ASSERT_TRUE(bg::is_valid(c.b));
    const QvlAreaRelation ab = RelateAreas(c.a, c.b), ba = RelateAreas(c.b, c.a);
    EXPECT_EQ(ab.interiorsMeet, c.interiorsMeet);
    EXPECT_EQ(ab.firstOutside, c.aOutside);
    EXPECT_EQ(ab.secondOutside, c.bOutside);
    EXPECT_EQ(ba.interiorsMeet, c.interiorsMeet);
    EXPECT_EQ(ba.firstOutside, c.bOutside);
    EXPECT_EQ(ba.secondOutside, c.aOutside);
    EXPECT_EQ(AreasOverlap(c.a, c.b), c.interiorsMeet && c.aOutside && c.bOutside);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelateAreasTable, ::testing::ValuesIn(RelationCases()),
                         [](const ::testing::TestParamInfo<RelationCase>& info) { return info.param.name; });

// Distinct ids without a drawing: the union only compares them.
AcDbObjectId FakeId(std::size_t k)
{
    static char stubs[1024];
    return AcDbObjectId(reinterpret_cast<AcDbStub*>(&stubs[k]));
}

QvlPolygonItemList Items(const std::vector<QvlPolygon>& polygons)
{
    QvlPolygonItemList items;
    for (std::size_t k = 0; k < polygons.size(); ++k)
        items.push_back({FakeId(k), polygons[k], 0});
    return items;
}

// Groups by overlaps only: a chain merges, touching areas stay apart, an
// area inside another stays alone, and one that is the same point set as a
// merged outline is stood for by it.
TEST(ComputeUnion, GroupsByOverlapsOnly)
{
    const QvlPolygonItemList items = Items({
        Rect(0, 0, 2, 2), Rect(1, 0, 3, 2), Rect(2.5, 0, 4, 2), // 0-2 a chain, 0 and 2 apart
        Rect(4, 0, 5, 2),                                       // 3 touches the chain
        Rect(0.2, 0.2, 0.5, 0.5),                               // 4 inside 0
        Rect(0, 0, 4, 2),                                       // 5 the chain's outline
        Rect(10, 0, 11, 1), Rect(10, 0, 11, 1),                 // 6, 7 equal, overlapping nothing
    });
    const QvlUnionAnswer answer = ComputeUnion(items);
    ASSERT_EQ(answer.merged.size(), 1u);
    EXPECT_DOUBLE_EQ(bg::area(answer.merged.front()), 8.0);
    // The fake ids name no record of a drawing: compare them by address.
    std::vector<const AcDbStub*> alone;
    for (const AcDbObjectId& id : answer.alone)
        alone.push_back(id.stub());
    std::sort(alone.begin(), alone.end());
    EXPECT_EQ(alone, (std::vector<const AcDbStub*>{FakeId(3).stub(), FakeId(4).stub(), FakeId(6).stub(),
                                                    FakeId(7).stub()}));
    EXPECT_EQ(answer.refused, 0u);
}

// An area with a hole overlaps a square over its hole although their
// boundaries never meet: the pair is found by envelopes, wherever the holed
// area stands in the list, beside pairs found by their edges.
TEST(ComputeUnion, AreaOverAHoleIsMergedInEveryRotationOfTheList)
{
    const QvlPolygon frame = Ring({{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
    std::vector<QvlPolygon> drawing = {frame, Rect(1, 1, 5, 5), Rect(2.5, 2.5, 3.5, 3.5), Rect(10, 0, 12, 2),
                                       Rect(11, 0, 13, 2)};
    for (std::size_t turn = 0; turn < drawing.size(); ++turn)
    {
        const QvlUnionAnswer answer = ComputeUnion(Items(drawing));
        ASSERT_EQ(answer.merged.size(), 2u) << turn;
        std::vector<double> areas;
        for (const QvlPolygon& outline : answer.merged)
        {
            EXPECT_TRUE(outline.inners().empty()) << turn;
            areas.push_back(bg::area(outline));
        }
        std::sort(areas.begin(), areas.end());
        EXPECT_DOUBLE_EQ(areas[0], 6.0) << turn;
        EXPECT_DOUBLE_EQ(areas[1], 36.0) << turn;
        // The square in the hole lies inside the square over it: alone.
        EXPECT_EQ(answer.alone.size(), 1u) << turn;
        EXPECT_EQ(answer.refused, 0u) << turn;
        std::rotate(drawing.begin(), drawing.begin() + 1, drawing.end());
    }
}

TEST(ComputeUnion, APolylineNamedTwiceIsTakenOnce)
{
    QvlPolygonItemList items = Items({Rect(0, 0, 2, 2)});
    items.push_back(items.front());
    const QvlUnionAnswer answer = ComputeUnion(items);
    EXPECT_EQ(answer.alone, (QvlIdList{FakeId(0)}));
    EXPECT_TRUE(answer.merged.empty());
}

// A ring of squares around a gap: one outline with the gap as its hole;
// the answer does not depend on the order of the areas.
TEST(ComputeUnion, RingAroundAGapInEveryRotationOfTheList)
{
    std::vector<QvlPolygon> ring = {Rect(0, 0, 3, 1), Rect(2, 0, 3, 3), Rect(0, 2, 3, 3), Rect(0, 0, 1, 3)};
    for (std::size_t turn = 0; turn < ring.size(); ++turn)
    {
        std::rotate(ring.begin(), ring.begin() + 1, ring.end());
        const QvlUnionAnswer answer = ComputeUnion(Items(ring));
        ASSERT_EQ(answer.merged.size(), 1u) << turn;
        ASSERT_EQ(answer.merged.front().inners().size(), 1u) << turn;
        EXPECT_DOUBLE_EQ(bg::area(answer.merged.front()), 8.0) << turn;
        EXPECT_TRUE(answer.alone.empty()) << turn;
    }
}

class UnionAreasTest : public qvltest::DrawingTest
{
protected:
    int Run(const std::vector<AcDbObjectId>& group)
    {
        CQvlOperationContext context(kTrimNone, kClosedAsArea);
        context.LoadSelections(QvlIdList(group.begin(), group.end()), QvlIdList());
        return UnionAreas(context, outlines, holes);
    }

    QvlIdList outlines, holes;
};

TEST_F(UnionAreasTest, NoAreasGiveEmptyLists)
{
    EXPECT_EQ(Run({}), kStatusDone);
    EXPECT_EQ(Run({qvltest::AddPolyline({{0, 0}, {1, 0}, {1, 1}}, false)}), kStatusDone);
    EXPECT_TRUE(outlines.empty());
    EXPECT_TRUE(holes.empty());
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

// A refused append still takes its place in the lists, as the null id.
TEST_F(UnionAreasTest, RefusedAppendsLeaveNullIdsInTheirPlaces)
{
    const AcDbObjectId apart = qvltest::AddRectangle(50, 50, 51, 51);
    const std::vector<AcDbObjectId> frame = {qvltest::AddRectangle(0, 0, 10, 2), qvltest::AddRectangle(8, 0, 10, 10),
                                             qvltest::AddRectangle(0, 8, 10, 10), qvltest::AddRectangle(0, 0, 2, 10)};
    std::vector<AcDbObjectId> group = frame;
    group.push_back(apart);
    const std::size_t before = qvltest::ModelSpaceEntities().size();

    qvlhost::FaultRule rule;
    rule.kind = qvlhost::Fault::kFailAppend;
    qvlhost::InjectFault(rule);
    EXPECT_EQ(Run(group), kStatusDone);
    EXPECT_EQ(outlines, (QvlIdList{apart, AcDbObjectId()}));
    EXPECT_EQ(holes, (QvlIdList{AcDbObjectId()}));
    EXPECT_EQ(qvltest::ModelSpaceEntities().size(), before);
    EXPECT_EQ(qvltest::MessageTexts(), (std::vector<std::wstring>{L"Error 400-0011", L"Error 400-0011"}));
}

} // namespace

namespace
{

QvlPolygon Scaled(const QvlPolygon& polygon, int exponent)
{
    QvlPolygon out;
    for (const QvlPoint& p : polygon.outer())
        out.outer().emplace_back(std::ldexp(p.x(), exponent), std::ldexp(p.y(), exponent));
    for (const QvlRing& hole : polygon.inners())
    {
        out.inners().emplace_back();
        for (const QvlPoint& p : hole)
            out.inners().back().emplace_back(std::ldexp(p.x(), exponent), std::ldexp(p.y(), exponent));
    }
    return out;
}

} // namespace

// A drawing scaled by a power of two gives the same answer scaled, down to
// the last bit, from 1e-6 to 1e8: a ring around a gap with a turned square
// across one corner, whose crossings the overlay computes.
TEST(ComputeUnion, ScaledByPowersOfTwoGivesTheAnswerScaled)
{
    QvlPolygon turned;
    turned.outer() = {{2.5, 2.1}, {3.3, 2.6}, {2.8, 3.4}, {2.0, 2.9}, {2.5, 2.1}};
    bg::correct(turned);
    const std::vector<QvlPolygon> drawing = {Rect(0, 0, 3, 1), Rect(2, 0, 3, 3), Rect(0, 2, 3, 3), Rect(0, 0, 1, 3),
                                             turned};
    const QvlUnionAnswer unit = ComputeUnion(Items(drawing));
    ASSERT_EQ(unit.merged.size(), 1u);
    ASSERT_EQ(unit.merged.front().inners().size(), 1u);
    for (const int exponent : {-20, -1, 7, 26})
    {
        std::vector<QvlPolygon> scaled;
        for (const QvlPolygon& p : drawing)
            scaled.push_back(Scaled(p, exponent));
        const QvlUnionAnswer answer = ComputeUnion(Items(scaled));
        ASSERT_EQ(answer.merged.size(), 1u) << exponent;
        EXPECT_EQ(answer.refused, 0u) << exponent;
        const QvlPolygon expected = Scaled(unit.merged.front(), exponent);
        ASSERT_EQ(answer.merged.front().outer().size(), expected.outer().size()) << exponent;
        for (std::size_t k = 0; k < expected.outer().size(); ++k)
            EXPECT_TRUE(answer.merged.front().outer()[k].x() == expected.outer()[k].x() &&
                        answer.merged.front().outer()[k].y() == expected.outer()[k].y())
                << exponent << " vertex " << k;
    }
}

namespace
{

// Layouts whose boxes all nest or all meet one large box: the union's
// checks carry which areas hold a point from one area to the next, and
// the cascade passes parts that cannot meet as they are; the answer is
// known in closed form.
struct NestedCase
{
    std::string name;
    std::vector<QvlPolygon> areas;
    double area;        // of the one outline, holes taken out
    std::size_t holes;  // of the outline
    std::size_t alone;  // areas answered alone
};

void PrintTo(const NestedCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<NestedCase> NestedCases()
{
    std::vector<NestedCase> cases;
    for (const double origin : {0.0, 1e6, 1e8})
    {
        const std::string at = origin == 0.0 ? "" : origin == 1e6 ? "At1e6" : "At1e8";
        {
            // Square frames 1.5 wide, half-sizes 1 apart, each of two L
            // halves that share edges: one outline around the innermost
            // frame's hole (half-size 0.5).
            NestedCase c{"Frames" + at, {}, 0.0, 1, 0};
            const double w = 1.5;
            const int frames = 60;
            for (int k = 0; k < frames; ++k)
            {
                const double r = 2.0 + k;
                c.areas.push_back(Moved(
                    Ring({{-r, -r}, {r, -r}, {r, -r + w}, {-r + w, -r + w}, {-r + w, r}, {-r, r}}), origin, origin));
                c.areas.push_back(Moved(Ring({{r, -r + w}, {r, r}, {-r + w, r}, {-r + w, r - w}, {r - w, r - w},
                                              {r - w, -r + w}}),
                                        origin, origin));
            }
            const double outer = 2.0 + frames - 1;
            c.area = 4 * outer * outer - 1.0;
            cases.push_back(c);
        }
        {
            // L shapes with their corners on the diagonal, bars 2 wide, 1
            // apart: the square less the square beyond the last corner.
            NestedCase c{"LShapes" + at, {}, 0.0, 0, 0};
            const int n = 80;
            const double s = n + 10.0;
            for (int k = 0; k < n; ++k)
                c.areas.push_back(Moved(Ring({{1.0 * k, 1.0 * k}, {s, 1.0 * k}, {s, k + 2.0}, {k + 2.0, k + 2.0},
                                              {k + 2.0, s}, {1.0 * k, s}}),
                                        origin, -origin));
            c.area = s * s - (s - n - 1) * (s - n - 1);
            cases.push_back(c);
        }
        {
            // A square of side 64 with 64 unit squares centred on its
            // outline, 4 apart, each overlapping it only; a unit square
            // touching one corner from outside and one touching a small
            // square's outer side stay alone.
            NestedCase c{"BigSquareWithSquaresAcross" + at, {Moved(Rect(0, 0, 64, 64), origin, 0)}, 0.0, 0, 2};
            const int n = 64;
            const double side = n;
            for (int k = 0; k < n; ++k)
            {
                const double t = 4.0 * k + 2.0;
                const int edge = static_cast<int>(t / side);
                const double u = t - edge * side;
                const double x = edge == 0 ? u : edge == 1 ? side : edge == 2 ? side - u : 0.0;
                const double y = edge == 0 ? 0.0 : edge == 1 ? u : edge == 2 ? side : side - u;
                c.areas.push_back(Moved(Rect(x - 0.5, y - 0.5, x + 0.5, y + 0.5), origin, 0));
            }
            c.areas.push_back(Moved(Rect(64, 64, 65, 65), origin, 0));
            c.areas.push_back(Moved(Rect(1.5, -1.5, 2.5, -0.5), origin, 0));
            c.area = side * side + n * 0.5;
            cases.push_back(c);
        }
    }
    return cases;
}

class NestedUnionTable : public ::testing::TestWithParam<NestedCase>
{
};

TEST_P(NestedUnionTable, OneOutlineOfTheKnownArea)
{
    const NestedCase& c = GetParam();
    const QvlUnionAnswer answer = ComputeUnion(Items(c.areas));
    EXPECT_EQ(answer.refused, 0u);
    ASSERT_EQ(answer.merged.size(), 1u);
    EXPECT_EQ(answer.merged.front().inners().size(), c.holes);
    EXPECT_NEAR(bg::area(answer.merged.front()), c.area, 1e-9 * c.area);
    EXPECT_EQ(answer.alone.size(), c.alone);
}

INSTANTIATE_TEST_SUITE_P(Layouts, NestedUnionTable, ::testing::ValuesIn(NestedCases()),
                         [](const ::testing::TestParamInfo<NestedCase>& info) { return info.param.name; });

} // namespace

namespace
{

// Turned by quarter turns, then moved by (offset, offset): exact for the
// corners below.
QvlPoint Placed(QvlPoint p, int quarterTurns, double offset)
{
    for (int k = 0; k < quarterTurns; ++k)
        p = QvlPoint(-p.y(), p.x());
    return QvlPoint(p.x() + offset, p.y() + offset);
}

// Three areas near the origin, the third running out to `reach` below it.
std::vector<QvlPolygon> AreasBesideOneReaching(double reach, int quarterTurns, double offset)
{
    const auto placed = [&](std::vector<QvlPoint> corners) {
        for (QvlPoint& p : corners)
            p = Placed(p, quarterTurns, offset);
        return Ring(corners);
    };
    return {placed({{0, 0}, {30, 0}, {30, 10}, {-1.75, 10}}),
            placed({{0.5, 24}, {13.75, 23.75}, {13.5, -9.75}, {-10, -10}}),
            placed({{0, 0}, {10, -reach}, {30, 0}, {30, 30}})};
}

// x lies in the ring or on it, exactly.
bool InOrOnRing(const QvlRing& ring, const QvlPoint& x)
{
    bool inside = false;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
    {
        const QvlPoint &u = ring[k], &w = ring[k + 1];
        const int o = OrientationSign(u, w, x);
        if (o == 0 && x.x() >= std::min(u.x(), w.x()) && x.x() <= std::max(u.x(), w.x()) &&
            x.y() >= std::min(u.y(), w.y()) && x.y() <= std::max(u.y(), w.y()))
            return true;
        if ((u.y() > x.y()) != (w.y() > x.y()) && (w.y() > u.y() ? o > 0 : o < 0))
            inside = !inside;
    }
    return inside;
}

// The one outline a union merged, which holds every corner of `areas` (in
// it or on it, exactly); null, with a failure, when there is not exactly
// one.
const QvlRing* OneOutlineHoldingEveryCorner(const QvlUnionAnswer& answer, const std::vector<QvlPolygon>& areas)
{
    EXPECT_EQ(answer.refused, 0u);
    EXPECT_EQ(answer.merged.size(), 1u);
    if (answer.merged.size() != 1)
        return nullptr;
    const QvlRing& outline = answer.merged.front().outer();
    for (const QvlPolygon& area : areas)
        for (const QvlPoint& v : area.outer())
            EXPECT_TRUE(InOrOnRing(outline, v)) << v.x() << " " << v.y();
    return &outline;
}

struct FarReachCase
{
    const char* name;
    double reach;
    int quarterTurns;
    bool merged; // the union is made; otherwise the group is refused
    double offset = 0.0;
};

void PrintTo(const FarReachCase& c, std::ostream* os)
{
    *os << c.name << " (reach " << c.reach << ", " << c.quarterTurns << " quarter turns, at " << c.offset << ")";
}

class FarReachTable : public ::testing::TestWithParam<FarReachCase>
{
};

// Areas beside one that reaches far off (a fuzz finding at 1.1e34: the
// rounding of the far corner was taken for the rounding near the origin,
// the overlaps of some 300 counted as slivers, and the long area came back
// alone over the outline of the other two). The three overlap exactly at
// every reach. Where the union can be checked down to the small areas, it
// is one outline holding every corner of the three and keeping the far
// corner and the small areas' outer corner; beyond, the group is refused,
// and none of its areas comes back alone.
TEST_P(FarReachTable, OneOutlineOfAllThreeOrRefused)
{
    const FarReachCase& c = GetParam();
    const std::vector<QvlPolygon> areas = AreasBesideOneReaching(c.reach, c.quarterTurns, c.offset);
    EXPECT_TRUE(AreasOverlap(areas[0], areas[2]));
    EXPECT_TRUE(AreasOverlap(areas[1], areas[2]));
    EXPECT_TRUE(AreasOverlap(areas[0], areas[1]));
    const QvlUnionAnswer answer = ComputeUnion(Items(areas));
    EXPECT_TRUE(answer.alone.empty());
    if (!c.merged)
    {
        EXPECT_TRUE(answer.merged.empty());
        EXPECT_EQ(answer.refused, 3u);
        return;
    }
    const QvlRing* outline = OneOutlineHoldingEveryCorner(answer, areas);
    ASSERT_NE(outline, nullptr);
    const auto hasCorner = [&](const QvlPoint& p) {
        const QvlPoint at = Placed(p, c.quarterTurns, c.offset);
        return std::any_of(outline->begin(), outline->end(),
                           [&](const QvlPoint& q) { return q.x() == at.x() && q.y() == at.y(); });
    };
    EXPECT_TRUE(hasCorner({10, -c.reach}));
    EXPECT_TRUE(hasCorner({-10, -10}));
    EXPECT_TRUE(hasCorner({0.5, 24}));
}

std::vector<FarReachCase> FarReachCases()
{
    std::vector<FarReachCase> cases = {
        {"Reach1e6", 1e6, 0, true},
        {"Reach1e9", 1e9, 0, true},
        {"Reach1e12", 1e12, 0, true},
        {"Reach1e15", 1e15, 0, true},
        {"Reach1e20", 1e20, 0, false},
        {"Reach1e30", 1e30, 0, false},
        {"FuzzFindingReach1e34", 1.1135088714871845e34, 0, false},
        {"Reach1e12At1e6", 1e12, 0, true, 1e6},
        {"Reach1e34At1e6", 1.1135088714871845e34, 0, false, 1e6},
    };
    for (int turns = 1; turns < 4; ++turns)
    {
        static const char* near[] = {"", "Reach1e12TurnedOnce", "Reach1e12TurnedTwice", "Reach1e12TurnedThrice"};
        static const char* far[] = {"", "Reach1e34TurnedOnce", "Reach1e34TurnedTwice", "Reach1e34TurnedThrice"};
        cases.push_back({near[turns], 1e12, turns, true});
        cases.push_back({far[turns], 1.1135088714871845e34, turns, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, FarReachTable, ::testing::ValuesIn(FarReachCases()),
                         [](const ::testing::TestParamInfo<FarReachCase>& info) { return info.param.name; });

struct SquareAndTriangleCase
{
    const char* name;
    double side;
    double offset;
    int quarterTurns;
};

void PrintTo(const SquareAndTriangleCase& c, std::ostream* os)
{
    *os << c.name << " (side " << c.side << ", at " << c.offset << ", " << c.quarterTurns << " quarter turns)";
}

class SquareAndTriangleTable : public ::testing::TestWithParam<SquareAndTriangleCase>
{
};

// A triangle 20 across over the edge of a square up to 1e15 wide, its tip
// 9.5 outside (a fuzz finding: the two came back alone, the tip taken for
// rounding at the square's magnitude). The union is one outline holding
// the tip, made at the triangle's scale.
TEST_P(SquareAndTriangleTable, OneOutlineHoldingTheTip)
{
    const SquareAndTriangleCase& c = GetParam();
    const auto placed = [&](std::vector<QvlPoint> corners) {
        for (QvlPoint& p : corners)
            p = Placed(p, c.quarterTurns, c.offset);
        return Ring(corners);
    };
    const std::vector<QvlPolygon> areas = {placed({{0, 0}, {c.side, 0}, {c.side, c.side}, {0, c.side}}),
                                           placed({{5, -9.5}, {7.75, 11.25}, {11.25, 11.25}})};
    EXPECT_TRUE(AreasOverlap(areas[0], areas[1]));
    const QvlUnionAnswer answer = ComputeUnion(Items(areas));
    EXPECT_TRUE(answer.alone.empty());
    const QvlRing* outline = OneOutlineHoldingEveryCorner(answer, areas);
    ASSERT_NE(outline, nullptr);
    const QvlPoint tip = Placed({5, -9.5}, c.quarterTurns, c.offset);
    EXPECT_TRUE(std::any_of(outline->begin(), outline->end(),
                            [&](const QvlPoint& q) { return q.x() == tip.x() && q.y() == tip.y(); }));
}

INSTANTIATE_TEST_SUITE_P(Cases, SquareAndTriangleTable,
                         ::testing::Values(SquareAndTriangleCase{"Side1e6", 1e6, 0, 0},
                                           SquareAndTriangleCase{"Side1e6At5e6", 1e6, 5e6, 0},
                                           SquareAndTriangleCase{"Side1e12", 1e12, 0, 0},
                                           SquareAndTriangleCase{"FuzzFindingSide1e15", 1e15, 0, 0},
                                           SquareAndTriangleCase{"Side1e15TurnedOnce", 1e15, 0, 1},
                                           SquareAndTriangleCase{"Side1e15TurnedTwice", 1e15, 0, 2},
                                           SquareAndTriangleCase{"Side1e15TurnedThrice", 1e15, 0, 3}),
                         [](const ::testing::TestParamInfo<SquareAndTriangleCase>& info) { return info.param.name; });

} // namespace
