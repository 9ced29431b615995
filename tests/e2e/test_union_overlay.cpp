// qvl_trim_1 where the geometry library's overlay of two areas goes wrong:
// quadrilaterals with corners a few 1e-13 off the half-unit grid, found by a
// seeded search, whose union comes out empty, as one operand alone, or as
// two polygons, or whose intersection comes out wrong. The two overlap, so
// they come back as one outline all the same, made another way when the
// overlay fails its checks; never as two areas alone. Every answer is
// checked against an independent measure of the union (convex clipping).

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_union_answer_checks.h"

namespace
{

using qvlhost::LispValue;
using qvltest::Points;

struct OverlayCase
{
    const char* name;
    std::vector<Points> group;
    std::size_t ownCount;     // areas back under their own ids
    std::size_t outlineCount; // new merged outlines
    std::vector<std::wstring> debug;
};

void PrintTo(const OverlayCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.group.size() << " areas)";
}

// Union empty; the two overlap over most of their areas.
const Points kEmptyA = {{5, 0.49999999999986749}, {2.5, 3}, {0, 0.50000000000037226}, {1.9999999999995599, -2}};
const Points kEmptyB = {{4.5, 0.50000000000027289},
                        {2, 3.4999999999998237},
                        {3.4475809467400386e-13, 0.50000000000044065},
                        {1.9999999999996796, -1.9999999999999005}};
// Union is the second operand alone (15.125 of 20.67).
const Points kOneOperandA = {
    {5, 3.5000000000000147}, {2.4999999999997606, 5.9999999999996954}, {0.5, 3.4999999999996834}, {2, 0.50000000000006117}};
const Points kOneOperandB = {
    {5.9999999999998419, 2}, {3.4999999999998002, 4.4999999999995}, {0.5, 2}, {3.5000000000002696, -1.0000000000001452}};
// Union is two polygons, the operands themselves, though they overlap by
// rounding.
const Points kTwoPolygonsA = {{4.4999999999996341, 4.4999999999995826},
                              {1, 6.5},
                              {-0.5, 3.5000000000004454},
                              {1.5, 1.5000000000004874}};
const Points kTwoPolygonsB = {
    {5, 1.0000000000003169}, {2.4999999999999774, 2.5000000000002855}, {0, -5.9681509273430743e-14}, {2.5, -2.5}};
// Areas touching within rounding: the union is right, the intersection
// comes out as the whole first operand.
const Points kTouchingA = {
    {6, 4.5000000000000355}, {4, 5.9999999999996572}, {1.0000000000001252, 4.5}, {4.5, 1}};
const Points kTouchingB = {{4.4999999999995364, 0}, {2.5000000000000724, 3}, {0.5, 0}, {2, -2}};

Points Rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

std::vector<OverlayCase> OverlayCases()
{
    return {
        {"EmptyUnion", {kEmptyA, kEmptyB}, 0, 1, {}},
        {"EmptyUnionGivenTheOtherWay", {kEmptyB, kEmptyA}, 0, 1, {}},
        {"UnionIsOneOperand", {kOneOperandA, kOneOperandB}, 0, 1, {}},
        {"UnionIsOneOperandGivenTheOtherWay", {kOneOperandB, kOneOperandA}, 0, 1, {}},
        {"UnionOfTwoPolygons", {kTwoPolygonsA, kTwoPolygonsB}, 2, 0, {}},
        // The union holds both: merged as any other pair.
        {"TouchingPairWithAFaultyIntersection", {kTouchingA, kTouchingB}, 2, 0, {}},
        // Beside a sound pair: each pair its own outline.
        {"FailedPairBesideASoundOne", {kEmptyA, kEmptyB, Rect(20, 0, 22, 2), Rect(21, 1, 23, 3)}, 0, 2, {}},
        // A third area overlapping both areas of a failed pair: whatever the
        // overlays give, every area is in some list and every merged
        // outline measures what it holds.
        {"FailedPairWithAThirdArea", {kEmptyA, kEmptyB, Rect(3, -1, 7, 1)}, 99, 99, {}},
        {"OneOperandPairWithAThirdArea", {kOneOperandA, kOneOperandB, Rect(-2, 3, 1, 7)}, 99, 99, {}},
    };
}

class UnionOverlayTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<OverlayCase>
{
};

TEST_P(UnionOverlayTest, EveryAreaInSomeListAndOutlinesMeasureTheirAreas)
{
    const OverlayCase& c = GetParam();
    std::vector<AcDbObjectId> ids;
    for (const Points& p : c.group)
        ids.push_back(qvltest::AddPolyline(p, true));
    const std::size_t before = qvltest::ModelSpaceEntities().size();

    const LispValue answer = Call(L"qvl_trim_1", {qvltest::Names(ids)});

    const qvltest::UnionAnswer got = qvltest::ReadUnionAnswer(answer, ids, before);
    // 1e-9: the areas are about 10 to 25, their corners off the grid by
    // less than 1e-12.
    qvltest::ExpectSoundUnion(got, c.group, 1e-9);
    if (c.ownCount != 99)
    {
        EXPECT_EQ(got.own.size(), c.ownCount) << qvlhost::ToText(answer);
        EXPECT_EQ(got.outlines.size(), c.outlineCount) << qvlhost::ToText(answer);
        EXPECT_EQ(qvlhost::DebugOutput(), c.debug);
    }
    EXPECT_EQ(got.holeCount, 0u);
    EXPECT_TRUE(qvltest::MessageTexts().empty());
    for (std::size_t k = 0; k < ids.size(); ++k)
    {
        EXPECT_FALSE(ids[k].isErased()) << k;
        EXPECT_EQ(qvltest::Vertices(ids[k]).size(), c.group[k].size()) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UnionOverlayTest, ::testing::ValuesIn(OverlayCases()),
                         [](const ::testing::TestParamInfo<OverlayCase>& info) { return info.param.name; });

} // namespace
