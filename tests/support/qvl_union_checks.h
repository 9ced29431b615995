// Judges one answer of the union of areas against the independent measure of
// qvl_union_oracle.h: no area lost or added, no two answered polygons
// overlapping, no area answered alone while it overlaps another, every
// merged outline the union of one group of overlapping areas (areas that
// only touch stay apart), and no sliver holes. Faults come back as texts,
// so that the tests, the sweep and the fuzzer report them each their own
// way.
//
// Tolerances: areas within the rounding that doubles of the drawing's
// magnitude bring along the outlines involved (DoubleRounding) plus the
// decomposition's own noise; the overlap of two areas that lies between the
// two is read either way (the answer's doubles cannot tell).
#pragma once

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "qvl_union_oracle.h"

namespace qvloracle
{

// The answer of one union: the positions (in the list of valid areas) of the
// areas answered under their own ids, and the new outlines with their holes.
struct UnionAnswerShape
{
    std::vector<int> own;
    std::vector<Polygon> outlines;
};

struct UnionVerdict
{
    std::vector<std::string> faults;
    bool ambiguous = false; // some overlap could be read either way
    std::size_t groups = 0; // groups of two or more areas the oracle finds
};

inline std::string Num(Real value)
{
    std::ostringstream out;
    out.precision(3);
    out << static_cast<double>(value);
    return out.str();
}

inline std::string Members(const std::vector<int>& members)
{
    std::ostringstream out;
    out << "{";
    for (std::size_t k = 0; k < members.size(); ++k)
        out << (k ? " " : "") << members[k];
    out << "}";
    return out.str();
}

// Judges `answer` for the valid areas `areas` of a group (the areas that
// take part, each once).
inline UnionVerdict JudgeUnion(const std::vector<Polygon>& areas, const UnionAnswerShape& answer)
{
    UnionVerdict v;
    const int n = static_cast<int>(areas.size());
    const int m = static_cast<int>(answer.outlines.size());
    std::vector<Polygon> all = areas;
    all.insert(all.end(), answer.outlines.begin(), answer.outlines.end());
    const Slabs slabs(all);
    const Real noise = slabs.Noise();
    const double maxAbs = slabs.MaxAbs();
    auto fault = [&](const std::string& text) { v.faults.push_back(text); };

    Real perimeterAll = 0.0L;
    std::vector<Real> perimeter(all.size());
    for (std::size_t k = 0; k < all.size(); ++k)
    {
        perimeter[k] = RingPerimeter(all[k].outer);
        for (const Ring& h : all[k].holes)
            perimeter[k] += RingPerimeter(h);
        perimeterAll += perimeter[k];
    }
    auto tolerance = [&](Real length) { return DoubleRounding(maxAbs, slabs.Extent(), length) + noise; };

    std::vector<int> inputs(static_cast<std::size_t>(n)), answered;
    for (int k = 0; k < n; ++k)
        inputs[k] = k;
    std::vector<char> alone(static_cast<std::size_t>(n), 0);
    for (int k : answer.own)
    {
        if (k < 0 || k >= n)
        {
            fault("an id answered that is no valid area of the group");
            continue;
        }
        if (alone[k])
            fault("area " + std::to_string(k) + " answered twice");
        alone[k] = 1;
        answered.push_back(k);
    }
    for (int o = 0; o < m; ++o)
        answered.push_back(n + o);

    // The answer covers exactly the areas.
    const std::pair<Real, Real> diff = slabs.Difference(inputs, answered);
    if (diff.first > tolerance(perimeterAll))
        fault("lost area " + Num(diff.first));
    if (diff.second > tolerance(perimeterAll))
        fault("area outside every input " + Num(diff.second));

    // The outlines: counter-clockwise, not degenerate, no sliver holes. An
    // outline holds at least one valid area, so that its area is at least
    // the smallest area's: where the rounding bound exceeds that (areas a
    // few hundred units in the last place across), half of that area is
    // the bound instead, or every outline, however right, would fail.
    const Real unit = std::numeric_limits<double>::epsilon() * std::max(static_cast<Real>(maxAbs), slabs.Extent());
    std::vector<Real> area(static_cast<std::size_t>(n));
    Real smallestArea = std::numeric_limits<Real>::infinity();
    for (int k = 0; k < n; ++k)
    {
        area[k] = slabs.Area(k);
        smallestArea = std::min(smallestArea, area[k]);
    }
    for (int o = 0; o < m; ++o)
    {
        const Polygon& outline = answer.outlines[o];
        if (RingArea(outline.outer) <= std::min(tolerance(RingPerimeter(outline.outer)), smallestArea / 2))
            fault("outline " + std::to_string(o) + " is not counter-clockwise or has no area");
        for (std::size_t h = 0; h < outline.holes.size(); ++h)
        {
            const Real area = std::fabs(RingArea(outline.holes[h]));
            const Real length = RingPerimeter(outline.holes[h]);
            if (2.0L * area <= 16.0L * unit * length + noise)
                fault("outline " + std::to_string(o) + " has a sliver hole of area " +
                      Num(area));
        }
    }

    // Overlaps: among the areas (the groups), and among the answered
    // polygons (which must overlap nothing).
    const Groups g = OverlapGroups(slabs, all);
    v.ambiguous = false;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            v.ambiguous = v.ambiguous || g.link[i][j] == Link::kPossible;
    for (std::size_t a = 0; a < answered.size(); ++a)
        for (std::size_t b = a + 1; b < answered.size(); ++b)
            if (g.link[answered[a]][answered[b]] == Link::kCertain)
                fault("answered polygons " + std::string(answered[a] < n ? "area " : "outline ") +
                      std::to_string(answered[a] < n ? answered[a] : answered[a] - n) + " and " +
                      (answered[b] < n ? "area " : "outline ") +
                      std::to_string(answered[b] < n ? answered[b] : answered[b] - n) + " overlap");
    for (int k : answer.own)
        if (k >= 0 && k < n)
            for (int j = 0; j < n; ++j)
                if (j != k && g.link[k][j] == Link::kCertain)
                    fault("area " + std::to_string(k) + " answered alone overlaps area " + std::to_string(j));

    // The components of the areas alone, by certain and by possible links.
    auto componentsOf = [&](const std::vector<int>& of) {
        std::vector<std::vector<int>> out;
        for (int k = 0; k < n; ++k)
        {
            if (of[k] >= static_cast<int>(out.size()))
                out.resize(static_cast<std::size_t>(of[k]) + 1);
            out[of[k]].push_back(k);
        }
        return out;
    };
    // Components over the areas only (outlines are not linked into them).
    const std::vector<int> certainOf = Components(g.link, n, false), possibleOf = Components(g.link, n, true);
    const std::vector<std::vector<int>> certain = componentsOf(certainOf), possible = componentsOf(possibleOf);
    for (const std::vector<int>& c : possible)
        v.groups += c.size() >= 2 ? 1 : 0;

    // Which areas lie within each outline.
    std::vector<std::vector<Real>> common(static_cast<std::size_t>(m), std::vector<Real>(static_cast<std::size_t>(n), 0));
    for (const Piece& p : slabs.Pieces())
        for (int o : p.cover)
            if (o >= n)
                for (int k : p.cover)
                    if (k < n)
                        common[o - n][k] += p.area;
    auto within = [&](int k, int o) { return area[k] - common[o][k] <= tolerance(perimeter[k] + perimeter[n + o]); };
    auto equalUnion = [&](const std::vector<int>& members, int o) {
        Real length = perimeter[n + o];
        for (int k : members)
            length += perimeter[k];
        const std::pair<Real, Real> d = slabs.Difference(members, {n + o});
        return d.first <= tolerance(length) && d.second <= tolerance(length);
    };

    // Each outline is the union of one group. Where some links are
    // uncertain, a group is any set of certain groups joined by certain or
    // possible links: the certain groups of one possible group that lie
    // within the outline, when they are joined and their union is the
    // outline.
    auto joined = [&](const std::vector<int>& members) {
        std::vector<char> in(static_cast<std::size_t>(n), 0), seen(static_cast<std::size_t>(n), 0);
        for (int k : members)
            in[k] = 1;
        std::vector<int> stack = {members[0]};
        seen[members[0]] = 1;
        std::size_t reached = 1;
        while (!stack.empty())
        {
            const int k = stack.back();
            stack.pop_back();
            for (int j : members)
                if (!seen[j] && g.link[k][j] != Link::kNone)
                {
                    seen[j] = 1;
                    ++reached;
                    stack.push_back(j);
                }
        }
        return reached == members.size();
    };
    std::vector<int> outlineOfCertain(certain.size(), -1);
    for (int o = 0; o < m; ++o)
    {
        bool matched = false;
        for (std::size_t c = 0; c < possible.size() && !matched; ++c)
        {
            if (possible[c].size() < 2)
                continue;
            std::vector<int> members;
            std::vector<std::size_t> parts;
            for (std::size_t d = 0; d < certain.size(); ++d)
            {
                const std::vector<int>& part = certain[d];
                if (possibleOf[part[0]] != static_cast<int>(c))
                    continue;
                bool allWithin = true;
                for (int k : part)
                    allWithin = allWithin && within(k, o);
                // An area answered alone may lie within an outline without
                // belonging to it.
                if (!allWithin || (part.size() == 1 && alone[part[0]]))
                    continue;
                members.insert(members.end(), part.begin(), part.end());
                parts.push_back(d);
            }
            if (members.size() < 2 || !joined(members) || !equalUnion(members, o))
                continue;
            for (std::size_t d : parts)
            {
                if (outlineOfCertain[d] >= 0 && certain[d].size() >= 2)
                    fault("group " + Members(certain[d]) + " written twice");
                outlineOfCertain[d] = o;
            }
            matched = true;
        }
        if (!matched)
        {
            std::vector<int> inside;
            for (int k = 0; k < n; ++k)
                if (within(k, o))
                    inside.push_back(k);
            fault("outline " + std::to_string(o) + " is the union of no group (areas within it: " + Members(inside) +
                  ")");
        }
    }
    for (std::size_t c = 0; c < certain.size(); ++c)
    {
        const std::vector<int>& members = certain[c];
        if (members.size() >= 2 && outlineOfCertain[c] < 0)
            fault("group " + Members(members) + " has no outline of its union");
    }

    // An area that overlaps nothing comes back alone, unless it equals the
    // union of a group, which then stands for it.
    for (int k = 0; k < n; ++k)
    {
        if (possible[possibleOf[k]].size() >= 2)
            continue;
        int equalTo = -1;
        for (int o = 0; o < m && equalTo < 0; ++o)
            if (within(k, o) && equalUnion({k}, o))
                equalTo = o;
        if (equalTo >= 0 && alone[k])
            fault("area " + std::to_string(k) + " equals outline " + std::to_string(equalTo) +
                  " and is answered alone as well");
        if (equalTo < 0 && !alone[k])
            fault("area " + std::to_string(k) + " overlaps nothing and is not answered alone");
    }
    return v;
}

} // namespace qvloracle
