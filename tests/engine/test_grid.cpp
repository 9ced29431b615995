// Grid point index: cell layout, visiting order, radius rules, translation,
// point order and the diagnostics of every failure it absorbs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QvlFaultInjector.h"
#include "QvlPointGrid.h"
#include "qvl_host.h"

namespace
{

using qvltest::CountLines;
using qvltest::FaultKind;
using qvltest::FaultPlan;
using qvltest::ScopedFault;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const std::wstring kNothingFound = L"ERROR: querying out in rings found no points at all. Point: ";

std::vector<QvlPointEntry> Entries(const std::vector<AcGePoint2d>& points)
{
    std::vector<QvlPointEntry> entries;
    for (std::size_t i = 0; i < points.size(); ++i)
        entries.emplace_back(points[i], boost::any(static_cast<int>(i)));
    return entries;
}

int IndexOf(const QvlPointEntry* e)
{
    return boost::any_cast<int>(e->m_payload);
}

std::vector<int> Indices(const QvlPointEntryPtrList& hits)
{
    std::vector<int> out;
    for (const QvlPointEntry* e : hits)
        out.push_back(IndexOf(e));
    return out;
}

// Queries the grid with a copy of indexed entry k, as the engine does.
std::vector<int> QueryCopyOf(CQvlPointGrid& grid, const std::vector<QvlPointEntry>& entries, std::size_t k,
                             double radius)
{
    std::vector<QvlPointEntry> query{entries[k]};
    grid.SetQueryEntries(query);
    QvlNeighbourLists out;
    EXPECT_EQ(kStatusDone, grid.QueryAllNeighbours(out, radius));
    EXPECT_EQ(1u, out.size());
    return out.empty() ? std::vector<int>() : Indices(out.front());
}

int NothingFoundLines()
{
    int n = 0;
    for (const std::wstring& line : qvlhost::DebugOutput())
        if (line.compare(0, kNothingFound.size(), kNothingFound) == 0)
            ++n;
    return n;
}

class GridTest : public ::testing::Test
{
protected:
    void SetUp() override { qvlhost::ClearRecords(); }
    void TearDown() override { g_qvlFaultHook = nullptr; }
};

// --- cell layout -----------------------------------------------------------

TEST_F(GridTest, CellsPerSideIsFloorOfSquareRoot)
{
    const struct
    {
        std::size_t points;
        std::uint64_t perSide;
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 2}, {9, 3}, {15, 3}, {16, 4}, {99, 9}, {100, 10}};
    for (const auto& c : cases)
    {
        std::vector<AcGePoint2d> pts;
        for (std::size_t i = 0; i < c.points; ++i)
            pts.emplace_back(static_cast<double>(i % 7), static_cast<double>(i / 7));
        auto entries = Entries(pts);
        CQvlPointGrid grid(entries);
        EXPECT_EQ(c.perSide, grid.CellsPerSide()) << c.points << " points";
        EXPECT_EQ(c.perSide * c.perSide, grid.CellCount()) << c.points << " points";
        EXPECT_EQ(c.points, grid.PointCount());
        // Every entry is in exactly one cell, and in the cell CellOf names.
        std::vector<int> seen(c.points, 0);
        for (std::uint64_t cell = 0; cell < grid.CellCount(); ++cell)
            for (QvlPointEntry* e : grid.CellEntries(cell))
            {
                ASSERT_NE(nullptr, e);
                EXPECT_EQ(cell, grid.CellOf(e->m_point));
                ++seen[IndexOf(e)];
            }
        EXPECT_EQ(std::vector<int>(c.points, 1), seen) << c.points << " points";
    }
}

TEST_F(GridTest, FourCornersOneCornerPerCellAndRingOrder)
{
    auto entries = Entries({{0, 0}, {10, 0}, {0, 10}, {10, 10}});
    CQvlPointGrid grid(entries);

    EXPECT_EQ(2u, grid.CellsPerSide());
    EXPECT_EQ(11.0, grid.GridWidth());
    EXPECT_EQ(11.0, grid.GridHeight());
    EXPECT_EQ(-0.5, grid.Origin().x);
    EXPECT_EQ(-0.5, grid.Origin().y);
    EXPECT_EQ(-0.5, g_gridOrigin.x);
    EXPECT_EQ(-0.5, g_gridOrigin.y);
    // Rows come from x, columns from y: cell = row x 2 + column.
    const int expectedInCell[4] = {0 /*(0,0)*/, 2 /*(0,10)*/, 1 /*(10,0)*/, 3 /*(10,10)*/};
    for (std::uint64_t cell = 0; cell < 4; ++cell)
    {
        const auto inCell = grid.CellEntries(cell);
        ASSERT_EQ(1u, inCell.size()) << cell;
        EXPECT_EQ(expectedInCell[cell], IndexOf(inCell.front())) << cell;
    }
    // Radius 10 from (0, 0): itself, then (0, 10) exactly 10 away, then
    // (10, 0); the opposite corner, 14.14 away, is not found.
    EXPECT_EQ((std::vector<int>{0, 2, 1}), QueryCopyOf(grid, entries, 0, 10.0));
    EXPECT_EQ(0, NothingFoundLines());
}

// 3 x 3 points 5 apart: one point per cell, cell (row, column) holding the
// point (5 x row, 5 x column).
std::vector<AcGePoint2d> NineCellPoints()
{
    std::vector<AcGePoint2d> pts;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            pts.emplace_back(5.0 * row, 5.0 * col);
    return pts; // index = row x 3 + column
}

TEST_F(GridTest, RingOneVisitingOrder)
{
    const struct
    {
        std::size_t query; // index = row x 3 + column
        std::vector<int> expected;
    } cases[] = {
        // Centre: own cell, then (x-1,y-1) (x-1,y+1) (x,y-1) (x,y+1)
        // (x+1,y-1) (x+1,y+1) (x-1,y) (x+1,y).
        {4, {4, 0, 2, 3, 5, 6, 8, 1, 7}},
        // Corner (0, 0): cells outside the grid are skipped.
        {0, {0, 1, 4, 3}},
        // Corner (2, 2).
        {8, {8, 4, 7, 5}},
        // Edge (0, 1).
        {1, {1, 0, 2, 3, 5, 4}},
    };
    for (const auto& c : cases)
    {
        auto entries = Entries(NineCellPoints());
        CQvlPointGrid grid(entries);
        ASSERT_EQ(3u, grid.CellsPerSide());
        // A radius larger than the grid: only the cells decide.
        EXPECT_EQ(c.expected, QueryCopyOf(grid, entries, c.query, 100.0)) << "query " << c.query;
    }
}

TEST_F(GridTest, RingTwoVisitingOrderAndNothingBeyondRingOne)
{
    // 5 x 5 points, one per cell; index = row x 5 + column.
    std::vector<AcGePoint2d> pts;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col)
            pts.emplace_back(3.0 * row, 3.0 * col);
    auto entries = Entries(pts);
    CQvlPointGrid grid(entries);
    ASSERT_EQ(5u, grid.CellsPerSide());

    std::vector<QvlPointEntry> query{entries[12]};
    grid.SetQueryEntries(query);
    QvlPointEntryPtrList ring;
    EXPECT_EQ(kStatusDone, grid.CollectInRing(2, 12, 0, 100.0, ring));
    // Rows 0..4 at columns 0 and 4, then row 0 and row 4 at columns 1..3.
    EXPECT_EQ((std::vector<int>{0, 4, 5, 9, 10, 14, 15, 19, 20, 24, 1, 2, 3, 21, 22, 23}), Indices(ring));

    // A query searches ring 1 only, whatever the radius: the corners two
    // cells away are never found.
    const auto hits = QueryCopyOf(grid, entries, 12, 100.0);
    EXPECT_EQ(9u, hits.size());
    EXPECT_EQ(hits.end(), std::find(hits.begin(), hits.end(), 0));
}

// --- radius ------------------------------------------------------------------

TEST_F(GridTest, RadiusIsInclusiveAndZeroMatchesEqualCoordinates)
{
    // Coordinates chosen so that the translation by (0.5, 0.5) is exact.
    auto entries = Entries({{0, 0}, {3, 4}, {0, 0}, {0.25, 0}, {3, 4.0000001}});
    CQvlPointGrid grid(entries);
    const struct
    {
        double radius;
        std::vector<int> expected; // from entry 0, sorted
    } cases[] = {
        {0.0, {0, 2}},
        {0.25, {0, 2, 3}},
        {std::nextafter(0.25, 0.0), {0, 2}},
        {5.0, {0, 1, 2, 3}},
        {std::nextafter(5.0, 0.0), {0, 2, 3}},
        {5.0000002, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        auto hits = QueryCopyOf(grid, entries, 0, c.radius);
        std::sort(hits.begin(), hits.end());
        EXPECT_EQ(c.expected, hits) << "radius " << c.radius;
    }
}

TEST_F(GridTest, AllEntriesAtOnePositionShareTheMiddleCell)
{
    for (std::size_t n : {1u, 3u, 9u, 16u, 30u})
    {
        auto entries = Entries(std::vector<AcGePoint2d>(n, AcGePoint2d(7.25, -3.5)));
        CQvlPointGrid grid(entries);
        EXPECT_EQ(1.0, grid.GridWidth());
        EXPECT_EQ(1.0, grid.GridHeight());
        const std::uint64_t mid = grid.CellsPerSide() / 2;
        EXPECT_EQ(n, grid.CellEntries(mid * grid.CellsPerSide() + mid).size()) << n;
        std::vector<int> all;
        for (std::size_t i = 0; i < n; ++i)
            all.push_back(static_cast<int>(i));
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_EQ(all, QueryCopyOf(grid, entries, k, 0.0)) << n << " entries, query " << k;
    }
}

TEST_F(GridTest, NeighboursAcrossACellBorderInTheFirstRowOrColumn)
{
    // Four far corners make a 2 x 2 grid of width 11 (borders at 5 in
    // drawing coordinates); two more points straddle one border.
    const struct
    {
        const char* name;
        AcGePoint2d a, b;
    } cases[] = {
        {"column border, first row", {0, 4.9995}, {0, 5.0005}},
        {"row border, first column", {4.9995, 0}, {5.0005, 0}},
    };
    for (const auto& c : cases)
    {
        auto entries = Entries({{0, 0}, {10, 0}, {0, 10}, {10, 10}, c.a, c.b});
        CQvlPointGrid grid(entries);
        ASSERT_EQ(2u, grid.CellsPerSide());
        ASSERT_NE(grid.CellOf(entries[4].m_point), grid.CellOf(entries[5].m_point)) << c.name;
        EXPECT_EQ((std::vector<int>{4, 5}), QueryCopyOf(grid, entries, 4, 0.002)) << c.name;
        EXPECT_EQ((std::vector<int>{5, 4}), QueryCopyOf(grid, entries, 5, 0.002)) << c.name;
    }
}

TEST_F(GridTest, HitsDoNotDependOnWhereThePointSetLies)
{
    // Coordinates on a 1/8 lattice stay exact under the shifts.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 80);
    std::vector<AcGePoint2d> base;
    for (int i = 0; i < 200; ++i)
        base.emplace_back(coord(rng) / 8.0, coord(rng) / 8.0);

    auto hitsAt = [&](double dx, double dy) {
        std::vector<AcGePoint2d> pts;
        for (const auto& p : base)
            pts.emplace_back(p.x + dx, p.y + dy);
        auto entries = Entries(pts);
        CQvlPointGrid grid(entries);
        std::vector<std::vector<int>> all;
        for (std::size_t k = 0; k < entries.size(); ++k)
            all.push_back(QueryCopyOf(grid, entries, k, 0.3));
        return all;
    };
    const auto reference = hitsAt(0, 0);
    EXPECT_EQ(reference, hitsAt(1e6, 1e6));
    EXPECT_EQ(reference, hitsAt(-1e6, 2e6));
    EXPECT_EQ(reference, hitsAt(-4096, -8192));
}

TEST_F(GridTest, FindsEveryEntryWithinRadiusBelowTheCellSize)
{
    // Random points, many of them on a lattice that puts them on cell
    // borders and at equal positions; for radii below the cell size the
    // hits are exactly the entries within the radius, the query's own cell
    // first, each entry once.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(0.0, 20.0);
    std::uniform_int_distribution<int> lattice(0, 40);
    std::vector<AcGePoint2d> pts;
    for (int i = 0; i < 400; ++i)
    {
        if (i % 3 == 0)
            pts.emplace_back(lattice(rng) * 0.5 - 0.5, lattice(rng) * 0.5 - 0.5);
        else
            pts.emplace_back(coord(rng), coord(rng));
    }
    auto entries = Entries(pts);
    CQvlPointGrid grid(entries);
    const double cell = std::min(grid.GridWidth(), grid.GridHeight()) / static_cast<double>(grid.CellsPerSide());
    for (double radius : {0.0, 1e-6, 0.25, 0.5, 0.5 * cell, 0.99 * cell})
    {
        for (std::size_t k = 0; k < entries.size(); ++k)
        {
            auto hits = QueryCopyOf(grid, entries, k, radius);
            ASSERT_FALSE(hits.empty());
            EXPECT_NE(hits.end(), std::find(hits.begin(), hits.end(), static_cast<int>(k)));
            const std::uint64_t own = grid.CellOf(entries[k].m_point);
            EXPECT_EQ(own, grid.CellOf(entries[static_cast<std::size_t>(hits.front())].m_point));
            std::sort(hits.begin(), hits.end());
            EXPECT_EQ(hits.end(), std::adjacent_find(hits.begin(), hits.end()));
            std::vector<int> expected;
            for (std::size_t j = 0; j < entries.size(); ++j)
                if (entries[j].m_point.distanceTo(entries[k].m_point) <= radius)
                    expected.push_back(static_cast<int>(j));
            ASSERT_EQ(expected, hits) << "radius " << radius << ", entry " << k;
        }
    }
}

// --- translation -------------------------------------------------------------

TEST_F(GridTest, TranslatingBackRestoresTheEntries)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-5e4, 5e4);
    std::vector<AcGePoint2d> pts;
    for (int i = 0; i < 500; ++i)
        pts.emplace_back(coord(rng), coord(rng));
    auto entries = Entries(pts);
    {
        CQvlPointGrid grid(entries);
        EXPECT_EQ(grid.Origin().x, g_gridOrigin.x);
        EXPECT_EQ(grid.Origin().y, g_gridOrigin.y);
        // Translated: the least x and y lie at the margin.
        double minX = entries[0].m_point.x, minY = entries[0].m_point.y;
        for (const auto& e : entries)
        {
            minX = std::min(minX, e.m_point.x);
            minY = std::min(minY, e.m_point.y);
        }
        EXPECT_NEAR(kGridMargin, minX, 1e-9);
        EXPECT_NEAR(kGridMargin, minY, 1e-9);
    }
    // Destroying the grid leaves the entries translated and the origin set.
    for (auto& e : entries)
        EXPECT_EQ(kStatusDone, TranslatePoint(e.m_point, AcGePoint2d::kOrigin, g_gridOrigin));
    for (std::size_t i = 0; i < pts.size(); ++i)
    {
        EXPECT_NEAR(pts[i].x, entries[i].m_point.x, 1e-11 * std::abs(pts[i].x) + 1e-11);
        EXPECT_NEAR(pts[i].y, entries[i].m_point.y, 1e-11 * std::abs(pts[i].y) + 1e-11);
    }
}

TEST_F(GridTest, TranslatePointMovesByToMinusFrom)
{
    AcGePoint2d p(3.0, -2.0);
    EXPECT_EQ(kStatusDone, TranslatePoint(p, AcGePoint2d(1.0, 1.0), AcGePoint2d(-4.0, 6.5)));
    EXPECT_DOUBLE_EQ(-2.0, p.x);
    EXPECT_DOUBLE_EQ(3.5, p.y);
}

TEST_F(GridTest, EmptyGridFindsNothingAndKeepsTheOrigin)
{
    auto seed = Entries({{2, 3}});
    { CQvlPointGrid first(seed); }
    const AcGePoint2d before = g_gridOrigin;

    std::vector<QvlPointEntry> none;
    CQvlPointGrid grid(none);
    EXPECT_EQ(0u, grid.CellCount());
    EXPECT_EQ(before.x, g_gridOrigin.x);
    EXPECT_EQ(before.y, g_gridOrigin.y);

    std::vector<QvlPointEntry> query{QvlPointEntry(AcGePoint2d(0, 0))};
    grid.SetQueryEntries(query);
    QvlNeighbourLists out;
    EXPECT_EQ(kStatusDone, grid.QueryAllNeighbours(out, 1e9));
    ASSERT_EQ(1u, out.size());
    EXPECT_TRUE(out.front().empty());
    EXPECT_EQ(1, NothingFoundLines());
}

// --- non-finite points -------------------------------------------------------

TEST_F(GridTest, NonFiniteEntriesAreReportedKeptAndNeverHit)
{
    const struct
    {
        AcGePoint2d bad;
        // The check runs before and after the translation. The translation
        // is a matrix product, so a non-finite coordinate spoils the other
        // one as well (0 x NaN, 0 x inf), and the second check sees both.
        int xLines, yLines;
    } cases[] = {
        {{kNaN, 1.0}, 2, 1},
        {{1.0, kNaN}, 1, 2},
        {{kInf, -kInf}, 2, 2},
        {{-kInf, 1.0}, 2, 1},
    };
    for (const auto& c : cases)
    {
        qvlhost::ClearRecords();
        auto entries = Entries({{0, 0}, c.bad, {1, 1}, {0, 0.5}});
        CQvlPointGrid grid(entries);
        EXPECT_EQ(c.xLines, CountLines(L"\nQNAN_1!"));
        EXPECT_EQ(c.yLines, CountLines(L"\nQNAN!_2"));
        EXPECT_EQ(4u, grid.PointCount());
        // The finite entries still lay out the grid.
        EXPECT_EQ(-0.5, grid.Origin().x);
        EXPECT_EQ(-0.5, grid.Origin().y);
        EXPECT_EQ(2.0, grid.GridWidth());
        // (0, 0) in cell (0, 0), (0, 0.5) in (0, 1), (1, 1) in (1, 1).
        EXPECT_EQ((std::vector<int>{0, 3, 2}), QueryCopyOf(grid, entries, 0, 1e300));
        // Queried with the bad entry itself: nothing, and the message.
        EXPECT_EQ(std::vector<int>{}, QueryCopyOf(grid, entries, 1, 1e300));
        EXPECT_EQ(1, NothingFoundLines());
    }
}

TEST_F(GridTest, NothingFoundMessageCarriesTheGridCoordinates)
{
    auto entries = Entries({{0, 0}, {1, 1}});
    CQvlPointGrid grid(entries);
    std::vector<QvlPointEntry> query{QvlPointEntry(AcGePoint2d(kNaN, 2.25))};
    grid.SetQueryEntries(query);
    QvlPointEntryPtrList hits;
    EXPECT_EQ(0u, grid.QueryRadius(0, 1.0, hits));
    const auto& lines = qvlhost::DebugOutput();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(L"ERROR: querying out in rings found no points at all. Point: (nan, 2.250000).", lines.back());
}

// --- exceptions absorbed -----------------------------------------------------

TEST_F(GridTest, QueryIndexBeyondTheQueryEntries)
{
    auto entries = Entries({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    CQvlPointGrid grid(entries);
    QvlPointEntryPtrList hits{&entries[3]};

    // No query entries at all.
    EXPECT_EQ(1u, grid.QueryRadius(0, 5.0, hits));
    EXPECT_EQ(1, CountLines(L"\nError #PO05"));

    std::vector<QvlPointEntry> query{entries[0]};
    grid.SetQueryEntries(query);
    // Nothing searched, the list not cleared, its size returned.
    EXPECT_EQ(1u, grid.QueryRadius(1, 5.0, hits));
    EXPECT_EQ(2, CountLines(L"\nError #PO05"));
    EXPECT_EQ(&entries[3], hits.front());

    // Query indexes are 64-bit on x86 as well: one beyond 32 bits does not
    // wrap round onto entry 0.
    const std::uint64_t wrapsToZero = std::uint64_t{1} << 32;
    EXPECT_EQ(1u, grid.QueryRadius(wrapsToZero, 5.0, hits));
    EXPECT_EQ(3, CountLines(L"\nError #PO05"));
    EXPECT_EQ(&entries[3], hits.front());

    EXPECT_EQ(0u, grid.CollectInCell(0, 7, 5.0, hits));
    EXPECT_EQ(1, CountLines(L"\nError #PO04"));
    EXPECT_EQ(0u, grid.CollectInCell(grid.CellOf(query[0].m_point), wrapsToZero, 5.0, hits));
    EXPECT_EQ(2, CountLines(L"\nError #PO04"));

    // The ring absorbs nothing itself: its cells report PO04.
    QvlPointEntryPtrList ring;
    EXPECT_EQ(kStatusDone, grid.CollectInRing(1, 0, 7, 5.0, ring));
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(5, CountLines(L"\nError #PO04"));
    EXPECT_EQ(0, NothingFoundLines());
}

TEST_F(GridTest, ExhaustedHeapIsAbsorbedWhereItOccurs)
{
    // 3 x 3 lattice, one point per cell; queries from the centre entry 4
    // with a radius that reaches every cell.
    const struct
    {
        QvlFaultSite site;
        int after;
        const wchar_t* text;
        std::vector<int> expected; // hits of the centre query afterwards
    } cases[] = {
        // Construction: no cells were built, nothing is found.
        {QvlFaultSite::kGridConstruct, 0, L"\nError #PO01", {}},
        // Build: the buckets filled before the fault hold their entries.
        {QvlFaultSite::kGridBuild, 5, L"\nError #PO03", {4, 0, 2, 3, 1}},
        // The third hit overall is that of ring cell (0, 2): that cell
        // gives nothing, the other cells go on.
        {QvlFaultSite::kGridCollectInCell, 2, L"\nError #PO04", {4, 0, 3, 5, 6, 8, 1, 7}},
        // After the own cell: ring 1 not searched.
        {QvlFaultSite::kGridQueryRadius, 0, L"\nError #PO05", {4}},
        // After the fourth ring cell was filled: the cells before it stay.
        {QvlFaultSite::kGridCollectInRing, 3, L"\nError #PO06", {4, 0, 2, 3}},
    };
    for (const auto& c : cases)
    {
        qvlhost::ClearRecords();
        auto entries = Entries(NineCellPoints());
        ScopedFault fault(FaultPlan{c.site, c.after, FaultKind::kBadAlloc, 0});
        CQvlPointGrid grid(entries);
        const auto hits = QueryCopyOf(grid, entries, 4, 100.0);
        EXPECT_EQ(1, CountLines(c.text)) << static_cast<int>(c.site);
        EXPECT_EQ(c.expected, hits) << static_cast<int>(c.site);
        EXPECT_EQ(c.expected.empty() ? 1 : 0, NothingFoundLines()) << static_cast<int>(c.site);
    }
}

// --- point order -------------------------------------------------------------

TEST_F(GridTest, PointXYCompOrdersByXThenY)
{
    const struct
    {
        AcGePoint2d a, b;
        bool aFirst, bFirst;
    } cases[] = {
        {{1, 5}, {2, 0}, true, false},
        {{1, 2}, {1, 3}, true, false},
        {{1, 2}, {1, 2}, false, false},
        {{-0.0, 1}, {0.0, 1}, false, false},
        {{1, 1e-300}, {1, 0}, false, true},
    };
    const PointXYComp less;
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.aFirst, less(c.a, c.b)) << c.a.x << "," << c.a.y;
        EXPECT_EQ(c.bFirst, less(c.b, c.a)) << c.a.x << "," << c.a.y;
    }
    std::vector<QvlPointEntry> v = Entries({{2, 0}, {1, 5}, {1, 2}, {1, 2}, {0, 9}});
    std::stable_sort(v.begin(), v.end(), PointXYComp());
    std::vector<int> order;
    for (const auto& e : v)
        order.push_back(IndexOf(&e));
    EXPECT_EQ((std::vector<int>{4, 2, 3, 1, 0}), order);
}

} // namespace
