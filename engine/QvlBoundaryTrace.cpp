#include "QvlBoundaryTrace.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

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

// True when both entries run their element the same way (the same end at
// the far node); false for different elements.
bool SameDirection(const CQvlBoundaryNode& a, const CQvlBoundaryNode& b)
{
    return a.ElementId() == b.ElementId() && a.m_farEnd == b.m_farEnd;
}

// True while the edge of the entry is still in the network: its far node
// holds the entry's element. Reads no node position of the entry, which may
// name a node that the pruning erased.
bool EdgeInNetwork(const QvlNodeNetwork& network, const CQvlBoundaryNode& entry)
{
    const auto node = network.find(entry.m_farNode);
    return node != network.end() && node->second.find(entry.ElementId()) != node->second.end();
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
            // Back on the start edge arriving at the start node: closed.
            // Leaving the start node along the start edge's element is a
            // bridge like any other repeated element.
            if (blocking->second == 0.0f && SameDirection(blocking->first, next))
                return kStatusDone;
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

bool TraceFaceRemovingBridges(QvlNodeNetwork& network, QvlBoundaryChain& chain, int mode)
{
    chain.clear();
    try
    {
        // One pass of the outer loop per start; a start is chosen again only
        // when the removal of a bridge took the start or the first edge.
        while (!network.empty())
        {
            chain.clear();
            CQvlBoundaryNode start;
            CQvlBoundaryNode first;
            const StartChoice choice = ChooseStart(network, mode, start, first);
            if (!choice.hasStart || !choice.hasFirst)
                return false;
            chain.insert(start, 0.0f, nullptr);
            chain.insert(first, 1.0f, nullptr);

            CQvlBoundaryNode prev = first;
            float key = 2.0f;
            bool restart = false;
            while (!restart)
            {
                QvlFaultPoint(QvlFaultSite::kTraceStep);
                CQvlBoundaryNode next;
                if (NextEdgeByAngle(network, prev, mode, next) == kStatusFailed)
                {
                    chain.clear();
                    return false;
                }
                const QvlBoundaryChain::left_value_type* blocking = nullptr;
                if (chain.insert(next, key, &blocking))
                {
                    prev = std::move(next);
                    key = key + 1.0f;
                    continue;
                }
                if (blocking->second == 0.0f && SameDirection(blocking->first, next))
                    return true;
                if (blocking->first.ElementId() != next.ElementId())
                {
                    // Refused by its key: the chain is full.
                    chain.clear();
                    return false;
                }

                // A bridge: the entries from its first crossing on lie
                // beyond it. Take them out of the chain, then the bridge out
                // of the network; the pruning that follows can only take
                // edges walked just before the bridge (a run of nodes of two
                // edges), which are the chain's last entries.
                const CQvlBoundaryNode bridge = blocking->first;
                chain.right.erase(chain.right.lower_bound(blocking->second), chain.right.end());
                RemoveEdge(network, bridge.m_node, bridge);
                while (!chain.empty() && !EdgeInNetwork(network, std::prev(chain.right.end())->second))
                    chain.right.erase(std::prev(chain.right.end()));
                const auto startEntry = chain.right.find(0.0f);
                const auto firstEntry = chain.right.find(1.0f);
                if (startEntry == chain.right.end() || firstEntry == chain.right.end() ||
                    !EdgeInNetwork(network, startEntry->second) || !EdgeInNetwork(network, firstEntry->second))
                {
                    restart = true;
                    continue;
                }
                const auto last = std::prev(chain.right.end());
                prev = last->second;
                key = last->first + 1.0f;
            }
        }
    }
    catch (int code)
    {
        chain.clear();
        if (code == kStatusAbort)
            throw;
    }
    chain.clear();
    return false;
}

bool ReduceToOuterRing(const QvlNodeNetwork& network, QvlBoundaryChain& chain)
{
    std::vector<CQvlBoundaryNode> steps;
    steps.reserve(chain.size());
    for (const auto& step : chain.right)
        steps.push_back(step.second);
    const std::size_t n = steps.size();
    if (n < 2)
        return false;
    // The node an entry leaves: the far node of its twin, looked up through
    // the network (which also finds every edge still there) rather than
    // through the entry's own node position.
    std::vector<std::int32_t> nodes(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto far = network.find(steps[i].m_farNode);
        if (far == network.end())
            return false;
        const auto twin = far->second.find(steps[i].ElementId());
        if (twin == far->second.end())
            return false;
        nodes[i] = twin->m_farNode;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (steps[i].m_farNode != nodes[(i + 1) % n])
            return false; // not a closed walk
    auto own = [&nodes](std::size_t i) { return nodes[i]; };

    // Walk the closed boundary with a stack of entries; when the node an
    // entry leaves is already on the stack, the entries from there on form
    // a closed loop and come off.
    std::vector<std::size_t> stack;
    std::unordered_map<std::int32_t, std::size_t> onStack; // node id -> stack index of the entry leaving it
    std::vector<std::vector<std::size_t>> loops;
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::int32_t node = own(i);
        const auto found = onStack.find(node);
        if (found != onStack.end())
        {
            const std::size_t from = found->second;
            loops.emplace_back(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end());
            for (std::size_t j = from; j < stack.size(); ++j)
                onStack.erase(own(stack[j]));
            stack.resize(from);
        }
        onStack.emplace(node, stack.size());
        stack.push_back(i);
    }
    if (loops.empty())
        return true;
    loops.push_back(std::move(stack));

    const std::vector<std::size_t>* outer = nullptr;
    for (const std::vector<std::size_t>& loop : loops)
    {
        // The sum is taken about the loop's first point: on absolute
        // coordinates far from the origin each product rounds by more than
        // a small loop's whole area, and the sign would be chance.
        const AcGePoint3d o = steps[loop.front()].TraversalStartPoint();
        double area2 = 0.0;
        for (std::size_t j = 0; j < loop.size(); ++j)
        {
            const AcGePoint3d p = steps[loop[j]].TraversalStartPoint();
            const AcGePoint3d q = steps[loop[(j + 1) % loop.size()]].TraversalStartPoint();
            area2 += (p.x - o.x) * (q.y - o.y) - (q.x - o.x) * (p.y - o.y);
        }
        if (area2 < 0.0)
        {
            if (outer)
                return false; // two clockwise loops: not one face
            outer = &loop;
        }
    }
    if (!outer)
        return false;
    QvlBoundaryChain ring;
    float key = 0.0f;
    for (std::size_t j : *outer)
    {
        ring.insert(steps[j], key, nullptr);
        key = key + 1.0f;
    }
    chain.swap(ring);
    return true;
}
