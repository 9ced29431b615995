// The working state of one trim, selection, union or split call.

#include "QvlOperationContext.h"

#include "QvlDrawingHelpers.h"

// The model space record is looked up once, in the working database at construction; m_mode and
// m_kind then steer how LoadSelections sorts the two groups.
CQvlOperationContext::CQvlOperationContext(QvlTrimMode mode, QvlClosedKind kind)
    : m_mode(mode),
      m_kind(kind),
      m_modelSpaceId(FindBlockRecord(acdbHostApplicationServices()->workingDatabase(), L"*Model_Space"))
{
}

// The copies in m_sourcesA and m_sourcesB go with their lists.
CQvlOperationContext::~CQvlOperationContext() = default;

// Opens copies of both id groups, then files each polyline by kind: group A into areas or lines,
// group B into cutter areas and lines. Each item keeps its source id. A polyline that is skipped
// or fails to convert is simply absent, and the status is always kStatusDone.
int CQvlOperationContext::LoadSelections(const QvlIdList& groupA, const QvlIdList& groupB)
{
    OpenPolylines(groupA, m_sourcesA);
    OpenPolylines(groupB, m_sourcesB);

    for (const QvlSourcePolyline& source : m_sourcesA)
    {
        // A source without a copy is skipped.
        const AcDbPolyline* polyline = source.m_copy.get();
        if (!polyline)
            continue;
        // Closed polylines become areas only under kClosedAsArea; under any other kind they are
        // taken as lines, like open ones.
        if (polyline->isClosed() && m_kind == kClosedAsArea)
        {
            QvlPolygonItem item;
            item.m_id = source.m_id;
            // A closed polyline whose conversion fails is dropped here; it is not taken as a line
            // instead.
            if (PolylineToPolygon(polyline, item.m_polygon) == kStatusDone)
                m_areasA.push_back(std::move(item));
        }
        else
        {
            // Open polylines, and closed ones taken as lines (the chain then
            // repeats its first vertex at the end).
            QvlLineItem item;
            item.m_id = source.m_id;
            PolylineToLinestring(polyline, item.m_line);
            m_linesA.push_back(std::move(item));
        }
    }

    for (const QvlSourcePolyline& source : m_sourcesB)
    {
        // The cast yields null for an entity that is not an AcDbPolyline, so such a cutter is
        // skipped.
        const AcDbPolyline* polyline = AcDbPolyline::cast(source.m_copy.get());
        if (!polyline)
            continue;
        if (polyline->isClosed())
        {
            // Under kTrimNone a closed cutter is kept twice: its chain goes to m_linesB and its
            // polygon to m_areasB.
            if (m_mode == kTrimNone)
            {
                QvlLineItem line;
                line.m_id = source.m_id;
                PolylineToLinestring(polyline, line.m_line);
                m_linesB.push_back(std::move(line));
            }
            QvlPolygonItem area;
            area.m_id = source.m_id;
            if (PolylineToPolygon(polyline, area.m_polygon) == kStatusDone)
                m_areasB.push_back(std::move(area));
        }
        else
        {
            QvlLineItem line;
            line.m_id = source.m_id;
            PolylineToLinestring(polyline, line.m_line);
            m_linesB.push_back(std::move(line));
        }
    }
    return kStatusDone;
}
