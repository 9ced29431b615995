// Trim and selection on drawings that fail to take the pieces, and on input
// the geometry library cannot work with.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvltest::MessageTexts;
using qvltest::ModelSpaceEntities;
using qvltest::Names;
using qvltest::Vertices;

// A quiet NaN placed in a vertex coordinate makes kNaNArea and kNaNLine unusable as geometry.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class TrimFaultTest : public qvltest::ModuleTest
{
protected:
    // Passes the group and the cutters as two lists of entity names, then returns the entity ids
    // found in the call's answer.
    std::vector<AcDbObjectId> Run(const std::wstring& function, const std::vector<AcDbObjectId>& group,
                                  const std::vector<AcDbObjectId>& cutters)
    {
        std::vector<LispValue> args{Names(group), Names(cutters)};
        // Compares only the first seven characters, so "qvl_sel_2" and "qvl_sel_3" get a third
        // argument, the real 10.0, while every "qvl_trim_*" name gets just the two lists.
        if (function.compare(0, 7, L"qvl_sel") == 0)
            args.push_back(LispValue::Real(10.0));
        Call(function, args);
        return AnswerIds();
    }

    static bool Contains(const std::vector<AcDbObjectId>& ids, AcDbObjectId id)
    {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // Counts messages equal to the whole text, so a message that only contains the text is not
    // counted.
    static int CountMessages(const std::wstring& text)
    {
        const std::vector<std::wstring> texts = MessageTexts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }
};

// ---------------------------------------------------------------------------
// A replacement that cannot be appended keeps the entity it replaces.

TEST_F(TrimFaultTest, AreaWhosePieceCannotBeAppendedIsKept)
{
    const AcDbObjectId cutter = AddArea(Rect(5, -1, 15, 11));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    // The fault is injected before the call, so the trim's append of the piece fails; the area
    // must survive and one "Error 400-0011" message is expected.
    qvlhost::InjectFault(qvlhost::FaultRule(qvlhost::Fault::kFailAppend));
    EXPECT_TRUE(Run(L"qvl_trim_2", {area}, {cutter}).empty());
    EXPECT_FALSE(area.isErased());
    EXPECT_EQ(1, CountMessages(L"Error 400-0011"));
    // Comparing the full ordered list of model space entities also proves that no piece was left
    // behind.
    EXPECT_EQ((std::vector<AcDbObjectId>{cutter, area}), ModelSpaceEntities());
}

TEST_F(TrimFaultTest, AreaWhoseInsidePieceCannotBeAppendedIsKept)
{
    const AcDbObjectId cutter = AddArea(Rect(5, -1, 15, 11));
    const AcDbObjectId area = AddArea(Rect(0, 0, 10, 10));
    // The outside piece goes in; the inside piece fails.
    qvlhost::InjectFault(qvlhost::FaultRule(qvlhost::Fault::kFailAppend, 1, 1));
    // Keep-inside mode answers nothing here because the only piece that would be kept is the
    // inside one, whose append failed.
    EXPECT_TRUE(Run(L"qvl_trim_3", {area}, {cutter}).empty());
    EXPECT_FALSE(area.isErased());
    // The outside piece was erased at the end, as everything outside.
    EXPECT_EQ((std::vector<AcDbObjectId>{cutter, area}), ModelSpaceEntities());
}

// The first piece is written, the second fails: the first is erased again.
TEST_F(TrimFaultTest, LineOneOfWhosePiecesCannotBeAppendedIsKept)
{
    const AcDbObjectId cutter = AddArea(Rect(5, 0, 10, 10));
    const AcDbObjectId line = AddLine({{0, 5}, {20, 5}});
    qvlhost::InjectFault(qvlhost::FaultRule(qvlhost::Fault::kFailAppend, 1, 1));
    EXPECT_TRUE(Run(L"qvl_trim_5", {line}, {cutter}).empty());
    EXPECT_FALSE(line.isErased());
    EXPECT_EQ((std::vector<AcDbObjectId>{cutter, line}), ModelSpaceEntities());
    // The message counts polylines left unchanged, whether invalid or failed in construction; the
    // trailing 1 is the kept line.
    EXPECT_EQ(1, CountMessages(L"qvl_trim_5: Оставлено без изменений полилиний (недопустимых или с ошибкой построения): 1"));
}

TEST_F(TrimFaultTest, OnlyTheAreaWhoseAppendFailedIsKept)
{
    const AcDbObjectId cutter = AddArea(Rect(5, -1, 15, 31));
    const AcDbObjectId first = AddArea(Rect(0, 0, 10, 10));
    const AcDbObjectId second = AddArea(Rect(0, 20, 10, 30));
    qvlhost::InjectFault(qvlhost::FaultRule(qvlhost::Fault::kFailAppend, 0, 1));
    const std::vector<AcDbObjectId> answer = Run(L"qvl_trim_2", {first, second}, {cutter});
    // Which of the two came first is the index's matter: one is replaced,
    // the other kept.
    EXPECT_EQ(1, first.isErased() + second.isErased());
    ASSERT_EQ(1u, answer.size());
    // The cutter covers x from 5 to 15, so the replaced 10 by 10 area keeps its left half, 5 by
    // 10, which is 50.
    EXPECT_NEAR(50.0, AreaOf(answer[0]), 1e-9);
    EXPECT_FALSE(Contains(answer, first));
    EXPECT_FALSE(Contains(answer, second));
}

// ---------------------------------------------------------------------------
// Invalid input takes no part.

struct Shape
{
    Points points;
    bool closed;
    // Whether the trim should accept the shape; invalid shapes must stay untouched and be counted
    // in the message.
    bool valid;
};

const Shape kSquare{Rect(0, 0, 10, 10), true, true};
const Shape kLine{{{0, 5}, {20, 5}}, false, true};
// The edges (0,0)-(10,10) and (10,0)-(0,10) cross at (5,5), giving a self-intersecting ring.
const Shape kBowTie{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true, false};
const Shape kNaNArea{{{0, 0}, {10, 0}, {kNaN, 5}, {10, 10}, {0, 10}}, true, false};
// The ring runs out to (14,5) and back along the same segment, a zero-width spike.
const Shape kSpikeArea{{{0, 0}, {10, 0}, {10, 5}, {14, 5}, {10, 5}, {10, 10}, {0, 10}}, true, false};
// Consecutive duplicate vertices do not make the ring invalid, so this case expects no message.
const Shape kRepeatedVertices{{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}}, true, true};
const Shape kNaNLine{{{0, 5}, {kNaN, 5}, {20, 5}}, false, false};

// Overlaps the right half of kSquare and of kLine, so each valid group shape meets it.
const Shape kCutter{Rect(5, -1, 15, 11), true, true};
const Shape kBowTieCutter{{{4, -1}, {16, 11}, {16, -1}, {4, 11}}, true, false};

struct InvalidCase
{
    const char* name;
    const wchar_t* function;
    std::vector<Shape> group;
    std::vector<Shape> cutters;
    int leftOut; // the count in the message; no message for 0
};

// In the last case the count 3 is the bow-tie area, the NaN line and the bow-tie cutter, all
// reported in a single message.
const InvalidCase kInvalidCases[] = {
    {"BowTieArea", L"qvl_trim_2", {kBowTie, kSquare}, {kCutter}, 1},
    {"BowTieAreaKeepInside", L"qvl_trim_3", {kBowTie, kSquare}, {kCutter}, 1},
    {"NaNVertexArea", L"qvl_trim_2", {kNaNArea, kSquare}, {kCutter}, 1},
    {"NaNVertexAreaKeepInside", L"qvl_trim_3", {kNaNArea, kSquare}, {kCutter}, 1},
    {"SpikeArea", L"qvl_trim_3", {kSquare, kSpikeArea}, {kCutter}, 1},
    {"RepeatedVerticesAreValid", L"qvl_trim_2", {kRepeatedVertices}, {kCutter}, 0},
    {"BowTieCutterAlone", L"qvl_trim_3", {kSquare}, {kBowTieCutter}, 1},
    {"BowTieCutterBesideValidCutter", L"qvl_trim_2", {kSquare}, {kBowTieCutter, kCutter}, 1},
    {"NaNVertexLine", L"qvl_trim_5", {kNaNLine, kLine}, {kCutter}, 1},
    {"NaNVertexLineKeepInside", L"qvl_trim_6", {kNaNLine, kLine}, {kCutter}, 1},
    {"SelectionOutside", L"qvl_sel_2", {kBowTie, kSquare}, {kCutter}, 1},
    {"SelectionInside", L"qvl_sel_3", {kSquare, kBowTie}, {kCutter}, 1},
    {"AllCountedInOneMessage", L"qvl_trim_2", {kBowTie, kNaNLine, kSquare, kLine}, {kBowTieCutter, kCutter}, 3},
};

void PrintTo(const InvalidCase& c, std::ostream* os)
{
    *os << c.name;
}

class InvalidInputTest : public TrimFaultTest, public ::testing::WithParamInterface<InvalidCase>
{
};

TEST_P(InvalidInputTest, TakesNoPartAndIsReportedOnce)
{
    const InvalidCase& c = GetParam();
    std::vector<AcDbObjectId> cutters;
    // Without a valid cutter nothing can be cut, which changes the expectations for both valid and
    // invalid group members below.
    bool anyValidCutter = false;
    for (const Shape& s : c.cutters)
    {
        cutters.push_back(qvltest::AddPolyline(s.points, s.closed));
        anyValidCutter = anyValidCutter || s.valid;
    }
    std::vector<AcDbObjectId> group;
    for (const Shape& s : c.group)
        group.push_back(qvltest::AddPolyline(s.points, s.closed));

    const std::vector<AcDbObjectId> answer = Run(c.function, group, cutters);

    const std::wstring function(c.function);
    // These three functions keep the inside of the cutters; the others keep the outside.
    const bool keepInside = function == L"qvl_trim_3" || function == L"qvl_trim_6" || function == L"qvl_sel_3";
    for (std::size_t i = 0; i < group.size(); ++i)
    {
        SCOPED_TRACE("group entity " + std::to_string(i));
        if (!c.group[i].valid)
        {
            EXPECT_FALSE(group[i].isErased());
            // Same vertex count as drawn shows the invalid shape was not rewritten.
            EXPECT_EQ(c.group[i].points.size(), Vertices(group[i]).size());
            // Answered like an untouched entity by the modes that keep the
            // outside, never by those that keep the inside.
            EXPECT_EQ(!keepInside && anyValidCutter, Contains(answer, group[i]));
        }
        else
        {
            // Every valid entity here meets the valid cutter.
            EXPECT_EQ(anyValidCutter, group[i].isErased());
        }
    }
    // Cutters are only read, in every mode and even when invalid.
    for (const AcDbObjectId& id : cutters)
        EXPECT_FALSE(id.isErased());

    std::vector<std::wstring> expectedMessages;
    // One message at most, holding the total count; with leftOut 0 the message list must be empty.
    if (c.leftOut > 0)
        expectedMessages.push_back(function + L": Оставлено без изменений полилиний (недопустимых или с ошибкой построения): " + std::to_wstring(c.leftOut));
    EXPECT_EQ(expectedMessages, MessageTexts());
    // With no usable cutter even the outside modes answer nothing.
    if (!anyValidCutter)
    {
        EXPECT_TRUE(answer.empty());
    }
}

// Uses the case name as the test name suffix, so each name must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidInputTest, ::testing::ValuesIn(kInvalidCases),
                         [](const ::testing::TestParamInfo<InvalidCase>& info) {
                             return std::string(info.param.name);
                         });

// The valid square beside a bow-tie is cut as without it.
TEST_F(TrimFaultTest, ValidAreaBesideInvalidOneIsCutNormally)
{
    const AcDbObjectId cutter = AddArea(kCutter.points);
    const AcDbObjectId bowTie = AddArea(kBowTie.points);
    const AcDbObjectId square = AddArea(kSquare.points);
    const std::vector<AcDbObjectId> answer = Run(L"qvl_trim_2", {bowTie, square}, {cutter});
    ASSERT_EQ(2u, answer.size());
    // The answer holds the untouched bow-tie and one new piece; picking the element that is not
    // the bow-tie gives the piece.
    const AcDbObjectId piece = answer[0] == bowTie ? answer[1] : answer[0];
    // Cutting x from 5 to 15 out of the square leaves the ring (0,0)-(5,10).
    EXPECT_TRUE(SameRing(Vertices(piece), Rect(0, 0, 5, 10))) << Describe(Vertices(piece));
}

} // namespace
