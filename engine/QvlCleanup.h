// Element-list clean-up: the list operations that run between the engine's
// big stages (removal of invalid, tiny, duplicate and redundant elements,
// collapse of short lines into point elements, setting aside elements of one
// type) and the point-matching passes built on the grid point index.
//
// The list owns its elements: an operation that takes an element out
// destroys it, except MoveElementsOfType, which relinks the node into the
// other list. Elements an operation does not touch keep their order.
//
// Integer exceptions: kStatusAbort (755) raised below a pass is passed on
// after the pass has freed what it holds; any other integer ends the pass
// quietly (see each operation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "QvlElement.h"
#include "QvlIntersectionRecord.h"
#include "QvlPointGrid.h"

// ---------------------------------------------------------------------------
// Payload records of the point-matching passes

// EraseDuplicateElements: one per non-point element, at its mid point.
struct QvlDuplicateTag
{
    QvlElementList::iterator m_element;
    bool m_duplicate = false;
};

// Kinds of a QvlCoincidenceTag.
constexpr std::int8_t kCoincidentStart = 1; // the element's start point
constexpr std::int8_t kCoincidentEnd = 2;   // its end point
constexpr std::int8_t kCoincidentPoint = 4; // the point of a point element

// FindCoincidentEndPoints: one per point considered.
struct QvlCoincidenceTag
{
    QvlElementList::iterator m_element;
    std::int8_t m_kind = 0;
    bool m_marked = false;
};

// Gap closing: one per end point of every element; MarkCoincidentEndPoints
// sets m_consumed on every end but the first of a group of coincident ends.
struct QvlEndPointTag
{
    bool m_consumed = false;
    QvlElementList::const_iterator m_element;
};

// (element, kind), ordered by element id, then kind (both signed).
using QvlCoincidence = std::pair<QvlElementList::iterator, std::int8_t>;
struct CoincidenceComp
{
    bool operator()(const QvlCoincidence& a, const QvlCoincidence& b) const
    {
        const std::int32_t idA = (*a.first)->m_id;
        const std::int32_t idB = (*b.first)->m_id;
        if (idA != idB)
            return idA < idB;
        return a.second < b.second;
    }
};
using QvlCoincidenceSet = std::set<QvlCoincidence, CoincidenceComp>;

// ---------------------------------------------------------------------------
// List operations

// Removes and destroys every element marked invalid. kStatusEmpty for an
// empty list, else kStatusDone.
int EraseInvalidElements(QvlElementList& elements);

// Removes and destroys every non-point element of length at most kTolPoint.
// kStatusEmpty (700) for an empty list, else the number erased.
std::uint64_t EraseTinyElements(QvlElementList& elements);

// Destroys every element, from the back to the front. kStatusDone.
int DeleteAllElements(QvlElementList& elements);

// Moves every element of `type` from `source` to the end of `destination`
// (another list), keeping their order. kStatusEmpty for an empty source,
// else kStatusDone.
int MoveElementsOfType(QvlElementList& source, QvlElementType type, QvlElementList& destination);

// Replaces every element that has characteristic points
// (CQvlElement::GetCharacteristicPoints) by new point elements, one per
// point, appended at the end of the list in the order of their sources.
// Returns the number of point elements made. An exception (an exhausted
// heap) leaves every element either whole in the list or replaced by all its
// point elements, which are in the list.
std::uint64_t CollapseTinyElements(QvlElementList& elements);

// Removes every non-point element whose mid point lies within `tolerance`
// (inclusive) of an earlier kept element's and whose end points, as an
// unordered pair, match that element's within `tolerance` (strict): start
// to start and end to end, or start to end and end to start, so copies of
// one stretch match whatever their directions. Returns the number of
// elements removed. An exhausted heap is passed on with nothing removed.
std::uint64_t EraseDuplicateElements(QvlElementList& elements, double tolerance);

// Removes the same elements as EraseDuplicateElements, each compared with
// every earlier element that stays: quadratic, but without the heap, for
// the paths on which the heap is exhausted. Returns the number removed.
std::uint64_t EraseDuplicateElementsPairwise(QvlElementList& elements, double tolerance) noexcept;

// Moves the point elements to the end of the list, then marks every end
// point (and point of a point element) that lies within `distance` of an
// earlier unmarked point of another element, and enters the marked ones in
// `marked`. Returns the number of points not marked; 0 for an empty list.
std::uint64_t FindCoincidentEndPoints(QvlElementList& elements, double distance,
                                      QvlCoincidenceSet& marked);

// Removes the point elements that lie within 3 x kTolPoint of an unmarked
// line end or an earlier point element. kStatusDone.
int EraseRedundantPointElements(QvlElementList& elements);

// Consumes, of every group of end points within kTolPoint of the group's
// first entry, all but that first entry. The points come back in drawing
// coordinates. kStatusDone.
int MarkCoincidentEndPoints(std::vector<QvlPointEntry>& endPoints);

// Merges the element sets of the records within kTolPoint of a record into
// that record and empties their payloads. The points come back in drawing
// coordinates. kStatusDone.
int MergeIntersectionRecords(std::vector<QvlIntersectionRecord>& records);

// ---------------------------------------------------------------------------
// Test seam

// Called, when set, at each step of the clean-up passes with the name of the
// operation and the number of the step within it, so that a test can make a
// pass meet an integer exception where it chooses. Null unless a test sets
// it; nothing in the module does.
using QvlCleanupStepHook = void (*)(const char* operation, std::size_t step);
extern QvlCleanupStepHook g_cleanupStepHook;
