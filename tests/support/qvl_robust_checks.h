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
#include "qvl_union_checks.h"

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

    // A node of any type code, without a value (the host zeroes it).
    void Bare(int type) { Add(acutNewRb(type), "#" + std::to_string(type) + "!"); }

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
// vertices by up to 1.6e-4 in x and y. Far from the origin the margin grows
// with the coordinates.
constexpr double kBoundaryMargin = 2e-3;
constexpr double kRelativeMargin = 1e-12;
constexpr int kSamplesPerSide = 14;   // area samples: a grid over the box
constexpr int kSamplesAlongLine = 160; // line samples: spread over its segments

// Beyond this magnitude the products of coordinate differences in the
// geometry library overflow.
constexpr double kOverflowBound = 1e150;

inline double MaxAbs(const Points& points, double start = 0.0)
{
    for (const AcGePoint2d& p : points)
        for (double c : {p.x, p.y})
            if (std::isfinite(c))
                start = std::max(start, std::fabs(c));
    return start;
}

// The material checks work in a frame scaled by a power of two (exact), so
// that coordinates near the largest doubles do not overflow the test's own
// arithmetic.
struct Frame
{
    explicit Frame(double maxAbs)
    {
        if (maxAbs > 1e100)
            scale = std::ldexp(1.0, 300 - std::ilogb(maxAbs));
        margin = std::max(kBoundaryMargin, kRelativeMargin * maxAbs) * scale;
        tolerance = (1e-6 + kRelativeMargin * maxAbs) * scale;
    }
    Points operator()(const Points& points) const
    {
        Points out;
        for (const AcGePoint2d& p : points)
            out.emplace_back(p.x * scale, p.y * scale);
        return out;
    }
    double scale = 1.0;
    double margin = 0.0;
    double tolerance = 0.0;
};

using Rings = std::vector<Points>;

inline bool InsideAny(const Rings& rings, double x, double y)
{
    for (const Points& ring : rings)
        if (InsideRing(ring, x, y))
            return true;
    return false;
}

inline double DistanceToAny(const Rings& rings, double x, double y)
{
    double best = kInf;
    for (const Points& ring : rings)
        best = std::min(best, ChainDistance(ring, true, x, y));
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

// Line pieces. The trim cuts lines without snapping or clean-up, so a piece
// of a line may leave its cutter only by the rounding of its own coordinates
// and of the cutter's: a few units in the last place of each.
constexpr double kLineRoundingUlps = 64.0;

inline double LineRounding(double pointMagnitude, double cutterMagnitude)
{
    return kLineRoundingUlps * std::numeric_limits<double>::epsilon() * (pointMagnitude + cutterMagnitude);
}

// The first vertex or segment middle of the piece (an open chain) that lies
// outside every cutter (`wantInside`) or in a cutter's interior (otherwise)
// farther from that cutter's boundary than the rounding; empty when there is
// none. Each point is judged relative to itself.
inline std::string LinePieceStrayPoint(const Points& piece, const Rings& cutters, bool wantInside)
{
    std::vector<AcGePoint2d> points;
    for (std::size_t i = 0; i < piece.size(); ++i)
    {
        points.push_back(piece[i]);
        if (i + 1 < piece.size())
            points.emplace_back(0.5 * (piece[i].x + piece[i + 1].x), 0.5 * (piece[i].y + piece[i + 1].y));
    }
    for (const AcGePoint2d& p : points)
    {
        bool inAny = false, deepInAny = false;
        for (const Points& cutter : cutters)
        {
            if (cutter.empty())
                continue;
            Points local;
            for (const AcGePoint2d& c : cutter)
                local.emplace_back(c.x - p.x, c.y - p.y);
            const double x = 0.0, y = 0.0;
            const double rounding = LineRounding(std::max(std::fabs(p.x), std::fabs(p.y)), MaxAbs(cutter));
            const bool inside = InsideRing(local, x, y);
            const double distance = ChainDistance(local, true, x, y);
            inAny = inAny || inside || distance <= rounding;
            deepInAny = deepInAny || (inside && distance > rounding);
        }
        if (wantInside ? !inAny : deepInAny)
            return PointText(p.x, p.y);
    }
    return std::string();
}

// Length of an open chain.
inline double ChainLength(const Points& chain)
{
    double sum = 0.0;
    for (std::size_t i = 1; i < chain.size(); ++i)
        sum += std::hypot(chain[i].x - chain[i - 1].x, chain[i].y - chain[i - 1].y);
    return sum;
}

// How far the lengths of a line's parts may miss the line's length: each
// split point is rounded like a piece vertex.
inline double LinePartsTolerance(const Points& chain, const Rings& cutters, std::size_t pieces)
{
    double cutterMagnitude = 0.0;
    for (const Points& c : cutters)
        cutterMagnitude = MaxAbs(c, cutterMagnitude);
    return 1e-12 * ChainLength(chain) +
           2.0 * static_cast<double>(pieces + 1) * LineRounding(MaxAbs(chain), cutterMagnitude);
}

inline Rings RingsOf(const Rings& rings, const Frame& frame)
{
    Rings out;
    for (const Points& ring : rings)
        out.push_back(frame(ring));
    return out;
}

// Points of the area, a margin away from its boundary and from every cutter
// boundary; `wantInside` picks those outside all cutters (false) or inside
// one (true). Each such point must lie inside one of the candidate pieces
// (closed polylines).
inline void ExpectAreaMaterialKept(const Points& areaIn, const Rings& cuttersIn, bool wantInside,
                                   const std::vector<EntityState>& candidates, const std::wstring& layer,
                                   const std::string& label)
{
    double maxAbs = MaxAbs(areaIn);
    for (const Points& c : cuttersIn)
        maxAbs = MaxAbs(c, maxAbs);
    const Frame frame(maxAbs);
    const Points area = frame(areaIn);
    const Rings cutters = RingsOf(cuttersIn, frame);
    Rings pieces;
    for (const EntityState& piece : candidates)
        if (piece.closed)
            pieces.push_back(frame(VerticesOf(piece)));

    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    for (const AcGePoint2d& p : area)
    {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    for (int i = 0; i < kSamplesPerSide; ++i)
        for (int j = 0; j < kSamplesPerSide; ++j)
        {
            const double tx = (i + 0.5) / kSamplesPerSide, ty = (j + 0.5) / kSamplesPerSide;
            const double x = x0 * (1 - tx) + x1 * tx;
            const double y = y0 * (1 - ty) + y1 * ty;
            if (!InsideRing(area, x, y) || ChainDistance(area, true, x, y) <= frame.margin ||
                DistanceToAny(cutters, x, y) <= frame.margin || InsideAny(cutters, x, y) != wantInside)
                continue;
            if (!InsideAny(pieces, x, y))
            {
                ADD_FAILURE() << label << ": material of area " << Narrow(layer) << " lost at "
                              << PointText(x / frame.scale, y / frame.scale) << " ("
                              << (wantInside ? "inside" : "outside") << " the cutters, in no live piece)";
                return;
            }
        }
}

// The same for a line: points along it, a margin away from every cutter
// boundary, must lie on one of the candidate pieces.
inline void ExpectLineMaterialKept(const Points& chainIn, const Rings& cuttersIn, bool wantInside,
                                   const std::vector<EntityState>& candidates, const std::wstring& layer,
                                   const std::string& label)
{
    double maxAbs = MaxAbs(chainIn);
    for (const Points& c : cuttersIn)
        maxAbs = MaxAbs(c, maxAbs);
    const Frame frame(maxAbs);
    const Points chain = frame(chainIn);
    const Rings cutters = RingsOf(cuttersIn, frame);
    std::vector<std::pair<Points, bool>> pieces;
    for (const EntityState& piece : candidates)
        pieces.emplace_back(frame(VerticesOf(piece)), piece.closed);

    if (chain.size() < 2)
        return;
    const std::size_t segments = chain.size() - 1;
    const std::size_t stride = std::max<std::size_t>(1, segments / kSamplesAlongLine);
    const int perSegment = std::max<int>(1, kSamplesAlongLine / static_cast<int>(segments));
    for (std::size_t s = 1; s < chain.size(); s += stride)
        for (int k = 0; k < perSegment; ++k)
        {
            const double t = (k + 0.5) / perSegment;
            const double x = chain[s - 1].x * (1 - t) + chain[s].x * t;
            const double y = chain[s - 1].y * (1 - t) + chain[s].y * t;
            if (DistanceToAny(cutters, x, y) <= frame.margin || InsideAny(cutters, x, y) != wantInside)
                continue;
            bool covered = false;
            for (const auto& piece : pieces)
                covered = covered || ChainDistance(piece.first, piece.second, x, y) <= frame.tolerance;
            if (!covered)
            {
                ADD_FAILURE() << label << ": material of line " << Narrow(layer) << " lost at "
                              << PointText(x / frame.scale, y / frame.scale) << " ("
                              << (wantInside ? "inside" : "outside") << " the cutters, on no live piece)";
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

// Sharp features. The ring clean-up of the trim drops every piece vertex
// whose two edges leave it in the same direction within 0.001 (as unit
// vectors), however long those edges are: a piece of a thin enough sliver
// loses that sliver by design. Such pieces come from sharp vertices of the
// area or of a cutter, and from edges that cross at a very small angle; the
// material check leaves areas with such features alone.
constexpr double kSharpTolerance = 0.002;

inline Points WithoutRepeats(const Points& ring)
{
    Points out;
    for (const AcGePoint2d& p : ring)
        if (out.empty() || !(p.x == out.back().x && p.y == out.back().y))
            out.push_back(p);
    while (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y)
        out.pop_back();
    return out;
}

inline bool HasSharpVertex(const Points& ringIn)
{
    const Points ring = WithoutRepeats(ringIn);
    const std::size_t n = ring.size();
    for (std::size_t i = 0; n >= 3 && i < n; ++i)
    {
        const AcGePoint2d& e = ring[(i + n - 1) % n];
        const AcGePoint2d& f = ring[i];
        const AcGePoint2d& g = ring[(i + 1) % n];
        const double la = std::hypot(e.x - f.x, e.y - f.y), lb = std::hypot(g.x - f.x, g.y - f.y);
        if (std::hypot((e.x - f.x) / la - (g.x - f.x) / lb, (e.y - f.y) / la - (g.y - f.y) / lb) <= kSharpTolerance)
            return true;
    }
    return false;
}

inline double Orientation(const AcGePoint2d& a, const AcGePoint2d& b, const AcGePoint2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Segments ab and cd meet at an angle whose sine is at most the tolerance
// (but are not parallel).
inline bool CrossSharply(const AcGePoint2d& a, const AcGePoint2d& b, const AcGePoint2d& c, const AcGePoint2d& d)
{
    const double abx = b.x - a.x, aby = b.y - a.y, cdx = d.x - c.x, cdy = d.y - c.y;
    const double sine = std::fabs(abx * cdy - aby * cdx) / (std::hypot(abx, aby) * std::hypot(cdx, cdy));
    if (!(sine > 0.0 && sine <= kSharpTolerance))
        return false;
    const double o1 = Orientation(a, b, c), o2 = Orientation(a, b, d);
    const double o3 = Orientation(c, d, a), o4 = Orientation(c, d, b);
    return ((o1 <= 0 && o2 >= 0) || (o1 >= 0 && o2 <= 0)) && ((o3 <= 0 && o4 >= 0) || (o3 >= 0 && o4 <= 0));
}

inline bool RingsCrossSharply(const Points& p, const Points& q)
{
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = 0; j < q.size(); ++j)
            if (CrossSharply(p[i], p[(i + 1) % p.size()], q[j], q[(j + 1) % q.size()]))
                return true;
    return false;
}

inline bool HasSharpFeatures(const Points& areaIn, const Rings& cuttersIn)
{
    double maxAbs = MaxAbs(areaIn);
    for (const Points& c : cuttersIn)
        maxAbs = MaxAbs(c, maxAbs);
    const Frame frame(maxAbs);
    Rings rings{WithoutRepeats(frame(areaIn))};
    for (const Points& c : cuttersIn)
        rings.push_back(WithoutRepeats(frame(c)));
    for (std::size_t i = 0; i < rings.size(); ++i)
    {
        if (HasSharpVertex(rings[i]))
            return true;
        for (std::size_t j = i + 1; j < rings.size(); ++j)
            if (RingsCrossSharply(rings[i], rings[j]))
                return true;
    }
    return false;
}

// Nothing extra appears: an entity of the first group is either live (then
// no piece of it is) or replaced by pieces that do not overlap, lie within it
// (their total area or length is at most its own) and, in keep-inside mode
// with exact clipping, cover nothing outside the cutters. A selection leaves
// at most one whole copy. Areas are sampled as in ExpectAreaMaterialKept;
// pieces are written without holes, so erase-inside mode may cover what lies
// inside a cutter that lies inside the area.
inline void ExpectNothingExtra(const FunctionInfo& f, bool selection, AcDbObjectId id, const Snapshot& after,
                               const Points& sourceIn, const Rings& cuttersIn, const std::string& label)
{
    const auto self = after.find(id.handle());
    if (self == after.end())
        return;
    const std::wstring& layer = self->second.layer;
    std::vector<EntityState> pieces;
    for (const auto& entry : after)
        if (entry.first != id.handle() && !entry.second.erased && entry.second.layer == layer &&
            entry.second.cls == L"AcDbPolyline")
            pieces.push_back(entry.second);
    if (!self->second.erased)
    {
        EXPECT_TRUE(pieces.empty()) << label << ": " << Narrow(layer) << " stays next to " << pieces.size()
                                    << " piece(s) of it";
        return;
    }
    if (!AllFinite(sourceIn) || MaxAbs(sourceIn) > kOverflowBound)
        return;
    const bool area = self->second.closed && !f.closedAsLine;
    if (selection && area)
    {
        EXPECT_LE(pieces.size(), 1u) << label << ": area " << Narrow(layer) << " written whole more than once";
        return;
    }

    double maxAbs = MaxAbs(sourceIn);
    for (const Points& c : cuttersIn)
        maxAbs = MaxAbs(c, maxAbs);
    const Frame frame(maxAbs);
    const Points source = frame(sourceIn);
    const Rings cutters = RingsOf(cuttersIn, frame);
    // A cutter inside the area leaves a piece with a hole, which is written
    // as its outline alone, and a later cutter may write the hole's part
    // again: such areas are not measured. So does a cutter inside that
    // touches the area's outline at vertices only (no edge runs along it):
    // the overlay may give the hole as a ring of its own there too.
    for (const Points& cutter : cutters)
    {
        bool allInside = area;
        for (const AcGePoint2d& p : cutter)
            allInside = allInside && InsideRing(source, p.x, p.y);
        bool touchingInside = area;
        for (std::size_t i = 0; touchingInside && i < cutter.size(); ++i)
        {
            const AcGePoint2d& p = cutter[i];
            const AcGePoint2d& q = cutter[(i + 1) % cutter.size()];
            const double mx = 0.5 * (p.x + q.x), my = 0.5 * (p.y + q.y);
            touchingInside = (InsideRing(source, p.x, p.y) || ChainDistance(source, true, p.x, p.y) <= frame.margin) &&
                             InsideRing(source, mx, my) && ChainDistance(source, true, mx, my) > frame.margin;
        }
        if (allInside || touchingInside)
            return;
    }
    // Areas and lengths relative to the area's first point, so that far from
    // the origin they keep their precision.
    const AcGePoint2d origin = source.front();
    double perimeter = 0.0;
    for (std::size_t i = 0; i + 1 < source.size() || (area && i < source.size()); ++i)
        perimeter += std::hypot(source[(i + 1) % source.size()].x - source[i].x,
                                source[(i + 1) % source.size()].y - source[i].y);
    double total = 0.0, own = 0.0;
    Rings rings;
    if (area)
    {
        auto ringArea = [&origin](const Points& ring) {
            double twice = 0.0;
            for (std::size_t i = 0; i < ring.size(); ++i)
            {
                const AcGePoint2d& a = ring[i];
                const AcGePoint2d& b = ring[(i + 1) % ring.size()];
                twice += (a.x - origin.x) * (b.y - origin.y) - (b.x - origin.x) * (a.y - origin.y);
            }
            return std::fabs(twice) / 2.0;
        };
        own = ringArea(source);
        for (const EntityState& piece : pieces)
        {
            rings.push_back(frame(VerticesOf(piece)));
            total += ringArea(rings.back());
        }
    }
    else
    {
        const Points chain = LineChain(source, self->second.closed);
        for (std::size_t i = 1; i < chain.size(); ++i)
            own += std::hypot(chain[i].x - chain[i - 1].x, chain[i].y - chain[i - 1].y);
        for (const EntityState& piece : pieces)
        {
            const Points p = LineChain(frame(VerticesOf(piece)), piece.closed);
            for (std::size_t i = 1; i < p.size(); ++i)
                total += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
        }
    }
    EXPECT_LE(total, own * (1 + 1e-9) + frame.margin * perimeter)
        << label << ": the pieces of " << Narrow(layer) << " hold more than it did";
    if (!area || HasSharpFeatures(sourceIn, cuttersIn))
        return;

    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    for (const AcGePoint2d& p : source)
    {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    for (int i = 0; i < kSamplesPerSide; ++i)
        for (int j = 0; j < kSamplesPerSide; ++j)
        {
            const double tx = (i + 0.5) / kSamplesPerSide, ty = (j + 0.5) / kSamplesPerSide;
            const double x = x0 * (1 - tx) + x1 * tx;
            const double y = y0 * (1 - ty) + y1 * ty;
            if (!InsideRing(source, x, y) || ChainDistance(source, true, x, y) <= frame.margin ||
                DistanceToAny(cutters, x, y) <= frame.margin)
                continue;
            int covering = 0;
            for (const Points& ring : rings)
                covering += InsideRing(ring, x, y) ? 1 : 0;
            if (covering > 1 || (f.keepInside && covering > 0 && !InsideAny(cutters, x, y)))
            {
                ADD_FAILURE() << label << ": " << covering << " piece(s) of area " << Narrow(layer) << " cover "
                              << PointText(x / frame.scale, y / frame.scale)
                              << (covering > 1 ? "" : ", which lies outside every cutter");
                return;
            }
        }
}

// Whether a trim function may erase this entity: one it takes from its
// first group and finds valid.
inline bool TrimMayErase(const FunctionInfo& f, const EntityState& was)
{
    return f.family == Family::kTrim && !was.erased && was.cls == L"AcDbPolyline" && !InvalidInFirstGroup(f, was);
}

// Entities of the snapshot are never changed in place, and erased only
// where `mayErase` allows; new entities are lightweight polylines of finite
// vertices.
inline void ExpectEntitiesKept(const Snapshot& before, const Snapshot& after,
                               const std::function<bool(int64_t, const EntityState&)>& mayErase,
                               const std::string& label)
{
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
        EXPECT_TRUE(now.SameContent(was)) << label << ": entity <" << handle << "> (" << Narrow(was.cls)
                                          << ") was changed in place";
        if (was.erased != now.erased && !mayErase(handle, was))
            ADD_FAILURE() << label << ": entity <" << handle << "> (" << Narrow(was.cls) << ", layer "
                          << Narrow(was.layer) << ") was " << (now.erased ? "erased" : "un-erased");
    }
    for (const auto& entry : after)
        if (!before.count(entry.first))
        {
            EXPECT_EQ(L"AcDbPolyline", entry.second.cls) << label << ": new entity <" << entry.first << ">";
            EXPECT_TRUE(AllFinite(VerticesOf(entry.second)))
                << label << ": new polyline <" << entry.first << "> on layer " << Narrow(entry.second.layer)
                << " has a vertex that is not a finite number";
        }
}

// The cutters a trim call takes: the valid closed polylines of its second
// group whose coordinates the plug-in accepts.
inline Rings TrimCutters(const GroupCall& call, const Snapshot& before)
{
    Rings cutters;
    for (const AcDbObjectId& id : call.groupB)
    {
        const auto found = before.find(id.handle());
        if (found == before.end())
            continue; // not an entity
        const EntityState& s = found->second;
        if (s.cls == L"AcDbPolyline" && !s.erased && s.closed && IsValidArea(VerticesOf(s)) &&
            MaxAbs(VerticesOf(s)) <= kOverflowBound)
            cutters.push_back(VerticesOf(s));
    }
    return cutters;
}

// What a call may have done to the drawing:
// - entities named in no group are left exactly as they were;
// - the union, the split and the sort change and erase nothing they were given;
// - the trim functions never edit an entity in place, never touch the
//   cutters of the second group (unless also named in the first), never
//   touch an invalid entity of the first group, and never erase a valid one
//   without keeping its material: the part outside the cutters (erase-inside
//   mode) or inside them (keep-inside mode) stays covered by live pieces;
//   exact keep-inside pieces lie within the cutters; a selection with a
//   percent writes only whole copies of areas.
// The pieces of an input are the live polylines on its layer; with
// `anyLayer` (host faults may keep properties from being copied, or pieces
// from being erased) they are every new live polyline and the input itself,
// and pieces outside the cutters are not looked for.
inline void ExpectDataSafe(const GroupCall& call, const Snapshot& before, const std::string& label,
                           bool anyLayer = false)
{
    const FunctionInfo& f = *call.function;
    const Snapshot after = TakeSnapshot();
    std::set<int64_t> inA;
    for (const AcDbObjectId& id : call.groupA)
        inA.insert(id.handle());

    const bool refused = (f.takesPercent && !call.hasPercent) || call.groupA.empty() ||
                         (f.groups == 2 && call.groupB.empty());
    ExpectEntitiesKept(
        before, after,
        [&](int64_t handle, const EntityState& was) { return !refused && inA.count(handle) && TrimMayErase(f, was); },
        label);

    if (f.family != Family::kTrim || refused)
        return;
    double percent = f.takesPercent ? call.percent : 0.0;
    if (f.takesPercent && percent == 0.0)
        percent = 1e-6;
    const bool selection = percent > 0.0;

    const Rings cutters = TrimCutters(call, before);
    if (cutters.empty())
        return;

    // What keep-inside mode writes lies inside the cutters (exact clipping;
    // a selection writes whole copies of areas). Line pieces (open) have no
    // snapping to hide behind: what either mode writes from a line lies
    // inside the cutters (keep-inside) or outside them (erase-inside) up to
    // rounding. (A host that refuses to erase keeps the outside pieces
    // written on the way.)
    if (!anyLayer)
        for (const auto& entry : after)
        {
            if (before.count(entry.first) || entry.second.erased)
                continue;
            const Points piece = VerticesOf(entry.second);
            if (!entry.second.closed)
            {
                if (MaxAbs(piece) > kOverflowBound)
                    continue;
                const std::string stray = LinePieceStrayPoint(piece, cutters, f.keepInside);
                if (!stray.empty())
                    ADD_FAILURE() << label << ": " << (f.keepInside ? "inside" : "outside") << " line piece <"
                                  << entry.first << "> on layer " << Narrow(entry.second.layer) << " has the point "
                                  << stray << (f.keepInside ? " outside every cutter" : " inside a cutter")
                                  << " beyond rounding";
                continue;
            }
            if (!f.keepInside || selection)
                continue;
            double maxAbs = MaxAbs(piece);
            for (const Points& c : cutters)
                maxAbs = MaxAbs(c, maxAbs);
            const Frame frame(maxAbs);
            const Rings scaled = RingsOf(cutters, frame);
            for (const AcGePoint2d& p : frame(piece))
                if (!InsideAny(scaled, p.x, p.y) && DistanceToAny(scaled, p.x, p.y) > frame.margin)
                {
                    ADD_FAILURE() << label << ": inside piece <" << entry.first << "> on layer "
                                  << Narrow(entry.second.layer) << " has the vertex "
                                  << PointText(p.x / frame.scale, p.y / frame.scale) << " outside every cutter";
                    break;
                }
        }

    std::set<int64_t> checked;
    for (const AcDbObjectId& id : call.groupA)
    {
        const auto found = before.find(id.handle());
        if (found == before.end())
            continue;
        const EntityState& was = found->second;
        if (!checked.insert(id.handle()).second || !TrimMayErase(f, was))
            continue;
        const Points points = VerticesOf(was);
        if (!AllFinite(points))
            continue;
        std::vector<EntityState> candidates;
        if (anyLayer)
        {
            for (const auto& entry : after)
                if (!entry.second.erased && entry.second.cls == L"AcDbPolyline" &&
                    (!before.count(entry.first) || entry.first == id.handle()))
                    candidates.push_back(entry.second);
        }
        else
            candidates = LivePolylinesOn(after, was.layer);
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
            else if (!HasSharpFeatures(points, cutters))
                ExpectAreaMaterialKept(points, cutters, f.keepInside, candidates, was.layer, label);
        }
        else
            ExpectLineMaterialKept(LineChain(points, was.closed), cutters, f.keepInside, candidates, was.layer,
                                   label);
        if (!anyLayer)
            ExpectNothingExtra(f, selection, id, after, points, cutters, label);
    }
}

// Whether an entity of the group takes part in a union: a live closed
// polyline of the exact class whose area is valid. An area whose
// coordinates reach where the geometry's products overflow may be left out
// like an invalid one.
inline bool UnionTakesPart(const EntityState& s, const Points& areaIn)
{
    return s.cls == L"AcDbPolyline" && !s.erased && s.closed && AllFinite(areaIn) && IsValidArea(areaIn) &&
           MaxAbs(areaIn) <= kOverflowBound;
}

// The trim of the other mode on the same lines (qvl_trim_2 and qvl_trim_3,
// qvl_trim_5 and qvl_trim_6); null for the selections and other functions.
inline const FunctionInfo* TrimCounterpart(const FunctionInfo& f)
{
    if (f.family != Family::kTrim || f.takesPercent)
        return nullptr;
    for (const FunctionInfo& g : Functions())
        if (g.family == Family::kTrim && !g.takesPercent && g.closedAsLine == f.closedAsLine &&
            g.keepInside != f.keepInside)
            return &g;
    return nullptr;
}

// The same call run in erase-inside mode (after: `erased`, with
// `erasedMessages` message boxes) and in keep-inside mode (`kept`) on the
// same drawing (`before`, the same handles): each valid line of the first
// group is split between the two, the lengths of its live pieces (or of
// itself, where a run left it) add up to its length. A line that keep-inside
// left as it was is not judged; one that erase-inside left as it was although
// part of it lies in a cutter must have been counted in a message.
inline void ExpectLinePartsAddUp(const GroupCall& call, const Snapshot& before, const Snapshot& erased,
                                 std::size_t erasedMessages, const Snapshot& kept, const std::string& label)
{
    const FunctionInfo& f = *call.function;
    const Rings cutters = TrimCutters(call, before);
    if (f.family != Family::kTrim || f.takesPercent || cutters.empty() || call.groupA.empty())
        return;
    std::set<int64_t> seen;
    for (const AcDbObjectId& id : call.groupA)
    {
        const auto found = before.find(id.handle());
        if (found == before.end() || !seen.insert(id.handle()).second)
            continue;
        const EntityState& was = found->second;
        if ((was.closed && !f.closedAsLine) || !TrimMayErase(f, was))
            continue;
        const Points chain = LineChain(VerticesOf(was), was.closed);
        if (!AllFinite(chain) || MaxAbs(chain) > kOverflowBound)
            continue;
        const auto stays = [&](const Snapshot& after) {
            const auto self = after.find(id.handle());
            return self != after.end() && !self->second.erased;
        };
        if (stays(kept))
            continue;
        std::size_t pieces = 0;
        const auto length = [&](const Snapshot& after) {
            double sum = 0.0;
            for (const EntityState& piece : LivePolylinesOn(after, was.layer))
            {
                sum += ChainLength(LineChain(VerticesOf(piece), piece.closed));
                ++pieces;
            }
            return sum;
        };
        const double outside = length(erased);
        const double inside = length(kept);
        const double tolerance = LinePartsTolerance(chain, cutters, pieces);
        if (stays(erased) && inside > tolerance)
        {
            EXPECT_GT(erasedMessages, 0u) << label << ": erase-inside left line " << Narrow(was.layer)
                                          << " whole and uncounted, keep-inside kept " << inside << " of it";
            continue;
        }
        const double own = ChainLength(chain);
        EXPECT_LE(std::fabs(outside + inside - own), tolerance)
            << label << ": the parts of line " << Narrow(was.layer) << " do not add up: outside " << outside
            << " + inside " << inside << ", the line " << own;
    }
}

// The union answers every valid area of its group: each lies inside one of
// the answered outlines (its own, or the merged one that took it in).
inline void ExpectUnionCoversItsAreas(const GroupCall& call, const Snapshot& before, const LispValue& answer,
                                      const std::string& label)
{
    Rings outlinesIn;
    if (answer.kind == LispValue::kList && !answer.items.empty())
        for (const LispValue& name : answer.items[0].items)
        {
            const auto* polyline = AcDbPolyline::cast(qvlhost::Drawing()->qvlPeek(IdOf(name.integer)));
            if (polyline)
                outlinesIn.push_back(VerticesOf(ReadEntity(*polyline)));
        }
    const auto takesPart = UnionTakesPart;
    // Crossings of areas are rounded at the coordinates of all the areas
    // merged: the margin follows the largest of them.
    double groupMaxAbs = 0.0;
    for (const AcDbObjectId& id : call.groupA)
    {
        const auto found = before.find(id.handle());
        if (found != before.end() && takesPart(found->second, VerticesOf(found->second)))
            groupMaxAbs = MaxAbs(VerticesOf(found->second), groupMaxAbs);
    }
    for (const AcDbObjectId& id : call.groupA)
    {
        const auto found = before.find(id.handle());
        if (found == before.end())
            continue;
        const EntityState& s = found->second;
        const Points areaIn = VerticesOf(s);
        if (!takesPart(s, areaIn))
            continue;
        const Frame frame(groupMaxAbs);
        const Points area = frame(areaIn);
        const Rings outlines = RingsOf(outlinesIn, frame);
        double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
        for (const AcGePoint2d& p : area)
        {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        for (int i = 0; i < kSamplesPerSide; ++i)
            for (int j = 0; j < kSamplesPerSide; ++j)
            {
                const double tx = (i + 0.5) / kSamplesPerSide, ty = (j + 0.5) / kSamplesPerSide;
                const double x = x0 * (1 - tx) + x1 * tx;
                const double y = y0 * (1 - ty) + y1 * ty;
                if (!InsideRing(area, x, y) || ChainDistance(area, true, x, y) <= frame.margin)
                    continue;
                if (!InsideAny(outlines, x, y))
                {
                    ADD_FAILURE() << label << ": area " << Narrow(s.layer) << " at "
                                  << PointText(x / frame.scale, y / frame.scale) << " lies in no answered outline";
                    return;
                }
            }
    }
}


// The union's answer judged by the independent measure (qvl_union_checks.h):
// nothing lost or added, no area answered alone while it overlaps another,
// no answered polygons overlapping, each new outline the union of one group
// of overlapping areas, no sliver holes. The areas that take part are the
// group's valid ones, each once however often it is named.
inline void ExpectUnionJudged(const GroupCall& call, const Snapshot& before, const LispValue& answer,
                              const std::string& label)
{
    std::vector<int64_t> handles; // the areas that take part, in group order
    std::vector<qvloracle::Polygon> areas;
    for (const AcDbObjectId& id : call.groupA)
    {
        const auto found = before.find(id.handle());
        if (found == before.end() || std::find(handles.begin(), handles.end(), id.handle()) != handles.end())
            continue;
        const Points points = VerticesOf(found->second);
        if (!UnionTakesPart(found->second, points))
            continue;
        handles.push_back(id.handle());
        qvloracle::Polygon area;
        for (const AcGePoint2d& p : points)
            area.outer.push_back({p.x, p.y});
        areas.push_back(std::move(area));
    }
    std::set<int64_t> outlineHandles, holeHandles;
    if (answer.kind == LispValue::kList && !answer.items.empty())
    {
        for (const LispValue& name : answer.items[0].items)
            outlineHandles.insert(name.integer);
        if (answer.items.size() > 1)
            for (const LispValue& name : answer.items[1].items)
                holeHandles.insert(name.integer);
    }
    qvloracle::UnionAnswerShape shape;
    for (std::size_t k = 0; k < handles.size(); ++k)
        if (outlineHandles.count(handles[k]))
            shape.own.push_back(static_cast<int>(k));
    // New outlines in the order written (handles grow), each followed by
    // its holes.
    for (int64_t handle : std::set<int64_t>(outlineHandles.begin(), outlineHandles.end()))
        if (before.count(handle) && std::find(handles.begin(), handles.end(), handle) == handles.end())
            ADD_FAILURE() << label << ": the union answers " << handle << ", which is no area taking part";
    std::set<int64_t> written;
    for (int64_t handle : outlineHandles)
        if (!before.count(handle))
            written.insert(handle);
    for (int64_t handle : holeHandles)
        if (!before.count(handle))
            written.insert(handle);
    for (int64_t handle : written)
    {
        const auto* polyline = AcDbPolyline::cast(qvlhost::Drawing()->qvlPeek(IdOf(handle)));
        if (!polyline)
            continue;
        qvloracle::Ring ring;
        for (const AcGePoint2d& p : VerticesOf(ReadEntity(*polyline)))
            ring.push_back({p.x, p.y});
        if (outlineHandles.count(handle))
            shape.outlines.push_back({ring, {}});
        else if (!shape.outlines.empty())
            shape.outlines.back().holes.push_back(ring);
        else
            ADD_FAILURE() << label << ": hole " << handle << " written before any outline";
    }
    for (const std::string& fault : qvloracle::JudgeUnion(areas, shape).faults)
        ADD_FAILURE() << label << ": union: " << fault;
}

// The sort answers every live polyline of its group (derived classes
// included) exactly as often as it was named, and nothing else.
inline void ExpectSortAnswersItsPolylines(const GroupCall& call, const Snapshot& before, const LispValue& answer,
                                          const std::string& label)
{
    std::multiset<int64_t> expected, answered;
    for (const AcDbObjectId& id : call.groupA)
    {
        const auto found = before.find(id.handle());
        if (found == before.end())
            continue;
        const EntityState& s = found->second;
        if (!s.erased && (s.cls == L"AcDbPolyline" || s.cls == L"AcDbQvlDerivedPolyline"))
            expected.insert(id.handle());
    }
    std::vector<int64_t> handles;
    CollectNames(answer, handles);
    answered.insert(handles.begin(), handles.end());
    EXPECT_TRUE(expected == answered) << label << ": the sort answered " << answered.size() << " names for "
                                      << expected.size() << " polylines of its group";
}

// The trim answers what it leaves: every polyline it wrote and left in the
// drawing is in the answer; in keep-inside mode the answer holds only such
// new polylines (the inputs are all erased or rewritten).
inline void ExpectTrimAnswersWhatItLeaves(const GroupCall& call, const Snapshot& before, const LispValue& answer,
                                          const std::string& label)
{
    std::vector<int64_t> names;
    CollectNames(answer, names);
    const std::set<int64_t> answered(names.begin(), names.end());
    for (const auto& entry : TakeSnapshot())
        if (!before.count(entry.first) && !entry.second.erased && !answered.count(entry.first))
        {
            ADD_FAILURE() << label << ": polyline <" << entry.first << "> on layer " << Narrow(entry.second.layer)
                          << " was written, left in the drawing and not answered";
        }
    if (call.function->keepInside)
        for (int64_t handle : answered)
        {
            EXPECT_FALSE(before.count(handle)) << label << ": keep-inside answered the input <" << handle << ">";
        }
}

// The split answers every face it wrote and left in the drawing, and every
// face is a closed polyline lying in a valid area of its first group that
// carries the same layer (the face's properties come from its area).
inline void ExpectSplitFacesInTheirAreas(const GroupCall& call, const Snapshot& before, const LispValue& answer,
                                         const std::string& label)
{
    std::vector<int64_t> names;
    CollectNames(answer, names);
    const std::set<int64_t> answered(names.begin(), names.end());
    for (const auto& entry : TakeSnapshot())
    {
        if (before.count(entry.first) || entry.second.erased)
            continue;
        const EntityState& face = entry.second;
        EXPECT_TRUE(answered.count(entry.first)) << label << ": face <" << entry.first << "> not answered";
        EXPECT_TRUE(face.closed) << label << ": face <" << entry.first << "> is not closed";
        const Points vertices = VerticesOf(face);
        bool inSomeArea = false;
        for (const AcDbObjectId& id : call.groupA)
        {
            const auto found = before.find(id.handle());
            if (found == before.end() || inSomeArea)
                continue;
            const EntityState& area = found->second;
            const Points ring = VerticesOf(area);
            if (area.cls != L"AcDbPolyline" || !area.closed || area.layer != face.layer || !AllFinite(ring) ||
                !IsValidArea(ring))
                continue;
            const Frame frame(MaxAbs(ring, MaxAbs(vertices)));
            const Points scaledRing = frame(ring);
            bool all = true;
            for (const AcGePoint2d& p : frame(vertices))
                all = all && (InsideRing(scaledRing, p.x, p.y) || ChainDistance(scaledRing, true, p.x, p.y) <= frame.margin);
            inSomeArea = all;
        }
        EXPECT_TRUE(inSomeArea) << label << ": face <" << entry.first << "> on layer " << Narrow(face.layer)
                                << " lies in no valid area of its group with that layer";
    }
}

// Runs one call given by its groups on the current drawing and checks
// everything above. With `hostFaults` the host fails some operations on
// purpose: pieces may then miss their properties, and the union and sort
// answers may miss what the host refused, so only the data is checked.
inline CallOutcome RunGroupCall(qvlhost::Module& module, const GroupCall& call, const std::string& label,
                                bool hostFaults = false)
{
    const Snapshot before = TakeSnapshot();
    Chain chain;
    call.Write(chain);
    const std::string full = label + " " + Narrow(call.function->name) + " " + chain.text();
    const CallOutcome outcome = InvokeChecked(module, call.function->code, chain.get(), full);
    qvlhost::ClearFaults(); // the checks read the drawing
    ExpectDataSafe(call, before, full, hostFaults);
    const bool refused = call.groupA.empty() || (call.function->groups == 2 && call.groupB.empty());
    if (!refused && !hostFaults && call.function->family == Family::kUnion)
        ExpectUnionCoversItsAreas(call, before, outcome.answer, full);
    if (!refused && !hostFaults && call.function->family == Family::kSort)
        ExpectSortAnswersItsPolylines(call, before, outcome.answer, full);
    if (!refused && !hostFaults && call.function->family == Family::kTrim &&
        !(call.function->takesPercent && !call.hasPercent))
        ExpectTrimAnswersWhatItLeaves(call, before, outcome.answer, full);
    if (!refused && !hostFaults && call.function->family == Family::kSplit)
        ExpectSplitFacesInTheirAreas(call, before, outcome.answer, full);
    return outcome;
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
