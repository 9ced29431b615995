// The curve element: the unit of work of the planar subdivision engine.
//
// A line element holds an AcGeLineSeg2d, a point element an AcGePoint2d.
// Every element gets a creation-ordered id from g_elementIdCounter; sets of
// element positions are ordered by that id (ElementComparator2), so they
// iterate in creation order.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <vector>

#include "QvlCommon.h"
#include "acge.h"

class CQvlElement;

// The working set of one split. The list owns the elements it holds: an
// operation that takes an element out destroys it unless it moves the node
// into another list.
using QvlElementList = std::list<CQvlElement*>;

// Signed 16-bit type code of an element.
using QvlElementType = std::int16_t;
constexpr QvlElementType kElementLine = 0;  // m_curve is an AcGeLineSeg2d, m_point is null
constexpr QvlElementType kElementPoint = 3; // m_point is set, m_curve is null

// Taken from the host's global tolerance once, at load. The element code uses
// it for lengths, parameters of points and closest points; the other calls
// into the geometry library get AcGeContext::gTol as it is at the time.
extern AcGeTol g_tolerance;
// Incremented before each use; the new value is the id of the element being
// made. Never reset: the first element after load has id 1.
extern std::int32_t g_elementIdCounter;

class CQvlElement
{
public:
    // Orders element positions by the id of the element they hold (signed
    // 32-bit, ascending).
    struct ElementComparator2
    {
        bool operator()(QvlElementList::iterator a, QvlElementList::iterator b) const;
    };

    // A line element from start and end point (exactly two points are
    // passed). Gets the next id; marked invalid when a coordinate is NaN or
    // infinite, but built all the same.
    explicit CQvlElement(const std::vector<AcGePoint2d>& points);
    // A point element.
    explicit CQvlElement(const AcGePoint2d& point);
    ~CQvlElement();

    CQvlElement(const CQvlElement&) = delete;
    CQvlElement& operator=(const CQvlElement&) = delete;

    // Heap-allocating forms of the two constructors.
    static CQvlElement* ConstructFromPoints(const std::vector<AcGePoint2d>& points);
    static CQvlElement* ConstructFromPoint(const AcGePoint2d& point);

    // --- queries -----------------------------------------------------------

    // A point element's point, else the curve at the lower / upper bound.
    AcGePoint2d StartPoint() const;
    AcGePoint2d EndPoint() const;
    // The curve at the middle of the interval; (0, 0) without a curve.
    AcGePoint2d MidPoint() const;
    // The curve at t; a point element's point.
    AcGePoint2d PointAt(double t) const;
    // True with the parameter of pt when pt lies on the curve; false and
    // param untouched otherwise. Requires a curve.
    bool ParamOf(const AcGePoint2d& pt, double& param) const;
    // Start then end point and kStatusDone; a point element's point and
    // kStatusEmpty. The queue is cleared first.
    int GetEndPoints(std::deque<AcGePoint2d>& points) const;
    // Interval of the curve (tolerance 1e-12). Requires a curve.
    AcGeInterval GetInterval() const;
    bool IsClosed() const;
    // Closed, or lower + m_paramEpsilon < t < upper - m_paramEpsilon.
    // Requires a curve.
    bool IsInteriorParam(double t) const;
    // Curve-curve intersection of this curve (first) and other's (second).
    // True when points are reported, with one parameter of each curve per
    // point appended to ownParams / otherParams, in the library's order;
    // false and both lists unchanged otherwise.
    bool IntersectParams(const CQvlElement& other, std::list<double>& ownParams,
                         std::list<double>& otherParams) const;
    // Parameters at about equal length steps of `step`: both bounds (the
    // upper one unless closed) and the inner steps lying more than 0.9 steps
    // before the upper bound. The set is cleared first. kStatusDone.
    int SampleParams(double step, std::set<double>& params) const;
    // The point of the curve nearest to pt (tolerance g_tolerance). Used by
    // the intersection search for line elements.
    AcGePoint2d ClosestPointTo(const AcGePoint2d& pt) const;

    // --- splitting (QvlElementSplit.cpp) -----------------------------------

    // Splits at a copy of m_splitParams into `pieces` and clears
    // m_splitParams. kStatusEmpty when there are no parameters or no curve,
    // else the result of SplitElement.
    int SplitAtOwnParams(QvlElementList& pieces);
    // Appends to `points` (not cleared) the points that divide the curve
    // into n = round(m_length / step) (at least 1) equal parts, from start
    // to end. kStatusDone.
    int DivideByLength(double step, std::list<AcGePoint2d>& points) const;

    // --- clean-up (QvlCleanup.cpp) -----------------------------------------

    // The points at which the element is to be replaced by point elements:
    // a point element's point; the mid point of a line no longer than
    // kTolPoint; the division points (step kTolSnap / 2) of a line no longer
    // than kTolSnap; none otherwise. The list is cleared first. kStatusDone.
    int GetCharacteristicPoints(std::list<AcGePoint2d>& points) const;

    // --- data --------------------------------------------------------------
    // The members that the passes over a whole list read come first, so that
    // a pass mostly reads one cache line per element.

    QvlElementType m_type = kElementLine;    // kElementLine or kElementPoint
    bool m_invalid = false;                  // built from a NaN or infinite coordinate
    std::int32_t m_id = 0;                   // creation-ordered id
    std::unique_ptr<AcGeCurve2d> m_curve;    // line element: its segment
    std::unique_ptr<AcGePoint2d> m_point;    // point element: its point
    double m_length = 0.0;                   // curve length; 0 for a point element
    double m_paramEpsilon = 0.0;             // parameter span of kTolPoint along the curve
    QvlBox m_extents;                        // min x, min y, max x, max y (line elements)
    std::set<double> m_splitParams;          // parameters still to split at

private:
    void SetCurveFromPoints(const std::vector<AcGePoint2d>& points);
    void ComputeExtents();
    void ComputeLength();
};

using ElementComparator2 = CQvlElement::ElementComparator2;

// Element positions ordered by element id; each element at most once.
using QvlElementSet = std::set<QvlElementList::iterator, CQvlElement::ElementComparator2>;

inline bool CQvlElement::ElementComparator2::operator()(QvlElementList::iterator a,
                                                        QvlElementList::iterator b) const
{
    return (*a)->m_id < (*b)->m_id;
}

// True when all eleven exponent bits of the double are set (NaN, +inf, -inf).
inline bool IsNonFinite(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr std::uint64_t kExponentBits = 0x7FF0000000000000ull;
    return (bits & kExponentBits) == kExponentBits;
}
