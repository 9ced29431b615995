// Boost.Geometry's overlays and validity check make GCC report a false
// "may be used uninitialized" inside the library; it is not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "QvlUnion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/format.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <boost/multiprecision/cpp_int.hpp>
#include <boost/geometry/algorithms/remove_spikes.hpp>

#include "QvlCoverageWalk.h"
#include "QvlDrawingHelpers.h"
#include "QvlPackedBoxes.h"
#include "QvlSnapRounding.h"
#include "winstub.h"

// ---------------------------------------------------------------------------
// Exact orientation

namespace
{

void TwoSum(double a, double b, double& sum, double& error)
{
    sum = a + b;
    const double bVirtual = sum - a;
    const double aVirtual = sum - bVirtual;
    error = (a - aVirtual) + (b - bVirtual);
}

// The sign of the exact sum of `terms` (changed in place): the terms are
// grown into a non-overlapping expansion whose largest non-zero component
// carries the sign.
int SignOfSum(double* terms, std::size_t count)
{
    std::size_t size = 0; // terms[0..size) is the expansion, smallest first
    for (std::size_t k = 0; k < count; ++k)
    {
        double q = terms[k];
        std::size_t out = 0;
        for (std::size_t i = 0; i < size; ++i)
        {
            double h;
            TwoSum(q, terms[i], q, h);
            if (h != 0.0)
                terms[out++] = h;
        }
        if (q != 0.0)
            terms[out++] = q;
        size = out;
    }
    return size == 0 ? 0 : (terms[size - 1] > 0.0 ? 1 : -1);
}

// a - b rounded to d is exact.
bool DiffIsExact(double a, double b, double d)
{
    const double bVirtual = a - d;
    const double aVirtual = d + bVirtual;
    return (a - aVirtual) + (bVirtual - b) == 0.0;
}

void AddProduct(double a, double b, double* terms, std::size_t& count)
{
    const double p = a * b;
    terms[count++] = p;
    terms[count++] = std::fma(a, b, -p);
}

// The expansions below take each product as its rounded value and its
// error (fma), which is exact only while the error is a double: the lowest
// bits of the two factors must not reach below the smallest subnormal, and
// nothing may overflow. Coordinates that are 0 or of magnitude within
// [2^-480, 2^480] make differences that are multiples of 2^-532 and at most
// 2^481, so every product's error is a multiple of 2^-1064 and every term
// stays below 2^966.
bool ExpansionsAreExact(const QvlPoint& a, const QvlPoint& b, const QvlPoint& c)
{
    constexpr double kLow = 0x1p-480, kHigh = 0x1p480;
    for (const double v : {a.x(), a.y(), b.x(), b.y(), c.x(), c.y()})
    {
        const double m = std::fabs(v);
        if (m != 0.0 && !(m >= kLow && m <= kHigh))
            return false;
    }
    return true;
}

// A finite double as an integer: the multiple of 2^-1074 (the smallest
// subnormal) that it is.
boost::multiprecision::cpp_int InSmallestUnits(double v)
{
    if (v == 0.0)
        return 0;
    int exponent = 0;
    const double fraction = std::frexp(v, &exponent); // v = fraction * 2^exponent
    const std::int64_t mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    const int shift = exponent - 53 + 1074;
    if (shift < 0)
        return boost::multiprecision::cpp_int(mantissa / (std::int64_t(1) << -shift)); // a subnormal: exact
    return boost::multiprecision::cpp_int(mantissa) << shift;
}

// The sign of the orientation in integer arithmetic, for coordinates at
// the ends of the doubles' range (subnormals, or beyond 2^480).
int IntegerOrientationSign(const QvlPoint& a, const QvlPoint& b, const QvlPoint& c)
{
    using boost::multiprecision::cpp_int;
    const cpp_int cx = InSmallestUnits(c.x()), cy = InSmallestUnits(c.y());
    const cpp_int det = (InSmallestUnits(a.x()) - cx) * (InSmallestUnits(b.y()) - cy) -
                        (InSmallestUnits(a.y()) - cy) * (InSmallestUnits(b.x()) - cx);
    return det.sign();
}

} // namespace

int OrientationSign(const QvlPoint& a, const QvlPoint& b, const QvlPoint& c)
{
    // Filter: the determinant in floating point with its error bound. The
    // bound is relative, which holds while the products do not underflow:
    // below 2^-960 (or where anything overflowed, and the comparisons fail)
    // the sign is taken exactly.
    const double left = (a.x() - c.x()) * (b.y() - c.y());
    const double right = (a.y() - c.y()) * (b.x() - c.x());
    const double det = left - right;
    const double magnitude = std::fabs(left) + std::fabs(right);
    if (magnitude >= 0x1p-960)
    {
        const double bound = 3.3306690738754716e-16 * magnitude;
        if (det > bound)
            return 1;
        if (-det > bound)
            return -1;
    }
    if (!ExpansionsAreExact(a, b, c))
        return IntegerOrientationSign(a, b, c);
    const double adx = a.x() - c.x(), ady = a.y() - c.y(), bdx = b.x() - c.x(), bdy = b.y() - c.y();
    // A difference of two doubles is zero exactly when they are equal and
    // otherwise keeps its sign: with a zero factor (points level with or
    // above one another, as in axis-aligned layouts) the determinant is
    // one product, whose sign is that of its factors.
    const auto sign = [](double v) { return v > 0.0 ? 1 : v < 0.0 ? -1 : 0; };
    if (adx == 0.0 || bdy == 0.0)
        return -sign(ady) * sign(bdx);
    if (ady == 0.0 || bdx == 0.0)
        return sign(adx) * sign(bdy);
    // The differences are most often exact (nearby coordinates, axis-aligned
    // layouts, collinear edges): then the determinant is exactly the sum of
    // the two products and their rounding errors.
    if (DiffIsExact(a.x(), c.x(), adx) && DiffIsExact(a.y(), c.y(), ady) && DiffIsExact(b.x(), c.x(), bdx) &&
        DiffIsExact(b.y(), c.y(), bdy))
    {
        double terms[4] = {std::fma(adx, bdy, -left), -std::fma(ady, bdx, -right), left, -right};
        return SignOfSum(terms, 4);
    }
    // Exact: ax*by - ax*cy - cx*by - ay*bx + ay*cx + cy*bx, every product
    // split into its rounded value and its error.
    double terms[12];
    std::size_t count = 0;
    AddProduct(a.x(), b.y(), terms, count);
    AddProduct(-a.x(), c.y(), terms, count);
    AddProduct(-c.x(), b.y(), terms, count);
    AddProduct(-a.y(), b.x(), terms, count);
    AddProduct(a.y(), c.x(), terms, count);
    AddProduct(c.y(), b.x(), terms, count);
    return SignOfSum(terms, count);
}

// ---------------------------------------------------------------------------
// Exact relation of two areas from their boundaries

namespace
{

const QvlRing& RingOf(const QvlPolygon& polygon, std::size_t ring)
{
    return ring == 0 ? polygon.outer() : polygon.inners()[ring - 1];
}

std::size_t RingCount(const QvlPolygon& polygon)
{
    return 1 + polygon.inners().size();
}

bool SamePoint(const QvlPoint& a, const QvlPoint& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

// One edge of an area: its ring and its end points, in ring order (the
// interior lies to its left: outer rings run counter-clockwise, holes
// clockwise).
struct QvlEdge
{
    std::uint32_t area;
    std::uint32_t ring;
    QvlPoint p, q;
};

// `x` lies on the closed segment p-q (exactly).
bool OnSegment(const QvlPoint& x, const QvlPoint& p, const QvlPoint& q)
{
    if (x.x() < std::min(p.x(), q.x()) || x.x() > std::max(p.x(), q.x()) || x.y() < std::min(p.y(), q.y()) ||
        x.y() > std::max(p.y(), q.y()))
        return false;
    return OrientationSign(p, q, x) == 0;
}

// How two edges of different areas meet.
enum class QvlEdgeContact
{
    kNone,
    kCrossing, // a single point inside both edges
    kTouching, // they meet, and every point where they do lies between vertices they have
};

// The kind of meeting of edges e and f; for a touching pair the vertices
// of either that lie on the other go to `points`.
QvlEdgeContact MeetEdges(const QvlEdge& e, const QvlEdge& f, std::vector<QvlPoint>& points)
{
    const int o1 = OrientationSign(e.p, e.q, f.p), o2 = OrientationSign(e.p, e.q, f.q);
    if (o1 * o2 > 0)
        return QvlEdgeContact::kNone;
    const int o3 = OrientationSign(f.p, f.q, e.p), o4 = OrientationSign(f.p, f.q, e.q);
    if (o3 * o4 > 0)
        return QvlEdgeContact::kNone;
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return QvlEdgeContact::kCrossing;
    const std::size_t before = points.size();
    if (o1 == 0 && OnSegment(f.p, e.p, e.q))
        points.push_back(f.p);
    if (o2 == 0 && OnSegment(f.q, e.p, e.q))
        points.push_back(f.q);
    if (o3 == 0 && OnSegment(e.p, f.p, f.q))
        points.push_back(e.p);
    if (o4 == 0 && OnSegment(e.q, f.p, f.q))
        points.push_back(e.q);
    return points.size() > before ? QvlEdgeContact::kTouching : QvlEdgeContact::kNone;
}

// A direction leaving a contact point x along a boundary, given by a point
// of the boundary on it; `outgoing` when the boundary runs from x towards
// it (then the interior lies on the ray's counter-clockwise side, otherwise
// on its clockwise side).
struct QvlRay
{
    QvlPoint to;
    bool outgoing;
};

// r lies on the same side of x as d, the three points being collinear.
bool SameDirection(const QvlPoint& x, const QvlPoint& d, const QvlPoint& r)
{
    if (d.x() != x.x())
        return (d.x() > x.x()) == (r.x() > x.x()) && r.x() != x.x();
    return (d.y() > x.y()) == (r.y() > x.y()) && r.y() != x.y();
}

// The counter-clockwise angle from d to r1 is less than that to r2 (both
// rays differ from d).
bool CcwBefore(const QvlPoint& x, const QvlPoint& d, const QvlPoint& r1, const QvlPoint& r2)
{
    const auto half = [&](const QvlPoint& r) { return OrientationSign(x, d, r) > 0 ? 0 : 1; };
    const int h1 = half(r1), h2 = half(r2);
    if (h1 != h2)
        return h1 < h2;
    return OrientationSign(x, r1, r2) > 0;
}

// Where a ray of one boundary lies against the other area near x, whose
// boundary leaves x along `others`.
enum class QvlSide
{
    kInside,
    kOutside,
    kAlongSameSide,     // along the other boundary, the interiors on the same side
    kAlongOppositeSide, // along the other boundary, the interiors on opposite sides
};

QvlSide ClassifyRay(const QvlPoint& x, const QvlRay& ray, const std::vector<QvlRay>& others)
{
    const QvlRay* first = nullptr;
    for (const QvlRay& r : others)
    {
        if (OrientationSign(x, ray.to, r.to) == 0 && SameDirection(x, ray.to, r.to))
            return ray.outgoing == r.outgoing ? QvlSide::kAlongSameSide : QvlSide::kAlongOppositeSide;
        if (!first || CcwBefore(x, ray.to, r.to, first->to))
            first = &r;
    }
    // The sector holding the ray is bounded counter-clockwise by `first`;
    // it is interior when the interior lies on that ray's clockwise side.
    return first && !first->outgoing ? QvlSide::kInside : QvlSide::kOutside;
}

// The rays along which the edge p-q leaves x, a point of the closed edge.
void AddRays(const QvlPoint& x, const QvlPoint& p, const QvlPoint& q, std::vector<QvlRay>& rays)
{
    if (!SamePoint(x, q))
        rays.push_back({q, true});
    if (!SamePoint(x, p))
        rays.push_back({p, false});
}

// x lies strictly inside the ring (x is not on it): crossings of the ray
// from x towards +x.
bool RingHolds(const QvlRing& ring, const QvlPoint& x)
{
    bool inside = false;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
    {
        const QvlPoint &u = ring[k], &w = ring[k + 1];
        if ((u.y() > x.y()) != (w.y() > x.y()))
        {
            const int o = OrientationSign(u, w, x);
            if (w.y() > u.y() ? o > 0 : o < 0)
                inside = !inside;
        }
    }
    return inside;
}

// x, not on the boundary of the area, lies in its interior.
bool AreaHolds(const QvlPolygon& area, const QvlBox& box, const QvlPoint& x)
{
    if (x.x() < box.min_corner().x() || x.x() > box.max_corner().x() || x.y() < box.min_corner().y() ||
        x.y() > box.max_corner().y())
        return false;
    if (!RingHolds(area.outer(), x))
        return false;
    for (const QvlRing& hole : area.inners())
        if (RingHolds(hole, x))
            return false;
    return true;
}

// What the pair search has found of two areas whose boundaries meet
// without crossing: the touching edges of each and the contact points.
struct QvlPairContacts
{
    bool crossing = false;
    bool withHoles = false; // to be related even when the boundaries do not meet
    std::vector<QvlEdge> edgesA, edgesB;
    std::vector<QvlPoint> points;

    void Clear()
    {
        crossing = withHoles = false;
        edgesA.clear();
        edgesB.clear();
        points.clear();
    }
};

// Working storage of RelationFromContacts, kept from pair to pair.
struct QvlRelateScratch
{
    std::vector<char> ringTouchedA, ringTouchedB;
    std::vector<std::vector<QvlRay>> raysA, raysB;

    void Reset(std::size_t points, std::size_t ringsA, std::size_t ringsB)
    {
        ringTouchedA.assign(ringsA, 0);
        ringTouchedB.assign(ringsB, 0);
        for (auto* rays : {&raysA, &raysB})
        {
            if (rays->size() < points)
                rays->resize(points);
            for (std::size_t k = 0; k < points; ++k)
                (*rays)[k].clear();
        }
    }
};

void Note(QvlAreaRelation& relation, QvlSide side, bool ofFirst)
{
    switch (side)
    {
    case QvlSide::kInside:
        // Near a piece of one boundary inside the other area, both sides
        // lie in the other area: the interiors meet, and the other area
        // has a part outside this one.
        relation.interiorsMeet = true;
        (ofFirst ? relation.secondOutside : relation.firstOutside) = true;
        break;
    case QvlSide::kOutside:
        (ofFirst ? relation.firstOutside : relation.secondOutside) = true;
        break;
    case QvlSide::kAlongSameSide:
        relation.interiorsMeet = true;
        break;
    case QvlSide::kAlongOppositeSide:
        relation.firstOutside = relation.secondOutside = true;
        break;
    }
}

bool Settled(const QvlAreaRelation& r)
{
    return r.interiorsMeet && r.firstOutside && r.secondOutside;
}

// Sorted, without repeats.
void Unique(std::vector<QvlPoint>& points)
{
    std::sort(points.begin(), points.end(), [](const QvlPoint& a, const QvlPoint& b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    points.erase(std::unique(points.begin(), points.end(), SamePoint), points.end());
}

// The relation of two areas from what the pair search found. Every piece
// of either boundary lies inside the other area, outside it, or along its
// boundary; each piece that leaves a contact point is classified there,
// and every ring that meets the other boundary nowhere by one of its
// vertices. Every cell of the relation that holds shows on one of them.
QvlAreaRelation RelationFromContacts(const QvlPolygon& a, const QvlBox& boxA, const QvlPolygon& b, const QvlBox& boxB,
                                     QvlPairContacts& contacts, QvlRelateScratch& scratch)
{
    QvlAreaRelation relation;
    if (contacts.crossing)
    {
        relation.interiorsMeet = relation.firstOutside = relation.secondOutside = true;
        return relation;
    }
    Unique(contacts.points);
    scratch.Reset(contacts.points.size(), RingCount(a), RingCount(b));
    std::vector<char>&ringTouchedA = scratch.ringTouchedA, &ringTouchedB = scratch.ringTouchedB;
    // The edges through each contact point: sorted points and a range
    // search by x.
    std::vector<std::vector<QvlRay>>&raysA = scratch.raysA, &raysB = scratch.raysB;
    const auto collect = [&](const std::vector<QvlEdge>& edges, std::vector<std::vector<QvlRay>>& rays,
                             std::vector<char>& touched) {
        for (const QvlEdge& e : edges)
        {
            touched[e.ring] = 1;
            const double x0 = std::min(e.p.x(), e.q.x()), x1 = std::max(e.p.x(), e.q.x());
            auto it = std::lower_bound(contacts.points.begin(), contacts.points.end(), x0,
                                       [](const QvlPoint& p, double x) { return p.x() < x; });
            for (; it != contacts.points.end() && it->x() <= x1; ++it)
                if (OnSegment(*it, e.p, e.q))
                    AddRays(*it, e.p, e.q, rays[static_cast<std::size_t>(it - contacts.points.begin())]);
        }
    };
    const auto edgeLess = [](const QvlEdge& l, const QvlEdge& r) {
        return std::make_tuple(l.ring, l.p.x(), l.p.y(), l.q.x(), l.q.y()) <
               std::make_tuple(r.ring, r.p.x(), r.p.y(), r.q.x(), r.q.y());
    };
    std::sort(contacts.edgesA.begin(), contacts.edgesA.end(), edgeLess);
    const auto sameEdge = [](const QvlEdge& l, const QvlEdge& r) {
        return l.ring == r.ring && SamePoint(l.p, r.p) && SamePoint(l.q, r.q);
    };
    contacts.edgesA.erase(std::unique(contacts.edgesA.begin(), contacts.edgesA.end(), sameEdge), contacts.edgesA.end());
    std::sort(contacts.edgesB.begin(), contacts.edgesB.end(), edgeLess);
    contacts.edgesB.erase(std::unique(contacts.edgesB.begin(), contacts.edgesB.end(), sameEdge), contacts.edgesB.end());
    collect(contacts.edgesA, raysA, ringTouchedA);
    collect(contacts.edgesB, raysB, ringTouchedB);
    for (std::size_t k = 0; k < contacts.points.size() && !Settled(relation); ++k)
    {
        const QvlPoint& x = contacts.points[k];
        for (const QvlRay& ray : raysA[k])
            Note(relation, ClassifyRay(x, ray, raysB[k]), true);
        for (const QvlRay& ray : raysB[k])
            Note(relation, ClassifyRay(x, ray, raysA[k]), false);
    }
    // Rings that meet the other boundary nowhere lie wholly inside or
    // outside the other area.
    for (std::size_t r = 0; r < ringTouchedA.size() && !Settled(relation); ++r)
        if (!ringTouchedA[r] && RingOf(a, r).size() > 1)
            Note(relation, AreaHolds(b, boxB, RingOf(a, r).front()) ? QvlSide::kInside : QvlSide::kOutside, true);
    for (std::size_t r = 0; r < ringTouchedB.size() && !Settled(relation); ++r)
        if (!ringTouchedB[r] && RingOf(b, r).size() > 1)
            Note(relation, AreaHolds(a, boxA, RingOf(b, r).front()) ? QvlSide::kInside : QvlSide::kOutside, false);
    return relation;
}

void AppendEdges(const QvlPolygon& polygon, std::uint32_t area, std::vector<QvlEdge>& edges)
{
    for (std::size_t r = 0; r < RingCount(polygon); ++r)
    {
        const QvlRing& ring = RingOf(polygon, r);
        for (std::size_t k = 0; k + 1 < ring.size(); ++k)
            if (!SamePoint(ring[k], ring[k + 1]))
                edges.push_back({area, static_cast<std::uint32_t>(r), ring[k], ring[k + 1]});
    }
}

// Pushes the meeting of edges e (of the pair's first area) and f into the
// pair's record.
void MeetInto(const QvlEdge& e, const QvlEdge& f, QvlPairContacts& contacts)
{
    if (contacts.crossing)
        return;
    switch (MeetEdges(e, f, contacts.points))
    {
    case QvlEdgeContact::kNone:
        break;
    case QvlEdgeContact::kCrossing:
        contacts.crossing = true;
        contacts.edgesA.clear();
        contacts.edgesB.clear();
        contacts.points.clear();
        break;
    case QvlEdgeContact::kTouching:
        contacts.edgesA.push_back(e);
        contacts.edgesB.push_back(f);
        break;
    }
}

} // namespace

QvlAreaRelation RelateAreas(const QvlPolygon& a, const QvlPolygon& b)
{
    std::vector<QvlEdge> edgesA, edgesB;
    AppendEdges(a, 0, edgesA);
    AppendEdges(b, 1, edgesB);
    QvlPairContacts contacts;
    for (const QvlEdge& e : edgesA)
        for (const QvlEdge& f : edgesB)
            MeetInto(e, f, contacts);
    const QvlBox boxA = bg::return_envelope<QvlBox>(a), boxB = bg::return_envelope<QvlBox>(b);
    QvlRelateScratch scratch;
    return RelationFromContacts(a, boxA, b, boxB, contacts, scratch);
}

bool AreasOverlap(const QvlPolygon& a, const QvlPolygon& b)
{
    return RelateAreas(a, b).Overlap();
}

// ---------------------------------------------------------------------------
// Pairs of areas whose boundaries meet

namespace
{

using QvlAreaSlot = QvlPolygonItemList::const_iterator;

struct QvlUnionArea
{
    const QvlPolygonItem* item;
    QvlBox box;
    double area;
};

double MaxMagnitude(const QvlBox& box)
{
    return std::max({std::fabs(box.min_corner().x()), std::fabs(box.min_corner().y()),
                     std::fabs(box.max_corner().x()), std::fabs(box.max_corner().y())});
}

double HalfPerimeter(const QvlBox& box)
{
    return (box.max_corner().x() - box.min_corner().x()) + (box.max_corner().y() - box.min_corner().y());
}

// The frame in which the edges' boxes are taken for the search: turned so
// that the most common edge direction (by length, modulo a quarter turn)
// lies along an axis, since a box around a long slanting edge meets the
// boxes of all its parallel neighbours.
struct QvlSearchFrame
{
    QvlPoint origin;
    double c = 1.0, s = 0.0;
    double slack = 0.0; // rounding of the turned coordinates

    QvlPoint Turn(const QvlPoint& p) const
    {
        const double x = p.x() - origin.x(), y = p.y() - origin.y();
        return QvlPoint(c * x + s * y, c * y - s * x);
    }

    // The turned box of the segment p-q, grown by `grow` and the slack.
    QvlBox Box(const QvlPoint& pp, const QvlPoint& qq, double grow = 0.0) const
    {
        const QvlPoint p = Turn(pp), q = Turn(qq);
        const double g = slack + grow;
        return QvlBox({std::min(p.x(), q.x()) - g, std::min(p.y(), q.y()) - g},
                      {std::max(p.x(), q.x()) + g, std::max(p.y(), q.y()) + g});
    }

    QvlBox Box(const QvlEdge& e) const { return Box(e.p, e.q); }
};

template <class Edges>
QvlSearchFrame SearchFrame(const Edges& edges, const QvlBox& all)
{
    QvlSearchFrame frame;
    frame.origin = QvlPoint((all.min_corner().x() + all.max_corner().x()) / 2,
                            (all.min_corner().y() + all.max_corner().y()) / 2);
    constexpr int kBins = 180;
    constexpr double kQuarter = 1.5707963267948966;
    std::vector<double> weight(kBins, 0.0), sumAngle(kBins, 0.0);
    for (const auto& e : edges)
    {
        const double dx = e.q.x() - e.p.x(), dy = e.q.y() - e.p.y();
        double angle = std::fmod(std::atan2(dy, dx) + 4 * kQuarter, kQuarter); // [0, quarter)
        if (!(angle >= 0.0 && angle < kQuarter))
            angle = 0.0;
        const int bin = std::min(kBins - 1, static_cast<int>(angle / kQuarter * kBins));
        const double length = std::hypot(dx, dy);
        weight[bin] += length;
        sumAngle[bin] += length * angle;
    }
    const int best = static_cast<int>(std::max_element(weight.begin(), weight.end()) - weight.begin());
    const bool axisAligned = best == 0 || best == kBins - 1 || weight[best] <= weight[0] || weight[best] <= 0.0;
    if (!axisAligned)
    {
        const double angle = sumAngle[best] / weight[best];
        frame.c = std::cos(angle);
        frame.s = std::sin(angle);
    }
    const double reach = std::max(HalfPerimeter(all), MaxMagnitude(all) * 1e-30);
    frame.slack = axisAligned ? 0.0 : 1e-12 * reach;
    // Without turning, subtracting the origin rounds: still conservative
    // enough with a slack of a few units in the last place of the reach.
    if (axisAligned)
        frame.slack = 8 * DBL_EPSILON * (MaxMagnitude(all) + reach);
    return frame;
}

std::uint64_t PairKey(std::uint32_t a, std::uint32_t b)
{
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

// The common area of a pair, measured without an overlay and relative to a
// local origin: each ring is a fan of signed triangles from its first point
// (the sum of their winding numbers is the ring's), and the common area is
// the sum over all pairs of triangles of their signed clipped areas.
struct QvlLongPoint
{
    long double x, y;
};


long double Cross(const QvlLongPoint& o, const QvlLongPoint& a, const QvlLongPoint& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The ring turns left or goes straight at every vertex: a valid ring so
// is convex.
bool RingIsConvex(const QvlRing& ring)
{
    // Turns are taken between distinct neighbours: a repeated point gives no
    // turn, and would hide a reflex corner next to it.
    std::vector<QvlPoint> p;
    p.reserve(ring.size());
    for (const QvlPoint& q : ring)
        if (p.empty() || !SamePoint(p.back(), q))
            p.push_back(q);
    while (p.size() > 1 && SamePoint(p.front(), p.back()))
        p.pop_back();
    const std::size_t n = p.size();
    if (n < 3)
        return false;
    for (std::size_t k = 0; k < n; ++k)
        if (OrientationSign(p[k], p[(k + 1) % n], p[(k + 2) % n]) < 0)
            return false;
    return true;
}

// The area of the convex polygon `clipped` (changed) cut by each edge of
// the convex, counter-clockwise polygon `by` in turn.
long double ConvexClippedArea(std::vector<QvlLongPoint>& clipped, const std::vector<QvlLongPoint>& by,
                              std::vector<QvlLongPoint>& buffer)
{
    for (std::size_t side = 0; side < by.size() && !clipped.empty(); ++side)
    {
        const QvlLongPoint &a = by[side], &b = by[(side + 1) % by.size()];
        buffer.clear();
        for (std::size_t k = 0; k < clipped.size(); ++k)
        {
            const QvlLongPoint &p = clipped[k], &q = clipped[(k + 1) % clipped.size()];
            const long double cp = Cross(a, b, p), cq = Cross(a, b, q);
            if (cp >= 0)
                buffer.push_back(p);
            if ((cp > 0 && cq < 0) || (cp < 0 && cq > 0))
            {
                const long double w = cp / (cp - cq);
                buffer.push_back({p.x + w * (q.x - p.x), p.y + w * (q.y - p.y)});
            }
        }
        clipped.swap(buffer);
    }
    long double twice = 0;
    for (std::size_t k = 0; k < clipped.size(); ++k)
    {
        const QvlLongPoint &p = clipped[k], &q = clipped[(k + 1) % clipped.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return twice / 2;
}

// A convex piece of a ring's fan: points [first, first + count) of the
// pieces' points, counter-clockwise, counted with `sign`; and its box.
struct QvlConvexPiece
{
    std::size_t first, count;
    int sign;
    long double minX, minY, maxX, maxY;
};

// The fan of a ring (open, in local coordinates) from its first point, its
// triangles of one turn joined while they make a convex polygon: the
// pieces' winding numbers, each counted with its sign, sum to the ring's.
// An L shape gives two pieces where its fan has four triangles.
void ConvexFanPieces(const std::vector<QvlLongPoint>& ring, std::vector<QvlLongPoint>& points,
                     std::vector<QvlConvexPiece>& pieces)
{
    points.clear();
    pieces.clear();
    const auto turn = [](long double c) { return c > 0 ? 1 : c < 0 ? -1 : 0; };
    for (std::size_t k = 1; k + 1 < ring.size();)
    {
        const int sign = turn(Cross(ring[0], ring[k], ring[k + 1]));
        if (sign == 0)
        {
            ++k;
            continue;
        }
        // The piece 0, k, ..., m: each new point turns the same way at m
        // and keeps the angle at the apex below a half turn.
        std::size_t m = k + 1;
        while (m + 1 < ring.size() && turn(Cross(ring[0], ring[m], ring[m + 1])) == sign &&
               turn(Cross(ring[m - 1], ring[m], ring[m + 1])) == sign &&
               turn(Cross(ring[m + 1], ring[0], ring[k])) == sign)
            ++m;
        QvlConvexPiece piece{points.size(), m - k + 2, sign, ring[0].x, ring[0].y, ring[0].x, ring[0].y};
        points.push_back(ring[0]);
        for (std::size_t j = 0; j <= m - k; ++j)
            points.push_back(ring[sign > 0 ? k + j : m - j]);
        for (std::size_t j = piece.first; j < points.size(); ++j)
        {
            piece.minX = std::min(piece.minX, points[j].x);
            piece.maxX = std::max(piece.maxX, points[j].x);
            piece.minY = std::min(piece.minY, points[j].y);
            piece.maxY = std::max(piece.maxY, points[j].y);
        }
        pieces.push_back(piece);
        k = m;
    }
}

// Working storage of the measure of a pair, kept from pair to pair.
struct QvlMeasureScratch
{
    std::vector<QvlLongPoint> pa, pb, buffer, piecePoints[2], clipped, by;
    std::vector<QvlConvexPiece> pieces[2];
};

// Pairs of at most this many vertices each are measured.
constexpr std::size_t kMeasuredPairSize = 64;

// The ring cut to `box` (Sutherland-Hodgman), relative to `origin`, in long
// double: within the box its winding number is the ring's, outside it none.
// A crossing with a side is taken from the end of the edge nearer to that
// side, so an edge reaching far beyond the box is cut as exactly near the
// box as its own coordinates allow.
void CutToBox(const QvlRing& ring, const QvlBox& box, const QvlPoint& origin, std::vector<QvlLongPoint>& cut,
              std::vector<QvlLongPoint>& buffer)
{
    cut.clear();
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        cut.push_back({static_cast<long double>(ring[k].x()) - origin.x(),
                       static_cast<long double>(ring[k].y()) - origin.y()});
    const long double low[2] = {static_cast<long double>(box.min_corner().x()) - origin.x(),
                                static_cast<long double>(box.min_corner().y()) - origin.y()};
    const long double high[2] = {static_cast<long double>(box.max_corner().x()) - origin.x(),
                                 static_cast<long double>(box.max_corner().y()) - origin.y()};
    const auto coordinate = [](const QvlLongPoint& p, int axis) { return axis == 0 ? p.x : p.y; };
    for (int side = 0; side < 4 && !cut.empty(); ++side)
    {
        const int axis = side % 2;
        const long double bound = side < 2 ? low[axis] : high[axis];
        // Signed distance inside the side: positive within the box.
        const auto inside = [&](const QvlLongPoint& p) {
            return side < 2 ? coordinate(p, axis) - bound : bound - coordinate(p, axis);
        };
        buffer.clear();
        for (std::size_t k = 0; k < cut.size(); ++k)
        {
            const QvlLongPoint &p = cut[k], &q = cut[(k + 1) % cut.size()];
            const long double dp = inside(p), dq = inside(q);
            if (dp >= 0)
                buffer.push_back(p);
            if ((dp >= 0) != (dq >= 0))
            {
                const bool fromP = std::fabs(dp) <= std::fabs(dq);
                const QvlLongPoint &near = fromP ? p : q, &far = fromP ? q : p;
                const long double dn = fromP ? dp : dq, df = fromP ? dq : dp;
                const long double t = dn / (dn - df);
                QvlLongPoint x{near.x + t * (far.x - near.x), near.y + t * (far.y - near.y)};
                (axis == 0 ? x.x : x.y) = bound;
                buffer.push_back(x);
            }
        }
        cut.swap(buffer);
    }
}

// Twice the signed area of a ring relative to the middle of its box.
long double LocalRingArea(const QvlRing& ring)
{
    const QvlBox box = bg::return_envelope<QvlBox>(ring);
    const long double ox = (box.min_corner().x() + box.max_corner().x()) / 2,
                      oy = (box.min_corner().y() + box.max_corner().y()) / 2;
    long double twice = 0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        twice += (ring[k].x() - ox) * (ring[k + 1].y() - oy) - (ring[k + 1].x() - ox) * (ring[k].y() - oy);
    return twice / 2;
}

// The common area of two areas without holes within `region` (where their
// common part lies), measured relative to the region's middle.
long double CommonAreaWithin(const QvlPolygon& a, const QvlPolygon& b, const QvlBox& region, QvlMeasureScratch& scratch)
{
    const QvlPoint origin((region.min_corner().x() + region.max_corner().x()) / 2,
                          (region.min_corner().y() + region.max_corner().y()) / 2);
    CutToBox(a.outer(), region, origin, scratch.pa, scratch.buffer);
    CutToBox(b.outer(), region, origin, scratch.pb, scratch.buffer);
    if (scratch.pa.size() < 3 || scratch.pb.size() < 3)
        return 0;
    // A convex area cut to a box stays convex.
    if (RingIsConvex(a.outer()) && RingIsConvex(b.outer()))
        return ConvexClippedArea(scratch.pa, scratch.pb, scratch.buffer);
    ConvexFanPieces(scratch.pa, scratch.piecePoints[0], scratch.pieces[0]);
    ConvexFanPieces(scratch.pb, scratch.piecePoints[1], scratch.pieces[1]);
    long double common = 0;
    for (const QvlConvexPiece& p : scratch.pieces[0])
        for (const QvlConvexPiece& q : scratch.pieces[1])
        {
            // Boxes apart or touching: no area in common.
            if (p.maxX <= q.minX || q.maxX <= p.minX || p.maxY <= q.minY || q.maxY <= p.minY)
                continue;
            const auto& pointsA = scratch.piecePoints[0];
            const auto& pointsB = scratch.piecePoints[1];
            scratch.clipped.assign(pointsA.begin() + p.first, pointsA.begin() + p.first + p.count);
            scratch.by.assign(pointsB.begin() + q.first, pointsB.begin() + q.first + q.count);
            common += p.sign * q.sign * ConvexClippedArea(scratch.clipped, scratch.by, scratch.buffer);
        }
    return common;
}

// What the doubles of a ring's edges may be off by in an area that lies in
// `region`: each edge moved sideways by a unit in the last place of its
// coordinates, axis by axis (no finer than the region's extent on that
// axis), times the length of the edge within the region. An edge from the
// origin to (10, -1e34) lies within about 1e-15 of its line near the
// origin, however long it is, and a part near the origin is measured
// against the rounding there, not against that of a far corner.
long double RoundingWithin(const QvlRing& ring, const QvlBox& region)
{
    const double x0 = region.min_corner().x(), x1 = region.max_corner().x(), y0 = region.min_corner().y(),
                 y1 = region.max_corner().y();
    long double sum = 0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
    {
        const QvlPoint &p = ring[k], &q = ring[k + 1];
        const double dx = q.x() - p.x(), dy = q.y() - p.y();
        // The part of the edge within the region (Liang-Barsky).
        double t0 = 0.0, t1 = 1.0;
        bool within = true;
        const auto clip = [&](double denominator, double numerator) {
            if (denominator == 0.0)
                within = within && numerator >= 0.0;
            else if (denominator < 0.0)
                t0 = std::max(t0, numerator / denominator);
            else
                t1 = std::min(t1, numerator / denominator);
        };
        clip(-dx, p.x() - x0);
        clip(dx, x1 - p.x());
        clip(-dy, p.y() - y0);
        clip(dy, y1 - p.y());
        if (!within || !(t1 > t0))
            continue;
        const double ex = DBL_EPSILON * std::max({std::fabs(p.x()), std::fabs(q.x()), x1 - x0});
        const double ey = DBL_EPSILON * std::max({std::fabs(p.y()), std::fabs(q.y()), y1 - y0});
        // length within the region times the sideways shift
        // (|dy| ex + |dx| ey) / length.
        sum += static_cast<long double>(t1 - t0) * (std::fabs(dy) * ex + std::fabs(dx) * ey);
    }
    return sum;
}

// An overlap that the doubles of the input cannot hold apart from touching
// (one of its three areas no more than their rounding along the outlines
// where that part lies) is taken as touching: two areas whose corners lie
// within rounding of a common edge are not merged through a sliver. The
// common part is measured within the two areas' common box, and each
// area's part outside the other as its own area less the common part.
void DropSliverOverlap(const QvlUnionArea& a, const QvlUnionArea& b, QvlAreaRelation& relation,
                       QvlMeasureScratch& scratch)
{
    const QvlPolygon &pa = a.item->m_polygon, &pb = b.item->m_polygon;
    if (!relation.Overlap() || pa.outer().size() > kMeasuredPairSize || pb.outer().size() > kMeasuredPairSize ||
        !pa.inners().empty() || !pb.inners().empty())
        return;
    QvlBox both;
    if (!bg::intersection(a.box, b.box, both))
        return;
    const long double common = CommonAreaWithin(pa, pb, both, scratch);
    const long double onlyA = std::fabs(LocalRingArea(pa.outer())) - common;
    const long double onlyB = std::fabs(LocalRingArea(pb.outer())) - common;
    const auto rounding = [&](const QvlBox& region) {
        return 4 * (RoundingWithin(pa.outer(), region) + RoundingWithin(pb.outer(), region));
    };
    if (common <= rounding(both))
        relation.interiorsMeet = false;
    if (onlyA <= rounding(a.box))
        relation.firstOutside = false;
    if (onlyB <= rounding(b.box))
        relation.secondOutside = false;
}

// The relation of a pair of areas, keyed by the pair (smaller position
// first); the relation is of (smaller, larger).
struct QvlPairRelation
{
    std::uint64_t key;
    QvlAreaRelation relation;
};

// Sorted by key.
using QvlPairRelations = std::vector<QvlPairRelation>;

const QvlAreaRelation* FindRelation(const QvlPairRelations& relations, std::uint64_t key)
{
    const auto it = std::lower_bound(relations.begin(), relations.end(), key,
                                     [](const QvlPairRelation& r, std::uint64_t k) { return r.key < k; });
    return it != relations.end() && it->key == key ? &it->relation : nullptr;
}

// The relation of every pair of areas whose boundaries meet. The areas are
// taken in turn: the edges of one are met with the edges of later areas
// near them, and the pairs it makes are related as soon as its edges are
// done, with storage kept from area to area.
QvlPairRelations RelateMeetingPairs(const std::vector<QvlUnionArea>& areas)
{
    std::vector<QvlEdge> edges;
    std::vector<std::size_t> firstEdge(areas.size() + 1, 0);
    {
        std::size_t points = 0;
        for (const QvlUnionArea& area : areas)
            for (std::size_t r = 0; r < RingCount(area.item->m_polygon); ++r)
                points += RingOf(area.item->m_polygon, r).size();
        edges.reserve(points);
    }
    QvlBox all;
    bg::assign_inverse(all);
    for (std::size_t k = 0; k < areas.size(); ++k)
    {
        firstEdge[k] = edges.size();
        AppendEdges(areas[k].item->m_polygon, static_cast<std::uint32_t>(k), edges);
        bg::expand(all, areas[k].box);
    }
    firstEdge[areas.size()] = edges.size();
    if (edges.empty())
        return {};
    const QvlSearchFrame frame = SearchFrame(edges, all);
    std::vector<QvlBox> boxes;
    boxes.reserve(edges.size());
    for (const QvlEdge& e : edges)
        boxes.push_back(frame.Box(e));
    const QvlPackedBoxes index(boxes);

    // An area with holes may overlap one whose boundary it does not meet
    // (a square over its hole): such pairs are taken by their envelopes.
    // Areas read from polylines have no holes.
    std::vector<std::uint64_t> holePairs;
    {
        std::vector<QvlBoxValue> boxes;
        for (std::size_t k = 0; k < areas.size(); ++k)
            if (!areas[k].item->m_polygon.inners().empty())
                boxes.emplace_back(areas[k].box, k);
        if (!boxes.empty())
        {
            const QvlBoxIndex holed(boxes.begin(), boxes.end());
            for (std::size_t k = 0; k < areas.size(); ++k)
                for (auto it = holed.qbegin(bgi::intersects(areas[k].box)); it != holed.qend(); ++it)
                    if (it->second != k)
                        holePairs.push_back(PairKey(static_cast<std::uint32_t>(std::min(k, it->second)),
                                                    static_cast<std::uint32_t>(std::max(k, it->second))));
            std::sort(holePairs.begin(), holePairs.end());
            holePairs.erase(std::unique(holePairs.begin(), holePairs.end()), holePairs.end());
        }
    }

    // A touching pair of edges, e of the area in turn and f of `other`.
    struct QvlTouch
    {
        std::uint32_t other, e, f;
    };
    struct QvlTouchPoint
    {
        std::uint32_t other;
        QvlPoint point;
    };
    constexpr std::uint32_t kNone = 0xffffffffu;
    // crossedBy[b] == a: an edge of a crosses one of b; partnerOf[b] == a:
    // b is among the partners of a.
    std::vector<std::uint32_t> crossedBy(areas.size(), kNone), partnerOf(areas.size(), kNone);
    std::vector<std::uint32_t> partners;
    std::vector<QvlTouch> touches;
    std::vector<QvlTouchPoint> touchPoints;
    std::vector<QvlPoint> points;
    QvlPairContacts contacts;
    QvlRelateScratch scratch;
    QvlMeasureScratch measureScratch;
    QvlPairRelations relations;
    auto holeIt = holePairs.begin();
    for (std::uint32_t a = 0; a < areas.size(); ++a)
    {
        partners.clear();
        touches.clear();
        touchPoints.clear();
        const auto addPartner = [&](std::uint32_t b) {
            if (partnerOf[b] != a)
            {
                partnerOf[b] = a;
                partners.push_back(b);
            }
        };
        for (std::size_t i = firstEdge[a]; i < firstEdge[a + 1]; ++i)
        {
            const QvlEdge& e = edges[i];
            // The edges come area by area: those of this area and earlier
            // ones lie below laterEdges, and are passed without being read.
            const std::size_t laterEdges = firstEdge[a + 1];
            index.Query(boxes[i], [&](std::uint32_t h) {
                if (h < laterEdges)
                    return;
                const QvlEdge& f = edges[h];
                if (crossedBy[f.area] == a)
                    return;
                points.clear();
                switch (MeetEdges(e, f, points))
                {
                case QvlEdgeContact::kNone:
                    break;
                case QvlEdgeContact::kCrossing:
                    crossedBy[f.area] = a;
                    addPartner(f.area);
                    break;
                case QvlEdgeContact::kTouching:
                    touches.push_back({f.area, static_cast<std::uint32_t>(i), h});
                    for (const QvlPoint& x : points)
                        touchPoints.push_back({f.area, x});
                    addPartner(f.area);
                    break;
                }
            });
        }
        const std::uint64_t lastKey = PairKey(a, kNone);
        for (; holeIt != holePairs.end() && *holeIt <= lastKey; ++holeIt)
            addPartner(static_cast<std::uint32_t>(*holeIt & 0xffffffffu));
        if (partners.empty())
            continue;
        std::sort(partners.begin(), partners.end());
        const auto byOther = [](const auto& l, const auto& r) { return l.other < r.other; };
        // The order within one partner's contacts does not matter (they are
        // sorted again when related); std::sort needs no buffer.
        std::sort(touches.begin(), touches.end(), byOther);
        std::sort(touchPoints.begin(), touchPoints.end(), byOther);
        auto touch = touches.begin();
        auto touchPoint = touchPoints.begin();
        for (const std::uint32_t b : partners)
        {
            contacts.Clear();
            contacts.crossing = crossedBy[b] == a;
            contacts.withHoles = std::binary_search(holePairs.begin(), holePairs.end(), PairKey(a, b));
            for (; touch != touches.end() && touch->other == b; ++touch)
                if (!contacts.crossing)
                {
                    contacts.edgesA.push_back(edges[touch->e]);
                    contacts.edgesB.push_back(edges[touch->f]);
                }
            for (; touchPoint != touchPoints.end() && touchPoint->other == b; ++touchPoint)
                if (!contacts.crossing)
                    contacts.points.push_back(touchPoint->point);
            QvlAreaRelation relation = RelationFromContacts(areas[a].item->m_polygon, areas[a].box,
                                                            areas[b].item->m_polygon, areas[b].box, contacts, scratch);
            DropSliverOverlap(areas[a], areas[b], relation, measureScratch);
            relations.push_back({PairKey(a, b), relation});
        }
    }
    return relations;
}

struct QvlUnionFind
{
    explicit QvlUnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    std::size_t Find(std::size_t k)
    {
        while (parent[k] != k)
            k = parent[k] = parent[parent[k]];
        return k;
    }
    void Join(std::size_t a, std::size_t b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
    std::vector<std::size_t> parent;
};

// ---------------------------------------------------------------------------
// The union of one group

// Polygons held in vectors: one block of points per ring, where a deque
// costs a 512-byte block and its map for every ring.
using QvlFlatPolygon = bg::model::polygon<QvlPoint, false, true>;
using QvlFlatRing = QvlFlatPolygon::ring_type;
using QvlFlatMultiPolygon = bg::model::multi_polygon<QvlFlatPolygon>;

// A local origin for a group: a multiple of a power of two at least the
// group's extent, so that subtracting it from a coordinate of the group
// and adding it back are exact.
QvlPoint LocalOrigin(const QvlBox& box)
{
    const double extent = std::max(HalfPerimeter(box), DBL_MIN);
    const double step = std::ldexp(1.0, std::ilogb(extent) + 1);
    const auto snap = [step](double v) { return std::floor(v / step) * step; };
    return QvlPoint(snap((box.min_corner().x() + box.max_corner().x()) / 2),
                    snap((box.min_corner().y() + box.max_corner().y()) / 2));
}

// A group's own coordinates: relative to its local origin and scaled by a
// power of two to about unit size, both exact (but where a coordinate
// scaled down comes within 2^-1022 of the origin: its bits below the
// smallest subnormal go, a move of at most 2^-1075 in the group's units,
// which no valid area can tell from none). The geometry library's
// overlay and validity check compare coordinates within an epsilon that is
// absolute below 1: a group near 1e-9 would be one point to them, so the
// group is brought to unit size whatever its scale, and a drawing scaled by
// a power of two gives the same answer scaled.
struct QvlGroupFrame
{
    QvlPoint origin;
    int exponent = 0; // local = (drawing - origin) * 2^exponent

    double ToLocal(double length) const { return std::ldexp(length, exponent); }
};

QvlGroupFrame GroupFrame(const QvlBox& box)
{
    QvlGroupFrame frame;
    frame.origin = LocalOrigin(box);
    frame.exponent = -std::ilogb(std::max(HalfPerimeter(box), DBL_MIN));
    return frame;
}

QvlFlatPolygon Moved(const QvlPolygon& polygon, const QvlGroupFrame& frame)
{
    QvlFlatPolygon flat;
    const auto move = [&](const QvlRing& from, QvlFlatRing& to) {
        to.reserve(from.size());
        for (const QvlPoint& p : from)
            to.emplace_back(std::ldexp(p.x() - frame.origin.x(), frame.exponent),
                            std::ldexp(p.y() - frame.origin.y(), frame.exponent));
    };
    move(polygon.outer(), flat.outer());
    flat.inners().resize(polygon.inners().size());
    for (std::size_t k = 0; k < polygon.inners().size(); ++k)
        move(polygon.inners()[k], flat.inners()[k]);
    return flat;
}

QvlPolygon MovedBack(const QvlFlatPolygon& flat, const QvlGroupFrame& frame)
{
    QvlPolygon polygon;
    const auto move = [&](const QvlFlatRing& from, QvlRing& to) {
        for (const QvlPoint& p : from)
            to.emplace_back(std::ldexp(p.x(), -frame.exponent) + frame.origin.x(),
                            std::ldexp(p.y(), -frame.exponent) + frame.origin.y());
    };
    move(flat.outer(), polygon.outer());
    polygon.inners().resize(flat.inners().size());
    for (std::size_t k = 0; k < flat.inners().size(); ++k)
        move(flat.inners()[k], polygon.inners()[k]);
    return polygon;
}

// The union of two parts of a cascade. Polygons of either part whose boxes
// meet no polygon's box of the other share no point with the other part
// and pass as they are: the overlay is given only the polygons that may
// meet, which spares it a test of every ring of one part against the whole
// other (areas that each overlap only a large one around them are such
// parts until the large one joins them).
template <class Multi>
Multi UniteParts(Multi& a, Multi& b)
{
    std::vector<QvlBoxValue> values;
    values.reserve(b.size());
    for (std::size_t k = 0; k < b.size(); ++k)
        values.emplace_back(bg::return_envelope<QvlBox>(b[k]), k);
    std::vector<char> aMeets(a.size(), 0), bMeets(b.size(), 0);
    bool any = false;
    const auto meet = [&](std::size_t k, const QvlBoxValue& v) {
        aMeets[k] = 1;
        bMeets[v.second] = 1;
        any = true;
    };
    // Few polygons a side (most unions of a cascade): every box against
    // every box costs less than building an index.
    constexpr std::size_t kScanned = 64;
    if (a.size() * b.size() <= kScanned)
    {
        for (std::size_t k = 0; k < a.size(); ++k)
        {
            const QvlBox box = bg::return_envelope<QvlBox>(a[k]);
            for (const QvlBoxValue& v : values)
                if (bg::intersects(box, v.first))
                    meet(k, v);
        }
    }
    else
    {
        const QvlBoxIndex index(values.begin(), values.end());
        for (std::size_t k = 0; k < a.size(); ++k)
            index.query(bgi::intersects(bg::return_envelope<QvlBox>(a[k])),
                        boost::make_function_output_iterator([&](const QvlBoxValue& v) { meet(k, v); }));
    }
    Multi united, meetingA, meetingB;
    const auto split = [&united](Multi& part, const std::vector<char>& meets, Multi& meeting) {
        for (std::size_t k = 0; k < part.size(); ++k)
            (meets[k] ? meeting : united).push_back(std::move(part[k]));
    };
    if (any)
    {
        split(a, aMeets, meetingA);
        split(b, bMeets, meetingB);
        Multi overlaid;
        bg::union_(meetingA, meetingB, overlaid);
        united.insert(united.end(), std::make_move_iterator(overlaid.begin()), std::make_move_iterator(overlaid.end()));
    }
    else
    {
        united = std::move(a);
        united.insert(united.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
    }
    return united;
}

// A balanced union of `level` (neighbours first, then neighbouring pairs).
template <class Multi>
Multi CascadedUnionOrThrow(std::vector<Multi> level)
{
    while (level.size() > 1)
    {
        std::vector<Multi> next;
        next.reserve((level.size() + 1) / 2);
        for (std::size_t k = 0; k + 1 < level.size(); k += 2)
            next.push_back(UniteParts(level[k], level[k + 1]));
        if (level.size() % 2 == 1)
            next.push_back(std::move(level.back()));
        level = std::move(next);
    }
    return level.empty() ? Multi() : std::move(level.front());
}

// The same; the geometry library's exceptions (an overlay it cannot trace) give an
// empty result, which fails every check.
template <class Multi>
Multi CascadedUnion(std::vector<Multi> level)
{
    try
    {
        return CascadedUnionOrThrow(std::move(level));
    }
    catch (const std::exception&)
    {
        return Multi();
    }
}

// One edge of the group's members or of their union, in local coordinates,
// with the member (or 0) it belongs to.
using QvlCheckEdge = QvlOwnedEdge;

// The edges of a set of polygons, indexed by their boxes in a frame turned
// to their most common direction (see QvlSearchFrame), so that neither a
// query along an edge nor a step of a walk meets every parallel slanting
// edge.
struct QvlCheckEdges
{
    template <class Polygons>
    QvlCheckEdges(const Polygons& polygons)
    {
        QvlBox all;
        bg::assign_inverse(all);
        std::size_t points = 0;
        for (const auto& polygon : polygons)
        {
            points += polygon.outer().size();
            for (const QvlFlatRing& hole : polygon.inners())
                points += hole.size();
        }
        edges.reserve(points);
        for (std::size_t k = 0; k < polygons.size(); ++k)
        {
            const auto add = [&](const QvlFlatRing& ring) {
                for (std::size_t i = 0; i + 1 < ring.size(); ++i)
                {
                    edges.push_back({ring[i], ring[i + 1], static_cast<std::uint32_t>(k)});
                    bg::expand(all, ring[i]);
                }
            };
            add(polygons[k].outer());
            for (const QvlFlatRing& hole : polygons[k].inners())
                add(hole);
        }
        box = all;
        if (edges.empty())
            return;
        frame = SearchFrame(edges, all);
        std::vector<QvlBox> boxes;
        boxes.reserve(edges.size());
        for (const QvlCheckEdge& e : edges)
            boxes.push_back(frame.Box(e.p, e.q));
        index = QvlPackedBoxes(boxes);
    }

    // The owners of the edges within `tolerance` of x.
    void Near(const QvlPoint& x, double tolerance, std::vector<std::uint32_t>& owners) const
    {
        owners.clear();
        index.Query(frame.Box(x, x, tolerance), [&](std::uint32_t k) {
            const QvlCheckEdge& e = edges[k];
            if (bg::comparable_distance(x, QvlSegment(e.p, e.q)) <= tolerance * tolerance)
                owners.push_back(e.owner);
        });
    }

    // Calls visit(edge) for the edges whose boxes meet the segment a-b's
    // (closed, and grown by the slack of the turned frame).
    template <class Visit>
    void Meeting(const QvlPoint& a, const QvlPoint& b, const Visit& visit) const
    {
        index.Query(frame.Box(a, b), [&](std::uint32_t k) { visit(edges[k]); });
    }

    // A point outside every polygon.
    QvlPoint Outside() const
    {
        return edges.empty() ? QvlPoint(0.0, 0.0) : QvlPoint(box.min_corner().x() - 1.0, box.min_corner().y() - 1.0);
    }

    std::vector<QvlCheckEdge> edges;
    QvlBox box; // of all edges, in the polygons' own coordinates
    QvlSearchFrame frame;
    QvlPackedBoxes index;
};

// The runs of edges of each member (a member's edges come together), in the
// order of their first vertices along a Hilbert curve over `all`: a walk
// that goes round each member in turn jumps only to a member nearby.
std::vector<std::pair<std::size_t, std::size_t>> MemberRunsInWalkOrder(const std::vector<QvlCheckEdge>& edges,
                                                                      const QvlBox& all)
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t k = 0; k < edges.size();)
    {
        std::size_t end = k;
        while (end < edges.size() && edges[end].owner == edges[k].owner)
            ++end;
        runs.emplace_back(k, end);
        k = end;
    }
    const double width = all.max_corner().x() - all.min_corner().x();
    const double height = all.max_corner().y() - all.min_corner().y();
    const auto cell = [](double offset, double size) {
        const double c = size > 0.0 ? offset / size * 65535.0 : 0.0;
        return static_cast<std::uint32_t>(std::min(65535.0, std::max(0.0, c)));
    };
    std::vector<std::pair<std::uint64_t, std::size_t>> keys;
    keys.reserve(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r)
    {
        const QvlPoint& p = edges[runs[r].first].p;
        keys.emplace_back(HilbertKey(cell(p.x() - all.min_corner().x(), width), cell(p.y() - all.min_corner().y(), height)),
                          r);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<std::size_t, std::size_t>> ordered;
    ordered.reserve(runs.size());
    for (const auto& key : keys)
        ordered.push_back(runs[key.second]);
    return ordered;
}

// The area of the members' union measured without an overlay: by Green's
// theorem, the sum of x dy along the pieces of the members' boundaries that
// bound the union. Each edge is cut where other members' edges cross it or
// end on it; a piece whose middle lies inside another member bounds
// nothing, and of pieces that run along another member's boundary only one
// counts, and only when the interiors lie on the same side. Which members
// hold a piece's middle is carried by one walk round every member's
// boundary in turn (QvlCoverageWalk), so the cost is that of the edges near
// each member's edges, however deep the members nest.
double UnionAreaByPieces(const QvlCheckEdges& memberEdges, double distance)
{
    const std::vector<QvlCheckEdge>& edges = memberEdges.edges;
    if (edges.empty())
        return 0.0;
    std::uint32_t owners = 0;
    for (const QvlCheckEdge& e : edges)
        owners = std::max(owners, e.owner + 1);
    QvlCoverageWalk walk(owners, memberEdges.Outside());
    const auto meeting = [&memberEdges](const QvlPoint& a, const QvlPoint& b, const auto& visit) {
        memberEdges.Meeting(a, b, visit);
    };
    double sum = 0.0;
    std::vector<double> cuts;
    std::vector<std::uint32_t> alongOwners, near;
    // The edges near the edge being cut (its box grown by `distance`): the
    // pieces' middles, and the walk's steps along the edge, lie in that box
    // up to rounding, so they need no other search.
    // A long edge cut many times (one side of a large area with many small
    // ones across it) has many edges near it: then each step and each
    // piece asks the index about its own box.
    constexpr std::size_t kListed = 48;
    const auto nearEdge = [&](const QvlPoint& a, const QvlPoint& b, const auto& visit) {
        if (near.size() > kListed)
            return memberEdges.Meeting(a, b, visit);
        for (const std::uint32_t f : near)
            visit(edges[f]);
    };
    for (const auto& run : MemberRunsInWalkOrder(edges, memberEdges.box))
        for (std::size_t i = run.first; i < run.second; ++i)
        {
            const QvlCheckEdge& e = edges[i];
            walk.MoveTo(e.p, meeting);
            const double dx = e.q.x() - e.p.x(), dy = e.q.y() - e.p.y();
            const double length2 = dx * dx + dy * dy;
            if (!(length2 > 0.0))
                continue;
            cuts.assign({0.0, 1.0});
            near.clear();
            memberEdges.index.Query(memberEdges.frame.Box(e.p, e.q, distance),
                                    [&near](std::uint32_t k) { near.push_back(k); });
            for (const std::uint32_t n : near)
            {
                const QvlCheckEdge& f = edges[n];
                if (f.owner == e.owner)
                    continue;
                const double fx = f.q.x() - f.p.x(), fy = f.q.y() - f.p.y();
                const double denominator = dx * fy - dy * fx;
                if (denominator != 0.0)
                {
                    const double t = ((f.p.x() - e.p.x()) * fy - (f.p.y() - e.p.y()) * fx) / denominator;
                    const double u = ((f.p.x() - e.p.x()) * dy - (f.p.y() - e.p.y()) * dx) / denominator;
                    if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0)
                        cuts.push_back(t);
                }
                for (const QvlPoint& end : {f.p, f.q})
                    if (bg::comparable_distance(end, QvlSegment(e.p, e.q)) <= distance * distance)
                    {
                        const double t = ((end.x() - e.p.x()) * dx + (end.y() - e.p.y()) * dy) / length2;
                        if (t > 0.0 && t < 1.0)
                            cuts.push_back(t);
                    }
            }
            std::sort(cuts.begin(), cuts.end());
            for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
            {
                if (!(cuts[k + 1] > cuts[k]))
                    continue;
                const QvlPoint a(e.p.x() + cuts[k] * dx, e.p.y() + cuts[k] * dy);
                const QvlPoint b(e.p.x() + cuts[k + 1] * dx, e.p.y() + cuts[k + 1] * dy);
                const QvlPoint m((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
                bool counts = true;
                // Along another member's boundary: whether that member
                // holds the middle says nothing.
                alongOwners.clear();
                const auto along = [&](const QvlCheckEdge& f) {
                    if (!counts || f.owner == e.owner ||
                        bg::comparable_distance(m, QvlSegment(f.p, f.q)) > distance * distance)
                        return;
                    alongOwners.push_back(f.owner);
                    const bool sameSide = dx * (f.q.x() - f.p.x()) + dy * (f.q.y() - f.p.y()) > 0.0;
                    if (!sameSide || f.owner < e.owner)
                        counts = false;
                };
                if (near.size() > kListed)
                    memberEdges.index.Query(memberEdges.frame.Box(m, m, distance),
                                            [&](std::uint32_t k) { along(edges[k]); });
                else
                    for (const std::uint32_t n : near)
                        along(edges[n]);
                if (counts)
                {
                    walk.MoveTo(m, nearEdge);
                    for (const std::uint32_t o : walk.Holding())
                        if (o != e.owner && std::find(alongOwners.begin(), alongOwners.end(), o) == alongOwners.end())
                            counts = false;
                }
                if (counts)
                    sum += (a.x() + b.x()) / 2 * (b.y() - a.y());
            }
            walk.MoveTo(e.q, nearEdge);
        }
    return sum;
}

double FlatArea(const QvlFlatPolygon& p)
{
    return bg::area(p);
}

// Every vertex of every member in the union or within `distance` of its
// boundary; which side of the union each vertex lies on is carried by a
// walk along the members' rings (QvlCoverageWalk), not a ray per vertex.
bool VerticesCovered(const QvlFlatMultiPolygon& united, const std::vector<QvlFlatPolygon>& members, double distance)
{
    const QvlCheckEdges unionEdges(united);
    std::vector<std::uint32_t> near;
    const auto meetingUnion = [&unionEdges](const QvlPoint& a, const QvlPoint& b, const auto& visit) {
        unionEdges.Meeting(a, b, visit);
    };
    QvlCoverageWalk inUnion(1, unionEdges.Outside());
    for (const QvlFlatPolygon& m : members)
        for (const QvlPoint& v : m.outer())
        {
            inUnion.MoveTo(v, meetingUnion);
            unionEdges.Near(v, distance, near);
            if (near.empty() && inUnion.Holding().empty())
                return false;
        }
    return true;
}

// The checks of a group's union that share nothing with its overlay: one
// valid polygon; its area at least the largest member's, at most their sum
// and equal to `unionArea` (UnionAreaByPieces); every vertex of every member in it or on its outline; every vertex
// of it on a member's outline and inside none of the members.
bool UnionIsSound(const QvlFlatMultiPolygon& united, const std::vector<QvlFlatPolygon>& members,
                  const QvlCheckEdges& memberEdges, const QvlBox& box, double distance, double areaSlack,
                  double unionArea)
{
    if (united.size() != 1 || !bg::is_valid(united.front()))
        return false;
    double largest = 0.0, sum = 0.0;
    for (const QvlFlatPolygon& m : members)
    {
        const double a = FlatArea(m);
        largest = std::max(largest, a);
        sum += a;
    }
    const double area = FlatArea(united.front());
    if (area < largest - areaSlack || area > sum + areaSlack || std::fabs(area - unionArea) > areaSlack)
        return false;
    // Which areas hold each vertex is carried by walks along the rings
    // (QvlCoverageWalk); an area whose boundary passes within `distance` of
    // the vertex is not asked.
    if (!VerticesCovered(united, members, distance))
        return false;
    std::vector<std::uint32_t> near;
    const auto meetingMembers = [&memberEdges](const QvlPoint& a, const QvlPoint& b, const auto& visit) {
        memberEdges.Meeting(a, b, visit);
    };
    QvlCoverageWalk inMembers(members.size(), memberEdges.Outside());
    const auto vertexSound = [&](const QvlPoint& v) {
        inMembers.MoveTo(v, meetingMembers);
        memberEdges.Near(v, distance, near);
        if (near.empty())
            return false;
        std::sort(near.begin(), near.end());
        for (const std::uint32_t o : inMembers.Holding())
            if (!std::binary_search(near.begin(), near.end(), o))
                return false;
        return true;
    };
    for (const QvlPoint& v : united.front().outer())
        if (!vertexSound(v))
            return false;
    for (const QvlFlatRing& hole : united.front().inners())
        for (const QvlPoint& v : hole)
            if (!vertexSound(v))
                return false;
    return true;
}

// The polygon with its vertices rounded to multiples of `step`, repeated
// points dropped.
QvlFlatPolygon Snapped(const QvlFlatPolygon& p, double step)
{
    QvlFlatPolygon out;
    const auto move = [step](const QvlFlatRing& from, QvlFlatRing& to) {
        for (const QvlPoint& q : from)
        {
            const QvlPoint r(std::round(q.x() / step) * step, std::round(q.y() / step) * step);
            if (to.empty() || !SamePoint(to.back(), r))
                to.push_back(r);
        }
    };
    move(p.outer(), out.outer());
    for (const QvlFlatRing& hole : p.inners())
    {
        QvlFlatRing ring;
        move(hole, ring);
        if (ring.size() >= 4)
            out.inners().push_back(std::move(ring));
    }
    return out;
}

// Holes of the outline too small to be told from rounding: no wider than
// the check's distance anywhere, or of an area within its slack.
void DropSliverHoles(QvlFlatPolygon& outline, double distance)
{
    auto& holes = outline.inners();
    holes.erase(std::remove_if(holes.begin(), holes.end(),
                               [distance](const QvlFlatRing& hole) {
                                   const double area = std::fabs(bg::area(hole));
                                   return area <= distance * bg::perimeter(hole);
                               }),
                holes.end());
}

// Spikes that rounding gave a width: where a ring runs out along a line
// and back, the overlay's exact spike of no width (which the geometry library
// takes out) may come back from the drawing's coordinates with its tip a unit
// in the last place off the line, and the ring then crosses itself. A vertex
// where the ring turns back, its shorter arm's end within `width` of the
// longer arm's line, is taken out, until none is left.
void RemoveRoundedSpikes(QvlFlatRing& ring, double width)
{
    if (ring.size() < 4)
        return;
    std::vector<QvlPoint> open(ring.begin(), ring.end() - 1);
    bool changed = true;
    while (changed && open.size() >= 3)
    {
        changed = false;
        for (std::size_t k = 0; k < open.size() && open.size() >= 3; ++k)
        {
            const QvlPoint& p = open[(k + open.size() - 1) % open.size()];
            const QvlPoint& v = open[k];
            const QvlPoint& n = open[(k + 1) % open.size()];
            const double ax = v.x() - p.x(), ay = v.y() - p.y(), bx = n.x() - v.x(), by = n.y() - v.y();
            const double cross = std::fabs(ax * by - ay * bx);
            const double longer = std::max(std::hypot(ax, ay), std::hypot(bx, by));
            if (ax * bx + ay * by < 0.0 && cross <= width * longer)
            {
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
                changed = true;
                break;
            }
        }
    }
    ring.assign(open.begin(), open.end());
    if (!ring.empty())
        ring.push_back(ring.front());
}

// The polygon snap rounded to the multiples of `step` (QvlSnapRounding.h):
// its outline and holes rounded without any edge crossing another, walls
// and gaps narrower than the step gone, and a ring touching itself split
// into rings that share a point. False, and `rounded` unchanged, when that
// does not give one valid polygon.
bool SnapRounded(const QvlFlatPolygon& polygon, double step, QvlFlatPolygon& rounded)
{
    std::vector<std::vector<QvlPoint>> rings;
    rings.emplace_back(polygon.outer().begin(), polygon.outer().end());
    for (const QvlFlatRing& hole : polygon.inners())
        rings.emplace_back(hole.begin(), hole.end());
    QvlFlatPolygon snapped;
    bool haveOutline = false;
    for (QvlSnappedRing& ring : SnapRoundRings(rings, step))
    {
        if (!ring.counterClockwise)
            snapped.inners().emplace_back(ring.points.begin(), ring.points.end());
        else if (haveOutline)
            return false; // the union came apart at a point
        else
            snapped.outer().assign(ring.points.begin(), ring.points.end());
        haveOutline = haveOutline || ring.counterClockwise;
    }
    if (!haveOutline || !bg::is_valid(snapped))
        return false;
    rounded = std::move(snapped);
    return true;
}

// A union as it will be written, in the group's frame: an outline of at
// least three distinct points, counter-clockwise, with an area within
// `slack` of the union's, and each hole clockwise. A ring that the rounding
// back to the drawing's coordinates collapsed or turned fails.
bool RoundedKeepsUnion(const QvlFlatPolygon& rounded, double unionArea, double slack)
{
    if (rounded.outer().size() < 4)
        return false;
    const double outer = bg::area(rounded.outer());
    if (!(outer > 0.0) || std::fabs(bg::area(rounded) - unionArea) > slack)
        return false;
    for (const QvlFlatRing& hole : rounded.inners())
        if (hole.size() < 4 || !(bg::area(hole) < 0.0))
            return false;
    return true;
}

// A group's scale: its frame, its box in local units, the drawing's own
// coordinates there, and the distance within which the checks take a point
// to lie on an outline.
struct QvlGroupScale
{
    QvlGroupFrame frame;
    QvlBox local;
    double drawingMagnitude = 0.0; // the drawing's largest coordinate, in local units
    double drawingStep = 0.0;      // a unit in the last place of it
    double distance = 0.0;
};

// At the group's own extent, the checks allow 1e-9 of it and the input's
// own rounding where it lies (edges that the drawing meant to share lie a
// few units in the last place apart); `atRounding`, only the rounding of
// the drawing's coordinates.
QvlGroupScale GroupScale(const QvlBox& box, const QvlGroupFrame& frame, bool atRounding)
{
    QvlGroupScale scale;
    scale.frame = frame;
    const QvlPoint& origin = frame.origin;
    scale.local = QvlBox({frame.ToLocal(box.min_corner().x() - origin.x()), frame.ToLocal(box.min_corner().y() - origin.y())},
                         {frame.ToLocal(box.max_corner().x() - origin.x()), frame.ToLocal(box.max_corner().y() - origin.y())});
    scale.drawingMagnitude = frame.ToLocal(MaxMagnitude(box));
    scale.drawingStep = std::ldexp(1.0, std::ilogb(std::max(scale.drawingMagnitude, DBL_MIN)) - 52);
    const double reach = HalfPerimeter(scale.local) + MaxMagnitude(scale.local) + scale.drawingMagnitude;
    scale.distance = atRounding ? 4 * DBL_EPSILON * (MaxMagnitude(scale.local) + scale.drawingMagnitude)
                                : 1e-9 * HalfPerimeter(scale.local) + 16 * DBL_EPSILON * reach;
    return scale;
}

// A frame in which the group's smallest member (of half perimeter
// `smallest`) is about unit size, where the geometry library's tolerances
// are relative to the coordinates, not absolute.
QvlGroupFrame SmallestMemberFrame(const QvlBox& box, double smallest)
{
    QvlGroupFrame frame;
    frame.origin = LocalOrigin(box);
    frame.exponent = -std::ilogb(std::max(smallest, DBL_MIN));
    return frame;
}

// Every coordinate of the group's members goes into the frame and back
// exactly (moving by the origin rounds nothing, scaling neither overflows
// nor underflows), or so nearly that the move is lost in the rounding of
// the group's largest coordinates: within 2^-80 of them, 2^-27 of a step
// of a double there (a corner at 1e-308 beside others at 1e12 comes back
// at 0).
bool GroupMovesExactly(const std::vector<QvlUnionArea>& areas, const std::vector<std::size_t>& group,
                       const QvlGroupFrame& frame)
{
    double reach = 0.0;
    for (const std::size_t k : group)
    {
        const QvlBox& b = areas[k].box;
        reach = std::max({reach, std::fabs(b.min_corner().x()), std::fabs(b.min_corner().y()),
                          std::fabs(b.max_corner().x()), std::fabs(b.max_corner().y())});
    }
    const double negligible = std::ldexp(reach, -80);
    const auto exact = [&frame, negligible](double v, double origin) {
        const double d = v - origin, local = std::ldexp(d, frame.exponent);
        if (!std::isfinite(local))
            return false;
        const double back = std::ldexp(local, -frame.exponent);
        if (DiffIsExact(v, origin, d) && back == d)
            return true;
        return std::fabs((back + origin) - v) <= negligible;
    };
    for (const std::size_t k : group)
    {
        const QvlPolygon& p = areas[k].item->m_polygon;
        for (std::size_t r = 0; r < RingCount(p); ++r)
            for (const QvlPoint& v : RingOf(p, r))
                if (!exact(v.x(), frame.origin.x()) || !exact(v.y(), frame.origin.y()))
                    return false;
    }
    return true;
}

// The union of one group, as one polygon, or false when no way of making
// it passes the checks: at the group's own extent, or `atSmallestMember`,
// at the scale of its smallest member (with one of 20 across a square 1e15
// wide), where the checks go down to the rounding of the drawing's
// coordinates. A member no larger than a few times the checks' distance
// could be lost by the overlay without the checks seeing it: the group is
// not made at such a scale (at neither, with members 30 across and one
// reaching 1e34).
bool GroupUnionAt(const std::vector<QvlUnionArea>& areas, std::vector<std::size_t> group, QvlPolygon& outline,
                  bool atSmallestMember)
{
    QvlBox box;
    bg::assign_inverse(box);
    double smallest = std::numeric_limits<double>::infinity(); // the smallest member's half perimeter
    for (const std::size_t k : group)
    {
        bg::expand(box, areas[k].box);
        smallest = std::min(smallest, HalfPerimeter(areas[k].box));
    }
    QvlGroupScale scale = GroupScale(box, GroupFrame(box), false);
    if (atSmallestMember)
    {
        QvlGroupFrame fine = SmallestMemberFrame(box, smallest);
        if (!GroupMovesExactly(areas, group, fine))
            fine.origin = QvlPoint(0.0, 0.0);
        if (!GroupMovesExactly(areas, group, fine))
            return false;
        scale = GroupScale(box, fine, true);
    }
    if (scale.frame.ToLocal(smallest) <= 4 * scale.distance)
        return false;
    const QvlGroupFrame& frame = scale.frame;
    const QvlBox& local = scale.local;
    const double drawingStep = scale.drawingStep;
    // Neighbours in the order of a packed index lie near each other, so
    // that each union of the cascade joins nearby parts. The index is
    // packed by the boxes' lower corners, not their centres: nested areas
    // share a centre but not a corner, and those next in the nesting then
    // come next to each other.
    {
        std::vector<QvlBoxValue> values;
        for (const std::size_t k : group)
            values.emplace_back(QvlBox(areas[k].box.min_corner(), areas[k].box.min_corner()), k);
        const QvlBoxIndex packed(values.begin(), values.end());
        group.clear();
        for (const QvlBoxValue& v : packed)
            group.push_back(v.second);
    }
    std::vector<QvlFlatPolygon> members;
    members.reserve(group.size());
    double sum = 0.0;
    for (const std::size_t k : group)
    {
        members.push_back(Moved(areas[k].item->m_polygon, frame));
        sum += frame.ToLocal(frame.ToLocal(areas[k].area));
    }
    const double distance = scale.distance;
    const QvlCheckEdges memberEdges(members);
    double perimeter = 0.0;
    for (const QvlFlatPolygon& m : members)
        perimeter += bg::perimeter(m);
    const double unionArea = UnionAreaByPieces(memberEdges, distance);
    // Areas agree within 1e-9 of the members' sum and the rounding of
    // vertices, `distance` each, along the members' outlines.
    const double areaSlack = 1e-9 * sum + 2 * distance * perimeter;

    // A sound union whose outer ring the rounding on the way back made
    // invalid (a self-touching within a unit in the last place of the
    // drawing's coordinates), still counter-clockwise with the union's area
    // and its holes valid, is kept in case no other way gives a valid one.
    bool haveRoundedOnly = false;
    QvlPolygon roundedOnly;
    const auto accept = [&](QvlFlatMultiPolygon united, double slack) {
        if (!UnionIsSound(united, members, memberEdges, local, slack, areaSlack + 2 * slack * perimeter, unionArea))
            return false;
        DropSliverHoles(united.front(), slack);
        // Vertices made by the overlay may round on the way back to the
        // drawing's coordinates. The rounded polygon, taken again in local
        // units (exact both ways), is cleaned and checked there, where the
        // geometry library's tolerances are relative to the group: repeated
        // points and spikes of no width that the rounding makes are taken
        // out; the outline and each hole, as they will be written, should
        // stay valid.
        QvlFlatPolygon rounded = Moved(MovedBack(united.front(), frame), frame);
        bg::unique(rounded);
        // Only a ring that the rounding made invalid is cleaned of spikes:
        // where the group is a few hundred units in the last place across,
        // a true corner of the union is as narrow as a rounded spike.
        bool valid = bg::is_valid(rounded);
        const bool cleaned = !valid;
        if (cleaned)
        {
            bg::remove_spikes(rounded);
            RemoveRoundedSpikes(rounded.outer(), 4 * drawingStep);
            for (QvlFlatRing& hole : rounded.inners())
                RemoveRoundedSpikes(hole, 4 * drawingStep);
            bg::unique(rounded);
            valid = bg::is_valid(rounded);
            // Where taking out spikes does not mend it (a vertex rounded
            // across an edge nearby, a wall or a gap narrower than the
            // drawing's step), the union is snap rounded to that step.
            if (!valid && SnapRounded(united.front(), drawingStep, rounded))
            {
                DropSliverHoles(rounded, slack);
                valid = true;
            }
        }
        // What will be written, checked again: the outline counter-clockwise
        // with the union's area, within the rounding of its vertices.
        if (!RoundedKeepsUnion(rounded, unionArea, areaSlack + 2 * (slack + drawingStep) * perimeter))
            return false;
        // Spikes taken out must not take a member's vertex with them.
        if (cleaned && !VerticesCovered(QvlFlatMultiPolygon{rounded}, members, slack + 4 * drawingStep))
            return false;
        // A hole that is not valid on its own would not be written, and
        // the outline would claim its area: such a union is not taken.
        for (const QvlFlatRing& hole : rounded.inners())
        {
            QvlFlatPolygon holeArea;
            holeArea.outer().assign(hole.begin(), hole.end());
            bg::correct(holeArea);
            if (!bg::is_valid(holeArea))
                return false;
        }
        QvlPolygon moved = MovedBack(rounded, frame);
        if (!valid)
        {
            if (!haveRoundedOnly)
                roundedOnly = std::move(moved);
            haveRoundedOnly = true;
            return false;
        }
        outline = std::move(moved);
        return true;
    };
    // The members, one part each (the cascade takes them over).
    const auto memberParts = [&members]() {
        std::vector<QvlFlatMultiPolygon> level(members.size());
        for (std::size_t k = 0; k < members.size(); ++k)
            level[k].push_back(members[k]);
        return level;
    };
    if (accept(CascadedUnion(memberParts()), distance))
        return true;
    // The other pairing: the same members from the other end.
    std::vector<QvlFlatMultiPolygon> level = memberParts();
    std::reverse(level.begin(), level.end());
    if (accept(CascadedUnion(std::move(level)), distance))
        return true;
    // Coordinates a few units in the last place off a common line are what
    // the geometry library's overlay errs on: with the members' vertices
    // rounded to a grid, fine against the group's extent, such edges become
    // exactly collinear, which it handles. Finer grids first.
    const double extent = std::max(local.max_corner().x() - local.min_corner().x(),
                                   local.max_corner().y() - local.min_corner().y());
    for (const int bits : {44, 40, 36, 32})
    {
        // No finer than the doubles at the group's place, so that the
        // vertices stay on the grid when moved back.
        const double step = std::max(std::ldexp(1.0, std::ilogb(std::max(extent, DBL_MIN)) + 1 - bits),
                                     2 * drawingStep);
        // A grid as coarse as the smallest member could collapse it unseen.
        if (frame.ToLocal(smallest) <= 4 * (distance + step))
            break;
        std::vector<QvlFlatMultiPolygon> snapped(members.size());
        for (std::size_t k = 0; k < members.size(); ++k)
            snapped[k].push_back(Snapped(members[k], step));
        if (accept(CascadedUnion(snapped), distance + step))
            return true;
    }
    if (haveRoundedOnly)
        outline = std::move(roundedOnly);
    return haveRoundedOnly;
}

// The union of one group at its own extent, or else at its smallest
// member's scale.
bool GroupUnion(const std::vector<QvlUnionArea>& areas, const std::vector<std::size_t>& group, QvlPolygon& outline)
{
    return GroupUnionAt(areas, group, outline, false) || GroupUnionAt(areas, group, outline, true);
}

// An area that overlaps nothing but is the same point set as the union of
// a group: every member in it, and the same area.
bool SameAsUnion(const QvlUnionArea& lone, const std::vector<QvlUnionArea>& areas, const std::vector<std::size_t>& group,
                 const QvlPolygon& outline, const QvlPairRelations& relations,
                 std::size_t loneAt)
{
    const QvlBox box = bg::return_envelope<QvlBox>(outline);
    const double slack = 1e-9 * (std::fabs(lone.area) + HalfPerimeter(box) * HalfPerimeter(box)) +
                         16 * DBL_EPSILON * MaxMagnitude(box) * HalfPerimeter(box);
    if (std::fabs(bg::area(outline) - lone.area) > slack)
        return false;
    for (const std::size_t k : group)
    {
        const std::uint32_t a = static_cast<std::uint32_t>(std::min(k, loneAt)),
                            b = static_cast<std::uint32_t>(std::max(k, loneAt));
        if (const QvlAreaRelation* relation = FindRelation(relations, PairKey(a, b)))
        {
            const bool memberOutside = k < loneAt ? relation->firstOutside : relation->secondOutside;
            if (memberOutside)
                return false;
        }
        else if (!AreaHolds(lone.item->m_polygon, lone.box, areas[k].item->m_polygon.outer().front()))
        {
            return false;
        }
    }
    return true;
}

// Writes a ring as a new closed polyline of the block; the null id when no
// polyline could be made or appended.
AcDbObjectId WriteRing(AcDbObjectId blockId, const QvlRing& ring)
{
    return AppendToBlock(blockId, RingToPolyline(ring));
}

} // namespace

QvlUnionAnswer ComputeUnion(const QvlPolygonItemList& list)
{
    QvlUnionAnswer answer;
    // The valid areas, each polyline once, in the order of a packed index
    // over their envelopes.
    std::vector<QvlUnionArea> areas;
    {
        std::vector<QvlUnionArea> valid;
        std::unordered_set<const void*> seen;
        for (const QvlPolygonItem& item : list)
        {
            if (!item.m_id.isNull() && !seen.insert(static_cast<const void*>(item.m_id.stub())).second)
                continue;
            if (!HasModerateCoordinates(item.m_polygon) || !bg::is_valid(item.m_polygon))
                continue;
            valid.push_back({&item, bg::return_envelope<QvlBox>(item.m_polygon), bg::area(item.m_polygon)});
        }
        std::vector<QvlBoxValue> values;
        for (std::size_t k = 0; k < valid.size(); ++k)
            values.emplace_back(valid[k].box, k);
        const QvlBoxIndex packed(values.begin(), values.end());
        for (const QvlBoxValue& v : packed)
            areas.push_back(valid[v.second]);
    }
    const QvlPairRelations relations = RelateMeetingPairs(areas);
    QvlUnionFind groups(areas.size());
    for (const QvlPairRelation& entry : relations)
        if (entry.relation.Overlap())
            groups.Join(static_cast<std::size_t>(entry.key >> 32), static_cast<std::size_t>(entry.key & 0xffffffffu));
    // Groups by their first area (the root is the smallest position).
    std::vector<std::vector<std::size_t>> members(areas.size());
    for (std::size_t k = 0; k < areas.size(); ++k)
        members[groups.Find(k)].push_back(k);

    std::vector<std::size_t> loneAreas;
    // The outline of each merged group, by its root (an empty polygon
    // allocates its rings: only the merged groups get one).
    std::vector<QvlPolygon> outlines;
    constexpr std::size_t kNoOutline = static_cast<std::size_t>(-1);
    std::vector<std::size_t> outlineOf(areas.size(), kNoOutline);
    for (std::size_t k = 0; k < areas.size(); ++k)
    {
        if (members[k].empty())
            continue;
        if (members[k].size() == 1)
        {
            loneAreas.push_back(k);
            continue;
        }
        QvlPolygon outline;
        if (GroupUnion(areas, members[k], outline))
        {
            outlineOf[k] = outlines.size();
            outlines.push_back(std::move(outline));
        }
        else
        {
            answer.refused += members[k].size();
            const QvlPoint& at = areas[k].item->m_polygon.outer().front();
            OutputDebugStringW((boost::wformat(L"\nUnion refused: %u overlapping areas near (%.17g, %.17g)") %
                                static_cast<unsigned>(members[k].size()) % at.x() % at.y())
                                   .str()
                                   .c_str());
        }
    }
    // A lone area that is the same point set as a merged outline is stood
    // for by that outline. Only groups it touches can be.
    std::vector<std::vector<std::size_t>> touchedGroups(areas.size());
    for (const QvlPairRelation& entry : relations)
    {
        const std::size_t a = static_cast<std::size_t>(entry.key >> 32), b = static_cast<std::size_t>(entry.key & 0xffffffffu);
        const std::size_t ga = groups.Find(a), gb = groups.Find(b);
        if (members[ga].size() == 1 && outlineOf[gb] != kNoOutline)
            touchedGroups[a].push_back(gb);
        if (members[gb].size() == 1 && outlineOf[ga] != kNoOutline)
            touchedGroups[b].push_back(ga);
    }
    for (const std::size_t k : loneAreas)
    {
        bool absorbed = false;
        std::sort(touchedGroups[k].begin(), touchedGroups[k].end());
        touchedGroups[k].erase(std::unique(touchedGroups[k].begin(), touchedGroups[k].end()), touchedGroups[k].end());
        for (const std::size_t g : touchedGroups[k])
            absorbed = absorbed || SameAsUnion(areas[k], areas, members[g], outlines[outlineOf[g]], relations, k);
        if (!absorbed)
            answer.alone.push_back(areas[k].item->m_id);
    }
    for (QvlPolygon& outline : outlines)
        answer.merged.push_back(std::move(outline));
    return answer;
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
        // Each hole was found valid in its group's own frame (the geometry
        // library's check in drawing coordinates is not scale-free); it is
        // written counter-clockwise.
        for (const QvlRing& hole : outline.inners())
            holes.push_back(WriteRing(context.m_modelSpaceId, QvlRing(hole.rbegin(), hole.rend())));
    }
    return kStatusDone;
}
