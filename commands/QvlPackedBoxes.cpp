#include "QvlPackedBoxes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// The bits of x (below 2^16) spread to the even places.
std::uint32_t Interleaved(std::uint32_t x)
{
    x = (x | (x << 8)) & 0x00ff00ffu;
    x = (x | (x << 4)) & 0x0f0f0f0fu;
    x = (x | (x << 2)) & 0x33333333u;
    x = (x | (x << 1)) & 0x55555555u;
    return x;
}

} // namespace

std::uint64_t HilbertKey(std::uint32_t x, std::uint32_t y)
{
    // The curve's quadrant at every level at once: the turns (mirror and
    // swap) that the levels above apply to each level are composed by a
    // prefix scan over the bits, in four rounds of doubling reach, then the
    // digits of the key are read off the turned bits. It gives the key of
    // the level-by-level descent (from the largest square down: the
    // quadrant's place along the curve, then the cell taken into the
    // quadrant's own frame) without a loop over the levels.
    std::uint32_t a0, b0, c0, d0;
    {
        const std::uint32_t a = x ^ y, b = 0xffffu ^ a, c = 0xffffu ^ (x | y), d = x & (y ^ 0xffffu);
        a0 = a | (b >> 1);
        b0 = (a >> 1) ^ a;
        c0 = ((c >> 1) ^ (b & (d >> 1))) ^ c;
        d0 = ((a & (c >> 1)) ^ (d >> 1)) ^ d;
    }
    for (const int shift : {2, 4, 8})
    {
        const std::uint32_t a = a0, b = b0, c = c0, d = d0;
        a0 = (a & (a >> shift)) ^ (b & (b >> shift));
        b0 = (a & (b >> shift)) ^ (b & ((a ^ b) >> shift));
        c0 ^= (a & (c >> shift)) ^ (b & (d >> shift));
        d0 ^= (b & (c >> shift)) ^ ((a ^ b) & (d >> shift));
    }
    const std::uint32_t a = c0 ^ (c0 >> 1), b = d0 ^ (d0 >> 1);
    const std::uint32_t low = x ^ y, high = b | (0xffffu ^ (low | a));
    return (static_cast<std::uint64_t>(Interleaved(high)) << 1) | Interleaved(low);
}

QvlPackedBoxes::QvlPackedBoxes(const std::vector<QvlBox>& boxes)
{
    if (boxes.empty())
        return;
    // The centres' extent, halved first so that it cannot overflow.
    double lowX = HUGE_VAL, lowY = HUGE_VAL, highX = -HUGE_VAL, highY = -HUGE_VAL;
    const auto centre = [](const QvlBox& b) {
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
    const auto cell = [](double v, double low, double high) {
        const double size = high / 2 - low / 2;
        const double c = size > 0.0 ? (v / 2 - low / 2) / size * 65535.0 : 0.0;
        return static_cast<std::uint32_t>(std::min(65535.0, std::max(0.0, c)));
    };
    // Each item's key (below 2^32) above its number: sorted, the items in
    // the order of their keys, and of their numbers on equal keys. Many
    // items are sorted by four stable passes of a byte each.
    std::vector<std::uint64_t> order(boxes.size());
    for (std::size_t k = 0; k < boxes.size(); ++k)
    {
        const auto c = centre(boxes[k]);
        order[k] = (HilbertKey(cell(c.first, lowX, highX), cell(c.second, lowY, highY)) << 32) | k;
    }
    constexpr std::size_t kSortedByPasses = 4096;
    if (order.size() < kSortedByPasses)
    {
        std::sort(order.begin(), order.end());
    }
    else
    {
        std::vector<std::uint64_t> sorted(order.size());
        for (int shift = 32; shift < 64; shift += 8)
        {
            std::size_t starts[257] = {};
            for (const std::uint64_t v : order)
                ++starts[((v >> shift) & 0xffu) + 1];
            for (std::size_t d = 1; d < 257; ++d)
                starts[d] += starts[d - 1];
            for (const std::uint64_t v : order)
                sorted[starts[(v >> shift) & 0xffu]++] = v;
            order.swap(sorted);
        }
    }

    std::size_t total = boxes.size(), size = boxes.size();
    while (size > 1)
    {
        size = (size + kFanout - 1) / kFanout;
        total += size;
    }
    m_bounds.reserve(total);
    m_items.reserve(boxes.size());
    for (const std::uint64_t v : order)
    {
        const std::uint32_t k = static_cast<std::uint32_t>(v & 0xffffffffu);
        const QvlBox& b = boxes[k];
        m_bounds.push_back({b.min_corner().x(), b.min_corner().y(), b.max_corner().x(), b.max_corner().y()});
        m_items.push_back(k);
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
