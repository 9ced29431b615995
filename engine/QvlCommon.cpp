#include "QvlCommon.h"

#include <cmath>

QvlPoint GetReferencePoint(const QvlPolygon& polygon)
{
    const auto& outer = polygon.outer();
    if (outer.empty())
    {
        // No outline: the first point of the first non-empty hole ring, or
        // the origin when the polygon has no point at all.
        for (const auto& hole : polygon.inners())
            if (!hole.empty())
                return hole.front();
        return QvlPoint(0.0, 0.0);
    }
    if (outer.size() < 2 || bg::area(outer) == 0.0)
        return outer.front();
    try
    {
        QvlPoint c;
        bg::centroid(polygon, c);
        return c;
    }
    catch (const bg::centroid_exception&)
    {
        return outer.front();
    }
}

double NetArea(const QvlPolygon& polygon)
{
    double a = bg::area(polygon.outer());
    for (const auto& hole : polygon.inners())
        a += bg::area(hole);
    return a;
}

namespace
{
template <class Range>
bool RangeIsModerate(const Range& points)
{
    for (const QvlPoint& p : points)
    {
        // Written so that NaN fails.
        if (!(std::fabs(p.x()) <= kMaxCoordinate && std::fabs(p.y()) <= kMaxCoordinate))
            return false;
    }
    return true;
}
} // namespace

bool HasModerateCoordinates(const QvlPolygon& polygon)
{
    if (!RangeIsModerate(polygon.outer()))
        return false;
    for (const auto& hole : polygon.inners())
        if (!RangeIsModerate(hole))
            return false;
    return true;
}

bool HasModerateCoordinates(const QvlLinestring& line)
{
    return RangeIsModerate(line);
}
