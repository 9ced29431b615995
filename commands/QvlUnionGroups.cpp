// Boost.Geometry's overlays make GCC report a false "may be used
// uninitialized" inside the library; it is not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "QvlUnionGroups.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

namespace
{

double MaxMagnitude(const QvlBox& box)
{
    return std::max({std::fabs(box.min_corner().x()), std::fabs(box.min_corner().y()),
                     std::fabs(box.max_corner().x()), std::fabs(box.max_corner().y())});
}

double HalfPerimeter(const QvlBox& box)
{
    return (box.max_corner().x() - box.min_corner().x()) + (box.max_corner().y() - box.min_corner().y());
}

// The balanced merge works on polygons held in vectors: one block of points
// per ring, where a deque costs a 512-byte block and its map for every ring.
using QvlFlatPolygon = bg::model::polygon<QvlPoint, false, true>;
using QvlFlatRing = QvlFlatPolygon::ring_type;
using QvlFlatMultiPolygon = bg::model::multi_polygon<QvlFlatPolygon>;

QvlFlatPolygon Flat(const QvlPolygon& polygon)
{
    QvlFlatPolygon flat;
    flat.outer().assign(polygon.outer().begin(), polygon.outer().end());
    flat.inners().resize(polygon.inners().size());
    for (std::size_t k = 0; k < polygon.inners().size(); ++k)
        flat.inners()[k].assign(polygon.inners()[k].begin(), polygon.inners()[k].end());
    return flat;
}

QvlPolygon Unflat(const QvlFlatPolygon& flat)
{
    QvlPolygon polygon;
    polygon.outer().assign(flat.outer().begin(), flat.outer().end());
    polygon.inners().resize(flat.inners().size());
    for (std::size_t k = 0; k < flat.inners().size(); ++k)
        polygon.inners()[k].assign(flat.inners()[k].begin(), flat.inners()[k].end());
    return polygon;
}

// The part of a closed ring within `box` (Sutherland-Hodgman against the
// box's four sides), closed again; empty when less than a triangle is left.
// The points made on a side lie on it exactly in the side's coordinate and
// within rounding of the ring's edge in the other.
QvlFlatRing ClipRing(const QvlFlatRing& ring, const QvlBox& box)
{
    std::vector<QvlPoint> points(ring.begin(), ring.end());
    if (points.size() > 1 && bg::equals(points.front(), points.back()))
        points.pop_back();
    std::vector<QvlPoint> kept;
    for (int side = 0; side < 4 && !points.empty(); ++side)
    {
        const bool alongX = side < 2; // the side is a line x = bound
        const bool keepAbove = side % 2 == 0;
        const double bound = alongX ? (keepAbove ? box.min_corner().x() : box.max_corner().x())
                                    : (keepAbove ? box.min_corner().y() : box.max_corner().y());
        const auto coordinate = [alongX](const QvlPoint& p) { return alongX ? p.x() : p.y(); };
        const auto inside = [&](const QvlPoint& p) {
            return keepAbove ? coordinate(p) >= bound : coordinate(p) <= bound;
        };
        const auto crossing = [&](const QvlPoint& p, const QvlPoint& q) {
            const double t = (bound - coordinate(p)) / (coordinate(q) - coordinate(p));
            return alongX ? QvlPoint(bound, p.y() + t * (q.y() - p.y())) : QvlPoint(p.x() + t * (q.x() - p.x()), bound);
        };
        kept.clear();
        for (std::size_t k = 0; k < points.size(); ++k)
        {
            const QvlPoint& p = points[k == 0 ? points.size() - 1 : k - 1];
            const QvlPoint& q = points[k];
            const bool pIn = inside(p), qIn = inside(q);
            if (pIn != qIn)
                kept.push_back(crossing(p, q));
            if (qIn)
                kept.push_back(q);
        }
        points.swap(kept);
    }
    QvlFlatRing clipped;
    for (const QvlPoint& p : points)
        if (clipped.empty() || !bg::equals(clipped.back(), p))
            clipped.push_back(p);
    while (clipped.size() > 1 && bg::equals(clipped.front(), clipped.back()))
        clipped.pop_back();
    if (clipped.size() < 3)
        return QvlFlatRing();
    clipped.push_back(clipped.front());
    return clipped;
}

// The part of `areas` within `box`, polygon by polygon. Its area is that of
// `areas` within the box whatever the clipped rings look like: clipping to a
// convex window keeps each ring's signed area within the window, and holes
// lie in their outer ring.
QvlFlatMultiPolygon ClipToBox(const QvlFlatMultiPolygon& areas, const QvlBox& box)
{
    QvlFlatMultiPolygon clipped;
    for (const QvlFlatPolygon& polygon : areas)
    {
        if (!bg::intersects(bg::return_envelope<QvlBox>(polygon.outer()), box))
            continue;
        QvlFlatPolygon part;
        part.outer() = ClipRing(polygon.outer(), box);
        if (part.outer().empty())
            continue;
        for (const QvlFlatRing& hole : polygon.inners())
        {
            QvlFlatRing clippedHole = ClipRing(hole, box);
            if (!clippedHole.empty())
                part.inners().push_back(std::move(clippedHole));
        }
        clipped.push_back(std::move(part));
    }
    return clipped;
}

// The area common to `a` and `b`, within `slack`. It lies where their
// envelopes overlap: when one operand fills that box up to `slack`, it is
// the other's area within the box; otherwise the overlay is put to the
// operands clipped to the box when both clipped parts are valid (a concave
// outline that leaves the box and comes back meets itself along the box's
// side), and to the whole operands when not.
double CommonArea(const QvlFlatMultiPolygon& a, const QvlFlatMultiPolygon& b, const QvlBox& boxA, const QvlBox& boxB,
                  double slack)
{
    QvlBox overlap;
    if (!bg::intersection(boxA, boxB, overlap) || !(overlap.min_corner().x() < overlap.max_corner().x()) ||
        !(overlap.min_corner().y() < overlap.max_corner().y()))
        return 0.0;
    const QvlFlatMultiPolygon clippedA = ClipToBox(a, overlap), clippedB = ClipToBox(b, overlap);
    const double overlapArea = bg::area(overlap);
    const double areaA = bg::area(clippedA), areaB = bg::area(clippedB);
    if (overlapArea - areaA <= slack)
        return areaB;
    if (overlapArea - areaB <= slack)
        return areaA;
    QvlFlatMultiPolygon common;
    if (bg::is_valid(clippedA) && bg::is_valid(clippedB))
        bg::intersection(clippedA, clippedB, common);
    else
        bg::intersection(a, b, common);
    return bg::area(common);
}

// The check of one union of the balanced merge, as the growth loop checks
// the union of the shape and one area (UnionCovers, UnionAreaTolerance):
// the union's area equals area(a) + area(b) - area(a and b) and is at least
// the larger operand's; an operand whose share lies within the tolerance
// must have its vertices in the union.
bool UnionHolds(const QvlFlatMultiPolygon& united, const QvlFlatMultiPolygon& a, const QvlFlatMultiPolygon& b)
{
    const QvlBox boxA = bg::return_envelope<QvlBox>(a), boxB = bg::return_envelope<QvlBox>(b);
    const double areaA = bg::area(a), areaB = bg::area(b);
    const double tolerance = 1e-9 * (std::fabs(areaA) + std::fabs(areaB)) +
                             1e-12 * std::max(MaxMagnitude(boxA), MaxMagnitude(boxB)) *
                                 (HalfPerimeter(boxA) + HalfPerimeter(boxB));
    const double area = bg::area(united);
    if (std::fabs(area - (areaA + areaB - CommonArea(a, b, boxA, boxB, 1e-3 * tolerance))) > tolerance ||
        area < std::max(areaA, areaB) - tolerance)
        return false;
    if (std::min(areaA, areaB) > 1e3 * tolerance)
        return true;
    const QvlFlatMultiPolygon& smaller = areaA <= areaB ? a : b;
    const QvlBox box = areaA <= areaB ? boxA : boxB;
    const double tol = 1e-9 * HalfPerimeter(box) + 8.0 * std::numeric_limits<double>::epsilon() * MaxMagnitude(box);
    for (const QvlFlatPolygon& p : smaller)
        for (const QvlPoint& v : p.outer())
            if (!bg::covered_by(v, united) && !(bg::comparable_distance(v, united) <= tol * tol))
                return false;
    return true;
}

} // namespace

CQvlGroupShape::CQvlGroupShape(const QvlUnionAreaIndex& areas, const CQvlOverlapPairs* known)
    : m_areas(areas), m_known(known)
{
    bg::assign_inverse(m_box);
}

void CQvlGroupShape::Add(std::size_t slot)
{
    const QvlBox& box = m_areas.values[slot].first;
    m_index.insert(QvlBoxValue(box, m_slots.size()));
    m_slots.push_back(slot);
    bg::expand(m_box, box);
}

std::vector<std::size_t> CQvlGroupShape::Near(const QvlBox& box) const
{
    std::vector<std::size_t> near;
    for (auto it = m_index.qbegin(bgi::intersects(box)); it != m_index.qend(); ++it)
        near.push_back(m_slots[it->second]);
    return near;
}

bool CQvlGroupShape::Meets(const QvlBox& box) const
{
    for (const std::size_t slot : Near(box))
        if (bg::intersects(box, m_areas.Item(slot).m_polygon))
            return true;
    return false;
}

// The part of the shape near an area: the union of the merged areas whose
// envelope meets the area's. The others hold no point of the area's
// envelope, so the area meets, lies in or crosses the shape exactly where it
// does so with this part; the part also holds the shape's outline around the
// area as the growth loop's overlays make it (holes included).
QvlMultiPolygon CQvlGroupShape::NearPart(const std::vector<std::size_t>& near) const
{
    QvlMultiPolygon part;
    for (const std::size_t slot : near)
    {
        if (part.empty())
        {
            part.push_back(m_areas.Item(slot).m_polygon);
            continue;
        }
        QvlMultiPolygon united;
        bg::union_(part, m_areas.Item(slot).m_polygon, united);
        part = std::move(united);
    }
    return part;
}

bool CQvlGroupShape::WithinArea(const QvlPolygon& area, const QvlBox& areaBox) const
{
    if (!bg::covered_by(m_box, areaBox))
        return false;
    for (const std::size_t slot : m_slots)
        if (!bg::covered_by(m_areas.Item(slot).m_polygon, area))
            return false;
    return true;
}

// The growth loop's tests of the area against the shape, put to the part of
// the shape near the area, from one DE-9IM matrix of (part, area): the
// interiors meet (II), the area has a part outside the shape (EI), the area
// lies in the shape (EI and EB empty); the shape lies in the area when every
// merged area does. An area whose interior does not meet the shape is
// neither equal to the shape nor linked to a merged area.
CQvlGroupShape::Relation CQvlGroupShape::Relate(std::size_t slot) const
{
    Relation r;
    const QvlPolygon& area = m_areas.Item(slot).m_polygon;
    const QvlBox& box = m_areas.values[slot].first;
    const std::vector<std::size_t> near = Near(box);
    if (near.empty())
        return r;
    const bool reachesOut = !bg::covered_by(box, m_box);
    if (m_known && (near.size() == 1 || reachesOut))
        for (const std::size_t s : near)
            if (m_known->Has(s, slot))
            {
                // The area overlaps a merged area, so the interiors meet; it
                // has a part outside that area, which is all of the shape
                // near it, or it reaches beyond the shape's envelope: either
                // way it has a part outside the shape.
                r.overlaps = !WithinArea(area, box);
                return r;
            }
    if (near.size() > 1 && reachesOut)
    {
        // The area reaches beyond the shape's envelope: it has a part outside
        // the shape, so it neither lies in the shape nor equals it, and it
        // overlaps the shape when the interiors meet and the shape does not
        // lie in it. The interior of the shape meets the area's exactly where
        // the interior of one merged area does (finitely many closed areas
        // that cover an open set leave one of them with interior there), so
        // the merged areas are tested one by one, without their union.
        static const bg::de9im::mask kInteriorsMeet("T********");
        for (const std::size_t s : near)
            if (bg::relate(m_areas.Item(s).m_polygon, area, kInteriorsMeet))
            {
                r.overlaps = !WithinArea(area, box);
                break;
            }
        return r;
    }
    const std::string m = near.size() == 1 ? bg::relation(m_areas.Item(near.front()).m_polygon, area).str()
                                           : bg::relation(NearPart(near), area).str();
    // m: II IB IE BI BB BE EI EB EE
    if (m[0] == 'F')
        return r;
    const bool outside = m[6] != 'F';
    const bool within = WithinArea(area, box);
    const bool covered = !outside && m[7] == 'F' && bg::covered_by(box, m_box);
    r.overlaps = !within && outside;
    r.equals = covered && within;
    if (covered)
        for (const std::size_t s : near)
            if (AreasOverlap(m_areas.Item(s).m_polygon, area))
            {
                r.coveredAndLinked = true;
                break;
            }
    return r;
}

CQvlOverlapGroups::CQvlOverlapGroups(const QvlUnionAreaIndex& areas)
    : m_areas(areas), m_all(areas.index), m_mark(areas.slots.size(), 0)
{
}

bool CQvlOverlapGroups::AtMost(std::size_t slot, std::size_t limit, const std::vector<char>& gone)
{
    ++m_epoch;
    std::vector<std::size_t> reached{slot};
    m_mark[slot] = m_epoch;
    for (std::size_t next = 0; next < reached.size(); ++next)
        for (auto it = m_all.qbegin(bgi::intersects(m_areas.values[reached[next]].first)); it != m_all.qend(); ++it)
        {
            const std::size_t to = it->second;
            if (gone[to] || m_mark[to] == m_epoch)
                continue;
            if (reached.size() == limit)
                return false;
            m_mark[to] = m_epoch;
            reached.push_back(to);
        }
    return true;
}

std::vector<std::size_t> CQvlOverlapGroups::Group(std::size_t slot, const std::vector<char>& gone)
{
    ++m_epoch;
    std::vector<std::size_t> group{slot};
    m_mark[slot] = m_epoch;
    for (std::size_t next = 0; next < group.size(); ++next)
    {
        const std::size_t from = group[next];
        const QvlPolygon& polygon = m_areas.Item(from).m_polygon;
        for (auto it = m_all.qbegin(bgi::intersects(m_areas.values[from].first)); it != m_all.qend(); ++it)
        {
            const std::size_t to = it->second;
            if (gone[to] || m_mark[to] == m_epoch || !AreasOverlap(polygon, m_areas.Item(to).m_polygon))
                continue;
            m_overlapping.Add(from, to);
            m_mark[to] = m_epoch;
            group.push_back(to);
        }
    }
    return group;
}

bool ReplaySeed(QvlUnionAreaIndex& areas, const QvlBoxValue& seed, std::vector<std::size_t>& merged,
                std::vector<std::size_t>& removed, const CQvlOverlapPairs* known)
{
    QvlBoxIndex& index = areas.index;
    const QvlPolygonItem& seedItem = areas.Item(seed.second);
    CQvlGroupShape shape(areas, known);
    shape.Add(seed.second);
    int mergeCount = 0;

    // The first pass: the shape is the seed itself.
    const std::vector<QvlBoxValue> hits = QueryShapeHits(index, seedItem.m_polygon);
    std::vector<QvlBoxValue> processed;
    bool seedTaken = false;
    for (const QvlBoxValue& hit : hits)
    {
        if (areas.Item(hit.second).m_id == seedItem.m_id)
        {
            processed.push_back(hit);
            seedTaken = seedTaken || hit.second == seed.second;
            continue;
        }
        const CQvlGroupShape::Relation r = shape.Relate(hit.second);
        if (r.overlaps || (mergeCount > 0 && r.coveredAndLinked))
        {
            ++mergeCount;
            shape.Add(hit.second);
            processed.push_back(hit);
        }
    }
    if (!seedTaken)
        processed.push_back(seed);
    index.remove(processed.begin(), processed.end());
    for (const QvlBoxValue& v : processed)
        removed.push_back(v.second);

    // The growth passes, each over the hits met at its start.
    bool grew = mergeCount > 0;
    while (grew && !index.empty())
    {
        // Every hit is collected, against the shape at the start of the
        // pass, before any is processed.
        std::vector<QvlBoxValue> passHits;
        index.query(bgi::intersects(shape.Box()), std::back_inserter(passHits));
        passHits.erase(std::remove_if(passHits.begin(), passHits.end(),
                                      [&shape](const QvlBoxValue& hit) { return !shape.Meets(hit.first); }),
                       passHits.end());
        processed.clear();
        int passMerges = 0;
        for (const QvlBoxValue& hit : passHits)
        {
            const CQvlGroupShape::Relation r = shape.Relate(hit.second);
            if (r.equals)
            {
                processed.push_back(hit);
            }
            else if (r.overlaps || r.coveredAndLinked)
            {
                ++passMerges;
                shape.Add(hit.second);
                processed.push_back(hit);
            }
        }
        index.remove(processed.begin(), processed.end());
        for (const QvlBoxValue& v : processed)
            removed.push_back(v.second);
        grew = passMerges > 0;
    }
    merged = shape.Slots();
    return mergeCount > 0;
}

bool BalancedUnion(const QvlUnionAreaIndex& areas, const std::vector<std::size_t>& slots, QvlPolygon& outline)
{
    if (slots.empty())
        return false;
    // Areas in the order of a packed index over their envelopes: neighbours
    // in that order lie near each other, so each union joins nearby parts.
    std::vector<QvlBoxValue> values;
    for (const std::size_t slot : slots)
        values.push_back(areas.values[slot]);
    const QvlBoxIndex packed(values.begin(), values.end());
    std::vector<QvlFlatMultiPolygon> level(values.size());
    std::size_t at = 0;
    for (const QvlBoxValue& v : packed)
        level[at++].push_back(Flat(areas.Item(v.second).m_polygon));
    while (level.size() > 1)
    {
        std::vector<QvlFlatMultiPolygon> next;
        next.reserve((level.size() + 1) / 2);
        for (std::size_t k = 0; k + 1 < level.size(); k += 2)
        {
            QvlFlatMultiPolygon united;
            bg::union_(level[k], level[k + 1], united);
            if (!UnionHolds(united, level[k], level[k + 1]))
                return false;
            next.push_back(std::move(united));
        }
        if (level.size() % 2 == 1)
            next.push_back(std::move(level.back()));
        level = std::move(next);
    }
    if (level.front().size() != 1)
        return false;
    outline = Unflat(level.front().front());
    return true;
}

namespace
{

// Every slot of `group` was taken out of the index and every merged slot
// belongs to the group: the replay took the group that was merged.
bool ReplayTookTheGroup(const std::vector<std::size_t>& group, const std::vector<std::size_t>& merged,
                        const std::vector<char>& gone)
{
    std::vector<std::size_t> sortedGroup(group);
    std::sort(sortedGroup.begin(), sortedGroup.end());
    for (const std::size_t slot : merged)
        if (!std::binary_search(sortedGroup.begin(), sortedGroup.end(), slot))
            return false;
    for (const std::size_t slot : group)
        if (!gone[slot])
            return false;
    return true;
}

// The merged areas of a replay whose group differs from the one found
// beforehand (the overlays of the grown shape see an area meet it where the
// areas themselves only touch): grown one by one in merge order, as the
// growth loop grows them; an area whose union fails its check comes back under its own
// id, so that no area is lost.
QvlPolygon GrowMerged(const QvlUnionAreaIndex& areas, const std::vector<std::size_t>& merged, QvlIdList& alone)
{
    QvlPolygon shape = areas.Item(merged.front()).m_polygon;
    for (std::size_t k = 1; k < merged.size(); ++k)
    {
        const QvlPolygon& area = areas.Item(merged[k]).m_polygon;
        QvlPolygonDeque united;
        bg::union_(area, shape, united);
        const std::size_t chosen = UnionCovers(united, shape, area);
        if (chosen < united.size())
            shape = std::move(united[chosen]);
        else
            alone.push_back(areas.Item(merged[k]).m_id);
    }
    return shape;
}

} // namespace

QvlUnionAnswer ComputeUnion(const QvlPolygonItemList& list, std::size_t growUpTo)
{
    QvlUnionAnswer answer;
    QvlUnionAreaIndex areas(list);
    CQvlOverlapGroups groups(areas);
    std::vector<char> gone(areas.slots.size(), 0);
    std::vector<std::size_t> removed, merged;
    while (!areas.index.empty())
    {
        const QvlBoxValue seed = *areas.index.begin();
        // Areas whose envelopes chain to at most growUpTo envelopes are
        // grown without looking for their group.
        std::vector<std::size_t> group;
        if (!groups.AtMost(seed.second, growUpTo, gone))
            group = groups.Group(seed.second, gone);
        removed.clear();
        QvlPolygon outline;
        bool grown = false;
        if (group.size() > growUpTo && BalancedUnion(areas, group, outline))
        {
            grown = ReplaySeed(areas, seed, merged, removed, &groups.Overlapping());
            for (const std::size_t slot : removed)
                gone[slot] = 1;
            if (grown && !ReplayTookTheGroup(group, merged, gone))
                outline = GrowMerged(areas, merged, answer.alone);
        }
        else
        {
            grown = GrowSeed(areas, seed, outline, removed);
            for (const std::size_t slot : removed)
                gone[slot] = 1;
        }
        if (grown)
            answer.merged.push_back(std::move(outline));
        else
            answer.alone.push_back(areas.Item(seed.second).m_id);
    }
    return answer;
}
