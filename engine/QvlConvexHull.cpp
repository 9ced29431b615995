// Convex hull of an end-point cluster: classification, outline walk, point
// chain, merging, crossings, hole pruning and outline elements.
#include "QvlConvexHull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>

#include <boost/geometry/geometries/multi_point.hpp>

#include "QvlFaultHook.h"
#include "winstub.h"

// Created empty when the module is loaded; its destruction at unload deletes
// every hull still in it, then the map.
QvlHullRegistry g_hullRegistry;
std::int32_t g_hullIdCounter = 0;

namespace
{

// The next hull id. The counter wraps from the greatest to the least int32
// instead of overflowing.
std::int32_t NextHullId()
{
    g_hullIdCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_hullIdCounter) + 1u);
    return g_hullIdCounter;
}

double SquaredDistance(const QvlPoint& a, const QvlPoint& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// Distance from p to the segment a-b: to the foot of the perpendicular, or
// to the nearer end when the foot falls outside the segment.
double DistanceToSegment(const QvlPoint& p, const QvlPoint& a, const QvlPoint& b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    double t = 0.0;
    if (len2 > 0.0)
        t = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2;
    if (t <= 0.0)
        return std::sqrt(SquaredDistance(p, a));
    if (t >= 1.0)
        return std::sqrt(SquaredDistance(p, b));
    const QvlPoint foot(a.x() + t * dx, a.y() + t * dy);
    return std::sqrt(SquaredDistance(p, foot));
}

AcGePoint2d ToAcGe(const QvlPoint& p)
{
    return AcGePoint2d(p.x(), p.y());
}

const QvlHullPos* SlotHull(const QvlPointSlot& slot)
{
    return boost::any_cast<QvlHullPos>(&slot);
}

template <class Range>
void ExpandBox(const Range& points, double& minX, double& minY, double& maxX, double& maxY, bool& any)
{
    for (const QvlPoint& p : points)
    {
        if (!any)
        {
            minX = maxX = p.x();
            minY = maxY = p.y();
            any = true;
            continue;
        }
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
    }
}

// True when every point of the outer ring of `part` lies in `whole` or on
// its boundary (within a margin for the rounding of the overlay). A union
// that the geometry library reports as one polygon without covering both
// operands (seen with outlines that share several edges) is not taken: the
// other hull stays a hull of its own instead of losing its outline.
bool CoversOuterRing(const QvlHullOutline& whole, const QvlHullOutline& part)
{
    for (const QvlPoint& p : part.outer())
    {
        const double margin = 1e-9 + 1e-12 * (std::fabs(p.x()) + std::fabs(p.y()));
        if (!bg::covered_by(p, whole) && !(bg::distance(p, whole) <= margin))
            return false;
    }
    return true;
}

// The union of two hull outlines, taken about the first point of `a`: far
// from the origin the overlay's side tests on absolute coordinates would
// lose most digits of outlines a few kTolSnap across.
void UnionAbout(const QvlHullOutline& a, const QvlHullOutline& b, std::vector<QvlHullOutline>& out)
{
    out.clear();
    if (a.outer().empty())
    {
        bg::union_(a, b, out);
        return;
    }
    const QvlPoint origin = a.outer().front();
    auto moved = [&origin](QvlHullOutline outline, double sign) {
        bg::for_each_point(outline, [&origin, sign](QvlPoint& p) {
            p = QvlPoint(p.x() + sign * origin.x(), p.y() + sign * origin.y());
        });
        return outline;
    };
    std::vector<QvlHullOutline> local;
    bg::union_(moved(a, -1.0), moved(b, -1.0), local);
    for (const QvlHullOutline& outline : local)
        out.push_back(moved(outline, 1.0));
}

template <class Range>
void AppendEdges(const Range& points, QvlElementList& elements)
{
    if (points.size() < 2)
        return;
    for (auto it = points.begin(), next = std::next(it); next != points.end(); it = next, ++next)
    {
        std::unique_ptr<CQvlElement> edge(
            CQvlElement::ConstructFromPoints(std::vector<AcGePoint2d>{ToAcGe(*it), ToAcGe(*next)}));
        elements.push_back(edge.get());
        edge.release();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Classification and the turn test

QvlHullKind ClassifyPoints(const QvlHullMembers& members, QvlPoint& reference)
{
    if (members.empty())
    {
        reference = QvlPoint(0.0, 0.0);
        return kHullCollinear;
    }
    // min_element / max_element give the first of equal extremes.
    const auto [minX, maxX] = std::pair(std::min_element(members.begin(), members.end(), HullPointXComp()),
                                        std::max_element(members.begin(), members.end(), HullPointXComp()));
    const auto [minY, maxY] = std::pair(std::min_element(members.begin(), members.end(), HullPointYComp()),
                                        std::max_element(members.begin(), members.end(), HullPointYComp()));
    const double dx = SquaredDistance(minX->first, maxX->first);
    const double dy = SquaredDistance(minY->first, maxY->first);
    const bool takeX = dx > dy;
    const QvlPoint p = takeX ? minX->first : minY->first;
    const QvlPoint q = takeX ? maxX->first : maxY->first;
    const double u = std::sqrt(takeX ? dx : dy);

    QvlHullKind kind = kHullCollinear;
    for (const QvlSlottedPoint& m : members)
    {
        if (DistanceToSegment(m.first, p, q) > kCollinearRatio * u)
        {
            kind = kHullPolygon;
            break;
        }
    }

    if (kind == kHullCollinear)
    {
        reference = p;
        return kind;
    }
    bg::model::multi_point<QvlPoint> points;
    for (const QvlSlottedPoint& m : members)
        points.push_back(m.first);
    QvlHullOutline hull;
    bg::convex_hull(points, hull);
    const auto& ring = hull.outer();
    if (ring.empty())
    {
        reference = members.front().first;
        return kind;
    }
    // The sign of the area, taken about the hull's first point: a cluster
    // spans kTolSnap, far less than the rounding of products of absolute
    // coordinates far from the origin.
    double twice = 0.0;
    for (std::size_t i = 1; i + 1 < ring.size(); ++i)
        twice += (ring[i].x() - ring.front().x()) * (ring[i + 1].y() - ring.front().y()) -
                 (ring[i + 1].x() - ring.front().x()) * (ring[i].y() - ring.front().y());
    if (!(twice > 0.0))
    {
        reference = ring.front();
        return kind;
    }
    try
    {
        bg::centroid(hull, reference);
    }
    catch (const bg::centroid_exception&)
    {
        reference = ring.front();
    }
    return kind;
}

bool IsConvexTurn(const QvlPoint& previous, const QvlPoint& cur, const QvlPoint& next)
{
    const AcGeVector3d u(next.x() - cur.x(), next.y() - cur.y(), 0.0);
    const AcGeVector3d v(previous.x() - cur.x(), previous.y() - cur.y(), 0.0);
    if (u.crossProduct(v).z < 0.0 && v.angleTo(u, AcGeVector3d::kZAxis) < kConvexTurnLimit)
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// Construction

CQvlConvexHull::CQvlConvexHull(const QvlHullMembers& members)
{
    m_absorber = g_hullRegistry.end();
    m_hullId = NextHullId();
    // The entry is made through the underlying map so that a failing insert
    // cannot delete this half-built hull; the registry owns it once the
    // constructor has returned. An id still in use (possible only after the
    // counter has wrapped) is passed over.
    for (;;)
    {
        const auto inserted = g_hullRegistry.base().insert(std::make_pair(m_hullId, static_cast<void*>(this)));
        if (inserted.second)
        {
            m_self = QvlHullPos(inserted.first);
            break;
        }
        m_hullId = NextHullId();
    }
    try
    {
        QvlFaultPoint(QvlFaultSite::kHullBuild);
        m_kind = ClassifyPoints(members, m_reference);
        for (const QvlSlottedPoint& m : members)
            AddPoint(m);
        if (m_kind == kHullPolygon)
        {
            BuildOutline();
            MergeNeighbours();
        }
        else
        {
            BuildChain();
        }
    }
    catch (...)
    {
        // The new-expression frees this hull; the registry must not keep it.
        g_hullRegistry.base().erase(m_self.base());
        throw;
    }
}

CQvlConvexHull::~CQvlConvexHull() = default;

void CQvlConvexHull::RemoveFromRegistry()
{
    g_hullRegistry.erase(m_self);
}

int CQvlConvexHull::AddPoint(const QvlSlottedPoint& member)
{
    const QvlPoint& p = member.first;
    const double d2 = SquaredDistance(p, m_reference);
    if (m_kind == kHullPolygon)
    {
        const AcGeVector3d v(p.x() - m_reference.x(), p.y() - m_reference.y(), 0.0);
        const double angle = AcGeVector3d::kXAxis.angleTo(v, AcGeVector3d::kZAxis);
        // A multimap puts a key equal to present ones after them.
        m_polarPoints.emplace(std::make_pair(angle, d2), member);
    }
    else
    {
        m_distancePoints.emplace(d2, member);
    }
    return kStatusDone;
}

void CQvlConvexHull::AddNeighbour(QvlHullPos pos)
{
    const CQvlConvexHull& h = HullAt(pos);
    m_neighbours.insert(h.m_isAbsorbed ? h.m_absorber : pos);
}

void CQvlConvexHull::TagInner(QvlPointSlot& slot)
{
    if (slot.empty())
    {
        slot = true;
        return;
    }
    if (const QvlHullPos* pos = SlotHull(slot))
    {
        if (HullAt(*pos).m_kind == kHullPolygon)
            AddNeighbour(*pos);
    }
}

void CQvlConvexHull::BuildOutline()
{
    auto& s = m_polarPoints;
    if (s.empty())
        return;
    using Entry = std::multimap<std::pair<double, double>, QvlSlottedPoint>::iterator;
    auto succ = [&s](Entry e) {
        ++e;
        return e == s.end() ? s.begin() : e;
    };
    auto pred = [&s](Entry e) {
        if (e == s.begin())
            e = s.end();
        return --e;
    };

    // The farthest point from the reference (the first of equal ones) lies on
    // the outline.
    Entry start = s.begin();
    for (Entry e = s.begin(); e != s.end(); ++e)
    {
        if (e->first.second > start->first.second)
            start = e;
    }

    Entry prev = start;
    Entry cur = succ(start);
    Entry next = succ(cur);
    while (cur != start)
    {
        if (IsConvexTurn(prev->second.first, cur->second.first, next->second.first))
        {
            prev = succ(prev);
            cur = succ(cur);
            next = succ(next);
            continue;
        }
        TagInner(*cur->second.second);
        if (prev == start)
        {
            const Entry after = succ(cur);
            next = succ(next);
            s.erase(cur);
            cur = after;
        }
        else
        {
            s.erase(cur);
            cur = prev;
            prev = pred(prev);
        }
    }

    auto& ring = m_outline.outer();
    for (auto& entry : s)
    {
        QvlPointSlot& slot = *entry.second.second;
        if (const QvlHullPos* pos = SlotHull(slot))
        {
            if (HullAt(*pos).m_kind == kHullPolygon)
                AddNeighbour(*pos);
        }
        ring.push_back(entry.second.first);
        slot = m_self;
    }
    ring.push_back(ring.front());
}

void CQvlConvexHull::MergeNeighbours()
{
    for (const QvlHullPos& pos : m_neighbours)
    {
        if (pos == m_self)
            continue;
        CQvlConvexHull& n = HullAt(pos);
        std::vector<QvlHullOutline> merged;
        try
        {
            UnionAbout(m_outline, n.m_outline, merged);
        }
        catch (const bg::overlay_invalid_input_exception& e)
        {
            OutputDebugStringA(e.what());
            continue;
        }
        if (merged.size() != 1 || !CoversOuterRing(merged.front(), m_outline) ||
            !CoversOuterRing(merged.front(), n.m_outline))
            continue;
        m_outline.outer() = std::move(merged.front().outer());
        m_outline.inners() = std::move(merged.front().inners());
        m_absorbed.insert(n.m_absorbed.begin(), n.m_absorbed.end());
        m_absorbed.insert(pos);
        n.m_absorbed.clear();
    }
    for (const QvlHullPos& pos : m_absorbed)
    {
        CQvlConvexHull& h = HullAt(pos);
        h.m_absorber = m_self;
        h.m_isAbsorbed = true;
    }
    m_neighbours.clear();
    m_polarPoints.clear();
}

void CQvlConvexHull::BuildChain()
{
    auto& d = m_distancePoints;
    while (!d.empty() && !d.begin()->second.second->empty())
        d.erase(d.begin());
    while (!d.empty() && !std::prev(d.end())->second.second->empty())
        d.erase(std::prev(d.end()));
    for (auto& entry : d)
    {
        m_linestring.push_back(entry.second.first);
        *entry.second.second = m_self;
    }
    d.clear();
}

// ---------------------------------------------------------------------------
// Queries and outline operations

QvlBox CQvlConvexHull::Box() const
{
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    bool any = false;
    if (m_kind == kHullPolygon)
    {
        ExpandBox(m_outline.outer(), minX, minY, maxX, maxY, any);
        if (!any)
        {
            for (const auto& hole : m_outline.inners())
                ExpandBox(hole, minX, minY, maxX, maxY, any);
        }
    }
    else
    {
        ExpandBox(m_linestring, minX, minY, maxX, maxY, any);
    }
    return QvlBox(QvlPoint(minX, minY), QvlPoint(maxX, maxY));
}

double CQvlConvexHull::BoxArea() const
{
    const QvlBox box = Box();
    return (box.max_corner().x() - box.min_corner().x()) * (box.max_corner().y() - box.min_corner().y());
}

int CQvlConvexHull::InsertCrossings(const CQvlElement& element, std::list<double>& params)
{
    if (m_kind != kHullPolygon || !element.m_curve)
        return kStatusDone;
    auto& ring = m_outline.outer();
    std::set<QvlEdgeCrossing, EdgeParamComp> crossings;
    for (std::size_t i = 0; i + 1 < ring.size();)
    {
        std::size_t j = i + 1;
        const AcGeLineSeg2d edge(ToAcGe(ring[i]), ToAcGe(ring[j]));
        const AcGeCurveCurveInt2d intersection(edge, *element.m_curve, AcGeContext::gTol);
        crossings.clear();
        for (int k = 0; k < intersection.numIntPoints(); ++k)
        {
            double onEdge = 0.0;
            double onElement = 0.0;
            intersection.getIntParams(k, onEdge, onElement);
            params.push_back(onElement);
            const AcGePoint2d at = intersection.intPoint(k);
            crossings.insert(QvlEdgeCrossing(onEdge, QvlPoint(at.x, at.y)));
        }
        // An end of the element that lies on the edge, off its ends, is a
        // T-junction on the outline: the outline takes it as a vertex, as
        // the intersection search cuts a line where another one ends.
        const QvlPoint a = ring[i], b = ring[j];
        const double ex = b.x() - a.x(), ey = b.y() - a.y();
        const double length2 = ex * ex + ey * ey;
        for (const AcGePoint2d& end : {element.StartPoint(), element.EndPoint()})
        {
            if (!(length2 > 0.0))
                break;
            const double t = ((end.x - a.x()) * ex + (end.y - a.y()) * ey) / length2;
            const QvlPoint p(end.x, end.y);
            const double dx = end.x - a.x() - t * ex, dy = end.y - a.y() - t * ey;
            if (t > 0.0 && t < 1.0 && dx * dx + dy * dy <= kTolPoint * kTolPoint)
                crossings.insert(QvlEdgeCrossing(t, p));
        }
        for (const QvlEdgeCrossing& c : crossings)
        {
            if (bg::distance(c.second, ring[i]) > kTolPoint && bg::distance(c.second, ring[j]) > kTolPoint)
            {
                ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(j), c.second);
                i = j;
                j = i + 1;
            }
        }
        // The next edge starts at the old edge end; inserted points are
        // passed over.
        i = j;
    }
    return kStatusDone;
}

int CQvlConvexHull::PruneSmallHoles(double r)
{
    if (m_kind != kHullPolygon)
        return kStatusDone;
    auto& holes = m_outline.inners();
    for (auto it = holes.begin(); it != holes.end();)
    {
        const QvlHullRing& hole = *it;
        if (hole.empty())
        {
            ++it;
            continue;
        }
        QvlPoint centre = hole.front();
        try
        {
            bg::centroid(hole, centre);
        }
        catch (const bg::centroid_exception&)
        {
            centre = hole.front();
        }
        if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()))
            centre = hole.front();
        double radius = 0.0;
        for (const QvlPoint& p : hole)
            radius = std::max(radius, bg::distance(centre, p));
        if (radius <= r)
            it = holes.erase(it);
        else
            ++it;
    }
    return kStatusDone;
}

int CQvlConvexHull::MakeOutlineElements(QvlElementList& elements) const
{
    if (m_kind == kHullPolygon)
    {
        AppendEdges(m_outline.outer(), elements);
        for (const auto& hole : m_outline.inners())
            AppendEdges(hole, elements);
    }
    else
    {
        AppendEdges(m_linestring, elements);
    }
    return kStatusDone;
}
