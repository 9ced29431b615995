// The faces of the split checked against the plain planar-graph face
// enumeration of qvl_face_oracle.h: random linework across random convex and
// concave areas, with every crossing, end and vertex kept well apart from
// one another (far beyond the engine's snapping distance), so that the
// faces are determined by the geometry alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qvl_face_oracle.h"
#include "qvl_structured_linework.h"
#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvltest::Names;

using P = qvlfaces::Pt;
struct S
{
    P a, b;
};

// Separation between any two special points (ends, crossings, vertices)
// and between an end or vertex and any other segment.
constexpr double kApart = 0.02;
// Smallest sine of a crossing angle.
constexpr double kMinSine = 0.05;

using qvlfaces::Dist;
using qvlfaces::Inside;
using qvlfaces::Rng;
using qvlfaces::SignedArea;

double Cross(P o, P a, P b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double SegDist(P p, const S& s)
{
    return qvlfaces::SegmentDistance(p, s.a, s.b);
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

// ---------------------------------------------------------------------------
// The plain face enumeration: the shared one, with every point exact (ends
// drawn on a point are that point) and faces of any area kept.

struct Oracle
{
    std::vector<std::vector<P>> faces; // bounded faces as rings, without holes
    bool islands = false;              // some face holds an island or a loop hanging into it
};

Oracle EnumerateFaces(const std::vector<P>& area, const std::vector<S>& lines)
{
    std::vector<qvlfaces::Polyline> polylines;
    for (const S& l : lines)
        polylines.push_back({{l.a, l.b}, false});
    const qvlfaces::FaceOracle faces = qvlfaces::EnumerateFaces(area, polylines, 1e-9, 1e-6);
    return {faces.faces, faces.holes};
}

// ---------------------------------------------------------------------------
// Random drawings

std::vector<P> RandomArea(Rng& rng, bool convex)
{
    // Star-shaped around (5, 5): one vertex in each of n equal sectors, at
    // increasing angles less than pi apart, so the ring is simple and goes
    // round the centre; equal radii make it convex.
    const int n = rng.Int(4, 9);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i)
        angles.push_back(2 * M_PI * (i + rng.Real(0.1, 0.9)) / n);
    std::vector<P> ring;
    for (double a : angles)
    {
        const double r = convex ? 4.5 : rng.Real(1.5, 5.0);
        ring.push_back({5 + r * std::cos(a), 5 + r * std::sin(a)});
    }
    return ring;
}

// Whether every special point stands well apart from the others and from
// every segment it does not lie on, and crossings are not too flat.
bool WellApart(const std::vector<P>& area, const std::vector<S>& lines)
{
    std::vector<S> segs;
    for (std::size_t i = 0; i < area.size(); ++i)
        segs.push_back({area[i], area[(i + 1) % area.size()]});
    const std::size_t n = segs.size();
    segs.insert(segs.end(), lines.begin(), lines.end());
    if (std::fabs(SignedArea(area)) < 1.0)
        return false;
    for (std::size_t i = 0; i < n; ++i) // no sliver corners
        if (Dist(area[i], area[(i + 1) % n]) < 0.3 ||
            std::fabs(Cross(area[i], area[(i + 1) % n], area[(i + 2) % n])) <
                kMinSine * Dist(area[i], area[(i + 1) % n]) * Dist(area[(i + 1) % n], area[(i + 2) % n]))
            return false;

    std::vector<P> special(area.begin(), area.end());
    std::vector<std::pair<P, std::pair<std::size_t, std::size_t>>> owned; // point, the segments it lies on
    for (std::size_t i = 0; i < n; ++i)
        owned.push_back({area[i], {i, (i + n - 1) % n}});
    for (std::size_t k = n; k < segs.size(); ++k)
    {
        owned.push_back({segs[k].a, {k, k}});
        owned.push_back({segs[k].b, {k, k}});
    }
    for (std::size_t i = 0; i < segs.size(); ++i)
        for (std::size_t j = i + 1; j < segs.size(); ++j)
        {
            double t = 0, u = 0;
            const bool adjacent = i < n && j < n && (j == i + 1 || (i == 0 && j == n - 1));
            if (adjacent)
                continue;
            if (Crossing(segs[i], segs[j], t, u))
            {
                const double li = Dist(segs[i].a, segs[i].b), lj = Dist(segs[j].a, segs[j].b);
                const double sine = std::fabs((segs[i].b.x - segs[i].a.x) * (segs[j].b.y - segs[j].a.y) -
                                              (segs[i].b.y - segs[i].a.y) * (segs[j].b.x - segs[j].a.x)) /
                                    (li * lj);
                if (sine < kMinSine)
                    return false;
                owned.push_back({{segs[i].a.x + t * (segs[i].b.x - segs[i].a.x),
                                  segs[i].a.y + t * (segs[i].b.y - segs[i].a.y)},
                                 {i, j}});
            }
        }
    for (std::size_t a = 0; a < owned.size(); ++a)
    {
        for (std::size_t b = a + 1; b < owned.size(); ++b)
            if (Dist(owned[a].first, owned[b].first) < kApart)
                return false;
        for (std::size_t k = 0; k < segs.size(); ++k)
            if (k != owned[a].second.first && k != owned[a].second.second &&
                SegDist(owned[a].first, segs[k]) < kApart)
                return false;
    }
    return true;
}

std::vector<S> RandomLines(Rng& rng)
{
    std::vector<S> lines;
    const int count = rng.Int(1, 6);
    for (int i = 0; i < count; ++i)
        lines.push_back({{rng.Real(-1, 11), rng.Real(-1, 11)}, {rng.Real(-1, 11), rng.Real(-1, 11)}});
    return lines;
}

bool SameFace(const Points& face, const std::vector<P>& ring)
{
    Points expected;
    for (const P& p : ring)
        expected.emplace_back(p.x, p.y);
    return SameRing(face, expected, 1e-5);
}

std::string Text(const std::vector<P>& area, const std::vector<S>& lines)
{
    std::string s = "area";
    for (const P& p : area)
        s += " (" + std::to_string(p.x) + " " + std::to_string(p.y) + ")";
    s += " lines";
    for (const S& l : lines)
        s += " (" + std::to_string(l.a.x) + " " + std::to_string(l.a.y) + ")-(" + std::to_string(l.b.x) + " " +
             std::to_string(l.b.y) + ")";
    return s;
}

class SplitOracleTest : public qvltest::ModuleTest
{
};

TEST_F(SplitOracleTest, FacesMatchAPlainFaceEnumeration)
{
    int drawings = 0, withIslands = 0, multiFace = 0;
    Rng rng(20261217);
    for (int attempt = 0; attempt < 4000 && drawings < 120; ++attempt)
    {
        const bool convex = attempt % 2 == 0;
        const std::vector<P> area = RandomArea(rng, convex);
        std::vector<S> lines = RandomLines(rng);
        if (attempt % 4 == 1)
        {
            // A small triangle near the middle, drawn as three lines that
            // run on past its corners: an island unless a line reaches it.
            const double turn = rng.Real(0, 2 * M_PI), cx = rng.Real(4.6, 5.4), cy = rng.Real(4.6, 5.4);
            P v[3];
            for (int i = 0; i < 3; ++i)
                v[i] = {cx + 0.6 * std::cos(turn + 2 * M_PI * i / 3), cy + 0.6 * std::sin(turn + 2 * M_PI * i / 3)};
            for (int i = 0; i < 3; ++i)
            {
                const P a = v[i], b = v[(i + 1) % 3];
                const double dx = (b.x - a.x) / Dist(a, b) * 0.3, dy = (b.y - a.y) / Dist(a, b) * 0.3;
                lines.push_back({{a.x - dx, a.y - dy}, {b.x + dx, b.y + dy}});
            }
        }
        if (!WellApart(area, lines))
            continue;
        const Oracle oracle = EnumerateFaces(area, lines);
        ++drawings;
        withIslands += oracle.islands;
        multiFace += oracle.faces.size() > 1;

        qvlhost::NewDrawing();
        qvlhost::ClearRecords();
        Points outline;
        for (const P& p : area)
            outline.emplace_back(p.x, p.y);
        const AcDbObjectId areaId = AddArea(outline);
        std::vector<AcDbObjectId> lineIds;
        for (const S& l : lines)
            lineIds.push_back(AddLine({{l.a.x, l.a.y}, {l.b.x, l.b.y}}));
        Call(L"qvl_trim_4", {Names({areaId}), Names(lineIds)});
        const std::vector<AcDbObjectId> ids = AnswerIds();
        const std::string label = std::string(convex ? "convex " : "concave ") + Text(area, lines);

        // Lines that do not reach the area's interior leave it unanswered;
        // otherwise its faces are those of the enumeration.
        std::vector<Points> faces;
        for (const AcDbObjectId& id : ids)
            faces.push_back(qvltest::Vertices(id));
        bool reaches = false;
        for (const S& l : lines)
        {
            reaches = reaches || Inside(area, l.a) || Inside(area, l.b);
            for (std::size_t i = 0; i < area.size() && !reaches; ++i)
            {
                double t = 0, u = 0;
                reaches = Crossing(l, S{area[i], area[(i + 1) % area.size()]}, t, u);
            }
        }
        if (!reaches)
        {
            EXPECT_TRUE(ids.empty()) << label;
            continue;
        }
        ASSERT_EQ(faces.size(), oracle.faces.size()) << label;
        std::vector<bool> used(faces.size(), false);
        for (const std::vector<P>& ring : oracle.faces)
        {
            bool found = false;
            for (std::size_t i = 0; i < faces.size() && !found; ++i)
                if (!used[i] && SameFace(faces[i], ring))
                    used[i] = found = true;
            if (!found)
            {
                std::string text;
                for (const Points& face : faces)
                    text += "\n  split:      " + Describe(face);
                for (const std::vector<P>& expected : oracle.faces)
                {
                    text += "\n  enumerated:";
                    for (const P& p : expected)
                        text += " (" + std::to_string(p.x) + " " + std::to_string(p.y) + ")";
                }
                FAIL() << label << ": a face of the enumeration is missing" << text;
            }
        }

        if (oracle.islands)
            continue;
        // Without islands the faces tile the area: their areas add up to
        // the area's, and every point of the area away from the linework
        // lies in exactly one face.
        double sum = 0.0;
        std::vector<std::vector<P>> rings;
        for (const Points& face : faces)
        {
            std::vector<P> ring;
            for (const AcGePoint2d& p : face)
                ring.push_back({p.x, p.y});
            sum += std::fabs(SignedArea(ring));
            rings.push_back(ring);
        }
        EXPECT_NEAR(sum, std::fabs(SignedArea(area)), 1e-6) << label;
        std::vector<S> all = lines;
        for (std::size_t i = 0; i < area.size(); ++i)
            all.push_back({area[i], area[(i + 1) % area.size()]});
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j)
            {
                const P q{(i + 0.5) / 4.0, (j + 0.5) / 4.0};
                bool nearLine = false;
                for (const S& l : all)
                    nearLine = nearLine || SegDist(q, l) < 1e-3;
                if (nearLine || !Inside(area, q))
                    continue;
                int in = 0;
                for (const std::vector<P>& ring : rings)
                    in += Inside(ring, q) ? 1 : 0;
                EXPECT_EQ(in, 1) << label << ": (" << q.x << " " << q.y << ") lies in " << in << " faces";
            }
    }
    // The sweep reaches what it is meant to check.
    EXPECT_GE(drawings, 100);
    EXPECT_GE(multiFace, 50);
    EXPECT_GE(withIslands, 1);
}

// ---------------------------------------------------------------------------
// Islands on bridges and loops hanging at one point: drawn with exact
// incidences (a bridge runs from vertex to vertex, a hanging triangle shares
// one vertex) and no crossing at all, so the faces are those of the
// enumeration and nothing depends on snapping.

struct Island
{
    P v[3];
};

Island Triangle(P c, double size, double turn)
{
    Island t;
    for (int i = 0; i < 3; ++i)
        t.v[i] = {c.x + size * std::cos(turn + 2 * M_PI * i / 3), c.y + size * std::sin(turn + 2 * M_PI * i / 3)};
    return t;
}

// A triangle with corner `at`, pointing from it towards `towards`.
Island HangingTriangle(P at, P towards, double size, double spread)
{
    const double a = std::atan2(towards.y - at.y, towards.x - at.x);
    Island t;
    t.v[0] = at;
    t.v[1] = {at.x + size * std::cos(a - spread), at.y + size * std::sin(a - spread)};
    t.v[2] = {at.x + size * std::cos(a + spread), at.y + size * std::sin(a + spread)};
    return t;
}

// Whether any two of the segments cross or touch other than at a shared end.
bool AnyContact(const std::vector<S>& segs)
{
    for (std::size_t i = 0; i < segs.size(); ++i)
        for (std::size_t j = i + 1; j < segs.size(); ++j)
        {
            const S& s = segs[i];
            const S& r = segs[j];
            auto same = [](P a, P b) { return a.x == b.x && a.y == b.y; };
            double t = 0, u = 0;
            if (Crossing(s, r, t, u))
                return true;
            // An end of one near the other (a T-junction or a near miss).
            for (P p : {s.a, s.b})
                if (!same(p, r.a) && !same(p, r.b) && SegDist(p, r) < kApart)
                    return true;
            for (P p : {r.a, r.b})
                if (!same(p, s.a) && !same(p, s.b) && SegDist(p, s) < kApart)
                    return true;
        }
    return false;
}

TEST_F(SplitOracleTest, BridgedIslandsAndHangingLoopsMatchTheEnumeration)
{
    int drawings = 0, hanging = 0, bridged = 0;
    Rng rng(16020261);
    for (int attempt = 0; attempt < 3000 && drawings < 80; ++attempt)
    {
        // A convex area round (5, 5).
        const int n = rng.Int(5, 9);
        std::vector<P> area;
        for (int i = 0; i < n; ++i)
        {
            const double a = 2 * M_PI * (i + rng.Real(0.3, 0.7)) / n;
            area.push_back({5 + 4.5 * std::cos(a), 5 + 4.5 * std::sin(a)});
        }
        // Closed polylines (islands and hanging loops) and open ones
        // (bridges, of one or two segments, and chords).
        std::vector<std::vector<P>> closed, open;
        std::vector<Island> islands;
        const int count = rng.Int(1, 4);
        int hangs = 0, bridges = 0;
        for (int k = 0; k < count; ++k)
        {
            const P c{rng.Real(2.5, 7.5), rng.Real(2.5, 7.5)};
            const Island t = Triangle(c, rng.Real(0.3, 0.7), rng.Real(0, 2 * M_PI));
            islands.push_back(t);
            closed.push_back({t.v[0], t.v[1], t.v[2]});
            const int how = rng.Int(0, 4);
            const P corner = t.v[rng.Int(0, 2)];
            if (how == 0 || how == 1)
            {
                // A bridge to a vertex of the outline or of an earlier island.
                const P to = (how == 0 || k == 0) ? area[rng.Int(0, n - 1)] : islands[rng.Int(0, k - 1)].v[rng.Int(0, 2)];
                if (rng.Int(0, 1) == 0)
                    open.push_back({corner, to});
                else
                    open.push_back({corner, {(corner.x + to.x) / 2 + rng.Real(-0.3, 0.3),
                                             (corner.y + to.y) / 2 + rng.Real(-0.3, 0.3)}, to});
                ++bridges;
            }
            else if (how == 2)
            {
                // A loop hanging into the island from its corner.
                const P centre{(t.v[0].x + t.v[1].x + t.v[2].x) / 3, (t.v[0].y + t.v[1].y + t.v[2].y) / 3};
                const Island h = HangingTriangle(corner, centre, 0.5 * Dist(corner, centre), 0.25);
                closed.push_back({h.v[0], h.v[1], h.v[2]});
                ++hangs;
            }
            // how 3, 4: an island on its own.
        }
        // Loops hanging into the area at a vertex of its outline.
        if (rng.Int(0, 1) == 0)
        {
            const Island h = HangingTriangle(area[rng.Int(0, n - 1)], {5, 5}, rng.Real(0.8, 1.6), rng.Real(0.1, 0.3));
            closed.push_back({h.v[0], h.v[1], h.v[2]});
            ++hangs;
        }
        // A chord between two vertices of the outline.
        if (rng.Int(0, 2) == 0)
        {
            const int i = rng.Int(0, n - 1);
            open.push_back({area[i], area[(i + rng.Int(2, n - 2)) % n]});
        }

        std::vector<S> segs;
        for (std::size_t i = 0; i < area.size(); ++i)
            segs.push_back({area[i], area[(i + 1) % area.size()]});
        std::vector<S> lines;
        for (const std::vector<P>& ring : closed)
            for (std::size_t i = 0; i < ring.size(); ++i)
                lines.push_back({ring[i], ring[(i + 1) % ring.size()]});
        for (const std::vector<P>& chain : open)
            for (std::size_t i = 1; i < chain.size(); ++i)
                lines.push_back({chain[i - 1], chain[i]});
        segs.insert(segs.end(), lines.begin(), lines.end());
        bool outside = false;
        for (const std::vector<P>& ring : closed)
            for (const P& p : ring)
                outside = outside || (!Inside(area, p) && std::find_if(area.begin(), area.end(), [p](P q) {
                                                              return q.x == p.x && q.y == p.y;
                                                          }) == area.end());
        if (outside || AnyContact(segs))
            continue;
        const Oracle oracle = EnumerateFaces(area, lines);
        ++drawings;
        hanging += hangs > 0;
        bridged += bridges > 0;

        qvlhost::NewDrawing();
        qvlhost::ClearRecords();
        Points outline;
        for (const P& p : area)
            outline.emplace_back(p.x, p.y);
        const AcDbObjectId areaId = AddArea(outline);
        std::vector<AcDbObjectId> lineIds;
        auto add = [&lineIds](const std::vector<P>& pts, bool isClosed) {
            Points points;
            for (const P& p : pts)
                points.emplace_back(p.x, p.y);
            lineIds.push_back(qvltest::AddPolyline(points, isClosed));
        };
        for (const std::vector<P>& ring : closed)
            add(ring, true);
        for (const std::vector<P>& chain : open)
            add(chain, false);
        Call(L"qvl_trim_4", {Names({areaId}), Names(lineIds)});
        const std::vector<AcDbObjectId> ids = AnswerIds();
        const std::string label = Text(area, lines);
        EXPECT_TRUE(qvltest::MessageTexts().empty()) << label;

        std::vector<Points> faces;
        for (const AcDbObjectId& id : ids)
            faces.push_back(qvltest::Vertices(id));
        std::string text;
        for (const Points& face : faces)
            text += "\n  split:      " + Describe(face);
        for (const std::vector<P>& expected : oracle.faces)
        {
            text += "\n  enumerated:";
            for (const P& p : expected)
                text += " (" + std::to_string(p.x) + " " + std::to_string(p.y) + ")";
        }
        ASSERT_EQ(faces.size(), oracle.faces.size()) << label << text;
        std::vector<bool> used(faces.size(), false);
        for (const std::vector<P>& ring : oracle.faces)
        {
            bool found = false;
            for (std::size_t i = 0; i < faces.size() && !found; ++i)
                if (!used[i] && SameFace(faces[i], ring))
                    used[i] = found = true;
            ASSERT_TRUE(found) << label << ": a face of the enumeration is missing" << text;
        }
    }
    EXPECT_GE(drawings, 60);
    EXPECT_GE(hanging, 20);
    EXPECT_GE(bridged, 20);
}

} // namespace

namespace
{

// The oracle's ring comparison: the same outline from any start vertex, in
// either direction, with vertices that run straight through; not a ring
// moved or reshaped beyond the tolerance, even with the same area.
struct OutlineCase
{
    const char* name;
    qvlfaces::Ring actual;
    bool same;
};

void PrintTo(const OutlineCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.actual.size() << " vertices, " << (c.same ? "same" : "not the same") << ")";
}

const qvlfaces::Ring kPentagon = {{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}};

const OutlineCase kOutlineCases[] = {
    {"Identical", kPentagon, true},
    {"OtherStart", {{5, 3}, {2, 5}, {-1, 3}, {0, 0}, {4, 0}}, true},
    {"Reversed", {{0, 0}, {-1, 3}, {2, 5}, {5, 3}, {4, 0}}, true},
    {"ReversedFromAnotherStart", {{2, 5}, {5, 3}, {4, 0}, {0, 0}, {-1, 3}}, true},
    {"StraightThroughVertexAndRepeat", {{4, 0}, {4.5, 1.5}, {5, 3}, {5, 3}, {2, 5}, {-1, 3}, {0, 0}, {2, 0}}, true},
    {"WithinTolerance", {{0, 1e-7}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}}, true},
    {"OneVertexMoved", {{0, 0}, {4, 0}, {5, 3.1}, {2, 5}, {-1, 3}}, false},
    {"Translated", {{0.01, 0}, {4.01, 0}, {5.01, 3}, {2.01, 5}, {-0.99, 3}}, false},
    // The same corners joined in another order enclose another area.
    {"CornersInAnotherOrder", {{0, 0}, {5, 3}, {4, 0}, {2, 5}, {-1, 3}}, false},
    {"AVertexMissing", {{0, 0}, {4, 0}, {5, 3}, {2, 5}}, false},
};

class OracleOutlineTest : public ::testing::TestWithParam<OutlineCase>
{
};

TEST_P(OracleOutlineTest, ComparesRingsAsPointSets)
{
    const OutlineCase& c = GetParam();
    EXPECT_EQ(qvlfaces::SameOutline(c.actual, kPentagon, 1e-6), c.same);
    EXPECT_EQ(qvlfaces::SameOutline(kPentagon, c.actual, 1e-6), c.same);
    // Far from the origin as at it.
    qvlfaces::Ring far = c.actual, pentagon = kPentagon;
    for (qvlfaces::Pt& p : far)
        p = {p.x + 5e6, p.y - 5e6};
    for (qvlfaces::Pt& p : pentagon)
        p = {p.x + 5e6, p.y - 5e6};
    EXPECT_EQ(qvlfaces::SameOutline(far, pentagon, 1e-6), c.same);
}

INSTANTIATE_TEST_SUITE_P(Rings, OracleOutlineTest, ::testing::ValuesIn(kOutlineCases),
                         [](const ::testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.name); });

} // namespace
