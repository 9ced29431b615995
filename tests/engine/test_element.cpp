// Curve element: ids, validity, extents and length, queries, tolerances.
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "QvlElement.h"
#include "test_element_util.h"

using qvltest::Line;
using qvltest::Point;

namespace
{

// Quiet NaN and infinity supply the non-finite coordinates for the validity, parameter and
// intersection cases.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ElementIds, EveryWayOfMakingAnElementTakesTheNextIdInCreationOrder)
{
    // Other tests have already built elements, so the counter is read first and every expected id
    // is an offset from it; after the five constructions it holds the last id handed out.
    const std::int32_t before = g_elementIdCounter;
    std::unique_ptr<CQvlElement> a(Line(0, 0, 1, 0));
    std::unique_ptr<CQvlElement> b(Point(2, 2));
    std::unique_ptr<CQvlElement> c(CQvlElement::ConstructFromPoints({AcGePoint2d(0, 0), AcGePoint2d(0, 1)}));
    // Destroying an element gives no id back.
    a.reset();
    std::unique_ptr<CQvlElement> d(CQvlElement::ConstructFromPoint(AcGePoint2d(3, 3)));
    std::unique_ptr<CQvlElement> e(Line(kNaN, 0, 1, 1)); // invalid ones too

    // a is not checked because it was reset. b at before + 2 shows that a took before + 1, and d
    // at before + 4 shows that its id was not reused.
    EXPECT_EQ(b->m_id, before + 2);
    EXPECT_EQ(c->m_id, before + 3);
    EXPECT_EQ(d->m_id, before + 4);
    EXPECT_EQ(e->m_id, before + 5);
    EXPECT_EQ(g_elementIdCounter, before + 5);
}

TEST(ElementIds, ComparatorOrdersPositionsBySignedId)
{
    // OwnedList deletes the three lines when the test ends, so the ids changed below need no
    // clean-up.
    qvltest::OwnedList owned{Line(0, 0, 1, 0), Line(0, 0, 2, 0), Line(0, 0, 3, 0)};
    // Ids as the counter may hand them out after running a long time.
    (*owned.At(0))->m_id = 5;
    (*owned.At(1))->m_id = -7;
    (*owned.At(2))->m_id = 2;
    // QvlElementSet holds list iterators and orders them by the pointed-to element's id compared
    // as a signed value. So -7 sorts first, although as an unsigned value it would be the largest.
    QvlElementSet set;
    for (auto it = owned.list.begin(); it != owned.list.end(); ++it)
        set.insert(it);
    set.insert(owned.At(0)); // already there: kept once
    std::vector<int> ids;
    for (auto it : set)
        ids.push_back((*it)->m_id);
    // Three distinct iterators plus one repeat leave three entries in ascending signed-id order.
    EXPECT_EQ(ids, (std::vector<int>{-7, 2, 5}));
}

TEST(ElementValidity, NonFiniteIsAllExponentBitsSet)
{
    struct Case
    {
        double value;
        bool nonFinite;
    };
    // Both NaN signs and both infinities are set against the largest finite magnitudes, the
    // smallest subnormal and both signed zeros. A check that looked only at magnitude or sign
    // would fail at least one case.
    const Case cases[] = {
        {kNaN, true},
        {-kNaN, true},
        {kInf, true},
        {-kInf, true},
        {std::numeric_limits<double>::max(), false},
        {-std::numeric_limits<double>::max(), false},
        {std::numeric_limits<double>::denorm_min(), false},
        {0.0, false},
        {-0.0, false},
        {1e308, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNonFinite(c.value), c.nonFinite) << c.value;
}

TEST(ElementValidity, LineWithANonFiniteCoordinateIsBuiltAndMarkedInvalid)
{
    struct Case
    {
        double x1, y1, x2, y2;
        bool invalid;
    };
    const Case cases[] = {
        {kNaN, 0, 1, 1, true},  {0, kNaN, 1, 1, true},   {0, 0, kNaN, 1, true},
        {0, 0, 1, kNaN, true},  {kInf, 0, 1, 1, true},   {0, 0, 1, -kInf, true},
        {0, 0, 1, 1, false},    {2, 2, 2, 2, false}, // zero length is valid
    };
    for (const Case& c : cases)
    {
        // Each Line call takes one id, so the counter is read again for every case.
        const std::int32_t before = g_elementIdCounter;
        std::unique_ptr<CQvlElement> e(Line(c.x1, c.y1, c.x2, c.y2));
        EXPECT_EQ(e->m_invalid, c.invalid) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
        EXPECT_EQ(e->m_type, kElementLine);
        EXPECT_EQ(e->m_id, before + 1);
        // A line element keeps its geometry in m_curve and leaves m_point null, even when it is
        // marked invalid.
        ASSERT_NE(e->m_curve, nullptr);
        EXPECT_EQ(e->m_point, nullptr);
    }
}

TEST(ElementValidity, PointWithANonFiniteCoordinateIsMarkedInvalid)
{
    const AcGePoint2d cases[] = {{kNaN, 0}, {0, kInf}, {-kInf, kNaN}};
    for (const AcGePoint2d& p : cases)
    {
        // A non-finite point still yields a point element with m_point set; only m_invalid records
        // the problem.
        std::unique_ptr<CQvlElement> e(CQvlElement::ConstructFromPoint(p));
        EXPECT_TRUE(e->m_invalid);
        EXPECT_EQ(e->m_type, kElementPoint);
        ASSERT_NE(e->m_point, nullptr);
        EXPECT_EQ(e->m_curve, nullptr);
    }
    std::unique_ptr<CQvlElement> valid(Point(1, 2));
    EXPECT_FALSE(valid->m_invalid);
    // A point element has zero length and a zero margin. A zero-length line instead gets an
    // infinite margin (see ZeroLengthLineHasAnInfiniteMargin).
    EXPECT_EQ(valid->m_length, 0.0);
    EXPECT_EQ(valid->m_paramEpsilon, 0.0);
}

TEST(ElementValidity, FewerThanTwoPointsGiveAnInvalidElementInsteadOfAReadPastTheEnd)
{
    // The vector constructor is called directly, because the Line helper always passes exactly two
    // points.
    std::unique_ptr<CQvlElement> none(new CQvlElement(std::vector<AcGePoint2d>{}));
    std::unique_ptr<CQvlElement> one(new CQvlElement(std::vector<AcGePoint2d>{AcGePoint2d(1, 1)}));
    EXPECT_TRUE(none->m_invalid);
    EXPECT_TRUE(one->m_invalid);
    // The one-point element keeps its lone point as StartPoint, though the element is marked
    // invalid.
    EXPECT_EQ(one->StartPoint().x, 1.0);
}

TEST(ElementGeometry, ExtentsLengthAndMarginOfALine)
{
    struct Case
    {
        double x1, y1, x2, y2;
        double minX, minY, maxX, maxY, length;
    };
    // Extents take the lesser and greater of each coordinate, whatever the point order. For (-1,
    // 2) to (5, -6) that gives min (-1, -6), max (5, 2) and length sqrt(36 + 64) = 10.
    const Case cases[] = {
        {3, 4, 0, 0, 0, 0, 3, 4, 5},
        {-1, 2, 5, -6, -1, -6, 5, 2, 10},
        {7, 7, 7, 9, 7, 7, 7, 9, 2},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CQvlElement> e(Line(c.x1, c.y1, c.x2, c.y2));
        EXPECT_EQ(e->m_extents.min_corner().x(), c.minX);
        EXPECT_EQ(e->m_extents.min_corner().y(), c.minY);
        EXPECT_EQ(e->m_extents.max_corner().x(), c.maxX);
        EXPECT_EQ(e->m_extents.max_corner().y(), c.maxY);
        EXPECT_DOUBLE_EQ(e->m_length, c.length);
        const AcGeInterval interval = e->GetInterval();
        // The comparison is exact, so the margin must be formed as span times (kTolPoint / length)
        // in this order. For the 3-4-5 line with a span of 1 it is kTolPoint / 5.
        EXPECT_EQ(e->m_paramEpsilon, (interval.upperBound() - interval.lowerBound()) * (kTolPoint / e->m_length));
        // The margin is the parameter span of kTolPoint along the line.
        EXPECT_NEAR(e->PointAt(interval.lowerBound() + e->m_paramEpsilon).distanceTo(e->StartPoint()), kTolPoint,
                    1e-15);
    }
}

TEST(ElementGeometry, ZeroLengthLineHasAnInfiniteMargin)
{
    // Here kTolPoint is divided by a zero length, which gives infinity under IEEE division; the
    // element still counts as valid.
    std::unique_ptr<CQvlElement> e(Line(2, 2, 2, 2));
    EXPECT_FALSE(e->m_invalid);
    EXPECT_EQ(e->m_length, 0.0);
    EXPECT_TRUE(std::isinf(e->m_paramEpsilon));
}

TEST(ElementQueries, PointElementAnswersWithItsPoint)
{
    std::unique_ptr<CQvlElement> e(Point(4, -3));
    // The deque is pre-filled with two stale points. Its size of 1 afterwards shows that
    // GetEndPoints replaces the contents rather than appending.
    std::deque<AcGePoint2d> ends{AcGePoint2d(9, 9), AcGePoint2d(8, 8)};
    // A point element reports kStatusEmpty but still writes its point.
    EXPECT_EQ(e->GetEndPoints(ends), kStatusEmpty);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].x, 4.0);
    EXPECT_EQ(ends[0].y, -3.0);
    // MidPoint of a point element is the origin, not the element's own point.
    EXPECT_EQ(e->MidPoint().x, 0.0);
    EXPECT_EQ(e->MidPoint().y, 0.0);
    for (const AcGePoint2d& p : {e->StartPoint(), e->EndPoint(), e->PointAt(0.5)})
    {
        EXPECT_EQ(p.x, 4.0);
        EXPECT_EQ(p.y, -3.0);
    }
    EXPECT_FALSE(e->IsClosed());
    // The sentinel 42 shows that a failed ParamOf leaves the output untouched.
    double param = 42.0;
    EXPECT_FALSE(e->ParamOf(AcGePoint2d(4, -3), param));
    EXPECT_EQ(param, 42.0);
}

TEST(ElementQueries, LineEndPointsMidPointAndEvaluation)
{
    std::unique_ptr<CQvlElement> e(Line(1, 1, 5, 3));
    // The single stale entry is replaced by the two end points, and the status is kStatusDone for
    // a line.
    std::deque<AcGePoint2d> ends{AcGePoint2d(9, 9)};
    EXPECT_EQ(e->GetEndPoints(ends), kStatusDone);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].x, 1.0);
    EXPECT_EQ(ends[0].y, 1.0);
    EXPECT_EQ(ends[1].x, 5.0);
    EXPECT_EQ(ends[1].y, 3.0);
    // The midpoint of (1, 1) and (5, 3) is ((1 + 5) / 2, (1 + 3) / 2) = (3, 2).
    EXPECT_DOUBLE_EQ(e->MidPoint().x, 3.0);
    EXPECT_DOUBLE_EQ(e->MidPoint().y, 2.0);
    EXPECT_FALSE(e->IsClosed());
}

TEST(ElementQueries, ParamOfGivesTheParameterOfPointsOnTheLineOnly)
{
    std::unique_ptr<CQvlElement> e(Line(0, 0, 10, 0));
    double param = -1.0;
    // 2.5 along a line of length 10 maps to parameter 0.25.
    EXPECT_TRUE(e->ParamOf(AcGePoint2d(2.5, 0), param));
    EXPECT_DOUBLE_EQ(param, 0.25);
    param = -1.0;
    // A point 0.001 off the line lies outside the default point tolerance, so the call fails and
    // the sentinel -1 survives.
    EXPECT_FALSE(e->ParamOf(AcGePoint2d(2.5, 0.001), param));
    EXPECT_EQ(param, -1.0);
    EXPECT_FALSE(e->ParamOf(AcGePoint2d(kNaN, 0), param));
    EXPECT_EQ(param, -1.0);
}

TEST(ElementQueries, InteriorParamExcludesTheMarginAtBothEnds)
{
    for (const auto& coords : {std::vector<double>{0, 0, 1, 0}, std::vector<double>{-3, 7, 12, -1}})
    {
        std::unique_ptr<CQvlElement> e(Line(coords[0], coords[1], coords[2], coords[3]));
        const AcGeInterval interval = e->GetInterval();
        // low and high are the margin bounds, with the margin taken inward from each end of the
        // interval.
        const double low = interval.lowerBound() + e->m_paramEpsilon;
        const double high = interval.upperBound() - e->m_paramEpsilon;
        // The bounds themselves fail, while the next representable double inward passes, so
        // interior means strictly inside the margins.
        EXPECT_FALSE(e->IsInteriorParam(low));
        EXPECT_TRUE(e->IsInteriorParam(std::nextafter(low, kInf)));
        EXPECT_FALSE(e->IsInteriorParam(high));
        EXPECT_TRUE(e->IsInteriorParam(std::nextafter(high, -kInf)));
        EXPECT_TRUE(e->IsInteriorParam((interval.lowerBound() + interval.upperBound()) / 2));
        EXPECT_FALSE(e->IsInteriorParam(interval.lowerBound()));
        EXPECT_FALSE(e->IsInteriorParam(interval.upperBound()));
        // Comparisons with NaN are false, so NaN is never interior.
        EXPECT_FALSE(e->IsInteriorParam(kNaN));
    }
}

TEST(ElementQueries, IntersectParamsAppendsOneParameterPerPointOrLeavesTheListsAlone)
{
    struct Case
    {
        double a[4];
        double b[4];
        bool found;
        double t, u;
    };
    // In the crossing case, x = 2 on the 10-long line gives t = 0.2. On the vertical line, y = 0
    // is 1 of the 4 units from -1 to 3, which gives u = 0.25.
    const Case cases[] = {
        {{0, 0, 10, 0}, {2, -1, 2, 3}, true, 0.2, 0.25},   // crossing
        {{0, 0, 10, 0}, {10, 0, 10, 5}, true, 1.0, 0.0},   // touching ends
        {{0, 0, 10, 0}, {0, 1, 10, 1}, false, 0, 0},       // parallel
        {{0, 0, 10, 0}, {11, -1, 11, 1}, false, 0, 0},     // apart
        {{0, 0, 10, 0}, {kNaN, 0, 1, 1}, false, 0, 0},     // non-finite
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CQvlElement> a(Line(c.a[0], c.a[1], c.a[2], c.a[3]));
        std::unique_ptr<CQvlElement> b(Line(c.b[0], c.b[1], c.b[2], c.b[3]));
        // The sentinel entries show that a hit appends exactly one parameter to each list and a
        // miss leaves both lists as they were.
        std::list<double> own{-5.0};
        std::list<double> other{-6.0, -7.0};
        EXPECT_EQ(a->IntersectParams(*b, own, other), c.found);
        if (c.found)
        {
            EXPECT_EQ(own, (std::list<double>{-5.0, c.t}));
            EXPECT_EQ(other, (std::list<double>{-6.0, -7.0, c.u}));
        }
        else
        {
            EXPECT_EQ(own, (std::list<double>{-5.0}));
            EXPECT_EQ(other, (std::list<double>{-6.0, -7.0}));
        }
    }
}

TEST(ElementQueries, SampleParams)
{
    struct Case
    {
        double length;
        double step;
        std::vector<double> params;
    };
    // Parameters 0 and 1 are always present. Inner points sit at multiples of step / length while
    // the distance left to the end exceeds 0.9 steps. For length 3 and step 0.95, the points at
    // 0.95 and 1.9 qualify (1.1 > 0.855 left), but 2.85 does not (0.15 left).
    const Case cases[] = {
        {2.0, 2.0, {0.0, 1.0}},                 // step not smaller than the length
        {2.0, 5.0, {0.0, 1.0}},
        {2.0, 1.0, {0.0, 0.5, 1.0}},            // half the length: the mid parameter
        {3.0, 1.0, {0.0, 1.0 / 3, 2.0 / 3, 1.0}},
        {3.0, 0.95, {0.0, 0.95 / 3, 2 * 0.95 / 3, 1.0}}, // last inner > 0.9 steps before the end
        {1.0, 0.52, {0.0, 0.52, 1.0}},          // 0.52 lies 0.48 > 0.9 x 0.52 before the end
        {1.0, 0.53, {0.0, 1.0}},                // 0.53 lies 0.47 < 0.9 x 0.53 before the end
        {1.0, 0.0, {0.0, 1.0}},                 // a step that never advances stops at once
        {1.0, -0.5, {0.0, 1.0}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CQvlElement> e(Line(0, 0, c.length, 0));
        // The stray 7.0 is absent from every expected result, so SampleParams clears the set
        // before filling it.
        std::set<double> params{7.0};
        EXPECT_EQ(e->SampleParams(c.step, params), kStatusDone);
        ASSERT_EQ(params.size(), c.params.size()) << c.length << " / " << c.step;
        auto it = params.begin();
        for (double expected : c.params)
            EXPECT_NEAR(*it++, expected, 1e-15);
    }
}

// The host's global tolerance is read at the time of each call for the
// closedness, point-on-curve and intersection tests; lengths and the margin
// use the copy taken at load.
class ElementTolerance : public ::testing::Test
{
protected:
    // AcGeContext::gTol is global, so it is saved here and restored in TearDown to keep one test's
    // change out of the next.
    void SetUp() override { m_saved = AcGeContext::gTol; }
    void TearDown() override { AcGeContext::gTol = m_saved; }
    AcGeTol m_saved;
};

TEST_F(ElementTolerance, GlobalToleranceChangesTheLiveTestsButNotTheLoadedCopy)
{
    // The loaded copy is read before gTol changes, so it can be compared against its value
    // afterwards.
    const double loaded = g_tolerance.equalPoint();
    std::unique_ptr<CQvlElement> e(Line(0, 0, 1, 0));
    // The gap of 0.05 between the lines is beyond the default point tolerance but within the 0.1
    // set below.
    std::unique_ptr<CQvlElement> above(Line(0.5, 0.05, 0.5, 1.0));
    double param = 0.0;
    ASSERT_FALSE(e->ParamOf(AcGePoint2d(0.5, 0.01), param));
    ASSERT_FALSE(e->IsClosed());
    std::list<double> own, other;
    ASSERT_FALSE(e->IntersectParams(*above, own, other));

    // From here on, point-equality tests made at call time use 0.1.
    AcGeContext::gTol.setEqualPoint(0.1);
    // The point 0.01 off the line now counts as on it, and projects to parameter 0.5.
    EXPECT_TRUE(e->ParamOf(AcGePoint2d(0.5, 0.01), param));
    EXPECT_DOUBLE_EQ(param, 0.5);
    EXPECT_TRUE(e->IntersectParams(*above, own, other));
    // The 0.05-long line has ends closer than 0.1, so it now reports closed.
    std::unique_ptr<CQvlElement> shortLine(Line(0, 0, 0.05, 0));
    EXPECT_TRUE(shortLine->IsClosed());
    EXPECT_TRUE(shortLine->IsInteriorParam(0.0)); // a closed element has no ends

    EXPECT_EQ(g_tolerance.equalPoint(), loaded);
    // An element built after the change has the same length and margin, because both come from the
    // loaded copy and not from gTol.
    std::unique_ptr<CQvlElement> later(Line(0, 0, 1, 0));
    EXPECT_EQ(later->m_length, e->m_length);
    EXPECT_EQ(later->m_paramEpsilon, e->m_paramEpsilon);
}

TEST_F(ElementTolerance, LoadedCopyIsTheHostDefault)
{
    // The loaded copy matches a default-constructed AcGeTol in both point and vector equality.
    EXPECT_EQ(g_tolerance.equalPoint(), AcGeTol().equalPoint());
    EXPECT_EQ(g_tolerance.equalVector(), AcGeTol().equalVector());
}

// The id counter goes on from the greatest int32 at the least, without
// overflowing; the test puts the counter back where it was.
TEST(ElementIds, CounterWrapsFromTheGreatestToTheLeastId)
{
    const std::int32_t saved = g_elementIdCounter;
    // Starting at max - 1 makes the next id exactly the int32 maximum.
    g_elementIdCounter = std::numeric_limits<std::int32_t>::max() - 1;
    std::unique_ptr<CQvlElement> last(Line(0, 0, 1, 0));
    std::unique_ptr<CQvlElement> wrapped(Point(0, 0));
    std::unique_ptr<CQvlElement> next(Line(0, 0, 1, 1));
    EXPECT_EQ(last->m_id, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(wrapped->m_id, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(next->m_id, std::numeric_limits<std::int32_t>::min() + 1);
    // EXPECT does not end the test early, so this restore always runs and later tests see the
    // saved counter.
    g_elementIdCounter = saved;
}

} // namespace
