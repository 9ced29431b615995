#include "QvlRingSnap.h"

#include <iterator>
#include <list>
#include <vector>

#include "acge.h"

namespace
{

AcGePoint2d ToAcGe(const QvlPoint& p)
{
    return AcGePoint2d(p.x(), p.y());
}

QvlPoint ToQvl(const AcGePoint2d& p)
{
    return QvlPoint(p.x, p.y);
}

// The rings of a polygon in the order the cutter indexes number them.
template <class Fn>
void ForEachRing(const QvlPolygon& polygon, Fn fn)
{
    fn(polygon.outer());
    for (const auto& hole : polygon.inners())
        fn(hole);
}

} // namespace

QvlPointIdIndex BuildCutterPointIndex(const QvlPolygon& cutter)
{
    std::vector<QvlPointIdValue> points;
    int number = 0;
    ForEachRing(cutter, [&](const QvlRing& ring) {
        // The closing point repeats the first and is left out.
        for (std::size_t i = 0; i + 1 < ring.size(); ++i)
            points.emplace_back(ring[i], number++);
    });
    return QvlPointIdIndex(points.begin(), points.end());
}

QvlSegmentIdIndex BuildCutterEdgeIndex(const QvlPolygon& cutter)
{
    std::vector<QvlSegmentIdValue> edges;
    int number = 0;
    ForEachRing(cutter, [&](const QvlRing& ring) {
        // Rings are closed, so the last pair is the closing edge.
        for (std::size_t i = 0; i + 1 < ring.size(); ++i)
            edges.emplace_back(QvlSegment(ring[i], ring[i + 1]), number++);
    });
    return QvlSegmentIdIndex(edges.begin(), edges.end());
}

int SnapRingToCutter(const QvlPolygon& cutter, QvlPolygon& piece)
{
    const QvlPointIdIndex pointIndex = BuildCutterPointIndex(cutter);
    const QvlSegmentIdIndex edgeIndex = BuildCutterEdgeIndex(cutter);

    QvlRing& ring = piece.outer();
    const std::size_t n = ring.size();
    // The first position is not searched: it takes the closing point's
    // result below.
    for (std::size_t k = 1; k < n; ++k)
    {
        QvlPoint& vertex = ring[k];
        const double x = vertex.x();
        const double y = vertex.y();
        const QvlBox square(QvlPoint(x - kSnapHalfWidth, y - kSnapHalfWidth),
                            QvlPoint(x + kSnapHalfWidth, y + kSnapHalfWidth));

        // A cutter vertex strictly inside the square wins over any edge; the
        // first one the query yields is taken, not the nearest.
        auto pointHit = pointIndex.qbegin(bgi::within(square));
        if (pointHit != pointIndex.qend())
        {
            vertex = pointHit->first;
            continue;
        }

        // The segment itself is tested against the square (touching counts).
        auto edgeHit = edgeIndex.qbegin(bgi::intersects(square));
        if (edgeHit != edgeIndex.qend())
        {
            const QvlSegment& edge = edgeHit->first;
            const AcGeLineSeg2d seg(ToAcGe(edge.first), ToAcGe(edge.second));
            vertex = ToQvl(seg.closestPointTo(AcGePoint2d(x, y), AcGeContext::gTol));
        }
    }
    if (!ring.empty())
        ring.front() = ring.back();
    return kStatusDone;
}

int CleanRing(QvlRing& ring)
{
    using PointList = std::list<AcGePoint2d>;
    using It = PointList::iterator;

    // Distance pass: the first point is always kept; a point whose distance
    // to the last kept one is not a number is kept too.
    PointList points;
    for (const QvlPoint& p : ring)
    {
        const AcGePoint2d pt = ToAcGe(p);
        if (!points.empty() && points.back().distanceTo(pt) <= kCleanDistance)
            continue;
        points.push_back(pt);
    }

    // Re-close, then drop the closing point.
    if (!points.empty())
    {
        const AcGePoint2d first = points.front();
        if (!first.isEqualTo(points.back(), AcGeContext::gTol))
        {
            points.pop_back();
            points.push_back(first);
        }
        points.pop_back();
    }
    std::size_t m = points.size();

    // Spike pass over the points taken as a cycle: every point is the middle
    // f of a triple (e, f, g) once, from the second to the last and then the
    // first; f is dropped when both neighbours lie in the same direction from
    // it, and the new neighbours are tested again.
    if (m >= 3)
    {
        AcGeTol spikeTol;
        spikeTol.setEqualPoint(kCleanDistance);
        spikeTol.setEqualVector(kSpikeVectorTol);
        auto next = [&points](It it) {
            ++it;
            return it == points.end() ? points.begin() : it;
        };
        It e = points.begin();
        It f = next(e);
        It g = next(f);
        for (;;)
        {
            const AcGeVector2d toE = *e - *f;
            const AcGeVector2d toG = *g - *f;
            if (toE.isCodirectionalTo(toG, spikeTol))
            {
                It after = points.erase(f);
                if (--m < 3)
                    break;
                f = after == points.end() ? points.begin() : after;
                g = next(f);
            }
            else
            {
                if (++e == points.end())
                    break;
                f = next(e);
                g = next(f);
            }
        }
    }

    if (points.empty())
        return kStatusEmpty;

    QvlRing cleaned;
    for (const AcGePoint2d& p : points)
        cleaned.push_back(ToQvl(p));
    cleaned.push_back(cleaned.front());
    ring = std::move(cleaned);
    return kStatusDone;
}
