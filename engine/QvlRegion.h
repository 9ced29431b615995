// Region record: one traced face, turned back into a drawing object.
//
// A region takes over the chain of a trace and exports itself as one closed
// lightweight polyline whose vertices are the boundary's nodes in walk order
// (clockwise for faces traced with kTurnRightmost), every bulge 0. A node is
// written at its one point, whichever face passes it, so faces that meet
// there share the vertex exactly. Nothing is merged or simplified: a node where the boundary runs straight on is a
// vertex too. The entries refer to elements of the split's element list,
// which must still exist when the region exports.
#pragma once

#include <cstddef>
#include <functional>
#include <list>

#include "QvlBoundaryTrace.h"
#include "acdb.h"

// One vertex of a polyline to be made: x, y and the bulge of the segment
// that starts there.
struct QvlBulgeVertex
{
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
};
using QvlBulgeVertexList = std::list<QvlBulgeVertex>;
using QvlPolylineList = std::list<AcDbPolyline*>;

class CQvlRegion
{
public:
    // Takes over the chain's entries and leaves the chain empty. A chain of
    // fewer than two entries is left as it is and gives an empty region
    // that exports nothing.
    explicit CQvlRegion(QvlBoundaryChain& chain);
    // A region with a copy of the other's chain.
    CQvlRegion(const CQvlRegion& other);
    CQvlRegion& operator=(const CQvlRegion&) = delete;
    ~CQvlRegion() = default;

    // Appends one new closed polyline of the outline (in no database, owned
    // by the caller) to `out`; nothing for an empty region. kStatusDone.
    int ExportPolylines(QvlPolylineList& out) const;

    const QvlBoundaryChain& Chain() const { return m_chain; }

private:
    QvlBoundaryChain m_chain;
};

using QvlRegionList = std::list<CQvlRegion>;

// Appends one vertex per chain entry, in key order: the point of the node
// the entry's edge leaves (CQvlBoundaryNode::NodePoint), bulge 0.
// kStatusDone.
int ChainToBulgeVertices(const QvlBoundaryChain& chain, QvlBulgeVertexList& vertices);

// Appends to `out` one new closed polyline through the vertices, with their
// bulges and default widths; nothing for an empty list. kStatusDone.
int MakeClosedPolyline(const QvlBulgeVertexList& vertices, QvlPolylineList& out);

// True when the chain's outline (the points of the nodes its entries leave,
// in key order, as ChainToBulgeVertices writes them) is a ring a face can be written as: finite
// coordinates, at least three distinct vertices, non-zero area, and no edge
// that crosses or touches another except at their shared vertex (the
// geometry library's validity rules for a polygon's outer ring).
bool IsWritableRing(const QvlBoundaryChain& chain);

// How the tracing of all faces of a network ended.
struct QvlTraceResult
{
    // The network was traced to the end: it is empty.
    bool complete = false;
    // Faces whose walk has no single outer ring (ReduceToOuterRing failed):
    // they are not in the region list.
    std::size_t unresolved = 0;
};

// What the caller adds to TraceFaces; both may be left empty.
struct QvlTraceHooks
{
    // Answers true for a closed walk that is no face of the drawing: it is
    // dropped, neither a region nor unresolved.
    std::function<bool(const QvlBoundaryChain&)> notAFace;
    // Called after each face's removal.
    std::function<void()> afterRemoval;
};

// Traces every face of the network as the split takes them, with the chain
// as working space: a walk turning rightmost that removes the bridges it
// meets (TraceFaceRemovingBridges), the face's outer ring appended to
// `regions` as a region (loops hanging into it stay in the network and
// come out as faces of their own), then the edge by which the walk left its
// start node removed, which takes the face away. Ends when the network is
// empty (also when a bridge removal emptied it), when a walk cannot close,
// or after `limit` traces. kStatusAbort from a trace is passed on.
QvlTraceResult TraceFaces(QvlNodeNetwork& network, QvlBoundaryChain& chain, QvlRegionList& regions,
                          std::size_t limit, const QvlTraceHooks& hooks = QvlTraceHooks());
