// Element splitting: thinning of parameters, pieces, own parameters,
// division by length.
#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "QvlElementSplit.h"
#include "test_element_util.h"

using qvltest::Line;
using qvltest::OwnedList;
using qvltest::Point;

namespace
{

// An infinite margin puts every inner parameter within reach of the first one kept, so thinning
// leaves only the first and the last; it is also the direction for stepping the margin one double
// upward.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The expected end points of one line piece, from (x1, y1) at its start to (x2, y2) at its end.
struct Segment
{
    double x1, y1, x2, y2;
};

// The count is checked with ASSERT before the loop so the iterator never runs past the list; that
// ASSERT returns only from this helper, and the calling test goes on. Pieces are compared in list
// order: each must be a line whose start and end lie within tol of the expected segment.
void ExpectPieces(const QvlElementList& pieces, const std::vector<Segment>& expected, double tol = 1e-12)
{
    ASSERT_EQ(pieces.size(), expected.size());
    auto it = pieces.begin();
    for (const Segment& s : expected)
    {
        const CQvlElement& e = **it++;
        EXPECT_EQ(e.m_type, kElementLine);
        EXPECT_NEAR(e.StartPoint().x, s.x1, tol);
        EXPECT_NEAR(e.StartPoint().y, s.y1, tol);
        EXPECT_NEAR(e.EndPoint().x, s.x2, tol);
        EXPECT_NEAR(e.EndPoint().y, s.y2, tol);
    }
}

// From the table: the list is sorted, repeated values collapse, and an inner value closer than the
// margin to the previous kept value is dropped. An inner value close to the last is dropped
// instead of the last, and the first and last always stay. Example with margin 0.1 on {0, 0.06,
// 0.12, 0.18, 1}: 0.06 is 0.06 from 0 and goes, 0.12 is 0.12 from 0 and stays, 0.18 is 0.06 from
// 0.12 and goes, giving {0, 0.12, 1}. An empty list gives kStatusEmpty.
TEST(SortAndThinParams, Table)
{
    struct Case
    {
        const char* what;
        std::list<double> in;
        double margin;
        std::list<double> out;
    };
    const Case cases[] = {
        {"well apart", {0, 0.5, 1}, 0.1, {0, 0.5, 1}},
        {"out of order and repeated", {1, 0.5, 0, 0.5, 0.25, 0.5}, 0.1, {0, 0.25, 0.5, 1}},
        {"close to the first", {0, 0.05, 0.5, 1}, 0.1, {0, 0.5, 1}},
        {"close to the last, dropped for it", {0, 0.5, 0.95, 1}, 0.1, {0, 0.5, 1}},
        {"only inner one close to the last", {0, 0.95, 1}, 0.1, {0, 1}},
        {"measured from the previous kept one", {0, 0.06, 0.12, 0.18, 1}, 0.1, {0, 0.12, 1}},
        {"first and last always stay", {0, 0.05}, 0.1, {0, 0.05}},
        {"first and last equal", {0.3, 0.3}, 0.1, {0.3, 0.3}},
        {"all within the margin", {0, 0.01, 0.02, 0.03}, 0.1, {0, 0.03}},
        {"single", {0.3}, 0.1, {0.3}},
        {"infinite margin", {0, 0.2, 0.4, 1}, kInf, {0, 1}},
    };
    for (const Case& c : cases)
    {
        std::list<double> params = c.in;
        EXPECT_EQ(SortAndThinParams(params, c.margin), kStatusDone) << c.what;
        EXPECT_EQ(params, c.out) << c.what;
    }
    std::list<double> none;
    EXPECT_EQ(SortAndThinParams(none, 0.1), kStatusEmpty);
}

// p and q are within a factor of two of each other, so q - p is exact and d equals their gap. A
// gap of exactly the margin keeps both, so the drop test is strict. With the margin one double
// above d, q falls inside it and is dropped.
TEST(SortAndThinParams, DifferenceOfExactlyTheMarginKeepsBoth)
{
    const double p = 0.5;
    const double q = 0.5 + 3e-7;
    const double d = q - p; // exact (Sterbenz)
    std::list<double> params{0, p, q, 1};
    SortAndThinParams(params, d);
    EXPECT_EQ(params, (std::list<double>{0, p, q, 1}));
    params = {0, p, q, 1};
    SortAndThinParams(params, std::nextafter(d, kInf));
    EXPECT_EQ(params, (std::list<double>{0, p, 1}));
}

// The parameter list is consumed. Pieces go after whatever the output list already holds, and they
// get consecutive ids above the element's own. Their lengths are computed afresh: 5.0 for each
// half of the 10-long line.
TEST(SplitElement, OneInnerParameterGivesTwoPiecesFromStartToEnd)
{
    std::unique_ptr<CQvlElement> e(Line(0, 0, 10, 0));
    OwnedList pieces{Point(-1, -1)}; // pieces are appended after what is there
    std::list<double> params{0.5};
    EXPECT_EQ(SplitElement(*e, params, pieces.list), kStatusDone);
    EXPECT_TRUE(params.empty());
    ASSERT_EQ(pieces.list.size(), 3u);
    // A view of only the new pieces, skipping the point that was already there; the OwnedList
    // still owns all three.
    QvlElementList made(std::next(pieces.list.begin()), pieces.list.end());
    ExpectPieces(made, {{0, 0, 5, 0}, {5, 0, 10, 0}});
    EXPECT_GT(made.front()->m_id, e->m_id);
    EXPECT_EQ(made.back()->m_id, made.front()->m_id + 1);
    EXPECT_DOUBLE_EQ(made.front()->m_length, 5.0);
    // The element itself is untouched.
    EXPECT_EQ(e->StartPoint().x, 0.0);
    EXPECT_EQ(e->EndPoint().x, 10.0);
}

// m_paramEpsilon is pinned at 1e-7 for this length-10 line. Bounds, and parameters within it of
// the bounds, give one whole-line piece. Two cuts closer than it merge into one cut at 0.5. Cuts 4
// eps apart leave a middle piece 40 eps long, which is 4 eps times the length of 10.
TEST(SplitElement, PiecesAndTheirNumberByParameters)
{
    // Line of length 10: the margin is 1e-7 in parameter.
    std::unique_ptr<CQvlElement> probe(Line(0, 0, 10, 0));
    const double eps = probe->m_paramEpsilon;
    ASSERT_NEAR(eps, 1e-7, 1e-20);
    struct Case
    {
        const char* what;
        std::list<double> params;
        std::vector<Segment> pieces;
    };
    const Case cases[] = {
        {"lower bound", {0.0}, {{0, 0, 10, 0}}},
        {"upper bound", {1.0}, {{0, 0, 10, 0}}},
        {"within the margin of the lower bound", {eps / 2}, {{0, 0, 10, 0}}},
        {"within the margin of the upper bound", {1 - eps / 2}, {{0, 0, 10, 0}}},
        {"two inner, out of order and repeated", {0.75, 0.25, 0.75}, {{0, 0, 2.5, 0}, {2.5, 0, 7.5, 0}, {7.5, 0, 10, 0}}},
        {"two inner closer than the margin", {0.5, 0.5 + eps / 2}, {{0, 0, 5, 0}, {5, 0, 10, 0}}},
        {"two inner farther than the margin", {0.5, 0.5 + 4 * eps}, {{0, 0, 5, 0}, {5, 0, 5 + 40 * eps, 0}, {5 + 40 * eps, 0, 10, 0}}},
        {"last inner close to the upper bound", {0.5, 1 - eps / 2}, {{0, 0, 5, 0}, {5, 0, 10, 0}}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CQvlElement> e(Line(0, 0, 10, 0));
        // Snapshot of the global id counter: each piece, even the single whole-element piece,
        // takes the next id in order.
        const std::int32_t counter = g_elementIdCounter;
        OwnedList pieces;
        std::list<double> params = c.params;
        EXPECT_EQ(SplitElement(*e, params, pieces.list), kStatusDone) << c.what;
        EXPECT_TRUE(params.empty()) << c.what;
        SCOPED_TRACE(c.what);
        ExpectPieces(pieces.list, c.pieces, 1e-12);
        // Fresh, growing ids, also when the one piece is the whole element.
        std::int32_t id = counter;
        for (const CQvlElement* piece : pieces.list)
            EXPECT_EQ(piece->m_id, ++id);
    }
}

// With nothing to cut at, no piece is made and no id is spent from the global counter.
TEST(SplitElement, EmptyParameterListMakesNothing)
{
    std::unique_ptr<CQvlElement> e(Line(0, 0, 10, 0));
    OwnedList pieces;
    std::list<double> params;
    const std::int32_t counter = g_elementIdCounter;
    EXPECT_EQ(SplitElement(*e, params, pieces.list), kStatusEmpty);
    EXPECT_TRUE(pieces.list.empty());
    EXPECT_EQ(g_elementIdCounter, counter);
}

// The cuts come from m_splitParams, which is a std::set, so they are ordered there and not by
// insertion. On the length-8 vertical line, 0.25 and 0.75 cut at y = 2 and y = 6, and the set is
// cleared afterwards. A later call with an empty set appends nothing. The set {0, 1} still yields
// one copy with a fresh id.
TEST(SplitAtOwnParams, SplitsAtItsSetAndClearsIt)
{
    std::unique_ptr<CQvlElement> e(Line(0, 0, 0, 8));
    e->m_splitParams = {0.75, 0.25};
    OwnedList pieces;
    EXPECT_EQ(e->SplitAtOwnParams(pieces.list), kStatusDone);
    EXPECT_TRUE(e->m_splitParams.empty());
    ExpectPieces(pieces.list, {{0, 0, 0, 2}, {0, 2, 0, 6}, {0, 6, 0, 8}});

    // Nothing to split at.
    EXPECT_EQ(e->SplitAtOwnParams(pieces.list), kStatusEmpty);
    EXPECT_EQ(pieces.list.size(), 3u);

    // Only at its own bounds: one copy with a new id.
    e->m_splitParams = {0.0, 1.0};
    EXPECT_EQ(e->SplitAtOwnParams(pieces.list), kStatusDone);
    ASSERT_EQ(pieces.list.size(), 4u);
    EXPECT_GT(pieces.list.back()->m_id, e->m_id);
    EXPECT_EQ(pieces.list.back()->EndPoint().y, 8.0);
}

// A point element gives no pieces; its parameters are cleared all the same.
TEST(SplitAtOwnParams, PointElementOnlyLosesItsParameters)
{
    std::unique_ptr<CQvlElement> p(Point(1, 1));
    p->m_splitParams = {0.5};
    OwnedList pieces;
    EXPECT_EQ(p->SplitAtOwnParams(pieces.list), kStatusEmpty);
    EXPECT_TRUE(p->m_splitParams.empty());
    EXPECT_TRUE(pieces.list.empty());
}

// The test expects the list's ids to be unchanged after the call, and the line's m_splitParams
// still to hold 0.5.
TEST(SplitAllElements, LeavesLineAndPointElementsAsTheyAre)
{
    OwnedList owned{Line(0, 0, 1, 0), Point(3, 3), Line(0, 0, 0, 1)};
    owned.list.front()->m_splitParams = {0.5};
    const std::vector<int> ids = owned.Ids();
    EXPECT_EQ(SplitAllElements(owned.list), kStatusDone);
    EXPECT_EQ(owned.Ids(), ids);
    EXPECT_EQ(owned.list.front()->m_splitParams, (std::set<double>{0.5}));
}

TEST(DivideByLength, PointCountAndSpacing)
{
    struct Case
    {
        double length;
        double step;
        std::size_t points;
        bool slanted; // else along +x from the origin, so the length is exact
    };
    const Case cases[] = {
        {0.0007, 0.0005, 2, false}, {0.00075, 0.0005, 3, false}, {0.0009, 0.0005, 3, false},
        {0.001, 0.0005, 3, false},
        {0.0003, 0.0005, 2, false}, // n rounds to 0 and is taken as 1
        {0.0009, 0.0005, 3, true},  {0.002, 0.0005, 5, true}, {1.0, 0.3, 4, true}, {1.0, 0.2, 6, true},
    };
    for (const Case& c : cases)
    {
        // Slanted cases start at (5, 5) and run along (0.6, -0.8), a unit direction, so the length
        // is c.length up to rounding.
        const double x0 = c.slanted ? 5 : 0;
        const double y0 = c.slanted ? 5 : 0;
        const double dx = c.slanted ? c.length * 0.6 : c.length;
        const double dy = c.slanted ? -c.length * 0.8 : 0;
        std::unique_ptr<CQvlElement> e(Line(x0, y0, x0 + dx, y0 + dy));
        std::list<AcGePoint2d> points{AcGePoint2d(-1, -1)}; // appended to, not cleared
        EXPECT_EQ(e->DivideByLength(c.step, points), kStatusDone);
        ASSERT_EQ(points.size(), c.points + 1) << c.length;
        points.pop_front();
        // n intervals between c.points points. Point k is expected at the start plus k/n of the
        // run.
        const double n = static_cast<double>(c.points - 1);
        std::size_t k = 0;
        for (const AcGePoint2d& p : points)
        {
            EXPECT_NEAR(p.x, x0 + dx * k / n, 1e-12) << c.length << " point " << k;
            EXPECT_NEAR(p.y, y0 + dy * k / n, 1e-12) << c.length << " point " << k;
            ++k;
        }
        // The first and last points must equal the end points exactly, not only within 1e-12.
        EXPECT_EQ(points.front().x, x0);
        EXPECT_EQ(points.back().x, x0 + dx);
    }
}

} // namespace
