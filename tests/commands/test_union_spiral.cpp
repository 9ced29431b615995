// The union of nine bars along a square spiral, each overlapping the next at
// a corner, turned by 0.87 rad near 1e8. Two parts of its hole come within a
// drawing step of each other there: an arm's end lies flush against the arm
// inside it. Rounded back to the drawing's doubles, a vertex of one part
// went across an edge of the other and a spike of the hole, narrower than a
// step, turned over, so the group was refused. The same spiral is drawn at
// other origins and turned by other angles. Each answer must be one outline
// whose outline and holes, as written, are simple rings meeting only at
// shared vertices (decided exactly on the drawing's doubles), the outline
// counter-clockwise and the holes clockwise, judged by geometry
// (qvl_union_checks.h) for lost area, slivers and overlaps.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "QvlUnion.h"
#include "qvl_simple_rings.h"
#include "qvl_union_checks.h"

namespace
{

using Rectangles = std::vector<std::vector<QvlPoint>>; // open rings

// The draw as found, near 1e8.
const Rectangles kSpiralNear1e8 = {
    {{99999999.045785487, 100000007.34628306}, {99999999.689621836, 100000008.11144629}, {99999988.212173507, 100000017.76899152}, {99999987.568337157, 100000017.0038283}},
    {{99999984.99299176, 100000013.94317542}, {99999997.225882381, 100000028.48127663}, {99999996.460719168, 100000029.12511298}, {99999984.227828547, 100000014.58701175}},
    {{99999999.008583501, 99999999.536121994}, {100000012.52914682, 100000015.60454965}, {100000011.76398361, 100000016.248386}, {99999998.243420273, 100000000.17995834}},
    {{100000011.88531047, 100000014.83938643}, {100000012.52914682, 100000015.60454965}, {99999996.460719168, 100000029.12511298}, {99999995.816882819, 100000028.35994975}},
    {{99999999.409766108, 100000003.11928436}, {100000000.05360246, 100000003.88444757}, {99999985.515501231, 100000016.11733821}, {99999984.871664882, 100000015.35217498}},
    {{100000008.94598447, 100000016.00573225}, {100000009.58982082, 100000016.77089548}, {99999996.582046032, 100000027.7161134}, {99999995.938209698, 100000026.95095019}},
    {{99999998.64460288, 100000003.76312071}, {100000009.58982082, 100000016.77089548}, {100000008.82465759, 100000017.41473183}, {99999997.879439667, 100000004.40695706}},
    {{99999998.280622259, 100000007.99011941}, {100000006.6504948, 100000017.9372413}, {100000005.88533157, 100000018.58107765}, {99999997.515459046, 100000008.63395576}},
    {{99999987.689664036, 100000015.59482872}, {99999997.34720926, 100000027.07227705}, {99999996.582046032, 100000027.7161134}, {99999986.924500808, 100000016.23866507}},
};

// The same spiral: nine bars 1 wide, the first 21 long from (0, 0), each
// next one turned a quarter left from the end of the one before and
// reaching one width past it, every second one 2 shorter; turned by `angle`
// and moved to (ox, oy).
Rectangles Spiral(double ox, double oy, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const auto at = [&](double x, double y) { return QvlPoint(ox + (x * c - y * s), oy + (x * s + y * c)); };
    const auto rect = [&](double x0, double y0, double x1, double y1) {
        return std::vector<QvlPoint>{at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)};
    };
    Rectangles bars;
    double x = 0, y = 0, len = 20;
    for (int k = 0; k < 9; ++k)
    {
        switch (k % 4)
        {
        case 0: bars.push_back(rect(x, y, x + len + 1, y + 1)); x += len; break;
        case 1: bars.push_back(rect(x, y, x + 1, y + len + 1)); y += len; break;
        case 2: bars.push_back(rect(x - len, y, x + 1, y + 1)); x -= len - 1; break;
        default: bars.push_back(rect(x, y - len, x + 1, y + 1)); y -= len - 1; break;
        }
        if (k % 4 == 1 || k % 4 == 3)
            len -= 2;
    }
    return bars;
}

struct SpiralCase
{
    std::string name;
    Rectangles bars;
};

void PrintTo(const SpiralCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr double kFoundAngle = 0.87129480671564941;

std::vector<SpiralCase> SpiralCases()
{
    std::vector<SpiralCase> cases = {{"AsFoundNear1e8", kSpiralNear1e8}};
    const struct
    {
        const char* name;
        double angle;
    } angles[] = {{"FoundAngle", kFoundAngle}, {"Straight", 0.0}, {"Turned45", std::atan(1.0)},
                  {"Turned17", 0.3}, {"Turned126", 2.2}, {"Turned229", 4.0}};
    const struct
    {
        const char* name;
        double origin;
    } origins[] = {{"AtTheOrigin", 0.0}, {"Near1e6", 1e6}, {"Near1e8", 1e8}, {"Near1e9", 1e9}};
    for (const auto& o : origins)
        for (const auto& a : angles)
            cases.push_back({std::string(o.name) + a.name,
                             Spiral(o.origin - 0.991416499, o.origin - 0.463878006, a.angle)});
    return cases;
}

AcDbObjectId FakeId(std::size_t k)
{
    static char stubs[16];
    return AcDbObjectId(reinterpret_cast<AcDbStub*>(&stubs[k]));
}

qvloracle::Ring OracleRing(const std::vector<QvlPoint>& ring, bool closed)
{
    qvloracle::Ring out;
    for (std::size_t k = 0; k + (closed ? 1 : 0) < ring.size(); ++k)
        out.push_back({ring[k].x(), ring[k].y()});
    return out;
}

class UnionSpiralTest : public ::testing::TestWithParam<SpiralCase>
{
};

TEST_P(UnionSpiralTest, OneOutlineWithSimpleRings)
{
    const SpiralCase& c = GetParam();
    QvlPolygonItemList items;
    std::vector<qvloracle::Polygon> areas;
    for (std::size_t k = 0; k < c.bars.size(); ++k)
    {
        QvlPolygon p;
        p.outer().assign(c.bars[k].begin(), c.bars[k].end());
        p.outer().push_back(p.outer().front());
        bg::correct(p);
        ASSERT_TRUE(bg::is_valid(p)) << "bar " << k;
        items.push_back({FakeId(k), p, 0});
        areas.push_back({OracleRing(c.bars[k], false), {}});
    }
    const QvlUnionAnswer answer = ComputeUnion(items);
    EXPECT_EQ(answer.refused, 0u);
    EXPECT_TRUE(answer.alone.empty());
    ASSERT_EQ(answer.merged.size(), 1u);
    const QvlPolygon& outline = answer.merged.front();

    EXPECT_EQ(qvltest::RingsFault(qvltest::PolygonRings(outline)), "");
    const std::vector<QvlPoint> outer(outline.outer().begin(), outline.outer().end());
    EXPECT_GT(qvloracle::RingArea(OracleRing(outer, true)), 0.0L) << "the outline is not counter-clockwise";
    qvloracle::UnionAnswerShape shape;
    shape.outlines.push_back({OracleRing(outer, true), {}});
    for (std::size_t h = 0; h < outline.inners().size(); ++h)
    {
        const std::vector<QvlPoint> hole(outline.inners()[h].begin(), outline.inners()[h].end());
        EXPECT_LT(qvloracle::RingArea(OracleRing(hole, true)), 0.0L) << "hole " << h << " is not clockwise";
        shape.outlines.back().holes.push_back(OracleRing(hole, true));
    }
    for (const std::string& fault : qvloracle::JudgeUnion(areas, shape).faults)
        ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnionSpiralTest, ::testing::ValuesIn(SpiralCases()),
                         [](const ::testing::TestParamInfo<SpiralCase>& info) { return info.param.name; });

// The spiral drawn by its rule at the finding's place and angle is the
// finding, to the last bit: the neighbours above are its own layout.
TEST(UnionSpiral, RuleGivesTheFinding)
{
    const Rectangles drawn = Spiral(1e8 - 0.991416499, 1e8 - 0.463878006, kFoundAngle);
    ASSERT_EQ(drawn.size(), kSpiralNear1e8.size());
    std::size_t same = 0;
    for (const std::vector<QvlPoint>& bar : drawn)
        for (const std::vector<QvlPoint>& found : kSpiralNear1e8)
        {
            bool all = true;
            for (const QvlPoint& p : bar)
            {
                bool in = false;
                for (const QvlPoint& q : found)
                    in = in || (p.x() == q.x() && p.y() == q.y());
                all = all && in;
            }
            same += all ? 1 : 0;
        }
    EXPECT_EQ(same, drawn.size());
}

} // namespace
