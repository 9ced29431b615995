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
    std::deque<AcGePoint2d> ends;
    return ElementSegment(element, ends);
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
    // The segment is read in the same pass, while the element is at hand.
    struct Keyed
    {
        double area;
        QvlElementList::iterator element;
        QvlSegment segment;
    };
    std::vector<Keyed> sorted;
    sorted.reserve(elements.size());
    std::deque<AcGePoint2d> ends;
    for (auto it = elements.begin(); it != elements.end(); ++it)
    {
        const CQvlElement& e = **it;
        if (e.m_curve && !e.m_invalid)
            sorted.push_back(Keyed{ElementExtentArea(e), it, ElementSegment(e, ends)});
        else
            sorted.push_back(Keyed{e.m_curve ? ElementExtentArea(e) : 0.0, it, QvlSegment()});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const Keyed& a, const Keyed& b) { return a.area < b.area; });
    for (const Keyed& k : sorted)
        elements.splice(elements.end(), elements, k.element);

    // One owner record per indexed element, and where each layer begins. The
    // values are made once the queue is complete, so that no iterator into
    // it is taken before the last record is appended.
    const std::size_t base = owners.size();
    std::vector<std::size_t> layerStarts; // offsets into the new records
    std::vector<const QvlSegment*> segments; // of the new records, in order
    double limit = 0.0;
    for (const Keyed& k : sorted)
    {
        const CQvlElement& e = **k.element;
        // An element without a segment, or with a NaN or infinite one, has no
        // place in a spatial index.
        if (!e.m_curve || e.m_invalid)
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
        owners.push_back(QvlSegmentOwner{k.element});
        segments.push_back(&k.segment);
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
