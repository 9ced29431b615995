// qvl_trim_1 through the loaded module: which areas are merged, what is
// written for the merged outlines and their holes, the two answer lists,
// and that the areas of the group are never touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_union_answer_checks.h"

namespace
{

using qvlhost::LispValue;
using qvltest::AddPolyline;
using qvltest::MessageTexts;
using qvltest::ModelSpaceEntities;
using qvltest::Names;
using qvltest::Vertices;
using Points = std::vector<AcGePoint2d>;
using qvltest::LoopArea;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Points Rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

bool SameVertices(const Points& a, const Points& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].x == b[i].x && a[i].y == b[i].y) && !(std::isnan(a[i].x) && std::isnan(b[i].x)))
            return false;
    return true;
}

bool IsClosedPolyline(AcDbObjectId id)
{
    const auto* polyline = AcDbPolyline::cast(qvlhost::Drawing()->qvlPeek(id));
    return polyline && polyline->isClosed();
}

// One area of a case: its vertices and whether the polyline is closed.
struct Shape
{
    Points points;
    bool closed = true;
};

// An entry of the expected outline list: an area of the group under its own
// id (source >= 0), or a new closed polyline of the given area whose holes
// are written right after it as polylines of the given areas.
struct Outline
{
    int source;
    double area;
    std::vector<double> holes;
};
Outline Own(int k) { return {k, 0.0, {}}; }
Outline New(double area, std::vector<double> holes = {}) { return {-1, area, holes}; }

struct UnionCase
{
    const char* name;
    std::vector<Shape> shapes; // the group, in argument order
    std::vector<Outline> outlines;
};

void PrintTo(const UnionCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.shapes.size() << " polylines, " << c.outlines.size() << " outlines)";
}

std::vector<UnionCase> UnionCases()
{
    // An L covering the left and top sides of [0,3]x[0,3].
    const Points leftTop = {{0, 0}, {1, 0}, {1, 2}, {3, 2}, {3, 3}, {0, 3}};
    const Points bowtie = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    return {
        {"TouchingAlongAnEdge", {{Rect(0, 0, 1, 1)}, {Rect(1, 0, 2, 1)}}, {Own(0), Own(1)}},
        {"TouchingAtAPoint", {{Rect(0, 0, 1, 1)}, {Rect(1, 1, 2, 2)}}, {Own(0), Own(1)}},
        {"ContainedWithoutTouching", {{Rect(0, 0, 10, 10)}, {Rect(2, 2, 3, 3)}}, {Own(0), Own(1)}},
        {"ContainedTouchingTheBoundary", {{Rect(2, 0, 3, 1)}, {Rect(0, 0, 10, 10)}}, {Own(0), Own(1)}},
        {"EqualOutlines", {{Rect(0, 0, 2, 2)}, {Rect(0, 0, 2, 2)}}, {Own(0), Own(1)}},
        {"TwoOverlapping", {{Rect(0, 0, 2, 2)}, {Rect(1, 1, 3, 3)}}, {New(7.0)}},
        // C's box does not meet A: C is reached by a growth pass.
        {"ChainWhoseEndMissesTheSeed",
         {{Rect(0, 0, 2, 1)}, {Rect(1.5, 0, 3.5, 1)}, {Rect(3, 0, 5, 1)}},
         {New(5.0)}},
        {"ChainGivenBackwards",
         {{Rect(3, 0, 5, 1)}, {Rect(1.5, 0, 3.5, 1)}, {Rect(0, 0, 2, 1)}},
         {New(5.0)}},
        // The third equals A and B merged: a growth pass takes it out, and
        // the merged outline stands for it.
        {"AreaEqualToTheGrownShape",
         {{Rect(0, 0, 2, 1)}, {Rect(1, 0, 3, 1)}, {Rect(0, 0, 3, 1)}},
         {New(3.0)}},
        // The third overlaps A and B but lies within their union once B has
        // been merged: it overlaps merged areas, so it is merged too, the
        // same as when it is met before B.
        {"AreaWithinTheGrownShapeIsMerged",
         {{Rect(0, 0, 2, 2)}, {Rect(1, 0, 3, 2)}, {Rect(0.5, 0.5, 2.5, 1.5)}},
         {New(6.0)}},
        {"AreaWithinTheGrownShapeGivenSecond",
         {{Rect(0, 0, 2, 2)}, {Rect(0.5, 0.5, 2.5, 1.5)}, {Rect(1, 0, 3, 2)}},
         {New(6.0)}},
        // Inside the merged outline but overlapping none of the merged areas:
        // it comes back under its own id.
        {"AreaWithinTheGrownShapeOverlappingNothingStays",
         {{Rect(0, 0, 2, 2)}, {Rect(1, 0, 3, 2)}, {Rect(0.2, 0.2, 0.8, 0.8)}},
         {Own(2), New(6.0)}},
        {"ThreeAroundAGap",
         {{Rect(0, 0, 3, 1)}, {Rect(2, 0, 3, 3)}, {leftTop}},
         {New(9.0, {1.0})}},
        {"FourStripsAroundAGap",
         {{Rect(0, 0, 10, 2)}, {Rect(8, 0, 10, 10)}, {Rect(0, 8, 10, 10)}, {Rect(0, 0, 2, 10)}},
         {New(100.0, {36.0})}},
        // Single areas first, then the merged outlines in the order they were
        // finished.
        {"SinglesBeforeMergedOutlines",
         {{Rect(0, 0, 2, 2)}, {Rect(10, 0, 11, 1)}, {Rect(1, 1, 3, 3)}, {Rect(20, 0, 22, 2)}, {Rect(21, 0, 23, 3)},
          {Rect(30, 0, 31, 1)}},
         {Own(1), Own(5), New(7.0), New(8.0)}},
        // Two frames: the holes come outline by outline.
        {"HolesOutlineByOutline",
         {{Rect(0, 0, 4, 1)}, {Rect(3, 0, 4, 4)}, {Rect(0, 3, 4, 4)}, {Rect(0, 0, 1, 4)},
          {Rect(10, 0, 16, 1)}, {Rect(15, 0, 16, 6)}, {Rect(10, 5, 16, 6)}, {Rect(10, 0, 11, 6)}},
         {New(16.0, {4.0}), New(36.0, {16.0})}},
        // Invalid areas take no part: a self-crossing one across the pair, a
        // closed polyline of two vertices, one with a coordinate that is not
        // a number; open polylines are no areas.
        {"InvalidAreasTakeNoPart",
         {{bowtie}, {Rect(0, 0, 2, 2)}, {{{0, 0}, {5, 5}}}, {Rect(1, 1, 3, 3)}, {{{0, 0}, {kNaN, 1}, {1, 1}}},
          {Rect(1, 1, 3, 3), false}},
         {New(7.0)}},
        {"OnlyInvalidAreas", {{bowtie}, {{{0, 0}, {4, 0}}}, {{{1, 1}, {2, 1}, {3, 1}}}}, {}},
        {"OnlyOpenPolylines", {{Rect(0, 0, 2, 2), false}, {Rect(1, 1, 3, 3), false}}, {}},
    };
}

class UnionTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<UnionCase>
{
};

TEST_P(UnionTest, MergesOverlappingAreasOnly)
{
    const UnionCase& c = GetParam();
    std::vector<AcDbObjectId> sources;
    for (const Shape& s : c.shapes)
        sources.push_back(AddPolyline(s.points, s.closed));
    const std::size_t before = ModelSpaceEntities().size();

    const LispValue answer = Call(L"qvl_trim_1", {Names(sources)});

    // Nothing shown, nothing reported to the debugger.
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_TRUE(qvlhost::DebugOutput().empty());
    // The group is untouched.
    for (std::size_t k = 0; k < sources.size(); ++k)
    {
        EXPECT_FALSE(sources[k].isErased()) << k;
        EXPECT_TRUE(SameVertices(Vertices(sources[k]), c.shapes[k].points)) << k;
    }

    // Outlines: own ids as they are; each merged outline is a new closed
    // counter-clockwise polyline, written right before its holes, which
    // are closed counter-clockwise polylines too.
    std::vector<LispValue> expectedOutlines, expectedHoles;
    const std::vector<AcDbObjectId> all = ModelSpaceEntities();
    ASSERT_GE(all.size(), before);
    std::size_t next = before;
    auto takeWritten = [&](double area, std::vector<LispValue>& list) {
        ASSERT_LT(next, all.size()) << "fewer entities written than expected";
        const AcDbObjectId id = all[next++];
        EXPECT_TRUE(IsClosedPolyline(id));
        EXPECT_NEAR(LoopArea(Vertices(id)), area, 1e-9);
        list.push_back(LispValue::Ename(id));
    };
    for (const Outline& o : c.outlines)
    {
        if (o.source >= 0)
        {
            expectedOutlines.push_back(LispValue::Ename(sources[o.source]));
            continue;
        }
        takeWritten(o.area, expectedOutlines);
        for (double hole : o.holes)
            takeWritten(hole, expectedHoles);
    }
    EXPECT_EQ(next, all.size()) << "more entities written than expected";

    if (expectedOutlines.empty())
    {
        EXPECT_EQ(answer, LispValue::Nil());
        return;
    }
    // The areas that come back under their own ids lead the outline list in
    // the order they were taken as seeds, which the area index decides (its
    // removals move entries about): compare that part as a set.
    std::size_t ownCount = 0;
    for (const Outline& o : c.outlines)
        ownCount += o.source >= 0 ? 1 : 0;
    auto byHandle = [](const LispValue& a, const LispValue& b) { return a.integer < b.integer; };
    std::sort(expectedOutlines.begin(), expectedOutlines.begin() + ownCount, byHandle);
    LispValue got = answer;
    if (got.kind == LispValue::kList && !got.items.empty() && got.items[0].items.size() >= ownCount)
        std::sort(got.items[0].items.begin(), got.items[0].items.begin() + ownCount, byHandle);

    std::vector<LispValue> lists = {LispValue::List(expectedOutlines)};
    if (!expectedHoles.empty())
        lists.push_back(LispValue::List(expectedHoles));
    EXPECT_EQ(got, LispValue::List(lists)) << qvlhost::ToText(answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnionTest, ::testing::ValuesIn(UnionCases()),
                         [](const ::testing::TestParamInfo<UnionCase>& info) { return info.param.name; });

class UnionModuleTest : public qvltest::ModuleTest
{
};

// A staircase of 24 rectangles with integer corners, each overlapping only
// its neighbours (more than one node of the area index). The merged area is
// counted here cell by cell, independently of the geometry library.
TEST_F(UnionModuleTest, MergedAreaEqualsTheCoveredCells)
{
    struct IntRect
    {
        int x0, y0, x1, y1;
    };
    std::vector<IntRect> rects;
    for (int k = 0; k < 24; ++k)
        rects.push_back({2 * k, k % 3, 2 * k + 3, k % 3 + 4 + (k % 2)});
    std::vector<AcDbObjectId> sources;
    for (const IntRect& r : rects)
        sources.push_back(qvltest::AddRectangle(r.x0, r.y0, r.x1, r.y1));

    long cells = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 10; ++y)
        {
            bool covered = false;
            for (const IntRect& r : rects)
                covered = covered || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
            cells += covered ? 1 : 0;
        }
    long sumOfAreas = 0;
    for (const IntRect& r : rects)
        sumOfAreas += static_cast<long>(r.x1 - r.x0) * (r.y1 - r.y0);
    ASSERT_LT(cells, sumOfAreas); // the rectangles do overlap

    const std::size_t before = ModelSpaceEntities().size();
    const LispValue answer = Call(L"qvl_trim_1", {Names(sources)});
    const std::vector<AcDbObjectId> all = ModelSpaceEntities();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(answer, LispValue::List({Names({all.back()})}));
    EXPECT_NEAR(LoopArea(Vertices(all.back())), static_cast<double>(cells), 1e-9);
    EXPECT_TRUE(MessageTexts().empty());
}

// The merged outline is a new entity with none of the properties and no
// extension-dictionary entry of the areas it stands for; they keep theirs.
TEST_F(UnionModuleTest, MergedOutlineTakesNothingFromTheAreas)
{
    std::vector<AcDbObjectId> sources;
    for (const Points& pts : {Rect(0, 0, 2, 2), Rect(1, 1, 3, 3)})
    {
        AcDbPolyline* polyline = qvlhost::MakePolyline(pts, true);
        polyline->setLayer(L"Parcels");
        polyline->setColorIndex(3);
        polyline->setConstantWidth(0.5);
        sources.push_back(qvlhost::AddEntity(polyline));
        AcDbXrecord record;
        qvlhost::SetExtensionEntry(sources.back(), L"Orrin_Mapfile", record);
    }
    const std::size_t before = ModelSpaceEntities().size();
    Call(L"qvl_trim_1", {Names(sources)});
    const std::vector<AcDbObjectId> all = ModelSpaceEntities();
    ASSERT_EQ(all.size(), before + 1);

    const auto* merged = AcDbPolyline::cast(qvlhost::Drawing()->qvlPeek(all.back()));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(std::wstring(merged->layer()), L"0");
    EXPECT_EQ(merged->colorIndex(), 256);
    double width = -7.0;
    if (merged->getConstantWidth(width) == Acad::eOk)
    {
        EXPECT_NE(width, 0.5);
    }
    EXPECT_TRUE(merged->extensionDictionary().isNull());
    for (const AcDbObjectId& id : sources)
    {
        const auto* source = AcDbPolyline::cast(qvlhost::Drawing()->qvlPeek(id));
        ASSERT_NE(source, nullptr);
        EXPECT_FALSE(id.isErased());
        EXPECT_EQ(std::wstring(source->layer()), L"Parcels");
        EXPECT_EQ(source->colorIndex(), 3);
        EXPECT_FALSE(source->extensionDictionary().isNull());
    }
}

// The same polyline named twice is one area: it comes back once.
TEST_F(UnionModuleTest, AnAreaNamedTwiceComesBackOnce)
{
    const AcDbObjectId a = qvltest::AddRectangle(0, 0, 2, 2);
    const AcDbObjectId b = qvltest::AddRectangle(5, 0, 6, 1);
    EXPECT_EQ(Call(L"qvl_trim_1", {Names({a, b, a})}), LispValue::List({Names({a, b})}));

    const AcDbObjectId c = qvltest::AddRectangle(1, 1, 3, 3);
    const std::size_t before = ModelSpaceEntities().size();
    const LispValue answer = Call(L"qvl_trim_1", {Names({a, c, a})});
    const std::vector<AcDbObjectId> all = ModelSpaceEntities();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(answer, LispValue::List({Names({all.back()})}));
    EXPECT_NEAR(LoopArea(Vertices(all.back())), 7.0, 1e-9);
}

} // namespace
