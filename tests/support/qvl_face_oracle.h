// The faces a split must write for one area, computed independently of the
// engine: the arrangement of the area's outline and the linework (every
// segment cut at every crossing and at every end that lies on it, points
// within `snap` of one another taken as one), the linework outside the area
// dropped, dangling chains pruned, and the bounded faces walked with the face
// on the left. A face is written by its outer ring only: each face walk is
// cut at repeated points into simple loops, and the loop that runs
// counter-clockwise with a non-zero area is the face's outer ring; clockwise
// loops are the outlines of islands and loops hanging inside the face, loops
// of zero area are bridges. Islands give their own faces.
//
// The enumeration also says whether the drawing is unambiguous: every point
// of the arrangement stands at least `apart` from every other point and from
// every edge it is not an end of, so that the engine's snapping distances
// (far below `apart`) cannot join what the enumeration keeps apart.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qvlfaces
{

struct Pt
{
    double x, y;
};
using Ring = std::vector<Pt>;

// One polyline of the linework: its vertices, and whether it is closed.
struct Polyline
{
    std::vector<Pt> points;
    bool closed = false;
};

inline double Dist(Pt a, Pt b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Distance of p from the segment a-b, and the parameter of its foot.
inline double SegmentDistance(Pt p, Pt a, Pt b, double* param = nullptr)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    if (param)
        *param = t;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// Signed area, counter-clockwise positive; taken about the first point so
// that far coordinates keep their digits.
inline double SignedArea(const Ring& ring)
{
    if (ring.empty())
        return 0.0;
    const Pt o = ring.front();
    double twice = 0.0;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i)
    {
        const Pt a = ring[i], b = ring[(i + 1) % n];
        twice += (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
    }
    return twice / 2.0;
}

inline double Perimeter(const Ring& ring)
{
    double length = 0.0;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i)
        length += Dist(ring[i], ring[(i + 1) % n]);
    return length;
}

// Crossing-number test; a point on the outline may come out either way.
inline bool Inside(const Ring& ring, Pt p)
{
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
            p.x < (ring[j].x - ring[i].x) * (p.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
            in = !in;
    return in;
}

inline double BoundaryDistance(const Ring& ring, Pt p)
{
    double d = HUGE_VAL;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i)
        d = std::min(d, SegmentDistance(p, ring[i], ring[(i + 1) % n]));
    return d;
}

struct FaceOracle
{
    std::vector<Ring> faces;    // outer rings of the bounded faces, counter-clockwise
    bool unambiguous = true;    // every point is `apart` from the others and from other edges
    std::string why;            // what made it ambiguous
    bool entersInterior = false; // some linework lies inside the area, off its outline
    bool touchesArea = false;    // some linework lies in the area or on its outline
    // Some face holds islands or loops hanging into it, which its outer ring
    // covers as well: the faces then overlap instead of tiling the area.
    bool holes = false;
    std::vector<std::pair<Pt, Pt>> edges; // the arrangement's edges inside the area, before pruning
};

namespace detail
{

struct Segment
{
    Pt a, b;
    bool outline;
};

inline int Find(std::vector<int>& parent, int i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

// Cuts a closed walk at repeated points into simple loops.
inline std::vector<std::vector<int>> SimpleLoops(const std::vector<int>& walk)
{
    std::vector<std::vector<int>> loops;
    std::vector<int> stack;
    std::map<int, std::size_t> at;
    for (int v : walk)
    {
        const auto seen = at.find(v);
        if (seen != at.end())
        {
            std::vector<int> loop(stack.begin() + seen->second, stack.end());
            loops.push_back(loop);
            for (std::size_t k = seen->second + 1; k < stack.size(); ++k)
                at.erase(stack[k]);
            stack.resize(seen->second + 1);
        }
        else
        {
            at[v] = stack.size();
            stack.push_back(v);
        }
    }
    if (!stack.empty())
        loops.push_back(stack);
    return loops;
}

} // namespace detail

// `area`: the area's outline (either orientation, not repeated at the end).
// `snap`: points closer than this are one point; `apart`: the distance that
// every two things that are not one must keep for the drawing to be
// unambiguous (snap much below apart).
inline FaceOracle EnumerateFaces(const Ring& area, const std::vector<Polyline>& lines, double snap, double apart)
{
    using detail::Segment;
    FaceOracle oracle;
    std::vector<Segment> segs;
    for (std::size_t i = 0, n = area.size(); i < n; ++i)
        segs.push_back({area[i], area[(i + 1) % n], true});
    for (const Polyline& line : lines)
    {
        const std::size_t n = line.points.size();
        for (std::size_t i = 0; i + 1 < n + (line.closed && n > 2 ? 1 : 0); ++i)
        {
            const Pt a = line.points[i], b = line.points[(i + 1) % n];
            if (Dist(a, b) > snap)
                segs.push_back({a, b, false});
        }
    }

    // Every segment's points by parameter: its ends, the ends of others
    // that lie on it, its crossings with segments that are not parallel.
    std::vector<Pt> points;
    std::vector<std::vector<std::pair<double, int>>> on(segs.size());
    auto add = [&](std::size_t k, double t, Pt p) {
        points.push_back(p);
        on[k].push_back({t, static_cast<int>(points.size() - 1)});
    };
    for (std::size_t k = 0; k < segs.size(); ++k)
    {
        add(k, 0.0, segs[k].a);
        add(k, 1.0, segs[k].b);
    }
    for (std::size_t i = 0; i < segs.size(); ++i)
        for (std::size_t j = 0; j < segs.size(); ++j)
        {
            if (i == j)
                continue;
            for (Pt e : {segs[j].a, segs[j].b})
            {
                double t = 0;
                if (SegmentDistance(e, segs[i].a, segs[i].b, &t) <= snap)
                    add(i, t, e);
            }
            if (j < i)
                continue;
            const Segment& s = segs[i];
            const Segment& r = segs[j];
            const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
            const double ex = r.b.x - r.a.x, ey = r.b.y - r.a.y;
            const double den = dx * ey - dy * ex;
            if (std::fabs(den) <= 1e-6 * std::hypot(dx, dy) * std::hypot(ex, ey))
                continue; // parallel or nearly: only ends on the other count
            const double t = ((r.a.x - s.a.x) * ey - (r.a.y - s.a.y) * ex) / den;
            const double u = ((r.a.x - s.a.x) * dy - (r.a.y - s.a.y) * dx) / den;
            if (t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0)
            {
                const Pt p{s.a.x + t * dx, s.a.y + t * dy};
                add(i, t, p);
                add(j, u, p);
            }
        }

    // Points within snap are one: the first of them stands for the group.
    std::vector<int> parent(points.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            if (Dist(points[i], points[j]) <= snap)
            {
                const int a = detail::Find(parent, static_cast<int>(i)), b = detail::Find(parent, static_cast<int>(j));
                if (a != b)
                    parent[std::max(a, b)] = std::min(a, b);
            }

    // Edges between neighbouring points of a segment, each once; linework
    // outside the area goes. All edges are kept for the ambiguity check.
    std::set<std::pair<int, int>> allEdges, edges;
    for (std::size_t k = 0; k < segs.size(); ++k)
    {
        std::sort(on[k].begin(), on[k].end(), [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
            return a.first < b.first;
        });
        int last = -1;
        for (const auto& entry : on[k])
        {
            const int v = detail::Find(parent, entry.second);
            if (last >= 0 && v != last)
            {
                const std::pair<int, int> edge{std::min(last, v), std::max(last, v)};
                allEdges.insert(edge);
                const Pt mid{(points[last].x + points[v].x) / 2, (points[last].y + points[v].y) / 2};
                const double off = BoundaryDistance(area, mid);
                const bool inside = Inside(area, mid);
                if (!segs[k].outline && (inside || off <= snap))
                    oracle.touchesArea = true;
                if (!segs[k].outline && inside && off > snap)
                    oracle.entersInterior = true;
                if (segs[k].outline || (inside && off > snap))
                    edges.insert(edge);
            }
            last = v;
        }
    }
    for (const Segment& seg : segs)
        if (!seg.outline)
            for (Pt e : {seg.a, seg.b})
                if (Inside(area, e) || BoundaryDistance(area, e) <= snap)
                    oracle.touchesArea = true;
    for (const auto& e : edges)
        oracle.edges.push_back({points[e.first], points[e.second]});

    // Unambiguous: the points of the arrangement keep `apart` from one
    // another and from the edges they are not an end of.
    std::set<int> nodes;
    for (const auto& e : allEdges)
        nodes.insert(e.first), nodes.insert(e.second);
    const std::vector<int> nodeList(nodes.begin(), nodes.end());
    for (std::size_t i = 0; i < nodeList.size() && oracle.unambiguous; ++i)
    {
        const Pt p = points[nodeList[i]];
        for (std::size_t j = i + 1; j < nodeList.size() && oracle.unambiguous; ++j)
            if (Dist(p, points[nodeList[j]]) < apart)
                oracle.unambiguous = false, oracle.why = "two points close together";
        for (const auto& e : allEdges)
            if (e.first != nodeList[i] && e.second != nodeList[i] &&
                SegmentDistance(p, points[e.first], points[e.second]) < apart)
            {
                oracle.unambiguous = false, oracle.why = "a point close to an edge";
                break;
            }
    }

    // Dangling chains go.
    std::map<int, std::vector<int>> adj;
    for (const auto& e : edges)
    {
        adj[e.first].push_back(e.second);
        adj[e.second].push_back(e.first);
    }
    for (bool changed = true; changed;)
    {
        changed = false;
        for (auto& node : adj)
            if (node.second.size() == 1)
            {
                const int w = node.second.front();
                node.second.clear();
                auto& back = adj[w];
                back.erase(std::find(back.begin(), back.end(), node.first));
                changed = true;
            }
    }

    // Neighbours counter-clockwise; every directed edge walked once with its
    // face on the left: at each point take the edge just clockwise of the
    // way back.
    for (auto& node : adj)
    {
        const Pt o = points[node.first];
        std::sort(node.second.begin(), node.second.end(), [&](int a, int b) {
            return std::atan2(points[a].y - o.y, points[a].x - o.x) < std::atan2(points[b].y - o.y, points[b].x - o.x);
        });
    }
    std::set<std::pair<int, int>> walked;
    const double minArea = 0.01 * apart * apart;
    int outerWalks = 0; // walks with no face on their left: one per connected part
    for (const auto& node : adj)
        for (int first : node.second)
        {
            if (walked.count({node.first, first}))
                continue;
            std::vector<int> walk;
            int a = node.first, b = first;
            while (walked.insert({a, b}).second)
            {
                walk.push_back(a);
                const std::vector<int>& around = adj[b];
                const std::size_t back = std::find(around.begin(), around.end(), a) - around.begin();
                const int c = around[(back + around.size() - 1) % around.size()];
                a = b;
                b = c;
            }
            bool face = false, hole = false;
            for (const std::vector<int>& loop : detail::SimpleLoops(walk))
            {
                Ring ring;
                for (int v : loop)
                    ring.push_back(points[v]);
                const double area = SignedArea(ring);
                if (area > minArea)
                    oracle.faces.push_back(ring), face = true;
                else if (area < -minArea)
                    hole = true;
            }
            // A face's walk that also runs round clockwise loops holds them;
            // a part not joined to the outline is an island.
            oracle.holes = oracle.holes || (face && hole);
            outerWalks += face ? 0 : 1;
        }
    oracle.holes = oracle.holes || outerWalks > 1;
    return oracle;
}

// Distance of p from the ring's outline.
inline double OutlineDistance(Pt p, const Ring& ring)
{
    double best = HUGE_VAL;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i)
        best = std::min(best, SegmentDistance(p, ring[i], ring[(i + 1) % n]));
    return best;
}

// The same outline within `tol`, compared as point sets: every vertex of
// each ring lies within `tol` of the other's outline, and the areas agree.
// So the start vertex, the direction and vertices that run straight through
// (or repeat) do not count.
inline bool SameOutline(const Ring& actual, const Ring& expected, double tol)
{
    if (actual.empty() || expected.empty() ||
        std::fabs(std::fabs(SignedArea(actual)) - std::fabs(SignedArea(expected))) >
            tol * (Perimeter(actual) + Perimeter(expected)))
        return false;
    for (const Pt& p : actual)
        if (OutlineDistance(p, expected) > tol)
            return false;
    for (const Pt& p : expected)
        if (OutlineDistance(p, actual) > tol)
            return false;
    return true;
}

// Pairs each written face with an oracle face of the same outline; answers
// an empty text when every face on either side has its partner, else what
// is missing and what is left over.
inline std::string MatchFaces(const std::vector<Ring>& written, const std::vector<Ring>& expected, double tol)
{
    std::vector<bool> used(written.size(), false);
    std::vector<const Ring*> missing;
    for (const Ring& ring : expected)
    {
        bool found = false;
        for (std::size_t i = 0; i < written.size() && !found; ++i)
            if (!used[i] && SameOutline(written[i], ring, tol))
                used[i] = found = true;
        if (!found)
            missing.push_back(&ring);
    }
    std::vector<const Ring*> extra;
    for (std::size_t i = 0; i < written.size(); ++i)
        if (!used[i])
            extra.push_back(&written[i]);
    if (missing.empty() && extra.empty())
        return std::string();
    auto text = [](const Ring& ring) {
        std::string s;
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "area %.9g:", std::fabs(SignedArea(ring)));
        s += buffer;
        for (const Pt& p : ring)
        {
            std::snprintf(buffer, sizeof buffer, " (%.17g %.17g)", p.x, p.y);
            s += buffer;
        }
        return s;
    };
    std::string s;
    for (const Ring* ring : missing)
        s += "\n  missing: " + text(*ring);
    for (const Ring* ring : extra)
        s += "\n  written, not a face: " + text(*ring);
    return s;
}

} // namespace qvlfaces
