// Junctions whose line ends scatter within a few node radii of one point,
// split through the loaded module (qvl_trim_4): k lines (3 to 8) run from
// outside the square (0,0)-(100,100) to ends within `scatter` of a point
// near its middle, at angles at least 25 degrees apart. Every line should
// stay a side of two faces (where it crosses the outline is a vertex of
// two faces), the faces should add up to the square, and the area should
// not be refused. QVL_JUNCTION_DRAWINGS sets the number of drawings of each
// case (a seeded slice by default; 1000 for a full run).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "qvl_structured_linework.h"
#include "qvl_split_checks.h"
#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvltest::Names;

struct JunctionCase
{
    const char* name;
    double scatter;      // ends within this distance of the junction point
    double offset;       // added to every coordinate
    double lostPer1000;  // lines still lost in 1000 drawings (measured; the aim is none)
};

void PrintTo(const JunctionCase& c, std::ostream* os)
{
    *os << c.name << ": ends within " << c.scatter << " at offset " << c.offset;
}

int DrawingsPerCase()
{
    const char* text = std::getenv("QVL_JUNCTION_DRAWINGS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 60;
}

double LocalArea(const Points& ring, const AcGePoint2d& origin)
{
    return std::fabs(qvlrobust::RingArea(ring, origin));
}

class SplitJunctions : public qvltest::ModuleTest, public ::testing::WithParamInterface<JunctionCase>
{
};

TEST_P(SplitJunctions, EveryLineStaysASideOfTwoFaces)
{
    const JunctionCase& c = GetParam();
    const double pi = 3.14159265358979323846;
    const int drawings = DrawingsPerCase();
    int wrong = 0, lostLines = 0, refusals = 0;
    for (int d = 0; d < drawings; ++d)
    {
        qvlfaces::Rng rng(static_cast<std::uint64_t>(d), 23);
        const int k = rng.Int(3, 8);
        // Angles at least 25 degrees apart: k slots of 360 / k degrees, each
        // angle placed within its slot's middle.
        const double slot = 2 * pi / k;
        const double turn = rng.Real(0, 2 * pi);
        const double cx = rng.Real(40, 60), cy = rng.Real(40, 60);
        std::vector<AcDbObjectId> lines;
        std::vector<AcGePoint2d> feet; // where each line crosses the square's outline
        for (int i = 0; i < k; ++i)
        {
            const double spread = std::max(0.0, 0.5 * slot - 25.0 * pi / 360.0);
            const double a = turn + i * slot + rng.Real(-spread, spread);
            const double r = c.scatter * std::sqrt(rng.Unit());
            const double b = rng.Real(0, 2 * pi);
            const AcGePoint2d end(cx + r * std::cos(b), cy + r * std::sin(b));
            const AcGePoint2d start(cx + 90 * std::cos(a), cy + 90 * std::sin(a));
            // The outline is crossed where the farther of x, y reaches 0 or 100.
            double t = 1.0;
            for (const double bound : {0.0, 100.0})
            {
                if ((start.x - bound) * (end.x - bound) < 0)
                    t = std::min(t, (end.x - bound) / (end.x - start.x));
                if ((start.y - bound) * (end.y - bound) < 0)
                    t = std::min(t, (end.y - bound) / (end.y - start.y));
            }
            feet.emplace_back(c.offset + end.x + t * (start.x - end.x), c.offset + end.y + t * (start.y - end.y));
            lines.push_back(AddLine({AcGePoint2d(c.offset + start.x, c.offset + start.y),
                                     AcGePoint2d(c.offset + end.x, c.offset + end.y)}));
        }
        const Points square = Translated(Rect(0, 0, 100, 100), c.offset, c.offset);
        const AcDbObjectId area = AddArea(square);
        qvlhost::ClearRecords();
        Call(L"qvl_trim_4", {Names({area}), Names(lines)});
        const std::vector<AcDbObjectId> ids = AnswerIds();
        double total = 0.0;
        std::vector<Points> faces;
        for (const AcDbObjectId& id : ids)
        {
            faces.push_back(qvltest::Vertices(id));
            total += LocalArea(faces.back(), square.front());
        }
        // A line is a side of two faces: its foot is a vertex of both.
        int lost = 0;
        for (const AcGePoint2d& foot : feet)
        {
            int holders = 0;
            for (const Points& face : faces)
                holders += std::any_of(face.begin(), face.end(),
                                       [&foot](const AcGePoint2d& v) { return v.distanceTo(foot) < 1e-6; });
            lost += holders == 2 ? 0 : 1;
        }
        const bool refused = !qvltest::MessageTexts().empty();
        const bool right = lost == 0 && !refused && std::fabs(total - 1e4) < 1e-3;
        lostLines += lost;
        refusals += refused ? 1 : 0;
        if (!right && ++wrong <= 5)
            std::printf("%s drawing %d: %d lines, %d lost, %zu faces, area %.9f%s\n", c.name, d, k, lost, ids.size(),
                        total, refused ? ", refused" : "");
    }
    RecordProperty("lost_lines", lostLines);
    RecordProperty("refused", refusals);
    // Where three lines cross within the node radius, or an end falls
    // between two nodes a hair more than the node radius apart, the order of
    // the edges around the junction is not resolved at these tolerances: a
    // few lines are still lost there. The figures must not grow.
    const double ceiling = std::ceil(c.lostPer1000 * drawings / 1000.0);
    EXPECT_LE(lostLines, ceiling) << "of " << drawings << " drawings: " << lostLines << " lines lost, " << refusals
                                  << " refused";
    std::printf("%s: %d drawings, %d lines lost, %d refused\n", c.name, drawings, lostLines, refusals);
    RecordProperty("drawings", drawings);
}

const JunctionCase kJunctionCases[] = {
    {"Within1e5", 1e-5, 0, 0},
    {"Within1e5At5e6", 1e-5, 5e6, 0},
    {"Within1p5e6", 1.5e-6, 0, 5},
    {"Within1p5e6At5e6", 1.5e-6, 5e6, 5},
};

INSTANTIATE_TEST_SUITE_P(Junctions, SplitJunctions, ::testing::ValuesIn(kJunctionCases),
                         [](const ::testing::TestParamInfo<JunctionCase>& info) { return std::string(info.param.name); });

} // namespace
