// Plausibility checks of overlay results.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "QvlOverlayCheck.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{

// Relative error allowed on an area or length computed twice.
constexpr double kRelativeTolerance = 1e-9;
// Rounding of an overlay vertex, relative to the largest coordinate.
constexpr double kVertexRounding = 1e-11;
// Units in the last place that one computed vertex or one shoelace term may
// be off by.
constexpr double kUlps = 8.0 * DBL_EPSILON;
// A check resolves its operands when their areas (or the line's length)
// exceed its rounding by this factor.
constexpr double kResolvedFactor = 4.0;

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
    double reach = 0.0;
    std::size_t terms = 0;
    const auto measure = [&](const QvlRing& ring) {
        for (const QvlPoint& p : ring)
            reach = std::max({reach, std::fabs(p.x() - frame.origin.x()), std::fabs(p.y() - frame.origin.y())});
        terms += ring.size();
    };
    measure(area.outer());
    for (const QvlRing& hole : area.inners())
        measure(hole);
    frame.resolution = kUlps * (maxAbs * perimeter + reach * reach * static_cast<double>(terms));
    return frame;
}

bool AreaCheckResolves(const QvlAreaFrame& frame, double areaQ, double areaP)
{
    // NaN or infinite rounding resolves nothing.
    const double smaller = std::min(std::fabs(areaQ), std::fabs(areaP));
    return kResolvedFactor * frame.resolution <= smaller;
}

double FrameNetArea(const QvlPolygon& polygon, const QvlAreaFrame& frame)
{
    double a = FrameRingArea(polygon.outer(), frame.origin);
    for (const QvlRing& hole : polygon.inners())
        a += FrameRingArea(hole, frame.origin);
    return a;
}

bool LengthCheckResolves(const QvlLengthFrame& frame, double length)
{
    return kResolvedFactor * frame.resolution <= length;
}

QvlLengthFrame LengthFrameFor(const QvlLinestring& line, const QvlPolygon& other, std::size_t pieces)
{
    QvlLengthFrame frame;
    const double maxAbs = MaxAbsCoordinate(other, MaxAbsCoordinate(line, 0.0));
    frame.tolerance = kRelativeTolerance * bg::length(line) +
                      kVertexRounding * std::max(maxAbs, 1.0) * static_cast<double>(pieces + 2);
    frame.resolution = kUlps * maxAbs * static_cast<double>(pieces + 2);
    return frame;
}
