// The end-to-end split of one drawing of qvl_structured_linework.h: its
// area and lines added to a new drawing, qvl_trim_4 called on them, and the
// faces written read back.
#pragma once

#include <vector>

#include "qvl_structured_linework.h"
#include "test_trim_support.h"

namespace qvltrimtest
{

// What a split wrote for the area of a drawing.
struct SplitFaces
{
    std::vector<qvlfaces::Ring> faces;
    std::vector<AcDbObjectId> ids; // of the faces, in the same order
    bool refused = false;          // a message box was shown: the area was left out
};

class SplitDrawingTest : public qvltest::ModuleTest
{
protected:
    SplitFaces Split(const qvlfaces::Drawing& d)
    {
        qvlhost::NewDrawing();
        qvlhost::ClearRecords();
        Points outline;
        for (const qvlfaces::Pt& p : d.area)
            outline.emplace_back(p.x, p.y);
        const AcDbObjectId areaId = AddArea(outline);
        std::vector<AcDbObjectId> lineIds;
        for (const qvlfaces::Polyline& line : d.lines)
        {
            Points points;
            for (const qvlfaces::Pt& p : line.points)
                points.emplace_back(p.x, p.y);
            lineIds.push_back(qvltest::AddPolyline(points, line.closed));
        }
        Call(L"qvl_trim_4", {qvltest::Names({areaId}), qvltest::Names(lineIds)});
        SplitFaces written;
        written.ids = AnswerIds();
        for (const AcDbObjectId& id : written.ids)
        {
            qvlfaces::Ring ring;
            for (const AcGePoint2d& p : qvltest::Vertices(id))
                ring.push_back({p.x, p.y});
            written.faces.push_back(ring);
        }
        written.refused = !qvltest::MessageTexts().empty();
        return written;
    }
};

} // namespace qvltrimtest
