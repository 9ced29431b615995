// Element-list clean-up and the point-matching passes.
#include "QvlCleanup.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>

#include "QvlElementSplit.h"
#include "QvlFaultHook.h"
#include "winstub.h"

QvlCleanupStepHook g_cleanupStepHook = nullptr;

namespace
{

void Step(const char* operation, std::size_t step)
{
    if (g_cleanupStepHook)
        g_cleanupStepHook(operation, step);
}

// Destroys the element at `it` and removes its node.
QvlElementList::iterator DestroyAt(QvlElementList& elements, QvlElementList::iterator it)
{
    delete *it;
    return elements.erase(it);
}

// Whether the end points of two elements, as unordered pairs, match within
// `tolerance` (strict): start to start and end to end, or start to end and
// end to start. Both pairings are tried, so that two copies of one stretch
// match whatever their directions, also when ends a hair apart would sort in
// different orders.
bool EndPointsMatch(const CQvlElement& a, const CQvlElement& b, double tolerance)
{
    const AcGePoint2d as = a.StartPoint();
    const AcGePoint2d ae = a.EndPoint();
    const AcGePoint2d bs = b.StartPoint();
    const AcGePoint2d be = b.EndPoint();
    return (as.distanceTo(bs) < tolerance && ae.distanceTo(be) < tolerance) ||
           (as.distanceTo(be) < tolerance && ae.distanceTo(bs) < tolerance);
}

// The hits of a query with the point of `entry` alone. `query` and `hits`
// are the caller's, kept from query to query so that a pass over many
// points allocates nothing per point.
const QvlPointEntryPtrs& QueryNeighbours(CQvlPointGrid& grid, const QvlPointEntry& entry, double radius,
                                         std::vector<QvlPointEntry>& query, QvlPointEntryPtrs& hits)
{
    query.assign(1, QvlPointEntry(entry.m_point));
    grid.SetQueryEntries(query);
    grid.QueryRadius(0, radius, hits);
    return hits;
}

// The hits of a query around each entry of a grid's vector, gathered cell
// after cell, so that points close to each other are looked up one after the
// other and the grid's memory is read in order. An entry without hits (a
// non-finite point, or one a build cut short left out) is not gathered: its
// caller queries it itself, which reports it as the grid does.
class QvlNeighbourTable
{
public:
    QvlNeighbourTable(CQvlPointGrid& grid, std::vector<QvlPointEntry>& entries, double radius)
        : m_first(entries.size(), kNotGathered), m_last(entries.size(), kNotGathered)
    {
        grid.SetQueryEntries(entries);
        QvlPointEntryPtrs found;
        for (QvlPointEntry* e : grid.BucketEntries())
        {
            if (!e)
                continue;
            const auto k = static_cast<std::size_t>(e - entries.data());
            const std::uint64_t cell = grid.CellOf(e->m_point);
            grid.CollectInCell(cell, k, radius, found);
            grid.CollectInRing(1, cell, k, radius, found);
            if (found.empty())
                continue;
            m_first[k] = m_hits.size();
            for (QvlPointEntry* hit : found)
                m_hits.push_back(static_cast<std::size_t>(hit - entries.data()));
            m_last[k] = m_hits.size();
        }
    }

    bool Gathered(std::size_t k) const { return m_first[k] != kNotGathered; }
    // The positions of the hits of entry k, in the grid's hit order.
    const std::size_t* begin(std::size_t k) const { return m_hits.data() + m_first[k]; }
    const std::size_t* end(std::size_t k) const { return m_hits.data() + m_last[k]; }

private:
    static constexpr std::size_t kNotGathered = static_cast<std::size_t>(-1);
    std::vector<std::size_t> m_first;
    std::vector<std::size_t> m_last;
    std::vector<std::size_t> m_hits;
};

// Moves the entries of a vector indexed by a grid back into drawing
// coordinates.
void MoveBackFromGrid(std::vector<QvlPointEntry>& entries)
{
    const AcGePoint2d gridOrigin = g_gridOrigin;
    for (QvlPointEntry& entry : entries)
        TranslatePoint(entry.m_point, AcGePoint2d(0.0, 0.0), gridOrigin);
}

} // namespace

// ---------------------------------------------------------------------------
// List operations

int EraseInvalidElements(QvlElementList& elements)
{
    if (elements.empty())
        return kStatusEmpty;
    try
    {
        std::size_t step = 0;
        for (auto it = elements.begin(); it != elements.end();)
        {
            Step("EraseInvalidElements", step++);
            if ((*it)->m_invalid)
                it = DestroyAt(elements, it);
            else
                ++it;
        }
    }
    catch (int code)
    {
        if (code == kStatusAbort)
            throw;
    }
    return kStatusDone;
}

std::uint64_t EraseTinyElements(QvlElementList& elements)
{
    if (elements.empty())
        return static_cast<std::uint64_t>(kStatusEmpty);
    std::uint64_t erased = 0;
    for (auto it = elements.begin(); it != elements.end();)
    {
        const CQvlElement& element = **it;
        if (element.m_type != kElementPoint && element.m_length <= kTolPoint)
        {
            it = DestroyAt(elements, it);
            ++erased;
        }
        else
        {
            ++it;
        }
    }
    return erased;
}

int DeleteAllElements(QvlElementList& elements)
{
    while (!elements.empty())
    {
        delete elements.back();
        elements.pop_back();
    }
    return kStatusDone;
}

int MoveElementsOfType(QvlElementList& source, QvlElementType type, QvlElementList& destination)
{
    if (source.empty())
        return kStatusEmpty;
    try
    {
        // Only the elements there at the start are visited, so moving into
        // the same list cannot make the walk meet its own moved nodes.
        std::size_t remaining = source.size();
        std::size_t step = 0;
        for (auto it = source.begin(); remaining > 0; --remaining)
        {
            Step("MoveElementsOfType", step++);
            const auto next = std::next(it);
            if ((*it)->m_type == type)
                destination.splice(destination.end(), source, it);
            it = next;
        }
    }
    catch (int code)
    {
        if (code == kStatusAbort)
        {
            DeleteAllElements(destination);
            throw;
        }
    }
    return kStatusDone;
}

// ---------------------------------------------------------------------------
// Collapse of short lines into point elements

int CQvlElement::GetCharacteristicPoints(std::list<AcGePoint2d>& points) const
{
    points.clear();
    if (m_type == kElementPoint)
    {
        if (m_point)
            points.push_back(*m_point);
        return kStatusDone;
    }
    if (m_length <= kTolPoint)
        points.push_back(MidPoint());
    else if (m_length <= kTolSnap && m_curve)
        DivideByLength(kTolSnap * 0.5, points);
    return kStatusDone;
}

std::uint64_t CollapseTinyElements(QvlElementList& elements)
{
    // The point elements of the elements already replaced wait in `pending`
    // until the walk ends; an element is destroyed only once all its points
    // are made. Should the heap be exhausted, the points of the replaced
    // elements still join the list and the element being replaced stays
    // whole: no stretch is lost and none is covered twice.
    QvlElementList pending;
    std::uint64_t made = 0;
    try
    {
        std::list<AcGePoint2d> points;
        QvlElementList replacement;
        for (auto it = elements.begin(); it != elements.end();)
        {
            (*it)->GetCharacteristicPoints(points);
            if (points.empty())
            {
                ++it;
                continue;
            }
            try
            {
                for (const AcGePoint2d& point : points)
                {
                    QvlFaultPoint(QvlFaultSite::kCleanupCollapse);
                    std::unique_ptr<CQvlElement> element(new CQvlElement(point));
                    replacement.push_back(element.get());
                    element.release();
                    ++made;
                }
            }
            catch (...)
            {
                made -= replacement.size();
                DeleteAllElements(replacement);
                throw;
            }
            pending.splice(pending.end(), replacement);
            it = DestroyAt(elements, it);
        }
        if (!pending.empty())
            EraseInvalidElements(pending);
    }
    catch (int)
    {
        // An abort: the caller discards the list; the point elements not
        // yet in it are freed here.
        DeleteAllElements(pending);
        throw;
    }
    catch (...)
    {
        elements.splice(elements.end(), pending);
        throw;
    }
    elements.splice(elements.end(), pending);
    return made;
}

// ---------------------------------------------------------------------------
// Duplicates

namespace
{

std::uint64_t EraseMarkedDuplicates(QvlElementList& elements, const std::vector<QvlPointEntry>& entries)
{
    std::uint64_t erased = 0;
    for (const QvlPointEntry& entry : entries)
    {
        const QvlDuplicateTag* tag = boost::any_cast<QvlDuplicateTag>(&entry.m_payload);
        if (tag && tag->m_duplicate)
        {
            DestroyAt(elements, tag->m_element);
            ++erased;
        }
    }
    return erased;
}

} // namespace

std::uint64_t EraseDuplicateElements(QvlElementList& elements, double tolerance)
{
    const std::size_t lines = static_cast<std::size_t>(std::count_if(
        elements.begin(), elements.end(), [](const CQvlElement* e) { return e->m_type != kElementPoint; }));
    if (lines == 0)
        return 0;

    std::vector<QvlPointEntry> entries;
    entries.reserve(lines);
    for (auto it = elements.begin(); it != elements.end(); ++it)
    {
        if ((*it)->m_type != kElementPoint)
            entries.emplace_back((*it)->MidPoint(), QvlDuplicateTag{it, false});
    }

    const std::size_t before = elements.size();
    try
    {
        CQvlPointGrid grid(entries);
        std::vector<QvlPointEntry> query;
        QvlPointEntryPtrs hits;
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            Step("EraseDuplicateElements", i);
            QvlFaultPoint(QvlFaultSite::kCleanupDuplicates);
            const QvlDuplicateTag* tag = boost::any_cast<QvlDuplicateTag>(&entries[i].m_payload);
            if (tag->m_duplicate)
                continue;
            const QvlPointEntryPtrs& near = QueryNeighbours(grid, entries[i], tolerance, query, hits);
            for (QvlPointEntry* hit : near)
            {
                QvlDuplicateTag* hitTag = boost::any_cast<QvlDuplicateTag>(&hit->m_payload);
                if (hitTag->m_element == tag->m_element)
                    continue;
                if (EndPointsMatch(**tag->m_element, **hitTag->m_element, tolerance))
                    hitTag->m_duplicate = true;
            }
        }
    }
    catch (int code)
    {
        if (code != kStatusAbort)
            return 0;
        EraseMarkedDuplicates(elements, entries);
        throw;
    }
    EraseMarkedDuplicates(elements, entries);
    return before - elements.size();
}

std::uint64_t EraseDuplicateElementsPairwise(QvlElementList& elements, double tolerance) noexcept
{
    // Each element against every earlier one that stays: the same elements
    // go as in EraseDuplicateElements (an element goes exactly when an
    // earlier kept element matches it), found without the grid, so without
    // a heap.
    std::uint64_t erased = 0;
    for (auto it = elements.begin(); it != elements.end();)
    {
        const CQvlElement& element = **it;
        bool duplicate = false;
        if (element.m_type != kElementPoint)
        {
            const AcGePoint2d mid = element.MidPoint();
            for (auto kept = elements.begin(); kept != it && !duplicate; ++kept)
            {
                const CQvlElement& other = **kept;
                duplicate = other.m_type != kElementPoint && other.MidPoint().distanceTo(mid) <= tolerance &&
                            EndPointsMatch(other, element, tolerance);
            }
        }
        if (duplicate)
        {
            it = DestroyAt(elements, it);
            ++erased;
        }
        else
        {
            ++it;
        }
    }
    return erased;
}

// ---------------------------------------------------------------------------
// Coincident end points and redundant point elements

std::uint64_t FindCoincidentEndPoints(QvlElementList& elements, double distance, QvlCoincidenceSet& marked)
{
    // The grid indexes the points alone; the tag of entries[k] is tags[k].
    std::vector<QvlPointEntry> entries;
    std::vector<QvlCoincidenceTag> tags;
    try
    {
        QvlElementList points;
        MoveElementsOfType(elements, kElementPoint, points);
        const std::size_t pointCount = points.size();
        elements.splice(elements.end(), points);

        const std::uint64_t m = std::uint64_t{pointCount} + 2 * std::uint64_t{elements.size() - pointCount};
        if (m == 0)
            return 0;

        // Two entries per element in memory always fit the address space.
        entries.reserve(static_cast<std::size_t>(m));
        tags.reserve(static_cast<std::size_t>(m));
        std::deque<AcGePoint2d> ends;
        for (auto it = elements.begin(); it != elements.end(); ++it)
        {
            const CQvlElement& element = **it;
            if (element.m_type == kElementPoint)
            {
                entries.emplace_back(*element.m_point);
                tags.push_back(QvlCoincidenceTag{it, kCoincidentPoint, false});
            }
            else
            {
                element.GetEndPoints(ends);
                entries.emplace_back(ends.front());
                tags.push_back(QvlCoincidenceTag{it, kCoincidentStart, false});
                entries.emplace_back(ends.back());
                tags.push_back(QvlCoincidenceTag{it, kCoincidentEnd, false});
            }
        }

        CQvlPointGrid grid(entries);
        // The neighbours do not depend on the marks: they are gathered in the
        // grid's order first, and the marking then runs in entry order.
        const QvlNeighbourTable neighbours(grid, entries, distance);
        std::vector<QvlPointEntry> query;
        QvlPointEntryPtrs hits;
        auto mark = [&tags](const QvlCoincidenceTag& tag, std::size_t k) {
            if (tags[k].m_element != tag.m_element)
                tags[k].m_marked = true;
        };
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            Step("FindCoincidentEndPoints", i);
            const QvlCoincidenceTag& tag = tags[i];
            if (tag.m_marked)
                continue;
            if (neighbours.Gathered(i))
            {
                for (const std::size_t* k = neighbours.begin(i); k != neighbours.end(i); ++k)
                    mark(tag, *k);
                continue;
            }
            for (QvlPointEntry* hit : QueryNeighbours(grid, entries[i], distance, query, hits))
                mark(tag, static_cast<std::size_t>(hit - entries.data()));
        }
    }
    catch (int code)
    {
        if (code == kStatusAbort)
        {
            entries.clear();
            throw;
        }
    }

    for (std::size_t k = 0; k < entries.size(); ++k)
    {
        if (tags[k].m_marked)
            marked.insert(QvlCoincidence(tags[k].m_element, tags[k].m_kind));
    }
    return entries.size() - marked.size();
}

int EraseRedundantPointElements(QvlElementList& elements)
{
    QvlCoincidenceSet marked;
    FindCoincidentEndPoints(elements, 3 * kTolPoint, marked);
    std::vector<QvlElementList::iterator> redundant;
    for (const QvlCoincidence& coincidence : marked)
    {
        if ((*coincidence.first)->m_type == kElementPoint)
            redundant.push_back(coincidence.first);
    }
    marked.clear();
    for (QvlElementList::iterator it : redundant)
        DestroyAt(elements, it);
    return kStatusDone;
}

// ---------------------------------------------------------------------------
// Matching passes over callers' vectors

int MarkCoincidentEndPoints(std::vector<QvlPointEntry>& endPoints)
{
    if (endPoints.size() <= 1)
        return kStatusDone;
    // The grid translates the points as it is built; an integer thrown while
    // it builds or queries still sees them moved back below.
    try
    {
        CQvlPointGrid grid(endPoints);
        std::vector<QvlPointEntry> query;
        QvlPointEntryPtrs hits;
        for (std::size_t i = 0; i < endPoints.size(); ++i)
        {
            Step("MarkCoincidentEndPoints", i);
            const QvlEndPointTag* tag = boost::any_cast<QvlEndPointTag>(&endPoints[i].m_payload);
            if (!tag)
            {
                OutputDebugStringA("\nError 12-12");
                continue;
            }
            if (tag->m_consumed)
                continue;
            const bool fromPoint = (*tag->m_element)->m_type == kElementPoint;
            for (QvlPointEntry* hit : QueryNeighbours(grid, endPoints[i], kTolPoint, query, hits))
            {
                if (hit->m_payload.empty())
                {
                    OutputDebugStringA("\nError 12-12");
                    continue;
                }
                QvlEndPointTag* hitTag = boost::any_cast<QvlEndPointTag>(&hit->m_payload);
                if (!hitTag)
                {
                    OutputDebugStringA("\nError 12-11");
                    continue;
                }
                if (hitTag->m_element == tag->m_element)
                    continue;
                if (!fromPoint || (*hitTag->m_element)->m_type == kElementPoint)
                    hitTag->m_consumed = true;
                else
                    OutputDebugStringA("\nError 88-100");
            }
        }
    }
    catch (int code)
    {
        if (code == kStatusAbort)
        {
            endPoints.clear();
            throw;
        }
        // Any other integer ends the pass; the points still go back to the
        // caller's coordinates below.
    }
    MoveBackFromGrid(endPoints);
    return kStatusDone;
}

int MergeIntersectionRecords(std::vector<QvlIntersectionRecord>& records)
{
    if (records.size() <= 1)
        return kStatusDone;
    try
    {
        CQvlPointGrid grid(records);
        std::vector<QvlPointEntry> query;
        QvlPointEntryPtrs hits;
        for (std::size_t i = 0; i < records.size(); ++i)
        {
            Step("MergeIntersectionRecords", i);
            QvlIntersectionRecord& record = records[i];
            if (record.m_payload.empty())
                continue;
            const QvlPointEntryPtrs& near = QueryNeighbours(grid, record, kTolPoint, query, hits);
            if (near.size() <= 1)
                continue;
            QvlElementSet merged;
            for (QvlPointEntry* hit : near)
            {
                if (hit->m_payload.empty())
                    continue;
                if (const QvlElementSet* elements = boost::any_cast<QvlElementSet>(&hit->m_payload))
                    merged.insert(elements->begin(), elements->end());
                hit->m_payload = boost::any();
            }
            record.m_payload = merged;
        }
    }
    catch (int code)
    {
        if (code == kStatusAbort)
        {
            records.clear();
            throw;
        }
    }
    MoveBackFromGrid(records);
    return kStatusDone;
}
