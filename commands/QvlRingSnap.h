// Ring snapping and clean-up for the pieces that trimming cuts out of an
// area: the piece's vertices that lie very near the cutter are moved onto
// the cutter, then points that came too close together and spike tips are
// removed.
#pragma once

#include "QvlCommon.h"

// Half the side of the square searched around a piece vertex.
constexpr double kSnapHalfWidth = 1.6e-4;
// Points at this distance or closer to the last kept point are dropped; also
// the equal-point tolerance of the spike test.
constexpr double kCleanDistance = 5e-4;
// Equal-vector (direction) tolerance of the spike test.
constexpr double kSpikeVectorTol = 0.001;

// Every point of the cutter's outer ring and then of each hole ring, in ring
// order, without the closing point of each ring, numbered from 0.
QvlPointIdIndex BuildCutterPointIndex(const QvlPolygon& cutter);
// Every edge within each ring of the cutter, the closing edge included and no
// edge joining two rings, numbered from 0.
QvlSegmentIdIndex BuildCutterEdgeIndex(const QvlPolygon& cutter);

// Moves each vertex of the piece's outer ring (all but the first position)
// onto the first cutter vertex lying strictly inside the square of half side
// kSnapHalfWidth around it or, when there is none, onto the closest point of
// the first cutter edge meeting that square; then copies the last point into
// the first position. Hole rings are not touched. Returns kStatusDone.
int SnapRingToCutter(const QvlPolygon& cutter, QvlPolygon& piece);

// Drops points within kCleanDistance of the last kept point and spike tips
// (the ring taken as a cycle), then re-closes the ring. Returns kStatusDone
// with the cleaned ring, or kStatusEmpty with the ring unchanged when no
// point is left.
int CleanRing(QvlRing& ring);
