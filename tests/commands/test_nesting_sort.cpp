// Nesting sort: levels and order of the items of one group, in process.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "QvlNestingSort.h"

#include <boost/geometry/algorithms/point_on_surface.hpp>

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
        // The U's centroid lies inside the bar, the U itself does not: it
        // stands in the nesting for a point of its own outline.
        {"ConcaveCentroidInsideADisjointItem",
         {{"bar", Rect(3, 3, 7, 17)}, {"u", UShape()}},
         {{"u", 0}, {"bar", 0}}},
        // The other way round: a thicker U holds the U, but not the U's
        // centroid, which lies in both notches.
        {"ConcaveItemInsideAConcaveContainer",
         {{"thick", Poly({{-1, -1}, {11, -1}, {11, 11}, {7, 11}, {7, 3}, {3, 3}, {3, 11}, {-1, 11}})},
          {"u", UShape()}},
         {{"thick", 0}, {"u", 1}}},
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

void PrintTo(const SortCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.input.size() << " areas)";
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

// The centroid when it lies strictly inside the item, else a point on its
// surface; an item without area keeps the first point of its outline.
QvlPoint PlainReferencePoint(const QvlPolygon& polygon)
{
    const QvlPoint centroid = GetReferencePoint(polygon);
    if (NestingArea(polygon) == 0.0 || bg::within(centroid, polygon))
        return centroid;
    return bg::return_point_on_surface(polygon);
}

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
                bg::within(PlainReferencePoint(d.m_polygon), c.m_polygon))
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

// Concave shapes whose centroid often lies outside them: combs, Us and
// Ls in random sizes. The reference point lies strictly inside its item,
// and is the centroid whenever the centroid does.
QvlPolygon RandomConcave(std::mt19937& random, double x, double y, double thickness = 1.0)
{
    std::uniform_real_distribution<double> size(0.5, 12.0), thin(0.05 * thickness, thickness);
    std::uniform_int_distribution<int> kind(0, 2), teeth(2, 6);
    const double t = thin(random), w = size(random), h = t + size(random);
    switch (kind(random))
    {
    case 0: // an L with arms of width t
        return Poly({{x, y}, {x + w + t, y}, {x + w + t, y + t}, {x + t, y + t}, {x + t, y + h}, {x, y + h}});
    case 1: // a U open to the top
        return Poly({{x, y}, {x + w + 2 * t, y}, {x + w + 2 * t, y + h}, {x + w + t, y + h}, {x + w + t, y + t},
                     {x + t, y + t}, {x + t, y + h}, {x, y + h}});
    default: // a comb: a back of height t, teeth of width t pointing up
    {
        const int n = teeth(random);
        const double step = t + w / n;
        std::vector<QvlPoint> outline = {{x, y}, {x + n * step, y}, {x + n * step, y + t}};
        for (int k = n - 1; k >= 0; --k)
        {
            const double left = x + k * step, right = left + t;
            outline.push_back({right, y + t});
            outline.push_back({right, y + h});
            outline.push_back({left, y + h});
            if (k > 0)
                outline.push_back({left, y + t});
        }
        return Poly(outline);
    }
    }
}

TEST(NestingReferencePoint, LiesStrictlyInsideItsItem)
{
    std::mt19937 random(77);
    int centroidOutside = 0;
    for (int k = 0; k < 400; ++k)
    {
        const QvlPolygon p = RandomConcave(random, 3.0 * k, -7.0 * k);
        ASSERT_TRUE(bg::is_valid(p)) << k << " " << bg::wkt(p);
        const QvlPoint centroid = GetReferencePoint(p);
        const QvlPoint reference = NestingReferencePoint(p);
        EXPECT_TRUE(bg::within(reference, p)) << k << " " << bg::wkt(p);
        if (bg::within(centroid, p))
        {
            EXPECT_TRUE(bg::equals(reference, centroid)) << k;
        }
        else
        {
            ++centroidOutside;
        }
    }
    EXPECT_GT(centroidOutside, 50); // the shapes do exercise the fault
}

// A square centred on `centre`, as large as it can be without meeting
// `item` (bisection to 1e-3 of the side); an empty polygon when none fits.
QvlPolygon LargestFreeSquare(const QvlPoint& centre, const QvlPolygon& item)
{
    double fits = 0.0, fails = 64.0;
    for (int k = 0; k < 40; ++k)
    {
        const double half = (fits + fails) / 2.0;
        const QvlPolygon square = Rect(centre.x() - half, centre.y() - half, centre.x() + half, centre.y() + half);
        (bg::intersects(square, item) ? fails : fits) = half;
    }
    const double half = fits * 0.999;
    if (half <= 0.0)
        return QvlPolygon();
    return Rect(centre.x() - half, centre.y() - half, centre.x() + half, centre.y() + half);
}

// Independent of how the point is chosen: an item lying within a strictly
// larger one is counted inside it, and one whose interior does not meet a
// larger item's is not. Pairs that overlap partly may go either way, so an
// item's level lies between the two counts, and equals them when it
// overlaps no larger item partly. Each cell holds a concave item and, as
// partner, a square in its notch around its centroid (larger, disjoint) or
// a band around it (larger, holding it, concave, not holding the centroid),
// or both; a few items across the cells overlap partly.
TEST(NestingSort, LevelsRespectContainmentOfConcaveItems)
{
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> partner(0, 3);
    std::uniform_real_distribution<double> anywhere(0.0, 400.0), band(0.02, 0.3);
    std::vector<QvlPolygon> shapes;
    int centroidCases = 0;
    for (int cell = 0; cell < 64; ++cell)
    {
        const double x = 50.0 * (cell % 8), y = 50.0 * (cell / 8);
        const QvlPolygon item = RandomConcave(random, x, y);
        shapes.push_back(item);
        const QvlPoint centroid = GetReferencePoint(item);
        const int kind = partner(random);
        if ((kind & 1) != 0)
        {
            const QvlPolygon square = LargestFreeSquare(centroid, item);
            if (!square.outer().empty() && bg::area(square) > bg::area(item))
            {
                shapes.push_back(square);
                ++centroidCases;
            }
        }
        if ((kind & 2) != 0)
        {
            bg::model::multi_polygon<QvlPolygon> grown;
            const double distance = band(random);
            bg::buffer(item, grown, bg::strategy::buffer::distance_symmetric<double>(distance),
                       bg::strategy::buffer::side_straight(), bg::strategy::buffer::join_miter(),
                       bg::strategy::buffer::end_flat(), bg::strategy::buffer::point_square());
            if (grown.size() == 1 && !bg::within(centroid, grown.front()))
            {
                shapes.push_back(grown.front());
                ++centroidCases;
            }
        }
    }
    for (int k = 0; k < 12; ++k)
        shapes.push_back(RandomConcave(random, anywhere(random), anywhere(random), 5.0));
    ASSERT_GT(centroidCases, 40); // the cells do exercise the fault

    QvlPolygonItemList items;
    for (std::size_t k = 0; k < shapes.size(); ++k)
        items.push_back({FakeId(static_cast<int>(k % 64)), shapes[k]});
    std::vector<int> lower(shapes.size(), 0), upper(shapes.size(), 0);
    for (std::size_t d = 0; d < shapes.size(); ++d)
        for (std::size_t c = 0; c < shapes.size(); ++c)
        {
            if (c == d || !(NestingArea(shapes[c]) > NestingArea(shapes[d])) ||
                !bg::intersects(bg::return_envelope<QvlBox>(shapes[c]), bg::return_envelope<QvlBox>(shapes[d])))
                continue;
            if (bg::within(shapes[d], shapes[c]))
                ++lower[d];
            if (bg::relate(shapes[d], shapes[c], bg::de9im::mask("T********")))
                ++upper[d];
        }
    ASSERT_EQ(kStatusDone, SortByNesting(items));
    for (const QvlPolygonItem& item : items)
    {
        std::size_t k = 0;
        while (!bg::equals(shapes[k], item.m_polygon))
            ++k;
        EXPECT_GE(item.m_level, lower[k]) << bg::wkt(item.m_polygon);
        EXPECT_LE(item.m_level, upper[k]) << bg::wkt(item.m_polygon);
    }
}

} // namespace
