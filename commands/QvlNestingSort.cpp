// Boost.Geometry's envelope of a polygon makes GCC report a false "may be
// used uninitialized" inside the library's box expansion; it is not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "QvlNestingSort.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace
{

bool IsFinite(const QvlPoint& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool RingIsFinite(const QvlRing& ring)
{
    for (const QvlPoint& p : ring)
        if (!IsFinite(p))
            return false;
    return true;
}

} // namespace

double NestingArea(const QvlPolygon& polygon)
{
    const double area = NetArea(polygon);
    return std::isnan(area) ? 0.0 : area;
}

bool HasNestingOutline(const QvlPolygon& polygon)
{
    if (polygon.outer().empty() || !RingIsFinite(polygon.outer()))
        return false;
    for (const QvlRing& hole : polygon.inners())
        if (!RingIsFinite(hole))
            return false;
    return true;
}

bool PolygonAreaComp(const QvlPolygonItem& a, const QvlPolygonItem& b)
{
    return NestingArea(a.m_polygon) < NestingArea(b.m_polygon);
}

bool NestingLevelComp(const QvlPolygonItem& a, const QvlPolygonItem& b)
{
    return a.m_level < b.m_level;
}

// The level of an item is the number of strictly larger items whose polygon
// strictly contains the item's reference point (GetReferencePoint: the
// centroid, or the first outline point when there is none; it may lie
// outside a concave item).
//
// An item without outline (an open polyline of the group) has no reference
// point: it is not put into the point index, so it is counted inside no
// item; with net area 0 it contains none either. It keeps level 0 and sorts
// with the smallest items. Items whose coordinates are not finite numbers
// are treated the same way.
int SortByNesting(QvlPolygonItemList& items)
{
    if (items.empty())
        return kStatusEmpty;

    items.sort(PolygonAreaComp); // std::list::sort is stable

    std::vector<QvlPolygonItem*> byPosition;
    std::vector<double> areas;
    std::vector<QvlPointIdValue> points;
    byPosition.reserve(items.size());
    areas.reserve(items.size());
    for (QvlPolygonItem& item : items)
    {
        item.m_level = 0;
        const int position = static_cast<int>(byPosition.size());
        byPosition.push_back(&item);
        areas.push_back(NestingArea(item.m_polygon));
        if (HasNestingOutline(item.m_polygon))
        {
            const QvlPoint reference = GetReferencePoint(item.m_polygon);
            if (IsFinite(reference))
                points.emplace_back(reference, position);
        }
    }
    const QvlPointIdIndex index(points.begin(), points.end()); // packed

    std::vector<QvlPointIdValue> found;
    for (std::size_t c = 0; c < byPosition.size(); ++c)
    {
        const QvlPolygon& container = byPosition[c]->m_polygon;
        if (!HasNestingOutline(container))
            continue;
        found.clear();
        index.query(bgi::intersects(bg::return_envelope<QvlBox>(container)),
                    std::back_inserter(found));
        for (const QvlPointIdValue& d : found)
        {
            const std::size_t inner = static_cast<std::size_t>(d.second);
            if (inner == c)
                continue;
            // within: strictly inside; the boundary and holes do not count.
            if (areas[c] > areas[inner] && bg::within(d.first, container))
                ++byPosition[inner]->m_level;
        }
    }

    items.sort(NestingLevelComp);
    return kStatusDone;
}
