// Trim and clip on near-degenerate pairs where the geometry library's
// overlays can go wrong (a difference that ignores a cutter touching the
// area, one that is empty or invalid for an area within the cutter to
// 1e-13, parts that together hold the area twice or not at all). Every
// overlay result is checked before it is used, so each such pair either
// gets the parts the rules give or is left as it was and counted.
//
// The fixtures were found by a seeded search over squares against sliver
// triangles, squares against cutters along one of their edges and convex
// areas against cutters grown by 1e-13, keeping the pairs on which the
// library's difference and intersection do not add up to the area. The
// property test runs random pairs of such kinds.
//
// Material is compared within a tolerance proportional to the area's
// perimeter: the ring clean-up drops slivers up to 5e-4 wide by design.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "qvl_robust_checks.h"
#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvltest::MessageTexts;
using qvltest::ModelSpaceEntities;
using qvltest::Names;
using qvltest::Vertices;

// Sutherland-Hodgman clipping of a polygon by a convex one (either
// orientation); the test's own reading of what lies inside.
Points ClipConvex(const Points& subject, const Points& clip)
{
    double orientation = 0.0;
    for (std::size_t i = 0; i < clip.size(); ++i)
    {
        const AcGePoint2d& a = clip[i];
        const AcGePoint2d& b = clip[(i + 1) % clip.size()];
        orientation += a.x * b.y - b.x * a.y;
    }
    const double sign = orientation > 0 ? 1.0 : -1.0;
    Points out = subject;
    for (std::size_t i = 0; i < clip.size() && !out.empty(); ++i)
    {
        const AcGePoint2d& a = clip[i];
        const AcGePoint2d& b = clip[(i + 1) % clip.size()];
        auto side = [&](const AcGePoint2d& p) { return sign * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)); };
        Points in = out;
        out.clear();
        for (std::size_t j = 0; j < in.size(); ++j)
        {
            const AcGePoint2d& p = in[j];
            const AcGePoint2d& q = in[(j + 1) % in.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0)
                out.push_back(p);
            if ((sp >= 0) != (sq >= 0))
            {
                const double t = sp / (sp - sq);
                out.emplace_back(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y));
            }
        }
    }
    return out;
}

double Perimeter(const Points& ring)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i)
        sum += ring[i].distanceTo(ring[(i + 1) % ring.size()]);
    return sum;
}

qvlrobust::TPolygon ToPolygon(const Points& ring)
{
    qvlrobust::TPolygon polygon;
    for (const AcGePoint2d& p : ring)
        polygon.outer().emplace_back(p.x, p.y);
    polygon.outer().emplace_back(ring.front().x, ring.front().y);
    qvlrobust::tbg::correct(polygon);
    return polygon;
}

// The cutter lies within the area (its boundary may touch the area's).
bool CutterWithinArea(const Points& area, const Points& cutter)
{
    return qvlrobust::tbg::covered_by(ToPolygon(cutter), ToPolygon(area));
}

// The vertices with every digit, to rebuild a failing pair.
std::string Exact(const Points& ring)
{
    std::string text;
    for (const AcGePoint2d& p : ring)
        text += " " + qvlrobust::PointText(p.x, p.y);
    return text;
}

std::wstring LeftOutMessage(const std::wstring& function)
{
    return function + L": Оставлено без изменений полилиний (недопустимых или с ошибкой построения): 1";
}

class OverlayCheckTest : public qvltest::ModuleTest
{
protected:
    struct Outcome
    {
        bool untouched = false; // the area is live, as it was, and counted
        double material = 0.0;  // of the live pieces written
    };

    // Runs the function on a fresh copy of the area with the cutter and
    // checks what must hold in either case.
    Outcome RunOn(const std::wstring& function, const Points& area, const Points& cutter, const std::string& label)
    {
        qvlhost::NewDrawing();
        qvlhost::ClearRecords();
        const AcDbObjectId cutterId = AddArea(cutter);
        const AcDbObjectId areaId = AddArea(area);
        Call(function, {Names({areaId}), Names({cutterId})});
        const std::vector<AcDbObjectId> answer = AnswerIds();
        Outcome outcome;
        std::vector<AcDbObjectId> pieces;
        for (const AcDbObjectId& id : ModelSpaceEntities())
            if (id != cutterId && id != areaId)
                pieces.push_back(id);
        EXPECT_FALSE(cutterId.isErased()) << label;
        const std::vector<std::wstring> messages = MessageTexts();
        if (!areaId.isErased())
        {
            EXPECT_TRUE(SameRing(Vertices(areaId), area, 0.0)) << label << ": the area was changed";
            EXPECT_TRUE(pieces.empty()) << label << ": pieces next to the area they come from";
            if (messages.empty() && function == L"qvl_trim_2")
            {
                // No cutter reached it: it stays, and is answered, whole.
                EXPECT_EQ(std::vector<AcDbObjectId>{areaId}, answer) << label;
                outcome.material = AreaOf(area);
                return outcome;
            }
            outcome.untouched = true;
            EXPECT_EQ(std::vector<std::wstring>{LeftOutMessage(function)}, messages)
                << label << ": the area left as it was is not counted";
            return outcome;
        }
        EXPECT_TRUE(messages.empty()) << label;
        std::vector<AcDbObjectId> sortedAnswer = answer;
        std::sort(sortedAnswer.begin(), sortedAnswer.end());
        EXPECT_EQ(pieces, sortedAnswer) << label << ": the answer names exactly the live pieces";
        outcome.material = TotalArea(pieces);
        return outcome;
    }

    // Both modes on the pair: the parts add up to the area, and each is the
    // part the rules give (when the cutter is convex, computed here).
    void ExpectSound(const Points& area, const Points& cutter, bool convexCutter, const std::string& label)
    {
        const double tol = 2e-3 * Perimeter(area);
        const Outcome outside = RunOn(L"qvl_trim_2", area, cutter, label + " qvl_trim_2");
        const Outcome inside = RunOn(L"qvl_trim_3", area, cutter, label + " qvl_trim_3");
        if (outside.untouched || inside.untouched)
            return;
        // With the cutter inside the area the outside piece has the cutter
        // as its hole, and holes are not written: the outline stays whole.
        // (The test's own within-predicates may not settle pairs within
        // rounding of each other; the parts adding up is sound too.)
        if (CutterWithinArea(area, cutter) && !CutterWithinArea(cutter, area) &&
            std::fabs(AreaOf(area) - outside.material) <= tol && std::fabs(AreaOf(cutter) - inside.material) <= tol)
            return;
        EXPECT_NEAR(AreaOf(area), outside.material + inside.material, tol) << label;
        if (convexCutter)
        {
            const double expectedInside = AreaOf(ClipConvex(area, cutter));
            EXPECT_NEAR(expectedInside, inside.material, tol) << label;
            EXPECT_NEAR(AreaOf(area) - expectedInside, outside.material, tol) << label;
        }
    }
};

// ---------------------------------------------------------------------------
// Fixtures of each failure class

struct OverlayCase
{
    const char* name;
    Points area;
    Points cutter;
};

const Points kSquare20 = Rect(0, 0, 20, 20);

const OverlayCase kOverlayCases[] = {
    // The difference comes back invalid, or a valid difference and an
    // invalid intersection.
    {"SquareVsSliverTriangleAtCorner",
     kSquare20,
     {{20, 22.573221236532262}, {5.2881173819504017, 0}, {7.909073473909042, 4.0214718436088575}}},
    {"SquareVsSliverTriangleAcrossEdges",
     kSquare20,
     {{0, 3.6483999454206479}, {15.047099996381831, 20}, {14.531371258900402, 19.439560445938088}}},
    {"SquareVsSliverTriangleFromOutside",
     kSquare20,
     {{-8.8281859579172455, -1.5370636653709031},
      {1.7547693340244326, 20},
      {1.3627781627521682, 19.202278318101573}}},
    // Rotated squares sharing part of an edge: the difference and the
    // intersection both hold the whole area.
    {"CutterAlongAnEdgeCountedTwice",
     {{0, 0}, {-1.1350867074629778, -0.049972231026337424}, {-1.0851144764366403, -1.1850589384893153},
      {0.049972231026337424, -1.1350867074629778}},
     {{-0.66601467221592114, -1.1666080553083988}, {-1.5985354409828052, -1.2076623139718914},
      {-1.5389307033379358, -2.5615451407532648}, {-0.60640993457105152, -2.5204908820897729}}},
    // ... the difference comes back as an invalid copy of the area.
    {"CutterAlongAnEdgeInvalidDifference",
     {{0, 0}, {22.757141991038427, -29.227858700453542}, {51.985000691491969, -6.4707167094151146},
      {29.227858700453542, 22.757141991038427}},
     {{47.558377240759285, -0.78543668659511212}, {58.209925684756072, -14.465623459818655},
      {74.605307580317969, -1.6999933252781076}, {63.953759136321182, 11.980193447945435}}},
    // ... both parts come back empty.
    {"CutterOnACornerBothPartsEmpty",
     Rect(0, 0, 22.628392061560969, 22.628392061560969),
     {{22.286271471985984, 22.628392061560969}, {34.118068361608977, 22.628392061560962},
      {34.118068361608977, 37.011499088499654}, {22.286271471985984, 37.011499088499654}}},
    // Areas within their cutter to about 1e-13: the difference is an
    // invalid sliver of no area, the intersection the whole area.
    {"TriangleWithinCutterTo1e13",
     {{-20.401394124263781, 33.423017355188165}, {45.878013306349359, -12.494525272852499},
      {49.156249139493909, -10.635858598764194}},
     {{-20.401394124263781, 33.423017355188165}, {45.878013306349779, -12.494525272853314},
      {49.156249139494392, -10.635858598764973}}},
    {"PentagonWithinCutterTo1e13",
     {{10.896068454235049, 62.738407389672822}, {-10.046829864409478, 34.755988109166864},
      {-9.5349700967239954, 26.261963567810071}, {-7.7866232873384362, 20.350258908018596},
      {1.1335793241550824, 7.9061641603057282}},
     {{10.896068454235049, 62.738407389672822}, {-10.046829864409478, 34.755988109166864},
      {-9.5349700967240612, 26.261963567810056}, {-7.7866232873384975, 20.350258908018571},
      {1.1335793241550391, 7.9061641603056776}}},
    {"ThinTriangleWithinCutterTo1e13",
     {{43.944633411104945, 83.278133274812603}, {34.078257001586636, 87.964108821086541},
      {29.57724554946093, 36.487667793238458}},
     {{43.944633411105016, 83.278133274812703}, {34.078257001586664, 87.964108821086654},
      {29.57724554946093, 36.487667793238458}}},
};

void PrintTo(const OverlayCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverlayCaseTest : public OverlayCheckTest, public ::testing::WithParamInterface<OverlayCase>
{
};

TEST_P(OverlayCaseTest, PartsAddUpOrTheAreaIsLeftAsItWas)
{
    const OverlayCase& c = GetParam();
    ExpectSound(c.area, c.cutter, true, c.name);
    // The same with the operands' roles swapped.
    ExpectSound(c.cutter, c.area, true, std::string(c.name) + " swapped");
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlayCaseTest, ::testing::ValuesIn(kOverlayCases),
                         [](const ::testing::TestParamInfo<OverlayCase>& info) {
                             return std::string(info.param.name);
                         });

// An area within its cutter to 1e-13 lies inside it: erase-inside erases it
// (or leaves it counted), it is never kept whole as if outside.
TEST_F(OverlayCheckTest, AreaWithinItsCutterTo1e13IsNeverKeptAsOutside)
{
    for (const OverlayCase& c : kOverlayCases)
    {
        const std::string name(c.name);
        if (name.find("Within") == std::string::npos)
            continue;
        const Outcome outcome = RunOn(L"qvl_trim_2", c.area, c.cutter, name);
        EXPECT_NEAR(0.0, outcome.material, 1e-6) << name;
    }
}

// ---------------------------------------------------------------------------
// Drawings found by fuzzing, placed at other origins, scales and turns
//
// Each layout names areas of the first group and cutters (a polygon may be
// both, and either may be named twice); the material each mode keeps is
// the layout's at unit scale (computed beforehand by an independent
// geometry library), times the scale squared. Every mode must cut them
// exactly, with no polygon left out, and pass the robustness checks.

struct LayoutPolygon
{
    Points points;
    int timesArea;   // how often it is named in the first group
    int timesCutter; // ... in the second
};

struct FoundLayout
{
    const char* name;
    std::vector<LayoutPolygon> polygons;
    double keptOutside; // the material qvl_trim_2 leaves
    double keptInside;  // the material qvl_trim_3 writes
};

const FoundLayout kFoundLayouts[] = {
    // A triangle with a repeated corner and a corner at x = 3.3e-317, cut
    // twice by the same cutter: the second pass took the outside piece for
    // lying within the cutter, and keep-inside wrote it whole.
    {"DenormalCornerCutTwice",
     {{{{-10.0, 41.75}, {-10.0, -8.5}, {6.0, 6.0}, {0.0, 5.0}}, 0, 2},
      {{{0.0, 5.25}, {3.3128148972824764e-317, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}}, 2, 0}},
     58.50032779720279,
     17.749672202797207},
    // The same with the corner at 0 and at a denormal of the other sign.
    {"ZeroCornerCutTwice",
     {{{{-10.0, 41.75}, {-10.0, -8.5}, {6.0, 6.0}, {0.0, 5.0}}, 0, 2},
      {{{0.0, 5.25}, {0.0, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}}, 2, 0}},
     58.50032779720279,
     17.749672202797207},
    {"NegativeDenormalCornerCutTwice",
     {{{{-10.0, 41.75}, {-10.0, -8.5}, {6.0, 6.0}, {0.0, 5.0}}, 0, 2},
      {{{0.0, 5.25}, {-3.3128148972824764e-317, -10.0}, {-10.0, -10.0}, {-10.0, -10.0}}, 2, 0}},
     58.50032779720279,
     17.749672202797207},
    // Two triangles sharing an edge, each the other's cutter (found at
    // 1e12): keep-inside wrote the second triangle whole as the inside part
    // of its piece outside the first, over the first's inside piece.
    {"TrianglesSharingAnEdgeCutEachOther",
     {{{{27.25, 27.25}, {27.25, 27.25}, {27.25, 27.25}, {-6.5, 11.0}, {43.25, 27.25}}, 1, 1},
      {{{27.25, 27.25}, {27.25, 27.25}, {0.25, 11.0}, {43.25, 27.25}, {27.25, 27.25}}, 1, 1}},
     0.0,
     260.0},
    // A thin triangle running through a larger one, each named twice as an
    // area and twice as a cutter (found near 1e5): the second pass of the
    // thin one took the larger one's piece beside it, sharing an edge with
    // it, for lying within it, and keep-inside wrote that piece both as
    // outside and whole as inside.
    {"ThinTriangleThroughATriangleBothNamedTwice",
     {{{{-97500.0, -97500.0}, {-62500.0, -100000.0}, {92500.0, 87500.0}}, 2, 2},
      {{{345000.0, -100000.0}, {-100000.0, -97500.0}, {-100000.0, 110000.0}}, 2, 2}},
     0.0,
     49643750000.0},
    // The same on the fuzz input's grid (the coordinates divided by 2500),
    // and with each named once.
    {"ThinTriangleThroughATriangleOnTheGrid",
     {{{{-39.0, -39.0}, {-25.0, -40.0}, {37.0, 35.0}}, 2, 2},
      {{{138.0, -40.0}, {-40.0, -39.0}, {-40.0, 44.0}}, 2, 2}},
     0.0,
     7943.0},
    {"ThinTriangleThroughATriangleEachNamedOnce",
     {{{{-97500.0, -97500.0}, {-62500.0, -100000.0}, {92500.0, 87500.0}}, 1, 1},
      {{{345000.0, -100000.0}, {-100000.0, -97500.0}, {-100000.0, 110000.0}}, 1, 1}},
     0.0,
     49643750000.0},
};

struct Placement
{
    double x, y;      // the origin the layout is moved to
    double scale;     // a power of two, so that scaling is exact
    int quarterTurns; // about the layout's origin, exact
};

const Placement kPlacements[] = {
    {0, 0, 1, 0},       {0, 0, 1, 1},           {0, 0, 1024, 2},       {0, 0, 1.0 / 64, 3},
    {5e6, 5e6, 1, 0},   {5e6, -5e6, 1, 1},      {1e9, 1e9, 1, 0},      {1e9, 1e9, 1.0 / 16, 2},
    {1e12, 1e12, 1, 0}, {-1e12, 1e12, 1, 3},    {1e12, 1e12, 1024, 1},
};

std::string PlacementName(const Placement& p)
{
    const auto number = [](double v) {
        std::string text;
        if (v < 0)
            text += "Minus";
        const double a = std::fabs(v);
        if (a == 0)
            return text + "0";
        const int exponent = static_cast<int>(std::lround(std::log10(a)));
        if (std::fabs(a - std::pow(10.0, exponent)) < 1e-9 * a)
            return text + "1e" + std::to_string(exponent);
        return text + std::to_string(static_cast<long long>(a / std::pow(10.0, exponent - 1))) + "e" +
               std::to_string(exponent - 1);
    };
    std::string scale = p.scale >= 1 ? "Scale" + std::to_string(static_cast<int>(p.scale))
                                     : "ScaleInv" + std::to_string(static_cast<int>(1 / p.scale));
    return "At" + number(p.x) + "_" + number(p.y) + "_" + scale + "_Turn" + std::to_string(p.quarterTurns);
}

Points Placed(const Points& points, const Placement& placement)
{
    Points out;
    for (AcGePoint2d p : points)
    {
        for (int k = 0; k < placement.quarterTurns; ++k)
            p = AcGePoint2d(-p.y, p.x);
        out.emplace_back(p.x * placement.scale + placement.x, p.y * placement.scale + placement.y);
    }
    return out;
}

// Shoelace area relative to an origin near the points.
double AreaNear(const Points& points, double x, double y)
{
    return AreaOf(Translated(points, -x, -y));
}

void PrintTo(const FoundLayout& c, std::ostream* os)
{
    *os << c.name;
}

void PrintTo(const Placement& p, std::ostream* os)
{
    *os << PlacementName(p);
}

class FoundLayoutTest : public OverlayCheckTest,
                        public ::testing::WithParamInterface<std::tuple<FoundLayout, Placement>>
{
};

TEST_P(FoundLayoutTest, BothModesCutExactly)
{
    const FoundLayout& layout = std::get<0>(GetParam());
    const Placement& placement = std::get<1>(GetParam());
    for (const int code : {1, 2})
    {
        qvlhost::NewDrawing();
        qvlhost::ClearRecords();
        qvlrobust::GroupCall call;
        call.function = qvlrobust::FunctionByCode(code);
        ASSERT_NE(call.function, nullptr);
        for (const LayoutPolygon& polygon : layout.polygons)
        {
            const AcDbObjectId id = qvlrobust::AddTagged(Placed(polygon.points, placement), true);
            call.groupA.insert(call.groupA.end(), polygon.timesArea, id);
            call.groupB.insert(call.groupB.end(), polygon.timesCutter, id);
        }
        const std::vector<AcDbObjectId> given = ModelSpaceEntities();
        const std::string label = std::string(layout.name) + " " + PlacementName(placement) + " " +
                                  Narrow(call.function->name);
        qvlrobust::RunGroupCall(m_module, call, label);
        EXPECT_TRUE(MessageTexts().empty()) << label << ": a polygon was left out";

        double material = 0.0;
        for (const AcDbObjectId& id : ModelSpaceEntities())
            if (!id.isErased() && std::find(given.begin(), given.end(), id) == given.end())
                material += AreaNear(Vertices(id), placement.x, placement.y);
        // Cutters named as areas too go whole or are rewritten; untouched
        // areas stay under their own ids.
        for (std::size_t k = 0; k < given.size(); ++k)
            if (!given[k].isErased() && layout.polygons[k].timesArea > 0)
                material += AreaNear(Vertices(given[k]), placement.x, placement.y);
        const double expected = (code == 2 ? layout.keptInside : layout.keptOutside) * placement.scale *
                                placement.scale;
        double perimeter = 0.0;
        for (const LayoutPolygon& polygon : layout.polygons)
            perimeter += Perimeter(polygon.points) * placement.scale;
        EXPECT_NEAR(expected, material, 2e-3 * perimeter) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Found, FoundLayoutTest,
                         ::testing::Combine(::testing::ValuesIn(kFoundLayouts), ::testing::ValuesIn(kPlacements)),
                         [](const ::testing::TestParamInfo<std::tuple<FoundLayout, Placement>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    PlacementName(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Random near-degenerate pairs

enum class PairKind
{
    kSharedEdge,     // the cutter stands on a stretch of one of the area's edges
    kNearCollinear,  // a cutter edge runs within a tiny distance of an area vertex
    kTinyOffset,     // the cutter is the area grown, shrunk or moved by a tiny amount
    kSliverTriangle, // a thin triangle from an edge point of the area
    kCount,
};

const char* const kKindNames[] = {"shared edge", "near collinear", "tiny offset", "sliver triangle"};

struct Pair
{
    Points area, cutter;
    bool convexCutter;
};

class PairGenerator
{
public:
    explicit PairGenerator(uint64_t seed) : m_random(seed) {}

    Pair Make(PairKind kind)
    {
        const Points area = ConvexArea();
        Pair pair{area, {}, true};
        const std::size_t n = area.size();
        const std::size_t i = static_cast<std::size_t>(m_random.Int(0, static_cast<int>(n) - 1));
        const AcGePoint2d a = area[i], b = area[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        const double ox = -dy / len, oy = dx / len; // outward normal (counter-clockwise area)
        switch (kind)
        {
        case PairKind::kSharedEdge:
        {
            double t0 = m_random.Real(-0.3, 0.8), t1 = m_random.Real(t0 + 0.05, 1.3);
            const double depth = m_random.Real(1, 20) * (m_random.Chance(0.3) ? -0.2 : 1.0);
            const double e0 = Tiny(), e1 = m_random.Chance(0.5) ? Tiny() : 0.0;
            const AcGePoint2d p(a.x + t0 * dx + e0 * ox, a.y + t0 * dy + e0 * oy);
            const AcGePoint2d q(a.x + t1 * dx + e1 * ox, a.y + t1 * dy + e1 * oy);
            pair.cutter = {p, q, {q.x + depth * ox, q.y + depth * oy}, {p.x + depth * ox, p.y + depth * oy}};
            if (depth < 0)
                std::reverse(pair.cutter.begin(), pair.cutter.end());
            break;
        }
        case PairKind::kNearCollinear:
        {
            // A long cutter edge through (almost) the vertex a, tilted a
            // little against the area's edge before it.
            const AcGePoint2d v(a.x + Tiny() * ox, a.y + Tiny() * oy);
            const double tilt = m_random.Real(-1e-6, 1e-6);
            const double ux = dx / len + tilt * ox, uy = dy / len + tilt * oy;
            const double reach = m_random.Real(5, 40), depth = m_random.Real(2, 20);
            const AcGePoint2d p(v.x - reach * ux, v.y - reach * uy), q(v.x + reach * ux, v.y + reach * uy);
            pair.cutter = {p, q, {q.x + depth * ox, q.y + depth * oy}, {p.x + depth * ox, p.y + depth * oy}};
            break;
        }
        case PairKind::kTinyOffset:
        {
            AcGePoint2d centre(0, 0);
            for (const AcGePoint2d& p : area)
                centre = AcGePoint2d(centre.x + p.x / n, centre.y + p.y / n);
            const double grow = m_random.Chance(0.5) ? Tiny() : 0.0;
            const AcGePoint2d shift(m_random.Chance(0.5) ? Tiny() : 0.0, m_random.Chance(0.5) ? Tiny() : 0.0);
            for (const AcGePoint2d& p : area)
            {
                const double dist = p.distanceTo(centre);
                const bool move = m_random.Chance(0.7);
                pair.cutter.emplace_back(p.x + (move ? grow * (p.x - centre.x) / dist : 0.0) + shift.x,
                                         p.y + (move ? grow * (p.y - centre.y) / dist : 0.0) + shift.y);
            }
            break;
        }
        case PairKind::kSliverTriangle:
        {
            const AcGePoint2d p(a.x + m_random.Real(0, 1) * dx, a.y + m_random.Real(0, 1) * dy);
            const double angle = m_random.Real(0, 2 * M_PI), reach = m_random.Real(5, 40);
            const AcGePoint2d q(p.x + reach * std::cos(angle), p.y + reach * std::sin(angle));
            const double t = m_random.Real(0.1, 0.9), h = std::pow(10.0, -m_random.Real(3, 9));
            const AcGePoint2d r(p.x + t * (q.x - p.x) - h * std::sin(angle), p.y + t * (q.y - p.y) + h * std::cos(angle));
            pair.cutter = {p, q, r};
            break;
        }
        case PairKind::kCount:
            break;
        }
        return pair;
    }

private:
    // Offsets from 1e-13 to 1e-6, either sign, sometimes none.
    double Tiny()
    {
        if (m_random.Chance(0.2))
            return 0.0;
        return (m_random.Chance(0.5) ? 1 : -1) * std::pow(10.0, -m_random.Real(6, 13));
    }

    // A convex polygon of 3 to 8 vertices (counter-clockwise) around a
    // centre that may lie far from the origin.
    Points ConvexArea()
    {
        const double cx = m_random.Chance(0.3) ? m_random.Real(-1e6, 1e6) : m_random.Real(-50, 50);
        const double cy = m_random.Chance(0.3) ? m_random.Real(-1e6, 1e6) : m_random.Real(-50, 50);
        const double r = m_random.Real(2, 30);
        const int n = m_random.Int(3, 8);
        std::vector<double> angles;
        for (int k = 0; k < n; ++k)
            angles.push_back(m_random.Real(0, 2 * M_PI));
        std::sort(angles.begin(), angles.end());
        Points ring;
        for (double angle : angles)
            ring.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
        return ring;
    }

    qvlrobust::Random m_random;
};

TEST_F(OverlayCheckTest, RandomNearDegeneratePairsKeepTheirMaterial)
{
    constexpr int kPairs = 400;
    PairGenerator generator(20261217);
    int checked = 0;
    for (int k = 0; k < kPairs && !HasFailure(); ++k)
    {
        const PairKind kind = static_cast<PairKind>(k % static_cast<int>(PairKind::kCount));
        const Pair pair = generator.Make(kind);
        // Only pairs the plug-in takes as valid, away from sharp vertices,
        // which the ring clean-up trims by design.
        if (!qvlrobust::IsValidArea(pair.area) || !qvlrobust::IsValidArea(pair.cutter) ||
            qvlrobust::HasSharpVertex(pair.area))
            continue;
        ++checked;
        ExpectSound(pair.area, pair.cutter, false,
                    "pair " + std::to_string(k) + " (" + kKindNames[static_cast<int>(kind)] + ": area " +
                        Exact(pair.area) + ", cutter " + Exact(pair.cutter) + ")");
    }
    EXPECT_GT(checked, kPairs / 2);
}

} // namespace
