#include "QvlCoverageWalk.h"

#include <algorithm>
#include <cstdint>

#include "QvlUnion.h"

namespace
{

constexpr std::uint32_t kNotHeld = UINT32_MAX;

// The sign of the cross product of (to - from) with the direction of the
// move (1, h): h (to.x - from.x) - (to.y - from.y). The difference of two
// doubles keeps its sign, so this is exact; 0 only when the points are one.
int SignAgainstMove(const QvlPoint& from, const QvlPoint& to)
{
    if (to.y() != from.y())
        return to.y() > from.y() ? -1 : 1;
    return to.x() > from.x() ? 1 : to.x() < from.x() ? -1 : 0;
}

// The side of the moved point x of the fixed line u->w.
int SideOfMovedPoint(const QvlPoint& u, const QvlPoint& w, const QvlPoint& x)
{
    const int o = OrientationSign(u, w, x);
    return o != 0 ? o : SignAgainstMove(u, w);
}

// The side of the fixed point x of the line a->b, both ends moved.
int SideOfFixedPoint(const QvlPoint& a, const QvlPoint& b, const QvlPoint& x)
{
    const int o = OrientationSign(a, b, x);
    return o != 0 ? o : -SignAgainstMove(a, b);
}

} // namespace

bool MovedStepCrosses(const QvlPoint& a, const QvlPoint& b, const QvlPoint& u, const QvlPoint& w)
{
    if ((u.x() == w.x() && u.y() == w.y()) || (a.x() == b.x() && a.y() == b.y()))
        return false;
    // Boxes strictly apart: the moved step cannot reach the edge.
    if (std::max(a.x(), b.x()) < std::min(u.x(), w.x()) || std::max(u.x(), w.x()) < std::min(a.x(), b.x()) ||
        std::max(a.y(), b.y()) < std::min(u.y(), w.y()) || std::max(u.y(), w.y()) < std::min(a.y(), b.y()))
        return false;
    return SideOfFixedPoint(a, b, u) != SideOfFixedPoint(a, b, w) &&
           SideOfMovedPoint(u, w, a) != SideOfMovedPoint(u, w, b);
}

QvlCoverageWalk::QvlCoverageWalk(std::size_t owners, const QvlPoint& start) : m_at(start), m_position(owners, kNotHeld)
{
}

void QvlCoverageWalk::Toggle(std::uint32_t owner)
{
    std::uint32_t& at = m_position[owner];
    if (at == kNotHeld)
    {
        at = static_cast<std::uint32_t>(m_holding.size());
        m_holding.push_back(owner);
        return;
    }
    const std::uint32_t last = m_holding.back();
    m_holding[at] = last;
    m_position[last] = at;
    m_holding.pop_back();
    m_position[owner] = kNotHeld;
}
