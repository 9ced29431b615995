// Boost.Geometry's validity check and envelope code trip GCC's
// maybe-uninitialized analysis at -O2 (false positives inside the library).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "QvlTrim.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <boost/format.hpp>
#include <boost/geometry/algorithms/point_on_surface.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>

#include "QvlDrawingHelpers.h"
#include "QvlLineCut.h"
#include "QvlOverlayCheck.h"
#include "QvlRingSnap.h"
#include "winstub.h"

namespace
{


// ---------------------------------------------------------------------------
// Geometry checks

bool IsFinitePoint(const QvlPoint& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

bool PrepareArea(QvlPolygon& polygon)
{
    if (!HasModerateCoordinates(polygon))
        return false;
    try
    {
        bg::correct(polygon);
        return bg::is_valid(polygon);
    }
    catch (const bg::exception&)
    {
        return false;
    }
}

namespace
{

bool IsValidLine(const QvlLinestring& line)
{
    if (!HasModerateCoordinates(line))
        return false;
    try
    {
        return bg::is_valid(line);
    }
    catch (const bg::exception&)
    {
        return false;
    }
}

// Point in polygon: 1 inside, 0 on the boundary, -1 outside.
int PointInPolygon(const QvlPoint& point, const QvlPolygon& polygon)
{
    if (bg::within(point, polygon))
        return 1;
    return bg::covered_by(point, polygon) ? 0 : -1;
}

// A point strictly inside the area: its reference point when that lies
// inside, else a point on its surface.
QvlPoint InteriorReferencePoint(const QvlPolygon& polygon)
{
    const QvlPoint reference = GetReferencePoint(polygon);
    if (bg::within(reference, polygon))
        return reference;
    QvlPoint inner = reference;
    bg::point_on_surface(polygon, inner);
    return inner;
}

double SumNetArea(const QvlPolygonList& polygons)
{
    double sum = 0.0;
    for (const QvlPolygon& p : polygons)
        sum += NetArea(p);
    return sum;
}

// Grows the box over the finite points of the range; an invalid item may
// hold others, and a box of not-a-number corners would break the index.
template <class Range>
void ExpandOverFinite(QvlBox& box, bool& any, const Range& points)
{
    for (const QvlPoint& p : points)
    {
        if (!IsFinitePoint(p))
            continue;
        if (!any)
        {
            box = QvlBox(p, p);
            any = true;
        }
        else
            bg::expand(box, p);
    }
}

// The box of the outer ring, or of the hole rings when the outer ring is
// empty.
QvlBox ItemBox(const QvlPolygonItem& item)
{
    QvlBox box(QvlPoint(0.0, 0.0), QvlPoint(0.0, 0.0));
    bool any = false;
    if (!item.m_polygon.outer().empty())
        ExpandOverFinite(box, any, item.m_polygon.outer());
    else
        for (const QvlRing& hole : item.m_polygon.inners())
            ExpandOverFinite(box, any, hole);
    return box;
}

QvlBox ItemBox(const QvlLineItem& item)
{
    QvlBox box(QvlPoint(0.0, 0.0), QvlPoint(0.0, 0.0));
    bool any = false;
    ExpandOverFinite(box, any, item.m_line);
    return box;
}

// ---------------------------------------------------------------------------
// The index of one stage: a box index whose slots hold the item's position
// in the context's list, whether the item takes part, and the source it
// belongs to.

enum class TakesPart
{
    kUnknown, // a piece of this call, checked when a cutter reaches it
    kYes,
    kNo, // left out: never cut, never erased
};

template <class ItemList>
class CTrimIndex
{
public:
    using ItemIt = typename ItemList::iterator;
    struct Slot
    {
        ItemIt item;
        TakesPart takesPart;
        bool piece;         // written by this call
        std::size_t source; // the first-group entity it comes from
        QvlBox box;
        bool inTree;
    };

    // Packs one entry per slot.
    void Build(std::vector<Slot> slots)
    {
        std::vector<QvlBoxValue> values;
        for (Slot& slot : slots)
        {
            values.emplace_back(slot.box, m_slots.size());
            slot.inTree = true;
            m_slots.push_back(slot);
        }
        m_tree = QvlBoxIndex(values.begin(), values.end());
    }

    std::size_t Insert(ItemIt item, std::size_t source)
    {
        const std::size_t n = m_slots.size();
        const QvlBox box = ItemBox(*item);
        m_tree.insert(QvlBoxValue(box, n));
        m_slots.push_back(Slot{item, TakesPart::kUnknown, true, source, box, true});
        return n;
    }

    void Remove(std::size_t n)
    {
        Slot& slot = At(n);
        if (!slot.inTree)
            return;
        m_tree.remove(QvlBoxValue(slot.box, n));
        slot.inTree = false;
    }

    void Reinsert(std::size_t n)
    {
        Slot& slot = At(n);
        if (slot.inTree)
            return;
        m_tree.insert(QvlBoxValue(slot.box, n));
        slot.inTree = true;
    }

    Slot& At(std::size_t n) { return boost::any_cast<Slot&>(m_slots[n]); }

    template <class Geometry>
    std::vector<QvlBoxValue> Hits(const Geometry& cutter) const
    {
        std::vector<QvlBoxValue> hits;
        m_tree.query(bgi::intersects(cutter), std::back_inserter(hits));
        return hits;
    }

    const QvlBoxIndex& Tree() const { return m_tree; }

private:
    QvlBoxIndex m_tree;
    QvlAnySlots m_slots;
};

// One entity of the first group (named once, however often the caller named
// it) and what the call did with it. The pieces cut from it, and those cut
// from its pieces, all belong to it: when one of them cannot be written,
// everything written from it is erased again and it stays as it was.
struct SourceState
{
    AcDbObjectId id;
    std::size_t rootSlot = 0;
    bool failed = false;      // left as it was, counted in the message
    bool processed = false;   // a cutter took it: erased when its stage ends
    bool insideWhole = false; // a whole copy of it went inside (selection)
    std::vector<AcDbObjectId> written;
    std::vector<std::size_t> pieceSlots;
};

// One piece (or whole copy) to write and the source it belongs to.
struct AreaRecord
{
    std::size_t source;
    QvlPolygon polygon;
};

struct LineRecord
{
    std::size_t source;
    QvlLinestring line;
};

enum class Cut
{
    kDisjoint, // the hit is left alone
    kDone,     // the records are made
    kFailed,   // the geometry gave no plausible result: the source stays
};

bool IsLive(AcDbObjectId id)
{
    return !id.isNull() && id.isValid() && !id.isErased();
}

// ---------------------------------------------------------------------------
// The call

class CTrimCall
{
public:
    CTrimCall(CQvlOperationContext& context, QvlIdList& result, double percent, const QvlTrimOptions& options)
        : m_ctx(context), m_result(result), m_percent(percent), m_options(options)
    {
    }

    int Run();

private:
    void AreaStage();
    void LineStage();
    void FinalFilter();

    // The sources of a stage: one slot per item, items whose entity was
    // named before are left out of the index.
    template <class Index, class ItemList, class IsValid>
    std::vector<typename Index::Slot> MakeSources(ItemList& items, IsValid isValid);

    // Cuts one area by one cutter into the outside and inside records.
    Cut CutArea(const QvlPolygon& cutter, const QvlPolygon& area, std::size_t source,
                std::vector<AreaRecord>& outside, std::vector<AreaRecord>& inside) const;
    Cut CutLine(const CQvlLineCutter& cutter, const QvlLinestring& line, std::size_t source,
                std::vector<LineRecord>& outside, std::vector<LineRecord>& inside) const;
    // Snaps and cleans the exact pieces; each that keeps a point becomes a
    // record. False when a cleaned piece is no valid area but still holds
    // material.
    bool AddExactPieces(const QvlPolygon& cutter, QvlPolygonList& pieces, std::size_t source,
                        const QvlAreaFrame& frame, std::vector<AreaRecord>& records) const;

    // Makes a polyline from the record and appends it. A record too short
    // for a polyline is dropped (made false); a failed append gives the null
    // id.
    struct Written
    {
        bool made;
        AcDbObjectId id;
    };
    Written WriteArea(const AreaRecord& record);
    Written WriteLine(const LineRecord& record);

    // Erases what the call wrote from the source, which the call leaves
    // alone from then on. A source the geometry failed on is answered like
    // an invalid one (erase-inside mode answers it as untouched); one whose
    // piece the drawing refused is not answered.
    enum class Failure
    {
        kGeometry,
        kAppend,
    };
    template <class Index>
    void RollBack(Index& index, std::size_t source, Failure reason);
    // Erases the processed pieces of a cutter's pass; the sources themselves
    // wait for the end of the stage.
    template <class Index>
    void EraseProcessed(Index& index, const std::vector<std::size_t>& processed);
    // The end of a stage: the answer (erase-inside) or the erasure
    // (keep-inside) of what is left in the index, then the erasure of the
    // processed sources.
    template <class Index>
    void EndStage(Index& index);

    bool KeepInside() const { return m_ctx.m_mode == kTrimKeepInside; }

    CQvlOperationContext& m_ctx;
    QvlIdList& m_result;
    double m_percent;
    QvlTrimOptions m_options;
    std::vector<QvlPolygon> m_cutters; // the valid cutters, corrected, in order
    std::vector<SourceState> m_sources; // of the current stage
    int m_leftOut = 0;
};

int CTrimCall::Run()
{
    if (m_ctx.m_areasB.empty())
        return kStatusEmpty;

    for (const QvlPolygonItem& item : m_ctx.m_areasB)
    {
        QvlPolygon cutter = item.m_polygon;
        if (PrepareArea(cutter))
            m_cutters.push_back(std::move(cutter));
        else
            ++m_leftOut;
    }

    int status = kStatusEmpty;
    if (!m_cutters.empty())
    {
        if (!m_ctx.m_areasA.empty())
            AreaStage();
        if (!m_ctx.m_linesA.empty())
            LineStage();
        FinalFilter();
        status = kStatusDone;
    }
    else
    {
        // The first group is not looked at, but its invalid polylines are
        // reported with the cutters (each entity once).
        std::set<AcDbObjectId> seen;
        for (QvlPolygonItem item : m_ctx.m_areasA)
            if (seen.insert(item.m_id).second && !PrepareArea(item.m_polygon))
                ++m_leftOut;
        for (const QvlLineItem& item : m_ctx.m_linesA)
            if (seen.insert(item.m_id).second && !IsValidLine(item.m_line))
                ++m_leftOut;
    }

    if (m_leftOut > 0)
        ShowErrorMessage(
            TrimLeftOutMessage(TrimFunctionName(m_ctx.m_mode, m_ctx.m_kind, m_percent), m_leftOut));
    return status;
}

template <class Index, class ItemList, class IsValid>
std::vector<typename Index::Slot> CTrimCall::MakeSources(ItemList& items, IsValid isValid)
{
    m_sources.clear();
    std::vector<typename Index::Slot> slots;
    std::set<AcDbObjectId> seen;
    for (auto it = items.begin(); it != items.end(); ++it)
    {
        // A later mention of an entity already named is ignored.
        if (!seen.insert(it->m_id).second)
            continue;
        const bool valid = isValid(*it);
        if (!valid)
            ++m_leftOut;
        SourceState source;
        source.id = it->m_id;
        source.rootSlot = slots.size();
        m_sources.push_back(std::move(source));
        slots.push_back(typename Index::Slot{it, valid ? TakesPart::kYes : TakesPart::kNo, false,
                                             m_sources.size() - 1, ItemBox(*it), false});
    }
    return slots;
}

template <class Index>
void CTrimCall::RollBack(Index& index, std::size_t s, Failure reason)
{
    SourceState& source = m_sources[s];
    if (source.failed)
        return;
    source.failed = true;
    source.processed = false;
    ++m_leftOut;
    for (const AcDbObjectId& id : source.written)
        if (IsLive(id))
            EraseEntity(id);
    for (std::size_t slot : source.pieceSlots)
        index.Remove(slot);
    index.At(source.rootSlot).takesPart = TakesPart::kNo;
    if (reason == Failure::kGeometry)
        index.Reinsert(source.rootSlot);
}

template <class Index>
void CTrimCall::EraseProcessed(Index& index, const std::vector<std::size_t>& processed)
{
    for (std::size_t n : processed)
    {
        const typename Index::Slot& slot = index.At(n);
        SourceState& source = m_sources[slot.source];
        if (source.failed)
            continue;
        if (!slot.piece)
            source.processed = true;
        else if (IsLive(slot.item->m_id))
            EraseEntity(slot.item->m_id);
    }
}

template <class Index>
void CTrimCall::EndStage(Index& index)
{
    for (const QvlBoxValue& value : index.Tree())
    {
        const typename Index::Slot& slot = index.At(value.second);
        const AcDbObjectId id = slot.item->m_id;
        if (id.isNull() || !id.isValid())
            continue;
        if (!KeepInside())
            m_result.push_back(id);
        else if ((slot.takesPart != TakesPart::kNo || slot.piece) && !id.isErased())
            EraseEntity(id);
    }
    for (const SourceState& source : m_sources)
        if (source.processed && !source.failed && IsLive(source.id))
            EraseEntity(source.id);
}

// --- area stage -------------------------------------------------------------

// The overlays can return an invalid sliver along an edge that the operands
// share to within rounding; one whose area lies within the tolerance holds
// no material (the ring clean-up would drop it) and is taken out.
void DropInvalidSlivers(QvlPolygonList& pieces, const QvlAreaFrame& frame)
{
    pieces.remove_if([&](const QvlPolygon& piece) {
        return HasModerateCoordinates(piece) && std::fabs(FrameNetArea(piece, frame)) <= frame.tolerance &&
               !bg::is_valid(piece);
    });
}

bool CTrimCall::AddExactPieces(const QvlPolygon& cutter, QvlPolygonList& pieces, std::size_t source,
                               const QvlAreaFrame& frame, std::vector<AreaRecord>& records) const
{
    for (QvlPolygon& piece : pieces)
    {
        SnapRingToCutter(cutter, piece);
        if (CleanRing(piece.outer()) != kStatusDone)
            continue;
        // A sliver that the clean-up flattened (to two points, say) holds no
        // material and is written as it is; any other piece must stay a
        // valid area, or later cutters could not cut it.
        if (!HasModerateCoordinates(piece) ||
            (!bg::is_valid(piece) && std::fabs(FrameNetArea(piece, frame)) > frame.tolerance))
            return false;
        records.push_back(AreaRecord{source, std::move(piece)});
    }
    return true;
}

// Whether the geometry library's answer that `area` lies within `cutter`
// stands up to a test that does not share it: no vertex of the area lies
// outside the cutter, no vertex of the cutter strictly inside the area (a
// neighbourhood of it would then be in the area but partly outside the
// cutter), and the area is no larger than the cutter.
bool WithinStandsUp(const QvlPolygon& area, const QvlPolygon& cutter, const QvlAreaFrame& frame)
{
    const auto anyOutside = [&](const QvlRing& ring) {
        return std::any_of(ring.begin(), ring.end(),
                           [&](const QvlPoint& p) { return PointInPolygon(p, cutter) == -1; });
    };
    // Most vertices of a cutter around the area lie outside its box.
    QvlBox areaBox;
    bg::envelope(area.outer(), areaBox);
    const auto anyInside = [&](const QvlRing& ring) {
        return std::any_of(ring.begin(), ring.end(), [&](const QvlPoint& p) {
            return bg::covered_by(p, areaBox) && PointInPolygon(p, area) == 1;
        });
    };
    if (anyOutside(area.outer()) || anyInside(cutter.outer()))
        return false;
    for (const QvlRing& hole : cutter.inners())
        if (anyInside(hole))
            return false;
    return FrameNetArea(area, frame) <= FrameNetArea(cutter, frame) + frame.tolerance;
}

Cut CTrimCall::CutArea(const QvlPolygon& cutterIn, const QvlPolygon& areaIn, std::size_t source,
                       std::vector<AreaRecord>& outside, std::vector<AreaRecord>& inside) const
{
    // The overlays and the tests run near the origin, where they keep their
    // precision however far out the drawing lies; the pieces go back out,
    // are snapped to the cutter and cleaned in the drawing's coordinates.
    const QvlOverlayFrame local = OverlayFrameFor(areaIn, cutterIn);
    const QvlPolygon P = local.In(cutterIn);
    const QvlPolygon Q = local.In(areaIn);

    if (bg::disjoint(Q, P))
        return Cut::kDisjoint;

    const QvlAreaFrame frame = AreaFrameFor(Q, P);
    const QvlPoint reference = InteriorReferencePoint(Q);
    bool within = bg::relate(Q, P, bg::de9im::mask(kTrimWithinMask)) && WithinStandsUp(Q, P, frame);
    const bool wholeInside = within && PointInPolygon(reference, P) == 1;

    // The tolerance of pieces in the drawing's coordinates: the local one,
    // plus the rounding of their new points on the way out.
    const QvlAreaFrame drawingFrame = AreaFrameFor(areaIn, cutterIn);
    QvlAreaFrame pieceFrame = drawingFrame;
    pieceFrame.tolerance = local.AreaOut(frame.tolerance) + drawingFrame.resolution;

    // One part of the area (local polygons) to the records: with a percent
    // the whole area when the part's share exceeds it, else the part's
    // pieces, moved out, snapped and cleaned. False when a piece fails.
    const auto keepPart = [&](const QvlPolygonList& part, std::vector<AreaRecord>& records) {
        if (part.empty())
            return true;
        if (m_percent > 0.0)
        {
            if (SumNetArea(part) / NetArea(Q) * 100.0 > m_percent)
                records.push_back(AreaRecord{source, areaIn});
            return true;
        }
        QvlPolygonList pieces;
        for (const QvlPolygon& piece : part)
            pieces.push_back(local.Out(piece));
        return AddExactPieces(cutterIn, pieces, source, pieceFrame, records);
    };

    QvlPolygonList intersection;
    if (wholeInside)
        OutputDebugStringW(L"\n---Trig_3!");
    else
    {
        // Past the scale at which the drawing's doubles resolve these areas
        // a piece could not be written true to them: the area stays as it
        // is.
        if (!AreaCheckResolves(drawingFrame, FrameNetArea(areaIn, drawingFrame),
                               FrameNetArea(cutterIn, drawingFrame)))
            return Cut::kFailed;

        QvlPolygonList difference;
        bg::difference(Q, P, difference);
        DropInvalidSlivers(difference, frame);
        if (!AllValidAreas(difference))
            return Cut::kFailed;
        // The difference and the intersection split the area: their areas
        // add up to its net area, the difference is no larger than the area
        // and no smaller than the area minus the cutter, the intersection
        // no larger than either.
        const double areaQ = FrameNetArea(Q, frame);
        const double areaP = FrameNetArea(P, frame);
        const double areaD = FrameNetArea(difference, frame);
        const double tol = frame.tolerance;
        if (areaD > areaQ + tol || areaD < areaQ - areaP - tol)
            return Cut::kFailed;
        // An area with material outside the cutter does not lie within it,
        // whatever the relation said: it is clipped like any other.
        if (within && areaD > tol)
            within = false;
        // A result that looks plausible on its own (one piece that took
        // something away) is checked against the intersection only when
        // the options ask for every pair.
        const bool suspect = difference.empty() || difference.size() > 1 || areaD >= areaQ - tol;
        if (m_options.checkEveryPair || suspect || (KeepInside() && !within))
        {
            bg::intersection(P, Q, intersection);
            DropInvalidSlivers(intersection, frame);
            if (!AllValidAreas(intersection))
                return Cut::kFailed;
            const double areaI = FrameNetArea(intersection, frame);
            if (areaI < -tol || areaI > std::min(areaQ, areaP) + tol || std::fabs(areaD + areaI - areaQ) > tol)
                return Cut::kFailed;
            // Both can agree on a wrong answer: nothing inside although a
            // point of the area's interior lies inside the cutter, nothing
            // outside although one lies outside it.
            if (areaQ > tol)
            {
                const int side = PointInPolygon(reference, P);
                if ((side == 1 && areaI <= tol) || (side == -1 && areaD <= tol))
                    return Cut::kFailed;
            }
        }

        // An empty difference: the intersection accounts for the whole
        // area, nothing of it is outside.
        if (!keepPart(difference, outside))
            return Cut::kFailed;
    }

    if (!KeepInside())
        return Cut::kDone;

    if (within)
    {
        inside.push_back(AreaRecord{source, areaIn});
        return Cut::kDone;
    }
    // A tiny area whose parts fall below the tolerance may come back with
    // neither part: it is inside when a point of its own interior is.
    if (intersection.empty() && PointInPolygon(reference, P) == 1)
        intersection.push_back(Q);
    return keepPart(intersection, inside) ? Cut::kDone : Cut::kFailed;
}

CTrimCall::Written CTrimCall::WriteArea(const AreaRecord& record)
{
    // Hole rings are never written.
    AcDbPolyline* polyline = RingToPolyline(record.polygon.outer());
    if (!polyline)
        return Written{false, AcDbObjectId()};
    const AcDbObjectId sourceId = m_sources[record.source].id;
    CopyEntityProperties(sourceId, polyline);
    const AcDbObjectId newId = AppendToBlock(m_ctx.m_modelSpaceId, polyline);
    if (newId.isNull())
        return Written{true, newId};
    AcDbObject* entry = nullptr;
    ReadExtensionEntry(sourceId, kMapfileKey, entry);
    if (entry)
    {
        std::unique_ptr<AcDbObject> owned(entry);
        WriteExtensionEntry(newId, kMapfileKey, owned.get());
    }
    return Written{true, newId};
}

void CTrimCall::AreaStage()
{
    using Index = CTrimIndex<QvlPolygonItemList>;
    QvlPolygonItemList& areas = m_ctx.m_areasA;

    Index index;
    index.Build(MakeSources<Index>(areas, [](const QvlPolygonItem& item) {
        QvlPolygon polygon = item.m_polygon;
        return PrepareArea(polygon);
    }));

    for (const QvlPolygon& P : m_cutters)
    {
        // Every hit is collected before any is processed.
        const std::vector<QvlBoxValue> hits = index.Hits(P);
        if (hits.empty())
            continue;

        std::vector<AreaRecord> outside;
        std::vector<AreaRecord> inside;
        std::vector<std::size_t> processed; // slots
        for (const QvlBoxValue& hit : hits)
        {
            Index::Slot& slot = index.At(hit.second);
            if (slot.takesPart == TakesPart::kNo || m_sources[slot.source].failed)
                continue;
            QvlPolygon Q = slot.item->m_polygon;
            std::vector<AreaRecord> hitOutside;
            std::vector<AreaRecord> hitInside;
            Cut cut = Cut::kFailed;
            try
            {
                if (slot.takesPart == TakesPart::kUnknown)
                {
                    const bool valid = PrepareArea(Q);
                    slot.takesPart = valid ? TakesPart::kYes : TakesPart::kNo;
                    // A flattened piece of this call holds no material: it
                    // is left alone, not counted, and keep-inside erases it.
                    if (!valid)
                        continue;
                }
                else
                    bg::correct(Q);
                cut = CutArea(P, Q, slot.source, hitOutside, hitInside);
            }
            catch (const bg::exception&)
            {
                cut = Cut::kFailed;
            }
            if (cut == Cut::kDisjoint)
                continue;
            if (cut == Cut::kFailed)
            {
                RollBack(index, slot.source, Failure::kGeometry);
                continue;
            }
            processed.push_back(hit.second);
            std::move(hitOutside.begin(), hitOutside.end(), std::back_inserter(outside));
            std::move(hitInside.begin(), hitInside.end(), std::back_inserter(inside));
        }

        for (std::size_t n : processed)
            if (!m_sources[index.At(n).source].failed)
                index.Remove(n);

        for (AreaRecord& record : outside)
        {
            if (m_sources[record.source].failed)
                continue;
            const Written written = WriteArea(record);
            if (!written.made)
                continue;
            if (written.id.isNull())
            {
                RollBack(index, record.source, Failure::kAppend);
                continue;
            }
            m_sources[record.source].written.push_back(written.id);
            areas.push_back(QvlPolygonItem{written.id, std::move(record.polygon), 0});
            m_sources[record.source].pieceSlots.push_back(index.Insert(std::prev(areas.end()), record.source));
        }
        for (const AreaRecord& record : inside)
        {
            SourceState& source = m_sources[record.source];
            // A selection writes an area whole once, whichever cutters take
            // it.
            if (source.failed || (m_percent > 0.0 && source.insideWhole))
                continue;
            const Written written = WriteArea(record);
            if (!written.made)
                continue;
            if (written.id.isNull())
            {
                RollBack(index, record.source, Failure::kAppend);
                continue;
            }
            source.written.push_back(written.id);
            source.insideWhole = m_percent > 0.0;
            m_result.push_back(written.id);
        }
        EraseProcessed(index, processed);
    }

    // What is left in the index: the areas no cutter processed, those left
    // as they were, and the outside pieces no later cutter processed.
    if (!KeepInside())
        m_result.clear();
    EndStage(index);
}

// --- line stage -------------------------------------------------------------

Cut CTrimCall::CutLine(const CQvlLineCutter& cutter, const QvlLinestring& L, std::size_t source,
                       std::vector<LineRecord>& outside, std::vector<LineRecord>& inside) const
{
    // The stretches along the cutter's boundary belong to the inside part:
    // erase-inside removes them and keep-inside keeps them, and the two
    // parts add up to the line.
    CQvlLineCutter::Parts parts;
    cutter.Cut(L, parts);
    if (!parts.meets)
        return Cut::kDisjoint;
    if (!AllValidLines(parts.outside) || !AllValidLines(parts.inside) || !cutter.PartsAreSound(L, parts))
        return Cut::kFailed;
    for (QvlLinestring& piece : parts.outside)
        outside.push_back(LineRecord{source, std::move(piece)});
    if (KeepInside())
        for (QvlLinestring& piece : parts.inside)
            inside.push_back(LineRecord{source, std::move(piece)});
    return Cut::kDone;
}

CTrimCall::Written CTrimCall::WriteLine(const LineRecord& record)
{
    AcDbPolyline* polyline = LinestringToPolyline(record.line);
    if (!polyline)
        return Written{false, AcDbObjectId()};
    CopyEntityProperties(m_sources[record.source].id, polyline);
    return Written{true, AppendToBlock(m_ctx.m_modelSpaceId, polyline)};
}

void CTrimCall::LineStage()
{
    using Index = CTrimIndex<QvlLineItemList>;
    QvlLineItemList& lines = m_ctx.m_linesA;

    std::vector<Index::Slot> slots =
        MakeSources<Index>(lines, [](const QvlLineItem& item) { return IsValidLine(item.m_line); });

    Index index;
    index.Build(std::move(slots));

    const std::size_t areaResults = m_result.size();
    for (const QvlPolygon& P : m_cutters)
    {
        const std::vector<QvlBoxValue> hits = index.Hits(P);
        if (hits.empty())
            continue;

        const CQvlLineCutter cutter(P);
        std::vector<LineRecord> outside;
        std::vector<LineRecord> inside;
        std::vector<std::size_t> processed;
        for (const QvlBoxValue& hit : hits)
        {
            Index::Slot& slot = index.At(hit.second);
            if (slot.takesPart == TakesPart::kNo || m_sources[slot.source].failed)
                continue;
            std::vector<LineRecord> hitOutside;
            std::vector<LineRecord> hitInside;
            Cut cut = Cut::kFailed;
            try
            {
                if (slot.takesPart == TakesPart::kUnknown)
                {
                    const bool valid = IsValidLine(slot.item->m_line);
                    slot.takesPart = valid ? TakesPart::kYes : TakesPart::kNo;
                    // A degenerate piece of this call is left alone, not
                    // counted, and keep-inside erases it.
                    if (!valid)
                        continue;
                }
                cut = CutLine(cutter, slot.item->m_line, slot.source, hitOutside, hitInside);
            }
            catch (const bg::exception&)
            {
                cut = Cut::kFailed;
            }
            if (cut == Cut::kDisjoint)
                continue;
            if (cut == Cut::kFailed)
            {
                RollBack(index, slot.source, Failure::kGeometry);
                continue;
            }
            processed.push_back(hit.second);
            std::move(hitOutside.begin(), hitOutside.end(), std::back_inserter(outside));
            std::move(hitInside.begin(), hitInside.end(), std::back_inserter(inside));
        }

        for (std::size_t n : processed)
            if (!m_sources[index.At(n).source].failed)
                index.Remove(n);

        for (LineRecord& record : outside)
        {
            if (m_sources[record.source].failed)
                continue;
            const Written written = WriteLine(record);
            if (!written.made)
                continue;
            if (written.id.isNull())
            {
                RollBack(index, record.source, Failure::kAppend);
                continue;
            }
            m_sources[record.source].written.push_back(written.id);
            lines.push_back(QvlLineItem{written.id, std::move(record.line)});
            m_sources[record.source].pieceSlots.push_back(index.Insert(std::prev(lines.end()), record.source));
            m_result.push_back(written.id);
        }
        for (const LineRecord& record : inside)
        {
            if (m_sources[record.source].failed)
                continue;
            const Written written = WriteLine(record);
            if (!written.made)
                continue;
            if (written.id.isNull())
            {
                RollBack(index, record.source, Failure::kAppend);
                continue;
            }
            m_sources[record.source].written.push_back(written.id);
            m_result.push_back(written.id);
        }
        EraseProcessed(index, processed);
    }

    // The line ids written on the way give way to what is left in the index.
    if (!KeepInside())
        m_result.resize(areaResults);
    EndStage(index);
}

void CTrimCall::FinalFilter()
{
    m_result.remove_if([](const AcDbObjectId& id) { return !id.isValid() || id.isErased(); });
}

} // namespace

std::wstring TrimFunctionName(QvlTrimMode mode, QvlClosedKind kind, double percent)
{
    const bool keepInside = mode == kTrimKeepInside;
    if (kind == kClosedAsLine)
        return keepInside ? L"qvl_trim_6" : L"qvl_trim_5";
    const bool selection = !(percent == 0.0);
    if (keepInside)
        return selection ? L"qvl_sel_3" : L"qvl_trim_3";
    return selection ? L"qvl_sel_2" : L"qvl_trim_2";
}

std::wstring TrimLeftOutMessage(const std::wstring& functionName, int count)
{
    return (boost::wformat(L"%s: Оставлено без изменений полилиний (недопустимых или с ошибкой построения): %d") %
            functionName % count)
        .str();
}

int TrimByAreas(CQvlOperationContext& context, QvlIdList& result, double percent, const QvlTrimOptions& options)
{
    return CTrimCall(context, result, percent, options).Run();
}

int TrimByAreas(CQvlOperationContext& context, QvlIdList& result, double percent)
{
    return TrimByAreas(context, result, percent, QvlTrimOptions());
}
