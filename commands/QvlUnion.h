// Union of the overlapping areas of one argument group (qvl_trim_1).
//
// The answer is defined on the exact input coordinates: two areas overlap
// when their interiors meet and each has a part outside the other; the
// groups are the areas linked by chains of overlaps; each group of two or
// more areas becomes one outline, the union of its areas; an area that
// overlaps nothing comes back under its own id, unless it is the same point
// set as the outline of a group (then that outline stands for it).
//
// How it is found: areas without holes whose boundaries do not meet cannot
// overlap (one lies in the other or they are apart), so only pairs of areas
// with an edge meeting an edge of the other are looked at, found with one
// packed index of all edges' boxes (an area with holes, which no polyline gives, is also
// paired with the areas its envelope meets). Each such pair is decided by exact orientation predicates: a proper
// crossing of two edges is an overlap; otherwise the boundaries only touch,
// at vertices, and the sides of the two boundaries around each contact point
// tell whether the interiors meet and which area has a part outside the
// other. The overlaps are joined into groups (union-find) and each group is
// merged by a balanced union of the geometry library, relative to a local
// origin, then checked by means that do not share that overlay; a union that
// fails its checks is made again another way (the other pairing, then with
// the vertices rounded to ever coarser grids, fine against the group's
// extent, which makes nearly collinear edges collinear, then all of it again
// at the scale of the group's smallest area, checked down to the rounding
// of the drawing's coordinates), and a group refused after all of them is left out with a
// debugger line, never answered as lone areas. An overlap no larger than the
// rounding of the coordinates where it lies counts as touching. The union is
// rounded to the drawing's doubles, snap rounded (QvlSnapRounding.h) where
// rounding each vertex alone would leave its outline or a hole invalid.
#pragma once

#include <vector>

#include "QvlCommon.h"
#include "QvlOperations.h"

// UnionAreas(context, outlines, holes) is declared in QvlOperations.h.

// The sign of the orientation of c against the directed line a->b, exactly
// for any finite coordinates (subnormal and huge ones too): 1 when c lies
// to the left, -1 to the right, 0 on the line.
int OrientationSign(const QvlPoint& a, const QvlPoint& b, const QvlPoint& c);

// How two areas lie to each other (the DE-9IM cells interior/interior,
// interior/exterior and exterior/interior), decided exactly.
struct QvlAreaRelation
{
    bool interiorsMeet = false; // II
    bool firstOutside = false;  // IE: the first has a part outside the second
    bool secondOutside = false; // EI: the second has a part outside the first
    // T*T***T**: the interiors meet and each has a part outside the other.
    bool Overlap() const { return interiorsMeet && firstOutside && secondOutside; }
};

// The relation of two valid areas (every edge against every edge: for tests
// and small cases; the union finds its pairs with an index).
QvlAreaRelation RelateAreas(const QvlPolygon& a, const QvlPolygon& b);

// Overlap of two valid areas: RelateAreas(a, b).Overlap().
bool AreasOverlap(const QvlPolygon& a, const QvlPolygon& b);

// What a union gives before anything is written: the ids of the areas that
// overlapped nothing, and the merged outlines. The lone areas come in the
// order of a packed R-tree over the valid areas' envelopes, the outlines in
// the order of their groups' first areas in that order.
struct QvlUnionAnswer
{
    QvlIdList alone;
    QvlPolygonDeque merged;
    // The number of areas left out because their group's union could not
    // be made soundly (each such group is named on the debugger output).
    std::size_t refused = 0;
};

// The answer of the union for `areas` (the argument group's areas in list
// order). Invalid areas (self-crossing, too few points, coordinates that
// are not finite or beyond 1e150) take no part; a polyline named twice is
// taken once.
QvlUnionAnswer ComputeUnion(const QvlPolygonItemList& areas);
