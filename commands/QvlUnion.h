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
// The slots of the areas taken out are appended to `removed` when given.
bool GrowUnion(QvlPolygon& shape, QvlBoxIndex& index, const QvlAnySlots& slots, CQvlMergedAreas& merged,
               std::vector<std::size_t>* removed = nullptr);

// The entries of `index` whose box meets `shape`: the same entries, in the
// same order, as the index's own query by intersecting polygon.
std::vector<QvlBoxValue> QueryShapeHits(const QvlBoxIndex& index, const QvlPolygon& shape);

// Overlap of two areas: the interiors meet and each has a part outside the
// other (DE-9IM T*T***T**). Touching, contained and equal areas do not overlap.
bool AreasOverlap(const QvlPolygon& a, const QvlPolygon& b);

// The area index of one union: the valid areas of a group (finite, moderate
// coordinates and a valid polygon), in list order. Slot k holds a
// QvlPolygonItemList::const_iterator to the item; values[k] is its entry
// (envelope, k). The index is packed once; entries are only removed.
struct QvlUnionAreaIndex
{
    explicit QvlUnionAreaIndex(const QvlPolygonItemList& areas);
    const QvlPolygonItem& Item(std::size_t slot) const;
    QvlAnySlots slots;
    std::vector<QvlBoxValue> values;
    QvlBoxIndex index;
};

// One seed taken through the growth loop on the shape itself: the first pass
// over the areas that meet the seed, then growth passes until one merges
// nothing. Returns true with the grown shape in `shape` when an area was
// merged; false when the seed comes back under its own id. The slots taken
// out of the index (the seed always among them) are appended to `removed`.
bool GrowSeed(QvlUnionAreaIndex& areas, const QvlBoxValue& seed, QvlPolygon& shape, std::vector<std::size_t>& removed);

// What a union gives before anything is written: the ids of the areas that
// overlapped nothing, in the order in which they were taken as seeds, and
// the merged outlines, in the order in which they were finished.
struct QvlUnionAnswer
{
    QvlIdList alone;
    QvlPolygonDeque merged;
};

// Groups of at most this many overlapping areas are grown area by area;
// larger ones are found first and merged by a balanced union.
constexpr std::size_t kUnionGrowUpTo = 8;

// The answer of the union for `areas` (the argument group's areas in list
// order). The seeds are taken from the area index as the growth loop takes
// them; a group of more than `growUpTo` areas is merged by a balanced union,
// which gives the same outline as growing it, and grown area by area when a
// union of that balanced merge fails its check.
QvlUnionAnswer ComputeUnion(const QvlPolygonItemList& areas, std::size_t growUpTo = kUnionGrowUpTo);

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
