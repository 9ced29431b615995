// Union of areas in process: one growth pass on its own, and what goes into
// the two id lists when the drawing refuses the new polylines.

#include <gtest/gtest.h>

#include <algorithm>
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

    EXPECT_TRUE(GrowUnion(shape, areas.index, areas.slots));
    EXPECT_DOUBLE_EQ(bg::area(shape), 4.0);
    EXPECT_EQ(areas.Remaining(), (std::vector<std::size_t>{2, 3, 4, 5}));

    EXPECT_TRUE(GrowUnion(shape, areas.index, areas.slots));
    EXPECT_DOUBLE_EQ(bg::area(shape), 5.0);
    EXPECT_EQ(areas.Remaining(), (std::vector<std::size_t>{2, 3, 4}));

    EXPECT_FALSE(GrowUnion(shape, areas.index, areas.slots));
    EXPECT_DOUBLE_EQ(bg::area(shape), 5.0);
    EXPECT_EQ(areas.Remaining(), (std::vector<std::size_t>{2, 3, 4}));
}

TEST(GrowUnion, AnAreaEqualToTheShapeIsTakenOutWithoutAMerge)
{
    const QvlPolygonItemList items = {{AcDbObjectId(), Rect(0, 0, 2, 2)}};
    AreaIndex areas(items);
    QvlPolygon shape = Rect(0, 0, 2, 2);
    EXPECT_FALSE(GrowUnion(shape, areas.index, areas.slots));
    EXPECT_TRUE(areas.index.empty());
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
