// Union of areas in process: one growth pass on its own, and what goes into
// the two id lists when the drawing refuses the new polylines.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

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

// An area index over all items, as the union builds it.
struct AreaIndex
{
    explicit AreaIndex(const QvlPolygonItemList& items)
    {
        std::vector<QvlBoxValue> values;
        for (auto it = items.cbegin(); it != items.cend(); ++it)
        {
            values.emplace_back(bg::return_envelope<QvlBox>(it->m_polygon), slots.size());
            slots.emplace_back(it);
        }
        index = QvlBoxIndex(values.begin(), values.end());
    }

    // Positions (in item order) of the items still in the index, ascending.
    std::vector<std::size_t> Remaining() const
    {
        std::vector<std::size_t> left;
        for (const QvlBoxValue& v : index)
            left.push_back(v.second);
        std::sort(left.begin(), left.end());
        return left;
    }

    QvlAnySlots slots;
    QvlBoxIndex index;
};

TEST(GrowUnion, MergesOverlappingDropsEqualKeepsTheRest)
{
    const QvlPolygon start = Rect(0, 0, 3, 1);
    const QvlPolygonItemList items = {
        {AcDbObjectId(), Rect(0, 0, 3, 1)},       // 0 equal to the shape
        {AcDbObjectId(), Rect(2.5, 0, 4, 1)},     // 1 overlaps
        {AcDbObjectId(), Rect(1, 0.2, 2, 0.8)},   // 2 within the shape
        {AcDbObjectId(), Rect(-1, 0, 0, 1)},      // 3 touches
        {AcDbObjectId(), Rect(10, 0, 11, 1)},     // 4 far away
        {AcDbObjectId(), Rect(3.8, 0, 5, 1)},     // 5 reached only once 1 is merged
    };
    AreaIndex areas(items);
    QvlPolygon shape = start;
    CQvlMergedAreas merged;
    merged.Add(start);

    EXPECT_TRUE(GrowUnion(shape, areas.index, areas.slots, merged));
    EXPECT_DOUBLE_EQ(bg::area(shape), 4.0);
    EXPECT_EQ(areas.Remaining(), (std::vector<std::size_t>{2, 3, 4, 5}));

    EXPECT_TRUE(GrowUnion(shape, areas.index, areas.slots, merged));
    EXPECT_DOUBLE_EQ(bg::area(shape), 5.0);
    EXPECT_EQ(areas.Remaining(), (std::vector<std::size_t>{2, 3, 4}));

    EXPECT_FALSE(GrowUnion(shape, areas.index, areas.slots, merged));
    EXPECT_DOUBLE_EQ(bg::area(shape), 5.0);
    EXPECT_EQ(areas.Remaining(), (std::vector<std::size_t>{2, 3, 4}));
}

TEST(GrowUnion, AnAreaEqualToTheShapeIsTakenOutWithoutAMerge)
{
    const QvlPolygonItemList items = {{AcDbObjectId(), Rect(0, 0, 2, 2)}};
    AreaIndex areas(items);
    QvlPolygon shape = Rect(0, 0, 2, 2);
    CQvlMergedAreas merged;
    EXPECT_FALSE(GrowUnion(shape, areas.index, areas.slots, merged));
    EXPECT_TRUE(areas.index.empty());
}

// An area the shape has grown over still belongs to it when it overlaps one
// of the merged areas; one that overlaps none of them stays in the index.
TEST(GrowUnion, TakesOutCoveredAreasThatOverlapAMergedArea)
{
    const QvlPolygon first = Rect(0, 0, 2, 2), second = Rect(1, 0, 3, 2);
    const QvlPolygonItemList items = {
        {AcDbObjectId(), Rect(0.5, 0.5, 2.5, 1.5)}, // 0 overlaps both merged areas
        {AcDbObjectId(), Rect(0.2, 0.2, 0.4, 0.4)}, // 1 inside the first, overlaps nothing
        {AcDbObjectId(), Rect(0.1, 0.1, 0.3, 0.3)}, // 2 overlaps 1 only
    };
    AreaIndex areas(items);
    QvlPolygon shape = Rect(0, 0, 3, 2);
    CQvlMergedAreas merged;
    merged.Add(first);
    merged.Add(second);

    EXPECT_TRUE(GrowUnion(shape, areas.index, areas.slots, merged));
    EXPECT_DOUBLE_EQ(bg::area(shape), 6.0);
    EXPECT_EQ(areas.Remaining(), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(merged.Size(), 3u);
    EXPECT_FALSE(GrowUnion(shape, areas.index, areas.slots, merged));
    EXPECT_EQ(areas.Remaining(), (std::vector<std::size_t>{1, 2}));
}

// The polygon that stands for a union must hold both operands: area at least
// the larger one's and equal to the sum less the common part. Results made
// up here stand for what a faulty overlay gives back.
TEST(UnionCovers, ChoosesThePolygonHoldingBothOperands)
{
    const QvlPolygon a = Rect(0, 0, 2, 2), b = Rect(1, 0, 3, 2); // union [0,3]x[0,2], area 6
    const QvlPolygon whole = Rect(0, 0, 3, 2);
    const QvlPolygon sliver = Rect(5, 5, 5.001, 5.001);
    const QvlPolygon slightlyShort = Rect(0, 0, 2.9, 2); // larger than either, not the sum
    struct Case
    {
        const char* name;
        QvlPolygonDeque united;
        std::size_t chosen; // 99: none (the overlay failed)
    };
    const Case cases[] = {
        {"one polygon", {whole}, 0},
        {"sliver first", {sliver, whole}, 1},
        {"sliver after", {whole, sliver}, 0},
        {"empty", {}, 99},
        {"only an operand", {a}, 99},
        {"smaller than the sum", {slightlyShort}, 99},
        {"slivers only", {sliver, sliver}, 99},
        {"too large", {Rect(0, 0, 3, 2.1)}, 99},
    };
    for (const Case& c : cases)
    {
        const std::size_t got = UnionCovers(c.united, a, b);
        EXPECT_EQ(got >= c.united.size() ? 99u : got, c.chosen) << c.name;
        // The check does not depend on the order of the operands.
        const std::size_t swapped = UnionCovers(c.united, b, a);
        EXPECT_EQ(swapped >= c.united.size() ? 99u : swapped, c.chosen) << c.name;
    }
}

// Rounding grows with the magnitude of the coordinates: a union far from
// the origin passes as it does near it, a real loss fails at both places.
// Against a sliver reaching 7.5e78 a small area's share of the union lies
// far below the tolerance of the area sums; the overlay drops half of the
// small area, and the union must be refused (both operands swapped too).
TEST(UnionCovers, RefusesAUnionThatDropsTheVerticesOfAMuchSmallerOperand)
{
    QvlPolygon small, sliver;
    small.outer().assign({{0.0, -1.5}, {-9.0, 18.5}, {-10.0, -10.0}, {-0.25, -10.0}, {0.0, -1.5}});
    sliver.outer().assign({{0.0, -1.5}, {-9.0, -9.25}, {-10.0, 1e-9}, {7.4836302661856227e+78, 0.0}, {0.0, -1.5}});
    bg::correct(small);
    bg::correct(sliver);
    QvlPolygonDeque united;
    bg::union_(small, sliver, united);
    ASSERT_FALSE(united.empty());
    EXPECT_GE(UnionCovers(united, small, sliver), united.size());
    EXPECT_GE(UnionCovers(united, sliver, small), united.size());
}

TEST(UnionCovers, ToleranceFollowsTheMagnitudeOfTheCoordinates)
{
    for (const double offset : {0.0, 1e6, 1e9})
    {
        const QvlPolygon a = Rect(offset, offset, offset + 2, offset + 2);
        const QvlPolygon b = Rect(offset + 1, offset + 0.5, offset + 3, offset + 1.5);
        QvlPolygonDeque united;
        bg::union_(a, b, united);
        ASSERT_EQ(united.size(), 1u) << offset;
        EXPECT_EQ(UnionCovers(united, a, b), 0u) << offset;
        const QvlPolygonDeque lossy = {Rect(offset, offset, offset + 2.99, offset + 2)};
        EXPECT_EQ(UnionCovers(lossy, a, b), 1u) << offset;
        EXPECT_LT(UnionAreaTolerance(a, b), 1e-2) << offset;
    }
}

// The envelope query with its filter against the index's own query by
// polygon, on random boxes and random concave shapes (combs whose envelope
// holds many boxes that miss the shape).
TEST(QueryShapeHits, SameHitsInTheSameOrderAsAQueryByPolygon)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<double> place(0.0, 100.0), size(0.1, 8.0);
    for (int round = 0; round < 20; ++round)
    {
        std::vector<QvlBoxValue> values;
        for (std::size_t k = 0; k < 500; ++k)
        {
            const double x = place(random), y = place(random);
            values.emplace_back(QvlBox({x, y}, {x + size(random), y + size(random)}), k);
        }
        QvlBoxIndex index(values.begin(), values.end());
        // Remove some entries, as the union does, so that nodes are uneven.
        for (std::size_t k = 0; k < values.size(); k += 3)
            index.remove(values[k]);
        QvlPolygon comb;
        const double x0 = place(random) / 2, y0 = place(random) / 2, tooth = 1.0 + round % 4;
        comb.outer().assign({{x0, y0}, {x0 + 50, y0}, {x0 + 50, y0 + 50}});
        for (double x = x0 + 50 - tooth; x - tooth > x0 + 0.5; x -= 2 * tooth)
        {
            comb.outer().push_back({x, y0 + 50});
            comb.outer().push_back({x, y0 + 2});
            comb.outer().push_back({x - tooth, y0 + 2});
            comb.outer().push_back({x - tooth, y0 + 50});
        }
        comb.outer().push_back({x0, y0 + 50});
        bg::correct(comb);
        ASSERT_TRUE(bg::is_valid(comb));
        std::vector<QvlBoxValue> plain;
        index.query(bgi::intersects(comb), std::back_inserter(plain));
        const std::vector<QvlBoxValue> hits = QueryShapeHits(index, comb);
        ASSERT_EQ(hits.size(), plain.size()) << round;
        for (std::size_t k = 0; k < hits.size(); ++k)
            EXPECT_EQ(hits[k].second, plain[k].second) << round << " " << k;
    }
}

TEST(AreasOverlap, OnlyWhenEachHasAPartOutsideTheOther)
{
    struct Case
    {
        const char* name;
        QvlPolygon b;
        bool overlap;
    };
    const QvlPolygon a = Rect(0, 0, 2, 2);
    const Case cases[] = {
        {"partial", Rect(1, 1, 3, 3), true},
        {"edge", Rect(2, 0, 3, 2), false},
        {"corner", Rect(2, 2, 3, 3), false},
        {"inside", Rect(0.5, 0.5, 1, 1), false},
        {"inside touching", Rect(0, 0, 1, 1), false},
        {"around", Rect(-1, -1, 3, 3), false},
        {"equal", Rect(0, 0, 2, 2), false},
        {"apart", Rect(5, 5, 6, 6), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AreasOverlap(a, c.b), c.overlap) << c.name;
        EXPECT_EQ(AreasOverlap(c.b, a), c.overlap) << c.name;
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
