// Grid point index: which points of a set lie within a distance of a given
// point.
//
// A bucket grid of N by N cells (N = floor(sqrt(number of points))) over the
// bounding box of the points, with a margin of kGridMargin on every side.
// The grid does not own the points: it keeps a pointer to the caller's
// vector and translates its points in place so that the grid's lower-left
// corner becomes the origin. g_gridOrigin remembers the corner of the grid
// built last, so that the caller can move its points back afterwards:
//
//     std::vector<QvlPointEntry> entries = ...;   // points + payloads
//     CQvlPointGrid grid(entries);                // entries now in grid coordinates
//     std::vector<QvlPointEntry> query{entries[k]};
//     grid.SetQueryEntries(query);
//     QvlNeighbourLists hits;
//     grid.QueryAllNeighbours(hits, radius);      // hits.front(): pointers into entries
//     for (auto& e : entries)                     // only when the positions are still needed
//         TranslatePoint(e.m_point, AcGePoint2d::kOrigin, g_gridOrigin);
//
// A query looks only at the query point's own cell and the eight cells
// around it, so it is complete only for radii below the cell size.
//
// The queries come in two forms with the same hits in the same order: into
// a std::list (QvlPointEntryPtrList) and into a std::vector
// (QvlPointEntryPtrs), which a caller can reuse from query to query without
// allocating; the passes over many points use the vector form.
#pragma once

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include <boost/any.hpp>

#include "QvlCommon.h"
#include "acge.h"

// The unit the grid indexes: a point and a payload that belongs to the
// caller (back references to elements or records). The grid reads and moves
// the point and never touches the payload.
struct QvlPointEntry
{
    QvlPointEntry() = default;
    explicit QvlPointEntry(const AcGePoint2d& point) : m_point(point) {}
    QvlPointEntry(const AcGePoint2d& point, boost::any payload)
        : m_point(point), m_payload(std::move(payload))
    {
    }

    AcGePoint2d m_point;
    boost::any m_payload;
};

using QvlPointEntryVector = std::vector<QvlPointEntry>;
// Hits of one query: pointers into the indexed vector.
using QvlPointEntryPtrList = std::list<QvlPointEntry*>;
using QvlPointEntryPtrs = std::vector<QvlPointEntry*>;
// One hit list per query entry.
using QvlNeighbourLists = std::list<QvlPointEntryPtrList>;

// Lower-left corner of the grid built last (caller's coordinates); (0, 0) at
// load. Every construction over at least one entry overwrites it.
extern AcGePoint2d g_gridOrigin;
// Load-time initialiser of g_gridOrigin; sets it to the origin.
void InitGridOrigin();

class CQvlPointGrid
{
public:
    // Indexes the caller's vector, which must outlive the grid and must not be
    // resized or reordered, nor its points moved, while it lives. Sets g_gridOrigin and translates
    // every entry by minus the grid's origin.
    explicit CQvlPointGrid(std::vector<QvlPointEntry>& points);
    ~CQvlPointGrid();

    CQvlPointGrid(const CQvlPointGrid&) = delete;
    CQvlPointGrid& operator=(const CQvlPointGrid&) = delete;

    // Records the query points (grid coordinates). May be called again
    // between queries; the vector must outlive the queries.
    void SetQueryEntries(const std::vector<QvlPointEntry>& queries);
    // Clears `out`, then appends one hit list per query entry, in order.
    // kStatusDone.
    int QueryAllNeighbours(QvlNeighbourLists& out, double radius);
    // The entries within `radius` (inclusive) of query entry i, from its own
    // cell, then ring 1 (see CollectInRing for the order). Returns the
    // number of entries in `out`.
    std::uint64_t QueryRadius(std::uint64_t i, double radius, QvlPointEntryPtrList& out);
    std::uint64_t QueryRadius(std::uint64_t i, double radius, QvlPointEntryPtrs& out);
    // Clears `out`, then appends the entries of cell `cell` within `radius`
    // of query entry i, in vector order. Returns the size of `out`.
    std::uint64_t CollectInCell(std::uint64_t cell, std::uint64_t i, double radius,
                                QvlPointEntryPtrList& out);
    std::uint64_t CollectInCell(std::uint64_t cell, std::uint64_t i, double radius, QvlPointEntryPtrs& out);
    // Appends the hits of the cells at Chebyshev distance k around `cell`:
    // for each row x-k..x+k the columns y-k and y+k, then rows x-k and x+k
    // at columns y-k+1..y+k-1. Cells outside the grid are skipped.
    // kStatusDone.
    int CollectInRing(std::uint64_t k, std::uint64_t cell, std::uint64_t i, double radius,
                      QvlPointEntryPtrList& out);
    int CollectInRing(std::uint64_t k, std::uint64_t cell, std::uint64_t i, double radius, QvlPointEntryPtrs& out);
    // Cell index row x N + column, the row from x and the column from y;
    // out-of-range and NaN values are limited to N - 1.
    std::uint64_t CellOf(const AcGePoint2d& point) const;

    // Read access for callers and diagnostics.
    std::uint64_t CellsPerSide() const { return m_cellsPerSide; }
    std::uint64_t CellCount() const { return m_cellCount; }
    std::uint64_t PointCount() const { return m_pointCount; }
    double GridWidth() const { return m_gridWidth; }
    double GridHeight() const { return m_gridHeight; }
    const AcGePoint2d& Origin() const { return m_origin; }
    // The entries of cell c, in bucket order.
    std::vector<QvlPointEntry*> CellEntries(std::uint64_t cell) const;
    // Every entry in bucket order: cell after cell, each cell's entries in
    // vector order; null where a build cut short left a bucket unfilled.
    const std::vector<QvlPointEntry*>& BucketEntries() const { return m_buckets; }

private:
    // Fills the cells: counting, prefix sums, buckets. kStatusFailed for no
    // entries. Called only by the constructor.
    int Build();
    const AcGePoint2d& QueryPoint(std::uint64_t i) const; // bounds-checked
    // Appends the entries of cell `cell` within `radius` of q, in bucket
    // order; an exception leaves the hits appended before it.
    void AppendCellHits(std::uint64_t cell, const AcGePoint2d& q, double radius, QvlPointEntryPtrs& out) const;
    // The same for query entry i, absorbing a std::exception ("\nError #PO04").
    void AppendCellHits(std::uint64_t cell, std::uint64_t i, double radius, QvlPointEntryPtrs& out) const;

    std::uint64_t m_cellsPerSide = 0;
    std::uint64_t m_cellCount = 0;
    std::uint64_t m_pointCount = 0;
    std::vector<QvlPointEntry>* m_points = nullptr;
    const std::vector<QvlPointEntry>* m_queryEntries = nullptr;
    std::vector<std::uint64_t> m_cellStart;
    std::vector<QvlPointEntry*> m_buckets;
    // The point of each bucket entry, in bucket order: a query reads the
    // points of a cell from one run of memory and touches the caller's
    // entries only for its hits.
    std::vector<AcGePoint2d> m_bucketPoints;
    double m_gridWidth = 0.0;
    double m_gridHeight = 0.0;
    AcGePoint2d m_origin;
};

// Moves p by (to - from), through the matrix that aligns the coordinate
// system at `from` with the one at `to`. kStatusDone. A translation there
// and back may change a coordinate in its last bit.
int TranslatePoint(AcGePoint2d& p, const AcGePoint2d& from, const AcGePoint2d& to);

// The engine's point order: x ascending, then y ascending; exact comparisons
// without tolerance. A function object: std::sort(v.begin(), v.end(),
// PointXYComp()) for vectors of AcGePoint2d or of QvlPointEntry.
struct PointXYComp
{
    bool operator()(const AcGePoint2d& a, const AcGePoint2d& b) const
    {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    }
    bool operator()(const QvlPointEntry& a, const QvlPointEntry& b) const
    {
        return (*this)(a.m_point, b.m_point);
    }
};
