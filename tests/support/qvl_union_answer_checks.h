// What a qvl_trim_1 answer must hold, checked without the geometry library's
// overlays. ExpectSoundUnion: every area of the group comes back under its
// own id or lies within a new outline of the answer, and each new outline,
// less its holes, has the area of the union of the group's areas it holds
// (the areas of the group must be convex: their union is measured by
// inclusion and exclusion over intersections made by clipping one convex
// polygon by another). ExpectJudgedUnion: the full judgement of
// qvl_union_checks.h (groups, lost area, overlaps, slivers) for areas of
// any shape.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "qvl_drawing_fixture.h"
#include "qvl_union_checks.h"

namespace qvltest
{

using Points = std::vector<AcGePoint2d>;

// Shoelace area of a closed vertex loop; positive when counter-clockwise.
inline double LoopArea(const Points& points)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const AcGePoint2d& p = points[i];
        const AcGePoint2d& q = points[(i + 1) % points.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return twice / 2.0;
}

inline Points CounterClockwise(Points points)
{
    if (LoopArea(points) < 0)
        std::reverse(points.begin(), points.end());
    return points;
}

// The part of the convex counter-clockwise `subject` left of every edge of
// the convex counter-clockwise `clip` (Sutherland and Hodgman).
inline Points ClipConvex(Points subject, const Points& clip)
{
    for (std::size_t e = 0; e < clip.size() && !subject.empty(); ++e)
    {
        const AcGePoint2d& a = clip[e];
        const AcGePoint2d& b = clip[(e + 1) % clip.size()];
        auto side = [&](const AcGePoint2d& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
        Points kept;
        for (std::size_t i = 0; i < subject.size(); ++i)
        {
            const AcGePoint2d& p = subject[i];
            const AcGePoint2d& q = subject[(i + 1) % subject.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0)
                kept.push_back(p);
            if ((sp >= 0) != (sq >= 0))
            {
                const double t = sp / (sp - sq);
                kept.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
            }
        }
        subject = kept;
    }
    return subject;
}

// Area of the union of convex polygons, by inclusion and exclusion.
inline double ConvexUnionArea(const std::vector<Points>& convex)
{
    const std::size_t n = convex.size();
    double total = 0.0;
    for (unsigned mask = 1; mask < (1u << n); ++mask)
    {
        Points common;
        int count = 0;
        for (std::size_t k = 0; k < n; ++k)
        {
            if (!(mask & (1u << k)))
                continue;
            common = count == 0 ? CounterClockwise(convex[k]) : ClipConvex(common, CounterClockwise(convex[k]));
            ++count;
        }
        const double area = common.size() >= 3 ? LoopArea(common) : 0.0;
        total += (count % 2 == 1 ? 1.0 : -1.0) * area;
    }
    return total;
}

// Whether p lies inside the closed loop or within `tolerance` of its edges.
inline bool InsideOrOn(const AcGePoint2d& p, const Points& loop, double tolerance)
{
    bool inside = false;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
    {
        const AcGePoint2d& a = loop[j];
        const AcGePoint2d& b = loop[i];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        const double t = length2 > 0 ? std::max(0.0, std::min(1.0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2)) : 0.0;
        if (std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)) <= tolerance)
            return true;
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * dx / dy)
            inside = !inside;
    }
    return inside;
}

// The outlines and holes of one answer, as the drawing holds them: the
// group's own areas and the new outlines, each new outline with the holes
// written right after it.
struct UnionAnswer
{
    std::vector<int> own;              // positions in the group
    std::vector<Points> outlines;      // new outlines
    std::vector<std::vector<Points>> holesOf;
    std::size_t holeCount = 0;
};

// Reads an answer given as the handles of its two lists; `before` is the
// number of model-space entities before the call. Fails the test when the
// lists name anything but ids of the group and the new entities.
inline UnionAnswer ReadUnionLists(const std::set<int64_t>& outlineHandles, const std::set<int64_t>& holeHandles,
                                  const std::vector<AcDbObjectId>& group, std::size_t before)
{
    UnionAnswer out;
    out.holeCount = holeHandles.size();
    for (std::size_t k = 0; k < group.size(); ++k)
        if (outlineHandles.count(group[k].handle()))
            out.own.push_back(static_cast<int>(k));
    const std::vector<AcDbObjectId> all = ModelSpaceEntities();
    for (std::size_t k = before; k < all.size(); ++k)
    {
        if (outlineHandles.count(all[k].handle()))
        {
            out.outlines.push_back(Vertices(all[k]));
            out.holesOf.emplace_back();
        }
        else if (holeHandles.count(all[k].handle()) && !out.outlines.empty())
        {
            out.holesOf.back().push_back(Vertices(all[k]));
        }
        else
        {
            ADD_FAILURE() << "entity " << all[k].handle() << " written but not in the answer";
        }
    }
    EXPECT_EQ(out.own.size() + out.outlines.size(), outlineHandles.size()) << "outline ids from elsewhere";
    return out;
}

// Reads the answer of a qvl_trim_1 call on `group`; `before` is the number
// of model-space entities before the call. Fails the test when the answer
// is not the two lists of the call (ids of the group, then new entities).
inline UnionAnswer ReadUnionAnswer(const LispValue& answer, const std::vector<AcDbObjectId>& group,
                                   std::size_t before)
{
    if (answer.kind == LispValue::kNil)
        return UnionAnswer();
    EXPECT_EQ(answer.kind, LispValue::kList);
    EXPECT_GE(answer.items.size(), 1u);
    EXPECT_LE(answer.items.size(), 2u);
    if (answer.kind != LispValue::kList || answer.items.empty())
        return UnionAnswer();
    std::set<int64_t> outlineHandles, holeHandles;
    for (const LispValue& v : answer.items[0].items)
        outlineHandles.insert(v.integer);
    if (answer.items.size() == 2)
        for (const LispValue& v : answer.items[1].items)
            holeHandles.insert(v.integer);
    return ReadUnionLists(outlineHandles, holeHandles, group, before);
}

inline qvloracle::Ring OracleRing(const Points& points)
{
    qvloracle::Ring ring;
    for (const AcGePoint2d& p : points)
        ring.push_back({p.x, p.y});
    return ring;
}

// The answer in the judge's terms; the group's areas all take part.
inline qvloracle::UnionAnswerShape OracleAnswer(const UnionAnswer& answer)
{
    qvloracle::UnionAnswerShape shape;
    shape.own = answer.own;
    for (std::size_t o = 0; o < answer.outlines.size(); ++o)
    {
        qvloracle::Polygon polygon{OracleRing(answer.outlines[o]), {}};
        for (const Points& hole : answer.holesOf[o])
            polygon.holes.push_back(OracleRing(hole));
        shape.outlines.push_back(std::move(polygon));
    }
    return shape;
}

// Judges an answer for a group whose areas all take part (see
// qvl_union_checks.h); each fault fails the test, named by `label`.
inline qvloracle::UnionVerdict ExpectJudgedUnion(const UnionAnswer& answer,
                                                 const std::vector<qvloracle::Polygon>& group,
                                                 const std::string& label)
{
    const qvloracle::UnionVerdict verdict = qvloracle::JudgeUnion(group, OracleAnswer(answer));
    for (const std::string& fault : verdict.faults)
        ADD_FAILURE() << label << ": " << fault;
    return verdict;
}

inline std::vector<qvloracle::Polygon> OracleAreas(const std::vector<Points>& group)
{
    std::vector<qvloracle::Polygon> areas;
    for (const Points& p : group)
        areas.push_back({OracleRing(p), {}});
    return areas;
}

// Every convex area of the group is in some list: under its own id, or
// within a new outline; each new outline less its holes measures the union
// of the group's areas within it. `tolerance` bounds lengths and areas.
inline void ExpectSoundUnion(const UnionAnswer& answer, const std::vector<Points>& group, double tolerance)
{
    std::vector<bool> inSomeList(group.size(), false);
    for (int k : answer.own)
        inSomeList[k] = true;
    for (std::size_t o = 0; o < answer.outlines.size(); ++o)
    {
        const Points& outline = answer.outlines[o];
        EXPECT_GT(LoopArea(outline), 0.0) << "outline " << o << " is not counter-clockwise";
        std::vector<Points> within;
        for (std::size_t k = 0; k < group.size(); ++k)
        {
            bool all = true;
            for (const AcGePoint2d& p : group[k])
                all = all && InsideOrOn(p, outline, tolerance);
            if (all)
            {
                within.push_back(group[k]);
                inSomeList[k] = true;
            }
        }
        double net = LoopArea(outline);
        for (const Points& hole : answer.holesOf[o])
            net -= std::fabs(LoopArea(hole));
        EXPECT_NEAR(net, ConvexUnionArea(within), tolerance) << "outline " << o;
    }
    for (std::size_t k = 0; k < group.size(); ++k)
        EXPECT_TRUE(inSomeList[k]) << "area " << k << " is in no list";
}

} // namespace qvltest
