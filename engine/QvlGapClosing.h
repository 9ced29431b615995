// Gap closing: joins element ends that lie close to one another without
// meeting, so that the boundary-node network finds closed faces.
//
// On the element list that the intersection search has just processed:
//  1. duplicate elements go (tolerance kTolMerge);
//  2-4. the distinct end positions (ends within kTolPoint count once) are
//     the open ends, indexed in one packed R-tree; the point elements, whose
//     points are among them, have done their part and go;
//  5. open ends within kTolSnap of a seed form a cluster, and every cluster
//     of two or more ends gets a convex hull (merging with overlapping
//     earlier hulls);
//  6. the hull connection pass collects where elements cross the hull
//     outlines and bridges hulls closer than kTolSnap + kTolPoint;
//  7. the crossing elements are split at the crossings;
//  8-9. the bridges, the pieces and the outline elements join the list,
//     less those that duplicate the short elements or each other;
// 10. tiny elements go.
//
// Resulting order: without hulls, the former order less the removed
// elements. With hulls: the line elements longer than 2 x kTolSnap that were
// not split (ascending extent area, ties in their former order); then, when
// new elements were made, the shorter existing line elements in that same
// order; then the bridges, the pieces (in ascending id of the split
// elements) and the outline elements hull by hull (ascending box area).
//
// The hulls live in g_hullRegistry only for the call: the registry is empty
// again when it returns, also when it ends by an exception.
//
// Integer exceptions: kStatusAbort (755) is passed on after the call has
// freed its index, slots, hulls, crossings and new elements; any other
// integer met while coincident ends are marked, clusters are gathered or
// hulls are connected ends that step and the call goes on. An exhausted heap
// is passed on; the elements held aside go back to the list first, and from
// the last step on without duplicates (no two elements on one stretch).
#pragma once

#include <utility>
#include <vector>

#include <boost/geometry/index/rtree.hpp>

#include "QvlConvexHull.h"
#include "QvlElement.h"

// The open-end index: each open end with its slot; R* (16 entries a node, at
// least 4, 4 reinserted, overlap cost threshold 32), packed once, never
// changed.
using QvlOpenEndIndex = bgi::rtree<QvlSlottedPoint, bgi::rstar<16, 4, 4, 32>>;

// kStatusEmpty for an empty list (nothing done), else kStatusDone.
// When `drawn` is given, the outline of every hull whose outline elements
// join the list (one hull, or hulls merged from neighbouring clusters) is
// added to it: what lies wholly inside one was drawn by gap closing.
int CloseElementGaps(QvlElementList& elements, std::vector<QvlHullOutline>* drawn = nullptr);
