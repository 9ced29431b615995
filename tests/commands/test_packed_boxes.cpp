// The packed box index against every box tested in turn: boxes of points
// and of axis-parallel segments (no width or height), boxes that only
// touch the query, long boxes across many short ones, nested boxes, far
// from the origin and at every size from one box to several levels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "QvlPackedBoxes.h"

namespace
{

struct PackedCase
{
    const char* name;
    std::size_t count;
    double origin, scale;
    int kind; // 0 random boxes, 1 grid segments and points, 2 nested boxes
};

void PrintTo(const PackedCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<QvlBox> Boxes(const PackedCase& c, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> cell(0, 20);
    std::vector<QvlBox> boxes;
    for (std::size_t k = 0; k < c.count; ++k)
    {
        double x0, y0, x1, y1;
        if (c.kind == 0)
        {
            x0 = unit(random);
            y0 = unit(random);
            // Mostly small, some reaching across everything.
            const double w = k % 17 == 0 ? unit(random) : 0.05 * unit(random);
            const double h = k % 13 == 0 ? unit(random) : 0.05 * unit(random);
            x1 = x0 + w;
            y1 = y0 + h;
        }
        else if (c.kind == 1)
        {
            // Points and segments on a grid: many boxes share a side or a
            // corner with others, and with the queries.
            x0 = cell(random);
            y0 = cell(random);
            x1 = x0 + (k % 3 == 1 ? cell(random) : 0);
            y1 = y0 + (k % 3 == 2 ? cell(random) : 0);
        }
        else
        {
            const double r = 1.0 + static_cast<double>(k);
            x0 = -r;
            y0 = -r;
            x1 = r;
            y1 = 0.5 * r;
        }
        boxes.emplace_back(QvlPoint(c.origin + c.scale * x0, c.origin + c.scale * y0),
                           QvlPoint(c.origin + c.scale * x1, c.origin + c.scale * y1));
    }
    return boxes;
}

bool Meet(const QvlBox& a, const QvlBox& b)
{
    return a.min_corner().x() <= b.max_corner().x() && b.min_corner().x() <= a.max_corner().x() &&
           a.min_corner().y() <= b.max_corner().y() && b.min_corner().y() <= a.max_corner().y();
}

class PackedBoxesTable : public ::testing::TestWithParam<PackedCase>
{
};

TEST_P(PackedBoxesTable, FindsExactlyTheBoxesThatMeetEachQuery)
{
    const PackedCase& c = GetParam();
    std::mt19937_64 random(20261218);
    const std::vector<QvlBox> boxes = Boxes(c, random);
    const QvlPackedBoxes index(boxes);
    ASSERT_EQ(index.Size(), boxes.size());
    // The boxes themselves as queries (each meets at least itself), and as
    // many boxes more drawn the same way.
    std::vector<QvlBox> queries = boxes;
    const std::vector<QvlBox> more = Boxes(c, random);
    queries.insert(queries.end(), more.begin(), more.end());
    // About a thousand of them, spread over the list.
    const std::size_t stride = std::max<std::size_t>(1, queries.size() / 1000);
    std::size_t found = 0;
    for (std::size_t n = 0; n < queries.size(); n += stride)
    {
        const QvlBox& q = queries[n];
        std::vector<std::uint32_t> got;
        index.Query(q, [&](std::uint32_t k) { got.push_back(k); });
        std::sort(got.begin(), got.end());
        std::vector<std::uint32_t> expected;
        for (std::uint32_t k = 0; k < boxes.size(); ++k)
            if (Meet(boxes[k], q))
                expected.push_back(k);
        ASSERT_EQ(got, expected);
        found += got.size();
    }
    EXPECT_GE(found, boxes.size() / stride);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackedBoxesTable,
    ::testing::Values(PackedCase{"OneBox", 1, 0.0, 1.0, 0}, PackedCase{"SixteenBoxes", 16, 0.0, 1.0, 0},
                      PackedCase{"SeventeenBoxes", 17, 0.0, 1.0, 0}, PackedCase{"RandomAtOrigin", 700, 0.0, 1.0, 0},
                      PackedCase{"ManyRandom", 4500, 0.0, 1.0, 0}, PackedCase{"RandomAt1e9", 700, 1e9, 10.0, 0},
                      PackedCase{"GridSegmentsAndPoints", 900, 0.0, 1.0, 1}, PackedCase{"GridAt1e6", 300, 1e6, 0.5, 1},
                      PackedCase{"Nested", 300, 0.0, 1.0, 2}, PackedCase{"NestedHuge", 300, 0.0, 1e140, 2}),
    [](const ::testing::TestParamInfo<PackedCase>& info) { return info.param.name; });

// The curve runs through the grid's lower left square of 2^k cells a side
// first, for every k: the first 4^k keys are those cells, each once, and
// cells next along the curve are neighbours.
TEST(HilbertKey, VisitsEachCellOfALowerLeftSquareOnceStepByStep)
{
    constexpr std::uint32_t side = 64;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byKey(side * side, {side, side});
    for (std::uint32_t x = 0; x < side; ++x)
        for (std::uint32_t y = 0; y < side; ++y)
        {
            const std::uint64_t key = HilbertKey(x, y);
            ASSERT_LT(key, side * side) << x << " " << y;
            ASSERT_EQ(byKey[key].first, side) << "key " << key << " twice";
            byKey[key] = {x, y};
        }
    for (std::size_t k = 1; k < byKey.size(); ++k)
    {
        const int dx = static_cast<int>(byKey[k].first) - static_cast<int>(byKey[k - 1].first);
        const int dy = static_cast<int>(byKey[k].second) - static_cast<int>(byKey[k - 1].second);
        EXPECT_EQ(std::abs(dx) + std::abs(dy), 1) << "key " << k;
    }
    // Against the descent level by level, on cells all over the grid.
    const auto descent = [](std::uint32_t x, std::uint32_t y) {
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
    };
    std::mt19937 random(7);
    for (int n = 0; n < 20000; ++n)
    {
        const std::uint32_t x = random() & 0xffffu, y = random() & 0xffffu;
        ASSERT_EQ(HilbertKey(x, y), descent(x, y)) << x << " " << y;
    }
    // The far corners of the whole grid.
    EXPECT_EQ(HilbertKey(0, 0), 0u);
    EXPECT_EQ(HilbertKey(65535, 0), (std::uint64_t{1} << 32) - 1);
}

TEST(PackedBoxes, EmptyIndexFindsNothing)
{
    const QvlPackedBoxes index(std::vector<QvlBox>{});
    bool any = false;
    index.Query(QvlBox(QvlPoint(-1, -1), QvlPoint(1, 1)), [&](std::uint32_t) { any = true; });
    EXPECT_FALSE(any);
    EXPECT_EQ(index.Size(), 0u);
}

} // namespace
