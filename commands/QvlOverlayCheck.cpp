// Plausibility checks of overlay results.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "QvlOverlayCheck.h"

#include <algorithm>
#include <cmath>

namespace
{

// Relative error allowed on an area or length computed twice.
constexpr double kRelativeTolerance = 1e-9;
// Rounding of an overlay vertex, relative to the largest coordinate.
constexpr double kVertexRounding = 1e-11;

template <class Range>
double MaxAbsCoordinate(const Range& points, double start)
{
    for (const QvlPoint& p : points)
        start = std::max({start, std::fabs(p.x()), std::fabs(p.y())});
    return start;
}

double MaxAbsCoordinate(const QvlPolygon& polygon, double start)
{
    start = MaxAbsCoordinate(polygon.outer(), start);
    for (const QvlRing& hole : polygon.inners())
        start = MaxAbsCoordinate(hole, start);
    return start;
}

// Shoelace sum of the ring relative to the origin (positive when
// counter-clockwise).
double FrameRingArea(const QvlRing& ring, const QvlPoint& origin)
{
    double twice = 0.0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        const double x0 = ring[i].x() - origin.x(), y0 = ring[i].y() - origin.y();
        const double x1 = ring[i + 1].x() - origin.x(), y1 = ring[i + 1].y() - origin.y();
        twice += x0 * y1 - x1 * y0;
    }
    return twice / 2.0;
}

} // namespace

QvlAreaFrame AreaFrameFor(const QvlPolygon& area, const QvlPolygon& other)
{
    QvlAreaFrame frame;
    if (!area.outer().empty())
        frame.origin = area.outer().front();
    else
        frame.origin = QvlPoint(0.0, 0.0);
    const double maxAbs = MaxAbsCoordinate(other, MaxAbsCoordinate(area, 0.0));
    double perimeter = bg::perimeter(area);
    frame.tolerance = kRelativeTolerance * std::fabs(FrameNetArea(area, frame)) +
                      kVertexRounding * std::max(maxAbs, 1.0) * perimeter;
    return frame;
}

double FrameNetArea(const QvlPolygon& polygon, const QvlAreaFrame& frame)
{
    double a = FrameRingArea(polygon.outer(), frame.origin);
    for (const QvlRing& hole : polygon.inners())
        a += FrameRingArea(hole, frame.origin);
    return a;
}

QvlLengthFrame LengthFrameFor(const QvlLinestring& line, const QvlPolygon& other, std::size_t pieces)
{
    QvlLengthFrame frame;
    const double maxAbs = MaxAbsCoordinate(other, MaxAbsCoordinate(line, 0.0));
    frame.tolerance = kRelativeTolerance * bg::length(line) +
                      kVertexRounding * std::max(maxAbs, 1.0) * static_cast<double>(pieces + 2);
    return frame;
}
