// The drawing operations behind the LISP functions. Each returns a status
// integer (kStatusDone, kStatusEmpty, ...).
#pragma once

#include "QvlOperationContext.h"

// Trim and clip the first group's areas and lines by the second group's
// cutter areas; appends the resulting entity ids to result.
int TrimByAreas(CQvlOperationContext& context, QvlIdList& result, double percent);

// Merge overlapping areas of the first group into new outlines and holes.
int UnionAreas(CQvlOperationContext& context, QvlIdList& outlines, QvlIdList& holes);

// Split the first group's areas along the second group's linework into
// faces; appends the ids of the new face polylines to ids.
int SplitAreasByLines(CQvlOperationContext& context, QvlIdList& ids);

// Order the items by nesting level (level 0 first), setting m_level.
int SortByNesting(QvlPolygonItemList& items);
