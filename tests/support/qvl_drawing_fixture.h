// Shared fixture of the tests that work on the stand-in host's drawing: a
// new drawing for every test, host records and faults cleared, and small
// helpers to draw polylines and read what a call left behind.
//
// After every test the fixture checks what must hold once any helper or LISP
// call has returned: no object left open, no document lock held, no misuse
// recorded by the host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvl_host.h"

namespace qvltest
{

using qvlhost::LispValue;

// A polyline of the given vertices in model space; returns its id.
inline AcDbObjectId AddPolyline(const std::vector<AcGePoint2d>& points, bool closed)
{
    return qvlhost::AddEntity(qvlhost::MakePolyline(points, closed));
}

// A closed counter-clockwise axis-parallel rectangle.
inline AcDbObjectId AddRectangle(double x0, double y0, double x1, double y1)
{
    return AddPolyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

// The LISP list of the entity names of the ids, in order.
inline LispValue Names(const std::vector<AcDbObjectId>& ids)
{
    std::vector<LispValue> items;
    for (const AcDbObjectId& id : ids)
        items.push_back(LispValue::Ename(id));
    return LispValue::List(items);
}

// The texts of the message boxes shown so far, in order.
inline std::vector<std::wstring> MessageTexts()
{
    std::vector<std::wstring> texts;
    for (const qvlhost::MessageBoxRecord& box : qvlhost::MessageBoxes())
        texts.push_back(box.text);
    return texts;
}

// The entities of model space that are not erased, in the order appended.
inline std::vector<AcDbObjectId> ModelSpaceEntities()
{
    std::vector<AcDbObjectId> ids;
    AcDbDatabase* db = qvlhost::Drawing();
    const auto* space = AcDbBlockTableRecord::cast(db->qvlPeek(db->qvlModelSpaceId()));
    if (!space)
        return ids;
    for (const AcDbObjectId& id : space->qvlEntities())
        if (!id.isErased())
            ids.push_back(id);
    return ids;
}

// The vertices of a polyline of the drawing (read without opening it).
inline std::vector<AcGePoint2d> Vertices(AcDbObjectId id)
{
    std::vector<AcGePoint2d> points;
    const auto* polyline = AcDbPolyline::cast(qvlhost::Drawing()->qvlPeek(id));
    if (!polyline)
        return points;
    for (unsigned int i = 0; i < polyline->numVerts(); ++i)
    {
        AcGePoint2d point;
        polyline->getPointAt(i, point);
        points.push_back(point);
    }
    return points;
}

// Fails the test for every open object, held lock and recorded host misuse.
inline void ExpectSoundHostState()
{
    EXPECT_EQ(qvlhost::Drawing()->qvlOpenCount(), 0) << "objects left open";
    EXPECT_EQ(qvlhost::DocLocksHeld(), 0) << "document locks left held";
    for (const std::wstring& error : qvlhost::HostErrors())
        ADD_FAILURE() << "host misuse: " << std::string(error.begin(), error.end());
}

class DrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qvlhost::ClearFaults();
        qvlhost::NewDrawing();
        qvlhost::ClearRecords();
    }

    void TearDown() override
    {
        qvlhost::ClearFaults();
        ExpectSoundHostState();
    }
};

} // namespace qvltest
