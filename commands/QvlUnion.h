// Union of the overlapping areas of one argument group (qvl_trim_1).
#pragma once

#include "QvlCommon.h"
#include "QvlOperations.h"

// UnionAreas(context, outlines, holes) is declared in QvlOperations.h.
//
// The area index of the union: a QvlBoxIndex whose entries hold the envelope
// of an area and a position in `slots`; slot k holds a
// QvlPolygonItemList::const_iterator to the area item.
//
// One growth pass: queries `index` for the entries whose box meets `shape`,
// then, hit by hit in query order, takes out an area equal to the shape, or
// merges into the shape (first polygon of the union) an area that overlaps it.
// Areas that are merged, equal, or whose union came out empty are removed
// from the index. Returns true when at least one area was merged.
// The geometry library's exceptions pass to the caller.
bool GrowUnion(QvlPolygon& shape, QvlBoxIndex& index, const QvlAnySlots& slots);

// Overlap of two areas: the interiors meet and each has a part outside the
// other (DE-9IM T*T***T**). Touching, contained and equal areas do not overlap.
bool AreasOverlap(const QvlPolygon& a, const QvlPolygon& b);
