// Whether closed rings are simple and meet one another only at shared
// vertices without passing through each other there, decided by exact
// orientation tests on the coordinates as they are (no tolerance, no
// overlay): what an outline and its holes must be when they are written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "QvlUnion.h"

namespace qvltest
{

using QvlPointRing = std::vector<QvlPoint>; // closed: the first point repeated at the end

inline bool SamePoint(const QvlPoint& a, const QvlPoint& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

// r lies on the ray from v through d (all three on one line).
inline bool OnRay(const QvlPoint& v, const QvlPoint& d, const QvlPoint& r)
{
    if (d.x() != v.x())
        return (d.x() > v.x()) == (r.x() > v.x()) && r.x() != v.x();
    return (d.y() > v.y()) == (r.y() > v.y()) && r.y() != v.y();
}

// The direction v->r turned counter-clockwise from v->d: 0 along it, 1
// between 0 and 180 degrees, 2 at 180, 3 beyond.
inline int Quarter(const QvlPoint& v, const QvlPoint& d, const QvlPoint& r)
{
    const int side = OrientationSign(v, d, r);
    if (side == 0)
        return OnRay(v, d, r) ? 0 : 2;
    return side > 0 ? 1 : 3;
}

// v->r1 comes before v->r2 turning counter-clockwise from v->d.
inline bool TurnsBefore(const QvlPoint& v, const QvlPoint& d, const QvlPoint& r1, const QvlPoint& r2)
{
    const int q1 = Quarter(v, d, r1), q2 = Quarter(v, d, r2);
    if (q1 != q2)
        return q1 < q2;
    return (q1 == 1 || q1 == 3) && OrientationSign(v, r1, r2) > 0;
}

// Why the rings are not simple rings meeting only at shared vertices, or
// an empty text.
inline std::string RingsFault(const std::vector<QvlPointRing>& rings)
{
    struct Edge
    {
        std::size_t ring, index;
        QvlPoint p, q;
    };
    std::vector<Edge> edges;
    for (std::size_t r = 0; r < rings.size(); ++r)
    {
        const QvlPointRing& ring = rings[r];
        const std::string name = "ring " + std::to_string(r);
        if (ring.size() < 4 || !SamePoint(ring.front(), ring.back()))
            return name + " is not closed or has fewer than three points";
        for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        {
            if (SamePoint(ring[k], ring[k + 1]))
                return name + " repeats a point";
            for (std::size_t j = k + 1; j + 1 < ring.size(); ++j)
                if (SamePoint(ring[k], ring[j]))
                    return name + " passes a vertex twice";
            edges.push_back({r, k, ring[k], ring[k + 1]});
        }
    }
    const auto sides = [](const Edge& e, const Edge& f) {
        return std::vector<int>{OrientationSign(e.p, e.q, f.p), OrientationSign(e.p, e.q, f.q),
                                OrientationSign(f.p, f.q, e.p), OrientationSign(f.p, f.q, e.q)};
    };
    for (std::size_t a = 0; a < edges.size(); ++a)
        for (std::size_t b = a + 1; b < edges.size(); ++b)
        {
            const Edge &e = edges[a], &f = edges[b];
            const std::size_t n = rings[e.ring].size() - 1;
            const bool sameRing = e.ring == f.ring;
            const bool eThenF = sameRing && f.index == (e.index + 1) % n;
            const bool fThenE = sameRing && e.index == (f.index + 1) % n;
            const std::string where = "edges " + std::to_string(e.index) + " of ring " + std::to_string(e.ring) +
                                      " and " + std::to_string(f.index) + " of ring " + std::to_string(f.ring);
            if (eThenF || fThenE)
            {
                // Neighbours in a ring: they must not fold back on each other.
                const Edge& in = eThenF ? e : f;
                const Edge& out = eThenF ? f : e;
                if (OrientationSign(in.p, in.q, out.q) == 0 && OnRay(in.q, in.p, out.q))
                    return where + " fold back";
                continue;
            }
            const std::vector<int> s = sides(e, f);
            if (s[0] * s[1] > 0 || s[2] * s[3] > 0)
                continue;
            // On one line: they meet where their boxes do.
            if (s[0] == 0 && s[1] == 0 &&
                (std::max(e.p.x(), e.q.x()) < std::min(f.p.x(), f.q.x()) ||
                 std::max(f.p.x(), f.q.x()) < std::min(e.p.x(), e.q.x()) ||
                 std::max(e.p.y(), e.q.y()) < std::min(f.p.y(), f.q.y()) ||
                 std::max(f.p.y(), f.q.y()) < std::min(e.p.y(), e.q.y())))
                continue;
            if (s[0] * s[1] < 0 && s[2] * s[3] < 0)
                return where + " cross";
            // They meet: only at a vertex of both, of different rings.
            const bool pp = SamePoint(e.p, f.p), pq = SamePoint(e.p, f.q), qp = SamePoint(e.q, f.p),
                       qq = SamePoint(e.q, f.q);
            if (!(pp || pq || qp || qq))
                return where + " meet between vertices";
            if (s[0] == 0 && s[1] == 0)
            {
                // Collinear, sharing an end: they must not run along each
                // other from it.
                const QvlPoint& v = pp || pq ? e.p : e.q;
                const QvlPoint& eOther = SamePoint(v, e.p) ? e.q : e.p;
                const QvlPoint& fOther = SamePoint(v, f.p) ? f.q : f.p;
                if (OnRay(v, eOther, fOther))
                    return where + " run along each other";
            }
            if (sameRing)
                return where + " touch: the ring touches itself";
        }
    // At a vertex shared by two rings, the second ring's two edges lie on
    // one side of the first's corner: they touch there, not cross.
    for (std::size_t r = 0; r < rings.size(); ++r)
        for (std::size_t s = r + 1; s < rings.size(); ++s)
            for (std::size_t k = 0; k + 1 < rings[r].size(); ++k)
                for (std::size_t j = 0; j + 1 < rings[s].size(); ++j)
                {
                    const QvlPoint& v = rings[r][k];
                    if (!SamePoint(v, rings[s][j]))
                        continue;
                    const std::size_t nr = rings[r].size() - 1, ns = rings[s].size() - 1;
                    const QvlPoint& a0 = rings[r][(k + nr - 1) % nr];
                    const QvlPoint& a1 = rings[r][k + 1];
                    const QvlPoint& b0 = rings[s][(j + ns - 1) % ns];
                    const QvlPoint& b1 = rings[s][j + 1];
                    // Inside the sector turning counter-clockwise from a1 to a0.
                    const auto inside = [&](const QvlPoint& x) { return TurnsBefore(v, a1, x, a0); };
                    if (inside(b0) != inside(b1))
                        return "rings " + std::to_string(r) + " and " + std::to_string(s) + " cross at a vertex";
                }
    return std::string();
}

// The outline and holes of a polygon as closed rings.
inline std::vector<QvlPointRing> PolygonRings(const QvlPolygon& polygon)
{
    std::vector<QvlPointRing> rings;
    rings.emplace_back(polygon.outer().begin(), polygon.outer().end());
    for (const QvlRing& hole : polygon.inners())
        rings.emplace_back(hole.begin(), hole.end());
    return rings;
}

} // namespace qvltest
