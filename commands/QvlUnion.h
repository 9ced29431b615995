// Union of the overlapping areas of one argument group (qvl_trim_1).
#pragma once

#include <vector>

#include "QvlCommon.h"
#include "QvlOperations.h"

// UnionAreas(context, outlines, holes) is declared in QvlOperations.h.
//
// The area index of the union: a QvlBoxIndex whose entries hold the envelope
// of an area and a position in `slots`; slot k holds a
// QvlPolygonItemList::const_iterator to the area item.

// The areas merged into one shape so far. An area that overlaps any of them
// belongs to the shape as well, also when the shape has meanwhile grown over
// it (then it no longer overlaps the shape itself, which would otherwise make
// the result depend on the order in which the areas are met). The polygons
// are not copied: they must outlive this record.
class CQvlMergedAreas
{
public:
    void Add(const QvlPolygon& area);
    // True when `area` overlaps (AreasOverlap) one of the merged areas.
    bool AnyOverlaps(const QvlPolygon& area) const;
    std::size_t Size() const { return m_areas.size(); }

private:
    std::vector<const QvlPolygon*> m_areas;
    QvlBoxIndex m_index; // envelopes, positions in m_areas
};

// One growth pass: queries `index` for the entries whose box meets `shape`,
// then, hit by hit in query order, takes out an area equal to the shape, or
// merges into the shape an area that overlaps it, or takes out an area that
// the shape already covers and that overlaps one of the `merged` areas.
// A merge is accepted only when the union passes UnionCovers; otherwise the
// area is not merged and stays in the index. Merged areas are added to
// `merged` and removed from the index, as are equal ones. Returns true when
// at least one area was merged. The geometry library's exceptions pass to
// the caller.
bool GrowUnion(QvlPolygon& shape, QvlBoxIndex& index, const QvlAnySlots& slots, CQvlMergedAreas& merged);

// The entries of `index` whose box meets `shape`: the same entries, in the
// same order, as the index's own query by intersecting polygon.
std::vector<QvlBoxValue> QueryShapeHits(const QvlBoxIndex& index, const QvlPolygon& shape);

// Overlap of two areas: the interiors meet and each has a part outside the
// other (DE-9IM T*T***T**). Touching, contained and equal areas do not overlap.
bool AreasOverlap(const QvlPolygon& a, const QvlPolygon& b);

// Which polygon of `united`, the union of `a` and `b` as the geometry library
// gave it, stands for the union: the first one whose area is at least the
// larger operand's and equals area(a) + area(b) - area(a and b), both within
// UnionAreaTolerance. The others are then slivers of a faulty overlay. When
// none does, the intersection itself may be the faulty overlay: then the
// first one whose area equals both area(a) + area(b less a) and area(b) +
// area(a less b). Returns united.size() when none does (also for an empty
// union): the overlay failed on this pair.
std::size_t UnionCovers(const QvlPolygonDeque& united, const QvlPolygon& a, const QvlPolygon& b);

// The tolerance of the area checks of one pair of areas: 1e-9 of their
// summed areas, plus the rounding that coordinates of their magnitude bring
// into an area along outlines of their extent (1e-12 of magnitude times
// summed envelope width and height).
double UnionAreaTolerance(const QvlPolygon& a, const QvlPolygon& b);
