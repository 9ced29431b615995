// Loading the operation context: where each polyline of the two argument
// groups goes, by closedness, group, mode and kind.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "QvlOperationContext.h"
#include "qvl_drawing_fixture.h"

namespace
{

using qvltest::AddPolyline;
using qvltest::AddRectangle;
using Points = std::vector<AcGePoint2d>;
using Chains = std::vector<Points>;

// Adds nothing to qvltest::DrawingTest; it gives the context tests their own suite, and each test
// starts from the drawing that fixture sets up.
class OperationContextTest : public qvltest::DrawingTest
{
};

// Turns any range of QvlPoint into AcGePoint2d in the same order, keeping a repeated closing
// point, so loaded items compare exactly against the fixture's points.
template <class Range>
Points ToPoints(const Range& range)
{
    Points points;
    for (const QvlPoint& p : range)
        points.emplace_back(p.x(), p.y());
    return points;
}

// Collects the outer ring of each area item and also checks that each one has no inner rings and
// level 0, as expected of a single polyline; a failure there is nonfatal, so the ring is still
// collected and compared.
Chains AreaRings(const QvlPolygonItemList& items)
{
    Chains chains;
    for (const QvlPolygonItem& item : items)
    {
        EXPECT_TRUE(item.m_polygon.inners().empty());
        EXPECT_EQ(item.m_level, 0);
        chains.push_back(ToPoints(item.m_polygon.outer()));
    }
    return chains;
}

// Collects each line item's points in list order, so a chain that went into the wrong list shows
// up as a size mismatch.
Chains LineChains(const QvlLineItemList& items)
{
    Chains chains;
    for (const QvlLineItem& item : items)
        chains.push_back(ToPoints(item.m_line));
    return chains;
}

// Formats chains for failure messages only; std::to_string prints six decimals, so point B appears
// as (2.000000,0.000000).
std::string Describe(const Chains& chains)
{
    std::string text;
    for (const Points& chain : chains)
    {
        text += "[";
        for (const AcGePoint2d& p : chain)
            text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        text += "]";
    }
    return text;
}

// Compares coordinates with exact ==, with no tolerance, and reports the whole list in one message
// rather than point by point.
void ExpectChains(const Chains& actual, const Chains& expected, const char* what)
{
    bool same = actual.size() == expected.size();
    // The size checks come before indexing, so expected is never read past its end, and the loops
    // stop at the first mismatch because `same` is in their conditions.
    for (std::size_t i = 0; same && i < actual.size(); ++i)
    {
        same = actual[i].size() == expected[i].size();
        for (std::size_t j = 0; same && j < actual[i].size(); ++j)
            same = actual[i][j].x == expected[i][j].x && actual[i][j].y == expected[i][j].y;
    }
    EXPECT_TRUE(same) << what << ": got " << Describe(actual) << ", expected " << Describe(expected);
}

// A B C D counter-clockwise.
const AcGePoint2d A(0, 0), B(2, 0), C(2, 1), D(0, 1);
const Points kCcw = {A, B, C, D};
// The same rectangle traversed the other way, which checks what each list does with direction.
const Points kCw = {A, D, C, B};
// Closed items come back with the first point repeated at the end, so four closed vertices give
// five points.
const Points kCcwRing = {A, B, C, D, A};
const Points kOpen = {A, B, C};

// Holds one expected chain list for each of the context's four item lists; an empty list means
// nothing may land there.
struct LoadCase
{
    const char* name;
    QvlTrimMode mode;
    QvlClosedKind kind;
    bool inFirstGroup;
    Points vertices;
    bool closed;
    Chains areasA, linesA, areasB, linesB;
};

// Lets gtest print a case in failure output; the mode and kind enums are shown as integers.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name << " (mode " << static_cast<int>(c.mode) << ", kind " << static_cast<int>(c.kind)
        << (c.inFirstGroup ? ", first group, " : ", second group, ") << c.vertices.size()
        << (c.closed ? " vertices closed)" : " vertices open)");
}

class ContextLoadTest : public OperationContextTest, public ::testing::WithParamInterface<LoadCase>
{
};

// Loads one polyline into one group, leaves the other group empty, and checks all four lists, the
// item ids, the source counts and that no message box appeared.
TEST_P(ContextLoadTest, PutsThePolylineIntoItsItemLists)
{
    const LoadCase& c = GetParam();
    const AcDbObjectId id = AddPolyline(c.vertices, c.closed);

    CQvlOperationContext context(c.mode, c.kind);
    const QvlIdList chosen = {id};
    // The id goes into the first argument when inFirstGroup is true and into the second otherwise;
    // the other argument gets an empty list.
    EXPECT_EQ(context.LoadSelections(c.inFirstGroup ? chosen : QvlIdList{}, c.inFirstGroup ? QvlIdList{} : chosen),
              kStatusDone);

    EXPECT_EQ(context.m_mode, c.mode);
    EXPECT_EQ(context.m_kind, c.kind);
    ExpectChains(AreaRings(context.m_areasA), c.areasA, "areasA");
    ExpectChains(LineChains(context.m_linesA), c.linesA, "linesA");
    ExpectChains(AreaRings(context.m_areasB), c.areasB, "areasB");
    ExpectChains(LineChains(context.m_linesB), c.linesB, "linesB");
    for (const auto& item : context.m_areasA)
        EXPECT_EQ(item.m_id, id);
    for (const auto& item : context.m_linesA)
        EXPECT_EQ(item.m_id, id);
    for (const auto& item : context.m_areasB)
        EXPECT_EQ(item.m_id, id);
    for (const auto& item : context.m_linesB)
        EXPECT_EQ(item.m_id, id);
    // Each loaded id yields exactly one source, and only in its own group.
    EXPECT_EQ(context.m_sourcesA.size(), c.inFirstGroup ? 1u : 0u);
    EXPECT_EQ(context.m_sourcesB.size(), c.inFirstGroup ? 0u : 1u);
    EXPECT_TRUE(qvlhost::MessageBoxes().empty());
}

// The cases show that area rings always come out counter-clockwise, even from kCw, while closed
// chains keep their direction. Second-group closed polylines become areas even with kClosedAsLine.
// Under kTrimNone with kClosedAsArea they also go into linesB. Open polylines always become lines
// of their group.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContextLoadTest,
    ::testing::Values(
        // First group.
        LoadCase{"Trim2ClosedIsAnArea", kTrimEraseInside, kClosedAsArea, true, kCcw, true, {kCcwRing}, {}, {}, {}},
        LoadCase{"Trim2ClockwiseAreaTurnsCounterClockwise", kTrimEraseInside, kClosedAsArea, true, kCw, true,
                 {kCcwRing}, {}, {}, {}},
        LoadCase{"Trim5ClosedIsAClosedChain", kTrimEraseInside, kClosedAsLine, true, kCcw, true, {}, {kCcwRing}, {},
                 {}},
        LoadCase{"Trim6ClockwiseChainKeepsItsDirection", kTrimKeepInside, kClosedAsLine, true, kCw, true, {},
                 {{A, D, C, B, A}}, {}, {}},
        LoadCase{"Trim2Open", kTrimEraseInside, kClosedAsArea, true, kOpen, false, {}, {kOpen}, {}, {}},
        LoadCase{"Trim5Open", kTrimEraseInside, kClosedAsLine, true, kOpen, false, {}, {kOpen}, {}, {}},
        LoadCase{"Trim1Closed", kTrimNone, kClosedAsArea, true, kCw, true, {kCcwRing}, {}, {}, {}},
        // Second group.
        LoadCase{"Trim2ClosedIsACutter", kTrimEraseInside, kClosedAsArea, false, kCw, true, {}, {}, {kCcwRing}, {}},
        LoadCase{"Trim3ClosedIsACutter", kTrimKeepInside, kClosedAsArea, false, kCcw, true, {}, {}, {kCcwRing}, {}},
        LoadCase{"Trim5ClosedIsACutter", kTrimEraseInside, kClosedAsLine, false, kCcw, true, {}, {}, {kCcwRing}, {}},
        LoadCase{"Trim4ClosedIsLineworkAndArea", kTrimNone, kClosedAsArea, false, kCw, true, {}, {},
                 {kCcwRing}, {{A, D, C, B, A}}},
        LoadCase{"Trim2OpenIsLinework", kTrimEraseInside, kClosedAsArea, false, kOpen, false, {}, {}, {}, {kOpen}},
        LoadCase{"Trim4OpenIsLinework", kTrimNone, kClosedAsArea, false, kOpen, false, {}, {}, {}, {kOpen}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The constructor alone resolves the model space id and leaves every list empty before
// LoadSelections is called.
TEST_F(OperationContextTest, KnowsTheModelSpaceRecord)
{
    CQvlOperationContext context(kTrimEraseInside, kClosedAsArea);
    EXPECT_EQ(context.m_modelSpaceId, qvlhost::Drawing()->qvlModelSpaceId());
    EXPECT_TRUE(context.m_sourcesA.empty());
    EXPECT_TRUE(context.m_areasA.empty());
}

// Renaming the model space record leaves the constructor finding no record, so its id stays null.
TEST_F(OperationContextTest, HasNoModelSpaceWhenNoRecordIsSoNamed)
{
    AcDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(acdbOpenObject(record, qvlhost::Drawing()->qvlModelSpaceId(), AcDb::kForWrite), Acad::eOk);
    record->setName(L"Layout1");
    record->close();

    CQvlOperationContext context(kTrimEraseInside, kClosedAsArea);
    EXPECT_TRUE(context.m_modelSpaceId.isNull());
}

// The first group names q twice and also holds an open polyline; the second group mixes an open
// polyline with a rectangle.
TEST_F(OperationContextTest, KeepsArgumentOrderAndRepeatsAPolylineNamedTwice)
{
    const AcDbObjectId p = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId q = AddRectangle(5, 0, 7, 1);
    const AcDbObjectId open = AddPolyline(kOpen, false);

    CQvlOperationContext context(kTrimKeepInside, kClosedAsArea);
    context.LoadSelections({q, p, open, q}, {open, p});

    std::vector<AcDbObjectId> areaIds;
    for (const auto& item : context.m_areasA)
        areaIds.push_back(item.m_id);
    // Order follows the arguments, and a repeated name gives a repeated item rather than being
    // merged.
    EXPECT_EQ(areaIds, (std::vector<AcDbObjectId>{q, p, q}));
    ASSERT_EQ(context.m_linesA.size(), 1u);
    EXPECT_EQ(context.m_linesA.front().m_id, open);
    ASSERT_EQ(context.m_linesB.size(), 1u);
    ASSERT_EQ(context.m_areasB.size(), 1u);
    EXPECT_EQ(context.m_areasB.front().m_id, p);

    // One copy per name, in argument order, none of them in the drawing.
    std::vector<AcDbObjectId> sourceIds;
    for (const auto& source : context.m_sourcesA)
    {
        sourceIds.push_back(source.m_id);
        // isNewObject shows that each copy is not in the drawing.
        EXPECT_TRUE(source.m_copy->isNewObject());
    }
    EXPECT_EQ(sourceIds, (std::vector<AcDbObjectId>{q, p, open, q}));
    // Both ends come from q, yet they must be distinct copies, not one shared object.
    EXPECT_NE(context.m_sourcesA.front().m_copy.get(), context.m_sourcesA.back().m_copy.get());
    EXPECT_EQ(context.m_sourcesB.size(), 2u);
}

// A line, a circle, a closed polyline of a derived class, an erased rectangle, one that fails to
// open and a null id must all be skipped without a message box.
TEST_F(OperationContextTest, LeavesOutEverythingButLightweightPolylines)
{
    const AcDbObjectId line = qvlhost::AddEntity(new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(1, 1, 0)));
    const AcDbObjectId circle = qvlhost::AddEntity(new AcDbCircle(AcGePoint3d(0, 0, 0), 2.0));
    auto* derivedPolyline = new AcDbQvlDerivedPolyline();
    for (unsigned int i = 0; i < kCcw.size(); ++i)
        derivedPolyline->addVertexAt(i, kCcw[i]);
    derivedPolyline->setClosed(true);
    const AcDbObjectId derived = qvlhost::AddEntity(derivedPolyline);
    const AcDbObjectId polyline = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId erased = AddRectangle(3, 3, 4, 4);
    const AcDbObjectId failing = AddRectangle(5, 5, 6, 6);
    {
        AcDbObject* object = nullptr;
        ASSERT_EQ(acdbOpenAcDbObject(object, erased, AcDb::kForWrite), Acad::eOk);
        object->erase(true);
        object->close();
    }
    // Makes opening the `failing` rectangle fail, so the load has to get past that failure.
    qvlhost::FaultRule rule;
    rule.kind = qvlhost::Fault::kFailOpen;
    rule.handle = failing.handle();
    qvlhost::InjectFault(rule);

    CQvlOperationContext context(kTrimEraseInside, kClosedAsArea);
    const QvlIdList group = {line, circle, derived, polyline, erased, failing, AcDbObjectId()};
    // The same list goes into both groups, so each group is checked for the same skipping.
    context.LoadSelections(group, group);

    ASSERT_EQ(context.m_areasA.size(), 1u);
    EXPECT_EQ(context.m_areasA.front().m_id, polyline);
    ASSERT_EQ(context.m_areasB.size(), 1u);
    EXPECT_EQ(context.m_areasB.front().m_id, polyline);
    EXPECT_TRUE(context.m_linesA.empty());
    EXPECT_TRUE(context.m_linesB.empty());
    // Only the plain rectangle leaves a source copy; none of the skipped ids do.
    EXPECT_EQ(context.m_sourcesA.size(), 1u);
    EXPECT_TRUE(qvlhost::MessageBoxes().empty());
}

TEST_F(OperationContextTest, ItemsAndCopiesHoldTheirOwnPoints)
{
    // The items hold their own points: changing the drawing afterwards does
    // not change them, and the context writes nothing to the drawing.
    const AcDbObjectId id = AddRectangle(0, 0, 1, 1);
    CQvlOperationContext context(kTrimEraseInside, kClosedAsArea);
    context.LoadSelections({id}, {});
    {
        AcDbPolyline* polyline = nullptr;
        ASSERT_EQ(acdbOpenObject(polyline, id, AcDb::kForWrite), Acad::eOk);
        // Moves the first vertex after loading, so that any link from the items back to the entity
        // would show.
        polyline->setPointAt(0, AcGePoint2d(-5, -5));
        polyline->close();
    }
    // The ring still starts at the original (0, 0).
    ExpectChains(AreaRings(context.m_areasA), {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}, "areasA");
    ASSERT_EQ(context.m_sourcesA.size(), 1u);
    AcGePoint2d first;
    // The source copy keeps the original first point as well.
    context.m_sourcesA.front().m_copy->getPointAt(0, first);
    EXPECT_EQ(first.x, 0.0);
    // The rectangle is still the only entity in model space, so loading added nothing.
    EXPECT_EQ(qvltest::ModelSpaceEntities().size(), 1u);
}

} // namespace
