// The union's growth loop taken literally, the reference that the balanced
// union is compared with: seed by seed as the area index gives them, each
// seed's shape grown area by area (GrowSeed) until a pass merges nothing.
#pragma once

#include <vector>

#include "QvlUnion.h"

namespace qvltest
{

inline QvlUnionAnswer LiteralUnion(const QvlPolygonItemList& items)
{
    QvlUnionAnswer answer;
    QvlUnionAreaIndex areas(items);
    std::vector<std::size_t> removed;
    while (!areas.index.empty())
    {
        const QvlBoxValue seed = *areas.index.begin();
        QvlPolygon shape;
        if (GrowSeed(areas, seed, shape, removed))
            answer.merged.push_back(std::move(shape));
        else
            answer.alone.push_back(areas.Item(seed.second).m_id);
    }
    return answer;
}

} // namespace qvltest
