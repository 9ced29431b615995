// The passes over many points and segments against brute-force reading of
// their rules: the coincident end points (neighbours gathered cell by cell,
// marks set in entry order), the vector form of the grid queries, and the
// completeness of the intersection search on dense random segments (the pair
// phase passes over segments that lie clearly apart without testing them).
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QvlCleanup.h"
#include "QvlIntersections.h"
#include "QvlPointGrid.h"
#include "test_element_util.h"

using qvltest::DebugCapture;
using qvltest::Line;
using qvltest::OwnedList;
using qvltest::Point;

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Clusters of end points: each cluster holds points within 1e-7 of its
// centre, clusters lie at least 0.01 apart; some elements are point elements.
void FillClusters(OwnedList& owned, std::uint64_t seed, int elements)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> cluster(0, elements / 2);
    std::uniform_real_distribution<double> jitter(-1e-7, 1e-7);
    std::uniform_int_distribution<int> kind(0, 5);
    auto at = [&](int c) { return AcGePoint2d((c % 13) * 0.37 + jitter(rng), (c / 13) * 0.41 + jitter(rng)); };
    for (int i = 0; i < elements; ++i)
    {
        const AcGePoint2d a = at(cluster(rng));
        if (kind(rng) == 0)
        {
            owned.list.push_back(Point(a.x, a.y));
            continue;
        }
        const AcGePoint2d b = at(cluster(rng));
        owned.list.push_back(Line(a.x, a.y, b.x, b.y));
    }
}

} // namespace

TEST(FindCoincidentEndPointsScale, MarksAsTheRuleReadsInEntryOrder)
{
    for (std::uint64_t seed : {1u, 2u, 3u})
    {
        OwnedList owned;
        FillClusters(owned, seed, 400);

        // The entries as the pass makes them: lines' start and end in list
        // order, then the point elements, in their order.
        struct Entry
        {
            AcGePoint2d p;
            const CQvlElement* element;
            std::int8_t kind;
        };
        std::vector<Entry> entries;
        for (int pass = 0; pass < 2; ++pass)
            for (const CQvlElement* e : owned.list)
            {
                if (pass == 0 && e->m_type != kElementPoint)
                {
                    entries.push_back({e->StartPoint(), e, kCoincidentStart});
                    entries.push_back({e->EndPoint(), e, kCoincidentEnd});
                }
                else if (pass == 1 && e->m_type == kElementPoint)
                {
                    entries.push_back({*e->m_point, e, kCoincidentPoint});
                }
            }
        const double distance = 3 * kTolPoint;
        std::vector<bool> marked(entries.size(), false);
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            if (marked[i])
                continue;
            for (std::size_t j = 0; j < entries.size(); ++j)
                if (entries[j].element != entries[i].element && entries[i].p.distanceTo(entries[j].p) <= distance)
                    marked[j] = true;
        }
        std::vector<std::pair<int, int>> expected;
        for (std::size_t k = 0; k < entries.size(); ++k)
            if (marked[k])
                expected.emplace_back(entries[k].element->m_id, entries[k].kind);
        std::sort(expected.begin(), expected.end());

        QvlCoincidenceSet set;
        const std::uint64_t unmarked = FindCoincidentEndPoints(owned.list, distance, set);
        std::vector<std::pair<int, int>> got;
        for (const QvlCoincidence& c : set)
            got.emplace_back((*c.first)->m_id, c.second);
        EXPECT_EQ(expected, got) << "seed " << seed;
        EXPECT_EQ(entries.size() - expected.size(), unmarked) << "seed " << seed;
        EXPECT_GT(expected.size(), entries.size() / 4) << "seed " << seed << ": clusters too sparse to test";
    }
}

TEST(FindCoincidentEndPointsScale, PointsWithoutNeighboursAreReportedInEntryOrder)
{
    auto nothingFound = [](const DebugCapture& capture) {
        std::vector<std::wstring> lines;
        for (const std::wstring& line : capture.Lines())
            if (line.rfind(L"ERROR: querying out in rings", 0) == 0)
                lines.push_back(line.substr(line.find(L"Point: ")));
        return lines;
    };
    {
        // A negative distance finds nothing, not even the point itself: every
        // entry is reported, in entry order (lines' ends, then the point
        // elements), in grid coordinates (origin at (-0.5, -0.5)).
        OwnedList owned{Point(5, 5), Line(0, 0, 1, 0), Line(1, 0, 1, 1)};
        DebugCapture capture;
        QvlCoincidenceSet marked;
        EXPECT_EQ(5u, FindCoincidentEndPoints(owned.list, -1.0, marked));
        EXPECT_TRUE(marked.empty());
        const std::vector<std::wstring> expected{
            L"Point: (0.500000, 0.500000).", L"Point: (1.500000, 0.500000).", L"Point: (1.500000, 0.500000).",
            L"Point: (1.500000, 1.500000).", L"Point: (5.500000, 5.500000).",
        };
        EXPECT_EQ(expected, nothingFound(capture));
    }
    {
        // Point elements with a NaN coordinate find nothing and are reported;
        // the others are matched as usual.
        CQvlElement* second = Line(1, 0, 1, 1);
        OwnedList owned{Point(kNaN, 3.0), Line(0, 0, 1, 0), Point(kNaN, 2.0), second};
        DebugCapture capture;
        QvlCoincidenceSet marked;
        FindCoincidentEndPoints(owned.list, 3 * kTolPoint, marked);
        EXPECT_EQ(2u, nothingFound(capture).size());
        // (1, 0) is shared by the two lines: the start of the second is marked.
        ASSERT_EQ(1u, marked.size());
        EXPECT_EQ(kCoincidentStart, marked.begin()->second);
        EXPECT_EQ(second, *marked.begin()->first);
    }
}

TEST(PointGridScale, VectorAndListQueriesGiveTheSameHitsInTheSameOrder)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(0.0, 4.0);
    std::vector<QvlPointEntry> entries;
    for (int i = 0; i < 300; ++i)
        entries.emplace_back(AcGePoint2d(coord(rng), coord(rng)));
    CQvlPointGrid grid(entries);
    grid.SetQueryEntries(entries);
    for (double radius : {0.0, 0.05, 0.2})
    {
        QvlPointEntryPtrs vectorHits;
        for (std::uint64_t i = 0; i < entries.size(); ++i)
        {
            QvlPointEntryPtrList listHits;
            const std::uint64_t n = grid.QueryRadius(i, radius, listHits);
            EXPECT_EQ(n, grid.QueryRadius(i, radius, vectorHits));
            ASSERT_EQ(std::vector<QvlPointEntry*>(listHits.begin(), listHits.end()), vectorHits)
                << "entry " << i << ", radius " << radius;
            // Every hit lies within the radius, the entry itself included.
            for (const QvlPointEntry* hit : vectorHits)
                EXPECT_LE(hit->m_point.distanceTo(entries[i].m_point), radius);
            EXPECT_NE(std::find(vectorHits.begin(), vectorHits.end(), &entries[i]), vectorHits.end());
        }
    }
}

// True when the segment from `other` to `end` crosses the line of the piece
// at a clear angle at a point less than `reach` before `end`.
bool OvershootsLineOf(const AcGePoint2d& end, const AcGePoint2d& other, const CQvlElement& piece, double reach)
{
    const AcGePoint2d p = piece.StartPoint(), q = piece.EndPoint();
    const double ex = q.x - p.x, ey = q.y - p.y;
    const double dx = end.x - other.x, dy = end.y - other.y;
    const double denom = dx * ey - dy * ex;
    // Only at a clear angle (about 10 degrees or more), as the search has it.
    if (!(std::fabs(denom) >= 0.17 * std::sqrt(dx * dx + dy * dy) * std::sqrt(ex * ex + ey * ey)))
        return false;
    const double t = ((p.x - other.x) * ey - (p.y - other.y) * ex) / denom; // along other -> end
    if (!(t > 0.0 && t < 1.0))
        return false;
    return (1.0 - t) * std::sqrt(dx * dx + dy * dy) < reach;
}

// After the search on dense random segments no two pieces cross in their
// interiors, and no original end lies within kTolSnap of the interior of a
// piece it does not end: the cuts of every pair that meets were made.
TEST(IntersectionSearchScale, NoPairThatMeetsIsLeftUncut)
{
    const struct
    {
        std::uint64_t seed;
        int segments;
        double side;
    } cases[] = {
        {11, 150, 4.0},  // dense: many crossings per segment
        {12, 300, 12.0}, // sparse: mostly near misses
        {13, 200, 6.0},
    };
    for (const auto& c : cases)
    {
        std::mt19937_64 rng(c.seed);
        std::uniform_real_distribution<double> pos(0.0, c.side);
        std::uniform_real_distribution<double> len(0.5, 1.5);
        std::uniform_real_distribution<double> ang(0.0, 2.0 * M_PI);
        std::uniform_real_distribution<double> near(0.0, 2.0 * kTolSnap);
        OwnedList owned;
        std::vector<AcGePoint2d> ends;
        std::vector<AcGePoint2d> others; // the other end of each end's segment
        for (int i = 0; i < c.segments; ++i)
        {
            AcGePoint2d a(pos(rng), pos(rng));
            // Every fourth segment starts close to the previous one's middle,
            // so that ends near lines (inside and outside kTolSnap) are common.
            if (i % 4 == 3)
            {
                const CQvlElement* prev = owned.list.back();
                const AcGePoint2d m = prev->MidPoint();
                a = AcGePoint2d(m.x + near(rng) - kTolSnap, m.y + near(rng) - kTolSnap);
            }
            const double l = len(rng), t = ang(rng);
            const AcGePoint2d b(a.x + l * std::cos(t), a.y + l * std::sin(t));
            owned.list.push_back(Line(a.x, a.y, b.x, b.y));
            ends.push_back(a);
            ends.push_back(b);
            others.push_back(b);
            others.push_back(a);
        }

        ASSERT_EQ(kStatusDone, FindIntersections(owned.list));
        std::vector<const CQvlElement*> pieces(owned.list.begin(), owned.list.end());
        for (std::size_t i = 0; i < pieces.size(); ++i)
        {
            for (std::size_t j = i + 1; j < pieces.size(); ++j)
            {
                std::list<double> own, other;
                if (!pieces[i]->IntersectParams(*pieces[j], own, other))
                    continue;
                for (auto t = own.begin(), u = other.begin(); t != own.end(); ++t, ++u)
                    EXPECT_FALSE(pieces[i]->IsInteriorParam(*t) && pieces[j]->IsInteriorParam(*u))
                        << "seed " << c.seed << ": pieces " << i << " and " << j << " still cross";
            }
        }
        for (std::size_t k = 0; k < ends.size(); ++k)
        {
            const AcGePoint2d& e = ends[k];
            for (const CQvlElement* p : pieces)
            {
                const AcGePoint2d foot = p->ClosestPointTo(e);
                const double d = foot.distanceTo(e);
                // Clear of the boundary, where rounding decides.
                if (d >= kTolSnap - 1e-9)
                    continue;
                // An overshoot: the end's own segment crossed the piece's
                // line up to 6 kTolSnap before the end (the search's reach
                // for overshoots), and is joined to it there.
                if (OvershootsLineOf(e, others[k], *p, 6.0 * kTolSnap))
                    continue;
                const double toEnd = std::min(foot.distanceTo(p->StartPoint()), foot.distanceTo(p->EndPoint()));
                EXPECT_LE(toEnd, 2 * kTolPoint)
                    << "seed " << c.seed << ": end (" << e.x << ", " << e.y << ") lies " << d
                    << " from the interior of a piece";
            }
        }
    }
}
