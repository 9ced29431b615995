// Gap closing: duplicates, open ends, clusters and hulls, hull connection,
// splitting at the crossings, new elements, final clean-up.
#include "QvlGapClosing.h"

#include <cmath>
#include <deque>
#include <iterator>
#include <list>
#include <vector>

#include <boost/format.hpp>

#include "QvlCleanup.h"
#include "QvlElementGuards.h"
#include "QvlElementSplit.h"
#include "QvlFaultHook.h"
#include "QvlHullConnect.h"
#include "QvlPointGrid.h"
#include "winstub.h"

namespace
{

// The hulls of one call. Whatever is left of them when the call ends, by a
// return or by an exception, leaves the registry.
struct CallHulls
{
    ~CallHulls() { RemoveAll(); }
    void RemoveAll()
    {
        while (!list.empty())
        {
            CQvlConvexHull* h = list.front();
            list.pop_front();
            h->RemoveFromRegistry();
        }
    }
    QvlHullList list;
};

void ReportNonFinite(const CQvlElement& element, std::size_t pointCount)
{
    const std::string text = (boost::format("\n---Type: <%d>, Id: <%d>, DequeSize: <%d>") % element.m_type %
                              element.m_id % pointCount)
                                 .str();
    OutputDebugStringA(text.c_str());
}

// Step 5: a hull for every cluster of two or more open ends. The seeds are
// visited in the index's own iteration order (depth-first over the packed
// tree), as the intersection search takes its seeds from its layers.
void BuildHulls(const QvlOpenEndIndex& index, QvlHullList& hulls)
{
    const double r2 = std::pow(kTolSnap, 2);
    QvlHullMembers found;
    QvlHullMembers cluster;
    for (const QvlSlottedPoint& seed : index)
    {
        if (!seed.second->empty())
            continue;
        QvlFaultPoint(QvlFaultSite::kGapCluster);
        const QvlPoint& s = seed.first;
        const QvlBox square(QvlPoint(s.x() - kTolSnap, s.y() - kTolSnap), QvlPoint(s.x() + kTolSnap, s.y() + kTolSnap));
        found.clear();
        // Strictly inside: a point on the square's border is not returned.
        index.query(bgi::within(square), std::back_inserter(found));
        cluster.clear();
        for (const QvlSlottedPoint& p : found)
        {
            const double dx = s.x() - p.first.x();
            const double dy = s.y() - p.first.y();
            if (p.second == seed.second || dx * dx + dy * dy <= r2)
                cluster.push_back(p);
        }
        if (cluster.size() > 1)
        {
            // The list node first, so that a registered hull is always listed.
            hulls.push_back(nullptr);
            try
            {
                hulls.back() = new CQvlConvexHull(cluster);
            }
            catch (...)
            {
                hulls.pop_back();
                throw;
            }
        }
    }
}

} // namespace

int CloseElementGaps(QvlElementList& elements, std::vector<QvlHullOutline>* drawn)
{
    if (elements.empty())
        return kStatusEmpty;

    // Step 1: duplicates among the line elements.
    {
        QvlElementsAside points(elements);
        MoveElementsOfType(elements, kElementPoint, points.list);
        EraseDuplicateElements(elements, kTolMerge);
    }

    // Steps 2 and 3: end points; of every group of coincident ends the first
    // stays open.
    std::vector<QvlPointEntry> entries;
    {
        std::size_t count = 0;
        for (const CQvlElement* e : elements)
            count += e->m_curve ? 2 : 1;
        entries.reserve(count);
        std::deque<AcGePoint2d> ends;
        for (auto it = elements.cbegin(); it != elements.cend(); ++it)
        {
            (*it)->GetEndPoints(ends);
            for (const AcGePoint2d& p : ends)
            {
                if (IsNonFinite(p.x))
                    ReportNonFinite(**it, ends.size());
                if (IsNonFinite(p.y))
                    ReportNonFinite(**it, ends.size());
                entries.emplace_back(p, QvlEndPointTag{false, it});
            }
        }
    }
    try
    {
        MarkCoincidentEndPoints(entries);
    }
    catch (int status)
    {
        if (status == kStatusAbort)
        {
            entries.clear();
            throw;
        }
    }

    // Step 4: the open ends, each with an empty slot, in one packed index.
    QvlPointSlots slots;
    QvlOpenEndIndex index;
    {
        std::vector<QvlSlottedPoint> open;
        for (const QvlPointEntry& e : entries)
        {
            const QvlEndPointTag* tag = boost::any_cast<QvlEndPointTag>(&e.m_payload);
            if (tag && tag->m_consumed)
                continue;
            // A deque keeps its elements in place as it grows.
            slots.emplace_back();
            open.emplace_back(QvlPoint(e.m_point.x, e.m_point.y), &slots.back());
        }
        entries = std::vector<QvlPointEntry>();
        index = QvlOpenEndIndex(open.begin(), open.end());
    }
    // The point elements have done their part (their points are among the
    // open ends); nothing after this reads them, and the final clean-up
    // would destroy them. They go now, so that the hull steps neither carry
    // nor move them.
    {
        QvlOwnedElements points;
        MoveElementsOfType(elements, kElementPoint, points.list);
    }

    // Step 5: clusters and hulls.
    CallHulls hulls;
    try
    {
        BuildHulls(index, hulls.list);
    }
    catch (int status)
    {
        if (status == kStatusAbort)
        {
            index.clear();
            slots.clear();
            hulls.RemoveAll();
            throw;
        }
    }
    if (hulls.list.empty())
    {
        index.clear();
        slots.clear();
    }
    else
    {
        // Step 6: the hull pass.
        for (auto it = hulls.list.begin(); it != hulls.list.end();)
        {
            if ((*it)->m_isAbsorbed)
            {
                CQvlConvexHull* h = *it;
                it = hulls.list.erase(it);
                h->RemoveFromRegistry();
            }
            else
            {
                ++it;
            }
        }
        for (CQvlConvexHull* h : hulls.list)
            h->PruneSmallHoles(kTolSnap + kTolPoint);

        QvlOwnedElements bridges;
        QvlCrossingParams crossings;
        try
        {
            ConnectHulls(hulls.list, elements, bridges.list, crossings);
        }
        catch (int status)
        {
            if (status == kStatusAbort)
            {
                index.clear();
                slots.clear();
                hulls.RemoveAll();
                crossings.clear();
                DeleteAllElements(bridges.list);
                throw;
            }
        }

        // Step 7: the crossing elements are split, in ascending id; their
        // pieces replace them. Should an exception come, the pieces of the
        // elements already replaced go to the list.
        QvlElementsAside pieces(elements);
        while (!crossings.empty())
        {
            const auto entry = crossings.begin();
            const QvlElementList::iterator element = entry->first;
            std::list<double>* params = boost::any_cast<std::list<double>>(&entry->second);
            if ((*element)->m_curve && params)
            {
                QvlOwnedElements made;
                if (SplitElement(**element, *params, made.list) == kStatusDone)
                {
                    pieces.list.splice(pieces.list.end(), made.list);
                    crossings.erase(entry);
                    delete *element;
                    elements.erase(element);
                    continue;
                }
                params->clear();
            }
            crossings.erase(entry);
        }
        index.clear();
        slots.clear();

        // Step 8: the outline elements, hull by hull in the order the pass
        // left the hulls in; then the hulls go.
        QvlOwnedElements outlines;
        for (const CQvlConvexHull* h : hulls.list)
        {
            QvlOwnedElements edges;
            h->MakeOutlineElements(edges.list);
            outlines.list.splice(outlines.list.end(), edges.list);
            if (drawn && h->m_kind == kHullPolygon)
                drawn->push_back(h->m_outline);
        }
        hulls.RemoveAll();

        // Step 9: the new elements (bridges, pieces, outline elements) join
        // the list with the short existing elements, less duplicates.
        QvlOwnedElements made;
        made.list.splice(made.list.end(), bridges.list);
        made.list.splice(made.list.end(), pieces.list);
        made.list.splice(made.list.end(), outlines.list);
        if (!made.list.empty())
            EraseInvalidElements(made.list);
        if (!made.list.empty())
        {
            QvlElementsAside shortAndNew(elements);
            for (auto it = elements.begin(); it != elements.end();)
            {
                const auto next = std::next(it);
                if ((*it)->m_curve && (*it)->m_length <= 2 * kTolSnap)
                    shortAndNew.list.splice(shortAndNew.list.end(), elements, it);
                it = next;
            }
            shortAndNew.list.splice(shortAndNew.list.end(), made.list);
            try
            {
                EraseDuplicateElements(shortAndNew.list, kTolPoint);
            }
            catch (...)
            {
                // The held elements go back to the list in any case; an
                // exception (an exhausted heap) must not leave two of them
                // on one stretch, so the duplicates go by the pass that
                // needs no heap.
                EraseDuplicateElementsPairwise(shortAndNew.list, kTolPoint);
                throw;
            }
        }
    }

    // Step 10: tiny elements go (the point elements have gone after the
    // open ends were indexed).
    EraseTinyElements(elements);
    return kStatusDone;
}
