#include "QvlNodeNetwork.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <list>
#include <string>
#include <tuple>
#include <unordered_map>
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

// One element end while the network is built: node id (-1 until the end is
// clustered), the element, the end (0 start point, 1 end point).
using QvlEndRecord = std::tuple<std::int32_t, QvlElementList::const_iterator, std::int16_t>;
using QvlEndRecordList = std::list<QvlEndRecord>;
using RecordPosition = QvlEndRecordList::iterator;

std::int32_t& NodeIdOf(const RecordPosition& r)
{
    return std::get<0>(*r);
}
const CQvlElement* ElementOf(const RecordPosition& r)
{
    return *std::get<1>(*r);
}

void Debug(const wchar_t* text)
{
    OutputDebugStringW(text);
}

// Inserts into node `own` (made when new) the entry of the edge along
// `element` that leads to node `far`.
void InsertEdgeEntry(QvlNodeNetwork& network, std::int32_t own, std::int32_t far,
                     QvlElementList::const_iterator element, std::int16_t farEnd)
{
    const QvlNodePosition node = network.try_emplace(own).first;
    node->second.emplace(node, far, element, farEnd);
}

// Steps 2 to 6 of the build. The records, points and grid are freed on the
// way out, whatever ends the build.
void BuildEdges(QvlNodeNetwork& network, const QvlElementList& elements)
{
    QvlEndRecordList records;
    std::vector<QvlPointEntry> points;
    points.reserve(elements.size() * 2);
    std::deque<AcGePoint2d> ends;
    for (auto it = elements.begin(); it != elements.end(); ++it)
    {
        if ((*it)->GetEndPoints(ends) != kStatusDone)
        {
            OutputDebugStringW((boost::wformat(L"\n--- Element Type: %d") % (*it)->m_type).str().c_str());
            continue;
        }
        const RecordPosition start = records.emplace(records.end(), -1, it, std::int16_t(0));
        const RecordPosition end = records.emplace(records.end(), -1, it, std::int16_t(1));
        points.emplace_back(ends.front(), boost::any(start));
        points.emplace_back(ends.back(), boost::any(end));
    }
    if (records.empty())
        return;

    std::sort(points.begin(), points.end(), PointXYComp());

    // Numbering: each unnumbered end in sorted order seeds a node and takes
    // every unnumbered end within kTolPoint of it. Not transitive: an end
    // belongs to the first seed that reaches it.
    try
    {
        CQvlPointGrid grid(points);
        std::vector<QvlPointEntry> query(1);
        grid.SetQueryEntries(query);
        QvlPointEntryPtrs hits;
        std::int32_t counter = 0;
        for (QvlPointEntry& seed : points)
        {
            const RecordPosition record = boost::any_cast<RecordPosition>(seed.m_payload);
            if (NodeIdOf(record) != -1)
                continue;
            QvlFaultPoint(QvlFaultSite::kNetworkNumbering);
            query[0].m_point = seed.m_point;
            grid.QueryRadius(0, kTolPoint, hits);
            NodeIdOf(record) = counter;
            for (const QvlPointEntry* hit : hits)
            {
                const RecordPosition other = boost::any_cast<RecordPosition>(hit->m_payload);
                if (NodeIdOf(other) == -1)
                    NodeIdOf(other) = counter;
            }
            ++counter;
        }
    }
    catch (int code)
    {
        if (code == kStatusAbort)
            throw;
    }
    points.clear();

    // Edges. An end left unnumbered by a numbering cut short gives its
    // element no edge.
    std::vector<RecordPosition> starts;
    std::vector<RecordPosition> endRecords;
    std::unordered_map<const CQvlElement*, RecordPosition> startOf;
    std::unordered_map<const CQvlElement*, RecordPosition> endOf;
    startOf.reserve(records.size() / 2);
    endOf.reserve(records.size() / 2);
    for (RecordPosition r = records.begin(); r != records.end(); ++r)
    {
        if (std::get<2>(*r) == 0)
        {
            starts.push_back(r);
            startOf.emplace(ElementOf(r), r);
        }
        else
        {
            endRecords.push_back(r);
            endOf.emplace(ElementOf(r), r);
        }
    }
    try
    {
        for (const RecordPosition& s : starts)
        {
            QvlFaultPoint(QvlFaultSite::kNetworkEdges);
            const auto t = endOf.find(ElementOf(s));
            if (t == endOf.end())
            {
                Debug(L"\nError 19.001");
                throw kStatusAbort;
            }
            const std::int32_t sId = NodeIdOf(s);
            const std::int32_t tId = NodeIdOf(t->second);
            if (sId == tId)
            {
                startOf.erase(ElementOf(s));
                endOf.erase(t);
                Debug(L"\nCriticalNode Error1!");
                continue;
            }
            if (sId == -1 || tId == -1)
                continue;
            InsertEdgeEntry(network, sId, tId, std::get<1>(*s), 1);
        }
        for (const RecordPosition& t : endRecords)
        {
            if (endOf.find(ElementOf(t)) == endOf.end())
                continue; // dropped with its start record
            const auto s = startOf.find(ElementOf(t));
            if (s == startOf.end())
            {
                Debug(L"\nError 19.002");
                throw kStatusAbort;
            }
            const std::int32_t tId = NodeIdOf(t);
            const std::int32_t sId = NodeIdOf(s->second);
            if (sId == tId)
            {
                Debug(L"\nCriticalNode Error2!");
                continue;
            }
            if (sId == -1 || tId == -1)
                continue;
            InsertEdgeEntry(network, tId, sId, std::get<1>(*t), 0);
        }
    }
    catch (int code)
    {
        // Edges cut short would lack their twins: none are kept.
        ClearNodeNetwork(network);
        if (code == kStatusAbort)
            throw;
    }
}

// The same network as BuildEdges followed by the pruning, built without
// the intermediate map: the ends are numbered as there, the edges listed by
// element, the dangling chains pruned on flat arrays (what is left is the
// same whatever the order of pruning: every node left has two or more
// edges), and only the nodes that stay enter the map, in id order. The
// map's lookups and node allocations are what a build of a large list costs.
void BuildPrunedEdges(QvlNodeNetwork& network, const QvlElementList& elements)
{
    struct Edge
    {
        QvlElementList::const_iterator element;
        std::int32_t start = -1; // node of the element's start point
        std::int32_t end = -1;   // node of its end point
        bool alive = true;
    };
    std::vector<Edge> edges;
    // Each end point with its number: ends 2k and 2k + 1 are the start and
    // the end of edge k. Sorted by point, the pairs take the order the
    // entries of the step-by-step build take (the sort compares the points
    // only); the grid's entries then carry no payload, and a hit's position
    // in `points` names its end in `endAt`.
    std::vector<std::pair<AcGePoint2d, std::size_t>> sorted;
    {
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
            edges.push_back(Edge{it});
            sorted.emplace_back(ends.front(), 2 * k);
            sorted.emplace_back(ends.back(), 2 * k + 1);
        }
    }
    if (edges.empty())
        return;
    std::vector<std::int32_t> nodeOfEnd(sorted.size(), -1);
    std::sort(sorted.begin(), sorted.end(),
              [](const std::pair<AcGePoint2d, std::size_t>& a, const std::pair<AcGePoint2d, std::size_t>& b) {
                  return PointXYComp()(a.first, b.first);
              });
    std::vector<QvlPointEntry> points;
    std::vector<std::size_t> endAt;
    points.reserve(sorted.size());
    endAt.reserve(sorted.size());
    for (const auto& end : sorted)
    {
        points.emplace_back(end.first);
        endAt.push_back(end.second);
    }
    sorted = std::vector<std::pair<AcGePoint2d, std::size_t>>();

    std::int32_t nodeCount = 0;
    try
    {
        CQvlPointGrid grid(points);
        std::vector<QvlPointEntry> query(1);
        grid.SetQueryEntries(query);
        QvlPointEntryPtrs hits;
        const QvlPointEntry* const base = points.data();
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            const std::size_t end = endAt[i];
            if (nodeOfEnd[end] != -1)
                continue;
            QvlFaultPoint(QvlFaultSite::kNetworkNumbering);
            query[0].m_point = points[i].m_point;
            grid.QueryRadius(0, kTolPoint, hits);
            nodeOfEnd[end] = nodeCount;
            for (const QvlPointEntry* hit : hits)
            {
                std::int32_t& other = nodeOfEnd[endAt[static_cast<std::size_t>(hit - base)]];
                if (other == -1)
                    other = nodeCount;
            }
            ++nodeCount;
        }
    }
    catch (int code)
    {
        if (code == kStatusAbort)
            throw;
    }
    points = std::vector<QvlPointEntry>();
    endAt = std::vector<std::size_t>();

    // Edges and the number of edges at each node.
    std::vector<std::int32_t> degree(static_cast<std::size_t>(nodeCount), 0);
    try
    {
        for (std::size_t k = 0; k < edges.size(); ++k)
        {
            QvlFaultPoint(QvlFaultSite::kNetworkEdges);
            Edge& edge = edges[k];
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
        return; // edges cut short would lack their twins: none are kept
    }
    nodeOfEnd = std::vector<std::int32_t>();

    // Pruning: the edges of each node in one array (offsets by node), and a
    // stack of the nodes left with a single edge.
    std::vector<std::size_t> first(static_cast<std::size_t>(nodeCount) + 1, 0);
    for (const Edge& edge : edges)
        if (edge.alive)
        {
            ++first[static_cast<std::size_t>(edge.start) + 1];
            ++first[static_cast<std::size_t>(edge.end) + 1];
        }
    for (std::size_t n = 0; n < static_cast<std::size_t>(nodeCount); ++n)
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
    for (std::int32_t n = 0; n < nodeCount; ++n)
        if (degree[static_cast<std::size_t>(n)] == 1)
            single.push_back(n);
    while (!single.empty())
    {
        const std::size_t n = static_cast<std::size_t>(single.back());
        single.pop_back();
        if (degree[n] != 1)
            continue;
        for (std::size_t i = first[n]; i < first[n + 1]; ++i)
        {
            Edge& edge = edges[incident[i]];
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
    incident = std::vector<std::size_t>();
    first = std::vector<std::size_t>();

    // The nodes that stay, in id order, then their entries.
    std::vector<QvlNodePosition> position(static_cast<std::size_t>(nodeCount), network.end());
    for (std::int32_t n = 0; n < nodeCount; ++n)
        if (degree[static_cast<std::size_t>(n)] >= 2)
            position[static_cast<std::size_t>(n)] = network.emplace_hint(network.end(), n, QvlNodeSet());
    for (const Edge& edge : edges)
    {
        if (!edge.alive)
            continue;
        const QvlNodePosition s = position[static_cast<std::size_t>(edge.start)];
        const QvlNodePosition t = position[static_cast<std::size_t>(edge.end)];
        s->second.emplace(s, edge.end, edge.element, std::int16_t(1));
        t->second.emplace(t, edge.start, edge.element, std::int16_t(0));
    }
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

void BuildNodeNetworkStepByStep(QvlNodeNetwork& network, const QvlElementList& elements)
{
    ClearNodeNetwork(network);
    if (elements.empty())
        return;
    try
    {
        BuildEdges(network, elements);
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
