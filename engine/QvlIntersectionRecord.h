// A crossing point and the elements that meet there.
//
// The intersection search makes one record per crossing it finds in the
// interiors of two elements: the point of the crossing and, as payload, a
// QvlElementSet of the two elements. MergeIntersectionRecords gathers the
// sets of records within kTolPoint of each other into the first of them and
// leaves the payloads of the others empty.
#pragma once

#include <vector>

#include <boost/any.hpp>

#include "QvlElement.h"
#include "QvlPointGrid.h"

// m_point: the crossing; m_payload: a QvlElementSet, or empty once merged.
using QvlIntersectionRecord = QvlPointEntry;
using QvlIntersectionRecords = std::vector<QvlIntersectionRecord>;

// A new record holding the two elements that cross at `point`.
inline QvlIntersectionRecord MakeIntersectionRecord(const AcGePoint2d& point, QvlElementList::iterator a,
                                                    QvlElementList::iterator b)
{
    QvlElementSet elements;
    elements.insert(a);
    elements.insert(b);
    return QvlIntersectionRecord(point, boost::any(elements));
}

// The element set of a record; null when the record was merged away (or
// holds something else).
inline const QvlElementSet* RecordElements(const QvlIntersectionRecord& record)
{
    return boost::any_cast<QvlElementSet>(&record.m_payload);
}
