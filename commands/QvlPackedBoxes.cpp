#include "QvlPackedBoxes.h"

#include <algorithm>
#include <cmath>
#include <utility>

std::uint64_t HilbertKey(std::uint32_t x, std::uint32_t y)
{
    std::uint64_t key = 0;
    for (std::uint32_t s = 1u << 15; s > 0; s >>= 1)
    {
        const std::uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
        key += static_cast<std::uint64_t>(s) * s * ((3 * rx) ^ ry);
        if (ry == 0)
        {
            if (rx == 1)
            {
                x ^= 0xffffu;
                y ^= 0xffffu;
            }
            std::swap(x, y);
        }
    }
    return key;
}

QvlPackedBoxes::QvlPackedBoxes(const std::vector<QvlBox>& boxes)
{
    if (boxes.empty())
        return;
    // The centres' extent, halved first so that it cannot overflow.
    double lowX = HUGE_VAL, lowY = HUGE_VAL, highX = -HUGE_VAL, highY = -HUGE_VAL;
    const auto centre = [](const QvlBox& b)
    {
        return std::make_pair(b.min_corner().x() / 2 + b.max_corner().x() / 2,
                              b.min_corner().y() / 2 + b.max_corner().y() / 2);
    };
    for (const QvlBox& b : boxes)
    {
        const auto c = centre(b);
        lowX = std::min(lowX, c.first);
        highX = std::max(highX, c.first);
        lowY = std::min(lowY, c.second);
        highY = std::max(highY, c.second);
    }
    const auto cell = [](double v, double low, double high)
    {
        const double size = high / 2 - low / 2;
        const double c = size > 0.0 ? (v / 2 - low / 2) / size * 65535.0 : 0.0;
        return static_cast<std::uint32_t>(std::min(65535.0, std::max(0.0, c)));
    };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
    keys.reserve(boxes.size());
    for (std::size_t k = 0; k < boxes.size(); ++k)
    {
        const auto c = centre(boxes[k]);
        keys.emplace_back(HilbertKey(cell(c.first, lowX, highX), cell(c.second, lowY, highY)),
                          static_cast<std::uint32_t>(k));
    }
    std::sort(keys.begin(), keys.end());

    std::size_t total = boxes.size(), size = boxes.size();
    while (size > 1)
    {
        size = (size + kFanout - 1) / kFanout;
        total += size;
    }
    m_bounds.reserve(total);
    m_items.reserve(boxes.size());
    for (const auto& key : keys)
    {
        const QvlBox& b = boxes[key.second];
        m_bounds.push_back({b.min_corner().x(), b.min_corner().y(), b.max_corner().x(), b.max_corner().y()});
        m_items.push_back(key.second);
    }
    m_levels.push_back(0);
    for (std::size_t begin = 0, end = m_bounds.size(); end - begin > 1 || m_levels.size() == 1;)
    {
        m_levels.push_back(end);
        for (std::size_t first = begin; first < end; first += kFanout)
        {
            QvlBounds node = m_bounds[first];
            for (std::size_t k = first + 1; k < std::min(first + kFanout, end); ++k)
            {
                const QvlBounds& child = m_bounds[k];
                node = {std::min(node.minX, child.minX), std::min(node.minY, child.minY),
                        std::max(node.maxX, child.maxX), std::max(node.maxY, child.maxY)};
            }
            m_bounds.push_back(node);
        }
        begin = end;
        end = m_bounds.size();
    }
    m_levels.push_back(m_bounds.size());
}
