// Region record: taking over a traced chain and exporting it as a closed
// polyline.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QvlFaultInjector.h"
#include "QvlRegion.h"
#include "test_element_util.h"

using qvltest::Line;
using qvltest::OwnedList;

namespace
{

using XY = std::pair<double, double>;
using Path = std::vector<XY>;

// Owns the polylines an export made.
struct Polylines
{
    ~Polylines()
    {
        for (AcDbPolyline* p : list)
            delete p;
    }
    QvlPolylineList list;
};

Path VerticesOf(const AcDbPolyline& polyline)
{
    Path path;
    for (unsigned int i = 0; i < polyline.numVerts(); ++i)
    {
        AcGePoint2d p;
        polyline.getPointAt(i, p);
        path.emplace_back(p.x, p.y);
    }
    return path;
}

class RegionTest : public ::testing::Test
{
protected:
    void SetUp() override { qvlhost::ClearRecords(); }

    // Builds the network of the segments and traces its first face.
    void TraceFirstFace(const std::vector<std::vector<double>>& segs)
    {
        for (const auto& s : segs)
            m_owned.list.push_back(Line(s[0], s[1], s[2], s[3]));
        BuildNodeNetwork(m_network, m_owned.list);
        bool closedElsewhere = false;
        CQvlBoundaryNode repeated;
        TraceClosedBoundary(m_network, m_chain, kTurnRightmost, closedElsewhere, repeated);
        ASSERT_FALSE(closedElsewhere);
    }

    OwnedList m_owned;
    QvlNodeNetwork m_network;
    QvlBoundaryChain m_chain;
};

TEST_F(RegionTest, UnitSquareExportsItsClockwiseOutline)
{
    TraceFirstFace({{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}});
    ASSERT_EQ(m_chain.size(), 4u);
    const CQvlRegion region(m_chain);
    EXPECT_TRUE(m_chain.empty()) << "the region takes the entries over";

    Polylines out;
    EXPECT_EQ(region.ExportPolylines(out.list), kStatusDone);
    ASSERT_EQ(out.list.size(), 1u);
    const AcDbPolyline& polyline = *out.list.front();
    EXPECT_EQ(VerticesOf(polyline), (Path{{1, 0}, {0, 0}, {0, 1}, {1, 1}}));
    EXPECT_TRUE(polyline.isClosed());
    EXPECT_TRUE(polyline.objectId().isNull()) << "in no database";
    for (unsigned int i = 0; i < polyline.numVerts(); ++i)
    {
        double bulge = 1.0, startWidth = 1.0, endWidth = 1.0;
        polyline.getBulgeAt(i, bulge);
        polyline.getWidthsAt(i, startWidth, endWidth);
        EXPECT_EQ(bulge, 0.0);
        EXPECT_EQ(startWidth, 0.0);
        EXPECT_EQ(endWidth, 0.0);
    }
}

TEST_F(RegionTest, CollinearNodeStaysAVertex)
{
    TraceFirstFace({{0, 0, 0.5, 0}, {0.5, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}});
    const CQvlRegion region(m_chain);
    Polylines out;
    region.ExportPolylines(out.list);
    ASSERT_EQ(out.list.size(), 1u);
    EXPECT_EQ(out.list.front()->numVerts(), 5u);
}

TEST_F(RegionTest, CopiesAndRepeatedExportsGiveTheSameOutline)
{
    TraceFirstFace({{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}});
    const CQvlRegion region(m_chain);
    const CQvlRegion copy(region);

    Polylines out;
    out.list.push_back(new AcDbPolyline()); // the list is appended to
    region.ExportPolylines(out.list);
    region.ExportPolylines(out.list);
    copy.ExportPolylines(out.list);
    ASSERT_EQ(out.list.size(), 4u);
    auto it = std::next(out.list.begin());
    const Path first = VerticesOf(**it);
    EXPECT_EQ(first.size(), 3u);
    for (++it; it != out.list.end(); ++it)
    {
        EXPECT_EQ(VerticesOf(**it), first);
        EXPECT_NE(*it, *std::next(out.list.begin())) << "every export makes a new polyline";
    }
}

TEST_F(RegionTest, ChainTooShortGivesAnEmptyRegion)
{
    TraceFirstFace({{0, 0, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 0}});
    for (std::size_t keep : {1u, 0u})
    {
        while (m_chain.size() > keep)
            m_chain.right.erase(std::prev(m_chain.right.end()));
        qvlhost::ClearRecords();
        const CQvlRegion region(m_chain);
        EXPECT_EQ(m_chain.size(), keep) << "the caller's chain is left as it was";
        EXPECT_EQ(qvltest::CountLines(L"\nError 222-13"), 1);
        Polylines out;
        region.ExportPolylines(out.list);
        EXPECT_TRUE(out.list.empty());
    }
}

TEST_F(RegionTest, VerticesComeWithTheirBulges)
{
    QvlBulgeVertexList vertices = {{0, 0, 0.0}, {4, 0, 0.5}, {4, 3, 0.0}};
    Polylines out;
    MakeClosedPolyline(vertices, out.list);
    ASSERT_EQ(out.list.size(), 1u);
    double bulge = 0.0;
    out.list.front()->getBulgeAt(1, bulge);
    EXPECT_EQ(bulge, 0.5);

    MakeClosedPolyline(QvlBulgeVertexList(), out.list);
    EXPECT_EQ(out.list.size(), 1u) << "no polyline for no vertices";
}

} // namespace
