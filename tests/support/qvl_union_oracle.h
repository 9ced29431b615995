// An independent measure of unions of areas, sharing nothing with the
// geometry library's overlays: a vertical-slab (trapezoid) decomposition.
//
// Every ring of every polygon is cut at all vertex x's and at the x of every
// crossing of two edges. Within one slab no two edges cross, so the edges
// that span it are ordered bottom to top, and the band between two
// neighbours is a trapezoid covered by a fixed set of polygons (found by
// the crossing parity of each polygon's rings, so holes subtract). Sums of
// trapezoid areas give every area the judge needs: of a union, of a common
// part, of a difference.
//
// Arithmetic: long double, relative to a local origin (the middle of the
// box of all vertices), so a drawing far from the origin measures as one
// at the origin. The input doubles are taken exactly; the only rounding is
// that of the crossings' x and of the trapezoids' heights (Noise()). Edges
// that two polygons share exactly give the same heights, so areas that
// only touch share exactly nothing.
//
// Groups of overlapping areas (what a union must merge): two areas overlap
// when they share interior and each has a part outside the other, which for
// areas comes to three positive areas: of A and B, of A less B, of B less A.
// An area measured above the rounding of the answer's doubles is there for
// sure; one within the decomposition's own noise is not there. Between the two the doubles of the answer cannot
// tell, and either reading is accepted (OverlapGroups gives both
// partitions: by the certain links and by the possible ones).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace qvloracle
{

using Real = long double;

struct Pt
{
    double x = 0.0;
    double y = 0.0;
};

using Ring = std::vector<Pt>; // a closed loop, the first point not repeated

// A polygon: its outer ring and hole rings (either orientation).
struct Polygon
{
    Ring outer;
    std::vector<Ring> holes;
};

// Shoelace area of a ring in long double relative to its first point;
// positive when counter-clockwise.
inline Real RingArea(const Ring& ring)
{
    if (ring.size() < 3)
        return 0.0L;
    const Real ox = ring[0].x, oy = ring[0].y;
    Real twice = 0.0L;
    for (std::size_t i = 0; i < ring.size(); ++i)
    {
        const Pt& p = ring[i];
        const Pt& q = ring[(i + 1) % ring.size()];
        twice += (p.x - ox) * (q.y - oy) - (q.x - ox) * (p.y - oy);
    }
    return twice / 2.0L;
}

inline Real RingPerimeter(const Ring& ring)
{
    Real sum = 0.0L;
    for (std::size_t i = 0; i < ring.size(); ++i)
    {
        const Pt& p = ring[i];
        const Pt& q = ring[(i + 1) % ring.size()];
        sum += std::hypot(static_cast<Real>(q.x) - p.x, static_cast<Real>(q.y) - p.y);
    }
    return sum;
}

// One trapezoid of the decomposition and the polygons that cover it
// (ascending indices).
struct Piece
{
    Real area;
    std::vector<int> cover;
};

// The decomposition of a set of polygons. Polygons are numbered in the
// order given.
class Slabs
{
public:
    explicit Slabs(const std::vector<Polygon>& polygons) : m_count(static_cast<int>(polygons.size()))
    {
        Build(polygons);
    }

    const std::vector<Piece>& Pieces() const { return m_pieces; }
    int Count() const { return m_count; }

    // The largest side of the box of all vertices and the largest absolute
    // coordinate.
    Real Extent() const { return m_extent; }
    double MaxAbs() const { return m_maxAbs; }

    // The rounding of the area of a thin part measured by this
    // decomposition: each trapezoid's height is off by a few epsilons of
    // the extent (the edges' y taken relative to the local origin), over
    // widths that add up to at most the extent. Sums of large areas are off
    // by more (an epsilon of each piece): take thin parts by summing their
    // own pieces, not as the difference of two large sums.
    Real Noise() const { return NoiseOver(m_extent, 1); }

    // The same for a part that lies within an x-range of `width` and has at
    // most `layers` pieces in any slab.
    Real NoiseOver(Real width, std::size_t layers) const
    {
        return 4.0L * std::numeric_limits<Real>::epsilon() * m_extent * width * static_cast<Real>(layers);
    }

    // Area covered by at least one polygon of `in`, or of all.
    Real UnionArea() const
    {
        Real sum = 0.0L;
        for (const Piece& p : m_pieces)
            sum += p.cover.empty() ? 0.0L : p.area;
        return sum;
    }
    Real UnionArea(const std::vector<int>& in) const
    {
        std::vector<char> mask = Mask(in);
        Real sum = 0.0L;
        for (const Piece& p : m_pieces)
            if (std::any_of(p.cover.begin(), p.cover.end(), [&](int k) { return mask[k] != 0; }))
                sum += p.area;
        return sum;
    }

    Real Area(int a) const
    {
        Real sum = 0.0L;
        for (const Piece& p : m_pieces)
            if (std::binary_search(p.cover.begin(), p.cover.end(), a))
                sum += p.area;
        return sum;
    }

    // Area of the part common to a and b.
    Real CommonArea(int a, int b) const
    {
        Real sum = 0.0L;
        for (const Piece& p : m_pieces)
            if (std::binary_search(p.cover.begin(), p.cover.end(), a) &&
                std::binary_search(p.cover.begin(), p.cover.end(), b))
                sum += p.area;
        return sum;
    }

    // Area covered by some polygon of `first` and none of `second`, and the
    // other way round: the two parts of the symmetric difference of their
    // unions.
    std::pair<Real, Real> Difference(const std::vector<int>& first, const std::vector<int>& second) const
    {
        const std::vector<char> a = Mask(first), b = Mask(second);
        Real onlyFirst = 0.0L, onlySecond = 0.0L;
        for (const Piece& p : m_pieces)
        {
            bool inA = false, inB = false;
            for (int k : p.cover)
            {
                inA = inA || a[k] != 0;
                inB = inB || b[k] != 0;
            }
            if (inA && !inB)
                onlyFirst += p.area;
            else if (inB && !inA)
                onlySecond += p.area;
        }
        return {onlyFirst, onlySecond};
    }

    // Whether the point lies inside the polygon: 1 inside, 0 outside, -1 on
    // its boundary (within `tolerance` of an edge).
    static int Classify(const Polygon& polygon, Pt p, Real tolerance = 0.0L)
    {
        bool inside = false;
        auto ring = [&](const Ring& r) {
            for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
            {
                const Real ax = static_cast<Real>(r[j].x) - p.x, ay = static_cast<Real>(r[j].y) - p.y;
                const Real bx = static_cast<Real>(r[i].x) - p.x, by = static_cast<Real>(r[i].y) - p.y;
                const Real dx = bx - ax, dy = by - ay;
                const Real length2 = dx * dx + dy * dy;
                Real t = length2 > 0 ? -(ax * dx + ay * dy) / length2 : 0.0L;
                t = std::max(0.0L, std::min(1.0L, t));
                if (std::hypot(ax + t * dx, ay + t * dy) <= tolerance)
                    return true;
                if ((ay > 0) != (by > 0) && 0 < ax + (0 - ay) * dx / dy)
                    inside = !inside;
            }
            return false;
        };
        if (ring(polygon.outer))
            return -1;
        for (const Ring& h : polygon.holes)
            if (ring(h))
                return -1;
        return inside ? 1 : 0;
    }

private:
    struct Edge
    {
        Real x0, y0, x1, y1; // x0 < x1
        int owner;
    };

    std::vector<char> Mask(const std::vector<int>& in) const
    {
        std::vector<char> mask(static_cast<std::size_t>(m_count), 0);
        for (int k : in)
            mask[static_cast<std::size_t>(k)] = 1;
        return mask;
    }

    void Build(const std::vector<Polygon>& polygons)
    {
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
        auto each = [&](auto&& f) {
            for (std::size_t k = 0; k < polygons.size(); ++k)
            {
                f(polygons[k].outer, static_cast<int>(k));
                for (const Ring& h : polygons[k].holes)
                    f(h, static_cast<int>(k));
            }
        };
        each([&](const Ring& r, int) {
            for (const Pt& p : r)
            {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
                m_maxAbs = std::max({m_maxAbs, std::fabs(p.x), std::fabs(p.y)});
            }
        });
        if (!(x0 <= x1))
            return;
        const double ox = x0 / 2 + x1 / 2, oy = y0 / 2 + y1 / 2;
        m_extent = std::max(static_cast<Real>(x1) - x0, static_cast<Real>(y1) - y0);

        std::vector<Edge> edges;
        std::vector<Real> xs;
        each([&](const Ring& r, int owner) {
            for (std::size_t i = 0; i < r.size(); ++i)
            {
                const Pt& p = r[i];
                const Pt& q = r[(i + 1) % r.size()];
                const Real px = static_cast<Real>(p.x) - ox, py = static_cast<Real>(p.y) - oy;
                const Real qx = static_cast<Real>(q.x) - ox, qy = static_cast<Real>(q.y) - oy;
                xs.push_back(px);
                if (px == qx)
                    continue; // vertical: spans no slab
                if (px < qx)
                    edges.push_back({px, py, qx, qy, owner});
                else
                    edges.push_back({qx, qy, px, py, owner});
            }
        });
        m_edgeCount = edges.size();

        // Crossings: edges sorted by their left end, each tested against
        // the ones whose x-range meets its own.
        std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.x0 < b.x0; });
        for (std::size_t i = 0; i < edges.size(); ++i)
        {
            const Edge& a = edges[i];
            for (std::size_t j = i + 1; j < edges.size() && edges[j].x0 < a.x1; ++j)
            {
                const Edge& b = edges[j];
                const Real lo = std::max(a.x0, b.x0), hi = std::min(a.x1, b.x1);
                if (!(lo < hi))
                    continue;
                const Real da = YAt(a, lo) - YAt(b, lo), db = YAt(a, hi) - YAt(b, hi);
                if ((da < 0 && db > 0) || (da > 0 && db < 0))
                    xs.push_back(lo + (hi - lo) * (da / (da - db)));
            }
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

        // Sweep: the edges that span each slab, kept by their left end.
        std::vector<std::size_t> active;
        std::size_t next = 0;
        std::vector<std::pair<Real, std::size_t>> order;
        std::vector<char> parity(polygons.size(), 0);
        for (std::size_t s = 0; s + 1 < xs.size(); ++s)
        {
            const Real left = xs[s], right = xs[s + 1];
            while (next < edges.size() && edges[next].x0 <= left)
                active.push_back(next++);
            active.erase(std::remove_if(active.begin(), active.end(),
                                        [&](std::size_t e) { return edges[e].x1 <= left; }),
                         active.end());
            const Real mid = left / 2 + right / 2;
            order.clear();
            for (std::size_t e : active)
                if (edges[e].x0 <= left && edges[e].x1 >= right)
                    order.emplace_back(YAt(edges[e], mid), e);
            std::sort(order.begin(), order.end());
            std::fill(parity.begin(), parity.end(), 0);
            int depth = 0;
            for (std::size_t k = 0; k < order.size(); ++k)
            {
                const Edge& e = edges[order[k].second];
                parity[static_cast<std::size_t>(e.owner)] ^= 1;
                depth += parity[static_cast<std::size_t>(e.owner)] ? 1 : -1;
                if (depth == 0 || k + 1 == order.size())
                    continue;
                const Edge& f = edges[order[k + 1].second];
                const Real area =
                    (right - left) * ((YAt(f, left) - YAt(e, left)) + (YAt(f, right) - YAt(e, right))) / 2.0L;
                if (area == 0.0L)
                    continue;
                Piece piece{area, {}};
                for (std::size_t o = 0; o < parity.size(); ++o)
                    if (parity[o])
                        piece.cover.push_back(static_cast<int>(o));
                m_pieces.push_back(std::move(piece));
            }
        }
    }

    static Real YAt(const Edge& e, Real x)
    {
        if (x <= e.x0)
            return e.y0;
        if (x >= e.x1)
            return e.y1;
        return e.y0 + (e.y1 - e.y0) * ((x - e.x0) / (e.x1 - e.x0));
    }

    int m_count;
    std::vector<Piece> m_pieces;
    Real m_extent = 0.0L;
    double m_maxAbs = 0.0;
    std::size_t m_edgeCount = 0;
};

// The rounding that doubles of magnitude `maxAbs` bring into an area along
// outlines of length `perimeter`: what a computed answer may be off by.
// 64 units of the last place of the largest coordinate (or of the extent)
// times the perimeter.
inline Real DoubleRounding(double maxAbs, Real extent, Real perimeter)
{
    const Real unit = std::numeric_limits<double>::epsilon() * std::max(static_cast<Real>(maxAbs), extent);
    return 64.0L * unit * perimeter;
}

// How sure the decomposition is that two polygons overlap.
enum class Link
{
    kNone,     // they share no interior, or one holds the other
    kPossible, // some of the three areas lies between noise and rounding
    kCertain,  // all three areas are beyond the doubles' rounding
};

// The groups of overlapping polygons among the first `count` polygons of
// `slabs` (all when count < 0).
struct Groups
{
    std::vector<std::vector<Link>> link;
    std::vector<int> certain;  // component of each polygon by certain links
    std::vector<int> possible; // by certain or possible links
    bool ambiguous = false;    // some pair is kPossible
};

// The component of each of the first `n` polygons under `link`: by the
// certain links, or by the certain and possible ones.
inline std::vector<int> Components(const std::vector<std::vector<Link>>& link, int n, bool withPossible)
{
    std::vector<int> of(static_cast<std::size_t>(n), -1);
    int next = 0;
    for (int s = 0; s < n; ++s)
    {
        if (of[s] >= 0)
            continue;
        std::vector<int> stack = {s};
        of[s] = next;
        while (!stack.empty())
        {
            const int k = stack.back();
            stack.pop_back();
            for (int j = 0; j < n; ++j)
                if (of[j] < 0 && (link[k][j] == Link::kCertain || (withPossible && link[k][j] == Link::kPossible)))
                {
                    of[j] = next;
                    stack.push_back(j);
                }
        }
        ++next;
    }
    return of;
}

inline Groups OverlapGroups(const Slabs& slabs, const std::vector<Polygon>& polygons, int count = -1)
{
    const int n = count < 0 ? slabs.Count() : count;
    Groups g;
    g.link.assign(static_cast<std::size_t>(n), std::vector<Link>(static_cast<std::size_t>(n), Link::kNone));
    std::vector<Real> perimeter(static_cast<std::size_t>(n)), x0(static_cast<std::size_t>(n)),
        x1(static_cast<std::size_t>(n)), own(static_cast<std::size_t>(n));
    std::vector<std::size_t> edges(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        x0[k] = std::numeric_limits<Real>::infinity(), x1[k] = -x0[k];
        for (const Pt& p : polygons[k].outer)
            x0[k] = std::min<Real>(x0[k], p.x), x1[k] = std::max<Real>(x1[k], p.x);
        edges[k] = polygons[k].outer.size();
        for (const Ring& h : polygons[k].holes)
            edges[k] += h.size();
        perimeter[k] = RingPerimeter(polygons[k].outer);
        for (const Ring& h : polygons[k].holes)
            perimeter[k] += RingPerimeter(h);
        // Relative to the ring's own first point, not to the decomposition's
        // origin.
        own[k] = std::fabs(RingArea(polygons[k].outer));
    }
    // The common part of every pair in one walk over the pieces, then the
    // part of each area outside the other for the pairs that share some.
    std::vector<std::vector<Real>> common(static_cast<std::size_t>(n), std::vector<Real>(static_cast<std::size_t>(n), 0));
    std::vector<std::vector<Real>> outside = common; // [i][j]: i less j
    for (const Piece& p : slabs.Pieces())
        for (std::size_t i = 0; i < p.cover.size() && p.cover[i] < n; ++i)
            for (std::size_t j = i + 1; j < p.cover.size() && p.cover[j] < n; ++j)
                common[p.cover[i]][p.cover[j]] += p.area;
    std::vector<std::vector<int>> sharing(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (common[i][j] > 0)
            {
                sharing[i].push_back(j);
                sharing[j].push_back(i);
            }
    for (const Piece& p : slabs.Pieces())
        for (int i : p.cover)
            if (i < n)
                for (int j : sharing[i])
                    if (!std::binary_search(p.cover.begin(), p.cover.end(), j))
                        outside[i][j] += p.area;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
        {
            // Each of the three parts against the noise over its own x-range
            // (of both areas, of i, of j), with a piece for each edge of the
            // two in a slab at most.
            const std::size_t layers = 1 + (edges[i] + edges[j]) / 2;
            const Real both = std::max<Real>(0, std::min(x1[i], x1[j]) - std::max(x0[i], x0[j]));
            const bool thin = common[i][j] <= slabs.NoiseOver(both, layers) ||
                              outside[i][j] <= slabs.NoiseOver(x1[i] - x0[i], layers) ||
                              outside[j][i] <= slabs.NoiseOver(x1[j] - x0[j], layers);
            const Real least = std::min({common[i][j], outside[i][j], outside[j][i]});
            const Real rounding = DoubleRounding(slabs.MaxAbs(), slabs.Extent(), perimeter[i] + perimeter[j]);
            // An area no larger than the noise over its own x-range is not
            // seen by the decomposition at all (an area of 300 beside one
            // reaching 1e34, measured relative to the middle of their box):
            // a thin part then says nothing, either way.
            const bool unseen = own[i] <= slabs.NoiseOver(x1[i] - x0[i], layers) ||
                                own[j] <= slabs.NoiseOver(x1[j] - x0[j], layers);
            Link l = Link::kNone;
            if (least > rounding && !thin)
                l = Link::kCertain;
            else if (!thin || unseen)
                l = Link::kPossible;
            g.link[i][j] = g.link[j][i] = l;
            g.ambiguous = g.ambiguous || l == Link::kPossible;
        }
    g.certain = Components(g.link, n, false);
    g.possible = Components(g.link, n, true);
    return g;
}

} // namespace qvloracle
