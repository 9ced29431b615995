#include "QvlBoundaryTrace.h"

#include <algorithm>
#include <utility>

#include <boost/container/small_vector.hpp>
#include <boost/format.hpp>

#include "QvlFaultHook.h"
#include "winstub.h"

bool QvlBoundaryChain::insert(const CQvlBoundaryNode& entry, float key, const Base::left_value_type** blocking)
{
    const auto byKey = right.find(key);
    if (byKey != right.end())
    {
        if (blocking)
            *blocking = &*project_left(byKey);
        return false;
    }
    const auto byElement = left.find(entry);
    if (byElement != left.end())
    {
        if (blocking)
            *blocking = &*byElement;
        return false;
    }
    left.insert(Base::left_value_type(entry, key));
    return true;
}

namespace
{

// A node's entries with their angles from a reference, ordered by angle;
// the set's ascending element id is kept among equal angles. Nodes hold few
// entries, so the candidates live on the stack.
using Candidate = std::pair<double, const CQvlBoundaryNode*>;
using Candidates = boost::container::small_vector<Candidate, 8>;

void SortByAngle(const QvlNodeSet& set, const AcGeVector3d& reference, Candidates& out)
{
    out.clear();
    for (const CQvlBoundaryNode& entry : set)
        out.emplace_back(reference.angleTo(entry.DirectionAtEnd(1 - entry.m_farEnd), AcGeVector3d::kZAxis), &entry);
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate& a, const Candidate& b) { return a.first < b.first; });
}

// The choice of ChooseStartEdge; each flag says whether that output was set.
struct StartChoice
{
    bool hasStart = false;
    bool hasFirst = false;
};

StartChoice ChooseStart(const QvlNodeNetwork& network, int mode, CQvlBoundaryNode& start, CQvlBoundaryNode& first)
{
    StartChoice choice;
    if (network.empty())
    {
        OutputDebugStringW(L"\nInternal Error #107");
        return choice;
    }
    const QvlNodeSet& s = network.begin()->second;
    if (s.empty())
    {
        OutputDebugStringW(L"\nInternal Error #119-1");
        return choice;
    }
    Candidates sorted;
    SortByAngle(s, AcGeVector3d(-1.0, 0.0, 0.0), sorted);
    first = *sorted.back().second;
    choice.hasFirst = true;

    const CQvlBoundaryNode* h = nullptr;
    if (mode == kTurnLeftmost)
        h = sorted.front().second;
    else if (mode == kTurnRightmost && sorted.size() >= 2)
        h = sorted[sorted.size() - 2].second;
    if (!h)
        return choice;

    const auto farNode = network.find(h->m_farNode);
    if (farNode == network.end())
    {
        OutputDebugStringW(L"\nInternal Error #131-1");
        return choice;
    }
    const auto twin = farNode->second.find(h->ElementId());
    if (twin == farNode->second.end())
    {
        OutputDebugStringW(L"\nInternal Error #138-1");
        return choice;
    }
    start = *twin;
    choice.hasStart = true;
    return choice;
}

} // namespace

int ChooseStartEdge(const QvlNodeNetwork& network, int mode, CQvlBoundaryNode& start, CQvlBoundaryNode& first)
{
    ChooseStart(network, mode, start, first);
    return kStatusDone;
}

int NextEdgeByAngle(const QvlNodeNetwork& network, const CQvlBoundaryNode& in, int mode, CQvlBoundaryNode& next)
{
    const auto node = network.find(in.m_farNode);
    if (node == network.end())
    {
        OutputDebugStringW((boost::wformat(L"\nErr TrueNode: %i") % in.m_farNode).str().c_str());
        OutputDebugStringW(L"\nInternal Error #108");
        return kStatusFailed;
    }
    Candidates sorted;
    SortByAngle(node->second, in.DirectionAtEnd(in.m_farEnd), sorted);
    if (sorted.empty())
        return kStatusFailed;

    const std::int32_t incoming = in.ElementId();
    const CQvlBoundaryNode* taken = nullptr;
    if (mode == kTurnLeftmost)
    {
        std::size_t k = sorted.size() - 1;
        if (sorted[k].second->ElementId() == incoming)
            taken = k > 0 ? sorted[k - 1].second : nullptr;
        else
            taken = sorted[k].second;
    }
    else if (mode == kTurnRightmost)
    {
        if (sorted[0].second->ElementId() == incoming)
            taken = sorted.size() > 1 ? sorted[1].second : nullptr;
        else
        {
            OutputDebugStringW(L"\nError-55-01");
            taken = sorted[0].second;
        }
    }
    if (!taken)
        return kStatusFailed;
    next = *taken;
    return kStatusDone;
}

int TraceClosedBoundary(const QvlNodeNetwork& network, QvlBoundaryChain& chain, int mode, bool& closedElsewhere,
                        CQvlBoundaryNode& repeated)
{
    chain.clear();
    closedElsewhere = false;
    try
    {
        CQvlBoundaryNode start;
        CQvlBoundaryNode first;
        const StartChoice choice = ChooseStart(network, mode, start, first);
        if (!choice.hasStart || !choice.hasFirst)
            return kStatusDone;
        chain.insert(start, 0.0f, nullptr);
        chain.insert(first, 1.0f, nullptr);

        // Every step inserts a new entry or ends the walk, and a chain holds
        // each element once, so the walk ends within the number of edges.
        CQvlBoundaryNode prev = first;
        float key = 2.0f;
        for (;;)
        {
            QvlFaultPoint(QvlFaultSite::kTraceStep);
            CQvlBoundaryNode next;
            if (NextEdgeByAngle(network, prev, mode, next) == kStatusFailed)
            {
                chain.clear();
                return kStatusDone;
            }
            const QvlBoundaryChain::left_value_type* blocking = nullptr;
            if (chain.insert(next, key, &blocking))
            {
                prev = std::move(next);
                key = key + 1.0f;
                continue;
            }
            if (blocking->second == 0.0f)
                return kStatusDone; // back on the start edge: closed
            repeated = blocking->first;
            const float last = blocking->second;
            chain.right.erase(chain.right.begin(), chain.right.upper_bound(last));
            closedElsewhere = true;
            return kStatusDone;
        }
    }
    catch (int code)
    {
        chain.clear();
        if (code == kStatusAbort)
            throw;
    }
    return kStatusDone;
}
