// Trim and clip of areas and lines by cutter areas (qvl_trim_2, qvl_trim_3,
// qvl_trim_5, qvl_trim_6, qvl_sel_2, qvl_sel_3).
#pragma once

#include <string>

#include "QvlCommon.h"
#include "QvlOperations.h"

// TrimByAreas(context, result, percent) is declared in QvlOperations.h.
//
// Areas, lines and cutters that the geometry library does not take as valid
// (after correcting orientation and closure: non-finite coordinates,
// self-crossings, spikes, too few points) take no part: they are never cut
// or erased, kTrimEraseInside returns them like untouched entities. An entity
// named more than once in the first group is taken once.
//
// The overlays of an area with a cutter run in a frame near the pair (exact
// for the operands' own coordinates), so that a drawing far from the origin
// is cut as one at the origin; the geometry library's answer that an area
// lies within a cutter is taken only when no vertex of the area lies
// outside the cutter, no vertex of the cutter inside the area, and the
// difference holds no material.
//
// Every overlay result is checked before it is used: the outside and inside
// parts of an area must be valid areas whose net areas add up to the area's
// (each within its bounds), those of a line must add up to its length. An
// area or line whose parts fail the check, on which the geometry library
// throws, or one of whose pieces (also a piece of a piece, cut by a later
// cutter) cannot be appended to the drawing, is left as it was: what the call
// wrote from it is erased again. One the geometry failed on is then treated
// like an invalid entity (kTrimEraseInside returns it as untouched); one the
// drawing refused a piece of is not returned. The call shows one message naming the LISP function and how
// many of the caller's polylines it left out, for either reason. With no
// valid cutter at all the call changes nothing and returns kStatusEmpty.

// The gate an area passes to take part in a trim or a split: corrects
// orientation and closure in place and tells whether the result is a valid
// area (finite coordinates within kMaxCoordinate, no self-crossings,
// spikes or too few points). The geometry library's exceptions count as
// invalid.
bool PrepareArea(QvlPolygon& polygon);

// DE-9IM mask of "the first geometry lies within the second".
constexpr const char* kTrimWithinMask = "T*F**F***";

// The LISP function that runs TrimByAreas with this mode, kind and percent
// (the selection functions never pass a percent of exactly 0).
std::wstring TrimFunctionName(QvlTrimMode mode, QvlClosedKind kind, double percent);

// The message shown when a call left polylines of the caller as they were
// (invalid ones, and those the operation failed on).
std::wstring TrimLeftOutMessage(const std::wstring& functionName, int count);

struct QvlTrimOptions
{
    // Checks the difference of every area hit against the intersection of
    // the same pair; otherwise only when the difference alone looks wrong
    // (empty, several polygons, or nothing taken away). Keep-inside mode
    // computes both parts anyway.
    bool checkEveryPair = false;
};

int TrimByAreas(CQvlOperationContext& context, QvlIdList& result, double percent, const QvlTrimOptions& options);
