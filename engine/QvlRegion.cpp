#include "QvlRegion.h"

// Boost.Geometry's validity code trips GCC's maybe-uninitialized analysis at
// -O2 (false positives inside the library).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "winstub.h"

CQvlRegion::CQvlRegion(QvlBoundaryChain& chain)
{
    if (chain.size() < 2)
    {
        OutputDebugStringW(L"\nError 222-13");
        return;
    }
    m_chain.swap(chain);
}

CQvlRegion::CQvlRegion(const CQvlRegion& other) : m_chain(other.m_chain)
{
}

int CQvlRegion::ExportPolylines(QvlPolylineList& out) const
{
    QvlBulgeVertexList vertices;
    if (m_chain.size() >= 2)
        ChainToBulgeVertices(m_chain, vertices);
    if (!vertices.empty())
        MakeClosedPolyline(vertices, out);
    return kStatusDone;
}

int ChainToBulgeVertices(const QvlBoundaryChain& chain, QvlBulgeVertexList& vertices)
{
    for (const auto& step : chain.right)
    {
        const AcGePoint3d p = step.second.TraversalStartPoint();
        vertices.push_back(QvlBulgeVertex{p.x, p.y, 0.0});
    }
    return kStatusDone;
}

int MakeClosedPolyline(const QvlBulgeVertexList& vertices, QvlPolylineList& out)
{
    if (vertices.empty())
        return kStatusDone;
    auto polyline = std::make_unique<AcDbPolyline>(static_cast<unsigned int>(vertices.size()));
    unsigned int i = 0;
    for (const QvlBulgeVertex& v : vertices)
    {
        polyline->addVertexAt(i, AcGePoint2d(v.x, v.y), 0.0, -1.0, -1.0, 0);
        polyline->setBulgeAt(i, v.bulge);
        ++i;
    }
    polyline->setClosed(true);
    out.push_back(polyline.release());
    return kStatusDone;
}

bool IsWritableRing(const QvlBoundaryChain& chain)
{
    if (chain.empty())
        return false;
    // Area and validity are judged about the ring's first vertex, so that a
    // face far from the origin is judged as it is at the origin.
    const AcGePoint3d o = chain.right.begin()->second.TraversalStartPoint();
    QvlPolygon polygon;
    std::vector<std::pair<double, double>> distinct;
    for (const auto& step : chain.right)
    {
        const AcGePoint3d p = step.second.TraversalStartPoint();
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        polygon.outer().emplace_back(p.x - o.x, p.y - o.y);
        distinct.emplace_back(p.x, p.y);
    }
    std::sort(distinct.begin(), distinct.end());
    if (std::unique(distinct.begin(), distinct.end()) - distinct.begin() < 3)
        return false;
    try
    {
        // Traced clockwise; the polygon type runs counter-clockwise and is
        // closed: correct reverses and closes the ring.
        bg::correct(polygon);
        return bg::area(polygon) > 0.0 && bg::is_valid(polygon);
    }
    catch (const bg::exception&)
    {
        return false;
    }
}
