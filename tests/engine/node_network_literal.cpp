#include "node_network_literal.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <list>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <boost/format.hpp>

#include "QvlPointGrid.h"
#include "winstub.h"

namespace qvltest
{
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

// The ends numbered, then every edge entered. The records, points and grid
// are freed on the way out, whatever ends the build.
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

    // Numbering: each unnumbered end in sorted order seeds a node, which
    // takes every unnumbered end within kTolPoint of an end it holds.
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
            NodeIdOf(record) = counter;
            std::vector<AcGePoint2d> reached{seed.m_point};
            while (!reached.empty())
            {
                query[0].m_point = reached.back();
                reached.pop_back();
                grid.QueryRadius(0, kTolPoint, hits);
                for (const QvlPointEntry* hit : hits)
                {
                    const RecordPosition other = boost::any_cast<RecordPosition>(hit->m_payload);
                    if (NodeIdOf(other) == -1)
                    {
                        NodeIdOf(other) = counter;
                        reached.push_back(hit->m_point);
                    }
                }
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

} // namespace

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

} // namespace qvltest
