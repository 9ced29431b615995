// The working state of one trim, selection, union or split call.
#pragma once

#include <list>

#include "QvlItems.h"

// Holds one call's opened source copies and the geometry derived from them. Copying is deleted
// because the source lists own the copies.
class CQvlOperationContext
{
public:
    CQvlOperationContext(QvlTrimMode mode, QvlClosedKind kind);
    ~CQvlOperationContext();
    CQvlOperationContext(const CQvlOperationContext&) = delete;
    CQvlOperationContext& operator=(const CQvlOperationContext&) = delete;

    int LoadSelections(const QvlIdList& groupA, const QvlIdList& groupB);

    QvlTrimMode m_mode;
    QvlClosedKind m_kind;
    AcDbObjectId m_modelSpaceId;
    std::list<QvlSourcePolyline> m_sourcesA;
    std::list<QvlSourcePolyline> m_sourcesB;
    // Items refer back to their sources by id only; the geometry is read once, in LoadSelections.
    QvlPolygonItemList m_areasA;
    QvlLineItemList m_linesA;
    QvlPolygonItemList m_areasB;
    QvlLineItemList m_linesB;
};
