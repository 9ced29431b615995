// Convex hull of a cluster of open element end points that lie within
// kTolSnap of each other.
//
// A cluster spread in two dimensions gets a convex polygon (kHullPolygon),
// found by a walk over its points in polar order about the centroid of their
// convex hull; a cluster that lies almost on one line gets a chain of its
// points ordered by distance from one end (kHullCollinear). While it is
// built, a hull tags the slot of every cluster point (inside some hull, or on
// this hull's outline or chain) and merges into itself every earlier polygon
// hull that owns one of its points, when their union is one polygon.
//
// Every hull lives in the global registry g_hullRegistry, which owns it; the
// registry is created empty when the module is loaded and deletes what it
// still holds when the module is unloaded. Gap closing empties it again
// before it returns, so it is empty between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/ptr_container/ptr_map.hpp>

#include "QvlCommon.h"
#include "QvlElement.h"

class CQvlConvexHull;

// The geometry a hull holds: its outline (outer ring and holes) and its
// chain. Vectors allocate nothing until points come, so that the hull of
// every cluster of a large drawing costs little more than its points (a
// deque takes its first block of about half a kilobyte when it is made).
using QvlHullRing = bg::model::ring<QvlPoint, false, true, std::vector>;
using QvlHullOutline = bg::model::polygon<QvlPoint, false, true, std::vector, std::vector>;
using QvlHullChain = bg::model::linestring<QvlPoint, std::vector>;

// Signed 32-bit kind of a hull.
using QvlHullKind = std::int32_t;
constexpr QvlHullKind kHullCollinear = 0; // a chain of points in m_linestring
constexpr QvlHullKind kHullPolygon = 1;   // an outline in m_outline

// Share of the extreme pair's length beyond which a point makes a cluster
// two-dimensional.
constexpr double kCollinearRatio = 0.05;
// Angle at a walk point (radians) below which a clockwise turn removes it.
constexpr double kConvexTurnLimit = 3.1;

// Owns every hull, keyed by hull id; erasing an entry deletes its hull.
using QvlHullRegistry = boost::ptr_map<std::int32_t, CQvlConvexHull>;
// A registry position; g_hullRegistry.end() stands for "no hull".
using QvlHullPos = QvlHullRegistry::iterator;

extern QvlHullRegistry g_hullRegistry;
// Incremented before each use (wrapping from the greatest int32 to the
// least); the new value is the id of the hull being built. Never reset.
extern std::int32_t g_hullIdCounter;

// The attribute of one open end: empty (no hull yet), bool true (inside the
// outline of some hull) or the QvlHullPos of the hull whose outline or chain
// holds the point.
using QvlPointSlot = boost::any;
using QvlPointSlots = std::deque<QvlPointSlot>;

// The value of the open-end index: an end point and its slot. The slot
// belongs to the caller's slot queue, which must outlive every hull
// construction that reads it.
using QvlSlottedPoint = std::pair<QvlPoint, QvlPointSlot*>;
// A cluster: the values a query of the open-end index gave, in query order.
using QvlHullMembers = std::vector<QvlSlottedPoint>;

// Hull positions ordered by the id of the hull (signed 32-bit, ascending).
struct HullIdComp
{
    bool operator()(const QvlHullPos& a, const QvlHullPos& b) const;
};
using QvlHullSet = std::set<QvlHullPos, HullIdComp>;

// A crossing of a hull edge: the parameter on the edge and the point.
using QvlEdgeCrossing = std::pair<double, QvlPoint>;
struct EdgeParamComp
{
    bool operator()(const QvlEdgeCrossing& a, const QvlEdgeCrossing& b) const { return a.first < b.first; }
};

// Members ordered by the x (y) of their point, strictly, without tolerance.
struct HullPointXComp
{
    bool operator()(const QvlSlottedPoint& a, const QvlSlottedPoint& b) const { return a.first.x() < b.first.x(); }
};
struct HullPointYComp
{
    bool operator()(const QvlSlottedPoint& a, const QvlSlottedPoint& b) const { return a.first.y() < b.first.y(); }
};

class CQvlConvexHull
{
public:
    // Builds the hull of a cluster (at least two members, at least one with
    // an empty slot) and registers it. The hull is to be made with new; the
    // registry owns it from then on. Should the construction fail, its
    // registry entry is taken out again (without deleting through it) before
    // the exception leaves.
    explicit CQvlConvexHull(const QvlHullMembers& members);
    // Frees the fields; touches neither the registry nor any slot.
    ~CQvlConvexHull();

    CQvlConvexHull(const CQvlConvexHull&) = delete;
    CQvlConvexHull& operator=(const CQvlConvexHull&) = delete;

    // Erases the registry entry, which deletes this hull.
    void RemoveFromRegistry();
    // Adds a member to the working set of the walk (polygon) or of the chain
    // (collinear). kStatusDone.
    int AddPoint(const QvlSlottedPoint& member);
    // Area of the bounding box of the outline (of the inner rings when the
    // outer ring has no points) or of the chain; 0 without points.
    double BoxArea() const;
    // The bounding box that BoxArea measures.
    QvlBox Box() const;
    // Crossings of the outer ring with the element's curve: the element's
    // parameters are appended to `params` (one per reported intersection),
    // the crossing points farther than kTolPoint from both edge ends are
    // inserted into the ring. Nothing for a chain. kStatusDone.
    int InsertCrossings(const CQvlElement& element, std::list<double>& params);
    // Removes the inner rings whose points all lie within r (inclusive) of
    // the ring's centroid. kStatusDone.
    int PruneSmallHoles(double r);
    // One new line element per edge of the outer ring, then of each inner
    // ring, or per edge of the chain, appended to `elements`. kStatusDone.
    int MakeOutlineElements(QvlElementList& elements) const;

    QvlHullSet m_absorbed;              // hulls merged into this one
    bool m_isAbsorbed = false;          // merged into another hull; never cleared
    QvlHullOutline m_outline;           // kHullPolygon: counter-clockwise outer ring, holes
    QvlHullChain m_linestring;          // kHullCollinear: points by distance from m_reference
    QvlPoint m_reference{0.0, 0.0};     // origin of polar angles and distances
    // Working set of the outline walk: (polar angle, squared distance) ->
    // member; equal keys in insertion order. Empty after construction.
    std::multimap<std::pair<double, double>, QvlSlottedPoint> m_polarPoints;
    // Working set of the chain: squared distance -> member. Empty after
    // construction.
    std::multimap<double, QvlSlottedPoint> m_distancePoints;
    std::int32_t m_hullId = 0;
    QvlHullPos m_self;                  // own registry entry
    QvlHullPos m_absorber;              // the hull this one was merged into; end() until then
    QvlHullKind m_kind = kHullCollinear;
    QvlHullSet m_neighbours;            // working set of construction; empty afterwards

private:
    void BuildOutline();
    void BuildChain();
    void MergeNeighbours();
    // The inner rule for the slot of a member the walk dropped.
    void TagInner(QvlPointSlot& slot);
    // The neighbour rule for the hull at `pos`.
    void AddNeighbour(QvlHullPos pos);
};

// The hull a registry position refers to.
inline CQvlConvexHull& HullAt(const QvlHullPos& pos)
{
    return *pos->second;
}

inline bool HullIdComp::operator()(const QvlHullPos& a, const QvlHullPos& b) const
{
    return a->second->m_hullId < b->second->m_hullId;
}

// The kind of a cluster and the point its angles and distances are measured
// from: a chain from its extreme point of least coordinate when every member
// lies within kCollinearRatio x the extreme pair's length of the extreme
// segment, else a polygon about the centroid of the members' convex hull.
QvlHullKind ClassifyPoints(const QvlHullMembers& members, QvlPoint& reference);

// The walk's keep-or-drop test at `cur`: false (drop) when the walk
// previous -> cur -> next turns clockwise by more than pi - kConvexTurnLimit.
bool IsConvexTurn(const QvlPoint& previous, const QvlPoint& cur, const QvlPoint& next);
