// Layered segment index: sorting by extent area, grouping into layers,
// owner records, and the layer R-trees (segment-exact box queries, copy,
// removal of given values).
#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QvlFaultInjector.h"
#include "QvlSegmentLayers.h"
#include "test_element_util.h"

namespace
{

using qvltest::CountLines;
using qvltest::Line;
using qvltest::OwnedList;
using qvltest::Point;

class LayersTest : public ::testing::Test
{
protected:
    void SetUp() override { qvlhost::ClearRecords(); }
};

// A line whose extent area is `area`: (x, 0) to (x + 1, area), or a
// vertical line for area 0 when `vertical` is set.
CQvlElement* LineOfArea(double area, double x, bool vertical = false)
{
    if (vertical)
        return Line(x, 0, x, 3);
    return Line(x, 0, x + 1, area);
}

std::vector<int> LayerIds(const QvlSegmentLayer& layer)
{
    std::vector<int> ids;
    for (const QvlSegmentValue& v : layer)
        ids.push_back((*OwnerElement(v))->m_id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(LayersTest, ElementsAreGroupedByExtentAreaRatio)
{
    const struct
    {
        std::vector<double> areas;                 // in list order
        std::vector<std::vector<double>> layers;   // areas of each layer
    } cases[] = {
        // 1.2 is not greater than 1.2 x 1; 2 is greater than 1.2 x 1.3.
        {{1.3, 0, 2, 1.2, 0, 1}, {{0, 0}, {1, 1.2}, {1.3}, {2}}},
        {{0.9, 0.72, 0.61, 0.6, 0.5}, {{0.5, 0.6}, {0.61, 0.72}, {0.9}}},
        {{5}, {{5}}},
        {{1, 1, 1}, {{1, 1, 1}}},
        // Each limit is 1.2 times the first area of its layer, not of the
        // last element: 1.44 > 1.2 x 1 starts a new layer although it is
        // 1.2 x 1.2.
        {{1, 1.2, 1.44, 1.7}, {{1, 1.2}, {1.44, 1.7}}},
    };
    for (const auto& c : cases)
    {
        OwnedList elements;
        std::map<int, double> areaOf;
        double x = 0;
        for (double a : c.areas)
        {
            elements.list.push_back(LineOfArea(a, x += 2));
            areaOf[elements.list.back()->m_id] = a;
        }
        QvlSegmentLayerList layers;
        QvlSegmentOwnerQueue owners;
        EXPECT_EQ(kStatusDone, BuildLayeredSegmentIndex(elements.list, layers, owners));

        ASSERT_EQ(c.layers.size(), layers.size());
        auto layer = layers.begin();
        for (const auto& expected : c.layers)
        {
            std::vector<double> got;
            for (int id : LayerIds(*layer))
                got.push_back(areaOf[id]);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(expected, got);
            ++layer;
        }
        // The list is sorted by area; one owner per element, in list order.
        ASSERT_EQ(c.areas.size(), owners.size());
        auto owner = owners.begin();
        double previous = -1;
        for (auto it = elements.list.begin(); it != elements.list.end(); ++it, ++owner)
        {
            EXPECT_LE(previous, areaOf[(*it)->m_id]);
            previous = areaOf[(*it)->m_id];
            EXPECT_EQ(it, owner->m_element);
        }
        EXPECT_EQ(0, CountLines(L"\nError!"));
    }
}

TEST_F(LayersTest, SortIsStableAndKeepsPositions)
{
    // Three elements of area 0 (horizontal, vertical, horizontal) among
    // larger ones.
    OwnedList elements{Line(0, 0, 2, 1), Line(0, 5, 3, 5), LineOfArea(0, 7, true), Line(1, 1, 2, 1.5),
                       Line(9, 9, 12, 9)};
    const std::vector<int> ids = elements.Ids();
    std::vector<QvlElementList::iterator> positions;
    for (auto it = elements.list.begin(); it != elements.list.end(); ++it)
        positions.push_back(it);

    QvlSegmentLayerList layers;
    QvlSegmentOwnerQueue owners;
    BuildLayeredSegmentIndex(elements.list, layers, owners);

    EXPECT_EQ((std::vector<int>{ids[1], ids[2], ids[4], ids[3], ids[0]}), elements.Ids());
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(ids[i], (*positions[i])->m_id);
    // Areas 0, 0, 0 | 0.5 | 2.
    ASSERT_EQ(3u, layers.size());
    EXPECT_EQ((std::vector<int>{ids[1], ids[2], ids[4]}), LayerIds(layers.front()));
}

TEST_F(LayersTest, ValuesHoldTheElementSegmentFromStartToEnd)
{
    OwnedList elements{Line(4, 1, -2, 3), Line(0, 0, 1, 1)};
    QvlSegmentLayerList layers;
    QvlSegmentOwnerQueue owners;
    BuildLayeredSegmentIndex(elements.list, layers, owners);
    std::size_t values = 0;
    for (const QvlSegmentLayer& layer : layers)
        for (const QvlSegmentValue& v : layer)
        {
            const CQvlElement& e = **OwnerElement(v);
            EXPECT_EQ(e.StartPoint().x, v.first.first.x());
            EXPECT_EQ(e.StartPoint().y, v.first.first.y());
            EXPECT_EQ(e.EndPoint().x, v.first.second.x());
            EXPECT_EQ(e.EndPoint().y, v.first.second.y());
            ++values;
        }
    EXPECT_EQ(2u, values);
}

TEST_F(LayersTest, NothingToIndexWritesErrorAndBuildsNoLayer)
{
    const struct
    {
        const char* name;
        std::vector<CQvlElement*> (*make)();
    } cases[] = {
        {"empty list", [] { return std::vector<CQvlElement*>{}; }},
        // Only elements without a usable segment: they stay in the list.
        {"point and invalid elements",
         [] {
             return std::vector<CQvlElement*>{Point(1, 1),
                                              Line(0, 0, std::numeric_limits<double>::quiet_NaN(), 1)};
         }},
    };
    for (const auto& c : cases)
    {
        qvlhost::ClearRecords();
        OwnedList elements;
        for (CQvlElement* e : c.make())
            elements.list.push_back(e);
        const std::size_t size = elements.list.size();
        QvlSegmentLayerList layers;
        QvlSegmentOwnerQueue owners;
        EXPECT_EQ(kStatusDone, BuildLayeredSegmentIndex(elements.list, layers, owners)) << c.name;
        EXPECT_TRUE(layers.empty()) << c.name;
        EXPECT_TRUE(owners.empty()) << c.name;
        EXPECT_EQ(size, elements.list.size()) << c.name;
        EXPECT_EQ(1, CountLines(L"\nError!")) << c.name;
    }
}

TEST_F(LayersTest, NegativeExtentAreaIsReportedAndTakenAbsolute)
{
    OwnedList elements{Line(0, 0, 2, 1), Line(0, 0, 1, 1), Line(0, 0, 1, 0.5)};
    // Extents with min and max swapped in x: (1 - 0) x (0 - 1) = -1.
    CQvlElement* odd = *std::next(elements.list.begin());
    odd->m_extents = QvlBox(QvlPoint(1, 0), QvlPoint(0, 1));
    EXPECT_EQ(1.0, ElementExtentArea(*odd));
    EXPECT_EQ(1, CountLines(L"\nArea Error"));

    const std::vector<int> ids = elements.Ids();
    QvlSegmentLayerList layers;
    QvlSegmentOwnerQueue owners;
    BuildLayeredSegmentIndex(elements.list, layers, owners);
    EXPECT_EQ((std::vector<int>{ids[2], ids[1], ids[0]}), elements.Ids());
    EXPECT_LE(2, CountLines(L"\nArea Error"));
    EXPECT_EQ(3u, layers.size());
}

TEST_F(LayersTest, BoxQueriesTestTheSegmentItself)
{
    OwnedList elements{Line(0, 0, 10, 10), Line(0, 10, 3, 10)};
    QvlSegmentLayerList layers;
    QvlSegmentOwnerQueue owners;
    BuildLayeredSegmentIndex(elements.list, layers, owners);
    // Areas 0 and 100: two layers, the horizontal line first.
    ASSERT_EQ(2u, layers.size());
    const int diagonal = elements.list.back()->m_id;
    const int horizontal = elements.list.front()->m_id;
    const struct
    {
        QvlBox box;
        std::vector<int> expected;
    } cases[] = {
        {QvlBox(QvlPoint(8, 0), QvlPoint(10, 2)), {}},             // envelope only
        {QvlBox(QvlPoint(4.9, 4.9), QvlPoint(5.1, 5.1)), {diagonal}},
        {QvlBox(QvlPoint(5, 4), QvlPoint(6, 5)), {diagonal}},       // touches at a corner
        {QvlBox(QvlPoint(2, 9), QvlPoint(4, 9.999)), {}},          // just below the horizontal
        {QvlBox(QvlPoint(2, 9), QvlPoint(10, 10)), {horizontal, diagonal}},
    };
    for (const auto& c : cases)
    {
        std::vector<int> got;
        for (const QvlSegmentLayer& layer : layers)
        {
            std::vector<QvlSegmentValue> hits;
            QuerySegmentLayer(layer, c.box, std::back_inserter(hits));
            for (const auto& v : hits)
                got.push_back((*OwnerElement(v))->m_id);
        }
        std::sort(got.begin(), got.end());
        std::vector<int> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, got) << bg::wkt(c.box);
    }
}

TEST_F(LayersTest, CopiesAreIndependentAndRemovalTakesOnlyTheGivenValues)
{
    // 40 lines of equal area in one layer, two of them on the same segment.
    OwnedList elements;
    for (int i = 0; i < 39; ++i)
        elements.list.push_back(Line(i, 0, i + 1, 1));
    elements.list.push_back(Line(5, 0, 6, 1)); // same segment as line 5
    QvlSegmentLayerList layers;
    QvlSegmentOwnerQueue owners;
    BuildLayeredSegmentIndex(elements.list, layers, owners);
    ASSERT_EQ(1u, layers.size());
    QvlSegmentLayer& layer = layers.front();
    ASSERT_EQ(40u, layer.size());
    const QvlSegmentLayer copy = layer;

    // Remove the value of line 5 only (not its twin), and of line 20.
    std::vector<QvlSegmentValue> gone;
    for (const QvlSegmentValue& v : layer)
        if (OwnerElement(v) == std::next(elements.list.begin(), 5) ||
            OwnerElement(v) == std::next(elements.list.begin(), 20))
            gone.push_back(v);
    ASSERT_EQ(2u, gone.size());
    EXPECT_EQ(2u, layer.remove(gone.begin(), gone.end()));

    std::set<int> left;
    for (const QvlSegmentValue& v : layer)
        EXPECT_TRUE(left.insert((*OwnerElement(v))->m_id).second);
    EXPECT_EQ(38u, left.size());
    EXPECT_EQ(0u, left.count((*std::next(elements.list.begin(), 5))->m_id));
    EXPECT_EQ(1u, left.count(elements.list.back()->m_id));
    EXPECT_EQ(0u, left.count((*std::next(elements.list.begin(), 20))->m_id));
    EXPECT_EQ(40u, copy.size());
    EXPECT_EQ(40u, LayerIds(copy).size());
}

} // namespace
