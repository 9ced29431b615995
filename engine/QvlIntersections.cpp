#include "QvlIntersections.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <list>
#include <vector>

#include "QvlCleanup.h"
#include "QvlElementSplit.h"
#include "QvlFaultHook.h"
#include "QvlIntersectionRecord.h"
#include "winstub.h"

AcGePoint2d CQvlElement::ClosestPointTo(const AcGePoint2d& pt) const
{
    if (m_curve)
        return m_curve->closestPointTo(pt, g_tolerance);
    // Not asked for by the search; a point element is its own closest point.
    return m_point ? *m_point : pt;
}

namespace
{

using QvlSegmentValues = std::vector<QvlSegmentValue>;

// The candidates of one seed, point element or record: layer values in
// ascending id of their elements, each element once. Kept as a vector that
// is sorted once all hits are in (an element has one value in one layer,
// so the hits of one box hold each element at most once anyway).
class QvlCandidateSet
{
public:
    void clear() { m_values.clear(); }
    void insert(const QvlSegmentValue& value) { m_values.push_back(value); }
    // Orders the values by element id and drops repeated elements.
    void Seal()
    {
        std::stable_sort(m_values.begin(), m_values.end(), SegmentEntryIdComp());
        const auto sameElement = [](const QvlSegmentValue& a, const QvlSegmentValue& b) {
            return (*OwnerElement(a))->m_id == (*OwnerElement(b))->m_id;
        };
        m_values.erase(std::unique(m_values.begin(), m_values.end(), sameElement), m_values.end());
    }
    std::back_insert_iterator<QvlSegmentValues> Appender() { return std::back_inserter(m_values); }
    QvlSegmentValues::const_iterator begin() const { return m_values.begin(); }
    QvlSegmentValues::const_iterator end() const { return m_values.end(); }

private:
    QvlSegmentValues m_values;
};

QvlBox BoxAround(const AcGePoint2d& p, double d)
{
    return QvlBox(QvlPoint(p.x - d, p.y - d), QvlPoint(p.x + d, p.y + d));
}

QvlBox Enlarged(const QvlBox& box, double d)
{
    return QvlBox(QvlPoint(box.min_corner().x() - d, box.min_corner().y() - d),
                  QvlPoint(box.max_corner().x() + d, box.max_corner().y() + d));
}

// When the point of B nearest to p lies closer than kTolSnap to p, B is to be
// cut there.
void SnapInto(CQvlElement& b, const AcGePoint2d& p)
{
    if (!b.m_curve)
        return;
    const AcGePoint2d c = b.ClosestPointTo(p);
    double param = 0.0;
    if (c.distanceTo(p) < kTolSnap && b.ParamOf(c, param))
        b.m_splitParams.insert(param);
}

// The working state of one FindIntersections call.
//
// Besides the layers, the search keeps one more R-tree over all layer values,
// packed once (`all`), and a flag per value for the values that have left
// their layer (`consumed`). A query of `all` whose hits are filtered by the
// flags gives exactly the values that the queries of every layer still in
// the list would give; the hits of the layers that phase 2 reached (the
// layer copies) are the values whose owner records lie before `copiedEnd`,
// since the owner records of each layer follow those of the layer before.
// One query then costs a descent of one tree instead of one per layer, and
// no layer has to be copied or restructured by removals.
struct SearchState
{
    explicit SearchState(QvlElementList& list) : elements(list) {}

    // An exception that leaves the search other than the abort hands the
    // elements it holds back to the list, which owns them.
    ~SearchState()
    {
        elements.splice(elements.end(), pieces);
        elements.splice(elements.end(), points);
    }

    // Indexes every layer value in `all`; nothing is consumed yet and no
    // layer has been copied.
    void IndexAllValues()
    {
        QvlSegmentValues values;
        for (const QvlSegmentLayer& layer : layers)
            values.insert(values.end(), layer.begin(), layer.end());
        all = QvlSegmentLayer(values.begin(), values.end());
        consumed.assign(owners.size(), 0);
        copiedEnd = 0;
    }

    std::size_t OwnerIndex(const QvlSegmentValue& value) const
    {
        return static_cast<std::size_t>(value.second - owners.begin());
    }

    // The abort: the held-aside point elements are destroyed, the index and
    // everything made from it freed.
    void FreeForAbort()
    {
        DeleteAllElements(points);
        candidates.clear();
        records.clear();
        all.clear();
        consumed.clear();
        layers.clear();
        owners.clear();
    }

    QvlElementList& elements;
    QvlElementList points;
    QvlSegmentLayerList layers;
    QvlSegmentOwnerQueue owners;
    QvlSegmentLayer all;
    std::vector<char> consumed;  // by owner index: the value has left its layer
    std::size_t copiedEnd = 0;   // owner indices below it belong to copied layers
    QvlIntersectionRecords records;
    QvlCandidateSet candidates;
    QvlSegmentValues hits;
    std::deque<AcGePoint2d> ends;
    QvlElementList pieces;
};

// Point elements: every line that passes within kTolSnap is cut at its point
// nearest to the point element. Every layer is complete here.
void RunPointPhase(SearchState& s)
{
    for (CQvlElement* p : s.points)
    {
        if (!p->m_point)
            continue;
        const AcGePoint2d at = *p->m_point;
        s.candidates.clear();
        QuerySegmentLayer(s.all, BoxAround(at, kTolSnap), s.candidates.Appender());
        s.candidates.Seal();
        for (const QvlSegmentValue& v : s.candidates)
        {
            QvlFaultPoint(QvlFaultSite::kSearchPhase1);
            SnapInto(**OwnerElement(v), at);
        }
        s.candidates.clear();
    }
}

void TestPair(SearchState& s, QvlElementList::iterator itA, QvlElementList::iterator itB)
{
    CQvlElement& a = **itA;
    CQvlElement& b = **itB;
    if (!a.m_curve || !b.m_curve)
        return;

    std::list<double> paramsA;
    std::list<double> paramsB;
    if (a.IntersectParams(b, paramsA, paramsB))
    {
        auto t = paramsA.begin();
        auto u = paramsB.begin();
        for (; t != paramsA.end() && u != paramsB.end(); ++t, ++u)
        {
            if (a.IsInteriorParam(*t) && b.IsInteriorParam(*u))
            {
                a.m_splitParams.insert(*t);
                b.m_splitParams.insert(*u);
                s.records.push_back(MakeIntersectionRecord(a.PointAt(*t), itA, itB));
            }
        }
    }

    // End snapping: an end that comes within kTolSnap of the other element
    // cuts it at the foot of that end; the end itself is not moved.
    std::deque<AcGePoint2d>& ends = s.ends;
    a.GetEndPoints(ends);
    for (const AcGePoint2d& e : ends)
        SnapInto(b, e);
    b.GetEndPoints(ends);
    for (const AcGePoint2d& e : ends)
        SnapInto(a, e);
}

// Pairs: seeds from the layer of the smallest elements first, in the layer's
// own iteration order (depth-first over the packed tree); each seed is
// tested against the elements of its own layer and of the larger layers
// still left, then leaves its layer. A seed's own value is the only value of
// its element in the layers, so marking it consumed is its removal; the
// layer's remaining values keep their order.
void RunPairPhase(SearchState& s)
{
    while (!s.layers.empty())
    {
        // The layer is copied before it is consumed: its values stay visible
        // to the record phase.
        const QvlSegmentLayer& front = s.layers.front();
        s.copiedEnd += front.size();
        for (auto seedIt = front.begin(); seedIt != front.end(); ++seedIt)
        {
            const QvlSegmentValue& seed = *seedIt;
            const QvlElementList::iterator itA = OwnerElement(seed);
            const QvlBox box = Enlarged((*itA)->m_extents, kTolSnap);

            s.candidates.clear();
            s.hits.clear();
            QuerySegmentLayer(s.all, box, std::back_inserter(s.hits));
            for (const QvlSegmentValue& v : s.hits)
            {
                // Values no longer in a layer of the list, and the seed's own.
                if (s.consumed[s.OwnerIndex(v)] || OwnerElement(v) == itA)
                    continue;
                s.candidates.insert(v);
            }
            s.candidates.Seal();
            for (const QvlSegmentValue& v : s.candidates)
            {
                QvlFaultPoint(QvlFaultSite::kSearchPhase2);
                TestPair(s, itA, OwnerElement(v));
            }
            s.candidates.clear();
            s.consumed[s.OwnerIndex(seed)] = 1;
        }
        s.layers.pop_front();
    }
}

// Crossing records: a line that passes within kTolSnap of a crossing is cut
// at its point nearest to the crossing. Candidates come from the layers that
// the pair phase copied.
void RunRecordPhase(SearchState& s)
{
    MergeIntersectionRecords(s.records);
    for (const QvlIntersectionRecord& record : s.records)
    {
        QvlFaultPoint(QvlFaultSite::kSearchPhase3);
        const QvlElementSet* members = RecordElements(record);
        if (!members)
        {
            OutputDebugStringA("\n*** Empty ***");
            continue;
        }
        s.candidates.clear();
        s.hits.clear();
        QuerySegmentLayer(s.all, BoxAround(record.m_point, kTolSnap), std::back_inserter(s.hits));
        for (const QvlSegmentValue& v : s.hits)
            if (s.OwnerIndex(v) < s.copiedEnd)
                s.candidates.insert(v);
        s.candidates.Seal();
        for (const QvlSegmentValue& v : s.candidates)
        {
            const QvlElementList::iterator itB = OwnerElement(v);
            if (members->count(itB) == 0)
                SnapInto(**itB, record.m_point);
        }
        s.candidates.clear();
    }
}

template <typename Phase>
void RunPhase(SearchState& s, Phase phase)
{
    try
    {
        phase(s);
    }
    catch (int status)
    {
        if (status == kStatusAbort)
        {
            s.FreeForAbort();
            throw;
        }
        // Any other integer ends the phase where it stands.
    }
}

} // namespace

int FindIntersections(QvlElementList& elements)
{
    SearchState s(elements);

    // Phase 0: point elements aside, the index over the rest.
    MoveElementsOfType(elements, kElementPoint, s.points);
    BuildLayeredSegmentIndex(elements, s.layers, s.owners);
    s.IndexAllValues();

    RunPhase(s, RunPointPhase);
    RunPhase(s, RunPairPhase);
    RunPhase(s, RunRecordPhase);

    // Phase 4: split. The index refers to the owner queue, so it goes first.
    s.candidates.clear();
    s.records = QvlIntersectionRecords();
    s.all.clear();
    s.consumed = std::vector<char>();
    s.layers.clear();
    s.owners = QvlSegmentOwnerQueue();

    for (auto it = elements.begin(); it != elements.end();)
    {
        CQvlElement* e = *it;
        if (e->m_curve && e->SplitAtOwnParams(s.pieces) == kStatusDone)
        {
            it = elements.erase(it);
            delete e;
        }
        else
        {
            ++it;
        }
    }
    if (!s.pieces.empty())
    {
        EraseInvalidElements(s.pieces);
        elements.splice(elements.end(), s.pieces);
    }
    elements.splice(elements.end(), s.points);
    return kStatusDone;
}

int IntersectAndSplitElements(QvlElementList& elements)
{
    try
    {
        EraseInvalidElements(elements);
        QvlFaultPoint(QvlFaultSite::kSearchSequence);
        CollapseTinyElements(elements);
        QvlFaultPoint(QvlFaultSite::kSearchSequence);
        EraseRedundantPointElements(elements);
        QvlFaultPoint(QvlFaultSite::kSearchSequence);
        FindIntersections(elements);
        QvlFaultPoint(QvlFaultSite::kSearchSequence);
        SplitAllElements(elements);
        QvlFaultPoint(QvlFaultSite::kSearchSequence);
        CollapseTinyElements(elements);
    }
    catch (int status)
    {
        if (status == kStatusAbort)
            throw;
    }
    return kStatusDone;
}
