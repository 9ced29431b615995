// Boundary tracing: walks the boundary-node network and records one closed
// boundary, a face of the planar subdivision, as a chain of network entries.
//
// A walk starts at the node with the smallest id (the one whose seed point
// is least in x, then y), leaves it along its topmost edge and at every
// later node turns by angle. With kTurnRightmost the walk always takes the
// sharpest right turn, so the face lies on its right and a bounded face is
// walked clockwise.
//
// Angles are counter-clockwise about +Z in [0, 2 pi) (AcGeVector3d::angleTo
// with the Z axis as reference). Candidates at a node are ordered by angle;
// equal angles keep ascending element id.
//
// Integer exceptions: kStatusAbort (755) raised in or passing through a
// trace clears the chain and is passed on; any other integer ends the trace.
#pragma once

#include <cstdint>

#include <boost/bimap.hpp>
#include <boost/bimap/set_of.hpp>

#include "QvlNodeNetwork.h"

enum QvlTurnMode : int
{
    kTurnLeftmost = 1,
    kTurnRightmost = 2,
};

// One traced boundary: entries (each element at most once, in either
// direction) with their float step key (the walk order: 0 the start edge,
// which arrives at the start node, 1 the first edge leaving it, then one
// more per step). Single-precision keys are exact up to 2^24, so a chain
// holds at most 2^24 + 1 entries; a further step repeats the last key and is
// refused like a repeated element.
class QvlBoundaryChain
    : public boost::bimap<boost::bimaps::set_of<CQvlBoundaryNode, IterSetNodeComp>, boost::bimaps::set_of<float>>
{
public:
    using Base =
        boost::bimap<boost::bimaps::set_of<CQvlBoundaryNode, IterSetNodeComp>, boost::bimaps::set_of<float>>;
    using Base::insert;

    // Inserts the entry under `key`. Refused when the key is already present
    // (looked up first) or the chain already holds an entry of the same
    // element; `blocking` then points to the chain entry in the way (its
    // entry and key). True when inserted.
    bool insert(const CQvlBoundaryNode& entry, float key, const Base::left_value_type** blocking);
};

// The last step key: key + 1 is a new key below it, so a chain whose last
// entry has this key is full and a walk cannot go on.
constexpr float kLastStepKey = 16777216.0f;

// Chooses the first two edges of a walk from the node with the smallest id:
// `first` is the edge with the largest angle from -X (the topmost; among
// equal angles the highest element id) and `start` the twin, arriving at
// that node, of the edge with the smallest angle (kTurnLeftmost) or the one
// just before `first` (kTurnRightmost). An output that cannot be chosen is
// left unchanged. kStatusDone.
int ChooseStartEdge(const QvlNodeNetwork& network, int mode, CQvlBoundaryNode& start, CQvlBoundaryNode& first);

// The edge by which the walk leaves the node where `in` arrives: under
// kTurnRightmost the smallest angle from the way back, the incoming element
// excluded; under kTurnLeftmost the largest. kStatusDone, or kStatusFailed
// (next unchanged) when there is no far node or no other edge there.
int NextEdgeByAngle(const QvlNodeNetwork& network, const CQvlBoundaryNode& in, int mode, CQvlBoundaryNode& next);

// Clears the chain and walks one boundary into it. The walk ends when the
// next edge's element is already in the chain. It is closed
// (closedElsewhere false) only when the next edge is the start edge itself,
// arriving at the start node: the chain then runs from the start edge round
// to the edge arriving where the start edge leaves. Any other repeated
// element, also the start edge's element run away from the start node, is a
// bridge (the same face lies on both of its sides): `repeated` is a copy of
// the blocking entry, the entries up to and including it are erased and
// closedElsewhere is true. A walk that cannot go on leaves the chain empty.
// The network is only read. kStatusDone.
int TraceClosedBoundary(const QvlNodeNetwork& network, QvlBoundaryChain& chain, int mode, bool& closedElsewhere,
                        CQvlBoundaryNode& repeated);

// Clears the chain and walks the next face into it as TraceClosedBoundary
// does, but removes every bridge it meets from the network on the way
// (RemoveEdge, which prunes what then dangles) and walks on from the last
// entry the removal left, so a face reached over many bridges costs one
// walk. The walk starts again from the node with the smallest id only when
// the start or the first edge went away. True when the chain holds a closed
// boundary (start edge key 0, first edge key 1, ascending keys); false with
// the chain empty when the network is empty or a walk cannot go on. Every
// removal takes an edge out of the network, so the walk ends.
bool TraceFaceRemovingBridges(QvlNodeNetwork& network, QvlBoundaryChain& chain, int mode);

// A closed boundary that visits a node twice (a loop or an island that
// touches it at one node) is split at its repeated nodes into simple loops.
// A bounded face walked clockwise has exactly one clockwise loop of non-zero
// area, its outer ring; the others are the loops hanging into it
// (counter-clockwise) or back-and-forth runs (zero area). The chain is
// replaced by that loop, keyed 0, 1, 2, ... in walk order. True when the
// chain visits no node twice (left as it is) or was reduced; false, chain
// unchanged, when some edge of the chain is no longer in the network, when
// it is not a closed walk (each entry arriving where the next leaves, the
// last where the first leaves) of at least two entries, or when it has no
// single clockwise loop.
bool ReduceToOuterRing(const QvlNodeNetwork& network, QvlBoundaryChain& chain);
