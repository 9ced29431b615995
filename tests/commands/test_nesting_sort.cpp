// Nesting sort: levels and order of the items of one group, in process.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "QvlNestingSort.h"

namespace
{

// Items are told apart by their ids; these ids name no database object and
// are only compared.
char g_idTags[64];
AcDbObjectId FakeId(int k)
{
    return AcDbObjectId(reinterpret_cast<AcDbStub*>(&g_idTags[k]));
}

QvlPolygon Poly(std::vector<QvlPoint> outer, std::vector<std::vector<QvlPoint>> holes = {})
{
    QvlPolygon p;
    p.outer().assign(outer.begin(), outer.end());
    for (const auto& h : holes)
    {
        p.inners().emplace_back();
        p.inners().back().assign(h.begin(), h.end());
    }
    bg::correct(p);
    return p;
}

QvlPolygon Rect(double x0, double y0, double x1, double y1)
{
    return Poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

struct SortCase
{
    const char* name;
    std::vector<std::pair<std::string, QvlPolygon>> input; // argument order
    std::vector<std::pair<std::string, int>> expected;     // output order and levels
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A U open to the top: outer [0,10]x[0,10] less the notch [2,8]x[2,10];
// area 52, centroid (5, 212/52) lies in the notch, outside the U.
QvlPolygon UShape()
{
    return Poly({{0, 0}, {10, 0}, {10, 10}, {8, 10}, {8, 2}, {2, 2}, {2, 10}, {0, 10}});
}

std::vector<SortCase> SortCases()
{
    return {
        {"ThreeNestedSquares",
         {{"mid", Rect(1, 1, 9, 9)}, {"inner", Rect(4, 4, 6, 6)}, {"outer", Rect(0, 0, 10, 10)}},
         {{"outer", 0}, {"mid", 1}, {"inner", 2}}},
        {"TwoSeparateInsideOne",
         {{"b", Rect(6, 6, 9, 9)}, {"big", Rect(0, 0, 10, 10)}, {"a", Rect(1, 1, 3, 3)}},
         {{"big", 0}, {"a", 1}, {"b", 1}}},
        {"EqualAreaOnTopOfEachOther",
         {{"p", Rect(0, 0, 2, 2)}, {"q", Rect(0, 0, 2, 2)}},
         {{"p", 0}, {"q", 0}}},
        {"EqualAreaStrictlyInsideEachOther", // shifted copy whose centroid is inside
         {{"p", Rect(0, 0, 4, 4)}, {"q", Rect(1, 1, 5, 5)}},
         {{"p", 0}, {"q", 0}}},
        {"ReferencePointOnBoundary", // centroid (0,1) lies on the big square's edge
         {{"small", Rect(-1, 0, 1, 2)}, {"big", Rect(0, 0, 10, 10)}},
         {{"small", 0}, {"big", 0}}},
        {"ReferencePointInHole",
         {{"frame", Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{1, 1}, {1, 9}, {9, 9}, {9, 1}}})},
          {"inHole", Rect(4, 4, 5, 5)},
          {"inBand", Rect(0.2, 0.2, 0.8, 0.8)}},
         {{"inHole", 0}, {"frame", 0}, {"inBand", 1}}},
        {"ConcaveCentroidOutside", // the U is counted inside the bar through its centroid only
         {{"bar", Rect(3, 3, 7, 17)}, {"u", UShape()}},
         {{"bar", 0}, {"u", 1}}},
        {"ConcaveCentroidOutsideLarge", // inside the big square both ways
         {{"u", UShape()}, {"big", Rect(-1, -1, 11, 11)}},
         {{"big", 0}, {"u", 1}}},
        {"OverlappingContainersBothCount", // not nested in each other
         {{"c1", Rect(0, 0, 10, 6)}, {"c2", Rect(0, 4, 10, 10)}, {"d", Rect(4, 4.5, 6, 5.5)}},
         {{"c1", 0}, {"c2", 0}, {"d", 2}}},
        {"EqualLevelByAreaThenArgumentOrder",
         {{"a", Rect(0, 0, 2, 2)}, {"b", Rect(10, 0, 11, 1)}, {"c", Rect(20, 0, 22, 2)}, {"d", Rect(30, 0, 31, 1)}},
         {{"b", 0}, {"d", 0}, {"a", 0}, {"c", 0}}},
        {"LevelsInterleaveAreas", // a small level-0 item comes before a big level-1 one
         {{"tiny", Rect(50, 50, 51, 51)}, {"huge", Rect(0, 0, 40, 40)}, {"mid", Rect(1, 1, 30, 30)}},
         {{"tiny", 0}, {"huge", 0}, {"mid", 1}}},
        {"ItemWithoutOutline", // an open polyline: net area 0, contained by nothing
         {{"big", Rect(-5, -5, 5, 5)}, {"open", QvlPolygon()}, {"small", Rect(-1, -1, 1, 1)}},
         {{"open", 0}, {"big", 0}, {"small", 1}}},
        {"NotANumberVertex", // takes no part in the nesting, sorts as area 0
         {{"big", Rect(-5, -5, 5, 5)}, {"nan", Poly({{0, 0}, {1, 0}, {kNaN, 1}, {0, 1}})}, {"small", Rect(-1, -1, 1, 1)}},
         {{"nan", 0}, {"big", 0}, {"small", 1}}},
        {"InfiniteVertex",
         {{"inf", Poly({{0, 0}, {kInf, 0}, {1, 1}, {0, 1}})}, {"big", Rect(-5, -5, 5, 5)}, {"small", Rect(-1, -1, 1, 1)}},
         {{"inf", 0}, {"big", 0}, {"small", 1}}},
        {"DegenerateZeroArea", // collinear: its first point stands for it
         {{"line", Poly({{1, 1}, {2, 1}, {3, 1}})}, {"big", Rect(0, 0, 10, 10)}},
         {{"big", 0}, {"line", 1}}},
    };
}

class NestingSortTable : public ::testing::TestWithParam<SortCase>
{
};

TEST_P(NestingSortTable, LevelsAndOrder)
{
    const SortCase& c = GetParam();
    QvlPolygonItemList items;
    std::map<const AcDbStub*, std::string> names;
    int k = 0;
    for (const auto& in : c.input)
    {
        QvlPolygonItem item;
        item.m_id = FakeId(k++);
        item.m_polygon = in.second;
        item.m_level = 7; // rewritten by the sort
        names[item.m_id.stub()] = in.first;
        items.push_back(item);
    }
    ASSERT_EQ(kStatusDone, SortByNesting(items));
    ASSERT_EQ(c.input.size(), items.size());
    std::vector<std::pair<std::string, int>> got;
    for (const auto& item : items)
        got.emplace_back(names[item.m_id.stub()], item.m_level);
    EXPECT_EQ(c.expected, got);
}

INSTANTIATE_TEST_SUITE_P(Cases, NestingSortTable, ::testing::ValuesIn(SortCases()),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

TEST(NestingSort, EmptyListIsLeftEmpty)
{
    QvlPolygonItemList items;
    EXPECT_EQ(kStatusEmpty, SortByNesting(items));
    EXPECT_TRUE(items.empty());
}

TEST(NestingSort, NetAreaCountsHoles)
{
    // A 10x10 frame around an 8x8 hole has net area 36, less than a 7x7
    // square (49): the square sorts after it, and the frame cannot contain it.
    QvlPolygonItem frame{FakeId(0), Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{1, 1}, {1, 9}, {9, 9}, {9, 1}}})};
    QvlPolygonItem square{FakeId(1), Rect(20, 0, 27, 7)};
    EXPECT_DOUBLE_EQ(36.0, NestingArea(frame.m_polygon));
    EXPECT_TRUE(PolygonAreaComp(frame, square));
    EXPECT_FALSE(PolygonAreaComp(square, frame));
    EXPECT_FALSE(PolygonAreaComp(frame, frame));
}

TEST(NestingSort, GridOfNestedTriplesAtScale)
{
    // 40 x 40 cells, each holding squares of side 8, 4 and 1 nested in one
    // another, in an argument order that changes from cell to cell; every
    // cell must come out as levels 0, 1, 2 whatever the packing of the index.
    QvlPolygonItemList items;
    const double margins[3] = {1.0, 3.0, 4.5};
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            for (int r = 0; r < 3; ++r)
            {
                const double x = i * 10.0, y = j * 10.0, m = margins[(r + i + j) % 3];
                items.push_back({FakeId(0), Rect(x + m, y + m, x + 10 - m, y + 10 - m)});
            }
    ASSERT_EQ(kStatusDone, SortByNesting(items));
    ASSERT_EQ(4800u, items.size());
    int count[3] = {0, 0, 0};
    int previousLevel = 0;
    double previousArea = 0.0;
    for (const auto& item : items)
    {
        const double area = NestingArea(item.m_polygon);
        const int expectedLevel = area > 60 ? 0 : (area > 10 ? 1 : 2);
        ASSERT_EQ(expectedLevel, item.m_level) << area;
        ASSERT_GE(item.m_level, previousLevel);
        if (item.m_level == previousLevel)
        {
            ASSERT_GE(area, previousArea);
        }
        previousLevel = item.m_level;
        previousArea = area;
        ++count[item.m_level];
    }
    EXPECT_EQ(1600, count[0]);
    EXPECT_EQ(1600, count[1]);
    EXPECT_EQ(1600, count[2]);
}

} // namespace

namespace
{

// The sort as plainly as it can be said: stable sort by net area, every pair
// tested, stable sort by level. The reference point of an item without
// outline or with coordinates that are not numbers is left out.
QvlPolygonItemList PlainNestingSort(QvlPolygonItemList items)
{
    items.sort(PolygonAreaComp);
    for (auto& item : items)
        item.m_level = 0;
    for (auto& c : items)
    {
        if (!HasNestingOutline(c.m_polygon))
            continue;
        for (auto& d : items)
        {
            if (&c == &d || !HasNestingOutline(d.m_polygon))
                continue;
            if (NestingArea(c.m_polygon) > NestingArea(d.m_polygon) &&
                bg::within(GetReferencePoint(d.m_polygon), c.m_polygon))
                ++d.m_level;
        }
    }
    items.sort(NestingLevelComp);
    return items;
}

// Random triangles, rectangles and L shapes, many nested or overlapping,
// with repeated areas, against the plain version.
TEST(NestingSort, AgreesWithThePlainVersionOnRandomGroups)
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> coordinate(0, 40), size(1, 20), kind(0, 3);
    for (int round = 0; round < 30; ++round)
    {
        QvlPolygonItemList items;
        const int n = 50 + round * 10;
        for (int k = 0; k < n; ++k)
        {
            const double x = coordinate(random), y = coordinate(random), w = size(random), h = size(random);
            QvlPolygon p;
            switch (kind(random))
            {
            case 0:
                p = Rect(x, y, x + w, y + h);
                break;
            case 1:
                p = Poly({{x, y}, {x + w, y}, {x, y + h}});
                break;
            case 2:
                p = Poly({{x, y}, {x + w, y}, {x + w, y + 1}, {x + 1, y + 1}, {x + 1, y + h}, {x, y + h}});
                break;
            default:
                p = QvlPolygon(); // an open polyline
                break;
            }
            items.push_back({FakeId(k % 64), p});
        }
        const QvlPolygonItemList expected = PlainNestingSort(items);
        ASSERT_EQ(kStatusDone, SortByNesting(items));
        ASSERT_EQ(expected.size(), items.size());
        auto e = expected.begin();
        int position = 0;
        for (auto it = items.begin(); it != items.end(); ++it, ++e, ++position)
        {
            ASSERT_EQ(e->m_level, it->m_level) << "round " << round << " position " << position;
            ASSERT_TRUE(bg::equals(e->m_polygon, it->m_polygon) ||
                        (e->m_polygon.outer().empty() && it->m_polygon.outer().empty()))
                << "round " << round << " position " << position;
            ASSERT_EQ(e->m_id, it->m_id) << "round " << round << " position " << position;
        }
    }
}

} // namespace
