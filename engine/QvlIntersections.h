// Intersection search: turns the element list of one split into elements
// that meet only at their ends.
//
// FindIntersections records in each element's m_splitParams every parameter
// at which it must be cut (crossings with other elements, end points of
// other elements within kTolSnap, point elements within kTolSnap, crossings
// of other elements that it passes within kTolSnap) and then replaces every
// element that has such parameters by its pieces. Candidates come from the
// layered segment index; every pair of elements is examined at most once.
//
// Integer exceptions: kStatusAbort (755) is passed on after the stage has
// destroyed the point elements it held aside and freed its index, copies and
// records; any other integer ends the phase in which it was met, and the
// next phase goes on with what was recorded so far.
#pragma once

#include "QvlElement.h"
#include "QvlSegmentLayers.h"

// The stage the split command runs on its element list: EraseInvalidElements,
// CollapseTinyElements, EraseRedundantPointElements, FindIntersections,
// SplitAllElements, CollapseTinyElements. kStatusDone (also when an integer
// other than kStatusAbort ended the sequence); kStatusAbort is thrown on.
int IntersectAndSplitElements(QvlElementList& elements);

// The intersection search. On return the list holds, in this order: the
// elements that were not replaced, in ascending extent-area order; the
// pieces of the replaced elements; the point elements, in their order.
// Positions of replaced elements are invalid afterwards. kStatusDone.
int FindIntersections(QvlElementList& elements);

// Orders layer values by the m_id of the element that owns them (signed
// 32-bit, ascending).
struct SegmentEntryIdComp
{
    bool operator()(const QvlSegmentValue& a, const QvlSegmentValue& b) const
    {
        return (*OwnerElement(a))->m_id < (*OwnerElement(b))->m_id;
    }
};
