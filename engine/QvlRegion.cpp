#include "QvlRegion.h"

// Boost.Geometry's validity code trips GCC's maybe-uninitialized analysis at
// -O2 (false positives inside the library).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <boost/format.hpp>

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
        const AcGePoint3d p = step.second.NodePoint();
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
    const AcGePoint3d o = chain.right.begin()->second.NodePoint();
    QvlPolygon polygon;
    std::vector<std::pair<double, double>> distinct;
    for (const auto& step : chain.right)
    {
        const AcGePoint3d p = step.second.NodePoint();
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

QvlTraceResult TraceFaces(QvlNodeNetwork& network, QvlBoundaryChain& chain, QvlRegionList& regions,
                          std::size_t limit, const QvlTraceHooks& hooks)
{
    QvlTraceResult result;
    // Each trace takes at least one edge out of the network.
    for (std::size_t traces = 0; !network.empty() && traces < limit; ++traces)
    {
        if (!TraceFaceRemovingBridges(network, chain, kTurnRightmost))
        {
            // Bridges were all that was left: a normal end.
            if (network.empty())
                break;
            OutputDebugStringW((boost::wformat(L"\nCritical error 555-1. Bimap size: %d") % chain.size()).str().c_str());
            return result;
        }
        // The edge that left the start node (key 1) borders the outside of
        // what is left, so removing it takes this face away. It is copied,
        // with the node it leaves, before ReduceToOuterRing renumbers the
        // chain from the outer ring's first entry, which need not be it, and
        // before the region takes the chain over.
        const CQvlBoundaryNode first = chain.right.find(1.0f)->second;
        const boost::any node = first.m_node;
        const bool noFace = hooks.notAFace && hooks.notAFace(chain);
        if (!noFace)
        {
            if (ReduceToOuterRing(network, chain))
                regions.emplace_back(chain);
            else
                ++result.unresolved;
        }
        chain.clear();
        RemoveEdge(network, node, first);
        if (hooks.afterRemoval)
            hooks.afterRemoval();
    }
    result.complete = network.empty();
    return result;
}
