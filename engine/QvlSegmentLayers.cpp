#include "QvlSegmentLayers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <vector>

#include "QvlFaultHook.h"
#include "winstub.h"

double ElementExtentArea(const CQvlElement& element)
{
    const QvlBox& box = element.m_extents;
    const double area = (box.max_corner().y() - box.min_corner().y()) * (box.max_corner().x() - box.min_corner().x());
    if (area < 0.0)
    {
        OutputDebugStringA("\nArea Error");
        return std::fabs(area);
    }
    return area;
}

bool ElementAreaComp::operator()(const CQvlElement* a, const CQvlElement* b) const
{
    return ElementExtentArea(*a) < ElementExtentArea(*b);
}

QvlSegment ElementSegment(const CQvlElement& element)
{
    // The end points as GetEndPoints gives them (a point element's point
    // twice), without a queue.
    const AcGePoint2d start = element.StartPoint();
    const AcGePoint2d end = element.EndPoint();
    return QvlSegment(QvlPoint(start.x, start.y), QvlPoint(end.x, end.y));
}

QvlSegment ElementSegment(const CQvlElement& element, std::deque<AcGePoint2d>& ends)
{
    element.GetEndPoints(ends);
    const AcGePoint2d& start = ends.front();
    const AcGePoint2d& end = ends.back();
    return QvlSegment(QvlPoint(start.x, start.y), QvlPoint(end.x, end.y));
}

int BuildLayeredSegmentIndex(QvlElementList& elements, QvlSegmentLayerList& layers, QvlSegmentOwnerQueue& owners)
{
    // Sort by extent area, ascending and stable. Each area is computed once;
    // the nodes are then relinked in that order, so positions held elsewhere
    // stay valid. An element without a curve has no extents and counts as
    // area 0.
    // What the index needs of an element (its segment, whether it is indexed
    // at all) is read in the same pass, while the element is at hand; the
    // sort moves only the small keys.
    struct Item
    {
        QvlElementList::iterator element;
        QvlSegment segment;
        bool indexed;
    };
    struct Keyed
    {
        double area;
        std::size_t item; // position in `items`
    };
    std::vector<Item> items;
    std::vector<Keyed> sorted;
    items.reserve(elements.size());
    sorted.reserve(elements.size());
    for (auto it = elements.begin(); it != elements.end(); ++it)
    {
        const CQvlElement& e = **it;
        // An element without a segment, or with a NaN or infinite one, has no
        // place in a spatial index.
        const bool indexed = e.m_curve && !e.m_invalid;
        sorted.push_back(Keyed{e.m_curve ? ElementExtentArea(e) : 0.0, items.size()});
        items.push_back(Item{it, indexed ? ElementSegment(e) : QvlSegment(), indexed});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const Keyed& a, const Keyed& b) { return a.area < b.area; });
    for (const Keyed& k : sorted)
        elements.splice(elements.end(), elements, items[k.item].element);

    // One owner record per indexed element, and where each layer begins. The
    // values are made once the queue is complete, so that no iterator into
    // it is taken before the last record is appended.
    const std::size_t base = owners.size();
    std::vector<std::size_t> layerStarts; // offsets into the new records
    std::vector<const QvlSegment*> segments; // of the new records, in order
    double limit = 0.0;
    for (const Keyed& k : sorted)
    {
        const Item& item = items[k.item];
        if (!item.indexed)
            continue;
        QvlFaultPoint(QvlFaultSite::kLayerBuild);
        const std::size_t offset = owners.size() - base;
        if (layerStarts.empty())
        {
            // The first element opens the first layer.
            layerStarts.push_back(offset);
            limit = kLayerAreaRatio * k.area;
        }
        else if (k.area > limit) // never for a NaN area
        {
            layerStarts.push_back(offset);
            limit = kLayerAreaRatio * k.area;
        }
        owners.push_back(QvlSegmentOwner{item.element});
        segments.push_back(&item.segment);
    }

    const std::size_t count = owners.size() - base;
    if (count == 0)
    {
        OutputDebugStringA("\nError!");
        return kStatusDone;
    }

    layerStarts.push_back(count);
    std::vector<QvlSegmentValue> values;
    for (std::size_t l = 0; l + 1 < layerStarts.size(); ++l)
    {
        values.clear();
        for (std::size_t k = layerStarts[l]; k < layerStarts[l + 1]; ++k)
        {
            const auto owner = owners.begin() + static_cast<std::ptrdiff_t>(base + k);
            values.emplace_back(*segments[k], owner);
        }
        // The range constructor packs the tree (bulk loading).
        layers.emplace_back(values.begin(), values.end());
    }
    return kStatusDone;
}
