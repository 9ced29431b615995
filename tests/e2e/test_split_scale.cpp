// The split at the sizes of real drawings: millimetre drawings of kilometre
// sites and georeferenced drawings, with areas up to 1e8 across at
// coordinates up to 4e8. The same random drawings (lines across a square,
// T-junctions on long lines, grids of lines) are made at every scale and
// their faces checked against a plain face enumeration written here; beyond
// the range the engine can resolve, an area is left as it is and counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvltest::Names;

struct P
{
    double x, y;
};
struct S
{
    P a, b;
};

class Rng
{
public:
    explicit Rng(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 11) {}
    double Unit()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return (z >> 11) * (1.0 / 9007199254740992.0);
    }
    double Real(double lo, double hi) { return lo + (hi - lo) * Unit(); }

private:
    std::uint64_t m_state;
};

double Dist(P a, P b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Parameter of the foot of p on s (unclamped) and its distance to s's line.
double Foot(P p, const S& s, double& off)
{
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double len = std::hypot(dx, dy);
    off = std::fabs((p.x - s.a.x) * dy - (p.y - s.a.y) * dx) / len;
    return ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / (len * len);
}

// Proper crossing of two segments: parameters strictly inside both.
bool Crossing(const S& s, const S& r, double& t, double& u)
{
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double ex = r.b.x - r.a.x, ey = r.b.y - r.a.y;
    const double den = dx * ey - dy * ex;
    if (den == 0.0)
        return false;
    t = ((r.a.x - s.a.x) * ey - (r.a.y - s.a.y) * ex) / den;
    u = ((r.a.x - s.a.x) * dy - (r.a.y - s.a.y) * dx) / den;
    return t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0;
}

bool Inside(const std::vector<P>& ring, P p)
{
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
            p.x < (ring[j].x - ring[i].x) * (p.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
            in = !in;
    return in;
}

double SignedArea(const std::vector<P>& ring)
{
    // About the first vertex, so that large offsets do not swamp the sum.
    double a = 0.0;
    for (std::size_t i = 1; i + 1 < ring.size(); ++i)
        a += (ring[i].x - ring[0].x) * (ring[i + 1].y - ring[0].y) -
             (ring[i + 1].x - ring[0].x) * (ring[i].y - ring[0].y);
    return a / 2.0;
}

// The bounded faces of a convex area cut by lines (no islands: every line
// here reaches the outline or another line that does). A line end within
// `touch` of another segment is a T-junction on it.
std::vector<std::vector<P>> EnumerateFaces(const std::vector<P>& area, const std::vector<S>& lines, double touch)
{
    std::vector<S> segs;
    const std::size_t n = area.size();
    for (std::size_t i = 0; i < n; ++i)
        segs.push_back({area[i], area[(i + 1) % n]});
    segs.insert(segs.end(), lines.begin(), lines.end());

    std::vector<P> points(area.begin(), area.end());
    std::vector<std::vector<std::pair<double, int>>> on(segs.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        on[i].push_back({0.0, static_cast<int>(i)});
        on[i].push_back({1.0, static_cast<int>((i + 1) % n)});
    }
    for (std::size_t k = n; k < segs.size(); ++k)
        for (int end = 0; end < 2; ++end)
        {
            const P p = end == 0 ? segs[k].a : segs[k].b;
            points.push_back(p);
            const int id = static_cast<int>(points.size() - 1);
            on[k].push_back({static_cast<double>(end), id});
            for (std::size_t j = 0; j < segs.size(); ++j)
            {
                double off = 0.0;
                const double t = j == k ? -1.0 : Foot(p, segs[j], off);
                if (t > 0.0 && t < 1.0 && off <= touch)
                    on[j].push_back({t, id});
            }
        }
    for (std::size_t i = 0; i < segs.size(); ++i)
        for (std::size_t j = i + 1; j < segs.size(); ++j)
        {
            double t = 0, u = 0;
            if (!Crossing(segs[i], segs[j], t, u))
                continue;
            // A T-junction counts once, as the end already placed.
            const double lenI = Dist(segs[i].a, segs[i].b), lenJ = Dist(segs[j].a, segs[j].b);
            if (std::min(t, 1 - t) * lenI <= touch || std::min(u, 1 - u) * lenJ <= touch)
                continue;
            points.push_back({segs[i].a.x + t * (segs[i].b.x - segs[i].a.x),
                              segs[i].a.y + t * (segs[i].b.y - segs[i].a.y)});
            on[i].push_back({t, static_cast<int>(points.size() - 1)});
            on[j].push_back({u, static_cast<int>(points.size() - 1)});
        }

    std::vector<std::vector<int>> adj(points.size());
    for (std::size_t k = 0; k < segs.size(); ++k)
    {
        std::sort(on[k].begin(), on[k].end());
        for (std::size_t m = 1; m < on[k].size(); ++m)
        {
            const int a = on[k][m - 1].second, b = on[k][m].second;
            const P mid{(points[a].x + points[b].x) / 2, (points[a].y + points[b].y) / 2};
            if (k >= n && !Inside(area, mid))
                continue;
            adj[a].push_back(b);
            adj[b].push_back(a);
        }
    }
    for (bool changed = true; changed;) // dangling ends go
    {
        changed = false;
        for (std::size_t v = 0; v < adj.size(); ++v)
            if (adj[v].size() == 1)
            {
                const int w = adj[v][0];
                adj[v].clear();
                adj[w].erase(std::find(adj[w].begin(), adj[w].end(), static_cast<int>(v)));
                changed = true;
            }
    }
    for (std::size_t v = 0; v < adj.size(); ++v)
        std::sort(adj[v].begin(), adj[v].end(), [&](int a, int b) {
            return std::atan2(points[a].y - points[v].y, points[a].x - points[v].x) <
                   std::atan2(points[b].y - points[v].y, points[b].x - points[v].x);
        });
    std::map<std::pair<int, int>, bool> walked;
    std::vector<std::vector<P>> faces;
    for (std::size_t v = 0; v < adj.size(); ++v)
        for (int w : adj[v])
        {
            if (walked.count({static_cast<int>(v), w}))
                continue;
            std::vector<P> ring;
            int a = static_cast<int>(v), b = w;
            while (!walked.count({a, b}))
            {
                walked[{a, b}] = true;
                ring.push_back(points[a]);
                const std::vector<int>& around = adj[b];
                const std::size_t back = std::find(around.begin(), around.end(), a) - around.begin();
                const int c = around[(back + around.size() - 1) % around.size()];
                a = b;
                b = c;
            }
            if (SignedArea(ring) > 0)
                faces.push_back(ring);
        }
    return faces;
}

// ---------------------------------------------------------------------------
// The drawings, in units of the side, then scaled and moved.

enum class Kind
{
    kLinesAcross, // 1 to 4 random lines across the square
    kTJunctions,  // a long line across, with stems ending on it
    kGrid,        // 9 by 9 slightly tilted lines: 100 faces
};

struct Drawing
{
    std::vector<P> area;
    std::vector<S> lines;
};

P At(double x, double y, double side, double offset)
{
    return {offset + x * side, offset + y * side};
}

// A point on the segment a-b at t, computed in drawing coordinates as a
// drafter's software would.
P OnSegment(P a, P b, double t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

Drawing MakeDrawing(Kind kind, Rng& rng, double side, double offset)
{
    Drawing d;
    d.area = {At(0, 0, side, offset), At(1, 0, side, offset), At(1, 1, side, offset), At(0, 1, side, offset)};
    auto across = [&](bool horizontal, double at, double tilt) {
        const double a = at - tilt, b = at + tilt;
        return horizontal ? S{At(-0.1, a, side, offset), At(1.1, b, side, offset)}
                          : S{At(a, -0.1, side, offset), At(b, 1.1, side, offset)};
    };
    switch (kind)
    {
    case Kind::kLinesAcross:
    {
        const int count = 1 + static_cast<int>(rng.Unit() * 4);
        for (int i = 0; i < count; ++i)
            d.lines.push_back(across(rng.Unit() < 0.5, rng.Real(0.1, 0.9), rng.Real(-0.08, 0.08)));
        break;
    }
    case Kind::kTJunctions:
    {
        const S main = across(true, rng.Real(0.35, 0.65), rng.Real(-0.1, 0.1));
        d.lines.push_back(main);
        const int stems = 1 + static_cast<int>(rng.Unit() * 3);
        for (int i = 0; i < stems; ++i)
        {
            // Stems at well separated places, up or down, ending on the line.
            const double t = (i + rng.Real(0.3, 0.7)) / stems * (1.0 / 1.2) + 0.1 / 1.2;
            const P foot = OnSegment(main.a, main.b, t);
            const double up = rng.Unit() < 0.5 ? 1.2 : -1.2;
            d.lines.push_back({foot, {foot.x + rng.Real(-0.1, 0.1) * side, foot.y + up * side}});
        }
        break;
    }
    case Kind::kGrid:
        for (int i = 1; i <= 9; ++i)
        {
            d.lines.push_back(across(true, i / 10.0 + rng.Real(-0.02, 0.02), rng.Real(-0.01, 0.01)));
            d.lines.push_back(across(false, i / 10.0 + rng.Real(-0.02, 0.02), rng.Real(-0.01, 0.01)));
        }
        break;
    }
    return d;
}

struct ScaleCase
{
    const char* name;
    Kind kind;
    double side;
    double offset;
    int trials;
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    static const char* const kinds[] = {"lines across", "T-junctions", "grid"};
    *os << kinds[static_cast<int>(c.kind)] << ", side " << c.side << " at offset " << c.offset << ", " << c.trials
        << " trials";
}

const ScaleCase kScaleCases[] = {
    {"LinesSide1e3", Kind::kLinesAcross, 1e3, 0, 25},
    {"LinesSide1e6", Kind::kLinesAcross, 1e6, 0, 25},
    {"LinesSide1e7", Kind::kLinesAcross, 1e7, 0, 25},
    {"LinesSide1e8", Kind::kLinesAcross, 1e8, 0, 25},
    {"LinesSide1e6At2e8", Kind::kLinesAcross, 1e6, 2e8, 25},
    {"LinesSide1e8At2e8", Kind::kLinesAcross, 1e8, 2e8, 25},
    {"TeesSide1e3", Kind::kTJunctions, 1e3, 0, 20},
    {"TeesSide1e6", Kind::kTJunctions, 1.6e6, 0, 20},
    {"TeesSide1e8", Kind::kTJunctions, 1e8, 0, 20},
    {"TeesSide1e7At2e8", Kind::kTJunctions, 1e7, 2e8, 20},
    {"TeesSide1e8At2e8", Kind::kTJunctions, 1e8, 2e8, 20},
    {"GridSide1e3", Kind::kGrid, 1e3, 0, 3},
    {"GridSide1e6", Kind::kGrid, 1e6, 0, 3},
    {"GridSide1e8", Kind::kGrid, 1e8, 0, 3},
    {"GridSide1e8At2e8", Kind::kGrid, 1e8, 2e8, 3},
};

class SplitScaleTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<ScaleCase>
{
};

std::string Text(const Drawing& d)
{
    char buf[128];
    std::string s = "lines";
    for (const S& l : d.lines)
    {
        std::snprintf(buf, sizeof buf, " (%.17g %.17g)-(%.17g %.17g)", l.a.x, l.a.y, l.b.x, l.b.y);
        s += buf;
    }
    return s;
}

TEST_P(SplitScaleTest, FacesMatchAPlainFaceEnumeration)
{
    const ScaleCase& c = GetParam();
    Rng rng(static_cast<std::uint64_t>(c.side) + static_cast<std::uint64_t>(c.kind) * 7919 +
            static_cast<std::uint64_t>(std::fabs(c.offset) / 1e3));
    // Rounding of the faces' vertices: the engine's snapping distance, or
    // the spacing of doubles at the drawing's coordinates.
    const double magnitude = std::max(std::fabs(c.offset - 0.2 * c.side), std::fabs(c.offset + 1.2 * c.side));
    const double tol = std::max(2e-3, 1e-12 * magnitude);
    for (int trial = 0; trial < c.trials; ++trial)
    {
        const Drawing d = MakeDrawing(c.kind, rng, c.side, c.offset);
        const std::vector<std::vector<P>> expected = EnumerateFaces(d.area, d.lines, 1e-9 * magnitude);

        qvlhost::NewDrawing();
        qvlhost::ClearRecords();
        Points outline;
        for (const P& p : d.area)
            outline.emplace_back(p.x, p.y);
        const AcDbObjectId areaId = AddArea(outline);
        std::vector<AcDbObjectId> lineIds;
        for (const S& l : d.lines)
            lineIds.push_back(AddLine({{l.a.x, l.a.y}, {l.b.x, l.b.y}}));
        Call(L"qvl_trim_4", {Names({areaId}), Names(lineIds)});
        const std::vector<AcDbObjectId> ids = AnswerIds();
        const std::string label = "trial " + std::to_string(trial) + ": " + Text(d);
        EXPECT_TRUE(qvltest::MessageTexts().empty()) << label;

        std::vector<Points> faces;
        for (const AcDbObjectId& id : ids)
            faces.push_back(qvltest::Vertices(id));
        ASSERT_EQ(faces.size(), expected.size()) << label;
        std::vector<bool> used(faces.size(), false);
        for (const std::vector<P>& ring : expected)
        {
            Points want;
            for (const P& p : ring)
                want.emplace_back(p.x, p.y);
            bool found = false;
            for (std::size_t i = 0; i < faces.size() && !found; ++i)
                if (!used[i] && SameRing(faces[i], want, tol))
                    used[i] = found = true;
            ASSERT_TRUE(found) << label << ": no face matches the enumerated " << Describe(want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SplitScaleTest, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

// The drawing of the report: a line across a square 1e6 wide, which the
// split once dropped, answering the square itself with an extra vertex.
TEST_F(SplitScaleTest, ALineAcrossASquare1e6WideCutsItInTwo)
{
    const AcDbObjectId area = AddArea(Rect(0, 0, 1e6, 1e6));
    const AcDbObjectId line = AddLine({{-100000, 145241.09}, {1100000, 167897.6}});
    Call(L"qvl_trim_4", {Names({area}), Names({line})});
    const std::vector<AcDbObjectId> ids = AnswerIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NEAR(TotalArea(ids), 1e12, 1e-3);
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

// Beyond the range the engine resolves (2^31 across, coordinates within
// 2^31) faces would come out wrong or lines vanish: a crossed area is left
// as it is, nothing is written for it, and it is counted in the call's one
// message. An area in range in the same call is split as usual, and an area
// beyond the range that no line crosses is not counted.
struct BeyondCase
{
    const char* name;
    Points area;
    Points line;
};

void PrintTo(const BeyondCase& c, std::ostream* os)
{
    *os << c.name << ": area " << Describe(c.area) << ", line " << Describe(c.line);
}

const BeyondCase kBeyondCases[] = {
    {"Extent4e9", Rect(-2e9, -2e9, 2e9, 2e9), {{-2.5e9, 1e8}, {2.5e9, 3e8}}},
    {"Square10AtOffset1e12", Rect(1e12, 1e12, 1e12 + 10, 1e12 + 10), {{1e12 - 1, 1e12 + 3}, {1e12 + 11, 1e12 + 4}}},
    {"Extent1e15", Rect(0, 0, 1e15, 1e15), {{-1e14, 1.4e14}, {1.1e15, 1.7e14}}},
    {"VertexAt1e149", {{100, 0}, {110, 0}, {1e149, 1e149}, {100, 10}}, {{99, 5}, {111, 5}}},
};

class SplitBeyondRangeTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<BeyondCase>
{
};

TEST_P(SplitBeyondRangeTest, TheAreaIsLeftAsItIsAndCounted)
{
    const BeyondCase& c = GetParam();
    const AcDbObjectId far = AddArea(c.area);
    const AcDbObjectId farLine = AddLine(c.line);
    // Beyond the range as well, but no line reaches it.
    const AcDbObjectId untouched = AddArea(Rect(5e12, 5e12, 5e12 + 10, 5e12 + 10));
    const AcDbObjectId near = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId nearLine = AddLine({{-1, 5}, {11, 6}});
    Call(L"qvl_trim_4", {Names({far, untouched, near}), Names({farLine, nearLine})});
    const std::vector<AcDbObjectId> ids = AnswerIds();

    // Only the faces of the area in range: two, inside it.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NEAR(TotalArea(ids), 100.0, 1e-9);
    for (const AcDbObjectId& id : ids)
        for (const AcGePoint2d& p : qvltest::Vertices(id))
            EXPECT_TRUE(p.x >= 0 && p.x <= 10 && p.y >= 0 && p.y <= 10) << Describe(qvltest::Vertices(id));
    EXPECT_EQ(qvltest::Vertices(far), c.area);
    EXPECT_TRUE(IsClosed(far));
    const std::vector<std::wstring> texts = qvltest::MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts.front().find(L"qvl_trim_4"), std::wstring::npos);
    EXPECT_EQ(texts.front().substr(texts.front().size() - 3), L": 1") << Narrow(texts.front());
}

INSTANTIATE_TEST_SUITE_P(Beyond, SplitBeyondRangeTest, ::testing::ValuesIn(kBeyondCases),
                         [](const ::testing::TestParamInfo<BeyondCase>& info) { return info.param.name; });

} // namespace
