// Nesting sort of the polylines of one argument group (qvl_sort_1).
#pragma once

#include "QvlCommon.h"
#include "QvlOperations.h"

// SortByNesting(items) is declared in QvlOperations.h.

// True when the net area of a is strictly less than that of b. A net area
// that is not a number (coordinates that are not numbers) counts as 0, so
// that the order stays a strict weak order.
bool PolygonAreaComp(const QvlPolygonItem& a, const QvlPolygonItem& b);

// True when the nesting level of a is strictly less than that of b.
bool NestingLevelComp(const QvlPolygonItem& a, const QvlPolygonItem& b);

// Net area as the nesting sort uses it: NetArea of the polygon, 0 for an
// empty polygon and for one whose area is not a number.
double NestingArea(const QvlPolygon& polygon);

// The point that stands for an item in the nesting: its centroid when that
// lies strictly inside the item's own outline (the boundary and holes do not
// count), otherwise a point on the surface (Boost.Geometry point_on_surface),
// which does. An outline without area, or one whose centroid has no finite
// coordinates, keeps GetReferencePoint (the first outline point when there
// is no centroid).
QvlPoint NestingReferencePoint(const QvlPolygon& polygon);

// Whether the item takes part in the nesting: it has an outline (an open
// polyline gives an item without one) and all its coordinates are finite
// numbers. Other items stand in the point index for nothing, contain
// nothing and keep level 0.
bool HasNestingOutline(const QvlPolygon& polygon);
