// Records that the operations share through the operation context.
#pragma once

#include <list>
#include <memory>
#include <utility>

#include "QvlCommon.h"
#include "acdb.h"

enum QvlTrimMode : int
{
    kTrimNone = 0,        // union and split: no trimming
    kTrimEraseInside = 1, // remove what lies inside the cutters
    kTrimKeepInside = 2,  // keep only what lies inside the cutters
};

enum QvlClosedKind : int
{
    kClosedAsArea = 10, // closed polylines of the first group are areas
    kClosedAsLine = 11, // closed polylines of the first group are lines
};

// A polyline of the drawing and an owned copy of it that is in no database.
struct QvlSourcePolyline
{
    AcDbObjectId m_id;
    std::unique_ptr<AcDbPolyline> m_copy;
};

// An area of a command.
struct QvlPolygonItem
{
    AcDbObjectId m_id;
    QvlPolygon m_polygon;
    int m_level = 0; // nesting level, set by the nesting sort
};

// A line of a command.
struct QvlLineItem
{
    AcDbObjectId m_id;
    QvlLinestring m_line;
};

using QvlIdList = std::list<AcDbObjectId>;
using QvlIdGroups = std::list<QvlIdList>;
using QvlPolygonItemList = std::list<QvlPolygonItem>;
using QvlLineItemList = std::list<QvlLineItem>;
