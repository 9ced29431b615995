// Checks of the robustness tests: what must hold after any LISP call of the
// plug-in, whatever the drawing and the arguments were.
//
// - The call itself: the entry point answers 0, nothing escapes it, an
//   answer is set exactly when the host expects one, every answered name
//   names a live polyline, no result buffer leaks, no object stays open, no
//   document lock stays held, the host records no misuse.
// - The drawing: a snapshot of every entity before the call is compared with
//   the drawing after it. What a function may change depends on its family;
//   see ExpectDataSafe.
//
// Polylines drawn by these tests carry a layer of their own ("R<n>"), which
// the trim copies onto the pieces it cuts from them: that is how the
// material checks find the pieces of one input entity.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "qvl_e2e_fixture.h"

namespace qvlrobust
{

using qvlhost::LispValue;
using Points = std::vector<AcGePoint2d>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

inline std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    return out;
}

// ---------------------------------------------------------------------------
// The nine functions as the checks need to know them.

enum class Family
{
    kUnion, // qvl_trim_1: writes outlines, changes nothing it was given
    kTrim,  // the six trim and selection functions
    kSplit, // qvl_trim_4: writes faces, changes nothing it was given
    kSort,  // qvl_sort_1: writes and changes nothing
};

enum class Answer
{
    kFlat,    // a list of names
    kOutline, // a list of one or two lists of names
    kLevels,  // a list of lists of names
};

struct FunctionInfo
{
    const wchar_t* name;
    short code;
    Family family;
    int groups;        // non-empty groups the function takes
    bool takesPercent; // needs a real
    bool keepInside;   // trim mode kTrimKeepInside
    bool closedAsLine; // closed polylines of the first group are lines
    Answer answer;
};

inline const std::vector<FunctionInfo>& Functions()
{
    static const std::vector<FunctionInfo> functions = {
        {L"qvl_trim_1", 0, Family::kUnion, 1, false, false, false, Answer::kOutline},
        {L"qvl_trim_2", 1, Family::kTrim, 2, false, false, false, Answer::kFlat},
        {L"qvl_trim_3", 2, Family::kTrim, 2, false, true, false, Answer::kFlat},
        {L"qvl_trim_4", 3, Family::kSplit, 2, false, false, false, Answer::kFlat},
        {L"qvl_trim_5", 4, Family::kTrim, 2, false, false, true, Answer::kFlat},
        {L"qvl_trim_6", 5, Family::kTrim, 2, false, true, true, Answer::kFlat},
        {L"qvl_sort_1", 6, Family::kSort, 1, false, false, false, Answer::kLevels},
        {L"qvl_sel_2", 7, Family::kTrim, 2, true, false, false, Answer::kFlat},
        {L"qvl_sel_3", 8, Family::kTrim, 2, true, true, false, Answer::kFlat},
    };
    return functions;
}

inline const FunctionInfo* FunctionByCode(int code)
{
    for (const FunctionInfo& f : Functions())
        if (f.code == code)
            return &f;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Drawing polylines with a layer of their own.

inline int& LayerCounter()
{
    static int counter = 0;
    return counter;
}

inline std::wstring LayerOf(AcDbObjectId id)
{
    const auto* entity = AcDbEntity::cast(qvlhost::Drawing()->qvlPeek(id));
    return entity ? std::wstring(entity->layer()) : std::wstring();
}

// Adds a polyline of the given class on a layer of its own.
template <class T = AcDbPolyline>
AcDbObjectId AddTagged(const Points& points, bool closed)
{
    auto* polyline = new T();
    for (unsigned int i = 0; i < points.size(); ++i)
        polyline->addVertexAt(i, points[i]);
    polyline->setClosed(closed);
    polyline->setLayer((L"R" + std::to_wstring(++LayerCounter())).c_str());
    return qvlhost::AddEntity(polyline);
}

inline Points Square(double x0, double y0, double side)
{
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

// Erases an entity of the drawing as a user would.
inline void EraseNow(AcDbObjectId id)
{
    AcDbObject* object = nullptr;
    ASSERT_EQ(Acad::eOk, acdbOpenAcDbObject(object, id, AcDb::kForWrite));
    object->erase(true);
    object->close();
}

// ---------------------------------------------------------------------------
// Snapshots of the drawing's entities.

inline bool SameReal(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

struct EntityState
{
    std::wstring cls;
    bool erased = false;
    bool closed = false;
    std::vector<std::array<double, 5>> data; // polyline: x, y, bulge, start and end width
    std::wstring layer, linetype;
    int color = 0;
    int lineWeight = 0;
    double linetypeScale = 0.0;
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> entries; // extension dictionary

    // Equal apart from the erased flag.
    bool SameContent(const EntityState& o) const
    {
        if (cls != o.cls || closed != o.closed || data.size() != o.data.size() || layer != o.layer ||
            linetype != o.linetype || color != o.color || lineWeight != o.lineWeight ||
            !SameReal(linetypeScale, o.linetypeScale) || entries != o.entries)
            return false;
        for (std::size_t i = 0; i < data.size(); ++i)
            for (std::size_t k = 0; k < 5; ++k)
                if (!SameReal(data[i][k], o.data[i][k]))
                    return false;
        return true;
    }
};

using Snapshot = std::map<int64_t, EntityState>; // by handle

inline EntityState ReadEntity(const AcDbEntity& entity)
{
    AcDbDatabase* db = qvlhost::Drawing();
    EntityState s;
    s.cls = entity.isA()->name();
    s.erased = entity.isErased();
    s.layer = entity.layer();
    s.linetype = entity.linetype();
    s.color = entity.colorIndex();
    s.lineWeight = entity.lineWeight();
    s.linetypeScale = entity.linetypeScale();
    if (const auto* polyline = AcDbPolyline::cast(&entity))
    {
        s.closed = polyline->isClosed();
        for (unsigned int i = 0; i < polyline->numVerts(); ++i)
        {
            AcGePoint2d p;
            double bulge = 0.0, sw = 0.0, ew = 0.0;
            polyline->getPointAt(i, p);
            polyline->getBulgeAt(i, bulge);
            polyline->getWidthsAt(i, sw, ew);
            s.data.push_back({p.x, p.y, bulge, sw, ew});
        }
    }
    else if (const auto* line = AcDbLine::cast(&entity))
    {
        s.data.push_back({line->startPoint().x, line->startPoint().y, line->endPoint().x, line->endPoint().y, 0});
    }
    else if (const auto* circle = AcDbCircle::cast(&entity))
    {
        s.data.push_back({circle->center().x, circle->center().y, circle->radius(), 0, 0});
    }
    if (!entity.extensionDictionary().isNull())
        if (const auto* dict = AcDbDictionary::cast(db->qvlPeek(entity.extensionDictionary())))
            for (const auto& entry : dict->qvlEntries())
            {
                const auto* record = AcDbXrecord::cast(db->qvlPeek(entry.second));
                s.entries.emplace_back(entry.first, record ? record->data() : std::vector<std::wstring>{L"?"});
            }
    return s;
}

inline Snapshot TakeSnapshot()
{
    Snapshot snapshot;
    AcDbDatabase* db = qvlhost::Drawing();
    for (const AcDbObjectId& id : db->qvlAllIds())
        if (const auto* entity = AcDbEntity::cast(db->qvlPeek(id)))
            snapshot[id.handle()] = ReadEntity(*entity);
    return snapshot;
}

inline AcDbObjectId IdOf(int64_t handle)
{
    return qvlhost::Drawing()->qvlIdFromHandle(handle);
}

inline Points VerticesOf(const EntityState& s)
{
    Points points;
    for (const auto& d : s.data)
        points.emplace_back(d[0], d[1]);
    return points;
}

// ---------------------------------------------------------------------------
// Raw argument chains: any node types, brackets balanced or not. Each node
// also gets a short text, so that a failing case can be read back.

class Chain
{
public:
    Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain()
    {
        if (m_head)
            acutRelRb(m_head);
    }

    void Open() { Add(acutBuildList(RTLB, 0), "("); }
    void Close() { Add(acutBuildList(RTLE, 0), ")"); }
    void Name(int64_t handle, int64_t serial)
    {
        const int64_t name[2] = {handle, serial};
        Add(acutBuildList(RTENAME, name, 0), "<" + std::to_string(handle) + ">");
    }
    void Name(AcDbObjectId id) { Name(id.handle(), qvlhost::Drawing()->qvlSerial()); }
    void Names(const std::vector<AcDbObjectId>& ids)
    {
        Open();
        for (const AcDbObjectId& id : ids)
            Name(id);
        Close();
    }
    void Real(double value)
    {
        std::ostringstream text;
        text << value;
        Add(acutBuildList(RTREAL, value, 0), text.str());
    }
    // A node of a type without a value, or with a simple one.
    void Other(int type)
    {
        static const double point[3] = {1.0, 2.0, 0.0};
        static const int64_t set[2] = {7, 7};
        resbuf* node = nullptr;
        switch (type)
        {
        case RTSHORT:
            node = acutBuildList(RTSHORT, 42, 0);
            break;
        case RTLONG:
            node = acutBuildList(RTLONG, static_cast<int32_t>(-70000), 0);
            break;
        case RTANG:
        case RTORINT:
            node = acutBuildList(RTANG, 1.5, 0);
            break;
        case RTSTR:
            node = acutBuildList(RTSTR, L"qvl_trim_2 \"(\" я", 0);
            break;
        case RTPOINT:
        case RT3DPOINT:
            node = acutBuildList(type, point, 0);
            break;
        case RTPICKS:
            node = acutBuildList(RTPICKS, set, 0);
            break;
        default: // RTNIL, RTT, RTDOTE, RTVOID, ...
            node = acutBuildList(type, 0);
            break;
        }
        Add(node, "#" + std::to_string(type));
    }

    const resbuf* get() const { return m_head; }
    std::size_t size() const { return m_count; }
    std::string text(std::size_t limit = 400) const
    {
        return m_text.size() <= limit ? m_text : m_text.substr(0, limit) + " ...";
    }

private:
    void Add(resbuf* node, const std::string& text)
    {
        ASSERT_NE(node, nullptr) << "the host made no node for " << text;
        if (m_tail)
            m_tail->rbnext = node;
        else
            m_head = node;
        m_tail = node;
        ++m_count;
        if (m_text.size() < 2000)
            m_text += (m_text.empty() ? "" : " ") + text;
    }

    resbuf* m_head = nullptr;
    resbuf* m_tail = nullptr;
    std::size_t m_count = 0;
    std::string m_text;
};

// ---------------------------------------------------------------------------
// The call and its sound end.

inline void CollectNames(const LispValue& value, std::vector<int64_t>& handles)
{
    if (value.kind == LispValue::kEname)
        handles.push_back(value.integer);
    for (const LispValue& item : value.items)
        CollectNames(item, handles);
}

inline bool IsNameList(const LispValue& v)
{
    if (v.kind != LispValue::kList || v.items.empty())
        return false;
    for (const LispValue& item : v.items)
        if (item.kind != LispValue::kEname)
            return false;
    return true;
}

// Whether the answer has the form the function gives (nil is always
// allowed).
inline bool AnswerHasForm(const FunctionInfo& f, const LispValue& answer)
{
    if (answer.kind == LispValue::kNil)
        return true;
    if (answer.kind != LispValue::kList)
        return false;
    switch (f.answer)
    {
    case Answer::kFlat:
        return IsNameList(answer);
    case Answer::kOutline:
        return (answer.items.size() == 1 || answer.items.size() == 2) && IsNameList(answer.items[0]) &&
               (answer.items.size() == 1 || IsNameList(answer.items[1]));
    case Answer::kLevels:
        if (answer.items.empty())
            return false;
        for (const LispValue& level : answer.items)
            if (!IsNameList(level))
                return false;
        return true;
    }
    return false;
}

struct CallOutcome
{
    bool completed = false; // nothing escaped the entry point
    int result = -1;
    bool answerSet = false;
    LispValue answer;
};

// Invokes a function code with a chain (null: no arguments) and checks what
// must hold after every call. `label` names the case in failures.
inline CallOutcome InvokeChecked(qvlhost::Module& module, short code, const resbuf* args, const std::string& label)
{
    CallOutcome outcome;
    qvlhost::ClearRecords();
    const long resbufsBefore = qvlhost::LiveResbufCount();
    try
    {
        outcome.result = module.Invoke(code, args);
        outcome.completed = true;
    }
    catch (const std::exception& e)
    {
        ADD_FAILURE() << label << ": exception left acrxEntryPoint: " << e.what();
    }
    catch (...)
    {
        ADD_FAILURE() << label << ": exception left acrxEntryPoint";
    }
    outcome.answerSet = qvlhost::AnswerSet();
    outcome.answer = qvlhost::Answer();

    EXPECT_EQ(outcome.completed ? 0 : -1, outcome.result) << label << ": entry point result";
    const FunctionInfo* f = FunctionByCode(code);
    if (!f)
    {
        EXPECT_FALSE(outcome.answerSet) << label << ": answer set for a nonexistent code";
        EXPECT_EQ(std::vector<std::wstring>{L"Received nonexistent function code."}, qvlhost::FailReports())
            << label;
        EXPECT_TRUE(qvlhost::MessageBoxes().empty()) << label << ": message box for a nonexistent code";
    }
    else
    {
        EXPECT_EQ(args != nullptr, outcome.answerSet) << label << ": answer set (a call without arguments "
                                                      << "gets none, every other call one)";
        EXPECT_TRUE(AnswerHasForm(*f, outcome.answer))
            << label << ": answer of the wrong form: " << Narrow(qvlhost::ToText(outcome.answer));
        EXPECT_TRUE(qvlhost::FailReports().empty()) << label << ": failure report";
    }

    std::vector<int64_t> handles;
    CollectNames(outcome.answer, handles);
    for (int64_t handle : handles)
    {
        const AcDbObjectId id = IdOf(handle);
        const AcDbObject* object = id.isNull() ? nullptr : qvlhost::Drawing()->qvlPeek(id);
        EXPECT_TRUE(object && !id.isErased() && AcDbPolyline::cast(object))
            << label << ": answered name <" << handle << "> is not a live polyline";
    }

    EXPECT_EQ(resbufsBefore, qvlhost::LiveResbufCount()) << label << ": result buffers leaked";
    EXPECT_EQ(0, qvlhost::Drawing()->qvlOpenCount()) << label << ": objects left open";
    EXPECT_EQ(0, qvlhost::DocLocksHeld()) << label << ": document locks left held";
    for (const std::wstring& error : qvlhost::HostErrors())
        ADD_FAILURE() << label << ": host misuse: " << Narrow(error);
    return outcome;
}

// ---------------------------------------------------------------------------
// Geometry on the test's side.

namespace tbg = boost::geometry;
using TPoint = tbg::model::d2::point_xy<double>;
using TPolygon = tbg::model::polygon<TPoint, false, true>; // as the plug-in's areas
using TLine = tbg::model::linestring<TPoint>;

// Whether the closed polyline's vertices make an area the plug-in accepts
// (Boost.Geometry's validity after correcting orientation and closure).
inline bool IsValidArea(const Points& points)
{
    TPolygon polygon;
    for (const AcGePoint2d& p : points)
        polygon.outer().emplace_back(p.x, p.y);
    if (!points.empty())
        polygon.outer().emplace_back(points.front().x, points.front().y);
    try
    {
        tbg::correct(polygon);
        return tbg::is_valid(polygon);
    }
    catch (const tbg::exception&)
    {
        return false;
    }
}

// The chain of a line: the vertices, the first repeated for a closed one.
inline Points LineChain(const Points& points, bool closed)
{
    Points chain = points;
    if (closed && !points.empty())
        chain.push_back(points.front());
    return chain;
}

inline bool IsValidLine(const Points& chain)
{
    TLine line;
    for (const AcGePoint2d& p : chain)
        line.emplace_back(p.x, p.y);
    try
    {
        return tbg::is_valid(line);
    }
    catch (const tbg::exception&)
    {
        return false;
    }
}

// Crossing-number test of a point against the ring of vertices.
inline bool InsideRing(const Points& ring, double x, double y)
{
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const AcGePoint2d& a = ring[i];
        const AcGePoint2d& b = ring[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return n >= 3 && inside;
}

inline double SegmentDistance(const AcGePoint2d& a, const AcGePoint2d& b, double x, double y)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(a.x + t * dx - x, a.y + t * dy - y);
}

// Distance from the point to the chain (closed: with the closing edge).
inline double ChainDistance(const Points& chain, bool closed, double x, double y)
{
    double best = kInf;
    if (chain.size() == 1)
        return std::hypot(chain[0].x - x, chain[0].y - y);
    for (std::size_t i = 1; i < chain.size(); ++i)
        best = std::min(best, SegmentDistance(chain[i - 1], chain[i], x, y));
    if (closed && chain.size() > 2)
        best = std::min(best, SegmentDistance(chain.back(), chain.front(), x, y));
    return best;
}

inline bool AllFinite(const Points& points)
{
    for (const AcGePoint2d& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Data safety.

// One call in terms of its groups, as far as the test knows them.
struct GroupCall
{
    const FunctionInfo* function = nullptr;
    std::vector<AcDbObjectId> groupA;
    std::vector<AcDbObjectId> groupB;
    bool hasPercent = false;
    double percent = 0.0; // the real passed

    // Builds the argument chain: (A) [(B)] [percent].
    void Write(Chain& chain) const
    {
        chain.Names(groupA);
        if (function->groups == 2)
            chain.Names(groupB);
        if (hasPercent)
            chain.Real(percent);
    }
};

// Margin around boundaries within which the material checks look at no
// point: ring clean-up drops points up to 5e-4 apart and snapping moves
// vertices by up to 1.6e-4 in x and y.
constexpr double kBoundaryMargin = 2e-3;
constexpr int kSamplesPerSide = 14;

struct Cutter
{
    Points ring;
};

inline bool InsideAnyCutter(const std::vector<Cutter>& cutters, double x, double y)
{
    for (const Cutter& c : cutters)
        if (InsideRing(c.ring, x, y))
            return true;
    return false;
}

inline double CutterDistance(const std::vector<Cutter>& cutters, double x, double y)
{
    double best = kInf;
    for (const Cutter& c : cutters)
        best = std::min(best, ChainDistance(c.ring, true, x, y));
    return best;
}

// The live polylines on a layer (the pieces of one input entity, and the
// entity itself while it stays).
inline std::vector<EntityState> LivePolylinesOn(const Snapshot& after, const std::wstring& layer)
{
    std::vector<EntityState> found;
    for (const auto& entry : after)
        if (!entry.second.erased && entry.second.layer == layer && entry.second.cls == L"AcDbPolyline")
            found.push_back(entry.second);
    return found;
}

inline std::string PointText(double x, double y)
{
    std::ostringstream text;
    text.precision(17);
    text << "(" << x << " " << y << ")";
    return text.str();
}

// Points of the area, a margin away from its boundary and from every cutter
// boundary; `want` picks those outside all cutters (false) or inside one
// (true). Each such point must lie inside a live closed polyline on the
// area's layer.
inline void ExpectAreaMaterialKept(const Points& area, const std::vector<Cutter>& cutters, bool wantInside,
                                   const Snapshot& after, const std::wstring& layer, const std::string& label)
{
    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    for (const AcGePoint2d& p : area)
    {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    const std::vector<EntityState> pieces = LivePolylinesOn(after, layer);
    for (int i = 0; i < kSamplesPerSide; ++i)
        for (int j = 0; j < kSamplesPerSide; ++j)
        {
            const double x = x0 + (x1 - x0) * (i + 0.5) / kSamplesPerSide;
            const double y = y0 + (y1 - y0) * (j + 0.5) / kSamplesPerSide;
            if (!InsideRing(area, x, y) || ChainDistance(area, true, x, y) <= kBoundaryMargin ||
                CutterDistance(cutters, x, y) <= kBoundaryMargin || InsideAnyCutter(cutters, x, y) != wantInside)
                continue;
            bool covered = false;
            for (const EntityState& piece : pieces)
                covered = covered || (piece.closed && InsideRing(VerticesOf(piece), x, y));
            if (!covered)
            {
                ADD_FAILURE() << label << ": material of area " << Narrow(layer) << " lost at " << PointText(x, y)
                              << " (" << (wantInside ? "inside" : "outside") << " the cutters, in no live piece)";
                return;
            }
        }
}

// The same for a line: points along it, a margin away from every cutter
// boundary, must lie on a live polyline on the line's layer.
inline void ExpectLineMaterialKept(const Points& chain, const std::vector<Cutter>& cutters, bool wantInside,
                                   const Snapshot& after, const std::wstring& layer, const std::string& label)
{
    const std::vector<EntityState> pieces = LivePolylinesOn(after, layer);
    for (std::size_t s = 1; s < chain.size(); ++s)
        for (int k = 0; k < kSamplesPerSide; ++k)
        {
            const double t = (k + 0.5) / kSamplesPerSide;
            const double x = chain[s - 1].x + (chain[s].x - chain[s - 1].x) * t;
            const double y = chain[s - 1].y + (chain[s].y - chain[s - 1].y) * t;
            if (CutterDistance(cutters, x, y) <= kBoundaryMargin || InsideAnyCutter(cutters, x, y) != wantInside)
                continue;
            const double tolerance = 1e-6 + 1e-12 * (std::fabs(x) + std::fabs(y));
            bool covered = false;
            for (const EntityState& piece : pieces)
                covered = covered || ChainDistance(VerticesOf(piece), piece.closed, x, y) <= tolerance;
            if (!covered)
            {
                ADD_FAILURE() << label << ": material of line " << Narrow(layer) << " lost at " << PointText(x, y)
                              << " (" << (wantInside ? "inside" : "outside") << " the cutters, on no live piece)";
                return;
            }
        }
}

inline bool SameVertexSet(Points a, Points b)
{
    auto less = [](const AcGePoint2d& p, const AcGePoint2d& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].x == b[i].x && a[i].y == b[i].y))
            return false;
    return true;
}

// Whether the function would take this entity of its first group and find it
// invalid (such entities must come out untouched).
inline bool InvalidInFirstGroup(const FunctionInfo& f, const EntityState& s)
{
    if (s.cls != L"AcDbPolyline")
        return false; // not taken at all
    const Points points = VerticesOf(s);
    if (s.closed && !f.closedAsLine)
        return !IsValidArea(points);
    return !IsValidLine(LineChain(points, s.closed));
}

// What a call may have done to the drawing:
// - entities named in no group are left exactly as they were;
// - the union, the split and the sort change and erase nothing they were given;
// - the trim functions never edit an entity in place, never touch the
//   cutters of the second group (unless also named in the first), never
//   touch an invalid entity of the first group, and never erase a valid one
//   without keeping its material: the part outside the cutters (erase-inside
//   mode) or inside them (keep-inside mode) stays covered by live pieces;
//   a selection with a percent writes only whole copies of areas.
inline void ExpectDataSafe(const GroupCall& call, const Snapshot& before, const std::string& label)
{
    const FunctionInfo& f = *call.function;
    const Snapshot after = TakeSnapshot();
    std::set<int64_t> inA, inB;
    for (const AcDbObjectId& id : call.groupA)
        inA.insert(id.handle());
    for (const AcDbObjectId& id : call.groupB)
        inB.insert(id.handle());

    for (const auto& entry : before)
    {
        const int64_t handle = entry.first;
        const EntityState& was = entry.second;
        const auto found = after.find(handle);
        if (found == after.end())
        {
            ADD_FAILURE() << label << ": entity <" << handle << "> vanished from the drawing";
            continue;
        }
        const EntityState& now = found->second;
        const bool mayErase = f.family == Family::kTrim && inA.count(handle) && !was.erased &&
                              was.cls == L"AcDbPolyline" && !InvalidInFirstGroup(f, was);
        EXPECT_TRUE(now.SameContent(was)) << label << ": entity <" << handle << "> (" << Narrow(was.cls)
                                          << ") was changed in place";
        if (!mayErase)
            EXPECT_EQ(was.erased, now.erased) << label << ": entity <" << handle << "> (" << Narrow(was.cls)
                                              << ") had its erased flag changed";
    }

    // New entities are polylines, on no input layer unless the trim cut them
    // from that input.
    for (const auto& entry : after)
        if (!before.count(entry.first))
            EXPECT_EQ(L"AcDbPolyline", entry.second.cls) << label << ": new entity <" << entry.first << ">";

    if (f.family != Family::kTrim)
        return;
    if (f.takesPercent && !call.hasPercent)
        return; // refused
    double percent = f.takesPercent ? call.percent : 0.0;
    if (f.takesPercent && percent == 0.0)
        percent = 1e-6;
    const bool selection = percent > 0.0;

    std::vector<Cutter> cutters;
    for (const AcDbObjectId& id : call.groupB)
    {
        const EntityState& s = before.at(id.handle());
        if (s.cls == L"AcDbPolyline" && !s.erased && s.closed && IsValidArea(VerticesOf(s)))
            cutters.push_back(Cutter{VerticesOf(s)});
    }
    if (cutters.empty())
        return;

    std::set<int64_t> checked;
    for (const AcDbObjectId& id : call.groupA)
    {
        const EntityState& was = before.at(id.handle());
        if (!checked.insert(id.handle()).second || was.cls != L"AcDbPolyline" || was.erased ||
            InvalidInFirstGroup(f, was))
            continue;
        const Points points = VerticesOf(was);
        if (!AllFinite(points))
            continue;
        if (was.closed && !f.closedAsLine)
        {
            if (selection)
            {
                // Whole copies only.
                for (const EntityState& piece : LivePolylinesOn(after, was.layer))
                    EXPECT_TRUE(SameVertexSet(VerticesOf(piece), points))
                        << label << ": selection wrote a piece of area " << Narrow(was.layer)
                        << " that is not a whole copy";
            }
            else
                ExpectAreaMaterialKept(points, cutters, f.keepInside, after, was.layer, label);
        }
        else
            ExpectLineMaterialKept(LineChain(points, was.closed), cutters, f.keepInside, after, was.layer, label);
    }
}

// ---------------------------------------------------------------------------
// Deterministic pseudo-random numbers (the same on every platform, unlike
// the standard distributions).

class Random
{
public:
    explicit Random(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); } // [lo, hi]
    double Unit() { return (Next() >> 11) * (1.0 / 9007199254740992.0); }                                  // [0, 1)
    double Real(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    bool Chance(double p) { return Unit() < p; }

private:
    uint64_t m_state;
};

} // namespace qvlrobust
