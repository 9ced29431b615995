// Plausibility checks of overlay results: the geometry library's polygon
// overlays can go wrong on nearly degenerate valid input (wrong, empty or
// invalid results, reported as success), so a caller that writes them into
// the drawing checks them first against the operands' areas.
#pragma once

#include <list>

#include "QvlCommon.h"

// A frame near two operands in which an overlay keeps its precision
// wherever they lie: coordinates relative to a local origin and scaled by a
// power of two to about unit size. On each axis the origin is a multiple of
// a power of two at least the operands' extent, or 0 where that would round
// one of their coordinates: moving a coordinate of either operand in and
// back out gives it back bit for bit, so only the points that an overlay
// makes are rounded on the way out.
struct QvlOverlayFrame
{
    QvlPoint origin{0.0, 0.0};
    int exponent = 0; // local = (drawing - origin) * 2^exponent

    QvlPoint In(const QvlPoint& p) const;
    QvlPoint Out(const QvlPoint& p) const;
    QvlPolygon In(const QvlPolygon& polygon) const;
    QvlPolygon Out(const QvlPolygon& polygon) const;
    // An area of the local frame in drawing units.
    double AreaOut(double area) const;
};

// The frame for overlays of `a` with `b`: finite coordinates assumed.
QvlOverlayFrame OverlayFrameFor(const QvlPolygon& a, const QvlPolygon& b);

// Areas are summed in a frame whose origin lies near the operands, so that
// far from the drawing's origin the sums keep their precision.
struct QvlAreaFrame
{
    QvlPoint origin;
    // How far two computations of the same area may differ: relative to
    // the area itself, plus the rounding of overlay vertices (relative to
    // the largest coordinate) along the area's perimeter.
    double tolerance = 0.0;
    // The rounding that the sums themselves cannot get below: of the
    // overlay's vertices at the largest coordinate of either operand along
    // the area's perimeter, and of the shoelace terms at the area's reach
    // from the origin. A check whose operands are no larger than this
    // cannot tell a right result from a wrong one.
    double resolution = 0.0;
};

// The frame for overlays of `area` with `other`: the origin is the first
// point of the area's outer ring, the tolerance is scaled to the area's
// size, its perimeter and the largest coordinate of either.
QvlAreaFrame AreaFrameFor(const QvlPolygon& area, const QvlPolygon& other);

// Whether the area check can tell results apart at this scale: the net
// areas of both operands stand clear of the check's own rounding.
bool AreaCheckResolves(const QvlAreaFrame& frame, double areaQ, double areaP);

// Net area (outer ring minus holes) in the frame.
double FrameNetArea(const QvlPolygon& polygon, const QvlAreaFrame& frame);

template <class Range>
double FrameNetArea(const Range& polygons, const QvlAreaFrame& frame)
{
    double sum = 0.0;
    for (const QvlPolygon& p : polygons)
        sum += FrameNetArea(p, frame);
    return sum;
}

// Every polygon of the range is valid for the geometry library and has
// coordinates of moderate size.
template <class Range>
bool AllValidAreas(const Range& polygons)
{
    for (const QvlPolygon& p : polygons)
        if (!HasModerateCoordinates(p) || !bg::is_valid(p))
            return false;
    return true;
}

// The same for lines, with the tolerance of summed lengths.
struct QvlLengthFrame
{
    double tolerance = 0.0;
    // The rounding of the pieces' ends at the largest coordinate of either
    // operand, summed over the pieces: a line no longer than this cannot be
    // checked.
    double resolution = 0.0;
};

QvlLengthFrame LengthFrameFor(const QvlLinestring& line, const QvlPolygon& other, std::size_t pieces);

// Whether the length check can tell results apart: the line's length
// stands clear of the check's own rounding.
bool LengthCheckResolves(const QvlLengthFrame& frame, double length);

template <class Range>
double TotalLength(const Range& lines)
{
    double sum = 0.0;
    for (const QvlLinestring& l : lines)
        sum += bg::length(l);
    return sum;
}

template <class Range>
bool AllValidLines(const Range& lines)
{
    for (const QvlLinestring& l : lines)
        if (!HasModerateCoordinates(l) || !bg::is_valid(l))
            return false;
    return true;
}
