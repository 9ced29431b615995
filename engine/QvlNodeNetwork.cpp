#include "QvlNodeNetwork.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <boost/format.hpp>

#include "QvlFaultHook.h"
#include "QvlPointGrid.h"
#include "winstub.h"

// ---------------------------------------------------------------------------
// CQvlBoundaryNode

AcGePoint3d CQvlBoundaryNode::PointAtEnd(int flag) const
{
    if (flag == 0)
    {
        const AcGePoint2d p = (*m_element)->StartPoint();
        return AcGePoint3d(p.x, p.y, 0.0);
    }
    if (flag == 1)
    {
        const AcGePoint2d p = (*m_element)->EndPoint();
        return AcGePoint3d(p.x, p.y, 0.0);
    }
    return AcGePoint3d::kOrigin;
}

AcGePoint3d CQvlBoundaryNode::TraversalStartPoint() const
{
    if (m_farEnd == 0)
        return PointAtEnd(1);
    if (m_farEnd == 1)
        return PointAtEnd(0);
    return AcGePoint3d::kOrigin;
}

AcGePoint3d CQvlBoundaryNode::NodePoint() const
{
    if (m_anchored)
        return AcGePoint3d(m_nodePoint.x, m_nodePoint.y, 0.0);
    return TraversalStartPoint();
}

AcGeVector3d CQvlBoundaryNode::DirectionAtEnd(int flag) const
{
    if (m_anchored && (flag == 0 || flag == 1))
    {
        const AcGePoint2d& from = flag == m_farEnd ? m_farNodePoint : m_nodePoint;
        const AcGePoint2d& to = flag == m_farEnd ? m_nodePoint : m_farNodePoint;
        return AcGeVector3d(to.x - from.x, to.y - from.y, 0.0);
    }
    const AcGePoint3d from = PointAtEnd(flag);
    const AcGePoint3d to = PointAtEnd(flag == 0 ? 1 : 0);
    return to - from;
}

namespace
{

void Debug(const wchar_t* text)
{
    OutputDebugStringW(text);
}

// The network is built on flat arrays and only the nodes that stay enter
// the map: the map's lookups and node allocations are what a build of a
// large list costs. The phases:
// 1. CollectEnds: the end points of the elements, sorted by point;
// 2. NumberEnds: each end's node, by clustering within kTolPoint;
// 3. JoinEnds: each element's edge between the nodes of its ends;
// 4. PruneDanglingEdges: the edges of dangling chains taken out (what is
//    left is the same whatever the order of pruning: every node left has
//    two or more edges);
// 5. EnterSurvivingNodes: the nodes left, in id order, with their entries.
// The result is that of entering every edge into the map and then
// DropSelfLoops and PruneDanglingChains.

// The edge of one element that gave end points.
struct PrunedEdge
{
    QvlElementList::const_iterator element;
    std::int32_t start = -1; // node of the element's start point
    std::int32_t end = -1;   // node of its end point
    bool alive = true;       // not dropped nor pruned
};

// The element ends in point order (PointXYComp). Ends 2k and 2k + 1 are the
// start and the end of edge k. The grid's entries carry no payload: a hit's
// position in `points` names its end in `endAt`.
struct SortedEnds
{
    std::vector<QvlPointEntry> points;
    std::vector<std::size_t> endAt; // by position in `points`: the end's number
};

// Phase 1. One edge per element that gives end points, in list order; the
// others are reported and get none. The sort compares the points only, so
// equal points take the order that entries of the same points, sorted the
// same way, would take.
SortedEnds CollectEnds(const QvlElementList& elements, std::vector<PrunedEdge>& edges)
{
    using NumberedEnd = std::pair<AcGePoint2d, std::size_t>;
    std::vector<NumberedEnd> sorted;
    sorted.reserve(elements.size() * 2);
    std::deque<AcGePoint2d> ends;
    for (auto it = elements.begin(); it != elements.end(); ++it)
    {
        if ((*it)->GetEndPoints(ends) != kStatusDone)
        {
            OutputDebugStringW((boost::wformat(L"\n--- Element Type: %d") % (*it)->m_type).str().c_str());
            continue;
        }
        const std::size_t k = edges.size();
        edges.push_back(PrunedEdge{it});
        sorted.emplace_back(ends.front(), 2 * k);
        sorted.emplace_back(ends.back(), 2 * k + 1);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const NumberedEnd& a, const NumberedEnd& b) { return PointXYComp()(a.first, b.first); });
    SortedEnds result;
    result.points.reserve(sorted.size());
    result.endAt.reserve(sorted.size());
    for (const NumberedEnd& end : sorted)
    {
        result.points.emplace_back(end.first);
        result.endAt.push_back(end.second);
    }
    return result;
}

// Phase 2. Each unnumbered end in point order seeds a node, which takes
// every end within kTolPoint (inclusive) of any end it holds: ends that
// meet within the node radius are one node whatever the order in which the
// stages before made them. Fills `nodeOfEnd` (by end number, -1 before) and
// returns the number of nodes. An integer other than the abort ends the
// numbering where it stands, leaving ends at -1.
std::int32_t NumberEnds(SortedEnds& ends, std::vector<std::int32_t>& nodeOfEnd)
{
    std::int32_t nodeCount = 0;
    try
    {
        CQvlPointGrid grid(ends.points);
        std::vector<QvlPointEntry> query(1);
        grid.SetQueryEntries(query);
        QvlPointEntryPtrs hits;
        std::vector<std::size_t> reached; // positions in `points` still to query
        const QvlPointEntry* const base = ends.points.data();
        auto take = [&](std::size_t at) {
            std::int32_t& other = nodeOfEnd[ends.endAt[at]];
            if (other != -1)
                return;
            other = nodeCount;
            reached.push_back(at);
        };
        for (std::size_t i = 0; i < ends.points.size(); ++i)
        {
            const std::size_t end = ends.endAt[i];
            if (nodeOfEnd[end] != -1)
                continue;
            QvlFaultPoint(QvlFaultSite::kNetworkNumbering);
            reached.clear();
            take(i);
            while (!reached.empty())
            {
                const std::size_t at = reached.back();
                reached.pop_back();
                query[0].m_point = ends.points[at].m_point;
                grid.QueryRadius(0, kTolPoint, hits);
                for (const QvlPointEntry* hit : hits)
                    take(static_cast<std::size_t>(hit - base));
            }
            ++nodeCount;
        }
    }
    catch (int code)
    {
        if (code == kStatusAbort)
            throw;
    }
    return nodeCount;
}

// Phase 3. Each edge between the nodes of its two ends, and the number of
// edges at each node (`degree`, by node). An element with both ends in one
// node is reported and gets no edge; one with an end left unnumbered gets
// none either. False when an integer other than the abort cut the phase
// short: edges cut short would lack their twins, so none are kept.
bool JoinEnds(std::vector<PrunedEdge>& edges, const std::vector<std::int32_t>& nodeOfEnd, std::int32_t nodeCount,
              std::vector<std::int32_t>& degree)
{
    degree.assign(static_cast<std::size_t>(nodeCount), 0);
    try
    {
        for (std::size_t k = 0; k < edges.size(); ++k)
        {
            QvlFaultPoint(QvlFaultSite::kNetworkEdges);
            PrunedEdge& edge = edges[k];
            edge.start = nodeOfEnd[2 * k];
            edge.end = nodeOfEnd[2 * k + 1];
            if (edge.start == edge.end)
            {
                edge.alive = false;
                Debug(L"\nCriticalNode Error1!");
                continue;
            }
            if (edge.start == -1 || edge.end == -1)
            {
                edge.alive = false;
                continue;
            }
            ++degree[static_cast<std::size_t>(edge.start)];
            ++degree[static_cast<std::size_t>(edge.end)];
        }
    }
    catch (int code)
    {
        if (code == kStatusAbort)
            throw;
        return false;
    }
    return true;
}

// Phase 4. Takes out the edges of dangling chains until every node keeps
// none or at least two: the edges of each node in one array (offsets by
// node), and a stack of the nodes left with a single edge.
void PruneDanglingEdges(std::vector<PrunedEdge>& edges, std::vector<std::int32_t>& degree)
{
    const std::size_t nodeCount = degree.size();
    std::vector<std::size_t> first(nodeCount + 1, 0);
    for (const PrunedEdge& edge : edges)
        if (edge.alive)
        {
            ++first[static_cast<std::size_t>(edge.start) + 1];
            ++first[static_cast<std::size_t>(edge.end) + 1];
        }
    for (std::size_t n = 0; n < nodeCount; ++n)
        first[n + 1] += first[n];
    std::vector<std::size_t> incident(first.back());
    {
        std::vector<std::size_t> fill(first.begin(), first.end() - 1);
        for (std::size_t k = 0; k < edges.size(); ++k)
            if (edges[k].alive)
            {
                incident[fill[static_cast<std::size_t>(edges[k].start)]++] = k;
                incident[fill[static_cast<std::size_t>(edges[k].end)]++] = k;
            }
    }
    std::vector<std::int32_t> single;
    for (std::size_t n = 0; n < nodeCount; ++n)
        if (degree[n] == 1)
            single.push_back(static_cast<std::int32_t>(n));
    while (!single.empty())
    {
        const std::size_t n = static_cast<std::size_t>(single.back());
        single.pop_back();
        if (degree[n] != 1)
            continue;
        for (std::size_t i = first[n]; i < first[n + 1]; ++i)
        {
            PrunedEdge& edge = edges[incident[i]];
            if (!edge.alive)
                continue;
            edge.alive = false;
            const std::int32_t other = static_cast<std::size_t>(edge.start) == n ? edge.end : edge.start;
            --degree[n];
            if (--degree[static_cast<std::size_t>(other)] == 1)
                single.push_back(other);
            break;
        }
    }
}

// Phase 5. The nodes with two or more edges enter the network in id order,
// then each edge left its two entries: at the start node the entry that
// runs along the element (far end 1), at the end node its twin (far end 0).
void EnterSurvivingNodes(QvlNodeNetwork& network, const std::vector<PrunedEdge>& edges,
                         const std::vector<std::int32_t>& degree)
{
    std::vector<QvlNodePosition> position(degree.size(), network.end());
    for (std::size_t n = 0; n < degree.size(); ++n)
        if (degree[n] >= 2)
            position[n] = network.emplace_hint(network.end(), static_cast<std::int32_t>(n), QvlNodeSet());
    for (const PrunedEdge& edge : edges)
    {
        if (!edge.alive)
            continue;
        const QvlNodePosition s = position[static_cast<std::size_t>(edge.start)];
        const QvlNodePosition t = position[static_cast<std::size_t>(edge.end)];
        s->second.emplace(s, edge.end, edge.element, std::int16_t(1));
        t->second.emplace(t, edge.start, edge.element, std::int16_t(0));
    }
}

// Builds the pruned network into `network` (empty on entry). Each phase's
// working arrays are freed before the next but one begins.
void BuildPrunedEdges(QvlNodeNetwork& network, const QvlElementList& elements)
{
    std::vector<PrunedEdge> edges;
    std::vector<std::int32_t> degree;
    {
        SortedEnds ends = CollectEnds(elements, edges);
        if (edges.empty())
            return;
        std::vector<std::int32_t> nodeOfEnd(ends.endAt.size(), -1);
        const std::int32_t nodeCount = NumberEnds(ends, nodeOfEnd);
        ends = SortedEnds();
        if (!JoinEnds(edges, nodeOfEnd, nodeCount, degree))
            return;
    }
    PruneDanglingEdges(edges, degree);
    EnterSurvivingNodes(network, edges, degree);
}

} // namespace

// ---------------------------------------------------------------------------
// Network operations

void BuildNodeNetwork(QvlNodeNetwork& network, const QvlElementList& elements)
{
    ClearNodeNetwork(network);
    if (elements.empty())
        return;
    try
    {
        BuildPrunedEdges(network, elements);
    }
    catch (int code)
    {
        ClearNodeNetwork(network);
        if (code == kStatusAbort)
            throw;
        return;
    }
    DropSelfLoops(network);
    PruneDanglingChains(network);
    AnchorNodePoints(network);
}

int AnchorNodePoints(QvlNodeNetwork& network)
{
    for (auto& node : network)
    {
        const QvlNodeSet& set = node.second;
        if (set.empty())
            continue;
        AcGePoint2d point;
        bool first = true;
        for (const CQvlBoundaryNode& entry : set)
        {
            const AcGePoint3d p = entry.TraversalStartPoint();
            const AcGePoint2d q(p.x, p.y);
            if (first || PointXYComp()(q, point))
                point = q;
            first = false;
        }
        for (const CQvlBoundaryNode& entry : set)
            entry.m_nodePoint = point;
    }
    for (auto& node : network)
    {
        for (const CQvlBoundaryNode& entry : node.second)
        {
            const auto far = network.find(entry.m_farNode);
            if (far != network.end() && !far->second.empty())
            {
                entry.m_farNodePoint = far->second.begin()->m_nodePoint;
            }
            else
            {
                const AcGePoint3d p = entry.PointAtEnd(entry.m_farEnd);
                entry.m_farNodePoint = AcGePoint2d(p.x, p.y);
            }
            entry.m_anchored = true;
        }
    }
    return kStatusDone;
}

int ClearNodeNetwork(QvlNodeNetwork& network)
{
    while (!network.empty())
    {
        network.begin()->second.clear();
        network.erase(network.begin());
    }
    return kStatusDone;
}

int DestroyNodeNetwork(QvlNodeNetwork& network)
{
    ClearNodeNetwork(network);
    QvlNodeNetwork().swap(network);
    return kStatusDone;
}

int DropSelfLoops(QvlNodeNetwork& network)
{
    try
    {
        for (auto& node : network)
        {
            QvlNodeSet& set = node.second;
            for (auto it = set.begin(); it != set.end();)
            {
                if (it->m_farNode == node.first)
                    it = set.erase(it);
                else
                    ++it;
            }
        }
    }
    catch (int code)
    {
        if (code == kStatusAbort)
        {
            ClearNodeNetwork(network);
            throw;
        }
    }
    return kStatusDone;
}

int PruneDanglingChain(QvlNodeNetwork& network, QvlNodePosition n, QvlNodeCollector& collector)
{
    if (network.empty())
        return kStatusDone;
    QvlNodePosition c = n;
    // Every pass empties c, so the walk ends within the number of entries.
    for (;;)
    {
        QvlNodeSet& own = c->second;
        if (own.empty())
        {
            collector.insert(c);
            return kStatusDone;
        }
        if (own.size() >= 2)
            return kStatusDone;

        const CQvlBoundaryNode& e = *own.begin();
        const QvlNodePosition f = network.find(e.m_farNode);
        if (f == network.end())
        {
            Debug(L"\nInternal Error #116-1");
            return kStatusDone;
        }
        const auto t = f->second.find(e.ElementId());
        if (t == f->second.end())
        {
            OutputDebugStringA((boost::format("\nNode size: <%d>") % f->second.size()).str().c_str());
            Debug(L"\nInternal Error #115-1");
            return kStatusDone;
        }
        own.clear();
        collector.insert(c);
        f->second.erase(t);
        c = f;
    }
}

namespace
{
void EraseCollected(QvlNodeNetwork& network, const QvlNodeCollector& collector)
{
    for (const QvlNodePosition& node : collector)
        network.erase(node);
}
} // namespace

int PruneDanglingChains(QvlNodeNetwork& network)
{
    try
    {
        QvlNodeCollector collector;
        try
        {
            for (QvlNodePosition node = network.begin(); node != network.end(); ++node)
            {
                QvlFaultPoint(QvlFaultSite::kNetworkPrune);
                PruneDanglingChain(network, node, collector);
            }
        }
        catch (int code)
        {
            if (code == kStatusAbort)
            {
                ClearNodeNetwork(network);
                throw;
            }
        }
        EraseCollected(network, collector);
    }
    catch (int)
    {
        throw;
    }
    catch (...)
    {
        // Any other exception ends the pruning with what is pruned so far.
        Debug(L"\nInternal Error #122");
    }
    return kStatusDone;
}

int RemoveEdge(QvlNodeNetwork& network, const boost::any& a, const CQvlBoundaryNode& e)
{
    if (network.empty())
        return kStatusDone;
    const QvlNodePosition* aPosition = boost::any_cast<QvlNodePosition>(&a);
    const QvlNodePosition* ePosition = e.Node();
    if (!aPosition || !ePosition)
        return kStatusDone;
    const QvlNodePosition nodeA = *aPosition;
    QvlNodePosition nodeB = *ePosition;
    if (nodeA == nodeB)
        nodeB = network.find(e.m_farNode);

    const std::int32_t element = e.ElementId();
    if (nodeB == network.end())
        Debug(L"\nInternal Error #131-2");
    else
    {
        const auto inB = nodeB->second.find(element);
        if (inB != nodeB->second.end())
            nodeB->second.erase(inB);
    }

    const auto inA = nodeA->second.find(element);
    if (inA == nodeA->second.end())
        Debug(L"\nInternal Error #131-3");
    else
        nodeA->second.erase(inA);

    QvlNodeCollector collector;
    PruneDanglingChain(network, nodeA, collector);
    if (nodeB != network.end())
        PruneDanglingChain(network, nodeB, collector);
    EraseCollected(network, collector);
    return kStatusDone;
}
