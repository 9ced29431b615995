// Seeded layouts of areas for the union's differential sweep: the kinds of
// drawing where merging areas goes wrong (shared edges and corners, frames
// and plugs, nested and interleaved shapes, holes filled later, edges
// nearly along each other, duplicates, chains, turned shapes), each drawn
// small and at a random scale, moved to a far origin and shuffled.
//
// Touching is drawn exactly: areas that share an edge or a corner are made
// from the same computed points, so they share exactly nothing; areas that
// are meant to overlap do so by a margin far beyond rounding, except in the
// nearly-collinear layouts, whose point is to come close.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qvl_robust_checks.h"
#include "qvl_union_oracle.h"

namespace qvlunion
{

using qvloracle::Pt;
using qvloracle::Ring;
using qvlrobust::Random;

enum class LayoutKind
{
    kTouchingGrid,
    kFramesAndPlugs,
    kCombs,
    kNestedL,
    kSpiral,
    kFilledHoles,
    kNearlyCollinear,
    kDuplicates,
    kChain,
    kTiltedClusters,
    kDiagonalTouching,
    kRotatedRows,
    kCount
};

inline const char* LayoutName(LayoutKind kind)
{
    static const char* const names[] = {"touching grid", "frames and plugs", "combs", "nested L shapes",
                                        "spiral",        "filled holes",     "nearly collinear", "duplicates",
                                        "chain",         "tilted clusters",  "diagonal touching", "rotated rows"};
    return names[static_cast<int>(kind)];
}

// Places points: scaled, turned by an angle about the local origin, then
// moved to the origin of the draw.
struct Placement
{
    double scale = 1.0;
    double angle = 0.0;
    double ox = 0.0, oy = 0.0;
    Pt operator()(double x, double y) const
    {
        const double c = std::cos(angle), s = std::sin(angle);
        const double u = x * scale, v = y * scale;
        return {ox + (u * c - v * s), oy + (u * s + v * c)};
    }
};

inline Ring Rect(const Placement& at, double x0, double y0, double x1, double y1)
{
    return {at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)};
}

inline Ring Poly(const Placement& at, const std::vector<std::pair<double, double>>& points)
{
    Ring r;
    for (const auto& p : points)
        r.push_back(at(p.first, p.second));
    return r;
}

// A U-shaped half of a square frame [c-r, c+r]^2 of wall width w: the
// lower or the upper half, split along y = c.
inline Ring FrameHalf(const Placement& at, double c, double r, double w, bool upper)
{
    const double s = upper ? 1.0 : -1.0;
    return Poly(at, {{c - r, c},
                     {c - r + w, c},
                     {c - r + w, c + s * (r - w)},
                     {c + r - w, c + s * (r - w)},
                     {c + r - w, c},
                     {c + r, c},
                     {c + r, c + s * r},
                     {c - r, c + s * r}});
}

// One draw of a layout. `origin` is where it is moved to.
inline std::vector<Ring> DrawLayout(LayoutKind kind, Random& rnd, double origin)
{
    std::vector<Ring> areas;
    Placement at;
    at.scale = rnd.Chance(0.5) ? 1.0 : std::pow(10.0, rnd.Int(-2, 3));
    at.ox = origin + rnd.Real(-5, 5) * at.scale;
    at.oy = origin + rnd.Real(-5, 5) * at.scale;
    Placement straight = at; // grid-aligned, for exact touching
    switch (kind)
    {
    case LayoutKind::kTouchingGrid:
    {
        // Cells of a grid, some left out; some cells shifted by half a cell
        // (overlapping two neighbours), some doubled by a bigger square.
        const int nx = rnd.Int(2, 5), ny = rnd.Int(1, 4);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
            {
                if (rnd.Chance(0.2))
                    continue;
                const double d = rnd.Chance(0.15) ? 0.5 : 0.0;
                areas.push_back(Rect(straight, i + d, j, i + 1 + d, j + 1));
            }
        for (int k = rnd.Int(0, 2); k > 0; --k)
        {
            const int i = rnd.Int(0, nx - 1), j = rnd.Int(0, ny - 1);
            areas.push_back(Rect(straight, i, j, i + 2, j + 2)); // corners on the grid
        }
        break;
    }
    case LayoutKind::kFramesAndPlugs:
    {
        // Concentric frames, each of two U halves (which touch), walls
        // overlapping the next frame's or leaving a gap; plugs in the
        // middle: touching the inner wall, overlapping it, or free.
        const int frames = rnd.Int(1, 4);
        double r = 10.0;
        at.angle = rnd.Chance(0.5) ? 0.0 : rnd.Real(0, 6.3);
        for (int f = 0; f < frames; ++f)
        {
            const double w = rnd.Chance(0.5) ? 1.0 : 1.5;
            areas.push_back(FrameHalf(at, 0, r, w, false));
            areas.push_back(FrameHalf(at, 0, r, w, true));
            r -= rnd.Chance(0.5) ? 1.0 : 2.0; // the next frame overlaps this one's wall, or lies within
        }
        const double inner = r;
        if (inner > 1)
        {
            const int plug = rnd.Int(0, 2);
            if (plug == 0)
                areas.push_back(Rect(at, -inner + 1.5, -inner + 1.5, inner - 1.5, inner - 1.5));
            else if (plug == 1)
                areas.push_back(Rect(at, -inner, -inner, inner, inner));
            else
                areas.push_back(Rect(at, -inner - 0.5, -1, inner + 0.5, 1));
        }
        break;
    }
    case LayoutKind::kCombs:
    {
        // Two combs whose teeth interleave: teeth touching each other's
        // sides, or overlapping them, or apart.
        const int teeth = rnd.Int(2, 5);
        const double t = rnd.Chance(0.4) ? 1.0 : rnd.Chance(0.5) ? 1.25 : 0.75; // tooth width on a pitch of 2
        auto comb = [&](double shift, bool down) {
            std::vector<std::pair<double, double>> p;
            const double base = down ? 10.0 : 0.0, tip = down ? 1.0 : 9.0, back = down ? 11.0 : -1.0;
            p.push_back({shift, back});
            for (int k = 0; k < teeth; ++k)
            {
                const double x0 = shift + 2.0 * k, x1 = x0 + t;
                p.push_back({x0, base});
                p.push_back({x0, tip});
                p.push_back({x1, tip});
                p.push_back({x1, base});
            }
            p.push_back({shift + 2.0 * teeth, base});
            p.push_back({shift + 2.0 * teeth, back});
            if (!down)
                std::reverse(p.begin(), p.end());
            return Poly(at, p);
        };
        at.angle = rnd.Chance(0.5) ? 0.0 : rnd.Real(0, 6.3);
        areas.push_back(comb(0.0, false));
        areas.push_back(comb(1.0, true));
        if (rnd.Chance(0.5))
            areas.push_back(Rect(at, 0.5, 4, 2.0 * teeth - 0.5, 6)); // a bar across the teeth
        break;
    }
    case LayoutKind::kNestedL:
    {
        // L shapes in a corner, each reaching further out and overlapping
        // the one before (or touching it).
        const int n = rnd.Int(3, 12);
        const bool touching = rnd.Chance(0.3);
        at.angle = rnd.Chance(0.5) ? 0.0 : rnd.Real(0, 6.3);
        for (int k = 0; k < n; ++k)
        {
            const double a = k, b = k + (touching ? 1.0 : 1.5), len = n + 2.0;
            areas.push_back(Poly(at, {{a, a}, {len, a}, {len, b}, {b, b}, {b, len}, {a, len}}));
        }
        break;
    }
    case LayoutKind::kSpiral:
    {
        // Bars along a square spiral, each overlapping the next at the
        // corner, or touching it.
        const int n = rnd.Int(4, 14);
        const double w = 1.0;
        const bool touching = rnd.Chance(0.3);
        at.angle = rnd.Chance(0.5) ? 0.0 : rnd.Real(0, 6.3);
        double x = 0, y = 0, len = 2.0 * n + 2;
        for (int k = 0; k < n; ++k)
        {
            const int dir = k % 4;
            const double ext = touching ? 0.0 : w;
            switch (dir)
            {
            case 0: areas.push_back(Rect(at, x, y, x + len + ext, y + w)); x += len; break;
            case 1: areas.push_back(Rect(at, x, y, x + w, y + len + ext)); y += len; break;
            case 2: areas.push_back(Rect(at, x - len - ext + w, y, x + w, y + w)); x -= len - w; break;
            default: areas.push_back(Rect(at, x, y - len - ext + w, x + w, y + w)); y -= len - w; break;
            }
            if (dir == 1 || dir == 3)
                len -= 2.0;
            if (len < 2)
                break;
        }
        break;
    }
    case LayoutKind::kFilledHoles:
    {
        // Four bars around a gap; later areas fill the gap exactly (they
        // only touch), overlap its rim, or lie inside it.
        at.angle = rnd.Chance(0.5) ? 0.0 : rnd.Real(0, 6.3);
        const int holes = rnd.Int(1, 3);
        for (int h = 0; h < holes; ++h)
        {
            const double x = 12.0 * h;
            areas.push_back(Rect(at, x, 0, x + 10, 2));
            areas.push_back(Rect(at, x + 8, 0, x + 10, 10));
            areas.push_back(Rect(at, x, 8, x + 10, 10));
            areas.push_back(Rect(at, x, 0, x + 2, 10));
        }
        for (int h = 0; h < holes; ++h)
        {
            const double x = 12.0 * h;
            switch (rnd.Int(0, 3))
            {
            case 0: areas.push_back(Rect(at, x + 2, 2, x + 8, 8)); break;
            case 1: areas.push_back(Rect(at, x + 1, 1, x + 9, 9)); break;
            case 2: areas.push_back(Rect(at, x + 3, 3, x + 7, 7)); break;
            default:
                areas.push_back(Rect(at, x + 2, 2, x + 5, 8));
                areas.push_back(Rect(at, x + 5, 2, x + 8, 8));
                break;
            }
        }
        break;
    }
    case LayoutKind::kNearlyCollinear:
    {
        // Rectangles whose edges lie nearly along their neighbours': moved
        // by a few units of the last place, or turned by 1e-10 rad.
        const int n = rnd.Int(2, 8);
        for (int k = 0; k < n; ++k)
        {
            Placement p = at;
            const double eps = rnd.Chance(0.5) ? 0.0 : std::ldexp(rnd.Real(-8, 8), -40);
            if (rnd.Chance(0.4))
                p.angle = rnd.Real(-1e-10, 1e-10);
            const double x0 = k * 2.0 + (rnd.Chance(0.5) ? eps : 0.0);
            const double x1 = x0 + 2.0 + (rnd.Chance(0.5) ? 0.5 : -eps);
            areas.push_back(Rect(p, x0, rnd.Chance(0.5) ? 0.0 : eps, x1, 1.0 + (rnd.Chance(0.3) ? eps : 0.0)));
        }
        break;
    }
    case LayoutKind::kDuplicates:
    {
        // Some areas drawn twice (the second with its points in another
        // order or a point repeated), some overlapping the copies.
        const int n = rnd.Int(1, 4);
        at.angle = rnd.Chance(0.5) ? 0.0 : rnd.Real(0, 6.3);
        for (int k = 0; k < n; ++k)
        {
            const double x = k * rnd.Real(1.0, 4.0);
            const Ring r = Rect(at, x, 0, x + 3, 2);
            areas.push_back(r);
            Ring copy = r;
            if (rnd.Chance(0.3))
                std::rotate(copy.begin(), copy.begin() + 1, copy.end());
            if (rnd.Chance(0.2))
                copy.insert(copy.begin() + 1, copy[1]);
            areas.push_back(copy);
            if (rnd.Chance(0.5))
                areas.push_back(Rect(at, x + 1, 1, x + 4, 3));
        }
        break;
    }
    case LayoutKind::kChain:
    {
        // Chains of 8, 9 or 10 turned squares or rectangles, each
        // overlapping the next by a quarter to a half.
        const int n = rnd.Int(8, 10);
        at.angle = rnd.Real(0, 6.3);
        const double step = rnd.Real(0.5, 0.75) * 2.0;
        for (int k = 0; k < n; ++k)
        {
            Placement p = at;
            p.angle += rnd.Chance(0.3) ? rnd.Real(-0.3, 0.3) : 0.0;
            areas.push_back(Rect(p, k * step, 0, k * step + 2, 2));
        }
        break;
    }
    case LayoutKind::kTiltedClusters:
    {
        // A few clusters of rectangles turned at random about their centre.
        const int clusters = rnd.Int(1, 3);
        for (int c = 0; c < clusters; ++c)
            for (int k = rnd.Int(2, 6); k > 0; --k)
            {
                Placement p = at;
                const double cx = 20.0 * c + rnd.Real(-2, 2), cy = rnd.Real(-2, 2);
                const Pt centre = at(cx, cy);
                p.ox = centre.x, p.oy = centre.y;
                p.angle = rnd.Real(0, 6.3);
                const double w = rnd.Real(1, 4), h = rnd.Real(0.5, 2);
                areas.push_back(Rect(p, -w / 2, -h / 2, w / 2, h / 2));
            }
        break;
    }
    case LayoutKind::kDiagonalTouching:
    {
        // Squares turned 45 degrees on a lattice of shared points, touching
        // along their edges; a few larger ones overlap them.
        const double c = std::sqrt(0.5);
        const int n = rnd.Int(2, 4);
        std::vector<std::vector<Pt>> lattice(n + 2, std::vector<Pt>(n + 2));
        for (int i = 0; i <= n + 1; ++i)
            for (int j = 0; j <= n + 1; ++j)
                lattice[i][j] = at((i - j) * c, (i + j) * c);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (!rnd.Chance(0.25))
                    areas.push_back({lattice[i][j], lattice[i + 1][j], lattice[i + 1][j + 1], lattice[i][j + 1]});
        for (int k = rnd.Int(0, 2); k > 0; --k)
        {
            const int i = rnd.Int(0, n - 1), j = rnd.Int(0, n - 1);
            areas.push_back({lattice[i][j], lattice[i + 2][j], lattice[i + 2][j + 2], lattice[i][j + 2]});
        }
        break;
    }
    case LayoutKind::kRotatedRows:
    default:
    {
        // A row or a grid of rectangles turned by one angle, each
        // overlapping the next (the 45-degree rows among them).
        at.angle = rnd.Chance(0.3) ? std::atan(1.0) : rnd.Real(0, 6.3);
        const int nx = rnd.Int(2, 10), ny = rnd.Chance(0.5) ? 1 : rnd.Int(2, 4);
        const double pitch = rnd.Real(1.0, 1.9);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                areas.push_back(Rect(at, i * pitch, j * 0.8, i * pitch + 2, j * 0.8 + 1));
        break;
    }
    }
    // Shuffle: the answer must not depend on the order.
    for (std::size_t k = areas.size(); k > 1; --k)
        std::swap(areas[k - 1], areas[static_cast<std::size_t>(rnd.Int(0, static_cast<int>(k) - 1))]);
    return areas;
}

} // namespace qvlunion
