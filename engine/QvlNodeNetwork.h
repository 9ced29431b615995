// Boundary-node network: the planar graph of one area's cleaned element list.
//
// Element end points within kTolPoint of each other become one numbered node
// (ids 0, 1, 2, ... in the order of their seed points: x ascending, then y).
// Every line element becomes an edge with one entry in the set of each of
// its two end nodes. Chains that dangle (nodes left with a single edge) are
// pruned away, so that every node that remains holds at least two entries.
//
// Invariants after BuildNodeNetwork, kept by RemoveEdge:
// - every element that got an edge has exactly two entries, one in each end
//   node, each naming the other's node in m_farNode and the other's end in
//   m_farEnd;
// - no entry names its own node as far node;
// - every node holds at least two entries.
//
// The network holds element positions: the element list must outlive it.
//
// Integer exceptions: kStatusAbort (755) raised in or passing through
// BuildNodeNetwork, DropSelfLoops or PruneDanglingChains clears the network
// and is passed on; any other integer ends the step in which it arose.
// Diagnostics go to the debugger output only.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include <boost/any.hpp>

#include "QvlElement.h"
#include "acge.h"

class CQvlBoundaryNode;

// Entries ordered by the id of their element (signed 32-bit, ascending); a
// node holds at most one entry per element. Also compares an entry with a
// bare element id.
struct IterSetNodeComp
{
    using is_transparent = void;
    bool operator()(const CQvlBoundaryNode& a, const CQvlBoundaryNode& b) const;
    bool operator()(const CQvlBoundaryNode& a, std::int32_t id) const;
    bool operator()(std::int32_t id, const CQvlBoundaryNode& b) const;
};

using QvlNodeSet = std::set<CQvlBoundaryNode, IterSetNodeComp>;
// Node id (from 0) -> the node's entries, ascending by node id.
using QvlNodeNetwork = std::map<std::int32_t, QvlNodeSet>;
using QvlNodePosition = QvlNodeNetwork::iterator;

// One end of one edge, held in the set of the node the edge leaves from.
class CQvlBoundaryNode
{
public:
    CQvlBoundaryNode() = default;
    CQvlBoundaryNode(QvlNodePosition node, std::int32_t farNode, QvlElementList::const_iterator element,
                     std::int16_t farEnd)
        : m_node(node), m_farNode(farNode), m_element(element), m_farEnd(farEnd)
    {
    }

    // The element's start point for flag 0, its end point for flag 1, the
    // origin for any other flag. With m_farEnd: where the edge arrives.
    AcGePoint3d PointAtEnd(int flag) const;
    // The element's point at the node that holds the entry: its end point
    // when m_farEnd is 0, its start point when it is 1; else the origin.
    AcGePoint3d TraversalStartPoint() const;
    // Where the entry's node lies: the node's point once the node points are
    // set (AnchorNodePoints), else TraversalStartPoint. The ends that meet in
    // one node may lie a few units in the last place apart (each element is
    // cut at a crossing computed along itself): every face through the node
    // is written with this one point, so that faces that share a node share
    // its vertex exactly.
    AcGePoint3d NodePoint() const;
    // The way the edge runs from the end named by flag (0 start, 1 end) to
    // its other end. With 1 - m_farEnd: the way the edge leaves its own node;
    // with m_farEnd: from the far node back along the edge. Once the node
    // points are set (AnchorNodePoints), it runs from node point to node
    // point, so that all the edges of one node are measured from one point
    // and an edge's two entries give exactly opposite vectors; before, and
    // for any other flag, from the element's end to its other end.
    AcGeVector3d DirectionAtEnd(int flag) const;

    // The id of the entry's element.
    std::int32_t ElementId() const { return (*m_element)->m_id; }
    // The network position held by m_node, or null when it holds none (empty
    // or a value of another type).
    const QvlNodePosition* Node() const { return boost::any_cast<QvlNodePosition>(&m_node); }

    boost::any m_node;                        // QvlNodePosition of the node whose set holds this entry
    std::int32_t m_farNode = -1;              // id of the node at the element's other end
    QvlElementList::const_iterator m_element; // the element that forms the edge
    std::int16_t m_farEnd = 0;                // end of the element at the far node: 0 start, 1 end

    // The point of the entry's own node and that of its far node, set by
    // AnchorNodePoints (m_anchored). They take no part in the set's order,
    // so they may be set on entries already in a node's set.
    mutable AcGePoint2d m_nodePoint;
    mutable AcGePoint2d m_farNodePoint;
    mutable bool m_anchored = false;
};

inline bool IterSetNodeComp::operator()(const CQvlBoundaryNode& a, const CQvlBoundaryNode& b) const
{
    return a.ElementId() < b.ElementId();
}
inline bool IterSetNodeComp::operator()(const CQvlBoundaryNode& a, std::int32_t id) const
{
    return a.ElementId() < id;
}
inline bool IterSetNodeComp::operator()(std::int32_t id, const CQvlBoundaryNode& b) const
{
    return id < b.ElementId();
}

// Node positions ordered by node id: the collector of the pruning walks.
struct NodePositionComp
{
    bool operator()(const QvlNodePosition& a, const QvlNodePosition& b) const { return a->first < b->first; }
};
using QvlNodeCollector = std::set<QvlNodePosition, NodePositionComp>;

// Builds the network (emptied first) from the elements' end points. Elements
// whose end points give no edge (a point element, both ends in one node)
// stay in the list; the network ignores them. Ends with DropSelfLoops,
// PruneDanglingChains and AnchorNodePoints.
void BuildNodeNetwork(QvlNodeNetwork& network, const QvlElementList& elements);

// Sets the node points of every entry: a node's point is the least (x, then
// y) of the points at which its edges' elements reach it, one point for all
// its entries; the far node's point is that of the node named by m_farNode
// (the element's far end when no such node is left). The ends of one node
// may lie up to kTolPoint apart: measured from the node's point, the order
// of near-parallel edges around the node agrees with where they lead.
// BuildNodeNetwork ends with it. Allocates nothing. kStatusDone.
int AnchorNodePoints(QvlNodeNetwork& network);

// Erases every entry and node. kStatusDone.
int ClearNodeNetwork(QvlNodeNetwork& network);
// ClearNodeNetwork, then releases the network's own storage. kStatusDone.
int DestroyNodeNetwork(QvlNodeNetwork& network);

// Erases every entry whose far node is its own node. kStatusDone.
int DropSelfLoops(QvlNodeNetwork& network);

// Walks from node n along the chain of single-entry nodes, emptying each
// and its edge's twin, and adds the emptied nodes to the collector; stops at
// a node with two or more entries (not collected). Nodes are only collected,
// never erased, so positions held by the caller stay valid. kStatusDone.
int PruneDanglingChain(QvlNodeNetwork& network, QvlNodePosition n, QvlNodeCollector& collector);

// PruneDanglingChain from every node in ascending id order, then erases the
// collected nodes. kStatusDone.
int PruneDanglingChains(QvlNodeNetwork& network);

// Removes the edge of entry e's element from both of its nodes, where `a`
// (a node position in a boost::any) names one of them, then prunes what
// dangles from both nodes. Without a network, or without a position in `a`
// or in e.m_node, nothing changes. kStatusDone.
int RemoveEdge(QvlNodeNetwork& network, const boost::any& a, const CQvlBoundaryNode& e);
