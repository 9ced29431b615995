// Layered segment index: the spatial index over the line elements of an
// element list on which the intersection search and the hull connection
// pass find their candidates.
//
// BuildLayeredSegmentIndex sorts the elements by the area of their extents
// and groups them into layers of similar extent area (each layer covers
// areas from its first element's up to kLayerAreaRatio times that); each
// layer is an R-tree of the elements' segments, packed in one go. The layers
// and the owner queue belong to the caller and live at most for its call.
#pragma once

#include <deque>
#include <list>
#include <utility>

#include "QvlCommon.h"
#include "QvlElement.h"

// An element whose extent area is greater than kLayerAreaRatio times the
// extent area of the first element of the current layer starts a new layer.
constexpr double kLayerAreaRatio = 1.2;

// The owner record of one indexed element: its position in the element
// list. Held in a double-ended queue that outlives the layers referring to
// it; records are only appended, never moved or removed, meanwhile.
struct QvlSegmentOwner
{
    QvlElementList::iterator m_element;
};
using QvlSegmentOwnerQueue = std::deque<QvlSegmentOwner>;

// A layer value: the element's segment (start point to end point) and the
// position of its owner record.
using QvlSegmentValue = std::pair<QvlSegment, QvlSegmentOwnerQueue::iterator>;

// One layer: quadratic R-tree, at most 16 and at least 4 entries a node.
// Box queries (bgi::intersects(box)) test the segment itself against the
// box, not only its envelope. Iteration (begin() to end()) is depth-first
// over the nodes.
using QvlSegmentLayer = bgi::rtree<QvlSegmentValue, bgi::quadratic<16, 4>>;
// The layered index: layers in ascending order of extent area.
using QvlSegmentLayerList = std::list<QvlSegmentLayer>;

// (max y - min y) x (max x - min x) of the element's extents. A negative
// product writes "\nArea Error" to the debugger output (each time) and its
// absolute value is returned. Horizontal and vertical lines have area 0.
double ElementExtentArea(const CQvlElement& element);

// True when the extent area of a is strictly less than that of b.
struct ElementAreaComp
{
    bool operator()(const CQvlElement* a, const CQvlElement* b) const;
};

// Sorts `elements` in place by extent area (stable, as by ElementAreaComp;
// positions stay valid),
// appends the owner records to `owners` and the new layers to `layers`.
// Writes "\nError!" and builds no layer when there is nothing to index.
// Only valid line elements are indexed: an element without a curve, or
// marked invalid, keeps its place in the list but gets no value.
// kStatusDone.
int BuildLayeredSegmentIndex(QvlElementList& elements, QvlSegmentLayerList& layers,
                             QvlSegmentOwnerQueue& owners);

// The segment of a line element, from its start point to its end point.
QvlSegment ElementSegment(const CQvlElement& element);
// The same, with a caller's queue for the end points (cleared and refilled).
QvlSegment ElementSegment(const CQvlElement& element, std::deque<AcGePoint2d>& ends);

// The element a layer value belongs to.
inline QvlElementList::iterator OwnerElement(const QvlSegmentValue& value)
{
    return value.second->m_element;
}

// True when the envelope of the segment meets the box (boundaries included):
// the cheap test that precedes the exact segment-box test.
inline bool SegmentEnvelopeMeets(const QvlSegment& segment, const QvlBox& box)
{
    const QvlPoint& a = segment.first;
    const QvlPoint& b = segment.second;
    const QvlPoint& lo = box.min_corner();
    const QvlPoint& hi = box.max_corner();
    return !((a.x() < lo.x() && b.x() < lo.x()) || (a.x() > hi.x() && b.x() > hi.x()) ||
             (a.y() < lo.y() && b.y() < lo.y()) || (a.y() > hi.y() && b.y() > hi.y()));
}

// The same as a value predicate (bgi::satisfies) for R-trees of pairs whose
// first member is a segment.
struct QvlSegmentEnvelopeMeets
{
    template <typename Value>
    bool operator()(const Value& value) const
    {
        return SegmentEnvelopeMeets(value.first, box);
    }
    QvlBox box;
};

// Appends to `out` the values of `layer` whose segment intersects `box`
// (the same values as layer.query(bgi::intersects(box), out); the envelope
// test only spares the exact test for segments that are clearly apart).
template <typename OutputIterator>
void QuerySegmentLayer(const QvlSegmentLayer& layer, const QvlBox& box, OutputIterator out)
{
    layer.query(bgi::satisfies(QvlSegmentEnvelopeMeets{box}) && bgi::intersects(box), out);
}
