// qvl_trim_1 on layouts where the geometry library's pairwise overlays err,
// judged by geometry alone (qvl_union_checks.h): turned rectangles in every
// order, a long chain of turned strips, and turned squares of which the
// library takes one to lie within another although they overlap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_union_answer_checks.h"

namespace
{

using qvlhost::LispValue;
using qvltest::Points;

class UnionNamedTest : public qvltest::ModuleTest
{
protected:
    // Calls qvl_trim_1 on the areas in the given order and judges the
    // answer; returns the verdict.
    qvloracle::UnionVerdict RunJudged(const std::vector<Points>& group, const std::string& label)
    {
        std::vector<AcDbObjectId> ids;
        for (const Points& p : group)
            ids.push_back(qvltest::AddPolyline(p, true));
        const std::size_t before = qvltest::ModelSpaceEntities().size();
        const LispValue answer = Call(L"qvl_trim_1", {qvltest::Names(ids)});
        const qvltest::UnionAnswer got = qvltest::ReadUnionAnswer(answer, ids, before);
        EXPECT_TRUE(qvltest::MessageTexts().empty()) << label;
        return qvltest::ExpectJudgedUnion(got, qvltest::OracleAreas(group), label);
    }

    // Judges the areas in every order; each answer must merge them into
    // one group. Returns the number of orders.
    int RunEveryOrder(const std::vector<Points>& areas)
    {
        std::vector<int> order(areas.size());
        std::iota(order.begin(), order.end(), 0);
        int orders = 0;
        do
        {
            std::vector<Points> group;
            std::string label = "order";
            for (int k : order)
            {
                group.push_back(areas[k]);
                label += " " + std::to_string(k);
            }
            EXPECT_EQ(RunJudged(group, label).groups, 1u) << label;
            ++orders;
        } while (std::next_permutation(order.begin(), order.end()));
        return orders;
    }
};

// Five rectangles 2 x 1 turned 45 degrees, side by side, each overlapping
// the next: one outline in every one of the 120 orders.
TEST_F(UnionNamedTest, FiveTurnedRectanglesInEveryOrder)
{
    const std::vector<Points> rectangles = {
        {{5.3033008588991066, 5.3033008588991057},
         {6.7175144212722016, 6.7175144212722007},
         {6.0104076400856545, 7.4246212024587486},
         {4.5961940777125587, 6.0104076400856536}},
        {{6.7175144212722016, 6.7175144212722007},
         {8.1317279836452965, 8.1317279836452965},
         {7.4246212024587486, 8.8388347648318444},
         {6.0104076400856545, 7.4246212024587486}},
        {{7.4246212024587495, 7.4246212024587486},
         {8.8388347648318444, 8.8388347648318426},
         {8.1317279836452965, 9.5459415460183905},
         {6.7175144212722024, 8.1317279836452965}},
        {{6.0104076400856545, 6.0104076400856536},
         {7.4246212024587495, 7.4246212024587486},
         {6.7175144212722024, 8.1317279836452965},
         {5.3033008588991066, 6.7175144212722016}},
        {{4.9497474683058327, 4.9497474683058318},
         {6.3639610306789285, 6.3639610306789276},
         {5.6568542494923815, 7.0710678118654755},
         {4.2426406871192857, 5.6568542494923797}},
    };
    const int orders = RunEveryOrder(rectangles);
    EXPECT_EQ(orders, 120);
}

// Fifty strips turned 45 degrees about the origin, 1 wide, each 0.45
// further across than the one before, so that each overlaps the next (and
// the one after): all 500 long, and strip k 10 (k + 1) long. Given in
// order and backwards.
TEST_F(UnionNamedTest, FiftyTurnedStrips)
{
    const double c = std::sqrt(0.5);
    auto turned = [c](double x, double y) { return AcGePoint2d((x - y) * c, (x + y) * c); };
    for (bool growing : {false, true})
    {
        std::vector<Points> strips;
        for (int k = 0; k < 50; ++k)
        {
            const double y0 = 0.45 * k, length = growing ? 10.0 * (k + 1) : 500.0;
            strips.push_back({turned(0, y0), turned(length, y0), turned(length, y0 + 1), turned(0, y0 + 1)});
        }
        const std::string label = growing ? "growing strips" : "equal strips";
        EXPECT_EQ(RunJudged(strips, label).groups, 1u);
        const std::vector<Points> backwards(strips.rbegin(), strips.rend());
        RunJudged(backwards, label + " given backwards");
    }
}

// Three turned squares of a chain: the library's relate takes the first to
// lie within the third although they share only a quarter.
TEST_F(UnionNamedTest, ThreeTurnedSquaresOfAChain)
{
    const std::vector<Points> squares = {
        {{-30.365803328114879, 43.509341310468884},
         {-36.149765866803428, 51.79683489341533},
         {-44.437259449749888, 46.012872354726781},
         {-38.653296911061332, 37.725378771780335}},
        {{-34.703775232131292, 49.72496149767872},
         {-40.487737770819841, 58.012455080625166},
         {-48.775231353766301, 52.228492541936617},
         {-42.991268815077753, 43.940998958990171}},
        {{-26.027831424098469, 37.29372112325904},
         {-31.811793962787021, 45.581214706205486},
         {-40.099287545733475, 39.797252167516938},
         {-34.315325007044926, 31.509758584570491}},
    };
    EXPECT_EQ(RunEveryOrder(squares), 6);
}

} // namespace
