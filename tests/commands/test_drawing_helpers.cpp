// The drawing helpers, in process, against the stand-in host: conversions
// between polylines and geometry, reading the argument polylines, and each
// writing helper's success path and every failure it reports.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QvlDrawingHelpers.h"
#include "qvl_drawing_fixture.h"

namespace
{

using qvltest::AddPolyline;
using qvltest::AddRectangle;
using qvltest::MessageTexts;
using qvltest::ModelSpaceEntities;
using Points = std::vector<AcGePoint2d>;

// The caption ShowErrorMessage is expected to give its box, compared character for character.
const std::wstring kCaption = L"Сообщение об ошибке";

// Each test starts from the state qvltest::DrawingTest sets up; the subclass gives these tests
// their own suite name.
class DrawingHelpersTest : public qvltest::DrawingTest
{
};

// MakePolyline's result belongs to no database; the unique_ptr deletes it even when an assertion
// ends the test early.
std::unique_ptr<AcDbPolyline> NewPolyline(const Points& points, bool closed)
{
    return std::unique_ptr<AcDbPolyline>(qvlhost::MakePolyline(points, closed));
}

// A failed getPointAt is reported, but the default point is still pushed, so the result always has
// numVerts entries and mismatches show up by index.
Points PolylinePoints(const AcDbPolyline& polyline)
{
    Points points;
    for (unsigned int i = 0; i < polyline.numVerts(); ++i)
    {
        AcGePoint2d point;
        EXPECT_EQ(polyline.getPointAt(i, point), Acad::eOk);
        points.push_back(point);
    }
    return points;
}

// Turns any range of QvlPoint, such as a ring or a linestring, into AcGePoint2d values so
// ExpectPoints can compare them with polyline vertices.
template <class Range>
Points GeometryPoints(const Range& range)
{
    Points points;
    for (const QvlPoint& p : range)
        points.emplace_back(p.x(), p.y());
    return points;
}

// Exact comparison: the helpers copy coordinates, they compute nothing.
void ExpectPoints(const Points& actual, const Points& expected)
{
    // ASSERT stops the check on a size mismatch, before the loop could index past the shorter
    // vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(actual[i].x, expected[i].x) << "point " << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << "point " << i;
    }
}

// Copies the points as they are; no closing point is added, so each case decides whether its ring
// repeats its first point.
QvlRing MakeRing(const Points& points)
{
    QvlRing ring;
    for (const AcGePoint2d& p : points)
        ring.push_back(QvlPoint(p.x, p.y));
    return ring;
}

// The id stays in the drawing but refers to an erased object, which lets tests check that helpers
// skip erased entities.
AcDbObjectId AddErasedPolyline()
{
    AcDbObjectId id = AddRectangle(50, 50, 51, 51);
    AcDbObject* object = nullptr;
    EXPECT_EQ(acdbOpenAcDbObject(object, id, AcDb::kForWrite), Acad::eOk);
    EXPECT_EQ(object->erase(true), Acad::eOk);
    object->close();
    return id;
}

// A handle of 0 is for faults that are not tied to one object, such as a refused document lock.
qvlhost::FaultRule Rule(qvlhost::Fault kind, int64_t handle = 0)
{
    qvlhost::FaultRule rule;
    rule.kind = kind;
    rule.handle = handle;
    return rule;
}

// The record belongs to no database, and the caller keeps ownership through the unique_ptr.
std::unique_ptr<AcDbXrecord> MakeXrecord(const std::vector<std::wstring>& data)
{
    auto record = std::make_unique<AcDbXrecord>();
    record->setData(data);
    return record;
}

// ---------------------------------------------------------------------------
// ShowErrorMessage

TEST_F(DrawingHelpersTest, ShowErrorMessageShowsAWarningBoxOwnedByTheMainWindow)
{
    ShowErrorMessage(L"Error 105");
    // The host records every MessageBoxW call, so exactly one record means exactly one box was
    // shown.
    ASSERT_EQ(qvlhost::MessageBoxes().size(), 1u);
    const qvlhost::MessageBoxRecord& box = qvlhost::MessageBoxes().front();
    // The owner must be the handle adsw_acadMainWnd gives, which is the same on every call.
    EXPECT_EQ(box.owner, adsw_acadMainWnd());
    EXPECT_EQ(box.text, L"Error 105");
    EXPECT_EQ(box.caption, kCaption);
    EXPECT_EQ(box.type, 0x30u);
}

// ---------------------------------------------------------------------------
// Geometry to polyline

struct ToPolylineCase
{
    const char* name;
    // Chooses between RingToPolyline and LinestringToPolyline for the same input points.
    bool ring; // RingToPolyline, else LinestringToPolyline
    Points input;
    // Whether a polyline is expected at all; when false, the vertices field is unused.
    bool made;
    Points vertices;
};

void PrintTo(const ToPolylineCase& c, std::ostream* os)
{
    *os << c.name << (c.ring ? " (ring of " : " (linestring of ") << c.input.size() << " points)";
}

class ToPolylineTest : public DrawingHelpersTest, public ::testing::WithParamInterface<ToPolylineCase>
{
};

TEST_P(ToPolylineTest, MakesAPolylineOfTheVerticesOutsideAnyDatabase)
{
    const ToPolylineCase& c = GetParam();
    QvlLinestring line;
    for (const AcGePoint2d& p : c.input)
        line.push_back(QvlPoint(p.x, p.y));
    // The same input points go either through MakeRing or into a linestring, depending on the
    // case.
    std::unique_ptr<AcDbPolyline> polyline(c.ring ? RingToPolyline(MakeRing(c.input)) : LinestringToPolyline(line));
    // Inputs too short for a polyline must give null, not an empty polyline.
    if (!c.made)
    {
        EXPECT_EQ(polyline, nullptr);
        return;
    }
    ASSERT_NE(polyline, nullptr);
    // The polyline must belong to no database, since it is made outside any.
    EXPECT_TRUE(polyline->isNewObject());
    // Only a ring gives a closed polyline.
    EXPECT_EQ(polyline->isClosed(), c.ring);
    ExpectPoints(PolylinePoints(*polyline), c.vertices);
    for (unsigned int i = 0; i < polyline->numVerts(); ++i)
    {
        // The bulge starts at 1.0 so a call that left it untouched would fail the check for 0.
        double bulge = 1.0;
        EXPECT_EQ(polyline->getBulgeAt(i, bulge), Acad::eOk);
        EXPECT_EQ(bulge, 0.0) << "vertex " << i;
    }
    EXPECT_TRUE(MessageTexts().empty());
}

// A ring drops its last point and needs at least three points, so RingOfThreePoints keeps (0, 0)
// and (1, 0). A linestring keeps every point and needs at least two.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToPolylineTest,
    ::testing::Values(
        ToPolylineCase{"RingEmpty", true, {}, false, {}},
        ToPolylineCase{"RingOfTwoPoints", true, {{0, 0}, {0, 0}}, false, {}},
        ToPolylineCase{"RingOfThreePoints", true, {{0, 0}, {1, 0}, {0, 0}}, true, {{0, 0}, {1, 0}}},
        ToPolylineCase{"Triangle", true, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true, {{0, 0}, {1, 0}, {1, 1}}},
        // The last point is dropped without being compared with the first.
        ToPolylineCase{"RingNotClosed", true, {{0, 0}, {1, 0}, {1, 1}, {5, 5}}, true, {{0, 0}, {1, 0}, {1, 1}}},
        ToPolylineCase{"LineEmpty", false, {}, false, {}},
        ToPolylineCase{"LineOfOnePoint", false, {{3, 4}}, false, {}},
        ToPolylineCase{"LineOfTwoPoints", false, {{3, 4}, {5, 6}}, true, {{3, 4}, {5, 6}}},
        ToPolylineCase{"LineEndingWhereItStarts", false, {{0, 0}, {1, 0}, {0, 0}}, true, {{0, 0}, {1, 0}, {0, 0}}}),
    [](const ::testing::TestParamInfo<ToPolylineCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Polyline to geometry

enum class Source
{
    // The kinds of entity the conversion tests feed in: nothing, a plain lightweight polyline, one
    // with bulges, an instance of a derived class, and an entity that is not a polyline.
    kNull,
    kPolyline,
    kBulgedPolyline,
    kDerivedPolyline,
    kCircle,
};

// Every entity made here belongs to no database. The circle ignores the points, and kNull gives no
// entity at all.
std::unique_ptr<AcDbEntity> MakeSource(Source kind, const Points& points, bool closed)
{
    switch (kind)
    {
    case Source::kNull:
        return nullptr;
    case Source::kPolyline:
        return NewPolyline(points, closed);
    case Source::kBulgedPolyline:
    {
        auto polyline = NewPolyline(points, closed);
        // Every vertex gets a nonzero bulge, so the conversion must take chords and ignore the
        // arcs.
        for (unsigned int i = 0; i < polyline->numVerts(); ++i)
            polyline->setBulgeAt(i, 0.75);
        return polyline;
    }
    case Source::kDerivedPolyline:
    {
        auto polyline = std::make_unique<AcDbQvlDerivedPolyline>();
        // The derived class is built vertex by vertex through addVertexAt, not through
        // MakePolyline.
        for (unsigned int i = 0; i < points.size(); ++i)
            polyline->addVertexAt(i, points[i]);
        polyline->setClosed(closed);
        return polyline;
    }
    case Source::kCircle:
        return std::make_unique<AcDbCircle>(AcGePoint3d(0, 0, 0), 1.0);
    }
    return nullptr;
}

const Points kCcwSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const Points kCwSquare = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
// The expected outer ring repeats its first point to close it.
const Points kCcwSquareRing = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};

struct ToPolygonCase
{
    const char* name;
    Source source;
    Points vertices;
    bool closed;
    // The status PolylineToPolygon is expected to return.
    int status;
    // The outer ring the polygon is expected to hold afterwards; empty for sources that give no
    // ring.
    Points outer;
};

void PrintTo(const ToPolygonCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.vertices.size() << (c.closed ? " vertices closed" : " vertices open") << ", status "
        << c.status << ")";
}

class ToPolygonTest : public DrawingHelpersTest, public ::testing::WithParamInterface<ToPolygonCase>
{
};

TEST_P(ToPolygonTest, GivesTheCounterClockwiseClosedOuterRingOfTheVertices)
{
    const ToPolygonCase& c = GetParam();
    std::unique_ptr<AcDbEntity> source = MakeSource(c.source, c.vertices, c.closed);

    // Whatever the polygon held before is cleared, holes included.
    QvlPolygon polygon;
    // The polygon starts with an outer ring and a hole, so the checks below show that a conversion
    // clears both.
    bg::read_wkt("POLYGON((0 0,9 0,9 9,0 9,0 0),(1 1,1 2,2 2,2 1,1 1))", polygon);

    EXPECT_EQ(PolylineToPolygon(source.get(), polygon), c.status);
    ExpectPoints(GeometryPoints(polygon.outer()), c.outer);
    // Every case, failures included, must leave no holes.
    EXPECT_TRUE(polygon.inners().empty());
}

// An open polyline still returns kStatusDone but gives an empty ring, while a circle or no entity
// gives kStatusEmpty. In LastVertexRepeatsFirst the repeated vertex is kept and a closing point is
// still added, so (0, 0) appears twice at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToPolygonTest,
    ::testing::Values(
        ToPolygonCase{"CounterClockwise", Source::kPolyline, kCcwSquare, true, kStatusDone, kCcwSquareRing},
        // Built as (0,0) (0,1) (1,1) (1,0) (0,0), then reversed as a whole.
        ToPolygonCase{"Clockwise", Source::kPolyline, kCwSquare, true, kStatusDone, kCcwSquareRing},
        ToPolygonCase{"LastVertexRepeatsFirst", Source::kPolyline, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true,
                      kStatusDone, {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 0}}},
        ToPolygonCase{"BulgesBecomeChords", Source::kBulgedPolyline, kCcwSquare, true, kStatusDone,
                      kCcwSquareRing},
        ToPolygonCase{"DerivedClass", Source::kDerivedPolyline, kCwSquare, true, kStatusDone, kCcwSquareRing},
        ToPolygonCase{"ClosedWithoutVertices", Source::kPolyline, {}, true, kStatusDone, {}},
        ToPolygonCase{"Open", Source::kPolyline, kCcwSquare, false, kStatusDone, {}},
        ToPolygonCase{"Circle", Source::kCircle, {}, true, kStatusEmpty, {}},
        ToPolygonCase{"Null", Source::kNull, {}, true, kStatusEmpty, {}}),
    [](const ::testing::TestParamInfo<ToPolygonCase>& info) { return std::string(info.param.name); });

struct ToLinestringCase
{
    const char* name;
    Source source;
    // Whether the source polyline is closed, which decides whether the linestring ends with its
    // first point again.
    bool closed;
    // The linestring expected afterwards; empty when the source is not a polyline.
    Points line;
};

void PrintTo(const ToLinestringCase& c, std::ostream* os)
{
    *os << c.name << (c.closed ? " (closed)" : " (open)");
}

class ToLinestringTest : public DrawingHelpersTest, public ::testing::WithParamInterface<ToLinestringCase>
{
};

TEST_P(ToLinestringTest, AppendsTheVerticesAndClosesAClosedPolyline)
{
    const ToLinestringCase& c = GetParam();
    // Three vertices that are not collinear, so a closing point shows up as a fourth entry.
    const Points abc = {{0, 0}, {2, 0}, {2, 3}};
    std::unique_ptr<AcDbEntity> source = MakeSource(c.source, abc, c.closed);

    QvlLinestring line;
    // Every case returns kStatusDone, even a circle or no entity, which simply append nothing.
    EXPECT_EQ(PolylineToLinestring(source.get(), line), kStatusDone);
    ExpectPoints(GeometryPoints(line), c.line);
}

// A closed source gives the first vertex again at the end: (0, 0), (2, 0), (2, 3) and then (0, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, ToLinestringTest,
    ::testing::Values(ToLinestringCase{"Open", Source::kPolyline, false, {{0, 0}, {2, 0}, {2, 3}}},
                      ToLinestringCase{"Closed", Source::kPolyline, true, {{0, 0}, {2, 0}, {2, 3}, {0, 0}}},
                      ToLinestringCase{"BulgesBecomeChords", Source::kBulgedPolyline, false, {{0, 0}, {2, 0}, {2, 3}}},
                      ToLinestringCase{"DerivedClass", Source::kDerivedPolyline, true,
                                       {{0, 0}, {2, 0}, {2, 3}, {0, 0}}},
                      ToLinestringCase{"Circle", Source::kCircle, true, {}},
                      ToLinestringCase{"Null", Source::kNull, true, {}}),
    [](const ::testing::TestParamInfo<ToLinestringCase>& info) { return std::string(info.param.name); });

TEST_F(DrawingHelpersTest, PolylineToLinestringClosesWithTheFirstPointItAppended)
{
    // The linestring is appended to; a closed polyline repeats the first
    // point of the linestring.
    QvlLinestring line;
    // The linestring starts with (-1, -1). The closing point is then the linestring's first point,
    // (-1, -1), not the polyline's first vertex, (0, 0).
    line.push_back(QvlPoint(-1, -1));
    auto polyline = NewPolyline({{0, 0}, {1, 0}}, true);
    PolylineToLinestring(polyline.get(), line);
    ExpectPoints(GeometryPoints(line), {{-1, -1}, {0, 0}, {1, 0}, {-1, -1}});
}

// ---------------------------------------------------------------------------
// Reading the argument polylines

TEST_F(DrawingHelpersTest, OpenPolylinesCopiesOnlyLightweightPolylinesInArgumentOrder)
{
    const AcDbObjectId line = qvlhost::AddEntity(new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(1, 1, 0)));
    const AcDbObjectId circle = qvlhost::AddEntity(new AcDbCircle(AcGePoint3d(0, 0, 0), 2.0));
    const AcDbObjectId first = AddPolyline({{0, 0}, {4, 0}, {4, 4}}, true);
    // release hands the derived-class polyline over to the drawing.
    const AcDbObjectId derived = qvlhost::AddEntity(MakeSource(Source::kDerivedPolyline, kCcwSquare, true).release());
    const AcDbObjectId erased = AddErasedPolyline();
    const AcDbObjectId second = AddPolyline({{7, 7}, {8, 8}}, false);

    std::list<QvlSourcePolyline> sources;
    // The ids mix non-polylines, a derived class, an erased entity, a null id and a repeated id,
    // so each kind of skip is shown in one pass.
    const QvlIdList ids = {second, line, circle, first, derived, erased, AcDbObjectId(), first};
    EXPECT_EQ(OpenPolylines(ids, sources), kStatusDone);

    ASSERT_EQ(sources.size(), 3u);
    // Only plain lightweight polylines are kept, in argument order. The derived class is skipped
    // here, and first appears twice because its id was passed twice.
    const std::vector<AcDbObjectId> expected = {second, first, first};
    auto it = sources.begin();
    for (const AcDbObjectId& id : expected)
    {
        const QvlSourcePolyline& source = *it++;
        EXPECT_EQ(source.m_id, id);
        ASSERT_NE(source.m_copy, nullptr);
        EXPECT_TRUE(source.m_copy->isNewObject());
        // Each entry holds its own copy, not the object the drawing holds for the id.
        EXPECT_NE(source.m_copy.get(), qvlhost::Drawing()->qvlPeek(id));
        ExpectPoints(PolylinePoints(*source.m_copy), qvltest::Vertices(id));
        // Of the polylines kept, only first was added closed.
        EXPECT_EQ(source.m_copy->isClosed(), id == first);
    }
    // The repeated id gives two separate copies, not one shared object.
    EXPECT_NE(sources.front().m_copy.get(), sources.back().m_copy.get());
    EXPECT_TRUE(MessageTexts().empty());
    // The line, the circle, the two polylines and the derived polyline; the erased rectangle is
    // not counted.
    EXPECT_EQ(ModelSpaceEntities().size(), 5u) << "the drawing is not changed";
}

TEST_F(DrawingHelpersTest, OpenPolylinesSkipsAPolylineThatCannotBeOpened)
{
    const AcDbObjectId a = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId b = AddRectangle(2, 0, 3, 1);
    // Only a fails to open, so b shows that the walk goes on past the failure without a message.
    qvlhost::InjectFault(Rule(qvlhost::Fault::kFailOpen, a.handle()));

    std::list<QvlSourcePolyline> sources;
    OpenPolylines({a, b}, sources);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources.front().m_id, b);
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(DrawingHelpersTest, LoadPolygonItemsTakesDerivedClassesAndGivesOpenPolylinesAnEmptyPolygon)
{
    const AcDbObjectId clockwise = AddPolyline(kCwSquare, true);
    const AcDbObjectId open = AddPolyline({{0, 0}, {5, 5}}, false);
    const AcDbObjectId derived = qvlhost::AddEntity(MakeSource(Source::kDerivedPolyline, kCcwSquare, true).release());
    const AcDbObjectId circle = qvlhost::AddEntity(new AcDbCircle(AcGePoint3d(0, 0, 0), 2.0));
    const AcDbObjectId erased = AddErasedPolyline();
    const AcDbObjectId failing = AddRectangle(5, 5, 6, 6);
    qvlhost::InjectFault(Rule(qvlhost::Fault::kFailOpen, failing.handle()));

    QvlPolygonItemList items;
    // A default item is placed first to show that loaded items are appended after it.
    items.push_back(QvlPolygonItem{}); // appended to
    EXPECT_EQ(LoadPolygonItems({clockwise, circle, open, erased, failing, derived}, items), kStatusDone);

    // The seeded item plus clockwise, open and derived. The circle, the erased polyline and the
    // one that fails to open are skipped.
    ASSERT_EQ(items.size(), 4u);
    items.pop_front();
    const std::vector<std::pair<AcDbObjectId, Points>> expected = {
        {clockwise, kCcwSquareRing}, {open, {}}, {derived, kCcwSquareRing}};
    auto it = items.begin();
    for (const auto& e : expected)
    {
        const QvlPolygonItem& item = *it++;
        EXPECT_EQ(item.m_id, e.first);
        EXPECT_EQ(item.m_level, 0);
        ExpectPoints(GeometryPoints(item.m_polygon.outer()), e.second);
    }
    EXPECT_TRUE(MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// AppendToBlock

TEST_F(DrawingHelpersTest, AppendToBlockAddsTheEntityClosedToTheRecord)
{
    const AcDbObjectId modelSpace = qvlhost::Drawing()->qvlModelSpaceId();
    // The polyline is released to AppendToBlock, which takes it over.
    const AcDbObjectId id = AppendToBlock(modelSpace, NewPolyline(kCcwSquare, true).release());

    ASSERT_TRUE(id.isValid());
    EXPECT_EQ(ModelSpaceEntities(), std::vector<AcDbObjectId>{id});
    // The appended entity keeps the vertices it was built with.
    ExpectPoints(qvltest::Vertices(id), kCcwSquare);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_TRUE(qvlhost::DebugOutput().empty());
}

TEST_F(DrawingHelpersTest, AppendToBlockOfNothingGivesTheNullId)
{
    // Appending no entity returns the null id without reporting anything.
    EXPECT_TRUE(AppendToBlock(qvlhost::Drawing()->qvlModelSpaceId(), nullptr).isNull());
    EXPECT_TRUE(MessageTexts().empty());
}

struct AppendFailureCase
{
    const char* name;
    // Runs inside the test, so the fault it injects applies to that test alone.
    std::function<AcDbObjectId()> setUp; // arranges the fault, returns the target record
    std::vector<std::wstring> messages;
    // The lines expected on the debugger output, in order.
    std::vector<std::wstring> debugLines;
};

void PrintTo(const AppendFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppendToBlockFailureTest : public DrawingHelpersTest, public ::testing::WithParamInterface<AppendFailureCase>
{
};

// The entity is never left to the caller: on every failure it is deleted
// (the sanitizer run reports it otherwise), the drawing gains nothing and the
// null id comes back.
TEST_P(AppendToBlockFailureTest, ReportsTheFailureAndDeletesTheEntity)
{
    const AppendFailureCase& c = GetParam();
    const AcDbObjectId target = c.setUp();
    // Taken after setUp, which may itself add an entity, so the check below shows that the failed
    // append added nothing.
    const std::vector<AcDbObjectId> before = ModelSpaceEntities();
    const AcDbObjectId id = AppendToBlock(target, NewPolyline(kCcwSquare, true).release());

    EXPECT_TRUE(id.isNull());
    EXPECT_EQ(ModelSpaceEntities(), before);
    EXPECT_EQ(MessageTexts(), c.messages);
    EXPECT_EQ(qvlhost::DebugOutput(), c.debugLines);
}

AcDbObjectId ModelSpaceWithFault(qvlhost::Fault fault)
{
    // Faults other than the lock are tied to the model-space record's handle; the lock fault is
    // tied to no object.
    const AcDbObjectId modelSpace = qvlhost::Drawing()->qvlModelSpaceId();
    qvlhost::InjectFault(Rule(fault, fault == qvlhost::Fault::kRefuseDocLock ? 0 : modelSpace.handle()));
    return modelSpace;
}

// A refused lock reports nothing. A record that cannot be found or opened, an id of something that
// is not a block record, a failed write-open, a failed append and a throwing append each give a
// message of their own. Only the failed append also writes a debug line, which carries the status
// number.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppendToBlockFailureTest,
    ::testing::Values(
        AppendFailureCase{"LockRefused", [] { return ModelSpaceWithFault(qvlhost::Fault::kRefuseDocLock); }, {}, {}},
        AppendFailureCase{"RecordCannotBeOpened", [] { return ModelSpaceWithFault(qvlhost::Fault::kFailOpen); },
                          {L"Error 402-36"}, {}},
        AppendFailureCase{"NullRecordId", [] { return AcDbObjectId(); }, {L"Error 402-36"}, {}},
        AppendFailureCase{"IdOfAnEntity", [] { return AddRectangle(0, 0, 1, 1); }, {L"Error 402-36"}, {}},
        AppendFailureCase{"RecordCannotBeOpenedForWrite",
                          [] { return ModelSpaceWithFault(qvlhost::Fault::kFailUpgradeOpen); }, {L"Error 401-02"},
                          {}},
        AppendFailureCase{"AppendFails", [] { return ModelSpaceWithFault(qvlhost::Fault::kFailAppend); },
                          {L"Error 400-0011"}, {L"\nErrorStatus: 180 "}},
        AppendFailureCase{"AppendThrows", [] { return ModelSpaceWithFault(qvlhost::Fault::kThrowOnAppend); },
                          {L"Error 105"}, {}}),
    [](const ::testing::TestParamInfo<AppendFailureCase>& info) { return std::string(info.param.name); });

TEST_F(DrawingHelpersTest, AppendToBlockLeavesAnEntityOfTheDrawingAlone)
{
    // An entity that already belongs to the drawing cannot be appended; it
    // must not be deleted either, or the drawing would lose it.
    const AcDbObjectId existing = AddRectangle(0, 0, 1, 1);
    // qvlPeek gives the drawing's own object for the id, so the test passes AppendToBlock an
    // entity the drawing already holds.
    auto* entity = AcDbEntity::cast(qvlhost::Drawing()->qvlPeek(existing));
    ASSERT_NE(entity, nullptr);

    EXPECT_TRUE(AppendToBlock(qvlhost::Drawing()->qvlModelSpaceId(), entity).isNull());
    // Reported with the same message as a failed append.
    EXPECT_EQ(MessageTexts(), std::vector<std::wstring>{L"Error 400-0011"});
    EXPECT_EQ(ModelSpaceEntities(), std::vector<AcDbObjectId>{existing});
    // The rectangle is still there and still intact.
    ExpectPoints(qvltest::Vertices(existing), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
}

// ---------------------------------------------------------------------------
// FindBlockRecord

AcDbObjectId FindRecordByOwnName(const ACHAR* name)
{
    // An exact, case-sensitive walk over every record. If two records matched, the last would win.
    // It is independent of FindBlockRecord, so it can serve as that function's reference.
    AcDbBlockTable* table = nullptr;
    EXPECT_EQ(qvlhost::Drawing()->getBlockTable(table, AcDb::kForRead), Acad::eOk);
    AcDbObjectId found;
    for (const AcDbObjectId& id : table->qvlRecords())
    {
        const auto* record = AcDbBlockTableRecord::cast(qvlhost::Drawing()->qvlPeek(id));
        const ACHAR* recordName = nullptr;
        if (record && record->getName(recordName) == Acad::eOk && std::wstring(recordName) == name)
            found = id;
    }
    table->close();
    return found;
}

// Renames through a write-open record, so the stored name differs from the one looked up.
void RenameRecord(AcDbObjectId id, const ACHAR* name)
{
    AcDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(acdbOpenObject(record, id, AcDb::kForWrite), Acad::eOk);
    EXPECT_EQ(record->setName(name), Acad::eOk);
    record->close();
}

TEST_F(DrawingHelpersTest, FindBlockRecordComparesNamesIgnoringCase)
{
    AcDbDatabase* db = qvlhost::Drawing();
    const AcDbObjectId modelSpace = db->qvlModelSpaceId();
    const AcDbObjectId paperSpace = FindRecordByOwnName(L"*Paper_Space");
    ASSERT_FALSE(paperSpace.isNull());

    // Letter case is ignored, but the leading asterisk is part of the name, so Model_Space finds
    // nothing, and neither does the empty name.
    const std::vector<std::pair<std::wstring, AcDbObjectId>> cases = {
        {L"*Model_Space", modelSpace}, {L"*MODEL_SPACE", modelSpace}, {L"*model_space", modelSpace},
        {L"*Paper_Space", paperSpace}, {L"Model_Space", AcDbObjectId()}, {L"", AcDbObjectId()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindBlockRecord(db, c.first), c.second) << std::string(c.first.begin(), c.first.end());
    // Without a database the result is the null id.
    EXPECT_TRUE(FindBlockRecord(nullptr, L"*Model_Space").isNull());
}

TEST_F(DrawingHelpersTest, FindBlockRecordFindsARecordStoredInOtherLetterCase)
{
    const AcDbObjectId modelSpace = qvlhost::Drawing()->qvlModelSpaceId();
    RenameRecord(modelSpace, L"*MODEL_space");
    EXPECT_EQ(FindBlockRecord(qvlhost::Drawing(), L"*Model_Space"), modelSpace);
}

TEST_F(DrawingHelpersTest, FindBlockRecordSkipsErasedAndUnopenableRecords)
{
    AcDbDatabase* db = qvlhost::Drawing();
    AcDbBlockTable* table = nullptr;
    // The block table is opened for write so a new record named Detail can be added.
    ASSERT_EQ(db->getBlockTable(table, AcDb::kForWrite), Acad::eOk);
    auto* record = new AcDbBlockTableRecord();
    record->setName(L"Detail");
    AcDbObjectId detail;
    ASSERT_EQ(table->add(detail, record), Acad::eOk);
    record->close();
    table->close();

    EXPECT_EQ(FindBlockRecord(db, L"DETAIL"), detail);

    // With Detail unopenable, the lookup for it fails, but the lookup for model space still
    // succeeds.
    qvlhost::InjectFault(Rule(qvlhost::Fault::kFailOpen, detail.handle()));
    EXPECT_TRUE(FindBlockRecord(db, L"DETAIL").isNull());
    EXPECT_EQ(FindBlockRecord(db, L"*Model_Space"), db->qvlModelSpaceId()) << "the walk goes on past it";
    // Faults are cleared before the erase, or opening Detail for write would fail too.
    qvlhost::ClearFaults();

    AcDbObject* opened = nullptr;
    ASSERT_EQ(acdbOpenAcDbObject(opened, detail, AcDb::kForWrite), Acad::eOk);
    opened->erase(true);
    opened->close();
    // An erased record is not found, and none of these cases shows a message.
    EXPECT_TRUE(FindBlockRecord(db, L"DETAIL").isNull());
    EXPECT_TRUE(MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// EraseEntity

TEST_F(DrawingHelpersTest, EraseEntityErasesTheEntity)
{
    const AcDbObjectId keep = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId gone = AddRectangle(2, 0, 3, 1);
    EraseEntity(gone);
    // The id still exists but now refers to an erased object, and the model-space list leaves it
    // out.
    EXPECT_TRUE(gone.isErased());
    EXPECT_EQ(ModelSpaceEntities(), std::vector<AcDbObjectId>{keep});
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_TRUE(qvlhost::DebugOutput().empty());
}

struct EraseFailureCase
{
    const char* name;
    // Arranges the fault for the entity; returns the id to erase.
    std::function<AcDbObjectId(AcDbObjectId entity)> setUp;
    std::vector<std::wstring> messages;
    // A function of the target, because the invalid-id line contains the id's number.
    std::function<std::vector<std::wstring>(AcDbObjectId erased)> debugLines;
};

void PrintTo(const EraseFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class EraseEntityFailureTest : public DrawingHelpersTest, public ::testing::WithParamInterface<EraseFailureCase>
{
};

TEST_P(EraseEntityFailureTest, ReportsTheFailureAndKeepsTheEntity)
{
    const EraseFailureCase& c = GetParam();
    const AcDbObjectId entity = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId target = c.setUp(entity);
    // Read after setUp, because the AlreadyErased case erases the entity beforehand.
    const bool wasErased = entity.isErased();

    EraseEntity(target);

    // A failed erase leaves the entity's erased state as it found it.
    EXPECT_EQ(entity.isErased(), wasErased);
    EXPECT_EQ(MessageTexts(), c.messages);
    EXPECT_EQ(qvlhost::DebugOutput(), c.debugLines(target));
}

std::vector<std::wstring> NoLines(AcDbObjectId)
{
    return {};
}

std::vector<std::wstring> InvalidIdLine(AcDbObjectId id)
{
    // The expected debug line: a newline, the text, and the id's old-id value in decimal.
    return {L"\nInvalid ObjectId: " + std::to_wstring(id.asOldId())};
}

AcDbObjectId WithFault(qvlhost::Fault fault, AcDbObjectId entity)
{
    // The lock fault is tied to no object; every other fault is tied to the entity's handle.
    qvlhost::InjectFault(Rule(fault, fault == qvlhost::Fault::kRefuseDocLock ? 0 : entity.handle()));
    return entity;
}

// The id of an entity whose drawing has since been replaced.
AcDbObjectId StaleId(AcDbObjectId)
{
    // This entity's id belongs to the drawing that NewDrawing replaces; the new drawing gets an
    // entity of its own, so it is not empty.
    const AcDbObjectId stale = AddRectangle(0, 0, 1, 1);
    qvlhost::NewDrawing();
    AddRectangle(0, 0, 1, 1);
    return stale;
}

// A null id and an id from a replaced drawing give the same message and the invalid-id debug line.
// A failed write-open writes the status number of eHadMultipleReaders. The remaining failures
// write no debug line.
INSTANTIATE_TEST_SUITE_P(
    Cases, EraseEntityFailureTest,
    ::testing::Values(
        EraseFailureCase{"LockRefused", [](AcDbObjectId e) { return WithFault(qvlhost::Fault::kRefuseDocLock, e); },
                         {}, NoLines},
        EraseFailureCase{"NullId", [](AcDbObjectId) { return AcDbObjectId(); }, {L"ID IS NOT VALID"},
                         InvalidIdLine},
        EraseFailureCase{"IdOfAReplacedDrawing", StaleId, {L"ID IS NOT VALID"}, InvalidIdLine},
        EraseFailureCase{"AlreadyErased",
                         [](AcDbObjectId e) {
                             // The first erase succeeds, and its records are cleared so that only
                             // the second erase's report is compared.
                             EraseEntity(e);
                             qvlhost::ClearRecords();
                             return e;
                         },
                         {L"Error 402-26"}, NoLines},
        EraseFailureCase{"CannotBeOpened", [](AcDbObjectId e) { return WithFault(qvlhost::Fault::kFailOpen, e); },
                         {L"Error 402-26"}, NoLines},
        EraseFailureCase{"CannotBeOpenedForWrite",
                         [](AcDbObjectId e) { return WithFault(qvlhost::Fault::kFailUpgradeOpen, e); },
                         {L"Error 401-01"},
                         [](AcDbObjectId) {
                             // The debug line carries the status as a plain integer.
                             return std::vector<std::wstring>{L"\nUpgrade open error: " +
                                                              std::to_wstring(int(Acad::eHadMultipleReaders))};
                         }},
        EraseFailureCase{"EraseFails", [](AcDbObjectId e) { return WithFault(qvlhost::Fault::kFailErase, e); },
                         {L"Error 400-0014"}, NoLines},
        EraseFailureCase{"EraseThrows", [](AcDbObjectId e) { return WithFault(qvlhost::Fault::kThrowOnErase, e); },
                         {L"SSDell Error!"}, NoLines}),
    [](const ::testing::TestParamInfo<EraseFailureCase>& info) { return std::string(info.param.name); });

TEST_F(DrawingHelpersTest, TheInvalidIdLineWritesTheIdInDecimal)
{
    const AcDbObjectId stale = StaleId(AcDbObjectId());
    // A nonzero old id guarantees there is at least one digit to check.
    ASSERT_NE(stale.asOldId(), 0);
    EraseEntity(stale);
    ASSERT_EQ(qvlhost::DebugOutput().size(), 1u);
    const std::wstring& line = qvlhost::DebugOutput().front();
    // The search starts just past the text, so npos means every remaining character is a decimal
    // digit.
    EXPECT_EQ(line.find_first_not_of(L"0123456789", std::wstring(L"\nInvalid ObjectId: ").size()),
              std::wstring::npos)
        << "only decimal digits after the text";
}

// ---------------------------------------------------------------------------
// CopyEntityProperties

std::unique_ptr<AcDbPolyline> StyledPolyline()
{
    // Every property set here differs from a new entity's default, so each copied property can be
    // seen on the target.
    auto polyline = NewPolyline(kCcwSquare, true);
    polyline->setLayer(L"Walls");
    polyline->setColorIndex(3);
    polyline->setLinetype(L"DASHED");
    polyline->setLineWeight(AcDb::kLnWt050);
    polyline->setLinetypeScale(2.5);
    polyline->setConstantWidth(0.5);
    return polyline;
}

// The values a new entity has before anything is copied to it.
void ExpectDefaultProperties(const AcDbEntity& entity)
{
    EXPECT_EQ(std::wstring(entity.layer()), L"0");
    EXPECT_EQ(entity.colorIndex(), 256);
    EXPECT_EQ(std::wstring(entity.linetype()), L"ByLayer");
    EXPECT_EQ(entity.lineWeight(), AcDb::kLnWtByLayer);
}

TEST_F(DrawingHelpersTest, CopyEntityPropertiesCopiesTheCommonPropertiesAndTheConstantWidth)
{
    const AcDbObjectId source = qvlhost::AddEntity(StyledPolyline().release());
    auto target = NewPolyline({{5, 5}, {6, 6}}, false);

    EXPECT_EQ(CopyEntityProperties(source, target.get()), kStatusDone);
    EXPECT_EQ(std::wstring(target->layer()), L"Walls");
    EXPECT_EQ(target->colorIndex(), 3);
    EXPECT_EQ(std::wstring(target->linetype()), L"DASHED");
    EXPECT_EQ(target->lineWeight(), AcDb::kLnWt050);
    EXPECT_EQ(target->linetypeScale(), 2.5);
    double width = 0.0;
    EXPECT_EQ(target->getConstantWidth(width), Acad::eOk);
    EXPECT_EQ(width, 0.5);
    // The target's geometry stays as it was; only properties are copied.
    ExpectPoints(PolylinePoints(*target), {{5, 5}, {6, 6}}); // the geometry is not copied
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(DrawingHelpersTest, CopyEntityPropertiesGivesWidthZeroWhenTheSourceHasNoConstantWidth)
{
    auto styled = StyledPolyline();
    // Giving one segment differing widths means the source has no constant width.
    styled->setWidthsAt(0, 0.1, 0.9);
    const AcDbObjectId source = qvlhost::AddEntity(styled.release());
    auto target = NewPolyline({{5, 5}, {6, 6}}, false);
    // The target starts with a width of 2.0, so the 0 expected below must come from the copy.
    target->setConstantWidth(2.0);

    CopyEntityProperties(source, target.get());
    double width = -1.0;
    EXPECT_EQ(target->getConstantWidth(width), Acad::eOk);
    EXPECT_EQ(width, 0.0);
    // The other properties are still copied when the width cannot be.
    EXPECT_EQ(std::wstring(target->layer()), L"Walls");
}

TEST_F(DrawingHelpersTest, CopyEntityPropertiesBetweenOtherEntitiesOfOneClass)
{
    auto styled = std::make_unique<AcDbLine>(AcGePoint3d(0, 0, 0), AcGePoint3d(1, 0, 0));
    styled->setLayer(L"Axes");
    styled->setColorIndex(1);
    const AcDbObjectId source = qvlhost::AddEntity(styled.release());
    // A line that lives on the stack and belongs to no database: the copy needs only the target
    // object.
    AcDbLine target(AcGePoint3d(5, 5, 0), AcGePoint3d(6, 5, 0));

    CopyEntityProperties(source, &target);
    EXPECT_EQ(std::wstring(target.layer()), L"Axes");
    EXPECT_EQ(target.colorIndex(), 1);
    EXPECT_TRUE(MessageTexts().empty());
}

struct CopyFailureCase
{
    const char* name;
    // Given the styled polyline's id; returns the id to pass as the source.
    std::function<AcDbObjectId(AcDbObjectId source)> setUp; // returns the source id to pass
    bool targetIsLine;
    std::vector<std::wstring> messages;
    // Whether the debugger line for an invalid id is expected.
    bool invalidIdLine;
};

void PrintTo(const CopyFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class CopyPropertiesFailureTest : public DrawingHelpersTest, public ::testing::WithParamInterface<CopyFailureCase>
{
};

TEST_P(CopyPropertiesFailureTest, ReportsTheFailureAndCopiesNothing)
{
    const CopyFailureCase& c = GetParam();
    const AcDbObjectId styled = qvlhost::AddEntity(StyledPolyline().release());
    const AcDbObjectId source = c.setUp(styled);
    std::unique_ptr<AcDbEntity> target;
    if (c.targetIsLine)
        target = std::make_unique<AcDbLine>(AcGePoint3d(0, 0, 0), AcGePoint3d(1, 0, 0));
    else
        target = NewPolyline({{5, 5}, {6, 6}}, false);

    // Every failure still returns kStatusDone, so only the target's properties and the records
    // show what happened.
    EXPECT_EQ(CopyEntityProperties(source, target.get()), kStatusDone);
    ExpectDefaultProperties(*target);
    // Only a polyline target has a width to check; it must still be 0.
    if (auto* polyline = AcDbPolyline::cast(target.get()))
    {
        double width = -1.0;
        polyline->getConstantWidth(width);
        EXPECT_EQ(width, 0.0);
    }
    EXPECT_EQ(MessageTexts(), c.messages);
    const std::vector<std::wstring> lines = c.invalidIdLine ? InvalidIdLine(source) : NoLines(source);
    EXPECT_EQ(qvlhost::DebugOutput(), lines);
}

// A refused lock is silent. A null id adds the invalid-id line. The entity's class must match the
// target's exactly, so a polyline onto a line and a derived class onto a plain polyline both give
// a mismatch message.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyPropertiesFailureTest,
    ::testing::Values(
        CopyFailureCase{"LockRefused", [](AcDbObjectId s) { return WithFault(qvlhost::Fault::kRefuseDocLock, s); },
                        false, {}, false},
        CopyFailureCase{"NullId", [](AcDbObjectId) { return AcDbObjectId(); }, false, {L"2: ID IS NOT VALID"}, true},
        CopyFailureCase{"SourceCannotBeOpened",
                        [](AcDbObjectId s) { return WithFault(qvlhost::Fault::kFailOpen, s); }, false,
                        {L"Error 402-28"}, false},
        CopyFailureCase{"SourceErased",
                        [](AcDbObjectId s) {
                            EraseEntity(s);
                            return s;
                        },
                        false, {L"Error 402-28"}, false},
        CopyFailureCase{"PolylineOntoLine", [](AcDbObjectId s) { return s; }, true, {L"Objects Mismatch!"}, false},
        CopyFailureCase{"DerivedClassOntoPolyline",
                        [](AcDbObjectId) {
                            // The derived polyline gets a non-default layer, so a wrongly made
                            // copy would show on the target.
                            auto derived = MakeSource(Source::kDerivedPolyline, kCcwSquare, true);
                            derived->setLayer(L"Walls");
                            return qvlhost::AddEntity(derived.release());
                        },
                        false, {L"Objects Mismatch!"}, false},
        CopyFailureCase{"CopyThrows",
                        [](AcDbObjectId s) { return WithFault(qvlhost::Fault::kThrowOnSetProperties, s); }, false,
                        {L"Error 11-23"}, false}),
    [](const ::testing::TestParamInfo<CopyFailureCase>& info) { return std::string(info.param.name); });

TEST_F(DrawingHelpersTest, CopyEntityPropertiesOntoNothingDoesNothing)
{
    const AcDbObjectId source = qvlhost::AddEntity(StyledPolyline().release());
    // With no target, nothing is copied, nothing is reported, and the status is still kStatusDone.
    EXPECT_EQ(CopyEntityProperties(source, nullptr), kStatusDone);
    EXPECT_TRUE(MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// Extension-dictionary entries

std::vector<std::wstring> StoredData(AcDbObjectId id, const std::wstring& key)
{
    // The copy that ReadExtensionEntry hands out is owned and deleted here; if no record is read,
    // the marker value is returned instead.
    AcDbObject* copy = nullptr;
    ReadExtensionEntry(id, key, copy);
    std::unique_ptr<AcDbObject> owned(copy);
    const auto* record = AcDbXrecord::cast(owned.get());
    return record ? record->data() : std::vector<std::wstring>{L"<none>"};
}

TEST_F(DrawingHelpersTest, AnExtensionEntryWrittenToANewEntityIsReadBackAsACopy)
{
    const AcDbObjectId target = AddRectangle(0, 0, 1, 1);
    const auto record = MakeXrecord({L"plan 7", L"room 12"});

    WriteExtensionEntry(target, kMapfileKey, record.get());
    // The entry stored is a copy; the caller's record is still its own and belongs to no database.
    EXPECT_TRUE(record->isNewObject()) << "the caller's object stays the caller's";
    EXPECT_EQ(record->data(), (std::vector<std::wstring>{L"plan 7", L"room 12"}));

    AcDbObject* first = nullptr;
    AcDbObject* second = nullptr;
    ReadExtensionEntry(target, kMapfileKey, first);
    ReadExtensionEntry(target, kMapfileKey, second);
    std::unique_ptr<AcDbObject> ownedFirst(first), ownedSecond(second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each read gives a fresh copy that the caller owns, so two reads give two different objects.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isNewObject());
    ASSERT_NE(AcDbXrecord::cast(first), nullptr);
    EXPECT_EQ(AcDbXrecord::cast(first)->data(), record->data());
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_TRUE(qvlhost::DebugOutput().empty());
}

struct WriteFailureCase
{
    const char* name;
    // Given a fresh rectangle's id; returns the id to pass as the target.
    std::function<AcDbObjectId(AcDbObjectId target)> setUp; // returns the target id to pass
    bool invalidIdLine;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteExtensionFailureTest : public DrawingHelpersTest, public ::testing::WithParamInterface<WriteFailureCase>
{
};

TEST_P(WriteExtensionFailureTest, WritesNothingAndShowsNothing)
{
    const WriteFailureCase& c = GetParam();
    const AcDbObjectId entity = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId target = c.setUp(entity);
    const auto record = MakeXrecord({L"x"});

    WriteExtensionEntry(target, kMapfileKey, record.get());
    // Faults are cleared before StoredData, so the read-back is not hit by the fault that was
    // injected for the write.
    qvlhost::ClearFaults();

    EXPECT_TRUE(MessageTexts().empty());
    const std::vector<std::wstring> lines = c.invalidIdLine ? InvalidIdLine(target) : NoLines(target);
    EXPECT_EQ(qvlhost::DebugOutput(), lines);
    // Every failure leaves the rectangle with no entry under the key.
    EXPECT_EQ(StoredData(entity, kMapfileKey), std::vector<std::wstring>{L"<none>"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteExtensionFailureTest,
    ::testing::Values(
        WriteFailureCase{"LockRefused", [](AcDbObjectId e) { return WithFault(qvlhost::Fault::kRefuseDocLock, e); },
                         false},
        WriteFailureCase{"NullId", [](AcDbObjectId) { return AcDbObjectId(); }, true},
        WriteFailureCase{"TargetCannotBeOpened",
                         [](AcDbObjectId e) { return WithFault(qvlhost::Fault::kFailOpen, e); }, false},
        // Only a dictionary made by this call is written to.
        WriteFailureCase{"TargetAlreadyHasADictionary",
                         [](AcDbObjectId e) {
                             // The temporary record is copied into the entity's dictionary under
                             // another key and then destroyed at the end of the statement.
                             qvlhost::SetExtensionEntry(e, L"Other", *MakeXrecord({L"y"}));
                             return e;
                         },
                         false},
        // The copy that the dictionary refused is deleted (the sanitizer
        // run reports it otherwise).
        WriteFailureCase{"DictionaryRefusesTheEntry",
                         [](AcDbObjectId e) {
                             // The rule has a handle of 0, like the lock fault: it is not tied to
                             // the entity.
                             qvlhost::FaultRule rule;
                             rule.kind = qvlhost::Fault::kFailSetAt;
                             qvlhost::InjectFault(rule);
                             return e;
                         },
                         false}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& info) { return std::string(info.param.name); });

TEST_F(DrawingHelpersTest, WriteExtensionEntryOfNothingWritesNothing)
{
    const AcDbObjectId target = AddRectangle(0, 0, 1, 1);
    // With no object to write, no entry is made.
    WriteExtensionEntry(target, kMapfileKey, nullptr);
    EXPECT_EQ(StoredData(target, kMapfileKey), std::vector<std::wstring>{L"<none>"});
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(DrawingHelpersTest, ReadExtensionEntryGivesNullWhenThereIsNoEntryToRead)
{
    const AcDbObjectId plain = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId otherKey = AddRectangle(2, 0, 3, 1);
    qvlhost::SetExtensionEntry(otherKey, L"Other", *MakeXrecord({L"y"}));
    const AcDbObjectId stored = AddRectangle(4, 0, 5, 1);
    qvlhost::SetExtensionEntry(stored, kMapfileKey, *MakeXrecord({L"z"}));
    const AcDbObjectId erased = AddRectangle(6, 0, 7, 1);
    qvlhost::SetExtensionEntry(erased, kMapfileKey, *MakeXrecord({L"z"}));
    // The erased entity still holds its entry, so the case shows that an erased source is refused,
    // not merely empty. Its records are cleared so the checks below see only the reads.
    EraseEntity(erased);
    qvlhost::ClearRecords();

    struct Case
    {
        const char* name;
        AcDbObjectId id;
        bool refuseLock;
    };
    const Case cases[] = {
        {"no dictionary", plain, false},
        {"no such key", otherKey, false},
        {"erased source", erased, false},
        {"lock refused", stored, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.refuseLock)
            qvlhost::InjectFault(Rule(qvlhost::Fault::kRefuseDocLock));
        AcDbXrecord sentinel;
        // The sentinel shows that every failure sets the result to null rather than leaving it as
        // it was.
        AcDbObject* result = &sentinel; // must be overwritten with null
        ReadExtensionEntry(c.id, kMapfileKey, result);
        EXPECT_EQ(result, nullptr);
        // Cleared after each case, so the refused lock does not carry over into the next read.
        qvlhost::ClearFaults();
    }
    // Read without a fault, the same key gives the stored data, so the lock case failed only
    // because of the lock.
    EXPECT_EQ(StoredData(stored, kMapfileKey), std::vector<std::wstring>{L"z"}) << "the key is found otherwise";
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_TRUE(qvlhost::DebugOutput().empty());
}

TEST_F(DrawingHelpersTest, ReadExtensionEntryOfAnInvalidIdWritesTheDebuggerLineOnly)
{
    AcDbObject* result = nullptr;
    // The null id writes only the invalid-id line, with no message box, and the result stays null.
    ReadExtensionEntry(AcDbObjectId(), kMapfileKey, result);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(qvlhost::DebugOutput(), InvalidIdLine(AcDbObjectId()));
    EXPECT_TRUE(MessageTexts().empty());
}

} // namespace
