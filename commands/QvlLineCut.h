// Cutting a line by one cutter area into the stretches outside and inside it.
//
// The line is split at its crossings with the cutter's rings and each stretch
// is judged by its middle point: a stretch within the rounding of the cutter's
// boundary (running along an edge) counts as inside, so that the inside and
// the outside part of a line always add up to the line, whichever of the two
// a call keeps. Every segment of the line is first cut to the rectangle
// around the cutter, and the crossings are computed relative to the cut
// segment's first point: a line far longer than the cutter, or far from the
// origin, is cut with the precision of its own and the nearby edges'
// coordinates.
#pragma once

#include <list>
#include <vector>

#include "QvlCommon.h"

// Cuts the segment a-b to the box: false when nothing of it lies in the box.
// A clipped end is computed from the segment's end nearer to the box side it
// lies on, so that its rounding is that of the coordinates near the box, not
// of a far end.
// With `rounding`, also tells how far a clipped end may lie from the line a-b
// through rounding.
bool ClipSegmentToBoxFromNearEnd(const QvlBox& box, QvlPoint& a, QvlPoint& b, double* rounding = nullptr);

class CQvlLineCutter
{
public:
    // The cutter must be a valid area (oriented and closed).
    explicit CQvlLineCutter(const QvlPolygon& cutter);

    struct Parts
    {
        std::list<QvlLinestring> outside; // in order along the line
        std::list<QvlLinestring> inside;
        // Some stretch or point of the line lies on or in the cutter.
        bool meets = false;
    };

    // Cuts the line (an open chain; a closed polyline taken as a line repeats
    // its first point at the end) into maximal stretches outside and inside.
    void Cut(const QvlLinestring& line, Parts& parts) const;

    // Checks the parts by means of their own: every vertex and every
    // segment's middle of an inside piece lies in the cutter, of an outside
    // piece not in its interior, each up to the rounding of the piece's and
    // the nearby edges' coordinates, and the parts' lengths add up to the
    // line's.
    bool PartsAreSound(const QvlLinestring& line, const Parts& parts) const;


private:
    struct Edge
    {
        QvlPoint a;
        QvlPoint b;
    };
    // An edge cut to the neighbourhood of a segment or a point, with the
    // rounding of its cut ends.
    struct ClippedEdge
    {
        QvlPoint a;
        QvlPoint b;
        double rounding;
    };

    // The parameters (0 and 1 included, ascending) at which the segment a-b
    // meets or leaves the cutter's boundary.
    void CutSegment(const QvlPoint& a, const QvlPoint& b, std::vector<double>& ts) const;
    // Whether the point lies within the rounding (that many units in the
    // last place of its own and the nearby edges' coordinates) from the
    // cutter's boundary.
    bool OnBoundary(const QvlPoint& at, double ulps) const;
    // Crossing number of the point.
    bool Inside(const QvlPoint& at) const;
    // Calls visit(edge) for the edges that meet the box grown by `grow`,
    // each cut to that box, until it answers true.
    template <class Visit>
    void EdgesNear(const QvlBox& box, double grow, Visit&& visit) const;
    // How far around a point or segment of this magnitude edges are cut.
    static double Neighbourhood(double magnitude);

    QvlPolygon m_cutter;
    QvlBox m_box;    // the cutter's rectangle, grown
    double m_maxAbs; // the cutter's largest coordinate
    std::vector<Edge> m_edges;
    QvlBoxIndex m_edgeIndex;
};
