// Hull connection pass: index groups, crossings, bridges, one bridge per
// direction.
#include "QvlHullConnect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <boost/format.hpp>

#include "QvlCleanup.h"
#include "QvlElementGuards.h"
#include "QvlFaultHook.h"
#include "QvlPointGrid.h"
#include "QvlSegmentLayers.h"
#include "winstub.h"

namespace
{

constexpr double kTwoPi = 6.28318530717958647692;

QvlBox Grown(const QvlBox& box)
{
    // First by kTolSnap, then by kTolPoint, each bound in that order.
    return QvlBox(QvlPoint(box.min_corner().x() - kTolSnap - kTolPoint, box.min_corner().y() - kTolSnap - kTolPoint),
                  QvlPoint(box.max_corner().x() + kTolSnap + kTolPoint, box.max_corner().y() + kTolSnap + kTolPoint));
}

template <class Range>
std::vector<QvlPointIdValue> NumberedPoints(const Range& points)
{
    std::vector<QvlPointIdValue> values;
    values.reserve(points.size());
    int k = 0;
    for (const QvlPoint& p : points)
        values.emplace_back(p, k++);
    return values;
}

bool HullsTouch(const CQvlConvexHull& a, const CQvlConvexHull& b)
{
    const bool polyA = a.m_kind == kHullPolygon;
    const bool polyB = b.m_kind == kHullPolygon;
    if (polyA && polyB)
        return bg::touches(a.m_outline, b.m_outline);
    if (polyA)
        return bg::touches(a.m_outline, b.m_linestring);
    if (polyB)
        return bg::touches(a.m_linestring, b.m_outline);
    return bg::touches(a.m_linestring, b.m_linestring);
}

double DirectionAngle(const AcGeVector2d& v)
{
    const double a = v.angle();
    return a == kTwoPi ? 0.0 : a;
}

// The working state of one pass.
//
// The groups decide the order of the hulls: group after group, each in its
// index's own iteration order (depth-first over the packed tree). As in the
// intersection search, that order is read once from the packed groups
// (`order`); the bridge queries then go to one tree over every hull box,
// whose hits are filtered by `removed` (set when a hull has had its turn, so
// that the hits left are those of the groups' indexes as they stand) and
// taken in that order. The seed of a group after a removal is the next value
// of its iteration order.
struct ConnectState
{
    std::vector<CQvlConvexHull*> hulls;   // by slot position
    QvlAnySlots slots;                    // each hull's registry position
    std::vector<std::size_t> order;       // slot positions, group after group
    std::vector<std::size_t> rank;        // by slot position: its place in `order`
    std::vector<QvlBox> boxes;            // by slot position
    std::vector<char> removed;            // by slot position
    QvlBoxIndex all;                      // every hull box, with its slot position

    void Free()
    {
        all.clear();
        slots.clear();
        order.clear();
        rank.clear();
        boxes.clear();
        removed.clear();
        hulls.clear();
    }
};

// Phase 1: the groups, each packed into its index to read its own order.
void BuildGroups(QvlHullList& hullList, ConnectState& s)
{
    std::vector<std::vector<CQvlConvexHull*>> groups;
    GroupHullsByBoxArea(hullList, groups);
    std::vector<QvlBoxValue> values;
    for (const auto& group : groups)
    {
        values.clear();
        for (CQvlConvexHull* h : group)
        {
            s.slots.push_back(h->m_self);
            s.hulls.push_back(h);
            s.boxes.push_back(h->Box());
            values.emplace_back(s.boxes.back(), s.slots.size() - 1);
        }
        const QvlBoxIndex index(values.begin(), values.end());
        for (const QvlBoxValue& v : index)
            s.order.push_back(v.second);
    }
    s.rank.assign(s.hulls.size(), 0);
    for (std::size_t k = 0; k < s.order.size(); ++k)
        s.rank[s.order[k]] = k;
    s.removed.assign(s.hulls.size(), 0);
}

// Phase 2: crossings of the polygon outlines with the elements near them.
// Hits come group by group, hull by hull, then layer by layer; within one
// layer the elements are taken in the layer's sorted order.
void CollectCrossings(ConnectState& s, QvlElementList& elements, QvlCrossingParams& crossings)
{
    // The point elements go back to the end of the list, also when an
    // exception leaves the pass.
    QvlElementsAside aside(elements);
    MoveElementsOfType(elements, kElementPoint, aside.list);
    if (elements.empty())
        return;

    QvlSegmentLayerList layers;
    QvlSegmentOwnerQueue owners;
    BuildLayeredSegmentIndex(elements, layers, owners);
    const QvlSegmentOwnerQueue::iterator first = owners.begin();
    std::vector<QvlSegmentIdValue> values;
    values.reserve(owners.size());
    for (const QvlSegmentLayer& layer : layers)
        for (const QvlSegmentValue& v : layer)
            values.emplace_back(v.first, static_cast<int>(v.second - first));
    layers.clear();
    const QvlSegmentIdIndex segments(values.begin(), values.end());
    values = std::vector<QvlSegmentIdValue>();

    std::vector<QvlSegmentIdValue> hits;
    std::list<double> params;
    for (std::size_t k : s.order)
    {
        CQvlConvexHull& hull = *s.hulls[k];
        // A chain takes no crossings.
        if (hull.m_kind != kHullPolygon)
            continue;
        const QvlBox& box = s.boxes[k];
        hits.clear();
        segments.query(bgi::satisfies(QvlSegmentEnvelopeMeets{box}) && bgi::intersects(box), std::back_inserter(hits));
        std::sort(hits.begin(), hits.end(),
                  [](const QvlSegmentIdValue& a, const QvlSegmentIdValue& b) { return a.second < b.second; });
        for (const QvlSegmentIdValue& hit : hits)
        {
            QvlFaultPoint(QvlFaultSite::kHullCrossing);
            const QvlElementList::iterator e = owners[static_cast<std::size_t>(hit.second)].m_element;
            params.clear();
            hull.InsertCrossings(**e, params);
            if (params.empty())
                continue;
            // One descent finds the entry or the place for it.
            const auto found = crossings.lower_bound(e);
            if (found == crossings.end() || crossings.key_comp()(e, found->first))
            {
                crossings.emplace_hint(found, e, boost::any(params));
            }
            else if (found->second.empty())
            {
                OutputDebugStringA("\nCritical Error 23");
            }
            else if (auto* list = boost::any_cast<std::list<double>>(&found->second))
            {
                list->splice(list->end(), params);
            }
        }
    }
}

// Phase 3: a bridge between every two hulls whose outlines do not touch but
// come closer than kTolSnap + kTolPoint.
void MakeBridges(ConnectState& s, QvlElementList& bridges)
{
    s.all = QvlBoxIndex();
    {
        std::vector<QvlBoxValue> values;
        values.reserve(s.boxes.size());
        for (std::size_t k = 0; k < s.boxes.size(); ++k)
            values.emplace_back(s.boxes[k], k);
        s.all = QvlBoxIndex(values.begin(), values.end());
    }

    std::vector<QvlBoxValue> hits;
    std::vector<std::size_t> candidates;
    std::deque<QvlPoint> pair;
    for (std::size_t seedRank = 0; seedRank < s.order.size(); ++seedRank)
    {
        const std::size_t seed = s.order[seedRank];
        CQvlConvexHull& h = *s.hulls[seed];
        const QvlBox search = Grown(s.boxes[seed]);
        hits.clear();
        s.all.query(bgi::intersects(search), std::back_inserter(hits));
        candidates.clear();
        std::size_t own = 0;
        for (const QvlBoxValue& v : hits)
        {
            if (s.removed[v.second])
                continue;
            const QvlHullPos* pos = boost::any_cast<QvlHullPos>(&s.slots[v.second]);
            if (pos && *pos == h.m_self)
                ++own;
            else
                candidates.push_back(v.second);
        }
        std::sort(candidates.begin(), candidates.end(),
                  [&s](std::size_t a, std::size_t b) { return s.rank[a] < s.rank[b]; });
        for (std::size_t c : candidates)
        {
            QvlFaultPoint(QvlFaultSite::kHullBridge);
            const CQvlConvexHull& other = *s.hulls[c];
            if (HullsTouch(h, other))
                continue;
            NearestPointPair(h, other, pair);
            if (pair.size() < 2)
                continue;
            const AcGePoint2d onOther(pair[0].x(), pair[0].y());
            const AcGePoint2d onHull(pair[1].x(), pair[1].y());
            if (onOther.distanceTo(onHull) < kTolPoint + kTolSnap)
            {
                std::unique_ptr<CQvlElement> bridge(
                    CQvlElement::ConstructFromPoints(std::vector<AcGePoint2d>{onOther, onHull}));
                bridges.push_back(bridge.get());
                bridge.release();
            }
        }
        if (own > 1)
            OutputDebugStringA((boost::format("\nErased Deque: <%d>") % own).str().c_str());
        s.removed[seed] = 1;
    }
}

} // namespace

// Phase 4: of the bridges that leave one point (within kTolPoint) in the
// same direction, only the shortest stays.
int KeepShortestBridges(QvlElementList& bridges)
{
    if (bridges.size() < 2)
        return kStatusDone;
    std::vector<QvlPointEntry> ends;
    ends.reserve(2 * bridges.size());
    std::deque<AcGePoint2d> points;
    for (auto it = bridges.begin(); it != bridges.end(); ++it)
    {
        (*it)->GetEndPoints(points);
        const AcGePoint2d s = points.front();
        const AcGePoint2d e = points.back();
        ends.emplace_back(s, QvlBridgeEnd(false, it, e - s));
        ends.emplace_back(e, QvlBridgeEnd(false, it, s - e));
    }

    QvlElementSet drop;
    {
        CQvlPointGrid grid(ends);
        std::vector<QvlPointEntry> query(1);
        QvlNeighbourLists near;
        using Direction = std::multiset<QvlBridgeEnd, DirectionAngleComp>;
        for (QvlPointEntry& x : ends)
        {
            QvlFaultPoint(QvlFaultSite::kHullDirection);
            if (boost::any_cast<QvlBridgeEnd&>(x.m_payload).visited)
                continue;
            query[0] = QvlPointEntry(x.m_point, x.m_payload);
            grid.SetQueryEntries(query);
            grid.QueryAllNeighbours(near, kTolPoint);
            const QvlPointEntryPtrList& n = near.front();
            if (n.size() > 1)
            {
                Direction d;
                for (const QvlPointEntry* hit : n)
                    d.insert(boost::any_cast<const QvlBridgeEnd&>(hit->m_payload));
                auto cur = d.begin();
                auto next = std::next(cur);
                while (!d.empty())
                {
                    if (next != d.end() && cur->direction.isCodirectionalTo(next->direction, AcGeContext::gTol))
                    {
                        // Shortest first; equal lengths in the order they joined.
                        std::multimap<double, QvlElementList::iterator> run;
                        run.emplace((*cur->bridge)->m_length, cur->bridge);
                        run.emplace((*next->bridge)->m_length, next->bridge);
                        const AcGeVector2d dir = cur->direction;
                        d.erase(cur);
                        d.erase(next);
                        auto it = d.begin();
                        while (it != d.end() && it->direction.isCodirectionalTo(dir, AcGeContext::gTol))
                        {
                            run.emplace((*it->bridge)->m_length, it->bridge);
                            it = d.erase(it);
                        }
                        for (auto r = std::next(run.begin()); r != run.end(); ++r)
                            drop.insert(r->second);
                        if (it != d.end())
                        {
                            cur = it;
                            next = std::next(cur);
                            if (next == d.end())
                                d.erase(cur);
                        }
                    }
                    else
                    {
                        d.erase(cur);
                        if (next == d.end())
                            break;
                        cur = next;
                        next = std::next(cur);
                        if (next == d.end())
                            d.erase(cur);
                    }
                }
            }
            for (QvlPointEntry* hit : n)
                boost::any_cast<QvlBridgeEnd&>(hit->m_payload).visited = true;
            boost::any_cast<QvlBridgeEnd&>(x.m_payload).visited = true;
        }
    }
    for (QvlElementList::iterator it : drop)
    {
        delete *it;
        bridges.erase(it);
    }
    return kStatusDone;
}

int GroupHullsByBoxArea(QvlHullList& hulls, std::vector<std::vector<CQvlConvexHull*>>& groups)
{
    groups.clear();
    if (hulls.empty())
        return kStatusDone;
    std::vector<std::pair<double, CQvlConvexHull*>> byArea;
    byArea.reserve(hulls.size());
    for (CQvlConvexHull* h : hulls)
        byArea.emplace_back(h->BoxArea(), h);
    // A NaN area orders as the least, so that the order stays strict.
    auto key = [](double a) { return std::isnan(a) ? -HUGE_VAL : a; };
    std::stable_sort(byArea.begin(), byArea.end(),
                     [&key](const auto& a, const auto& b) { return key(a.first) < key(b.first); });
    auto out = hulls.begin();
    for (const auto& entry : byArea)
        *out++ = entry.second;

    double limit = byArea.front().first * kHullGroupRatio;
    groups.emplace_back();
    for (const auto& entry : byArea)
    {
        if (entry.first > limit)
        {
            groups.emplace_back();
            limit = entry.first * kHullGroupRatio;
        }
        groups.back().push_back(entry.second);
    }
    return kStatusDone;
}

bool DirectionAngleComp::operator()(const QvlBridgeEnd& a, const QvlBridgeEnd& b) const
{
    return DirectionAngle(a.direction) < DirectionAngle(b.direction);
}

int NearestPointPair(const CQvlConvexHull& a, const CQvlConvexHull& b, std::deque<QvlPoint>& out)
{
    out.clear();
    const bool polyA = a.m_kind == kHullPolygon;
    const bool polyB = b.m_kind == kHullPolygon;
    const std::vector<QvlPointIdValue> pointsB =
        polyB ? NumberedPoints(b.m_outline.outer()) : NumberedPoints(b.m_linestring);
    if (pointsB.empty())
        return kStatusDone;
    const QvlPointIdIndex indexB(pointsB.begin(), pointsB.end());
    QvlHullChain lineA;
    if (polyA)
        lineA.assign(a.m_outline.outer().begin(), a.m_outline.outer().end());
    else
        lineA = a.m_linestring;
    if (lineA.empty())
        return kStatusDone;

    std::vector<QvlPointIdValue> found;
    if (lineA.size() == 1)
        indexB.query(bgi::nearest(lineA.front(), 1), std::back_inserter(found));
    else
        indexB.query(bgi::nearest(lineA, 1), std::back_inserter(found));
    if (found.empty())
        return kStatusDone;
    const QvlPoint onB = found.front().first;
    out.push_back(onB);

    const std::vector<QvlPointIdValue> pointsA =
        polyA ? NumberedPoints(a.m_outline.outer()) : NumberedPoints(a.m_linestring);
    const QvlPointIdIndex indexA(pointsA.begin(), pointsA.end());
    found.clear();
    indexA.query(bgi::nearest(onB, 1), std::back_inserter(found));
    if (!found.empty())
        out.push_back(found.front().first);
    return kStatusDone;
}

int ConnectHulls(QvlHullList& hulls, QvlElementList& elements, QvlElementList& out, QvlCrossingParams& crossings)
{
    if (hulls.empty())
        return kStatusEmpty;

    ConnectState s;
    BuildGroups(hulls, s);
    CollectCrossings(s, elements, crossings);

    QvlOwnedElements bridges;
    try
    {
        MakeBridges(s, bridges.list);
        KeepShortestBridges(bridges.list);
        out.splice(out.end(), bridges.list);
    }
    catch (int status)
    {
        s.Free();
        DeleteAllElements(bridges.list);
        if (status == kStatusAbort)
            throw;
    }
    return kStatusDone;
}
