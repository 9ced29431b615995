// Boost.Geometry's envelope of a polygon makes GCC report a false "may be
// used uninitialized" inside the library's box expansion; it is not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "QvlNestingSort.h"

#include <boost/geometry/algorithms/point_on_surface.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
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

QvlPoint NestingReferencePoint(const QvlPolygon& polygon)
{
    const QvlPoint reference = GetReferencePoint(polygon);
    // Without area the first outline point stands for the item; nothing
    // lies strictly inside such an outline.
    if (!(std::fabs(NestingArea(polygon)) > 0.0) || !IsFinite(reference) || bg::within(reference, polygon))
        return reference;
    try
    {
        QvlPoint onSurface;
        bg::point_on_surface(polygon, onSurface);
        if (IsFinite(onSurface) && bg::within(onSurface, polygon))
            return onSurface;
    }
    catch (const std::exception&)
    {
        // A self-crossing outline may defeat the search: keep the centroid.
    }
    return reference;
}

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

namespace
{

// What the sort needs of one item, read from its polygon once, in list order
// (the order in which the nodes were made, which keeps memory access short).
struct QvlNestingEntry
{
    QvlPolygonItemList::iterator item;
    double area = 0.0;
    bool takesPart = false; // has a reference point and may contain others
    QvlPoint reference{0.0, 0.0};
    QvlBox envelope{QvlPoint(0.0, 0.0), QvlPoint(0.0, 0.0)};
    int level = 0;
};

} // namespace

// The level of an item is the number of strictly larger items whose polygon
// strictly contains the item's reference point (NestingReferencePoint: a
// point strictly inside the item's own outline whenever it has area).
//
// An item without outline (an open polyline of the group) has no reference
// point: it is not put into the point index, so it is counted inside no
// item; with net area 0 it contains none either. It keeps level 0 and sorts
// with the smallest items. Items whose coordinates are not finite numbers
// are treated the same way.
//
// Both sorts are stable and order exactly as PolygonAreaComp and then
// NestingLevelComp would; the net areas are computed once per item. A level
// is a count, so the containers may be visited in any order.
int SortByNesting(QvlPolygonItemList& items)
{
    if (items.empty())
        return kStatusEmpty;

    std::vector<QvlNestingEntry> entries;
    entries.reserve(items.size());
    std::vector<QvlPointIdValue> points;
    points.reserve(items.size());
    for (auto it = items.begin(); it != items.end(); ++it)
    {
        QvlNestingEntry e;
        e.item = it;
        e.area = NestingArea(it->m_polygon);
        if (HasNestingOutline(it->m_polygon))
        {
            e.reference = NestingReferencePoint(it->m_polygon);
            e.takesPart = IsFinite(e.reference);
            if (e.takesPart)
            {
                bg::envelope(it->m_polygon, e.envelope);
                points.emplace_back(e.reference, static_cast<int>(entries.size()));
            }
        }
        entries.push_back(e);
    }
    const QvlPointIdIndex index(points.begin(), points.end()); // packed

    // Only items in the index can contain others. The containers are
    // queried in the index's own order, which keeps consecutive queries in
    // one region; the candidate pairs are then tested container by container
    // in list order, which reads the polygons in the order they were made.
    // Pairs are gathered in batches so that deep nesting cannot pile them up.
    constexpr std::size_t kBatch = 1 << 16;
    std::vector<std::pair<std::size_t, std::size_t>> candidates; // (container, inner)
    auto testCandidates = [&]() {
        std::sort(candidates.begin(), candidates.end());
        for (const auto& pair : candidates)
        {
            QvlNestingEntry& inner = entries[pair.second];
            // within: strictly inside; the boundary and holes do not count.
            if (bg::within(inner.reference, entries[pair.first].item->m_polygon))
                ++inner.level;
        }
        candidates.clear();
    };
    std::vector<QvlPointIdValue> found;
    for (const QvlPointIdValue& v : index)
    {
        const std::size_t c = static_cast<std::size_t>(v.second);
        found.clear();
        index.query(bgi::intersects(entries[c].envelope), std::back_inserter(found));
        for (const QvlPointIdValue& d : found)
        {
            const std::size_t inner = static_cast<std::size_t>(d.second);
            if (inner != c && entries[c].area > entries[inner].area)
                candidates.emplace_back(c, inner);
        }
        if (candidates.size() >= kBatch)
            testCandidates();
    }
    testCandidates();

    // Ascending net area, then ascending level, both stable: the same as
    // ordering by (level, net area, list position).
    std::vector<const QvlNestingEntry*> order;
    order.reserve(entries.size());
    for (const QvlNestingEntry& e : entries)
        order.push_back(&e);
    std::stable_sort(order.begin(), order.end(),
                     [](const QvlNestingEntry* a, const QvlNestingEntry* b) { return a->area < b->area; });
    std::stable_sort(order.begin(), order.end(),
                     [](const QvlNestingEntry* a, const QvlNestingEntry* b) { return a->level < b->level; });
    for (const QvlNestingEntry* e : order)
    {
        e->item->m_level = e->level;
        items.splice(items.end(), items, e->item);
    }
    return kStatusDone;
}
