// Split of areas along linework (qvl_trim_4).
//
// Every closed polyline of the first group is an area; every polyline of the
// second group is linework (the outline of a closed one twice). Each area
// whose interior the linework crosses is cut into faces by the planar
// subdivision engine, and every face becomes a new closed polyline with the
// area's properties and Orrin_Mapfile entry. Areas are never changed or
// erased; areas no line crosses are not touched.
//
// Bad input: an area that is not a valid polygon (PrepareArea, the trims'
// gate) and linework with coordinates that are not finite or beyond
// kMaxCoordinate take no part; so does an area on which the geometry
// library throws, and an area that linework crosses but that lies beyond
// the range the engine resolves (WithinSplitRange), or that a segment
// reaching beyond kClipMaxReach comes near (its crossings with the
// rectangle around the area cannot be placed precisely). An area one of whose
// traced faces is not a valid ring (fewer than three distinct vertices,
// zero area, an edge crossing or touching another) is left as it is,
// nothing written from it. The call shows one message counting them all,
// worded as the trims' message.

// Boost.Geometry's overlay code trips GCC's maybe-uninitialized analysis at
// -O2 (false positives inside the library).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <boost/geometry/geometries/multi_linestring.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>

#include "QvlBoundaryTrace.h"
#include "QvlCleanup.h"
#include "QvlDrawingHelpers.h"
#include "QvlGapClosing.h"
#include "QvlIntersections.h"
#include "QvlLineworkClip.h"
#include "QvlNodeNetwork.h"
#include "QvlOperations.h"
#include "QvlRegion.h"
#include "QvlTrim.h"
#include "winstub.h"

namespace
{

using QvlSegmentLinestring = bg::model::linestring<QvlPoint, std::vector>;
using QvlMultiLinestring = bg::model::multi_linestring<QvlSegmentLinestring, std::vector>;
using QvlMultiPolygon = bg::model::multi_polygon<QvlPolygon, std::vector>;

constexpr const wchar_t* kSplitFunctionName = L"qvl_trim_4";

// Margin by which the rectangle around an area is grown (at least), so that
// the area lies strictly inside it: the linework is cut to the rectangle,
// then the rectangle minus the area is taken away from it.
constexpr double kClipMargin = 1.0;

QvlBox ClipRectangle(const QvlPolygon& area)
{
    const QvlBox box = bg::return_envelope<QvlBox>(area.outer());
    const double margin =
        std::max(kClipMargin, 1e-9 * std::max({std::fabs(box.min_corner().x()), std::fabs(box.min_corner().y()),
                                               std::fabs(box.max_corner().x()), std::fabs(box.max_corner().y())}));
    return QvlBox(QvlPoint(box.min_corner().x() - margin, box.min_corner().y() - margin),
                  QvlPoint(box.max_corner().x() + margin, box.max_corner().y() + margin));
}

// One area of the call: its item and the polygon that passed the gate.
struct QvlSplitArea
{
    QvlPolygonItemList::iterator item;
    QvlPolygon polygon;
};

// The working state of one area, destroyed when the area's pass ends,
// whichever way it ends.
struct AreaPass
{
    AreaPass() = default;
    AreaPass(const AreaPass&) = delete;
    AreaPass& operator=(const AreaPass&) = delete;
    ~AreaPass()
    {
        DestroyNodeNetwork(network);
        regions.clear();
        chain.clear();
        DeleteAllElements(elements);
        for (AcDbPolyline* polyline : pending)
            delete polyline;
    }

    QvlElementList elements;
    QvlNodeNetwork network;
    QvlBoundaryChain chain;
    QvlRegionList regions;
    QvlPolylineList pending; // exported, not yet handed to the drawing
    std::vector<QvlHullOutline> drawn; // outlines of the hulls gap closing drew
    bool brokenFace = false; // the faces were not all traced: nothing is written
    std::unique_ptr<AcDbObject> entry;
};

class CSplitCall
{
public:
    CSplitCall(CQvlOperationContext& context, QvlIdList& ids) : m_ctx(context), m_ids(ids) {}
    int Run();

private:
    void CollectAreas();
    void FindAffected(std::map<AcDbObjectId, std::size_t>& affected);
    // Steps a to h for one area; false when the area was left out (the
    // geometry library threw, or a traced face was not a valid ring).
    bool SplitArea(const QvlSplitArea& area, const QvlSegmentIdIndex& segments);
    // Cuts the linework to the area into the pass's elements; false when a
    // segment reaches too far to be cut precisely.
    bool ClipLinework(const QvlPolygon& area, const std::vector<QvlSegmentIdValue>& hits, AreaPass& pass) const;
    // Writes the area's faces; false, with nothing written, when one of them
    // is not a valid ring.
    bool WriteFaces(const QvlSplitArea& area, AreaPass& pass);

    CQvlOperationContext& m_ctx;
    QvlIdList& m_ids;
    std::vector<QvlSplitArea> m_areas;       // the areas that passed the gate
    std::vector<bool> m_lineTakesPart;    // per item of m_linesB
    std::set<AcDbObjectId> m_leftOut;     // polylines left out, each counted once
};

int CSplitCall::Run()
{
    if (m_ctx.m_linesB.empty() && m_ctx.m_areasB.empty())
        return kStatusEmpty;

    // Linework with coordinates the geometry cannot take is left out. The
    // outlines appended below repeat polylines already loaded as linework
    // and are not counted again.
    for (const QvlLineItem& item : m_ctx.m_linesB)
    {
        const bool takesPart = HasModerateCoordinates(item.m_line);
        m_lineTakesPart.push_back(takesPart);
        if (!takesPart)
            m_leftOut.insert(item.m_id);
    }
    for (const QvlPolygonItem& item : m_ctx.m_areasB)
    {
        QvlLineItem outline{item.m_id, QvlLinestring(item.m_polygon.outer().begin(), item.m_polygon.outer().end())};
        m_lineTakesPart.push_back(HasModerateCoordinates(outline.m_line));
        m_ctx.m_linesB.push_back(std::move(outline));
    }

    CollectAreas();
    std::map<AcDbObjectId, std::size_t> affected;
    FindAffected(affected);

    int status = kStatusDone;
    if (!affected.empty())
    {
        std::vector<QvlSegmentIdValue> values;
        int number = 0;
        std::size_t k = 0;
        for (const QvlLineItem& item : m_ctx.m_linesB)
        {
            const bool takesPart = m_lineTakesPart[k++];
            for (std::size_t i = 1; i < item.m_line.size(); ++i, ++number)
                if (takesPart)
                    values.emplace_back(QvlSegment(item.m_line[i - 1], item.m_line[i]), number);
        }
        const QvlSegmentIdIndex segments(values.begin(), values.end());
        values.clear();
        values.shrink_to_fit();
        // The index holds every segment the areas are cut with: nothing
        // reads the second group's lines or copies again, and they go before
        // the engine builds its elements.
        m_ctx.m_linesB.clear();
        m_ctx.m_sourcesB.clear();
        m_lineTakesPart = std::vector<bool>();

        try
        {
            for (const auto& entry : affected)
                if (!SplitArea(m_areas[entry.second], segments))
                    m_leftOut.insert(entry.first);
        }
        catch (int code)
        {
            if (code != kStatusAbort)
                throw;
            m_ids.clear();
            status = kStatusAbort;
        }
    }

    if (!m_leftOut.empty())
        ShowErrorMessage(TrimLeftOutMessage(kSplitFunctionName, static_cast<int>(m_leftOut.size())));
    return status;
}

// The engine's tolerances are absolute: end points coincide within
// kTolPoint (1e-6), duplicates merge within kTolMerge, gaps close within
// kTolSnap. They hold while kTolPoint spans a few units in the last place
// of the coordinates (the linework is cut to the rectangle around the area,
// so the area's coordinates bound those of its whole pass) and of the
// positions along its elements (bounded by the area's size). At 2^31 a unit
// in the last place is 2.4e-7, a quarter of kTolPoint. The end-to-end
// tests check faces on areas up to 1e8 across and at coordinates up to 2e9.
// An area beyond the range is left as it is and counted.
constexpr double kSplitMaxCoordinate = 2147483648.0; // 2^31
constexpr double kSplitMaxExtent = 2147483648.0;     // 2^31

bool WithinSplitRange(const QvlPolygon& polygon)
{
    const QvlBox box = bg::return_envelope<QvlBox>(polygon.outer());
    const double reach = std::max({std::fabs(box.min_corner().x()), std::fabs(box.min_corner().y()),
                                   std::fabs(box.max_corner().x()), std::fabs(box.max_corner().y())});
    const double extent = std::max(box.max_corner().x() - box.min_corner().x(),
                                   box.max_corner().y() - box.min_corner().y());
    return reach <= kSplitMaxCoordinate && extent <= kSplitMaxExtent;
}

void CSplitCall::CollectAreas()
{
    for (auto it = m_ctx.m_areasA.begin(); it != m_ctx.m_areasA.end(); ++it)
    {
        QvlPolygon polygon = it->m_polygon;
        if (PrepareArea(polygon))
            m_areas.push_back(QvlSplitArea{it, std::move(polygon)});
        else
            m_leftOut.insert(it->m_id);
    }
}

void CSplitCall::FindAffected(std::map<AcDbObjectId, std::size_t>& affected)
{
    if (m_areas.empty())
        return;
    std::vector<QvlBoxValue> boxes;
    for (std::size_t i = 0; i < m_areas.size(); ++i)
        boxes.emplace_back(bg::return_envelope<QvlBox>(m_areas[i].polygon.outer()), i);
    const QvlBoxIndex index(boxes.begin(), boxes.end());

    // An area is affected when the interior of some line meets its
    // interior: the line neither only touches it nor lies outside it. Each
    // segment is cut to the rectangle around the area and then by its
    // crossings with the outline (the overlay's touches test takes a line
    // that runs along an edge and on into the area for a touch). A segment
    // too far to be cut precisely marks the area, which the split then
    // leaves as it is and counts.
    std::vector<bool> decided(m_areas.size(), false); // affected
    std::vector<std::unique_ptr<CQvlAreaClipper>> clippers(m_areas.size());
    std::vector<QvlBox> rectangles;
    for (const QvlSplitArea& area : m_areas)
        rectangles.push_back(ClipRectangle(area.polygon));
    std::vector<QvlBoxValue> hits;
    std::size_t k = 0;
    for (const QvlLineItem& item : m_ctx.m_linesB)
    {
        // A line of fewer than two points has no segment to cut with.
        if (!m_lineTakesPart[k++] || item.m_line.size() < 2)
            continue;
        for (std::size_t s = 1; s < item.m_line.size(); ++s)
        {
            const QvlSegment segment(item.m_line[s - 1], item.m_line[s]);
            hits.clear();
            index.query(bgi::intersects(bg::return_envelope<QvlBox>(segment)), std::back_inserter(hits));
            for (const QvlBoxValue& hit : hits)
            {
                const std::size_t i = hit.second;
                if (decided[i])
                    continue;
                const QvlSplitArea& area = m_areas[i];
                QvlPoint a = segment.first, b = segment.second;
                const QvlBoxClip clip = ClipSegmentToBox(rectangles[i], a, b);
                if (clip == QvlBoxClip::kOutside)
                    continue;
                if (clip == QvlBoxClip::kInside)
                {
                    if (!clippers[i])
                        clippers[i].reset(new CQvlAreaClipper(area.polygon.outer()));
                    if (!clippers[i]->ReachesInterior(a, b))
                        continue;
                }
                decided[i] = true;
                // An area named twice is split once.
                affected.emplace(area.item->m_id, i);
            }
        }
    }
}

// The outlines of the hulls gap closing drew, indexed by their boxes grown
// by kTolPoint.
class DrawnHulls
{
public:
    explicit DrawnHulls(const std::vector<QvlHullOutline>& outlines) : m_outlines(outlines)
    {
        std::vector<QvlBoxValue> boxes;
        for (std::size_t i = 0; i < outlines.size(); ++i)
        {
            if (outlines[i].outer().empty())
                continue;
            QvlBox box = bg::return_envelope<QvlBox>(outlines[i].outer());
            box.min_corner() = QvlPoint(box.min_corner().x() - kTolPoint, box.min_corner().y() - kTolPoint);
            box.max_corner() = QvlPoint(box.max_corner().x() + kTolPoint, box.max_corner().y() + kTolPoint);
            boxes.emplace_back(box, i);
        }
        m_index = QvlBoxIndex(boxes.begin(), boxes.end());
    }

    // True when every node of the walk lies within kTolPoint of one of the
    // outlines (inside it or on it), measured about the outline's first
    // point.
    bool Hold(const QvlBoundaryChain& chain) const
    {
        if (chain.empty() || m_index.empty())
            return false;
        const AcGePoint3d first = chain.right.begin()->second.NodePoint();
        std::vector<QvlBoxValue> hits;
        m_index.query(bgi::intersects(QvlPoint(first.x, first.y)), std::back_inserter(hits));
        for (const QvlBoxValue& hit : hits)
        {
            const QvlHullOutline& outline = m_outlines[hit.second];
            const QvlPoint origin = outline.outer().front();
            QvlHullOutline local = outline;
            bg::for_each_point(local, [&origin](QvlPoint& p) { p = QvlPoint(p.x() - origin.x(), p.y() - origin.y()); });
            bool inside = true;
            for (auto step = chain.right.begin(); step != chain.right.end() && inside; ++step)
            {
                const AcGePoint3d p = step->second.NodePoint();
                inside = bg::distance(QvlPoint(p.x - origin.x(), p.y - origin.y()), local) <= kTolPoint;
            }
            if (inside)
                return true;
        }
        return false;
    }

private:
    const std::vector<QvlHullOutline>& m_outlines;
    QvlBoxIndex m_index;
};

bool CSplitCall::SplitArea(const QvlSplitArea& area, const QvlSegmentIdIndex& segments)
{
    // An area the engine cannot resolve is not split (and is counted).
    if (!WithinSplitRange(area.polygon))
        return false;
    std::vector<QvlSegmentIdValue> hits;
    segments.query(bgi::intersects(ClipRectangle(area.polygon)), std::back_inserter(hits));
    if (hits.empty())
        return true;

    AreaPass pass;
    try
    {
        if (!ClipLinework(area.polygon, hits, pass))
            return false;
    }
    catch (const bg::exception&)
    {
        return false;
    }
    hits.clear();
    hits.shrink_to_fit();

    IntersectAndSplitElements(pass.elements);
    CloseElementGaps(pass.elements, &pass.drawn);
    BuildNodeNetwork(pass.network, pass.elements);
    // A face lying wholly inside what gap closing drew closes no gap of the
    // drawing: it is neither written nor a reason to leave the area. Faces
    // without a single outer ring, or edges left untraced, would leave the
    // faces written short of covering the area: then none is written.
    const DrawnHulls drawn(pass.drawn);
    QvlTraceHooks hooks;
    hooks.notAFace = [&drawn](const QvlBoundaryChain& chain) { return drawn.Hold(chain); };
    const QvlTraceResult traced = TraceFaces(pass.network, pass.chain, pass.regions, pass.elements.size(), hooks);
    pass.brokenFace = !traced.complete || traced.unresolved > 0;
    return WriteFaces(area, pass);
}

bool CSplitCall::ClipLinework(const QvlPolygon& area, const std::vector<QvlSegmentIdValue>& hits,
                              AreaPass& pass) const
{
    // Every segment is first cut to the rectangle around the area: the
    // overlay computes its crossings at the size of its operands, and a
    // segment far longer than the area would place them far off the area's
    // outline.
    const QvlBox grown = ClipRectangle(area);
    QvlMultiLinestring linework;
    linework.reserve(hits.size());
    for (const QvlSegmentIdValue& hit : hits)
    {
        QvlPoint a = hit.first.first;
        QvlPoint b = hit.first.second;
        const QvlBoxClip clip = ClipSegmentToBox(grown, a, b);
        if (clip == QvlBoxClip::kTooFar)
            return false;
        if (clip == QvlBoxClip::kInside)
            linework.push_back(QvlSegmentLinestring{a, b});
    }
    QvlPolygon rectangle;
    bg::convert(grown, rectangle);

    QvlMultiPolygon outside;
    bg::difference(rectangle, area, outside);
    QvlMultiLinestring inside;
    bg::difference(linework, outside, inside);

    // The overlay can lose a line through a reflex vertex of the area. Its
    // answer stands when every piece it kept lies in the area and it kept
    // no less than the pieces between the segments' crossings with the
    // outline that lie inside; otherwise those pieces are taken.
    const CQvlAreaClipper clipper(area.outer());
    std::vector<std::pair<QvlPoint, QvlPoint>> pieces;
    for (const QvlSegmentLinestring& segment : linework)
        clipper.InsidePieces(segment[0], segment[1], pieces);
    double ownLength = 0.0, keptLength = 0.0;
    for (const auto& piece : pieces)
        ownLength += bg::distance(piece.first, piece.second);
    bool sound = true;
    std::size_t kept = 0;
    for (const QvlSegmentLinestring& piece : inside)
        for (std::size_t i = 1; i < piece.size() && sound; ++i, ++kept)
        {
            keptLength += bg::distance(piece[i - 1], piece[i]);
            const QvlPoint mid(0.5 * (piece[i - 1].x() + piece[i].x()), 0.5 * (piece[i - 1].y() + piece[i].y()));
            sound = clipper.InsideOrNear(mid, kTolPoint);
        }
    if (sound && keptLength < ownLength - kTolPoint * static_cast<double>(1 + kept + pieces.size()))
        sound = false;

    auto add = [&pass](const QvlPoint& a, const QvlPoint& b) {
        pass.elements.push_back(CQvlElement::ConstructFromPoints(
            std::vector<AcGePoint2d>{AcGePoint2d(a.x(), a.y()), AcGePoint2d(b.x(), b.y())}));
    };
    if (sound)
    {
        for (const QvlSegmentLinestring& piece : inside)
            for (std::size_t i = 1; i < piece.size(); ++i)
                add(piece[i - 1], piece[i]);
    }
    else
    {
        for (const auto& piece : pieces)
            add(piece.first, piece.second);
    }
    const QvlRing& ring = area.outer();
    for (std::size_t i = 1; i < ring.size(); ++i)
        add(ring[i - 1], ring[i]);
    return true;
}

bool CSplitCall::WriteFaces(const QvlSplitArea& area, AreaPass& pass)
{
    // An area with a face that is not a valid ring is left as it is:
    // nothing of it is written.
    if (pass.brokenFace)
        return false;
    if (pass.regions.empty())
        return true;
    for (const CQvlRegion& region : pass.regions)
        if (!IsWritableRing(region.Chain()))
            return false;
    const AcDbObjectId areaId = area.item->m_id;
    {
        AcDbObject* entry = nullptr;
        ReadExtensionEntry(areaId, kMapfileKey, entry);
        pass.entry.reset(entry);
    }
    for (const CQvlRegion& region : pass.regions)
    {
        region.ExportPolylines(pass.pending);
        while (!pass.pending.empty())
        {
            AcDbPolyline* polyline = pass.pending.front();
            pass.pending.pop_front();
            std::unique_ptr<AcDbPolyline> owned(polyline);
            CopyEntityProperties(areaId, polyline);
            // AppendToBlock takes the polyline over, appended or deleted.
            const AcDbObjectId id = AppendToBlock(m_ctx.m_modelSpaceId, owned.release());
            if (id.isNull())
                continue;
            if (pass.entry)
                WriteExtensionEntry(id, kMapfileKey, pass.entry.get());
            m_ids.push_back(id);
        }
    }
    return true;
}

} // namespace

int SplitAreasByLines(CQvlOperationContext& context, QvlIdList& ids)
{
    return CSplitCall(context, ids).Run();
}
