// qvl_sort_1 through the loaded module: one sub-list of entity names per
// nesting level, level 0 first, ascending area within a level, and the
// drawing left as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"

namespace
{

using qvlhost::LispValue;
using qvltest::MessageTexts;
using qvltest::ModelSpaceEntities;
using qvltest::Names;
using qvltest::Vertices;
using Points = std::vector<AcGePoint2d>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Points Rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Points Reversed(Points p)
{
    return Points(p.rbegin(), p.rend());
}

enum class Kind
{
    kClosed,  // closed lightweight polyline
    kOpen,    // open lightweight polyline
    kDerived, // closed polyline of a class derived from it
    kCircle,  // not a polyline at all
};

struct Entity
{
    Kind kind;
    Points points;
};

struct SortCase
{
    const char* name;
    std::vector<Entity> group;                // argument order
    std::vector<std::vector<int>> levels;     // expected answer, by index into group
};

AcDbObjectId AddEntity(const Entity& e)
{
    switch (e.kind)
    {
    case Kind::kClosed:
        return qvltest::AddPolyline(e.points, true);
    case Kind::kOpen:
        return qvltest::AddPolyline(e.points, false);
    case Kind::kDerived:
    {
        auto* derived = new AcDbQvlDerivedPolyline();
        for (unsigned int i = 0; i < e.points.size(); ++i)
            derived->addVertexAt(i, e.points[i]);
        derived->setClosed(true);
        return qvlhost::AddEntity(derived);
    }
    case Kind::kCircle:
        break;
    }
    return qvlhost::AddEntity(new AcDbCircle(AcGePoint3d(e.points[0].x, e.points[0].y, 0), 1.0));
}

std::vector<SortCase> SortCases()
{
    // A U open to the top over [0,10]x[0,10] with the notch [2,8]x[2,10]:
    // area 52, its centroid (5, 4.08) lies in the notch, outside the U.
    const Points u = {{0, 0}, {10, 0}, {10, 10}, {8, 10}, {8, 2}, {2, 2}, {2, 10}, {0, 10}};
    return {
        {"ThreeNestedSquares",
         {{Kind::kClosed, Rect(4, 4, 6, 6)}, {Kind::kClosed, Rect(0, 0, 10, 10)}, {Kind::kClosed, Rect(1, 1, 9, 9)}},
         {{1}, {2}, {0}}},
        {"TwoInsideOneByAscendingArea",
         {{Kind::kClosed, Rect(5, 5, 9, 9)}, {Kind::kClosed, Rect(1, 1, 3, 3)}, {Kind::kClosed, Rect(0, 0, 10, 10)},
          {Kind::kClosed, Rect(20, 0, 21, 1)}},
         {{3, 2}, {1, 0}}},
        {"ClockwiseOutlinesNestAlike",
         {{Kind::kClosed, Reversed(Rect(1, 1, 2, 2))}, {Kind::kClosed, Reversed(Rect(0, 0, 10, 10))}},
         {{1}, {0}}},
        {"EqualAreasNeverCountEachOther",
         {{Kind::kClosed, Rect(0, 0, 2, 2)}, {Kind::kClosed, Rect(0, 0, 2, 2)}, {Kind::kClosed, Rect(1, 1, 3, 3)}},
         {{0, 1, 2}}},
        {"CentroidOnTheBoundaryDoesNotCount",
         {{Kind::kClosed, Rect(0, 0, 10, 10)}, {Kind::kClosed, Rect(-1, 4, 1, 6)}},
         {{1, 0}}},
        // The U's centroid lies in the bar, the U does not: both on level 0.
        {"ConcaveItemOutsideTheItemHoldingItsCentroid",
         {{Kind::kClosed, u}, {Kind::kClosed, Rect(3, 3, 7, 17)}},
         {{0, 1}}},
        // A thicker U holds the U but not its centroid: level 1.
        {"ConcaveItemInsideAConcaveContainer",
         {{Kind::kClosed, u}, {Kind::kClosed, {{-1, -1}, {11, -1}, {11, 11}, {7, 11}, {7, 3}, {3, 3}, {3, 11}, {-1, 11}}}},
         {{1}, {0}}},
        // An open polyline has no outline: net area 0, inside nothing, even
        // when its points lie inside a square. Derived classes are taken,
        // other entities are not.
        {"OpenDerivedAndOtherEntities",
         {{Kind::kClosed, Rect(0, 0, 10, 10)}, {Kind::kOpen, {{1, 1}, {2, 2}, {3, 1}}}, {Kind::kCircle, {{5, 5}}},
          {Kind::kDerived, Rect(2, 2, 4, 4)}},
         {{1, 0}, {3}}},
        // A vertex that is not a number: the item stays in the answer on
        // level 0 and takes no part in the nesting of the others.
        {"NotANumberVertex",
         {{Kind::kClosed, Rect(0, 0, 10, 10)}, {Kind::kClosed, {{1, 1}, {kNaN, 1}, {2, 2}, {1, 2}}},
          {Kind::kClosed, Rect(1, 1, 2, 2)}},
         {{1, 0}, {2}}},
    };
}

void PrintTo(const SortCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.group.size() << " entities, " << c.levels.size() << " levels)";
}

class SortTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<SortCase>
{
};

TEST_P(SortTest, AnswersOneSubListPerLevel)
{
    const SortCase& c = GetParam();
    std::vector<AcDbObjectId> ids;
    for (const Entity& e : c.group)
        ids.push_back(AddEntity(e));
    const std::vector<AcDbObjectId> before = ModelSpaceEntities();
    std::vector<Points> verticesBefore;
    for (const AcDbObjectId& id : ids)
        verticesBefore.push_back(Vertices(id));

    const LispValue answer = Call(L"qvl_sort_1", {Names(ids)});

    std::vector<LispValue> levels;
    for (const std::vector<int>& level : c.levels)
    {
        std::vector<AcDbObjectId> names;
        for (int k : level)
            names.push_back(ids[k]);
        levels.push_back(Names(names));
    }
    EXPECT_EQ(answer, LispValue::List(levels)) << qvlhost::ToText(answer);
    EXPECT_TRUE(MessageTexts().empty());

    // Nothing in the drawing changes.
    EXPECT_EQ(ModelSpaceEntities(), before);
    for (std::size_t k = 0; k < ids.size(); ++k)
    {
        const Points after = Vertices(ids[k]);
        ASSERT_EQ(after.size(), verticesBefore[k].size());
        for (std::size_t i = 0; i < after.size(); ++i)
        {
            const bool same = (after[i].x == verticesBefore[k][i].x || std::isnan(after[i].x)) &&
                              after[i].y == verticesBefore[k][i].y;
            EXPECT_TRUE(same) << k << ":" << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SortTest, ::testing::ValuesIn(SortCases()),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

class SortModuleTest : public qvltest::ModuleTest
{
};

// Only circles and lines: no item, nil.
TEST_F(SortModuleTest, NoPolylineAnswersNil)
{
    const AcDbObjectId circle = qvlhost::AddEntity(new AcDbCircle(AcGePoint3d(0, 0, 0), 1.0));
    const AcDbObjectId line = qvlhost::AddEntity(new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(1, 0, 0)));
    EXPECT_EQ(Call(L"qvl_sort_1", {Names({circle, line})}), LispValue::Nil());
    EXPECT_TRUE(qvlhost::AnswerSet());
    EXPECT_TRUE(MessageTexts().empty());
}

// A grid of 20 x 20 cells, each with three nested squares, given in an
// order that changes from cell to cell: three sub-lists of 400 names each.
TEST_F(SortModuleTest, ManyCellsGiveThreeLevels)
{
    std::vector<AcDbObjectId> ids;
    std::vector<int> depth;
    const double margins[3] = {0.5, 2.0, 4.0};
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int r = 0; r < 3; ++r)
            {
                const int d = (r + i + j) % 3;
                const double x = 10.0 * i, y = 10.0 * j, m = margins[d];
                ids.push_back(qvltest::AddRectangle(x + m, y + m, x + 10 - m, y + 10 - m));
                depth.push_back(d);
            }
    const LispValue answer = Call(L"qvl_sort_1", {Names(ids)});
    ASSERT_EQ(answer.kind, LispValue::kList);
    ASSERT_EQ(answer.items.size(), 3u);
    for (int level = 0; level < 3; ++level)
    {
        ASSERT_EQ(answer.items[level].items.size(), 400u) << level;
        for (const LispValue& name : answer.items[level].items)
        {
            const AcDbObjectId id = qvlhost::Drawing()->qvlIdFromHandle(name.integer);
            const auto it = std::find(ids.begin(), ids.end(), id);
            ASSERT_NE(it, ids.end());
            EXPECT_EQ(depth[it - ids.begin()], level);
        }
    }
}

} // namespace
