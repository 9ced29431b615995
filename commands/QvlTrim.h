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
// or erased, kTrimEraseInside returns them like untouched entities. A piece
// made during the call that turns out invalid when a later cutter reaches it
// is treated the same way, as is an area or line on which the geometry
// library throws. The call then shows one message naming the LISP function
// and how many polylines were left out. With no valid cutter at all the call
// changes nothing and returns kStatusEmpty.
//
// An area or line one of whose replacements could not be appended to the
// drawing keeps its entity.

// DE-9IM mask of "the first geometry lies within the second".
constexpr const char* kTrimWithinMask = "T*F**F***";

// The LISP function that runs TrimByAreas with this mode, kind and percent
// (the selection functions never pass a percent of exactly 0).
std::wstring TrimFunctionName(QvlTrimMode mode, QvlClosedKind kind, double percent);

// The message shown when polylines were left out of a call.
std::wstring TrimLeftOutMessage(const std::wstring& functionName, int count);
