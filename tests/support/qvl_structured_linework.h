// Random drawings with the structure real linework has, for the split:
// lines from and through the area's vertices, islands with bridges from
// vertices and from edges, loops hanging on one node, T-junctions, lines
// along the outline (exact and a hair off in every direction), duplicate
// and reversed lines. Seeded and deterministic. Coordinates are made on a
// 10 x 10 sheet and mapped to the world as offset + sheet * size / 10; the
// hair (1e-7) is added in world units after the mapping.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvl_face_oracle.h"

namespace qvlfaces
{

enum class Structure
{
    kThroughVertices, // lines from a vertex, through a vertex, vertex to vertex
    kBridges,         // islands, joined or not by lines from vertices, edges, other islands
    kHangingLoops,    // a polyline from the outline or a chord that loops on itself
    kTJunctions,      // lines that end on the outline and on other lines
    kAlongEdges,      // lines along the outline, exact and 1e-7 off
    kDuplicates,      // chords drawn again: exact, reversed, partly, 1e-7 off
    kMixed,           // several of the above in one drawing
};

enum class Shape
{
    kConvex,
    kConcave,
    kRectilinear, // horizontal, vertical and diagonal edges only
};

inline const char* StructureName(Structure s)
{
    switch (s)
    {
    case Structure::kThroughVertices: return "ThroughVertices";
    case Structure::kBridges: return "Bridges";
    case Structure::kHangingLoops: return "HangingLoops";
    case Structure::kTJunctions: return "TJunctions";
    case Structure::kAlongEdges: return "AlongEdges";
    case Structure::kDuplicates: return "Duplicates";
    case Structure::kMixed: return "Mixed";
    }
    return "?";
}

inline const char* ShapeName(Shape s)
{
    switch (s)
    {
    case Shape::kConvex: return "Convex";
    case Shape::kConcave: return "Concave";
    case Shape::kRectilinear: return "Rectilinear";
    }
    return "?";
}

struct Drawing
{
    Ring area;
    std::vector<Polyline> lines;
};

// splitmix64. `stream` sets apart the sequences of users that share seeds.
class Rng
{
public:
    explicit Rng(std::uint64_t seed, std::uint64_t stream = 7) : m_state(seed * 0x9E3779B97F4A7C15ull + stream) {}
    double Unit()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }
    double Real(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    int Int(int lo, int hi) { return std::min(hi, lo + static_cast<int>(Unit() * (hi - lo + 1))); }
    bool Chance(double p) { return Unit() < p; }

private:
    std::uint64_t m_state;
};

class StructuredLinework
{
public:
    static constexpr double kHair = 1e-7;

    StructuredLinework(std::uint64_t seed, double size, double offset)
        : m_rng(seed), m_scale(size / 10.0), m_offset(offset)
    {
    }

    // The distances the oracle needs at this size: points within `Snap()`
    // are one, and everything else keeps `Apart()`.
    double Snap() const { return 1e-5 * m_scale; }
    double Apart() const { return 0.02 * m_scale; }

    Drawing Make(Structure structure, Shape shape)
    {
        m_drawing = Drawing();
        m_drawing.area = MakeArea(shape);
        Draw(structure);
        return m_drawing;
    }

private:
    Pt W(double x, double y) const { return {m_offset + x * m_scale, m_offset + y * m_scale}; }

    static Pt Lerp(Pt a, Pt b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

    Pt Hair(Pt p)
    {
        const double dx[] = {-kHair, 0.0, kHair};
        return {p.x + dx[m_rng.Int(0, 2)], p.y + dx[m_rng.Int(0, 2)]};
    }

    Ring MakeArea(Shape shape)
    {
        Ring ring;
        if (shape == Shape::kRectilinear)
        {
            static const std::vector<std::vector<Pt>> templates = {
                {{1, 1}, {9, 1}, {9, 9}, {1, 9}},
                {{1, 1}, {9, 1}, {9, 5}, {5, 5}, {5, 9}, {1, 9}},
                {{3, 1}, {7, 1}, {9, 3}, {9, 7}, {7, 9}, {3, 9}, {1, 7}, {1, 3}},
                {{1, 1}, {9, 1}, {9, 9}, {6, 9}, {6, 4}, {4, 4}, {4, 9}, {1, 9}},
                {{1, 1}, {9, 1}, {5, 5}, {9, 9}, {1, 9}},
            };
            const std::vector<Pt>& t = templates[m_rng.Int(0, static_cast<int>(templates.size()) - 1)];
            const int turn = m_rng.Int(0, 3);
            for (Pt p : t)
            {
                for (int k = 0; k < turn; ++k)
                    p = {10 - p.y, p.x};
                ring.push_back(W(p.x, p.y));
            }
        }
        else
        {
            // Star-shaped around the middle: one vertex in each of n equal
            // sectors; equal radii make it convex.
            const int n = m_rng.Int(4, 9);
            for (int i = 0; i < n; ++i)
            {
                const double a = 2 * M_PI * (i + m_rng.Real(0.1, 0.9)) / n;
                const double r = shape == Shape::kConvex ? 4.5 : (i % 2 ? m_rng.Real(1.8, 3.2) : m_rng.Real(3.8, 5.0));
                ring.push_back(W(5 + r * std::cos(a), 5 + r * std::sin(a)));
            }
        }
        if (m_rng.Chance(0.5))
            std::reverse(ring.begin(), ring.end());
        return ring;
    }

    const Ring& Area() const { return m_drawing.area; }
    std::size_t N() const { return m_drawing.area.size(); }
    Pt Vertex(std::size_t i) const { return Area()[i % N()]; }
    Pt EdgePoint(std::size_t i) { return Lerp(Vertex(i), Vertex(i + 1), m_rng.Real(0.2, 0.8)); }
    Pt BoundaryPoint()
    {
        const std::size_t i = static_cast<std::size_t>(m_rng.Int(0, static_cast<int>(N()) - 1));
        return m_rng.Chance(0.4) ? Vertex(i) : EdgePoint(i);
    }
    // A point inside, at least `margin` (sheet units) from the outline.
    Pt InteriorPoint(double margin)
    {
        Pt p = W(5, 5);
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            p = W(m_rng.Real(0, 10), m_rng.Real(0, 10));
            if (Inside(Area(), p) && BoundaryDistance(Area(), p) >= margin * m_scale)
                return p;
        }
        return p;
    }
    // A point just beyond the outline, on the far side of `from` seen from
    // the middle of the sheet.
    Pt Beyond(Pt from) const
    {
        const Pt c = W(5, 5);
        return Lerp(c, from, 1.25);
    }

    void Line(std::vector<Pt> points, bool closed = false)
    {
        m_drawing.lines.push_back({std::move(points), closed});
    }

    // A chord from outline to outline; answered as its two ends.
    std::pair<Pt, Pt> Chord()
    {
        const Pt a = BoundaryPoint();
        Pt b = BoundaryPoint();
        for (int k = 0; k < 10 && Dist(a, b) < 2 * m_scale; ++k)
            b = BoundaryPoint();
        return {a, b};
    }

    void ThroughVertices()
    {
        for (int count = m_rng.Int(1, 3); count > 0; --count)
        {
            const Pt v = Vertex(static_cast<std::size_t>(m_rng.Int(0, static_cast<int>(N()) - 1)));
            const Pt q = InteriorPoint(0.3);
            switch (m_rng.Int(0, 3))
            {
            case 0: // vertex to another vertex
            {
                const std::size_t i = static_cast<std::size_t>(m_rng.Int(0, static_cast<int>(N()) - 1));
                Line({v, Dist(v, Vertex(i)) > 0 ? Vertex(i) : Vertex(i + 2)});
                break;
            }
            case 1: // from a vertex across the area and out
                Line({v, Lerp(v, q, 4.0)});
                break;
            case 2: // through a vertex: from beyond it to inside
                Line({Lerp(v, q, -0.3), Lerp(v, q, m_rng.Real(1.0, 4.0))});
                break;
            default: // vertex to a point of an edge, drawn either way
            {
                const Pt e = EdgePoint(static_cast<std::size_t>(m_rng.Int(0, static_cast<int>(N()) - 1)));
                if (m_rng.Chance(0.5))
                    Line({v, e});
                else
                    Line({e, v});
            }
            }
        }
    }

    void Islands(bool bridged)
    {
        std::vector<Ring> islands;
        for (int count = m_rng.Int(1, 3); count > 0; --count)
        {
            const double r = m_rng.Real(0.4, 1.0);
            const Pt c = InteriorPoint(r + 0.3);
            const int n = m_rng.Int(3, 4);
            const double turn = m_rng.Real(0, 2 * M_PI);
            Ring island;
            for (int i = 0; i < n; ++i)
                island.push_back({c.x + r * m_scale * std::cos(turn + 2 * M_PI * i / n),
                                  c.y + r * m_scale * std::sin(turn + 2 * M_PI * i / n)});
            if (m_rng.Chance(0.5))
                std::reverse(island.begin(), island.end());
            switch (m_rng.Int(0, 3))
            {
            case 0:
            case 1: // a closed polyline
                Line(island, true);
                break;
            case 2: // an open polyline back to its start
            {
                Ring open = island;
                open.push_back(island.front());
                Line(open);
                break;
            }
            default: // its sides one by one
                for (std::size_t i = 0; i < island.size(); ++i)
                    Line({island[i], island[(i + 1) % island.size()]});
            }
            islands.push_back(island);
        }
        if (!bridged)
            return;
        for (std::size_t k = 0; k < islands.size(); ++k)
        {
            const Ring& island = islands[k];
            for (int bridges = m_rng.Int(0, 2); bridges > 0; --bridges)
            {
                const std::size_t i = static_cast<std::size_t>(m_rng.Int(0, static_cast<int>(island.size()) - 1));
                const Pt to = m_rng.Chance(0.5) ? island[i]
                                                : Lerp(island[i], island[(i + 1) % island.size()], m_rng.Real(0.3, 0.7));
                Pt from = BoundaryPoint();
                if (k > 0 && m_rng.Chance(0.3))
                    from = islands[k - 1][0];
                if (m_rng.Chance(0.5))
                    Line({from, to});
                else
                    Line({to, from});
            }
        }
    }

    void HangingLoops()
    {
        for (int count = m_rng.Int(1, 2); count > 0; --count)
        {
            Pt s = BoundaryPoint();
            if (m_rng.Chance(0.25))
            {
                const auto chord = Chord();
                Line({chord.first, chord.second});
                s = Lerp(chord.first, chord.second, m_rng.Real(0.3, 0.7));
            }
            const Pt q = InteriorPoint(1.2);
            const double r = 1.0 * m_scale;
            auto near = [&](Pt c) {
                const double a = m_rng.Real(0, 2 * M_PI), d = m_rng.Real(0.5, 1.0) * r;
                return Pt{c.x + d * std::cos(a), c.y + d * std::sin(a)};
            };
            switch (m_rng.Int(0, 2))
            {
            case 0: // to a node, round a loop back to that node
                Line({s, q, near(q), near(q), q});
                break;
            case 1: // a path that crosses itself, ending inside
            {
                std::vector<Pt> path{s, q};
                for (int k = m_rng.Int(4, 6); k > 0; --k)
                    path.push_back(near(q));
                Line(path);
                break;
            }
            default: // a loop that leaves the outline and comes back to the same point
                Line({s, near(q), near(q), s});
            }
        }
    }

    void TJunctions()
    {
        std::vector<std::pair<Pt, Pt>> chords;
        for (int count = m_rng.Int(1, 2); count > 0; --count)
        {
            chords.push_back(Chord());
            Line({chords.back().first, chords.back().second});
        }
        for (int count = m_rng.Int(1, 3); count > 0; --count)
        {
            const auto& c = chords[static_cast<std::size_t>(m_rng.Int(0, static_cast<int>(chords.size()) - 1))];
            const Pt t = Lerp(c.first, c.second, m_rng.Real(0.2, 0.8));
            Pt to;
            switch (m_rng.Int(0, 2))
            {
            case 0: to = BoundaryPoint(); break;
            case 1:
            {
                const auto& d = chords[static_cast<std::size_t>(m_rng.Int(0, static_cast<int>(chords.size()) - 1))];
                to = Lerp(d.first, d.second, m_rng.Real(0.2, 0.8));
                break;
            }
            default: to = InteriorPoint(0.3); // a dangling end
            }
            if (m_rng.Chance(0.5))
                Line({t, to});
            else
                Line({to, t});
        }
    }

    // A copy of a-b: exact, reversed, a part of it, or reaching beyond it,
    // each exact or with its ends a hair off in any direction.
    void Copy(Pt a, Pt b)
    {
        double t0 = 0, t1 = 1;
        switch (m_rng.Int(0, 4))
        {
        case 0: break;
        case 1: t0 = 0, t1 = m_rng.Real(0.3, 0.7); break;
        case 2: t0 = m_rng.Real(0.2, 0.4), t1 = m_rng.Real(0.6, 0.8); break;
        case 3: t0 = -0.2, t1 = m_rng.Real(0.4, 1.0); break;
        default: t0 = 0, t1 = 1.2;
        }
        Pt p = Lerp(a, b, t0), q = Lerp(a, b, t1);
        if (m_rng.Chance(0.5))
            p = Hair(p), q = Hair(q);
        if (m_rng.Chance(0.5))
            std::swap(p, q);
        Line({p, q});
    }

    void AlongEdges()
    {
        for (int count = m_rng.Int(1, 3); count > 0; --count)
        {
            const std::size_t i = static_cast<std::size_t>(m_rng.Int(0, static_cast<int>(N()) - 1));
            Copy(Vertex(i), Vertex(i + 1));
        }
        if (m_rng.Chance(0.8))
        {
            const auto chord = Chord();
            Line({chord.first, chord.second});
        }
    }

    void Duplicates()
    {
        for (int count = m_rng.Int(1, 2); count > 0; --count)
        {
            const auto chord = Chord();
            Line({chord.first, chord.second});
            for (int copies = m_rng.Int(1, 2); copies > 0; --copies)
                Copy(chord.first, chord.second);
        }
        if (m_rng.Chance(0.3))
        {
            // An island drawn twice, the second time reversed.
            const Pt c = InteriorPoint(1.0);
            const double r = 0.6 * m_scale;
            Ring island{{c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x, c.y + r}};
            Line(island, true);
            std::reverse(island.begin(), island.end());
            Line(island, true);
        }
    }

    void Draw(Structure structure)
    {
        switch (structure)
        {
        case Structure::kThroughVertices: ThroughVertices(); break;
        case Structure::kBridges: Islands(true); break;
        case Structure::kHangingLoops: HangingLoops(); break;
        case Structure::kTJunctions: TJunctions(); break;
        case Structure::kAlongEdges: AlongEdges(); break;
        case Structure::kDuplicates: Duplicates(); break;
        case Structure::kMixed:
            for (int count = m_rng.Int(2, 3); count > 0; --count)
                Draw(static_cast<Structure>(m_rng.Int(0, 5)));
            break;
        }
    }

    Rng m_rng;
    double m_scale;
    double m_offset;
    Drawing m_drawing;
};

// The drawing as an input of the scriptable host: area A, lines L0, L1, ...
// and the split of A by all of them.
inline std::string RunnerJson(const Drawing& d)
{
    auto number = [](double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v);
        return std::string(text);
    };
    auto vertices = [&](const std::vector<Pt>& points) {
        std::string s = "[";
        for (std::size_t i = 0; i < points.size(); ++i)
            s += (i ? ", [" : "[") + number(points[i].x) + ", " + number(points[i].y) + "]";
        return s + "]";
    };
    std::string s = "{\"entities\": [\n  {\"handle\": \"A\", \"class\": \"polyline\", \"closed\": true, \"vertices\": " +
                    vertices(d.area) + "}";
    std::string names;
    for (std::size_t i = 0; i < d.lines.size(); ++i)
    {
        const std::string h = "L" + std::to_string(i);
        s += ",\n  {\"handle\": \"" + h + "\", \"class\": \"polyline\"" +
             (d.lines[i].closed ? ", \"closed\": true" : "") + ", \"vertices\": " + vertices(d.lines[i].points) + "}";
        names += (i ? ", " : "") + std::string("{\"ent\": \"") + h + "\"}";
    }
    s += "],\n \"calls\": [{\"function\": \"qvl_trim_4\", \"args\": [[{\"ent\": \"A\"}], [" + names + "]]}]}";
    return s;
}

} // namespace qvlfaces
