// The split at the sizes of real drawings: millimetre drawings of kilometre
// sites and georeferenced drawings, with areas up to 1e8 across at
// coordinates up to 4e8. The same random drawings (lines across a square,
// T-junctions on long lines, grids of lines) are made at every scale and
// their faces checked against the plain face enumeration of
// qvl_face_oracle.h; beyond the range the engine can resolve, an area is
// left as it is and counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "qvl_face_oracle.h"
#include "qvl_structured_linework.h"
#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvltest::Names;

using P = qvlfaces::Pt;
struct S
{
    P a, b;
};

// The bounded faces of the area cut by the lines, from the shared face
// enumeration. A line end within `touch` of another segment is a T-junction
// on it; points within `touch` are one. Every face here has an area far
// above touch squared.
std::vector<std::vector<P>> EnumerateFaces(const std::vector<P>& area, const std::vector<S>& lines, double touch)
{
    std::vector<qvlfaces::Polyline> polylines;
    for (const S& l : lines)
        polylines.push_back({{l.a, l.b}, false});
    return qvlfaces::EnumerateFaces(area, polylines, touch, touch).faces;
}

// ---------------------------------------------------------------------------
// The drawings, in units of the side, then scaled and moved.

enum class Kind
{
    kLinesAcross, // 1 to 4 random lines across the square
    kTJunctions,  // a long line across, with stems ending on it
    kGrid,        // 9 by 9 slightly tilted lines: 100 faces
};

struct Drawing
{
    std::vector<P> area;
    std::vector<S> lines;
};

P At(double x, double y, double side, double offset)
{
    return {offset + x * side, offset + y * side};
}

// A point on the segment a-b at t, computed in drawing coordinates as a
// drafter's software would.
P OnSegment(P a, P b, double t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

Drawing MakeDrawing(Kind kind, qvlfaces::Rng& rng, double side, double offset)
{
    Drawing d;
    d.area = {At(0, 0, side, offset), At(1, 0, side, offset), At(1, 1, side, offset), At(0, 1, side, offset)};
    auto across = [&](bool horizontal, double at, double tilt) {
        const double a = at - tilt, b = at + tilt;
        return horizontal ? S{At(-0.1, a, side, offset), At(1.1, b, side, offset)}
                          : S{At(a, -0.1, side, offset), At(b, 1.1, side, offset)};
    };
    switch (kind)
    {
    case Kind::kLinesAcross:
    {
        const int count = 1 + static_cast<int>(rng.Unit() * 4);
        for (int i = 0; i < count; ++i)
            d.lines.push_back(across(rng.Unit() < 0.5, rng.Real(0.1, 0.9), rng.Real(-0.08, 0.08)));
        break;
    }
    case Kind::kTJunctions:
    {
        const S main = across(true, rng.Real(0.35, 0.65), rng.Real(-0.1, 0.1));
        d.lines.push_back(main);
        const int stems = 1 + static_cast<int>(rng.Unit() * 3);
        for (int i = 0; i < stems; ++i)
        {
            // Stems at well separated places, up or down, ending on the line.
            const double t = (i + rng.Real(0.3, 0.7)) / stems * (1.0 / 1.2) + 0.1 / 1.2;
            const P foot = OnSegment(main.a, main.b, t);
            const double up = rng.Unit() < 0.5 ? 1.2 : -1.2;
            d.lines.push_back({foot, {foot.x + rng.Real(-0.1, 0.1) * side, foot.y + up * side}});
        }
        break;
    }
    case Kind::kGrid:
        for (int i = 1; i <= 9; ++i)
        {
            d.lines.push_back(across(true, i / 10.0 + rng.Real(-0.02, 0.02), rng.Real(-0.01, 0.01)));
            d.lines.push_back(across(false, i / 10.0 + rng.Real(-0.02, 0.02), rng.Real(-0.01, 0.01)));
        }
        break;
    }
    return d;
}

struct ScaleCase
{
    const char* name;
    Kind kind;
    double side;
    double offset;
    int trials;
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    static const char* const kinds[] = {"lines across", "T-junctions", "grid"};
    *os << kinds[static_cast<int>(c.kind)] << ", side " << c.side << " at offset " << c.offset << ", " << c.trials
        << " trials";
}

const ScaleCase kScaleCases[] = {
    {"LinesSide1e3", Kind::kLinesAcross, 1e3, 0, 25},
    {"LinesSide1e6", Kind::kLinesAcross, 1e6, 0, 25},
    {"LinesSide1e7", Kind::kLinesAcross, 1e7, 0, 25},
    {"LinesSide1e8", Kind::kLinesAcross, 1e8, 0, 25},
    {"LinesSide1e6At2e8", Kind::kLinesAcross, 1e6, 2e8, 25},
    {"LinesSide1e8At2e8", Kind::kLinesAcross, 1e8, 2e8, 25},
    {"TeesSide1e3", Kind::kTJunctions, 1e3, 0, 20},
    {"TeesSide1e6", Kind::kTJunctions, 1.6e6, 0, 20},
    {"TeesSide1e8", Kind::kTJunctions, 1e8, 0, 20},
    {"TeesSide1e7At2e8", Kind::kTJunctions, 1e7, 2e8, 20},
    {"TeesSide1e8At2e8", Kind::kTJunctions, 1e8, 2e8, 20},
    {"GridSide1e3", Kind::kGrid, 1e3, 0, 3},
    {"GridSide1e6", Kind::kGrid, 1e6, 0, 3},
    {"GridSide1e8", Kind::kGrid, 1e8, 0, 3},
    {"GridSide1e8At2e8", Kind::kGrid, 1e8, 2e8, 3},
};

class SplitScaleTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<ScaleCase>
{
};

std::string Text(const Drawing& d)
{
    char buf[128];
    std::string s = "lines";
    for (const S& l : d.lines)
    {
        std::snprintf(buf, sizeof buf, " (%.17g %.17g)-(%.17g %.17g)", l.a.x, l.a.y, l.b.x, l.b.y);
        s += buf;
    }
    return s;
}

TEST_P(SplitScaleTest, FacesMatchAPlainFaceEnumeration)
{
    const ScaleCase& c = GetParam();
    // Stream 11: the drawings these cases have always been made with.
    qvlfaces::Rng rng(static_cast<std::uint64_t>(c.side) + static_cast<std::uint64_t>(c.kind) * 7919 +
                          static_cast<std::uint64_t>(std::fabs(c.offset) / 1e3),
                      11);
    // Rounding of the faces' vertices: the engine's snapping distance, or
    // the spacing of doubles at the drawing's coordinates.
    const double magnitude = std::max(std::fabs(c.offset - 0.2 * c.side), std::fabs(c.offset + 1.2 * c.side));
    const double tol = std::max(2e-3, 1e-12 * magnitude);
    for (int trial = 0; trial < c.trials; ++trial)
    {
        const Drawing d = MakeDrawing(c.kind, rng, c.side, c.offset);
        const std::vector<std::vector<P>> expected = EnumerateFaces(d.area, d.lines, 1e-9 * magnitude);

        qvlhost::NewDrawing();
        qvlhost::ClearRecords();
        Points outline;
        for (const P& p : d.area)
            outline.emplace_back(p.x, p.y);
        const AcDbObjectId areaId = AddArea(outline);
        std::vector<AcDbObjectId> lineIds;
        for (const S& l : d.lines)
            lineIds.push_back(AddLine({{l.a.x, l.a.y}, {l.b.x, l.b.y}}));
        Call(L"qvl_trim_4", {Names({areaId}), Names(lineIds)});
        const std::vector<AcDbObjectId> ids = AnswerIds();
        const std::string label = "trial " + std::to_string(trial) + ": " + Text(d);
        EXPECT_TRUE(qvltest::MessageTexts().empty()) << label;

        std::vector<Points> faces;
        for (const AcDbObjectId& id : ids)
            faces.push_back(qvltest::Vertices(id));
        ASSERT_EQ(faces.size(), expected.size()) << label;
        std::vector<bool> used(faces.size(), false);
        for (const std::vector<P>& ring : expected)
        {
            Points want;
            for (const P& p : ring)
                want.emplace_back(p.x, p.y);
            bool found = false;
            for (std::size_t i = 0; i < faces.size() && !found; ++i)
                if (!used[i] && SameRing(faces[i], want, tol))
                    used[i] = found = true;
            ASSERT_TRUE(found) << label << ": no face matches the enumerated " << Describe(want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SplitScaleTest, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

// The drawing of the report: a line across a square 1e6 wide, which the
// split once dropped, answering the square itself with an extra vertex.
TEST_F(SplitScaleTest, ALineAcrossASquare1e6WideCutsItInTwo)
{
    const AcDbObjectId area = AddArea(Rect(0, 0, 1e6, 1e6));
    const AcDbObjectId line = AddLine({{-100000, 145241.09}, {1100000, 167897.6}});
    Call(L"qvl_trim_4", {Names({area}), Names({line})});
    const std::vector<AcDbObjectId> ids = AnswerIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NEAR(TotalArea(ids), 1e12, 1e-3);
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

// Beyond the range the engine resolves (2^31 across, coordinates within
// 2^31) faces would come out wrong or lines vanish: a crossed area is left
// as it is, nothing is written for it, and it is counted in the call's one
// message. An area in range in the same call is split as usual, and an area
// beyond the range that no line crosses is not counted.
struct BeyondCase
{
    const char* name;
    Points area;
    Points line;
};

void PrintTo(const BeyondCase& c, std::ostream* os)
{
    *os << c.name << ": area " << Describe(c.area) << ", line " << Describe(c.line);
}

const BeyondCase kBeyondCases[] = {
    {"Extent4e9", Rect(-2e9, -2e9, 2e9, 2e9), {{-2.5e9, 1e8}, {2.5e9, 3e8}}},
    {"Square10AtOffset1e12", Rect(1e12, 1e12, 1e12 + 10, 1e12 + 10), {{1e12 - 1, 1e12 + 3}, {1e12 + 11, 1e12 + 4}}},
    {"Extent1e15", Rect(0, 0, 1e15, 1e15), {{-1e14, 1.4e14}, {1.1e15, 1.7e14}}},
    {"VertexAt1e149", {{100, 0}, {110, 0}, {1e149, 1e149}, {100, 10}}, {{99, 5}, {111, 5}}},
};

class SplitBeyondRangeTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<BeyondCase>
{
};

TEST_P(SplitBeyondRangeTest, TheAreaIsLeftAsItIsAndCounted)
{
    const BeyondCase& c = GetParam();
    const AcDbObjectId far = AddArea(c.area);
    const AcDbObjectId farLine = AddLine(c.line);
    // Beyond the range as well, but no line reaches it.
    const AcDbObjectId untouched = AddArea(Rect(5e12, 5e12, 5e12 + 10, 5e12 + 10));
    const AcDbObjectId near = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId nearLine = AddLine({{-1, 5}, {11, 6}});
    Call(L"qvl_trim_4", {Names({far, untouched, near}), Names({farLine, nearLine})});
    const std::vector<AcDbObjectId> ids = AnswerIds();

    // Only the faces of the area in range: two, inside it.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NEAR(TotalArea(ids), 100.0, 1e-9);
    for (const AcDbObjectId& id : ids)
        for (const AcGePoint2d& p : qvltest::Vertices(id))
            EXPECT_TRUE(p.x >= 0 && p.x <= 10 && p.y >= 0 && p.y <= 10) << Describe(qvltest::Vertices(id));
    EXPECT_EQ(qvltest::Vertices(far), c.area);
    EXPECT_TRUE(IsClosed(far));
    const std::vector<std::wstring> texts = qvltest::MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts.front().find(L"qvl_trim_4"), std::wstring::npos);
    EXPECT_EQ(texts.front().substr(texts.front().size() - 3), L": 1") << Narrow(texts.front());
}

INSTANTIATE_TEST_SUITE_P(Beyond, SplitBeyondRangeTest, ::testing::ValuesIn(kBeyondCases),
                         [](const ::testing::TestParamInfo<BeyondCase>& info) { return info.param.name; });

} // namespace
