// The independent union measure (trapezoid decomposition) and the judge of
// union answers built on it, on hand-worked cases, at the origin and far
// from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "qvl_union_checks.h"
#include "qvl_union_oracle.h"

namespace
{

using qvloracle::Link;
using qvloracle::Polygon;
using qvloracle::Pt;
using qvloracle::Ring;

Ring Rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Polygon Poly(Ring outer, std::vector<Ring> holes = {})
{
    return {std::move(outer), std::move(holes)};
}

// Moves every vertex by (d, d): the same drawing far from the origin. The
// cases use coordinates that stay exact doubles there.
std::vector<Polygon> Moved(std::vector<Polygon> polygons, double d)
{
    auto move = [d](Ring& r) {
        for (Pt& p : r)
            p = {p.x + d, p.y + d};
    };
    for (Polygon& p : polygons)
    {
        move(p.outer);
        for (Ring& h : p.holes)
            move(h);
    }
    return polygons;
}

struct MeasureCase
{
    const char* name;
    std::vector<Polygon> polygons; // two
    double unionArea;
    double commonArea;
    Link link;
};

void PrintTo(const MeasureCase& c, std::ostream* os)
{
    *os << c.name;
}

const double kTiny = std::ldexp(1.0, -50); // a run of 1/2^50 over a unit edge

std::vector<MeasureCase> MeasureCases()
{
    const Ring diamond = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    return {
        {"HalfOverlappingSquares", {Poly(Rect(0, 0, 1, 1)), Poly(Rect(0.5, 0, 1.5, 1))}, 1.5, 0.5, Link::kCertain},
        {"SharedEdge", {Poly(Rect(0, 0, 1, 1)), Poly(Rect(1, 0, 2, 1))}, 2.0, 0.0, Link::kNone},
        {"SharedCorner", {Poly(Rect(0, 0, 1, 1)), Poly(Rect(1, 1, 2, 2))}, 2.0, 0.0, Link::kNone},
        {"PartOfAnEdgeShared", {Poly(Rect(0, 0, 2, 2)), Poly(Rect(2, 0.5, 3, 1.5))}, 5.0, 0.0, Link::kNone},
        {"Contained", {Poly(Rect(0, 0, 4, 4)), Poly(Rect(1, 1, 2, 2))}, 16.0, 1.0, Link::kNone},
        {"ContainedTouchingTheBoundary", {Poly(Rect(0, 0, 4, 4)), Poly(Rect(0, 1, 2, 2))}, 16.0, 2.0, Link::kNone},
        {"Equal", {Poly(Rect(0, 0, 1, 1)), Poly({{1, 1}, {0, 1}, {0, 0}, {1, 0}})}, 1.0, 1.0, Link::kNone},
        // The diamond |x| + |y| <= 1 and the unit square share the triangle
        // (0,0) (1,0) (0,1).
        {"DiamondAndSquare", {Poly(diamond), Poly(Rect(0, 0, 1, 1))}, 2.5, 0.5, Link::kCertain},
        // Crossing bars: a plus sign.
        {"Cross", {Poly(Rect(0, 1, 3, 2)), Poly(Rect(1, 0, 2, 3))}, 5.0, 1.0, Link::kCertain},
        // A square in the hole of a frame, and one over the frame's inner
        // corner (3/4 of it on the frame).
        {"SquareInAFrame'sHole", {Poly(Rect(0, 0, 4, 4), {Rect(1, 1, 3, 3)}), Poly(Rect(1.5, 1.5, 2.5, 2.5))},
         13.0, 0.0, Link::kNone},
        {"SquareOverAFrame'sCorner", {Poly(Rect(0, 0, 4, 4), {Rect(1, 1, 3, 3)}), Poly(Rect(0.5, 0.5, 1.5, 1.5))},
         12.25, 0.75, Link::kCertain},
        // Squares turned 45 degrees sharing one edge exactly.
        {"TurnedSquaresSharingAnEdge",
         {Poly({{0, 0}, {1, 1}, {0, 2}, {-1, 1}}), Poly({{1, 1}, {2, 2}, {1, 3}, {0, 2}})},
         4.0, 0.0, Link::kNone},
    };
}

class UnionOracleMeasureTest : public ::testing::TestWithParam<std::tuple<MeasureCase, double>>
{
};

TEST_P(UnionOracleMeasureTest, AreasAndLinkAsWorkedByHand)
{
    const MeasureCase& c = std::get<0>(GetParam());
    const double origin = std::get<1>(GetParam());
    const std::vector<Polygon> polygons = Moved(c.polygons, origin);
    const qvloracle::Slabs slabs(polygons);
    // Sums of the pieces are off by the noise; the figures of the cases are
    // exact.
    const double tolerance = static_cast<double>(slabs.Noise()) + 1e-15;
    EXPECT_NEAR(static_cast<double>(slabs.UnionArea()), c.unionArea, tolerance);
    EXPECT_NEAR(static_cast<double>(slabs.CommonArea(0, 1)), c.commonArea, tolerance);
    const double area0 = static_cast<double>(slabs.Area(0)), area1 = static_cast<double>(slabs.Area(1));
    EXPECT_NEAR(area0 + area1 - c.commonArea, c.unionArea, tolerance);
    const auto difference = slabs.Difference({0}, {1});
    EXPECT_NEAR(static_cast<double>(difference.first), area0 - c.commonArea, tolerance);
    EXPECT_NEAR(static_cast<double>(difference.second), area1 - c.commonArea, tolerance);
    const qvloracle::Groups groups = qvloracle::OverlapGroups(slabs, polygons);
    EXPECT_EQ(groups.link[0][1], c.link);
    EXPECT_EQ(groups.certain[0] == groups.certain[1], c.link == Link::kCertain);
    EXPECT_EQ(groups.possible[0] == groups.possible[1], c.link != Link::kNone);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnionOracleMeasureTest,
                         ::testing::Combine(::testing::ValuesIn(MeasureCases()), ::testing::Values(0.0, 1e6, 1e8)),
                         [](const ::testing::TestParamInfo<std::tuple<MeasureCase, double>>& info) {
                             std::string name = std::get<0>(info.param).name;
                             name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
                             const double origin = std::get<1>(info.param);
                             return name + (origin == 0 ? "AtOrigin" : origin == 1e6 ? "At1e6" : "At1e8");
                         });

// A left edge leaning in by 2^-50 over its unit height: the common part
// (2^-51) is beyond the decomposition's noise but within what doubles of an
// answer may round away, so the pair may be read either way.
TEST(UnionOracleTest, SliverWithinRoundingIsEitherWay)
{
    const std::vector<Polygon> polygons = {Poly(Rect(0, 0, 1, 1)), Poly({{1, 0}, {2, 0}, {2, 1}, {1 - kTiny, 1}})};
    const qvloracle::Slabs slabs(polygons);
    EXPECT_NEAR(static_cast<double>(slabs.CommonArea(0, 1)), kTiny / 2, 1e-30);
    const qvloracle::Groups g = qvloracle::OverlapGroups(slabs, polygons);
    EXPECT_EQ(g.link[0][1], Link::kPossible);
    EXPECT_TRUE(g.ambiguous);
    EXPECT_NE(g.certain[0], g.certain[1]);
    EXPECT_EQ(g.possible[0], g.possible[1]);
    // Both readings pass the judge.
    const Polygon merged = Poly({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
    EXPECT_TRUE(qvloracle::JudgeUnion(polygons, {{0, 1}, {}}).faults.empty());
    EXPECT_TRUE(qvloracle::JudgeUnion(polygons, {{}, {merged}}).faults.empty());
}

TEST(UnionOracleTest, ChainsLinkThroughTheirMembersOnly)
{
    // A-B-C a chain; D touches C along an edge; E lies inside A.
    const std::vector<Polygon> polygons = {Poly(Rect(0, 0, 2, 1)), Poly(Rect(1.5, 0, 3.5, 1)), Poly(Rect(3, 0, 5, 1)),
                                           Poly(Rect(5, 0, 6, 1)), Poly(Rect(0.2, 0.2, 0.4, 0.4))};
    const qvloracle::Slabs slabs(polygons);
    const qvloracle::Groups g = qvloracle::OverlapGroups(slabs, polygons);
    EXPECT_EQ(g.certain, (std::vector<int>{0, 0, 0, 1, 2}));
    EXPECT_EQ(g.possible, g.certain);
    EXPECT_FALSE(g.ambiguous);
    EXPECT_NEAR(static_cast<double>(slabs.UnionArea({0, 1, 2})), 5.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(slabs.UnionArea()), 6.0, 1e-15);
}

TEST(UnionOracleTest, ClassifiesPoints)
{
    const Polygon frame = Poly(Rect(0, 0, 4, 4), {Rect(1, 1, 3, 3)});
    EXPECT_EQ(qvloracle::Slabs::Classify(frame, {0.5, 2}), 1);
    EXPECT_EQ(qvloracle::Slabs::Classify(frame, {2, 2}), 0);
    EXPECT_EQ(qvloracle::Slabs::Classify(frame, {5, 2}), 0);
    EXPECT_EQ(qvloracle::Slabs::Classify(frame, {1, 2}), -1);
    EXPECT_EQ(qvloracle::Slabs::Classify(frame, {4, 4}), -1);
    EXPECT_EQ(qvloracle::Slabs::Classify(frame, {4 + 1e-9, 4}, 1e-8), -1);
}

// The judge on answers made by hand: the right one passes, each kind of
// wrong one is named.
struct JudgeCase
{
    const char* name;
    std::vector<Polygon> areas;
    qvloracle::UnionAnswerShape answer;
    std::string fault; // a part of the first fault's text; empty: none
};

void PrintTo(const JudgeCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<JudgeCase> JudgeCases()
{
    const std::vector<Polygon> pair = {Poly(Rect(0, 0, 2, 2)), Poly(Rect(1, 1, 3, 3))};
    const Polygon pairUnion = Poly({{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 2}, {0, 2}});
    const std::vector<Polygon> touching = {Poly(Rect(0, 0, 1, 1)), Poly(Rect(1, 0, 2, 1))};
    // Four strips around a gap: one outline with a hole.
    const std::vector<Polygon> frame = {Poly(Rect(0, 0, 10, 2)), Poly(Rect(8, 0, 10, 10)), Poly(Rect(0, 8, 10, 10)),
                                        Poly(Rect(0, 0, 2, 10))};
    std::vector<Polygon> withEqual = {Poly(Rect(0, 0, 2, 1)), Poly(Rect(1, 0, 3, 1)), Poly(Rect(0, 0, 3, 1))};
    return {
        {"RightMerge", pair, {{}, {pairUnion}}, ""},
        {"BothAlone", pair, {{0, 1}, {}}, "overlaps area"},
        {"OneMissing", pair, {{0}, {}}, "lost area"},
        {"NothingAnswered", pair, {{}, {}}, "lost area"},
        {"MergedTooSmall", pair, {{}, {Poly(Rect(0, 0, 3, 3))}}, "area outside every input"},
        {"MergedAndOneAlone", pair, {{1}, {pairUnion}}, "overlap"},
        {"TouchingApart", touching, {{0, 1}, {}}, ""},
        {"TouchingMerged", touching, {{}, {Poly(Rect(0, 0, 2, 1))}}, "union of no group"},
        {"FrameWithItsHole", frame, {{}, {Poly(Rect(0, 0, 10, 10), {Rect(2, 2, 8, 8)})}}, ""},
        {"FrameWithoutItsHole", frame, {{}, {Poly(Rect(0, 0, 10, 10))}}, "area outside every input"},
        {"SliverHole",
         pair,
         {{}, {Poly(pairUnion.outer, {{{1.5, 1.5}, {1.5 + 1e-9, 1.5}, {1.5, 1.5 + 1e-9}}})}},
         "sliver hole"},
        {"EqualAreaAbsorbed", withEqual, {{}, {Poly(Rect(0, 0, 3, 1))}}, ""},
        {"EqualAreaAlsoAlone", withEqual, {{2}, {Poly(Rect(0, 0, 3, 1))}}, "answered alone as well"},
        {"GroupWrittenTwice", pair, {{}, {pairUnion, pairUnion}}, "written twice"},
        {"ClockwiseOutline",
         pair,
         {{}, {Poly(Ring(pairUnion.outer.rbegin(), pairUnion.outer.rend()))}},
         "not counter-clockwise"},
    };
}

class UnionJudgeTest : public ::testing::TestWithParam<JudgeCase>
{
};

TEST_P(UnionJudgeTest, NamesTheFault)
{
    const JudgeCase& c = GetParam();
    for (double origin : {0.0, 1e6, 1e8})
    {
        qvloracle::UnionAnswerShape answer = c.answer;
        answer.outlines = Moved(answer.outlines, origin);
        const qvloracle::UnionVerdict v = qvloracle::JudgeUnion(Moved(c.areas, origin), answer);
        std::string all;
        for (const std::string& f : v.faults)
            all += f + "; ";
        if (c.fault.empty())
            EXPECT_TRUE(v.faults.empty()) << "at " << origin << ": " << all;
        else
            EXPECT_NE(all.find(c.fault), std::string::npos) << "at " << origin << ": " << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, UnionJudgeTest, ::testing::ValuesIn(JudgeCases()),
                         [](const ::testing::TestParamInfo<JudgeCase>& info) { return info.param.name; });

} // namespace
