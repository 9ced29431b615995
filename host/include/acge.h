// Stand-in host: the geometry library (2D/3D points and vectors, tolerances,
// matrices, intervals, 2D line segments and their intersection).
//
// The engine calls these in its inner loops: nothing here allocates.
#pragma once

class AcGeTol
{
public:
    AcGeTol() = default;
    double equalPoint() const { return m_equalPoint; }
    double equalVector() const { return m_equalVector; }
    void setEqualPoint(double val) { m_equalPoint = val; }
    void setEqualVector(double val) { m_equalVector = val; }

private:
    double m_equalPoint = 1e-10;
    double m_equalVector = 1e-12;
};

struct AcGeContext
{
    static AcGeTol gTol; // the host's global tolerance
};

class AcGeVector2d;
class AcGeMatrix2d;

class AcGePoint2d
{
public:
    constexpr AcGePoint2d() = default;
    constexpr AcGePoint2d(double xx, double yy) : x(xx), y(yy) {}
    static const AcGePoint2d kOrigin;

    double distanceTo(const AcGePoint2d& pnt) const;
    bool isEqualTo(const AcGePoint2d& pnt, const AcGeTol& tol = AcGeContext::gTol) const;
    AcGePoint2d& transformBy(const AcGeMatrix2d& leftSide);
    AcGePoint2d& set(double xx, double yy)
    {
        x = xx;
        y = yy;
        return *this;
    }

    AcGePoint2d operator+(const AcGeVector2d& vec) const;
    AcGePoint2d operator-(const AcGeVector2d& vec) const;
    AcGeVector2d operator-(const AcGePoint2d& pnt) const;
    bool operator==(const AcGePoint2d& pnt) const { return isEqualTo(pnt); }
    bool operator!=(const AcGePoint2d& pnt) const { return !isEqualTo(pnt); }

    double x = 0.0;
    double y = 0.0;
};

class AcGeVector2d
{
public:
    constexpr AcGeVector2d() = default;
    constexpr AcGeVector2d(double xx, double yy) : x(xx), y(yy) {}
    static const AcGeVector2d kIdentity;
    static const AcGeVector2d kXAxis;
    static const AcGeVector2d kYAxis;

    double length() const;
    double angle() const; // counter-clockwise from +X, in [0, 2 pi)
    AcGeVector2d normal(const AcGeTol& tol = AcGeContext::gTol) const;
    bool isZeroLength(const AcGeTol& tol = AcGeContext::gTol) const;
    // The unit vectors differ by at most the equal-vector value; a zero or
    // non-finite vector has no direction and is codirectional to nothing.
    bool isCodirectionalTo(const AcGeVector2d& vec, const AcGeTol& tol = AcGeContext::gTol) const;
    double dotProduct(const AcGeVector2d& vec) const { return x * vec.x + y * vec.y; }
    AcGeVector2d operator*(double s) const { return AcGeVector2d(x * s, y * s); }
    AcGeVector2d operator+(const AcGeVector2d& v) const { return AcGeVector2d(x + v.x, y + v.y); }
    AcGeVector2d operator-(const AcGeVector2d& v) const { return AcGeVector2d(x - v.x, y - v.y); }
    AcGeVector2d operator-() const { return AcGeVector2d(-x, -y); }

    double x = 0.0;
    double y = 0.0;
};

class AcGeVector3d;

class AcGePoint3d
{
public:
    constexpr AcGePoint3d() = default;
    constexpr AcGePoint3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
    static const AcGePoint3d kOrigin;
    double distanceTo(const AcGePoint3d& pnt) const;
    bool isEqualTo(const AcGePoint3d& pnt, const AcGeTol& tol = AcGeContext::gTol) const;
    AcGeVector3d operator-(const AcGePoint3d& pnt) const;
    AcGePoint2d convert2d() const { return AcGePoint2d(x, y); }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

class AcGeVector3d
{
public:
    constexpr AcGeVector3d() = default;
    constexpr AcGeVector3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
    static const AcGeVector3d kIdentity;
    static const AcGeVector3d kXAxis;
    static const AcGeVector3d kYAxis;
    static const AcGeVector3d kZAxis;

    double length() const;
    // The counter-clockwise angle from this vector to vec about refVec, in
    // [0, 2 pi).
    double angleTo(const AcGeVector3d& vec, const AcGeVector3d& refVec) const;
    double angleTo(const AcGeVector3d& vec) const; // unsigned, in [0, pi]
    AcGeVector3d crossProduct(const AcGeVector3d& vec) const;
    double dotProduct(const AcGeVector3d& vec) const { return x * vec.x + y * vec.y + z * vec.z; }
    bool isZeroLength(const AcGeTol& tol = AcGeContext::gTol) const;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A 3x3 homogeneous matrix of the plane.
class AcGeMatrix2d
{
public:
    AcGeMatrix2d(); // identity
    static const AcGeMatrix2d kIdentity;
    AcGeMatrix2d& setToIdentity();
    AcGeMatrix2d& setToTranslation(const AcGeVector2d& vec);
    // Maps the system (fromOrigin, fromE0, fromE1) onto (toOrigin, toE0, toE1).
    AcGeMatrix2d& setToAlignCoordSys(const AcGePoint2d& fromOrigin, const AcGeVector2d& fromE0,
                                     const AcGeVector2d& fromE1, const AcGePoint2d& toOrigin,
                                     const AcGeVector2d& toE0, const AcGeVector2d& toE1);
    double entry[3][3];
};

class AcGeInterval
{
public:
    explicit AcGeInterval(double tol = 1e-12);
    AcGeInterval(double lower, double upper, double tol = 1e-12);
    double lowerBound() const { return m_lower; }
    double upperBound() const { return m_upper; }
    double length() const { return m_upper - m_lower; }
    double tolerance() const { return m_tol; }
    bool isBounded() const { return m_bounded; }
    void set(double lower, double upper);
    bool contains(double val) const; // within the interval's tolerance

private:
    double m_lower = 0.0;
    double m_upper = 0.0;
    double m_tol = 1e-12;
    bool m_bounded = false;
};

class AcGeCurve2d
{
public:
    virtual ~AcGeCurve2d() = default;
    virtual AcGeCurve2d* copy() const = 0;
    virtual void getInterval(AcGeInterval& intrvl) const = 0;
    virtual AcGePoint2d evalPoint(double param) const = 0;
    virtual double length(double fromParam, double toParam, double tol = 1e-10) const = 0;
    virtual bool isOn(const AcGePoint2d& pnt, double& param, const AcGeTol& tol = AcGeContext::gTol) const = 0;
    virtual double paramOf(const AcGePoint2d& pnt, const AcGeTol& tol = AcGeContext::gTol) const = 0;
    virtual bool isClosed(const AcGeTol& tol = AcGeContext::gTol) const = 0;
    virtual AcGePoint2d closestPointTo(const AcGePoint2d& pnt, const AcGeTol& tol = AcGeContext::gTol) const = 0;
    virtual bool isLineSeg() const { return false; }
};

// The segment from p1 to p2, parameter 0 at p1 and 1 at p2 (evaluating 0 and
// 1 gives the end points exactly).
// - paramOf and the parameter of isOn are those of the point of the segment
//   nearest to the given point, so they stay within [0, 1]; a segment of
//   zero length has parameter 0 everywhere.
// - isOn: the point lies within the equal-point value of the segment, plus
//   the rounding of points computed at the coordinates involved (16 units in
//   the last place of the largest coordinate of the ends and the point), so
//   that a crossing or a closest point computed on a segment 1e6 long is on
//   it, and a point off by clearly more than that rounding is not.
// - closestPointTo: the nearest point of the segment (an end point when the
//   foot of the perpendicular falls outside it).
// - length(from, to): |to - from| times the segment's length.
class AcGeLineSeg2d : public AcGeCurve2d
{
public:
    AcGeLineSeg2d() = default;
    AcGeLineSeg2d(const AcGePoint2d& pnt1, const AcGePoint2d& pnt2) : m_start(pnt1), m_end(pnt2) {}
    AcGeLineSeg2d& set(const AcGePoint2d& pnt1, const AcGePoint2d& pnt2);

    AcGeCurve2d* copy() const override;
    void getInterval(AcGeInterval& intrvl) const override;
    AcGePoint2d evalPoint(double param) const override;
    double length(double fromParam, double toParam, double tol = 1e-10) const override;
    bool isOn(const AcGePoint2d& pnt, double& param, const AcGeTol& tol = AcGeContext::gTol) const override;
    double paramOf(const AcGePoint2d& pnt, const AcGeTol& tol = AcGeContext::gTol) const override;
    bool isClosed(const AcGeTol& tol = AcGeContext::gTol) const override;
    AcGePoint2d closestPointTo(const AcGePoint2d& pnt, const AcGeTol& tol = AcGeContext::gTol) const override;
    bool isLineSeg() const override { return true; }

    AcGePoint2d startPoint() const { return m_start; }
    AcGePoint2d endPoint() const { return m_end; }
    double length() const { return m_start.distanceTo(m_end); }

private:
    AcGePoint2d m_start;
    AcGePoint2d m_end;
};

// Intersection of two 2D curves (line segments here): at most one point.
// A proper crossing, an end point within the equal-point value of the other
// segment, and ends within that value of each other all give one point (for
// an end, its parameter is exactly 0 or 1). The value is widened by the
// rounding allowance of isOn, so that an end computed on the other segment
// is found on it at any magnitude. Collinear segments sharing a
// stretch longer than the tolerance give no point; segments no longer than
// the tolerance act as points; non-finite coordinates give no point.
class AcGeCurveCurveInt2d
{
public:
    AcGeCurveCurveInt2d(const AcGeCurve2d& curve1, const AcGeCurve2d& curve2,
                        const AcGeTol& tol = AcGeContext::gTol);
    int numIntPoints() const { return m_count; }
    AcGePoint2d intPoint(int intNum) const;
    void getIntParams(int intNum, double& param1, double& param2) const;
    bool isTangential() const { return false; }

private:
    int m_count = 0;
    AcGePoint2d m_point;
    double m_param1 = 0.0;
    double m_param2 = 0.0;
};
