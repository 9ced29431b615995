// The faces of the split on linework with structure (lines through
// vertices, islands and bridges, hanging loops, T-junctions, lines along the
// outline exact and a hair off, duplicates) checked face by face against
// the plain face enumeration of qvl_face_oracle.h: every bounded face of the
// subdivision, written once, by its outer ring, clockwise.
//
// Each case draws several random drawings of one kind of structure on one
// kind of area at one scale; drawings in which some point comes close to
// another thing without meeting it (between the snapping distance and
// `Apart()`) are drawn again, so that the faces are fixed by the geometry.
// A wrong drawing is printed as an input of the scriptable host.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "qvl_face_oracle.h"
#include "qvl_structured_linework.h"
#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvlfaces::Drawing;
using qvlfaces::FaceOracle;
using qvlfaces::Ring;
using qvlfaces::Shape;
using qvlfaces::Structure;
using qvltest::Names;

struct StructuredCase
{
    Structure structure;
    Shape shape;
    const char* scale; // name of the scale
    double size;       // width of the drawing
    double offset;     // added to every coordinate
};

void PrintTo(const StructuredCase& c, std::ostream* os)
{
    *os << qvlfaces::StructureName(c.structure) << " on a " << qvlfaces::ShapeName(c.shape) << " area, size "
        << c.size << " at offset " << c.offset;
}

struct Scale
{
    const char* name;
    double size, offset;
};

std::vector<StructuredCase> Cases()
{
    const Scale scales[] = {{"Unit", 10, 0}, {"Far", 10, 1e6}, {"VeryFar", 100, 1e8}, {"Large", 1e6, 1e7}};
    std::vector<StructuredCase> cases;
    for (int s = 0; s <= static_cast<int>(Structure::kMixed); ++s)
        for (Shape shape : {Shape::kConvex, Shape::kConcave, Shape::kRectilinear})
            for (const Scale& scale : scales)
                cases.push_back({static_cast<Structure>(s), shape, scale.name, scale.size, scale.offset});
    return cases;
}

// Drawings per case: enough that every case sees its structure in several
// forms, few enough for the sanitizer build.
constexpr int kDrawings = 25;
// Failures printed in full per case; the rest are counted.
constexpr int kPrinted = 2;

class SplitStructuredTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<StructuredCase>
{
protected:
    // Splits the drawing's area by its lines and answers the faces written.
    std::vector<Ring> Split(const Drawing& d)
    {
        qvlhost::NewDrawing();
        qvlhost::ClearRecords();
        Points outline;
        for (const qvlfaces::Pt& p : d.area)
            outline.emplace_back(p.x, p.y);
        const AcDbObjectId areaId = AddArea(outline);
        std::vector<AcDbObjectId> lineIds;
        for (const qvlfaces::Polyline& line : d.lines)
        {
            Points points;
            for (const qvlfaces::Pt& p : line.points)
                points.emplace_back(p.x, p.y);
            lineIds.push_back(qvltest::AddPolyline(points, line.closed));
        }
        Call(L"qvl_trim_4", {Names({areaId}), Names(lineIds)});
        std::vector<Ring> faces;
        for (const AcDbObjectId& id : AnswerIds())
        {
            Ring ring;
            for (const AcGePoint2d& p : qvltest::Vertices(id))
                ring.push_back({p.x, p.y});
            faces.push_back(ring);
        }
        return faces;
    }
};

// What is wrong with the faces written for the drawing, or an empty text.
std::string Judge(const Drawing& d, const FaceOracle& oracle, const std::vector<Ring>& written, double tol)
{
    if (written.empty())
        return oracle.entersInterior ? "no face written, though linework enters the area" : std::string();
    if (!oracle.touchesArea)
        return "faces written, though no line reaches the area";
    std::string text;
    for (const Ring& ring : written)
        if (!(qvlfaces::SignedArea(ring) < 0))
        {
            text += "\n  a face is not clockwise (signed area " + std::to_string(qvlfaces::SignedArea(ring)) + ")";
            break;
        }
    text += qvlfaces::MatchFaces(written, oracle.faces, tol);
    (void)d;
    return text;
}

TEST_P(SplitStructuredTest, FacesAreTheBoundedFacesByTheirOuterRings)
{
    const StructuredCase& c = GetParam();
    const std::uint64_t seed =
        1000 * static_cast<std::uint64_t>(c.structure) + 100 * static_cast<std::uint64_t>(c.shape) +
        static_cast<std::uint64_t>(std::log10(c.size) * 7 + std::log10(c.offset + 1));
    qvlfaces::StructuredLinework generator(seed, c.size, c.offset);
    int checked = 0, wrong = 0;
    std::string first;
    for (int attempt = 0; attempt < 40 * kDrawings && checked < kDrawings; ++attempt)
    {
        const Drawing d = generator.Make(c.structure, c.shape);
        const FaceOracle oracle = qvlfaces::EnumerateFaces(d.area, d.lines, generator.Snap(), generator.Apart());
        if (!oracle.unambiguous)
            continue;
        ++checked;
        const std::string fault = Judge(d, oracle, Split(d), generator.Apart() / 10);
        if (fault.empty())
            continue;
        if (++wrong <= kPrinted)
            ADD_FAILURE() << "drawing " << checked << ": " << oracle.faces.size() << " faces expected" << fault
                          << "\n" << qvlfaces::RunnerJson(d);
    }
    EXPECT_EQ(wrong, 0) << wrong << " of " << checked << " drawings split wrongly";
    // The sweep reaches what it is meant to check.
    EXPECT_GE(checked, kDrawings / 2);
}

std::string CaseName(const ::testing::TestParamInfo<StructuredCase>& info)
{
    return std::string(qvlfaces::StructureName(info.param.structure)) + qvlfaces::ShapeName(info.param.shape) +
           info.param.scale;
}

INSTANTIATE_TEST_SUITE_P(Drawings, SplitStructuredTest, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
