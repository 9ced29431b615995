/*
 * Cuts segments first to a rectangle and then to the outline of one ring, keeping the runs whose
 * midpoints fall inside it. ClipSegmentToBox places each side crossing with double-double
 * arithmetic, so a far-reaching end does not spoil the crossing near the box. CQvlAreaClipper
 * moves the ring to a local origin at its envelope's lower-left corner and indexes each edge's box
 * under the edge's index. InsideRuns gathers crossing parameters along a segment, sorts them and
 * judges each gap by its midpoint through Classify. Classify tests nearness to the outline before
 * it counts crossings of a ray going right. InsidePieces, ReachesInterior and InsideOrNear are
 * thin users of these.
 */
#include "QvlLineworkClip.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{

// ---------------------------------------------------------------------------
// Double-double arithmetic: a value is hi + lo with |lo| at most half a unit
// in the last place of hi. Enough of it to place a point of a line given by
// two far points: y0 + (X - x0) * (y1 - y0) / (x1 - x0).

struct DD
{
    double hi, lo;
};

// s is the rounded a + b and the second part is exactly what the rounding lost, whatever the
// magnitudes of a and b.
DD TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// This cheaper sum is exact only when |a| >= |b|; callers here pass a rounded sum first and a
// smaller correction second.
DD FastTwoSum(double a, double b) // |a| >= |b|
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// Splits a into two halves of at most 26 significant bits each, so that every product of two
// halves is exact in a double.
void Split(double a, double& hi, double& lo)
{
    const double c = 134217729.0 * a; // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// p plus the returned low part equals a * b exactly, because each partial product of halves is
// exact.
DD TwoProduct(double a, double b)
{
    const double p = a * b;
    double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// Both parts are summed pairwise and the result is renormalised twice, so that |lo| is again
// within half an ulp of hi.
DD Add(DD a, DD b)
{
    const DD s = TwoSum(a.hi, b.hi);
    const DD t = TwoSum(a.lo, b.lo);
    DD r = FastTwoSum(s.hi, s.lo + t.hi);
    return FastTwoSum(r.hi, r.lo + t.lo);
}

DD Neg(DD a)
{
    return {-a.hi, -a.lo};
}

// The lo * lo term is dropped, since it lies far below the result's precision.
DD Mul(DD a, DD b)
{
    const DD p = TwoProduct(a.hi, b.hi);
    return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DD Mul(DD a, double b)
{
    const DD p = TwoProduct(a.hi, b);
    return FastTwoSum(p.hi, p.lo + a.lo * b);
}

// This is long division in three digits: each digit q comes from the hi parts only, and the
// remainder a - b * q is kept in double-double for the next digit.
DD Div(DD a, DD b)
{
    const double q1 = a.hi / b.hi;
    DD r = Add(a, Neg(Mul(b, q1)));
    const double q2 = r.hi / b.hi;
    r = Add(r, Neg(Mul(b, q2)));
    const double q3 = r.hi / b.hi;
    return Add(FastTwoSum(q1, q2), DD{q3, 0.0});
}

// The coordinate w of the point of the line through (u0, w0) and (u1, w1)
// at u (u0 != u1).
double OtherCoordinate(double u0, double w0, double u1, double w1, double u)
{
    // The differences are taken without error, so a segment starting far away keeps its exact run
    // and rise: u0 = 1e20 and u1 = 1e20 + 65536 give du exactly 65536.
    const DD du = TwoSum(u1, -u0);
    const DD dw = TwoSum(w1, -w0);
    const DD along = TwoSum(u, -u0);
    const DD w = Add(Div(Mul(along, dw), du), DD{w0, 0.0});
    // The result is collapsed to one double only at the end, so it is rounded once.
    return w.hi + w.lo;
}

// The box is closed: a point on a side counts as in.
bool InBox(const QvlBox& box, const QvlPoint& p)
{
    return p.x() >= box.min_corner().x() && p.x() <= box.max_corner().x() && p.y() >= box.min_corner().y() &&
           p.y() <= box.max_corner().y();
}

bool Between(double lo, double v, double hi)
{
    return lo <= v && v <= hi;
}

} // namespace

QvlBoxClip ClipSegmentToBox(const QvlBox& box, QvlPoint& a, QvlPoint& b)
{
    const double minX = box.min_corner().x(), minY = box.min_corner().y();
    const double maxX = box.max_corner().x(), maxY = box.max_corner().y();
    // Both ends lie beyond the same side, so nothing of the segment can lie in the box.
    if ((a.x() < minX && b.x() < minX) || (a.x() > maxX && b.x() > maxX) || (a.y() < minY && b.y() < minY) ||
        (a.y() > maxY && b.y() > maxY))
        return QvlBoxClip::kOutside;
    const bool aIn = InBox(box, a);
    const bool bIn = InBox(box, b);
    if (aIn && bIn)
        return QvlBoxClip::kInside;
    // Beyond kClipMaxReach the crossings cannot be placed precisely, so the caller gets kTooFar
    // instead of a rough cut.
    const double reach = std::max({std::fabs(a.x()), std::fabs(a.y()), std::fabs(b.x()), std::fabs(b.y())});
    if (reach > kClipMaxReach)
        return QvlBoxClip::kTooFar;

    // The points where the segment's line meets the box's sides, each on
    // its side by construction.
    QvlPoint found[4];
    int count = 0;
    // For each vertical side that the segment spans, the y of the segment's line there is kept
    // only if it falls within the side; x is the side's own, so the point lies exactly on the
    // side.
    for (const double x : {minX, maxX})
        if (a.x() != b.x() && Between(std::min(a.x(), b.x()), x, std::max(a.x(), b.x())))
        {
            const double y = OtherCoordinate(a.x(), a.y(), b.x(), b.y(), x);
            if (Between(minY, y, maxY))
                found[count++] = QvlPoint(x, y);
        }
    for (const double y : {minY, maxY})
        if (a.y() != b.y() && Between(std::min(a.y(), b.y()), y, std::max(a.y(), b.y())))
        {
            const double x = OtherCoordinate(a.y(), a.x(), b.y(), b.x(), y);
            if (Between(minX, x, maxX))
                found[count++] = QvlPoint(x, y);
        }
    // The segment spans some side's coordinate but meets no side within range, so it passes beside
    // the box.
    if (count == 0)
        return QvlBoxClip::kOutside;
    // Order the points from a to b along the segment's main direction.
    const bool alongX = std::fabs(b.x() - a.x()) >= std::fabs(b.y() - a.y());
    const double sense = alongX ? (b.x() > a.x() ? 1.0 : -1.0) : (b.y() > a.y() ? 1.0 : -1.0);
    auto key = [&](const QvlPoint& p) { return sense * (alongX ? p.x() : p.y()); };
    const QvlPoint* first = &found[0];
    const QvlPoint* last = &found[0];
    // There are at most four found points, and a corner can count twice; only the two extremes
    // along the direction are used.
    for (int i = 1; i < count; ++i)
    {
        if (key(found[i]) < key(*first))
            first = &found[i];
        if (key(found[i]) > key(*last))
            last = &found[i];
    }
    // An end inside the box stays as given, and an end outside is replaced by the extreme crossing
    // on its side.
    const QvlPoint start = aIn ? a : *first;
    const QvlPoint end = bIn ? b : *last;
    if (start.x() == end.x() && start.y() == end.y())
        return QvlBoxClip::kOutside; // touches a corner or a side only
    a = start;
    b = end;
    return QvlBoxClip::kInside;
}

// m_origin is the envelope's lower-left corner, so every local coordinate lies between 0 and the
// extent: x from 1e6 to 1e6 + 50 becomes 0 to 50.
CQvlAreaClipper::CQvlAreaClipper(const QvlRing& ring)
{
    const QvlBox box = bg::return_envelope<QvlBox>(ring);
    m_origin = box.min_corner();
    m_ring.reserve(ring.size());
    for (const QvlPoint& p : ring)
        m_ring.push_back(ToLocal(p));
    const double extent = std::max(box.max_corner().x() - box.min_corner().x(),
                                   box.max_corner().y() - box.min_corner().y());
    // A few hundred units in the last place of the ring's local
    // coordinates: what the crossings and midpoints computed here can be off.
    m_eps = std::max(1e-14 * extent, 1e-300);
    // This is the right end of the crossing ray in Classify.
    m_maxX = box.max_corner().x() - m_origin.x();
    std::vector<QvlBoxValue> boxes;
    // Edge i joins vertices i and i + 1, so a closed ring of n points gives n - 1 edges, each
    // indexed by its bounding box.
    for (std::size_t i = 0; i + 1 < m_ring.size(); ++i)
    {
        const Local p = m_ring[i], q = m_ring[i + 1];
        boxes.emplace_back(QvlBox(QvlPoint(std::min(p.x, q.x), std::min(p.y, q.y)),
                                  QvlPoint(std::max(p.x, q.x), std::max(p.y, q.y))),
                           i);
    }
    m_edges = QvlBoxIndex(boxes.begin(), boxes.end());
}

// Candidate edges are those whose boxes meet the square of half-width tol around p. The true
// distance to each is then measured with the projection clamped to the edge, so the ends act as
// points; a zero-length edge is measured from its start.
bool CQvlAreaClipper::NearOutline(Local p, double tol) const
{
    std::vector<QvlBoxValue> hits;
    m_edges.query(bgi::intersects(QvlBox(QvlPoint(p.x - tol, p.y - tol), QvlPoint(p.x + tol, p.y + tol))),
                  std::back_inserter(hits));
    for (const QvlBoxValue& hit : hits)
    {
        const Local s = m_ring[hit.second], e = m_ring[hit.second + 1];
        const double ex = e.x - s.x, ey = e.y - s.y;
        const double len2 = ex * ex + ey * ey;
        double t = len2 > 0.0 ? ((p.x - s.x) * ex + (p.y - s.y) * ey) / len2 : 0.0;
        t = std::min(1.0, std::max(0.0, t));
        const double dx = p.x - (s.x + t * ex), dy = p.y - (s.y + t * ey);
        if (dx * dx + dy * dy <= tol * tol)
            return true;
    }
    return false;
}

CQvlAreaClipper::Where CQvlAreaClipper::Classify(Local p) const
{
    // Points on the outline are settled first, so the parity count below never judges a point that
    // lies on an edge.
    if (NearOutline(p, m_eps))
        return Where::kOnOutline;
    // Crossings of the ray to the right of p with the outline.
    std::vector<QvlBoxValue> hits;
    // The query box is a horizontal line from p to m_maxX; std::max keeps it valid when p lies
    // right of the ring.
    m_edges.query(bgi::intersects(QvlBox(QvlPoint(p.x, p.y), QvlPoint(std::max(p.x, m_maxX), p.y))),
                  std::back_inserter(hits));
    bool inside = false;
    for (const QvlBoxValue& hit : hits)
    {
        const Local s = m_ring[hit.second], e = m_ring[hit.second + 1];
        // Half-open rule: an edge counts only when exactly one end lies above p.y. A vertex on the
        // ray is therefore counted once, a horizontal edge never, and e.y - s.y is never zero
        // below.
        if ((s.y > p.y) != (e.y > p.y))
        {
            const double x = s.x + (p.y - s.y) / (e.y - s.y) * (e.x - s.x);
            if (x > p.x)
                inside = !inside;
        }
    }
    return inside ? Where::kInside : Where::kOutside;
}

template <class Take>
void CQvlAreaClipper::InsideRuns(const QvlPoint& a, const QvlPoint& b, Take take) const
{
    // Local coordinates keep the parameters and the side tests in small numbers.
    const Local la = ToLocal(a), lb = ToLocal(b);
    const double dx = lb.x - la.x, dy = lb.y - la.y;
    const double len2 = dx * dx + dy * dy;
    // A zero-length or NaN segment has no runs.
    if (!(len2 > 0.0))
        return;
    const double len = std::sqrt(len2);
    std::vector<double> ts = {0.0, 1.0};
    std::vector<QvlBoxValue> hits;
    // Candidate edges are those whose boxes meet the segment's box grown by m_eps.
    m_edges.query(bgi::intersects(QvlBox(QvlPoint(std::min(la.x, lb.x) - m_eps, std::min(la.y, lb.y) - m_eps),
                                         QvlPoint(std::max(la.x, lb.x) + m_eps, std::max(la.y, lb.y) + m_eps))),
                  std::back_inserter(hits));
    // A parameter too many only cuts a run where nothing changes; one too
    // few could merge an inside run with an outside one. So every vertex
    // near the segment's line and every edge whose ends lie on both sides
    // of it gives one.
    auto add = [&ts](double t) {
        // 0 and 1 are already present, and parameters outside the segment are not needed.
        if (t > 0.0 && t < 1.0)
            ts.push_back(t);
    };
    for (const QvlBoxValue& hit : hits)
    {
        const Local p = m_ring[hit.second], q = m_ring[hit.second + 1];
        // This is the cross product of a-b with a-p: its sign gives the side and its magnitude is
        // distance times len.
        const double sp = dx * (p.y - la.y) - dy * (p.x - la.x); // side of p, times len
        const double sq = dx * (q.y - la.y) - dy * (q.x - la.x);
        for (const auto& v : {std::make_pair(p, sp), std::make_pair(q, sq)})
            if (std::fabs(v.second) <= m_eps * len)
                add(((v.first.x - la.x) * dx + (v.first.y - la.y) * dy) / len2);
        // Only a strict change of sign gives a crossing; an end exactly on the line was already
        // taken as a vertex.
        if ((sp < 0.0 && sq > 0.0) || (sp > 0.0 && sq < 0.0))
        {
            // Where a-b meets the line p-q.
            const double ex = q.x - p.x, ey = q.y - p.y;
            const double denom = dx * ey - dy * ex;
            // Parallel lines give a zero denominator and no parameter.
            if (denom != 0.0)
                add(((p.x - la.x) * ey - (p.y - la.y) * ex) / denom);
        }
    }
    std::sort(ts.begin(), ts.end());
    bool open = false;
    double runStart = 0.0;
    for (std::size_t i = 1; i < ts.size(); ++i)
    {
        // Duplicate parameters leave empty gaps, which are skipped.
        if (!(ts[i] > ts[i - 1]))
            continue;
        const double mid = 0.5 * (ts[i - 1] + ts[i]);
        // Each gap's midpoint decides the whole gap. A gap on the outline counts as not inside,
        // which ends any run.
        const Where where = Classify({la.x + mid * dx, la.y + mid * dy});
        if (where == Where::kInside)
        {
            if (!open)
                runStart = ts[i - 1];
            open = true;
            continue;
        }
        // A gap on the outline or outside closes an open run at its own start.
        if (open)
            take(runStart, ts[i - 1]);
        open = false;
    }
    if (open)
        take(runStart, 1.0);
}

void CQvlAreaClipper::InsidePieces(const QvlPoint& a, const QvlPoint& b,
                                   std::vector<std::pair<QvlPoint, QvlPoint>>& pieces) const
{
    // Exact ends are returned unchanged, so the pieces meet the input points bit for bit; inner
    // points are interpolated in local coordinates and moved back.
    auto at = [&](double t) {
        if (t == 0.0)
            return a;
        if (t == 1.0)
            return b;
        const Local la = ToLocal(a), lb = ToLocal(b);
        return QvlPoint(m_origin.x() + (la.x + t * (lb.x - la.x)), m_origin.y() + (la.y + t * (lb.y - la.y)));
    };
    InsideRuns(a, b, [&](double t0, double t1) { pieces.emplace_back(at(t0), at(t1)); });
}

bool CQvlAreaClipper::ReachesInterior(const QvlPoint& a, const QvlPoint& b) const
{
    bool reaches = false;
    // Any run sets the flag; later runs only set it again.
    InsideRuns(a, b, [&reaches](double, double) { reaches = true; });
    return reaches;
}

bool CQvlAreaClipper::InsideOrNear(const QvlPoint& p, double tol) const
{
    const Local l = ToLocal(p);
    // The tolerance never drops below m_eps, so a point that Classify calls on the outline is
    // always accepted.
    return NearOutline(l, std::max(tol, m_eps)) || Classify(l) == Where::kInside;
}
