// Boost.Geometry's validity check and polygon envelope make GCC report a
// false "may be used uninitialized" inside the library; it is not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "QvlUnion.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <vector>

#include "QvlDrawingHelpers.h"
#include "winstub.h"

namespace
{

using QvlAreaSlot = QvlPolygonItemList::const_iterator;

const QvlPolygonItem& SlotItem(const QvlAnySlots& slots, const QvlBoxValue& value)
{
    return *boost::any_cast<QvlAreaSlot>(slots[value.second]);
}

double MaxMagnitude(const QvlBox& box)
{
    return std::max({std::fabs(box.min_corner().x()), std::fabs(box.min_corner().y()),
                     std::fabs(box.max_corner().x()), std::fabs(box.max_corner().y())});
}

double HalfPerimeter(const QvlBox& box)
{
    return (box.max_corner().x() - box.min_corner().x()) + (box.max_corner().y() - box.min_corner().y());
}

// Merges `area` into `shape` when the union passes UnionCovers; of several
// polygons the one that covers both stands for the union, and `severalText`
// goes to the debugger. A refused union leaves the shape as it was.
bool MergeInto(QvlPolygon& shape, const QvlPolygon& area, const wchar_t* severalText)
{
    QvlPolygonDeque united;
    bg::union_(area, shape, united);
    if (united.size() > 1)
        OutputDebugStringW(severalText);
    const std::size_t chosen = UnionCovers(united, shape, area);
    if (chosen >= united.size())
        return false;
    shape = std::move(united[chosen]);
    return true;
}

// An area the shape already covers and that overlaps one of the merged
// areas: it belongs to the shape without changing it. Envelopes sort out
// most areas before anything is computed on the outlines.
bool CoveredAndLinked(const QvlPolygon& shape, const QvlBox& shapeBox, const QvlPolygon& area,
                      const CQvlMergedAreas& merged)
{
    const QvlBox box = bg::return_envelope<QvlBox>(area);
    return bg::covered_by(box, shapeBox) && merged.AnyOverlaps(area) && bg::covered_by(area, shape);
}

// Writes a ring as a new closed polyline of the block; the null id when no
// polyline could be made or appended.
AcDbObjectId WriteRing(AcDbObjectId blockId, const QvlRing& ring)
{
    return AppendToBlock(blockId, RingToPolyline(ring));
}

} // namespace

void CQvlMergedAreas::Add(const QvlPolygon& area)
{
    m_index.insert(QvlBoxValue(bg::return_envelope<QvlBox>(area), m_areas.size()));
    m_areas.push_back(&area);
}

bool CQvlMergedAreas::AnyOverlaps(const QvlPolygon& area) const
{
    const QvlBox box = bg::return_envelope<QvlBox>(area);
    for (auto it = m_index.qbegin(bgi::intersects(box)); it != m_index.qend(); ++it)
        if (AreasOverlap(*m_areas[it->second], area))
            return true;
    return false;
}

bool AreasOverlap(const QvlPolygon& a, const QvlPolygon& b)
{
    // The interior of an area lies within the interior of its envelope:
    // areas whose envelopes share no interior (apart, or meeting along a
    // side or at a corner) cannot have interiors that meet.
    const QvlBox boxA = bg::return_envelope<QvlBox>(a), boxB = bg::return_envelope<QvlBox>(b);
    if (!(boxA.min_corner().x() < boxB.max_corner().x() && boxB.min_corner().x() < boxA.max_corner().x() &&
          boxA.min_corner().y() < boxB.max_corner().y() && boxB.min_corner().y() < boxA.max_corner().y()))
        return false;
    static const bg::de9im::mask kOverlapMask("T*T***T**");
    return bg::relate(a, b, kOverlapMask);
}

// The index is queried with the shape's envelope and the hits whose box
// does not meet the shape itself are dropped: a node whose box misses the
// envelope holds no box that meets the shape, so the traversal visits the
// same leaves in the same order, without testing the whole shape against
// every node on the way.
std::vector<QvlBoxValue> QueryShapeHits(const QvlBoxIndex& index, const QvlPolygon& shape)
{
    std::vector<QvlBoxValue> hits;
    index.query(bgi::intersects(bg::return_envelope<QvlBox>(shape)), std::back_inserter(hits));
    hits.erase(std::remove_if(hits.begin(), hits.end(),
                              [&shape](const QvlBoxValue& hit) { return !bg::intersects(hit.first, shape); }),
               hits.end());
    return hits;
}

double UnionAreaTolerance(const QvlPolygon& a, const QvlPolygon& b)
{
    const QvlBox boxA = bg::return_envelope<QvlBox>(a), boxB = bg::return_envelope<QvlBox>(b);
    const double magnitude = std::max(MaxMagnitude(boxA), MaxMagnitude(boxB));
    return 1e-9 * (std::fabs(bg::area(a)) + std::fabs(bg::area(b))) +
           1e-12 * magnitude * (HalfPerimeter(boxA) + HalfPerimeter(boxB));
}

namespace
{

double SumOfAreas(const QvlPolygonDeque& polygons)
{
    double sum = 0.0;
    for (const QvlPolygon& p : polygons)
        sum += bg::area(p);
    return sum;
}

// The first polygon of `united` whose area lies within `tolerance` of every
// one of `expected` and is at least `least` less the tolerance.
std::size_t FirstMatching(const QvlPolygonDeque& united, std::initializer_list<double> expected, double least,
                          double tolerance)
{
    for (std::size_t k = 0; k < united.size(); ++k)
    {
        const double area = bg::area(united[k]);
        bool matches = area >= least - tolerance;
        for (const double e : expected)
            matches = matches && std::fabs(area - e) <= tolerance;
        if (matches)
            return k;
    }
    return united.size();
}

// An area whose share of a union is less than this many times the sums'
// tolerance is checked vertex by vertex as well.
constexpr double kUnionResolvableShare = 1e3;

// Every vertex of `area` lies in `shape`, up to rounding at the area's own
// size and coordinates (relative 1e-9 of its extent, and a few units in the
// last place of its largest coordinate).
bool HoldsVerticesOf(const QvlPolygon& shape, const QvlPolygon& area)
{
    const QvlBox box = bg::return_envelope<QvlBox>(area);
    const double tol =
        1e-9 * HalfPerimeter(box) + 8.0 * std::numeric_limits<double>::epsilon() * MaxMagnitude(box);
    for (const QvlPoint& v : area.outer())
        if (!bg::covered_by(v, shape) && !(bg::comparable_distance(v, shape) <= tol * tol))
            return false;
    return true;
}

} // namespace

std::size_t UnionCovers(const QvlPolygonDeque& united, const QvlPolygon& a, const QvlPolygon& b)
{
    if (united.empty())
        return 0;
    const double areaA = bg::area(a), areaB = bg::area(b);
    const double larger = std::max(areaA, areaB);
    const double tolerance = UnionAreaTolerance(a, b);
    QvlPolygonDeque common;
    bg::intersection(a, b, common);
    std::size_t chosen = FirstMatching(united, {areaA + areaB - SumOfAreas(common)}, larger, tolerance);
    if (chosen >= united.size())
    {
        // The intersection may be the faulty overlay of the two (areas that
        // only touch within rounding come out as lying one inside the
        // other): a union that agrees with both differences, each operand
        // plus the part of the other outside it, holds both operands as well.
        QvlPolygonDeque onlyA, onlyB;
        bg::difference(a, b, onlyA);
        bg::difference(b, a, onlyB);
        chosen = FirstMatching(united, {areaA + SumOfAreas(onlyB), areaB + SumOfAreas(onlyA)}, larger, tolerance);
    }
    // Operands far apart in size: the smaller one's share lies within the
    // tolerance of the sums, which would pass a union that dropped it.
    if (chosen < united.size() && std::min(areaA, areaB) <= kUnionResolvableShare * tolerance &&
        !HoldsVerticesOf(united[chosen], areaA <= areaB ? a : b))
        return united.size();
    return chosen;
}

bool GrowUnion(QvlPolygon& shape, QvlBoxIndex& index, const QvlAnySlots& slots, CQvlMergedAreas& merged,
               std::vector<std::size_t>* removed)
{
    const std::vector<QvlBoxValue> hits = QueryShapeHits(index, shape);
    std::vector<QvlBoxValue> processed;
    int mergeCount = 0;
    for (const QvlBoxValue& hit : hits)
    {
        const QvlPolygon& area = SlotItem(slots, hit).m_polygon;
        if (bg::equals(area, shape))
        {
            processed.push_back(hit);
        }
        else if (bg::overlaps(shape, area))
        {
            if (MergeInto(shape, area, L"\nUnion Question_1!"))
            {
                ++mergeCount;
                merged.Add(area);
                processed.push_back(hit);
            }
        }
        else if (CoveredAndLinked(shape, bg::return_envelope<QvlBox>(shape), area, merged))
        {
            // Counted as a merge: areas met earlier in this pass may overlap it.
            ++mergeCount;
            merged.Add(area);
            processed.push_back(hit);
        }
    }
    index.remove(processed.begin(), processed.end());
    if (removed)
        for (const QvlBoxValue& v : processed)
            removed->push_back(v.second);
    return mergeCount > 0;
}

QvlUnionAreaIndex::QvlUnionAreaIndex(const QvlPolygonItemList& areas)
{
    // Only valid areas take part: too few points, self-crossings or
    // coordinates that are not numbers leave an area out, without a message.
    for (QvlAreaSlot it = areas.cbegin(); it != areas.cend(); ++it)
    {
        if (!HasModerateCoordinates(it->m_polygon) || !bg::is_valid(it->m_polygon))
            continue;
        values.emplace_back(bg::return_envelope<QvlBox>(it->m_polygon), slots.size());
        slots.emplace_back(it);
    }
    index = QvlBoxIndex(values.begin(), values.end()); // packed
}

const QvlPolygonItem& QvlUnionAreaIndex::Item(std::size_t slot) const
{
    return *boost::any_cast<QvlAreaSlot>(slots[slot]);
}

bool GrowSeed(QvlUnionAreaIndex& areas, const QvlBoxValue& seed, QvlPolygon& shape, std::vector<std::size_t>& removed)
{
    QvlBoxIndex& index = areas.index;
    const QvlAnySlots& slots = areas.slots;
    const QvlPolygonItem& seedItem = SlotItem(slots, seed);
    shape = seedItem.m_polygon;
    CQvlMergedAreas merged;
    merged.Add(seedItem.m_polygon);
    int mergeCount = 0;

    const std::vector<QvlBoxValue> hits = QueryShapeHits(index, shape);
    std::vector<QvlBoxValue> processed;
    bool seedTaken = false;
    for (const QvlBoxValue& hit : hits)
    {
        const QvlPolygonItem& item = SlotItem(slots, hit);
        if (item.m_id == seedItem.m_id)
        {
            // The seed itself, or the same polyline named again in the
            // group: the seed stands for it.
            processed.push_back(hit);
            seedTaken = seedTaken || hit.second == seed.second;
        }
        else if (AreasOverlap(shape, item.m_polygon))
        {
            // A union that fails its check merges nothing: the area stays
            // in the index and comes back later, merged or as a seed.
            if (MergeInto(shape, item.m_polygon, L"\nUnion Question_2!"))
            {
                ++mergeCount;
                merged.Add(item.m_polygon);
                processed.push_back(hit);
            }
        }
        else if (mergeCount > 0 &&
                 CoveredAndLinked(shape, bg::return_envelope<QvlBox>(shape), item.m_polygon, merged))
        {
            ++mergeCount;
            merged.Add(item.m_polygon);
            processed.push_back(hit);
        }
    }
    // The seed always leaves the index, also when the query failed to
    // return it, so that the loop cannot run forever.
    if (!seedTaken)
        processed.push_back(seed);
    index.remove(processed.begin(), processed.end());
    for (const QvlBoxValue& v : processed)
        removed.push_back(v.second);

    if (mergeCount == 0)
        return false;
    while (!index.empty() && GrowUnion(shape, index, slots, merged, &removed))
    {
    }
    return true;
}

int UnionAreas(CQvlOperationContext& context, QvlIdList& outlines, QvlIdList& holes)
{
    if (context.m_areasA.empty())
        return kStatusDone;

    const QvlUnionAnswer answer = ComputeUnion(context.m_areasA);
    outlines.insert(outlines.end(), answer.alone.begin(), answer.alone.end());
    for (const QvlPolygon& outline : answer.merged)
    {
        outlines.push_back(WriteRing(context.m_modelSpaceId, outline.outer()));
        for (const QvlRing& hole : outline.inners())
        {
            QvlPolygon holeArea;
            holeArea.outer().assign(hole.begin(), hole.end());
            bg::correct(holeArea); // counter-clockwise and closed
            if (bg::is_valid(holeArea))
                holes.push_back(WriteRing(context.m_modelSpaceId, holeArea.outer()));
        }
    }
    return kStatusDone;
}
