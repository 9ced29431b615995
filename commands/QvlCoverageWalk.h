// Which areas hold a point, carried along a path of steps: each boundary a
// step crosses takes its area in or out, so a point costs the edges near
// the step to it, not a ray across every boundary around it (deeply nested
// areas would make that a cost per point of the nesting depth).
//
// Points on a boundary, and steps through vertices or along edges, are
// resolved by a symbolic perturbation: every point of the path is taken as
// moved by e * (1, h), e and h positive and smaller than any difference of
// the coordinates can tell (h smaller still than e). The moved path meets
// no vertex and runs along no edge, so each step's crossings are proper
// and are decided exactly (orientation signs of the points as given). A
// point on no boundary is held by an area exactly when the moved point is;
// a point on an area's boundary gets one consistent answer, whichever way
// the walk came.
#pragma once

#include <cstdint>
#include <vector>

#include "QvlCommon.h"

// An edge of an area's boundary (any ring), with the area it belongs to.
struct QvlOwnedEdge
{
    QvlPoint p, q;
    std::uint32_t owner;
};

// Whether the step a->b, moved as above, crosses the edge u-w (an edge of
// no length is never crossed). Exact.
bool MovedStepCrosses(const QvlPoint& a, const QvlPoint& b, const QvlPoint& u, const QvlPoint& w);

class QvlCoverageWalk
{
public:
    // Starts at `start`, which lies outside all the areas (owners below
    // `owners`).
    QvlCoverageWalk(std::size_t owners, const QvlPoint& start);

    // Steps to `to`. `candidates(a, b, visit)` calls visit(edge) at least
    // for every edge that meets the closed segment a-b (the edges whose
    // boxes meet its box, say), and for any others it likes.
    template <class Candidates>
    void MoveTo(const QvlPoint& to, const Candidates& candidates)
    {
        const QvlPoint a = m_at;
        if (a.x() == to.x() && a.y() == to.y())
            return;
        m_at = to;
        candidates(a, to, [&](const QvlOwnedEdge& f) {
            if (MovedStepCrosses(a, to, f.p, f.q))
                Toggle(f.owner);
        });
    }

    const QvlPoint& At() const { return m_at; }

    // The owners holding the point reached, in no particular order.
    const std::vector<std::uint32_t>& Holding() const { return m_holding; }

private:
    void Toggle(std::uint32_t owner);

    QvlPoint m_at;
    std::vector<std::uint32_t> m_position; // of each owner in m_holding, or none
    std::vector<std::uint32_t> m_holding;
};
