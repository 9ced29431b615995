// qvl_trim_1 does not depend on the order of its arguments: every
// permutation of a group gives the same outlines and holes as point sets,
// and each answer is sound (every area in some list, merged outlines
// measuring the union of what they hold).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_union_answer_checks.h"

namespace
{

using qvlhost::LispValue;
using qvltest::Points;

Points Rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The same point set within rounding: equal areas, and every vertex of
// each inside or on the other.
bool SamePointSet(const Points& a, const Points& b, double tolerance)
{
    if (std::fabs(std::fabs(qvltest::LoopArea(a)) - std::fabs(qvltest::LoopArea(b))) > tolerance)
        return false;
    for (const AcGePoint2d& p : a)
        if (!qvltest::InsideOrOn(p, b, tolerance))
            return false;
    for (const AcGePoint2d& p : b)
        if (!qvltest::InsideOrOn(p, a, tolerance))
            return false;
    return true;
}

struct OrderCase
{
    const char* name;
    std::vector<Points> group;
    std::vector<double> outlineAreas; // ascending, own areas and new outlines alike
    std::vector<double> holeAreas;    // ascending
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.group.size() << " areas, " << c.outlineAreas.size() << " outlines, "
        << c.holeAreas.size() << " holes)";
}

std::vector<OrderCase> OrderCases()
{
    return {
        // C overlaps A and B but lies within A and B merged.
        {"TwoSquaresAndABridgeWithinThem",
         {Rect(0, 0, 2, 2), Rect(1, 0, 3, 2), Rect(0.5, 0.5, 2.5, 1.5)},
         {6.0},
         {}},
        // D lies within the bottom strip and overlaps only E, which pokes
        // into the gap of the frame.
        {"FrameWithAreasLinkedOnlyThroughEachOther",
         {Rect(0, 0, 10, 2), Rect(8, 0, 10, 10), Rect(0, 8, 10, 10), Rect(0, 0, 2, 10), Rect(1, 1, 5, 1.8),
          Rect(1.5, 1.5, 3, 2.5)},
         {100.0},
         {35.5}},
        // Two overlapping squares inside a big one, a small square inside
        // the big one overlapping nothing: the big and the small one come
        // back under their own ids.
        {"OverlappingPairInsideAnAreaAndALoneOne",
         {Rect(0, 0, 10, 10), Rect(1, 1, 4, 4), Rect(3, 3, 6, 6), Rect(8, 8, 9, 9)},
         {1.0, 17.0, 100.0},
         {}},
        // A polyline drawn twice over: both copies overlap B.
        {"TwoEqualAreasAndOneOverlappingBoth",
         {Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), Rect(1, 0, 3, 2)},
         {6.0},
         {}},
        // A chain whose middle link lies within its neighbours merged.
        {"ChainThroughAContainedLink",
         {Rect(0, 0, 4, 2), Rect(3, 0, 7, 2), Rect(2, 0.5, 5, 1.5), Rect(6, 1, 9, 3), Rect(20, 0, 21, 1)},
         {1.0, 19.0},
         {}},
    };
}

class UnionOrderTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P(UnionOrderTest, EveryPermutationGivesTheSameOutlinesAndHoles)
{
    const OrderCase& c = GetParam();
    std::vector<int> order(c.group.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<Points> firstOutlines, firstHoles;
    bool first = true;
    do
    {
        std::vector<AcDbObjectId> ids;
        std::vector<Points> group;
        for (int k : order)
        {
            group.push_back(c.group[k]);
            ids.push_back(qvltest::AddPolyline(c.group[k], true));
        }
        const std::size_t before = qvltest::ModelSpaceEntities().size();
        const LispValue answer = Call(L"qvl_trim_1", {qvltest::Names(ids)});
        const qvltest::UnionAnswer got = qvltest::ReadUnionAnswer(answer, ids, before);
        qvltest::ExpectSoundUnion(got, group, 1e-9);

        std::vector<Points> outlines, holes;
        for (int k : got.own)
            outlines.push_back(group[k]);
        for (std::size_t o = 0; o < got.outlines.size(); ++o)
        {
            outlines.push_back(got.outlines[o]);
            for (const Points& hole : got.holesOf[o])
                holes.push_back(hole);
        }
        auto byArea = [](const Points& a, const Points& b) {
            return std::fabs(qvltest::LoopArea(a)) < std::fabs(qvltest::LoopArea(b));
        };
        std::sort(outlines.begin(), outlines.end(), byArea);
        std::sort(holes.begin(), holes.end(), byArea);

        std::string where = "order";
        for (int k : order)
            where += " " + std::to_string(k);
        ASSERT_EQ(outlines.size(), c.outlineAreas.size()) << where;
        ASSERT_EQ(holes.size(), c.holeAreas.size()) << where;
        for (std::size_t k = 0; k < outlines.size(); ++k)
            EXPECT_NEAR(std::fabs(qvltest::LoopArea(outlines[k])), c.outlineAreas[k], 1e-9) << where;
        for (std::size_t k = 0; k < holes.size(); ++k)
            EXPECT_NEAR(std::fabs(qvltest::LoopArea(holes[k])), c.holeAreas[k], 1e-9) << where;
        if (first)
        {
            firstOutlines = outlines;
            firstHoles = holes;
            first = false;
            continue;
        }
        // Same point sets, within the rounding of the overlays (the order of
        // the merges moves a computed corner by 1e-16): each outline and
        // hole matches the first permutation's of its rank by area (the
        // areas tell them apart in these groups).
        for (std::size_t k = 0; k < outlines.size(); ++k)
            EXPECT_TRUE(SamePointSet(outlines[k], firstOutlines[k], 1e-9)) << where << " outline " << k;
        for (std::size_t k = 0; k < holes.size(); ++k)
            EXPECT_TRUE(SamePointSet(holes[k], firstHoles[k], 1e-9)) << where << " hole " << k;
    } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(Groups, UnionOrderTest, ::testing::ValuesIn(OrderCases()),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

} // namespace
