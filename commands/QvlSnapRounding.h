// Snap rounding of the rings of a polygon to a grid (Hobby's method): every
// vertex goes to the nearest grid point, and every edge is led through the
// centre of each grid cell it passes that holds a vertex (a "hot" cell).
// Rounded so, edges cross nowhere the rings did not cross: a vertex that
// plain rounding would carry across a nearby edge pulls that edge along.
// Parts of the rings that come to lie along each other in opposite
// directions (a wall or a gap thinner than the grid) cancel, and a ring
// that comes to touch itself at a vertex is split there, so that what is
// left is a set of simple rings meeting one another only at vertices.
#pragma once

#include <vector>

#include "QvlCommon.h"

struct QvlSnappedRing
{
    std::vector<QvlPoint> points; // closed: the first point repeated at the end
    bool counterClockwise = false;
};

// The rings (each closed, with its interior on its left: outer rings
// counter-clockwise, holes clockwise) rounded to the multiples of `step`, a
// power of two. Each ring of the answer is simple, keeps its interior on
// its left and meets the others only at vertices; a degenerate answer
// (edges of the rounded rings running along each other the same way, or a
// loop of no area that did not cancel) gives no rings at all.
std::vector<QvlSnappedRing> SnapRoundRings(const std::vector<std::vector<QvlPoint>>& rings, double step);
