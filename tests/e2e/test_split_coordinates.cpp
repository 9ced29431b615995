// The split far from the origin: a drawing moved by 5e6, 1e8 or 2e9 gives
// the faces it gives at the origin, moved, and road networks surveyed in
// metres at projected coordinates are split without a refusal. Signs and
// areas taken on absolute coordinates lose a small loop's area in the
// rounding of its products there.
//
// The road sweep runs a seeded slice here; QVL_SPLIT_ROADS=1000 runs the
// full size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "qvl_face_oracle.h"
#include "qvl_structured_linework.h"
#include "split_drawing_support.h"

namespace
{

using namespace qvltrimtest;
using qvlfaces::Drawing;
using qvlfaces::Polyline;
using qvlfaces::Pt;
using qvlfaces::Ring;

using Written = SplitFaces;

class SplitCoordinatesTest : public SplitDrawingTest
{
};

Drawing Moved(const Drawing& d, double dx, double dy)
{
    Drawing moved = d;
    for (Pt& p : moved.area)
        p = {p.x + dx, p.y + dy};
    for (Polyline& line : moved.lines)
        for (Pt& p : line.points)
            p = {p.x + dx, p.y + dy};
    return moved;
}

// The areas of the faces, ascending.
std::vector<double> SortedAreas(const std::vector<Ring>& faces)
{
    std::vector<double> areas;
    for (const Ring& ring : faces)
        areas.push_back(std::fabs(qvlfaces::SignedArea(ring)));
    std::sort(areas.begin(), areas.end());
    return areas;
}

std::string AreasText(const std::vector<double>& areas)
{
    std::string text;
    char buffer[40];
    for (double a : areas)
    {
        std::snprintf(buffer, sizeof buffer, " %.10g", a);
        text += buffer;
    }
    return text;
}

// ---------------------------------------------------------------------------
// The same drawing at the origin and far from it.

struct MovedCase
{
    const char* name;
    Drawing drawing;            // at the origin
    std::vector<double> areas;  // of the faces, in any order
    double offset;              // added to every coordinate
};

void PrintTo(const MovedCase& c, std::ostream* os)
{
    *os << c.name << " at offset " << c.offset << " (" << c.areas.size() << " faces)";
}

const Ring kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

struct Table
{
    const char* name;
    Drawing drawing;
    std::vector<double> areas;
};

const Table kMovedDrawings[] = {
    // A loop of area 0.08 hanging on the left edge, the edge of the node
    // where the walk starts: the square by its outer ring, and the loop.
    {"TinyLoopOnTheLeftEdge", {kSquare, {{{{0, 5}, {0.4, 5.2}, {0.4, 4.8}, {0, 5}}}}}, {100, 0.08}},
    {"TinyLoopOnACorner", {kSquare, {{{{10, 10}, {9.6, 9.8}, {9.8, 9.6}, {10, 10}}}}}, {100, 0.06}},
    {"TwoLinesCrossing",
     {kSquare, {{{{-1, 3}, {11, 4}}}, {{{6, -1}, {5, 11}}}}},
     {15.827586, 19.172414, 29.172414, 35.827586}},
    {"IslandBridgedToTheStartCorner",
     {kSquare, {{{{4, 4}, {6, 4}, {5, 6}}, true}, {{{0, 0}, {4, 4}}}}},
     {100, 2}},
    {"StemsOnALine",
     {kSquare, {{{{-1, 5}, {11, 5}}}, {{{3, 5}, {3, 11}}}, {{{7, 5}, {7.5, -1}}}}},
     {13.958333, 15, 35, 36.041667}},
    {"ChordAndACopyAHairOff", {kSquare, {{{{0, 0}, {10, 7}}}, {{{1e-7, 0}, {10, 7 + 1e-7}}}}}, {35, 65}},
    // Three roads in a triangle 1 km across, the third ending a fraction of
    // a millimetre short of the others.
    {"ThreeRoadsInATriangle",
     {{{0, 0}, {1000, 0}, {0, 1000}},
      {{{{-56.891, -67.066}, {457.873, 282.158}}},
       {{{183.348, -71.37}, {290.172, 64.037}}},
       {{{243.269, 4.584}, {395.225, 239.657}}}}},
     {23765.22, 476234.78}},
};

std::vector<MovedCase> MovedCases()
{
    std::vector<MovedCase> cases;
    for (const Table& t : kMovedDrawings)
        for (double offset : {0.0, 5e6, 1e8, 2e9})
            cases.push_back({t.name, t.drawing, t.areas, offset});
    return cases;
}

class SplitMovedTest : public SplitCoordinatesTest, public ::testing::WithParamInterface<MovedCase>
{
};

TEST_P(SplitMovedTest, GivesTheFacesItGivesAtTheOrigin)
{
    const MovedCase& c = GetParam();
    const Written here = Split(c.drawing);
    ASSERT_FALSE(here.refused);
    const std::vector<double> areas = SortedAreas(here.faces);
    std::vector<double> expected = c.areas;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(areas.size(), expected.size()) << "areas:" << AreasText(areas);
    for (std::size_t i = 0; i < areas.size(); ++i)
        EXPECT_NEAR(areas[i], expected[i], 0.005) << "areas:" << AreasText(areas);

    const Drawing far = Moved(c.drawing, c.offset, c.offset);
    SCOPED_TRACE(qvlfaces::RunnerJson(far));
    const Written there = Split(far);
    EXPECT_FALSE(there.refused);
    ASSERT_EQ(there.faces.size(), here.faces.size()) << "areas:" << AreasText(SortedAreas(there.faces));
    // Vertices a few rounding steps of the coordinates apart are the same.
    const double tol = std::max(1e-9, 16 * std::ldexp(1.0, std::ilogb(std::max(1.0, c.offset + 1000)) - 52));
    std::vector<Ring> back;
    for (const Ring& ring : there.faces)
    {
        EXPECT_LT(qvlfaces::SignedArea(ring), 0) << "a face is not clockwise";
        Ring moved;
        for (const Pt& p : ring)
            moved.push_back({p.x - c.offset, p.y - c.offset});
        back.push_back(moved);
    }
    EXPECT_EQ(qvlfaces::MatchFaces(back, here.faces, tol), "");
}

std::string MovedName(const ::testing::TestParamInfo<MovedCase>& info)
{
    const char* at = info.param.offset == 0 ? "AtTheOrigin"
                     : info.param.offset == 5e6 ? "At5e6"
                     : info.param.offset == 1e8 ? "At1e8"
                                                : "At2e9";
    return std::string(info.param.name) + at;
}

INSTANTIATE_TEST_SUITE_P(Drawings, SplitMovedTest, ::testing::ValuesIn(MovedCases()), MovedName);

// ---------------------------------------------------------------------------
// Road networks at projected coordinates.

// A parcel about a kilometre across (a triangle or a quadrilateral) and 3
// to 12 straight roads: the first crosses the parcel, each later one starts
// away from it or on an earlier road and ends away from it or on another
// earlier road. Made in metres at `origin` and rounded to the millimetre as
// a survey is, so that a road ending on another misses it by up to 0.7 mm.
Drawing MakeRoads(qvlfaces::Rng& rng, Pt origin)
{
    auto mm = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    auto world = [&](Pt local) { return Pt{mm(origin.x + local.x), mm(origin.y + local.y)}; };
    Drawing d;
    const double s = rng.Real(600, 1400);
    if (rng.Chance(0.5))
        d.area = {world({0, 0}), world({s, rng.Real(-0.1, 0.1) * s}), world({rng.Real(-0.1, 0.1) * s, s})};
    else
        d.area = {world({0, 0}), world({s, rng.Real(-0.1, 0.1) * s}), world({s * rng.Real(0.8, 1.2), s}),
                  world({rng.Real(-0.1, 0.1) * s, s * rng.Real(0.8, 1.2)})};
    // A point well inside the parcel, and a point a parcel's width from it.
    auto inside = [&]() { return Pt{origin.x + s * rng.Real(0.2, 0.45), origin.y + s * rng.Real(0.2, 0.45)}; };
    auto away = [&](Pt from) {
        const double angle = rng.Real(0, 6.283185307179586);
        return Pt{mm(from.x + s * std::cos(angle)), mm(from.y + s * std::sin(angle))};
    };
    std::vector<std::pair<Pt, Pt>> roads;
    // A point on a road other than `not_`, and that road.
    auto onRoad = [&](std::size_t not_) {
        std::size_t k = static_cast<std::size_t>(rng.Int(0, static_cast<int>(roads.size()) - 1));
        if (k == not_)
            k = (k + 1) % roads.size();
        const Pt a = roads[k].first, b = roads[k].second;
        const double t = rng.Real(0.15, 0.85);
        return std::make_pair(Pt{mm(a.x + t * (b.x - a.x)), mm(a.y + t * (b.y - a.y))}, k);
    };
    const int count = rng.Int(3, 12);
    while (static_cast<int>(roads.size()) < count)
    {
        std::size_t from = roads.size();
        Pt a, b;
        if (!roads.empty() && rng.Chance(0.7))
        {
            // From a junction on an earlier road, away or to another road.
            const auto start = onRoad(roads.size());
            a = start.first;
            from = start.second;
            b = roads.size() >= 2 && rng.Chance(0.6) ? onRoad(from).first : away(a);
        }
        else
        {
            // Through the parcel.
            const Pt p = inside();
            a = away(p);
            b = {mm(2 * p.x - a.x), mm(2 * p.y - a.y)};
        }
        if (std::hypot(b.x - a.x, b.y - a.y) < 0.1 * s)
            continue;
        roads.emplace_back(a, b);
    }
    for (const auto& road : roads)
        d.lines.push_back({{road.first, road.second}, false});
    return d;
}

int RoadDrawings()
{
    const char* size = std::getenv("QVL_SPLIT_ROADS");
    return size ? std::max(1, std::atoi(size)) : 200;
}

// Every drawing is split without a refusal, into faces that add up to the
// parcel and are those of the same drawing moved to the origin.
TEST_F(SplitCoordinatesTest, RoadNetworksAtProjectedCoordinatesAreSplitAsAtTheOrigin)
{
    const Pt origin = {5e5, 5.4e6};
    qvlfaces::Rng rng(20261217);
    const int drawings = RoadDrawings();
    int refused = 0, differ = 0;
    for (int i = 0; i < drawings; ++i)
    {
        const Drawing d = MakeRoads(rng, origin);
        const Written there = Split(d);
        const Written here = Split(Moved(d, -origin.x, -origin.y));
        const std::vector<double> far = SortedAreas(there.faces), near = SortedAreas(here.faces);
        bool same = far.size() == near.size() && !here.refused;
        for (std::size_t k = 0; same && k < far.size(); ++k)
            same = std::fabs(far[k] - near[k]) <= 1e-3 + 1e-9 * near[k];
        double sum = 0;
        for (double a : far)
            sum += a;
        // A parcel no road reaches gets no face.
        same = same && (far.empty() || std::fabs(sum - std::fabs(qvlfaces::SignedArea(d.area))) <= 1e-3);
        refused += there.refused ? 1 : 0;
        differ += same ? 0 : 1;
        if ((there.refused || !same) && refused + differ <= 2)
            ADD_FAILURE() << "drawing " << i << (there.refused ? " refused" : "") << "; faces" << AreasText(far)
                          << ", at the origin" << AreasText(near) << (here.refused ? " (refused)" : "") << "\n"
                          << qvlfaces::RunnerJson(d);
    }
    EXPECT_EQ(refused, 0) << "of " << drawings << " drawings";
    EXPECT_EQ(differ, 0) << "of " << drawings << " drawings";
}

} // namespace
