// Check of the split (qvl_trim_4): the faces it writes for an area are a
// nested family whose outer members cover the area exactly once.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <boost/geometry/algorithms/point_on_surface.hpp>

#include "qvl_robust_checks.h"

namespace qvlrobust
{

inline double RingArea(const Points& ring, const AcGePoint2d& origin)
{
    double twice = 0.0;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i)
    {
        const AcGePoint2d& a = ring[i];
        const AcGePoint2d& b = ring[(i + 1) % n];
        twice += (a.x - origin.x) * (b.y - origin.y) - (b.x - origin.x) * (a.y - origin.y);
    }
    return 0.5 * twice;
}

inline double Perimeter(const Points& chain, bool closed)
{
    double length = 0.0;
    for (std::size_t i = 1; i < chain.size(); ++i)
        length += std::hypot(chain[i].x - chain[i - 1].x, chain[i].y - chain[i - 1].y);
    if (closed && chain.size() > 2)
        length += std::hypot(chain.front().x - chain.back().x, chain.front().y - chain.back().y);
    return length;
}

// The area the two faces have in common, as the overlay answers it.
inline double OverlapArea(const TPolygon& a, const TPolygon& b)
{
    std::vector<TPolygon> common;
    tbg::intersection(a, b, common);
    double overlap = 0.0;
    for (const TPolygon& part : common)
        overlap += std::fabs(tbg::area(part));
    return overlap;
}

// Whether the face `inner` lies in the face `outer`, touching allowed: every
// vertex and every edge's midpoint of `inner` lies in `outer` or on its
// ring, and no vertex of `outer` lies strictly inside `inner`. Decided by
// points alone: the overlay answers nothing, or twice the face, for an
// island that touches the ring around it at one point.
inline bool LiesIn(const TPolygon& inner, const TPolygon& outer)
{
    const auto& ring = inner.outer();
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
    {
        const TPoint mid((tbg::get<0>(ring[i]) + tbg::get<0>(ring[i + 1])) / 2,
                         (tbg::get<1>(ring[i]) + tbg::get<1>(ring[i + 1])) / 2);
        if (!tbg::covered_by(ring[i], outer) || !tbg::covered_by(mid, outer))
            return false;
    }
    for (const TPoint& p : outer.outer())
        if (tbg::within(p, inner))
            return false;
    return true;
}

// The faces a split wrote for an area (the new polylines that carry its
// layer) are the bounded faces of the linework inside it, each by its outer
// ring only: a face with islands in it (or loops hanging inside it) is
// written with its outline alone, and every island gives its own faces. So
// the faces form a nested family: two faces either do not overlap or one
// lies inside the other, the faces that lie in no other face cover the area
// exactly once, and no face is written twice, without an area, or with a
// ring that passes a vertex twice. Areas
// without faces are not looked at: an area no line crosses gets none.
inline void ExpectSplitFacesAddUp(const GroupCall& call, const Snapshot& before, const std::string& label)
{
    const Snapshot after = TakeSnapshot();
    std::vector<TLine> lines;
    for (const AcDbObjectId& id : call.groupB)
    {
        const auto found = before.find(id.handle());
        if (found == before.end() || found->second.erased || found->second.cls != L"AcDbPolyline")
            continue;
        const Points chain = LineChain(VerticesOf(found->second), found->second.closed);
        if (!AllFinite(chain) || MaxAbs(chain) > kOverflowBound)
            return; // the linework itself is out of bounds: nothing to compare
        TLine line;
        for (const AcGePoint2d& p : chain)
            line.emplace_back(p.x, p.y);
        lines.push_back(line);
    }
    for (const AcDbObjectId& id : call.groupA)
    {
        const auto found = before.find(id.handle());
        if (found == before.end())
            continue;
        const EntityState& s = found->second;
        const Points area = VerticesOf(s);
        if (s.erased || s.cls != L"AcDbPolyline" || !s.closed || !AllFinite(area) || MaxAbs(area) > kOverflowBound ||
            !IsValidArea(area))
            continue;
        std::vector<Points> faces;
        for (const auto& entry : after)
            if (!before.count(entry.first) && !entry.second.erased && entry.second.layer == s.layer)
                faces.push_back(VerticesOf(entry.second));
        if (faces.empty())
            continue;

        TPolygon polygon;
        for (const AcGePoint2d& p : LineChain(area, true))
            polygon.outer().emplace_back(p.x, p.y);
        tbg::correct(polygon);
        double linework = 0.0;
        try
        {
            for (const TLine& line : lines)
                if (tbg::intersects(line, polygon))
                    linework += tbg::length(line);
        }
        catch (const tbg::exception&)
        {
            continue;
        }

        // Snapping and gap closing move boundaries by up to kTolSnap-sized
        // steps along the linework and the outline; far from the origin the
        // coordinates' own resolution counts too.
        const AcGePoint2d origin = area.front();
        const double expected = std::fabs(RingArea(area, origin));
        const double resolution = std::ldexp(1.0, std::ilogb(std::max(1.0, MaxAbs(area))) - 52);
        const double perLength = 2 * 0.001 + 64 * resolution;
        const double tolerance = 1e-9 * expected + perLength * (Perimeter(area, true) + linework);
        std::ostringstream text;
        text.precision(17);
        text << label << ": the " << faces.size() << " faces of area " << Narrow(s.layer);

        const std::size_t n = faces.size();
        std::vector<double> areas(n), perimeters(n);
        std::vector<TPolygon> shapes(n);
        std::vector<tbg::model::box<TPoint>> boxes(n);
        bool degenerate = false;
        for (std::size_t i = 0; i < n; ++i)
        {
            areas[i] = std::fabs(RingArea(faces[i], origin));
            perimeters[i] = Perimeter(faces[i], true);
            for (const AcGePoint2d& p : LineChain(faces[i], true))
                shapes[i].outer().emplace_back(p.x, p.y);
            tbg::correct(shapes[i]);
            tbg::envelope(shapes[i], boxes[i]);
            // Nodes closer than a few steps of the coordinates' resolution
            // are one node met twice. The network joins ends within its node
            // radius (kTolPoint, 1e-6) and keeps nodes farther apart
            // distinct: beyond about 2.7e8 sixteen steps exceed half that
            // radius, and two distinct nodes may stand that close, so the
            // steps are capped there.
            const double same = std::min(16 * std::ldexp(1.0, std::ilogb(std::max(1.0, MaxAbs(faces[i]))) - 52),
                                         0.5 * 1e-6);
            Points distinct;
            for (const AcGePoint2d& p : faces[i])
                if (std::none_of(distinct.begin(), distinct.end(),
                                 [&](const AcGePoint2d& q) { return std::fabs(q.x - p.x) <= same && std::fabs(q.y - p.y) <= same; }))
                    distinct.push_back(p);
            if (distinct.size() < 3 || areas[i] == 0.0)
            {
                ADD_FAILURE() << text.str() << " hold a face of " << distinct.size() << " distinct vertices and area "
                              << areas[i];
                degenerate = true;
            }
            else if (distinct.size() < faces[i].size())
            {
                // The outer ring of a face is simple: a node met twice on it
                // is a loop or an island that hangs there.
                ADD_FAILURE() << text.str() << " hold a face of area " << areas[i] << " whose ring passes "
                              << faces[i].size() - distinct.size() << " vertices twice";
                degenerate = true;
            }
        }
        if (degenerate)
            continue;

        // Which faces lie inside another; two that overlap otherwise, or a
        // face written twice, are wrong.
        std::vector<bool> inner(n, false);
        bool judged = true;
        try
        {
            for (std::size_t i = 0; i < n && judged; ++i)
                for (std::size_t j = i + 1; j < n && judged; ++j)
                {
                    if (!tbg::intersects(boxes[i], boxes[j]))
                        continue;
                    const std::size_t sm = areas[i] < areas[j] ? i : j, lg = sm == i ? j : i;
                    const double small = areas[sm], large = areas[lg];
                    const double tol = 1e-9 * large + perLength * (perimeters[i] + perimeters[j]);
                    if (large - small > tol && LiesIn(shapes[sm], shapes[lg]))
                    {
                        inner[sm] = true;
                        continue;
                    }
                    const double overlap = OverlapArea(shapes[sm], shapes[lg]);
                    if (overlap <= tol)
                        continue;
                    // The overlay can go wrong on edges that two faces share
                    // up to a rounding step (it has answered a whole face for
                    // two faces that only share an edge); a pair whose
                    // overlap the overlay does not answer consistently (in
                    // both orders, and with the difference) is not judged.
                    std::vector<TPolygon> rest;
                    tbg::difference(shapes[sm], shapes[lg], rest);
                    double outside = 0.0;
                    for (const TPolygon& part : rest)
                        outside += std::fabs(tbg::area(part));
                    if (overlap > small + tol || std::fabs(OverlapArea(shapes[lg], shapes[sm]) - overlap) > tol ||
                        std::fabs(small - outside - overlap) > tol)
                        continue;
                    if (overlap < small - tol)
                    {
                        ADD_FAILURE() << text.str() << " hold two faces of areas " << areas[i] << " and " << areas[j]
                                      << " that overlap by " << overlap << " (tolerance " << tol << ")";
                        judged = false;
                    }
                    else if (large - small <= tol)
                    {
                        ADD_FAILURE() << text.str() << " hold a face of area " << areas[i] << " twice";
                        judged = false;
                    }
                    else
                    {
                        // Inside: confirmed by a point of the smaller face.
                        TPoint point;
                        tbg::point_on_surface(shapes[sm], point);
                        if (tbg::within(point, shapes[lg]))
                            inner[sm] = true;
                    }
                }
        }
        catch (const tbg::exception&)
        {
            continue;
        }
        if (!judged)
            continue;

        // The outer faces cover the area once: they lie in it and add up
        // to it.
        double sum = 0.0;
        try
        {
            for (std::size_t i = 0; i < n; ++i)
            {
                if (inner[i])
                    continue;
                sum += areas[i];
                std::vector<TPolygon> within;
                tbg::intersection(shapes[i], polygon, within);
                double inside = 0.0;
                for (const TPolygon& part : within)
                    inside += std::fabs(tbg::area(part));
                const double slack = 1e-9 * areas[i] + perLength * perimeters[i] + tolerance;
                if (inside >= areas[i] - slack)
                    continue;
                // The overlay has answered nothing in common for a face that
                // shares edges with the area's outline up to a rounding step;
                // when the part outside does not make up the rest, its answer
                // is not taken, and a point of the face decides.
                std::vector<TPolygon> beyond;
                tbg::difference(shapes[i], polygon, beyond);
                double outside = 0.0;
                for (const TPolygon& part : beyond)
                    outside += std::fabs(tbg::area(part));
                TPoint point;
                tbg::point_on_surface(shapes[i], point);
                if (std::fabs(inside + outside - areas[i]) > slack && tbg::covered_by(point, polygon))
                    continue;
                ADD_FAILURE() << text.str() << " hold a face of area " << areas[i] << " of which only " << inside
                              << " lies in the area";
            }
        }
        catch (const tbg::exception&)
        {
            continue;
        }
        if (!(std::fabs(sum - expected) <= tolerance))
            ADD_FAILURE() << text.str() << ": those that lie in no other face add up to " << sum << ", the area is "
                          << expected << " (tolerance " << tolerance << ")";
    }
}

} // namespace qvlrobust
