// Hull connection pass: one step of gap closing, run over the hulls left
// after absorbed hulls were removed and small holes pruned.
//
// 1. Crossings: the outer ring of every polygon hull is intersected with the
//    elements near it; each element's crossing parameters are collected in
//    QvlCrossingParams (gap closing splits the element there) and the
//    crossing points are inserted into the hull's outer ring.
// 2. Bridges: every pair of hulls whose outlines do not touch but come
//    closer than kTolSnap + kTolPoint is joined by a line element between
//    their nearest points; of several bridges that leave one point in the
//    same direction only the shortest stays.
//
// Integer exceptions while the bridges are made: kStatusAbort is passed on
// after the pass has freed what it holds; any other integer ends the bridge
// making, destroys the bridges made so far and the pass returns kStatusDone.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <vector>

#include <boost/any.hpp>

#include "QvlConvexHull.h"
#include "QvlElement.h"

// The hulls of one gap closing, in the order of construction; owned by
// g_hullRegistry.
using QvlHullList = std::list<CQvlConvexHull*>;

// Element position (ordered by element id) -> boost::any holding a
// std::list<double>: the parameters where that element crosses hull
// outlines.
using QvlCrossingParams = std::map<QvlElementList::iterator, boost::any, ElementComparator2>;

// A hull whose box area exceeds kHullGroupRatio times that of the first hull
// of the current group starts a new group.
constexpr double kHullGroupRatio = 1.3;

// The payload of one bridge end (in the boost::any of its QvlPointEntry).
struct QvlBridgeEnd
{
    QvlBridgeEnd(bool visited_, QvlElementList::iterator bridge_, const AcGeVector2d& direction_)
        : visited(visited_), bridge(bridge_), direction(direction_)
    {
    }

    bool visited;                    // the end or a neighbour of it has had its turn
    QvlElementList::iterator bridge; // the bridge's position in the bridge list
    AcGeVector2d direction;          // from this end along the bridge to its other end
};

// Bridge ends by the angle of their direction (counter-clockwise from +X);
// an angle of exactly 2 pi counts as 0.
struct DirectionAngleComp
{
    bool operator()(const QvlBridgeEnd& a, const QvlBridgeEnd& b) const;
};

// Sorts `hulls` by box area (stable), collects crossings into `crossings`
// and inserts their points into the outer rings, and appends the bridges to
// `out`. `elements` comes back sorted by extent area (stable), its point
// elements after the others. kStatusEmpty with nothing done for no hulls,
// else kStatusDone.
int ConnectHulls(QvlHullList& hulls, QvlElementList& elements, QvlElementList& out, QvlCrossingParams& crossings);

// The first step of the pass: sorts `hulls` by box area (stable) and splits
// them into groups, each holding the hulls whose box area is at most
// kHullGroupRatio times that of its first hull. `groups` is cleared first.
// kStatusDone.
int GroupHullsByBoxArea(QvlHullList& hulls, std::vector<std::vector<CQvlConvexHull*>>& groups);

// The step of the pass that keeps one bridge per direction: of the bridges
// whose ends lie within kTolPoint of one point, every run of consecutive
// directions (in angle order, not wrapping from the largest angle to the
// smallest) codirectional with the run's first keeps only its shortest
// bridge; the others are taken out of `bridges` and destroyed. Nothing
// happens for fewer than two bridges. kStatusDone.
int KeepShortestBridges(QvlElementList& bridges);

// Clears `out`, then appends the point of b's outer ring (or chain) nearest
// to a's outer ring (or chain), and the point of a nearest to that point.
// kStatusDone.
int NearestPointPair(const CQvlConvexHull& a, const CQvlConvexHull& b, std::deque<QvlPoint>& out);
