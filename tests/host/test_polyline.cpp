// The lightweight polyline of the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "acdb.h"

namespace
{
// One vertex as Read flattens it: the point's two coordinates plus bulge, start and end width, and
// vertex identifier.
struct V
{
    double x, y, bulge, sw, ew;
    int id;
};

// Reads every vertex through the four indexed getters. A getter that fails only marks the test
// failed: the vertex is still pushed, with the zeros of V{} in the fields it did not fill.
std::vector<V> Read(const AcDbPolyline& pl)
{
    std::vector<V> out;
    for (unsigned int i = 0; i < pl.numVerts(); ++i)
    {
        V v{};
        AcGePoint2d p;
        EXPECT_EQ(pl.getPointAt(i, p), Acad::eOk);
        EXPECT_EQ(pl.getBulgeAt(i, v.bulge), Acad::eOk);
        EXPECT_EQ(pl.getWidthsAt(i, v.sw, v.ew), Acad::eOk);
        EXPECT_EQ(pl.getVertexIdentifierAt(i, v.id), Acad::eOk);
        v.x = p.x;
        v.y = p.y;
        out.push_back(v);
    }
    return out;
}
} // namespace

TEST(Polyline, VerticesKeepPointBulgeWidthsAndIdInIndexOrder)
{
    // The constructor's count only reserves room, so the polyline starts with no vertices.
    AcDbPolyline pl(3);
    EXPECT_EQ(pl.numVerts(), 0u); // the count only reserves
    EXPECT_EQ(pl.addVertexAt(0, AcGePoint2d(2, 0), 0.25, 0.5, 0.75, 11), Acad::eOk);
    // Inserting at index 0 moves the vertex at x = 2 to index 1, so the x order becomes 1, 2.
    EXPECT_EQ(pl.addVertexAt(0, AcGePoint2d(1, 0)), Acad::eOk);              // in front
    // An index equal to numVerts appends. addVertexAt accepts 0 through numVerts, so with 3
    // vertices index 4 is refused on the next line.
    EXPECT_EQ(pl.addVertexAt(2, AcGePoint2d(3, 0), -1.0, -1.0, -2.0, 12), Acad::eOk); // at the end
    EXPECT_EQ(pl.addVertexAt(4, AcGePoint2d(9, 9)), Acad::eInvalidIndex);
    auto vs = Read(pl);
    ASSERT_EQ(vs.size(), 3u);
    EXPECT_EQ(vs[0].x, 1.0);
    EXPECT_EQ(vs[1].x, 2.0);
    EXPECT_EQ(vs[1].bulge, 0.25);
    EXPECT_EQ(vs[1].sw, 0.5);
    EXPECT_EQ(vs[1].ew, 0.75);
    EXPECT_EQ(vs[1].id, 11);
    EXPECT_EQ(vs[2].x, 3.0);
    EXPECT_EQ(vs[2].bulge, -1.0); // bulges may be negative (clockwise arcs)
    EXPECT_EQ(vs[2].sw, 0.0);     // negative widths: the default 0
    EXPECT_EQ(vs[2].ew, 0.0);
    EXPECT_EQ(vs[2].id, 12);

    // The 3D overload of getPointAt gives the same x and y with z = 0.
    AcGePoint3d p3;
    EXPECT_EQ(pl.getPointAt(1, p3), Acad::eOk);
    EXPECT_EQ(p3.x, 2.0);
    EXPECT_EQ(p3.z, 0.0);

    EXPECT_EQ(pl.setPointAt(0, AcGePoint2d(-1, 5)), Acad::eOk);
    EXPECT_EQ(pl.setBulgeAt(0, 1.0), Acad::eOk);
    EXPECT_EQ(pl.setWidthsAt(0, 2.0, 3.0), Acad::eOk);
    // Removing index 1 drops the vertex at x = 2. The vertex with id 12 moves down to index 1.
    EXPECT_EQ(pl.removeVertexAt(1), Acad::eOk);
    vs = Read(pl);
    ASSERT_EQ(vs.size(), 2u);
    EXPECT_EQ(vs[0].y, 5.0);
    EXPECT_EQ(vs[0].bulge, 1.0);
    EXPECT_EQ(vs[0].ew, 3.0);
    EXPECT_EQ(vs[1].id, 12);

    EXPECT_FALSE(pl.isClosed());
    pl.setClosed(true);
    EXPECT_TRUE(pl.isClosed());
}

TEST(Polyline, EveryIndexedMemberRefusesAnIndexPastTheEnd)
{
    AcDbPolyline pl;
    pl.addVertexAt(0, AcGePoint2d(0, 0), 0.5);
    AcGePoint2d p(7, 7);
    AcGePoint3d p3(7, 7, 7);
    double b = 7, sw = 7, ew = 7;
    int id = 7;
    // The largest unsigned value checks that the bounds test still refuses an index where i + 1
    // would wrap to 0.
    for (unsigned int i : {1u, 2u, std::numeric_limits<unsigned int>::max()})
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pl.getPointAt(i, p), Acad::eInvalidIndex);
        EXPECT_EQ(pl.getPointAt(i, p3), Acad::eInvalidIndex);
        EXPECT_EQ(pl.setPointAt(i, p), Acad::eInvalidIndex);
        EXPECT_EQ(pl.getBulgeAt(i, b), Acad::eInvalidIndex);
        EXPECT_EQ(pl.setBulgeAt(i, b), Acad::eInvalidIndex);
        EXPECT_EQ(pl.getWidthsAt(i, sw, ew), Acad::eInvalidIndex);
        EXPECT_EQ(pl.setWidthsAt(i, 1, 1), Acad::eInvalidIndex);
        EXPECT_EQ(pl.getVertexIdentifierAt(i, id), Acad::eInvalidIndex);
        EXPECT_EQ(pl.removeVertexAt(i), Acad::eInvalidIndex);
    }
    // With one vertex, addVertexAt accepts only 0 or 1, so 2 is past the end.
    EXPECT_EQ(pl.addVertexAt(2, p), Acad::eInvalidIndex);
    EXPECT_EQ(pl.numVerts(), 1u);
    // Outputs are left alone on failure.
    EXPECT_EQ(p.x, 7.0);
    EXPECT_EQ(b, 7.0);
    EXPECT_EQ(id, 7);
}

TEST(Polyline, ConstantWidthOnlyWhenEverySegmentHasIt)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> widths; // start, end per vertex
        bool closed;
        Acad::ErrorStatus expect;
        double width; // when eOk
    };
    // An open polyline of n vertices has n - 1 segments, so the last vertex's widths do not count.
    // A closed one also counts them for the closing segment. A single closed vertex answers its
    // own width, and no vertices answers 0.
    const Case cases[] = {
        {"all 0.5, closed", {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}, true, Acad::eOk, 0.5},
        {"default widths", {{-1, -1}, {-1, -1}}, false, Acad::eOk, 0.0},
        {"open: the last vertex starts no segment", {{0.5, 0.5}, {0.5, 0.5}, {2, 3}}, false, Acad::eOk, 0.5},
        {"closed: the last vertex starts the closing segment", {{0.5, 0.5}, {0.5, 0.5}, {2, 3}}, true,
         Acad::eInvalidInput, 0},
        {"tapered segment", {{0.5, 0.5}, {0.5, 0.6}, {0.5, 0.5}}, true, Acad::eInvalidInput, 0},
        {"segments of different widths", {{0.5, 0.5}, {1, 1}, {0.5, 0.5}}, false, Acad::eInvalidInput, 0},
        {"one vertex, open", {{4, 4}}, false, Acad::eOk, 0.0},
        {"one vertex, closed", {{4, 4}}, true, Acad::eOk, 4.0},
        {"no vertex", {}, true, Acad::eOk, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AcDbPolyline pl;
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            pl.addVertexAt(static_cast<unsigned int>(i), AcGePoint2d(double(i), 0), 0, c.widths[i].first,
                           c.widths[i].second);
        pl.setClosed(c.closed);
        // The sentinel -99 shows that getConstantWidth leaves its output untouched when it answers
        // eInvalidInput.
        double w = -99.0;
        EXPECT_EQ(pl.getConstantWidth(w), c.expect);
        EXPECT_EQ(w, c.expect == Acad::eOk ? c.width : -99.0);
    }
}

TEST(Polyline, SetConstantWidthGivesEveryVertexTheWidthAndRefusesBadOnes)
{
    AcDbPolyline pl;
    pl.addVertexAt(0, AcGePoint2d(0, 0), 0, 1, 2);
    pl.addVertexAt(1, AcGePoint2d(1, 0), 0, 3, 4);
    // Both vertices get 0.25 as start and end width, replacing 1/2 and 3/4.
    ASSERT_EQ(pl.setConstantWidth(0.25), Acad::eOk);
    double w = 0;
    ASSERT_EQ(pl.getConstantWidth(w), Acad::eOk);
    EXPECT_EQ(w, 0.25);
    double sw = 0, ew = 0;
    pl.getWidthsAt(1, sw, ew);
    EXPECT_EQ(sw, 0.25);
    EXPECT_EQ(ew, 0.25);

    for (double bad : {-0.5, std::nan(""), std::numeric_limits<double>::infinity()})
    {
        EXPECT_EQ(pl.setConstantWidth(bad), Acad::eInvalidInput) << bad;
        EXPECT_EQ(pl.setWidthsAt(0, bad, 1.0), Acad::eInvalidInput) << bad;
    }
    pl.getConstantWidth(w);
    EXPECT_EQ(w, 0.25);
}

TEST(Polyline, NonFiniteCoordinatesAreKeptAsGiven)
{
    // The engine decides what to do with NaN vertices; the polyline keeps
    // them so that the check can see them.
    AcDbPolyline pl;
    // NaN is built with std::nan so that it never compares equal, which is why the check uses
    // std::isnan.
    const double nan = std::nan("");
    ASSERT_EQ(pl.addVertexAt(0, AcGePoint2d(nan, 1)), Acad::eOk);
    AcGePoint2d p;
    pl.getPointAt(0, p);
    EXPECT_TRUE(std::isnan(p.x));
    EXPECT_EQ(p.y, 1.0);
}
