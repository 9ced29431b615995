#include "QvlPointGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include <boost/format.hpp>

#include "QvlElement.h"
#include "QvlFaultHook.h"
#include "winstub.h"

AcGePoint2d g_gridOrigin;

void InitGridOrigin()
{
    g_gridOrigin = AcGePoint2d::kOrigin;
}

namespace
{

struct GridOriginInitialiser
{
    GridOriginInitialiser() { InitGridOrigin(); }
} s_gridOriginInitialiser;

void ReportNonFinite(const std::vector<QvlPointEntry>& points)
{
    for (const QvlPointEntry& e : points)
    {
        if (IsNonFinite(e.m_point.x))
            OutputDebugStringA("\nQNAN_1!");
        if (IsNonFinite(e.m_point.y))
            OutputDebugStringA("\nQNAN!_2");
    }
}

// Least and greatest of the finite values seen; a coordinate that is NaN or
// infinite does not move the grid, so one bad entry cannot spoil the
// translation of all the others.
struct Range
{
    void Add(double v)
    {
        if (IsNonFinite(v))
            return;
        if (!any || v < low)
            low = v;
        if (!any || v > high)
            high = v;
        any = true;
    }
    bool any = false;
    double low = 0.0;
    double high = 0.0;
};

} // namespace

CQvlPointGrid::CQvlPointGrid(std::vector<QvlPointEntry>& points)
{
    try
    {
        m_points = &points;
        if (points.empty())
        {
            // Nothing to index: no cells, the origin stays where it is.
            Build();
            return;
        }

        Range xs;
        Range ys;
        for (const QvlPointEntry& e : points)
        {
            xs.Add(e.m_point.x);
            ys.Add(e.m_point.y);
        }
        m_origin.set(xs.low - kGridMargin, ys.low - kGridMargin);
        g_gridOrigin = m_origin;

        ReportNonFinite(points);
        for (QvlPointEntry& e : points)
            TranslatePoint(e.m_point, m_origin, AcGePoint2d::kOrigin);
        m_gridWidth = (xs.high + kGridMargin) - m_origin.x;
        m_gridHeight = (ys.high + kGridMargin) - m_origin.y;
        m_pointCount = points.size();
        ReportNonFinite(points);

        QvlFaultPoint(QvlFaultSite::kGridConstruct);
        Build();
    }
    catch (const std::exception&)
    {
        OutputDebugStringA("\nError #PO01");
    }
}

CQvlPointGrid::~CQvlPointGrid() = default;

int CQvlPointGrid::Build()
{
    try
    {
        if (m_pointCount == 0)
            return kStatusFailed;

        const auto n = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(m_pointCount)));
        m_cellsPerSide = n;
        m_cellCount = n * n;
        // Cell and bucket positions below: the cell count never exceeds the
        // point count, the size of the caller's vector, so every cell index
        // (less than N x N) and bucket position (less than the point count)
        // is a valid std::size_t on x86 as on x64.
        const auto cellCount = static_cast<std::size_t>(m_cellCount);
        const auto pointCount = static_cast<std::size_t>(m_pointCount);
        m_cellStart.assign(cellCount + 1, 0);
        std::vector<std::uint64_t> counter(cellCount, 0);

        for (const QvlPointEntry& e : *m_points)
            ++counter[static_cast<std::size_t>(CellOf(e.m_point))];
        for (std::size_t c = 0; c < cellCount; ++c)
            m_cellStart[c + 1] = m_cellStart[c] + counter[c];

        std::fill(counter.begin(), counter.end(), 0);
        m_buckets.assign(pointCount, nullptr);
        m_bucketPoints.assign(pointCount, AcGePoint2d());
        for (QvlPointEntry& e : *m_points)
        {
            QvlFaultPoint(QvlFaultSite::kGridBuild);
            const auto c = static_cast<std::size_t>(CellOf(e.m_point));
            const auto b = static_cast<std::size_t>(m_cellStart[c] + counter[c]);
            m_buckets[b] = &e;
            m_bucketPoints[b] = e.m_point;
            ++counter[c];
        }
        return kStatusDone;
    }
    catch (const std::exception&)
    {
        OutputDebugStringA("\nError #PO03");
        return kStatusDone;
    }
}

void CQvlPointGrid::SetQueryEntries(const std::vector<QvlPointEntry>& queries)
{
    m_queryEntries = &queries;
}

int CQvlPointGrid::QueryAllNeighbours(QvlNeighbourLists& out, double radius)
{
    out.clear();
    const std::uint64_t count = m_queryEntries ? m_queryEntries->size() : 0;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        out.emplace_back();
        QueryRadius(i, radius, out.back());
    }
    return kStatusDone;
}

const AcGePoint2d& CQvlPointGrid::QueryPoint(std::uint64_t i) const
{
    if (!m_queryEntries)
        throw std::out_of_range("no query entries");
    // Compared as 64-bit: on x86 an index beyond 32 bits must not wrap round
    // onto a valid entry.
    if (i >= m_queryEntries->size())
        throw std::out_of_range("query index beyond the query entries");
    return (*m_queryEntries)[static_cast<std::size_t>(i)].m_point;
}

namespace
{

// Runs a query of the vector form for a caller's list: the list comes in
// and goes out as the vector, also when an exception passes through.
template <typename Query>
std::uint64_t QueryIntoList(QvlPointEntryPtrList& out, Query query)
{
    QvlPointEntryPtrs hits(out.begin(), out.end());
    try
    {
        query(hits);
    }
    catch (...)
    {
        out.assign(hits.begin(), hits.end());
        throw;
    }
    out.assign(hits.begin(), hits.end());
    return out.size();
}

} // namespace

std::uint64_t CQvlPointGrid::QueryRadius(std::uint64_t i, double radius, QvlPointEntryPtrList& out)
{
    return QueryIntoList(out, [&](QvlPointEntryPtrs& hits) { QueryRadius(i, radius, hits); });
}

std::uint64_t CQvlPointGrid::QueryRadius(std::uint64_t i, double radius, QvlPointEntryPtrs& out)
{
    try
    {
        const AcGePoint2d q = QueryPoint(i);
        const std::uint64_t cell = CellOf(q);
        CollectInCell(cell, i, radius, out);
        QvlFaultPoint(QvlFaultSite::kGridQueryRadius);
        CollectInRing(1, cell, i, radius, out);
        if (out.empty())
        {
            const std::wstring text =
                (boost::wformat(L"ERROR: querying out in rings found no points at all. Point: (%f, %f).") % q.x %
                 q.y)
                    .str();
            OutputDebugStringW(text.c_str());
        }
        return out.size();
    }
    catch (const std::exception&)
    {
        OutputDebugStringA("\nError #PO05");
        return out.size();
    }
}

std::uint64_t CQvlPointGrid::CollectInCell(std::uint64_t cell, std::uint64_t i, double radius,
                                           QvlPointEntryPtrList& out)
{
    return QueryIntoList(out, [&](QvlPointEntryPtrs& hits) { CollectInCell(cell, i, radius, hits); });
}

std::uint64_t CQvlPointGrid::CollectInCell(std::uint64_t cell, std::uint64_t i, double radius,
                                           QvlPointEntryPtrs& out)
{
    out.clear();
    AppendCellHits(cell, i, radius, out);
    return out.size();
}

void CQvlPointGrid::AppendCellHits(std::uint64_t cell, std::uint64_t i, double radius,
                                   QvlPointEntryPtrs& out) const
{
    try
    {
        AppendCellHits(cell, QueryPoint(i), radius, out);
    }
    catch (const std::exception&)
    {
        OutputDebugStringA("\nError #PO04");
    }
}

void CQvlPointGrid::AppendCellHits(std::uint64_t cell, const AcGePoint2d& q, double radius,
                                   QvlPointEntryPtrs& out) const
{
    // A grid whose build was cut short has fewer cells or unfilled buckets;
    // those hold nothing.
    if (cell >= m_cellCount || cell + 1 >= m_cellStart.size())
        return;
    const auto end = static_cast<std::size_t>(
        std::min<std::uint64_t>(m_cellStart[static_cast<std::size_t>(cell + 1)], m_buckets.size()));
    for (auto b = static_cast<std::size_t>(m_cellStart[static_cast<std::size_t>(cell)]); b < end; ++b)
    {
        QvlPointEntry* e = m_buckets[b];
        if (!e)
            continue;
        // The distance is never less than either coordinate difference, so
        // an entry farther than the radius in x or y is no hit; the
        // Euclidean test decides for the others.
        const AcGePoint2d& p = m_bucketPoints[b];
        if (std::fabs(p.x - q.x) > radius || std::fabs(p.y - q.y) > radius)
            continue;
        if (p.distanceTo(q) <= radius)
        {
            QvlFaultPoint(QvlFaultSite::kGridCollectInCell);
            out.push_back(e);
        }
    }
}

int CQvlPointGrid::CollectInRing(std::uint64_t k, std::uint64_t cell, std::uint64_t i, double radius,
                                 QvlPointEntryPtrList& out)
{
    int result = kStatusDone;
    QueryIntoList(out, [&](QvlPointEntryPtrs& hits) { result = CollectInRing(k, cell, i, radius, hits); });
    return result;
}

int CQvlPointGrid::CollectInRing(std::uint64_t k, std::uint64_t cell, std::uint64_t i, double radius,
                                 QvlPointEntryPtrs& out)
{
    try
    {
        const std::uint64_t n = m_cellsPerSide;
        if (n == 0 || cell >= m_cellCount)
            return kStatusDone;
        const auto sn = static_cast<std::int64_t>(n);
        const auto x = static_cast<std::int64_t>(cell / n);
        const auto y = static_cast<std::int64_t>(cell % n);
        const auto sk = static_cast<std::int64_t>(k);

        // A cell whose rectangle lies farther than the radius from the query
        // point cannot hold a hit and is passed over without reading its
        // entries. The slack covers the rounding of the cell assignment; an
        // infinite or NaN radius or query point never passes a cell over.
        // (An entry with a non-finite coordinate, limited into the last row
        // or column, is no hit for a finite radius wherever it lies.)
        const bool haveQuery = m_queryEntries && i < m_queryEntries->size();
        const AcGePoint2d q = haveQuery ? (*m_queryEntries)[static_cast<std::size_t>(i)].m_point : AcGePoint2d();
        const double dn = static_cast<double>(n);
        const double cellWidth = m_gridWidth / dn;
        const double cellHeight = m_gridHeight / dn;
        const double reach = radius + 1e-12 * (m_gridWidth + m_gridHeight);
        auto outOfReach = [&](std::int64_t row, std::int64_t col) {
            if (!haveQuery)
                return false;
            const double x0 = static_cast<double>(row) * cellWidth;
            const double x1 = static_cast<double>(row + 1) * cellWidth;
            const double y0 = static_cast<double>(col) * cellHeight;
            const double y1 = static_cast<double>(col + 1) * cellHeight;
            const double gapX = q.x < x0 ? x0 - q.x : (q.x > x1 ? q.x - x1 : 0.0);
            const double gapY = q.y < y0 ? y0 - q.y : (q.y > y1 ? q.y - y1 : 0.0);
            return gapX > reach || gapY > reach;
        };

        // The hits of a cell join `out` only once the cell is done: an
        // exception while a cell is read takes that cell's hits back out.
        auto visit = [&](std::int64_t row, std::int64_t col) {
            if (row < 0 || row >= sn || col < 0 || col >= sn)
                return;
            if (outOfReach(row, col))
                return;
            const std::size_t before = out.size();
            try
            {
                AppendCellHits(static_cast<std::uint64_t>(row * sn + col), i, radius, out);
                QvlFaultPoint(QvlFaultSite::kGridCollectInRing);
            }
            catch (...)
            {
                out.resize(before);
                throw;
            }
        };

        if (sk == 0)
        {
            // Ring 0 is the cell itself.
            visit(x, y);
            return kStatusDone;
        }
        for (std::int64_t row = x - sk; row <= x + sk; ++row)
        {
            visit(row, y - sk);
            visit(row, y + sk);
        }
        for (std::int64_t row : {x - sk, x + sk})
            for (std::int64_t col = y - sk + 1; col <= y + sk - 1; ++col)
                visit(row, col);
        return kStatusDone;
    }
    catch (const std::exception&)
    {
        OutputDebugStringA("\nError #PO06");
        return kStatusDone;
    }
}

std::uint64_t CQvlPointGrid::CellOf(const AcGePoint2d& point) const
{
    const std::uint64_t n = m_cellsPerSide;
    if (n == 0)
        return 0;
    const double dn = static_cast<double>(n);
    auto limit = [n, dn](double v) -> std::uint64_t {
        // Negative, NaN and too large all land in the last row or column.
        if (!(v >= 0.0) || v >= dn)
            return n - 1;
        return static_cast<std::uint64_t>(v);
    };
    const std::uint64_t row = limit(std::floor(dn * point.x / m_gridWidth));
    const std::uint64_t col = limit(std::floor(dn * point.y / m_gridHeight));
    return row * n + col;
}

std::vector<QvlPointEntry*> CQvlPointGrid::CellEntries(std::uint64_t cell) const
{
    std::vector<QvlPointEntry*> entries;
    if (cell >= m_cellCount || cell + 1 >= m_cellStart.size())
        return entries;
    const auto end = static_cast<std::size_t>(
        std::min<std::uint64_t>(m_cellStart[static_cast<std::size_t>(cell + 1)], m_buckets.size()));
    for (auto b = static_cast<std::size_t>(m_cellStart[static_cast<std::size_t>(cell)]); b < end; ++b)
        entries.push_back(m_buckets[b]);
    return entries;
}

int TranslatePoint(AcGePoint2d& p, const AcGePoint2d& from, const AcGePoint2d& to)
{
    AcGeMatrix2d m;
    m.setToAlignCoordSys(from, AcGeVector2d::kXAxis, AcGeVector2d::kYAxis, to, AcGeVector2d::kXAxis,
                         AcGeVector2d::kYAxis);
    p.transformBy(m);
    return kStatusDone;
}
