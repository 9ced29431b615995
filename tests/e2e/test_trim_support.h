// Helpers of the trim and selection tests: reading the answer and the
// entities the functions wrote, and geometry computed on the test's side.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"

namespace qvltrimtest
{

using qvlhost::LispValue;
using Points = std::vector<AcGePoint2d>;

// The entity ids of a flat answer list (none for nil).
inline std::vector<AcDbObjectId> AnswerIds()
{
    std::vector<AcDbObjectId> ids;
    const LispValue answer = qvlhost::Answer();
    if (answer.kind != LispValue::kList)
        return ids;
    for (const LispValue& item : answer.items)
    {
        EXPECT_EQ(LispValue::kEname, item.kind);
        ids.push_back(qvlhost::Drawing()->qvlIdFromHandle(item.integer));
    }
    return ids;
}

inline const AcDbPolyline* Peek(AcDbObjectId id)
{
    return AcDbPolyline::cast(qvlhost::Drawing()->qvlPeek(id));
}

inline bool IsClosed(AcDbObjectId id)
{
    const AcDbPolyline* p = Peek(id);
    return p && p->isClosed();
}

// Shoelace area of the polyline's vertices (absolute).
inline double AreaOf(const Points& pts)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i)
    {
        const AcGePoint2d& a = pts[i];
        const AcGePoint2d& b = pts[(i + 1) % pts.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2.0;
}

inline double AreaOf(AcDbObjectId id)
{
    return AreaOf(qvltest::Vertices(id));
}

inline double TotalArea(const std::vector<AcDbObjectId>& ids)
{
    double sum = 0.0;
    for (const AcDbObjectId& id : ids)
        sum += AreaOf(id);
    return sum;
}

// Length of the open chain of vertices.
inline double LengthOf(AcDbObjectId id)
{
    const Points pts = qvltest::Vertices(id);
    double sum = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        sum += pts[i - 1].distanceTo(pts[i]);
    return sum;
}

inline double TotalLength(const std::vector<AcDbObjectId>& ids)
{
    double sum = 0.0;
    for (const AcDbObjectId& id : ids)
        sum += LengthOf(id);
    return sum;
}

inline std::string Describe(const Points& pts)
{
    std::string s;
    for (const AcGePoint2d& p : pts)
        s += "(" + std::to_string(p.x) + " " + std::to_string(p.y) + ")";
    return s;
}

// The same closed ring: equal vertices in the same cyclic order, from any
// start and in either direction.
inline bool SameRing(const Points& actual, const Points& expected, double tol = 1e-9)
{
    const std::size_t n = expected.size();
    if (actual.size() != n)
        return false;
    for (std::size_t start = 0; start < n; ++start)
        for (int dir : {1, -1})
        {
            bool same = true;
            for (std::size_t i = 0; i < n && same; ++i)
            {
                const std::size_t j = dir > 0 ? (start + i) % n : (start + n - i) % n;
                same = actual[j].distanceTo(expected[i]) <= tol;
            }
            if (same)
                return true;
        }
    return false;
}

// The same open chain, in either direction.
inline bool SameChain(const Points& actual, const Points& expected, double tol = 1e-9)
{
    if (actual.size() != expected.size())
        return false;
    bool forward = true, backward = true;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        forward = forward && actual[i].distanceTo(expected[i]) <= tol;
        backward = backward && actual[actual.size() - 1 - i].distanceTo(expected[i]) <= tol;
    }
    return forward || backward;
}

// The strings stored under key in the entity's extension dictionary;
// `found` tells whether there is such an entry.
inline std::vector<std::wstring> ExtensionEntry(AcDbObjectId id, const std::wstring& key, bool& found)
{
    found = false;
    AcDbDatabase* db = qvlhost::Drawing();
    const AcDbObject* object = db->qvlPeek(id);
    if (!object || object->extensionDictionary().isNull())
        return {};
    const auto* dict = AcDbDictionary::cast(db->qvlPeek(object->extensionDictionary()));
    if (!dict)
        return {};
    for (const auto& entry : dict->qvlEntries())
        if (entry.first == key)
        {
            const auto* record = AcDbXrecord::cast(db->qvlPeek(entry.second));
            found = record != nullptr;
            return record ? record->data() : std::vector<std::wstring>();
        }
    return {};
}

inline AcDbObjectId AddArea(const Points& pts)
{
    return qvltest::AddPolyline(pts, true);
}

inline AcDbObjectId AddLine(const Points& pts)
{
    return qvltest::AddPolyline(pts, false);
}

inline Points Rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline Points Translated(const Points& pts, double dx, double dy)
{
    Points out;
    for (const AcGePoint2d& p : pts)
        out.emplace_back(p.x + dx, p.y + dy);
    return out;
}

inline std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

} // namespace qvltrimtest
