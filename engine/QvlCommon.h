// Types, constants and small helpers shared by the planar subdivision engine
// and the LISP commands.
#pragma once

#include <cstddef>
#include <deque>
#include <list>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/ring.hpp>
#include <boost/geometry/geometries/segment.hpp>
#include <boost/geometry/index/rtree.hpp>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

// ---------------------------------------------------------------------------
// Status integers and tolerances

constexpr int kStatusDone = 100;    // the operation is done
constexpr int kStatusEmpty = 700;   // nothing to do, or the step does not apply
constexpr int kStatusFailed = -111; // grid build and next-edge step of tracing
constexpr int kStatusAbort = 755;   // thrown as an int to abort a split

constexpr double kTolPoint = 1e-6;  // zero length, point coincidence, node radius
constexpr double kTolSnap = 0.001;  // snapping distance of intersection search and gap closing
constexpr double kTolMerge = 1e-4;  // duplicate elements
constexpr double kGridMargin = 0.5; // margin of the grid point index

// ---------------------------------------------------------------------------
// Geometry models

using QvlPoint = bg::model::d2::point_xy<double, bg::cs::cartesian>;
using QvlBox = bg::model::box<QvlPoint>;
using QvlSegment = bg::model::segment<QvlPoint>;
// Closed, counter-clockwise, first point repeated at the end.
using QvlRing = bg::model::ring<QvlPoint, false, true, std::deque>;
// Outer ring counter-clockwise, holes clockwise.
using QvlPolygon = bg::model::polygon<QvlPoint, false, true, std::deque, std::deque>;
// One block of points: a two-point line costs 32 bytes, not a deque's
// 512-byte block and its map.
using QvlLinestring = bg::model::linestring<QvlPoint, std::vector>;
using QvlPolygonDeque = std::deque<QvlPolygon>;
using QvlPolygonList = std::list<QvlPolygon>;

// ---------------------------------------------------------------------------
// Spatial indexes

// Boxes paired with a position in a caller's std::deque<boost::any> of slots.
using QvlAnySlots = std::deque<boost::any>;
using QvlBoxValue = std::pair<QvlBox, std::size_t>;
using QvlBoxIndex = bgi::rtree<QvlBoxValue, bgi::quadratic<16>>;

// Points paired with an int; nearest and strictly-inside-box queries.
using QvlPointIdValue = std::pair<QvlPoint, int>;
using QvlPointIdIndex = bgi::rtree<QvlPointIdValue, bgi::rstar<16>>;

// Segments paired with a running number. Box queries on an R-tree of segment
// values test the segment itself, not only its envelope.
using QvlSegmentIdValue = std::pair<QvlSegment, int>;
using QvlSegmentIdIndex = bgi::rtree<QvlSegmentIdValue, bgi::quadratic<16>>;

// ---------------------------------------------------------------------------
// Small helpers

// Centroid of the polygon or, when it cannot be computed (empty outer ring,
// a single point, zero area), the first point of its outer ring. For an
// empty outer ring the origin is returned.
QvlPoint GetReferencePoint(const QvlPolygon& polygon);

// Coordinates beyond this magnitude overflow the products that area,
// centroid and overlay computations form; geometry that reaches them is
// treated as invalid input.
constexpr double kMaxCoordinate = 1e150;

// True when every coordinate is finite-sized within kMaxCoordinate (NaN
// fails too).
bool HasModerateCoordinates(const QvlPolygon& polygon);
bool HasModerateCoordinates(const QvlLinestring& line);

// Area of the outer ring plus the (negative) areas of the clockwise holes.
double NetArea(const QvlPolygon& polygon);
