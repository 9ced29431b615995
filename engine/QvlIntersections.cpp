#include "QvlIntersections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// Owner records are numbered in the order of the queue, which is the order
// of the layers and, within a layer, of the sorted list.
using QvlOwnerIndex = std::uint32_t;

// The index over every layer value that the search queries: the segment of
// each value with the number of its owner record.
using QvlAllSegments = QvlSegmentIdIndex;
using QvlAllSegmentValues = std::vector<QvlSegmentIdValue>;

QvlBox BoxAround(const AcGePoint2d& p, double d)
{
    return QvlBox(QvlPoint(p.x - d, p.y - d), QvlPoint(p.x + d, p.y + d));
}

QvlBox Enlarged(const QvlBox& box, double d)
{
    return QvlBox(QvlPoint(box.min_corner().x() - d, box.min_corner().y() - d),
                  QvlPoint(box.max_corner().x() + d, box.max_corner().y() + d));
}

// How far along a line its end may lie past a crossing with another line
// and still count as an overshoot of that line: an end within kTolSnap of
// the line it crossed at 10 degrees or more.
constexpr double kOvershootReach = 6.0 * kTolSnap;
constexpr double kOvershootSine = 0.17; // about 10 degrees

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

// True when the segment b lies wholly on one side of the line through the
// segment a, farther than `gap` from it. Exact zero-length a never
// separates anything.
bool BeyondLineOf(const QvlSegment& a, const QvlSegment& b, double gap)
{
    const double dx = a.second.x() - a.first.x();
    const double dy = a.second.y() - a.first.y();
    const double reach = gap * std::sqrt(dx * dx + dy * dy);
    const double s0 = dx * (b.first.y() - a.first.y()) - dy * (b.first.x() - a.first.x());
    const double s1 = dx * (b.second.y() - a.first.y()) - dy * (b.second.x() - a.first.x());
    return (s0 > reach && s1 > reach) || (s0 < -reach && s1 < -reach);
}

// True when two segments lie so far apart that the pair test cannot find
// anything between them: no crossing (the geometry library reports points
// only within its own tolerance) and no end within kTolSnap of the other
// element. `gap` is twice the larger of the two reaches, so the rounding of
// this test and of the library's cannot turn a pair that meets into one
// that is passed over. A NaN or infinite reach passes nothing over.
bool SegmentsApart(const QvlSegment& a, const QvlSegment& b, double gap)
{
    return BeyondLineOf(a, b, gap) || BeyondLineOf(b, a, gap);
}

// The working state of one FindIntersections call.
//
// The layers decide the order of the seeds: layer by layer, from the layer
// of the smallest elements, each in its own iteration order (depth-first
// over the packed tree). That order is read once (`seeds`, with the end of
// each layer in `layerEnds`) and the layer trees are freed. The candidates
// come from one R-tree over every layer value (`all`), packed once, whose
// hits are filtered:
// - by `consumed`, a flag per owner record set when its value leaves its
//   layer (after the seed's turn; a finished layer has left entirely): the
//   hits left are those that the queries of every layer still in the list
//   would give;
// - by `copiedEnd` in the record phase: the layers that the pair phase
//   reached (whose copies the record phase queries) are the owner records
//   below it, since the records of each layer follow those of the layer
//   before.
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

    // Reads the seed order and the values out of the layers, packs `all` and
    // frees the layers.
    void IndexLayers()
    {
        const QvlSegmentOwnerQueue::iterator first = owners.begin();
        QvlAllSegmentValues values;
        values.reserve(owners.size());
        seeds.reserve(owners.size());
        segments.assign(owners.size(), QvlSegment());
        for (const QvlSegmentLayer& layer : layers)
        {
            for (const QvlSegmentValue& v : layer)
            {
                const auto index = static_cast<QvlOwnerIndex>(v.second - first);
                seeds.push_back(index);
                segments[index] = v.first;
                values.emplace_back(v.first, static_cast<int>(index));
            }
            layerEnds.push_back(seeds.size());
        }
        layers.clear();
        all = QvlAllSegments(values.begin(), values.end());
        consumed.assign(owners.size(), 0);
        ids.clear();
        ids.reserve(owners.size());
        extents.clear();
        extents.reserve(owners.size());
        for (const QvlSegmentOwner& owner : owners)
        {
            const CQvlElement& e = **owner.m_element;
            ids.push_back(e.m_id);
            extents.push_back(e.m_extents);
        }
        copiedEnd = 0;
    }

    QvlElementList::iterator Element(QvlOwnerIndex index) const { return owners[index].m_element; }
    std::int32_t Id(QvlOwnerIndex index) const { return ids[index]; }

    // Fills `candidates` with the owner records whose segment meets the box
    // and that pass the filter, in ascending element id, each once.
    template <typename Keep>
    void Gather(const QvlBox& box, Keep keep)
    {
        hits.clear();
        all.query(bgi::satisfies(QvlSegmentEnvelopeMeets{box}) && bgi::intersects(box), std::back_inserter(hits));
        candidates.clear();
        for (const QvlSegmentIdValue& h : hits)
        {
            const auto index = static_cast<QvlOwnerIndex>(h.second);
            if (keep(index))
                candidates.push_back(index);
        }
        std::sort(candidates.begin(), candidates.end(),
                  [this](QvlOwnerIndex a, QvlOwnerIndex b) { return Id(a) < Id(b); });
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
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
        ids.clear();
        segments.clear();
        extents.clear();
        seeds.clear();
        layers.clear();
        owners.clear();
    }

    QvlElementList& elements;
    QvlElementList points;
    QvlSegmentLayerList layers;
    QvlSegmentOwnerQueue owners;
    std::vector<QvlOwnerIndex> seeds;     // seed order, layer after layer
    std::vector<std::size_t> layerEnds;   // end of each layer in `seeds`
    QvlAllSegments all;
    std::vector<char> consumed;           // by owner index: the value has left its layer
    std::vector<std::int32_t> ids;        // by owner index: the id of the element
    std::vector<QvlSegment> segments;     // by owner index: the segment of its value
    std::vector<QvlBox> extents;          // by owner index: the extents of the element
    std::size_t copiedEnd = 0;            // owner indices below it belong to copied layers
    QvlIntersectionRecords records;
    std::vector<QvlOwnerIndex> candidates;
    QvlAllSegmentValues hits;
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
        s.Gather(BoxAround(at, kTolSnap), [](QvlOwnerIndex) { return true; });
        for (QvlOwnerIndex b : s.candidates)
        {
            QvlFaultPoint(QvlFaultSite::kSearchPhase1);
            SnapInto(**s.Element(b), at);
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
    // Interior crossings of the pair, as points on A.
    std::vector<AcGePoint2d> crossings;
    const AcGeVector2d da = a.EndPoint() - a.StartPoint();
    const AcGeVector2d db = b.EndPoint() - b.StartPoint();
    const double sine = std::fabs(da.x * db.y - da.y * db.x) / (da.length() * db.length());
    const bool clearAngle = sine >= kOvershootSine;
    if (a.IntersectParams(b, paramsA, paramsB))
    {
        auto t = paramsA.begin();
        auto u = paramsB.begin();
        for (; t != paramsA.end() && u != paramsB.end(); ++t, ++u)
        {
            // Both elements are cut at one point, the crossing as evaluated
            // on A: B at its point nearest to it. At a clear angle that is
            // B's own parameter up to rounding. For two elements that run
            // along each other (far closer than kTolSnap, at a tiny angle)
            // the place of their crossing is ill-conditioned, and the two
            // reported parameters can name points hundreds of units apart
            // far from the origin; cut there, the two elements would leave
            // two paths between the same ends, a sliver face that no
            // duplicate pass can see.
            const AcGePoint2d at = a.PointAt(*t);
            double onB = *u;
            double foot = 0.0;
            if (b.ParamOf(b.ClosestPointTo(at), foot))
                onB = foot;
            if (a.IsInteriorParam(*t) && b.IsInteriorParam(onB))
            {
                a.m_splitParams.insert(*t);
                b.m_splitParams.insert(onB);
                s.records.push_back(MakeIntersectionRecord(at, itA, itB));
                crossings.push_back(at);
            }
            else if (clearAngle && a.IsInteriorParam(*t) != b.IsInteriorParam(onB))
            {
                // A crossing within the node radius of one element's end
                // and inside the other: the other is cut there, so that the
                // end and the element it crosses share a node. Its tip past
                // the crossing is left to dangle.
                if (a.IsInteriorParam(*t))
                    a.m_splitParams.insert(*t);
                else
                    b.m_splitParams.insert(onB);
            }
        }
    }

    // End snapping: an end that comes within kTolSnap of the other element
    // cuts it at the foot of that end; the end itself is not moved. An end
    // of A that lies just past a crossing of A with B (an overshoot) is
    // joined to B already, at the crossing: a cut at its foot would close
    // nothing but a sliver between the tip, the crossing and the foot.
    std::deque<AcGePoint2d>& ends = s.ends;
    // Only at a clear angle: two lines crossing at a hair's angle run within
    // kTolSnap of each other far from their crossing, and their ends are
    // snapped as ends near a line are.
    if (!clearAngle)
        crossings.clear();
    auto pastCrossing = [&crossings](const AcGePoint2d& e) {
        for (const AcGePoint2d& x : crossings)
            if (x.distanceTo(e) < kOvershootReach)
                return true;
        return false;
    };
    a.GetEndPoints(ends);
    for (const AcGePoint2d& e : ends)
        if (!pastCrossing(e))
            SnapInto(b, e);
    b.GetEndPoints(ends);
    for (const AcGePoint2d& e : ends)
        if (!pastCrossing(e))
            SnapInto(a, e);
}

// Pairs: seeds from the layer of the smallest elements first, in the layer's
// own iteration order; each seed is tested against the elements of its own
// layer and of the larger layers still left, then leaves its layer. A seed's
// own value is the only value of its element, so its leaving is the setting
// of its flag; the other values of the layer keep their order.
void RunPairPhase(SearchState& s)
{
    const double gap = 2.0 * std::max(kTolSnap, AcGeContext::gTol.equalPoint());
    std::size_t next = 0;
    for (std::size_t layerEnd : s.layerEnds)
    {
        // The layer is copied before it is consumed: its values stay visible
        // to the record phase.
        s.copiedEnd = layerEnd;
        for (; next < layerEnd; ++next)
        {
            const QvlOwnerIndex seed = s.seeds[next];
            const QvlElementList::iterator itA = s.Element(seed);
            // The values still in a layer of the list, but the seed's own.
            s.Gather(Enlarged(s.extents[seed], kTolSnap),
                     [&s, seed](QvlOwnerIndex b) { return b != seed && !s.consumed[b]; });
            for (QvlOwnerIndex b : s.candidates)
            {
                QvlFaultPoint(QvlFaultSite::kSearchPhase2);
                // Most candidates only pass through the box of the seed; the
                // segments at hand rule them out without reading the elements.
                if (!SegmentsApart(s.segments[seed], s.segments[b], gap))
                    TestPair(s, itA, s.Element(b));
            }
            s.candidates.clear();
            s.consumed[seed] = 1;
        }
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
        const std::size_t copiedEnd = s.copiedEnd;
        s.Gather(BoxAround(record.m_point, kTolSnap), [copiedEnd](QvlOwnerIndex b) { return b < copiedEnd; });
        for (QvlOwnerIndex b : s.candidates)
        {
            const QvlElementList::iterator itB = s.Element(b);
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

    // Point elements aside, the index over the rest.
    MoveElementsOfType(elements, kElementPoint, s.points);
    BuildLayeredSegmentIndex(elements, s.layers, s.owners);
    s.IndexLayers();

    RunPhase(s, RunPointPhase);
    RunPhase(s, RunPairPhase);
    RunPhase(s, RunRecordPhase);

    // The split. The index refers to the owner queue, so it is freed first.
    s.candidates = std::vector<QvlOwnerIndex>();
    s.hits = QvlAllSegmentValues();
    s.records = QvlIntersectionRecords();
    s.all.clear();
    s.consumed = std::vector<char>();
    s.ids = std::vector<std::int32_t>();
    s.segments = std::vector<QvlSegment>();
    s.extents = std::vector<QvlBox>();
    s.seeds = std::vector<QvlOwnerIndex>();
    s.owners = QvlSegmentOwnerQueue();

    // The pieces of one element are made aside and replace it only once it
    // has been split whole: an exception while an element is split destroys
    // its pieces made so far and leaves it in the list, so that no element
    // is there twice and none is lost.
    for (auto it = elements.begin(); it != elements.end();)
    {
        CQvlElement* e = *it;
        if (!e->m_curve)
        {
            ++it;
            continue;
        }
        QvlElementList made;
        try
        {
            if (e->SplitAtOwnParams(made) != kStatusDone)
            {
                ++it;
                continue;
            }
            QvlFaultPoint(QvlFaultSite::kSearchSplit);
        }
        catch (...)
        {
            DeleteAllElements(made);
            throw;
        }
        s.pieces.splice(s.pieces.end(), made);
        it = elements.erase(it);
        delete e;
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
