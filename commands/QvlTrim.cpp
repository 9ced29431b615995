// Boost.Geometry's validity check and envelope code trip GCC's
// maybe-uninitialized analysis at -O2 (false positives inside the library).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "QvlTrim.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include <boost/format.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>

#include "QvlDrawingHelpers.h"
#include "QvlRingSnap.h"
#include "winstub.h"

namespace
{

using QvlMultiPolygon = bg::model::multi_polygon<QvlPolygon, std::deque>;
using QvlLinestringList = std::list<QvlLinestring>;

// Margin around the lines' bounding rectangle of the line stage.
constexpr double kLineBoundsMargin = 1.0;

// ---------------------------------------------------------------------------
// Geometry checks

bool IsFinitePoint(const QvlPoint& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Corrects orientation and closure in place; true when the result is a
// valid area.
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
// in the context's list and whether the item takes part.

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
        bool piece = false; // written by this call
    };

    // Packs one entry per item of the list.
    void Build(ItemList& items, const std::vector<TakesPart>& takesPart)
    {
        std::vector<QvlBoxValue> values;
        std::size_t k = 0;
        for (ItemIt it = items.begin(); it != items.end(); ++it, ++k)
        {
            values.emplace_back(ItemBox(*it), m_slots.size());
            m_slots.push_back(Slot{it, takesPart[k]});
        }
        m_tree = QvlBoxIndex(values.begin(), values.end());
    }

    void Insert(ItemIt item)
    {
        m_tree.insert(QvlBoxValue(ItemBox(*item), m_slots.size()));
        m_slots.push_back(Slot{item, TakesPart::kUnknown, true});
    }

    void Remove(const QvlBoxValue& value) { m_tree.remove(value); }

    Slot& At(std::size_t slot) { return boost::any_cast<Slot&>(m_slots[slot]); }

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

// One piece (or whole copy) to write: the entity it comes from, its
// geometry, and the processed hit it replaces.
struct AreaRecord
{
    AcDbObjectId sourceId;
    QvlPolygon polygon;
    std::size_t processed;
};

struct LineRecord
{
    AcDbObjectId sourceId;
    QvlLinestring line;
    std::size_t processed;
};

// ---------------------------------------------------------------------------
// The call

class CTrimCall
{
public:
    CTrimCall(CQvlOperationContext& context, QvlIdList& result, double percent)
        : m_ctx(context), m_result(result), m_percent(percent)
    {
    }

    int Run();

private:
    void AreaStage();
    void LineStage();
    void FinalFilter();

    // Cuts one area by one cutter into the outside and inside records.
    // False when the geometry says the two are disjoint.
    bool CutArea(const QvlPolygon& cutter, const QvlPolygon& area, AcDbObjectId id, std::size_t processed,
                 std::vector<AreaRecord>& outside, std::vector<AreaRecord>& inside) const;
    bool CutLine(const QvlPolygon& cutter, const QvlMultiPolygon& boxOutsideCutter, const QvlLinestring& line,
                 AcDbObjectId id, std::size_t processed, std::vector<LineRecord>& outside,
                 std::vector<LineRecord>& inside) const;
    // Snaps and cleans the exact pieces; each that keeps a point becomes a
    // record.
    void AddExactPieces(const QvlPolygon& cutter, QvlPolygonList& pieces, AcDbObjectId id, std::size_t processed,
                        std::vector<AreaRecord>& records) const;

    // Makes a polyline from the record and appends it. A record too short
    // for a polyline is dropped (made false); a failed append gives the null
    // id and marks the record's processed hit in failed.
    struct Written
    {
        bool made;
        AcDbObjectId id;
    };
    Written WriteArea(const AreaRecord& record, std::vector<bool>& failed);
    Written WriteLine(const LineRecord& record, std::vector<bool>& failed);
    void EraseProcessed(const std::vector<AcDbObjectId>& ids, const std::vector<bool>& failed);

    bool KeepInside() const { return m_ctx.m_mode == kTrimKeepInside; }

    CQvlOperationContext& m_ctx;
    QvlIdList& m_result;
    double m_percent;
    std::vector<QvlPolygon> m_cutters; // the valid cutters, corrected, in order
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
        // reported with the cutters.
        for (QvlPolygonItem item : m_ctx.m_areasA)
            if (!PrepareArea(item.m_polygon))
                ++m_leftOut;
        for (const QvlLineItem& item : m_ctx.m_linesA)
            if (!IsValidLine(item.m_line))
                ++m_leftOut;
    }

    if (m_leftOut > 0)
        ShowErrorMessage(
            TrimLeftOutMessage(TrimFunctionName(m_ctx.m_mode, m_ctx.m_kind, m_percent), m_leftOut));
    return status;
}

// --- area stage -------------------------------------------------------------

void CTrimCall::AddExactPieces(const QvlPolygon& cutter, QvlPolygonList& pieces, AcDbObjectId id,
                               std::size_t processed, std::vector<AreaRecord>& records) const
{
    for (QvlPolygon& piece : pieces)
    {
        SnapRingToCutter(cutter, piece);
        if (CleanRing(piece.outer()) == kStatusDone)
            records.push_back(AreaRecord{id, std::move(piece), processed});
    }
}

bool CTrimCall::CutArea(const QvlPolygon& P, const QvlPolygon& Q, AcDbObjectId id, std::size_t processed,
                        std::vector<AreaRecord>& outside, std::vector<AreaRecord>& inside) const
{
    if (bg::disjoint(Q, P))
        return false;

    const QvlPoint reference = GetReferencePoint(Q);
    const bool within = bg::relate(Q, P, bg::de9im::mask(kTrimWithinMask));
    const bool wholeInside = within && PointInPolygon(reference, P) == 1;

    if (wholeInside)
        OutputDebugStringW(L"\n---Trig_3!");
    else
    {
        QvlPolygonList difference;
        bg::difference(Q, P, difference);
        if (difference.empty())
            outside.push_back(AreaRecord{id, Q, processed});
        else if (m_percent > 0.0)
        {
            if (SumNetArea(difference) / NetArea(Q) * 100.0 > m_percent)
                outside.push_back(AreaRecord{id, Q, processed});
        }
        else
            AddExactPieces(P, difference, id, processed, outside);
    }

    if (!KeepInside())
        return true;

    if (within)
    {
        inside.push_back(AreaRecord{id, Q, processed});
        return true;
    }
    QvlPolygonList intersection;
    bg::intersection(P, Q, intersection);
    // The overlay can go wrong on nearly flat valid input and give more area
    // than either operand has; such a result is treated as a failed
    // operation, which leaves the area untouched.
    if (SumNetArea(intersection) > std::min(NetArea(P), NetArea(Q)) * (1 + 1e-9) + 1e-9)
        throw bg::exception();
    // An area whose reference point falls in one of its own holes (a piece
    // left around an earlier cutter) is not inside the cutter.
    if (intersection.empty() && PointInPolygon(GetReferencePoint(Q), P) == 1 && bg::within(GetReferencePoint(Q), Q))
        intersection.push_back(Q);
    if (m_percent > 0.0)
    {
        if (!intersection.empty() && SumNetArea(intersection) / NetArea(Q) * 100.0 > m_percent)
            inside.push_back(AreaRecord{id, Q, processed});
    }
    else
        AddExactPieces(P, intersection, id, processed, inside);
    return true;
}

CTrimCall::Written CTrimCall::WriteArea(const AreaRecord& record, std::vector<bool>& failed)
{
    // Hole rings are never written.
    AcDbPolyline* polyline = RingToPolyline(record.polygon.outer());
    if (!polyline)
        return Written{false, AcDbObjectId()};
    CopyEntityProperties(record.sourceId, polyline);
    const AcDbObjectId newId = AppendToBlock(m_ctx.m_modelSpaceId, polyline);
    if (newId.isNull())
        failed[record.processed] = true;
    AcDbObject* entry = nullptr;
    ReadExtensionEntry(record.sourceId, kMapfileKey, entry);
    if (entry)
    {
        std::unique_ptr<AcDbObject> owned(entry);
        WriteExtensionEntry(newId, kMapfileKey, owned.get());
    }
    return Written{true, newId};
}

void CTrimCall::EraseProcessed(const std::vector<AcDbObjectId>& ids, const std::vector<bool>& failed)
{
    for (std::size_t i = 0; i < ids.size(); ++i)
        // An entity one of whose replacements is missing from the drawing
        // is kept, so that nothing of it is lost.
        if (!failed[i] && !ids[i].isNull() && ids[i].isValid())
            EraseEntity(ids[i]);
}

void CTrimCall::AreaStage()
{
    using Index = CTrimIndex<QvlPolygonItemList>;
    QvlPolygonItemList& areas = m_ctx.m_areasA;

    std::vector<TakesPart> takesPart;
    for (const QvlPolygonItem& item : areas)
    {
        QvlPolygon polygon = item.m_polygon;
        const bool valid = PrepareArea(polygon);
        takesPart.push_back(valid ? TakesPart::kYes : TakesPart::kNo);
        if (!valid)
            ++m_leftOut;
    }
    Index index;
    index.Build(areas, takesPart);

    for (const QvlPolygon& P : m_cutters)
    {
        // Every hit is collected before any is processed.
        const std::vector<QvlBoxValue> hits = index.Hits(P);
        if (hits.empty())
            continue;

        std::vector<AreaRecord> outside;
        std::vector<AreaRecord> inside;
        std::vector<QvlBoxValue> processed;
        std::vector<AcDbObjectId> processedIds;
        for (const QvlBoxValue& hit : hits)
        {
            Index::Slot& slot = index.At(hit.second);
            if (slot.takesPart == TakesPart::kNo)
                continue;
            QvlPolygon Q = slot.item->m_polygon;
            const AcDbObjectId id = slot.item->m_id;
            std::vector<AreaRecord> hitOutside;
            std::vector<AreaRecord> hitInside;
            try
            {
                if (slot.takesPart == TakesPart::kUnknown)
                {
                    const bool valid = PrepareArea(Q);
                    slot.takesPart = valid ? TakesPart::kYes : TakesPart::kNo;
                    // A piece of this call is not user input: it is not
                    // counted in the message, and keep-inside erases it.
                    if (!valid)
                        continue;
                }
                else
                    bg::correct(Q);
                if (!CutArea(P, Q, id, processed.size(), hitOutside, hitInside))
                    continue;
            }
            catch (const bg::exception&)
            {
                // Nothing of this area has been written: it stays as it is.
                slot.takesPart = TakesPart::kNo;
                ++m_leftOut;
                continue;
            }
            processed.push_back(hit);
            processedIds.push_back(id);
            std::move(hitOutside.begin(), hitOutside.end(), std::back_inserter(outside));
            std::move(hitInside.begin(), hitInside.end(), std::back_inserter(inside));
        }

        for (const QvlBoxValue& value : processed)
            index.Remove(value);

        std::vector<bool> failed(processed.size(), false);
        for (AreaRecord& record : outside)
        {
            const Written written = WriteArea(record, failed);
            if (!written.made)
                continue;
            // Also after a failed append: the piece is still cut by later
            // cutters, under the null id.
            areas.push_back(QvlPolygonItem{written.id, std::move(record.polygon), 0});
            index.Insert(std::prev(areas.end()));
        }
        for (const AreaRecord& record : inside)
        {
            const Written written = WriteArea(record, failed);
            if (written.made)
                m_result.push_back(written.id);
        }
        EraseProcessed(processedIds, failed);
    }

    // What is left in the index: the areas no cutter processed and the
    // outside pieces no later cutter processed.
    if (!KeepInside())
        m_result.clear();
    for (const QvlBoxValue& value : index.Tree())
    {
        const Index::Slot& slot = index.At(value.second);
        const AcDbObjectId id = slot.item->m_id;
        if (id.isNull() || !id.isValid())
            continue;
        if (!KeepInside())
            m_result.push_back(id);
        else if (slot.takesPart != TakesPart::kNo || slot.piece)
            EraseEntity(id);
    }
}

// --- line stage -------------------------------------------------------------

bool CTrimCall::CutLine(const QvlPolygon& P, const QvlMultiPolygon& boxOutsideCutter, const QvlLinestring& L,
                        AcDbObjectId id, std::size_t processed, std::vector<LineRecord>& outside,
                        std::vector<LineRecord>& inside) const
{
    if (bg::disjoint(L, P))
        return false;

    const bool within = bg::relate(L, P, bg::de9im::mask(kTrimWithinMask));
    if (!within)
    {
        QvlLinestringList pieces;
        bg::difference(L, P, pieces);
        for (QvlLinestring& piece : pieces)
            outside.push_back(LineRecord{id, std::move(piece), processed});
    }

    if (!KeepInside())
        return true;
    if (within)
    {
        inside.push_back(LineRecord{id, L, processed});
        return true;
    }
    QvlLinestringList pieces;
    bg::difference(L, boxOutsideCutter, pieces);
    for (QvlLinestring& piece : pieces)
        inside.push_back(LineRecord{id, std::move(piece), processed});
    return true;
}

CTrimCall::Written CTrimCall::WriteLine(const LineRecord& record, std::vector<bool>& failed)
{
    AcDbPolyline* polyline = LinestringToPolyline(record.line);
    if (!polyline)
        return Written{false, AcDbObjectId()};
    CopyEntityProperties(record.sourceId, polyline);
    const AcDbObjectId newId = AppendToBlock(m_ctx.m_modelSpaceId, polyline);
    if (newId.isNull())
        failed[record.processed] = true;
    return Written{true, newId};
}

void CTrimCall::LineStage()
{
    using Index = CTrimIndex<QvlLineItemList>;
    QvlLineItemList& lines = m_ctx.m_linesA;

    std::vector<TakesPart> takesPart;
    for (const QvlLineItem& item : lines)
    {
        const bool valid = IsValidLine(item.m_line);
        takesPart.push_back(valid ? TakesPart::kYes : TakesPart::kNo);
        if (!valid)
            ++m_leftOut;
    }
    Index index;
    index.Build(lines, takesPart);

    // The inside part of a line is what is left of it after taking away the
    // bounding rectangle minus the cutter. The rectangle is grown on every
    // side: lines that all run along one axis give a flat rectangle, which
    // would take nothing away.
    QvlBox tight(QvlPoint(0, 0), QvlPoint(0, 0));
    {
        bool any = false;
        std::size_t k = 0;
        for (const QvlLineItem& item : lines)
        {
            if (takesPart[k++] == TakesPart::kYes)
                ExpandOverFinite(tight, any, item.m_line);
        }
    }
    const QvlBox box(QvlPoint(bg::get<bg::min_corner, 0>(tight) - kLineBoundsMargin,
                              bg::get<bg::min_corner, 1>(tight) - kLineBoundsMargin),
                     QvlPoint(bg::get<bg::max_corner, 0>(tight) + kLineBoundsMargin,
                              bg::get<bg::max_corner, 1>(tight) + kLineBoundsMargin));
    QvlPolygon bounds;
    bg::convert(box, bounds);

    const std::size_t areaResults = m_result.size();
    for (const QvlPolygon& P : m_cutters)
    {
        const std::vector<QvlBoxValue> hits = index.Hits(P);
        if (hits.empty())
            continue;

        QvlMultiPolygon boxOutsideCutter;
        std::vector<LineRecord> outside;
        std::vector<LineRecord> inside;
        std::vector<QvlBoxValue> processed;
        std::vector<AcDbObjectId> processedIds;
        try
        {
            if (KeepInside())
                bg::difference(bounds, P, boxOutsideCutter);
        }
        catch (const bg::exception&)
        {
            continue; // not seen with a valid cutter; nothing is touched
        }
        for (const QvlBoxValue& hit : hits)
        {
            Index::Slot& slot = index.At(hit.second);
            if (slot.takesPart == TakesPart::kNo)
                continue;
            const AcDbObjectId id = slot.item->m_id;
            std::vector<LineRecord> hitOutside;
            std::vector<LineRecord> hitInside;
            try
            {
                if (slot.takesPart == TakesPart::kUnknown)
                {
                    const bool valid = IsValidLine(slot.item->m_line);
                    slot.takesPart = valid ? TakesPart::kYes : TakesPart::kNo;
                    // A piece of this call is not user input: it is not
                    // counted in the message, and keep-inside erases it.
                    if (!valid)
                        continue;
                }
                if (!CutLine(P, boxOutsideCutter, slot.item->m_line, id, processed.size(), hitOutside, hitInside))
                    continue;
            }
            catch (const bg::exception&)
            {
                slot.takesPart = TakesPart::kNo;
                ++m_leftOut;
                continue;
            }
            processed.push_back(hit);
            processedIds.push_back(id);
            std::move(hitOutside.begin(), hitOutside.end(), std::back_inserter(outside));
            std::move(hitInside.begin(), hitInside.end(), std::back_inserter(inside));
        }

        for (const QvlBoxValue& value : processed)
            index.Remove(value);

        std::vector<bool> failed(processed.size(), false);
        for (LineRecord& record : outside)
        {
            const Written written = WriteLine(record, failed);
            if (!written.made)
                continue;
            lines.push_back(QvlLineItem{written.id, std::move(record.line)});
            index.Insert(std::prev(lines.end()));
            m_result.push_back(written.id);
        }
        for (const LineRecord& record : inside)
        {
            const Written written = WriteLine(record, failed);
            if (written.made)
                m_result.push_back(written.id);
        }
        EraseProcessed(processedIds, failed);
    }

    // The line ids written on the way give way to what is left in the index.
    if (!KeepInside())
        m_result.resize(areaResults);
    for (const QvlBoxValue& value : index.Tree())
    {
        const Index::Slot& slot = index.At(value.second);
        const AcDbObjectId id = slot.item->m_id;
        if (id.isNull() || !id.isValid())
            continue;
        if (!KeepInside())
            m_result.push_back(id);
        else if (slot.takesPart != TakesPart::kNo || slot.piece)
            EraseEntity(id);
    }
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
    return (boost::wformat(L"%s: Пропущено недопустимых полилиний: %d") % functionName % count).str();
}

int TrimByAreas(CQvlOperationContext& context, QvlIdList& result, double percent)
{
    return CTrimCall(context, result, percent).Run();
}
