// A static index of boxes for many small queries. It is packed once,
// bottom up: the boxes sorted along a Hilbert curve through their centres,
// then every 16 consecutive boxes of a level make one node of the level
// above, up to a single root. Each level's boxes lie in one flat array, so
// a query reads a few short runs of memory, where an R-tree built node by
// node follows pointers from node to node.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "QvlCommon.h"

// The position of a cell (x, y) of a 2^16 grid along a Hilbert curve:
// cells near each other along the curve lie near each other.
std::uint64_t HilbertKey(std::uint32_t x, std::uint32_t y);

class QvlPackedBoxes
{
public:
    QvlPackedBoxes() = default;

    // Item k has the box boxes[k] (closed; a point or a segment's box may
    // have no width or height).
    explicit QvlPackedBoxes(const std::vector<QvlBox>& boxes);

    // Calls visit(k) for every item k whose box meets the closed box
    // `box` (boxes that only touch meet), each once, in no particular order.
    template <class Visit>
    void Query(const QvlBox& box, const Visit& visit) const
    {
        if (m_items.empty())
            return;
        const QvlBounds query{box.min_corner().x(), box.min_corner().y(), box.max_corner().x(), box.max_corner().y()};
        const std::size_t root = m_levels.size() - 2;
        if (Meets(m_bounds[m_levels[root]], query))
            QueryNode(root, 0, query, visit);
    }

    std::size_t Size() const { return m_items.size(); }

private:
    static constexpr std::size_t kFanout = 16;

    struct QvlBounds
    {
        double minX, minY, maxX, maxY;
    };

    static bool Meets(const QvlBounds& a, const QvlBounds& b)
    {
        return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
    }

    // Node `node` of level `level` (0: the items), whose box meets the query.
    template <class Visit>
    void QueryNode(std::size_t level, std::size_t node, const QvlBounds& query, const Visit& visit) const
    {
        if (level == 0)
        {
            visit(m_items[node]);
            return;
        }
        const std::size_t below = m_levels[level - 1], belowEnd = m_levels[level];
        const std::size_t first = below + node * kFanout;
        const std::size_t last = std::min(first + kFanout, belowEnd);
        for (std::size_t child = first; child < last; ++child)
            if (Meets(m_bounds[child], query))
                QueryNode(level - 1, child - below, query, visit);
    }

    std::vector<QvlBounds> m_bounds;    // level 0 (the items, sorted), level 1, ..., the root
    std::vector<std::size_t> m_levels;  // where each level starts in m_bounds, and the end
    std::vector<std::uint32_t> m_items; // the item of each box of level 0
};
