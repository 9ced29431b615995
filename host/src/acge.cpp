// Stand-in host: the geometry library.
//
// Conventions kept throughout:
// - nothing here allocates, except AcGeCurve2d::copy;
// - a NaN or infinite coordinate never produces a "yes" answer (equality,
//   point-on-curve, codirection, intersection); it may produce NaN values;
// - a line segment is parametrised 0 at its start and 1 at its end.
#include "acge.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Maps an angle from atan2 (in [-pi, pi]) into [0, 2 pi). A tiny negative
// angle would round to exactly 2 pi; it stands for the +X direction.
double NormalizeAngle(double a)
{
    if (a < 0.0)
        a += kTwoPi;
    if (a >= kTwoPi)
        a = 0.0;
    return a;
}

bool IsFinite(const AcGePoint2d& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// Parameter of the foot of p on the segment a-b, clamped to [0, 1]; 0 for a
// segment of zero length (and for non-finite input, where nothing better
// exists).
double ClampedParam(const AcGePoint2d& a, const AcGePoint2d& b, const AcGePoint2d& p)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (!(len2 > 0.0) || !std::isfinite(len2))
        return 0.0;
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
    if (!(t > 0.0))
        return 0.0; // also NaN
    if (t > 1.0)
        return 1.0;
    return t;
}

// How far a point computed from the given ones (a crossing, the foot of a
// perpendicular, an evaluation at a parameter) may lie off the exact point:
// a few units in the last place of the largest coordinate involved. At
// coordinates of 1e6 that is about 4e-9, above the equal-point value of
// 1e-10, so the tests below add it to the caller's tolerance; a point off by
// clearly more than this is off.
double RoundingAllowance(const AcGePoint2d& a, const AcGePoint2d& b, const AcGePoint2d& p)
{
    const double m = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y), std::fabs(p.x),
                               std::fabs(p.y)});
    return 16.0 * DBL_EPSILON * m; // NaN stays NaN, and then nothing is on
}

AcGePoint2d Lerp(const AcGePoint2d& a, const AcGePoint2d& b, double t)
{
    // Exact at both ends, so that evaluating the bounds gives the end points.
    if (t == 0.0)
        return a;
    if (t == 1.0)
        return b;
    return AcGePoint2d(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
}
} // namespace

AcGeTol AcGeContext::gTol;

const AcGePoint2d AcGePoint2d::kOrigin(0.0, 0.0);
const AcGeVector2d AcGeVector2d::kIdentity(0.0, 0.0);
const AcGeVector2d AcGeVector2d::kXAxis(1.0, 0.0);
const AcGeVector2d AcGeVector2d::kYAxis(0.0, 1.0);
const AcGePoint3d AcGePoint3d::kOrigin(0.0, 0.0, 0.0);
const AcGeVector3d AcGeVector3d::kIdentity(0.0, 0.0, 0.0);
const AcGeVector3d AcGeVector3d::kXAxis(1.0, 0.0, 0.0);
const AcGeVector3d AcGeVector3d::kYAxis(0.0, 1.0, 0.0);
const AcGeVector3d AcGeVector3d::kZAxis(0.0, 0.0, 1.0);
const AcGeMatrix2d AcGeMatrix2d::kIdentity;

// ---------------------------------------------------------------------------
// AcGePoint2d

double AcGePoint2d::distanceTo(const AcGePoint2d& pnt) const
{
    const double dx = pnt.x - x;
    const double dy = pnt.y - y;
    return std::sqrt(dx * dx + dy * dy);
}

bool AcGePoint2d::isEqualTo(const AcGePoint2d& pnt, const AcGeTol& tol) const
{
    return distanceTo(pnt) <= tol.equalPoint(); // false for NaN
}

AcGePoint2d& AcGePoint2d::transformBy(const AcGeMatrix2d& m)
{
    const double nx = m.entry[0][0] * x + m.entry[0][1] * y + m.entry[0][2];
    const double ny = m.entry[1][0] * x + m.entry[1][1] * y + m.entry[1][2];
    if (m.entry[2][0] == 0.0 && m.entry[2][1] == 0.0 && m.entry[2][2] == 1.0) {
        x = nx;
        y = ny;
    } else {
        const double w = m.entry[2][0] * x + m.entry[2][1] * y + m.entry[2][2];
        x = nx / w;
        y = ny / w;
    }
    return *this;
}

AcGePoint2d AcGePoint2d::operator+(const AcGeVector2d& vec) const
{
    return AcGePoint2d(x + vec.x, y + vec.y);
}

AcGePoint2d AcGePoint2d::operator-(const AcGeVector2d& vec) const
{
    return AcGePoint2d(x - vec.x, y - vec.y);
}

AcGeVector2d AcGePoint2d::operator-(const AcGePoint2d& pnt) const
{
    return AcGeVector2d(x - pnt.x, y - pnt.y);
}

// ---------------------------------------------------------------------------
// AcGeVector2d

double AcGeVector2d::length() const
{
    return std::sqrt(x * x + y * y);
}

double AcGeVector2d::angle() const
{
    return NormalizeAngle(std::atan2(y, x));
}

AcGeVector2d AcGeVector2d::normal(const AcGeTol& tol) const
{
    const double len = length();
    if (!(len > tol.equalVector()) || !std::isfinite(len))
        return *this; // no direction to scale to unit length
    return AcGeVector2d(x / len, y / len);
}

bool AcGeVector2d::isZeroLength(const AcGeTol& tol) const
{
    return length() <= tol.equalVector();
}

bool AcGeVector2d::isCodirectionalTo(const AcGeVector2d& vec, const AcGeTol& tol) const
{
    // Unit vectors are compared; a vector without a direction (zero or not
    // finite) is codirectional to nothing.
    const double la = length();
    const double lb = vec.length();
    if (!(la > 0.0) || !(lb > 0.0) || !std::isfinite(la) || !std::isfinite(lb))
        return false;
    const double dx = x / la - vec.x / lb;
    const double dy = y / la - vec.y / lb;
    return std::sqrt(dx * dx + dy * dy) <= tol.equalVector();
}

// ---------------------------------------------------------------------------
// AcGePoint3d, AcGeVector3d

double AcGePoint3d::distanceTo(const AcGePoint3d& pnt) const
{
    const double dx = pnt.x - x;
    const double dy = pnt.y - y;
    const double dz = pnt.z - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool AcGePoint3d::isEqualTo(const AcGePoint3d& pnt, const AcGeTol& tol) const
{
    return distanceTo(pnt) <= tol.equalPoint();
}

AcGeVector3d AcGePoint3d::operator-(const AcGePoint3d& pnt) const
{
    return AcGeVector3d(x - pnt.x, y - pnt.y, z - pnt.z);
}

double AcGeVector3d::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

AcGeVector3d AcGeVector3d::crossProduct(const AcGeVector3d& v) const
{
    return AcGeVector3d(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
}

double AcGeVector3d::angleTo(const AcGeVector3d& vec) const
{
    return std::atan2(crossProduct(vec).length(), dotProduct(vec));
}

double AcGeVector3d::angleTo(const AcGeVector3d& vec, const AcGeVector3d& refVec) const
{
    const double rl = refVec.length();
    if (!(rl > 0.0) || !std::isfinite(rl))
        return angleTo(vec); // no axis to turn about
    const AcGeVector3d n(refVec.x / rl, refVec.y / rl, refVec.z / rl);
    // Both vectors projected onto the plane normal to the axis.
    const double da = dotProduct(n);
    const double db = vec.dotProduct(n);
    const AcGeVector3d a(x - da * n.x, y - da * n.y, z - da * n.z);
    const AcGeVector3d b(vec.x - db * n.x, vec.y - db * n.y, vec.z - db * n.z);
    return NormalizeAngle(std::atan2(a.crossProduct(b).dotProduct(n), a.dotProduct(b)));
}

bool AcGeVector3d::isZeroLength(const AcGeTol& tol) const
{
    return length() <= tol.equalVector();
}

// ---------------------------------------------------------------------------
// AcGeMatrix2d

AcGeMatrix2d::AcGeMatrix2d()
{
    setToIdentity();
}

AcGeMatrix2d& AcGeMatrix2d::setToIdentity()
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            entry[r][c] = (r == c) ? 1.0 : 0.0;
    return *this;
}

AcGeMatrix2d& AcGeMatrix2d::setToTranslation(const AcGeVector2d& vec)
{
    setToIdentity();
    entry[0][2] = vec.x;
    entry[1][2] = vec.y;
    return *this;
}

AcGeMatrix2d& AcGeMatrix2d::setToAlignCoordSys(const AcGePoint2d& fromOrigin, const AcGeVector2d& fromE0,
                                               const AcGeVector2d& fromE1, const AcGePoint2d& toOrigin,
                                               const AcGeVector2d& toE0, const AcGeVector2d& toE1)
{
    // Linear part L = To * From^-1 (axes as columns), then the translation
    // that carries fromOrigin onto toOrigin. With equal axes on both sides L
    // is exactly the identity and the translation exactly toOrigin -
    // fromOrigin. Degenerate source axes leave only that translation.
    double l00 = 1.0, l01 = 0.0, l10 = 0.0, l11 = 1.0;
    const bool sameAxes = fromE0.x == toE0.x && fromE0.y == toE0.y && fromE1.x == toE1.x && fromE1.y == toE1.y;
    const double det = fromE0.x * fromE1.y - fromE1.x * fromE0.y;
    if (!sameAxes && det != 0.0 && std::isfinite(det)) {
        // From^-1
        const double i00 = fromE1.y / det, i01 = -fromE1.x / det;
        const double i10 = -fromE0.y / det, i11 = fromE0.x / det;
        l00 = toE0.x * i00 + toE1.x * i10;
        l01 = toE0.x * i01 + toE1.x * i11;
        l10 = toE0.y * i00 + toE1.y * i10;
        l11 = toE0.y * i01 + toE1.y * i11;
    }
    setToIdentity();
    entry[0][0] = l00;
    entry[0][1] = l01;
    entry[1][0] = l10;
    entry[1][1] = l11;
    if (l00 == 1.0 && l01 == 0.0 && l10 == 0.0 && l11 == 1.0) {
        entry[0][2] = toOrigin.x - fromOrigin.x;
        entry[1][2] = toOrigin.y - fromOrigin.y;
    } else {
        entry[0][2] = toOrigin.x - (l00 * fromOrigin.x + l01 * fromOrigin.y);
        entry[1][2] = toOrigin.y - (l10 * fromOrigin.x + l11 * fromOrigin.y);
    }
    return *this;
}

// ---------------------------------------------------------------------------
// AcGeInterval

AcGeInterval::AcGeInterval(double tol) : m_tol(tol) {}

AcGeInterval::AcGeInterval(double lower, double upper, double tol)
    : m_lower(std::min(lower, upper)), m_upper(std::max(lower, upper)), m_tol(tol), m_bounded(true)
{
}

void AcGeInterval::set(double lower, double upper)
{
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
    m_bounded = true;
}

bool AcGeInterval::contains(double val) const
{
    if (!m_bounded)
        return !std::isnan(val);
    return val >= m_lower - m_tol && val <= m_upper + m_tol;
}

// ---------------------------------------------------------------------------
// AcGeLineSeg2d

AcGeLineSeg2d& AcGeLineSeg2d::set(const AcGePoint2d& pnt1, const AcGePoint2d& pnt2)
{
    m_start = pnt1;
    m_end = pnt2;
    return *this;
}

AcGeCurve2d* AcGeLineSeg2d::copy() const
{
    return new AcGeLineSeg2d(*this);
}

void AcGeLineSeg2d::getInterval(AcGeInterval& intrvl) const
{
    intrvl.set(0.0, 1.0);
}

AcGePoint2d AcGeLineSeg2d::evalPoint(double param) const
{
    return Lerp(m_start, m_end, param);
}

double AcGeLineSeg2d::length(double fromParam, double toParam, double) const
{
    return std::fabs(toParam - fromParam) * length();
}

bool AcGeLineSeg2d::isOn(const AcGePoint2d& pnt, double& param, const AcGeTol& tol) const
{
    const double t = ClampedParam(m_start, m_end, pnt);
    const double allowed = tol.equalPoint() + RoundingAllowance(m_start, m_end, pnt);
    if (!(Lerp(m_start, m_end, t).distanceTo(pnt) <= allowed))
        return false;
    param = t;
    return true;
}

double AcGeLineSeg2d::paramOf(const AcGePoint2d& pnt, const AcGeTol&) const
{
    return ClampedParam(m_start, m_end, pnt);
}

bool AcGeLineSeg2d::isClosed(const AcGeTol& tol) const
{
    return m_start.isEqualTo(m_end, tol);
}

AcGePoint2d AcGeLineSeg2d::closestPointTo(const AcGePoint2d& pnt, const AcGeTol&) const
{
    return Lerp(m_start, m_end, ClampedParam(m_start, m_end, pnt));
}

// ---------------------------------------------------------------------------
// AcGeCurveCurveInt2d

namespace
{
struct SegIntersection
{
    int count = 0;
    AcGePoint2d point;
    double t = 0.0; // on the first segment
    double u = 0.0; // on the second segment
};

// Where the segments p0-p1 and q0-q1 meet: at most one point. A proper
// crossing, an end point lying within tol of the other segment, and end
// points within tol of each other all count; segments that share a stretch
// longer than tol (collinear overlap) give no point.
SegIntersection IntersectSegments(const AcGePoint2d& p0, const AcGePoint2d& p1, const AcGePoint2d& q0,
                                  const AcGePoint2d& q1, double tol)
{
    SegIntersection res;
    if (!IsFinite(p0) || !IsFinite(p1) || !IsFinite(q0) || !IsFinite(q1) || !(tol >= 0.0))
        return res;

    // The signed distances and contacts below are computed from coordinates
    // rounded at their magnitude: the caller's tolerance is widened by that
    // rounding, so that an end computed on the other segment still touches
    // it and collinear segments stay collinear far from the origin.
    tol += std::max(RoundingAllowance(p0, p1, q0), RoundingAllowance(p0, p1, q1));

    const double rx = p1.x - p0.x, ry = p1.y - p0.y;
    const double sx = q1.x - q0.x, sy = q1.y - q0.y;
    const double lenP = std::sqrt(rx * rx + ry * ry);
    const double lenQ = std::sqrt(sx * sx + sy * sy);
    if (!std::isfinite(lenP) || !std::isfinite(lenQ))
        return res;

    // Segments no longer than the tolerance act as points.
    const bool pointP = lenP <= tol;
    const bool pointQ = lenQ <= tol;
    if (pointP || pointQ) {
        if (pointP && pointQ) {
            if (p0.distanceTo(q0) <= tol) {
                res.count = 1;
                res.point = p0;
            }
        } else if (pointP) {
            const double u = ClampedParam(q0, q1, p0);
            if (Lerp(q0, q1, u).distanceTo(p0) <= tol) {
                res.count = 1;
                res.point = p0;
                res.u = u;
            }
        } else {
            const double t = ClampedParam(p0, p1, q0);
            if (Lerp(p0, p1, t).distanceTo(q0) <= tol) {
                res.count = 1;
                res.point = Lerp(p0, p1, t);
                res.t = t;
            }
        }
        return res;
    }

    // Signed distances of each segment's ends from the other's line.
    const double dq0 = Cross(rx, ry, q0.x - p0.x, q0.y - p0.y) / lenP;
    const double dq1 = Cross(rx, ry, q1.x - p0.x, q1.y - p0.y) / lenP;
    const double dp0 = Cross(sx, sy, p0.x - q0.x, p0.y - q0.y) / lenQ;
    const double dp1 = Cross(sx, sy, p1.x - q0.x, p1.y - q0.y) / lenQ;

    const bool collinear = (std::fabs(dq0) <= tol && std::fabs(dq1) <= tol) ||
                           (std::fabs(dp0) <= tol && std::fabs(dp1) <= tol);
    if (collinear) {
        // Positions of q's ends along p's line, as lengths from p0.
        const double a0 = ((q0.x - p0.x) * rx + (q0.y - p0.y) * ry) / lenP;
        const double a1 = ((q1.x - p0.x) * rx + (q1.y - p0.y) * ry) / lenP;
        const double lo = std::max(0.0, std::min(a0, a1));
        const double hi = std::min(lenP, std::max(a0, a1));
        const double overlap = hi - lo;
        if (overlap > tol || overlap < -tol)
            return res; // a shared stretch, or apart along the line
        // They meet end to end: report the pair of ends that lies closest.
        const AcGePoint2d* pe[2] = {&p0, &p1};
        const AcGePoint2d* qe[2] = {&q0, &q1};
        double best = -1.0;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const double d = pe[i]->distanceTo(*qe[j]);
                if (best < 0.0 || d < best) {
                    best = d;
                    res.point = *pe[i];
                    res.t = i;
                    res.u = j;
                }
            }
        res.count = 1;
        return res;
    }

    // A proper crossing: each segment's ends lie strictly on both sides of
    // the other's line, beyond the tolerance. The parameters come from the
    // signed distances, which stays well conditioned for near-parallel lines.
    if (((dp0 > tol && dp1 < -tol) || (dp0 < -tol && dp1 > tol)) &&
        ((dq0 > tol && dq1 < -tol) || (dq0 < -tol && dq1 > tol))) {
        res.count = 1;
        res.t = dp0 / (dp0 - dp1);
        res.u = dq0 / (dq0 - dq1);
        res.point = Lerp(p0, p1, res.t);
        return res;
    }

    // Otherwise they can only touch: an end point within tol of the other
    // segment. The nearest such contact is reported; when ends of both lie
    // within tol of each other, both parameters are those ends.
    struct Contact
    {
        double dist;
        double t, u;
        AcGePoint2d point;
    };
    Contact best{-1.0, 0.0, 0.0, AcGePoint2d()};
    const auto consider = [&](double dist, double t, double u, const AcGePoint2d& pt) {
        if (dist <= tol && (best.dist < 0.0 || dist < best.dist))
            best = Contact{dist, t, u, pt};
    };
    const AcGePoint2d* pe[2] = {&p0, &p1};
    const AcGePoint2d* qe[2] = {&q0, &q1};
    for (int i = 0; i < 2; ++i) {
        const double u = ClampedParam(q0, q1, *pe[i]);
        consider(Lerp(q0, q1, u).distanceTo(*pe[i]), i, u, *pe[i]);
    }
    for (int j = 0; j < 2; ++j) {
        const double t = ClampedParam(p0, p1, *qe[j]);
        consider(Lerp(p0, p1, t).distanceTo(*qe[j]), t, j, *qe[j]);
    }
    if (best.dist < 0.0)
        return res;
    // Snap a parameter to the end when the contact point is that end.
    for (int i = 0; i < 2; ++i)
        if (pe[i]->distanceTo(best.point) <= tol) {
            best.t = i;
            best.point = *pe[i];
        }
    for (int j = 0; j < 2; ++j)
        if (qe[j]->distanceTo(best.point) <= tol)
            best.u = j;
    res.count = 1;
    res.t = best.t;
    res.u = best.u;
    res.point = best.point;
    return res;
}
} // namespace

AcGeCurveCurveInt2d::AcGeCurveCurveInt2d(const AcGeCurve2d& curve1, const AcGeCurve2d& curve2, const AcGeTol& tol)
{
    if (!curve1.isLineSeg() || !curve2.isLineSeg())
        return; // only line segments exist in this library
    const auto& a = static_cast<const AcGeLineSeg2d&>(curve1);
    const auto& b = static_cast<const AcGeLineSeg2d&>(curve2);
    const SegIntersection res =
        IntersectSegments(a.startPoint(), a.endPoint(), b.startPoint(), b.endPoint(), tol.equalPoint());
    m_count = res.count;
    m_point = res.point;
    m_param1 = res.t;
    m_param2 = res.u;
}

AcGePoint2d AcGeCurveCurveInt2d::intPoint(int intNum) const
{
    if (intNum < 0 || intNum >= m_count)
        return AcGePoint2d::kOrigin;
    return m_point;
}

void AcGeCurveCurveInt2d::getIntParams(int intNum, double& param1, double& param2) const
{
    if (intNum < 0 || intNum >= m_count)
        return;
    param1 = m_param1;
    param2 = m_param2;
}
