// Gap closing on random linework whose ends are jittered, checked with plain
// code independent of the engine:
// - no linework is lost: every point of an input line (away from its ends)
//   lies within kTolSnap of an element of the result;
// - no two free ends (end positions that no other element end shares within
//   kTolPoint) lie closer than kTolSnap, unless the rules keep them free:
//   the two are the ends of one chain of short elements (a point chain's
//   first and last point), or one of them lies inside the outline of the
//   ends that were joined around it (an end that a hull's outline walk left
//   inside the hull);
// - the hull registry is empty afterwards.
// The intersection stage runs first, as the split command runs it.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QvlCleanup.h"
#include "QvlConvexHull.h"
#include "QvlGapClosing.h"
#include "QvlIntersections.h"
#include "test_element_util.h"

namespace
{

using qvltest::OwnedList;

struct Seg
{
    AcGePoint2d a, b;
};

AcGePoint2d Jitter(std::mt19937_64& rng, const AcGePoint2d& p, double radius)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double r = radius * std::sqrt(unit(rng));
    const double t = 2.0 * M_PI * unit(rng);
    return AcGePoint2d(p.x + r * std::cos(t), p.y + r * std::sin(t));
}

// A grid of unit segments, each drawn on its own, every end moved by up to
// 0.0008: each node is a cluster of up to four ends. Some random lines of
// 0.002 to 0.05 scattered over a corner of the grid add crossings, T-joints
// and clusters of other shapes.
std::vector<Seg> JitteredLinework(std::uint64_t seed, int nodes)
{
    std::mt19937_64 rng(seed);
    std::vector<Seg> lines;
    for (int i = 0; i < nodes; ++i)
    {
        for (int j = 0; j < nodes; ++j)
        {
            if (i + 1 < nodes)
                lines.push_back({Jitter(rng, AcGePoint2d(i, j), 0.0008), Jitter(rng, AcGePoint2d(i + 1, j), 0.0008)});
            if (j + 1 < nodes)
                lines.push_back({Jitter(rng, AcGePoint2d(i, j), 0.0008), Jitter(rng, AcGePoint2d(i, j + 1), 0.0008)});
        }
    }
    std::uniform_real_distribution<double> pos(-0.03, 0.03);
    std::uniform_real_distribution<double> len(0.002, 0.05);
    std::uniform_real_distribution<double> ang(0.0, 2.0 * M_PI);
    for (int k = 0; k < 60; ++k)
    {
        const AcGePoint2d a(1 + pos(rng), 1 + pos(rng));
        const double l = len(rng), t = ang(rng);
        lines.push_back({a, AcGePoint2d(a.x + l * std::cos(t), a.y + l * std::sin(t))});
    }
    return lines;
}

double DistanceToSegment(const AcGePoint2d& p, const AcGePoint2d& a, const AcGePoint2d& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

class GapClosingRandom : public ::testing::TestWithParam<std::uint64_t>
{
};

TEST_P(GapClosingRandom, NoLineworkLostAndNoFreeEndsLeftWithinTheSnap)
{
    const std::vector<Seg> input = JitteredLinework(GetParam(), 9);
    OwnedList list;
    for (const Seg& s : input)
        list.list.push_back(CQvlElement::ConstructFromPoints({s.a, s.b}));

    IntersectAndSplitElements(list.list);
    EXPECT_EQ(CloseElementGaps(list.list), kStatusDone);
    EXPECT_TRUE(g_hullRegistry.empty());

    std::vector<Seg> out;
    for (const CQvlElement* e : list.list)
    {
        ASSERT_EQ(e->m_type, kElementLine);
        out.push_back({e->StartPoint(), e->EndPoint()});
    }

    // No linework lost.
    for (const Seg& s : input)
    {
        for (int k = 1; k < 10; ++k)
        {
            const double t = 0.1 * k;
            const AcGePoint2d p(s.a.x + t * (s.b.x - s.a.x), s.a.y + t * (s.b.y - s.a.y));
            double best = HUGE_VAL;
            for (const Seg& o : out)
                best = std::min(best, DistanceToSegment(p, o.a, o.b));
            ASSERT_LT(best, kTolSnap) << "(" << p.x << ", " << p.y << ")";
        }
    }

    // Free ends: end positions no other end shares within kTolPoint.
    std::vector<AcGePoint2d> ends;
    for (const Seg& o : out)
    {
        ends.push_back(o.a);
        ends.push_back(o.b);
    }
    std::vector<std::size_t> byX(ends.size());
    for (std::size_t i = 0; i < byX.size(); ++i)
        byX[i] = i;
    std::sort(byX.begin(), byX.end(), [&ends](std::size_t a, std::size_t b) { return ends[a].x < ends[b].x; });
    // The ends within `radius` of p, by a window over the x order.
    auto near = [&](const AcGePoint2d& p, double radius, std::vector<std::size_t>& found) {
        found.clear();
        auto lo = std::lower_bound(byX.begin(), byX.end(), p.x - radius,
                                   [&ends](std::size_t i, double x) { return ends[i].x < x; });
        for (auto it = lo; it != byX.end() && ends[*it].x <= p.x + radius; ++it)
            if (ends[*it].distanceTo(p) <= radius)
                found.push_back(*it);
    };
    std::vector<char> isFree(ends.size(), 0);
    std::vector<std::size_t> found;
    // Local connection: the ends of each short element (no longer than
    // 2.5 x kTolSnap: outline edges, bridges, chain links) and ends within
    // kTolPoint of each other are joined.
    std::vector<std::size_t> parent(ends.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    auto root = [&parent](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    auto join = [&](std::size_t a, std::size_t b) { parent[root(a)] = root(b); };
    for (std::size_t k = 0; k < out.size(); ++k)
        if (out[k].a.distanceTo(out[k].b) <= 2.5 * kTolSnap)
            join(2 * k, 2 * k + 1);
    for (std::size_t i = 0; i < ends.size(); ++i)
    {
        near(ends[i], kTolPoint, found);
        isFree[i] = found.size() == 1;
        for (std::size_t k : found)
            join(i, k);
    }
    // An end is excused when it lies inside (or on) the convex hull of the
    // joined ends around it.
    auto insideJoined = [&](std::size_t i) {
        near(ends[i], 3 * kTolSnap, found);
        bg::model::multi_point<QvlPoint> joined;
        for (std::size_t k : found)
            if (!isFree[k])
                joined.push_back(QvlPoint(ends[k].x, ends[k].y));
        if (joined.size() < 3)
            return false;
        QvlPolygon hull;
        bg::convex_hull(joined, hull);
        const QvlPoint p(ends[i].x, ends[i].y);
        return bg::covered_by(p, hull) || bg::distance(p, hull) < 1e-9;
    };
    int freeEnds = 0;
    std::vector<std::size_t> pairs;
    for (std::size_t i = 0; i < ends.size(); ++i)
    {
        if (!isFree[i])
            continue;
        ++freeEnds;
        near(ends[i], kTolSnap, pairs);
        for (std::size_t j : pairs)
        {
            if (j <= i || !isFree[j] || ends[i].distanceTo(ends[j]) >= kTolSnap)
                continue;
            EXPECT_TRUE(root(i) == root(j) || insideJoined(i) || insideJoined(j))
                << "free ends (" << ends[i].x << ", " << ends[i].y << ") and (" << ends[j].x << ", " << ends[j].y
                << ") " << ends[i].distanceTo(ends[j]) << " apart";
        }
    }
    // The grid's outer ends stay free: the check has something to look at.
    EXPECT_GT(freeEnds, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GapClosingRandom, ::testing::Values(1u, 2u, 3u, 77u, 138u, 20261217u),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) {
                             return "seed_" + std::to_string(info.param);
                         });

} // namespace
