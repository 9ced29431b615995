// Check of the split (qvl_trim_4): the faces it writes for an area cover
// the area exactly once, so their areas add up to the area's own, as long as
// the linework makes no islands in it.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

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

// The faces a split wrote for an area (the new polylines that carry its
// layer) add up to its area, when every line of the second group that meets
// the area also meets its boundary (no islands), give or take the faces that
// meet no point of the boundary. Areas without faces are not looked at: an
// area no line crosses gets none.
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
        TLine boundary;
        for (const AcGePoint2d& p : LineChain(area, true))
        {
            polygon.outer().emplace_back(p.x, p.y);
            boundary.emplace_back(p.x, p.y);
        }
        tbg::correct(polygon);
        double linework = 0.0;
        bool islands = false;
        try
        {
            for (const TLine& line : lines)
            {
                if (!tbg::intersects(line, polygon))
                    continue;
                linework += tbg::length(line);
                islands = islands || !tbg::intersects(line, boundary);
            }
        }
        catch (const tbg::exception&)
        {
            continue;
        }
        if (islands)
            continue;

        // A loop of linework that hangs on the boundary by a line only
        // (a bridge, which borders no face) is an island too: its faces
        // meet no point of the boundary, and the face around them comes out
        // with its whole outline. Faces that meet the boundary cover the area
        // exactly once; such inner faces may come on top.
        const AcGePoint2d origin = area.front();
        const double expected = std::fabs(RingArea(area, origin));
        double sum = 0.0;
        double inner = 0.0;
        for (const Points& face : faces)
        {
            const double faceArea = std::fabs(RingArea(face, origin));
            sum += faceArea;
            TLine outline;
            for (const AcGePoint2d& p : LineChain(face, true))
                outline.emplace_back(p.x, p.y);
            try
            {
                if (!tbg::intersects(outline, boundary))
                    inner += faceArea;
            }
            catch (const tbg::exception&)
            {
            }
        }
        // Snapping and gap closing move boundaries by up to kTolSnap-sized
        // steps along the linework and the outline; far from the origin the
        // coordinates' own resolution counts too.
        const double length = Perimeter(area, true) + linework;
        const double resolution = std::ldexp(1.0, std::ilogb(std::max(1.0, MaxAbs(area))) - 52);
        const double tolerance = 1e-9 * expected + (2 * 0.001 + 64 * resolution) * length;
        if (!(sum >= expected - tolerance && sum <= expected + inner + tolerance))
        {
            std::ostringstream text;
            text.precision(17);
            text << label << ": the " << faces.size() << " faces of area " << Narrow(s.layer) << " add up to " << sum
                 << ", the area is " << expected << " (tolerance " << tolerance << ")";
            ADD_FAILURE() << text.str();
        }
    }
}

} // namespace qvlrobust
