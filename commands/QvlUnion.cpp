// Boost.Geometry's validity check and polygon envelope make GCC report a
// false "may be used uninitialized" inside the library; it is not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "QvlUnion.h"

#include <iterator>
#include <vector>

#include "QvlDrawingHelpers.h"
#include "winstub.h"

namespace
{

using QvlAreaSlot = QvlPolygonItemList::const_iterator;

const QvlPolygonItem& SlotItem(const QvlAnySlots& slots, const QvlBoxValue& value)
{
    return *boost::any_cast<QvlAreaSlot>(slots[value.second]);
}

std::vector<QvlBoxValue> QueryHits(const QvlBoxIndex& index, const QvlPolygon& shape)
{
    std::vector<QvlBoxValue> hits;
    index.query(bgi::intersects(shape), std::back_inserter(hits));
    return hits;
}

// Merges `area` into `shape`. An empty union merges nothing; of several
// polygons only the first is kept and `severalText` goes to the debugger.
bool MergeInto(QvlPolygon& shape, const QvlPolygon& area, const wchar_t* severalText)
{
    QvlPolygonDeque united;
    bg::union_(area, shape, united);
    if (united.empty())
        return false;
    if (united.size() > 1)
        OutputDebugStringW(severalText);
    shape = std::move(united.front());
    return true;
}

// Writes a ring as a new closed polyline of the block; the null id when no
// polyline could be made or appended.
AcDbObjectId WriteRing(AcDbObjectId blockId, const QvlRing& ring)
{
    return AppendToBlock(blockId, RingToPolyline(ring));
}

} // namespace

bool AreasOverlap(const QvlPolygon& a, const QvlPolygon& b)
{
    static const bg::de9im::mask kOverlapMask("T*T***T**");
    return bg::relate(a, b, kOverlapMask);
}

bool GrowUnion(QvlPolygon& shape, QvlBoxIndex& index, const QvlAnySlots& slots)
{
    const std::vector<QvlBoxValue> hits = QueryHits(index, shape);
    std::vector<QvlBoxValue> processed;
    int mergeCount = 0;
    for (const QvlBoxValue& hit : hits)
    {
        const QvlPolygon& area = SlotItem(slots, hit).m_polygon;
        if (bg::equals(area, shape))
        {
            processed.push_back(hit);
        }
        else if (bg::overlaps(shape, area))
        {
            if (MergeInto(shape, area, L"\nUnion Question_1!"))
                ++mergeCount;
            processed.push_back(hit);
        }
    }
    index.remove(processed.begin(), processed.end());
    return mergeCount > 0;
}

int UnionAreas(CQvlOperationContext& context, QvlIdList& outlines, QvlIdList& holes)
{
    const QvlPolygonItemList& areas = context.m_areasA;
    if (areas.empty())
        return kStatusDone;

    // Only valid areas take part: too few points, self-crossings or
    // coordinates that are not numbers leave an area out, without a message.
    QvlAnySlots slots;
    std::vector<QvlBoxValue> values;
    for (QvlAreaSlot it = areas.cbegin(); it != areas.cend(); ++it)
    {
        if (!HasModerateCoordinates(it->m_polygon) || !bg::is_valid(it->m_polygon))
            continue;
        values.emplace_back(bg::return_envelope<QvlBox>(it->m_polygon), slots.size());
        slots.emplace_back(it);
    }
    QvlBoxIndex index(values.begin(), values.end()); // packed

    QvlPolygonDeque merged;
    while (!index.empty())
    {
        const QvlBoxValue seed = *index.begin();
        const QvlPolygonItem& seedItem = SlotItem(slots, seed);
        QvlPolygon shape = seedItem.m_polygon;
        int mergeCount = 0;

        const std::vector<QvlBoxValue> hits = QueryHits(index, shape);
        std::vector<QvlBoxValue> processed;
        bool seedTaken = false;
        for (const QvlBoxValue& hit : hits)
        {
            const QvlPolygonItem& item = SlotItem(slots, hit);
            if (item.m_id == seedItem.m_id)
            {
                // The seed itself, or the same polyline named again in the
                // group: the seed stands for it.
                processed.push_back(hit);
                seedTaken = seedTaken || hit.second == seed.second;
            }
            else if (AreasOverlap(shape, item.m_polygon))
            {
                if (MergeInto(shape, item.m_polygon, L"\nUnion Question_2!"))
                    ++mergeCount;
                processed.push_back(hit);
            }
        }
        // The seed always leaves the index, also when the query failed to
        // return it, so that the loop cannot run forever.
        if (!seedTaken)
            processed.push_back(seed);
        index.remove(processed.begin(), processed.end());

        if (mergeCount > 0)
        {
            while (!index.empty() && GrowUnion(shape, index, slots))
            {
            }
            merged.push_back(std::move(shape));
        }
        else
        {
            outlines.push_back(seedItem.m_id);
        }
    }

    for (const QvlPolygon& outline : merged)
    {
        outlines.push_back(WriteRing(context.m_modelSpaceId, outline.outer()));
        for (const QvlRing& hole : outline.inners())
        {
            QvlPolygon holeArea;
            holeArea.outer().assign(hole.begin(), hole.end());
            bg::correct(holeArea); // counter-clockwise and closed
            if (bg::is_valid(holeArea))
                holes.push_back(WriteRing(context.m_modelSpaceId, holeArea.outer()));
        }
    }
    return kStatusDone;
}
