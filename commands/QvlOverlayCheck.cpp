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

// Folds the largest absolute x or y of the points into start, so that calls chain over several
// rings. An empty range returns start unchanged.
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
    // Assumes a closed ring whose last point repeats the first. Subtracting the origin keeps the
    // products small far from the drawing's origin. For example, (0,0),(1,0),(1,1),(0,0) gives
    // terms 0, 1 and 0, so the area is 0.5.
    double twice = 0.0;
    const std::size_t n = ring.size();
    // The i + 1 < n form makes an empty ring give no iterations instead of wrapping n - 1.
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        const double x0 = ring[i].x() - origin.x(), y0 = ring[i].y() - origin.y();
        const double x1 = ring[i + 1].x() - origin.x(), y1 = ring[i + 1].y() - origin.y();
        twice += x0 * y1 - x1 * y0;
    }
    return twice / 2.0;
}

template <class F>
void ForEachPoint(const QvlPolygon& polygon, F f)
{
    for (const QvlPoint& p : polygon.outer())
        f(p);
    for (const QvlRing& hole : polygon.inners())
        for (const QvlPoint& p : hole)
            f(p);
}

template <class F>
QvlPolygon MapPolygon(const QvlPolygon& polygon, F f)
{
    QvlPolygon mapped;
    for (const QvlPoint& p : polygon.outer())
        mapped.outer().push_back(f(p));
    // The holes are sized first so that each index exists before its points are pushed.
    mapped.inners().resize(polygon.inners().size());
    for (std::size_t k = 0; k < polygon.inners().size(); ++k)
        for (const QvlPoint& p : polygon.inners()[k])
            mapped.inners()[k].push_back(f(p));
    return mapped;
}

} // namespace

QvlPoint QvlOverlayFrame::In(const QvlPoint& p) const
{
    // ldexp scales by an exact power of two, so the subtraction of the origin is the only step
    // that can round.
    return QvlPoint(std::ldexp(p.x() - origin.x(), exponent), std::ldexp(p.y() - origin.y(), exponent));
}

QvlPoint QvlOverlayFrame::Out(const QvlPoint& p) const
{
    return QvlPoint(std::ldexp(p.x(), -exponent) + origin.x(), std::ldexp(p.y(), -exponent) + origin.y());
}

QvlPolygon QvlOverlayFrame::In(const QvlPolygon& polygon) const
{
    return MapPolygon(polygon, [this](const QvlPoint& p) { return In(p); });
}

QvlPolygon QvlOverlayFrame::Out(const QvlPolygon& polygon) const
{
    return MapPolygon(polygon, [this](const QvlPoint& p) { return Out(p); });
}

double QvlOverlayFrame::AreaOut(double area) const
{
    // An area scales with the square of the length scale, hence the factor of two on the exponent.
    return std::ldexp(area, -2 * exponent);
}

QvlOverlayFrame OverlayFrameFor(const QvlPolygon& a, const QvlPolygon& b)
{
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    const auto grow = [&](const QvlPoint& p) {
        x0 = std::min(x0, p.x()), y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x()), y1 = std::max(y1, p.y());
    };
    ForEachPoint(a, grow);
    ForEachPoint(b, grow);
    QvlOverlayFrame frame;
    // With no points the bounds stay inverted, and a NaN fails the comparison. In either case the
    // identity frame (origin 0, exponent 0) is returned.
    if (!(x0 <= x1 && y0 <= y1))
        return frame;
    // DBL_MIN keeps ilogb defined when all points coincide. For example, x in [1000,1003] and y in
    // [2000,2001] give extent 4, exponent -2 and step 8. The origin becomes (1000,2000), so local
    // x runs from 0 to 0.75.
    const double extent = std::max((x1 - x0) + (y1 - y0), DBL_MIN);
    if (!std::isfinite(extent))
        return frame;
    const double step = std::ldexp(1.0, std::ilogb(extent) + 1);
    // Halving before adding keeps lo + hi from overflowing near the largest doubles.
    const auto snap = [step](double lo, double hi) { return std::floor((lo / 2 + hi / 2) / step) * step; };
    frame.exponent = -std::ilogb(extent);
    frame.origin = QvlPoint(snap(x0, x1), snap(y0, y1));
    // An axis on which some coordinate would not come back exactly keeps
    // the drawing's origin.
    bool exactX = true, exactY = true;
    // Each coordinate of both operands must survive In then Out bit for bit.
    const auto check = [&](const QvlPoint& p) {
        const QvlPoint back = frame.Out(frame.In(p));
        exactX = exactX && back.x() == p.x();
        exactY = exactY && back.y() == p.y();
    };
    ForEachPoint(a, check);
    ForEachPoint(b, check);
    if (!exactX || !exactY)
    {
        // Only an axis that rounds falls back to origin 0; an exact axis keeps its snapped origin.
        frame.origin = QvlPoint(exactX ? frame.origin.x() : 0.0, exactY ? frame.origin.y() : 0.0);
        exactX = exactY = true;
        ForEachPoint(a, check);
        ForEachPoint(b, check);
        // Scaling alone may still round (coordinates far below the extent
        // scaled down): then the overlay runs in the drawing's own frame.
        if (!exactX || !exactY)
            return QvlOverlayFrame();
    }
    return frame;
}

QvlAreaFrame AreaFrameFor(const QvlPolygon& area, const QvlPolygon& other)
{
    // An empty outer ring puts the origin at (0,0).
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
    // Two sources of rounding are summed: overlay vertices at the largest coordinate along the
    // perimeter, and one shoelace term per ring point at the largest offset from the origin.
    frame.resolution = kUlps * (maxAbs * perimeter + reach * reach * static_cast<double>(terms));
    return frame;
}

bool AreaCheckResolves(const QvlAreaFrame& frame, double areaQ, double areaP)
{
    // NaN or infinite rounding resolves nothing.
    const double smaller = std::min(std::fabs(areaQ), std::fabs(areaP));
    // Both operands must clear the rounding, so the smaller absolute area decides.
    return kResolvedFactor * frame.resolution <= smaller;
}

double FrameNetArea(const QvlPolygon& polygon, const QvlAreaFrame& frame)
{
    // The holes are added rather than subtracted. When a hole is wound opposite to the outer ring,
    // its shoelace sum has the opposite sign, so adding it removes its area.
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
    // The resolution grows with the number of pieces, since each piece adds rounded ends.
    frame.resolution = kUlps * maxAbs * static_cast<double>(pieces + 2);
    return frame;
}
