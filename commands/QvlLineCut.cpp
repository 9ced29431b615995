// Cutting a line by one cutter area.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "QvlLineCut.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "QvlOverlayCheck.h"

namespace
{

// Units in the last place of the cutter's and the line's coordinates within
// which a point counts as lying on the cutter's boundary when the line is cut;
// the check of the parts allows four times as much (a stretch judged by its
// middle point may end twice as far from the boundary).
constexpr double kClassifyUlps = 8.0;
constexpr double kCheckUlps = 4.0 * kClassifyUlps;
// The rectangle around the cutter to which the line's segments are cut is
// grown by this much, and by a billionth of the cutter's largest coordinate.
constexpr double kBoxMargin = 1.0;

double Cross(double ux, double uy, double vx, double vy)
{
    return ux * vy - uy * vx;
}

double MaxAbs(const QvlPoint& p)
{
    return std::max(std::fabs(p.x()), std::fabs(p.y()));
}

QvlPoint Minus(const QvlPoint& p, const QvlPoint& origin)
{
    return QvlPoint(p.x() - origin.x(), p.y() - origin.y());
}

QvlPoint Plus(const QvlPoint& p, const QvlPoint& origin)
{
    return QvlPoint(p.x() + origin.x(), p.y() + origin.y());
}

bool SamePoint(const QvlPoint& p, const QvlPoint& q)
{
    return p.x() == q.x() && p.y() == q.y();
}

double SegmentDistance(const QvlPoint& a, const QvlPoint& b, const QvlPoint& p)
{
    const double ux = b.x() - a.x(), uy = b.y() - a.y();
    const double px = p.x() - a.x(), py = p.y() - a.y();
    const double len2 = ux * ux + uy * uy;
    double t = len2 > 0.0 ? (px * ux + py * uy) / len2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(px - t * ux, py - t * uy);
}

double Clamp01(double t)
{
    return std::isnan(t) ? 0.0 : std::min(1.0, std::max(0.0, t));
}

int Side(double distance, double tolerance)
{
    if (std::fabs(distance) <= tolerance)
        return 0;
    return distance > 0.0 ? 1 : -1;
}

// One stretch of the line between two split points.
struct Stretch
{
    QvlPoint from;
    QvlPoint to;
    bool inside;
    bool tiny;       // no longer than the rounding of its coordinates
    bool toIsVertex; // `to` is a vertex of the line
};

} // namespace

bool ClipSegmentToBoxFromNearEnd(const QvlBox& box, QvlPoint& a, QvlPoint& b, double* rounding)
{
    const double x0 = a.x(), y0 = a.y();
    const double dx = b.x() - x0, dy = b.y() - y0;
    double t0 = 0.0, t1 = 1.0;
    // Which side bounds each end: 0 none, 1 x = min, 2 x = max, 3 y = min,
    // 4 y = max.
    int side0 = 0, side1 = 0;
    auto clip = [&](double p, double q, int side) {
        if (p == 0.0)
            return q >= 0.0;
        const double r = q / p;
        if (p < 0.0)
        {
            if (r > t1)
                return false;
            if (r > t0)
                t0 = r, side0 = side;
        }
        else
        {
            if (r < t0)
                return false;
            if (r < t1)
                t1 = r, side1 = side;
        }
        return true;
    };
    if (!clip(-dx, x0 - box.min_corner().x(), 1) || !clip(dx, box.max_corner().x() - x0, 2) ||
        !clip(-dy, y0 - box.min_corner().y(), 3) || !clip(dy, box.max_corner().y() - y0, 4))
        return false;
    // The point of the line a-b on the box side: the side's coordinate
    // itself, and the other one moved from the end nearer to the side.
    double error = 0.0;
    auto onSide = [&](int side) {
        const bool vertical = side == 1 || side == 2;
        const double c = side == 1   ? box.min_corner().x()
                         : side == 2 ? box.max_corner().x()
                         : side == 3 ? box.min_corner().y()
                                     : box.max_corner().y();
        const QvlPoint& near = vertical ? (std::fabs(c - a.x()) <= std::fabs(c - b.x()) ? a : b)
                                        : (std::fabs(c - a.y()) <= std::fabs(c - b.y()) ? a : b);
        const double step = vertical ? (c - near.x()) * (dy / dx) : (c - near.y()) * (dx / dy);
        const double from = vertical ? near.y() : near.x();
        error = std::max(error, 4.0 * DBL_EPSILON * (std::fabs(from) + std::fabs(step)));
        return vertical ? QvlPoint(c, from + step) : QvlPoint(from + step, c);
    };
    const QvlPoint start = side0 != 0 ? onSide(side0) : a;
    const QvlPoint end = side1 != 0 ? onSide(side1) : b;
    a = start;
    b = end;
    if (rounding)
        *rounding = error;
    return true;
}

CQvlLineCutter::CQvlLineCutter(const QvlPolygon& cutter) : m_cutter(cutter)
{
    QvlBox box;
    bg::envelope(cutter.outer(), box);
    m_maxAbs = 0.0;
    std::vector<QvlBoxValue> boxes;
    auto addRing = [&](const QvlRing& ring) {
        for (std::size_t i = 1; i < ring.size(); ++i)
        {
            const QvlPoint& a = ring[i - 1];
            const QvlPoint& b = ring[i];
            m_maxAbs = std::max({m_maxAbs, MaxAbs(a), MaxAbs(b)});
            if (SamePoint(a, b))
                continue;
            boxes.emplace_back(QvlBox(QvlPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                      QvlPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))),
                               m_edges.size());
            m_edges.push_back(Edge{a, b});
        }
    };
    addRing(cutter.outer());
    for (const QvlRing& hole : cutter.inners())
        addRing(hole);
    m_edgeIndex = QvlBoxIndex(boxes.begin(), boxes.end());
    const double margin = std::max(kBoxMargin, 1e-9 * m_maxAbs);
    m_box = QvlBox(QvlPoint(box.min_corner().x() - margin, box.min_corner().y() - margin),
                   QvlPoint(box.max_corner().x() + margin, box.max_corner().y() + margin));
}

double CQvlLineCutter::Neighbourhood(double magnitude)
{
    return kBoxMargin + 1e-9 * magnitude;
}

template <class Visit>
void CQvlLineCutter::EdgesNear(const QvlBox& box, double grow, Visit&& visit) const
{
    const QvlBox query(QvlPoint(box.min_corner().x() - grow, box.min_corner().y() - grow),
                       QvlPoint(box.max_corner().x() + grow, box.max_corner().y() + grow));
    std::vector<QvlBoxValue> hits;
    m_edgeIndex.query(bgi::intersects(query), std::back_inserter(hits));
    for (const QvlBoxValue& hit : hits)
    {
        // The edge cut to the box: a long edge is judged by its points near
        // the box, at their own precision.
        ClippedEdge edge{m_edges[hit.second].a, m_edges[hit.second].b, 0.0};
        if (!ClipSegmentToBoxFromNearEnd(query, edge.a, edge.b, &edge.rounding))
            continue;
        edge.rounding += DBL_EPSILON * std::max(MaxAbs(edge.a), MaxAbs(edge.b));
        if (visit(edge))
            return;
    }
}

void CQvlLineCutter::CutSegment(const QvlPoint& a, const QvlPoint& b, std::vector<double>& ts) const
{
    ts.clear();
    ts.push_back(0.0);
    ts.push_back(1.0);
    // Relative to a.
    const double ux = b.x() - a.x(), uy = b.y() - a.y();
    const double len2 = ux * ux + uy * uy;
    const double len = std::sqrt(len2);
    if (!(len > 0.0))
        return;
    const double magnitude = std::max(MaxAbs(a), MaxAbs(b));
    const QvlBox box(QvlPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                     QvlPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    EdgesNear(box, Neighbourhood(magnitude), [&](const ClippedEdge& edge) {
        const QvlPoint c = Minus(edge.a, a), d = Minus(edge.b, a);
        const double tol = kClassifyUlps * (DBL_EPSILON * magnitude + edge.rounding);
        const double wx = d.x() - c.x(), wy = d.y() - c.y();
        const double lenW = std::hypot(wx, wy);
        if (!(lenW > 0.0))
            return false;
        // Signed distances of the edge's ends from the segment's line and of
        // the segment's ends from the edge's line.
        const double hc = Cross(ux, uy, c.x(), c.y()) / len;
        const double hd = Cross(ux, uy, d.x(), d.y()) / len;
        const double oa = Cross(wx, wy, -c.x(), -c.y());
        const double ob = Cross(wx, wy, ux - c.x(), uy - c.y());
        const double ha = oa / lenW, hb = ob / lenW;
        const double tc = (c.x() * ux + c.y() * uy) / len2;
        const double td = (d.x() * ux + d.y() * uy) / len2;
        const int sc = Side(hc, tol), sd = Side(hd, tol), sa = Side(ha, tol), sb = Side(hb, tol);
        if ((sc == 0 && sd == 0) || (sa == 0 && sb == 0))
        {
            // Along each other: the stretch they share ends at the
            // projections of the edge's ends.
            ts.push_back(Clamp01(tc));
            ts.push_back(Clamp01(td));
            return false;
        }
        if (sc * sd > 0 || sa * sb > 0)
            return false;
        if (sc == 0)
            ts.push_back(Clamp01(tc));
        if (sd == 0)
            ts.push_back(Clamp01(td));
        if (oa != ob)
            ts.push_back(Clamp01(oa / (oa - ob)));
        return false;
    });
    std::sort(ts.begin(), ts.end());
    ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
}

bool CQvlLineCutter::OnBoundary(const QvlPoint& at, double ulps) const
{
    const double magnitude = MaxAbs(at);
    bool on = false;
    EdgesNear(QvlBox(at, at), Neighbourhood(magnitude), [&](const ClippedEdge& edge) {
        on = SegmentDistance(Minus(edge.a, at), Minus(edge.b, at), QvlPoint(0.0, 0.0)) <=
             ulps * (DBL_EPSILON * magnitude + edge.rounding);
        return on;
    });
    return on;
}

bool CQvlLineCutter::Inside(const QvlPoint& at) const
{
    // Crossing number of the ray from the point to the right, over all
    // rings; the edges are cut to a band around the ray, which keeps every
    // crossing of the ray's line right of the point.
    const QvlBox ray(at, QvlPoint(std::max(at.x(), m_box.max_corner().x()), at.y()));
    bool inside = false;
    EdgesNear(ray, Neighbourhood(MaxAbs(at)), [&](const ClippedEdge& edge) {
        const QvlPoint c = Minus(edge.a, at), d = Minus(edge.b, at);
        if ((c.y() > 0.0) != (d.y() > 0.0))
        {
            const double o = Cross(d.x() - c.x(), d.y() - c.y(), -c.x(), -c.y());
            if (d.y() > c.y() ? o > 0.0 : o < 0.0)
                inside = !inside;
        }
        return false;
    });
    return inside;
}

void CQvlLineCutter::Cut(const QvlLinestring& line, Parts& parts) const
{
    parts = Parts();
    std::vector<Stretch> stretches;
    std::vector<double> ts;
    for (std::size_t k = 1; k < line.size(); ++k)
    {
        const QvlPoint& A = line[k - 1];
        const QvlPoint& B = line[k];
        if (SamePoint(A, B))
            continue;
        QvlPoint a = A, b = B;
        if (!ClipSegmentToBoxFromNearEnd(m_box, a, b))
        {
            stretches.push_back(Stretch{A, B, false, false, true});
            continue;
        }
        if (!SamePoint(A, a))
            stretches.push_back(Stretch{A, a, false, false, false});
        // The split points relative to a, distinct and in order, from a to b
        // exactly.
        CutSegment(a, b, ts);
        const QvlPoint lb = Minus(b, a);
        std::vector<QvlPoint> local{QvlPoint(0.0, 0.0)};
        for (std::size_t i = 1; i + 1 < ts.size(); ++i)
        {
            const QvlPoint p(ts[i] * lb.x(), ts[i] * lb.y());
            if (!SamePoint(p, local.back()))
                local.push_back(p);
        }
        if (local.size() > 1 && SamePoint(local.back(), lb))
            local.pop_back();
        local.push_back(lb);
        for (const QvlPoint& p : local)
            if (OnBoundary(Plus(p, a), kClassifyUlps))
                parts.meets = true;
        const double tinyLength = kClassifyUlps * DBL_EPSILON * std::max(MaxAbs(a), MaxAbs(b));
        for (std::size_t i = 1; i < local.size(); ++i)
        {
            const QvlPoint& p = local[i - 1];
            const QvlPoint& q = local[i];
            const QvlPoint mid(0.5 * (p.x() + q.x()), 0.5 * (p.y() + q.y()));
            const QvlPoint at = Plus(mid, a);
            const bool inside = OnBoundary(at, kClassifyUlps) || Inside(at);
            const bool tiny = std::hypot(q.x() - p.x(), q.y() - p.y()) <= tinyLength;
            const bool last = i + 1 == local.size();
            const QvlPoint from = i == 1 ? a : Plus(p, a);
            const QvlPoint to = last ? b : Plus(q, a);
            stretches.push_back(Stretch{from, to, inside, tiny, last && SamePoint(b, B)});
            parts.meets = parts.meets || inside;
        }
        if (!SamePoint(b, B))
            stretches.push_back(Stretch{b, B, false, false, true});
    }
    if (stretches.empty())
        return;

    // A stretch no longer than its rounding takes the side of the stretch
    // before it (the first ones that of the first longer one).
    const auto firstLong =
        std::find_if(stretches.begin(), stretches.end(), [](const Stretch& s) { return !s.tiny; });
    if (firstLong != stretches.end())
    {
        bool side = firstLong->inside;
        for (Stretch& s : stretches)
        {
            if (s.tiny)
                s.inside = side;
            side = s.inside;
        }
    }

    // Maximal runs of one side; split points inside a run are dropped.
    QvlLinestring chain{stretches.front().from};
    bool side = stretches.front().inside;
    auto emit = [&parts](QvlLinestring& run, bool inside) {
        if (run.size() >= 2)
            (inside ? parts.inside : parts.outside).push_back(std::move(run));
        run.clear();
    };
    for (const Stretch& s : stretches)
    {
        if (s.inside != side)
        {
            if (!SamePoint(chain.back(), s.from))
                chain.push_back(s.from);
            emit(chain, side);
            chain.push_back(s.from);
            side = s.inside;
        }
        if (s.toIsVertex && !SamePoint(chain.back(), s.to))
            chain.push_back(s.to);
    }
    if (!SamePoint(chain.back(), stretches.back().to))
        chain.push_back(stretches.back().to);
    emit(chain, side);
}

bool CQvlLineCutter::PartsAreSound(const QvlLinestring& line, const Parts& parts) const
{
    // Each point is judged relative to itself: by the geometry library's
    // point-in-polygon test on the moved cutter and by the crossing number,
    // and by the distance to the nearest edges for the points on the
    // boundary.
    QvlPolygon moved = m_cutter;
    auto sound = [&](const QvlPoint& at, bool wantInside) {
        if (!wantInside && !bg::covered_by(at, m_box))
            return true;
        if (OnBoundary(at, kCheckUlps))
            return true;
        auto move = [&at](const QvlRing& from, QvlRing& to) {
            for (std::size_t i = 0; i < from.size(); ++i)
                to[i] = Minus(from[i], at);
        };
        move(m_cutter.outer(), moved.outer());
        for (std::size_t h = 0; h < m_cutter.inners().size(); ++h)
            move(m_cutter.inners()[h], moved.inners()[h]);
        const QvlPoint zero(0.0, 0.0);
        // Both tests must agree (far from a cutter reaching far beyond the
        // point the library's own may not).
        return wantInside ? bg::covered_by(zero, moved) && Inside(at) : !bg::within(zero, moved) && !Inside(at);
    };
    auto judge = [&](const QvlLinestring& piece, bool wantInside) {
        for (std::size_t i = 0; i < piece.size(); ++i)
        {
            if (!sound(piece[i], wantInside))
                return false;
            if (i + 1 < piece.size() &&
                !sound(QvlPoint(0.5 * (piece[i].x() + piece[i + 1].x()), 0.5 * (piece[i].y() + piece[i + 1].y())),
                       wantInside))
                return false;
        }
        return true;
    };
    for (const QvlLinestring& piece : parts.inside)
        if (!judge(piece, true))
            return false;
    for (const QvlLinestring& piece : parts.outside)
        if (!judge(piece, false))
            return false;

    const double length = bg::length(line);
    const double inside = TotalLength(parts.inside);
    const double outside = TotalLength(parts.outside);
    const std::size_t pieces = parts.inside.size() + parts.outside.size();
    if (pieces <= 1)
        return std::fabs(inside + outside - length) <= kCheckUlps * DBL_EPSILON * length;
    const QvlLengthFrame frame = LengthFrameFor(line, m_cutter, pieces);
    if (!LengthCheckResolves(frame, length))
        return false;
    return inside <= length + frame.tolerance && outside <= length + frame.tolerance &&
           std::fabs(inside + outside - length) <= frame.tolerance;
}
