// The curve element: construction, validity, extents, length and queries.
#include "QvlElement.h"

#include <algorithm>

AcGeTol g_tolerance = AcGeContext::gTol;
std::int32_t g_elementIdCounter = 0;

namespace
{

// Interval of a curve as the element code takes it: made with tolerance
// 1e-12, then filled by the curve.
AcGeInterval IntervalOf(const AcGeCurve2d& curve)
{
    AcGeInterval interval(1e-12);
    curve.getInterval(interval);
    return interval;
}

// The counter wraps from the greatest to the least int32 instead of
// overflowing.
std::int32_t NextElementId()
{
    g_elementIdCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_elementIdCounter) + 1u);
    return g_elementIdCounter;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

CQvlElement::CQvlElement(const std::vector<AcGePoint2d>& points)
{
    SetCurveFromPoints(points);
    ComputeExtents();
    ComputeLength();
}

CQvlElement::CQvlElement(const AcGePoint2d& point)
{
    m_point.reset(new AcGePoint2d(point));
    m_type = kElementPoint;
    m_id = NextElementId();
    m_invalid = IsNonFinite(point.x) || IsNonFinite(point.y);
    if (!m_invalid)
    {
        m_length = 0.0;
        m_paramEpsilon = 0.0;
    }
}

CQvlElement::~CQvlElement() = default;

CQvlElement* CQvlElement::ConstructFromPoints(const std::vector<AcGePoint2d>& points)
{
    return new CQvlElement(points);
}

CQvlElement* CQvlElement::ConstructFromPoint(const AcGePoint2d& point)
{
    return new CQvlElement(point);
}

void CQvlElement::SetCurveFromPoints(const std::vector<AcGePoint2d>& points)
{
    m_invalid = false;
    for (const AcGePoint2d& pt : points)
    {
        if (IsNonFinite(pt.x))
            m_invalid = true;
        if (IsNonFinite(pt.y))
            m_invalid = true;
    }
    // A line needs a start and an end. Should a caller ever pass fewer, the
    // element is made from what there is (the origin for nothing) and marked
    // invalid, so the next clean-up removes it instead of reading past the
    // points.
    AcGePoint2d start = AcGePoint2d::kOrigin;
    AcGePoint2d end = AcGePoint2d::kOrigin;
    if (!points.empty())
    {
        start = points[0];
        end = points.size() > 1 ? points[1] : points[0];
    }
    if (points.size() < 2)
        m_invalid = true;
    m_curve.reset(new AcGeLineSeg2d(start, end));
    m_type = kElementLine;
    m_id = NextElementId();
}

void CQvlElement::ComputeExtents()
{
    if (m_type != kElementLine)
        return;
    // The end points as GetEndPoints gives them.
    const AcGePoint2d a = StartPoint();
    const AcGePoint2d b = EndPoint();
    m_extents = QvlBox(QvlPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                       QvlPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
}

void CQvlElement::ComputeLength()
{
    m_length = 0.0;
    m_paramEpsilon = 0.0;
    if (!m_curve)
        return;
    const AcGeInterval interval = IntervalOf(*m_curve);
    const double lower = interval.lowerBound();
    const double upper = interval.upperBound();
    m_length = m_curve->length(lower, upper, g_tolerance.equalPoint());
    // The quotient first: for a zero length the margin is infinite, and such
    // elements become point elements before any parameter test.
    m_paramEpsilon = (upper - lower) * (kTolPoint / m_length);
}

// ---------------------------------------------------------------------------
// Queries

AcGePoint2d CQvlElement::StartPoint() const
{
    if (m_point)
        return *m_point;
    if (!m_curve)
        return AcGePoint2d::kOrigin;
    return m_curve->evalPoint(IntervalOf(*m_curve).lowerBound());
}

AcGePoint2d CQvlElement::EndPoint() const
{
    if (m_point)
        return *m_point;
    if (!m_curve)
        return AcGePoint2d::kOrigin;
    return m_curve->evalPoint(IntervalOf(*m_curve).upperBound());
}

AcGePoint2d CQvlElement::MidPoint() const
{
    if (!m_curve)
        return AcGePoint2d(0.0, 0.0);
    const AcGeInterval interval = IntervalOf(*m_curve);
    return m_curve->evalPoint((interval.upperBound() + interval.lowerBound()) * 0.5);
}

AcGePoint2d CQvlElement::PointAt(double t) const
{
    if (m_curve)
        return m_curve->evalPoint(t);
    if (m_point)
        return *m_point;
    return AcGePoint2d::kOrigin;
}

bool CQvlElement::ParamOf(const AcGePoint2d& pt, double& param) const
{
    if (!m_curve)
        return false;
    double onParam = 0.0;
    if (!m_curve->isOn(pt, onParam, AcGeContext::gTol))
        return false;
    param = m_curve->paramOf(pt, g_tolerance);
    return true;
}

int CQvlElement::GetEndPoints(std::deque<AcGePoint2d>& points) const
{
    points.clear();
    if (m_curve)
    {
        points.push_back(StartPoint());
        points.push_back(EndPoint());
        return kStatusDone;
    }
    points.push_back(m_point ? *m_point : AcGePoint2d::kOrigin);
    return kStatusEmpty;
}

AcGeInterval CQvlElement::GetInterval() const
{
    if (!m_curve)
        return AcGeInterval(1e-12);
    return IntervalOf(*m_curve);
}

bool CQvlElement::IsClosed() const
{
    return m_curve && m_curve->isClosed(AcGeContext::gTol);
}

bool CQvlElement::IsInteriorParam(double t) const
{
    if (IsClosed())
        return true;
    const AcGeInterval interval = GetInterval();
    return interval.lowerBound() + m_paramEpsilon < t && t < interval.upperBound() - m_paramEpsilon;
}

bool CQvlElement::IntersectParams(const CQvlElement& other, std::list<double>& ownParams,
                                  std::list<double>& otherParams) const
{
    if (!m_curve || !other.m_curve)
        return false;
    AcGeCurveCurveInt2d intersection(*m_curve, *other.m_curve, AcGeContext::gTol);
    const int count = intersection.numIntPoints();
    if (count < 1)
        return false;
    for (int i = 0; i < count; ++i)
    {
        double own = 0.0;
        double theirs = 0.0;
        intersection.getIntParams(i, own, theirs);
        ownParams.push_back(own);
        otherParams.push_back(theirs);
    }
    return true;
}

int CQvlElement::SampleParams(double step, std::set<double>& params) const
{
    params.clear();
    if (!m_curve)
        return kStatusDone;
    const AcGeInterval interval = IntervalOf(*m_curve);
    const double lower = interval.lowerBound();
    const double upper = interval.upperBound();
    params.insert(lower);
    if (!IsClosed())
        params.insert(upper);
    if (m_length > step)
    {
        const double a = interval.length() * step / m_length;
        // A step that does not move the parameter forward (zero, negative,
        // or below the spacing of doubles) would never reach the upper
        // bound: the walk stops where t stands still.
        if (a > 0.0)
        {
            for (double t = lower + a; upper - 0.9 * a > t; t += a)
            {
                params.insert(t);
                if (!(t + a > t))
                    break;
            }
        }
    }
    return kStatusDone;
}
