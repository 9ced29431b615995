// Region record: taking over a traced chain and exporting it as a closed
// polyline.
#include <cmath>
#include <memory>
#include <ostream>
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

// The ends that meet in one node may lie apart by up to the node radius
// (each element cut at a crossing computed along itself): every face that
// passes the node writes it at the node's one point, the least of those
// ends, so that faces meeting there share the vertex to the last bit.
struct SpreadNode
{
    const char* name;
    double offset; // added to every coordinate
    double dx, dy; // of the diagonal's far end from the square's corner
};

void PrintTo(const SpreadNode& c, std::ostream* os)
{
    *os << c.name << " (offset " << c.offset << ", end off by " << c.dx << ", " << c.dy << ")";
}

class RegionSharedNodeTest : public ::testing::TestWithParam<SpreadNode>
{
};

TEST_P(RegionSharedNodeTest, FacesThroughANodeWriteItsOnePoint)
{
    const SpreadNode& c = GetParam();
    qvlhost::ClearRecords();
    const double o = c.offset;
    // A square and its diagonal, whose far end misses the corner (o + 10,
    // o + 10) by (dx, dy): two triangles meeting at both ends of the
    // diagonal.
    OwnedList owned;
    owned.list.push_back(Line(o, o, o + 10, o));
    owned.list.push_back(Line(o + 10, o, o + 10, o + 10));
    owned.list.push_back(Line(o + 10, o + 10, o, o + 10));
    owned.list.push_back(Line(o, o + 10, o, o));
    owned.list.push_back(Line(o, o, o + 10 + c.dx, o + 10 + c.dy));
    QvlNodeNetwork network;
    BuildNodeNetwork(network, owned.list);
    ASSERT_EQ(network.size(), 4u);
    QvlBoundaryChain chain;
    QvlRegionList regions;
    const QvlTraceResult traced = TraceFaces(network, chain, regions, owned.list.size(), QvlTraceHooks());
    EXPECT_TRUE(traced.complete);
    ASSERT_EQ(regions.size(), 2u);

    // The corner's point: the least of the ends there, x first.
    const XY corner = c.dx < 0 || (c.dx == 0 && c.dy < 0) ? XY(o + 10 + c.dx, o + 10 + c.dy) : XY(o + 10, o + 10);
    for (const CQvlRegion& region : regions)
    {
        EXPECT_TRUE(IsWritableRing(region.Chain()));
        Polylines out;
        region.ExportPolylines(out.list);
        ASSERT_EQ(out.list.size(), 1u);
        const Path path = VerticesOf(*out.list.front());
        ASSERT_EQ(path.size(), 3u);
        int atCorner = 0;
        for (const XY& p : path)
        {
            if (std::fabs(p.first - (o + 10)) > 1e-6 || std::fabs(p.second - (o + 10)) > 1e-6)
                continue;
            ++atCorner;
            EXPECT_EQ(p, corner) << "the corner written at a point of its own";
        }
        EXPECT_EQ(atCorner, 1);
    }
    DestroyNodeNetwork(network);
}

const SpreadNode kSpreadNodes[] = {
    {"Exact", 0, 0, 0},
    {"ARoundingStepBeyond", 0, 1.7763568394002505e-15, 0},
    {"ARoundingStepShort", 0, -1.7763568394002505e-15, 1.7763568394002505e-15},
    {"WithinTheRadius", 0, 4e-7, -5e-7},
    {"ShortWithinTheRadius", 0, -6e-7, 2e-7},
    {"ARoundingStepBeyondAt1e6", 1e6, 1.1641532182693481e-10, 0},
    {"WithinTheRadiusAt1e8", 1e8, -4.4703483581542969e-8, 2.9802322387695312e-7},
};

INSTANTIATE_TEST_SUITE_P(Spreads, RegionSharedNodeTest, ::testing::ValuesIn(kSpreadNodes),
                         [](const ::testing::TestParamInfo<SpreadNode>& info) { return std::string(info.param.name); });

} // namespace
