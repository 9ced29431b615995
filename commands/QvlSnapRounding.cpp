#include "QvlSnapRounding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>

#include <boost/iterator/function_output_iterator.hpp>

#include "QvlUnion.h"

namespace
{

using QvlGridIndex = bgi::rtree<QvlPoint, bgi::quadratic<16>>;

bool Same(const QvlPoint& a, const QvlPoint& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

struct QvlPointLess
{
    bool operator()(const QvlPoint& a, const QvlPoint& b) const
    {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    }
};

struct QvlEdgeLess
{
    bool operator()(const std::pair<QvlPoint, QvlPoint>& l, const std::pair<QvlPoint, QvlPoint>& r) const
    {
        const QvlPointLess less;
        if (less(l.first, r.first))
            return true;
        if (less(r.first, l.first))
            return false;
        return less(l.second, r.second);
    }
};

// v rounded to the nearest multiple of `step` (halves upwards), exactly:
// v / step and the product are exact for a power of two, and so is r - f.
double ToGrid(double v, double step)
{
    const double r = v / step;
    if (!(std::fabs(r) < 4503599627370496.0)) // 2^52: a multiple already
        return v;
    double f = std::floor(r);
    if (r - f >= 0.5)
        f += 1.0;
    return f * step;
}

QvlPoint ToGrid(const QvlPoint& p, double step)
{
    return QvlPoint(ToGrid(p.x(), step), ToGrid(p.y(), step));
}

// The box of the segment p-q grown by `grow`.
QvlBox Around(const QvlPoint& p, const QvlPoint& q, double grow)
{
    return QvlBox(QvlPoint(std::min(p.x(), q.x()) - grow, std::min(p.y(), q.y()) - grow),
                  QvlPoint(std::max(p.x(), q.x()) + grow, std::max(p.y(), q.y()) + grow));
}

// The closed segment p-q meets the closed cell of half side `half` around
// the grid point g: their boxes meet, and not all four corners of the cell
// lie strictly on one side of the segment's line.
bool MeetsCell(const QvlPoint& p, const QvlPoint& q, const QvlPoint& g, double half)
{
    if (g.x() + half < std::min(p.x(), q.x()) || g.x() - half > std::max(p.x(), q.x()) ||
        g.y() + half < std::min(p.y(), q.y()) || g.y() - half > std::max(p.y(), q.y()))
        return false;
    bool left = false, right = false;
    for (const double dx : {-half, half})
        for (const double dy : {-half, half})
        {
            const int side = OrientationSign(p, q, QvlPoint(g.x() + dx, g.y() + dy));
            if (side == 0)
                return true;
            (side > 0 ? left : right) = true;
        }
    return left && right;
}

// The position of g along p-q, for ordering points on it.
double Along(const QvlPoint& p, const QvlPoint& q, const QvlPoint& g)
{
    const double dx = q.x() - p.x(), dy = q.y() - p.y();
    return ((g.x() - p.x()) * dx + (g.y() - p.y()) * dy) / (dx * dx + dy * dy);
}

// Counts the edge a-b: +1 for each time it is taken from the lesser point
// to the greater, -1 for each time the other way.
void Count(const QvlPoint& a, const QvlPoint& b, std::map<std::pair<QvlPoint, QvlPoint>, int, QvlEdgeLess>& net)
{
    if (QvlPointLess()(a, b))
        ++net[{a, b}];
    else
        --net[{b, a}];
}

// Which side of the ray from v the point w lies in: 0 for directions in
// [0, 180) degrees, 1 for [180, 360).
int Half(const QvlPoint& v, const QvlPoint& w)
{
    return w.y() > v.y() || (w.y() == v.y() && w.x() > v.x()) ? 0 : 1;
}

// A closed walk of vertices split at every vertex it visits twice into
// simple loops, each with its orientation from the turn at its least
// vertex (a convex corner of a simple loop). False when a loop has no
// such turn (all its points on one line).
bool SplitLoops(const std::vector<QvlPoint>& walk, std::vector<QvlSnappedRing>& out)
{
    std::vector<QvlPoint> stack;
    std::map<QvlPoint, std::size_t, QvlPointLess> position;
    const auto emit = [&](std::size_t from, const QvlPoint& v) {
        QvlSnappedRing ring;
        ring.points.assign(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end());
        const std::size_t n = ring.points.size();
        std::size_t least = 0;
        for (std::size_t k = 1; k < n; ++k)
            if (QvlPointLess()(ring.points[k], ring.points[least]))
                least = k;
        const int turn = n < 3 ? 0
                               : OrientationSign(ring.points[(least + n - 1) % n], ring.points[least],
                                                 ring.points[(least + 1) % n]);
        if (turn == 0)
            return false;
        ring.counterClockwise = turn > 0;
        ring.points.push_back(v);
        out.push_back(std::move(ring));
        for (std::size_t k = from + 1; k < stack.size(); ++k)
            position.erase(stack[k]);
        stack.resize(from + 1);
        return true;
    };
    for (std::size_t k = 0; k <= walk.size(); ++k)
    {
        const QvlPoint& v = walk[k % walk.size()];
        const auto it = position.find(v);
        if (it != position.end())
        {
            if (!emit(it->second, v))
                return false;
            continue;
        }
        position.emplace(v, stack.size());
        stack.push_back(v);
    }
    return true;
}

} // namespace

std::vector<QvlSnappedRing> SnapRoundRings(const std::vector<std::vector<QvlPoint>>& rings, double step)
{
    // The hot cells: those of the vertices.
    std::vector<QvlPoint> hot;
    for (const std::vector<QvlPoint>& ring : rings)
        for (const QvlPoint& p : ring)
            hot.push_back(ToGrid(p, step));
    std::sort(hot.begin(), hot.end(), QvlPointLess());
    hot.erase(std::unique(hot.begin(), hot.end(), Same), hot.end());
    const QvlGridIndex index(hot.begin(), hot.end());

    // Each edge from its first vertex's cell through the hot cells it
    // passes to its last's; then each piece split at the grid points that
    // lie on it, so that pieces running along each other share their
    // vertices and cancel where they run opposite ways.
    const double half = step / 2;
    std::map<std::pair<QvlPoint, QvlPoint>, int, QvlEdgeLess> net;
    std::vector<std::pair<double, QvlPoint>> passed, on;
    const auto addPiece = [&](const QvlPoint& a, const QvlPoint& b) {
        on.clear();
        index.query(bgi::intersects(Around(a, b, 0.0)), boost::make_function_output_iterator([&](const QvlPoint& g) {
                        if (!Same(g, a) && !Same(g, b) && OrientationSign(a, b, g) == 0)
                            on.emplace_back(Along(a, b, g), g);
                    }));
        std::sort(on.begin(), on.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        QvlPoint from = a;
        for (const auto& g : on)
        {
            Count(from, g.second, net);
            from = g.second;
        }
        Count(from, b, net);
    };
    for (const std::vector<QvlPoint>& ring : rings)
        for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        {
            const QvlPoint &p = ring[k], &q = ring[k + 1];
            if (Same(p, q))
                continue;
            const QvlPoint a = ToGrid(p, step), b = ToGrid(q, step);
            passed.clear();
            index.query(bgi::intersects(Around(p, q, step)),
                        boost::make_function_output_iterator([&](const QvlPoint& g) {
                            if (!Same(g, a) && !Same(g, b) && MeetsCell(p, q, g, half))
                                passed.emplace_back(Along(p, q, g), g);
                        }));
            std::sort(passed.begin(), passed.end(), [](const auto& l, const auto& r) {
                return l.first < r.first || (l.first == r.first && QvlPointLess()(l.second, r.second));
            });
            QvlPoint from = a;
            for (const auto& g : passed)
                if (!Same(from, g.second))
                {
                    addPiece(from, g.second);
                    from = g.second;
                }
            if (!Same(from, b))
                addPiece(from, b);
        }

    // What is left after opposite pieces cancel.
    struct QvlDirected
    {
        QvlPoint from, to;
    };
    std::vector<QvlDirected> edges;
    for (const auto& entry : net)
        for (int k = 0; k < std::abs(entry.second); ++k)
            edges.push_back(entry.second > 0 ? QvlDirected{entry.first.first, entry.first.second}
                                             : QvlDirected{entry.first.second, entry.first.first});
    if (edges.empty())
        return {};

    // At each vertex, each edge coming in goes on along the first edge going
    // out clockwise from it: round the interior sector between them, so
    // that rings meeting at the vertex do not cross there.
    struct QvlRay
    {
        QvlPoint to;
        std::size_t edge;
        bool outgoing;
    };
    std::map<QvlPoint, std::vector<QvlRay>, QvlPointLess> rays;
    for (std::size_t e = 0; e < edges.size(); ++e)
    {
        rays[edges[e].from].push_back({edges[e].to, e, true});
        rays[edges[e].to].push_back({edges[e].from, e, false});
    }
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> next(edges.size(), kNone);
    std::vector<char> taken;
    for (auto& entry : rays)
    {
        const QvlPoint& v = entry.first;
        std::vector<QvlRay>& around = entry.second;
        std::sort(around.begin(), around.end(), [&v](const QvlRay& l, const QvlRay& r) {
            const int hl = Half(v, l.to), hr = Half(v, r.to);
            return hl != hr ? hl < hr : OrientationSign(v, l.to, r.to) > 0;
        });
        const std::size_t n = around.size();
        taken.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i)
        {
            if (around[i].outgoing)
                continue;
            for (std::size_t j = 1; j < n; ++j)
            {
                const std::size_t o = (i + n - j) % n;
                if (around[o].outgoing && !taken[o])
                {
                    taken[o] = 1;
                    next[around[i].edge] = around[o].edge;
                    break;
                }
            }
            if (next[around[i].edge] == kNone)
                return {};
        }
    }

    std::vector<QvlSnappedRing> out;
    std::vector<char> used(edges.size(), 0);
    std::vector<QvlPoint> walk;
    for (std::size_t start = 0; start < edges.size(); ++start)
    {
        if (used[start])
            continue;
        walk.clear();
        std::size_t e = start;
        do
        {
            used[e] = 1;
            walk.push_back(edges[e].from);
            e = next[e];
        } while (e != start && e != kNone && !used[e]);
        if (e != start || !SplitLoops(walk, out))
            return {};
    }
    return out;
}
