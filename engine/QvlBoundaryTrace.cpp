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

// A node's entries with their angles from a reference, ordered by angle.
// The angles are taken between the points of the nodes, so two edges
// between the same two nodes (a node is wider than one point where ends
// within the node radius of each other in turn joined it) share one angle:
// those are ordered by the angles of their own elements, and the set's
// ascending element id is kept among angles equal both ways. Nodes hold
// few entries, so the candidates live on the stack.
constexpr double kPi = 3.14159265358979323846;

struct Candidate
{
    double angle;        // between the nodes' points
    double ownAngle;     // of the element itself
    const CQvlBoundaryNode* entry;
};
using Candidates = boost::container::small_vector<Candidate, 8>;

void SortByAngle(const QvlNodeSet& set, const AcGeVector3d& reference, Candidates& out)
{
    out.clear();
    for (const CQvlBoundaryNode& entry : set)
    {
        // The element's own turn from the line between the nodes, in
        // (-pi, pi]: the same line for every edge of one angle.
        const int end = 1 - entry.m_farEnd;
        const AcGeVector3d between = entry.DirectionAtEnd(end);
        double own = between.angleTo(entry.PointAtEnd(1 - end) - entry.PointAtEnd(end), AcGeVector3d::kZAxis);
        if (own > kPi)
            own -= 2.0 * kPi;
        out.push_back(Candidate{reference.angleTo(between, AcGeVector3d::kZAxis), own, &entry});
    }
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        return a.angle < b.angle || (a.angle == b.angle && a.ownAngle < b.ownAngle);
    });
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
    first = *sorted.back().entry;
    choice.hasFirst = true;

    const CQvlBoundaryNode* h = nullptr;
    if (mode == kTurnLeftmost)
        h = sorted.front().entry;
    else if (mode == kTurnRightmost && sorted.size() >= 2)
        h = sorted[sorted.size() - 2].entry;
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
        if (sorted[k].entry->ElementId() == incoming)
            taken = k > 0 ? sorted[k - 1].entry : nullptr;
        else
            taken = sorted[k].entry;
    }
    else if (mode == kTurnRightmost)
    {
        if (sorted[0].entry->ElementId() == incoming)
            taken = sorted.size() > 1 ? sorted[1].entry : nullptr;
        else
        {
            OutputDebugStringW(L"\nError-55-01");
            taken = sorted[0].entry;
        }
    }
    if (!taken)
        return kStatusFailed;
    next = *taken;
    return kStatusDone;
}

namespace
{

// How a walk ended.
enum class WalkEnd
{
    kClosed, // back on the start edge, arriving at the start node
    kBridge, // on an element already walked (any other way): a bridge
    kFull,   // the chain holds an entry under the last step key
    kStuck,  // no edge to go on along
};

// Clears the chain and starts a walk at the node with the smallest id: the
// start edge under key 0, the first edge under key 1. False, the chain
// empty, when no start can be chosen.
bool StartWalk(const QvlNodeNetwork& network, int mode, QvlBoundaryChain& chain)
{
    chain.clear();
    CQvlBoundaryNode start;
    CQvlBoundaryNode first;
    const StartChoice choice = ChooseStart(network, mode, start, first);
    if (!choice.hasStart || !choice.hasFirst)
        return false;
    chain.insert(start, 0.0f, nullptr);
    chain.insert(first, 1.0f, nullptr);
    return true;
}

// Walks on from the chain's last entry, turning at every node by the mode,
// each step under the next key, until the next edge's element is already
// in the chain. For kBridge and kFull `blocking` is the chain entry in the
// way: the other entry of that element, or the last entry. Every step
// inserts a new element or ends the walk, so it ends within the number of
// edges.
WalkEnd WalkOn(const QvlNodeNetwork& network, int mode, QvlBoundaryChain& chain,
               const QvlBoundaryChain::left_value_type*& blocking)
{
    const auto last = std::prev(chain.right.end());
    CQvlBoundaryNode prev = last->second;
    float key = last->first;
    for (;;)
    {
        QvlFaultPoint(QvlFaultSite::kTraceStep);
        if (key >= kLastStepKey)
        {
            blocking = &*chain.project_left(std::prev(chain.right.end()));
            return WalkEnd::kFull;
        }
        key = key + 1.0f;
        CQvlBoundaryNode next;
        if (NextEdgeByAngle(network, prev, mode, next) == kStatusFailed)
            return WalkEnd::kStuck;
        if (chain.insert(next, key, &blocking))
        {
            prev = std::move(next);
            continue;
        }
        // Back on the start edge arriving at the start node: closed.
        // Leaving the start node along the start edge's element is a bridge
        // like any other repeated element.
        if (blocking->second == 0.0f && SameDirection(blocking->first, next))
            return WalkEnd::kClosed;
        return WalkEnd::kBridge;
    }
}

// Takes the bridge out: the chain's entries from its first crossing on (they
// lie beyond it), the bridge from the network, then the entries the pruning
// took. The pruning that follows the removal can only take edges walked just
// before the bridge (a run of nodes of two edges), which are the chain's
// last entries. True when the chain still holds its start and first edge,
// both in the network, so that the walk goes on from its last entry.
bool RemoveBridge(QvlNodeNetwork& network, QvlBoundaryChain& chain,
                  const QvlBoundaryChain::left_value_type& blocking)
{
    const CQvlBoundaryNode bridge = blocking.first;
    chain.right.erase(chain.right.lower_bound(blocking.second), chain.right.end());
    RemoveEdge(network, bridge.m_node, bridge);
    while (!chain.empty() && !EdgeInNetwork(network, std::prev(chain.right.end())->second))
        chain.right.erase(std::prev(chain.right.end()));
    const auto startEntry = chain.right.find(0.0f);
    const auto firstEntry = chain.right.find(1.0f);
    return startEntry != chain.right.end() && firstEntry != chain.right.end() &&
           EdgeInNetwork(network, startEntry->second) && EdgeInNetwork(network, firstEntry->second);
}

// How one walk of TraceFaceRemovingBridges ended.
enum class FaceWalkEnd
{
    kClosed,  // the chain holds a closed boundary
    kRestart, // a bridge removal took the start or the first edge
    kFailed,  // nothing to walk, or the walk cannot go on
};

// One walk from the node with the smallest id, removing the bridges it
// meets and going on from what each removal left, until it closes.
FaceWalkEnd WalkFace(QvlNodeNetwork& network, int mode, QvlBoundaryChain& chain)
{
    // A bridge removal may have emptied the network: nothing to walk.
    if (network.empty() || !StartWalk(network, mode, chain))
        return FaceWalkEnd::kFailed;
    for (;;)
    {
        const QvlBoundaryChain::left_value_type* blocking = nullptr;
        switch (WalkOn(network, mode, chain, blocking))
        {
        case WalkEnd::kClosed:
            return FaceWalkEnd::kClosed;
        case WalkEnd::kFull:
        case WalkEnd::kStuck:
            return FaceWalkEnd::kFailed;
        case WalkEnd::kBridge:
            if (!RemoveBridge(network, chain, *blocking))
                return FaceWalkEnd::kRestart;
            break;
        }
    }
}

} // namespace

int TraceClosedBoundary(const QvlNodeNetwork& network, QvlBoundaryChain& chain, int mode, bool& closedElsewhere,
                        CQvlBoundaryNode& repeated)
{
    chain.clear();
    closedElsewhere = false;
    try
    {
        if (!StartWalk(network, mode, chain))
            return kStatusDone;
        const QvlBoundaryChain::left_value_type* blocking = nullptr;
        switch (WalkOn(network, mode, chain, blocking))
        {
        case WalkEnd::kClosed:
            return kStatusDone;
        case WalkEnd::kStuck:
            chain.clear();
            return kStatusDone;
        case WalkEnd::kFull: // a further step is refused like a repeated element
        case WalkEnd::kBridge:
        {
            repeated = blocking->first;
            const float last = blocking->second;
            chain.right.erase(chain.right.begin(), chain.right.upper_bound(last));
            closedElsewhere = true;
            return kStatusDone;
        }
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
    try
    {
        // A walk starts again only after a bridge removal, which takes an
        // edge out of the network: the loop ends.
        for (;;)
        {
            switch (WalkFace(network, mode, chain))
            {
            case FaceWalkEnd::kClosed:
                return true;
            case FaceWalkEnd::kFailed:
                chain.clear();
                return false;
            case FaceWalkEnd::kRestart:
                break;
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
        const AcGePoint3d o = steps[loop.front()].NodePoint();
        double area2 = 0.0;
        for (std::size_t j = 0; j < loop.size(); ++j)
        {
            const AcGePoint3d p = steps[loop[j]].NodePoint();
            const AcGePoint3d q = steps[loop[(j + 1) % loop.size()]].NodePoint();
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
