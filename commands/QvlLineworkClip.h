// Cutting linework to an area without the geometry library's overlay: a
// segment is cut to a rectangle with crossings computed in double-double
// arithmetic (so that a segment reaching very far keeps the precision of the
// rectangle), and to the area's outline by crossing parameters taken
// relative to a local origin; each piece between crossings is judged by its
// midpoint.

#ifndef QVL_LINEWORK_CLIP_H
#define QVL_LINEWORK_CLIP_H

#include <utility>
#include <vector>

#include "QvlCommon.h"

// How far the coordinates of a segment cut to a rectangle may reach: beyond
// it the crossings with the rectangle's sides are not placed within 1e-9.
constexpr double kClipMaxReach = 1e21;

enum class QvlBoxClip
{
    kInside,   // a-b now holds the part of the segment in the box
    kOutside,  // no part of the segment lies in the box
    kTooFar,   // the segment reaches too far to be placed precisely
};

// Cuts the segment a-b to the box. The crossings with the box's sides are
// the points of the segment's line at the side's coordinate, computed to
// about 1e-30 of the segment's reach; ends inside the box are kept as they
// are.
QvlBoxClip ClipSegmentToBox(const QvlBox& box, QvlPoint& a, QvlPoint& b);

// The outline of one area (one ring without holes), ready for cutting
// segments that lie in the rectangle around it.
class CQvlAreaClipper
{
public:
    explicit CQvlAreaClipper(const QvlRing& ring);

    // The pieces of a-b that lie in the area's interior, each a maximal run
    // between crossings with the outline; pieces along the outline are not
    // among them.
    void InsidePieces(const QvlPoint& a, const QvlPoint& b, std::vector<std::pair<QvlPoint, QvlPoint>>& pieces) const;

    // True when some piece of a-b lies in the area's interior.
    bool ReachesInterior(const QvlPoint& a, const QvlPoint& b) const;

    // True when p lies inside the area or within tol of its outline.
    bool InsideOrNear(const QvlPoint& p, double tol) const;

private:
    enum class Where
    {
        kInside,
        kOnOutline,
        kOutside
    };
    struct Local
    {
        double x, y;
    };
    Local ToLocal(const QvlPoint& p) const { return {p.x() - m_origin.x(), p.y() - m_origin.y()}; }
    Where Classify(Local p) const;
    bool NearOutline(Local p, double tol) const;
    // Walks the runs of a-b between crossings; calls take(t0, t1) for each
    // maximal run inside, in order along a-b.
    template <class Take>
    void InsideRuns(const QvlPoint& a, const QvlPoint& b, Take take) const;

    QvlPoint m_origin;
    std::vector<Local> m_ring; // closed: the last point repeats the first
    QvlBoxIndex m_edges;       // box of edge i, i
    double m_eps;              // below this a point lies on the outline
    double m_maxX;             // of the ring, local
};

#endif
